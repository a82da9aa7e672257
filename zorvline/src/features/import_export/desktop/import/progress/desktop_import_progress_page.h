#pragma once
// The page that follows a batch import to its end ("/desktop/import/progress/:taskId"):
// progress, status with the elapsed time, counts and the log, and "完成" once it ended.
#include "features/import_export/service/import/import_task.h"
#include "parts/import/widgets/import_widgets.h"
#include "zorv_ui/mvc_view.h"

#include <QTimer>

#include <memory>

namespace zorv {

class DesktopButton;
class DesktopText;

// A status's icon name and title ("loader-circle", "准备中..." … "circle-x", "已取消").
struct ImportStatusLook {
    const char *icon;
    const char *title;
};
ImportStatusLook importStatusLook(ImportStatus status);
// A log entry as a row of the log list: its message in its level's colour after its icon.
ImportLogList::Row importProgressLogRow(const ImportLog &log, const DesktopTheme &theme);

class DesktopImportProgressController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit DesktopImportProgressController(QString taskId, bool showLogs = true, QObject *parent = nullptr);
    ~DesktopImportProgressController() override;

    QString taskId;
    std::shared_ptr<const ImportTask> task;
    bool showLogs = true;

    bool isCompleted() const;
    bool isImporting() const;
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    void toggleLogs();
    void finish();

    // "已耗时：1小时2分钟", "已耗时：1分钟15秒", "已耗时：59秒".
    static QString formatElapsedTime(std::chrono::microseconds elapsed);
    // "1小时2分钟", "1分钟15秒", "59秒": whole parts, cut toward zero.
    static QString formatDuration(std::chrono::microseconds elapsed);
    // The elapsed time shown: the task's, counted on from its start while it runs.
    std::chrono::microseconds shownElapsed() const;

private:
    void startMonitoring();
    void stopMonitoring();
    void updateTask();
    std::unique_ptr<QTimer> _timer;
    ui::ChangeNotifier::ListenerId _subscription = 0;
    bool _subscribed = false;
};

class DesktopImportProgressPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit DesktopImportProgressPage(DesktopImportProgressController *controller, QWidget *parent = nullptr);
    DesktopImportProgressController *progressController() const;
    ImportLogList *logList() const { return _log; }
    int cardBuildCount() const { return _cardBuilds; }
    // Shown while there is no import to follow: "导入任务不存在" and the way back.
    QWidget *missingState() const { return _missing; }

protected:
    void build() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildCard();
    QWidget *_card = nullptr;
    QWidget *_cardHost = nullptr;
    QWidget *_missing = nullptr;
    // Parts updated in place on every snapshot (the log's rows are read, not rebuilt).
    DesktopText *_badge = nullptr;
    ImportProgressBar *_bar = nullptr;
    DesktopText *_counts = nullptr;
    DesktopText *_statusTitle = nullptr;
    DesktopText *_elapsed = nullptr;
    QWidget *_statusIconHost = nullptr;
    QWidget *_spinner = nullptr;
    QList<DesktopText *> _figures;
    QWidget *_logBox = nullptr;
    ImportLogList *_log = nullptr;
    QWidget *_emptyLog = nullptr;
    QWidget *_divider = nullptr;
    DesktopButton *_chevron = nullptr;
    DesktopButton *_finish = nullptr;
    QString _shownStatusIcon;
    int _cardBuilds = 0;
};

} // namespace zorv
