#pragma once

namespace zorv {

// Fills the phone shell's 文档 slot and installs the builders of the "/mobile/doc" routes.
void installMobileDocRoutes();

} // namespace zorv
