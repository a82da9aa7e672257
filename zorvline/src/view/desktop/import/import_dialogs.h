#pragma once
// Fills the menu bar's slots of the import and export dialogs.
namespace zorv {

void installImportDialogs();

} // namespace zorv
