/*
 * Converts messages and lock records between structs and JSON, and locks also to a 16-byte binary
 * form. Readers go through optString and optInt, which treat a missing key and null alike but
 * throw ArgumentError on a wrong type. Writers emit null for an unset field, so JSON keeps unset
 * apart from zero, a difference the binary form loses.
 */
#include "zorvkeep/zorvkeep_message.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/outside_json.h"

#include <QtEndian>

namespace zorvkeep {

namespace json_detail {
std::optional<QString> optString(const zorv::Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ArgumentError(QStringLiteral("字段类型错误: ") + QString::fromLatin1(key));
    return it->get<QString>();
}

std::optional<std::int64_t> optInt(const zorv::Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw ArgumentError(QStringLiteral("字段类型错误: ") + QString::fromLatin1(key));
    return it->get<std::int64_t>();
}
} // namespace json_detail

using namespace json_detail;

static zorv::Json orNull(const std::optional<QString> &v) { return v ? zorv::Json(*v) : zorv::Json(nullptr); }
static zorv::Json orNull(const std::optional<std::int64_t> &v) { return v ? zorv::Json(*v) : zorv::Json(nullptr); }

zorv::Json ZorvkeepMessage::toJson() const {
    zorv::Json j = zorv::Json::object();
    j["uuid"] = orNull(uuid);
    j["content"] = orNull(content);
    j["timestamp"] = orNull(timestamp);
    return j;
}

// dump() without an indent gives a single line and escapes newlines inside strings, which fits the
// line-by-line reading in downloadAndParseMessageFile.
QString ZorvkeepMessage::toJsonText() const { return QString::fromStdString(toJson().dump()); }

ZorvkeepMessage ZorvkeepMessage::fromJson(const zorv::Json &json) {
    if (!json.is_object())
        throw ArgumentError(QStringLiteral("消息不是 JSON 对象"));
    return {optString(json, "uuid"), optString(json, "content"), optInt(json, "timestamp")};
}

ZorvkeepMessage ZorvkeepMessage::fromJsonText(const QString &text) { return fromJson(zorv::parseOutsideJson(text)); }

// Two big-endian 64-bit values, timestamp first. With timestamp 1 and msgTimestamp unset the
// result is seven zero bytes, 01, then eight zero bytes.
QByteArray ZorvkeepMessageLock::toBytes() const {
    QByteArray out(16, '\0');
    qToBigEndian<qint64>(timestamp.value_or(0), out.data());
    qToBigEndian<qint64>(msgTimestamp.value_or(0), out.data() + 8);
    return out;
}

// Bytes after the first 16 are ignored. Both fields come back set, so a value that was unset
// before toBytes returns as 0.
ZorvkeepMessageLock ZorvkeepMessageLock::fromBytes(const QByteArray &bytes) {
    if (bytes.size() < 16)
        throw ArgumentError(QStringLiteral("字节数组长度不足，需要至少16字节，实际为") + QString::number(bytes.size()) +
                            QStringLiteral("字节"));
    return {qFromBigEndian<qint64>(bytes.constData()), qFromBigEndian<qint64>(bytes.constData() + 8)};
}

zorv::Json ZorvkeepMessageLock::toJson() const {
    zorv::Json j = zorv::Json::object();
    j["timestamp"] = orNull(timestamp);
    j["msgTimestamp"] = orNull(msgTimestamp);
    return j;
}

ZorvkeepMessageLock ZorvkeepMessageLock::fromJson(const zorv::Json &json) {
    if (!json.is_object())
        throw ArgumentError(QStringLiteral("锁记录不是 JSON 对象"));
    return {optInt(json, "timestamp"), optInt(json, "msgTimestamp")};
}

} // namespace zorvkeep
