#pragma once
// The phone sync queue ("/mobile/sync/list"): the current space's tasks by status filter (the
// 50 most recently updated), one row per task keyed by its id, the running rows polled every
// 500 ms until their tasks end (one query for all of them per tick), the row and page action
// sheets, and "立即同步" / "重新下载".
// A space without a sync server shows "未配置同步服务" and no actions.
#include "features/sync/service/entity/sync_task.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace zorv {

class DesktopButton;
class MobileKitText;
class MobileTouchScroll;
class SyncListPopupController;
class MobileSyncListPage;
class MobileSyncTaskRow;
class SyncServiceImpl;
struct MobileActionSheetItem;
struct RouteState;

// Polls the tasks of the running rows every 500 ms while any is listed: one query per tick for
// all of them, a row redrawn only when what it shows changed. Ticks skip while the page is
// hidden or the previous answer has not come.
class MobileSyncPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 500;
    explicit MobileSyncPoller(MobileSyncListPage *page);
    void watch(MobileSyncTaskRow *row);
    void forget(MobileSyncTaskRow *row);
    bool watches(const MobileSyncTaskRow *row) const;
    const QTimer &timer() const { return _timer; }
    // One tick now, as the timer does.
    QCoro::Task<> poll();

private:
    MobileSyncListPage *_page;
    QTimer _timer;
    QList<QPointer<MobileSyncTaskRow>> _rows;
    bool _polling = false;
};

// One task of the queue: status icon (turning while running), title, kind, targets, times,
// error and progress, and the "更多" button of its action sheet.
class MobileSyncTaskRow : public QWidget {
    Q_OBJECT
public:
    MobileSyncTaskRow(sync::SyncTask task, SyncListPopupController *controller, MobileSyncPoller *poller,
                      QWidget *parent = nullptr);
    ~MobileSyncTaskRow() override;

    const sync::SyncTask &task() const { return _task; }
    // A task of the same id from a reload: taken unless only fresher polling state differs.
    void setTask(const sync::SyncTask &task);
    // The state a poll read: the row is redrawn only when what it shows changed.
    void takePolled(const sync::SyncTask &task);
    bool isPolling() const;
    const QTimer &pollTimer() const;
    int pollCount() const { return _polls; }

    // What the row shows.
    QString title() const;
    QString kindLine() const;
    QString timeLine() const;
    QStringList chips() const;
    QString targetCount() const;
    std::optional<QString> error() const;
    std::optional<int> progressShown() const;
    double iconTurn() const; // radians of the status icon's turn
    QWidget *moreButton() const { return _more; }
    QWidget *chip(int index) const;
    // The entries of the row's action sheet, in order.
    QList<MobileActionSheetItem> sheetItems();

    // The clock of the time line; tests put their own.
    static std::function<QDateTime()> &clock();
    // Opens a sheet, a confirmation and the file info; tests replace them.
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &sheetOpener();
    static std::function<QCoro::Task<bool>(QWidget *, QString title, QString message)> &confirm();
    static QCoro::Task<> showFileInfoDialog(QWidget *context, SyncListPopupController *controller, QString uuid);

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class MobileSyncPoller;
    void rebuild();
    void updatePolling();
    sync::SyncTask _task;
    QPointer<SyncListPopupController> _controller;
    QPointer<MobileSyncPoller> _poller;
    int _polls = 0;
    QWidget *_icon = nullptr;
    QVariantAnimation *_turn = nullptr;
    QWidget *_content = nullptr;
    QWidget *_more = nullptr;
    QPointer<QWidget> _progressBar;
    QList<QWidget *> _chips;
};

class MobileSyncListPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSyncListPage(SyncListPopupController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    SyncListPopupController *listController() const;

    // "notice", "loading", "empty" or "list".
    QString bodyState() const { return _state; }
    QString emptyHint() const;
    MobileSyncTaskRow *row(const QString &taskId) const { return _rows.value(taskId); }
    // The rows shown, top to bottom.
    QList<MobileSyncTaskRow *> rows() const;
    QWidget *filterBar() const { return _filterBar; }
    QWidget *chip(const QString &label) const;
    QWidget *footer() const { return _footer; }
    QWidget *moreButton() const { return _more; }
    DesktopButton *footerButton(const QString &label) const;
    MobileTouchScroll *pull() const { return _pull; }
    MobileSyncPoller *poller() const { return _poller; }
    QList<MobileActionSheetItem> globalSheetItems();

protected:
    void build() override;

private:
    void syncRows();
    QWidget *_filterBar = nullptr;
    QWidget *_footer = nullptr;
    QWidget *_more = nullptr;
    QWidget *_bodyHost = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    MobileTouchScroll *_pull = nullptr;
    MobileKitText *_message = nullptr;
    QWidget *_notice = nullptr;
    MobileSyncPoller *_poller = nullptr;
    QHash<QString, MobileSyncTaskRow *> _rows;
    QHash<QString, QWidget *> _chips;
    QString _state;
};

// "/mobile/sync/list".
void installMobileSyncListRoutes();
// Screenshot mode only: "mobile_sync_list", the current space's queue at 390 × 844.
void registerMobileSyncListComponents();

} // namespace zorv
