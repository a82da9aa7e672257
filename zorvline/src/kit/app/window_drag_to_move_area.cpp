/*
 * Turns mouse events on the title bar into window operations. A left press is remembered until the
 * pointer has moved far enough, then the move is handed over once; a right release builds the
 * menu, and a left double click toggles the maximised state. The window calls are coroutines
 * started through fireAndForget, so the handlers return without waiting for them.
 */
#include "kit/app/window_drag_to_move_area.h"
#include "moc_window_drag_to_move_area.cpp"

#include "kit/icons/lucide_icon.h"
#include "kit/window_button/window_manager_calls.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

WindowDragToMoveArea::WindowDragToMoveArea(QWidget *child, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WindowDragToMoveArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

void WindowDragToMoveArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        _dragStarted = false;
        _pressAt = event->position();
    }
    event->accept();
}

void WindowDragToMoveArea::mouseMoveEvent(QMouseEvent *event) {
    // The start of a pan hands the move to the window system.
    if (_pressed && !_dragStarted && (event->position() - _pressAt).manhattanLength() >= 3) {
        // Set before the call, so further moves of the same press do not start a second drag.
        // Pressed at (10, 10), a move to (11, 11) has length 2 and does nothing; (12, 11) has
        // length 3 and starts it.
        _dragStarted = true;
        fireAndForget(WindowManagerCalls::startDragging());
    }
    event->accept();
}

void WindowDragToMoveArea::mouseReleaseEvent(QMouseEvent *event) {
    _pressed = false;
    if (event->button() == Qt::RightButton)
        fireAndForget(showContextMenu(event->globalPosition()));
    event->accept();
}

void WindowDragToMoveArea::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends this in place of the second press, so _pressed stays false and moving during a
    // double click starts no drag.
    if (event->button() == Qt::LeftButton)
        fireAndForget(toggleMaximize());
    event->accept();
}

QCoro::Task<> WindowDragToMoveArea::toggleMaximize() {
    // The state is asked anew each time, since the window can also be maximised by other means.
    const bool maximized = co_await WindowManagerCalls::isMaximized();
    if (maximized)
        co_await WindowManagerCalls::unmaximize();
    else
        co_await WindowManagerCalls::maximize();
}

QCoro::Task<> WindowDragToMoveArea::showContextMenu(QPointF globalPos) {
    // The widget may be destroyed while the coroutine waits for the answer, so it is checked
    // before window() is used.
    QPointer<WindowDragToMoveArea> self(this);
    const bool onTop = co_await WindowManagerCalls::isAlwaysOnTop();
    if (!self)
        co_return;
    QWidget *host = window();
    const QPointF at = host->mapFromGlobal(globalPos);
    QList<ui::DropMenu> items;
    ui::DropMenu pin;
    // The state is captured by value: the check mark and the tap below both use what was read
    // before the menu opened.
    pin.child = [onTop]() -> QWidget * {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("AlwaysOnTopRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new QLabel(QStringLiteral("窗口置顶")));
        if (onTop) {
            auto *check = new LucideIcon(QStringLiteral("check"), 16);
            check->setObjectName(QStringLiteral("AlwaysOnTopCheck"));
            layout->addWidget(check);
        }
        layout->addStretch(1);
        return row;
    };
    pin.onTap = [onTop](QWidget *row) {
        ui::hideDropMenu(row);
        fireAndForget(WindowManagerCalls::setAlwaysOnTop(!onTop));
    };
    items.append(pin);
    items.append(ui::DropMenu::text(QStringLiteral("最大化"), [](QWidget *row) {
        ui::hideDropMenu(row);
        fireAndForget(WindowManagerCalls::maximize());
    }));
    items.append(ui::DropMenu::text(QStringLiteral("最小化"), [](QWidget *row) {
        ui::hideDropMenu(row);
        fireAndForget(WindowManagerCalls::minimize());
    }));
    // An empty rectangle makes the pointer position itself the menu's anchor, in the coordinates
    // of the top-level window.
    co_await ui::showMouseDropMenu(self, QRectF(at, QSizeF(0, 0)), items);
}

} // namespace zorv
