/*
 * Holds popup children with their wanted positions and turns these into widget geometry through
 * editor::placePopup. Adding a child, changing a position, a resize, a child's layout request and
 * a child's removal all lead to relayout, which ends with laidOut. PopupWindowWidget answers that
 * signal by reading popupRegion again for its input mask.
 */
#include "zorv_ui/popup_stack.h"

#include <QChildEvent>
#include <QEvent>

#include <cmath>

namespace zorv::ui {

PopupStack::PopupStack(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PopupStack"));
    setAttribute(Qt::WA_NoSystemBackground);
}

void PopupStack::addPopup(QWidget *child, const PopupPosition &position) {
    // Changing the parent hides a widget, so show() has to come after it.
    child->setParent(this);
    _entries.append({child, position});
    child->show();
    relayout();
}

void PopupStack::setPopupPosition(QWidget *child, const PopupPosition &position) {
    for (Entry &e : _entries) {
        if (e.child == child) {
            // An equal position returns early, sparing a relayout and its laidOut signal.
            if (e.position == position)
                return;
            e.position = position;
            relayout();
            return;
        }
    }
}

PopupPosition PopupStack::popupPosition(QWidget *child) const {
    for (const Entry &e : _entries)
        if (e.child == child)
            return e.position;
    return {};
}

QList<QWidget *> PopupStack::popups() const {
    QList<QWidget *> out;
    for (const Entry &e : _entries)
        if (e.child)
            out.append(e.child);
    return out;
}

void PopupStack::relayout() {
    // Entries of destroyed children go first, because the loop below dereferences every child.
    _entries.removeIf([](const Entry &e) { return e.child.isNull(); });
    const QSizeF stack = size();
    for (const Entry &e : std::as_const(_entries)) {
        QSizeF childSize;
        if (e.position.size) {
            childSize = *e.position.size;
        } else {
            // Loose: the child's natural size, at most the stack's.
            QSize natural = e.child->sizeHint();
            if (!natural.isValid())
                natural = e.child->size();
            // A hint of 500x200 in a 400x300 stack becomes 400x200; an explicit size is not
            // limited this way.
            childSize = QSizeF(natural.boundedTo(stack.toSize()).expandedTo(QSize(0, 0)));
        }
        const QPointF offset = e.position.topLeft.value_or(QPointF());
        const QPointF p = editor::placePopup(e.position, childSize, offset, stack);
        e.child->setGeometry(QRect(QPoint(int(std::lround(p.x())), int(std::lround(p.y()))), childSize.toSize()));
    }
    Q_EMIT laidOut();
}

// Tests isHidden() rather than isVisible(), so children still count while an ancestor is hidden.
// PopupWindowWidget hides itself on an empty region and could not come back otherwise.
QRegion PopupStack::popupRegion() const {
    QRegion region;
    for (const Entry &e : _entries)
        if (e.child && !e.child->isHidden())
            region += e.child->geometry();
    return region;
}

bool PopupStack::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::LayoutRequest: // a child's natural size changed
        relayout();
        break;
    case QEvent::ChildRemoved:
        // Queued so that the relayout runs after the removal has finished; the flag lets several
        // removals share one pass.
        if (!_relayoutScheduled) {
            _relayoutScheduled = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _relayoutScheduled = false;
                    relayout();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PopupStack::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace zorv::ui
