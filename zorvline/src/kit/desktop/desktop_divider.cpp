/*
 * Paints one filled rectangle, with geometry and colour computed on demand, so resizing or a theme
 * change leaves nothing stale.
 */
#include "kit/desktop/desktop_divider.h"
#include "moc_desktop_divider.cpp"

#include "kit/desktop/desktop_layout_tokens.h"

#include <QPainter>

namespace zorv {

DesktopDivider::DesktopDivider(int height, double thickness, double indent, ColorBuilder color, QWidget *parent)
    : QWidget(parent), _thickness(thickness), _indent(indent), _color(std::move(color)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The empty qOverload picks the update() without arguments; a repaint is enough because no
    // colour is stored.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QColor DesktopDivider::color() const {
    const DesktopTheme &c = currentDesktopTheme();
    return _color ? _color(c) : DesktopLayoutTokens::line(c);
}

QRectF DesktopDivider::lineRect() const {
    // Height 9 with thickness 1 gives y = 4; width 30 with indent 20 gives -10, clamped to 0 so
    // nothing is drawn.
    return QRectF(_indent, (height() - _thickness) / 2, std::max(0.0, width() - 2 * _indent), _thickness);
}

void DesktopDivider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(lineRect(), color());
}

} // namespace zorv
