/*
 * Paints a fixed square with a rounded background, an optional outline and an icon. Colours are
 * asked for at each paint, so a theme change needs only a repaint.
 */
#include "kit/desktop/desktop_tile.h"
#include "moc_desktop_tile.cpp"

#include "kit/icons/lucide_icon.h"

#include <QPainter>

#include <cmath>

namespace zorv {

DesktopIconTile::DesktopIconTile(QString icon, double side, double iconSize, double radius, ColourBuilder colours,
                                 QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _iconSize(iconSize), _radius(radius), _colours(std::move(colours)) {
    setFixedSize(int(std::lround(side)), int(std::lround(side)));
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DesktopIconTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colours c = colours();
    QRectF box = QRectF(rect());
    if (c.border) {
        // Puts the one-pixel line on whole pixels: a side of 40 runs from 0.5 to 39.5.
        box.adjust(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(*c.border, 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(c.background);
    p.drawRoundedRect(box, _radius, _radius);
    LucideIconRequest r;
    r.name = _icon;
    r.size = _iconSize;
    r.color = c.icon;
    // Takes the full rect, not the inset box, so an outline doesn't shift the icon.
    LucideIconRenderer::paint(p, QRectF(rect()), r);
}

} // namespace zorv
