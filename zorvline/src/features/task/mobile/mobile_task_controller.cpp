/*
 * Loads the phone task segment's data and holds the filters that decide what its list shows. A
 * refresh runs tags, list, heat map and statistics in turn, so selected tags are pruned before
 * they are copied into the list controller. Tag and day changes redraw at once and then start a
 * refresh without waiting for it. refresh() and the fetch coroutines test a QPointer after each
 * wait, because the controller can be deleted while they are suspended.
 */
#include "features/task/mobile/mobile_task_controller.h"
#include "moc_mobile_task_controller.cpp"

#include "core/space/space_util.h"
#include "features/sync/service/zorv_sync_utils.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/mobile/task_list_controller.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QEasingCurve>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace zorv {

MobileTaskController::MobileTaskController(QObject *parent) : ui::MvcController(parent) {}

MobileTaskController::~MobileTaskController() = default;

// The space is the one current at the first call; the pointer is then kept for this controller's
// lifetime.
TaskServiceImpl &MobileTaskController::taskService() {
    if (!_taskService)
        _taskService = &TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_taskService;
}

TaskListController *MobileTaskController::makeListController() {
    return new TaskListController(completedStatus, this, selectDate, selectTags, taskService(), this);
}

// The old list controller is disposed first and deleted from the event loop later, so calls still
// on the stack can return. The new one starts from the filters and status held now.
void MobileTaskController::initListController() {
    if (listController) {
        listController->onDispose();
        listController->deleteLater();
    }
    listController = makeListController();
}

void MobileTaskController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    // The first load waits for the tags, so it finds the list controller made below.
    fireAndForget(refresh());
    completedStatus = 1;
    initListController();
    fireAndForget(reload());
}

void MobileTaskController::onDispose() {
    if (listController) {
        listController->onDispose();
        listController->deleteLater();
        // A refresh that is still waiting for the tags then finds no list and skips that step.
        listController = nullptr;
    }
    ui::MvcController::onDispose();
}

QCoro::Task<> MobileTaskController::reload() { co_await refresh(); }

QCoro::Task<> MobileTaskController::refresh() {
    QPointer<MobileTaskController> self(this);
    std::exception_ptr failure;
    try {
        co_await fetchTags();
        if (!self)
            co_return;
        if (QPointer<TaskListController> list = listController) {
            list->selectTags = selectTags;
            list->selectDate = selectDate;
            co_await list->refresh();
        }
    } catch (...) {
        // Held until after the check below: a failure is dropped once the controller is gone,
        // otherwise it skips the heat map and statistics.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        updateView();
        std::rethrow_exception(failure);
    }
    co_await fetchHeartMap();
    if (!self)
        co_return;
    co_await fetchStatistic();
    if (!self)
        co_return;
    updateView();
}

QCoro::Task<> MobileTaskController::fetchTags() {
    QPointer<MobileTaskController> self(this);
    const QStringList names = co_await taskService().queryTaskTagList();
    if (!self)
        co_return;
    tagNames = names;
    // Drops selected tags the service no longer lists: with names a and c, a selection of a and b
    // becomes a. The list would otherwise keep filtering by a tag that tagList() no longer offers.
    selectTags.erase(std::remove_if(selectTags.begin(), selectTags.end(), [&](const QString &t) { return !names.contains(t); }),
                     selectTags.end());
}

QCoro::Task<> MobileTaskController::fetchHeartMap() {
    QPointer<MobileTaskController> self(this);
    // Emptied before the wait, so readers see no counts meanwhile, and an answer without a list
    // array leaves the map empty.
    heartMap.clear();
    try {
        const ZorvResponse response = co_await taskService().queryHeartMap();
        if (!self)
            co_return;
        if (!response.data || !response.data->contains("list") || !(*response.data)["list"].is_array())
            co_return;
        for (const Json &e : (*response.data)["list"]) {
            if (!e.is_object() || !e.contains("date") || !e.contains("count") || !e["count"].is_number_integer())
                continue;
            std::optional<Moment> day;
            if (e["date"].is_string())
                day = ZorvDateUtils::toDate(QString::fromStdString(e["date"].get<std::string>()));
            else if (e["date"].is_number_integer())
                day = ZorvDateUtils::toDate(e["date"].get<std::int64_t>());
            if (!day)
                continue;
            // Counts belong to the local day: 20:00 UTC on 1 March falls on 2 March at UTC+8. If
            // two entries land on the same day, the later one replaces the earlier.
            const Moment local = day->isUtc() ? day->toLocal() : *day;
            heartMap.insert(QDate(local.year(), local.month(), local.day()), e["count"].get<int>());
        }
    } catch (...) {
        // The heat map stays as far as it was filled.
    }
}

QCoro::Task<> MobileTaskController::fetchStatistic() {
    QPointer<MobileTaskController> self(this);
    try {
        const ZorvResponse response = co_await taskService().queryTaskStatistics();
        if (!self || !response.data || !response.data->is_object())
            co_return;
        const Json &data = *response.data;
        // A missing or null key gives nullopt, which clears the old text. Strings pass unchanged,
        // the integer 12 becomes "12", and any other value is shown as its JSON text.
        auto text = [&](const char *key) -> std::optional<QString> {
            if (!data.contains(key) || data[key].is_null())
                return std::nullopt;
            const Json &v = data[key];
            if (v.is_string())
                return QString::fromStdString(v.get<std::string>());
            if (v.is_number_integer())
                return QString::number(v.get<std::int64_t>());
            return QString::fromStdString(v.dump());
        };
        weekTotalText = text("weekCount");
        todayTotalText = text("todayCount");
        // The store counts milliseconds: shown as a duration.
        if (data.contains("todayUseTime") && data["todayUseTime"].is_number_integer())
            todayTotalTimeText = ZorvDateUtils::formatDuration(data["todayUseTime"].get<std::int64_t>(), true);
        else
            todayTotalTimeText = text("todayUseTime");
    } catch (...) {
        // The earlier texts stay.
    }
}

// Needs no refresh() of tags or statistics. onInitState() sets the status back to 1, so a choice
// made before it does not last.
void MobileTaskController::switchCompletedStatus(int status) {
    completedStatus = status;
    if (listController)
        listController->updateCompletedStatus(status);
    updateView();
}

void MobileTaskController::toggleTag(const QString &tag) {
    if (selectTags.contains(tag))
        selectTags.removeAll(tag);
    else
        selectTags.append(tag);
    updateView();
    fireAndForget(refresh());
}

void MobileTaskController::updateSelectDate(const QDate &day) {
    // Picking the selected day again removes the day filter; an unset filter equals no day.
    if (selectDate == day)
        selectDate.reset();
    else
        selectDate = day;
    updateView();
    fireAndForget(refresh());
}

QCoro::Task<> MobileTaskController::syncAndRefresh() {
    // The reload does not wait for this sync, so it may still show the tasks as they were before
    // it.
    fireAndForget(ZorvSyncUtils::syncTaskList());
    co_await reload();
}

void MobileTaskController::jumpToTop() {
    if (listController && listController->scrollController->hasClients())
        listController->scrollController->animateTo(0, 300, QEasingCurve::InOutCubic);
}

} // namespace zorv
