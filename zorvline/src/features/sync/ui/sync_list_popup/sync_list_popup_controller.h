#pragma once
// The controller of the sync task popup: loads the current space's queued sync
// tasks by filter (the 50 most recently updated), keeps them fresh from the sync
// state events (300 ms debounce), caches the file records of file tasks and
// forwards the user's actions to the sync service. It serves the status bar's popup
// and the phone queue. Loads can overlap: each takes
// a generation number and only the newest one, for the filter still shown, is kept.
#include "features/sync/service/entity/sync_task.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_local/zorv_file_info.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>

#include <chrono>
#include <optional>

namespace zorv {

class SyncServiceImpl;
namespace sync {
struct SyncStateEvent;
enum class SyncEventType;
}

enum class SyncTaskFilter { all, pending, running, failed, completed };

class SyncListPopupController : public ui::MvcController {
    Q_OBJECT
public:
    static constexpr int kMaxTasks = 50;

    // The queue of that space; by default the current one.
    explicit SyncListPopupController(QObject *parent = nullptr, std::optional<QString> spaceId = std::nullopt);
    ~SyncListPopupController() override;

    const QList<sync::SyncTask> &tasks() const { return _tasks; }
    SyncTaskFilter filter() const { return _filter; }
    bool hasSyncServer() const { return _hasSyncServer; }
    bool isRefreshPending() const { return _refreshPending; }
    SyncServiceImpl *syncService() const { return _syncService; }
    int loadCount() const { return _loadCount; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

    QCoro::Task<> refresh();
    void setFilter(SyncTaskFilter filter);
    QCoro::Task<> retryTask(QString taskId);
    // Cancels a task that has not finished; the list is loaded again either way.
    QCoro::Task<> cancelTask(QString taskId);
    // A refused delete ("该任务不可删除，必须同步成功后才可以删除") shows as a toast at the
    // context and leaves the list as it is; the answer tells whether the task went.
    QCoro::Task<bool> deleteTask(QString taskId, QWidget *toastContext = nullptr);
    QCoro::Task<int> deleteCompletedTasks();
    QCoro::Task<> syncNow();
    QCoro::Task<> reloadAllData();

    std::optional<ZorvFileInfo> getFileInfo(const QString &uuid) const;
    // The record's name, else the first 8 characters of the uuid.
    QString getFileName(const QString &uuid) const;

    // The loads themselves (public for tests).
    QCoro::Task<> loadTasks();
    QCoro::Task<> loadTasksInternal();
    QCoro::Task<> checkSyncServerConfig();

    static void setDebounceForTests(std::chrono::milliseconds debounce);

private:
    using Self = QPointer<SyncListPopupController>;
    void subscribe();
    void unsubscribe();
    static QCoro::Task<> onStateEvent(Self self, sync::SyncEventType type);
    static QCoro::Task<> debouncedRefresh(Self self);
    static QCoro::Task<> preloadFileNames(Self self, QList<sync::SyncTask> tasks);

    SyncServiceImpl *_syncService = nullptr;
    QString _spaceId;
    QList<sync::SyncTask> _tasks;
    SyncTaskFilter _filter = SyncTaskFilter::all;
    QHash<QString, ZorvFileInfo> _fileInfos;
    bool _subscribed = false;
    bool _refreshPending = false;
    bool _hasSyncServer = false;
    int _loadGeneration = 0;
    int _loadCount = 0;
};

} // namespace zorv
