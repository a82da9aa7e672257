/*
 * Turns a plain coroutine body into a registered endpoint tool and gives the bodies their argument
 * readers and answer shapes. addTaskTool registers a lambda that runs the body through
 * runTaskTool, which writes the returned Json as text or maps a throw to the failure answer.
 * Bodies therefore report failure by throwing, and the readers do the same for an argument of the
 * wrong kind. taskText, taskInt and taskFlag share taskArgValue, which settles name, alias and
 * null in one place.
 */
#include "features/mcp/service/tools/task_tool_support.h"

#include "features/mcp/service/tools/mcp_tool_support.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "zorvline_shared/error_report.h"

#include <stdexcept>
#include <vector>

namespace zorv {
namespace {

McpCallResult taskFailureAnswer(const QString &error) {
    Json answer = Json::object();
    answer["success"] = false;
    answer["error"] = error;
    return McpCallResult::text(QString::fromStdString(answer.dump()), true);
}

// The parameters come by value so that the coroutine's frame owns them across each suspension.
QCoro::Task<McpCallResult> runTaskTool(QString prefix, TaskToolBody body, Json arguments) {
    try {
        auto running = body(std::move(arguments));
        const Json answer = co_await std::move(running);
        // Writing the text stays inside the try, so an answer that cannot be serialised becomes a
        // failure answer too.
        co_return McpCallResult::text(QString::fromStdString(answer.dump()));
    } catch (const TaskToolRefusal &refusal) {
        co_return taskFailureAnswer(refusal.text);
    } catch (...) {
        co_return taskFailureAnswer(prefix + describeException(std::current_exception()).text);
    }
}

const Json &taskArgValue(const Json &arguments, const char *name, const char *alias, const char **used) {
    // The function returns a reference, so the null that stands for an absent argument must
    // outlive the call.
    static const Json absent;
    *used = name;
    // A null under the main name counts as absent and lets the alias speak:
    // {"taskId":null,"task_id":"a"} gives "a". The spelling used goes out through the last
    // parameter, for the error text.
    if (arguments.contains(name) && !arguments[name].is_null())
        return arguments[name];
    if (alias && arguments.contains(alias)) {
        *used = alias;
        return arguments[alias];
    }
    return absent;
}

std::runtime_error taskWrongKind(const char *name, const char *kind, const Json &value) {
    // For {"taskId":5} the text is: argument 'taskId' must be a string, received 5.
    return std::runtime_error(std::string("argument '") + name + "' must be " + kind + ", received " + value.dump());
}

} // namespace

void addTaskTool(McpServer &server, const char *name, const char *description, const char *prefix,
                 std::initializer_list<TaskToolProperty> properties, TaskToolBody body) {
    std::vector<McpSchemaProperty> schema;
    // The list's array lives only as long as the call, so each entry is copied into strings the
    // schema can keep.
    for (const TaskToolProperty &p : properties)
        schema.push_back({QString::fromUtf8(p.name), QString::fromUtf8(p.type), QString::fromUtf8(p.description),
                          p.required});
    const QString failurePrefix = QString::fromUtf8(prefix);
    server.registerTool(McpTool{QString::fromUtf8(name), QString::fromUtf8(description), mcpInputSchema(schema),
                                [failurePrefix, body](Json arguments) {
                                    return runTaskTool(failurePrefix, body, std::move(arguments));
                                }});
}

TaskServiceImpl &currentTaskService() { return TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()); }

TaskRecordsServiceImpl &currentTaskRecordsService() {
    return TaskRecordsServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
}

std::optional<QString> taskText(const Json &arguments, const char *name, const char *alias) {
    const char *used = name;
    const Json &v = taskArgValue(arguments, name, alias, &used);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        throw taskWrongKind(used, "a string", v);
    return v.get<QString>();
}

std::optional<qint64> taskInt(const Json &arguments, const char *name, const char *alias) {
    const char *used = name;
    const Json &v = taskArgValue(arguments, name, alias, &used);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number_integer())
        throw taskWrongKind(used, "an integer", v);
    return v.get<qint64>();
}

std::optional<bool> taskFlag(const Json &arguments, const char *name, const char *alias) {
    const char *used = name;
    const Json &v = taskArgValue(arguments, name, alias, &used);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_boolean())
        throw taskWrongKind(used, "a boolean", v);
    return v.get<bool>();
}

std::optional<QStringList> taskTextList(const Json &arguments, const char *name) {
    return mcpArgTextList(arguments, name);
}

Json taskChanged(const char *idKey, const QString &id, const char *message) {
    Json data = Json::object();
    data[idKey] = id;
    Json answer = Json::object();
    answer["success"] = true;
    answer["data"] = std::move(data);
    answer["message"] = message;
    return answer;
}

Json taskListAnswer(Json list) {
    Json answer = Json::object();
    answer["success"] = true;
    // Counted before the move, because the moved-from list no longer holds its elements.
    const auto count = list.size();
    answer["data"] = std::move(list);
    answer["count"] = count;
    return answer;
}

Json taskDataAnswer(Json data) {
    Json answer = Json::object();
    answer["success"] = true;
    answer["data"] = std::move(data);
    return answer;
}

QString taskPriorityName(const std::optional<qint64> &difficulty) {
    if (!difficulty)
        return QStringLiteral("medium");
    if (*difficulty <= 2)
        return QStringLiteral("low");
    if (*difficulty == 3)
        return QStringLiteral("medium");
    return QStringLiteral("high");
}

Json taskTags(const std::optional<QString> &tags) {
    Json list = Json::array();
    // Empty parts are kept: "a,,b" gives three tags, the middle one empty.
    if (tags)
        for (const QString &tag : tags->split(u','))
            list.push_back(tag);
    return list;
}

Json taskTextOrEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }

} // namespace zorv
