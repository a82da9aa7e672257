/*
 * Paints one title bar glyph, chosen by type, centred in a square widget. The two left sidebar
 * types are drawn here with painter calls, while the others are handed to the Lucide renderer with
 * a name and stroke width looked up from the type. The colour is worked out anew at each paint, so
 * the icon keeps no copy of the surrounding button's state.
 */
#include "parts/nav/titlebar_nav_icon.h"
#include "moc_titlebar_nav_icon.cpp"

#include "kit/desktop/desktop_button.h"
#include "kit/icons/lucide_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {

TitlebarNavIcon::TitlebarNavIcon(TitlebarNavIconType type, double size, QWidget *parent)
    : QWidget(parent), _type(type), _size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A fractional size is rounded up, so 17.5 gives an 18 px widget and paintEvent leaves 0.25 px
    // on each side.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

// Passing no value returns the icon to the colour of its surrounding button.
void TitlebarNavIcon::setColor(std::optional<QColor> color) {
    _color = std::move(color);
    update();
}

QString TitlebarNavIcon::lucideName(TitlebarNavIconType type) {
    switch (type) {
    case TitlebarNavIconType::sidebarExpanded:
    case TitlebarNavIconType::sidebarCollapsed:
        return {};
    // The expanded state shows the open panel, the collapsed state the one that closes it.
    case TitlebarNavIconType::rightSidebarExpanded:
        return QStringLiteral("panel-right");
    case TitlebarNavIconType::rightSidebarCollapsed:
        return QStringLiteral("panel-right-close");
    case TitlebarNavIconType::back:
        return QStringLiteral("arrow-left");
    case TitlebarNavIconType::forward:
        return QStringLiteral("arrow-right");
    case TitlebarNavIconType::create:
        return QStringLiteral("plus");
    case TitlebarNavIconType::createRichText:
        return QStringLiteral("file-text");
    case TitlebarNavIconType::createMindMap:
        return QStringLiteral("git-branch");
    case TitlebarNavIconType::createDrawBoard:
        return QStringLiteral("square-pen");
    }
    return {};
}

double TitlebarNavIcon::strokeWidth(TitlebarNavIconType type) {
    return type == TitlebarNavIconType::back || type == TitlebarNavIconType::forward ? 1.8 : 1.7;
}

QColor TitlebarNavIcon::currentColor() const {
    if (_color)
        return *_color;
    // The whole parent chain is searched because the icon can sit inside a content box, as in the
    // create menu's entries; the nearest button wins.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *button = qobject_cast<DesktopButton *>(w))
            return button->colours(button->states()).icon;
    }
    return QColor(Qt::black);
}

QSize TitlebarNavIcon::sizeHint() const {
    const int side = int(std::ceil(_size));
    return QSize(side, side);
}

void TitlebarNavIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = currentColor();
    const QRectF box((width() - _size) / 2, (height() - _size) / 2, _size, _size);
    if (_type == TitlebarNavIconType::sidebarExpanded || _type == TitlebarNavIconType::sidebarCollapsed) {
        // A 20 × 20 view box scaled to the icon size.
        const double k = _size / 20.0;
        // Moving comes before scaling, so the offset stays in widget pixels. At size 18 the factor
        // is 0.9, and the 14 unit frame becomes 12.6 px wide with a 1.215 px line.
        p.translate(box.topLeft());
        p.scale(k, k);
        QPen pen(colour, 1.35);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 3.1, 3.1);
        // The divider stands 5.1 units from the frame's left edge when expanded and 3.1 when
        // collapsed, which is the only difference between the two glyphs.
        const double x = _type == TitlebarNavIconType::sidebarExpanded ? 8.1 : 6.1;
        p.drawLine(QPointF(x, 5.1), QPointF(x, 14.9));
        return;
    }
    LucideIconRequest request;
    request.name = lucideName(_type);
    request.size = _size;
    request.color = colour;
    request.strokeWidth = strokeWidth(_type);
    request.devicePixelRatio = devicePixelRatioF();
    LucideIconRenderer::paint(p, box, request);
}

} // namespace zorv
