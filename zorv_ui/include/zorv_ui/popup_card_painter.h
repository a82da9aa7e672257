#pragma once
// Painting shared by the kit's popup cards and menu panels.
#include <QColor>
#include <QPainterPath>

class QPainter;

namespace zorv::ui {

// The margin a card keeps around its body; its shadow is painted there.
constexpr int kPopupCardMargin = 4;

// A soft shadow under the body for the given elevation, kept within a few pixels of it.
void paintPopupShadow(QPainter &painter, const QPainterPath &body, double elevation,
                      const QColor &shadow = QColor(0, 0, 0));

} // namespace zorv::ui
