#pragma once
// Puts the employee screens into the AI team page: the sidebar's employee section and the
// employees tab.
namespace zorv {

void installEmployeeTabSlots();

} // namespace zorv
