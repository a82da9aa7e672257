// A soft shadow copied from its kept picture looks like its rings filled one by one: on a
// page and on a clear picture, at fractional positions, under a moved or evenly scaled
// painter, at three device pixel ratios, and where no picture serves.
#include "kit/desktop/desktop_shadow.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace zorv;

namespace {

QImage shadowImage(QSize size, qreal dpr, const QColor &ground, const std::function<void(QPainter &)> &paint) {
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(ground);
    QPainter p(&image);
    paint(p);
    return image;
}

// The largest difference of one channel (alpha on a clear picture, colour on a page) and
// how many pixels differ by more than `limit`.
struct Difference {
    int largest = 0;
    int over = 0;
};

Difference difference(const QImage &a, const QImage &b, bool alpha, int limit) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            const int most = alpha ? std::abs(qAlpha(pa) - qAlpha(pb))
                                   : std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                               std::abs(qBlue(pa) - qBlue(pb))});
            d.largest = std::max(d.largest, most);
            d.over += most > limit ? 1 : 0;
        }
    return d;
}

int largestAlpha(const QImage &image) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

} // namespace

// A bubble's shadow on the page, for a tall card, a short one and one just above the size
// the picture needs. The rings are blended on a clear picture and then on the page, not on
// the page one by one: eight-bit rounding differs by a few levels; a piece half a pixel off
// differs by 7 levels along the whole blurred edge.
TEST(BoxShadow, TheKeptPictureLooksAsTheWholeShadowOnAPage) {
    BoxShadow shadow;
    shadow.color = QColor(0x47, 0x72, 0x87, 41);
    shadow.blurRadius = 9;
    for (const QRectF box : {QRectF(30, 32, 400, 1800), QRectF(30, 32, 120, 60), QRectF(30, 32, 40, 40)}) {
        SCOPED_TRACE(box.height());
        const QSize size = (box.size() + QSizeF(60, 64)).toSize();
        const QImage whole = shadowImage(size, 1, Qt::white, [&](QPainter &p) { paintBoxShadowRings(p, box, 12, shadow); });
        const QImage kept = shadowImage(size, 1, Qt::white, [&](QPainter &p) { paintBoxShadow(p, box, 12, shadow); });
        const Difference d = difference(whole, kept, false, 3);
        EXPECT_LE(d.largest, 3);
        EXPECT_EQ(d.over, 0);
    }
}

TEST(BoxShadow, TheKeptPictureLooksAsTheRingsAtAnyPlaceAndScale) {
    struct Case {
        const char *name;
        QRectF box;
        double radius;
        BoxShadow shadow;
        qreal dpr;
        QPointF moved;     // the painter's translation
        double scale = 1; // the painter's even scale
    };
    const QColor faint(0, 0, 0, 20), strong(10, 20, 40, 72);
    const std::vector<Case> cases = {
        {"bubble", QRectF(30, 30, 220, 140), 12, BoxShadow{faint, QPointF(0, 2), 9, 0}, 1, {}},
        {"fractional", QRectF(20.4, 31.7, 180.3, 90.6), 8, BoxShadow{strong, QPointF(0, 6), 18, 0}, 1, {}},
        {"spread, dpr 2", QRectF(40, 40, 200, 120), 10, BoxShadow{strong, QPointF(1, 3), 12, 2}, 2, {}},
        {"round corners", QRectF(50, 40, 160, 150), 30, BoxShadow{faint, QPointF(0, 0), 4, 0}, 1, {}},
        {"dpr 1.5, fractional", QRectF(20.3, 31.1, 180.3, 90.6), 8, BoxShadow{strong, QPointF(0, 6), 18, 0}, 1.5, {}},
        {"moved by a fraction", QRectF(30, 30, 200, 120), 12, BoxShadow{strong, QPointF(0, 4), 16, 0}, 1, {7.25, 3.5}},
        {"scaled painter", QRectF(15, 15, 100, 70), 10, BoxShadow{strong, QPointF(0, 3), 12, 0}, 1, {}, 2},
        {"no blur", QRectF(30, 30, 200, 120), 6, BoxShadow{strong, QPointF(2, 2), 0, 0}, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = [&](const std::function<void(QPainter &)> &paint) {
            return [&, paint](QPainter &p) {
                p.translate(c.moved);
                p.scale(c.scale, c.scale);
                paint(p);
            };
        };
        const QImage whole = shadowImage(QSize(320, 240), c.dpr, Qt::transparent,
                                         placed([&](QPainter &p) { paintBoxShadowRings(p, c.box, c.radius, c.shadow); }));
        const QImage kept = shadowImage(QSize(320, 240), c.dpr, Qt::transparent,
                                        placed([&](QPainter &p) { paintBoxShadow(p, c.box, c.radius, c.shadow); }));
        EXPECT_GT(largestAlpha(whole), 0);
        EXPECT_LE(difference(whole, kept, true, 3).largest, 3);
        // Nothing beyond the blur.
        EXPECT_EQ(qAlpha(kept.pixel(1, 1)), 0);
    }
}

TEST(BoxShadow, ABoxTooSmallForItsCornersOrATurnedPainterStillGetsItsShadow) {
    const BoxShadow shadow{QColor(0, 0, 0, 60), QPointF(0, 2), 9, 0};
    const QImage small = shadowImage(QSize(320, 240), 1, Qt::transparent,
                                     [&](QPainter &p) { paintBoxShadow(p, QRectF(100, 100, 12, 10), 12, shadow); });
    EXPECT_GT(qAlpha(small.pixel(106, 105)), 0);
    const auto turned = [&](QPainter &p) {
        p.translate(160, 110);
        p.rotate(30);
        p.translate(-160, -110);
    };
    const QRectF box(80, 60, 160, 100);
    const QImage kept = shadowImage(QSize(320, 240), 1, Qt::transparent, [&](QPainter &p) {
        turned(p);
        paintBoxShadow(p, box, 10, shadow);
    });
    const QImage whole = shadowImage(QSize(320, 240), 1, Qt::transparent, [&](QPainter &p) {
        turned(p);
        paintBoxShadowRings(p, box, 10, shadow);
    });
    EXPECT_GT(qAlpha(kept.pixel(160, 110)), 0);
    EXPECT_EQ(qAlpha(kept.pixel(1, 1)), 0);
    EXPECT_EQ(difference(whole, kept, true, 0).largest, 0);
    // A clear colour paints nothing.
    const QImage clear = shadowImage(QSize(320, 240), 1, Qt::transparent, [&](QPainter &p) {
        paintBoxShadow(p, box, 10, BoxShadow{QColor(0, 0, 0, 0), QPointF(), 9, 0});
    });
    EXPECT_EQ(largestAlpha(clear), 0);
}

// Kept pictures that differ in one thing only (colour, blur, radius, device scale, an edge's
// fraction of a pixel) are told apart, one after another in the same cache, and a picture the
// cache let go is made again. On a page, so that a wrong colour shows.
TEST(BoxShadow, EachShadowGetsItsOwnKeptPicture) {
    struct Case {
        const char *name;
        QRectF box;
        double radius;
        BoxShadow shadow;
        qreal dpr;
    };
    const BoxShadow base{QColor(10, 20, 40, 72), QPointF(0, 3), 12, 0};
    BoxShadow otherColour = base, otherBlur = base;
    otherColour.color = QColor(200, 20, 40, 72);
    otherBlur.blurRadius = 18;
    const QRectF box(30.25, 30.5, 200, 120);
    const std::vector<Case> cases = {
        {"first", box, 10, base, 1},
        {"colour", box, 10, otherColour, 1},
        {"blur", box, 10, otherBlur, 1},
        {"radius", box, 16, base, 1},
        {"scale", box, 10, base, 2},
        {"left edge", box.adjusted(0.5, 0, 0, 0), 10, base, 1},
        {"top edge", box.adjusted(0, 0.5, 0, 0), 10, base, 1},
        {"right edge", box.adjusted(0, 0, 0.5, 0), 10, base, 1},
        {"bottom edge", box.adjusted(0, 0, 0, 0.5), 10, base, 1},
        {"first again", box, 10, base, 1},
    };
    const auto check = [&](const Case &c) {
        SCOPED_TRACE(c.name);
        const QImage whole = shadowImage(QSize(280, 200), c.dpr, Qt::white,
                                         [&](QPainter &p) { paintBoxShadowRings(p, c.box, c.radius, c.shadow); });
        const QImage kept = shadowImage(QSize(280, 200), c.dpr, Qt::white,
                                        [&](QPainter &p) { paintBoxShadow(p, c.box, c.radius, c.shadow); });
        const QImage again = shadowImage(QSize(280, 200), c.dpr, Qt::white,
                                         [&](QPainter &p) { paintBoxShadow(p, c.box, c.radius, c.shadow); });
        // Rounding makes a few levels; another shadow's picture differs by tens.
        EXPECT_LE(difference(whole, kept, false, 4).largest, 4);
        EXPECT_EQ(difference(kept, again, false, 0).largest, 0) << "the kept picture serves the next paint";
    };
    for (const Case &c : cases)
        check(c);
    QPixmapCache::clear();
    check(cases.front());
}
