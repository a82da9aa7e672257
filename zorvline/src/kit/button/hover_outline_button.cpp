/*
 * Paints a rounded outline and centres one of two child widgets in it, switching them on hover.
 * Enter and leave events go through setHovered, which places the children again and repaints; the
 * border colour and the shown child are both derived from that state. A click is a left press and
 * release inside the outline, and it calls onPressed.
 */
#include "kit/button/hover_outline_button.h"
#include "moc_hover_outline_button.cpp"

#include "kit/theme/desktop_theme_context.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorv {
namespace {
constexpr int kOutlinePaddingH = 8;
constexpr int kOutlinePaddingV = 4;
} // namespace

HoverOutlineButton::HoverOutlineButton(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setAttribute(Qt::WA_Hover, !_settings.disabled);
    setCursor(_settings.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The children let mouse events through, so that presses on an icon or a label reach this
    // button's own handlers.
    for (QWidget *w : {_settings.child, _settings.hoverChild})
        if (w) {
            w->setParent(this);
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    setFixedHeight(_settings.margin.top() + int(_settings.height) + _settings.margin.bottom());
    place();
    // The border colour is read from the theme while painting, so a repaint is enough after a
    // theme change.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QWidget *HoverOutlineButton::shownChild() const {
    // Without a hover child the normal child stays visible while hovered.
    return _hovered && _settings.hoverChild ? _settings.hoverChild : _settings.child;
}

QColor HoverOutlineButton::borderColor() const {
    const DesktopTheme &theme = currentDesktopTheme();
    return _settings.selected || _hovered ? theme.primary : theme.hoverColor();
}

QRect HoverOutlineButton::buttonRect() const { return rect().marginsRemoved(_settings.margin); }

QSize HoverOutlineButton::sizeHint() const {
    int w = 0;
    // The wider of the two children counts, so hovering does not change the size. Widths 16 and 30
    // give 30 + 16 = 46; a single 16 gives 32, raised to the minimum of 40.
    for (QWidget *c : {_settings.child, _settings.hoverChild})
        if (c)
            w = std::max(w, c->sizeHint().width());
    return QSize(_settings.margin.left() + std::max(w + 2 * kOutlinePaddingH, 40) + _settings.margin.right(),
                 _settings.margin.top() + int(_settings.height) + _settings.margin.bottom());
}

void HoverOutlineButton::place() {
    const QRect inner = buttonRect().adjusted(kOutlinePaddingH, kOutlinePaddingV, -kOutlinePaddingH, -kOutlinePaddingV);
    for (QWidget *c : {_settings.child, _settings.hoverChild}) {
        if (!c)
            continue;
        const QSize s = c->sizeHint().boundedTo(inner.size());
        // QRect::center rounds down for even sizes, which the + 1 makes up for. With inner from x
        // = 8, 24 wide, the centre is 19; a 16 wide child starts at 19 - 8 + 1 = 12, leaving 4 on
        // each side.
        c->setGeometry(QRect(QPoint(inner.center().x() - s.width() / 2 + 1, inner.center().y() - s.height() / 2 + 1), s));
        c->setVisible(c == shownChild());
    }
}

void HoverOutlineButton::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void HoverOutlineButton::setHovered(bool hovered) {
    // A disabled button never becomes hovered, even if enter events still arrive.
    if (_settings.disabled || hovered == _hovered)
        return;
    _hovered = hovered;
    place();
    update();
}

void HoverOutlineButton::enterEvent(QEnterEvent *) { setHovered(true); }
void HoverOutlineButton::leaveEvent(QEvent *) {
    setHovered(false);
    _pressed = false;
}

void HoverOutlineButton::mousePressEvent(QMouseEvent *e) {
    _pressed = !_settings.disabled && e->button() == Qt::LeftButton && buttonRect().contains(e->position().toPoint());
}

void HoverOutlineButton::mouseReleaseEvent(QMouseEvent *e) {
    const bool click = _pressed && e->button() == Qt::LeftButton && buttonRect().contains(e->position().toPoint());
    // Cleared before the callback runs, and no member is touched after it.
    _pressed = false;
    if (click && !_settings.disabled && _settings.onPressed)
        _settings.onPressed();
}

void HoverOutlineButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = borderColor();
    if (_settings.disabled)
        border.setAlphaF(border.alphaF() * 0.38f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px pen on pixel centres, so the straight edges stay sharp
    // and inside the rectangle.
    p.drawRoundedRect(QRectF(buttonRect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace zorv
