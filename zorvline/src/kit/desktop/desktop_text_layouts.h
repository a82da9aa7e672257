#pragma once
// Watches the text layouts the kit's texts make (the text and the width each is laid out at),
// for tests of how often a view lays its texts out. Empty: nothing is watched.
#include <functional>

namespace zorv {

class DesktopText;

void setDesktopTextLayoutWatcher(std::function<void(const DesktopText *text, double width)> watcher);

} // namespace zorv
