#include "zorv_draw/ui/rgb_spectrum_picker.h"
#include "zorv_ui/text_scale.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zorv::draw {

namespace {
constexpr int kLabelHeight = 16;
constexpr int kLabelGap = 6;
constexpr int kBarGap = 12;
const QColor kOutline(0, 0, 0, 40);
} // namespace

RgbSpectrumPicker::RgbSpectrumPicker(QWidget *parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::CrossCursor);
}

QSize RgbSpectrumPicker::sizeHint() const {
    // The hue thumb stands 3 above and below the bar.
    return {kWidth, kLabelHeight + kLabelGap + kBoxHeight + kBarGap + kBarHeight + 3};
}

QRect RgbSpectrumPicker::boxRect() const { return {0, kLabelHeight + kLabelGap, kWidth, kBoxHeight}; }
QRect RgbSpectrumPicker::barRect() const { return {0, boxRect().bottom() + 1 + kBarGap, kWidth, kBarHeight}; }

void RgbSpectrumPicker::setValues(double hue, double saturation, double value) {
    if (hue == _hue && saturation == _saturation && value == _value)
        return;
    _hue = hue;
    _saturation = saturation;
    _value = value;
    update();
}

void RgbSpectrumPicker::paintSpectrum(QPainter &p, const QRectF &box, double hue) {
    QLinearGradient across(box.topLeft(), box.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsvF(std::fmod(hue, 360.0) / 360.0, 1, 1));
    p.fillRect(box, across);
    QLinearGradient down(box.topLeft(), box.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, Qt::black);
    p.fillRect(box, down);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

void RgbSpectrumPicker::paintSpectrumThumb(QPainter &p, const QRectF &box, double x, double y) {
    const QPointF c(box.left() + x * box.width(), box.top() + y * box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(c, 6, 6);
    p.setPen(QPen(Qt::black, 0));
    p.drawEllipse(c, 7, 7);
    p.restore();
}

void RgbSpectrumPicker::paintHueBar(QPainter &p, const QRectF &bar) {
    QLinearGradient g(bar.topLeft(), bar.topRight());
    const QRgb stops[] = {0xFFF44336, 0xFFFFEB3B, 0xFF4CAF50, 0xFF00BCD4, 0xFF2196F3, 0xFF9C27B0, 0xFFF44336};
    for (int i = 0; i < 7; ++i)
        g.setColorAt(i / 6.0, QColor::fromRgba(stops[i]));
    p.fillRect(bar, g);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar.adjusted(0.5, 0.5, -0.5, -0.5));
}

void RgbSpectrumPicker::paintHueThumb(QPainter &p, const QRectF &bar, double hue) {
    const double x = bar.left() + hue / 360.0 * bar.width();
    const QRectF thumb(x - 3, bar.center().y() - (bar.height() + 6) / 2, 6, bar.height() + 6);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 0));
    p.drawRoundedRect(thumb, 2, 2);
    p.restore();
}

void RgbSpectrumPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QFont label = font();
    label.setPixelSize(ui::scaledTextPixels(12));
    p.setFont(label);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, kWidth, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("RGB spectrum"));

    const qreal dpr = devicePixelRatioF();
    const QRect box = boxRect();
    if (_spectrumHue != _hue || _spectrum.isNull()) {
        _spectrum = QPixmap(box.size() * dpr);
        _spectrum.setDevicePixelRatio(dpr);
        _spectrum.fill(Qt::transparent);
        QPainter sp(&_spectrum);
        paintSpectrum(sp, QRectF(QPointF(), box.size()), _hue);
        _spectrumHue = _hue;
    }
    p.drawPixmap(box.topLeft(), _spectrum);
    paintSpectrumThumb(p, box, _saturation, 1 - _value);

    const QRect bar = barRect();
    if (_bar.isNull()) {
        _bar = QPixmap(bar.size() * dpr);
        _bar.setDevicePixelRatio(dpr);
        QPainter bp(&_bar);
        paintHueBar(bp, QRectF(QPointF(), bar.size()));
    }
    p.drawPixmap(bar.topLeft(), _bar);
    paintHueThumb(p, bar, _hue);
}

void RgbSpectrumPicker::pick(QPointF at) {
    if (_drag == Drag::box) {
        const double s = std::clamp((at.x() - boxRect().left()) / kWidth, 0.0, 1.0);
        const double v = std::clamp(1 - (at.y() - boxRect().top()) / kBoxHeight, 0.0, 1.0);
        Q_EMIT changed(_hue, s, v);
    } else if (_drag == Drag::bar) {
        const double h = std::clamp((at.x() - barRect().left()) / kWidth * 360.0, 0.0, 360.0);
        Q_EMIT changed(h, _saturation, _value);
    }
}

void RgbSpectrumPicker::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // The bar's thumb reaches 3 above and below it.
    if (boxRect().contains(at))
        _drag = Drag::box;
    else if (barRect().adjusted(0, -3, 0, 3).contains(at))
        _drag = Drag::bar;
    else
        return QWidget::mousePressEvent(event);
    event->accept();
    pick(event->position());
}

void RgbSpectrumPicker::mouseMoveEvent(QMouseEvent *event) {
    if (_drag == Drag::none)
        return QWidget::mouseMoveEvent(event);
    pick(event->position());
}

void RgbSpectrumPicker::mouseReleaseEvent(QMouseEvent *event) {
    if (_drag == Drag::none)
        return QWidget::mouseReleaseEvent(event);
    pick(event->position());
    _drag = Drag::none;
}

} // namespace zorv::draw
