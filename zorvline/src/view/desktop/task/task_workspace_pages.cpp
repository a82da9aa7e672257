/*
 * Registers the routes of the task page and the task detail page, then installs the task dialogs.
 */
#include "view/desktop/task/task_workspace_pages.h"

#include "view/desktop/task/detail/task_detail_page.h"
#include "view/desktop/task/dialog/task_dialogs.h"
#include "view/desktop/task/task_page.h"

namespace zorv {

void installTaskWorkspacePages() {
    TaskPage::registerRoutes();
    TaskDetailPage::registerRoutes();
    installTaskDialogs();
}

} // namespace zorv
