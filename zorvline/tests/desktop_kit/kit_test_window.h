#pragma once
// A real top-level window for the kit's widget tests, driven through its platform
// window so that events are hit-tested as the user's would be.
#include "testsupport/test_support.h"
#include "kit/container/background_container.h"
#include "kit/theme/desktop_theme_context.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace zorv::kit_test {

using namespace std::chrono_literals;

struct KitWindow {
    QWidget window;

    explicit KitWindow(QSize size = QSize(900, 700), Brightness brightness = Brightness::light) {
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(brightness));
        // The page pattern of this test's store: the shared notifier, made by an earlier test,
        // kept the pattern of that test's store (its lines showed under a page's ground).
        BackgroundPatternNotifier::resetForTests();
        window.resize(size);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the test window was not exposed");
        // A window made active later, under load, gives its first focusable child the focus
        // then, in the middle of the test.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the test window was not made active");
    }
    ~KitWindow() { DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light)); }
    QWindow *handle() { return window.windowHandle(); }
    QPoint centreOf(const QWidget *w) const { return w->mapTo(&window, w->rect().center()); }
    // A move to where the pointer already is would be dropped: step beside it first.
    void moveTo(QPoint p) {
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            QCursor::setPos(window.mapToGlobal(p));
        QTest::mouseMove(handle(), p + QPoint(1, 1));
        QTest::mouseMove(handle(), p);
        test::pump(10ms);
    }
    void moveTo(const QWidget *w) { moveTo(centreOf(w)); }
    void clickAt(QPoint p) {
        moveTo(p);
        QTest::mouseClick(handle(), Qt::LeftButton, {}, p);
        test::pump(10ms);
    }
    void click(const QWidget *w) { clickAt(centreOf(w)); }
    void pressAt(QPoint p) { QTest::mousePress(handle(), Qt::LeftButton, {}, p); }
    void releaseAt(QPoint p) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, p); }
    // Lays the window out and paints it.
    void settle() {
        test::pump(20ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        test::pump(20ms);
    }
};

// Types a text as key presses with that text (any script; the ASCII-only key helpers of the
// test library would stop at the first other character).
inline void typeText(QWidget *target, const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane (an emoji) is one key: both halves of its pair.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString key = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
        QCoreApplication::sendEvent(target, &release);
    }
}

// The topmost widget of a type that the window's popup layer shows.
template <typename W>
W *shownInPopups(QWidget &window) {
    const QList<W *> all = window.findChildren<W *>();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

} // namespace zorv::kit_test
