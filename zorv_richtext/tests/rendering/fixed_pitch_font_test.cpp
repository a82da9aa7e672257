// Fixed-pitch text is set in the family the program installs on every machine, whatever the
// machine's font configuration makes of the generic "monospace" (on some it is a proportional
// fallback), and a list of families whose first installed one is proportional does not win.
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace zorv::richtext;

namespace {

struct FixedPitchCase {
    const char *name;
    QFont font;
};

QFont boldOf(int pixelSize) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Bold);
    return f;
}

QFont withFamilies(const QStringList &families) {
    QFont f;
    f.setFamilies(withFixedPitchFamilies(families));
    return f;
}

} // namespace

TEST(FixedPitchFont, EveryWayOfAskingGivesTheProgramsFixedPitchFamily) {
    const FixedPitchCase cases[] = {
        {"a size", fixedPitchFont(12)},
        {"the default size", fixedPitchFont()},
        {"a bold font made fixed-pitch", asFixedPitch(boldOf(20))},
        {"a missing family, then the generic one", asFixedPitch(QFont(), {"No Such Family 7f3a", "monospace"})},
        {"a proportional family first", asFixedPitch(QFont(), {"Noto Sans CJK SC", "monospace"})},
        {"only a proportional family", asFixedPitch(QFont(), {"Noto Sans CJK SC"})},
        {"a style naming the generic family", withFamilies({"Monospace"})},
    };
    for (const FixedPitchCase &c : cases) {
        const QFontInfo info(c.font);
        EXPECT_TRUE(info.fixedPitch()) << c.name << ": " << info.family().toStdString();
        EXPECT_EQ(info.family(), QString::fromLatin1(kFixedPitchFamily)) << c.name;
    }
    EXPECT_EQ(QFontInfo(fixedPitchFont(12)).pixelSize(), 12);
    const QFontInfo bold(asFixedPitch(boldOf(20)));
    EXPECT_EQ(bold.pixelSize(), 20);
    EXPECT_EQ(bold.weight(), QFont::Bold);
}

TEST(FixedPitchFont, OnlyTheGenericFamilyIsReplaced) {
    const QStringList chain = fixedPitchFamilies();
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_EQ(chain.first(), QString::fromLatin1(kFixedPitchFamily));
    EXPECT_EQ(withFixedPitchFamilies({"Fira Code", "Noto Sans CJK SC"}), QStringList({"Fira Code", "Noto Sans CJK SC"}));
    EXPECT_EQ(withFixedPitchFamilies({}), QStringList());
    EXPECT_EQ(withFixedPitchFamilies({"Fira Code", " MONOSPACE ", "Noto Sans CJK SC"}),
              QStringList({"Fira Code"}) + chain + QStringList({"Noto Sans CJK SC"}));
    // A family already in the list is not named twice.
    const QStringList twice = withFixedPitchFamilies({"JetBrains Mono", "monospace"});
    EXPECT_EQ(twice.count("JetBrains Mono"), 1);
    EXPECT_EQ(twice.first(), QStringLiteral("JetBrains Mono"));
}

// Each character as its own glyph: no "//" or "->" turned into ligature pieces, which break
// the columns' look and come out of an exported PDF as other text (or none).
TEST(FixedPitchFont, SetsEachCharacterAsItsOwnGlyph) {
    const QString code = QStringLiteral("a // b -> c != d <= e === f");
    for (const QFont &font : {fixedPitchFont(13), asFixedPitch(boldOf(20)), asFixedPitch(QFont(), {"monospace"})}) {
        QTextLayout layout(code, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> shaped;
        for (const QGlyphRun &run : layout.glyphRuns())
            shaped += run.glyphIndexes();
        const QList<quint32> plain = QRawFont::fromFont(font).glyphIndexesForString(code);
        EXPECT_EQ(shaped, plain) << QFontInfo(font).family().toStdString();
    }
}
