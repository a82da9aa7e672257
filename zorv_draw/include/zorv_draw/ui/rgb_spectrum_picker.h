#pragma once
// The saturation and value box (240 x 150) of one hue with the hue bar (240 x 18) below it,
// under the label "RGB spectrum". It keeps no colour of its own: it draws the values it is
// given and reports every pick through changed().
#include <QPixmap>
#include <QWidget>

namespace zorv::draw {

class RgbSpectrumPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kBoxHeight = 150;
    static constexpr int kBarHeight = 18;

    explicit RgbSpectrumPicker(QWidget *parent = nullptr);

    void setValues(double hue, double saturation, double value);
    double hue() const { return _hue; }
    double saturation() const { return _saturation; }
    double value() const { return _value; }
    // In the picker's own coordinates.
    QRect boxRect() const;
    QRect barRect() const;
    QSize sizeHint() const override;

    // White to the pure hue, left to right, darkened to black downwards; a thin grey outline.
    static void paintSpectrum(QPainter &painter, const QRectF &box, double hue);
    static void paintSpectrumThumb(QPainter &painter, const QRectF &box, double xFraction, double yFraction);
    // Red, yellow, green, cyan, blue, purple, red at equal steps; a thin grey outline.
    static void paintHueBar(QPainter &painter, const QRectF &bar);
    static void paintHueThumb(QPainter &painter, const QRectF &bar, double hue);

Q_SIGNALS:
    void changed(double hue, double saturation, double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Drag { none, box, bar };
    void pick(QPointF at);

    double _hue = 0;
    double _saturation = 0;
    double _value = 0;
    Drag _drag = Drag::none;
    // The box of the hue it was drawn for, and the bar, drawn once.
    QPixmap _spectrum;
    double _spectrumHue = -1;
    QPixmap _bar;
};

} // namespace zorv::draw
