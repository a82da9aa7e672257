#pragma once
// What the host executable gives the App: its main window, a place for the
// App's root view, and the platform channels of its native plug-ins.
class QWidget;
class QMainWindow;

namespace zorv {
class PlatformRegistry;
}

namespace zorv::ui {

class AppHost {
public:
    virtual ~AppHost() = default;
    virtual QMainWindow *window() = 0;
    // Installs the App's root view; the host owns it from then on.
    virtual void setRootView(QWidget *root) = 0;
    virtual PlatformRegistry &platform() = 0;
};

} // namespace zorv::ui
