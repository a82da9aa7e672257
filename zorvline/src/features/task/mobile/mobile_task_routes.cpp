/*
 * Registers the detail, progress and timer routes, then stores openMobileTaskEditPage in the
 * detail page's static edit opener, which makes the editor reachable without a route here.
 */
#include "features/task/mobile/mobile_task_routes.h"

#include "features/task/mobile/detail/mobile_task_detail_page.h"
#include "features/task/mobile/detail/mobile_task_progress_page.h"
#include "features/task/mobile/edit/mobile_task_edit_page.h"
#include "features/task/mobile/timer/mobile_task_timer_page.h"

namespace zorv {

void installMobileTaskRoutes() {
    installMobileTaskDetailRoutes();
    installMobileTaskProgressRoutes();
    installMobileTaskTimerRoutes();
    MobileTaskDetailPage::editOpener() = openMobileTaskEditPage;
}

} // namespace zorv
