#include "features/sync/ui/sync_list_popup/sync_list_popup_controller.h"
#include "moc_sync_list_popup_controller.cpp"

#include "features/files/service/file/file_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/sync_state_notifier.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace zorv {

namespace {

std::chrono::milliseconds &syncPopupDebounce() {
    static std::chrono::milliseconds v(300);
    return v;
}

} // namespace

void SyncListPopupController::setDebounceForTests(std::chrono::milliseconds debounce) {
    syncPopupDebounce() = debounce.count() > 0 ? debounce : std::chrono::milliseconds(300);
}

SyncListPopupController::SyncListPopupController(QObject *parent, std::optional<QString> spaceId)
    : ui::MvcController(parent), _spaceId(spaceId ? *spaceId : SpaceUtil::getCurrentSpaceId()) {
    if (!_spaceId.isEmpty())
        _syncService = &SyncServiceImpl::getInstance(_spaceId);
}

SyncListPopupController::~SyncListPopupController() { unsubscribe(); }

void SyncListPopupController::subscribe() {
    if (!_syncService || _subscribed)
        return;
    Self self(this);
    _syncService->addStateListener(this, [self](const sync::SyncStateEvent &event) -> QCoro::Task<> {
        return onStateEvent(self, event.type);
    });
    _subscribed = true;
}

void SyncListPopupController::unsubscribe() {
    if (_syncService && _subscribed)
        _syncService->removeStateListener(this);
    _subscribed = false;
}

void SyncListPopupController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(checkSyncServerConfig());
    fireAndForget(loadTasks());
    subscribe();
}

void SyncListPopupController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    if (auto *old = dynamic_cast<SyncListPopupController *>(oldController); old && old != this) {
        _tasks = old->_tasks;
        _filter = old->_filter;
        // The old controller's check already told whether the space has a server.
        _hasSyncServer = old->_hasSyncServer;
        for (auto it = old->_fileInfos.cbegin(); it != old->_fileInfos.cend(); ++it)
            _fileInfos.insert(it.key(), it.value());
        old->unsubscribe();
    }
    subscribe();
}

void SyncListPopupController::onDispose() {
    unsubscribe();
    ui::MvcController::onDispose();
}

QCoro::Task<> SyncListPopupController::refresh() { co_await loadTasksInternal(); }

void SyncListPopupController::setFilter(SyncTaskFilter filter) {
    _filter = filter;
    updateView();
    fireAndForget(loadTasksInternal());
}

QCoro::Task<> SyncListPopupController::loadTasks() {
    Self self(this);
    if (isLoading())
        co_return;
    setIsLoading(true);
    updateView();
    co_await loadTasksInternal();
    if (!self)
        co_return;
    setIsLoading(false);
    updateView();
}

QCoro::Task<> SyncListPopupController::loadTasksInternal() {
    Self self(this);
    const int generation = ++_loadGeneration;
    const SyncTaskFilter filter = _filter;
    ++_loadCount;
    SyncServiceImpl *service = _syncService;
    if (!service)
        co_return;
    QList<sync::SyncTask> list;
    try {
        co_await service->removeOldFinishedTasks();
        // Only the newest page is read: a long queue costs what the list shows.
        std::optional<SyncTaskStatus> status;
        switch (filter) {
        case SyncTaskFilter::all: break;
        case SyncTaskFilter::pending: status = SyncTaskStatus::pending; break;
        case SyncTaskFilter::running: status = SyncTaskStatus::running; break;
        case SyncTaskFilter::failed: status = SyncTaskStatus::failed; break;
        case SyncTaskFilter::completed: status = SyncTaskStatus::completed; break;
        }
        list = co_await service->getRecentTasks(status, kMaxTasks);
    } catch (...) {
        LogUtil::print(QStringLiteral("Error loading sync tasks: ") + describeException(std::current_exception()).text);
        co_return;
    }
    // A newer load, or a load of another filter, owns the list now.
    if (!self || self->_loadGeneration != generation || self->_filter != filter)
        co_return;
    std::stable_sort(list.begin(), list.end(),
                     [](const sync::SyncTask &a, const sync::SyncTask &b) { return a.updatedAt > b.updatedAt; });
    if (list.size() > kMaxTasks)
        list = list.mid(0, kMaxTasks);
    self->_tasks = list;
    self->updateView();
    co_await preloadFileNames(self, list);
}

QCoro::Task<> SyncListPopupController::preloadFileNames(Self self, QList<sync::SyncTask> tasks) {
    if (!self || self->_spaceId.isEmpty())
        co_return;
    const QString spaceId = self->_spaceId;
    for (const sync::SyncTask &task : tasks) {
        if (task.type != SyncTaskType::file)
            continue;
        for (const QString &uuid : task.targetUuids) {
            if (!self)
                co_return;
            if (self->_fileInfos.contains(uuid))
                continue;
            try {
                const std::optional<ZorvFileInfo> info = co_await ZorvFileServiceImpl::getInstance(spaceId).queryFile(uuid);
                if (info && self)
                    self->_fileInfos.insert(uuid, *info);
            } catch (...) {
            }
        }
    }
}

QCoro::Task<> SyncListPopupController::checkSyncServerConfig() {
    Self self(this);
    bool has = false;
    try {
        const QString spaceId = self->_spaceId;
        const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(spaceId);
        has = config && config->serverType && !config->serverType->isEmpty();
    } catch (...) {
        has = false;
    }
    if (!self)
        co_return;
    self->_hasSyncServer = has;
    self->updateView();
}

QCoro::Task<> SyncListPopupController::onStateEvent(Self self, sync::SyncEventType type) {
    using sync::SyncEventType;
    if (type == SyncEventType::completed || type == SyncEventType::failed || type == SyncEventType::cancelled ||
        type == SyncEventType::taskChanged)
        co_await debouncedRefresh(self);
}

QCoro::Task<> SyncListPopupController::debouncedRefresh(Self self) {
    if (!self || self->_refreshPending)
        co_return;
    self->_refreshPending = true;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(syncPopupDebounce());
    co_await timer;
    if (!self)
        co_return;
    co_await self->loadTasksInternal();
    if (self)
        self->_refreshPending = false;
}

QCoro::Task<> SyncListPopupController::retryTask(QString taskId) {
    Self self(this);
    if (!_syncService)
        co_return;
    const bool retried = co_await _syncService->retryTask(taskId);
    if (retried && self)
        co_await self->loadTasks();
}

QCoro::Task<> SyncListPopupController::cancelTask(QString taskId) {
    Self self(this);
    if (!_syncService)
        co_return;
    co_await _syncService->cancelTask(taskId);
    if (self)
        co_await self->loadTasks();
}

QCoro::Task<bool> SyncListPopupController::deleteTask(QString taskId, QWidget *toastContext) {
    Self self(this);
    QPointer<QWidget> toast(toastContext);
    if (!_syncService)
        co_return false;
    QString refused;
    try {
        co_await _syncService->removeTask(taskId);
    } catch (...) {
        refused = describeException(std::current_exception()).text;
    }
    if (!refused.isEmpty()) {
        // Shown to the user; the list stays as it is.
        if (toast)
            showShellToast(toast, refused);
        co_return false;
    }
    if (self)
        co_await self->loadTasks();
    co_return true;
}

QCoro::Task<int> SyncListPopupController::deleteCompletedTasks() {
    Self self(this);
    if (!_syncService)
        co_return 0;
    const int removed = co_await _syncService->removeFinishedTasks();
    if (self)
        co_await self->loadTasks();
    co_return removed;
}

QCoro::Task<> SyncListPopupController::syncNow() {
    LogUtil::print(QStringLiteral("🔄 [SyncListPopup] 调用 syncNow"));
    if (_syncService)
        co_await _syncService->syncData(SyncOperation::sync);
}

QCoro::Task<> SyncListPopupController::reloadAllData() {
    LogUtil::print(QStringLiteral("🔄 [SyncListPopup] 调用 reloadAllData -> reload()"));
    if (_syncService)
        co_await _syncService->reload();
}

std::optional<ZorvFileInfo> SyncListPopupController::getFileInfo(const QString &uuid) const {
    const auto it = _fileInfos.constFind(uuid);
    return it == _fileInfos.cend() ? std::nullopt : std::optional<ZorvFileInfo>(it.value());
}

QString SyncListPopupController::getFileName(const QString &uuid) const {
    const auto info = getFileInfo(uuid);
    if (info && info->name && !info->name->isEmpty())
        return *info->name;
    return uuid.left(8);
}

} // namespace zorv
