#pragma once

namespace zorv {

// The builders of the phone's employee routes: the list, creation, the detail page and the
// pages that edit one of its skills or MCP servers, and the model configuration page.
void installMobileEmployeeRoutes();

} // namespace zorv
