/*
 * Turns a note's elements into boxes of paintable slices and hands them to the page flow, which
 * calls the paint closures. The builders measure text against the flow's device and fix each
 * slice's height up front; painting comes later, so a closure captures what it needs by value or
 * through a shared pointer. Ordered items are numbered over the whole list before any box is
 * built, because labels are measured at build time. A picture that cannot be shown becomes a gap
 * and does not stop the document.
 */
#include "features/note/service/pdf_note_layout.h"

#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/item_utils.h"
#include "zorvline_shared/log_util.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zorv {

using namespace editor;

namespace {

constexpr double kPdfGap = 8;
constexpr double kPdfW = PdfNoteLayout::kPageWidth;

QColor pdfHex(const char *hex) { return QColor(QString::fromLatin1(hex)); }
// Unpacks 0xAARRGGBB: 0xFF6666FF gives alpha 255, red 102, green 102, blue 255. The cast keeps the
// low 32 bits, so the same colour stored as a negative signed 32-bit number comes out alike.
QColor pdfArgb(qint64 value) {
    const auto v = quint32(value);
    return QColor(int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff), int((v >> 24) & 0xff));
}

// The faces and the device their text is measured on. The device is borrowed from the page flow;
// measuring against a different one could give widths that disagree with the painted page.
struct PdfFonts {
    QFont regular;
    QFont bold;
    QPaintDevice *device = nullptr;
};

QFont pdfFontOf(const QFont &base, double size) {
    QFont f = base;
    f.setPointSizeF(size);
    return f;
}

// One blank slice. It also stands in for a table without cells and for a picture that cannot be
// shown, so the note keeps a visible gap there.
PdfBox pdfSpace(QString kind = QStringLiteral("space")) {
    PdfBox box;
    box.kind = std::move(kind);
    PdfSlice gap;
    gap.height = kPdfGap;
    // A closure that draws nothing keeps paint callable, as on the slices that do draw.
    gap.paint = [](QPainter &, QPointF) {};
    box.slices.push_back(std::move(gap));
    return box;
}

QFont pdfTextStyle(const ZovTextElement &e, const PdfFonts &fonts) {
    return PdfNoteLayout::textStyle(e, fonts.regular, fonts.bold);
}
} // namespace

// Starts at 14 points and applies the marks in a fixed order. Bold replaces the whole font, so it
// has to come before italic, underline and strike, which would otherwise be lost.
QFont PdfNoteLayout::textStyle(const ZovTextElement &e, const QFont &regular, const QFont &bold) {
    QFont f = pdfFontOf(regular, 14);
    if (e.bold.value_or(false)) {
        f = pdfFontOf(bold, 14);
        f.setWeight(QFont::Bold);
    }
    if (e.italic.value_or(false))
        f.setItalic(true);
    if (e.underline.value_or(false))
        f.setUnderline(true);
    if (e.lineThrough.value_or(false)) {
        f.setUnderline(false); // struck through only
        f.setStrikeOut(true);
    }
    // Zero, negative, NaN and infinite sizes are ignored and leave 14 points; a size of 1000 is
    // cut to 400.
    if (e.fontSize && *e.fontSize > 0 && std::isfinite(*e.fontSize))
        f.setPointSizeF(std::min(*e.fontSize, 400.0));
    return f;
}

namespace {

// Chooses one of three layouts, testing quote first, then list item, then plain text. A quote that
// also has an item type is therefore laid out as a quote, without a marker. The heading font is
// settled before that choice, so it applies to all three.
PdfBox pdfTextBlock(ZovTextElement &e, const PdfFonts &fonts) {
    const QString text = e.getText();
    QFont font = pdfTextStyle(e, fonts);
    const QColor color = e.color ? pdfArgb(*e.color) : QColor(Qt::black);
    const std::optional<QColor> background = e.background ? std::optional<QColor>(pdfArgb(*e.background)) : std::nullopt;
    // A heading's size comes from its level and overrides the element's own font size: level 1
    // gives 24, level 5 gives 16, level 6 and deeper 14. Since the font is built anew, underline,
    // strike and italic are read from the old one first and put back.
    if (e.level > 0) {
        static const double kHeadingSizes[] = {24, 22, 20, 18, 16};
        const bool underline = font.underline(), strike = font.strikeOut(), italic = font.italic();
        font = pdfFontOf(fonts.bold, e.level <= 5 ? kHeadingSizes[e.level - 1] : 14);
        font.setWeight(QFont::Bold);
        font.setUnderline(underline);
        font.setStrikeOut(strike);
        font.setItalic(italic);
    }

    PdfBox box;
    if (e.type == QStringLiteral("quote")) {
        box.kind = QStringLiteral("quote");
        box.spaceBefore = box.spaceAfter = kPdfGap;
        box.padTop = box.padBottom = 12;
        box.frame = [](QPainter &p, const QRectF &r) {
            p.fillRect(r, pdfHex("#F5F5F5"));
            p.fillRect(QRectF(r.x(), r.y(), 4, r.height()), pdfHex("#E0E0E0"));
        };
        // The text starts at 16, past the 4-point bar and 12 points of padding. Its width is the
        // page's less 28, which leaves 12 points free on the right as well.
        box.slices = pdfTextSlices(text, font, fonts.device, kPdfW - 4 - 24, 4 + 12, color, background);
        return box;
    }

    const QString itemType = e.itemType.value_or(QString());
    if (!itemType.isEmpty()) {
        box.kind = QStringLiteral("item");
        box.spaceBefore = box.spaceAfter = 4;
        // Each indent step is 20 points, so indent 2 starts at 40, and a negative indent counts as
        // 0. The cap at three quarters of the page keeps a quarter of it for the marker and text
        // of a deeply nested item.
        box.left = std::min(20.0 * std::max(0, e.indent.value_or(0)), kPdfW * 0.75);
        box.width = kPdfW - box.left;
        double markerWidth = 0;
        std::function<void(QPainter &, QPointF)> marker;
        if (itemType == QStringLiteral("check")) {
            // A 14-point square and 8 points between it and the text.
            markerWidth = 14 + 8;
            const bool checked = e.checked.value_or(false);
            QFont tick = pdfFontOf(fonts.bold, 10);
            tick.setWeight(QFont::Bold);
            marker = [checked, tick](QPainter &p, QPointF at) {
                const QRectF square(at.x(), at.y() + 3, 14, 14);
                // The saved state keeps the marker's pen, brush and font from reaching the item's
                // text, which is painted right after it.
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(checked ? pdfHex("#6666ff") : pdfHex("#999999"), 1.2));
                p.setBrush(checked ? pdfHex("#6666ff") : QColor(Qt::white));
                p.drawRoundedRect(square, 2, 2);
                if (checked) {
                    p.setFont(tick);
                    p.setPen(Qt::white);
                    p.drawText(square, Qt::AlignCenter, QStringLiteral("✓"));
                }
                p.restore();
            };
        } else {
            // The number was set by the numbering pass in render; a list number of 3 gives "3. ".
            // Item types other than "check" and "oli" get the bullet.
            const QString label = itemType == QStringLiteral("oli")
                                      ? QString::number(e.listNumber) + QStringLiteral(". ")
                                      : QStringLiteral("• ");
            markerWidth = QFontMetricsF(font, fonts.device).horizontalAdvance(label);
            // The extra point of width keeps rounding from wrapping the label, of which only the
            // first slice is used.
            std::vector<PdfSlice> labelSlices = pdfTextSlices(label, font, fonts.device, markerWidth + 1, 0, color);
            auto first = std::make_shared<PdfSlice>(std::move(labelSlices.front()));
            marker = [first](QPainter &p, QPointF at) { first->paint(p, at); };
        }
        // A very wide label, from a large font or a long number, may take at most half the box, so
        // the text column cannot shrink to nothing or go negative.
        markerWidth = std::min(markerWidth, box.width / 2);
        box.slices = pdfTextSlices(text, font, fonts.device, box.width - markerWidth, markerWidth, color, background);
        // Needs at least one slice, so an item with empty text must still yield a line to carry
        // its marker.
        PdfSlice &head = box.slices.front();
        // Wraps the first line's painter so that the marker is drawn together with that line. The
        // point received is already past the marker's column, hence the step back by markerWidth;
        // the line itself is painted where it was.
        head.paint = [marker, markerWidth, line = head.paint](QPainter &p, QPointF at) {
            marker(p, QPointF(at.x() - markerWidth, at.y()));
            line(p, at);
        };
        return box;
    }

    box.kind = QStringLiteral("text");
    box.spaceBefore = box.spaceAfter = kPdfGap;
    box.slices = pdfTextSlices(text, font, fonts.device, kPdfW, 0, color, background);
    return box;
}

// Puts an optional language label and the code into one framed box. Both start 12 points in and
// are 24 points narrower than the page, leaving equal room on either side.
PdfBox pdfCodeBlock(const ZovCodeElement &e, const PdfFonts &fonts) {
    PdfBox box;
    box.kind = QStringLiteral("code");
    box.spaceBefore = box.spaceAfter = kPdfGap;
    box.padTop = box.padBottom = 12;
    box.frame = [](QPainter &p, const QRectF &r) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pdfHex("#F5F5F5"));
        p.drawRoundedRect(r, 4, 4);
        p.restore();
    };
    const double inner = kPdfW - 24;
    if (!e.language.isEmpty()) {
        box.slices = pdfTextSlices(e.language, pdfFontOf(fonts.regular, 12), fonts.device, inner, 12, pdfHex("#666666"));
        // The gap is a slice of its own because it lies inside the frame, between label and code,
        // where the box's padding does not reach.
        PdfSlice below;
        below.height = kPdfGap;
        below.paint = [](QPainter &, QPointF) {};
        box.slices.push_back(std::move(below));
    }
    QFont mono = richtext::fixedPitchFont();
    mono.setPointSizeF(12);
    std::vector<PdfSlice> code = pdfTextSlices(e.code, mono, fonts.device, inner, 12, QColor(Qt::black));
    std::move(code.begin(), code.end(), std::back_inserter(box.slices));
    return box;
}

// Only the cells a row has are laid out: a ragged table (one wide row among narrow ones) costs
// its cells, not rows times the widest row. The columns a short row lacks are one empty cell.
PdfBox pdfTableBlock(const ZovTableElement &e, const PdfFonts &fonts) {
    // The column count fixes the grid for the whole table. The test below also guards the division
    // by it: with zero columns there is no column width.
    const int columns = e.columnCount();
    if (!e.rows || e.rows->empty() || columns == 0)
        return pdfSpace();
    PdfBox box;
    box.kind = QStringLiteral("table");
    box.spaceBefore = box.spaceAfter = kPdfGap;
    const double columnWidth = kPdfW / columns;
    const QFont font = pdfFontOf(fonts.regular, 14);
    // An empty cell is one empty line high.
    double emptyHeight = 0;
    // 16 is the cell padding, 8 on each side; the text cells below are wrapped to the same width.
    for (const PdfSlice &s : pdfTextSlices(QString(), font, fonts.device, columnWidth - 16, 0, QColor(Qt::black)))
        emptyHeight += s.height;
    for (const TableRow &row : *e.rows) {
        const int present = std::min(int(row.size()), columns);
        // Shared, so that copies of the row's paint closure use one set of laid-out cells. Entries
        // for empty or null cells stay without slices and get just a border.
        auto cells = std::make_shared<std::vector<std::vector<PdfSlice>>>(std::size_t(present));
        // A short row begins at the height of an empty cell, since the columns it lacks are drawn
        // as one.
        double height = present < columns ? emptyHeight : 0;
        for (int c = 0; c < present; ++c) {
            const QString text = row[c] ? row[c]->getText() : QString();
            if (text.isEmpty()) {
                height = std::max(height, emptyHeight);
                continue;
            }
            (*cells)[c] = pdfTextSlices(text, font, fonts.device, columnWidth - 16, 0, QColor(Qt::black));
            double cellHeight = 0;
            for (const PdfSlice &s : (*cells)[c])
                cellHeight += s.height;
            height = std::max(height, cellHeight);
        }
        PdfSlice slice;
        // The tallest cell decides, plus 8 points above and below: cells 20 and 60 high make a row
        // of 76. The whole row is one slice, so borders and text are painted together.
        slice.height = height + 16;
        slice.paint = [cells, columns, columnWidth, rowHeight = slice.height](QPainter &p, QPointF at) {
            p.save();
            p.setPen(QPen(pdfHex("#E0E0E0"), 1));
            p.setBrush(Qt::NoBrush);
            for (std::size_t c = 0; c < cells->size(); ++c)
                p.drawRect(QRectF(at.x() + double(c) * columnWidth, at.y(), columnWidth, rowHeight));
            // With 5 columns and 2 cells present, one rectangle 3 columns wide closes the row, so
            // the table's right edge stays straight.
            const int missing = columns - int(cells->size());
            if (missing > 0)
                p.drawRect(QRectF(at.x() + double(cells->size()) * columnWidth, at.y(), missing * columnWidth, rowHeight));
            p.restore();
            for (std::size_t c = 0; c < cells->size(); ++c) {
                double y = at.y() + 8;
                for (const PdfSlice &line : (*cells)[c]) {
                    line.paint(p, QPointF(at.x() + double(c) * columnWidth + 8, y));
                    y += line.height;
                }
            }
        };
        box.slices.push_back(std::move(slice));
    }
    return box;
}

// A path that is empty or names no file gives a gap without a log entry; a refused or undecodable
// picture is logged first. The decoded image is scaled down when it is too large, but not up when
// it is small.
PdfBox pdfImageBlock(const ZovImageElement &e, const PdfNoteLayoutOptions &options, double maxHeight) {
    const QString &path = e.file;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return pdfSpace();
    QString failure;
    QImage image;
    // Asked before the picture is decoded. When no predicate is set, this test is skipped.
    if (options.mayReadImage && !options.mayReadImage(path)) {
        failure = QStringLiteral("图片不在本空间的资源文件夹内");
    } else {
        // The reader keeps to Qt's allocation limit: a picture that claims a huge size is refused.
        QImageReader reader(path);
        // Applies the orientation stored in the file. Width and height are taken from the decoded
        // image afterwards, so a picture turned by a quarter is measured as it will be seen.
        reader.setAutoTransform(true);
        image = reader.read();
        if (image.isNull())
            failure = reader.errorString();
    }
    if (image.isNull()) {
        LogUtil::print(QStringLiteral("构建图片块失败: ") + failure);
        return pdfSpace();
    }
    // One pixel counts as one layout unit. A single factor, the smaller of the two ratios, scales
    // both sides and keeps the proportions: a picture twice the page width and no taller than the
    // page is halved.
    double width = image.width();
    double height = image.height();
    if (width > kPdfW || height > PdfNoteLayout::kPageHeight) {
        const double scale = std::min(kPdfW / width, PdfNoteLayout::kPageHeight / height);
        width *= scale;
        height *= scale;
    }
    // The page's content area is shorter than the printable area (title, footer):
    // a picture must still fit on one page.
    if (height > maxHeight) {
        // The width must be scaled before the height is overwritten. With a limit of 600, a
        // picture of 400 by 800 becomes 300 by 600.
        width *= maxHeight / height;
        height = maxHeight;
    }
    PdfBox box;
    box.kind = QStringLiteral("image");
    box.spaceBefore = box.spaceAfter = kPdfGap;
    // Centres the picture on the page width.
    box.left = (kPdfW - width) / 2;
    box.width = width;
    auto shared = std::make_shared<QImage>(std::move(image));
    PdfSlice slice;
    slice.height = height;
    slice.paint = [shared, width, height](QPainter &p, QPointF at) {
        p.drawImage(QRectF(at.x(), at.y(), width, height), *shared);
    };
    box.slices.push_back(std::move(slice));
    return box;
}

PdfBox pdfLineBlock() {
    PdfBox box;
    box.kind = QStringLiteral("line");
    box.spaceBefore = box.spaceAfter = kPdfGap;
    PdfSlice slice;
    slice.height = 0.5;
    slice.paint = [](QPainter &p, QPointF at) { p.fillRect(QRectF(at.x(), at.y(), kPdfW, 0.5), pdfHex("#E0E0E0")); };
    box.slices.push_back(std::move(slice));
    return box;
}

// Gives one box for each index, whatever the element. A null element or an unhandled kind yields a
// box without slices, so the boxes stay in step with the blocks, one place behind the title.
PdfBox blockToPdfWidget(ElementList &blocks, int index, const PdfFonts &fonts, const PdfNoteLayoutOptions &options,
                        double maxHeight) {
    ZovElement *element = blocks[index].get();
    if (!element)
        return PdfBox{QStringLiteral("empty")};
    // The casts are unchecked and rely on kind() matching the concrete class. A new element kind
    // needs a case here, or it falls to the empty box.
    switch (element->kind()) {
    case ElementKind::text:
        return pdfTextBlock(*static_cast<ZovTextElement *>(element), fonts);
    case ElementKind::code:
        return pdfCodeBlock(*static_cast<ZovCodeElement *>(element), fonts);
    case ElementKind::image:
        return pdfImageBlock(*static_cast<ZovImageElement *>(element), options, maxHeight);
    case ElementKind::table:
        return pdfTableBlock(*static_cast<ZovTableElement *>(element), fonts);
    case ElementKind::line:
        return pdfLineBlock();
    default:
        return PdfBox{QStringLiteral("empty")};
    }
}

} // namespace

// The list is not const because numbering writes into its elements. The flow must be created
// first: it provides the device that all text here is measured on.
QByteArray PdfNoteLayout::render(ElementList &blocks, const QString &title, const PdfNoteLayoutOptions &options,
                                 PdfLayoutReport *report) {
    // Margins of 20 mm in points: 20 * 72 / 25.4 is about 56.7.
    PdfPageFlow flow(QMarginsF(20, 20, 20, 20) * (72.0 / 25.4), title);

    PdfFonts fonts;
    // Unshaped simple scripts: shaping picks digit and ligature glyphs that the writer's text
    // maps cannot name ("1.5" would copy as ".").
    fonts.regular = QFont(options.regularFamily);
    fonts.regular.setStyleStrategy(QFont::PreferNoShaping);
    fonts.bold = QFont(options.boldFamily);
    fonts.bold.setWeight(QFont::Bold);
    fonts.bold.setStyleStrategy(QFont::PreferNoShaping);
    fonts.device = flow.device();

    const QFont footerFont = pdfFontOf(fonts.regular, 10);
    const double footerHeight = QFontMetricsF(footerFont, flow.device()).height();
    // Boxes end one gap above the footer band: a footer 14 points high leaves the page height less
    // 22. Pictures are limited to this same height.
    const double contentHeight = kPageHeight - footerHeight - kPdfGap;

    std::vector<PdfBox> boxes;
    boxes.reserve(blocks.size() + 1);
    {
        QFont heading = pdfFontOf(fonts.bold, 24);
        heading.setWeight(QFont::Bold);
        // The title is a box like the others and goes first, so it takes part in the same flow. It
        // is the reason for the extra place reserved above.
        PdfBox head;
        head.kind = QStringLiteral("title");
        head.spaceAfter = 12;
        head.slices = pdfTextSlices(title, heading, flow.device(), kPdfW, 0, QColor(Qt::black));
        boxes.push_back(std::move(head));
    }
    // Ordered items numbered in one pass, each from the ones before it: the numbers the editor
    // gives them, without counting every run again from its start for each item.
    for (int i = 0; i < int(blocks.size()); ++i)
        ItemUtils::calcBlockListIndex(blocks, i);
    // Must follow the numbering pass: an ordered item's label and its width are fixed when its box
    // is built, so a number changed later would not show.
    for (int i = 0; i < int(blocks.size()); ++i)
        boxes.push_back(blockToPdfWidget(blocks, i, fonts, options, contentHeight));

    // Page numbers come in from zero, so page 0 prints "第 1 页". Capturing by reference is enough,
    // since the flow renders before this function returns.
    auto footer = [&](QPainter &painter, int page) {
        painter.setFont(footerFont);
        painter.setPen(pdfHex("#666666"));
        painter.drawText(QRectF(0, kPageHeight - footerHeight, kPdfW, footerHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("第 ") + QString::number(page + 1) + QStringLiteral(" 页"));
    };
    return flow.render(boxes, contentHeight, footer, report, 1);
}

} // namespace zorv
