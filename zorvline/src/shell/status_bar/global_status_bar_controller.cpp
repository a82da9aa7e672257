/*
 * Turns the sync queue's task counts and events into the one status that the bar shows. onInit and
 * onReplace begin a lifecycle, register a state listener and start a periodic check; events and
 * timer ticks both read the counts through updateSyncTaskStats, and applySyncStatusFromStats
 * derives the status from them. Every lifecycle start and end raises _generation, and the
 * coroutines compare the number they began with after each wait, so a late answer cannot change a
 * newer lifecycle. onDispose stops the timer and the listener.
 */
#include "shell/status_bar/global_status_bar_controller.h"
#include "moc_global_status_bar_controller.cpp"

#include "core/space/space_util.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/sync_state_notifier.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QTimer>

namespace zorv {

namespace {

// Returns a reference to a static, so setIntervalsForTests can change the value for the whole
// process.
std::chrono::milliseconds &statusBarPeriodicInterval() {
    static std::chrono::milliseconds v(5000);
    return v;
}
std::chrono::milliseconds &statusBarFollowUpInterval() {
    static std::chrono::milliseconds v(3000);
    return v;
}
GlobalStatusBarController::PopupOpener &statusBarPopupOpener() {
    static GlobalStatusBarController::PopupOpener opener;
    return opener;
}

} // namespace

QString syncStatusName(SyncStatus status) {
    switch (status) {
    case SyncStatus::idle: return QStringLiteral("idle");
    case SyncStatus::syncing: return QStringLiteral("syncing");
    case SyncStatus::completed: return QStringLiteral("completed");
    case SyncStatus::failed: return QStringLiteral("failed");
    case SyncStatus::unsynced: return QStringLiteral("unsynced");
    }
    // Only a value outside the enum gets here and yields an empty name.
    return {};
}

bool SyncTaskStatsEqual::operator()(const std::optional<sync::SyncTaskStats> &a,
                                    const std::optional<sync::SyncTaskStats> &b) const {
    // Two absent statistics are equal, an absent and a present one are not, even if all the counts
    // are zero.
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->total == b->total && a->pending == b->pending && a->running == b->running &&
           a->completed == b->completed && a->failed == b->failed && a->cancelled == b->cancelled &&
           a->byType == b->byType && a->byOperation == b->byOperation;
}

void GlobalStatusBarController::setSyncListPopupOpener(PopupOpener opener) { statusBarPopupOpener() = std::move(opener); }

void GlobalStatusBarController::setIntervalsForTests(std::chrono::milliseconds periodic,
                                                     std::chrono::milliseconds followUp) {
    // Zero or a negative value restores the default. The periodic value is read when a timer is
    // created, so a running one keeps its interval; the follow-up value is read at each completed
    // sync.
    statusBarPeriodicInterval() = periodic.count() > 0 ? periodic : std::chrono::milliseconds(5000);
    statusBarFollowUpInterval() = followUp.count() > 0 ? followUp : std::chrono::milliseconds(3000);
}

GlobalStatusBarController::GlobalStatusBarController(QObject *parent) : ui::MvcController(parent) {
    _timerController = new AppBarTimerController(this);
}

GlobalStatusBarController::GlobalStatusBarController(QString spaceId, ConfigService &config, QObject *parent)
    : ui::MvcController(parent), _spaceId(spaceId) {
    // _spaceId has taken its copy in the initialiser list by now, so the parameter can be moved
    // from here.
    _timerController = new AppBarTimerController(std::move(spaceId), config, this);
}

// Without a fixed space the answer follows the current space and may differ between calls;
// beginLifecycle asks once and keeps the service it finds.
QString GlobalStatusBarController::spaceId() const { return _spaceId ? *_spaceId : SpaceUtil::getCurrentSpaceId(); }

GlobalStatusBarController::~GlobalStatusBarController() {
    // A controller deleted while live must not stay registered with the queue.
    if (!_disposed) {
        _disposed = true;
        ++_generation;
        teardownRuntime();
    }
}

void GlobalStatusBarController::onInit(QWidget *, ui::MvcView *) {
    beginLifecycle();
    initSyncStatusListener();
    startPeriodicStatusCheck();
}

void GlobalStatusBarController::onReplace(QWidget *, ui::MvcController *previous) {
    // The old status and counts are copied before the old controller is disposed, so the bar
    // carries on from them until the first read returns. The test against this keeps a controller
    // from disposing itself.
    if (auto *old = dynamic_cast<GlobalStatusBarController *>(previous); old && old != this) {
        syncStatus.setValue(old->syncStatus.value());
        syncTaskStats.setValue(old->syncTaskStats.value());
        // The timer view hands the old timer controller to the new one when it rebuilds.
        old->onDispose();
    }
    beginLifecycle();
    initSyncStatusListener();
    startPeriodicStatusCheck();
}

void GlobalStatusBarController::onDispose() {
    if (_disposed)
        return;
    _disposed = true;
    // Raised before the teardown, so that coroutines still waiting find themselves outdated when
    // they resume.
    ++_generation;
    teardownRuntime();
    _timerController->onDispose();
    ui::MvcController::onDispose();
}

void GlobalStatusBarController::dispose() {
    onDispose();
    if (_timerController) {
        _timerController->deleteLater();
        _timerController = nullptr;
    }
}

void GlobalStatusBarController::beginLifecycle() {
    // Has to run first: it removes the listener from the service held so far, and _syncService is
    // overwritten below.
    teardownRuntime();
    _disposed = false;
    ++_generation;
    const QString spaceId = this->spaceId();
    // Without a current space there is no queue to follow.
    _syncService = spaceId.isEmpty() ? nullptr : &SyncServiceImpl::getInstance(spaceId);
}

void GlobalStatusBarController::teardownRuntime() {
    if (_periodic) {
        _periodic->stop();
        _periodic->deleteLater();
        _periodic = nullptr;
    }
    if (_listening) {
        // The destructor calls this too, and an exception escaping from there would end the
        // program.
        try {
            if (_syncService)
                _syncService->removeStateListener(this);
        } catch (...) {
        }
        _listening = false;
    }
}

void GlobalStatusBarController::initSyncStatusListener() {
    if (!_listening && _syncService) {
        Self self(this);
        // The lambda is not a coroutine itself; it hands self and the event by value to
        // onSyncEvent, whose frame then owns them across its waits.
        _syncService->addStateListener(this, [self](const sync::SyncStateEvent &event) -> QCoro::Task<> {
            return onSyncEvent(self, event);
        });
        _listening = true;
    }
    // Runs even when no listener was added, so the status is settled without waiting for the first
    // tick.
    fireAndForget(checkSyncStatus(Self(this), _generation));
}

void GlobalStatusBarController::startPeriodicStatusCheck() {
    if (_periodic) {
        _periodic->stop();
        _periodic->deleteLater();
        _periodic = nullptr;
    }
    const int generation = _generation;
    _periodic = new QTimer(this);
    _periodic->setInterval(statusBarPeriodicInterval());
    QTimer *timer = _periodic;
    connect(_periodic, &QTimer::timeout, this, [this, generation, timer] {
        // A tick from an earlier lifecycle stops its own timer, captured by pointer because
        // _periodic may already name a newer one.
        if (!isCurrentGeneration(generation)) {
            timer->stop();
            return;
        }
        fireAndForget(checkSyncStatus(Self(this), generation));
    });
    _periodic->start();
}

QCoro::Task<> GlobalStatusBarController::refresh() {
    Self self(this);
    const int generation = _generation;
    co_await checkSyncStatus(self, generation);
    co_await updateSyncTaskStats(self, generation);
}

void GlobalStatusBarController::showSyncListPopup(QWidget *context) {
    if (_disposed)
        return;
    // An installed opener replaces the built-in popup; an empty one falls through to it.
    if (auto &opener = statusBarPopupOpener())
        opener(context, this);
    else
        SyncListPopup::show(context, this);
}

QCoro::Task<> GlobalStatusBarController::checkSyncStatus(Self self, int generation) {
    if (!self || !self->isCurrentGeneration(generation))
        co_return;
    // A failed read shows `failed`; the kept statistics must not overrule it.
    const bool read = co_await updateSyncTaskStats(self, generation);
    if (read && self && self->isCurrentGeneration(generation))
        self->applySyncStatusFromStats();
}

// True means that the stored counts may be used, false that the read failed or its lifecycle has
// ended. Without a service it returns true and leaves the counts as they are.
QCoro::Task<bool> GlobalStatusBarController::updateSyncTaskStats(Self self, int generation) {
    if (!self || !self->isCurrentGeneration(generation))
        co_return false;
    if (!self->_syncService)
        co_return true;
    SyncServiceImpl *service = self->_syncService;
    std::optional<sync::SyncTaskStats> stats;
    try {
        stats = co_await service->getTaskStats();
    } catch (...) {
        // A failure from an outdated lifecycle is dropped, not shown.
        if (self && self->isCurrentGeneration(generation))
            self->syncStatus.setValue(SyncStatus::failed);
        co_return false;
    }
    if (!self || !self->isCurrentGeneration(generation))
        co_return false;
    self->syncTaskStats.setValue(stats);
    co_return true;
}

// The first match wins: running, then failed, then pending. With nothing running, 1 failed and 4
// pending the status is failed. Missing counts are taken as zeros and give idle; completed is set
// in onSyncEvent, not here.
void GlobalStatusBarController::applySyncStatusFromStats() {
    const sync::SyncTaskStats stats = syncTaskStats.value().value_or(sync::SyncTaskStats());
    if (stats.running > 0)
        syncStatus.setValue(SyncStatus::syncing);
    else if (stats.failed > 0)
        syncStatus.setValue(SyncStatus::failed);
    else if (stats.pending > 0)
        syncStatus.setValue(SyncStatus::unsynced);
    else
        syncStatus.setValue(SyncStatus::idle);
}

QCoro::Task<> GlobalStatusBarController::onSyncEvent(Self self, sync::SyncStateEvent event) {
    if (!self || self->_disposed)
        co_return;
    const int generation = self->_generation;
    using sync::SyncEventType;
    switch (event.type) {
    case SyncEventType::started:
    case SyncEventType::progress:
        // Shows syncing at once; the counts are read after the switch and may correct it, for
        // instance to unsynced when nothing runs and 2 tasks are pending.
        self->syncStatus.setValue(SyncStatus::syncing);
        break;
    case SyncEventType::completed: {
        const bool read = co_await updateSyncTaskStats(self, generation);
        if (!self || !self->isCurrentGeneration(generation))
            co_return;
        // The failed read has already set the status to failed, so only the view update is left to
        // do.
        if (!read)
            break;
        const sync::SyncTaskStats stats = self->syncTaskStats.value().value_or(sync::SyncTaskStats());
        // One finished sync does not mean an empty queue; completed is shown only when nothing is
        // running, failed or pending.
        if (stats.running > 0 || stats.failed > 0 || stats.pending > 0) {
            self->applySyncStatusFromStats();
        } else {
            self->syncStatus.setValue(SyncStatus::completed);
            // Lets completed stand for the follow-up interval, 3000 ms by default, and then reads
            // again, which gives idle if the queue is still empty. The status test leaves a sync
            // that has begun in the meantime alone.
            QTimer::singleShot(statusBarFollowUpInterval(), self.data(), [self, generation] {
                if (self && self->isCurrentGeneration(generation) && self->syncStatus.value() == SyncStatus::completed)
                    fireAndForget(checkSyncStatus(self, generation));
            });
        }
        break;
    }
    case SyncEventType::failed:
    case SyncEventType::cancelled:
    case SyncEventType::taskChanged:
        co_await checkSyncStatus(self, generation);
        break;
    }
    // The switch may have waited, so the controller and its generation are checked again before
    // they are used.
    if (!self || !self->isCurrentGeneration(generation))
        co_return;
    if (event.type == SyncEventType::started || event.type == SyncEventType::progress) {
        const bool read = co_await updateSyncTaskStats(self, generation);
        if (!self || !self->isCurrentGeneration(generation))
            co_return;
        if (read)
            self->applySyncStatusFromStats();
    }
    self->updateView();
}

} // namespace zorv
