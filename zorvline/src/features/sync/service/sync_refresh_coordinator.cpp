/*
 * Turns bursts of sync state events and data changes of one space into single refresh calls.
 * init() registers one listener with the space's sync queue and one with its change notifier; each
 * filters its event and, when it passes, restarts a shared single-shot timer whose timeout starts
 * the refresh as a detached coroutine. dispose() drops the timer and then both registrations,
 * after which init() may be called again.
 */
#include "features/sync/service/sync_refresh_coordinator.h"

#include "core/event/data_change_notifier.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/sync_state_notifier.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QTimer>

#include <exception>

namespace zorv {
namespace {

// Rethrows the captured exception to reach its type. Anything not derived from std::exception has
// no what() and goes to describeException().
QString refreshFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return describeException(error).text;
    }
}

// Runs one refresh; nothing of the coordinator is touched, which may be gone
// by the time the refresh ends.
QCoro::Task<> runRefresh(std::function<QCoro::Task<>()> refresh) {
    // The timeout starts this without awaiting it, so no caller could receive an exception; a
    // failed refresh ends as a log line.
    try {
        co_await refresh();
    } catch (...) {
        LogUtil::print(QStringLiteral("Failed to call refresh: ") + refreshFailureText(std::current_exception()));
    }
}

} // namespace

SyncRefreshCoordinator::SyncRefreshCoordinator(ui::MvcController *controller, QString spaceId,
                                               TaskDataTypes taskDataTypes, ChangeDataTypes changeDataTypes,
                                               std::function<int()> debounceMs,
                                               std::function<QCoro::Task<>()> refresh)
    : _controller(controller), _spaceId(std::move(spaceId)), _taskDataTypes(std::move(taskDataTypes)),
      _changeDataTypes(std::move(changeDataTypes)), _debounceMs(std::move(debounceMs)), _refresh(std::move(refresh)) {}

SyncRefreshCoordinator::~SyncRefreshCoordinator() { dispose(); }

void SyncRefreshCoordinator::init() {
    _initSyncListener();
    _initDataChangeListener();
}

void SyncRefreshCoordinator::_initSyncListener() {
    // Each listener has its own flag, so a repeated init() leaves a working registration alone and
    // tries again only the one that failed before.
    if (_syncListening)
        return;
    try {
        if (!_syncService)
            _syncService = &SyncServiceImpl::getInstance(_spaceId);
        // The address of this coordinator is the key under which removeStateListener() later finds
        // the listener.
        _syncService->addStateListener(this, [this](const sync::SyncStateEvent &event) -> QCoro::Task<> {
            // Caught inside the listener, so a kinds or debounce callback that throws a
            // std::exception does not fail the notifier's call.
            try {
                if (shouldRefreshForSyncEvent(event))
                    _scheduleRefresh();
            } catch (const std::exception &e) {
                LogUtil::print(QStringLiteral("Failed to handle sync event: ") + QString::fromUtf8(e.what()));
            }
            co_return;
        });
        // Set only once the registration has returned; dispose() removes a listener only when this
        // is true.
        _syncListening = true;
    } catch (const std::exception &e) {
        // Forgetting the queue makes the next init() look it up afresh.
        _syncService = nullptr;
        _syncListening = false;
        LogUtil::print(QStringLiteral("Failed to init sync listener: ") + QString::fromUtf8(e.what()));
    }
}

void SyncRefreshCoordinator::_initDataChangeListener() {
    if (_dataChangeListening)
        return;
    try {
        if (!_dataChangeNotifier)
            _dataChangeNotifier = &DataChangeNotifier::getInstance(_spaceId);
        _dataChangeNotifier->addListener(this, [this](const DataChangeEvent &event) -> QCoro::Task<> {
            try {
                // The event's space id is compared as well, before the kinds are asked for,
                // although the notifier was obtained for this space.
                if (event.spaceId == _spaceId && shouldRefreshForDataChange(event))
                    _scheduleRefresh();
            } catch (const std::exception &e) {
                LogUtil::print(QStringLiteral("Failed to handle data change event: ") + QString::fromUtf8(e.what()));
            }
            co_return;
        });
        _dataChangeListening = true;
    } catch (const std::exception &e) {
        _dataChangeNotifier = nullptr;
        _dataChangeListening = false;
        LogUtil::print(QStringLiteral("Failed to init data change listener: ") + QString::fromUtf8(e.what()));
    }
}

bool SyncRefreshCoordinator::shouldRefreshForDataChange(const DataChangeEvent &event) const {
    // A missing callback, nullopt and an empty list all accept every kind. With the list {note}, a
    // note event passes and a docNode event does not.
    const std::optional<QList<ZorvkeepDataType>> kinds = _changeDataTypes ? _changeDataTypes() : std::nullopt;
    return !kinds || kinds->isEmpty() || kinds->contains(event.dataType);
}

bool SyncRefreshCoordinator::shouldRefreshForSyncEvent(const sync::SyncStateEvent &event) const {
    // A completed sync passes whatever the kinds are; besides it only task changes can cause a
    // refresh, so failed or cancelled notices by themselves do not.
    if (event.type == sync::SyncEventType::completed)
        return true;
    if (event.type != sync::SyncEventType::taskChanged)
        return false;
    const std::optional<QList<sync::DataType>> kinds = _taskDataTypes ? _taskDataTypes() : std::nullopt;
    if (!kinds || kinds->isEmpty())
        return true;
    // With a filter in force, a task that names no data kind is rejected, since it cannot be
    // matched; without a filter it has already passed above.
    if (!event.task || !event.task->dataType)
        return false;
    return kinds->contains(*event.task->dataType);
}

void SyncRefreshCoordinator::_scheduleRefresh() {
    // Replacing the timer restarts the countdown and asks for the delay again. With 500 ms, events
    // at 0, 300 and 700 ms give one refresh at 1200 ms.
    _debounceTimer.reset();
    _debounceTimer = std::make_unique<QTimer>();
    _debounceTimer->setSingleShot(true);
    _debounceTimer->setTimerType(Qt::PreciseTimer);
    _debounceTimer->setInterval(_debounceMs ? _debounceMs() : 500);
    // The connection has no receiver object and lasts as long as the timer. Destroying the timer
    // is therefore what keeps this lambda from running after the coordinator is gone.
    QObject::connect(_debounceTimer.get(), &QTimer::timeout, [this] {
        // The QPointer turns null when the controller is destroyed. For an inactive controller the
        // refresh is dropped, not put off.
        QPointer<ui::MvcController> controller = _controller;
        if (!controller || !controller->isActive)
            return;
        fireAndForget(runRefresh(_refresh));
    });
    _debounceTimer->start();
}

// False again once the timer has fired, although the timer object stays until the next event or
// dispose().
bool SyncRefreshCoordinator::hasPendingRefresh() const { return _debounceTimer && _debounceTimer->isActive(); }

void SyncRefreshCoordinator::dispose() {
    if (_debounceTimer) {
        _debounceTimer->stop();
        _debounceTimer.reset();
    }
    // Each removal has its own try block, so a failure here does not leave the data-change
    // listener registered.
    if (_syncService && _syncListening) {
        try {
            _syncService->removeStateListener(this);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("Failed to remove sync listener: ") + QString::fromUtf8(e.what()));
        }
    }
    if (_dataChangeNotifier && _dataChangeListening) {
        try {
            _dataChangeNotifier->removeListener(this);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("Failed to remove data change listener: ") + QString::fromUtf8(e.what()));
        }
    }
    // Cleared even when a removal failed, so a second dispose(), such as the destructor's after an
    // explicit one, does nothing.
    _syncService = nullptr;
    _syncListening = false;
    _dataChangeNotifier = nullptr;
    _dataChangeListening = false;
}

} // namespace zorv
