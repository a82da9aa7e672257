// The background patterns: recording sizes, cells, lines, and what the fifteen painters draw.
#include "kit_test_window.h"
#include "kit/container/pattern_container.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <limits>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

// Built before main() runs, so forBrightness must work without an application object.
const PatternColours kPatLight = PatternColours::forBrightness(Brightness::light);

// The image starts transparent, so any alpha found later was painted by the replay. It may be
// larger than the picture, which lets a test look beyond the picture's edge.
QImage patReplay(const PatternCache &cache, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    cache.replay(p);
    p.end();
    return image;
}

// Counts pixels with any alpha at all, so faint antialiased edges count as much as solid ones.
int patPainted(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

} // namespace

TEST(PatternCache, RecordsAtOneAndAHalfTimesTheLargestSpaceAndOnlyGrows) {
    PatternCache cache;
    // update() returns true when it records. 1000 × 700 is recorded at 1.5 times each side, 1500 ×
    // 1050.
    EXPECT_TRUE(cache.update(QSizeF(1000, 700), PatternType::dots, 20, kPatLight));
    EXPECT_EQ(cache.pictureSize(), QSizeF(1500, 1050));
    // 1400 × 800 and 300 × 200 both fit in 1500 × 1050, so the picture is kept, and the smaller
    // space does not shrink it.
    EXPECT_FALSE(cache.update(QSizeF(1400, 800), PatternType::dots, 20, kPatLight));
    EXPECT_FALSE(cache.update(QSizeF(300, 200), PatternType::dots, 20, kPatLight));
    EXPECT_EQ(cache.pictureSize(), QSizeF(1500, 1050));
    EXPECT_TRUE(cache.update(QSizeF(1600, 800), PatternType::dots, 20, kPatLight));
    // Only the width outgrew the picture, yet both sides grow: 1600 × 1.5 = 2400, and the height
    // goes on from the old picture's 1050, × 1.5 = 1575, not from the 800 asked for.
    EXPECT_EQ(cache.pictureSize(), QSizeF(2400, 1575));
    EXPECT_EQ(cache.recordings(), 2);
    // Another type records again at the same size; so does another brightness, in grey 800 at 0.15.
    EXPECT_TRUE(cache.update(QSizeF(1600, 800), PatternType::wave, 20, kPatLight));
    const PatternColours dark = PatternColours::forBrightness(Brightness::dark);
    // The alpha byte is the opacity times 255: 0.15 gives 38, or 0x26, and 0.2 gives 51, or 0x33.
    EXPECT_EQ(dark.pattern.rgba(), 0x26424242u);
    EXPECT_EQ(kPatLight.pattern.rgba(), 0x33E0E0E0u);
    EXPECT_TRUE(cache.update(QSizeF(1600, 800), PatternType::wave, 20, dark));
    EXPECT_EQ(cache.pictureSize(), QSizeF(2400, 1575)); // switching back and forth does not grow it
    EXPECT_TRUE(cache.update(QSizeF(1600, 800), PatternType::wave, 20, kPatLight));
    EXPECT_EQ(cache.pictureSize(), QSizeF(2400, 1575));
    EXPECT_TRUE(cache.update(QSizeF(1600, 800), PatternType::wave, 10, kPatLight)); // another cell size
    // The two from before plus wave, dark, light again and the new cell size. Going back to light
    // counts as well: the cache keeps one picture, not one for each set of colours.
    EXPECT_EQ(cache.recordings(), 6);
}

TEST(PatternCache, UnboundedOrEmptySpaceShowsNoPattern) {
    // NaN needs a check of its own, because it compares false with everything and a test for "zero
    // or less" lets it through.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (const QSizeF &space : {QSizeF(inf, 500), QSizeF(500, inf), QSizeF(nan, 10), QSizeF(0, 10), QSizeF(-5, 10)}) {
        // A new cache for each space, so no picture from an earlier one can hide a wrong result.
        PatternCache cache;
        EXPECT_FALSE(cache.update(space, PatternType::grid, 20, kPatLight));
        EXPECT_FALSE(cache.showsPattern());
        EXPECT_FALSE(cache.picture().has_value());
    }
    // The function that makes the picture refuses a zero or infinite cell and an empty size by
    // itself, without the cache in front of it.
    EXPECT_FALSE(createPatternPicture(QSizeF(100, 100), PatternType::dots, Qt::black, 0).has_value());
    EXPECT_FALSE(createPatternPicture(QSizeF(100, 100), PatternType::dots, Qt::black,
                                      std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(createPatternPicture(QSizeF(0, 100), PatternType::dots, Qt::black, 20).has_value());
}

TEST(PatternPainters, CheckeredCellsAndGridLines) {
    // Rows are rounded up: 1050 / 20 = 52.5 gives 53, the last one half visible. 1500 / 20 is
    // exactly 75 and gets no extra column.
    EXPECT_EQ(PatternGrid::of(QSizeF(1500, 1050), 20).rows, 53);
    EXPECT_EQ(PatternGrid::of(QSizeF(1500, 1050), 20).columns, 75);
    PatternCache cache;
    // Opaque blue on a transparent background, so alpha alone tells a coloured cell from an empty
    // one.
    cache.update(QSizeF(1000, 700), PatternType::checkered, 20, {QColor(0, 0, 255, 255), Qt::transparent});
    const QImage image = patReplay(cache, QSize(1500, 1050));
    // Samples the middle of a cell, so row 1, column 0 reads pixel (10, 30). Row 52 starts at y =
    // 1040 and the image ends at 1050, so its middle lies outside; the checks on that row pass dy
    // = 5.
    auto on = [&](int row, int col, int dy = 10) { return qAlpha(image.pixel(col * 20 + 10, row * 20 + dy)) > 0; };
    for (int row : {0, 1, 26, 51})
        for (int col : {0, 1, 37, 74})
            EXPECT_EQ(on(row, col), (row + col) % 2 == 1) << row << "," << col;
    // The last row reaches past the picture: its visible half is coloured where row + column is odd.
    EXPECT_TRUE(on(52, 1, 5));
    EXPECT_FALSE(on(52, 0, 5));

    // Lines fall on multiples of the cell from 0 up to and including the edge: 100 is a multiple
    // and gets a line, while in a height of 45 the last is at 40.
    const QList<QLineF> lines = patternGridLines(QSizeF(100, 45), 20);
    QList<double> xs, ys;
    // A line with equal x at both ends is vertical and is listed by its x, the others by their y.
    // The lists are compared in order, so the lines must come in ascending order.
    for (const QLineF &l : lines)
        (l.x1() == l.x2() ? xs : ys) << (l.x1() == l.x2() ? l.x1() : l.y1());
    EXPECT_EQ(xs, (QList<double>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(ys, (QList<double>{0, 20, 40}));
    EXPECT_TRUE(patternGridLines(QSizeF(100, 45), std::numeric_limits<double>::infinity()).isEmpty());
    EXPECT_TRUE(patternGridLines(QSizeF(0, 45), 20).isEmpty());
}

TEST(PatternPainters, WaveRunsPastTheRightEdgeAndTheReplayIsClipped) {
    const auto picture = createPatternPicture(QSizeF(110, 40), PatternType::wave, Qt::black, 20);
    ASSERT_TRUE(picture);
    // The picture itself may reach past its width of 110; cutting it off is left to replay().
    EXPECT_GE(picture->boundingRect().right(), 118); // the last pair ends at x = 120
    PatternCache cache;
    cache.update(QSizeF(60, 20), PatternType::wave, 20, {QColor(Qt::black), Qt::transparent});
    // 60 × 20 at 1.5 times. The loop below starts at x = 90, so it has no meaning unless this size
    // holds.
    ASSERT_EQ(cache.pictureSize(), QSizeF(90, 30));
    const QImage image = patReplay(cache, QSize(200, 60));
    for (int y = 0; y < 60; ++y)
        for (int x = 90; x < 200; ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y; // clipped to the picture's size
}

TEST(PatternPainters, EveryPatternPaintsInItsColourOnly) {
    const QColor colour(200, 40, 40, 255);
    for (PatternType type : PatternTypes::all()) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Painted directly, without cache or picture, so a failure here points at the painter of
        // that type.
        paintPattern(p, type, QSizeF(200, 200), 20, {colour, Qt::transparent});
        p.end();
        const int painted = patPainted(image);
        // Between 200 and 24000 of the 40000 pixels: a painter that draws next to nothing fails,
        // and so does one that fills the area.
        EXPECT_GT(painted, 200) << PatternTypes::name(type).toStdString();
        EXPECT_LT(painted, 200 * 200 * 0.6) << PatternTypes::name(type).toStdString();
        // A step of 7 shares no factor with the cell size of 20, so the samples fall on every
        // offset within a cell and not on the same spot each time.
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 200; x += 7) {
                const QColor px = image.pixelColor(x, y);
                // Partly transparent pixels are left out, as their colour is rounded in
                // premultiplied storage.
                if (px.alpha() == 255) {
                    ASSERT_EQ(px.rgb(), colour.rgb()) << PatternTypes::name(type).toStdString();
                }
            }
    }
}

TEST(PatternTypes, NamesLabelsAndParsing) {
    // ASSERT, because the next line indexes the list. That line also pins the order: wave has to
    // stay at index 8.
    ASSERT_EQ(PatternTypes::all().size(), 15);
    EXPECT_EQ(PatternTypes::name(PatternTypes::all()[8]), QStringLiteral("wave"));
    EXPECT_EQ(PatternTypes::label(PatternType::chineseKnot), QStringLiteral("中国结纹"));
    // The round trip also requires names to be unique; of two types sharing a name, one would come
    // back as the other.
    for (PatternType t : PatternTypes::all())
        EXPECT_EQ(PatternTypes::fromString(PatternTypes::name(t)), t);
    // An unset text, "none" and unknown words give no type. Matching is case-sensitive: "wave"
    // parses and "Wave" does not.
    for (const std::optional<QString> &text : {std::optional<QString>(), std::optional<QString>(QStringLiteral("none")),
                                               std::optional<QString>(QStringLiteral("Wave")),
                                               std::optional<QString>(QStringLiteral("")),
                                               std::optional<QString>(QStringLiteral("stars"))})
        EXPECT_FALSE(PatternTypes::fromString(text).has_value());
}

TEST(PatternContainer, PaintsItsPatternOverItsBackgroundAndFollowsTheBrightness) {
    KitWindow w(QSize(400, 300));
    // The window is the parent and deletes the container.
    auto *tiles = new PatternContainer({nullptr, PatternType::verticalStripes, 10, QColor(Qt::white)}, &w.window);
    tiles->setGeometry(0, 0, 80, 80);
    tiles->show();
    w.settle();
    const QImage shot = tiles->grab().toImage();
    // Column 0 is the background, column 1 the pattern (grey 300 at 0.2 over white).
    EXPECT_EQ(shot.pixelColor(5, 40).rgb(), QColor(Qt::white).rgb());
    const QColor stripe = shot.pixelColor(15, 40);
    // 0xE0 is 224, so the expected red is 255 - 31 × 0.2 = 248.8, and the tolerance of 2 takes up
    // the rounding.
    EXPECT_NEAR(stripe.red(), 255 - (255 - 0xE0) * 0.2, 2);
    EXPECT_EQ(tiles->cache().pictureSize(), QSizeF(120, 120));
    // Compared as a difference, so the test does not depend on how often the first display
    // recorded.
    const int recorded = tiles->cache().recordings();
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
    w.settle();
    tiles->grab();
    // One more recording for the new colours, however many paints the switch causes.
    EXPECT_EQ(tiles->cache().recordings(), recorded + 1);
    EXPECT_EQ(tiles->colours().pattern.rgba(), 0x26424242u);
}

TEST(PatternContainer, ALargeBoxHasItsReplayMadeOnAWorkerAndShowsTheBackgroundMeanwhile) {
    KitWindow w(QSize(900, 700));
    auto *page = new PatternContainer({nullptr, PatternType::checkered, 20, QColor(Qt::white)}, &w.window);
    page->setGeometry(0, 0, 800, 600);
    page->show();
    w.settle();
    // Until the replay is ready a grab shows just the background, and the check of cell (0, 1)
    // would fail.
    ASSERT_TRUE(test::waitUntil([&] { return page->isRasterReady(); }, 5s));
    QImage shot = page->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10).rgb(), QColor(Qt::white).rgb());  // cell (0, 0)
    EXPECT_NE(shot.pixelColor(30, 10).rgb(), QColor(Qt::white).rgb());  // cell (0, 1)
    // Grown: a new replay is due; until it comes the old one covers what it can.
    page->resize(880, 680);
    // Asked straight after the resize, before the test waits for anything.
    EXPECT_FALSE(page->isRasterReady());
    shot = page->grab().toImage();
    // This pixel lies inside the old 800 × 600, so the old replay still has to show it.
    EXPECT_NE(shot.pixelColor(30, 10).rgb(), QColor(Qt::white).rgb());
    ASSERT_TRUE(test::waitUntil([&] { return page->isRasterReady(); }, 5s));
    shot = page->grab().toImage();
    // 650 / 20 is row 32, and 850 / 20 is column 42: an even sum, so background. Column 43 makes
    // it odd and coloured. Both points lie outside the old 800 × 600, so the old replay cannot
    // supply them.
    EXPECT_EQ(shot.pixelColor(850, 650).rgb(), QColor(Qt::white).rgb()); // cell (32, 42) in the grown part
    EXPECT_NE(shot.pixelColor(870, 650).rgb(), QColor(Qt::white).rgb()); // cell (32, 43)
    EXPECT_EQ(page->cache().pictureSize(), QSizeF(1200, 900)); // the growth fits the first picture
    // The new replay comes from the same recording: 880 × 680 fits in 1200 × 900, so growing the
    // box costs a new raster but no new picture.
    EXPECT_EQ(page->cache().recordings(), 1);
}
