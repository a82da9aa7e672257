#pragma once
// Boxes flowed onto the A4 pages of a PDF: each box is a stack of slices (a line of text,
// a table row, a picture) inside an optional frame, and a page break may fall between
// any two slices; a slice taller than a page is cut into bands. The PDF exports of notes
// build their boxes and hand them here. Runs on any thread.
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPdfWriter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace zorv {

// Where each block went, for checks of the layout.
struct PdfLayoutReport {
    struct Placed {
        QString kind; // the box's kind ("text", "quote", "item", "code", "table", "image", ...)
        int page = 0; // from 0
        // The block's box on the page it starts on, in points from the printable area's
        // top-left (for an image: the picture's box; for a space: the gap).
        QRectF rect;
    };
    int pageCount = 0;
    QList<Placed> blocks;
};

// One piece of a box that is never split over two pages. `paint` draws it with its
// top-left at the given point.
struct PdfSlice {
    double height = 0;
    double dx = 0; // from the box's left edge
    std::function<void(QPainter &, QPointF)> paint;
};

// What one block becomes: slices stacked inside a frame (background, borders) with
// inner margins, and space above and below.
struct PdfBox {
    QString kind;
    double spaceBefore = 0;
    double spaceAfter = 0;
    double padTop = 0;
    double padBottom = 0;
    double left = 0;
    double width = 0; // 0: the printable width
    std::function<void(QPainter &, const QRectF &)> frame;
    std::vector<PdfSlice> slices;
};

// The lines of a text as slices, broken at `width` (line breaks kept), each line aligned
// within that width.
std::vector<PdfSlice> pdfTextSlices(QString text, const QFont &font, QPaintDevice *device, double width, double dx,
                                    QColor color, std::optional<QColor> background = std::nullopt,
                                    Qt::Alignment alignment = Qt::AlignLeft);
// The same with the formats of runs of the text (weight, slant, lines, colours, families; an
// anchor with an address becomes a link of the PDF over its text). Offsets count UTF-16 units.
std::vector<PdfSlice> pdfTextSlices(QString text, const QList<QTextLayout::FormatRange> &formats, const QFont &font,
                                    QPaintDevice *device, double width, double dx, QColor color);

class PdfPageFlow {
public:
    // A4 portrait with the margins (in points); one unit is one point.
    PdfPageFlow(const QMarginsF &marginsPt, const QString &documentTitle);
    ~PdfPageFlow();
    PdfPageFlow(const PdfPageFlow &) = delete;
    PdfPageFlow &operator=(const PdfPageFlow &) = delete;

    // The device text is laid out for.
    QPaintDevice *device() { return &_writer; }
    // The printable area, in points.
    double printableWidth() const { return _printable.width(); }
    double printableHeight() const { return _printable.height(); }

    // Places the boxes from the top of the first page, each page's content no taller than
    // `contentHeight`, paints them and then `footer` on every page (page from 0, in the
    // printable area's coordinates), and answers the document's bytes. The report lists
    // the boxes from `reportFrom` on. Throws std::runtime_error when the writer fails.
    QByteArray render(std::vector<PdfBox> &boxes, double contentHeight,
                      const std::function<void(QPainter &, int page)> &footer, PdfLayoutReport *report = nullptr,
                      std::size_t reportFrom = 0);

private:
    QBuffer _buffer;
    QPdfWriter _writer;
    QRectF _printable;
};

} // namespace zorv
