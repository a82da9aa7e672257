#pragma once
// The routes of the phone import pages and their screenshot scenes.

namespace zorv {

// "/mobile/import/source", "/mobile/import/account/config" and "/mobile/import/progress/:taskId".
void installMobileImportRoutes();
// Screenshot mode only: the wizard's steps, the account form and the progress page, 390 × 844.
void registerMobileImportComponents();

} // namespace zorv
