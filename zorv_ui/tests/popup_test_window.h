#pragma once
// A real top-level window for popup tests, driven through its platform window
// so that events are hit-tested as the user's would be.
#include "testsupport/test_support.h"

#include <QCoro/QCoroTask>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <ostream>

namespace zorv::ui::popup_test {

using namespace std::chrono_literals;

// A plain widget that counts the presses it receives.
class PressTarget : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        ++presses;
        event->accept();
    }
};

struct PopupTestWindow {
    QWidget window;

    explicit PopupTestWindow(QSize size = QSize(800, 600)) {
        // An earlier test leaves the system pointer where it last moved it: the new window would
        // take its enter event there and hover a row the test never touched.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            if (QScreen *screen = QGuiApplication::primaryScreen())
                QCursor::setPos(screen->geometry().bottomRight());
        window.resize(size);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the test window did not become active");
    }
    QWindow *handle() { return window.windowHandle(); }
    QPoint centreOf(const QWidget *w) const { return w->mapTo(&window, w->rect().center()); }
    // A move to where the pointer already is would be dropped: step beside it first. On a real
    // display the system pointer goes there too, so that its own crossing events agree.
    void moveTo(QPoint p) {
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            QCursor::setPos(window.mapToGlobal(p));
        QTest::mouseMove(handle(), p + QPoint(1, 1));
        QTest::mouseMove(handle(), p);
    }
    void moveTo(const QWidget *w) { moveTo(centreOf(w)); }
    void pressAt(QPoint p) { QTest::mousePress(handle(), Qt::LeftButton, {}, p); }
    void releaseAt(QPoint p) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, p); }
    void clickAt(QPoint p) { QTest::mouseClick(handle(), Qt::LeftButton, {}, p); }
    void click(const QWidget *w) { clickAt(centreOf(w)); }
    // The widget the window would deliver a press at this point to.
    QWidget *widgetAt(QPoint p) { return window.childAt(p); }
};

// How often a show operation's result completed. The count lives on the heap: a popup still
// open when its test ends completes from the event loop later, in the next test, and must not
// write into the finished test's stack.
class CompletionCount {
public:
    operator int() const { return *_count; }
    friend void PrintTo(const CompletionCount &count, std::ostream *os) { *os << int(count); }

private:
    friend QCoro::Task<> countCompletions(QCoro::Task<> task, CompletionCount *counter);
    std::shared_ptr<int> _count = std::make_shared<int>(0);
};

inline QCoro::Task<> countCompletions(QCoro::Task<> task, CompletionCount *counter) {
    const std::shared_ptr<int> count = counter->_count; // the caller's object may be gone when this resumes
    co_await std::move(task);
    ++*count;
}

// One turn of the event loop and the queued calls it leaves.
inline void nextTurn() {
    test::pump(5ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zorv::ui::popup_test
