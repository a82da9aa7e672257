/*
 * Keeps one child in a box that is refitted to the viewport height on resize, and turns wheel and
 * left-drag input into `pulled` distances. The gestures are read in viewportEvent, ahead of the
 * base class, because a box no taller than the viewport gives the scroll area nothing to scroll.
 */
#include "kit/layout/empty_container.h"
#include "moc_empty_container.cpp"

#include "kit/desktop/desktop_transparent.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zorv {

EmptyContainer::EmptyContainer(QWidget *child, QWidget *parent) : QScrollArea(parent) {
    makeTransparentScrollArea(this);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *box = new QWidget;
    box->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setWidget(box);
    fit();
}

void EmptyContainer::fit() {
    if (QWidget *box = widget())
        box->setFixedHeight(std::max(0, viewport()->height())); // exactly the visible height
}

void EmptyContainer::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    fit();
}

bool EmptyContainer::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::Resize:
        fit();
        break;
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Pixel deltas are used as they are. Otherwise angleDelta counts eighths of a degree, so a
        // usual notch of 120 gives 120 / 8 = 15.
        const double dy = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 8.0 : wheel->pixelDelta().y();
        if (dy > 0)
            Q_EMIT pulled(dy);
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            _dragStartY = static_cast<QMouseEvent *>(event)->position().y();
        break;
    case QEvent::MouseMove:
        if (_dragStartY) {
            // Measured from the press point, not from the last move: a drag to 10 and then 25
            // pixels below it emits 10 and then 25.
            const double dy = static_cast<QMouseEvent *>(event)->position().y() - *_dragStartY;
            if (dy > 0)
                Q_EMIT pulled(dy);
        }
        break;
    case QEvent::MouseButtonRelease:
        _dragStartY.reset();
        break;
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}

} // namespace zorv
