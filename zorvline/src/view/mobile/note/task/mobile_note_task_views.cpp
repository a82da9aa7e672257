/*
 * Plugs the task list, the task timer and the creation sheet into the hooks of the phone notes
 * page. The two builders return widgets directly, while the sheet runs as a coroutine whose
 * outcome comes back through a callback.
 */
#include "view/mobile/note/task/mobile_note_task_views.h"

#include "view/mobile/note/mobile_note_task_slots.h"
#include "view/mobile/note/task/create_task_sheet.h"
#include "view/mobile/note/task/task_list_view_with_segmented_control.h"
#include "view/mobile/note/task/task_time_view.h"
#include "view/desktop/task/timer/zorv_task_timer_controller.h"
#include "view/mobile/task/task_list_controller.h"
#include "view/mobile/task/timer/mobile_task_timer_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace zorv {

namespace {

// The arguments are taken by value because the coroutine frame must keep them while the sheet is
// open; `service` stays a raw pointer.
QCoro::Task<> runCreateSheet(QPointer<QWidget> host, TaskServiceImpl *service, std::function<void(bool)> done) {
    bool created = false;
    std::exception_ptr failure;
    try {
        created = co_await showCreateTaskSheet(host, service);
    } catch (...) {
        // Held back until `done` has run, so a failure reports false to the callback before the
        // exception goes on to the awaiting side.
        failure = std::current_exception();
    }
    if (done)
        done(created);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void installMobileNoteTaskViews() {
    mobileNoteTaskListBuilder = [](TaskListController *list, MobileTaskController *tasks, QWidget *parent) -> QWidget * {
        return new TaskListViewWithSegmentedControl(list, tasks, parent);
    };
    mobileNoteTaskTimerBuilder = [](MobileTaskController *tasks, QWidget *parent) -> QWidget * {
        return new TaskTimeView(tasks, parent);
    };
    showMobileNoteCreateTaskSheet = [](QWidget *host, TaskServiceImpl *service, std::function<void(bool)> done) {
        fireAndForget(runCreateSheet(host, service, std::move(done)));
    };
}

} // namespace zorv
