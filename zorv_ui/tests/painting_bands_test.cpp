// Tall shapes painted band by band on the painting thread: the same pixels as painted whole,
// and no fill handed to the global thread pool (whose threads may all be busy) to wait for.
#include "testsupport/held_thread_pool.h"
#include "testsupport/test_support.h"
#include "zorv_ui/painting_bands.h"
#include "zorv_ui/popup_overlay.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace zorv;
using namespace zorv::ui;

namespace {

// One drawing that can be painted either way. `paint` must draw the same shape whether `banded` is
// true or false, so that a differing pixel can only come from the banding.
struct PaintingBandsCase {
    const char *name;
    double scale;
    bool clipped;
    std::function<void(QPainter &, bool banded)> paint;
};

QImage paintingBandsImage(const PaintingBandsCase &c, bool banded) {
    QImage image(int(640 * c.scale), int(520 * c.scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 248, 240));
    QPainter p(&image);
    p.scale(c.scale, c.scale);
    // Set after the scale, so the offset is in unscaled units: at scale 2 it moves the drawing by
    // 6.5 and 15 device pixels. The fractions keep shape edges off whole pixels.
    p.translate(3.25, 7.5);
    if (c.clipped)
        p.setClipRect(QRectF(20.5, 33.25, 400, 301));
    c.paint(p, banded);
    return image;
}

} // namespace

TEST(PaintingBands, BandsGiveThePixelsOfTheWholePaint) {
    // Veil and outline are translucent on purpose: a row blended twice where two bands meet, or
    // left out between them, differs from the whole paint.
    const QColor veil(10, 20, 30, 97), outline(0, 0, 0, 31), face(255, 255, 255), face0(23, 23, 23);
    auto rounded = [=](QPainter &p, bool banded) {
        const QRectF box(12.5, 9.5, 320.3, 401.7);
        // Sets its own hint, pen and brush, so each call draws the complete box and needs nothing
        // left over from an earlier one.
        auto body = [&] {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(outline, 1));
            p.setBrush(face);
            p.drawRoundedRect(box, 8, 8);
        };
        // The pen is centred on the box edge and reaches half a unit outside it, so the bounds are
        // widened by one unit a side to take in the stroke.
        if (banded)
            paintInBands(p, box.adjusted(-1, -1, 1, 1), kPaintBandShapeRows, body);
        else
            body();
    };
    auto rectangle = [=](QPainter &p, bool banded) {
        const QRectF area(0, 0, 600.5, 480.25);
        if (banded)
            fillRectInBands(p, area, veil);
        else
            p.fillRect(area, veil);
    };
    auto column = [=](QPainter &p, bool banded) {
        const QRectF line(40, 12, 1, 455);
        if (banded)
            fillRectInBands(p, line, outline);
        else
            p.fillRect(line, outline);
    };
    // A face filled by fillPathInBands: whole where opaque, in bands where not.
    auto faceOf = [=](const QColor &colour, double opacity) {
        // The returned lambda outlives this call. `[=]` copies the colour itself, not the
        // reference, so the temporaries passed in may go.
        return [=](QPainter &p, bool banded) {
            QPainterPath path;
            path.addRoundedRect(QRectF(12.5, 9.5, 320.3, 401.7), 8, 8);
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(opacity);
            if (banded)
                fillPathInBands(p, path, colour);
            else
                p.fillPath(path, colour);
        };
    };
    auto groundOf = [=](const QColor &colour, double opacity) {
        return [=](QPainter &p, bool banded) {
            const QRectF area(4.5, 2.25, 590.5, 470.25);
            // At 0.5 even a colour with alpha 255 blends with what lies below, so the colour's own
            // alpha does not settle whether the fill is opaque.
            p.setOpacity(opacity);
            if (banded)
                fillRectInBands(p, area, colour);
            else
                p.fillRect(area, colour);
        };
    };
    const PaintingBandsCase cases[] = {
        {"an opaque face scaled within a clip", 1.5, true, faceOf(face0, 1)},
        {"a translucent face", 1, false, faceOf(veil, 1)},
        {"an opaque face half seen", 1.25, false, faceOf(face0, 0.5)},
        {"an opaque ground half seen", 1, true, groundOf(face0, 0.5)},
        {"a veil", 1, false, rectangle},          {"a veil scaled", 1.25, false, rectangle},
        {"a veil within a clip", 1, true, rectangle}, {"a rounded box", 1, false, rounded},
        {"a rounded box scaled", 2, false, rounded}, {"a rounded box within a clip", 1.5, true, rounded},
        {"a one-pixel column", 1, false, column},
    };
    // QImage equality is exact, with no tolerance for rounding. EXPECT lets the remaining cases
    // run after a mismatch.
    for (const PaintingBandsCase &c : cases)
        EXPECT_EQ(paintingBandsImage(c, true), paintingBandsImage(c, false)) << c.name;
}

TEST(PaintingBands, NoFillWaitsForTheThreadPool) {
    QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Declared before the painter and read after the painter's scope has closed, so all the
    // painting, its end included, happens while the pool is held.
    test::HeldThreadPool held;
    {
        QPainter p(&image);
        fillRectInBands(p, QRectF(0, 0, 900, 700), QColor(0, 0, 0, 90));
        fillRectInBands(p, QRectF(30, 10, 1, 600), QColor(0, 0, 0, 30));
        // The stroked box spans 50 to 551 across and 50 to 651 down, which these bounds, 49 to 551
        // and 49 to 651, contain.
        paintInBands(p, QRectF(49, 49, 502, 602), kPaintBandShapeRows, [&] {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 0, 0, 40), 1));
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawRoundedRect(QRectF(50.5, 50.5, 500, 600), 8, 8);
        });
        QPainterPath tall;
        tall.addRoundedRect(QRectF(60.5, 40.5, 700, 640), 8, 8);
        p.setRenderHint(QPainter::Antialiasing);
        fillPathInBands(p, tall, QColor(255, 255, 255));
        fillPathInBands(p, tall, QColor(0, 0, 0, 20));
        p.setOpacity(0.5);
        fillPathInBands(p, tall, QColor(255, 255, 255));
        fillRectInBands(p, QRectF(0, 0, 900, 700), QColor(0, 0, 0));
        p.setOpacity(1);
        // Multiply reads the destination even for an opaque colour at full opacity, so this fill
        // is no plain overwrite.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        fillRectInBands(p, QRectF(0, 0, 900, 700), QColor(200, 200, 200));
    }
    EXPECT_FALSE(held.waited());
}

// A modal popup's veil over the whole window is painted on this thread.
TEST(PaintingBands, AModalPopupsVeilWaitsForNoThreadPool) {
    QWidget window;
    window.resize(1000, 760);
    auto *popup = new PopupWindowWidget(new QWidget, true, &window);
    popup->setBarrierColor(QColor(0, 0, 0, 102));
    popup->setGeometry(window.rect());
    test::HeldThreadPool held;
    // `grab` renders the widget tree into a pixmap, so the window need not be shown.
    const QImage shown = window.grab().toImage();
    EXPECT_FALSE(held.waited());
    // One pixel near the bottom and one near the top must match, so the veil has to be equally
    // dark at both heights; no particular shade is required.
    EXPECT_EQ(QColor(shown.pixel(500, 700)).red(), QColor(shown.pixel(20, 20)).red());
}
