#pragma once
// The routes of the phone project pages and their screenshot scenes.

namespace zorv {

// "/mobile/project/list", "/mobile/project/create" and "/mobile/project/detail".
void installMobileProjectRoutes();
// Screenshot mode only: the project pages over the current space's projects, 390 × 844.
void registerMobileProjectComponents();

} // namespace zorv
