#pragma once
// The to-do popup of the status bar's task timer: open and recently completed
// tasks with quick edits, a per-task menu and a quick-create field. The actions
// write only the fields they change, over the task as stored; a failed save reloads
// the lists and shows a toast.
#include "kit/desktop/desktop_menu.h"
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zorv {

class AppBarTimerController;
class DesktopTextField;
class DesktopButton;

// What a row shows, read when the row is built.
struct TodoRowFlags {
    bool urgent = false;
    bool important = false;
    int difficulty = 1;
    QString progress = QStringLiteral("-");
    bool completed = false;
    bool runningHere = false;  // this task's countdown runs
    bool otherRunning = false; // another task's countdown runs
    static TodoRowFlags of(const ZorvTask &task, const AppBarTimerController *controller);
};

struct TodoTaskActions {
    // Each waits for its save, then reloads the lists. A failed save reloads the lists
    // and shows the error as a toast at `toastContext`; the answer is false then. A task
    // deleted elsewhere stays deleted: nothing is written, and the toast says so.
    static QCoro::Task<bool> toggleUrgency(AppBarTimerController *controller, ZorvTask task, QWidget *toastContext);
    static QCoro::Task<bool> toggleImportance(AppBarTimerController *controller, ZorvTask task, QWidget *toastContext);
    // Saves nothing when the value equals the slider's starting value (the difficulty clamped to 1..5).
    static QCoro::Task<bool> confirmDifficulty(AppBarTimerController *controller, ZorvTask task, int chosen,
                                               QWidget *toastContext);
    // The menu entry values: "edit", "mark_complete", "mark_incomplete", "start_timer",
    // "stop_timer", "copy", "delete".
    static QCoro::Task<bool> runMenuAction(AppBarTimerController *controller, ZorvTask task, QString value,
                                           QWidget *context);
    static QList<DesktopPopupMenuEntry> menuEntries(const TodoRowFlags &flags);
    // The trimmed name, difficulty 3, ten minutes; nothing for a blank name. Throws what the save throws.
    static QCoro::Task<bool> quickCreate(AppBarTimerController *controller, QString text);
    // Starts or stops the countdown with its event record.
    // The countdown of the controller's store and space (the current ones without a controller).
    static QCoro::Task<> startTimer(QString taskId, AppBarTimerController *controller = nullptr);
    static QCoro::Task<> stopTimer(QString taskId, AppBarTimerController *controller = nullptr);
};

class TodoListPopup {
public:
    static constexpr double width = 500;
    static constexpr double height = 520;
    // Reloads the lists and opens the popup next to the control.
    static void show(QWidget *context, AppBarTimerController *controller);
    // The panel's content (header, tabs, list, quick create); also used by captures.
    static QWidget *buildContent(AppBarTimerController *controller, std::function<void()> onClose);
};

} // namespace zorv
