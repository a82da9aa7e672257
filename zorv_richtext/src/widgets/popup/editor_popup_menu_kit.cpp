/*
 * Builds, paints and drives the editor's popup menus, with the colours, fonts and icons they use.
 * showEditorPopupMenu trims the entries, makes a widget for each, wraps them in a surface that
 * draws shadow and border, and pushes that on an overlay host as a named route. A row works out
 * its look from its content when it paints; its hover flag doubles as the keyboard highlight that
 * popupMenuRowsKey moves. Choosing a row closes the route before the caller hears of it. One
 * registered host is remembered for the process, so a menu can be dismissed without knowing where
 * it was opened.
 */
#include "widgets/popup/editor_popup_menu_kit.h"

#include "widgets/editor_text_styles.h"
#include "widgets/material_icon_button.h"
#include "widgets/popup/editor_overlay_host.h"
#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"
#include "zorv_ui/menu_keys.h"
#include "zorv_ui/text_scale.h"

#include <QEnterEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

namespace {

// Takes the light value first and the dark one second, both as 0xAARRGGBB; fromRgba keeps the
// alpha byte.
QColor byBrightness(const EditorTheme &theme, QRgb light, QRgb dark) { return QColor::fromRgba(theme.isDark ? dark : light); }

// The small label style of the app's theme: 11 pixels.
constexpr double kSmallLabelSize = 11;
// The icon is centred in a wider slot, 2 pixels free on each side. Inset, slot and gap put the
// label at 10 + 22 + 10 = 42; naturalWidth, labelRect and paintEvent all count on this sum.
constexpr double kIconSlot = 22;
constexpr double kIconSize = 18;
constexpr double kRowInset = 10;
constexpr double kIconGap = 10;
constexpr double kTrailingGap = 18;

// A QPointer, so a host destroyed with its window reads as null here and not as a dangling
// pointer.
QPointer<EditorOverlayHost> &dismissalHolder() {
    static QPointer<EditorOverlayHost> holder;
    return holder;
}

} // namespace

QColor minimalMenuSurfaceColor(const EditorTheme &theme) { return byBrightness(theme, 0xFFF8F9FA, 0xFF292A2D); }
QColor minimalMenuBorderColor(const EditorTheme &theme) { return byBrightness(theme, 0xFFDADCE0, 0xFF4A4C50); }
QColor minimalMenuDividerColor(const EditorTheme &theme) { return byBrightness(theme, 0xFFE9ECEF, 0xFF383A3E); }
QColor minimalMenuHoverColor(const EditorTheme &theme) { return byBrightness(theme, 0xFFF1F3F4, 0xFF34363A); }
QColor minimalMenuSelectedColor(const EditorTheme &theme) { return byBrightness(theme, 0xFFE8EAED, 0xFF3C4043); }
QColor popupMenuShadowColor(const EditorTheme &) { return QColor(0, 0, 0, 30); }
QColor popupMenuErrorColor(const EditorTheme &theme) { return byBrightness(theme, 0xFFB3261E, 0xFFF2B8B5); }
QColor popupMenuMutedColor(const EditorTheme &theme) { return theme.onSurfaceVariant.value_or(theme.onSurface); }

PopupMenuShape popupMenuShape(const EditorTheme &theme) { return PopupMenuShape{10, 1, minimalMenuBorderColor(theme)}; }

// Uses the SVG as a stencil: its own colours are replaced by the given one and its coverage is
// kept. The result is empty for an empty name, a size of 0 or less, or an icon that can't be read.
// The static caches have no lock, so calls must stay on one thread.
QImage renderMaterialIcon(const QString &name, int pixels, const QColor &color) {
    if (name.isEmpty() || pixels <= 0)
        return {};
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(name);
    if (it == sources.end()) {
        QFile file(QStringLiteral(":/zorv_richtext/assets/material/%1.svg").arg(name));
        // A file that won't open is stored as empty bytes, so later calls give up at once and
        // don't try the disk again.
        it = sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    if (it->isEmpty())
        return {};
    // Rendered once per name, size and colour: menus and tiles paint them every frame.
    static QHash<QString, QImage> rendered;
    // Opaque black at 36 pixels gives a key such as check|36|4278190080; the number is the whole
    // ARGB value, so colours that differ just in alpha stay apart.
    const QString key = name + QStringLiteral("|%1|%2").arg(pixels).arg(color.rgba());
    if (const auto hit = rendered.constFind(key); hit != rendered.constEnd())
        return *hit;
    QSvgRenderer renderer(*it);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and what is left in them would count as coverage in the
    // tinting step.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn multiplies the fill by the alpha already in the image, so the colour lands on the
    // icon's strokes with their soft edges and leaves the rest transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    // Bounds the memory by starting over at 512 images; the SVG sources stay, so icons are
    // rendered again without reading files.
    if (rendered.size() >= 512)
        rendered.clear();
    rendered.insert(key, image);
    return image;
}

void MenuSurfaceWidget::paintEvent(QPaintEvent *) {
    const PopupMenuShape shape = popupMenuShape(_theme);
    paintPanelSurface(this, shape.radius, minimalMenuSurfaceColor(_theme), shape.borderColor, shape.borderWidth);
}

// Sets both text roles, as some widgets draw with WindowText and others with Text.
void setPanelLabelColor(QWidget *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

void stylePanelTextField(QWidget *field, const EditorTheme &theme, const QString &borderRules,
                         const QString &focusRules) {
    // The class name serves as the selector, so the rules don't spread to child widgets of other
    // types.
    const QString type = QString::fromLatin1(field->metaObject()->className());
    QString sheet = QStringLiteral("%1 { color: %2; background: transparent; selection-background-color: %3; %4 }")
                        .arg(type, theme.onSurface.name(QColor::HexArgb),
                             QColor(theme.primary.red(), theme.primary.green(), theme.primary.blue(), 96).name(QColor::HexArgb),
                             borderRules);
    if (!focusRules.isEmpty())
        sheet += QStringLiteral(" %1:focus { %2 }").arg(type, focusRules);
    field->setStyleSheet(sheet);
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, popupMenuMutedColor(theme));
    palette.setColor(QPalette::Text, theme.onSurface);
    field->setPalette(palette);
}

namespace {
// Takes the final pixel size. The lower bound of 1 matters because QFont rejects a pixel size of 0
// or less.
QFont popupFontAt(const EditorTheme &theme, int pixels, int weight) {
    QFont font;
    if (!theme.fontFamilies.isEmpty())
        font.setFamilies(theme.fontFamilies);
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}
} // namespace

// Runs the size through the text scale first, unlike popupBodyFont, which uses the theme's body
// size as it is, or 14 without one.
QFont popupFont(const EditorTheme &theme, double pixelSize, int weight) {
    return popupFontAt(theme, ui::scaledTextPixels(pixelSize), weight);
}

QFont popupBodyFont(const EditorTheme &theme, int weight) {
    return popupFontAt(theme, int(std::lround(theme.bodyMedium.fontSize.value_or(14))), weight);
}

// ---- rows ----

PopupMenuItemContent::Look PopupMenuItemContent::look(const EditorTheme &theme) const {
    // For the colours, disabled beats destructive and destructive beats selected: a selected
    // destructive row keeps the error colour but still gets the check mark, the heavier label and
    // the selected background.
    Look out;
    out.icon = selected ? QStringLiteral("check") : icon;
    // The check takes the place of a named icon just when there was one. An item without iconName
    // keeps it empty, and paintEvent then draws the material check from out.icon.
    out.iconName = selected && iconName ? std::optional<QString>(QStringLiteral("check")) : iconName;
    const QColor muted = popupMenuMutedColor(theme);
    const QColor disabled = withAlpha(muted, 110);
    if (enabled)
        out.labelColor = destructive ? popupMenuErrorColor(theme) : theme.onSurface;
    else
        out.labelColor = disabled;
    if (!enabled)
        out.iconColor = disabled;
    else if (destructive)
        out.iconColor = popupMenuErrorColor(theme);
    else if (selected)
        out.iconColor = theme.onSurface;
    else
        out.iconColor = muted;
    out.trailingColor = enabled ? muted : disabled;
    out.labelWeight = selected ? 600 : 500;
    out.background = selected ? minimalMenuSelectedColor(theme) : QColor(Qt::transparent);
    return out;
}

PopupMenuItemRow::PopupMenuItemRow(PopupMenuItemContent content, EditorTheme theme, QWidget *parent)
    : QWidget(parent), _content(std::move(content)), _theme(std::move(theme)) {
    setFixedHeight(int(PopupMenuItemContent::rowHeight));
    setMouseTracking(true);
    // Qt withholds mouse presses and releases from a disabled widget, but enter and leave still
    // arrive, which is why paintEvent tests enabled before it shows a hover.
    setEnabled(_content.enabled);
    setAccessibleName(_content.label);
    // The selected state as the accessibility tree reads it.
    setAccessibleDescription(_content.selected ? QStringLiteral("selected") : QString());
    setCursor(_content.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The weight depends on the selected state, so a selected label is measured in the same heavier
// font it is drawn in.
QFont PopupMenuItemRow::labelFont() const {
    return popupBodyFont(_theme, _content.look(_theme).labelWeight);
}

// Measuring and painting both go through this text, so the width of the row fits the cut label. A
// negative maximum counts as 0.
QString PopupMenuItemRow::shownLabel() const {
    return QFontMetricsF(labelFont()).elidedText(_content.label, Qt::ElideRight, std::max(0.0, _content.labelMaxWidth));
}

// With a label 80 wide and a hint 30 wide this is 20 + 22 + 10 + 80 + 18 + 30 = 180; without the
// hint it is 132.
double PopupMenuItemRow::naturalWidth() const {
    double width = kRowInset * 2 + kIconSlot + kIconGap + QFontMetricsF(labelFont()).horizontalAdvance(shownLabel());
    if (_content.trailingText)
        width += kTrailingGap + QFontMetricsF(popupFont(_theme, kSmallLabelSize, 500)).horizontalAdvance(*_content.trailingText);
    return width;
}

QSize PopupMenuItemRow::sizeHint() const {
    // std::clamp needs its upper bound at or above the lower one. Should the minimum be 200 and
    // the maximum 150, the inner max makes both 200.
    const double width = std::clamp(naturalWidth(), _content.minWidth, std::max(_content.minWidth, _content.maxWidth));
    return QSize(int(std::ceil(width)), int(PopupMenuItemContent::rowHeight));
}

// Called by the mouse handlers and by popupMenuRowsKey; an unchanged state causes no repaint.
void PopupMenuItemRow::setHovered(bool hovered) {
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    update();
}

void PopupMenuItemRow::paintEvent(QPaintEvent *) {
    const PopupMenuItemContent::Look look = _content.look(_theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = look.background;
    // The hover colour shows just where the look left the background transparent, so a selected
    // row keeps its own colour under the mouse.
    if (background.alpha() == 0 && _hovered && _content.enabled)
        background = minimalMenuHoverColor(_theme);
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    double x = kRowInset;
    const double dpr = devicePixelRatioF();
    // Rendered in device pixels to stay sharp: a ratio of 1.5 gives 27. setDevicePixelRatio below
    // brings the image back to 18 logical pixels when drawn.
    const int pixels = int(std::lround(kIconSize * dpr));
    QImage icon;
    if (look.iconName) {
        ZorvLucideToolbarIcon::Settings settings;
        settings.name = *look.iconName;
        settings.size = kIconSize;
        settings.color = look.iconColor;
        // look has already settled the colour for the enabled state, so both settings get the same
        // one and the icon can't tint it again.
        settings.disabledColor = look.iconColor;
        settings.enabled = _content.enabled;
        // This icon widget is never shown; it lives for this block and serves to render the image.
        ZorvLucideToolbarIcon view(std::move(settings));
        icon = view.render(pixels);
    } else {
        icon = renderMaterialIcon(look.icon, pixels, look.iconColor);
    }
    if (!icon.isNull()) {
        icon.setDevicePixelRatio(dpr);
        painter.drawImage(QPointF(x + (kIconSlot - kIconSize) / 2, (height() - kIconSize) / 2), icon);
    }
    painter.setFont(labelFont());
    painter.setPen(look.labelColor);
    painter.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownLabel());
    if (const QRectF trailing = trailingTextRect(); !trailing.isEmpty()) {
        const QFont font = popupFont(_theme, kSmallLabelSize, 500);
        painter.setFont(font);
        painter.setPen(look.trailingColor);
        const QString shown = QFontMetricsF(font).elidedText(*_content.trailingText, Qt::ElideRight, trailing.width());
        painter.drawText(trailing, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shown);
    }
}

// The extra pixel keeps rounding from clipping the last glyph. trailingTextRect takes it off again
// before it adds the gap.
QRectF PopupMenuItemRow::labelRect() const {
    const double labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(shownLabel());
    return QRectF(kRowInset + kIconSlot + kIconGap, 0, labelWidth + 1, height());
}

QRectF PopupMenuItemRow::trailingTextRect() const {
    if (!_content.trailingText || _content.trailingText->isEmpty())
        return {};
    const double textWidth =
        QFontMetricsF(popupFont(_theme, kSmallLabelSize, 500)).horizontalAdvance(*_content.trailingText);
    const double end = width() - kRowInset;
    // In a row 200 wide with a label of 80, the hint ends at 190 and can't start before 42 + 80 +
    // 18 = 140. A hint of 30 starts at 160 and fits; one of 60 would want 130, so it starts at 140
    // and is cut to 50.
    const double start = std::max(labelRect().right() - 1 + kTrailingGap, end - textWidth);
    // A row too narrow for both keeps the label whole and cuts the hint at the end inset.
    return end > start ? QRectF(start, 0, end - start, height()) : QRectF();
}

void PopupMenuItemRow::enterEvent(QEnterEvent *) { setHovered(true); }

void PopupMenuItemRow::leaveEvent(QEvent *) { setHovered(false); }

// Accepting makes this row the one that gets the release, and keeps the press from going up to the
// barrier, which would close the menu.
void PopupMenuItemRow::mousePressEvent(QMouseEvent *event) { event->accept(); }

void PopupMenuItemRow::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // After a press the row holds the mouse, so a release elsewhere arrives here too; the rect
    // test lets the user drag off the row to cancel.
    if (_content.enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onActivated)
        onActivated();
}

// Handles one key for the rows under list and returns whether it was used. The current row is read
// from the hover flags each time, so keys carry on from where the mouse left off and there is no
// separate index to keep in step.
bool popupMenuRowsKey(QWidget *list, QKeyEvent *event) {
    if (!list)
        return false;
    // The rows are no QObject subclasses of their own (no meta-object to look them up by).
    QList<PopupMenuItemRow *> rows;
    for (QWidget *w : list->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<PopupMenuItemRow *>(w))
            rows.append(row);
    // findChildren follows the widget tree, which need not match the screen. Heights are compared
    // in list coordinates, so rows in nested containers sort correctly as well.
    std::stable_sort(rows.begin(), rows.end(), [list](QWidget *a, QWidget *b) {
        return a->mapTo(list, QPoint(0, 0)).y() < b->mapTo(list, QPoint(0, 0)).y();
    });
    QList<bool> enabled;
    int current = -1;
    for (int i = 0; i < rows.size(); ++i) {
        enabled.append(rows[i]->content().enabled);
        if (current < 0 && rows[i]->isHovered() && rows[i]->content().enabled)
            current = i;
    }
    const auto highlight = [&](int to) {
        // Clears the flag on the other rows, so one highlight at most remains. An index of -1, as
        // from a list without an enabled row, clears them all and skips the scrolling.
        for (int i = 0; i < rows.size(); ++i)
            rows[i]->setHovered(i == to);
        if (to >= 0)
            for (QWidget *w = rows[to]->parentWidget(); w && w != list->window(); w = w->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(w))
                    scroll->ensureWidgetVisible(rows[to], 0, 0);
    };
    // A page is the number of whole rows in the nearest enclosing scroll area, and 1 when there is
    // none.
    int pageRows = 1;
    for (QWidget *w = list; w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            pageRows = int(scroll->viewport()->height() / PopupMenuItemContent::rowHeight);
            break;
        }
    if (const std::optional<int> to = ui::menuKeyTarget(*event, current, enabled, pageRows)) {
        highlight(*to);
        return true;
    }
    if (!ui::isMenuActivateKey(*event))
        return false;
    // With nothing highlighted, an activation key first marks the first enabled row; a second
    // press then chooses it.
    if (current < 0) {
        highlight(int(enabled.indexOf(true)));
        return true;
    }
    if (rows[current]->onActivated) {
        // The copy keeps the callback and its captures alive while it runs, even if the row that
        // held it is destroyed.
        const auto activate = rows[current]->onActivated; // it may close the menu
        activate();
    }
    return true;
}

// ---- dividers and headers ----

MinimalPopupMenuDivider::MinimalPopupMenuDivider(EditorTheme theme, QWidget *parent)
    : QWidget(parent), _theme(std::move(theme)) {
    setFixedHeight(height);
}

void MinimalPopupMenuDivider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Centres a one-pixel line in the divider's height: a height of 9 would put it at 4.
    painter.fillRect(QRectF(0, (height - 1) / 2.0, width(), 1), minimalMenuDividerColor(_theme));
}

PopupMenuSectionHeader::PopupMenuSectionHeader(QString title, EditorTheme theme, QWidget *parent)
    : QWidget(parent), _title(std::move(title)), _theme(std::move(theme)) {}

QFont PopupMenuSectionHeader::titleFont() const { return popupFont(_theme, kSmallLabelSize, 700); }

QSize PopupMenuSectionHeader::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(_title) + 2 * kRowInset)), int(std::ceil(metrics.height() + 8)));
}

void PopupMenuSectionHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(popupMenuMutedColor(_theme));
    // The same insets that sizeHint adds come off here, and a header narrower than both gets an
    // area of 0 instead of a negative one.
    const QRectF area(kRowInset, 0, std::max(0.0, width() - 2 * kRowInset), height());
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(titleFont()).elidedText(_title, Qt::ElideRight, area.width()));
}

// ---- surfaces ----

MinimalFloatingToolbarSurface::MinimalFloatingToolbarSurface(QWidget *child, EditorTheme theme, QWidget *parent)
    : QWidget(parent), _child(child), _theme(std::move(theme)) {
    // Leaves the margin around the body see-through, so the shadow blends with what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    if (_child)
        _child->setParent(this);
}

QSize MinimalFloatingToolbarSurface::sizeHint() const {
    const QSize inner = _child ? _child->sizeHint() : QSize();
    return inner + QSize(2 * (horizontalInset + shadowMargin), 2 * (verticalInset + shadowMargin));
}

// Takes off the same insets that sizeHint adds, so a surface at its hint gives the child exactly
// the size it asked for.
void MinimalFloatingToolbarSurface::resizeEvent(QResizeEvent *) {
    if (_child)
        _child->setGeometry(rect().adjusted(shadowMargin + horizontalInset, shadowMargin + verticalInset,
                                            -(shadowMargin + horizontalInset), -(shadowMargin + verticalInset)));
}

void MinimalFloatingToolbarSurface::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PopupMenuShape shape = popupMenuShape(_theme);
    const QRectF body = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow of elevation 3: a few widening, fading outlines below the shape.
    const QColor shadow = popupMenuShadowColor(_theme);
    // Goes from the widest ring inward, and the rings overlap, so the shadow darkens towards the
    // body. With a margin of 4, ring 4 gets 0.2 * 0.6 = 0.12 of the shadow's alpha and ring 1 gets
    // 0.48. A ring grows by i at the bottom but by a quarter of that at the top, which makes the
    // shadow fall downwards.
    for (int i = shadowMargin; i >= 1; --i) {
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() * (1.0 - double(i) / (shadowMargin + 1)) * 0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        painter.drawRoundedRect(body.adjusted(-i * 0.5, -i * 0.25, i * 0.5, i), shape.radius + i * 0.5, shape.radius + i * 0.5);
    }
    painter.setBrush(minimalMenuSurfaceColor(_theme));
    painter.setPen(QPen(shape.borderColor, shape.borderWidth));
    // The half-pixel inset puts the centre of a one-pixel pen on pixel centres, so the straight
    // edges stay crisp.
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), shape.radius, shape.radius);
}

// Puts the toolbar above the content with a gap of 6. For a maximum of 300, content of 500 by 100
// and a toolbar of 200 by 40, the content becomes 300 wide at y 46, the toolbar sits at x 100, or
// at 0 right to left, and the whole is 300 by 146.
BlockFloatingToolbarLayout blockFloatingToolbarLayout(double maxWidth, QSizeF contentSize,
                                                      std::optional<QSizeF> toolbarSize, bool rightToLeft) {
    double w = maxWidth;
    if (std::isnan(w))
        w = std::numeric_limits<double>::infinity();
    w = std::max(0.0, w);
    // A width that is NaN, infinite, zero or negative gives no usable limit, so the content then
    // keeps its own width.
    const bool finite = std::isfinite(w) && w > 0;
    const double contentWidth = finite ? w : contentSize.width();
    BlockFloatingToolbarLayout out;
    if (!toolbarSize) {
        out.content = QRectF(QPointF(), QSizeF(contentWidth, contentSize.height()));
        out.size = out.content.size();
        return out;
    }
    // Zero still limits the toolbar, though not the content: at a maximum of 0 the toolbar gets no
    // width.
    const double toolbarWidth = std::isfinite(w) ? std::min(toolbarSize->width(), w) : toolbarSize->width();
    const double width = std::max(contentWidth, toolbarWidth);
    const double toolbarX = rightToLeft ? 0 : width - toolbarWidth;
    out.toolbar = QRectF(toolbarX, 0, toolbarWidth, toolbarSize->height());
    out.content = QRectF(0, toolbarSize->height() + 6, contentWidth, contentSize.height());
    out.size = QSizeF(width, out.content.bottom());
    return out;
}

// ---- dismissal ----

void EditorPopupMenuDismissal::registerHost(EditorOverlayHost *host) { dismissalHolder() = host; }

void EditorPopupMenuDismissal::unregisterHost(EditorOverlayHost *host) {
    // A menu that closes late must not clear the registration of another host that has taken its
    // place since.
    if (dismissalHolder() == host)
        dismissalHolder() = nullptr;
}

EditorOverlayHost *EditorPopupMenuDismissal::registeredHost() { return dismissalHolder(); }

void EditorPopupMenuDismissal::dismiss() {
    dismissFrom(dismissalHolder());
    dismissalHolder() = nullptr;
}

// Stops at the first route with another name, so a dialog on top stays open, and so do menus below
// it.
void EditorPopupMenuDismissal::dismissFrom(EditorOverlayHost *host) {
    if (!host || !host->window())
        return;
    while (host->canPop() && host->topRouteName() == kEditorPopupMenuRouteName)
        host->pop();
}

// ---- menus ----

std::vector<EditorPopupMenuEntry> trimmedMenuDividers(std::vector<EditorPopupMenuEntry> entries) {
    std::vector<EditorPopupMenuEntry> out;
    // Starts false, which drops leading dividers, and goes false again after a divider, which
    // drops repeats. Headers count as items here. Divider, item, divider, divider, item, divider
    // comes out as item, divider, item.
    bool itemSinceDivider = false;
    for (EditorPopupMenuEntry &entry : entries) {
        if (entry.kind == EditorPopupMenuEntry::Kind::divider) {
            if (!itemSinceDivider)
                continue;
            itemSinceDivider = false;
        } else {
            itemSinceDivider = true;
        }
        out.push_back(std::move(entry));
    }
    while (!out.empty() && out.back().kind == EditorPopupMenuEntry::Kind::divider)
        out.pop_back();
    return out;
}

// Returns the route id, or 0 when the host's window is gone. Each widget ends up below the next:
// rows in the list, the list in the surface, the surface in the route's barrier, so closing the
// route frees them all.
quint64 showEditorPopupMenu(EditorOverlayHost &host, std::vector<EditorPopupMenuEntry> entries,
                            EditorPopupMenuOptions options) {
    QWidget *window = host.window();
    if (!window)
        return 0;
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("zorv-richtext-popup-menu-list"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The rows are made before push hands out the id, so their callbacks share this number and
    // read it when chosen; a plain copy would stay 0.
    auto routeId = std::make_shared<quint64>(0);
    QPointer<EditorOverlayHost> hostRef(&host);
    auto onSelected = options.onSelected;
    for (EditorPopupMenuEntry &entry : trimmedMenuDividers(std::move(entries))) {
        switch (entry.kind) {
        case EditorPopupMenuEntry::Kind::divider:
            layout->addWidget(new MinimalPopupMenuDivider(options.theme));
            break;
        case EditorPopupMenuEntry::Kind::header:
            layout->addWidget(new PopupMenuSectionHeader(entry.title, options.theme));
            break;
        case EditorPopupMenuEntry::Kind::item: {
            auto *row = new PopupMenuItemRow(entry.content, options.theme);
            row->setObjectName(QStringLiteral("zorv-richtext-popup-menu-item:") + entry.value);
            // remove hides the menu but leaves its deletion to the event loop, so the captured
            // value and callback are still valid after it.
            row->onActivated = [hostRef, routeId, value = entry.value, onSelected] {
                // The menu closes first; the choice runs after it is gone.
                if (hostRef)
                    hostRef->remove(*routeId);
                if (onSelected)
                    onSelected(value);
            };
            layout->addWidget(row);
            break;
        }
        }
    }
    auto *surface = new MinimalFloatingToolbarSurface(list, options.theme);
    surface->setObjectName(QStringLiteral("zorv-richtext-popup-menu"));
    // Asked after the rows are in the layout, as the hint is built up from theirs.
    QSize size = surface->sizeHint();
    size = size.boundedTo(window->size());
    // The given position is meant for the visible body, so the surface starts one shadow margin
    // further up and left. The clamping then keeps it in the window: at a width of 220 in a window
    // of 800, an x of 700 becomes 580.
    QPoint position = options.position - QPoint(MinimalFloatingToolbarSurface::shadowMargin, MinimalFloatingToolbarSurface::shadowMargin);
    position.setX(std::clamp(position.x(), 0, std::max(0, window->width() - size.width())));
    position.setY(std::clamp(position.y(), 0, std::max(0, window->height() - size.height())));
    surface->setGeometry(QRect(position, size));
    const bool registers = options.registerForDismissal;
    auto onClosed = options.onClosed;
    EditorOverlayHost::RouteOptions route;
    route.name = kEditorPopupMenuRouteName;
    // The host calls this however the route goes. Unregistering comes before the caller's
    // callback, so a new menu that the callback opens and registers on this host is not
    // unregistered again.
    route.onClosed = [hostRef, registers, onClosed] {
        if (registers)
            EditorPopupMenuDismissal::unregisterHost(hostRef);
        if (onClosed)
            onClosed();
    };
    *routeId = host.push(surface, std::move(route));
    // There is one slot for the process, so a later menu on another host takes over from this one.
    if (registers)
        EditorPopupMenuDismissal::registerHost(&host);
    return *routeId;
}

} // namespace zorv::richtext
