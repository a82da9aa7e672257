/*
 * Turns the theme and the token sizes into one toolbar button: the icon is a child widget that
 * draws itself, while the button paints a translucent circle for its current state. An enabled
 * change recolours the icon through syncIcon; enter and leave set the hover flag and repaint the
 * circle. Pressed and focus state are read from the base class at paint time, so they need no copy
 * here.
 */
#include "widgets/popup/block_toolbar_icon_button.h"

#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace zorv::richtext {

QColor blockToolbarIconColor(const EditorTheme &theme) { return theme.onSurfaceVariant.value_or(theme.onSurface); }

QColor blockToolbarDisabledIconColor(const EditorTheme &theme) {
    QColor color = blockToolbarIconColor(theme);
    // Replaces the theme colour's own alpha instead of scaling it, so even a half-transparent
    // colour ends at 96 of 255.
    color.setAlpha(96);
    return color;
}

QColor minimalToolbarHoverOverlayColor(const EditorTheme &theme) {
    // The top byte is the alpha: 0x1A is 26 of 255, about 10 percent white on dark, and 0x14 is
    // 20, about 8 percent black on light.
    return QColor::fromRgba(theme.isDark ? 0x1AFFFFFF : 0x14000000);
}

QColor minimalToolbarFocusOverlayColor(const EditorTheme &theme) {
    return QColor::fromRgba(theme.isDark ? 0x21FFFFFF : 0x1A000000);
}

QColor blockToolbarPressedOverlayColor(const EditorTheme &theme) {
    return QColor::fromRgba(theme.isDark ? 0x2EFFFFFF : 0x26000000);
}

BlockToolbarIconButton::BlockToolbarIconButton(QString iconName, const QString &label, const EditorTheme &theme,
                                               const EditorTokens &tokens, Style style, QWidget *parent)
    : QAbstractButton(parent), _iconName(std::move(iconName)), _theme(theme),
      _extent(int(std::lround(tokens.toolbarButtonSize))), _style(std::move(style)) {
    setFixedSize(_extent, _extent);
    setToolTip(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    ZorvLucideToolbarIcon::Settings settings;
    settings.name = _iconName;
    settings.size = tokens.toolbarIconSize;
    _icon = new ZorvLucideToolbarIcon(settings, this);
    // Lets hover and presses reach the button; otherwise the icon, which covers its middle, would
    // take them.
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = int(std::lround(tokens.toolbarIconSize));
    // Halves the spare space: an extent of 32 with an 18 pixel side starts at 7.
    _icon->setGeometry((_extent - side) / 2, (_extent - side) / 2, side, side);
    syncIcon();
}

QSize BlockToolbarIconButton::sizeHint() const { return QSize(_extent, _extent); }

void BlockToolbarIconButton::syncIcon() {
    ZorvLucideToolbarIcon::Settings settings = _icon->settings();
    settings.enabled = isEnabled();
    settings.color = _style.foregroundColor.value_or(blockToolbarIconColor(_theme));
    settings.disabledColor = _style.disabledForegroundColor.value_or(blockToolbarDisabledIconColor(_theme));
    if (!isEnabled())
        settings.color = settings.disabledColor;
    _icon->setSettings(settings);
}

// The first match wins, so a focused button under the mouse shows the focus tint and a disabled
// one shows none.
QColor BlockToolbarIconButton::overlayColor() const {
    if (!isEnabled())
        return Qt::transparent;
    if (isDown())
        return blockToolbarPressedOverlayColor(_theme);
    if (hasFocus())
        return minimalToolbarFocusOverlayColor(_theme);
    if (_hovered)
        return minimalToolbarHoverOverlayColor(_theme);
    return Qt::transparent;
}

void BlockToolbarIconButton::paintEvent(QPaintEvent *) {
    const QColor overlay = overlayColor();
    if (overlay.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(overlay);
    const double radius = _extent / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void BlockToolbarIconButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        syncIcon();
}

void BlockToolbarIconButton::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BlockToolbarIconButton::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace zorv::richtext
