#pragma once
// Rows of the AI assistant's conversations: ai_chat_session and ai_chat_message.
// Both read and write plain maps keyed by the column names. Reading fills the
// defaults of the columns that may not be NULL; writing puts every column but an
// unset id, so an update through a map clears the columns the map did not carry.
#include "zorvline_shared/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

struct ChatSessionInfo {
    std::optional<std::int64_t> id;
    QString uuid;
    std::optional<std::int64_t> userId;
    QString title;
    QString model;
    std::int64_t createdOn = 0;
    std::int64_t modifiedOn = 0;
    std::optional<std::int64_t> deleted;
    std::optional<std::int64_t> deleteTime;
    std::optional<QString> deleteBy;
    std::optional<QString> createBy;
    std::optional<std::int64_t> createTime;
    std::optional<QString> updateBy;
    std::optional<std::int64_t> updateTime;

    // Throws RecordTypeError for a value of the wrong kind or a missing uuid.
    static ChatSessionInfo fromMap(const Json &map);
    Json toMap() const;
    QString toString() const;
};

struct ChatMessageInfo {
    std::optional<std::int64_t> id;
    QString uuid;
    std::optional<std::int64_t> userId;
    QString sessionUuid;
    QString role = QStringLiteral("user");
    QString type = QStringLiteral("text");
    QString content;
    std::optional<QString> functionName;
    std::optional<QString> functionArguments;
    std::optional<QString> functionResult;
    std::optional<QString> metadata;
    std::int64_t createdOn = 0;
    std::optional<std::int64_t> deleted;

    // Throws RecordTypeError for a value of the wrong kind or a missing uuid or sessionUuid.
    static ChatMessageInfo fromMap(const Json &map);
    Json toMap() const;
    QString toString() const;
};

namespace map_fields {
// Readers of one key of a row map: absent and null give none; a value of another
// kind throws RecordTypeError naming the key.
std::optional<std::int64_t> optInt(const Json &map, const char *key);
std::optional<QString> optText(const Json &map, const char *key);
QString requiredText(const Json &map, const char *key);
// A value of a map: null for none.
template <class T>
Json value(const std::optional<T> &v) {
    return v ? Json(*v) : Json();
}
} // namespace map_fields

} // namespace zorv
