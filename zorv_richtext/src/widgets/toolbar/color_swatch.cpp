/*
 * Paints a button filled with one colour, with a border that tells whether it is selected, and
 * runs the given callback on each click. Painting and hit testing build the same rounded outline,
 * so a press in a cut-off corner misses the button.
 */
#include "zorv_richtext/widgets/color_swatch.h"

#include <QPainter>
#include <QPainterPath>

namespace zorv::richtext {

ColorSwatch::ColorSwatch(QRgb color, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), _color(color), _selected(selected), _onTap(std::move(onTap)) {
    setFixedSize(boxWidth, boxHeight);
    setToolTip(tooltipText(_color));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap)
            _onTap();
    });
}

QString ColorSwatch::tooltipText(QRgb color) {
    // Pads to eight lower-case hex digits with alpha first: 0xFF2476C7 gives "#ff2476c7", and a
    // colour with zero alpha keeps its leading zeros.
    return QStringLiteral("#%1").arg(quint32(color), 8, 16, QLatin1Char('0'));
}

QColor ColorSwatch::borderColor() const {
    return QColor::fromRgba(_selected ? 0xFF2476C7u : 0x2918232Eu);
}

bool ColorSwatch::hitButton(const QPoint &position) const {
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), radius, radius);
    return box.contains(QPointF(position));
}

void ColorSwatch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = borderWidth();
    QPainterPath outer;
    outer.addRoundedRect(QRectF(rect()), radius, radius);
    // The fill, then the border drawn inside the 34 × 26 box, so the outer size never changes.
    painter.fillPath(outer, QColor::fromRgba(_color));
    QPainterPath inner;
    // The inner radius shrinks by the border width too, which keeps the ring equally thick around
    // the corners.
    inner.addRoundedRect(QRectF(rect()).adjusted(w, w, -w, -w), radius - w, radius - w);
    painter.fillPath(outer.subtracted(inner), borderColor());
    if (isDown()) {
        // Press feedback clipped to the box's outline.
        painter.setClipPath(outer);
        painter.fillRect(rect(), QColor(0, 0, 0, 31));
    }
}

} // namespace zorv::richtext
