/*
 * Draws a Kanban board as a title, equal-width columns and their cards, with colours chosen from a
 * name, a priority or a task count. build goes through the columns left to right and keeps a
 * running y down each one. A card's text is measured before its box is added, because the text
 * height sets both the box and the start of the next card. Items are added back to front, so
 * shadows precede cards and badges precede their text. Nothing is kept between calls.
 */
#include "mermaid/painter/kanban_painter.h"

#include "mermaid/parser/kanban_parser.h"

#include <algorithm>
#include <cstdint>

namespace zorv::richtext::mermaid {

namespace {

constexpr QRgb kanbanCardInk = 0xFF212121;

// The first character of the word, a surrogate pair whole.
QString kanbanFirstCharacter(const QString &word) {
    // The size test must come first: it guards the read of the second unit in a one-unit word.
    return word.size() > 1 && word[0].isHighSurrogate() && word[1].isLowSurrogate() ? word.left(2) : word.left(1);
}

} // namespace

// The same name gets the same colour every time, since the hash depends on its UTF-16 units alone.
// "A" is 65, and 65 % 8 picks entry 1; an empty name picks entry 0. Changing the hash or the
// palette order recolours existing names.
QRgb KanbanChartColors::getAvatarColor(const QString &name) {
    static const QRgb palette[8] = {0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0,
                                    0xFFE91E63, 0xFF00BCD4, 0xFFFFEB3B, 0xFF795548};
    std::uint32_t h = 0;
    for (QChar c : name)
        h = 31 * h + c.unicode();
    // The unsigned hash wraps without undefined behaviour and is then read as signed. Widening to
    // 64 bits lets the smallest 32-bit value be negated without overflow.
    const std::int64_t signedHash = std::int32_t(h);
    return palette[(signedHash < 0 ? -signedHash : signedHash) % 8];
}

QRgb KanbanChartColors::priorityColor(KanbanPriority priority) {
    switch (priority) {
    case KanbanPriority::veryHigh:
        return 0xFFD32F2F;
    case KanbanPriority::high:
        return 0xFFFF9800;
    case KanbanPriority::normal:
        return 0xFF9E9E9E;
    case KanbanPriority::low:
        return 0xFF2196F3;
    case KanbanPriority::veryLow:
        return 0xFF4CAF50;
    }
    // Reached for a value outside the enumerators; it gets the colour of normal.
    return 0xFF9E9E9E;
}

// A limit of 3 gives green for 2 tasks, amber for 3 and red for 4. A negative limit counts as 0,
// so an empty column is then amber.
QRgb KanbanChartColors::wipColor(std::size_t count, int limit) {
    const auto l = std::size_t(std::max(0, limit));
    return count > l ? 0xFFF44336 : count == l ? 0xFFFFC107 : 0xFF4CAF50;
}

KanbanPainter::KanbanPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const KanbanChartData> chart,
                             MermaidStylePtr style, QSizeF layoutSize)
    : ChartPainter(std::move(data), std::move(style), layoutSize), _chart(std::move(chart)) {}

// The 40 is the two outer margins and the 16 the gap between columns. A canvas of 1000 with 3
// columns gives (1000 - 40 - 32) / 3, about 309. With 5 columns the share is 179.2 and the minimum
// of 200 applies, so the row takes more than the given width. No columns count as one, which
// avoids dividing by zero.
double KanbanPainter::calculateColumnWidth(double canvasWidth, std::size_t columns) {
    const double n = double(std::max<std::size_t>(1, columns));
    return std::clamp((canvasWidth - 40 - (n - 1) * 16) / n, 200.0, 350.0);
}

// Uses the first two words, not the last: "red green blue" gives "RG". Repeated spaces yield no
// empty words, and a blank name gives an empty string.
QString KanbanPainter::getInitials(const QString &name) {
    const QStringList words = name.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    QString initials = kanbanFirstCharacter(words[0]);
    if (words.size() > 1)
        initials += kanbanFirstCharacter(words[1]);
    return initials.toUpper();
}

MermaidDrawList KanbanPainter::build(const QSizeF &size) const {
    MermaidDrawList list;
    const KanbanChartData &c = *_chart;
    if (c.columns.empty())
        return list;
    double top = 20;
    if (c.title) {
        const MermaidTextLayout title = mermaidTextBlock(*c.title, MermaidTextStyle{16, titleColor(), 700}, {});
        // Text blocks are placed by their top-left corner, so centring subtracts half the measured
        // size here and below.
        list.textBlock(QStringLiteral("title"), title, QPointF(size.width() / 2 - title.size.width() / 2, 20),
                       titleColor());
        top = 80;
    }
    const double w = calculateColumnWidth(size.width(), c.columns.size());
    // Each column gets the same height, taken from the canvas, whatever number of cards it holds.
    const double columnHeight = size.height() - top - 20;
    // Column titles sit on the columns' fixed light ground: dark ink in every theme.
    const MermaidTextStyle headerStyle{16, kanbanCardInk, 700};
    const MermaidTextStyle cardStyle{12, kanbanCardInk, 500};
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        const KanbanColumn &column = c.columns[i];
        // With a width of 300, the columns start at 20, 336 and 652.
        const double left = 20 + double(i) * (w + 16);
        list.rect(QStringLiteral("column"), QRectF(left, top, w, columnHeight), 0xFFF5F5F5, {}, 1, 8);
        list.rect(QStringLiteral("header"), QRectF(left, top, w, 60), {}, 0xFFBDBDBD, 2, 8);
        const MermaidTextLayout title =
            mermaidTextBlock(mermaidElided(column.title, headerStyle, w - 80), headerStyle, {});
        list.textBlock(QStringLiteral("columnTitle"), title, QPointF(left + 12, top + 30 - title.size.height() / 2),
                       kanbanCardInk);
        if (column.wipLimit) {
            const QPointF centre(left + w - 60, top + 30);
            // The colour follows the clamped limit, while the badge text shows the limit as given.
            const QRgb badge = KanbanChartColors::wipColor(column.tasks.size(), *column.wipLimit);
            list.ellipse(QStringLiteral("wipBadge"), QRectF(centre.x() - 18, centre.y() - 18, 36, 36), badge);
            const MermaidTextLayout count = mermaidTextBlock(
                QString::number(column.tasks.size()) + u'/' + QString::number(*column.wipLimit),
                MermaidTextStyle{11, 0xFFFFFFFF, 700}, {});
            list.textBlock(QStringLiteral("wipText"), count, centre - QPointF(count.size.width(), count.size.height()) / 2,
                           0xFFFFFFFF);
        }
        double y = top + 60 + 12;
        const double x = left + 8;
        const double cardWidth = w - 16;
        for (const KanbanTask &task : column.tasks) {
            MermaidTextBlockOptions options;
            options.maxWidth = cardWidth - 24;
            options.maxLines = 3;
            // Wrapped to the card's width less 12 of padding on each side, and held to three
            // lines, which bounds the card's height.
            const MermaidTextLayout text = mermaidTextBlock(task.text, cardStyle, options);
            const double t = text.size.height();
            const bool meta = task.assigned || task.ticket;
            // 22 lies above the text and 8 below it; the 32 is for the row with avatar and ticket.
            // For a text 15 high, the card with its final 12 is 57 high without that row and 89
            // with it.
            const double b = t + 8 + 22 + (meta ? 32 : 0);
            const QRectF card(x, y, cardWidth, b + 12);
            list.rect(QStringLiteral("cardShadow"), card.translated(0, 2), mermaidColorWithOpacity(0xFF000000, 0.1), {}, 1, 8)
                .blur = 3;
            list.rect(QStringLiteral("card"), card, 0xFFFFFFFF, 0xFFE0E0E0, 1, 8);
            // Intersecting the 4-high strip with the rounded card makes the strip's ends follow
            // the card's corners; a plain rectangle would stick out of them.
            QPainterPath rounded;
            rounded.addRoundedRect(card, 8, 8);
            QPainterPath band;
            band.addRect(QRectF(x, y, cardWidth, 4));
            list.path(QStringLiteral("priority"), rounded.intersected(band), KanbanChartColors::priorityColor(task.priority), {});
            list.textBlock(QStringLiteral("cardText"), text, QPointF(x + 12, y + 22), kanbanCardInk);
            if (meta) {
                // Top left of the avatar and ticket row, 8 below the text.
                QPointF at(x + 12, y + 22 + t + 8);
                if (task.assigned) {
                    list.ellipse(QStringLiteral("avatar"), QRectF(at, QSizeF(24, 24)),
                                 KanbanChartColors::getAvatarColor(*task.assigned));
                    const MermaidTextLayout initials =
                        mermaidTextBlock(getInitials(*task.assigned), MermaidTextStyle{10, 0xFFFFFFFF, 700}, {});
                    list.textBlock(QStringLiteral("initials"), initials,
                                   at + QPointF(12, 12) - QPointF(initials.size.width(), initials.size.height()) / 2,
                                   0xFFFFFFFF);
                    // Moves past the 24-wide avatar and a gap of 6. Without an assigned name the
                    // ticket starts at the card's left padding.
                    at.rx() += 30;
                }
                if (task.ticket) {
                    const MermaidTextLayout ticket =
                        mermaidTextBlock(u'#' + *task.ticket, MermaidTextStyle{10, 0xFF757575, 400}, {});
                    // The badge is as wide as its text plus 6 on each side, matching the text's
                    // offset below.
                    list.rect(QStringLiteral("ticketBadge"), QRectF(at, QSizeF(ticket.size.width() + 12, 20)), 0xFFEEEEEE, {},
                              1, 4);
                    list.textBlock(QStringLiteral("ticket"), ticket, at + QPointF(6, 5), 0xFF757575);
                }
            }
            // Card height b + 12, then a gap of 12 before the next card.
            y += b + 12 + 12;
        }
    }
    return list;
}

} // namespace zorv::richtext::mermaid
