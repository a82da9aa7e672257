/*
 * Lets the App drive the main window through the "window_manager" channel and tells it what
 * happens to that window. Calls go through a method table to small handlers, which reach the
 * window through one shared guard that throws "no_window" once the window is destroyed. In the
 * other direction, the window's close signal and an event filter on its state become "onEvent"
 * calls on the App's channel. Those events come from the window itself, so a change made by the
 * user is reported the same way as one the App asked for.
 */
#include "main_window.h"
#include "plugins/plugins.h"

#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace zorv::host {
namespace {
// Null when the host is not a MainWindow. Registration still succeeds then: no events are
// connected, and methods that need the window fail with "no_window".
MainWindow *windowOf(const PluginRegistrar &r) { return qobject_cast<MainWindow *>(r.host); }
QCoro::Task<Json> done() { co_return Json(); }
// Wraps a result already at hand as a finished task, for the handlers that answer a question.
QCoro::Task<Json> value(Json v) { co_return v; }

// Owns copies of the channel and the arguments, as it can outlast the function that started it. A
// listener's exception is swallowed, because the sender does not wait for the outcome.
QCoro::Task<> deliver(PlatformRegistry *registry, QString channel, Json args) {
    try {
        co_await registry->invoke(channel, QStringLiteral("onEvent"), std::move(args));
    } catch (...) {
    }
}

// Sends the window's events to the App's "window_manager_events" channel, when it listens.
void sendEvent(PlatformRegistry *registry, const QString &name) {
    const QString channel = QStringLiteral("window_manager_events");
    // The App may not have registered its channel yet; events sent before that are lost, not kept.
    if (!registry || !registry->hasChannel(channel))
        return;
    Json args = Json::object();
    args["eventName"] = name.toStdString();
    deliver(registry, channel, std::move(args));
}

// Turns window state changes into maximise, unmaximise, minimise and restore events.
class WindowStateWatcher : public QObject {
public:
    // The window is the parent, so it deletes the watcher and no one else needs to hold it.
    WindowStateWatcher(MainWindow *window, PlatformRegistry *registry) : QObject(window), _registry(registry) {
        // The starting state is the base for the first comparison; a window already maximised then
        // causes no false "maximize".
        _state = window->windowState();
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates now = static_cast<QWidget *>(watched)->windowState();
            // The two flags are compared separately. When a maximised window is minimised and
            // keeps its maximised flag, only "minimize" is sent, and "restore" when it comes back.
            // A switch to full screen that changes neither flag sends nothing.
            const bool wasMax = _state & Qt::WindowMaximized, isMax = now & Qt::WindowMaximized;
            const bool wasMin = _state & Qt::WindowMinimized, isMin = now & Qt::WindowMinimized;
            if (isMax != wasMax)
                sendEvent(_registry, isMax ? QStringLiteral("maximize") : QStringLiteral("unmaximize"));
            if (isMin != wasMin)
                sendEvent(_registry, isMin ? QStringLiteral("minimize") : QStringLiteral("restore"));
            // Without this, later changes would be compared with the state at start and be
            // repeated or missed.
            _state = now;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    PlatformRegistry *_registry;
    Qt::WindowStates _state;
};
} // namespace

// Window options, show, hide, focus, prevent close and close events.
void WindowManagerPlugin::registerWith(const PluginRegistrar &r) {
    // Becomes null by itself when the window is destroyed, while the handlers holding it may live
    // on in the registry.
    QPointer<MainWindow> w = windowOf(r);
    auto guard = [w]() -> MainWindow * {
        if (!w)
            throw PlatformError(QStringLiteral("no_window"), QStringLiteral("The main window is gone"));
        return w.data();
    };
    if (w) {
        PlatformRegistry *registry = r.registry;
        // The window is also the context object, so the connection ends with it.
        QObject::connect(w.data(), &MainWindow::closeRequested, w.data(),
                         [registry] { sendEvent(registry, QStringLiteral("close")); });
        new WindowStateWatcher(w.data(), registry);
    }
    MethodTable table;
    table.on(QStringLiteral("waitUntilReadyToShow"), [](const Json &) { return done(); })
        .on(QStringLiteral("setTitleBarStyle"),
            [guard](const Json &a) {
                // The App draws its own title bar when the platform's is hidden.
                const bool hidden = a.value("style", "normal") == "hidden";
                auto *win = guard();
                // Read first, because changing a window flag hides the window; one that was hidden
                // before must stay hidden.
                const bool visible = win->isVisible();
                win->setWindowFlag(Qt::FramelessWindowHint, hidden);
                if (visible)
                    win->show();
                return done();
            })
        .on(QStringLiteral("restore"),
            [guard](const Json &) {
                auto *win = guard();
                // Clears all three states at once, so a maximised window also returns to its
                // normal size. Unlike "unmaximize", this does not show a hidden window.
                win->setWindowState(win->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
                return done();
            })
        .on(QStringLiteral("setSize"),
            [guard](const Json &a) {
                // Each missing side gets its own default: a width of 1200 alone gives 1200 by 600.
                // A minimum size set earlier still holds.
                guard()->resize(a.value("width", 800), a.value("height", 600));
                return done();
            })
        .on(QStringLiteral("setMinimumSize"),
            [guard](const Json &a) {
                guard()->setMinimumSize(a.value("width", 0), a.value("height", 0));
                return done();
            })
        .on(QStringLiteral("center"),
            [guard](const Json &) {
                auto *win = guard();
                if (QScreen *s = win->screen() ? win->screen() : QGuiApplication::primaryScreen()) {
                    // The frame's rectangle includes the title bar and borders, and move() places
                    // the frame's corner, so both agree. On a free area of 1920 by 1040 at 0,0, a
                    // frame of 800 by 600 goes to 560,220.
                    QRect g = win->frameGeometry();
                    g.moveCenter(s->availableGeometry().center());
                    win->move(g.topLeft());
                }
                return done();
            })
        .on(QStringLiteral("setBackgroundColor"),
            [guard](const Json &a) {
                // A see-through window needs a compositor; only opaque colours change the palette.
                const quint32 argb = a.value("argb", 0xFFFFFFFFu);
                // The top byte is the alpha: 0xFF102030 is applied, 0x80102030 is ignored without
                // an error. The window is asked for only in the first case.
                if ((argb >> 24) == 0xFF) {
                    auto *win = guard();
                    QPalette p = win->palette();
                    p.setColor(QPalette::Window, QColor::fromRgba(argb));
                    win->setPalette(p);
                }
                return done();
            })
        .on(QStringLiteral("setTitle"),
            [guard](const Json &a) {
                guard()->setWindowTitle(a.value("title", QString()));
                return done();
            })
        .on(QStringLiteral("setMovable"), [](const Json &) { return done(); })
        .on(QStringLiteral("show"),
            [guard](const Json &) {
                auto *win = guard();
                // A minimised window still counts as visible, so show() alone would not bring it
                // back. showNormal() also drops a maximised state.
                if (win->isMinimized())
                    win->showNormal();
                else
                    win->show();
                return done();
            })
        .on(QStringLiteral("hide"),
            [guard](const Json &) {
                guard()->hide();
                return done();
            })
        .on(QStringLiteral("focus"),
            [guard](const Json &) {
                auto *win = guard();
                // raise() changes only the stacking order; activateWindow() asks for the keyboard
                // focus, which the window system may refuse.
                win->raise();
                win->activateWindow();
                return done();
            })
        .on(QStringLiteral("isVisible"), [guard](const Json &) { return value(guard()->isVisible()); })
        .on(QStringLiteral("isMinimized"), [guard](const Json &) { return value(guard()->isMinimized()); })
        .on(QStringLiteral("isMaximized"), [guard](const Json &) { return value(guard()->isMaximized()); })
        .on(QStringLiteral("maximize"),
            [guard](const Json &) {
                // No event is sent from here; the state watcher sees the change and reports it.
                guard()->showMaximized();
                return done();
            })
        .on(QStringLiteral("unmaximize"),
            [guard](const Json &) {
                // Also ends a minimised or full-screen state, and shows the window if it was
                // hidden.
                guard()->showNormal();
                return done();
            })
        .on(QStringLiteral("minimize"),
            [guard](const Json &) {
                guard()->showMinimized();
                return done();
            })
        .on(QStringLiteral("startDragging"),
            [guard](const Json &) {
                // The compositor moves the frameless window while the button is held.
                if (QWindow *handle = guard()->windowHandle())
                    handle->startSystemMove();
                // Answers even if no move began, as with a window that has no native handle yet.
                return done();
            })
        .on(QStringLiteral("isAlwaysOnTop"),
            [guard](const Json &) { return value(bool(guard()->windowFlags() & Qt::WindowStaysOnTopHint)); })
        .on(QStringLiteral("setAlwaysOnTop"),
            [guard](const Json &a) {
                auto *win = guard();
                const bool onTop = a.value("isAlwaysOnTop", false);
                // Setting the flag to the value it already has is skipped, which spares the window
                // a needless hide and show.
                if (bool(win->windowFlags() & Qt::WindowStaysOnTopHint) != onTop) {
                    // Changing a flag hides the window; show it again where it was.
                    const bool visible = win->isVisible();
                    win->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
                    if (visible)
                        win->show();
                }
                return done();
            })
        .on(QStringLiteral("setPreventClose"),
            [guard](const Json &a) {
                guard()->preventClose = a.value("preventClose", false);
                return done();
            })
        .on(QStringLiteral("destroy"),
            [guard](const Json &) {
                auto *win = guard();
                // Must come before the close, which would otherwise be held back like any other.
                win->preventClose = false;
                // Closes on a later turn of the event loop, so this call can answer first. With
                // the window as context, the timer does nothing if the window is gone by then.
                QTimer::singleShot(0, win, [win] { win->close(); });
                return done();
            });
    r.registry->registerChannel(QStringLiteral("window_manager"), table.handler(QStringLiteral("window_manager")));
}

} // namespace zorv::host
