/*
 * Supplies the parts toolbars are built from: theme colours with their fallbacks, the merged item
 * list, icon and text buttons, a divider and the drop-down menu. The buttons work out one
 * foreground colour from their flags and theme and push it into child icon widgets, so a change of
 * state has to sync those icons as well as repaint the button. For a menu, the panel turns entries
 * into rows, and the handle places the panel by its anchor and pushes it to the overlay host as a
 * route. Mouse and keys share one highlight flag per row and both end in the entry's callback,
 * which may tear the menu down while it runs.
 */
#include "widgets/toolbar/toolbar_controls.h"

#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"
#include "zorv_ui/menu_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace zorv::richtext {

QColor toolbarPrimaryContainer(const EditorTheme &theme) { return theme.primaryContainer.value_or(theme.primary); }

// Without a theme value the fallback follows only the dark flag, not the container colour it will
// be drawn on.
QColor toolbarOnPrimaryContainer(const EditorTheme &theme) {
    if (theme.onPrimaryContainer)
        return *theme.onPrimaryContainer;
    return theme.isDark ? QColor(0xFF381E72u) : QColor(Qt::white);
}

QColor toolbarOnSurfaceVariant(const EditorTheme &theme) { return theme.onSurfaceVariant.value_or(theme.onSurface); }

QColor toolbarOutlineVariant(const EditorTheme &theme) { return theme.outlineVariant.value_or(theme.onSurface); }

QColor toolbarDimmedForeground(const EditorTheme &theme) {
    QColor color = theme.onSurface;
    // 96 of 255 is about 38% opacity.
    color.setAlpha(96);
    return color;
}

// Registry items go in first, so on a shared id the registry's item wins over the toolbar's own.
// With a registry item "a" of order 2 and own items "a" of order 1 and "b" of order 1, the own "a"
// is dropped and the result is "b", "a".
std::vector<ZorvToolbarItem> effectiveToolbarItemsOf(const ZorvToolbarItemRegistry *registry,
                                                    const std::vector<ZorvToolbarItem> &own) {
    std::vector<ZorvToolbarItem> out;
    if (registry)
        out = registry->items();
    // The check runs against the growing result, so a second own item with an id already added is
    // dropped too.
    for (const ZorvToolbarItem &item : own)
        if (std::none_of(out.begin(), out.end(), [&](const ZorvToolbarItem &o) { return o.id == item.id; }))
            out.push_back(item);
    // Ids break ties between equal orders, so the sequence does not depend on which list an item
    // came from.
    std::stable_sort(out.begin(), out.end(), [](const ZorvToolbarItem &a, const ZorvToolbarItem &b) {
        return a.order != b.order ? a.order < b.order : a.id < b.id;
    });
    return out;
}

// The icon is rendered in device pixels and then tagged with the ratio, so it keeps its logical
// size and stays sharp on scaled screens. Size 18 at a ratio of 1.5 asks for 27 pixels, which are
// drawn 18 units wide. Without a widget the ratio is 1.
void paintToolbarIcon(QPainter &painter, const QWidget *widget, const QString &name, double size, const QColor &color,
                      QPointF topLeft) {
    ZorvLucideToolbarIcon::Settings settings;
    settings.name = name;
    settings.size = size;
    settings.color = color;
    const ZorvLucideToolbarIcon icon(settings);
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    QImage image = icon.render(int(std::ceil(size * ratio)));
    image.setDevicePixelRatio(ratio);
    painter.drawImage(topLeft, image);
}

void runAtEndOfFrame(QObject *guard, std::function<void()> step) {
    if (!guard)
        return;
    // The queued call runs when control is back in the guard's event loop, after the current
    // handler has returned. If the guard is destroyed first, Qt discards the call, so a step may
    // use the guard but must protect anything else it captures.
    QMetaObject::invokeMethod(guard, std::move(step), Qt::QueuedConnection);
}

// ---- icon button ----

ToolbarIconButton::ToolbarIconButton(const QString &iconName, const EditorTheme &theme, Metrics metrics,
                                     QWidget *parent)
    : QAbstractButton(parent), _theme(theme), _metrics(metrics) {
    setFixedSize(_metrics.extent, _metrics.extent);
    // Only Tab gives this button the focus; clicking it leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    ZorvLucideToolbarIcon::Settings settings;
    settings.name = iconName;
    settings.size = _metrics.iconSize;
    _icon = new ZorvLucideToolbarIcon(settings, this);
    // The icon covers the middle of the button, so without this it would take the presses meant
    // for the button.
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounding up keeps a fractional icon size from being cut off. The centring uses whole pixels:
    // an icon of 19 in an extent of 34 starts at 7 and leaves 8 on the far side.
    const int side = int(std::ceil(_metrics.iconSize));
    _icon->setGeometry((_metrics.extent - side) / 2, (_metrics.extent - side) / 2, side, side);
    syncIcon();
}

void ToolbarIconButton::setIconName(const QString &iconName) {
    if (_icon->settings().name == iconName)
        return;
    ZorvLucideToolbarIcon::Settings settings = _icon->settings();
    settings.name = iconName;
    _icon->setSettings(settings);
}

QString ToolbarIconButton::iconName() const { return _icon->settings().name; }

void ToolbarIconButton::setActive(bool active) {
    if (_active == active)
        return;
    _active = active;
    syncIcon();
    update();
}

// The tint reaches only the icon. The button's own background does not depend on it, so no repaint
// of the button is requested here.
void ToolbarIconButton::setTint(std::optional<QColor> tint) {
    if (_tint == tint)
        return;
    _tint = tint;
    syncIcon();
}

// The tooltip doubles as the stored label, so setting a tooltip directly would make this
// comparison miss or skip a change of the accessible name.
void ToolbarIconButton::setLabel(const QString &label) {
    if (toolTip() == label)
        return;
    setToolTip(label);
    setAccessibleName(label);
}

void ToolbarIconButton::setTheme(const EditorTheme &theme) {
    _theme = theme;
    syncIcon();
    update();
}

// Disabled wins over the tint, and the tint wins over the active colour. A tinted button that is
// active therefore keeps its tint on the active background.
QColor ToolbarIconButton::iconColor() const {
    if (!isEnabled())
        return toolbarDimmedForeground(_theme);
    if (_tint)
        return *_tint;
    if (_active)
        return toolbarOnPrimaryContainer(_theme);
    return toolbarOnSurfaceVariant(_theme);
}

// The enabled state plays no part here: a disabled button that is active keeps its filled
// background under a dimmed icon.
QColor ToolbarIconButton::backgroundColor() const {
    if (_active)
        return toolbarPrimaryContainer(_theme);
    return Qt::transparent;
}

// Both the normal and the disabled colour get the same value, because iconColor() has already
// taken the enabled state into account. Call this after any change to the theme, tint, active flag
// or enabled state; it does nothing when the icon already matches.
void ToolbarIconButton::syncIcon() {
    ZorvLucideToolbarIcon::Settings settings = _icon->settings();
    const QColor color = iconColor();
    if (settings.enabled == isEnabled() && settings.color == color && settings.disabledColor == color)
        return;
    settings.enabled = isEnabled();
    settings.color = color;
    settings.disabledColor = color;
    _icon->setSettings(settings);
}

QSize ToolbarIconButton::sizeHint() const { return QSize(_metrics.extent, _metrics.extent); }

void ToolbarIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box(rect());
    if (const QColor background = backgroundColor(); background.alpha() > 0) {
        painter.setBrush(background);
        painter.drawRoundedRect(box, _metrics.radius, _metrics.radius);
    }
    if (!isEnabled())
        return;
    // One overlay at most is drawn: pressed, then focus, then hover. A focused button therefore
    // looks the same whether or not the mouse is over it.
    QColor overlay = Qt::transparent;
    if (isDown())
        overlay = blockToolbarPressedOverlayColor(_theme);
    else if (hasFocus())
        overlay = minimalToolbarFocusOverlayColor(_theme);
    else if (_hovered)
        overlay = minimalToolbarHoverOverlayColor(_theme);
    if (overlay.alpha() > 0) {
        painter.setBrush(overlay);
        painter.drawRoundedRect(box, _metrics.radius, _metrics.radius);
    }
}

// Qt also sends this event when an ancestor is enabled or disabled, so the icon and the cursor
// follow the whole toolbar and not just direct calls on the button.
void ToolbarIconButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        syncIcon();
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void ToolbarIconButton::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarIconButton::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- menu text button ----

ToolbarMenuTextButton::ToolbarMenuTextButton(int width, std::optional<QString> leadingIcon, const EditorTheme &theme,
                                             QWidget *parent)
    : QAbstractButton(parent), _theme(theme), _width(width) {
    setFixedSize(_width, 34);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    if (leadingIcon) {
        ZorvLucideToolbarIcon::Settings settings;
        settings.name = *leadingIcon;
        settings.size = 19;
        _leading = new ZorvLucideToolbarIcon(settings, this);
        _leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ZorvLucideToolbarIcon::Settings chevron;
    chevron.name = QStringLiteral("chevron-down");
    chevron.size = 18;
    _chevron = new ZorvLucideToolbarIcon(chevron, this);
    _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(popupFont(_theme, 13, 500));
    sync();
}

void ToolbarMenuTextButton::setLabel(const QString &label) {
    if (_label == label)
        return;
    _label = label;
    update();
}

// An icon can be swapped but not added later: a button built without a leading icon ignores this
// call.
void ToolbarMenuTextButton::setLeadingIcon(const QString &icon) {
    if (!_leading || _leading->settings().name == icon)
        return;
    ZorvLucideToolbarIcon::Settings settings = _leading->settings();
    settings.name = icon;
    _leading->setSettings(settings);
}

std::optional<QString> ToolbarMenuTextButton::leadingIcon() const {
    if (!_leading)
        return std::nullopt;
    return _leading->settings().name;
}

// Dimming changes only the foreground colour. The button stays enabled, so it can still be pressed
// and still shows its hover and pressed overlays.
void ToolbarMenuTextButton::setDimmed(bool dimmed) {
    if (_dimmed == dimmed)
        return;
    _dimmed = dimmed;
    sync();
}

void ToolbarMenuTextButton::setActive(bool active) {
    if (_active == active)
        return;
    _active = active;
    sync();
}

void ToolbarMenuTextButton::setTheme(const EditorTheme &theme) {
    _theme = theme;
    // The font comes from the theme, and shownLabel() measures with it, so it has to be set again
    // along with the theme.
    setFont(popupFont(_theme, 13, 500));
    sync();
}

QColor ToolbarMenuTextButton::foregroundColor() const {
    if (!isEnabled() || _dimmed)
        return toolbarDimmedForeground(_theme);
    if (_active)
        return toolbarOnPrimaryContainer(_theme);
    return toolbarOnSurfaceVariant(_theme);
}

// Shortens the label to what fits between the icons. A width of 120 leaves 120 - 16 - 2 - 18 = 84
// for the text, and a leading icon takes 23 of that, leaving 61. A very narrow button gives 0
// instead of a negative width.
QString ToolbarMenuTextButton::shownLabel() const {
    // Padding 8 on both sides; the leading icon and its gap of 4; the gap of 2 and the chevron.
    double room = _width - 16 - 2 - 18;
    if (_leading)
        room -= 19 + 4;
    return QFontMetricsF(font()).elidedText(_label, Qt::ElideRight, std::max(0.0, room));
}

void ToolbarMenuTextButton::sync() {
    const QColor color = foregroundColor();
    for (ZorvLucideToolbarIcon *icon : {_leading, _chevron}) {
        if (!icon)
            continue;
        ZorvLucideToolbarIcon::Settings settings = icon->settings();
        settings.color = color;
        settings.disabledColor = color;
        settings.enabled = isEnabled();
        icon->setSettings(settings);
    }
    update();
}

QSize ToolbarMenuTextButton::sizeHint() const { return QSize(_width, 34); }

void ToolbarMenuTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box(rect());
    if (_active) {
        painter.setBrush(toolbarPrimaryContainer(_theme));
        painter.drawRoundedRect(box, 6, 6);
    }
    if (isEnabled() && (_hovered || isDown())) {
        painter.setBrush(isDown() ? blockToolbarPressedOverlayColor(_theme) : minimalToolbarHoverOverlayColor(_theme));
        painter.drawRoundedRect(box, 6, 6);
    }
    // The child icons are placed during painting because the chevron's position follows from the
    // width of the label as shown.
    double x = 8;
    if (_leading) {
        _leading->move(int(x), (height() - _leading->height()) / 2);
        x += 19 + 4;
    }
    const QString shown = shownLabel();
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(shown);
    painter.setPen(foregroundColor());
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    x += textWidth + 2;
    // The chevron sits right after a short label and stops 8 from the right edge for a long one.
    // At a width of 120 its left edge goes no further than 94, which is also where a label filling
    // the whole room puts it: 8 + 23 + 61 + 2.
    _chevron->move(int(std::round(std::min(x, _width - 8.0 - 18))), (height() - _chevron->height()) / 2);
}

void ToolbarMenuTextButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        sync();
}

void ToolbarMenuTextButton::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarMenuTextButton::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- divider ----

ToolbarDivider::ToolbarDivider(const EditorTheme &theme, QWidget *parent) : QWidget(parent), _theme(theme) {
    setFixedSize(8, 34);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolbarDivider::setTheme(const EditorTheme &theme) {
    _theme = theme;
    update();
}

void ToolbarDivider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // In the fixed 8 × 34 box the line starts at (8 - 1) / 2 = 3.5 across and (34 - 18) / 2 = 8
    // down.
    painter.fillRect(QRectF((width() - 1) / 2.0, (height() - 18) / 2.0, 1, 18), toolbarOutlineVariant(_theme));
}

// ---- menus ----

QColor toolbarMenuTextColor(const EditorTheme &theme) {
    return theme.isDark ? QColor(0xFFF2F2F2u) : QColor(0xFF191919u);
}

QColor toolbarMenuIconColor(const EditorTheme &theme) {
    return theme.isDark ? QColor(0xFFB8B8B8u) : QColor(0xFF5F6368u);
}

QColor toolbarMenuDisabledColor(const EditorTheme &theme) {
    QColor color = theme.isDark ? QColor(0xFF7A7A7Au) : QColor(0xFF9AA0A6u);
    // The alpha is set separately because a QColor built from a QRgb ignores the alpha digits and
    // is opaque.
    color.setAlpha(148);
    return color;
}

QColor toolbarMenuSeparatorColor(const EditorTheme &theme) {
    return theme.isDark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 14);
}

namespace {

constexpr int kMenuRowHeight = 36;
// Used twice, as the body's layout margin and in the row width, so that rows and margins together
// fill the panel's width exactly.
constexpr int kMenuPadding = 6;

ZorvLucideToolbarIcon *menuIcon(const QString &name, double size, QWidget *parent) {
    ZorvLucideToolbarIcon::Settings settings;
    settings.name = name;
    settings.size = size;
    auto *icon = new ZorvLucideToolbarIcon(settings, parent);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// Accepts null, so the row can pass its icon and check mark without testing whether the entry has
// them.
void tintMenuIcon(ZorvLucideToolbarIcon *icon, const QColor &color) {
    if (!icon)
        return;
    ZorvLucideToolbarIcon::Settings settings = icon->settings();
    settings.color = color;
    settings.disabledColor = color;
    icon->setSettings(settings);
}

} // namespace

ToolbarMenuRow::ToolbarMenuRow(ToolbarMenuEntry entry, int width, const EditorTheme &theme, QWidget *parent)
    : QWidget(parent), _entry(std::move(entry)), _theme(theme) {
    if (!_entry.key.isEmpty())
        setObjectName(_entry.key);
    // A separator stops here and gets no tooltip, cursor, font or icons. paintEvent() returns
    // early for it as well, so code after that point can rely on a row that has been set up in
    // full.
    if (_entry.kind == ToolbarMenuEntry::Kind::separator) {
        setFixedSize(width, 9);
        return;
    }
    setFixedSize(width, kMenuRowHeight);
    setAttribute(Qt::WA_Hover);
    const QString tip = _entry.tooltip.isEmpty() ? _entry.label : _entry.tooltip;
    setToolTip(tip);
    setAccessibleName(_entry.label);
    setCursor(_entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFont(popupFont(_theme, 14, 400));
    // A progress ring or a colour preview takes the place of the icon, so the icon widget is not
    // created next to either of them.
    if (_entry.icon && !_entry.progress && !_entry.preview)
        _icon = menuIcon(*_entry.icon, _entry.iconSize, this);
    if (_entry.checked)
        _check = menuIcon(QStringLiteral("check"), 18, this);
    // A custom tint applies only while the entry is enabled, so a disabled row greys out
    // completely. The check mark never takes the tint.
    tintMenuIcon(_icon, _entry.iconTint && _entry.enabled ? *_entry.iconTint : iconColor());
    tintMenuIcon(_check, iconColor());
}

QColor ToolbarMenuRow::textColor() const {
    if (!_entry.enabled)
        return toolbarMenuDisabledColor(_theme);
    if (_entry.selected)
        return toolbarOnPrimaryContainer(_theme);
    return toolbarMenuTextColor(_theme);
}

QColor ToolbarMenuRow::iconColor() const {
    if (!_entry.enabled)
        return toolbarMenuDisabledColor(_theme);
    if (_entry.selected)
        return toolbarOnPrimaryContainer(_theme);
    return toolbarMenuIconColor(_theme);
}

void ToolbarMenuRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_entry.kind == ToolbarMenuEntry::Kind::separator) {
        // The 9 pixel row holds 4 empty pixels, the line and 4 more.
        painter.fillRect(QRectF(0, 4, width(), 1), toolbarMenuSeparatorColor(_theme));
        return;
    }
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    if (_entry.selected) {
        painter.setBrush(toolbarPrimaryContainer(_theme));
        painter.drawRoundedRect(box, 8, 8);
    }
    if (_entry.enabled && (_hovered || _pressed)) {
        painter.setBrush(_pressed ? blockToolbarPressedOverlayColor(_theme) : minimalToolbarHoverOverlayColor(_theme));
        painter.drawRoundedRect(box, 8, 8);
    }
    double x = 10;
    // A set icon box fixes the width of the leading column, so labels line up across icons of
    // different sizes. With a box of 24 an 18 wide icon starts at 10 + 3 = 13, and the label at 34
    // plus the gap.
    const double lead = _entry.iconBox > 0 ? _entry.iconBox : _entry.iconSize;
    const double mid = height() / 2.0;
    if (_entry.progress) {
        // A circular progress indicator, 18 × 18 with a stroke of 2.
        const QRectF ring(x + (lead - 18) / 2 + 1, mid - 8, 16, 16);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(toolbarMenuIconColor(_theme), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise.
        // This starts at the top and runs 270 degrees clockwise.
        painter.drawArc(ring, 90 * 16, -270 * 16);
        x += lead + _entry.gap;
    } else if (_entry.preview) {
        // The half pixel inset puts the 1 wide outline on whole pixels, so the 17 square and its
        // pen cover 18 × 18.
        const QRectF square(x + (lead - 18) / 2 + 0.5, mid - 9 + 0.5, 17, 17);
        painter.setOpacity(_entry.enabled ? 1.0 : 0.44);
        painter.setBrush(*_entry.preview);
        painter.setPen(QPen(toolbarOutlineVariant(_theme), 1));
        painter.drawRoundedRect(square, 4, 4);
        // Restored before the label is drawn, which already has a disabled colour of its own and
        // would otherwise fade twice.
        painter.setOpacity(1.0);
        x += lead + _entry.gap;
    } else if (_icon) {
        _icon->move(int(std::round(x + (lead - _icon->width()) / 2)), int(std::round(mid - _icon->height() / 2.0)));
        x += lead + _entry.gap;
    }
    // The label ends where the check mark's column begins. In a row 200 wide, right is 190; with a
    // check mark that is drawn at 172 and the label must end by 164.
    double right = width() - 10;
    if (_check) {
        _check->move(int(right - 18), int(std::round(mid - 9)));
        right -= 18 + 8;
    }
    painter.setPen(textColor());
    painter.setFont(font());
    const QString text = QFontMetricsF(font()).elidedText(_entry.label, Qt::ElideRight, std::max(0.0, right - x));
    painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Shares its flag with the mouse hover, so a row reached by keys looks the same as one under the
// pointer.
void ToolbarMenuRow::setHighlighted(bool highlighted) {
    if (_hovered == highlighted)
        return;
    _hovered = highlighted;
    update();
}

// Rows are children of the panel's body, so the panel is two parents up. A row placed anywhere
// else finds no panel and only highlights itself.
void ToolbarMenuRow::enterEvent(QEnterEvent *event) {
    // The mouse takes the highlight from a row the keys moved it to.
    if (auto *panel = dynamic_cast<ToolbarMenuPanel *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        for (ToolbarMenuRow *row : panel->rows())
            if (row != this)
                row->setHighlighted(false);
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ToolbarMenuRow::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ToolbarMenuRow::mousePressEvent(QMouseEvent *event) {
    // Accepted before the checks, so a press on a separator or a disabled row also stops here.
    event->accept();
    if (_entry.kind != ToolbarMenuEntry::Kind::item || !_entry.enabled || event->button() != Qt::LeftButton)
        return;
    _pressed = true;
    update();
}

void ToolbarMenuRow::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // The pressed state is read and cleared before the action runs, because the row may no longer
    // exist afterwards.
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    // A disabled entry has no press action.
    if (!wasPressed || !_entry.enabled || !rect().contains(event->position().toPoint()))
        return;
    // The callback is copied to a local first: if it closes or rebuilds the menu, the entry that
    // holds the original can go away during the call. Nothing of the row is touched after it.
    if (std::function<void()> pressed = _entry.onPressed)
        pressed();
}

ToolbarMenuPanel::ToolbarMenuPanel(int width, const EditorTheme &theme, QWidget *parent)
    : QWidget(parent), _width(width), _theme(theme) {
    setObjectName(QStringLiteral("zorv-richtext-toolbar-menu"));
    setAttribute(Qt::WA_TranslucentBackground);
    _body = new QWidget(this);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(kMenuPadding, kMenuPadding, kMenuPadding, kMenuPadding);
    column->setSpacing(0);
    // Makes the body keep exactly the size its layout asks for, so its height follows from the
    // rows.
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void ToolbarMenuPanel::setEntries(const std::vector<ToolbarMenuEntry> &entries) {
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    // Old widgets are hidden at once, so they do not show behind the new rows, but deleted later,
    // because this may run from the callback of one of them. Taking them out of the layout also
    // removes them from rows() immediately.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const ToolbarMenuEntry &entry : entries) {
        // The panel takes over a custom widget: it becomes a child of the body, and the next call
        // deletes it with the rows. Each call therefore needs newly built custom widgets. A null
        // one is skipped.
        if (entry.kind == ToolbarMenuEntry::Kind::custom) {
            if (entry.custom)
                column->addWidget(entry.custom);
            continue;
        }
        column->addWidget(new ToolbarMenuRow(entry, _width - 2 * kMenuPadding, _theme, _body));
    }
    // Forces the layout now, since the height is read just below and the handle uses the panel's
    // size to place it before it is shown. Three rows and a separator give 3 × 36 + 9 + 2 × 6 =
    // 129, plus the shadow margin on both sides.
    column->activate();
    _body->adjustSize();
    const QSize inner(_width, _body->height());
    _body->move(shadowMargin, shadowMargin);
    setFixedSize(inner + QSize(2 * shadowMargin, 2 * shadowMargin));
}

// Reads the layout from top to bottom. Separators are included, as they are rows too; custom
// widgets are not.
QList<ToolbarMenuRow *> ToolbarMenuPanel::rows() const {
    QList<ToolbarMenuRow *> out;
    auto *column = _body->layout();
    for (int i = 0; i < column->count(); ++i)
        if (auto *row = dynamic_cast<ToolbarMenuRow *>(column->itemAt(i)->widget()))
            out << row;
    return out;
}

// Matches the key or the label and returns the first row in menu order that fits either, or null.
// A label equal to a later row's key therefore hides that row.
ToolbarMenuRow *ToolbarMenuPanel::row(const QString &key) const {
    for (ToolbarMenuRow *r : rows())
        if (r->entry().key == key || r->entry().label == key)
            return r;
    return nullptr;
}

// Returns true when the key was used. The enabled list has one place for each row, with false for
// separators and disabled entries, so its indexes can be used directly on the rows.
bool ToolbarMenuPanel::handleKey(QKeyEvent *event) {
    const QList<ToolbarMenuRow *> all = rows();
    QList<bool> enabled;
    int current = -1;
    for (int i = 0; i < all.size(); ++i) {
        const ToolbarMenuEntry &entry = all[i]->entry();
        enabled.append(entry.kind == ToolbarMenuEntry::Kind::item && entry.enabled);
        // Only an enabled row counts as current. A disabled row under the mouse is highlighted
        // too, but the keys then behave as if nothing were selected.
        if (current < 0 && enabled.back() && all[i]->isHighlighted())
            current = i;
    }
    const auto highlight = [&](int to) {
        for (int i = 0; i < all.size(); ++i)
            all[i]->setHighlighted(i == to);
    };
    if (const std::optional<int> to = ui::menuKeyTarget(*event, current, enabled, int(all.size()))) {
        highlight(*to);
        return true;
    }
    if (!ui::isMenuActivateKey(*event))
        return false;
    // With no current row, the activate key only moves the highlight to the first enabled row; a
    // second press runs it. For a disabled row, a separator and an item that is index 2. If
    // nothing is enabled, the index is -1 and all highlights are cleared.
    if (current < 0) {
        highlight(int(enabled.indexOf(true)));
        return true;
    }
    // Running the entry may close the menu and delete its rows.
    if (std::function<void()> pressed = all[current]->entry().onPressed)
        pressed();
    return true;
}

void ToolbarMenuPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // Elevation 8: a wider, softer shadow than the floating toolbars'.
    const QColor shadow = popupMenuShadowColor(_theme);
    painter.setPen(Qt::NoPen);
    // Rings are painted from the widest and faintest inwards, and their alphas add up towards the
    // body. Each reaches further down than up, so the shadow seems to fall: ring 10 extends 3 up,
    // 6 to each side and 11 down.
    for (int i = shadowMargin; i >= 1; --i) {
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() * (1.0 - double(i) / (shadowMargin + 1)) * 0.7);
        painter.setBrush(ring);
        painter.drawRoundedRect(body.adjusted(-i * 0.6, -i * 0.3, i * 0.6, i * 1.1), 10 + i * 0.5, 10 + i * 0.5);
    }
    painter.setBrush(minimalMenuSurfaceColor(_theme));
    painter.setPen(QPen(minimalMenuBorderColor(_theme), 1));
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// Keeps presses on the padding and the shadow margin from passing on to the parent widget.
void ToolbarMenuPanel::mousePressEvent(QMouseEvent *event) { event->accept(); }

ToolbarMenuHandle::~ToolbarMenuHandle() { close(); }

// Asks the host instead of keeping a flag, because the route can also be closed from the host's
// side. Route 0 means that nothing was opened.
bool ToolbarMenuHandle::isOpen() const { return _host && _route && _host->contains(_route); }

ToolbarMenuPanel *ToolbarMenuHandle::panel() const { return isOpen() ? _panel.data() : nullptr; }

// Takes ownership of the panel: when there is no anchor, host or window it is deleted and onClosed
// is not called. The panel must have its entries by now, since its size decides the position.
void ToolbarMenuHandle::open(QWidget *anchor, ToolbarMenuPanel *panel, std::function<void()> onClosed) {
    close();
    EditorOverlayHost *host = anchor ? EditorOverlayHost::of(anchor) : nullptr;
    if (!host || !host->window()) {
        delete panel;
        return;
    }
    QWidget *window = host->window();
    // The margin is subtracted so that the visible body, not the shadow around it, lines up with
    // the anchor's left edge and starts 4 below it.
    QPoint position = anchor->mapTo(window, QPoint(0, anchor->height() + 4)) -
                      QPoint(ToolbarMenuPanel::shadowMargin, ToolbarMenuPanel::shadowMargin);
    const QSize size = panel->size();
    // Opens upwards when there is no room below the anchor.
    if (position.y() + size.height() > window->height()) {
        // The margin is added back because the shadow may overlap the anchor. For an anchor top at
        // 500 the visible body ends at 496.
        const int above = anchor->mapTo(window, QPoint(0, 0)).y() - 4 - size.height() + ToolbarMenuPanel::shadowMargin;
        if (above >= 0)
            position.setY(above);
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. A
    // menu larger than the window starts at 0. This also pulls in a menu that fits neither below
    // nor above.
    position.setX(std::clamp(position.x(), 0, std::max(0, window->width() - size.width())));
    position.setY(std::clamp(position.y(), 0, std::max(0, window->height() - size.height())));
    panel->move(position);
    EditorOverlayHost::RouteOptions options;
    options.name = kToolbarMenuRouteName;
    options.barrierDismissible = true;
    QPointer<ToolbarMenuPanel> guard(panel);
    options.onClosed = std::move(onClosed);
    // The host keeps this callback, so it holds a guarded pointer: once the panel is gone, keys
    // are reported as unused.
    options.onKey = [guard](QKeyEvent *key) { return guard && guard->handleKey(key); };
    _host = host;
    _panel = panel;
    _route = host->push(panel, std::move(options));
    panel->show();
}

// Can be called at any time, also twice or after the route has already gone; then it only forgets
// the old route and panel.
void ToolbarMenuHandle::close() {
    if (_host && _route && _host->contains(_route))
        _host->remove(_route);
    _route = 0;
    _panel = nullptr;
}

} // namespace zorv::richtext
