/*
 * Drives a task timer readout and the task lists that go with it. The timer itself lives in the
 * config store: a subscription and a periodic check both lead to readTimerState, which copies the
 * stored values into the fields and starts a faster tick that refreshes the view while time runs.
 * The text, progress and timeout getters work from those fields and the clock at each call, so a
 * tick changes no state. The lists come from loadTodoTasks, a coroutine whose runs may overlap; a
 * generation count decides which result is kept.
 */
#include "widgets/app_bar_timer/app_bar_timer_controller.h"

#include "config/config_service.h"
#include "service/space/space_util.h"
#include "service/task/task_service.h"
#include "view/desktop/task/detail/task_tree_node.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace zorv {

namespace {

std::function<std::int64_t()> &timerClockOverride() {
    static std::function<std::int64_t()> clock;
    return clock;
}
std::chrono::milliseconds &timerCheckInterval() {
    static std::chrono::milliseconds v(1000);
    return v;
}
std::chrono::milliseconds &timerTickInterval() {
    static std::chrono::milliseconds v(100);
    return v;
}

QString timerTwoDigits(std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Expects zero or more; getTimeTotal adds the minus sign itself. Part seconds are cut off and
// minutes are not turned into hours: 65999 gives 01:05 and 6000000 gives 100:00.
QString timerClockText(std::int64_t ms) {
    const std::int64_t minutes = ms / 60000;
    const std::int64_t seconds = ms / 1000 - minutes * 60;
    return timerTwoDigits(minutes) + u':' + timerTwoDigits(seconds);
}

QString timerErrorText(std::exception_ptr e) { return describeException(e).text; }

} // namespace

void AppBarTimerController::setClockForTests(std::function<std::int64_t()> clock) {
    timerClockOverride() = std::move(clock);
}

std::int64_t AppBarTimerController::nowMs() {
    if (const auto &clock = timerClockOverride())
        return clock();
    return QDateTime::currentMSecsSinceEpoch();
}

void AppBarTimerController::setIntervalsForTests(std::chrono::milliseconds check, std::chrono::milliseconds tick) {
    // Zero or less brings the default back. A timer takes its interval when it is created, so
    // running timers keep their pace.
    timerCheckInterval() = check.count() > 0 ? check : std::chrono::milliseconds(1000);
    timerTickInterval() = tick.count() > 0 ? tick : std::chrono::milliseconds(100);
}

AppBarTimerController::AppBarTimerController(QObject *parent)
    : AppBarTimerController(SpaceUtil::getCurrentSpaceId(), configService(), parent) {}

AppBarTimerController::AppBarTimerController(QString spaceId, ConfigService &config, QObject *parent)
    : ui::MvcController(parent), _spaceId(std::move(spaceId)), _config(&config) {}

AppBarTimerController::~AppBarTimerController() { stopTimers(); }

// Null without a current space; loadTodoTasks turns that into an exception and so into empty
// lists.
TaskServiceImpl *AppBarTimerController::taskService() const {
    return _spaceId.isEmpty() ? nullptr : &TaskServiceImpl::getInstance(_spaceId);
}

bool AppBarTimerController::hasTickTimer() const { return _tickTimer && _tickTimer->isActive(); }

void AppBarTimerController::onInit(QWidget *, ui::MvcView *) {
    readTimerState();
    QPointer<AppBarTimerController> self(this);
    // Waits for the event loop, so onInit returns before the load starts. A QCoro task runs on
    // after its handle is dropped.
    QTimer::singleShot(0, this, [self] {
        if (self)
            (void)self->loadTodoTasks();
    });
    subscribeConfig();
    startCheckTimer();
}

void AppBarTimerController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<AppBarTimerController *>(previous);
    if (old && old != this) {
        _configSubscription = std::move(old->_configSubscription);
        isRunning = old->isRunning;
        maxDurationMs = old->maxDurationMs;
        totalDurationMs = old->totalDurationMs;
        lastTime = old->lastTime;
        todoTasks = old->todoTasks;
        completedTasks = old->completedTasks;
        taskPopupTab = old->taskPopupTab;
        taskProgress = old->taskProgress;
        isLoadingTasks = old->isLoadingTasks;
        old->stopTimers();
    }
    // A subscription the old controller already cancelled (it was disposed first) is made anew.
    if (!hasConfigSubscription())
        subscribeConfig();
    // Timers are not carried over. Reading again replaces the copied timer values with the stored
    // ones and starts this controller's own tick if time is running.
    readTimerState();
    startCheckTimer();
}

void AppBarTimerController::onDispose() {
    ui::MvcController::onDispose();
    stopTimers();
    if (_configSubscription)
        _configSubscription->cancel();
    _configSubscription.reset();
}

void AppBarTimerController::stopTimers() {
    // Goes through pointers to the members so that each is nulled and a second call does nothing.
    // deleteLater is used because a timer may still be inside its own timeout signal.
    for (QTimer **t : {&_tickTimer, &_checkTimer}) {
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    }
}

void AppBarTimerController::subscribeConfig() {
    QPointer<AppBarTimerController> self(this);
    _configSubscription = std::make_shared<zorv::Subscription>(
        _config->watchConfig(std::nullopt, [self](const ConfigChangeEvent &event) {
            if (self && event.key.startsWith(QStringLiteral("taskTimer.")))
                self->readTimerState();
        }));
}

void AppBarTimerController::startCheckTimer() {
    if (_checkTimer) {
        _checkTimer->stop();
        _checkTimer->deleteLater();
    }
    _checkTimer = new QTimer(this);
    _checkTimer->setInterval(timerCheckInterval());
    connect(_checkTimer, &QTimer::timeout, this, [this] { checkTimerState(); });
    _checkTimer->start();
}

void AppBarTimerController::readTimerState() {
    ConfigService &config = *_config;
    // If a key has the wrong type, it and the keys after it keep these defaults. A bad isRunning,
    // for example, leaves both durations as read, running false and last empty.
    std::int64_t max = 0, total = 0;
    bool running = false;
    std::optional<qint64> last;
    try {
        max = config.readConfig<qint64>(TaskTimerKeys::maxDuration, 0).value_or(0);
        total = config.readConfig<qint64>(TaskTimerKeys::totalDuration, 0).value_or(0);
        running = config.readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
        last = config.readConfig<qint64>(TaskTimerKeys::lastTime);
    } catch (const ConfigTypeError &e) {
        LogUtil::print(QStringLiteral("Error reading task timer: %1").arg(QString::fromUtf8(e.what())));
    }
    // A positive limit below one minute counts as unset, like zero: 59999 / 60000 is 0 and gives
    // the default, while 60000 is kept.
    maxDurationMs = max / 60000 == 0 ? kDefaultMaxDurationMs : max;
    totalDurationMs = total;
    isRunning = running;
    lastTime = last ? std::optional<Moment>(Moment::fromMillisecondsSinceEpoch(*last)) : std::nullopt;
    updateView();
    // Each read while running replaces the tick timer, so there is at most one however often the
    // config changes.
    if (isRunning && lastTime) {
        if (_tickTimer) {
            _tickTimer->stop();
            _tickTimer->deleteLater();
        }
        _tickTimer = new QTimer(this);
        _tickTimer->setInterval(timerTickInterval());
        connect(_tickTimer, &QTimer::timeout, this, [this] {
            if (lastTime)
                updateView();
        });
        _tickTimer->start();
    }
}

// Polls the store as well as listening to it. Only isRunning and lastTime are compared, so a
// change to the durations alone is not noticed here.
void AppBarTimerController::checkTimerState() {
    bool running = false;
    std::optional<qint64> last;
    try {
        running = _config->readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
        last = _config->readConfig<qint64>(TaskTimerKeys::lastTime);
    } catch (const ConfigTypeError &) {
        // The state shown so far stays, and the next check tries again.
        return;
    }
    const std::optional<qint64> mine = lastTime ? std::optional<qint64>(lastTime->millisecondsSinceEpoch()) : std::nullopt;
    if (running != isRunning || last != mine) {
        readTimerState();
        return;
    }
    if (running && last && !hasTickTimer())
        readTimerState();
}

// Adds the time since lastTime to the stored total: a total of 600000 and a lastTime 30 seconds
// ago give 630000. Without a lastTime the total stands still.
std::int64_t AppBarTimerController::elapsedMs() const {
    std::int64_t elapsed = totalDurationMs;
    if (lastTime)
        elapsed += nowMs() - lastTime->millisecondsSinceEpoch();
    return elapsed;
}

// Counts down to zero and then on with a minus sign: a limit of 1500000 with 1565000 elapsed gives
// -01:05.
QString AppBarTimerController::getTimeTotal() const {
    const std::int64_t remaining = maxDurationMs - elapsedMs();
    if (remaining >= 0)
        return timerClockText(remaining);
    return u'-' + timerClockText(-remaining);
}

double AppBarTimerController::getProgress() const {
    const std::int64_t m = maxDurationMs;
    if (m == 0)
        return 1.0;
    // The share of time left, held at zero so that overtime reads as 1.0. With a limit of 1500000
    // and 375000 elapsed, 0.75 is left and the result is 0.25.
    double r = double(m - elapsedMs()) / double(m);
    if (r < 0)
        r = 0;
    return 1.0 - r;
}

bool AppBarTimerController::isTimeout() const {
    if (!lastTime)
        return false;
    return elapsedMs() > maxDurationMs;
}

void AppBarTimerController::setTaskPopupTab(AppBarTaskPopupTab tab) {
    if (taskPopupTab == tab)
        return;
    taskPopupTab = tab;
    updateView();
}

// Urgency outranks importance, which outranks difficulty, so an urgent task of difficulty 1 comes
// before an important, non-urgent one of difficulty 5. Missing values count as false and 1, and
// ties keep the order they came in.
void AppBarTimerController::sortTodoTasks(QList<ZorvTask> &tasks) {
    std::stable_sort(tasks.begin(), tasks.end(), [](const ZorvTask &a, const ZorvTask &b) {
        const bool au = a.urgency.value_or(false), bu = b.urgency.value_or(false);
        if (au != bu)
            return au;
        const bool ai = a.importance.value_or(false), bi = b.importance.value_or(false);
        if (ai != bi)
            return ai;
        return a.difficulty.value_or(1) > b.difficulty.value_or(1);
    });
}

// The first date present wins. A task with none sorts as the epoch, behind tasks with later dates,
// as completed tasks are listed newest first.
Moment AppBarTimerController::taskSortTime(const ZorvTask &task) {
    if (task.completeDate)
        return *task.completeDate;
    if (task.updateTime)
        return *task.updateTime;
    if (task.createTime)
        return *task.createTime;
    return Moment::fromMillisecondsSinceEpoch(0);
}

QString AppBarTimerController::calculateTaskProgress(const QList<ZorvTaskNode> &items) {
    if (items.isEmpty())
        return QStringLiteral("-");
    // Holds the nodes that the raw pointers in roots refer to, so it must live until the visit is
    // done.
    std::vector<std::unique_ptr<TaskTreeNode>> storage;
    const QList<TaskTreeNode *> roots = TaskTreeNode::build(items, storage);
    int total = 0, done = 0;
    for (TaskTreeNode *root : roots) {
        root->visit([&](TaskTreeNode &node) {
            ++total;
            if (node.isCompletedInTree())
                ++done;
            return true;
        });
    }
    if (total == 0)
        return QStringLiteral("-");
    return QStringLiteral("(%1/%2)").arg(done).arg(total);
}

QCoro::Task<> AppBarTimerController::loadTodoTasks() {
    QPointer<AppBarTimerController> self(this);
    // Each run takes a new number. A run that is no longer the newest drops its result and leaves
    // isLoadingTasks set for the newer one to clear.
    const int generation = ++_loadGeneration;
    isLoadingTasks = true;
    updateView();
    QList<ZorvTask> todo, completed;
    QHash<QString, QString> progress;
    bool superseded = false;
    try {
        TaskServiceImpl *service = taskService();
        if (!service)
            throw std::runtime_error("no current space");
        const QList<ZorvTask> all = co_await service->queryTaskList(QString(), QStringList(), QString());
        // The controller may have been destroyed during the wait, so self is checked before any
        // member is touched.
        if (!self)
            co_return;
        for (const ZorvTask &t : all)
            (t.isCompleted ? completed : todo).append(t);
        sortTodoTasks(todo);
        std::stable_sort(completed.begin(), completed.end(),
                         [](const ZorvTask &a, const ZorvTask &b) { return taskSortTime(a) > taskSortTime(b); });
        // Cut after sorting, so the top of each list is kept, and before the loop below, which
        // runs one query per listed task.
        todo = todo.mid(0, kListLimit);
        completed = completed.mid(0, kListLimit);
        QList<ZorvTask> listed = todo + completed;
        for (const ZorvTask &t : listed) {
            if (!self || self->_loadGeneration != generation) {
                superseded = true;
                break;
            }
            // A failure here costs one task its progress text, not the whole load.
            try {
                const QList<ZorvTaskNode> items = co_await service->queryTaskNodeListByTaskId(t.uuid);
                progress.insert(t.uuid, calculateTaskProgress(items));
            } catch (...) {
                LogUtil::print(QStringLiteral("Error getting task progress for %1: %2")
                                   .arg(t.uuid, timerErrorText(std::current_exception())));
                progress.insert(t.uuid, QStringLiteral("-"));
            }
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("Error loading todo tasks: %1").arg(timerErrorText(std::current_exception())));
        // A failed load is still applied if it is the newest: the lists become empty and the
        // loading flag is cleared.
        todo.clear();
        completed.clear();
        progress.clear();
    }
    if (!self)
        co_return;
    // Only the newest load applies its lists and clears the loading flag.
    if (superseded || self->_loadGeneration != generation)
        co_return;
    self->todoTasks = todo;
    self->completedTasks = completed;
    self->taskProgress = progress;
    self->isLoadingTasks = false;
    self->updateView();
}

} // namespace zorv
