/*
 * Turns mouse and key input into a value on an evenly divided range and paints it as a track with
 * a knob. Presses and drags go through moveTo, arrow keys through step; both end in report, which
 * snaps, stores, repaints and then calls the callback. The stored value passes through snap on
 * each way in, so painting and comparing can rely on it being a step. SettingsValueSlider only
 * lays out a value text and such a slider in one row.
 */
#include "kit/settings/settings_value_slider.h"
#include "moc_settings_value_slider.cpp"

#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {

SettingsSlider::SettingsSlider(Settings settings, QWidget *parent) : SettingsPainted(parent), _settings(std::move(settings)) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Runs after the settings are stored, since snap reads the bounds and divisions from them.
    _settings.value = snap(_settings.value);
}

// Does not call onChanged, so a page can write the value back from inside that callback without
// starting a loop.
void SettingsSlider::setValue(double value) {
    _settings.value = snap(value);
    update();
}

void SettingsSlider::setLabel(const QString &label) {
    _settings.label = label;
    update();
}

double SettingsSlider::snap(double value) const {
    const double lo = _settings.min, hi = _settings.max;
    // Written as a negation so that NaN bounds land here too, along with an empty or reversed
    // range; the division below then has a positive width.
    if (!(hi > lo))
        return lo;
    // NaN and both infinities become the minimum, so positive infinity does not give the maximum.
    const double v = std::clamp(std::isfinite(value) ? value : lo, lo, hi);
    const int d = std::max(1, _settings.divisions);
    const double stepSize = (hi - lo) / d;
    // With a range of 0 to 10 and 4 divisions a step is 2.5; the value 6 gives round(2.4) = 2 and
    // so 5. The last clamp catches rounding error that would put the top step just past the
    // maximum.
    const double k = std::round((v - lo) / stepSize);
    return std::clamp(lo + k * stepSize, lo, hi);
}

// The inset of 10 pixels at each side leaves room for the knob's radius of 7 when it stands at
// either end.
QRectF SettingsSlider::trackRect() const { return QRectF(10, height() / 2.0 - 2, width() - 20, 4); }

void SettingsSlider::report(double value) {
    const double snapped = snap(value);
    // Exact comparison works because both sides come out of snap with the same bounds: a drag
    // within one step yields the identical number and raises no callback.
    if (snapped == _settings.value)
        return;
    // Stored before the callback runs, so a callback that asks for value() gets the new one.
    _settings.value = snapped;
    update();
    if (_settings.onChanged)
        _settings.onChanged(snapped);
}

void SettingsSlider::moveTo(double x) {
    const QRectF t = trackRect();
    // At the full width of 190 the track spans 170 pixels from x = 10, so x = 95 gives 0.5.
    // Positions beyond the ends are clamped below, which lets a drag leave the widget.
    const double f = t.width() > 0 ? (x - t.left()) / t.width() : 0;
    report(_settings.min + std::clamp(f, 0.0, 1.0) * (_settings.max - _settings.min));
}

void SettingsSlider::step(int steps) {
    const double size = (_settings.max - _settings.min) / std::max(1, _settings.divisions);
    // Going past an end is clamped by snap to the value already held, so an arrow key at the limit
    // reports nothing.
    report(_settings.value + steps * size);
}

void SettingsSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    _dragging = true;
    moveTo(event->position().x());
    update();
}

void SettingsSlider::mouseMoveEvent(QMouseEvent *event) {
    if (_dragging)
        moveTo(event->position().x());
}

void SettingsSlider::mouseReleaseEvent(QMouseEvent *) {
    _dragging = false;
    update();
}

void SettingsSlider::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        step(-1);
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        step(1);
    else
        QWidget::keyPressEvent(event);
}

void SettingsSlider::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = trackRect();
    const double range = _settings.max - _settings.min;
    // An empty range draws the knob at the left end instead of dividing by zero.
    const double f = range > 0 ? (_settings.value - _settings.min) / range : 0;
    const QColor primary = DesktopLayoutTokens::primaryColor(c);
    QPainterPath track;
    track.addRoundedRect(t, 2, 2);
    p.fillPath(track, colorAtAlpha(primary, 0.22));
    QPainterPath active;
    active.addRoundedRect(QRectF(t.left(), t.top(), t.width() * f, t.height()), 2, 2);
    p.fillPath(active, primary);
    const QPointF knob(t.left() + t.width() * f, t.center().y());
    p.setPen(Qt::NoPen);
    if (hasFocus()) {
        p.setBrush(colorAtAlpha(primary, 0.16));
        p.drawEllipse(knob, 11, 11);
    }
    p.setBrush(primary);
    p.drawEllipse(knob, 7, 7);
}

SettingsValueSlider::SettingsValueSlider(const QString &valueLabel, SettingsSlider::Settings slider, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _valueLabel = settingsText(valueLabel, 12, 700, SettingsInk::text());
    _valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the slider in place when the text changes length.
    _valueLabel->setFixedWidth(54);
    row->addWidget(_valueLabel, 0, Qt::AlignVCenter);
    // Made without a parent; adding it to the row's layout makes this widget its owner.
    _slider = new SettingsSlider(std::move(slider));
    // Its full width beside the value, narrower in a narrow row.
    _slider->setMinimumWidth(80);
    row->addWidget(_slider, 0, Qt::AlignVCenter);
}

} // namespace zorv
