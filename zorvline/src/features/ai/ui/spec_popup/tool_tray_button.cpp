/*
 * Paints a whole tile by hand and runs its callback on a left click. setCount() and the hover
 * events only store state and ask for a repaint; paintEvent() then draws everything from that
 * state in the colours of the current theme.
 */
#include "features/ai/ui/spec_popup/tool_tray_button.h"
#include "moc_tool_tray_button.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace zorv {

ToolTrayButton::ToolTrayButton(QString icon, QString label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _label(std::move(label)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ToolTrayButton"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(tileHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ToolTrayButton::countText(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

void ToolTrayButton::setCount(int count) {
    if (_count == count)
        return;
    _count = count;
    update();
}

// A count of zero or below gives an empty text, which paintEvent() takes as the sign to draw no
// pill.
QString ToolTrayButton::badgeText() const { return _count > 0 ? countText(_count) : QString(); }

void ToolTrayButton::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DesktopLayoutTokens::line(c, 0.12), 1));
    p.setBrush(_hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(c) : DesktopLayoutTokens::neutralSurfaceColor(c));
    // The half-pixel inset keeps the 1 px outline, which is centred on its path, inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QRectF icon(width() / 2.0 - 9, 9, 18, 18);
    LucideIconRenderer::paint(p, icon, {.name = _icon, .size = 18, .color = DesktopLayoutTokens::neutralTextColor(c)});
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    p.setFont(f);
    p.setPen(DesktopLayoutTokens::neutralMutedColor(c));
    p.drawText(QRectF(4, 31, width() - 8, 16), Qt::AlignCenter, QFontMetricsF(f).elidedText(_label, Qt::ElideRight, width() - 8));
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    QFont bf = font();
    bf.setPixelSize(9);
    bf.setBold(true);
    // The minimum width equals the pill's height, so a short number sits in a circle; a longer
    // text gets 4 px on either side.
    const double w = std::max(15.0, QFontMetricsF(bf).horizontalAdvance(badge) + 8);
    // In a tile 96 px wide the icon spans 39 to 57, so the pill starts at x 52 and y 3, over the
    // icon's corner.
    const QRectF pill(icon.right() - 5, icon.top() - 6, w, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::primaryColor(c));
    p.drawRoundedRect(pill, 7.5, 7.5);
    p.setFont(bf);
    p.setPen(DesktopLayoutTokens::onPrimaryColor(c));
    p.drawText(pill, Qt::AlignCenter, badge);
}

void ToolTrayButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ToolTrayButton::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void ToolTrayButton::mouseReleaseEvent(QMouseEvent *e) {
    // A press that is dragged off the tile before the release does not count as a tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
        // The copy keeps the callback alive while it runs, even if it replaces or destroys this
        // tile.
        const std::function<void()> onTap = _onTap;
        onTap();
    }
}

} // namespace zorv
