// Outlines filled and stroked straight into an image: the pixels Qt's painter gives for the
// same path, pen and transform, and the cases left to the painter.
#include "mermaid/painter/mermaid_image_fill.h"

#include "mermaid_fixtures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace zorv::richtext::mermaid;

namespace {

using zorv::richtext::mermaid::test::spikyOutline;

// A background that shows any difference in blending: every pixel another colour.
QImage mottled(QSize size, QImage::Format format) {
    // The colours depend on nothing but position, so a later call with the same size and format
    // gives the untouched background again, which the tests compare with to see that something was
    // drawn.
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256));
    return image;
}

// Holds the largest gap in one channel, which the tests limit, and the number of pixels that
// differ at all, which goes into the failure message.
struct Difference {
    int most = 0;
    int pixels = 0;
};

// Walks the size of a, so b must be at least as large. Both images should have the same format,
// since the raw channels are compared as they are read.
Difference compare(const QImage &a, const QImage &b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int apart = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.most = std::max(d.most, apart);
            d.pixels += apart ? 1 : 0;
        }
    return d;
}

struct View {
    double scale;
    QPointF offset;
};

// Fitted small, the bench's fit, 1:1, enlarged, and zoomed far in with most of it off the image.
const View kViews[] = {{0.5, {3, 2}}, {0.759, {10.37, 5.5}}, {1.0, {0, 0}}, {1.6, {-0.3, 0.7}}, {6.0, {-460, -430}}};

// Translating before scaling leaves the offset in device pixels: a point lands at offset + scale *
// point. In the 6.0 view (110, 110) lands at (200, 230), and a 360 by 250 image shows x from about
// 77 to 137 and y from about 72 to 113.
void setView(QPainter &painter, const View &view) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(view.offset);
    painter.scale(view.scale, view.scale);
}

} // namespace

TEST(MermaidImageFill, FillsComeOutAsThePainterFillsThem) {
    struct Case {
        const char *name;
        QPainterPath path;
        Qt::FillRule rule;
        QRgb colour;
        QImage::Format format;
    };
    QPainterPath twoStars = spikyOutline(QPointF(110, 110), 100, 100, 1);
    twoStars.addPath(spikyOutline(QPointF(150, 120), 90, 37, 4)); // overlapping: windings of 2
    QPainterPath square;
    square.addRect(QRectF(20.3, 30.6, 150.2, 120.9));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(20.3, 30.6, 150.2, 110.9), 6, 6);
    // Both ellipses share a centre and run the same way round, so odd-even leaves the inner one as
    // a hole, whereas winding would fill it.
    QPainterPath ring;
    ring.addEllipse(QRectF(30.2, 20.7, 120.4, 140.1));
    ring.addEllipse(QRectF(60.2, 50.7, 60.4, 80.1));
    // The two overlapping stars appear under both rules because their shared area tells the rules
    // apart: winding can fill where two outlines add up to 2, while odd-even leaves such places
    // empty.
    const Case cases[] = {
        {"translucent spiky curve", spikyOutline(QPointF(110, 110), 100, 100, 0), Qt::OddEvenFill, 0x33E91E63,
         QImage::Format_ARGB32_Premultiplied},
        {"overlapping, winding", twoStars, Qt::WindingFill, 0x804CAF50, QImage::Format_ARGB32_Premultiplied},
        {"overlapping, odd-even", twoStars, Qt::OddEvenFill, 0x804CAF50, QImage::Format_ARGB32_Premultiplied},
        {"opaque on RGB32", spikyOutline(QPointF(110, 110), 100, 30, 2), Qt::OddEvenFill, 0xFF2196F3, QImage::Format_RGB32},
        {"translucent on RGB32", twoStars, Qt::WindingFill, 0x66FF9800, QImage::Format_RGB32},
        {"a plain box", square, Qt::OddEvenFill, 0x59123456, QImage::Format_ARGB32_Premultiplied},
        {"a rounded box", rounded, Qt::OddEvenFill, 0x262196F3, QImage::Format_ARGB32_Premultiplied},
        {"a ring of curves", ring, Qt::OddEvenFill, 0xFFFFFFFF, QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case &c : cases) {
        for (const View &view : kViews) {
            QImage direct = mottled(QSize(360, 250), c.format);
            // A copy taken before either painter starts gives both routes the same background.
            QImage painted = direct.copy();
            QPainterPath path = c.path;
            // The rule belongs to the path and both routes read it from there, so it is set once
            // on a copy ahead of both.
            path.setFillRule(c.rule);
            {
                QPainter painter(&direct);
                setView(painter, view);
                // The function draws through an active painter, taking the transform and hints
                // from it. The inner scope ends that painter before the pixels are read.
                EXPECT_TRUE(mermaidFillPathOnImage(painter, path, c.colour)) << c.name;
            }
            {
                QPainter painter(&painted);
                setView(painter, view);
                // drawPath also strokes with the current pen, so without this the reference would
                // carry an outline that the direct fill does not have.
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgba(c.colour));
                painter.drawPath(path);
            }
            const Difference d = compare(direct, painted);
            // One level out of 255 is allowed for rounding in the blending; anything more means
            // that coverage or colour differs.
            EXPECT_LE(d.most, 1) << c.name << " at scale " << view.scale << ": " << d.pixels << " pixels apart";
            // Two blank images would also match, so this makes sure that each view really shows
            // part of the shape.
            EXPECT_NE(direct, mottled(QSize(360, 250), c.format)) << c.name << " drew nothing at " << view.scale;
        }
    }
}

TEST(MermaidImageFill, StrokesComeOutAsThePainterStrokesThem) {
    // An open cubic and a closed ellipse in one path, so a single stroke has to deal with
    // flattened curves, with ends that take caps and with a subpath that has none.
    QPainterPath curve;
    curve.moveTo(10, 200);
    curve.cubicTo(60, 20, 120, 280, 190, 40);
    curve.addEllipse(QRectF(200, 30, 60, 40));
    struct Case {
        const char *name;
        QPainterPath path;
        double width;
        Qt::PenCapStyle cap;
        Qt::PenJoinStyle join;
        QRgb colour;
    };
    const Case cases[] = {
        {"a radar curve's outline", spikyOutline(QPointF(110, 110), 100, 100, 0), 2, Qt::RoundCap, Qt::RoundJoin, 0xFFE91E63},
        {"thin and translucent", spikyOutline(QPointF(110, 110), 100, 30, 3), 1.5, Qt::RoundCap, Qt::RoundJoin, 0x99009688},
        {"wide", spikyOutline(QPointF(120, 110), 90, 24, 1), 8, Qt::RoundCap, Qt::RoundJoin, 0xFF3F51B5},
        {"open, round caps", spikyOutline(QPointF(110, 110), 100, 40, 2, false), 3, Qt::RoundCap, Qt::RoundJoin, 0xFFFFC107},
        {"open, square caps and miters", spikyOutline(QPointF(110, 110), 100, 12, 5, false), 4, Qt::SquareCap, Qt::MiterJoin,
         0xFF795548},
        {"curves", curve, 2, Qt::FlatCap, Qt::RoundJoin, 0x802196F3},
    };
    for (const Case &c : cases) {
        for (const View &view : kViews) {
            QImage direct = mottled(QSize(360, 250), QImage::Format_ARGB32_Premultiplied);
            QImage painted = direct.copy();
            // The alpha travels in the pen's colour. The width is in path units and grows with the
            // view, so a pen of 2 is 1 device pixel wide at scale 0.5 and 12 at scale 6.
            QPen pen(QColor::fromRgba(c.colour), c.width);
            pen.setCapStyle(c.cap);
            pen.setJoinStyle(c.join);
            bool drawn = false;
            {
                QPainter painter(&direct);
                setView(painter, view);
                drawn = mermaidStrokePathOnImage(painter, c.path, pen);
                // Refusing is allowed only for pens of about one device pixel or less: 1.5 at
                // scale 0.5 is 0.75 and may be left, but at 0.759 it is 1.14 and must be drawn.
                // After a refusal the painter completes the picture, so the comparison below holds
                // either way and would show anything left behind by the refused call.
                if (!drawn) { // a pen of a device pixel or less: the painter's
                    EXPECT_LE(c.width * view.scale, 1.01) << c.name;
                    painter.strokePath(c.path, pen);
                }
            }
            {
                QPainter painter(&painted);
                setView(painter, view);
                painter.strokePath(c.path, pen);
            }
            const Difference d = compare(direct, painted);
            EXPECT_LE(d.most, 1) << c.name << " at scale " << view.scale << ": " << d.pixels << " pixels apart";
            // Says the same from the other side: a pen clearly wider than a device pixel may not
            // fall back to the painter.
            EXPECT_TRUE(drawn || c.width * view.scale <= 1.01) << c.name << " at scale " << view.scale;
        }
    }
}

TEST(MermaidImageFill, LeavesToThePainterWhatItCannotPaintAsThePainterWould) {
    const QPainterPath star = spikyOutline(QPointF(60, 60), 50, 20, 0);
    const QPen pen(QColor(0xFF, 0, 0), 2);
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // A deep copy, kept to show later that the refused calls left no pixel changed.
    const QImage blank = image.copy();
    // Each row changes one thing about the painter, so a failure points to the condition that was
    // not noticed.
    struct Case {
        std::string name;
        std::function<void(QPainter &)> set;
        QPainterPath path;
    };
    const std::vector<Case> cases = {
        {"a clip", [](QPainter &p) { p.setClipRect(QRect(0, 0, 50, 50)); }, star},
        {"half opacity", [](QPainter &p) { p.setOpacity(0.5); }, star},
        {"another composition", [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, star},
        {"no anti-aliasing", [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing, false); }, star},
        {"a rotation", [](QPainter &p) { p.rotate(10); }, star},
        {"unequal scales", [](QPainter &p) { p.scale(1, 2); }, star},
        {"far outside", [](QPainter &p) { p.translate(1e6, 0); }, star},
    };
    for (const Case &c : cases) {
        // A new painter for each row keeps the clip, opacity or transform of one row from reaching
        // the next.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applied after the hint is set, so that the row without anti-aliasing can take it away
        // again.
        c.set(painter);
        EXPECT_FALSE(mermaidFillPathOnImage(painter, c.path, 0x80FF0000)) << c.name;
        EXPECT_FALSE(mermaidStrokePathOnImage(painter, c.path, pen)) << c.name;
        painter.end();
        // A refusal has to come before any pixel is written, because the caller then paints the
        // whole shape itself and translucent colour would be laid down twice. The painter is ended
        // first so that the image can be compared.
        EXPECT_EQ(image, blank) << c.name;
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The dashed and cosmetic pens are copies of one that is solid and 2 wide, so the changed
        // property is what causes the refusal.
        QPen dashed = pen;
        dashed.setStyle(Qt::DashLine);
        QPen cosmetic = pen;
        cosmetic.setCosmetic(true);
        EXPECT_FALSE(mermaidStrokePathOnImage(painter, star, dashed));
        EXPECT_FALSE(mermaidStrokePathOnImage(painter, star, cosmetic));
        // At scale 1 a pen of width 1 is exactly one device pixel, which already counts as thin.
        EXPECT_FALSE(mermaidStrokePathOnImage(painter, star, QPen(QColor(0, 0, 0), 1))); // the painter's thin pens
    }
    EXPECT_EQ(image, blank);
    // Another kind of device.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::white);
    // A pixmap is not a QImage, so there are no image pixels to write to directly.
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(mermaidFillPathOnImage(painter, star, 0x80FF0000));
    // Entirely off the image: nothing to draw, and nothing drawn.
    QImage other = blank.copy();
    QPainter offImage(&other);
    offImage.setRenderHint(QPainter::Antialiasing);
    offImage.translate(-500, 0);
    // True means that the painter has nothing left to do, even if no pixel changed. The star spans
    // at most 10 to 110, so this shift puts it between -490 and -390; the shift by a million in
    // the table above is refused instead.
    EXPECT_TRUE(mermaidFillPathOnImage(offImage, star, 0x80FF0000));
    // Transforms add up: -500 and 1000 make 500, which puts the star beyond the right edge of an
    // image 120 wide.
    offImage.translate(1000, 0);
    EXPECT_TRUE(mermaidStrokePathOnImage(offImage, star, pen));
    offImage.end();
    EXPECT_EQ(other, blank);
}

TEST(MermaidImageFill, RoundedBoxesComeOutAsThePainterDrawsThem) {
    // An empty fill means no brush, and a pen width of 0 means that ink is not used.
    struct Case {
        const char *name;
        QRectF rect;
        double radius;
        std::optional<QRgb> fill;
        double penWidth; // 0: no pen
        QRgb ink;
    };
    // A timeline's event boxes, a sequence participant, wide and thin pens, corners near the
    // sides' length, boxes at odd offsets, and one reaching off the image.
    const Case cases[] = {
        {"an event box", QRectF(20.3, 30.6, 31.4, 47.9), 6, 0x262196F3, 2, 0x802196F3},
        {"a participant", QRectF(40, 20, 150, 65), 8, 0xFFECECFF, 2, 0xFF9370DB},
        {"fill alone", QRectF(10.71, 12.13, 90.5, 40.25), 4, 0x59123456, 0, 0},
        {"outline alone", QRectF(10.71, 12.13, 90.5, 40.25), 5, std::nullopt, 3, 0xCC4CAF50},
        {"a wide pen", QRectF(30.5, 40.5, 120, 90), 10, 0x40FF9800, 7, 0x99795548},
        {"corners nearly meeting", QRectF(50.2, 60.9, 12.4, 12.6), 6, 0x80E91E63, 2, 0xFF000000},
        {"a large radius", QRectF(5.6, 7.3, 200.2, 150.7), 40, 0x33009688, 2.5, 0xFF3F51B5},
        {"reaching off the image", QRectF(300.4, 200.2, 120, 90), 6, 0x80FFFFFF, 2, 0x80000000},
    };
    for (const Case &c : cases) {
        for (const View &view : kViews) {
            QImage direct = mottled(QSize(360, 250), QImage::Format_ARGB32_Premultiplied);
            QImage painted = direct.copy();
            // Qt takes a pen of width 0 as a cosmetic line one pixel wide and not as no pen, so
            // further down the width is tested and a null pointer or Qt::NoPen is passed instead.
            QPen pen(QColor::fromRgba(c.ink), c.penWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::FlatCap);
            bool drawn = false;
            {
                QPainter painter(&direct);
                setView(painter, view);
                // Fill and outline go in one call, and the answer covers both: after a refusal the
                // painter has to draw the whole box.
                drawn = mermaidRoundedRectOnImage(painter, c.rect, c.radius, c.fill, c.penWidth > 0 ? &pen : nullptr);
                if (!drawn) { // a pen of a device pixel or less: the painter's
                    EXPECT_LE(c.penWidth * view.scale, 1.01) << c.name;
                    // The fallback uses the same pen, brush and call as the reference below, so a
                    // refused box should match it.
                    painter.setPen(c.penWidth > 0 ? pen : QPen(Qt::NoPen));
                    painter.setBrush(c.fill ? QBrush(QColor::fromRgba(*c.fill)) : QBrush(Qt::NoBrush));
                    painter.drawRoundedRect(c.rect, c.radius, c.radius);
                }
            }
            {
                QPainter painter(&painted);
                setView(painter, view);
                painter.setPen(c.penWidth > 0 ? pen : QPen(Qt::NoPen));
                painter.setBrush(c.fill ? QBrush(QColor::fromRgba(*c.fill)) : QBrush(Qt::NoBrush));
                painter.drawRoundedRect(c.rect, c.radius, c.radius);
            }
            const Difference d = compare(direct, painted);
            EXPECT_LE(d.most, 1) << c.name << " at scale " << view.scale << ": " << d.pixels << " pixels apart";
            EXPECT_TRUE(drawn || c.penWidth * view.scale <= 1.01) << c.name << " at scale " << view.scale;
            // Maps the box as setView does, offset plus scale times position, to tell whether it
            // should be visible. The box at x 300.4 starts at about 1342 in the 6.0 view, far
            // outside the 360 wide image, so no change is asked of it there.
            const QRectF shown(view.offset + c.rect.topLeft() * view.scale, c.rect.size() * view.scale);
            if (shown.intersects(QRectF(0, 0, 360, 250))) {
                EXPECT_NE(direct, mottled(QSize(360, 250), QImage::Format_ARGB32_Premultiplied)) << c.name;
            }
        }
    }
}

TEST(MermaidImageFill, LeavesRoundedBoxesItCannotDrawToThePainter) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QImage blank = image.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(QColor(0xFF, 0, 0), 2);
    // Corners that meet or overlap, a side of nothing, a flipped box, a thin pen.
    EXPECT_FALSE(mermaidRoundedRectOnImage(painter, QRectF(10, 10, 12, 40), 6, 0x80FF0000, &pen));
    // Here the height is the short side: corners of 6 would need 12 and there are 8.
    EXPECT_FALSE(mermaidRoundedRectOnImage(painter, QRectF(10, 10, 40, 8), 6, 0x80FF0000, &pen));
    EXPECT_FALSE(mermaidRoundedRectOnImage(painter, QRectF(10, 10, 0, 40), 6, 0x80FF0000, nullptr));
    // This box covers 20 to 60 both ways but is written with negative sides, and it is refused
    // rather than normalised.
    EXPECT_FALSE(mermaidRoundedRectOnImage(painter, QRectF(60, 60, -40, -40), 6, 0x80FF0000, &pen));
    const QPen thin(QColor(0, 0, 0), 1);
    EXPECT_FALSE(mermaidRoundedRectOnImage(painter, QRectF(10, 10, 60, 40), 6, 0x80FF0000, &thin));
    // The clip is set last because it stays on the painter and would on its own explain any
    // refusal after it.
    painter.setClipRect(QRect(0, 0, 50, 50));
    EXPECT_FALSE(mermaidRoundedRectOnImage(painter, QRectF(10, 10, 60, 40), 6, 0x80FF0000, &pen));
    painter.end();
    // One comparison covers all the refusals above, since they share the image and none of them
    // may have touched it.
    EXPECT_EQ(image, blank);
}

TEST(MermaidImageFill, FilledEllipsesComeOutAsThePainterDrawsThem) {
    // A timeline's dots and their centres, a pie-sized disc, a flat ellipse, one reaching off the image.
    const QRectF rects[] = {QRectF(92.3, 82.5, 16, 16), QRectF(96.3, 86.5, 8, 8), QRectF(20.6, 30.2, 180.4, 180.4),
                            QRectF(40.1, 150.7, 220.2, 30.3), QRectF(330.5, 200.5, 60, 60)};
    const QRgb colours[] = {0xFF2196F3, 0xFFFFFFFF, 0x66FF9800, 0x804CAF50, 0xCC123456};
    // Rectangles and colours are paired by index, so the two arrays must keep the same length.
    for (std::size_t i = 0; i < std::size(rects); ++i) {
        for (const View &view : kViews) {
            QImage direct = mottled(QSize(360, 250), QImage::Format_ARGB32_Premultiplied);
            QImage painted = direct.copy();
            {
                QPainter painter(&direct);
                setView(painter, view);
                // No pen is involved, so no view gives a reason to refuse. The last ellipse lies
                // wholly off the image in the 6.0 view, and true is expected there as well.
                EXPECT_TRUE(mermaidEllipseOnImage(painter, rects[i], colours[i])) << i;
            }
            {
                QPainter painter(&painted);
                setView(painter, view);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgba(colours[i]));
                painter.drawEllipse(rects[i]);
            }
            const Difference d = compare(direct, painted);
            EXPECT_LE(d.most, 1) << "ellipse " << i << " at scale " << view.scale << ": " << d.pixels << " pixels apart";
        }
    }
    // The pixels are left uninitialised because the checks below look only at the return values.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    EXPECT_FALSE(mermaidEllipseOnImage(painter, QRectF(10, 10, 0, 8), 0xFF000000)); // empty
    painter.setRenderHint(QPainter::Antialiasing);
    // The ellipse ends at 18 and so lies wholly inside this clip, yet it is refused: having a clip
    // is enough, whether or not it would cut anything.
    painter.setClipRect(QRect(0, 0, 20, 20));
    EXPECT_FALSE(mermaidEllipseOnImage(painter, QRectF(10, 10, 8, 8), 0xFF000000)); // clipped: the painter's
}
