/*
 * Lays boxes out in two passes: the first gives every slice and frame fragment a page and a
 * position, the second paints them page by page. Text becomes one slice per line, and the slices
 * of a text share one layout that their paint closures keep alive. The placement records point
 * into the caller's boxes, so the boxes must stay unchanged until painting ends. Text is measured
 * for the flow's own device, which is why the writer's page and resolution are set in the
 * constructor, before any box is built.
 */
#include "features/note/service/pdf_page_flow.h"

#include <QPageLayout>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <stdexcept>

namespace zorv {

namespace {

// Points into a box's slice vector, so it holds only while that vector is left alone. Tall slices
// are therefore split before the first pointer into the box is taken.
struct PdfFlowPlacedSlice {
    int page;
    QPointF origin;
    const PdfSlice *slice;
};
// One fragment of a box's frame. A box broken over three pages yields three of these, and its
// frame callback runs once for each with that page's rectangle.
struct PdfFlowPlacedFrame {
    int page;
    QRectF rect;
    const PdfBox *box;
};

// A slice taller than a page is cut into bands of at most `limit`, each drawn clipped.
void pdfFlowSplitTallSlices(PdfBox &box, double limit, double pageWidth) {
    std::vector<PdfSlice> out;
    for (PdfSlice &s : box.slices) {
        if (s.height <= limit) {
            out.push_back(std::move(s));
            continue;
        }
        // The bands all paint the same slice and outlive this function, so they share ownership of
        // it.
        auto whole = std::make_shared<PdfSlice>(std::move(s));
        // With a limit of 700, a slice 1700 high gives bands of 700, 700 and 300 at offsets 0, 700
        // and 1400. The limit must be positive or the loop would not advance.
        for (double offset = 0; offset < whole->height; offset += limit) {
            PdfSlice band;
            band.height = std::min(limit, whole->height - offset);
            band.dx = whole->dx;
            band.paint = [whole, offset, h = band.height, pageWidth](QPainter &p, QPointF at) {
                p.save();
                // Only the top and bottom are meant to cut: the clip starts a page width left of
                // the printable area and spans three page widths.
                p.setClipRect(QRectF(-pageWidth, at.y(), 3 * pageWidth, h));
                // The whole slice is drawn shifted up by the band's offset, so the wanted part
                // lands in the clip.
                whole->paint(p, QPointF(at.x(), at.y() - offset));
                p.restore();
            };
            out.push_back(std::move(band));
        }
    }
    box.slices = std::move(out);
}

} // namespace

namespace {

std::vector<PdfSlice> pdfFlowTextSlices(QString text, const QList<QTextLayout::FormatRange> &formats, const QFont &font,
                                        QPaintDevice *device, double width, double dx, QColor color,
                                        std::optional<QColor> background, Qt::Alignment alignment) {
    // QTextLayout breaks lines at the line separator, not at a newline. One character replaces one
    // character, so the offsets of the formats still hold.
    text.replace(u'\n', QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(text, font, device);
    if (!formats.isEmpty())
        layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout, as the lines are drawn much later, when the pages are
    // painted.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // A zero or negative width, as a narrow column may give, is raised to one point.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    std::vector<PdfSlice> slices;
    slices.reserve(std::size_t(layout->lineCount()));
    for (int i = 0; i < layout->lineCount(); ++i) {
        PdfSlice s;
        s.height = layout->lineAt(i).height();
        s.dx = dx;
        // Holding the layout by shared pointer keeps it alive until the last of its lines is gone;
        // the line itself is fetched again by index.
        s.paint = [layout, i, color, background](QPainter &p, QPointF at) {
            const QTextLine line = layout->lineAt(i);
            if (background)
                p.fillRect(QRectF(at.x() + line.x(), at.y(), line.naturalTextWidth(), line.height()), *background);
            p.setPen(color);
            line.draw(&p, at - line.position());
        };
        slices.push_back(std::move(s));
    }
    return slices;
}

} // namespace

std::vector<PdfSlice> pdfTextSlices(QString text, const QFont &font, QPaintDevice *device, double width, double dx,
                                    QColor color, std::optional<QColor> background, Qt::Alignment alignment) {
    return pdfFlowTextSlices(std::move(text), {}, font, device, width, dx, color, background, alignment);
}

std::vector<PdfSlice> pdfTextSlices(QString text, const QList<QTextLayout::FormatRange> &formats, const QFont &font,
                                    QPaintDevice *device, double width, double dx, QColor color) {
    return pdfFlowTextSlices(std::move(text), formats, font, device, width, dx, color, std::nullopt, Qt::AlignLeft);
}

// The buffer is declared before the writer, so it exists when the writer takes its address and is
// destroyed after it.
PdfPageFlow::PdfPageFlow(const QMarginsF &marginsPt, const QString &documentTitle) : _writer(&_buffer) {
    _buffer.open(QIODevice::WriteOnly);
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, marginsPt, QPageLayout::Point);
    _writer.setPageLayout(layout);
    _writer.setResolution(72); // one unit is one point
    _writer.setTitle(documentTitle);
    _writer.setCreator(QStringLiteral("Zorvline"));
    _printable = layout.paintRect(QPageLayout::Point);
}

PdfPageFlow::~PdfPageFlow() = default;

// Changes the boxes in place: a width of zero or less becomes the printable width, and slices that
// are too tall are replaced by their bands.
QByteArray PdfPageFlow::render(std::vector<PdfBox> &boxes, double contentHeight,
                               const std::function<void(QPainter &, int page)> &footer, PdfLayoutReport *report,
                               std::size_t reportFrom) {
    const double pageWidth = printableWidth();
    // Page breaks: a box goes on while its next slice fits, else continues on a new page.
    std::vector<PdfFlowPlacedSlice> placedSlices;
    std::vector<PdfFlowPlacedFrame> frames;
    // Page -1 marks a box with no fragment closed yet. Only the first fragment is kept, because
    // the report gives the page a box starts on.
    std::vector<std::pair<int, QRectF>> firstRects(boxes.size(), {-1, QRectF()});
    int page = 0;
    double y = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        PdfBox &box = boxes[b];
        if (box.width <= 0)
            box.width = pageWidth;
        // The limit leaves room for both paddings. The floor of one point keeps the splitting loop
        // moving when the paddings use up the whole page.
        pdfFlowSplitTallSlices(box, std::max(1.0, contentHeight - box.padTop - box.padBottom), pageWidth);
        // The gap above a box is dropped at the top of a page.
        if (y > 0)
            y += box.spaceBefore;
        // With a content height of 700, y at 680, a top padding of 8 and a first slice of 20, the
        // sum is 708, so the whole box moves on. The test for y above 0 avoids leaving a blank
        // page behind.
        if (!box.slices.empty() && y + box.padTop + box.slices.front().height > contentHeight && y > 0) {
            ++page;
            y = 0;
        }
        double top = y;
        y += box.padTop;
        bool placedHere = false;
        // Reads `page` and `top` as they are when it is called, so it must run before a break
        // changes them.
        auto closeFragment = [&](double bottom) {
            const QRectF rect(box.left, top, box.width, bottom - top);
            frames.push_back({page, rect, &box});
            if (firstRects[b].first < 0)
                firstRects[b] = {page, rect};
        };
        for (std::size_t s = 0; s < box.slices.size(); ++s) {
            const PdfSlice &slice = box.slices[s];
            // The bottom padding counts only with the last slice. At y 670 of 700, a slice of 25
            // with padding 8 still fits in mid-box (695) but not as the last one (703).
            const double need = slice.height + (s + 1 == box.slices.size() ? box.padBottom : 0);
            // Breaks only after a slice was placed on this page, so no fragment is closed without
            // one.
            if (y + need > contentHeight && placedHere) {
                closeFragment(y + box.padBottom);
                ++page;
                top = 0;
                y = box.padTop;
                placedHere = false;
            }
            placedSlices.push_back({page, QPointF(box.left + slice.dx, y), &slice});
            y += slice.height;
            placedHere = true;
        }
        y += box.padBottom;
        closeFragment(y);
        // This may push y past the content height; the next box with slices then fails its fit
        // test and opens a new page.
        y += box.spaceAfter;
    }
    // Never less than 1: without boxes the document is a single page with just the footer.
    const int pageCount = page + 1;

    QPainter painter;
    if (!painter.begin(&_writer))
        throw std::runtime_error("无法创建 PDF 文档");
    painter.setRenderHint(QPainter::TextAntialiasing);
    std::size_t nextFrame = 0, nextSlice = 0;
    for (int p = 0; p < pageCount; ++p) {
        if (p > 0 && !_writer.newPage())
            throw std::runtime_error("无法添加 PDF 页面");
        // Both lists were filled in page order, so one cursor each is enough. Frames go first so
        // that backgrounds lie under the slices.
        for (; nextFrame < frames.size() && frames[nextFrame].page == p; ++nextFrame) {
            const PdfFlowPlacedFrame &f = frames[nextFrame];
            if (f.box->frame)
                f.box->frame(painter, f.rect);
        }
        for (; nextSlice < placedSlices.size() && placedSlices[nextSlice].page == p; ++nextSlice) {
            const PdfFlowPlacedSlice &s = placedSlices[nextSlice];
            // Keeps a slice's pen, clip or transform from leaking into the next one.
            painter.save();
            s.slice->paint(painter, s.origin);
            painter.restore();
        }
        if (footer) {
            painter.save();
            footer(painter, p);
            painter.restore();
        }
    }
    // Ending the painter writes the closing parts of the PDF, so the buffer is complete only after
    // this.
    if (!painter.end())
        throw std::runtime_error("无法生成 PDF 文档");

    if (report) {
        report->pageCount = pageCount;
        report->blocks.clear();
        for (std::size_t b = reportFrom; b < boxes.size(); ++b)
            report->blocks.append({boxes[b].kind, std::max(0, firstRects[b].first), firstRects[b].second});
    }
    _buffer.close();
    return _buffer.data();
}

} // namespace zorv
