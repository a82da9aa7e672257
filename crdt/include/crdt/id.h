#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace crdt {

// The name of one content unit: the client that made it and that client's clock.
struct ID {
    std::int64_t client = 0;
    std::int64_t clock = 0;

    static ID create(std::int64_t client, std::int64_t clock) { return ID{client, clock}; }
    bool operator==(const ID &other) const = default;
    QString toString() const {
        return QStringLiteral("{client:%1,clock:%2}").arg(client).arg(clock);
    }
};

struct IDHash {
    std::size_t operator()(const ID &id) const {
        return std::hash<std::int64_t>()(id.client) ^ std::hash<std::int64_t>()(id.clock);
    }
};

using OptionalID = std::optional<ID>;

} // namespace crdt
