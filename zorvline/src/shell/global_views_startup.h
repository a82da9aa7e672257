#pragma once
// Fills the slots through which the rest of the program opens the global
// search, the tag link dialog and tag management.

namespace zorv {

void installGlobalViews();

} // namespace zorv
