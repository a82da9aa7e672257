/*
 * Provides the tools that create, find, read, change and delete tasks and task items, and
 * registers the whole family of task tools with the server. Each body reads its arguments, awaits
 * the task service of the current space and builds a success answer; failures leave as throws.
 * Updates and completions fill a blank record plus a list of field names, so a value counts only
 * when its name is listed. taskMustExist guards the reads and the item creation that need a live
 * task, and parseTaskDueDate turns due texts into local time.
 */
#include "features/mcp/service/tools/task_tools.h"

#include "features/mcp/service/tools/mcp_tool_support.h"
#include "features/mcp/service/tools/task_tool_support.h"
#include "features/task/service/task_estimate.h"
#include "features/task/service/task_service.h"

#include <QRegularExpression>

#include <stdexcept>

namespace zorv {
namespace {

qint64 taskLimit(const Json &arguments, qint64 fallback) {
    const qint64 limit = taskInt(arguments, "limit").value_or(fallback);
    // Zero is allowed and gives an empty list, because the loops test the limit before they add an
    // entry. A negative limit is answered behind the tool's prefix.
    if (limit < 0)
        throw std::runtime_error("argument 'limit' must not be negative, received " + std::to_string(limit));
    return limit;
}

// ---- record forms

struct TaskPriority {
    // The three values are set together from one priority name. On the way back taskPriorityName
    // reads the difficulty alone.
    int difficulty;
    bool urgency;
    bool importance;
};

std::optional<TaskPriority> taskPriorityOf(const QString &name) {
    // Names match exactly and in lower case. The difficulties 1, 3 and 5 read back as the same
    // names, since taskPriorityName takes 2 or less as low, 3 as medium and more as high. For
    // another text nothing is returned: create_task then takes medium, and update_task leaves the
    // priority as stored.
    if (name == u"low")
        return TaskPriority{1, false, false};
    if (name == u"medium")
        return TaskPriority{3, false, false};
    if (name == u"high")
        return TaskPriority{5, true, true};
    return std::nullopt;
}

QString taskStatus(const ZorvTask &task) {
    // There are two states here, so a task set to "in_progress" through update_task reads back as
    // "pending".
    return task.isCompleted ? QStringLiteral("completed") : QStringLiteral("pending");
}

Json taskOptInt(const std::optional<qint64> &value) { return value ? Json(*value) : Json(); }

// Keys "taskId", "title", then the named further keys in the given order.
Json taskObject(const ZorvTask &task, std::initializer_list<const char *> keys) {
    Json o = Json::object();
    o["taskId"] = task.uuid;
    o["title"] = task.name.value_or(QString());
    for (const char *key : keys) {
        // Held as a std::string so that == compares characters; between two const char pointers it
        // would compare addresses. A key without a branch below is passed over in silence, so a
        // new key needs its own branch.
        const std::string k = key;
        if (k == "description")
            o[k] = task.description.value_or(QString());
        else if (k == "status")
            o[k] = taskStatus(task);
        else if (k == "priority")
            o[k] = taskPriorityName(task.difficulty);
        else if (k == "dueDate")
            o[k] = mcpTime(task.completeDate);
        else if (k == "tags")
            o[k] = taskTags(task.tags);
        else if (k == "createTime")
            o[k] = mcpTime(task.createTime);
        else if (k == "updateTime")
            o[k] = mcpTime(task.updateTime);
    }
    return o;
}

// The estimated time given in minutes, as the rows hold it (milliseconds).
std::optional<qint64> taskEstimateArgument(const Json &arguments) {
    const std::optional<qint64> minutes = taskInt(arguments, "estimatedTime", "estimated_time");
    if (!minutes)
        return std::nullopt;
    // Minutes that cannot be converted give nothing, and the call is refused before anything is
    // written. An absent estimate has already returned above and is no error.
    const std::optional<qint64> millis = taskEstimateMillisOfMinutes(*minutes);
    if (!millis)
        throw TaskToolRefusal{QStringLiteral("预估时间无效")};
    return millis;
}

Json taskItemObject(const ZorvTaskNode &item, bool withTaskId) {
    Json o = Json::object();
    o["itemId"] = item.uuid;
    // query_task_tree leaves this key out, because its answer names the task once beside the
    // items.
    if (withTaskId)
        o["taskId"] = item.taskId ? Json(*item.taskId) : Json();
    o["title"] = item.name.value_or(QString());
    o["description"] = item.description.value_or(QString());
    // An item whose completion was never set counts as not done, here and in the filters below.
    o["isCompleted"] = item.isCompleted.value_or(false);
    o["orderIndex"] = taskOptInt(item.orderIndex);
    o["estimatedTime"] = taskEstimateMinutesOfMillis(item.estimatedTime);
    return o;
}

QCoro::Task<ZorvTask> taskMustExist(QString taskId) {
    auto reading = currentTaskService().queryTask(taskId);
    const std::optional<ZorvTask> task = co_await std::move(reading);
    // A row marked deleted is refused with the same text as a missing one, so a caller cannot tell
    // the two apart.
    if (!task || task->deleted)
        throw TaskToolRefusal{QStringLiteral("任务不存在")};
    co_return *task;
}

// Writes the named fields over the live task; a task deleted or missing is refused as one that
// is not there, with nothing written.
QCoro::Task<> taskFieldsMustBeWritten(ZorvTask values, QStringList fields) {
    auto updating = currentTaskService().updateTaskFields(values, fields);
    const std::optional<ZorvTask> stored = co_await std::move(updating);
    if (!stored)
        throw TaskToolRefusal{QStringLiteral("任务不存在")};
}

QCoro::Task<> taskItemFieldsMustBeWritten(ZorvTaskNode values, QStringList fields) {
    auto updating = currentTaskService().updateTaskNodeFields(values, fields);
    const std::optional<ZorvTaskNode> stored = co_await std::move(updating);
    // Unlike the task version above, this is a runtime_error and so is answered behind the tool's
    // prefix.
    if (!stored)
        throw std::runtime_error("Exception: 任务项不存在");
}

// ---- the tools

QCoro::Task<Json> createTaskBody(Json arguments) {
    ZorvTask task;
    task.name = taskText(arguments, "title").value_or(QString());
    task.description = taskText(arguments, "description").value_or(QString());
    const QString priority = taskText(arguments, "priority").value_or(QStringLiteral("medium"));
    const std::optional<QString> due = taskText(arguments, "dueDate", "due_date");
    const std::optional<QStringList> tags = taskTextList(arguments, "tags");
    // A priority that is left out and one that is not known both end as medium, which is
    // difficulty 3 with neither flag set.
    const TaskPriority p = taskPriorityOf(priority).value_or(TaskPriority{3, false, false});
    task.difficulty = p.difficulty;
    task.urgency = p.urgency;
    task.importance = p.importance;
    // The tags are stored as one text with commas between them. taskTags splits at the same
    // character, so the two must change together. Without the argument the field stays unset.
    if (tags)
        task.tags = tags->join(u',');
    // A text that cannot be read as a date yields no value, and the task is created without a due
    // date.
    if (due)
        task.completeDate = parseTaskDueDate(*due);
    // The clock is read once, so a new task starts with equal creation and update times.
    task.createTime = Moment::now();
    task.updateTime = task.createTime;
    task.isCompleted = false;
    auto creating = currentTaskService().createTask(task);
    co_await std::move(creating);
    co_return taskChanged("taskId", task.uuid, "任务创建成功");
}

QCoro::Task<Json> searchTasksBody(Json arguments) {
    const QString keyword = taskText(arguments, "keyword").value_or(QString());
    const QStringList tags = taskTextList(arguments, "tags").value_or(QStringList());
    const qint64 limit = taskLimit(arguments, 10);
    auto querying = currentTaskService().queryTaskList(keyword, tags, QString());
    const QList<ZorvTask> tasks = co_await std::move(querying);
    Json list = Json::array();
    for (const ZorvTask &task : tasks) {
        // The limit cuts the list the service has already returned, so the order of that list
        // decides which tasks are kept.
        if (qint64(list.size()) >= limit)
            break;
        list.push_back(taskObject(task, {"description", "status", "priority", "tags"}));
    }
    co_return taskListAnswer(std::move(list));
}

QCoro::Task<Json> getTaskBody(Json arguments) {
    auto reading = taskMustExist(taskText(arguments, "taskId").value_or(QString()));
    const ZorvTask task = co_await std::move(reading);
    Json answer = Json::object();
    answer["success"] = true;
    // The longest of the task forms: the times and the due date are added to what search_tasks
    // shows.
    answer["data"] =
        taskObject(task, {"description", "status", "priority", "dueDate", "tags", "createTime", "updateTime"});
    co_return answer;
}

QCoro::Task<Json> deleteTaskBody(Json arguments) {
    const QString id = taskText(arguments, "taskId").value_or(QString());
    // The service deletes by list, so the single id is wrapped in one. What it returns is not
    // looked at; a throw is what makes the call fail.
    auto deleting = currentTaskService().deleteTask(QStringList{id});
    co_await std::move(deleting);
    co_return taskChanged("taskId", id, "任务删除成功");
}

QCoro::Task<Json> updateTaskBody(Json arguments) {
    const QString id = taskText(arguments, "taskId").value_or(QString());
    const std::optional<QString> title = taskText(arguments, "title");
    const std::optional<QString> description = taskText(arguments, "description");
    const std::optional<QString> status = taskText(arguments, "status");
    const std::optional<QString> priority = taskText(arguments, "priority");
    const std::optional<QString> due = taskText(arguments, "dueDate", "due_date");
    const std::optional<QStringList> tags = taskTextList(arguments, "tags");
    // Only the fields the call names are written, over the task as stored: a change made elsewhere
    // since stays, and a task deleted meanwhile stays deleted.
    ZorvTask values;
    values.uuid = id;
    // A null argument reads as absent and leaves its field as stored, while an empty text is a
    // value and overwrites. Each name added must be one the service knows; being plain strings,
    // they are not checked by the compiler.
    QStringList fields;
    if (title) {
        values.name = *title;
        fields << QStringLiteral("name");
    }
    if (description) {
        values.description = *description;
        fields << QStringLiteral("description");
    }
    if (status) {
        // "cancelled" is stored as completed. Other texts, among them "pending" and "in_progress",
        // store false and so reopen a completed task.
        values.isCompleted = *status == u"completed" || *status == u"cancelled";
        fields << QStringLiteral("isCompleted");
    }
    if (priority)
        if (const std::optional<TaskPriority> p = taskPriorityOf(*priority)) {
            // The three fields go together, so that the flags follow the difficulty: changing
            // "high" to "low" writes 1 and clears both flags. Writing the difficulty alone would
            // leave current_task reporting the old urgency as "in_progress".
            values.difficulty = p->difficulty;
            values.urgency = p->urgency;
            values.importance = p->importance;
            fields << QStringLiteral("difficulty") << QStringLiteral("urgency") << QStringLiteral("importance");
        }
    if (due) {
        // An empty text parses to no date, and the field is still named, so the value passed on
        // for it is an unset one.
        values.completeDate = parseTaskDueDate(*due);
        fields << QStringLiteral("completeDate");
    }
    if (tags) {
        values.tags = tags->join(u',');
        fields << QStringLiteral("tags");
    }
    // The call is made even when no field was named, so it is still the service that says whether
    // the task is there.
    auto writing = taskFieldsMustBeWritten(values, fields);
    co_await std::move(writing);
    co_return taskChanged("taskId", id, "任务更新成功");
}

QCoro::Task<Json> completeTaskBody(Json arguments) {
    const QString id = taskText(arguments, "taskId").value_or(QString());
    ZorvTask values;
    values.uuid = id;
    values.isCompleted = true;
    // With this one name listed, the blank name, description and other members of the record are
    // not meant for writing.
    const QStringList fields{QStringLiteral("isCompleted")};
    auto writing = taskFieldsMustBeWritten(values, fields);
    co_await std::move(writing);
    co_return taskChanged("taskId", id, "任务已完成");
}

QCoro::Task<Json> createTaskItemBody(Json arguments) {
    const QString taskId = taskText(arguments, "taskId").value_or(QString());
    const QString title = taskText(arguments, "title").value_or(QString());
    const std::optional<QString> parent = taskText(arguments, "parentNodeId", "parent_node_id");
    const QString description = taskText(arguments, "description").value_or(QString());
    // Arguments are read and checked first, then the task, then the parent; createTaskNode comes
    // last, so a refusal leaves nothing half written.
    const std::optional<qint64> estimated = taskEstimateArgument(arguments);
    const std::optional<qint64> order = taskInt(arguments, "sortOrder", "sort_order");
    if (title.isEmpty())
        throw TaskToolRefusal{QStringLiteral("缺少必需参数")};
    // An item under no task, or under a parent that is not there, would be lost in no tree.
    auto checking = taskMustExist(taskId);
    // The task itself is not used; the await is there for the refusal that taskMustExist throws on
    // a missing or deleted one.
    co_await std::move(checking);
    if (parent && !parent->isEmpty()) {
        auto reading = currentTaskService().queryTaskNodesByUuids(QStringList{*parent});
        const QList<ZorvTaskNode> parents = co_await std::move(reading);
        // The parent must be the row asked for, be live and belong to the same task. A live item
        // of task B is thus refused as parent under task A.
        const bool found = std::any_of(parents.begin(), parents.end(), [&](const ZorvTaskNode &p) {
            return p.uuid == *parent && !p.deleted && p.taskId == taskId;
        });
        if (!found)
            throw TaskToolRefusal{QStringLiteral("父任务项不存在")};
    }
    ZorvTaskNode item;
    // The parent field is left unset for an absent or empty parent, and the item then stands
    // directly under the task.
    item.taskId = taskId;
    if (parent && !parent->isEmpty())
        item.puuid = *parent;
    item.name = title;
    item.description = description;
    item.estimatedTime = estimated;
    // Without an order the item gets 0; no place after its siblings is worked out.
    item.orderIndex = order.value_or(0);
    item.createTime = Moment::now();
    item.updateTime = item.createTime;
    auto creating = currentTaskService().createTaskNode(item);
    co_await std::move(creating);
    co_return taskChanged("itemId", item.uuid, "任务项创建成功");
}

QCoro::Task<Json> searchTaskItemsBody(Json arguments) {
    const std::optional<QString> taskId = taskText(arguments, "taskId", "task_id");
    const QString keyword = taskText(arguments, "keyword").value_or(QString());
    const std::optional<bool> completed = taskFlag(arguments, "completed");
    const qint64 limit = taskLimit(arguments, 50);
    // The service filters by keyword; the task and the completion state are filtered in the loop
    // below, over all the items it returns.
    auto querying = currentTaskService().queryTaskNodeList(keyword, QString());
    const QList<ZorvTaskNode> items = co_await std::move(querying);
    Json list = Json::array();
    for (const ZorvTaskNode &item : items) {
        // The limit counts entries added, not items looked at. With limit 1 and completed false, a
        // done item followed by two open ones gives the first open one.
        if (qint64(list.size()) >= limit)
            break;
        // An item without a task id compares unequal to any id, so it is left out once a task is
        // named. An empty id means no filter.
        if (taskId && !taskId->isEmpty() && item.taskId != *taskId)
            continue;
        // Without the argument both kinds pass. An item with no stored state is compared as not
        // completed.
        if (completed && item.isCompleted.value_or(false) != *completed)
            continue;
        list.push_back(taskItemObject(item, true));
    }
    co_return taskListAnswer(std::move(list));
}

QCoro::Task<Json> updateTaskItemBody(Json arguments) {
    const QString id = taskText(arguments, "itemId").value_or(QString());
    const std::optional<QString> title = taskText(arguments, "title");
    const std::optional<QString> description = taskText(arguments, "description");
    const std::optional<bool> completed = taskFlag(arguments, "completed");
    // Converted to milliseconds before the fields are gathered, so an invalid estimate refuses the
    // whole update and not just this field.
    const std::optional<qint64> estimated = taskEstimateArgument(arguments);
    const std::optional<qint64> order = taskInt(arguments, "sortOrder", "sort_order");
    // As update_task: only the named fields, over the item as stored.
    ZorvTaskNode values;
    values.uuid = id;
    QStringList fields;
    if (title) {
        values.name = *title;
        fields << QStringLiteral("name");
    }
    if (description) {
        values.description = *description;
        fields << QStringLiteral("description");
    }
    // The test is for presence, not for truth: false is a value to write and reopens the item. In
    // the same way an order of 0 further down is written.
    if (completed) {
        values.isCompleted = *completed;
        fields << QStringLiteral("isCompleted");
    }
    if (estimated) {
        values.estimatedTime = *estimated;
        fields << QStringLiteral("estimatedTime");
    }
    if (order) {
        values.orderIndex = *order;
        fields << QStringLiteral("orderIndex");
    }
    auto writing = taskItemFieldsMustBeWritten(values, fields);
    co_await std::move(writing);
    co_return taskChanged("itemId", id, "任务项更新成功");
}

QCoro::Task<Json> deleteTaskItemBody(Json arguments) {
    const QString id = taskText(arguments, "itemId").value_or(QString());
    // As with deleteTask, the service takes a list and a throw is what makes the call fail.
    auto deleting = currentTaskService().deleteTaskNodeList(QStringList{id});
    co_await std::move(deleting);
    co_return taskChanged("itemId", id, "任务项删除成功");
}

QCoro::Task<Json> completeTaskItemBody(Json arguments) {
    const QString id = taskText(arguments, "itemId").value_or(QString());
    ZorvTaskNode values;
    values.uuid = id;
    values.isCompleted = true;
    // Naming this single field keeps the item's title, estimate and order out of the write.
    const QStringList fields{QStringLiteral("isCompleted")};
    auto writing = taskItemFieldsMustBeWritten(values, fields);
    co_await std::move(writing);
    co_return taskChanged("itemId", id, "任务项已完成");
}

QCoro::Task<Json> queryTaskTreeBody(Json arguments) {
    const std::optional<QString> taskId = taskText(arguments, "taskId", "task_id");
    const bool includeCompleted = taskFlag(arguments, "includeCompleted", "include_completed").value_or(true);
    // Without an id the tool lists the tasks by id, title and status, with no items.
    // includeCompleted plays no part in that form.
    if (!taskId || taskId->isEmpty()) {
        auto querying = currentTaskService().queryTaskList(QString(), QStringList(), QString());
        const QList<ZorvTask> tasks = co_await std::move(querying);
        Json list = Json::array();
        for (const ZorvTask &task : tasks)
            list.push_back(taskObject(task, {"status"}));
        co_return taskListAnswer(std::move(list));
    }
    // Checked before the items are listed, so a deleted task is refused and does not show up as a
    // task with items.
    auto reading = taskMustExist(*taskId);
    const ZorvTask task = co_await std::move(reading);
    auto listing = currentTaskService().queryTaskNodeListByTaskId(*taskId);
    const QList<ZorvTaskNode> items = co_await std::move(listing);
    Json list = Json::array();
    // Items stay a flat list in the service's order. With includeCompleted false, a done item is
    // dropped, and an open one or one without a state is kept.
    for (const ZorvTaskNode &item : items)
        if (includeCompleted || !item.isCompleted.value_or(false))
            list.push_back(taskItemObject(item, false));
    // The answer is put together in a fixed shape: the task under "task", its items under "items",
    // both inside data.
    Json data = Json::object();
    data["task"] = taskObject(task, {"description", "status"});
    data["items"] = std::move(list);
    Json answer = Json::object();
    answer["success"] = true;
    answer["data"] = std::move(data);
    co_return answer;
}

} // namespace

std::optional<Moment> parseTaskDueDate(const QString &text) {
    // Built once and kept. The groups are 1 to 3 for the date, 4 to 6 for the time, 7 for the
    // fraction, 8 for Z, and 9 to 11 for the offset's sign, hours and minutes. Dashes and colons
    // are optional, so "20240115" matches: the year first takes six digits, then gives back two so
    // that month and day fit. A zone may follow a time but not a bare date.
    static const QRegularExpression form(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)"
        R"((?:(Z)|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // A part left out counts as 0, so "2024-01-15" means midnight and "2024-01-15T10" means ten
    // o'clock.
    auto number = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
    const int year = m.captured(1).toInt();
    const int month = number(2), day = number(3), hour = number(4), minute = number(5), second = number(6);
    // Padding and cutting to six digits gives microseconds: "5" becomes "500000", which is 500 ms,
    // and "1234567" becomes "123456", which is 123 ms and 456 µs. Digits past the sixth are
    // dropped, not rounded.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int micros = fraction.toInt();
    const bool hasZone = !m.captured(8).isEmpty() || !m.captured(9).isEmpty();
    // The pattern checks the digits alone, so ranges are checked here. Hour 24 and second 60 are
    // refused, and the day is held to 31 whatever the month.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    try {
        // A text without a zone is taken as local time and needs no conversion.
        if (!hasZone)
            return Moment::local(year, month, day, hour, minute, second, micros / 1000, micros % 1000);
        Moment instant = Moment::utc(year, month, day, hour, minute, second, micros / 1000, micros % 1000);
        if (!m.captured(9).isEmpty()) {
            // The fields were read as if they were UTC, so the offset has to be taken off again.
            // For "2024-01-15T10:30+08:00" it is (8 * 60 + 0) * 60 = 28800 seconds; a plus sign
            // subtracts it and gives 02:30 UTC.
            const int offset = (number(10) * 60 + number(11)) * 60;
            instant = instant.addSeconds(m.captured(9) == u"+" ? -offset : offset);
        }
        // The instant stays the same; it is only expressed in local time, as in the branch without
        // a zone.
        return instant.toLocal();
    } catch (const std::exception &) {
        // If building or shifting the moment throws, the text counts as unreadable, like one the
        // pattern rejects.
        return std::nullopt;
    }
}

void registerTaskTools(McpServer &server) {
    // The schemas list the camelCase names. The snake_case spellings that some bodies accept, such
    // as due_date here, are not announced.
    addTaskTool(server, "create_task",
                "创建新任务。当用户想要创建、新建、添加任务时使用此工具。支持设置任务标题、描述、优先级、截止日期和标签。",
                "创建任务失败: ",
                {{"title", "string", "任务标题", true},
                 {"description", "string", "任务描述"},
                 {"priority", "string", "任务优先级（low/medium/high）"},
                 {"dueDate", "string", "截止日期（ISO 8601格式）"},
                 {"tags", "array", "任务标签列表"}},
                createTaskBody);
    // The limit is optional; searchTasksBody puts 10 in its place.
    addTaskTool(server, "search_tasks",
                "搜索任务。当用户想要查找、搜索、筛选任务时使用此工具。支持关键词搜索和标签过滤。", "搜索任务失败: ",
                {{"keyword", "string", "搜索关键词"},
                 {"tags", "array", "按标签筛选"},
                 {"limit", "number", "返回结果数量限制"}},
                searchTasksBody);
    addTaskTool(server, "get_task", "获取单个任务的详细信息。当用户想要查看某个任务的完整信息时使用此工具。",
                "获取任务失败: ", {{"taskId", "string", "任务ID", true}}, getTaskBody);
    addTaskTool(server, "delete_task", "删除任务。当用户想要删除、移除某个任务时使用此工具。", "删除任务失败: ",
                {{"taskId", "string", "要删除的任务ID", true}}, deleteTaskBody);
    addTaskTool(server, "update_task",
                "更新任务。当用户想要修改、更新某个任务时使用此工具。可更新标题、描述、状态、优先级、截止日期和标签。",
                "更新任务失败: ",
                {{"taskId", "string", "任务ID", true},
                 {"title", "string", "任务标题"},
                 {"description", "string", "任务描述"},
                 {"status", "string", "任务状态（pending/in_progress/completed/cancelled）"},
                 {"priority", "string", "任务优先级（low/medium/high）"},
                 {"dueDate", "string", "截止日期（ISO 8601格式）"},
                 {"tags", "array", "任务标签列表"}},
                updateTaskBody);
    addTaskTool(server, "complete_task", "快速完成任务。当用户想要完成、标记完成某个任务时使用此工具。",
                "完成任务失败: ", {{"taskId", "string", "任务ID", true}}, completeTaskBody);
    // The estimate is given in minutes and must be written as an integer, although the schema's
    // type is "number".
    addTaskTool(server, "create_task_item", "创建任务项（子任务）。当用户想要为任务添加、创建子任务时使用此工具。",
                "创建任务项失败: ",
                {{"taskId", "string", "所属任务ID", true},
                 {"parentNodeId", "string", "父节点ID（可选，用于创建嵌套的子任务项）"},
                 {"title", "string", "任务项标题", true},
                 {"description", "string", "任务项描述"},
                 {"estimatedTime", "number", "预估时间（分钟）"},
                 {"sortOrder", "number", "排序顺序"}},
                createTaskItemBody);
    // Here the default limit is 50, and the task id is a filter, so leaving it out searches the
    // items of all tasks the service returns.
    addTaskTool(server, "search_task_items", "搜索任务项（子任务）。当用户想要查看某个任务的子任务列表时使用此工具。",
                "搜索任务项失败: ",
                {{"taskId", "string", "父任务ID"},
                 {"keyword", "string", "搜索关键词"},
                 {"completed", "boolean", "是否已完成"},
                 {"limit", "number", "返回结果数量限制"}},
                searchTaskItemsBody);
    addTaskTool(server, "update_task_item", "更新任务项（子任务）。当用户想要修改、更新子任务时使用此工具。",
                "更新任务项失败: ",
                {{"itemId", "string", "任务项ID", true},
                 {"title", "string", "任务项标题"},
                 {"description", "string", "任务项描述"},
                 {"completed", "boolean", "是否已完成"},
                 {"estimatedTime", "number", "预估时间（分钟）"},
                 {"sortOrder", "number", "排序顺序"}},
                updateTaskItemBody);
    addTaskTool(server, "delete_task_item", "删除任务项（子任务）。当用户想要删除、移除子任务时使用此工具。",
                "删除任务项失败: ", {{"itemId", "string", "要删除的任务项ID", true}}, deleteTaskItemBody);
    addTaskTool(server, "complete_task_item", "快速完成任务项（子任务）。当用户想要完成、标记完成某个子任务时使用此工具。",
                "完成任务项失败: ", {{"itemId", "string", "任务项ID", true}}, completeTaskItemBody);
    addTaskTool(server, "query_task_tree",
                "查询任务树结构。当用户想要查看任务的层级结构、任务及所有子任务时使用此工具。", "查询任务树失败: ",
                {{"taskId", "string", "任务ID，留空则返回所有任务列表"},
                 {"includeCompleted", "boolean", "是否包含已完成的任务项"}},
                queryTaskTreeBody);
    // The tools on notes, files, issues, links and figures are registered from here, so a caller
    // of this one function gets them as well.
    registerTaskItemRecordTools(server);
    registerTaskFigureTools(server);
}

} // namespace zorv
