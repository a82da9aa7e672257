/*
 * Paints the editor's round icon buttons and the rounded surface that panels and cards share. The
 * button's setters change its state and ask for a repaint, and painting derives icon and colours
 * from the enabled, checked, hovered and pressed state at that moment.
 */
#include "widgets/material_icon_button.h"

#include "widgets/popup/editor_popup_menu_kit.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv::richtext {

QColor withAlphaOf(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

void paintPanelSurface(QWidget *widget, double radius, const QColor &fill, const QColor &border, double borderWidth) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the middle of a border 1 wide on pixel centres, so the stroke
    // stays inside the widget instead of being cut at its edge.
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(path);
}

MaterialIconButton::MaterialIconButton(QString icon, const QString &tooltip, int extent, int iconSize,
                                       EditorTheme theme, QWidget *parent)
    : QToolButton(parent), _icon(std::move(icon)), _iconSize(iconSize), _theme(std::move(theme)) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(extent, extent);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
}

void MaterialIconButton::setSelectedIcon(QString icon) {
    _selectedIcon = std::move(icon);
    setCheckable(true);
    update();
}

void MaterialIconButton::setIconName(QString icon) {
    _icon = std::move(icon);
    update();
}

QColor MaterialIconButton::foregroundColor() const {
    // Disabled is tested first, so a checked but disabled button looks disabled; backgroundColor()
    // drops the checked fill in that case too.
    if (!isEnabled())
        return withAlphaOf(_theme.onSurface, 96);
    if (isCheckable() && isChecked())
        return _theme.onSurface; // the scheme has no on-primary-container role
    return _theme.onSurfaceVariant.value_or(_theme.onSurface);
}

QColor MaterialIconButton::backgroundColor() const {
    if (isCheckable() && isChecked() && isEnabled())
        return _theme.primaryContainer.value_or(_theme.primary);
    return Qt::transparent;
}

void MaterialIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor background = backgroundColor();
    // The hover and press tint applies where there is no checked fill, so a checked button keeps
    // its colour under the pointer.
    if (background.alpha() == 0 && isEnabled() && (underMouse() || isDown()))
        background = withAlphaOf(_theme.onSurface, isDown() ? 31 : 20);
    if (background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(path, background);
    }
    const qreal dpr = devicePixelRatioF();
    // Rendered in device pixels and then tagged with the ratio to stay sharp: size 18 at ratio 1.5
    // gives 27 pixels, drawn 18 wide.
    QImage image = renderMaterialIcon(shownIcon(), int(std::ceil(_iconSize * dpr)), foregroundColor());
    if (!image.isNull()) {
        image.setDevicePixelRatio(dpr);
        painter.drawImage(QPointF((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0), image);
    }
}

} // namespace zorv::richtext
