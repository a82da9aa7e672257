#pragma once
// Benchmark windows on a real X server, as the program's are: an Xvfb of the benchmark's own
// (unless QT_QPA_PLATFORM names a platform), and the time at which the last frame of a widget
// has reached the server (the window's backing store flushed, then a round trip), where the
// user sees it, rather than the last paint in the process.
#include "testsupport/x_journey.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace zorv::bench {

// Started before the application: the display the benchmark's windows show on, null where
// QT_QPA_PLATFORM names a platform or no Xvfb starts (the windows then stay offscreen).
inline std::unique_ptr<test::XJourneyDisplay> startBenchXDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return {};
    auto display = std::make_unique<test::XJourneyDisplay>();
    if (!display->start())
        return {};
    qputenv("DISPLAY", display->display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return display;
}

// A round trip to the X server on the application's own connection: everything the window
// sent before, its frames too, has then been done by the server. Nothing off X.
inline void benchXRoundTrip() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *c = x11 ? x11->connection() : nullptr)
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The paints of a widget and what is inside it, and when the frame of the last of them had
// reached the X server: once the window's repaint that made it has flushed its backing store
// (the turn of the event loop after the paint), a round trip.
struct BenchFrames : QObject {
    QWidget *watched = nullptr;
    QElapsedTimer clock;
    int paints = 0;
    qint64 lastPaintNs = 0;  // when the last paint began
    qint64 lastFrameNs = 0;  // when its frame was on the server
    int paintsOnServer = 0;  // the paints whose frames have reached it
    bool pending = false;
    explicit BenchFrames(QWidget *widget) : watched(widget) {
        clock.start();
        qApp->installEventFilter(this);
    }
    ~BenchFrames() override { qApp->removeEventFilter(this); }
    // Whether every paint's frame has reached the server.
    bool allOnServer() const { return !pending && paintsOnServer == paints; }
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched && object->isWidgetType() &&
            (object == watched || watched->isAncestorOf(static_cast<QWidget *>(object)))) {
            ++paints;
            lastPaintNs = clock.nsecsElapsed();
            if (!pending) {
                pending = true;
                QMetaObject::invokeMethod(this, [this] { reached(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
    void reached() {
        const int painted = paints;
        benchXRoundTrip();
        pending = false;
        paintsOnServer = painted;
        lastFrameNs = clock.nsecsElapsed();
    }
};

} // namespace zorv::bench
