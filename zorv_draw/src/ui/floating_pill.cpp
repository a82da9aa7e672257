/*
 * Wraps a widget in a rounded, nearly opaque frame with a soft shadow.
 */
#include "zorv_draw/ui/floating_pill.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>

namespace zorv::draw {

FloatingPill::FloatingPill(QWidget *child, QWidget *parent) : QFrame(parent), _child(child) {
    // The style sheet selects by this name, which keeps the background off the child.
    setObjectName(QStringLiteral("FloatingPill"));
    setStyleSheet(QStringLiteral("#FloatingPill { background: rgba(255, 255, 255, 235); border-radius: 10px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 36));
    setGraphicsEffect(shadow);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    // The layout reparents the child to the pill; a null child leaves it empty.
    if (_child)
        row->addWidget(_child);
}

} // namespace zorv::draw
