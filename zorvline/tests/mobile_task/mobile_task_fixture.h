#pragma once
// The phone task pages over a real space (the current space) in a phone-sized window:
// finders of the sheets, dialogs and buttons they show, and a finger on the window.
#include "../task_detail/task_detail_fixture.h"

#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTest>

namespace zorv::test::mobiletask {

using namespace std::chrono_literals;

class MobileTaskTest : public taskdetail::TaskDetailTest {
protected:
    // The shown widget of that type (the newest when several), after it appeared.
    template <class T>
    T *waitShown(std::chrono::milliseconds timeout = 5s) {
        T *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (QWidget *w : QApplication::allWidgets())
                if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                    found = t;
            return found != nullptr;
        }, timeout);
        return found;
    }
    template <class T>
    static T *shownIn(QWidget *root) {
        for (T *t : root->findChildren<T *>())
            if (t->isVisible())
                return t;
        return nullptr;
    }
    // Presses the shown dialog button with that label; false when there is none.
    bool pressDialogButton(const QString &label) {
        DesktopButton *b = nullptr;
        waitUntil([&] { return (b = dialogButton(label)) != nullptr; }, 5s);
        if (!b || !b->settings().onPressed)
            return false;
        b->settings().onPressed();
        pump(30ms);
        return true;
    }
    static TaskPageButton *pageButton(QWidget *root, const QString &label) {
        for (TaskPageButton *b : root->findChildren<TaskPageButton *>())
            if (b->isVisible() && b->label() == label)
                return b;
        return nullptr;
    }

    // ---- a finger on the window
    static QPointingDevice *touchDevice() {
        static QPointingDevice *d = QTest::createTouchDevice();
        return d;
    }
    void touchPress(QPoint at) {
        QTest::touchEvent(window->handle(), touchDevice()).press(0, at);
        pump(5ms);
    }
    void touchMove(QPoint at) {
        QTest::touchEvent(window->handle(), touchDevice()).move(0, at);
        pump(5ms);
    }
    void touchRelease(QPoint at) {
        QTest::touchEvent(window->handle(), touchDevice()).release(0, at);
        pump(20ms);
    }
    // Holds past the long press, then moves in steps to `to` (window positions).
    void longPressDrag(QPoint from, QPoint to, int steps = 8) {
        touchPress(from);
        pump(650ms);
        for (int i = 1; i <= steps; ++i)
            touchMove(from + (to - from) * i / steps);
    }
    QPoint inWindow(const QWidget *w, QPoint local) const { return w->mapTo(&window->window, local); }
};

} // namespace zorv::test::mobiletask
