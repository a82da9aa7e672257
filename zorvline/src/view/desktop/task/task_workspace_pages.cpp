#include "view/desktop/task/task_workspace_pages.h"

#include "view/desktop/task/dialog/task_dialogs.h"
#include "view/desktop/task/task_page.h"

namespace zorv {

void installTaskWorkspacePages() {
    TaskPage::registerRoutes();
    installTaskDialogs();
}

} // namespace zorv
