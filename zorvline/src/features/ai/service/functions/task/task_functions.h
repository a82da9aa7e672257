#pragma once
// The assistant's task functions: tasks and the items of a task's tree.
#include "features/ai/service/functions/chat_functions.h"

namespace zorv {

struct ZorvTask;
struct ZorvTaskNode;

class TaskFunctions {
public:
    static QList<FunctionDefinition> definitions();
    static QCoro::Task<FunctionResult> execute(QString functionName, Json arguments, QString spaceId,
                                               std::optional<QString> projectUuid, std::optional<QString> sessionId);
    static QCoro::Task<FunctionResult> _executeInternal(QString functionName, Json arguments, QString spaceId,
                                                        std::optional<QString> sessionId);

    static Json _taskToResult(const ZorvTask &task);
    static Json _taskItemToResult(const ZorvTaskNode &item);
    static Json _taskNodeToMap(const ZorvTaskNode &item);
    // The items under their parents, roots in order; items whose parent is not among
    // them are left out. Each item is placed once, whatever the parent links say.
    static Json _buildTaskTree(const QList<ZorvTaskNode> &items);

private:
    static QCoro::Task<FunctionResult> _createTask(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _searchTasks(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _deleteTask(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _currentTask(QString spaceId, std::optional<QString> sessionId);
    static QCoro::Task<FunctionResult> _currentTaskItem(QString spaceId);
    static QCoro::Task<FunctionResult> _updateTask(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _createTaskItem(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _searchTaskItems(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _updateTaskItem(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _deleteTaskItem(Json arguments, QString spaceId);
    static QCoro::Task<FunctionResult> _queryTaskTree(Json arguments, QString spaceId);
};

} // namespace zorv
