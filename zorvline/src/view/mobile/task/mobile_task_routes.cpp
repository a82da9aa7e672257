/*
 * Registers the routes of the task detail, progress and timer pages, and hands the detail page the
 * function that opens the edit page.
 */
#include "view/mobile/task/mobile_task_routes.h"

#include "view/mobile/task/detail/mobile_task_detail_page.h"
#include "view/mobile/task/detail/mobile_task_progress_page.h"
#include "view/mobile/task/edit/mobile_task_edit_page.h"
#include "view/mobile/task/timer/mobile_task_timer_page.h"

namespace zorv {

void installMobileTaskRoutes() {
    installMobileTaskDetailRoutes();
    installMobileTaskProgressRoutes();
    installMobileTaskTimerRoutes();
    MobileTaskDetailPage::editOpener() = openMobileTaskEditPage;
}

} // namespace zorv
