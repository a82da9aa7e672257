// Lucide icon names, the installed resource, and drawing: tint, stroke width, cache, missing names.
#include "testsupport/test_support.h"
#include "kit/icons/lucide_icon.h"
#include "kit/icons/lucide_icons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <mutex>

using namespace zorv;

namespace {

// Every message Qt's logging gets while it lives.
class LucideQtMessages {
public:
    // Qt takes a plain function pointer as its handler, so the state is static rather than held by
    // the object. The replaced handler goes into a single slot for the destructor to put back,
    // which allows one instance at a time.
    LucideQtMessages() { previous() = qInstallMessageHandler(&LucideQtMessages::handle); }
    ~LucideQtMessages() { qInstallMessageHandler(previous()); }
    // The list outlives the objects that fill it, so a test has to clear it before counting on it
    // being empty.
    static QStringList &lines() {
        static QStringList l;
        return l;
    }

private:
    static QtMessageHandler &previous() {
        static QtMessageHandler h = nullptr;
        return h;
    }
    // Messages end here and are not passed on to the replaced handler, so nothing is printed while
    // an instance lives.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
};

QImage lucideImage(const LucideIconRequest &r) { return LucideIconRenderer::pixmap(r).toImage(); }

// The sum of alpha over the image: how much of it is painted.
qint64 lucideCoverage(const QImage &image) {
    // A fully opaque 24 × 24 image sums to 576 × 255 = 146880. A null image has no rows and gives
    // 0.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

} // namespace

TEST(LucideIcons, AssetPathNormalisesAndAliases) {
    // Covers trimming, lower case, underscores and spaces turned into hyphens, and aliases: "
    // More_Vert " is looked up as more-vert and ends at ellipsis-vertical. A name without an
    // alias, such as eraser, passes through.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("Trash"), QStringLiteral("assets/icons/lucide/trash-2.svg")},
        {QStringLiteral(" More_Vert "), QStringLiteral("assets/icons/lucide/ellipsis-vertical.svg")},
        {QStringLiteral("check_circle"), QStringLiteral("assets/icons/lucide/circle-check.svg")},
        {QStringLiteral("arrow up"), QStringLiteral("assets/icons/lucide/arrow-up.svg")},
        {QStringLiteral("eraser"), QStringLiteral("assets/icons/lucide/eraser.svg")},
        {QStringLiteral("refresh-cw"), QStringLiteral("assets/icons/lucide/refresh-cw.svg")},
        {QStringLiteral("CLOSE"), QStringLiteral("assets/icons/lucide/x.svg")},
        {QStringLiteral("a  b"), QStringLiteral("assets/icons/lucide/a--b.svg")}, // each space one hyphen
    };
    for (const auto &[name, path] : cases)
        EXPECT_EQ(LucideIcons::assetPath(name), path) << name.toStdString();
    // Pins the size of the alias table, so adding or removing an alias means changing this number
    // too.
    EXPECT_EQ(LucideIcons::aliases().size(), 31);
}

TEST(LucideIcons, StrokeWidthTextAndRewrite) {
    // Whole widths are written without a decimal point; the search for "3" in the rewritten text
    // below relies on that.
    EXPECT_EQ(LucideIcons::formatStrokeWidth(2), QStringLiteral("2"));
    EXPECT_EQ(LucideIcons::formatStrokeWidth(3.0), QStringLiteral("3"));
    EXPECT_EQ(LucideIcons::formatStrokeWidth(1.8), QStringLiteral("1.8"));
    EXPECT_EQ(LucideIcons::formatStrokeWidth(1.7), QStringLiteral("1.7"));
    // Of the three attributes, the two with a number are rewritten whatever their old value, and
    // the empty one stays. That is why the count for 3.0 is 2 and not 3.
    const QByteArray svg = R"(<svg stroke-width="2"><path stroke-width="1.5" d="M0 0"/><path stroke-width="" d="M1 1"/></svg>)";
    EXPECT_EQ(LucideIcons::withStrokeWidth(svg, 1.8),
              QByteArray(R"(<svg stroke-width="1.8"><path stroke-width="1.8" d="M0 0"/><path stroke-width="" d="M1 1"/></svg>)"));
    EXPECT_EQ(LucideIcons::withStrokeWidth(svg, 3.0).count("stroke-width=\"3\""), 2);
}

TEST(LucideIcons, EveryNameTheKitUsesResolvesToAFileOfTheResource) {
    QStringList names;
    // Both sides of each alias go in: the alias has to resolve through the table, and the target
    // has to name a file by itself.
    for (const auto &[alias, target] : LucideIcons::aliases())
        names << alias << target;
    for (const auto &[glyph, name] : ToolkitGlyphs::table())
        names << name;
    // This code point must have a name, as the result is dereferenced straight away.
    names << *ToolkitGlyphs::lucideNameOfCodePoint(0xE1D0);
    // Named by the kit's views and their tables.
    names << QStringLiteral("x") << QStringLiteral("search") << QStringLiteral("chevron-down") << QStringLiteral("trash-2")
          << QStringLiteral("refresh-cw") << QStringLiteral("ellipsis-vertical") << QStringLiteral("Trash")
          << QStringLiteral(" More_Vert ") << QStringLiteral("check_circle") << QStringLiteral("arrow up")
          << QStringLiteral("eraser") << QStringLiteral("circle-check") << QStringLiteral("list-todo");
    // EXPECT rather than ASSERT, so one run lists every name without a file.
    for (const QString &name : names)
        EXPECT_TRUE(QFile::exists(LucideIcons::resourcePath(name))) << name.toStdString() << " → "
                                                                    << LucideIcons::resourcePath(name).toStdString();
    // The licence ships with the icons.
    QFile licence(QStringLiteral(":/assets/icons/lucide/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("ISC License"));
}

TEST(LucideIconDrawing, TintedAtTheRatioWithTheStrokeWidthAndCached) {
    // The cache is shared by the whole process; clearing it makes the renders below start from
    // nothing left by earlier tests.
    LucideIconRenderer::clearCache();
    LucideIconRequest r;
    r.name = QStringLiteral("trash-2");
    r.size = 24;
    r.color = QColor(0xFF16897A);
    const QImage plain = lucideImage(r);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), QSize(24, 24));
    // Every painted pixel takes the colour and keeps its coverage.
    int painted = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const QColor px = plain.pixelColor(x, y);
            if (px.alpha() == 0)
                continue;
            ++painted;
            // Only opaque pixels are compared exactly. Edge pixels are partly transparent, and
            // recovering their colour from premultiplied values can round it off by a little.
            if (px.alpha() == 255) {
                EXPECT_EQ(px.rgb() & 0xFFFFFF, 0x16897Au);
            }
        }
    // Without this an empty image would pass the loop, since each transparent pixel is skipped.
    EXPECT_GT(painted, 40);

    LucideIconRequest two = r;
    two.strokeWidth = 2;
    EXPECT_EQ(lucideImage(two), plain); // 2 is the file as it is
    LucideIconRequest thin = r, thick = r;
    thin.strokeWidth = 1.8;
    thick.strokeWidth = 3.0;
    // The sum of alpha stands in for line thickness: 1.8 must paint less than the file's 2, and
    // 3.0 more.
    EXPECT_LT(lucideCoverage(lucideImage(thin)), lucideCoverage(plain));
    EXPECT_GT(lucideCoverage(lucideImage(thick)), lucideCoverage(plain));

    LucideIconRequest hi = r;
    hi.devicePixelRatio = 2;
    const QPixmap sharp = LucideIconRenderer::pixmap(hi);
    // QPixmap::size() counts device pixels, so 24 at ratio 2 is 48, while the icon still draws 24
    // wide in a widget.
    EXPECT_EQ(sharp.size(), QSize(48, 48));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);

    // One entry per (name, size, colour, stroke width, ratio); the same request again is a hit.
    const int before = LucideIconRenderer::cachedCount();
    // Both requests were drawn above, so neither may add an entry. Comparing with the count taken
    // before keeps the check free of how many entries there already are.
    lucideImage(r);
    lucideImage(thin);
    EXPECT_EQ(LucideIconRenderer::cachedCount(), before);
    LucideIconRequest other = r;
    other.color = QColor(Qt::red);
    lucideImage(other);
    EXPECT_EQ(LucideIconRenderer::cachedCount(), before + 1);
}

TEST(LucideIconDrawing, AMissingNameDrawsAndLogsNothing) {
    test::LogCapture log;
    LucideQtMessages qt;
    // The static list may hold messages from an earlier instance.
    LucideQtMessages::lines().clear();
    LucideIconRequest r;
    r.name = QStringLiteral("no-such-icon-anywhere");
    r.color = QColor(Qt::black);
    EXPECT_TRUE(LucideIconRenderer::pixmap(r).isNull());
    // The same missing name once more, now with a stroke width set.
    r.strokeWidth = 1.8;
    EXPECT_TRUE(LucideIconRenderer::pixmap(r).isNull());

    LucideIcon icon(QStringLiteral("no-such-icon-anywhere"), std::nullopt, QColor(Qt::black));
    EXPECT_EQ(icon.size(), QSize(24, 24)); // no size: 24 × 24
    // A widget that paints nothing grabs as transparent pixels, so its coverage is 0 although it
    // keeps its size.
    const QImage shot = icon.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(lucideCoverage(shot), 0);
    // The counterpart with a real icon shows that the grab does pick up paint, so the 0 above
    // means something.
    LucideIcon known(QStringLiteral("plus"), 18, QColor(Qt::black));
    EXPECT_EQ(known.size(), QSize(18, 18));
    EXPECT_GT(lucideCoverage(known.grab().toImage().convertToFormat(QImage::Format_ARGB32)), 0);
    // Read last, so both requests and both widgets are covered, including the icon that does draw.
    EXPECT_TRUE(log.lines().isEmpty()) << log.text().toStdString();
    EXPECT_TRUE(LucideQtMessages::lines().isEmpty()) << LucideQtMessages::lines().join(u'\n').toStdString();
}
