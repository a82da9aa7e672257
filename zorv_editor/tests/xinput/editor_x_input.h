#pragma once
// Real X input for the editor view's tests: the pointer and keys moved by xdotool, waits for
// the events to arrive, and the editor's clock moved by the test between them.
#include "edit_widget_fixtures.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

namespace editortest {

struct EditorXInput {
    static bool available() {
        return QGuiApplication::platformName() == QLatin1String("xcb") &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }
    static void run(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }
    // xdotool's --sync waits for the pointer to move, so a move to where it already is would
    // wait for its own time-out.
    static void moveTo(QPoint global) {
        if (QCursor::pos() == global)
            return;
        run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()), QString::number(global.y())});
    }
    static void down(int button = 1) { run({QStringLiteral("mousedown"), QString::number(button)}); }
    static void up(int button = 1) { run({QStringLiteral("mouseup"), QString::number(button)}); }
    static void keyDown(const QString &key) { run({QStringLiteral("keydown"), key}); }
    static void keyUp(const QString &key) { run({QStringLiteral("keyup"), key}); }
    static void focusWindow(quint64 windowId) {
        run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(windowId)});
    }
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000) {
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
};

// Shows the fixture's window at the screen's corner with the keyboard's focus in the editor.
inline void showForXInput(WidgetFixture &f) {
    f.window->move(0, 0);
    ASSERT_TRUE(EditorXInput::waitUntil([&] { return f.window->windowHandle() && f.window->windowHandle()->isExposed(); }));
    EditorXInput::focusWindow(f.window->winId());
    ASSERT_TRUE(EditorXInput::waitUntil([&] { return f.window->isActiveWindow(); }));
    f.view->setFocus(Qt::OtherFocusReason);
    f.pump();
}

// A widget's centre on the screen.
inline QPoint centreOnScreen(QWidget *w) { return w->mapToGlobal(w->rect().center()); }

// A click of the primary button at a point of the screen, then the editor's pass.
inline void xClick(WidgetFixture &f, QPoint global) {
    EditorXInput::moveTo(global);
    EditorXInput::down();
    EditorXInput::up();
    f.pump();
}

} // namespace editortest
