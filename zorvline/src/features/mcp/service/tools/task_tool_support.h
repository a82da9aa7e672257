#pragma once
// What the endpoint's task tools share: argument reading with the snake_case aliases,
// the compact JSON answers and the failure answer with each tool's prefix.
#include "features/mcp/service/mcp_server.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace zorv {

class TaskRecordsServiceImpl;
class TaskServiceImpl;

// A failure the tool states itself: answered as it is, without the tool's prefix.
struct TaskToolRefusal {
    QString text;
};

// A tool's work: the success answer, or a throw (a refusal or any failure).
using TaskToolBody = QCoro::Task<Json> (*)(Json arguments);

struct TaskToolProperty {
    const char *name;
    const char *type;
    const char *description;
    bool required = false;
};

// Registers a tool whose failures are answered as {"success":false,"error":prefix + text}.
void addTaskTool(McpServer &server, const char *name, const char *description, const char *prefix,
                 std::initializer_list<TaskToolProperty> properties, TaskToolBody body);

// The services of the space current at the call.
TaskServiceImpl &currentTaskService();
TaskRecordsServiceImpl &currentTaskRecordsService();

// Arguments: the property, else its alias (a null alias counts as absent); another kind
// throws. A "number" must be written as an integer: 10.5, 3.0 and 1e2 fail.
std::optional<QString> taskText(const Json &arguments, const char *name, const char *alias = nullptr);
std::optional<qint64> taskInt(const Json &arguments, const char *name, const char *alias = nullptr);
std::optional<bool> taskFlag(const Json &arguments, const char *name, const char *alias = nullptr);
std::optional<QStringList> taskTextList(const Json &arguments, const char *name);

// {"success":true,"data":{idKey:id},"message":message}
Json taskChanged(const char *idKey, const QString &id, const char *message);
// {"success":true,"data":list,"count":n}
Json taskListAnswer(Json list);
// {"success":true,"data":data}
Json taskDataAnswer(Json data);
// "low" (difficulty 2 or less), "medium" (3 or none) or "high".
QString taskPriorityName(const std::optional<qint64> &difficulty);
// The stored tag text split at ","; an empty list when there is none.
Json taskTags(const std::optional<QString> &tags);
// A text, or the empty text when absent.
Json taskTextOrEmpty(const std::optional<QString> &text);

} // namespace zorv
