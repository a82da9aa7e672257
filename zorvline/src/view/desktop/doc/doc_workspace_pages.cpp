/*
 * Registers the routes of the workspace entry page and the document group page in one call.
 */
#include "view/desktop/doc/doc_workspace_pages.h"

#include "view/desktop/doc/group/page/zorv_doc_group_page.h"
#include "view/desktop/workspace/desktop_workspace_entry_page.h"

namespace zorv {

void installDocWorkspacePages() {
    DesktopWorkspaceEntryPage::registerRoutes();
    ZorvDocGroupPage::registerRoutes();
}

} // namespace zorv
