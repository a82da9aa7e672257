#pragma once
// The controller of the status bar's task timer: mirrors the one task countdown
// kept in the "taskTimer." configuration keys (it never writes them) and holds
// the to-do popup's lists, progress texts and tab. By default it follows the
// current space and the configuration store; a debug page gives its own.
#include "features/task/ui/timer/task_countdown.h"
#include "features/task/ui/timer/task_countdown_follower.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zorv {

class ConfigService;
class TaskServiceImpl;
struct ZorvTaskNode;

enum class AppBarTaskPopupTab { todo, completed };

// The countdown's fields and its read-outs (getTimeTotal, getProgress, isTimeout,
// countdown) come from TaskCountdownState.
class AppBarTimerController : public ui::MvcController, public ui::MvcMixin, public TaskCountdownState {
    Q_OBJECT
public:
    static constexpr std::int64_t kDefaultMaxDurationMs = TaskCountdown::kDefaultMaxDurationMs;
    static constexpr int kListLimit = 20;

    explicit AppBarTimerController(QObject *parent = nullptr);
    // The task timer of that space, read from that store (which must outlive the controller).
    AppBarTimerController(QString spaceId, ConfigService &config, QObject *parent = nullptr);
    ~AppBarTimerController() override;

    QList<ZorvTask> todoTasks;
    QList<ZorvTask> completedTasks;
    QHash<QString, QString> taskProgress;
    AppBarTaskPopupTab taskPopupTab = AppBarTaskPopupTab::todo;
    bool isLoadingTasks = false;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    void readTimerState();
    // Completes when both lists and all progress texts are in place; never fails.
    // A newer load supersedes an older one: only the newest result is applied.
    QCoro::Task<> loadTodoTasks();
    void setTaskPopupTab(AppBarTaskPopupTab tab);

    std::int64_t elapsedMs() const;

    // The task service of the space that was current at construction (none without a space).
    TaskServiceImpl *taskService() const;
    const QString &spaceId() const { return _spaceId; }
    // Where the "taskTimer." keys are read.
    ConfigService &config() const { return *_config; }

    bool hasTickTimer() const { return _follower.hasTickTimer(); }
    bool hasCheckTimer() const { return _follower.hasCheckTimer(); }
    bool hasConfigSubscription() const { return _follower.hasConfigSubscription(); }
    // As if a change event was missed: only the 1 s check notices changes then (tests).
    void dropConfigSubscriptionForTests() { _follower.dropConfigSubscriptionForTests(); }

    // "(done/total)", or "-" when no item is reachable from a top-level item.
    static QString calculateTaskProgress(const QList<ZorvTaskNode> &items);
    // Open tasks: urgent, then important, then harder first.
    static void sortTodoTasks(QList<ZorvTask> &tasks);
    // completeDate, else updateTime, else createTime, else the epoch.
    static Moment taskSortTime(const ZorvTask &task);

    // The countdown's clock and intervals (TaskCountdown's).
    static void setClockForTests(std::function<std::int64_t()> clock) { TaskCountdown::setClockForTests(std::move(clock)); }
    static std::int64_t nowMs() { return TaskCountdown::nowMs(); }
    static void setIntervalsForTests(std::chrono::milliseconds check, std::chrono::milliseconds tick) {
        TaskCountdown::setIntervalsForTests(check, tick);
    }

private:
    QString _spaceId;
    ConfigService *_config;
    TaskCountdownFollower _follower;
    int _loadGeneration = 0;
};

} // namespace zorv
