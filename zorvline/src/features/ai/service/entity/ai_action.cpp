/*
 * Keeps the record of one assistant action from its creation to its outcome and renders it as
 * JSON, as log-like text and as the reply for the model. An action starts pending with a fresh id
 * and creation time, and one of the two mark methods then sets the status, the outcome and the
 * completion time together. Type names and function names come from two tables indexed by the
 * enum's value, so the enum and both tables must keep the same order.
 */
#include "features/ai/service/entity/ai_action.h"
#include "features/ai/service/entity/ai_types.h"

#include <QRandomGenerator>

#include <array>

namespace zorv {

namespace {
constexpr std::array<const char *, 17> kAiActionTypeNames{
    "createNote", "updateNote", "deleteNote", "searchNotes", "openNote", "createTask", "updateTask", "deleteTask",
    "openTask", "createDocument", "openDocument", "navigateTo", "getCurrentNote", "getCurrentDocument",
    "getCurrentTask", "getContextSummary", "search"};
// One entry shorter than the table above: search, the last enum value, has no function name and is
// the fallback. The position is the enum value, so "open_note" at index 4 gives openNote.
constexpr std::array<const char *, 16> kAiActionFunctionNames{
    "create_note", "update_note", "delete_note", "search_notes", "open_note", "create_task", "update_task",
    "delete_task", "open_task", "create_document", "open_document", "navigate_to", "get_current_note_info",
    "get_current_document_info", "get_current_task_info", "get_context_summary"};

QString aiActionTime(const std::optional<QDateTime> &time) {
    if (!time)
        return {};
    // Written in local time with milliseconds and without an offset, so the text alone does not
    // tell its time zone.
    return time->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
} // namespace

QString aiActionTypeName(AIActionType type) { return QString::fromLatin1(kAiActionTypeNames[size_t(type)]); }

QString aiActionStatusName(AIActionStatus status) {
    switch (status) {
    case AIActionStatus::pending: return QStringLiteral("pending");
    case AIActionStatus::success: return QStringLiteral("success");
    case AIActionStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

AIActionType aiActionTypeForFunction(const QString &functionName) {
    for (size_t i = 0; i < kAiActionFunctionNames.size(); ++i)
        if (functionName == QLatin1String(kAiActionFunctionNames[i]))
            return AIActionType(i);
    return AIActionType::search;
}

QString AIAction::generateId() {
    // The random part, from 0 to 2^31 - 1, keeps apart actions created within the same
    // millisecond.
    return QStringLiteral("action_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'_' +
           QString::number(QRandomGenerator::global()->bounded(1u << 31));
}

AIAction AIAction::create(AIActionType type, Json parameters) {
    AIAction a;
    a.id = generateId();
    a.type = type;
    a.parameters = std::move(parameters);
    a.createdAt = QDateTime::currentDateTime();
    return a;
}

void AIAction::markSuccess(std::optional<Json> value) {
    status = AIActionStatus::success;
    result = std::move(value);
    completedAt = QDateTime::currentDateTime();
}

// A result given with a failure is kept and reaches the JSON, but resultText returns only the
// error.
void AIAction::markFailed(QString message, std::optional<Json> value) {
    status = AIActionStatus::failed;
    error = std::move(message);
    result = std::move(value);
    completedAt = QDateTime::currentDateTime();
}

QString AIAction::resultText() const {
    // A JSON null counts as no result, so the model reads "Success" rather than "null".
    if (status == AIActionStatus::success)
        return result && !result->is_null() ? aiMapText(*result) : QStringLiteral("Success");
    return error ? *error : QStringLiteral("Failed");
}

Json AIAction::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["type"] = aiActionTypeName(type);
    j["parameters"] = parameters;
    j["status"] = aiActionStatusName(status);
    // The result goes out as flat text while the parameters stay JSON: a result {"id": "a1"} is
    // written as the string "{id: a1}".
    j["result"] = result && !result->is_null() ? Json(aiMapText(*result)) : Json();
    j["error"] = error ? Json(*error) : Json();
    j["createdAt"] = aiActionTime(createdAt);
    j["completedAt"] = completedAt ? Json(aiActionTime(completedAt)) : Json();
    return j;
}

QString AIAction::toString() const {
    return QStringLiteral("AIAction(type: AIActionType.") + aiActionTypeName(type) +
           QStringLiteral(", status: AIActionStatus.") + aiActionStatusName(status) +
           QStringLiteral(", parameters: ") + aiMapText(parameters) + u')';
}

} // namespace zorv
