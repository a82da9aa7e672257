/*
 * Makes a row that switches a boolean when tapped. The mouse handlers turn events into three
 * flags, value, hovered and pressed, and pass them to setState(), which emits stateChanged() when
 * one differs. The look is left to the widget that the settings' builder makes once, in the
 * constructor.
 */
#include "zorv_ui/toggle_item.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace zorv::ui {

ToggleItem::ToggleItem(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _value(_settings.value) {
    setCursor(_settings.cursor);
    if (_settings.builder) {
        _content = _settings.builder(this);
        if (_content)
            _content->setParent(this);
    }
}

QSize ToggleItem::sizeHint() const { return _content ? _content->sizeHint() : QWidget::sizeHint(); }

void ToggleItem::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_content)
        _content->setGeometry(rect()); // the content fills the row
}

// Sets the value from outside: stateChanged() is emitted, but onChanged is not called, as that is
// kept for taps.
void ToggleItem::setConfigurationValue(bool value) { setState(value, _hovered, _pressed); }

void ToggleItem::setState(bool value, bool hovered, bool pressed) {
    if (value == _value && hovered == _hovered && pressed == _pressed)
        return;
    _value = value;
    _hovered = hovered;
    _pressed = pressed;
    Q_EMIT stateChanged();
}

void ToggleItem::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    // A repeated enter does not call onHover a second time.
    if (_hovered)
        return;
    setState(_value, true, _pressed);
    if (_settings.onHover)
        _settings.onHover(this);
}

void ToggleItem::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (!_hovered)
        return;
    setState(_value, false, _pressed);
    if (_settings.onExit)
        _settings.onExit(this);
}

void ToggleItem::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    setState(_value, _hovered, true);
}

void ToggleItem::mouseMoveEvent(QMouseEvent *event) {
    // Dragging out of the row cancels the tap.
    if (_pressed && !rect().contains(event->position().toPoint()))
        setState(_value, _hovered, false);
    QWidget::mouseMoveEvent(event);
}

void ToggleItem::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Must be worked out before the next line clears _pressed. A press that was dragged out has
    // already lost the flag, so coming back before the release is no tap.
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    setState(_value, _hovered, false);
    if (!tap)
        return;
    // The value flips before the callbacks run, so both find the new state; onChanged comes before
    // onTap.
    setState(!_value, _hovered, _pressed);
    if (_settings.onChanged)
        _settings.onChanged(_value);
    if (_settings.onTap)
        _settings.onTap(this);
}

} // namespace zorv::ui
