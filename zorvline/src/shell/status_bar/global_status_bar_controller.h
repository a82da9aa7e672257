#pragma once
// The controller of the desktop status bar: turns the current space's sync task
// queue into one SyncStatus, keeps the latest task statistics, owns the task
// timer controller and opens the sync task popup. Pages make a fresh controller
// at every build; the new one takes over the old one's state (onReplace) and a
// generation number makes every pending step of the old one harmless.
#include "features/sync/service/entity/sync_task.h"
#include "core/utils/value_notifier.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace zorv {

class AppBarTimerController;
class ConfigService;
class SyncServiceImpl;
namespace sync {
struct SyncStateEvent;
}

enum class SyncStatus { idle, syncing, completed, failed, unsynced };
QString syncStatusName(SyncStatus status);

struct SyncTaskStatsEqual {
    bool operator()(const std::optional<sync::SyncTaskStats> &a, const std::optional<sync::SyncTaskStats> &b) const;
};

class GlobalStatusBarController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit GlobalStatusBarController(QObject *parent = nullptr);
    // The bar of that space, its countdown read from that store (which must outlive the controller).
    GlobalStatusBarController(QString spaceId, ConfigService &config, QObject *parent = nullptr);
    ~GlobalStatusBarController() override;

    ValueNotifier<SyncStatus> syncStatus{SyncStatus::idle};
    ValueNotifier<std::optional<sync::SyncTaskStats>, SyncTaskStatsEqual> syncTaskStats;
    AppBarTimerController *timerController() const { return _timerController; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    // onDispose, then releases the timer controller.
    void dispose();

    // Reads the statistics twice: the status check, then once more.
    QCoro::Task<> refresh();
    // Opens the sync task popup anchored at the context; nothing once disposed.
    void showSyncListPopup(QWidget *context);

    bool isDisposed() const { return _disposed; }
    int generation() const { return _generation; }
    bool isListening() const { return _listening; }
    bool hasPeriodicCheck() const { return _periodic != nullptr; }
    SyncServiceImpl *syncService() const { return _syncService; }
    // The space whose queue the bar follows: the given one, else the current one.
    QString spaceId() const;

    // What the sync button opens instead of the sync task popup (tests); empty: the popup.
    using PopupOpener = std::function<void(QWidget *context, GlobalStatusBarController *controller)>;
    static void setSyncListPopupOpener(PopupOpener opener);

    // The 5 s check and the 3 s follow-up after a completed sync (tests shorten them).
    static void setIntervalsForTests(std::chrono::milliseconds periodic, std::chrono::milliseconds followUp);

private:
    using Self = QPointer<GlobalStatusBarController>;
    bool isCurrentGeneration(int generation) const { return !_disposed && generation == _generation; }
    void beginLifecycle();
    void teardownRuntime();
    void initSyncStatusListener();
    void startPeriodicStatusCheck();
    void applySyncStatusFromStats();
    static QCoro::Task<> checkSyncStatus(Self self, int generation);
    // False when the read failed (the status is then `failed`) or the step is stale.
    static QCoro::Task<bool> updateSyncTaskStats(Self self, int generation);
    static QCoro::Task<> onSyncEvent(Self self, sync::SyncStateEvent event);

    AppBarTimerController *_timerController = nullptr;
    SyncServiceImpl *_syncService = nullptr;
    std::optional<QString> _spaceId; // none: the current space
    bool _listening = false;
    bool _disposed = true;
    int _generation = 0;
    QTimer *_periodic = nullptr;
};

} // namespace zorv
