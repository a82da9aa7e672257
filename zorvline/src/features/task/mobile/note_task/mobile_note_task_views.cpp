/*
 * Assigns lambdas to three slots, so that code calling a slot needs none of the widget classes
 * behind it. The two builders return a new widget under the given parent, while the sheet slot
 * bridges from a coroutine to a plain callback through runCreateSheet().
 */
#include "features/task/mobile/note_task/mobile_note_task_views.h"

#include "features/note/mobile/mobile_note_task_slots.h"
#include "features/task/mobile/note_task/create_task_sheet.h"
#include "features/task/mobile/note_task/task_list_view_with_segmented_control.h"
#include "features/task/mobile/note_task/task_time_view.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/mobile/task_list_controller.h"
#include "features/task/mobile/timer/mobile_task_timer_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace zorv {

namespace {

// The parameters are taken by value so that the coroutine frame owns them while the sheet is open.
QCoro::Task<> runCreateSheet(QPointer<QWidget> host, TaskServiceImpl *service, std::function<void(bool)> done) {
    bool created = false;
    std::exception_ptr failure;
    try {
        created = co_await showCreateTaskSheet(host, service);
    } catch (...) {
        failure = std::current_exception();
    }
    // The callback runs before the rethrow, so a caller waiting on it hears false even when the
    // sheet failed. It may be empty.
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
