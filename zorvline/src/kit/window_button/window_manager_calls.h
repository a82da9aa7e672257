#pragma once
// The App's side of the host's "window_manager" channel that the title bar uses,
// and the window set-up that start-up runs once (a no-op on Linux: the window is
// frameless and the title bar draws its own window buttons).
#include <QCoro/QCoroTask>

namespace zorv {

struct WindowManagerCalls {
    static QCoro::Task<bool> isMaximized();
    static QCoro::Task<> maximize();
    static QCoro::Task<> unmaximize();
    static QCoro::Task<> minimize();
    static QCoro::Task<> startDragging();
    static QCoro::Task<bool> isAlwaysOnTop();
    static QCoro::Task<> setAlwaysOnTop(bool onTop);
};

// The window styling of the platform whose system title bar is hidden; nothing to do here.
QCoro::Task<> setUpMacosWindow();

} // namespace zorv
