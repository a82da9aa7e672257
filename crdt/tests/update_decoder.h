#pragma once
// A reader of update format version 2, for tests only: it lets replicas exchange the
// structs that their transactions write.
#include "crdt/crdt.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace crdt::test {

struct DecodedStruct {
    bool gc = false;
    ID id;
    std::int64_t length = 0;
    std::uint8_t info = 0;
    OptionalID origin;
    OptionalID rightOrigin;
    std::optional<QString> parentYKey;
    OptionalID parentId;
    std::optional<QString> parentSub;
    std::unique_ptr<IContentEx> content;
};

struct DecodedUpdate {
    std::vector<DecodedStruct> structs;
    std::vector<std::pair<std::int64_t, DeleteItem>> deletions;
};

// Throws std::runtime_error on malformed input.
DecodedUpdate decodeUpdate(const QByteArray &update);

// Whether every unit the update refers to exists in the document and its structs
// continue their clients' lists.
bool canApply(const YDoc &doc, const DecodedUpdate &update);

// Integrates the update's structs and deletions in one transaction with the given origin.
void applyUpdate(YDoc &doc, DecodedUpdate &update, const Origin &origin);

} // namespace crdt::test
