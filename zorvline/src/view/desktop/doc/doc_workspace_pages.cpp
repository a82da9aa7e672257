#include "view/desktop/doc/doc_workspace_pages.h"

#include "view/desktop/workspace/desktop_workspace_entry_page.h"

namespace zorv {

void installDocWorkspacePages() { DesktopWorkspaceEntryPage::registerRoutes(); }

} // namespace zorv
