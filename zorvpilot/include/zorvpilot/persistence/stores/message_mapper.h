#pragma once
// The row form of a stored agent message: the 21 parameters of an insert into messages
// and the message read back from a row. Reasoning text and the message's own device id
// are not stored.
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

// One value per column except device_id, already converted.
struct MessageRecord {
    QString uuid;
    QString employeeId;
    QString role;
    QString type;
    std::optional<QString> content;
    std::optional<QString> toolCallId;
    std::optional<QString> toolName;
    std::optional<QString> toolArguments; // JSON text of an object
    std::optional<QString> toolResult;
    std::optional<QString> toolCalls; // JSON text of an array, none when there are no calls
    QString processingStatus;
    std::optional<QString> processingError;
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> outputTokens;
    std::int64_t isRead = 0;
    std::optional<QString> metadata; // with the tool results under "toolResults"; none when empty
    std::int64_t deleted = 0;
    std::int64_t createTime = 0;
    std::int64_t updateTime = 0;
    std::int64_t seq = 0;

    friend bool operator==(const MessageRecord &, const MessageRecord &) = default;
};

class MessageMapper {
public:
    // The columns of every insert, in order ("uuid, employee_id, device_id, …, seq").
    static const QStringList &columns();
    static MessageRecord toRecord(const ChatMessage &message);
    // The record's values in column order, with the device id as the third.
    static SqlArgs toSqlParams(const ChatMessage &message, const QString &deviceId);
    // Never fails on stored JSON: a malformed tool_arguments, tool_calls, metadata or
    // "toolResults" reads as absent, with a debug line.
    static ChatMessage fromRow(const SqlRow &row);
    // The rows of one result, their columns looked up once.
    static QList<ChatMessage> fromRows(const SqlRows &rows);
    // NULL, "", a non-object or a text that is not a JSON object give none.
    static std::optional<Json> parseJsonMap(const SqlValue &value);
};

} // namespace zorv::pilot
