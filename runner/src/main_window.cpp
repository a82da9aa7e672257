/*
 * Builds the window's content and decides whether a request to close it goes through. awakeFromNib
 * installs the controller as central widget, then registers the plug-ins; the App later hands its
 * root view to that controller. Closing is governed by preventClose, read afresh at each close
 * event.
 */
#include "main_window.h"

#include "zorvline_shared/platform_registry.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace zorv::host {

HostViewController::HostViewController(QMainWindow *window, PlatformRegistry &registry)
    : _window(window), _registry(registry) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

void HostViewController::setRootView(QWidget *root) {
    while (auto *item = layout()->takeAt(0)) {
        // takeAt passes the item to the caller, hence the delete below; the widget is separate and
        // goes only once control is back in the event loop, so code still running inside it can
        // finish.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    root->setParent(this);
    layout()->addWidget(root);
    root->show();
}

MainWindow::MainWindow() { setObjectName(QStringLiteral("MainWindow")); }

HostViewController *MainWindow::awakeFromNib(PlatformRegistry &registry) {
    // Taken before and restored after setCentralWidget, so installing the controller leaves the
    // window's size and position as they were.
    const QRect frame = geometry();
    auto *controller = new HostViewController(this, registry);
    setCentralWidget(controller);
    setGeometry(frame);
    // Comes before the registration, so that a plug-in already finds the window as host.
    registry.setHost(this);
    RegisterGeneratedPlugins(registry);
    return controller;
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // An ignored event keeps the window open; whoever listens to closeRequested then decides what
    // happens.
    if (preventClose) {
        event->ignore();
        Q_EMIT closeRequested();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace zorv::host
