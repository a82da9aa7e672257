#pragma once
// The sync task popup of the status bar: header with refresh, status filter
// chips, one row per task (status, labels, targets, times, error, progress,
// retry and delete) and a footer with "立即同步", "重新下载" and "清空已完成".
#include "features/sync/service/entity/sync_task.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/moment.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace zorv {

class GlobalStatusBarController;
class SyncListPopupController;
class DesktopButton;

// Texts of the popup, computed from the local clock.
struct SyncListPopupFormat {
    static QString taskTitle(const sync::SyncTask &task);
    static QString operationName(SyncOperation operation);
    static QString typeLabel(const sync::SyncTask &task);
    static QString taskTypeLabel(SyncTaskType type);
    static QString dataTypeLabel(sync::DataType type);
    // "更新于 5分钟前 · 创建于 今天 09:30"; 今天 and 昨天 are local calendar days.
    static QString formatTime(const QDateTime &createdAt, const QDateTime &updatedAt,
                              const std::optional<QDateTime> &completedAt, const QDateTime &now);
    static QString relativeTime(qint64 seconds);
    static QString absoluteTime(const QDateTime &createdAt, const QDateTime &now);
    // "未知", "1023 B", "1.5 KB", "1.0 MB", "1.0 GB".
    static QString sizeLabel(std::optional<std::int64_t> bytes);
    static QString emptyText(int filter);
};

class SyncListPopupView : public ui::MvcView {
    Q_OBJECT
public:
    SyncListPopupView(SyncListPopupController *controller, std::function<void()> onClose, QWidget *parent = nullptr);
    SyncListPopupController *popupController() const;

    QWidget *filterBar() const { return _filterBar; }
    QWidget *body() const { return _bodyHost; }
    DesktopButton *refreshButton() const { return _refresh; }
    DesktopButton *syncNowButton() const { return _syncNow; }
    DesktopButton *reloadButton() const { return _reload; }
    DesktopButton *clearButton() const { return _clear; }
    // The task rows shown now.
    QList<QWidget *> rows() const;

protected:
    void build() override;

private:
    std::function<void()> _onClose;
    QWidget *_filterBar = nullptr;
    QWidget *_bodyHost = nullptr;
    DesktopButton *_refresh = nullptr;
    DesktopButton *_syncNow = nullptr;
    DesktopButton *_reload = nullptr;
    DesktopButton *_clear = nullptr;
    QList<QWidget *> _chips;
    QString _shownKey;
};

class SyncListPopup {
public:
    static constexpr double width = 540;
    static constexpr double height = 600;
    // Refreshes the status bar and opens the popup at the sync button.
    static void show(QWidget *context, GlobalStatusBarController *statusController);
};

} // namespace zorv
