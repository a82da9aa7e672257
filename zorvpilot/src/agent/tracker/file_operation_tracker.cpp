/*
 * Records what the file-changing tools did, so that an employee's operations can be listed later,
 * by page or by message. onToolResult filters by tool name, buildEntity turns arguments and result
 * text into a record, and the save runs in the background without holding up the caller. Failed
 * calls are recorded as well, with the result text as their error message.
 */
#include "zorvpilot/agent/tracker/file_operation_tracker.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/persistence/stores/file_operation_store.h"

#include <QRegularExpression>
#include <QUuid>

namespace zorv::pilot {
namespace {

// The tools whose results are kept; others are ignored. A name added here may also need a branch
// in buildEntity for its extras and in determineOperationType, where an unknown name counts as
// modified.
const QStringList &recordedTools() {
    static const QStringList names{QStringLiteral("file_copy"), QStringLiteral("file_write"),
                                   QStringLiteral("file_delete"), QStringLiteral("file_patch"),
                                   QStringLiteral("directory_create")};
    return names;
}

// Only a JSON true counts: a missing key, the string "true" or the number 1 all give false.
bool argumentIsTrue(const Json &arguments, const char *key) {
    const auto it = arguments.find(key);
    return it != arguments.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

FileOperationTracker::FileOperationTracker(QString employeeId, std::shared_ptr<FileOperationStore> store)
    : _employeeId(std::move(employeeId)), _store(std::move(store)) {}

void FileOperationTracker::onToolResult(const Json &arguments, bool isError, const QString &result,
                                        const QString &toolCallId, const QString &toolName,
                                        const std::optional<QString> &messageId) {
    if (!recordedTools().contains(toolName))
        return;
    std::optional<FileOperationEntity> entity = buildEntity(arguments, isError, result, toolCallId, toolName, messageId);
    // No entity means the arguments held no usable path; without a store there is nowhere to save.
    if (!entity || !_store)
        return;
    fireAndForget([store = _store, entity = std::move(*entity)]() -> QCoro::Task<> {
        try {
            co_await store->save(entity);
        } catch (...) {
            // A failed record is not the tool call's failure.
        }
    });
}

std::optional<FileOperationEntity> FileOperationTracker::buildEntity(const Json &arguments, bool isError,
                                                                     const QString &result, const QString &toolCallId,
                                                                     const QString &toolName,
                                                                     const std::optional<QString> &messageId) const {
    if (!arguments.is_object())
        return std::nullopt;
    const auto path = arguments.find("path");
    // The path is what a record is about, so a call without a non-empty string there is not
    // recorded at all.
    if (path == arguments.end() || !path->is_string() || path->get_ref<const std::string &>().empty())
        return std::nullopt;
    // Extras hold only what applies: a flag is written when true and never as false, so a reader
    // must take a missing key as "not set".
    Json extra = Json::object();
    if (toolName == QLatin1String("file_write")) {
        if (argumentIsTrue(arguments, "append"))
            extra["append"] = true;
    } else if (toolName == QLatin1String("file_patch")) {
        if (const auto patches = arguments.find("patches"); patches != arguments.end() && patches->is_array())
            extra["patchCount"] = patches->size();
        if (argumentIsTrue(arguments, "create_if_missing"))
            extra["createIfMissing"] = true;
    } else if (toolName == QLatin1String("file_copy")) {
        if (const auto source = arguments.find("source"); source != arguments.end() && source->is_string())
            extra["source"] = *source;
    } else if (toolName == QLatin1String("file_delete")) {
        if (argumentIsTrue(arguments, "is_directory"))
            extra["isDirectory"] = true;
    }
    FileOperationEntity entity;
    entity.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entity.employeeId = _employeeId;
    entity.messageId = messageId;
    entity.toolCallId = toolCallId;
    entity.toolName = toolName;
    // Worked out for failed calls too: a delete that failed is stored as deleted with success
    // false, so the type alone does not prove that anything changed.
    entity.operationType = determineOperationType(arguments, result, toolName);
    entity.path = path->get<QString>();
    // An error text may hold numbers that are no file size, so it is not searched.
    entity.fileSize = isError ? std::nullopt : extractFileSize(result);
    if (!extra.empty())
        entity.extra = std::move(extra);
    entity.success = !isError;
    if (isError)
        entity.errorMessage = result;
    entity.createdAt = Moment::now();
    return entity;
}

// A write counts as modified even if the file is new. A patch counts as created only when the call
// allowed creation and the result text says "created", in any case; changing the wording of that
// text therefore changes the records.
FileOperationType FileOperationTracker::determineOperationType(const Json &arguments, const QString &result,
                                                               const QString &toolName) {
    if (toolName == QLatin1String("file_copy") || toolName == QLatin1String("directory_create"))
        return FileOperationType::created;
    if (toolName == QLatin1String("file_delete"))
        return FileOperationType::deleted;
    if (toolName == QLatin1String("file_patch") && argumentIsTrue(arguments, "create_if_missing") &&
        result.toLower().contains(QLatin1String("created")))
        return FileOperationType::created;
    return FileOperationType::modified;
}

std::optional<std::int64_t> FileOperationTracker::extractFileSize(const QString &result) {
    // The file tools end their texts with "(<n> bytes)", after a path that may itself hold
    // digits or the word "size": the last count before "bytes" wins, else a number after
    // "size".
    static const QRegularExpression countBeforeBytes(QStringLiteral("(\\d+)\\s*bytes\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numberAfterSize(QStringLiteral("size[^\\d]*(\\d+)"),
                                                    QRegularExpression::CaseInsensitiveOption);
    QString digits;
    // Each match overwrites the one before: "Wrote /logs/40 bytes.txt (120 bytes)" gives 40 and
    // then 120, so 120 is kept.
    for (auto it = countBeforeBytes.globalMatch(result); it.hasNext();)
        digits = it.next().captured(1);
    // Only reached when no count stood before "bytes": "Size: 42" gives 42.
    if (digits.isEmpty())
        if (const QRegularExpressionMatch match = numberAfterSize.match(result); match.hasMatch())
            digits = match.captured(1);
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    // A run of digits too large for 64 bits yields no size instead of a wrong one.
    if (!ok)
        return std::nullopt;
    return std::int64_t(value);
}

QCoro::Task<QList<FileOperationEntity>> FileOperationTracker::getOperations(std::int64_t limit, std::int64_t offset) {
    auto store = _store;
    co_return co_await store->findByEmployee(_employeeId, limit, offset);
}

QCoro::Task<QList<FileOperationEntity>> FileOperationTracker::getOperationsByMessage(QString messageId) {
    auto store = _store;
    co_return co_await store->findByMessageId(messageId);
}

QCoro::Task<> FileOperationTracker::clear() {
    // The store and the id are copied into the coroutine, so the deletion does not depend on this
    // object while it waits.
    auto store = _store;
    const QString employeeId = _employeeId;
    co_await store->deleteByEmployee(employeeId);
}

} // namespace zorv::pilot
