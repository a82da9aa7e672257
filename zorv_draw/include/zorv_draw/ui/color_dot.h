#pragma once
// A round swatch 22 across, outlined dark when selected; a press on it (within its tap
// radius) emits tapped().
#include "zorv_draw/elements/element_values.h"

#include <QWidget>

namespace zorv::draw {

class ColorDot : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDiameter = 22;

    ColorDot(Argb color, bool selected, double tapRadius = 14, QWidget *parent = nullptr);

    Argb color() const { return _color; }
    bool isSelected() const { return _selected; }
    void setColor(Argb color);
    void setSelected(bool selected);
    QSize sizeHint() const override;

    // The swatch itself, centred at the point.
    static void paintDot(QPainter &painter, QPointF centre, Argb color, bool selected);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Argb _color;
    bool _selected;
    double _tapRadius;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace zorv::draw
