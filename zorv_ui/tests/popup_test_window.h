#pragma once
// A real top-level window for popup tests, driven through its platform window
// so that events are hit-tested as the user's would be.
#include "testsupport/test_support.h"

#include <QCoro/QCoroTask>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>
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
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
            LastPointerEvent::instance();
            if (QScreen *screen = QGuiApplication::primaryScreen())
                QCursor::setPos(screen->geometry().bottomRight());
        }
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
            moveSystemPointer(window.mapToGlobal(p));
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

private:
    // Where the last mouse event a window of this process took was: the toolkit drops a move to
    // that very point, so a warp of the system pointer there brings no motion.
    class LastPointerEvent : public QObject {
    public:
        static LastPointerEvent &instance() {
            static QPointer<LastPointerEvent> one;
            if (!one)
                one = new LastPointerEvent(qApp); // it sees every window's events until the application ends
            return *one;
        }
        std::optional<QPoint> position;

    private:
        explicit LastPointerEvent(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }
        bool eventFilter(QObject *watched, QEvent *event) override {
            switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                if (watched->isWindowType())
                    position = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
                break;
            default:
                break;
            }
            return false;
        }
    };
    // The X server answers a warp of the pointer with its own crossing and motion events, some
    // time later: a window whose enter has not come yet gives its widgets no enter on the
    // synthetic moves, and a motion that came after them would put the hover back where the
    // pointer was before. So the warp's events are in before the test goes on.
    void moveSystemPointer(QPoint global) {
        if (QCursor::pos() == global)
            return; // a warp to where the pointer is sends nothing
        LastPointerEvent &last = LastPointerEvent::instance();
        QCursor::setPos(global);
        // Motion comes only to a window of ours under the pointer; leaving the test window, its leave.
        const QWindow *over = QGuiApplication::topLevelAt(global);
        const auto arrived = [&] {
            const bool moved = last.position == global;
            if (over == handle())
                return moved && window.underMouse();
            return over ? moved : !window.underMouse();
        };
        if (!test::waitUntil(arrived, 5s))
            qWarning("the system pointer's move did not reach the test window");
    }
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
