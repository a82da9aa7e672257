#pragma once
// Keeps the screen from blanking while something needs it (a playing video): the desktop's
// screen saver is asked to hold off through the freedesktop ScreenSaver interface on the
// session bus, once for all holders; the last release lets it go. Without a session bus, or
// without such a service, nothing happens.
#include <QString>

namespace zorv {

class ScreenKeepAwake {
public:
    static void acquire();
    static void release();
    // Holders now, and whether the screen saver granted the hold (its cookie is kept).
    static int holders();
    static bool isInhibited();
};

} // namespace zorv
