#pragma once
// The listeners of data changes and edit events still running: the program's exit waits for
// them before it closes the databases they read and write.
#include <memory>

namespace zorv {

// Held while one notification's listeners run.
std::shared_ptr<void> holdChangeListeners();
// Notifications whose listeners have not all ended.
int changeListenersRunning();

} // namespace zorv
