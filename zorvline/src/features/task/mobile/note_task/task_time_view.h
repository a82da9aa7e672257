#pragma once
// The notes tab's task segment while a countdown runs: the running task's countdown on the
// first page, its name and item tree on the second, where items are ticked and added. The
// running task is read from "taskTimer.taskId" and "taskTimer.isRunning", followed on every
// change of a "taskTimer." key and once a second, whoever changed them.
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace zorv {

class DesktopTextField;
class MobileKitText;
class MobileSwipePager;
class MobileTaskController;
class MobileTaskTimerView;
class TaskNodeListController;
class TaskNodeRow;
class TaskPageButton;
class ZorvTaskTimerController;

class TaskTimeView : public QWidget {
    Q_OBJECT
public:
    explicit TaskTimeView(MobileTaskController *tasks, QWidget *parent = nullptr);
    ~TaskTimeView() override;

    // Brings the shown task in line with the countdown's keys.
    QCoro::Task<> checkTimerState();
    // One task query at a time; a second call while one runs returns at once.
    QCoro::Task<> loadTimerTask(QString taskId);
    // Adds the typed item after the selected one, or as its last child.
    QCoro::Task<> addItem(bool asChild);
    QCoro::Task<> pullToRefresh();

    // ---- state and parts, for tests
    std::optional<QString> timerTaskId() const { return _timerTaskId; }
    bool isTimerRunning() const { return _isTimerRunning; }
    const std::optional<ZorvTask> &timerTask() const { return _timerTask; }
    ZorvTaskTimerController *timerController() const;
    TaskNodeListController *taskNodeListController() const { return _taskNodeListController; }
    bool showsSpinner() const;
    MobileSwipePager *pager() const { return _pager; }
    MobileTaskTimerView *timerView() const;
    QWidget *taskCard() const { return _taskCard; }
    QString taskName() const;
    // "3 项" or "暂无任务项".
    QString itemsHeader() const;
    QList<TaskNodeRow *> rows() const { return _rowList; }
    DesktopTextField *addInput() const { return _input; }
    TaskPageButton *childButton() const { return _child; }
    TaskPageButton *sendButton() const { return _send; }

private:
    void makePages();
    void redraw();
    void rebuildTimerPage();
    void rebuildItemPage();
    void recordEvent(const QString &taskId, const QString &type);
    static std::optional<QString> storedTaskId();
    static bool storedRunning();

    QPointer<MobileTaskController> _tasks;
    Subscription _configSubscription;
    QTimer *_tick = nullptr;
    std::optional<QString> _timerTaskId;
    bool _isTimerRunning = false;
    std::optional<ZorvTask> _timerTask;
    QPointer<ZorvTaskTimerController> _timerController;
    TaskNodeListController *_taskNodeListController = nullptr;
    bool _isLoadingTask = false;

    QWidget *_spinner = nullptr;
    MobileSwipePager *_pager = nullptr;
    QScrollArea *_timerScroll = nullptr;
    QPointer<MobileTaskTimerView> _timerView;
    QString _timerViewKey;
    QWidget *_itemPage = nullptr;
    QWidget *_loadingText = nullptr;
    QScrollArea *_itemScroll = nullptr;
    QWidget *_itemBody = nullptr;
    QWidget *_taskCard = nullptr;
    MobileKitText *_taskNameText = nullptr;
    MobileKitText *_headerCount = nullptr;
    QWidget *_headerFilled = nullptr;
    MobileKitText *_headerEmpty = nullptr;
    QWidget *_rowsHost = nullptr;
    QVBoxLayout *_rowsBox = nullptr;
    QHash<QString, TaskNodeRow *> _rows;
    QList<TaskNodeRow *> _rowList;
    QWidget *_bottomBar = nullptr;
    DesktopTextField *_input = nullptr;
    TaskPageButton *_child = nullptr;
    TaskPageButton *_send = nullptr;
};

} // namespace zorv
