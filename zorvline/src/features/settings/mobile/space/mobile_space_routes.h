#pragma once
// The routes of the phone space pages and their screenshot scenes.

namespace zorv {

// "/mobile/space/create", "/mobile/space/list", "/mobile/space/detail", "/mobile/space/key-detail"
// and "/mobile/space/server-config".
void installMobileSpaceRoutes();
// Screenshot mode only: the space pages over sample spaces, each 390 × 844.
void registerMobileSpaceComponents();

} // namespace zorv
