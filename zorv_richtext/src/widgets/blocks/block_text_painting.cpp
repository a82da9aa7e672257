/*
 * Lays out and paints the small texts and icon buttons of block cards and opens their menus.
 * layoutCardText turns a string into a CardTextBlock that carries its lines, font and metrics, so
 * painting needs no new line breaking. ButtonPressTracker follows one press from down to up, and
 * showPopupMenuBelow converts a control's rectangle from box to window coordinates to open a menu
 * there.
 */
#include "widgets/blocks/block_text_painting.h"

#include "widgets/popup/editor_overlay_host.h"
#include "zorv_richtext/widgets/render_box.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include <cmath>

namespace zorv::richtext {

QFont cardFont(const EditorTheme &theme, double pixelSize, int weight, double letterSpacing) {
    QFont font;
    if (!theme.fontFamilies.isEmpty())
        font.setFamilies(theme.fontFamilies);
    // The size is rounded to whole pixels and kept at 1 or more, as Qt rejects a pixel size of
    // zero or less.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

CardTextBlock layoutCardText(const QString &text, const QFont &font, double width, int maxLines) {
    CardTextBlock block;
    block.font = font;
    const QFontMetricsF metrics(font);
    block.lineHeight = metrics.height();
    block.ascent = metrics.ascent();
    // Empty text still returns with line height and ascent set, so callers can align by them.
    if (text.isEmpty() || maxLines <= 0)
        return block;
    const double limit = std::max(1.0, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(limit);
        // With maxLines = 2 this holds once one line is stored: the remainder from the second
        // line's start, however many lines it would fill, becomes one elided string.
        if (block.lines.size() + 1 == maxLines) {
            // The last line allowed takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            block.lines << metrics.elidedText(rest, Qt::ElideRight, limit);
            break;
        }
        block.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    for (const QString &line : block.lines)
        block.width = std::max(block.width, metrics.horizontalAdvance(line));
    return block;
}

void CardTextBlock::paint(QPainter &painter, const QPointF &topLeft, const QColor &color, bool alignEnd,
                          double boxWidth) const {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    for (int i = 0; i < lines.size(); ++i) {
        double x = topLeft.x();
        if (alignEnd)
            x += boxWidth - metrics.horizontalAdvance(lines[i]);
        // drawText places the baseline, hence the ascent.
        painter.drawText(QPointF(x, topLeft.y() + i * lineHeight + ascent), lines[i]);
    }
    painter.restore();
}

bool ButtonPressTracker::handle(const RowPointerEvent &event, const QRectF &rect, bool enabled,
                                const std::function<void()> &onClick) {
    switch (event.kind) {
    case RowPointerEvent::Kind::down:
        // enabled counts only at the press; disabling the button before the release does not stop
        // the click.
        pressed = enabled && event.isPrimary() && rect.contains(event.localPosition);
        return pressed;
    case RowPointerEvent::Kind::up:
        // exchange clears the press before onClick runs, whether or not the release is inside.
        if (std::exchange(pressed, false) && rect.contains(event.localPosition)) {
            if (onClick)
                onClick();
            return true;
        }
        return false;
    case RowPointerEvent::Kind::cancel:
        pressed = false;
        return false;
    case RowPointerEvent::Kind::move:
        return pressed;
    }
    return false;
}

void paintBlockIconButton(QPainter &painter, const QRectF &rect, const QString &icon, double iconSize,
                          const QColor &color, std::optional<QColor> hoverOverlay) {
    if (hoverOverlay) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*hoverOverlay);
        painter.drawEllipse(rect);
    }
    const int pixels = int(std::lround(iconSize));
    // Rendered at twice the drawn size, which leaves detail for high-density screens: an icon size
    // of 18 gives a 36 pixel image painted into 18 by 18.
    const QImage image = renderMaterialIcon(icon, pixels * 2, color);
    if (!image.isNull())
        painter.drawImage(QRectF(rect.center() - QPointF(pixels / 2.0, pixels / 2.0), QSizeF(pixels, pixels)), image);
}

bool showPopupMenuBelow(const QWidget *view, const RenderBox &box, const QRectF &anchor,
                        std::vector<EditorPopupMenuEntry> entries, EditorPopupMenuOptions options, double gap) {
    if (!view)
        return false;
    EditorOverlayHost *overlay = EditorOverlayHost::of(const_cast<QWidget *>(view));
    const std::optional<RenderBoxGeometry> geometry = box.renderBox();
    if (!overlay || !overlay->window() || !geometry)
        return false;
    // The anchor goes from box to global to window coordinates, because the position is given
    // relative to the overlay's window.
    options.position =
        overlay->window()->mapFromGlobal(geometry->localToGlobal(anchor.bottomLeft() + QPointF(0, gap)).toPoint());
    showEditorPopupMenu(*overlay, std::move(entries), std::move(options));
    return true;
}

} // namespace zorv::richtext
