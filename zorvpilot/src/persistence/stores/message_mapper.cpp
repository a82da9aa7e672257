/*
 * Converts chat messages to the values of a messages row and back. Writing goes through
 * toRecord(), which flattens enums, JSON and times, and toSqlParams(), which puts the values into
 * column order. Reading resolves the column positions once per result and then builds each message
 * from them, with damaged JSON read as absent. columns(), the column enum, the position array and
 * toSqlParams() depend on one order.
 */
#include "zorvpilot/persistence/stores/message_mapper.h"

#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/utils/logger.h"
#include "zorvline_shared/outside_json.h"

namespace zorv::pilot {
namespace {

const Logger &mapperLog() {
    static const Logger log(QStringLiteral("MessageMapper"));
    return log;
}

QString compactJson(const Json &value) { return QString::fromStdString(value.dump()); }

// Where each column stands in the rows of one result.
struct MessageColumnIndexes {
    // Holds -1 for a column the result does not contain, so a query may select fewer columns than
    // the full set.
    explicit MessageColumnIndexes(const QStringList &names) {
        const QStringList &columns = MessageMapper::columns();
        for (qsizetype i = 0; i < columns.size(); ++i)
            at[i] = int(names.indexOf(columns[i]));
    }
    // The size has to equal the length of MessageMapper::columns(), since the constructor fills
    // one entry per name. kSeq, the last enum value, is 20 and uses the last slot.
    int at[21];
};

// Column numbers of MessageMapper::columns().
enum MessageColumn {
    // Positions in MessageMapper::columns(); inserting a name there without the matching value
    // here shifts the columns behind it. Nothing in the build checks this.
    kUuid, kEmployeeId, kDeviceId, kRole, kType, kContent, kToolCallId, kToolName, kToolArguments, kToolResult,
    kToolCalls, kProcessingStatus, kProcessingError, kInputTokens, kOutputTokens, kIsRead, kMetadata, kDeleted,
    kCreateTime, kUpdateTime, kSeq
};

const SqlValue &messageColumn(const SqlRow &row, const MessageColumnIndexes &indexes, MessageColumn column) {
    static const SqlValue null;
    const int i = indexes.at[column];
    return i < 0 ? null : row.at(i);
}

ChatMessage messageFromRow(const SqlRow &row, const MessageColumnIndexes &indexes);

} // namespace

// The order of the insert's column list and of the values in toSqlParams(). The list is built on
// the first call and shared by reference afterwards.
const QStringList &MessageMapper::columns() {
    static const QStringList names{
        QStringLiteral("uuid"),          QStringLiteral("employee_id"),       QStringLiteral("device_id"),
        QStringLiteral("role"),          QStringLiteral("type"),              QStringLiteral("content"),
        QStringLiteral("tool_call_id"),  QStringLiteral("tool_name"),         QStringLiteral("tool_arguments"),
        QStringLiteral("tool_result"),   QStringLiteral("tool_calls"),        QStringLiteral("processing_status"),
        QStringLiteral("processing_error"), QStringLiteral("input_tokens"),   QStringLiteral("output_tokens"),
        QStringLiteral("is_read"),       QStringLiteral("metadata"),          QStringLiteral("deleted"),
        QStringLiteral("create_time"),   QStringLiteral("update_time"),       QStringLiteral("seq")};
    return names;
}

// Builds the stored form of a message. The device id is not set here; toSqlParams() takes it as an
// argument of its own.
MessageRecord MessageMapper::toRecord(const ChatMessage &message) {
    MessageRecord record;
    record.uuid = message.id;
    record.employeeId = message.employeeId;
    record.role = messageRoleName(message.role);
    record.type = message.type;
    record.content = message.content;
    record.toolCallId = message.toolCallId;
    record.toolName = message.toolName;
    if (message.toolArguments)
        record.toolArguments = compactJson(*message.toolArguments);
    record.toolResult = message.toolResult;
    // An empty list is stored like an absent one, as NULL, and so reads back as absent.
    if (message.toolCalls && !message.toolCalls->isEmpty()) {
        Json calls = Json::array();
        for (const ToolCall &call : *message.toolCalls)
            calls.push_back(call.toMap());
        record.toolCalls = compactJson(calls);
    }
    record.processingStatus = messageStatusName(message.status);
    record.processingError = message.processingError;
    record.inputTokens = message.inputTokens;
    record.outputTokens = message.outputTokens;
    record.isRead = message.isRead ? 1 : 0;
    // Tool results have no column of their own and travel inside the metadata. Metadata {"a":1}
    // with one result is stored as {"a":1,"toolResults":[...]}, and messageFromRow() takes that
    // key out again. Metadata that is not an object is dropped, because a key could not be added
    // to it.
    Json metadata = message.metadata && message.metadata->is_object() ? *message.metadata : Json::object();
    if (message.toolResults && !message.toolResults->isEmpty()) {
        Json results = Json::array();
        for (const ToolResult &result : *message.toolResults)
            results.push_back(result.toMap());
        metadata["toolResults"] = std::move(results);
    }
    // Empty metadata is left unset, so an empty object comes back as absent.
    if (!metadata.empty())
        record.metadata = compactJson(metadata);
    record.deleted = message.deleted ? 1 : 0;
    record.createTime = message.createdAt.millisecondsSinceEpoch();
    // A message that was not updated yet gets its creation time, so the column has a value and the
    // message read back has updatedAt set.
    record.updateTime = (message.updatedAt ? *message.updatedAt : message.createdAt).millisecondsSinceEpoch();
    record.seq = message.seq;
    return record;
}

// Values in the order of columns(), 21 in number, for the insert statement built from that list.
// The given deviceId is bound, not one the message may carry.
SqlArgs MessageMapper::toSqlParams(const ChatMessage &message, const QString &deviceId) {
    const MessageRecord r = toRecord(message);
    return sqlArgs(r.uuid, r.employeeId, deviceId, r.role, r.type, r.content, r.toolCallId, r.toolName,
                   r.toolArguments, r.toolResult, r.toolCalls, r.processingStatus, r.processingError, r.inputTokens,
                   r.outputTokens, r.isRead, r.metadata, r.deleted, r.createTime, r.updateTime, r.seq);
}

// Returns the object, or nullopt for anything else: NULL, another type, empty text, invalid JSON
// or JSON that is no object. The last two leave a debug entry, while a missing value is normal and
// stays silent.
std::optional<Json> MessageMapper::parseJsonMap(const SqlValue &value) {
    if (!value.isText())
        return std::nullopt;
    const QString text = value.toText();
    if (text.isEmpty())
        return std::nullopt;
    try {
        Json decoded = parseOutsideJson(text);
        if (decoded.is_object())
            return decoded;
        mapperLog().debug(QStringLiteral("parse JSON map failed, returning null: not a JSON object"));
    } catch (const OutsideJsonError &error) {
        mapperLog().debug(QStringLiteral("parse JSON map failed, returning null: ") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

namespace {
ChatMessage messageFromRow(const SqlRow &row, const MessageColumnIndexes &indexes) {
    // The explicit return type matters: with plain deduction the lambda would return a copy of the
    // value for each column read.
    const auto value = [&](MessageColumn column) -> const SqlValue & { return messageColumn(row, indexes, column); };
    ChatMessage message;
    message.id = value(kUuid).toText();
    message.employeeId = value(kEmployeeId).toText();
    // Missing role, type and processing status fall back to "user", "text" and "none".
    message.role = messageRoleFromString(
        value(kRole).toOptText().value_or(QStringLiteral("user")));
    message.type = value(kType).toOptText().value_or(QStringLiteral("text"));
    message.content = value(kContent).toOptText();
    message.toolCallId = value(kToolCallId).toOptText();
    message.toolName = value(kToolName).toOptText();
    message.toolArguments = MessageMapper::parseJsonMap(value(kToolArguments));
    message.toolResult = value(kToolResult).toOptText();

    // The store writes these well-formed; a damaged one must not fail the whole listing.
    const SqlValue calls = value(kToolCalls);
    // The text goes to parseList wrapped as a JSON string. Anything it throws is logged, and
    // toolCalls stays absent.
    if (calls.isText()) {
        try {
            QList<ToolCall> parsed = ToolCall::parseList(Json(calls.toText()));
            if (!parsed.isEmpty())
                message.toolCalls = std::move(parsed);
        } catch (const std::exception &error) {
            mapperLog().debug(QStringLiteral("parse tool_calls failed, returning null: ") + QString::fromUtf8(error.what()));
        }
    }

    message.status = messageStatusFromString(
        value(kProcessingStatus).toOptText().value_or(QStringLiteral("none")));
    message.processingError = value(kProcessingError).toOptText();
    message.inputTokens = value(kInputTokens).toOptInt();
    message.outputTokens = value(kOutputTokens).toOptInt();
    message.isRead = value(kIsRead).toInt(0) != 0;

    // Undoes the folding done in toRecord(). The list is parsed before the key is erased, because
    // `results` points into the metadata object.
    if (std::optional<Json> metadata = MessageMapper::parseJsonMap(value(kMetadata))) {
        const auto results = metadata->find("toolResults");
        if (results != metadata->end()) {
            try {
                QList<ToolResult> parsed = ToolResult::parseList(*results);
                if (!parsed.isEmpty())
                    message.toolResults = std::move(parsed);
            } catch (const std::exception &error) {
                mapperLog().debug(QStringLiteral("parse toolResults failed, returning null: ") +
                                  QString::fromUtf8(error.what()));
            }
            // Erased even when parsing failed, so callers do not meet the stored helper key in the
            // metadata.
            metadata->erase("toolResults");
        }
        // If tool results were the only content, nothing is left and metadata reads as absent, as
        // it was before the message was stored.
        if (!metadata->empty())
            message.metadata = std::move(metadata);
    }

    message.deleted = value(kDeleted).toInt(0) != 0;
    message.createdAt = Moment::fromMillisecondsSinceEpoch(value(kCreateTime).toInt(0));
    // updatedAt stays absent for NULL, while a missing creation time above becomes the epoch.
    if (const auto updated = value(kUpdateTime).toOptInt())
        message.updatedAt = Moment::fromMillisecondsSinceEpoch(*updated);
    message.seq = value(kSeq).toInt(0);
    return message;
}
} // namespace

// Looks up the column names for this single row; use fromRows() for a result with several rows.
ChatMessage MessageMapper::fromRow(const SqlRow &row) { return messageFromRow(row, MessageColumnIndexes(row.columns())); }

QList<ChatMessage> MessageMapper::fromRows(const SqlRows &rows) {
    QList<ChatMessage> messages;
    if (rows.isEmpty())
        return messages;
    // The positions come from the first row and are applied to the others, so the rows must come
    // from one query.
    const MessageColumnIndexes indexes(rows.first().columns());
    messages.reserve(rows.size());
    for (const SqlRow &row : rows)
        messages.append(messageFromRow(row, indexes));
    return messages;
}

} // namespace zorv::pilot
