#pragma once
// Fills the menu bar's slots of the import and export dialogs and builds the pages of
// "/desktop/import" and "/desktop/import/progress/:taskId".
namespace zorv {

void installImportDialogs();

} // namespace zorv
