#pragma once
// A message posted for the other installations of a space, and the 16-byte
// "msg.lock" record that readers look at first.
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorvkeep {

struct ZorvkeepMessage {
    std::optional<QString> uuid;
    std::optional<QString> content;
    std::optional<std::int64_t> timestamp; // milliseconds since the epoch

    zorv::Json toJson() const;
    QString toJsonText() const; // compact, one line
    static ZorvkeepMessage fromJson(const zorv::Json &json); // throws on a member of another type
    static ZorvkeepMessage fromJsonText(const QString &text);
    friend bool operator==(const ZorvkeepMessage &, const ZorvkeepMessage &) = default;
};

struct ZorvkeepMessageLock {
    std::optional<std::int64_t> timestamp;    // last append to a message file
    std::optional<std::int64_t> msgTimestamp; // newest message written

    QByteArray toBytes() const; // 16 bytes, two big-endian signed 64-bit integers
    // Throws ArgumentError with fewer than 16 bytes; reads zero fields as 0.
    static ZorvkeepMessageLock fromBytes(const QByteArray &bytes);
    zorv::Json toJson() const;
    static ZorvkeepMessageLock fromJson(const zorv::Json &json);
    friend bool operator==(const ZorvkeepMessageLock &, const ZorvkeepMessageLock &) = default;
};

namespace json_detail {
std::optional<QString> optString(const zorv::Json &obj, const char *key);
std::optional<std::int64_t> optInt(const zorv::Json &obj, const char *key);
} // namespace json_detail

} // namespace zorvkeep
