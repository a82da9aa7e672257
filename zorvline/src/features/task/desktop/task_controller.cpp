/*
 * Runs the task list's data flow: each user action changes filter state or stores a change through
 * the task service, and most of them then start the same reload. That reload runs tags, rows, heat
 * map and statistics one after another, since the tag step also prunes the tag filter the row
 * query uses. The page controller turns the filters into a request, adds a progress text to each
 * row and replaces its rows. Coroutines may outlive their controller, so they hold a QPointer to
 * it and test it after an await before touching members. Rows are shared and immutable, so a
 * selection is carried over a reload by uuid and a change is shown by replacing the row.
 */
#include "features/task/desktop/task_controller.h"
#include "moc_task_controller.cpp"

#include "core/space/space_util.h"
#include "features/sync/service/zorv_sync_utils.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "core/utils/signal_wait.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/layout/global_tab_view.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QPointer>

namespace zorv {

// Any value other than card gives the table text.
QString taskViewTypeText(TaskViewType type) {
    return type == TaskViewType::card ? QStringLiteral("TaskViewType.card") : QStringLiteral("TaskViewType.table");
}

namespace {

// An empty result stands for "no uuid": the row is not an object, the key is missing or its value
// is not a string. Callers test for emptiness instead of catching a JSON type error.
QString taskRowUuid(const Json &row) {
    if (!row.is_object() || !row.contains("uuid") || !row["uuid"].is_string())
        return {};
    return QString::fromStdString(row["uuid"].get<std::string>());
}

// A null row counts as a row without a uuid.
QString taskRowUuid(const ZorvPageRow &row) { return row ? taskRowUuid(*row) : QString(); }

ZorvPageFilter taskPageFilter(const char *name, Json values) {
    ZorvPageFilter f;
    f.fn = QString::fromLatin1(name);
    f.fvList = std::move(values);
    return f;
}

} // namespace

// ---------------------------------------------------------------- TaskPageController

TaskPageController::TaskPageController(TaskServiceImpl &taskService, QObject *parent)
    : ZorvPageTableController(parent), _taskService(&taskService) {}

TaskPageController::~TaskPageController() = default;

void TaskPageController::onInitState(QWidget *context, ui::MvcView *view) {
    // Skips the base's own first load: the owner's refresh loads the page.
    ui::MvcController::onInitState(context, view);
}

void TaskPageController::setIsLoading(bool value) {
    // The old state has to be read before the base changes it: loadFinished marks only the step
    // from loading to idle, so setting false twice emits once.
    const bool was = isLoading();
    ZorvPageTableController::setIsLoading(value);
    if (was && !value)
        Q_EMIT loadFinished();
}

// Returns at once when idle. Otherwise the wait ends with loadFinished, with the controller's
// destruction or after five minutes, and its outcome is not passed on. A caller therefore has to
// test its own guard before it uses the controller again.
QCoro::Task<> TaskPageController::whenLoaded() {
    if (!isLoading())
        co_return;
    SignalWait wait(std::chrono::minutes(5));
    wait.endOn(this, &TaskPageController::loadFinished, true);
    wait.endOn(this, &QObject::destroyed, false);
    co_await wait.wait();
}

// All chosen tags go into one filter as an array, so two tags give one "tags" filter with two
// values. The day is also sent as an array, with a single element. With no tags and no day set the
// list is empty.
QList<ZorvPageFilter> TaskPageController::globalFilters() const {
    QList<ZorvPageFilter> out;
    if (!filterTags.isEmpty()) {
        Json tags = Json::array();
        for (const QString &t : filterTags)
            tags.push_back(t.toStdString());
        out << taskPageFilter("tags", std::move(tags));
    }
    if (filterDate) {
        Json day = Json::array();
        day.push_back(filterDate->toStdString());
        out << taskPageFilter("completeDate", std::move(day));
    }
    return out;
}

QList<ZorvPageFilter> TaskPageController::columnFilters() const {
    QList<ZorvPageFilter> out;
    // Index 1 sends isCompleted [false] and index 2 sends [true]. Index 0 adds no filter, so both
    // kinds of task come back.
    if (statusIndex == 1 || statusIndex == 2) {
        Json value = Json::array();
        value.push_back(statusIndex == 2);
        out << taskPageFilter("isCompleted", std::move(value));
    }
    return out;
}

ZorvPageRequest TaskPageController::buildRequest(const std::optional<QString> &key) const {
    return createPageRequest(globalFilters(), columnFilters(), key);
}

// Gives the choices of a column's filter menu, each marked with whether it is chosen now. A failed
// response, or a controller gone during the query, gives an empty list.
QCoro::Task<QList<FilterItem>> TaskPageController::queryPageFilter(QString key) {
    const ZorvPageRequest request = buildRequest(key);
    Q_UNUSED(request);
    QPointer<TaskPageController> self(this);
    const ZorvResponse response = co_await _taskService->queryPageFilter();
    QList<FilterItem> out;
    if (!self || response.code != 200 || !response.data || !response.data->contains("list") ||
        !(*response.data)["list"].is_array())
        co_return out;
    const FilterController &filter = getFilterController(key);
    for (const Json &v : (*response.data)["list"]) {
        // A JSON null stays an empty optional, so "no value" remains a choice apart from the empty
        // string. Other non-string values are shown as their JSON text, so the number 3 becomes
        // "3".
        std::optional<QString> value;
        if (v.is_string())
            value = QString::fromStdString(v.get<std::string>());
        else if (!v.is_null())
            value = QString::fromStdString(v.dump());
        out << FilterItem{filter.isChosen(value), value};
    }
    co_return out;
}

int TaskPageController::indexOfUuid(const QString &uuid) const {
    const QList<ZorvPageRow> &list = rows();
    for (int i = 0; i < list.size(); ++i)
        if (taskRowUuid(list[i]) == uuid)
            return i;
    return -1;
}

QString TaskPageController::calculateTaskProgress(const QList<ZorvTaskNode> &items) {
    if (items.isEmpty())
        return QStringLiteral("-");
    // The total can be zero although items exist, so it is tested apart from the empty list. With
    // 2 of 5 counted items done the text is "(2/5)".
    const TaskTreeProgress p = TaskTree::build(items)->progress();
    if (p.total == 0)
        return QStringLiteral("-");
    return QStringLiteral("(%1/%2)").arg(p.done).arg(p.total);
}

// Writes a "progress" text into each row of the list. The list belongs to the awaiting queryPage,
// whose coroutine frame keeps it alive across the queries here.
QCoro::Task<> TaskPageController::fetchAllTaskProgress(QList<Json> &list) {
    // The controller may go while the queries run (its page closed): nothing of it is read after an await.
    QPointer<TaskPageController> self(this);
    // Copied to a local so that the later queries need no member of a controller that may be gone.
    TaskServiceImpl *service = _taskService;
    QStringList uuids;
    for (const Json &row : list) {
        const QString uuid = taskRowUuid(row);
        // Rows without a uuid are left out and a repeated uuid is asked for once.
        if (!uuid.isEmpty() && !uuids.contains(uuid))
            uuids << uuid;
    }
    // The items of the whole page in one query; when it fails, one query per row, so that
    // each row's failure stays its own.
    std::optional<QHash<QString, QList<ZorvTaskNode>>> byTask;
    try {
        const QList<ZorvTaskNode> items = co_await service->queryTaskNodeListByTaskIds(uuids);
        QHash<QString, QList<ZorvTaskNode>> grouped;
        // Items without a task id gather under the empty key. The loop below skips empty uuids, so
        // that group never reaches a row.
        for (const ZorvTaskNode &item : items)
            grouped[item.taskId.value_or(QString())].append(item);
        byTask = std::move(grouped);
    } catch (const std::exception &e) {
        LogUtil::log(QStringLiteral("Error getting the page's task progress: %1").arg(QString::fromUtf8(e.what())),
                     LogUtil::Debug);
    }
    for (Json &row : list) {
        // Tested before each row, so the one-by-one queries stop soon after the page closes.
        if (!self)
            co_return;
        const QString uuid = taskRowUuid(row);
        QString progress = QStringLiteral("-");
        if (!uuid.isEmpty() && byTask) {
            // A task without items is missing from the hash. value() then gives an empty list,
            // which becomes "-".
            progress = calculateTaskProgress(byTask->value(uuid));
        } else if (!uuid.isEmpty()) {
            // A failure here is logged and leaves "-" on this row alone; the loop goes on with the
            // next one.
            try {
                const QList<ZorvTaskNode> items = co_await service->queryTaskNodeListByTaskId(uuid);
                progress = calculateTaskProgress(items);
            } catch (const std::exception &e) {
                LogUtil::log(QStringLiteral("Error getting task progress for %1: %2").arg(uuid, QString::fromUtf8(e.what())), LogUtil::Debug);
            }
        }
        row["progress"] = progress.toStdString();
    }
}

// Loads one page and swaps it in only when its progress texts are ready, so no row appears without
// them. After a failed response or an exception the old rows stay, but the checked rows are
// cleared all the same.
QCoro::Task<> TaskPageController::queryPage() {
    QPointer<TaskPageController> self(this);
    setIsLoading(true);
    updateView();
    // The exception is kept until the checked rows are cleared and the view is updated, then
    // thrown on to the caller. If the controller is gone by then, it is dropped.
    std::exception_ptr error;
    try {
        const ZorvPageRequest request = buildRequest();
        const ZorvResponse response = co_await _taskService->queryPage(request);
        if (self && response.code == 200 && response.data && response.data->contains("list") &&
            (*response.data)["list"].is_array()) {
            QList<Json> list;
            for (const Json &e : (*response.data)["list"])
                if (e.is_object())
                    list.append(e);
            const Json &data = *response.data;
            // The page count is at least 1, also for an empty result: a pageTotal of 0 or a
            // missing one gives 1.
            pageTotal = data.contains("pageTotal") && data["pageTotal"].is_number_integer()
                            ? std::max(1, data["pageTotal"].get<int>())
                            : 1;
            co_await fetchAllTaskProgress(list);
            if (self) {
                setRows(list);
                // The old index would now point at whatever row took that place.
                // TaskController::fetchTask selects the earlier row again by its uuid.
                selectedIndex = -1;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    checkedRows.clear();
    updateView();
    if (error)
        std::rethrow_exception(error);
}

// ---------------------------------------------------------------- TaskController

namespace {
// A QPointer, so the slot turns null by itself when the application deletes the controller it
// owns.
QPointer<TaskController> &rememberedTaskController() {
    static QPointer<TaskController> slot;
    return slot;
}
} // namespace

// The space is fixed here for the controller's whole life. The service has to be looked up before
// the page controller is made, which takes it by reference.
TaskController::TaskController(QObject *parent)
    : SyncRefreshMixin<ui::MvcController>(parent), _spaceId(SpaceUtil::getCurrentSpaceId()) {
    _taskService = &TaskServiceImpl::getInstance(_spaceId);
    pageController = new TaskPageController(*_taskService, this);
    verticalScrollController = new ui::ScrollController(0, this);
    horizontalScrollController = new ui::ScrollController(0, this);
}

TaskController::~TaskController() = default;

// After a change of space the old controller is dropped and the slot is null, so the caller gets
// null and has to call makeRemembered.
TaskController *TaskController::remembered() {
    QPointer<TaskController> &slot = rememberedTaskController();
    if (slot && slot->spaceId() != SpaceUtil::getCurrentSpaceId())
        clearCache();
    return slot;
}

TaskController *TaskController::makeRemembered() {
    clearCache();
    // The application object is the parent, not a page, so closing the page leaves the controller
    // and its filters alive.
    auto *c = new TaskController(QCoreApplication::instance());
    rememberedTaskController() = c;
    return c;
}

// The slot is emptied at once while the object lives until the event loop deletes it, so a method
// still running on it can finish.
void TaskController::clearCache() {
    QPointer<TaskController> &slot = rememberedTaskController();
    if (slot)
        slot->deleteLater();
    slot = nullptr;
}

void TaskController::onInitState(QWidget *context, ui::MvcView *view) {
    SyncRefreshMixin<ui::MvcController>::onInitState(context, view);
    initSyncRefresh();
    // The tab controller doubles as the mark of a first build. A later view of the remembered
    // controller finds it set and shows the state already loaded.
    if (statusTabController)
        return; // built again: nothing is reloaded
    statusTabController = new GlobalTabController(3, 1, this);
    fireAndForget(refresh());
}

// Before the first view there is no tab controller, and 0 means no completion filter.
int TaskController::statusIndex() const { return statusTabController ? statusTabController->index() : 0; }

// An exception in one step ends the chain, so the steps after it do not run.
QCoro::Task<> TaskController::refresh() {
    QPointer<TaskController> self(this);
    co_await fetchTags();
    if (!self)
        co_return;
    co_await fetchTask();
    if (!self)
        co_return;
    co_await fetchHeartMap();
    if (!self)
        co_return;
    co_await fetchStatistic();
}

QCoro::Task<> TaskController::fetchTags() {
    QPointer<TaskController> self(this);
    const QStringList names = co_await _taskService->queryTaskTagList();
    if (!self)
        co_return;
    allTags = names;
    // A selected tag that no longer exists would go on filtering with no entry left to switch it
    // off. With "a" and "b" selected and only "b" and "c" stored, "b" remains.
    selectTags.erase(std::remove_if(selectTags.begin(), selectTags.end(),
                                    [&](const QString &t) { return !names.contains(t); }),
                     selectTags.end());
    pageController->filterTags = selectTags;
    updateView();
}

// Reloads the rows and keeps the selection on the same task. The uuid is taken before the load,
// because queryPage replaces the rows and resets the index. A task that moves from index 2 to 0 is
// selected at 0.
QCoro::Task<> TaskController::fetchTask() {
    QPointer<TaskController> self(this);
    pageController->statusIndex = statusIndex();
    const QList<ZorvPageRow> &before = pageController->rows();
    const int selected = pageController->selectedIndex;
    const QString uuid = selected >= 0 && selected < before.size() ? taskRowUuid(before[selected]) : QString();
    co_await pageController->refresh();
    // A load that was running goes on with this one's request: its end brings the rows.
    if (self)
        co_await pageController->whenLoaded();
    if (self && !uuid.isEmpty())
        reselect(uuid);
}

// A task that left the page, for instance through the status filter, gives -1 and so clears the
// selection.
void TaskController::reselect(const QString &uuid) {
    pageController->selectedIndex = pageController->indexOfUuid(uuid);
    pageController->updateView();
}

QCoro::Task<> TaskController::fetchHeartMap() {
    QPointer<TaskController> self(this);
    // Cleared before the query, so a failed load leaves the map empty instead of showing old
    // counts.
    heatMapData.clear();
    const ZorvResponse response = co_await _taskService->queryHeartMap();
    if (!self)
        co_return;
    if (response.data && response.data->contains("list") && (*response.data)["list"].is_array()) {
        for (const Json &e : (*response.data)["list"]) {
            if (!e.is_object() || !e.contains("date") || !e["date"].is_string() || !e.contains("count") ||
                !e["count"].is_number_integer())
                continue;
            const std::optional<Moment> day =
                ZorvDateUtils::toDate(QString::fromStdString(e["date"].get<std::string>()));
            if (!day)
                continue;
            // The key is midnight of the local calendar day, so lookups have to use the same form.
            // Two entries that fall on one local day do not add up: the later one replaces the
            // earlier.
            const Moment local = day->toLocal();
            const QDateTime key(QDate(local.year(), local.month(), local.day()), QTime(0, 0));
            heatMapData.insert(key, e["count"].get<int>());
        }
    }
    updateView();
}

QCoro::Task<> TaskController::fetchStatistic() {
    QPointer<TaskController> self(this);
    const ZorvResponse response = co_await _taskService->queryTaskStatistics();
    if (!self)
        co_return;
    // A missing or non-integer value counts as 0, so a failed response shows zeros. With 3 of 5
    // tasks done today the progress text is "3/5".
    auto number = [&](const char *key) -> std::int64_t {
        if (!response.data || !response.data->contains(key) || !(*response.data)[key].is_number_integer())
            return 0;
        return (*response.data)[key].get<std::int64_t>();
    };
    weekCompleteText = QString::number(number("weekCompleteCount"));
    todayProgressText = QStringLiteral("%1/%2").arg(number("todayCompleteCount")).arg(number("todayCount"));
    todayUseTimeText = ZorvDateUtils::formatDuration(number("todayUseTime"), true);
    updateView();
}

// The page controller keeps its own copy of the tags, so it is updated together with selectTags
// before the reload starts.
void TaskController::toggleTag(const QString &name) {
    if (isSelectTag(name))
        selectTags.removeAll(name);
    else
        selectTags.append(name);
    pageController->filterTags = selectTags;
    updateView();
    fireAndForget(refresh());
}

void TaskController::updateSelectDate(const QDate &day) {
    // Choosing the selected day again takes the selection back.
    if (selectDate == day)
        selectDate.reset();
    else
        selectDate = day;
    // The filter carries the day as text: 5 March 2026 becomes "2026-03-05".
    pageController->filterDate =
        selectDate ? selectDate->toString(QStringLiteral("yyyy-MM-dd")) : QString();
    updateView();
    fireAndForget(refresh());
}

void TaskController::setStatusIndex(int index) {
    if (!statusTabController)
        return;
    statusTabController->animateTo(index);
    updateView();
    fireAndForget(refresh());
}

void TaskController::clearSearch() {
    pageController->searchController()->setText(QString());
    fireAndForget(refresh());
}

QCoro::Task<> TaskController::searchChanged() { co_await fetchTask(); }

QCoro::Task<> TaskController::syncAndRefresh() {
    // The sync is started but not awaited, so the refresh below shows what is stored at that
    // moment.
    fireAndForget(ZorvSyncUtils::syncTaskList());
    co_await refresh();
}

QCoro::Task<> TaskController::deleteTask(ZorvPageRow row) {
    QPointer<TaskController> self(this);
    QStringList uuids;
    uuids << taskRowUuid(row);
    co_await _taskService->deleteTask(uuids);
    if (self)
        co_await refresh();
}

QCoro::Task<> TaskController::deleteSelectTasks() {
    // The uuids are collected before the first await, because a page load clears checkedRows.
    QStringList uuids;
    for (const ZorvPageRow &row : pageController->checkedRows)
        uuids << taskRowUuid(row);
    if (uuids.isEmpty())
        co_return;
    QPointer<TaskController> self(this);
    co_await _taskService->deleteTask(uuids);
    if (self)
        co_await refresh();
}

QCoro::Task<> TaskController::copyTask(ZorvPageRow row) {
    const QString uuid = taskRowUuid(row);
    if (uuid.isEmpty())
        co_return;
    QPointer<TaskController> self(this);
    co_await _taskService->copyTask(uuid);
    if (self)
        co_await refresh();
}

QCoro::Task<> TaskController::updateTaskStaus(ZorvPageRow row, bool completed) {
    if (!row)
        co_return;
    QPointer<TaskController> self(this);
    ZorvTask task = ZorvTask::fromJson(*row);
    // Only the completion is written over the stored task: the row may be older than it.
    task.isCompleted = completed;
    // A completion date already on the row is kept; only a missing one is set to now.
    if (completed && !task.completeDate)
        task.completeDate = Moment::now();
    const QStringList fields{QStringLiteral("isCompleted"), QStringLiteral("completeDate")};
    co_await _taskService->updateTaskFields(task, fields);
    if (!self)
        co_return;
    co_await refresh();
    if (self)
        reselect(task.uuid);
}

// Rows are shared as const JSON, so a change always goes into a newly allocated row.
ZorvPageRow TaskController::replaceRow(const ZorvPageRow &row, Json changed) {
    return pageController->replaceRow(row, std::make_shared<const Json>(std::move(changed)));
}

// Shows the new flag at once, stores that single field, then reloads and selects the task again.
// The key and the row are taken by value, so the coroutine frame keeps them alive across the
// awaits.
QCoro::Task<> TaskController::updateFlag(ZorvPageRow row, std::string key, bool value) {
    if (!row)
        co_return;
    QPointer<TaskController> self(this);
    Json changed = *row;
    changed[key] = value;
    // Kept because a later rollback has to find the row now on the page, which is this copy and no
    // longer the one passed in. It is null when the row had already left the page.
    ZorvPageRow shown = replaceRow(row, changed);
    const QString uuid = taskRowUuid(row);
    TaskServiceImpl &service = *_taskService;
    const ZorvTask task = ZorvTask::fromJson(changed);
    const QStringList fields{QString::fromStdString(key)};
    try {
        co_await service.updateTaskFields(task, fields);
    } catch (...) {
        // The stored values stay: the row shows them again.
        if (self && shown)
            replaceRow(shown, *row);
        throw;
    }
    if (!self)
        co_return;
    co_await refresh();
    if (self)
        reselect(uuid);
}

QCoro::Task<> TaskController::updateTaskUrgency(ZorvPageRow row, bool urgent) {
    co_await updateFlag(std::move(row), std::string("urgency"), urgent);
}

QCoro::Task<> TaskController::updateTaskImportance(ZorvPageRow row, bool important) {
    co_await updateFlag(std::move(row), std::string("importance"), important);
}

// Works like updateFlag but ends after the store, so the row keeps its place even if the list is
// sorted by difficulty.
QCoro::Task<> TaskController::updateDifficulty(ZorvPageRow row, int level) {
    if (!row)
        co_return;
    QPointer<TaskController> self(this);
    Json changed = *row;
    changed["difficulty"] = level;
    ZorvPageRow shown = replaceRow(row, changed);
    TaskServiceImpl &service = *_taskService;
    const ZorvTask task = ZorvTask::fromJson(changed);
    const QStringList fields{QStringLiteral("difficulty")};
    try {
        co_await service.updateTaskFields(task, fields);
    } catch (...) {
        if (self && shown)
            replaceRow(pageController->rows().contains(shown) ? shown : ZorvPageRow(), *row);
        // Thrown on after the rollback, so the caller still learns that the store failed.
        throw;
    }
}

} // namespace zorv
