// The task tools on figures (statistics, tags, recorded time, heat map) and on the task
// or task item the user has open in the program.
#include "features/mcp/service/tools/task_tools.h"

#include "core/navigation/global_route_history_service.h"
#include "features/mcp/service/tools/mcp_tool_support.h"
#include "features/mcp/service/tools/task_tool_support.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_estimate.h"
#include "features/task/service/task_service.h"

#include <QDate>

#include <stdexcept>

namespace zorv {
namespace {

// The task service's uniform response with its four keys.
Json taskResponseRecord(const ZorvResponse &response) {
    Json o = Json::object();
    o["code"] = response.code;
    // An absent message, error or data becomes JSON null, so the four keys are there in every
    // record.
    o["message"] = response.message ? Json(*response.message) : Json();
    o["error"] = response.error ? Json(*response.error) : Json();
    o["data"] = response.data ? *response.data : Json();
    return o;
}

QCoro::Task<Json> taskStatisticsBody(Json) {
    auto querying = currentTaskService().queryTaskStatistics();
    const ZorvResponse response = co_await std::move(querying);
    // The whole response goes in as data, so the figures lie one level down, under data.data,
    // beside the service's own code and message. The outer success says that the call went
    // through; the service's verdict is data.code.
    co_return taskDataAnswer(taskResponseRecord(response));
}

QCoro::Task<Json> taskTagsBody(Json) {
    auto querying = currentTaskService().queryTaskTagList();
    const QStringList names = co_await std::move(querying);
    Json list = Json::array();
    for (const QString &name : names)
        list.push_back(name);
    co_return taskListAnswer(std::move(list));
}

// "无数据", or the hours to one decimal followed by " 小时".
QString taskHoursText(const std::optional<std::int64_t> &milliseconds) {
    // No value and zero differ: none gives the no-data text, while 0 gives "0.0 小时". The divisor
    // is the number of milliseconds in an hour, so 5400000 gives "1.5 小时".
    if (!milliseconds)
        return QStringLiteral("无数据");
    return QString::number(double(*milliseconds) / 3600000.0, 'f', 1) + QStringLiteral(" 小时");
}

// Serves both time tools: the flag picks the service query and also the key the time is answered
// under. The arguments come by value because the coroutine may resume after the caller's own
// object is gone.
QCoro::Task<Json> taskTimeAnswer(Json arguments, bool today) {
    const std::optional<QString> taskId = taskText(arguments, "taskId", "task_id");
    std::optional<std::int64_t> time;
    // A missing or empty id is no failure: no query runs, the time stays unset, and the answer
    // carries a null time with the no-data text.
    if (taskId && !taskId->isEmpty()) {
        TaskRecordsServiceImpl &service = currentTaskRecordsService();
        if (today) {
            auto querying = service.queryTaskTodayActualTime(*taskId);
            time = co_await std::move(querying);
        } else {
            auto querying = service.queryTaskActualTime(*taskId);
            time = co_await std::move(querying);
        }
    }
    Json data = Json::object();
    data["taskId"] = taskId ? Json(*taskId) : Json();
    data[today ? "todayTime" : "actualTime"] = time ? Json(*time) : Json();
    data["formatted"] = taskHoursText(time);
    co_return taskDataAnswer(std::move(data));
}

QCoro::Task<Json> taskActualTimeBody(Json arguments) {
    // A TaskToolBody takes one argument, so the flag is bound in this thin wrapper and its twin
    // below.
    auto answering = taskTimeAnswer(std::move(arguments), false);
    const Json answer = co_await std::move(answering);
    co_return answer;
}

QCoro::Task<Json> taskTodayTimeBody(Json arguments) {
    auto answering = taskTimeAnswer(std::move(arguments), true);
    const Json answer = co_await std::move(answering);
    co_return answer;
}

QCoro::Task<Json> taskHeatmapBody(Json arguments) {
    // Without a year, or with a null one, the year of the local clock is used. A value of the
    // wrong kind throws here, before the service is asked.
    const qint64 year = taskInt(arguments, "year").value_or(QDate::currentDate().year());
    auto querying = currentTaskService().queryHeartMap();
    const ZorvResponse response = co_await std::move(querying);
    Json answer = taskDataAnswer(taskResponseRecord(response));
    answer["year"] = year;
    co_return answer;
}

// A page parameter that must be text when it is there.
std::optional<QString> taskPageParam(const std::optional<PageItem> &page, const QString &key) {
    // No page, no parameters and no such key all read as absent, so the caller can turn to its
    // next source. The tests run in this order because each one guards the dereference in the
    // next.
    if (!page || !page->params || !page->params->contains(key))
        return std::nullopt;
    const QVariant value = page->params->value(key);
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    // A number is not turned into text: an id held as the integer 42 throws. As a plain
    // runtime_error it is answered behind the tool's prefix.
    if (value.typeId() != QMetaType::QString)
        throw std::runtime_error(("page parameter '" + key + "' is not a text").toStdString());
    return value.toString();
}

Json currentTaskObject(const ZorvTask &task) {
    Json o = Json::object();
    o["taskId"] = task.uuid;
    o["title"] = taskTextOrEmpty(task.name);
    o["description"] = taskTextOrEmpty(task.description);
    // Completion wins over the rest. An open task with urgency true and importance unset is
    // "in_progress"; with both unset or false it is "pending". get_task and search_tasks use
    // taskStatus instead, which knows no "in_progress".
    o["status"] = task.isCompleted                                          ? "completed"
                  : task.urgency.value_or(false) || task.importance.value_or(false) ? "in_progress"
                                                                            : "pending";
    o["priority"] = taskPriorityName(task.difficulty);
    o["dueDate"] = mcpTime(task.completeDate);
    o["tags"] = taskTags(task.tags);
    return o;
}

QCoro::Task<std::optional<ZorvTask>> taskLiveTask(QString id) {
    auto reading = currentTaskService().queryTask(id);
    std::optional<ZorvTask> task = co_await std::move(reading);
    // A row marked deleted is cleared, so the callers have one case to test for both missing and
    // deleted.
    if (task && task->deleted)
        task.reset();
    co_return task;
}

QCoro::Task<Json> currentTaskBody(Json) {
    // The id is looked for in three places, in this order: the page's task_id parameter, the
    // page's key, then the chat context.
    const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
    std::optional<QString> id = taskPageParam(page, QStringLiteral("task_id"));
    if (!id && page && page->key.startsWith(QStringLiteral("/task/detail/")))
        id = page->key.mid(13);
    // A page id whose task is missing or deleted does not end the search: control falls through to
    // the chat context.
    if (id) {
        auto reading = taskLiveTask(*id);
        const std::optional<ZorvTask> task = co_await std::move(reading);
        if (task)
            co_return taskDataAnswer(currentTaskObject(*task));
    }
    // The hook may be unset, which reads as no context and ends in the refusal below.
    const std::optional<ChatContext> context =
        taskToolChatContext ? taskToolChatContext() : std::optional<ChatContext>();
    if (!context || context->type != ChatContextType::task)
        throw TaskToolRefusal{QStringLiteral("当前没有打开的任务")};
    if (!context->entityId || context->entityId->isEmpty())
        throw TaskToolRefusal{QStringLiteral("任务ID不存在")};
    auto reading = taskLiveTask(*context->entityId);
    const std::optional<ZorvTask> task = co_await std::move(reading);
    if (!task)
        throw TaskToolRefusal{QStringLiteral("任务不存在")};
    co_return taskDataAnswer(currentTaskObject(*task));
}

QCoro::Task<Json> currentTaskItemBody(Json) {
    const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
    const std::optional<QString> nodeId = taskPageParam(page, QStringLiteral("task_node_id"));
    const std::optional<QString> taskId = taskPageParam(page, QStringLiteral("task_id"));
    // Both ids must come from the page's parameters; unlike current_task, there is no fallback to
    // the page's key or the chat context.
    if (!nodeId || nodeId->isEmpty() || !taskId)
        throw TaskToolRefusal{QStringLiteral("当前没有选中的任务项")};
    auto listing = currentTaskService().queryTaskNodeListByTaskId(*taskId);
    const QList<ZorvTaskNode> items = co_await std::move(listing);
    // The item is sought among the items of the page's task, so an id that is not in that list
    // ends in the refusal after the loop.
    for (const ZorvTaskNode &item : items) {
        if (item.uuid != *nodeId)
            continue;
        Json o = Json::object();
        o["taskItemId"] = item.uuid;
        o["taskId"] = item.taskId ? Json(*item.taskId) : Json();
        o["title"] = taskTextOrEmpty(item.name);
        o["description"] = taskTextOrEmpty(item.description);
        o["isCompleted"] = item.isCompleted.value_or(false);
        o["estimatedTime"] = taskEstimateMinutesOfMillis(item.estimatedTime);
        o["sortOrder"] = item.orderIndex ? Json(*item.orderIndex) : Json();
        o["parentNodeId"] = item.puuid ? Json(*item.puuid) : Json();
        co_return taskDataAnswer(std::move(o));
    }
    throw TaskToolRefusal{QStringLiteral("任务项不存在")};
}

} // namespace

void registerTaskFigureTools(McpServer &server) {
    addTaskTool(server, "get_task_statistics",
                "获取任务统计概览数据。当用户想要查看任务的整体统计信息（如总数、完成数等）时使用此工具。",
                "获取统计数据失败: ", {}, taskStatisticsBody);
    addTaskTool(server, "get_task_tags", "获取所有任务标签列表。当用户想要查看系统中使用的所有标签时使用此工具。",
                "获取标签失败: ", {}, taskTagsBody);
    // The id is not marked as required, in step with taskTimeAnswer, which answers a missing one
    // with the no-data text.
    addTaskTool(server, "get_task_actual_time", "获取任务的实际耗时统计。当用户想要查看任务总共花费了多少时间时使用此工具。",
                "获取耗时失败: ", {{"taskId", "string", "任务ID"}}, taskActualTimeBody);
    addTaskTool(server, "get_task_today_time", "获取任务今日的实际耗时。当用户想要查看任务今天花费了多少时间时使用此工具。",
                "获取今日耗时失败: ", {{"taskId", "string", "任务ID"}}, taskTodayTimeBody);
    addTaskTool(server, "get_task_heatmap", "获取任务热力图数据。当用户想要查看任务活跃度的热力图信息时使用此工具。",
                "获取热力图失败: ", {{"year", "number", "年份（如2024）"}}, taskHeatmapBody);
    addTaskTool(server, "current_task", "获取当前打开的任务信息。从当前页面路由参数或上下文服务中获取任务信息。",
                "获取任务失败: ", {}, currentTaskBody);
    addTaskTool(server, "current_task_item", "获取当前选中的任务项（子任务）信息。从当前页面路由参数中获取任务项ID和任务ID。",
                "获取任务项失败: ", {}, currentTaskItemBody);
}

} // namespace zorv
