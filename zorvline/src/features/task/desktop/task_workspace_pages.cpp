/*
 * Registers the routes of the task list and detail pages and installs the task dialogs, in one
 * call.
 */
#include "features/task/desktop/task_workspace_pages.h"

#include "features/task/desktop/detail/task_detail_page.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/task_page.h"

namespace zorv {

void installTaskWorkspacePages() {
    TaskPage::registerRoutes();
    TaskDetailPage::registerRoutes();
    installTaskDialogs();
}

} // namespace zorv
