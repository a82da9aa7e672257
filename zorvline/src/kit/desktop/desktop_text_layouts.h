#pragma once
// Watches the text layouts the kit's texts make (the text and the width each is laid out at),
// for tests of how often a view lays its texts out. Empty: nothing is watched.
#include <QtGlobal>

#include <functional>

namespace zorv {

class DesktopText;

void setDesktopTextLayoutWatcher(std::function<void(const DesktopText *text, double width)> watcher);

// The texts shaped so far by the kit's texts to lay them out: each layout's lines and the widths
// measured before or for it (a text's start, the ellipsis, the part before a cut).
quint64 desktopTextMeasures();

} // namespace zorv
