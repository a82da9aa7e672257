#pragma once
#include "zorv_ui/app_host.h"

#include <QMainWindow>

namespace zorv {
class PlatformRegistry;
}

namespace zorv::host {

// Hosts the App's root view and is the plug-in registry of the native plug-ins.
class HostViewController : public QWidget, public ui::AppHost {
    Q_OBJECT
public:
    HostViewController(QMainWindow *window, PlatformRegistry &registry);
    QMainWindow *window() override { return _window; }
    void setRootView(QWidget *root) override;
    PlatformRegistry &platform() override { return _registry; }

private:
    QMainWindow *_window;
    PlatformRegistry &_registry;
};

// The one main window. Closing it is up to the App (the window manager plug-in
// can prevent it); the application quits when the last window has closed.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    // Installs the view controller and the plug-ins.
    HostViewController *awakeFromNib(PlatformRegistry &registry);

    bool preventClose = false;

Q_SIGNALS:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
};

// Registers the native plug-ins, in their fixed order.
void RegisterGeneratedPlugins(PlatformRegistry &registry);

} // namespace zorv::host
