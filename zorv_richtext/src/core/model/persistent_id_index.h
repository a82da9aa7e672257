#pragma once
// The id → label map of a persistent block list: a hash trie with path copying, so
// that a version with one id changed shares all but one path with its parent.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext::detail {

struct IdIndexNode;
using IdIndexPtr = std::shared_ptr<const IdIndexNode>;

// Every id mapped to its value; a later duplicate wins (and is reported).
IdIndexPtr buildIdIndex(const std::vector<std::pair<QString, std::int64_t>> &entries, bool *sawDuplicate = nullptr);
std::optional<std::int64_t> findId(const IdIndexPtr &root, const QString &id);
// A new version with the id mapped to the value.
IdIndexPtr withId(const IdIndexPtr &root, const QString &id, std::int64_t value);
// A new version without the id; the same root when it is absent.
IdIndexPtr withoutId(const IdIndexPtr &root, const QString &id);

} // namespace zorv::richtext::detail
