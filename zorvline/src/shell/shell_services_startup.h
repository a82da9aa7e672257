#pragma once

namespace zorv {

// Fills the start-up slots of the upgrade steps and the version check, and the
// current-user slots of the services from the account service.
void installShellServiceStartupHooks();

} // namespace zorv
