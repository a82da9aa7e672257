/*
 * Lays out a note's rich-text blocks and returns the finished PDF as bytes.
 * RichTextPdfLayout::render prepares fonts, page measures and list numbers in one RtPdfContext,
 * then sends each non-null block through rtBlockToPdfWidget, which picks a builder by node type. A
 * builder returns a PdfBox: spacing, an optional frame, and slices that each carry a height and a
 * paint closure. Measuring happens while the boxes are built, against the device of the page flow,
 * and drawing is left to the closures handed to flow.render. The closures therefore hold copies or
 * shared pointers of what they draw, not references to a builder's locals.
 */
#include "features/note/ui/detail/pdf/rich_text_pdf_layout.h"

#include "features/note/service/pdf_page_flow.h"
#include "features/note/service/pdf_text_map_fix.h"
#include "features/note/ui/detail/pdf/note_export_rules.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/ordered_list_numbers.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"
#include "zorv_richtext/table_model.h"
#include "zorv_richtext/text_attributes.h"
#include "zorvline_shared/log_util.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace zorv {

namespace {

constexpr double kRtBoxGap = 8;  // above and below boxed blocks
constexpr double kRtTextGap = 6; // above and below text blocks
constexpr double kRtItemGap = 4; // above and below list items
constexpr double kRtMarkerWidth = 28;
constexpr double kRtIndentStep = 18;
// Points in a millimetre: 72 points and 25.4 mm make an inch, so 5 mm are about 14.2 points.
constexpr double kRtMillimetre = 72.0 / 25.4;

QColor rtPdfHex(const char *hex) { return QColor(QString::fromLatin1(hex)); }

// What the builders share during one render call. The input is a reference, so a context must not
// outlive that call or be captured by a paint closure.
struct RtPdfContext {
    const RichTextPdfInput &input;
    QPaintDevice *device;
    double width;         // printable width
    double contentHeight; // of one page, above the footer
    QFont regular;
    QFont bold;
    QFont code;
    // Parallel to input.blocks: the entry at an index belongs to the block at that index, null
    // blocks included.
    std::vector<std::optional<int>> numbers;
};

// Copies the base font, so its family and its no-shaping strategy carry over to every size. With
// bold false the weight stays as the base has it; it is not reset to normal.
QFont rtPdfFont(const QFont &base, double size, bool bold = false) {
    QFont f = base;
    f.setPointSizeF(size);
    if (bold)
        f.setWeight(QFont::Bold);
    return f;
}

QString rtBlankIfEmpty(const QString &text) { return text.isEmpty() ? QStringLiteral(" ") : text; }

// Text with the formats of its marked runs.
struct RtRichText {
    // The ranges count in QString positions of this text. Whoever cuts or prepends text must shift
    // them too, as rtTrimmed does.
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// Links of a note open in a PDF reader without a question only for these schemes, as in the
// program; others keep their look without becoming a link.
bool rtPdfLinkOpens(const QString &url) {
    // An address without a scheme, such as "example.com", has an empty scheme here and so does not
    // become a link.
    const QString scheme = QUrl(url.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The look the editor gives a run's marks: bold, italics, strike-through, underline, a
// family of its own (monospace as the program's fixed-pitch fonts), colours, and links in
// the link colour, underlined.
std::optional<QTextCharFormat> rtRunFormat(const RtPdfContext &c, const richtext::TextAttributes &a) {
    // No value means the run looks like its surroundings, and rtAppendInline then adds no range
    // for it. The steps below run in a deliberate order, since later ones may replace the family
    // set by earlier ones.
    if (a.isEmpty())
        return std::nullopt;
    QTextCharFormat f;
    bool any = false;
    if (a.bold.value_or(false)) {
        // Bold has a family of its own in the export, so weight alone would leave the run in the
        // regular family.
        f.setFontFamilies(QStringList{c.bold.family()});
        f.setFontWeight(QFont::Bold);
        any = true;
    }
    if (a.italic.value_or(false)) {
        f.setFontItalic(true);
        any = true;
    }
    if (a.lineThrough.value_or(false)) {
        f.setFontStrikeOut(true);
        any = true;
    }
    const bool link = a.url && !a.url->trimmed().isEmpty();
    if (a.underline.value_or(false) || link) {
        f.setFontUnderline(true);
        any = true;
    }
    if (a.fontFamily && !a.fontFamily->trimmed().isEmpty()) {
        QStringList families = richtext::withFixedPitchFamilies(QStringList{a.fontFamily->trimmed()});
        // This list replaces the bold family set above, while the bold weight stays. The regular
        // family comes last as the fallback for glyphs the named one lacks.
        families << c.regular.family();
        f.setFontFamilies(families);
        f.setFontFixedPitch(families.front() == QLatin1String(richtext::kFixedPitchFamily));
        any = true;
    }
    if (a.color) {
        // The value is read as 0xAARRGGBB, and fromRgba keeps its alpha: 0x80FF0000 is red at
        // about half opacity. A colour set on the run takes precedence over the link colour.
        f.setForeground(QColor::fromRgba(QRgb(quint32(*a.color))));
        any = true;
    } else if (link) {
        f.setForeground(rtPdfHex("#1976D2"));
    }
    if (a.background) {
        f.setBackground(QColor::fromRgba(QRgb(quint32(*a.background))));
        any = true;
    }
    if (link && rtPdfLinkOpens(*a.url)) {
        f.setAnchor(true);
        f.setAnchorHref(a.url->trimmed());
    }
    return any || link ? std::optional<QTextCharFormat>(f) : std::nullopt;
}

void rtAppendInline(const RtPdfContext &c, const richtext::InlineList &content, RtRichText &out) {
    for (const richtext::InlinePtr &node : content) {
        if (!node)
            continue;
        const QString piece = node->plainText();
        if (piece.isEmpty())
            continue;
        if (std::optional<QTextCharFormat> format = rtRunFormat(c, node->attributes())) {
            QTextLayout::FormatRange range;
            // The range starts where the text ends now, so it must be taken before the piece is
            // appended: after "ab", a bold "cd" gets start 2 and length 2. As out may already hold
            // text, a table cell can add several blocks in turn.
            range.start = int(out.text.size());
            range.length = int(piece.size());
            range.format = std::move(*format);
            out.formats.push_back(std::move(range));
        }
        out.text += piece;
    }
}

RtRichText rtInlineText(const RtPdfContext &c, const richtext::InlineList &content) {
    RtRichText out;
    rtAppendInline(c, content, out);
    return out;
}

// Blanks at the ends dropped, the formats moved with the text.
RtRichText rtTrimmed(RtRichText rich) {
    // Finds the kept span [from, to) first, then clips each range to it. A text of blanks alone
    // ends with from equal to to, which gives an empty result without formats.
    qsizetype from = 0;
    qsizetype to = rich.text.size();
    while (from < to && rich.text.at(from).isSpace())
        ++from;
    while (to > from && rich.text.at(to - 1).isSpace())
        --to;
    RtRichText out;
    out.text = rich.text.mid(from, to - from);
    for (QTextLayout::FormatRange range : rich.formats) {
        // For "  bold " with one range over all 7 characters, from is 2 and to is 6; the range
        // becomes start 0, length 4. A range that covered nothing but dropped blanks has end <=
        // start and goes.
        const qsizetype start = std::max<qsizetype>(range.start, from);
        const qsizetype end = std::min<qsizetype>(range.start + range.length, to);
        if (end <= start)
            continue;
        range.start = int(start - from);
        range.length = int(end - start);
        out.formats.push_back(std::move(range));
    }
    return out;
}

// A table cell's text blocks, one line each, with their marks.
RtRichText rtCellText(const RtPdfContext &c, const richtext::TableCellNode &cell) {
    RtRichText out;
    // A flag rather than a test for empty text: when the first block is empty, the second still
    // begins on the second line.
    bool first = true;
    for (const richtext::BlockPtr &block : cell.blocks()) {
        if (!block)
            continue;
        if (!first)
            out.text += u'\n';
        first = false;
        if (const auto *text = block->as<richtext::TextBlockNode>())
            rtAppendInline(c, text->content(), out);
        else
            out.text += block->plainText();
    }
    return out;
}

void rtAppend(std::vector<PdfSlice> &to, std::vector<PdfSlice> more) {
    std::move(more.begin(), more.end(), std::back_inserter(to));
}

PdfSlice rtGapSlice(double height) {
    PdfSlice gap;
    gap.height = height;
    // The closure is empty but must be set, because calling a std::function without a target
    // throws.
    gap.paint = [](QPainter &, QPointF) {};
    return gap;
}

std::function<void(QPainter &, const QRectF &)> rtRoundedFrame(QColor fill, std::optional<QColor> border = std::nullopt,
                                                               double borderWidth = 0) {
    return [fill, border, borderWidth](QPainter &p, const QRectF &r) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(fill);
        if (border)
            p.setPen(QPen(*border, borderWidth));
        else
            p.setPen(Qt::NoPen);
        // A pen is centred on its path, so half of it would fall outside the box. With a border of
        // 0.8 the rectangle shrinks by 0.4 on each side and the stroke stays inside.
        const double inset = border ? borderWidth / 2 : 0;
        p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), 4, 4);
        p.restore();
    };
}

PdfBox rtPlaceholder(const RtPdfContext &c, const QString &title, const QString &subtitle,
                     QString kind = QStringLiteral("placeholder")) {
    // Stands in for content that a page cannot show, and also for empty tables and unreadable
    // pictures. The caller's kind is kept, so such a box is still listed as "table" or "image".
    PdfBox box;
    box.kind = std::move(kind);
    box.spaceBefore = box.spaceAfter = kRtBoxGap;
    box.padTop = box.padBottom = 12;
    box.frame = rtRoundedFrame(rtPdfHex("#F5F5F5"));
    // 12 on the left and 12 on the right; the 12 passed to pdfTextSlices below is the matching
    // left offset.
    const double inner = c.width - 24;
    const QString shown = title.trimmed().isEmpty() ? QStringLiteral("内容块") : title.trimmed();
    box.slices = pdfTextSlices(shown, rtPdfFont(c.regular, 13), c.device, inner, 12, Qt::black);
    if (!subtitle.trimmed().isEmpty()) {
        box.slices.push_back(rtGapSlice(4));
        rtAppend(box.slices, pdfTextSlices(subtitle.trimmed(), rtPdfFont(c.regular, 11), c.device, inner, 12,
                                           rtPdfHex("#666666")));
    }
    return box;
}

// Builds headings, paragraphs, quotes and list items. The box is narrowed by the indent, a quote
// then takes its bar and padding from the inner width, and an item takes its marker column from
// what remains, so a quoted item combines all three.
PdfBox rtTextBlock(const RtPdfContext &c, const richtext::TextBlockNode &block, std::optional<int> number) {
    const richtext::BlockAttributes &a = block.attributes();
    const bool heading = block.type() == richtext::BlockType::heading;
    const QFont font = heading ? rtPdfFont(c.bold, note_export::headingSize(a.level), true) : rtPdfFont(c.regular, 14);
    RtRichText rich = rtInlineText(c, block.content());
    // An empty paragraph keeps a line this way, and a list item gets a first slice to hang its
    // marker on.
    if (rich.text.isEmpty())
        rich.text = QStringLiteral(" ");
    const QString &text = rich.text;
    const double offset = note_export::clampedIndent(a.indent) * kRtIndentStep;
    const bool quoted = block.isQuoted();
    const bool item = note_export::isListItem(block);

    PdfBox box;
    // The deepest indent is 8 * 18 = 144. On a narrow page the cap leaves the text a quarter of
    // the width: with 160 printable, left is 120 and the width 40.
    box.left = std::min(offset, c.width * 0.75);
    box.width = c.width - box.left;
    double innerLeft = 0;
    double innerWidth = box.width;
    if (quoted) {
        box.kind = QStringLiteral("quote");
        box.spaceBefore = box.spaceAfter = kRtTextGap;
        box.padTop = box.padBottom = 10;
        box.frame = [](QPainter &p, const QRectF &r) {
            p.fillRect(r, rtPdfHex("#F5F5F5"));
            p.fillRect(QRectF(r.x(), r.y(), 3, r.height()), rtPdfHex("#D0D0D0"));
        };
        // The bar is 3 wide, followed by 10 of padding; the next line takes another 10 off on the
        // right.
        innerLeft = 3 + 10;
        innerWidth = box.width - innerLeft - 10;
    } else {
        box.kind = item ? QStringLiteral("item") : QStringLiteral("text");
        box.spaceBefore = box.spaceAfter = item ? kRtItemGap : kRtTextGap;
    }
    if (!item) {
        box.slices = pdfTextSlices(text, rich.formats, font, c.device, innerWidth, innerLeft, Qt::black);
        return box;
    }
    if (quoted) { // the item's own gaps inside the quote box
        box.padTop += kRtItemGap;
        box.padBottom += kRtItemGap;
    }
    const QString marker = note_export::listMarker(block, number);
    // A long number ("1000." in a large heading) widens its column rather than run into the text.
    const double markerWidth = std::min(
        std::max(kRtMarkerWidth, QFontMetricsF(font, c.device).horizontalAdvance(marker) + 4), innerWidth / 2);
    box.slices = pdfTextSlices(text, rich.formats, font, c.device, innerWidth - markerWidth, innerLeft + markerWidth,
                               Qt::black);
    // Laid out at offset 0, unlike the text, which starts after the marker column. Shared, so that
    // copies of the paint closure use the same slices.
    auto markerSlices = std::make_shared<std::vector<PdfSlice>>(
        pdfTextSlices(marker, font, c.device, markerWidth, 0, Qt::black));
    // Needs at least one slice, which is why the text was made non-empty above.
    PdfSlice &head = box.slices.front();
    // Wraps the first line's painter, whose old value is copied into line before the assignment.
    // The marker is drawn one column to the left of the text and belongs to that slice, so it
    // moves to a new page together with the first line and is not repeated on later lines.
    head.paint = [markerSlices, markerWidth, line = head.paint](QPainter &p, QPointF at) {
        if (!markerSlices->empty())
            markerSlices->front().paint(p, QPointF(at.x() - markerWidth, at.y()));
        line(p, at);
    };
    return box;
}

PdfBox rtCodeBlock(const RtPdfContext &c, const richtext::CodeBlockNode &block) {
    PdfBox box;
    box.kind = QStringLiteral("code");
    box.spaceBefore = box.spaceAfter = kRtBoxGap;
    box.padTop = box.padBottom = 12;
    box.frame = rtRoundedFrame(rtPdfHex("#F5F5F5"));
    const double inner = c.width - 24;
    const QString language = block.language.trimmed();
    // Without a language there is neither a label nor the gap of 8 below it.
    if (!language.isEmpty()) {
        box.slices = pdfTextSlices(language, rtPdfFont(c.regular, 12), c.device, inner, 12, rtPdfHex("#666666"));
        box.slices.push_back(rtGapSlice(8));
    }
    // One slice per line: a long block breaks across pages like any other.
    rtAppend(box.slices, pdfTextSlices(block.code, c.code, c.device, inner, 12, Qt::black));
    return box;
}

// Columns as wide as their content needs, the table as wide as the page: narrow columns keep
// their width when the content is wider than the page, the others share what is left.
std::vector<double> rtColumnWidths(std::vector<double> natural, double total) {
    // The result adds up to total in both cases. The natural widths must have a sum above 0, as
    // the first case divides by it; rtTableBlock starts every column at 24.
    const std::size_t n = natural.size();
    std::vector<double> widths(n, 0);
    const double sum = std::accumulate(natural.begin(), natural.end(), 0.0);
    if (sum <= total) {
        // Spare room is shared in proportion: {100, 300} on 500 becomes {125, 375}.
        for (std::size_t i = 0; i < n; ++i)
            widths[i] = natural[i] * total / sum;
        return widths;
    }
    // Goes from narrowest to widest, so that what a narrow column leaves of its share passes on to
    // the wider ones. For {50, 400, 300} on 450 the shares are 150, 200 and 200, which gives {50,
    // 200, 200} in the original column order.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return natural[a] < natural[b]; });
    double left = total;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        const double share = left / double(n - k);
        widths[i] = std::min(natural[i], share);
        left -= widths[i];
    }
    return widths;
}

// Works in two passes: the first collects the cell texts and the natural width of each column, the
// second lays out the rows with the final widths. Line heights depend on the widths, so the passes
// cannot be merged.
PdfBox rtTableBlock(const RtPdfContext &c, const richtext::TableBlockNode &block) {
    const richtext::TableModel &table = block.table();
    const int columns = table.columnCount();
    const int rows = int(table.rows.size());
    // Returns before any width is computed, so rtColumnWidths is not called without columns.
    if (rows == 0 || columns == 0)
        return rtPlaceholder(c, QStringLiteral("表格"), QStringLiteral("空表格"), QStringLiteral("table"));
    const QFont regular = rtPdfFont(c.regular, 12);
    const QFont bold = rtPdfFont(c.bold, 12, true);
    struct Cell {
        RtRichText rich;
        bool header = false;
    };
    std::vector<std::vector<Cell>> grid(static_cast<std::size_t>(rows));
    for (auto &row : grid)
        row.resize(std::size_t(columns));
    std::vector<double> natural(static_cast<std::size_t>(columns), 24.0);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col) {
            const richtext::TableCellPtr cell = table.cellAt(r, col);
            Cell &out = grid[std::size_t(r)][std::size_t(col)];
            out.header = cell && cell->isHeader();
            // A missing cell, or one covered by another, stays blank but keeps its place in the
            // grid, so that the columns after it do not shift.
            if (cell && !cell->covered())
                out.rich = rtCellText(c, *cell);
            if (out.rich.text.isEmpty())
                out.rich.text = QStringLiteral(" ");
            const QFontMetricsF metrics(out.header ? bold : regular, c.device);
            // A cell is as wide as its widest line. 16 is the padding of 8 on both sides, and the
            // extra 1 keeps a line from being laid out in exactly its own measured width.
            for (const QString &line : out.rich.text.split(u'\n'))
                natural[std::size_t(col)] = std::max(natural[std::size_t(col)], metrics.horizontalAdvance(line) + 16 + 1);
        }
    const std::vector<double> widths = rtColumnWidths(natural, c.width);

    PdfBox box;
    box.kind = QStringLiteral("table");
    box.spaceBefore = box.spaceAfter = kRtBoxGap;
    // Each row becomes a single slice, so its cells stay together, unlike text, where each line is
    // a slice.
    for (int r = 0; r < rows; ++r) {
        struct LaidCell {
            std::vector<PdfSlice> lines;
            bool header;
        };
        auto cells = std::make_shared<std::vector<LaidCell>>();
        double height = 0;
        for (int col = 0; col < columns; ++col) {
            const Cell &cell = grid[std::size_t(r)][std::size_t(col)];
            LaidCell laid{pdfTextSlices(cell.rich.text, cell.rich.formats, cell.header ? bold : regular, c.device,
                                        std::max(1.0, widths[std::size_t(col)] - 16), 0, Qt::black),
                          cell.header};
            double h = 0;
            for (const PdfSlice &s : laid.lines)
                h += s.height;
            height = std::max(height, h);
            cells->push_back(std::move(laid));
        }
        PdfSlice slice;
        // The tallest cell sets the height of the row: cells of 15 and 45 give 45 + 16 = 61.
        slice.height = height + 16;
        // The widths are captured by copy and the cells by shared pointer, because both are locals
        // that end before the row is painted.
        slice.paint = [cells, widths, rowHeight = slice.height](QPainter &p, QPointF at) {
            double x = at.x();
            for (std::size_t col = 0; col < cells->size(); ++col) {
                const QRectF rect(x, at.y(), widths[col], rowHeight);
                // The fill comes first, so the border and the text are drawn over it.
                if ((*cells)[col].header)
                    p.fillRect(rect, rtPdfHex("#F5F5F5"));
                p.save();
                p.setPen(QPen(rtPdfHex("#E0E0E0"), 0.5));
                p.setBrush(Qt::NoBrush);
                p.drawRect(rect);
                p.restore();
                double y = at.y() + 8;
                for (const PdfSlice &line : (*cells)[col].lines) {
                    line.paint(p, QPointF(x + 8, y));
                    y += line.height;
                }
                x += widths[col];
            }
        };
        box.slices.push_back(std::move(slice));
    }
    return box;
}

PdfBox rtImageBlock(const RtPdfContext &c, const richtext::ImageBlockNode &block, const std::optional<QString> &resolved) {
    const QString source = note_export::pdfImageSource(block, resolved);
    QString failure;
    QImage image = note_export::readExportPicture(source, c.input.folders, RichTextPdfLayout::kImageMaxSide, &failure);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        // A block without a source gets its placeholder silently; the log is for sources that
        // could not be read.
        if (!source.isEmpty())
            LogUtil::print(QStringLiteral("导出PDF图片使用占位: ") + failure);
        return rtPlaceholder(c, QStringLiteral("图片"), note_export::imageLabel(block), QStringLiteral("image"));
    }
    PdfBox box;
    box.kind = QStringLiteral("image");
    box.spaceBefore = box.spaceAfter = kRtBoxGap;
    const QString caption = block.caption.trimmed();
    // The caption is laid out before the picture is sized, because its height reduces the room
    // left for the picture.
    std::vector<PdfSlice> captionSlices;
    double captionHeight = 0;
    if (!caption.isEmpty()) {
        captionSlices = pdfTextSlices(caption, rtPdfFont(c.regular, 11), c.device, c.width, 0, rtPdfHex("#666666"),
                                      std::nullopt, Qt::AlignHCenter);
        // Counts the gap of 6 that is put between picture and caption below; the two values must
        // stay equal.
        captionHeight = 6;
        for (const PdfSlice &s : captionSlices)
            captionHeight += s.height;
    }
    double width = std::min(RichTextPdfLayout::kImageBoxWidth, c.width);
    double height = width * image.height() / image.width();
    // The picture and its caption stay on one page.
    const double room = std::max(24.0, c.contentHeight - captionHeight - 2 * kRtBoxGap);
    if (height > room) {
        width *= room / height;
        height = room;
    }
    // The closure shares ownership, so the pixels live until the last copy of the slice is gone.
    auto shared = std::make_shared<QImage>(std::move(image));
    PdfSlice picture;
    picture.height = height;
    picture.dx = (c.width - width) / 2;
    picture.paint = [shared, width, height](QPainter &p, QPointF at) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(at.x(), at.y(), width, height), *shared);
    };
    box.slices.push_back(std::move(picture));
    if (!captionSlices.empty()) {
        box.slices.push_back(rtGapSlice(6));
        rtAppend(box.slices, std::move(captionSlices));
    }
    return box;
}

PdfBox rtCalloutBlock(const RtPdfContext &c, const richtext::CalloutBlockNode &block) {
    PdfBox box;
    box.kind = QStringLiteral("callout");
    box.spaceBefore = box.spaceAfter = kRtBoxGap;
    box.padTop = box.padBottom = 12;
    box.frame = rtRoundedFrame(rtPdfHex("#F3F6FF"), rtPdfHex("#D8E2FF"), 0.8);
    const double inner = c.width - 24;
    const QString title = block.effectiveTitle().trimmed();
    // Trimmed together with its formats, so that a body of blanks counts as empty in the tests
    // below and marks still sit on their words.
    const RtRichText rich = rtTrimmed(rtInlineText(c, block.content()));
    const QString &body = rich.text;
    if (!title.isEmpty())
        box.slices = pdfTextSlices(title, rtPdfFont(c.bold, 13, true), c.device, inner, 12, Qt::black);
    // The gap separates title and body, so it is added when both are there.
    if (!title.isEmpty() && !body.isEmpty())
        box.slices.push_back(rtGapSlice(6));
    if (!body.isEmpty())
        rtAppend(box.slices, pdfTextSlices(body, rich.formats, rtPdfFont(c.regular, 13), c.device, inner, 12, Qt::black));
    return box;
}

PdfBox rtDividerBlock(const RtPdfContext &c) {
    PdfBox box;
    box.kind = QStringLiteral("divider");
    box.spaceBefore = box.spaceAfter = kRtBoxGap;
    PdfSlice band;
    band.height = 16;
    band.paint = [w = c.width](QPainter &p, QPointF at) {
        // The line runs from 7.75 to 8.25 inside the band of 16, centred on its middle.
        p.fillRect(QRectF(at.x(), at.y() + 8 - 0.25, w, 0.5), rtPdfHex("#E0E0E0"));
    };
    box.slices.push_back(std::move(band));
    return box;
}

// The block at this index must not be null; render checks that. The casts are tried from top to
// bottom and the first match decides, and the index also finds the block's list number and
// resolved picture.
PdfBox rtBlockToPdfWidget(const RtPdfContext &c, std::size_t index) {
    const richtext::BlockPtr &block = c.input.blocks[index];
    if (const auto *text = block->as<richtext::TextBlockNode>())
        return rtTextBlock(c, *text, c.numbers[index]);
    if (const auto *code = block->as<richtext::CodeBlockNode>())
        return rtCodeBlock(c, *code);
    if (const auto *table = block->as<richtext::TableBlockNode>())
        return rtTableBlock(c, *table);
    if (const auto *image = block->as<richtext::ImageBlockNode>())
        return rtImageBlock(c, *image,
                            index < c.input.resolvedImages.size() ? c.input.resolvedImages[index] : std::nullopt);
    if (const auto *video = block->as<richtext::VideoBlockNode>())
        return rtPlaceholder(c, note_export::videoTitle(*video), note_export::videoSubtitle(*video),
                             QStringLiteral("video"));
    if (const auto *callout = block->as<richtext::CalloutBlockNode>())
        return rtCalloutBlock(c, *callout);
    if (block->as<richtext::DividerBlockNode>())
        return rtDividerBlock(c);
    if (const auto *file = block->as<richtext::FileBlockNode>()) {
        QStringList parts;
        // Empty parts are dropped before joining, so no separator is left hanging: 1536 bytes give
        // "a.zip · 1.5 KB", and a size of 0 gives just "a.zip".
        for (const QString &part : {file->displayName().trimmed(), note_export::formattedSize(file->size)})
            if (!part.isEmpty())
                parts << part;
        return rtPlaceholder(c, QStringLiteral("文件附件"), parts.join(QStringLiteral(" · ")), QStringLiteral("file"));
    }
    if (const auto *embed = block->as<richtext::BlockEmbedNode>()) {
        const QString type = embed->embedType().trimmed();
        return rtPlaceholder(c, type.isEmpty() ? QStringLiteral("custom") : type, embed->displayText(),
                             QStringLiteral("embed"));
    }
    // Any other block type falls back to its plain text, laid out like an ordinary paragraph.
    PdfBox box;
    box.kind = QStringLiteral("text");
    box.spaceBefore = box.spaceAfter = kRtTextGap;
    box.slices = pdfTextSlices(rtBlankIfEmpty(block->plainText()), rtPdfFont(c.regular, 14), c.device, c.width, 0,
                               Qt::black);
    return box;
}

} // namespace

QByteArray RichTextPdfLayout::render(const RichTextPdfInput &input, PdfLayoutReport *report) {
    const QString title = input.title.trimmed();
    // Created before anything is measured: its device is what the font metrics and the text slices
    // below refer to.
    PdfPageFlow flow(QMarginsF(kMargin, kMargin, kMargin, kMargin), title);

    // Unshaped simple scripts: shaping picks digit and ligature glyphs that the writer's text
    // maps cannot name, so "1.5 KB" would copy as ". KB" and "first" as "ﬁrst".
    QFont regular(input.regularFamily);
    regular.setStyleStrategy(QFont::PreferNoShaping);
    QFont bold(input.boldFamily);
    bold.setWeight(QFont::Bold);
    bold.setStyleStrategy(QFont::PreferNoShaping);
    QFont code;
    code.setFamilies(input.codeFamilies);
    code.setStyleStrategy(QFont::PreferNoShaping);
    code.setStyleHint(QFont::Monospace);
    code.setFixedPitch(true);
    code.setPointSizeF(12);

    const QFont footerFont = rtPdfFont(regular, 10);
    // The footer's line and a gap of 8 are taken off the printable height, so the body ends above
    // the page number. rtImageBlock limits its pictures by the same height.
    const double footerHeight = QFontMetricsF(footerFont, flow.device()).height();
    const double contentHeight = flow.printableHeight() - footerHeight - kRtBoxGap;
    RtPdfContext c{input, flow.device(), flow.printableWidth(), contentHeight, regular, bold, code,
                   richtext::orderedListNumbersFor(input.blocks)};

    std::vector<PdfBox> boxes;
    boxes.reserve(input.blocks.size() + 1);
    // Index of the first box after the title: 1 when a title box leads the list, 0 otherwise.
    std::size_t first = 0;
    if (!title.isEmpty()) {
        PdfBox head;
        head.kind = QStringLiteral("title");
        head.spaceAfter = 5 * kRtMillimetre;
        head.slices = pdfTextSlices(title, rtPdfFont(bold, 24, true), flow.device(), c.width, 0, Qt::black);
        PdfSlice rule;
        rule.height = kRtMillimetre + 1;
        rule.paint = [w = c.width](QPainter &p, QPointF at) {
            p.fillRect(QRectF(at.x(), at.y() + kRtMillimetre, w, 1), Qt::black);
        };
        head.slices.push_back(std::move(rule));
        boxes.push_back(std::move(head));
        first = 1;
    }
    // A null block yields no box, yet i still counts it, which keeps the list numbers and resolved
    // pictures matched to their blocks.
    for (std::size_t i = 0; i < input.blocks.size(); ++i)
        if (input.blocks[i])
            boxes.push_back(rtBlockToPdfWidget(c, i));

    // Captures by reference, which holds because flow.render runs before this function returns.
    // The page index starts at 0, so the first page shows 1.
    auto footer = [&](QPainter &painter, int page) {
        painter.setFont(footerFont);
        painter.setPen(rtPdfHex("#666666"));
        painter.drawText(QRectF(0, flow.printableHeight() - footerHeight, c.width, footerHeight),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("第 ") + QString::number(page + 1) + QStringLiteral(" 页"));
    };
    QByteArray pdf = flow.render(boxes, contentHeight, footer, report, first);
    // Works on the finished bytes in place, so it has to come after flow.render and before the
    // return. It is given the regular font the text was set in.
    PdfTextMapFix::apply(pdf, regular);
    return pdf;
}

} // namespace zorv
