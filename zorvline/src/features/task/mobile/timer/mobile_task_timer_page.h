#pragma once
// The phone timer page of a task ("/mobile/task/detail/:taskId/timer"): the countdown on its
// first page, the task's card and item tree on its second, where items are added while the
// clock runs. Starts and stops of the countdown become event records.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace zorv {

class DesktopTextField;
class MobileKitText;
class MobileSwipePager;
class MobileTaskTimerView;
class TaskAppBar;
class TaskNodeListController;
class TaskNodeRow;
class TaskPageButton;
class TaskRecordsServiceImpl;
class TaskServiceImpl;
class ZorvTaskTimerController;

class MobileTaskTimerController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit MobileTaskTimerController(QString taskId, QObject *parent = nullptr);

    QString taskId;
    ZorvTaskTimerController *timerController = nullptr;
    TaskNodeListController *taskNodeListController = nullptr;
    std::optional<ZorvTask> task;
    int currentPage = 0;

    TaskServiceImpl &taskService();
    TaskRecordsServiceImpl &recordsService();

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    // Loads the task and hands it to the tree; a failure clears the flag, redraws and goes on.
    QCoro::Task<> refresh();
    // Records (not awaited) for this page's task.
    void onStartTimer();
    // Records for the task whose countdown was stopped (this page's task when that is unknown).
    void onStopTimer(const QString &stoppedTaskId = QString());
    void onPauseTimer();
    // The nearest whole page of the pager's position.
    void setPagerPosition(double position);

private:
    void storeEvent(const QString &taskId, const QString &type);
    TaskServiceImpl *_tasks = nullptr;
    TaskRecordsServiceImpl *_records = nullptr;
};

class MobileTaskTimerPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileTaskTimerPage(MobileTaskTimerController *controller, QWidget *parent = nullptr);
    MobileTaskTimerController *timerPageController() const;

    TaskAppBar *appBar() const { return _appBar; }
    QWidget *pageIndicator() const { return _indicator; }
    MobileSwipePager *pager() const { return _pager; }
    MobileTaskTimerView *timerView() const { return _timerView; }
    DesktopTextField *addInput() const { return _input; }
    TaskPageButton *childButton() const { return _child; }
    TaskPageButton *sendButton() const { return _send; }
    QList<TaskNodeRow *> rows() const { return _rowList; }
    QString shownText(const QString &part) const { return _texts.value(part); }
    QStringList shownTags() const { return _tags; }

    void goToPage(int index);
    QCoro::Task<> addSibling();
    QCoro::Task<> addChild();

protected:
    void build() override;

private:
    void makeFrame();
    void rebuildInfo();
    void rebuildRows();

    TaskAppBar *_appBar = nullptr;
    QWidget *_indicator = nullptr;
    QList<QWidget *> _pills;
    MobileSwipePager *_pager = nullptr;
    MobileTaskTimerView *_timerView = nullptr;
    QWidget *_infoBody = nullptr;
    QVBoxLayout *_infoBox = nullptr, *_rowsBox = nullptr;
    QWidget *_infoPage = nullptr;
    QWidget *_loadingText = nullptr;
    QWidget *_rowsHost = nullptr;
    DesktopTextField *_input = nullptr;
    TaskPageButton *_child = nullptr, *_send = nullptr;
    QHash<QString, TaskNodeRow *> _rows;
    QList<TaskNodeRow *> _rowList;
    QHash<QString, QString> _texts;
    QStringList _tags;
    bool _made = false;
};

// Registers "/mobile/task/detail/:taskId/timer".
void installMobileTaskTimerRoutes();

} // namespace zorv
