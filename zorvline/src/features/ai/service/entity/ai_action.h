#pragma once
// The outcome of one assistant function that a model asked for.
#include "zorvline_shared/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zorv {

enum class AIActionStatus { pending, success, failed };
enum class AIActionType {
    createNote, updateNote, deleteNote, searchNotes, openNote, createTask, updateTask, deleteTask, openTask,
    createDocument, openDocument, navigateTo, getCurrentNote, getCurrentDocument, getCurrentTask,
    getContextSummary, search
};

QString aiActionTypeName(AIActionType type);
QString aiActionStatusName(AIActionStatus status);
// A function name to its action type; every unknown name is search.
AIActionType aiActionTypeForFunction(const QString &functionName);

struct AIAction {
    QString id;
    AIActionType type = AIActionType::search;
    Json parameters = Json::object();
    AIActionStatus status = AIActionStatus::pending;
    std::optional<Json> result;
    std::optional<QString> error;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;

    static AIAction create(AIActionType type, Json parameters);
    // "action_<epoch ms>_<random>".
    static QString generateId();

    void markSuccess(std::optional<Json> result);
    void markFailed(QString error, std::optional<Json> result = std::nullopt);
    // What goes back to the model: the result map's text or "Success"; the error or "Failed".
    QString resultText() const;

    Json toJson() const;
    QString toString() const;
};

} // namespace zorv
