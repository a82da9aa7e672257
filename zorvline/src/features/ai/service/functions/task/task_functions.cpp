/*
 * Answers the assistant's calls about tasks and the task items below them. A call enters through
 * execute, which gives FunctionExecutor an action; the action runs _executeInternal, which selects
 * a handler by name. Handlers check their arguments, await TaskServiceImpl for the given space and
 * shape the stored records into JSON with the small converters here. The current_task and
 * current_task_item handlers take their ids from the open page, or for a task also from the chat
 * session's context, instead of from arguments. Updates send the service a list of field names
 * along with the values, so that untouched fields stay as stored.
 */
#include "features/ai/service/functions/task/task_functions.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "features/ai/service/functions/function_executor.h"
#include "features/ai/service/functions/function_session_context.h"
#include "features/ai/service/functions/function_support.h"
#include "features/task/service/task_estimate.h"
#include "features/task/service/task_service.h"

#include <QSet>

namespace zorv {

namespace {

// Prefix of a page key whose remainder is the task id: "/task/detail/abc" yields "abc" in
// _currentTask.
const QString kTaskDetailPath = QStringLiteral("/task/detail/");

// Reads the stored difficulty back as a priority word. _createTask and _updateTask write 1, 3 and
// 5 for low, medium and high, and each of these reads back as the same word. Other values fall
// into the bands: 2 is low, 4 is high, and an absent value is medium.
QString taskPriorityOf(const std::optional<qint64> &difficulty) {
    if (!difficulty)
        return QStringLiteral("medium");
    if (*difficulty <= 2)
        return QStringLiteral("low");
    if (*difficulty == 3)
        return QStringLiteral("medium");
    return QStringLiteral("high");
}

// "completed", else "in_progress" for an urgent or important task, else "pending".
QString taskStatusOf(const ZorvTask &task) {
    if (task.isCompleted)
        return QStringLiteral("completed");
    // An absent flag counts as false. Priority "high" sets both flags, so an open task saved that
    // way is reported as "in_progress".
    if (task.urgency.value_or(false) || task.importance.value_or(false))
        return QStringLiteral("in_progress");
    return QStringLiteral("pending");
}

// Looks at completion alone, so an open urgent task is "pending" here but "in_progress" in
// taskStatusOf. The create, search and tree replies use this form; _taskToResult and _updateTask
// use the other.
QString taskOpenStatusOf(const ZorvTask &task) {
    return task.isCompleted ? QStringLiteral("completed") : QStringLiteral("pending");
}

// Returns an optional, so the caller assigns it straight to completeDate, and an empty result
// means no date.
std::optional<Moment> taskDueDate(const QString &text) { return Moment::tryParse(text); }

// Tags are stored as one comma-joined text, which is how _createTask and _updateTask write them;
// this turns that text into JSON for a reply.
Json taskTags(const ZorvTask &task) { return fn::splitTags(task.tags); }

// Wraps an error in a task for _executeInternal, which returns tasks without being a coroutine.
// Both strings are taken by value so that they live in the coroutine frame.
QCoro::Task<FunctionResult> taskFailure(QString name, QString text) { co_return FunctionResult::failure(name, text); }

} // namespace

// Each name here must equal a string compared in _executeInternal, and each property name the key
// its handler reads. The handlers still check required arguments themselves, since a schema only
// describes a call and does not enforce it.
QList<FunctionDefinition> TaskFunctions::definitions() {
    using namespace fn;
    // These three are built once and used by both create_task and update_task, so the two describe
    // the same values.
    const Json priority = enumProp({"low", "medium", "high"}, QStringLiteral("任务优先级"));
    const Json dueDate = prop("string", QStringLiteral("截止日期 (ISO 8601格式)"));
    const Json tags = arrayProp(QStringLiteral("任务标签列表"));
    return {
        {QStringLiteral("create_task"), QStringLiteral("创建新任务"),
         schema({{"title", prop("string", QStringLiteral("任务标题"))},
                 {"description", prop("string", QStringLiteral("任务描述"))},
                 {"priority", priority},
                 {"dueDate", dueDate},
                 {"tags", tags}},
                {"title"})},
        {QStringLiteral("search_tasks"), QStringLiteral("搜索任务"),
         schema({{"keyword", prop("string", QStringLiteral("搜索关键词"))},
                 {"limit", prop("number", QStringLiteral("返回结果数量限制"))}})},
        {QStringLiteral("delete_task"), QStringLiteral("删除任务"),
         schema({{"taskId", prop("string", QStringLiteral("要删除的任务ID"))}}, {"taskId"})},
        {QStringLiteral("current_task"), QStringLiteral("获取当前打开的任务信息"), schema({})},
        {QStringLiteral("current_task_item"), QStringLiteral("获取当前选中的任务项（子任务）信息"), schema({})},
        {QStringLiteral("update_task"), QStringLiteral("更新任务"),
         schema({{"taskId", prop("string", QStringLiteral("任务ID"))},
                 {"title", prop("string", QStringLiteral("新的任务标题"))},
                 {"description", prop("string", QStringLiteral("新的任务描述"))},
                 {"status", enumProp({"pending", "in_progress", "completed", "cancelled"}, QStringLiteral("任务状态"))},
                 {"priority", priority},
                 {"dueDate", dueDate},
                 {"tags", tags}},
                {"taskId"})},
        {QStringLiteral("create_task_item"), QStringLiteral("创建任务项（任务节点/子任务），属于某个任务的子项"),
         schema({{"taskId", prop("string", QStringLiteral("所属任务ID"))},
                 {"parentNodeId", prop("string", QStringLiteral("父节点ID（可选，用于创建嵌套的子任务项）"))},
                 {"title", prop("string", QStringLiteral("任务项标题"))},
                 {"description", prop("string", QStringLiteral("任务项描述"))},
                 {"estimatedTime", prop("number", QStringLiteral("预估时间（分钟）"))},
                 {"sortOrder", prop("number", QStringLiteral("排序顺序"))}},
                {"taskId", "title"})},
        {QStringLiteral("search_task_items"), QStringLiteral("查询/搜索任务项（任务节点）列表"),
         schema({{"taskId", prop("string", QStringLiteral("任务ID（可选，不指定则搜索所有任务项）"))},
                 {"keyword", prop("string", QStringLiteral("搜索关键词"))},
                 {"completed", prop("boolean", QStringLiteral("是否已完成（可选，用于筛选）"))},
                 {"limit", prop("number", QStringLiteral("返回结果数量限制"))}})},
        {QStringLiteral("update_task_item"), QStringLiteral("更新任务项（任务节点）"),
         schema({{"taskItemId", prop("string", QStringLiteral("任务项ID（任务节点UUID）"))},
                 {"title", prop("string", QStringLiteral("新的任务项标题"))},
                 {"description", prop("string", QStringLiteral("新的任务项描述"))},
                 {"completed", prop("boolean", QStringLiteral("是否完成"))},
                 {"estimatedTime", prop("number", QStringLiteral("预估时间（分钟）"))},
                 {"sortOrder", prop("number", QStringLiteral("排序顺序"))}},
                {"taskItemId"})},
        {QStringLiteral("delete_task_item"), QStringLiteral("删除任务项（任务节点）"),
         schema({{"taskItemId", prop("string", QStringLiteral("要删除的任务项ID"))}}, {"taskItemId"})},
        {QStringLiteral("query_task_tree"), QStringLiteral("查询任务树（包含任务及其所有子任务项的层级结构）"),
         schema({{"taskId", prop("string", QStringLiteral("任务ID"))},
                 {"includeCompleted", prop("boolean", QStringLiteral("是否包含已完成的任务项（默认true）"))}},
                {"taskId"})},
    };
}

// The projectUuid goes to the executor only; no task handler receives it. The session id goes both
// ways: to the executor, as an empty text when absent, and through the action to _currentTask.
QCoro::Task<FunctionResult> TaskFunctions::execute(QString functionName, Json arguments, QString spaceId,
                                                   std::optional<QString> projectUuid,
                                                   std::optional<QString> sessionId) {
    // QCoro::Task starts running when its coroutine is called, so the executor gets a callable and
    // the handler does not start before the executor invokes it. The captures are copies, because
    // the same values are still passed as arguments below.
    FunctionAction action = [functionName, arguments, spaceId, sessionId]() {
        return _executeInternal(functionName, arguments, spaceId, sessionId);
    };
    auto running = FunctionExecutor::executeWithPermission(arguments, std::move(action), functionName, projectUuid,
                                                           sessionId.value_or(QString()));
    FunctionResult result = co_await std::move(running);
    co_return result;
}

// Not a coroutine: it returns the handler's own task. The arguments can be moved on because each
// handler takes them by value and keeps them in its own frame, so nothing refers back to this call
// once it has returned.
QCoro::Task<FunctionResult> TaskFunctions::_executeInternal(QString functionName, Json arguments, QString spaceId,
                                                            std::optional<QString> sessionId) {
    // Just a shorter name for the comparisons; functionName is never moved from, so it is still
    // whole for the error at the end.
    const QString &n = functionName;
    if (n == u"create_task")
        return _createTask(std::move(arguments), std::move(spaceId));
    if (n == u"search_tasks")
        return _searchTasks(std::move(arguments), std::move(spaceId));
    if (n == u"delete_task")
        return _deleteTask(std::move(arguments), std::move(spaceId));
    if (n == u"current_task")
        return _currentTask(std::move(spaceId), std::move(sessionId));
    if (n == u"current_task_item")
        return _currentTaskItem(std::move(spaceId));
    if (n == u"update_task")
        return _updateTask(std::move(arguments), std::move(spaceId));
    if (n == u"create_task_item")
        return _createTaskItem(std::move(arguments), std::move(spaceId));
    if (n == u"search_task_items")
        return _searchTaskItems(std::move(arguments), std::move(spaceId));
    if (n == u"update_task_item")
        return _updateTaskItem(std::move(arguments), std::move(spaceId));
    if (n == u"delete_task_item")
        return _deleteTaskItem(std::move(arguments), std::move(spaceId));
    if (n == u"query_task_tree")
        return _queryTaskTree(std::move(arguments), std::move(spaceId));
    return taskFailure(functionName, QStringLiteral("未知函数: ") + functionName);
}

// The full form of a task, used by _currentTask. A missing title or description becomes an empty
// text instead of null.
Json TaskFunctions::_taskToResult(const ZorvTask &task) {
    Json data = Json::object();
    data["taskId"] = task.uuid;
    data["title"] = task.name.value_or(QString());
    data["description"] = task.description.value_or(QString());
    data["status"] = taskStatusOf(task);
    data["priority"] = taskPriorityOf(task.difficulty);
    data["dueDate"] = fn::localTime(task.completeDate);
    data["tags"] = taskTags(task);
    return data;
}

// The form _currentTaskItem replies with. It names the owning task and calls the completion flag
// "isCompleted", whereas _taskNodeToMap calls it "completed"; the keys are part of the reply, so
// the two converters cannot simply be swapped.
Json TaskFunctions::_taskItemToResult(const ZorvTaskNode &item) {
    Json data = Json::object();
    data["taskItemId"] = item.uuid;
    data["taskId"] = fn::orNull(item.taskId);
    data["title"] = item.name.value_or(QString());
    data["description"] = item.description.value_or(QString());
    data["isCompleted"] = item.isCompleted.value_or(false);
    // The assistant works in minutes while the record holds milliseconds; _createTaskItem and
    // _updateTaskItem convert the other way before they store.
    data["estimatedTime"] = taskEstimateMinutesOfMillis(item.estimatedTime);
    data["sortOrder"] = fn::orNull(item.orderIndex);
    data["parentNodeId"] = fn::orNull(item.puuid);
    return data;
}

// The form for item lists, used by _searchTaskItems and _buildTaskTree. It adds the creation time
// and leaves out the owning task's id. The tree builder later adds a "children" key to this same
// object.
Json TaskFunctions::_taskNodeToMap(const ZorvTaskNode &item) {
    Json data = Json::object();
    data["taskItemId"] = item.uuid;
    data["title"] = item.name.value_or(QString());
    data["description"] = item.description.value_or(QString());
    data["completed"] = item.isCompleted.value_or(false);
    data["estimatedTime"] = taskEstimateMinutesOfMillis(item.estimatedTime);
    data["sortOrder"] = fn::orNull(item.orderIndex);
    data["parentNodeId"] = fn::orNull(item.puuid);
    data["createTime"] = fn::localTime(item.createTime);
    return data;
}

// Turns a flat list into nested JSON in two passes: the first groups the items by parent, the
// second descends from the roots. "Plan" without a parent, "Draft" under "Plan" and "Edit" under
// "Draft" give one root with two nested levels. Siblings and roots keep the order of the input;
// nothing is sorted by orderIndex here.
Json TaskFunctions::_buildTaskTree(const QList<ZorvTaskNode> &items) {
    // Holds positions in items instead of copies, so items must not change while the tree is being
    // built.
    QHash<QString, QList<int>> children;
    QList<int> roots;
    for (int i = 0; i < items.size(); ++i) {
        const ZorvTaskNode &item = items[i];
        // A null and an empty parent id both mean a top-level item; _createTaskItem can store
        // either.
        if (item.puuid && !item.puuid->isEmpty())
            children[*item.puuid].append(i);
        else
            roots.append(i);
    }
    // Depth first from the roots; an item reached once is never placed again.
    QSet<QString> placed;
    // A std::function because the lambda has to call itself by name. Capturing by reference is
    // fine since it is used only during this call.
    std::function<Json(int)> place = [&](int index) -> Json {
        const ZorvTaskNode &item = items[index];
        // Marked before the children are visited. If two records share a uuid, a descendant can
        // lead back to it, and marking afterwards would let the recursion run without end.
        placed.insert(item.uuid);
        Json map = _taskNodeToMap(item);
        // constFind neither inserts nor detaches. Using operator[] here could add an entry for a
        // leaf and rehash, which would invalidate the iterators held by the outer levels of the
        // recursion. A leaf gets no "children" key at all.
        const auto found = children.constFind(item.uuid);
        if (found != children.constEnd()) {
            Json list = Json::array();
            for (int child : *found)
                if (!placed.contains(items[child].uuid))
                    list.push_back(place(child));
            map["children"] = list;
        }
        return map;
    };
    Json tree = Json::array();
    // The check keeps a second root with an already placed uuid out of the tree.
    for (int root : roots)
        if (!placed.contains(items[root].uuid))
            tree.push_back(place(root));
    return tree;
}

// Checks the title, stores the task, opens its detail page and then replies. The order matters:
// the page and the reply need the uuid of the record the service returned, as none is set on the
// task here.
QCoro::Task<FunctionResult> TaskFunctions::_createTask(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("create_task");
    // The captures of a coroutine lambda live in the closure object, not in the coroutine frame.
    // The closure is therefore moved into fn::guard and has to stay alive until the task has
    // finished. The other handlers with a work lambda depend on the same rule.
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> title = fn::text(arguments, "title");
        // Rejects both an absent and an empty title before anything is stored.
        if (!fn::nonEmpty(title))
            co_return FunctionResult::failure(name, QStringLiteral("title 参数不能为空"));
        const QString description = fn::text(arguments, "description").value_or(QString());
        const QString priority = fn::text(arguments, "priority").value_or(QStringLiteral("medium"));
        const std::optional<QString> dueDate = fn::text(arguments, "dueDate");
        const std::optional<QStringList> tags = fn::textList(arguments, "tags");
        ZorvTask task;
        task.isCompleted = false;
        // One call supplies both stamps, so a new task has equal creation and update times.
        task.createTime = task.updateTime = Moment::now();
        task.name = *title;
        task.description = description;
        // The numbers have to stay inside the bands of taskPriorityOf. A word other than "low" or
        // "high" falls to 3, which reads back as medium.
        task.difficulty = priority == u"low" ? 1 : priority == u"high" ? 5 : 3;
        task.urgency = task.importance = priority == u"high";
        // Without the argument the field stays unset; ["home","work"] is stored as "home,work".
        if (tags)
            task.tags = tags->join(u',');
        // A date that yields no Moment leaves completeDate empty, and the task is still created.
        if (dueDate)
            task.completeDate = taskDueDate(*dueDate);
        auto creating = TaskServiceImpl::getInstance(spaceId).createTask(task);
        const ZorvTask created = co_await std::move(creating);
        NavigationHelper::navigateToTaskDetail(fn::navigationContext(), created.uuid, false);
        Json data = Json::object();
        data["taskId"] = created.uuid;
        data["title"] = fn::orNull(created.name);
        data["status"] = taskOpenStatusOf(created);
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("创建任务失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

QCoro::Task<FunctionResult> TaskFunctions::_searchTasks(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("search_tasks");
    const QString keyword = fn::text(arguments, "keyword").value_or(QString());
    // Ten results when the call gives no limit.
    const qint64 limit = fn::integer(arguments, "limit").value_or(10);
    std::function<QCoro::Task<FunctionResult>()> work = [keyword, limit, spaceId,
                                                          name]() -> QCoro::Task<FunctionResult> {
        // The keyword is the only filter used, and the limit is not passed on: the service returns
        // its full list, which is cut below.
        auto querying = TaskServiceImpl::getInstance(spaceId).queryTaskList(keyword, QStringList(), QString());
        const QList<ZorvTask> tasks = co_await std::move(querying);
        Json list = Json::array();
        for (const ZorvTask &task : tasks) {
            // Tested before each append, so limit 2 stops at the third task, and zero or a
            // negative limit gives an empty list. The cast keeps the comparison signed; against an
            // unsigned size, -1 would turn into a huge number and lift the limit.
            if (qint64(list.size()) >= limit)
                break;
            Json item = Json::object();
            item["taskId"] = task.uuid;
            // This reply calls the title "name", while _taskToResult calls it "title".
            item["name"] = task.name.value_or(QString());
            item["description"] = task.description.value_or(QString());
            item["status"] = taskOpenStatusOf(task);
            item["priority"] = taskPriorityOf(task.difficulty);
            list.push_back(item);
        }
        Json data = Json::object();
        // Counts the tasks returned, which after a cut is fewer than the number that matched.
        data["count"] = list.size();
        data["tasks"] = list;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("搜索任务失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Wraps the single id in a list, as deleteTask takes several. The success result is built after
// the await, so an exception from the service prevents it. The reply repeats the given id and does
// not tell whether such a task existed.
QCoro::Task<FunctionResult> TaskFunctions::_deleteTask(Json arguments, QString spaceId) {
    const QString taskId = fn::requiredText(arguments, "taskId");
    auto deleting = TaskServiceImpl::getInstance(spaceId).deleteTask(QStringList{taskId});
    co_await std::move(deleting);
    Json data = Json::object();
    data["taskId"] = taskId;
    co_return FunctionResult::success(QStringLiteral("delete_task"), data);
}

// Looks for the task in two places: first the page open in the app, then the context of the chat
// session. The open page wins when it leads to an existing task.
QCoro::Task<FunctionResult> TaskFunctions::_currentTask(QString spaceId, std::optional<QString> sessionId) {
    const QString name = QStringLiteral("current_task");
    TaskServiceImpl &service = TaskServiceImpl::getInstance(spaceId);
    const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
    std::optional<QString> taskId;
    if (page) {
        // A page without parameters gives an invalid QVariant, which leads on to the test of the
        // page key.
        const QVariant value = page->params ? page->params->value(QStringLiteral("task_id")) : QVariant();
        if (value.isValid() && !value.isNull())
            taskId = value.toString();
        else if (page->key.startsWith(kTaskDetailPath))
            taskId = page->key.mid(kTaskDetailPath.size());
    }
    // An id that finds no task is not an error yet; control falls through to the session context.
    if (taskId) {
        auto looking = service.queryTask(*taskId);
        const std::optional<ZorvTask> task = co_await std::move(looking);
        if (task)
            co_return FunctionResult::success(name, _taskToResult(*task));
    }
    if (sessionId) {
        const std::optional<FunctionChatContext> context = FunctionSessionContext::getContextForSession(sessionId);
        // A context of another type is ignored and ends in the "no open task" failure below. A
        // task context is final: whatever it leads to, found or not, is the answer.
        if (context && context->type == FunctionContextType::task) {
            if (!context->entityId)
                co_return FunctionResult::failure(name, QStringLiteral("任务ID不存在"));
            const QString entityId = *context->entityId;
            // Captures the service by reference, so the instance must outlive the awaited query;
            // the id is copied.
            std::function<QCoro::Task<FunctionResult>()> work = [&service, entityId,
                                                                  name]() -> QCoro::Task<FunctionResult> {
                auto looking = service.queryTask(entityId);
                const std::optional<ZorvTask> task = co_await std::move(looking);
                if (!task)
                    co_return FunctionResult::failure(name, QStringLiteral("任务不存在"));
                co_return FunctionResult::success(name, _taskToResult(*task));
            };
            auto guarded = fn::guard(name, QStringLiteral("获取任务失败: "), std::move(work));
            FunctionResult result = co_await std::move(guarded);
            co_return result;
        }
    }
    // Reached when neither the page nor a task context of the session supplied an answer.
    co_return FunctionResult::failure(name, QStringLiteral("当前没有打开的任务"));
}

// Reads the selected item from the parameters of the open page. There is no fallback to the chat
// session here, which is why no session id is passed in.
QCoro::Task<FunctionResult> TaskFunctions::_currentTaskItem(QString spaceId) {
    const QString name = QStringLiteral("current_task_item");
    const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
    std::optional<QString> itemId, taskId;
    if (page && page->params) {
        const QVariant item = page->params->value(QStringLiteral("task_node_id"));
        const QVariant task = page->params->value(QStringLiteral("task_id"));
        if (item.isValid() && !item.isNull())
            itemId = item.toString();
        if (task.isValid() && !task.isNull())
            taskId = task.toString();
    }
    // Both ids are needed: the item is looked up through its task's list, so an item id alone
    // would not be enough.
    if (!fn::nonEmpty(itemId) || !taskId)
        co_return FunctionResult::failure(name, QStringLiteral("当前没有选中的任务项"));
    const QString wanted = *itemId;
    const QString owner = *taskId;
    std::function<QCoro::Task<FunctionResult>()> work = [spaceId, wanted, owner,
                                                          name]() -> QCoro::Task<FunctionResult> {
        // Fetches all items of the owning task and picks the one with the wanted uuid. An item
        // that belongs to another task is therefore reported as missing.
        auto querying = TaskServiceImpl::getInstance(spaceId).queryTaskNodeListByTaskId(owner);
        const QList<ZorvTaskNode> items = co_await std::move(querying);
        for (const ZorvTaskNode &item : items)
            if (item.uuid == wanted)
                co_return FunctionResult::success(name, _taskItemToResult(item));
        co_return FunctionResult::failure(name, QStringLiteral("任务项不存在"));
    };
    auto guarded = fn::guard(name, QStringLiteral("获取任务项失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Collects the named changes first and hands them to the service in a single call. Only the id is
// required; the reply is built from the record the service returns, not from the arguments.
QCoro::Task<FunctionResult> TaskFunctions::_updateTask(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("update_task");
    const std::optional<QString> taskId = fn::text(arguments, "taskId");
    if (!taskId)
        co_return FunctionResult::failure(name, QStringLiteral("taskId 参数不能为空"));
    const QString id = *taskId;
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, id, name]() -> QCoro::Task<FunctionResult> {
        // Only the fields the call names are written, over the task as stored: a change made
        // elsewhere since (another device's rename) stays, and a task deleted meanwhile stays deleted.
        ZorvTask values;
        // This object only carries values: the id says which task to change, and the other members
        // matter only if their names are in fields.
        values.uuid = id;
        // Every value set below needs its field name added here too. {"taskId":"t1","title":"Buy
        // milk"} gives the single entry "name", so description, tags and the rest stay as stored.
        QStringList fields;
        if (const auto title = fn::text(arguments, "title")) {
            values.name = *title;
            fields << QStringLiteral("name");
        }
        if (const auto description = fn::text(arguments, "description")) {
            values.description = *description;
            fields << QStringLiteral("description");
        }
        if (const auto status = fn::text(arguments, "status")) {
            // Completion is the only part of the status written here, so every word but
            // "completed" stores false.
            values.isCompleted = *status == u"completed";
            fields << QStringLiteral("isCompleted");
        }
        if (const auto priority = fn::text(arguments, "priority")) {
            // A word outside the three adds no field, so the stored priority stays as it is.
            if (*priority == u"low") {
                values.difficulty = 1;
                fields << QStringLiteral("difficulty");
            } else if (*priority == u"medium") {
                values.difficulty = 3;
                fields << QStringLiteral("difficulty");
            } else if (*priority == u"high") {
                values.difficulty = 5;
                // "high" raises the two flags as well, as _createTask does, so three field names
                // go with it. "low" and "medium" name the difficulty alone.
                values.urgency = values.importance = true;
                fields << QStringLiteral("difficulty") << QStringLiteral("urgency") << QStringLiteral("importance");
            }
        }
        if (const auto dueDate = fn::text(arguments, "dueDate")) {
            values.completeDate = taskDueDate(*dueDate);
            fields << QStringLiteral("completeDate");
        }
        if (const auto tags = fn::textList(arguments, "tags")) {
            // Uses the same comma-joined form as _createTask. The list replaces the stored tags;
            // it is not merged with them.
            values.tags = tags->join(u',');
            fields << QStringLiteral("tags");
        }
        auto updating = TaskServiceImpl::getInstance(spaceId).updateTaskFields(values, fields);
        const std::optional<ZorvTask> stored = co_await std::move(updating);
        // An empty result means there was no such task to update, and nothing is created in its
        // place.
        if (!stored)
            co_return FunctionResult::failure(name, QStringLiteral("任务不存在"));
        const ZorvTask updated = *stored;
        Json data = Json::object();
        data["taskId"] = updated.uuid;
        data["title"] = fn::orNull(updated.name);
        // Taken from the stored record, so an open task just set to "high" is reported as
        // "in_progress" even if the call gave no status.
        data["status"] = taskStatusOf(updated);
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("更新任务失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Runs all its checks before the single write: ids and title first, then the estimate, then the
// existence of the task and of the parent. A failed check therefore leaves nothing behind.
QCoro::Task<FunctionResult> TaskFunctions::_createTaskItem(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("create_task_item");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> taskId = fn::text(arguments, "taskId");
        if (!fn::nonEmpty(taskId))
            co_return FunctionResult::failure(name, QStringLiteral("taskId 参数不能为空"));
        const std::optional<QString> title = fn::text(arguments, "title");
        if (!fn::nonEmpty(title))
            co_return FunctionResult::failure(name, QStringLiteral("title 参数不能为空"));
        const std::optional<QString> parent = fn::text(arguments, "parentNodeId");
        const QString description = fn::text(arguments, "description").value_or(QString());
        const std::optional<qint64> minutes = fn::integer(arguments, "estimatedTime");
        // The conversion can refuse a value, which is why it returns an optional.
        const std::optional<qint64> estimated = minutes ? taskEstimateMillisOfMinutes(*minutes) : std::nullopt;
        // Separates the two reasons for an empty estimate: none was given, which is allowed, or
        // the given one could not be converted, which fails the call.
        if (minutes && !estimated)
            co_return FunctionResult::failure(name, QStringLiteral("estimatedTime 参数无效"));
        // Items created without a sort order get 0, so several of them can share the same
        // position.
        const qint64 sortOrder = fn::integer(arguments, "sortOrder").value_or(0);
        TaskServiceImpl &service = TaskServiceImpl::getInstance(spaceId);
        // An item of a task or under a parent that is not there would be seen nowhere.
        auto lookingTask = service.queryTask(*taskId);
        const std::optional<ZorvTask> task = co_await std::move(lookingTask);
        if (!task)
            co_return FunctionResult::failure(name, QStringLiteral("任务不存在"));
        // No parent, or an empty one, makes a top-level item and skips the lookup.
        if (fn::nonEmpty(parent)) {
            auto lookingParent = service.queryTaskNodesByUuids(QStringList{*parent});
            const QList<ZorvTaskNode> parents = co_await std::move(lookingParent);
            // The parent must also belong to the same task. With a parent from another task, the
            // tree of this task would never reach the new item, since _queryTaskTree loads the
            // items of one task only.
            const bool found = std::any_of(parents.begin(), parents.end(), [&](const ZorvTaskNode &p) {
                return p.uuid == *parent && p.taskId == taskId;
            });
            if (!found)
                co_return FunctionResult::failure(name, QStringLiteral("父任务项不存在"));
        }
        ZorvTaskNode item;
        item.taskId = *taskId;
        // Stored as given, so an empty text can end up here; _buildTaskTree treats it like an
        // absent parent.
        item.puuid = parent;
        item.name = *title;
        item.description = description;
        item.estimatedTime = estimated;
        item.orderIndex = sortOrder;
        item.createTime = item.updateTime = Moment::now();
        auto creating = service.createTaskNode(item);
        // No uuid is set on the item here, so the id in the reply has to come from the record the
        // service returns.
        const ZorvTaskNode created = co_await std::move(creating);
        Json data = Json::object();
        data["taskItemId"] = created.uuid;
        data["title"] = created.name.value_or(QString());
        data["taskId"] = *taskId;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("创建任务项失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// The service narrows by keyword; the task, the completion state and the limit are applied here,
// over the list it returns.
QCoro::Task<FunctionResult> TaskFunctions::_searchTaskItems(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("search_task_items");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> taskId = fn::text(arguments, "taskId");
        const QString keyword = fn::text(arguments, "keyword").value_or(QString());
        // Stays an optional to keep three cases apart: only completed items, only open ones, or no
        // filter when the argument is absent.
        const std::optional<bool> completed = fn::flag(arguments, "completed");
        // Fifty results when the call gives no limit, against ten for tasks.
        const qint64 limit = fn::integer(arguments, "limit").value_or(50);
        auto querying = TaskServiceImpl::getInstance(spaceId).queryTaskNodeList(keyword, QString());
        const QList<ZorvTaskNode> items = co_await std::move(querying);
        Json list = Json::array();
        for (const ZorvTaskNode &item : items) {
            // Counts the items kept, not those looked at. With limit 2 and a first item from
            // another task, the second and third are returned if they pass the filters.
            if (qint64(list.size()) >= limit)
                break;
            // An empty taskId is treated like an absent one, and items of every task pass.
            if (fn::nonEmpty(taskId) && item.taskId != taskId)
                continue;
            if (completed && item.isCompleted != completed)
                continue;
            list.push_back(_taskNodeToMap(item));
        }
        Json data = Json::object();
        data["count"] = list.size();
        data["taskItems"] = list;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("搜索任务项失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Works like _updateTask, but for an item: the named values are collected and written in one call.
// The owning task and the parent cannot be changed this way, as neither is read from the
// arguments.
QCoro::Task<FunctionResult> TaskFunctions::_updateTaskItem(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("update_task_item");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> itemId = fn::text(arguments, "taskItemId");
        if (!fn::nonEmpty(itemId))
            co_return FunctionResult::failure(name, QStringLiteral("taskItemId 参数不能为空"));
        // Only the fields the call names are written, over the item as stored (found by id, however
        // old): a change made elsewhere since stays, and an item deleted meanwhile stays deleted.
        ZorvTaskNode values;
        values.uuid = *itemId;
        // Names the members of values that are to be written; a value without its name here would
        // not be asked for.
        QStringList fields;
        if (const auto title = fn::text(arguments, "title")) {
            values.name = *title;
            fields << QStringLiteral("name");
        }
        if (const auto description = fn::text(arguments, "description")) {
            values.description = *description;
            fields << QStringLiteral("description");
        }
        // The condition tests whether the argument was given, not its value, so false gets through
        // and reopens a completed item. In the same way a sortOrder of 0 below is written, not
        // skipped.
        if (const auto completed = fn::flag(arguments, "completed")) {
            values.isCompleted = *completed;
            fields << QStringLiteral("isCompleted");
        }
        if (const auto minutes = fn::integer(arguments, "estimatedTime")) {
            const std::optional<qint64> estimated = taskEstimateMillisOfMinutes(*minutes);
            // Returns before the service is called, so a refused estimate also discards the title
            // or any other change in the same call.
            if (!estimated)
                co_return FunctionResult::failure(name, QStringLiteral("estimatedTime 参数无效"));
            values.estimatedTime = *estimated;
            fields << QStringLiteral("estimatedTime");
        }
        if (const auto sortOrder = fn::integer(arguments, "sortOrder")) {
            values.orderIndex = *sortOrder;
            fields << QStringLiteral("orderIndex");
        }
        auto updating = TaskServiceImpl::getInstance(spaceId).updateTaskNodeFields(values, fields);
        const std::optional<ZorvTaskNode> stored = co_await std::move(updating);
        // Thrown instead of returned, so this case leaves through fn::guard as an exception,
        // unlike the argument failures above.
        if (!stored)
            throw std::runtime_error("任务项不存在");
        const ZorvTaskNode updated = *stored;
        Json data = Json::object();
        data["taskItemId"] = updated.uuid;
        // Read from the stored record because the call itself names only the item.
        data["taskId"] = fn::orNull(updated.taskId);
        data["title"] = updated.name.value_or(QString());
        data["completed"] = updated.isCompleted.value_or(false);
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("更新任务项失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Refuses an empty id before the service is called, then wraps the single id in the list that
// deleteTaskNodeList takes. The reply repeats the id as given and does not tell whether such an
// item existed.
QCoro::Task<FunctionResult> TaskFunctions::_deleteTaskItem(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("delete_task_item");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> itemId = fn::text(arguments, "taskItemId");
        if (!fn::nonEmpty(itemId))
            co_return FunctionResult::failure(name, QStringLiteral("taskItemId 参数不能为空"));
        auto deleting = TaskServiceImpl::getInstance(spaceId).deleteTaskNodeList(QStringList{*itemId});
        co_await std::move(deleting);
        Json data = Json::object();
        data["taskItemId"] = *itemId;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("删除任务项失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Joins two queries, the task itself and its flat item list, and lets _buildTaskTree do the
// nesting.
QCoro::Task<FunctionResult> TaskFunctions::_queryTaskTree(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("query_task_tree");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> taskId = fn::text(arguments, "taskId");
        if (!fn::nonEmpty(taskId))
            co_return FunctionResult::failure(name, QStringLiteral("taskId 参数不能为空"));
        // Completed items are part of the tree unless the call says false.
        const bool includeCompleted = fn::flag(arguments, "includeCompleted").value_or(true);
        TaskServiceImpl &service = TaskServiceImpl::getInstance(spaceId);
        auto looking = service.queryTask(*taskId);
        const std::optional<ZorvTask> task = co_await std::move(looking);
        // Looking up the task first separates a missing task, which fails, from a task without
        // items, which succeeds with an empty tree.
        if (!task)
            co_return FunctionResult::failure(name, QStringLiteral("任务不存在"));
        auto querying = service.queryTaskNodeListByTaskId(*taskId);
        QList<ZorvTaskNode> items = co_await std::move(querying);
        // An item whose completion flag is not set counts as open and stays.
        if (!includeCompleted)
            items.removeIf([](const ZorvTaskNode &n) { return n.isCompleted.value_or(false); });
        Json head = Json::object();
        head["taskId"] = task->uuid;
        head["title"] = task->name.value_or(QString());
        head["description"] = task->description.value_or(QString());
        // Uses the two-value status, so the head of the tree says "pending" or "completed" and
        // never "in_progress".
        head["status"] = taskOpenStatusOf(*task);
        Json data = Json::object();
        data["task"] = head;
        data["taskTree"] = _buildTaskTree(items);
        data["totalItems"] = items.size();
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("查询任务树失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

} // namespace zorv
