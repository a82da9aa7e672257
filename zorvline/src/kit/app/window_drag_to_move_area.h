#pragma once
// The empty stretch of the title bar: a press-and-move drags the window, a
// double click maximises or restores it, and a right click offers
// "窗口置顶" (checked while the window is on top), "最大化" and "最小化".
// Events it does not use reach the child unchanged.
#include <QCoro/QCoroTask>
#include <QPointF>
#include <QWidget>

namespace zorv {

class WindowDragToMoveArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragToMoveArea(QWidget *child = nullptr, QWidget *parent = nullptr);
    // The secondary-button release: reads always-on-top, then opens the menu at the global point.
    QCoro::Task<> showContextMenu(QPointF globalPos);
    QCoro::Task<> toggleMaximize();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointF _pressAt;
    bool _pressed = false;
    bool _dragStarted = false;
};

} // namespace zorv
