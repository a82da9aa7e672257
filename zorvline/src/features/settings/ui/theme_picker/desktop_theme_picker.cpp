/*
 * Paints colour presets as cards and arranges them in the scrolling grid of a picker dialog. A
 * card reads the current theme while painting, so a change of brightness shows at its next paint,
 * but whether it is selected is fixed when it is built. A tap or key press runs the card's
 * callback; in the picker this passes the preset's id to onSelected, and neither the card nor the
 * picker changes its own selection. The sizes reported to layouts repeat the numbers used in
 * painting, so the two must be changed together.
 */
#include "features/settings/ui/theme_picker/desktop_theme_picker.h"
#include "moc_desktop_theme_picker.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/settings/settings_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// Width divided by height: a full card 240 wide is int(240 / 1.34) = 179 high.
constexpr double kThemeCardAspect = 1.34;

// Both sizeHint() and the paint methods get their fonts here, so text is measured with the same
// scaled pixel size it is drawn with. The weight arrives as an int and is cast back to
// QFont::Weight.
QFont themePickerFont(const QFont &base, int px, int weight) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Fills a rounded rectangle and, if a line colour is given, strokes the same path. The path is
// then inset by half the line width, because a pen is centred on its path: a line of 1.4 moves it
// in by 0.7 and the stroke stays inside r. Without a line the fill covers the whole of r and the
// painter's pen and brush are left as they were.
void themePickerRounded(QPainter &p, const QRectF &r, double radius, const QColor &fill, const std::optional<QColor> &line,
                        double lineWidth = 1) {
    QPainterPath path;
    const double half = line ? lineWidth / 2 : 0;
    path.addRoundedRect(r.adjusted(half, half, -half, -half), radius, radius);
    p.fillPath(path, fill);
    if (line) {
        p.setPen(QPen(*line, lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// Five swatches in a row, each with its own line and a gap of 2 after it.
void themePickerStrip(QPainter &p, const QRectF &bar, const DesktopThemePalette &palette) {
    // The number of swatches comes from signatureColors(), so the widths adapt if that list
    // changes.
    const QList<QColor> colors = DesktopThemePreviewCard::signatureColors(palette);
    // n swatches have n - 1 gaps between them: a bar of 108 with five colours gives (108 - 8) / 5
    // = 20 each.
    const double w = (bar.width() - 2 * (colors.size() - 1)) / colors.size();
    for (int i = 0; i < colors.size(); ++i)
        themePickerRounded(p, QRectF(bar.left() + i * (w + 2), bar.top(), w, bar.height()), 3, colors.at(i), palette.line.toQColor());
}

// Cards laid out in columns of equal width, each 1.34 times as wide as high.
class DesktopThemeGrid : public QWidget {
public:
    // The grid becomes the parent of the cards and so deletes them with itself; the picker keeps
    // plain pointers to the same cards.
    explicit DesktopThemeGrid(QList<DesktopThemePreviewCard *> cards) : _cards(std::move(cards)) {
        for (QWidget *c : _cards)
            c->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The grid has no layout, so QScrollArea looks at this policy flag to decide whether to
        // ask heightForWidth(). Without it the content height would not follow the number of rows.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rows are rounded up by integer division. For 7 cards at a width of 724 there are 3 columns
    // of 233.33, cards 174.13 high and (7 + 2) / 3 = 3 rows, so 522.39 + 24 gives 547 after
    // rounding up. No cards give no rows and a height of 0.
    int heightForWidth(int w) const override {
        const int cols = DesktopThemePicker::columnsFor(w);
        const double cw = (w - 12.0 * (cols - 1)) / cols;
        const int rows = int((_cards.size() + cols - 1) / cols);
        return int(std::ceil(rows * (cw / kThemeCardAspect) + 12.0 * std::max(0, rows - 1)));
    }
    // 724 is what the picker's hint of 760 leaves between its side margins of 18.
    QSize sizeHint() const override { return QSize(724, heightForWidth(724)); }

protected:
    // Repeats the arithmetic of heightForWidth(); if only one of them changed, the last row would
    // be cut off or followed by a gap. At a width of 724 the card with index 4 lands in row 1,
    // column 1, at x = 245.33 and y = 186.13 before rounding.
    void resizeEvent(QResizeEvent *) override {
        const int cols = DesktopThemePicker::columnsFor(width());
        const double cw = (width() - 12.0 * (cols - 1)) / cols;
        const double ch = cw / kThemeCardAspect;
        for (int i = 0; i < _cards.size(); ++i) {
            const int row = i / cols, col = i % cols;
            _cards.at(i)->setGeometry(QRectF(col * (cw + 12), row * (ch + 12), cw, ch).toRect());
        }
    }

private:
    QList<DesktopThemePreviewCard *> _cards;
};

} // namespace

// ---- card

DesktopThemePreviewCard::DesktopThemePreviewCard(DesktopThemePreset preset, bool selected, std::function<void()> onTap, bool compact,
                                                 QWidget *parent)
    : SettingsPainted(parent), _preset(std::move(preset)), _selected(selected), _onTap(std::move(onTap)), _compact(compact) {
    // The preset's id doubles as the object name, so a card can be found by it.
    setObjectName(_preset.id);
    setCursor(Qt::PointingHandCursor);
    // The keyboard route to the callback that mouseReleaseEvent() also runs. Both test it first,
    // since calling an empty std::function throws.
    makeKeyboardTappable(this, [this] {
        if (_onTap)
            _onTap();
    });
}

// Returns a reference into the card's own preset, valid only while the card lives.
const DesktopThemePalette &DesktopThemePreviewCard::shownPalette() const {
    return currentDesktopTheme().isDark() ? _preset.dark : _preset.light;
}

// The order here is the order of the dots and swatches from left to right.
QList<QColor> DesktopThemePreviewCard::signatureColors(const DesktopThemePalette &p) {
    return {p.background.toQColor(), p.surfaceSoft.toQColor(), p.primary.toQColor(), p.blue.toQColor(), p.amber.toQColor()};
}

// A selected card is framed in the primary colour of its own preset, not that of the running
// theme; the others get a neutral line of the running theme.
QColor DesktopThemePreviewCard::frameColor() const {
    const DesktopTheme &t = currentDesktopTheme();
    return _selected ? colorAtAlpha(shownPalette().primary.toQColor(), 0.52) : DesktopLayoutTokens::neutralLineColor(t, 0.12);
}

// Uses the same primary colour as the frame, but far fainter (0.1 against 0.52), so the frame
// stands out from the fill.
QColor DesktopThemePreviewCard::fillColor() const {
    const DesktopTheme &t = currentDesktopTheme();
    return _selected ? colorAtAlpha(shownPalette().primary.toQColor(), 0.1) : DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.94);
}

QSize DesktopThemePreviewCard::sizeHint() const {
    if (!_compact)
        return QSize(240, int(240 / kThemeCardAspect));
    // These fonts must match those of paintCompact(), or the reserved width would not fit the
    // drawn text.
    const QFontMetrics title(themePickerFont(font(), 13, QFont::Bold));
    const QFontMetrics desc(themePickerFont(font(), 11, QFont::Normal));
    // The description asks for 200 at most and is elided beyond that, while the title asks for its
    // full width.
    const int text = std::max(title.horizontalAdvance(_preset.title), std::min(200, desc.horizontalAdvance(_preset.description)));
    // From left to right: padding 10, dots 58, gap 10, text, gap 8, icon 20, padding 10, which is
    // 116 plus the text. The height is the larger of the dots' 24 and the two text lines with
    // their gap of 2, plus 20 of padding.
    return QSize(10 + 58 + 10 + text + 8 + 20 + 10, 10 + std::max(24, title.height() + 2 + desc.height()) + 10);
}

// A compact card may be squeezed below its hint in width, where its texts are elided, but not in
// height.
QSize DesktopThemePreviewCard::minimumSizeHint() const { return _compact ? QSize(140, sizeHint().height()) : QSize(160, 120); }

// The release must land inside the card, so dragging off it before letting go cancels the tap.
void DesktopThemePreviewCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

void DesktopThemePreviewCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lineWidth = _selected ? 1.4 : 1;
    themePickerRounded(p, QRectF(rect()), 8, fillColor(), frameColor(), lineWidth);
    const double pad = _compact ? 10 : 12;
    const QRectF inner = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    if (_compact)
        paintCompact(p, inner);
    else
        paintFull(p, inner);
}

void DesktopThemePreviewCard::paintCompact(QPainter &p, const QRectF &inner) {
    const DesktopTheme &t = currentDesktopTheme();
    const DesktopThemePalette &palette = shownPalette();
    // The five overlapping dots, 8 apart.
    const QList<QColor> dots = signatureColors(palette);
    // Each dot sits in a box of 24: a circle of 22 with a margin of 1 for its line. They are
    // painted from left to right, so a later dot covers part of the one before.
    const double dotsTop = inner.center().y() - 12;
    for (int i = 0; i < dots.size(); ++i) {
        p.setBrush(dots.at(i));
        p.setPen(QPen(palette.line.toQColor(), 1));
        p.drawEllipse(QRectF(inner.left() + i * 8 + 1, dotsTop + 1, 22, 22));
    }
    // These offsets repeat the 58 + 10 and 8 + 20 of sizeHint().
    const double textLeft = inner.left() + 58 + 10;
    const double textRight = inner.right() - 20 - 8;
    const QFont title = themePickerFont(font(), 13, QFont::Bold);
    const QFont desc = themePickerFont(font(), 11, QFont::Normal);
    const QFontMetricsF tm(title), dm(desc);
    // Title and description are centred vertically as one block.
    const double block = tm.height() + 2 + dm.height();
    const double top = inner.center().y() - block / 2;
    p.setFont(title);
    p.setPen(DesktopLayoutTokens::neutralTextColor(t));
    p.drawText(QRectF(textLeft, top, textRight - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(_preset.title, Qt::ElideRight, textRight - textLeft));
    p.setFont(desc);
    p.setPen(DesktopLayoutTokens::neutralMutedColor(t));
    p.drawText(QRectF(textLeft, top + tm.height() + 2, textRight - textLeft, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(_preset.description, Qt::ElideRight, textRight - textLeft));
    const QRectF icon(inner.right() - 20, inner.center().y() - 10, 20, 20);
    if (_selected)
        LucideIconRenderer::paint(p, icon, LucideIconRequest{QStringLiteral("circle-check"), 20, palette.primaryStrong.toQColor()});
    else
        LucideIconRenderer::paint(p, icon, LucideIconRequest{QStringLiteral("chevron-down"), 20, DesktopLayoutTokens::neutralMutedColor(t)});
}

void DesktopThemePreviewCard::paintFull(QPainter &p, const QRectF &inner) {
    const DesktopTheme &t = currentDesktopTheme();
    const DesktopThemePalette &palette = shownPalette();
    const QFont title = themePickerFont(font(), 13, QFont::ExtraBold);
    const QFontMetricsF tm(title);
    double y = inner.top();
    // A selected card gives up 24 of the title's width: 20 for the check icon and 4 as a gap.
    const double titleRight = inner.right() - (_selected ? 24 : 0);
    p.setFont(title);
    p.setPen(DesktopLayoutTokens::neutralTextColor(t));
    // At least 20 so that the icon fits; the row has the same height whether the card is selected
    // or not.
    const double titleHeight = std::max(20.0, tm.height());
    p.drawText(QRectF(inner.left(), y, titleRight - inner.left(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(_preset.title, Qt::ElideRight, titleRight - inner.left()));
    if (_selected)
        LucideIconRenderer::paint(p, QRectF(inner.right() - 20, y + (titleHeight - 20) / 2, 20, 20),
                                  LucideIconRequest{QStringLiteral("circle-check"), 20, palette.primaryStrong.toQColor()});
    y += titleHeight + 5;
    // The description: two lines at most.
    const QFont desc = themePickerFont(font(), 11, QFont::Normal);
    const QFontMetricsF dm(desc);
    // 11 * 1.35 = 14.85, rounded up to 15.
    const double lineHeight = std::ceil(11 * 1.35);
    p.setFont(desc);
    p.setPen(DesktopLayoutTokens::neutralMutedColor(t));
    // The layout serves only to find the line breaks; the text itself is drawn with the painter's
    // own font and pen.
    QTextLayout layout(_preset.description, desc);
    layout.beginLayout();
    for (int line = 0; line < 2; ++line) {
        QTextLine l = layout.createLine();
        // The text has run out. A description of one line thus moves y down only once, and what
        // follows sits 15 higher.
        if (!l.isValid())
            break;
        l.setLineWidth(inner.width());
        QString shown = _preset.description.mid(l.textStart(), l.textLength());
        // If text remains after the second line, everything from the start of that line is elided
        // to one width, so it ends in an ellipsis and not at a word break.
        if (line == 1 && l.textStart() + l.textLength() < _preset.description.size())
            shown = dm.elidedText(_preset.description.mid(l.textStart()), Qt::ElideRight, inner.width());
        p.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += lineHeight;
    }
    layout.endLayout();
    y += 10;
    // "浅色" and "深色": both palettes, whatever the brightness.
    const double half = (inner.width() - 8) / 2;
    const QFont label = themePickerFont(font(), 10, QFont::DemiBold);
    p.setFont(label);
    p.setPen(DesktopLayoutTokens::mutedColor(t));
    const double labelHeight = QFontMetricsF(label).height();
    p.drawText(QRectF(inner.left(), y, half, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("浅色"));
    p.drawText(QRectF(inner.left() + half + 8, y, half, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("深色"));
    y += labelHeight + 5;
    themePickerStrip(p, QRectF(inner.left(), y, half, 12), _preset.light);
    themePickerStrip(p, QRectF(inner.left() + half + 8, y, half, 12), _preset.dark);
    y += 12 + 12;
    // The miniature window fills what is left (58 when there is room).
    const double miniHeight = std::max(24.0, std::min(58.0, inner.bottom() - y));
    // With 100 left below y the window is 58 high, with 40 left it is 40; it does not go below 24.
    const QRectF mini(inner.left(), y, inner.width(), miniHeight);
    themePickerRounded(p, mini, 7, palette.background.toQColor(), palette.line.toQColor());
    QPainterPath side;
    // Inset by 1 so that the side bar leaves the window's border visible.
    const QRectF sideRect(mini.left() + 1, mini.top() + 1, 42, mini.height() - 2);
    side.addRoundedRect(sideRect, 6, 6);
    p.fillPath(side, palette.surfaceSoft.toQColor());
    themePickerRounded(p, QRectF(sideRect.center().x() - 9, sideRect.center().y() - 9, 18, 18), 5, palette.primarySoft.toQColor(),
                       std::nullopt);
    const QRectF content = QRectF(sideRect.right(), mini.top(), mini.right() - sideRect.right(), mini.height()).adjusted(8, 8, -8, -8);
    // Qt limits a corner radius to half the side, so 99 on a height of 8 gives fully round ends.
    themePickerRounded(p, QRectF(content.left(), content.top(), std::min(72.0, content.width()), 8), 99,
                       colorAtAlpha(palette.text.toQColor(), 0.82), std::nullopt);
    const double rowTop = content.bottom() - 16;
    const double buttonWidth = 38;
    // The field takes what the button of 38 and the gap of 6 leave over, and is kept from turning
    // negative on a narrow card.
    themePickerRounded(p, QRectF(content.left(), rowTop, std::max(0.0, content.width() - 6 - buttonWidth), 16), 5,
                       palette.surfaceRaised.toQColor(), palette.line.toQColor());
    themePickerRounded(p, QRectF(content.right() - buttonWidth, rowTop, buttonWidth, 16), 5, palette.primary.toQColor(), std::nullopt);
}

// ---- picker

DesktopThemePicker::DesktopThemePicker(QString currentId, std::function<void(const QString &)> onSelected, QWidget *parent)
    : SettingsPainted(parent), _current(std::move(currentId)) {
    setObjectName(QStringLiteral("DesktopThemePicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *tile = new SettingsTintBox(SettingsInk::primary(), 0.12, 0, 8);
    tile->setFixedSize(32, 32);
    header->addWidget(tile);
    auto *tileBox = new QHBoxLayout(tile);
    tileBox->setContentsMargins(6, 6, 6, 6);
    tileBox->addWidget(settingsIcon(QStringLiteral("palette"), 20, SettingsInk::primaryStrong()));
    header->addWidget(new DesktopText(QStringLiteral("桌面配色主题"), [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }), 1);
    // The button becomes a child of the picker through the layout, so the captured this outlives
    // it.
    auto *close = new DesktopButton({.icon = QStringLiteral("x"), .tooltip = QStringLiteral("关闭"),
                                     .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::titlebarIconButtonStyle(c); },
                                     .onPressed = [this] { closeDesktopDialog(this); }, .iconSize = 20});
    _close = close;
    header->addWidget(close);
    column->addLayout(header);
    for (const DesktopThemePreset &p : DesktopThemePresets::all()) {
        // Copied because the callback runs long after the loop variable is gone; onSelected is
        // copied into each card's lambda for the same reason.
        const QString id = p.id;
        _cards << new DesktopThemePreviewCard(p, p.id == _current, [onSelected, id] {
            if (onSelected)
                onSelected(id);
        }, false);
    }
    // The cards must all exist by now, as the grid takes its list once and has no way to add more.
    _grid = new DesktopThemeGrid(_cards);
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    // Makes the grid follow the width of the viewport, which is what sets its columns; it
    // therefore needs no horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(_grid);
    column->addWidget(scroll, 1);
}

// Counted from the grid's width and not the picker's, which also holds the margins, so it agrees
// with the layout the grid made.
int DesktopThemePicker::columns() const { return columnsFor(_grid->width()); }

void DesktopThemePicker::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dialog takes its radius and border from the popup menus, so it changes along with them.
    const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(t);
    themePickerRounded(p, QRectF(rect()), shape.radius, DesktopLayoutTokens::palette(t).surface.toQColor(), shape.sideColor, shape.sideWidth);
}

} // namespace zorv
