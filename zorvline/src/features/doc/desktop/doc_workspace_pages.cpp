/*
 * Registers the document routes by calling the entry page's registration first, then the group
 * page's.
 */
#include "features/doc/desktop/doc_workspace_pages.h"

#include "features/doc/desktop/group/page/zorv_doc_group_page.h"
#include "shell/workspace/desktop_workspace_entry_page.h"

namespace zorv {

void installDocWorkspacePages() {
    DesktopWorkspaceEntryPage::registerRoutes();
    ZorvDocGroupPage::registerRoutes();
}

} // namespace zorv
