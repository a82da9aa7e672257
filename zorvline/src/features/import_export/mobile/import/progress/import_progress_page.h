#pragma once
// The phone page that follows a batch import ("/mobile/import/progress/:taskId"): the progress,
// the log, the state with the elapsed time, the counts, one toast at the end and "完成" once the
// import has ended. Closing the page does not stop the import.
#include "features/import_export/desktop/import/progress/desktop_import_progress_page.h"
#include "zorv_ui/mvc_view.h"

#include <QList>
#include <QString>

#include <memory>

namespace zorv {

class DesktopButton;
class ImportLogList;
class ImportProgressBar;
class MobileKitText;
struct RouteState;

class ImportProgressController : public DesktopImportProgressController {
    Q_OBJECT
public:
    using DesktopImportProgressController::DesktopImportProgressController;
    // The elapsed text of the held task: "59秒", "1分钟1秒", "1小时0分钟".
    QString elapsedText() const { return formatDuration(shownElapsed()); }
};

class ImportProgressPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ImportProgressPage(ImportProgressController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    ImportProgressController *progress() const;

    // What tests and benchmarks read.
    // No import to follow: "导入任务不存在" and the way back.
    bool isTaskMissing() const;
    QString percentText() const;
    QString countsText() const;
    QString statusTitle() const;
    QString elapsedText() const;
    bool isSpinnerShown() const;
    bool isLogShown() const;
    bool isEmptyLogShown() const;
    QString logToggleIcon() const;
    QList<int> figures() const; // imported, failed
    DesktopButton *barFinish() const { return _barFinish; }
    DesktopButton *bodyFinish() const { return _finish; }
    ImportLogList *logList() const { return _log; }

protected:
    void build() override;

private:
    void buildBody();
    QWidget *_waiting = nullptr;
    QWidget *_scroll = nullptr;
    MobileKitText *_percent = nullptr;
    ImportProgressBar *_bar = nullptr;
    MobileKitText *_counts = nullptr;
    DesktopButton *_chevron = nullptr;
    QWidget *_divider = nullptr;
    ImportLogList *_log = nullptr;
    QWidget *_emptyLog = nullptr;
    QWidget *_logBox = nullptr;
    QWidget *_statusIconHost = nullptr;
    MobileKitText *_statusTitle = nullptr;
    MobileKitText *_elapsed = nullptr;
    QWidget *_spinner = nullptr;
    QList<MobileKitText *> _figures;
    DesktopButton *_finish = nullptr;
    DesktopButton *_barFinish = nullptr;
    QString _shownIcon;
};

} // namespace zorv
