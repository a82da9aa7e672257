#pragma once
// Real X input for tests on a display: the pointer and keys moved by xdotool, and waiting for
// the events to arrive.
#include "widgets/editor_fixtures.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>
#include <QWindow>

namespace zorv::richtext::test {

struct XInput {
    static bool available() {
        return QGuiApplication::platformName() == QLatin1String("xcb") &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }
    static void run(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }
    // xdotool's --sync waits for the pointer to move, so a move to where it already is would
    // wait for its own time-out (15 s): the pointer steps aside first.
    static void moveTo(QPoint global) {
        if (QCursor::pos() == global)
            run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x() + 1), QString::number(global.y())});
        run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()), QString::number(global.y())});
    }
    static void down(int button = 1) { run({QStringLiteral("mousedown"), QString::number(button)}); }
    static void up(int button = 1) { run({QStringLiteral("mouseup"), QString::number(button)}); }
    static void click(int button = 1) { run({QStringLiteral("click"), QString::number(button)}); }
    // Button 4 scrolls up, 5 down.
    static void wheelDown(int steps = 1) {
        run({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(steps), QStringLiteral("5")});
    }
    static void key(const QString &keys) { run({QStringLiteral("key"), keys}); }
    static void focusWindow(quint64 windowId) {
        run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(windowId)});
    }
    // Runs the event loop until the condition holds; false after the time-out.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 4000) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }
    // Lets the events that are under way arrive.
    static void settle(int ms = 120) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
    }
};

// Shows the harness's window at the screen's corner with the keyboard's focus in the editor.
inline void showEditorForInput(EditorHarness &harness) {
    harness.window->move(0, 0);
    ASSERT_TRUE(XInput::waitUntil([&] { return harness.window->windowHandle() && harness.window->windowHandle()->isExposed(); }));
    XInput::focusWindow(harness.window->winId());
    ASSERT_TRUE(XInput::waitUntil([&] { return harness.window->isActiveWindow(); }));
    harness.editor->setFocus(Qt::OtherFocusReason);
    harness.pump();
}

} // namespace zorv::richtext::test
