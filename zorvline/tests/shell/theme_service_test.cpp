/*
 * Checks a theme service against a configuration store opened in a temporary folder: what it reads
 * at init, what text its setters write, and how its history of background images is read, extended
 * and cut. A setter's effect is looked at twice, in the service's fields or readers and in the
 * stored text fetched past the service. The store is reached through one shared accessor, so the
 * fixtures reset it before and after each case and init it before the theme is used. The history
 * cases add a documents folder of their own, because removing an entry can delete a file on disk.
 */
#include "core/config/config_service.h"
#include "testsupport/test_support.h"
#include "core/space/space_util.h"
#include "kit/theme/theme_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
class ThemeServiceTest : public ::testing::Test {
protected:
    // The reset comes first so that nothing an earlier test left in the shared store survives into
    // this one. Init is run to its end here, since the cases write and read keys straight away.
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
    }
    // Runs while dir still exists: members are destroyed after TearDown, so the store lets go of
    // the folder before it is removed.
    void TearDown() override { configService().resetForTests(); }
    // Reads the raw text under a key, past the theme service, so a case can tell what was stored
    // from what the service holds in its fields.
    std::optional<QString> stored(const QString &key) { return configService().readConfig<QString>(key); }
    QTemporaryDir dir;
    ThemeServiceImpl theme;
};
} // namespace

TEST_F(ThemeServiceTest, InitOnAnEmptyStoreGivesTheDefaults) {
    int notified = 0;
    theme.addListener([&] { ++notified; });
    test::run(theme.init());
    // Init notifies once for the whole load, not once per field.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(theme.brightness, QStringLiteral("light"));
    ASSERT_TRUE(theme.primaryColor);
    EXPECT_EQ(theme.primaryColor->toArgb32(), 0xFF2196F3u);
    EXPECT_EQ(theme.backgroundImage, std::nullopt);
    EXPECT_EQ(theme.backgroundImageOpacity, 1.0);
    EXPECT_EQ(theme.backgroundImageColor, std::nullopt);
    EXPECT_EQ(theme.fontFamily, QStringLiteral("OppoSans"));
    EXPECT_EQ(theme.fontSize, 16.0);
    EXPECT_EQ(theme.desktopThemeScheme, QStringLiteral("classic"));
}

TEST_F(ThemeServiceTest, StoredTextThatDoesNotParseFallsBack) {
    configService().writeConfig(ThemeKeys::primaryColor, QStringLiteral("blue"));
    configService().writeConfig(ThemeKeys::fontSize, QStringLiteral("big"));
    configService().writeConfig(ThemeKeys::backgroundImageOpacity, QStringLiteral("x"));
    // Colours are stored as the decimal text of their ARGB value: 4294901760 is 0xFFFF0000. This
    // one parses, which shows that the bad values beside it do not spoil the good one.
    configService().writeConfig(ThemeKeys::backgroundImageColor, QStringLiteral("4294901760"));
    test::run(theme.init());
    // Text that does not parse leaves no primary colour at all, whereas a missing key gives the
    // default 0xFF2196F3. Font size and opacity return to their defaults in both cases.
    EXPECT_EQ(theme.primaryColor, std::nullopt);
    EXPECT_EQ(theme.fontSize, 16.0);
    EXPECT_EQ(theme.backgroundImageOpacity, 1.0);
    ASSERT_TRUE(theme.backgroundImageColor);
    EXPECT_EQ(theme.backgroundImageColor->toArgb32(), 0xFFFF0000u);
}

TEST_F(ThemeServiceTest, SettersStoreTextAndNotify) {
    int notified = 0;
    theme.addListener([&] { ++notified; });
    theme.setFontSize(15);
    // A whole number keeps one decimal in the stored text, so 15 becomes "15.0" and not "15".
    EXPECT_EQ(stored(ThemeKeys::fontSize), QStringLiteral("15.0"));
    EXPECT_EQ(theme.fontSize, 15.0);
    theme.setBackgroundImageOpacity(0.35);
    EXPECT_EQ(stored(ThemeKeys::backgroundImageOpacity), QStringLiteral("0.35"));
    theme.setPrimaryColor(ArgbColor::fromArgb32(0xFF2196F3));
    // 0xFF2196F3 written as an unsigned decimal; a signed 32-bit value would come out negative.
    EXPECT_EQ(stored(ThemeKeys::primaryColor), QStringLiteral("4280391411"));
    theme.setBackgroundImageColor(std::nullopt);
    // Setting no colour leaves no readable entry under the key, rather than an empty or "null"
    // text.
    EXPECT_EQ(stored(ThemeKeys::backgroundImageColor), std::nullopt);
    EXPECT_EQ(theme.readBackgroundImageColor(), std::nullopt);
    theme.setDesktopThemeScheme(QStringLiteral("graphite"));
    theme.setDesktopThemeScheme(QStringLiteral("graphite")); // the same value notifies again
    EXPECT_EQ(stored(ThemeKeys::desktopScheme), QStringLiteral("graphite"));
    theme.setBrightness(QStringLiteral("dark"));
    // Seven setter calls, seven notifications: the cleared colour and the repeated scheme count
    // like the others.
    EXPECT_EQ(notified, 7);
    EXPECT_EQ(ThemeServiceImpl::doubleToText(16), QStringLiteral("16.0"));
    EXPECT_EQ(ThemeServiceImpl::doubleToText(0.5), QStringLiteral("0.5"));
}

namespace {
// The three bytes are no picture; the cases only ask whether the file exists.
QString writeImage(const QString &path) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("png");
    return path;
}

// The history's copies live in "backgrounds" of a documents folder of the test's own.
class ThemeHistoryTest : public ThemeServiceTest {
protected:
    // The order matters: backgroundsFolder() is asked for only after the documents folder has been
    // redirected, otherwise mkpath would work on a folder outside the test's own.
    void SetUp() override {
        ThemeServiceTest::SetUp();
        SpaceUtil::setDocumentsDirForTests(docs.path());
        QDir().mkpath(ThemeServiceImpl::backgroundsFolder());
    }
    void TearDown() override {
        SpaceUtil::setDocumentsDirForTests({});
        ThemeServiceTest::TearDown();
    }
    QString background(const QString &name) { return ThemeServiceImpl::backgroundsFolder() + u'/' + name; }
    QTemporaryDir docs;
};
} // namespace

TEST_F(ThemeHistoryTest, HistoryImages) {
    const QString a = writeImage(background(QStringLiteral("background_1.png")));
    theme.addHistoryBackgroundImage(a);
    theme.addHistoryBackgroundImage(a);
    // Duplicates are kept, and a removal takes out one entry at a time. The first removal already
    // deletes the file, although the second entry still names it.
    EXPECT_EQ(theme.readHistoryBackgroundImages(), QStringList({a, a}));
    theme.removeHistoryBackgroundImage(a);
    EXPECT_EQ(theme.readHistoryBackgroundImages(), QStringList({a}));
    EXPECT_FALSE(QFile::exists(a));
    // The file is gone already: the entry goes, no error.
    theme.removeHistoryBackgroundImage(a);
    EXPECT_TRUE(theme.readHistoryBackgroundImages().isEmpty());

    // A stored JSON null reads as an empty history, and the number 1 in the next list reads as the
    // text "1".
    configService().writeConfig(ThemeKeys::historyImages, QStringLiteral("null"));
    EXPECT_TRUE(theme.readHistoryBackgroundImages().isEmpty());
    configService().writeConfig(ThemeKeys::historyImages, QStringLiteral("[1, \"b\"]"));
    EXPECT_EQ(theme.readHistoryBackgroundImages(), QStringList({QStringLiteral("1"), QStringLiteral("b")}));
    // An object and text that is no JSON both make the add throw before anything is written, so a
    // history that cannot be read is not replaced by a new one.
    for (const char *bad : {"{\"a\":1}", "not json"}) {
        configService().writeConfig(ThemeKeys::historyImages, QString::fromLatin1(bad));
        EXPECT_ANY_THROW(theme.addHistoryBackgroundImage(QStringLiteral("x")));
        EXPECT_EQ(stored(ThemeKeys::historyImages), QString::fromLatin1(bad)); // left as it was
    }
}

// Only a file that is in the history and directly in the backgrounds folder is deleted.
TEST_F(ThemeHistoryTest, RemovalDeletesNoFileOutsideTheHistoryOrTheFolder) {
    QTemporaryDir user;
    const QString outside = writeImage(user.filePath(QStringLiteral("photo.png")));
    const QString notListed = writeImage(background(QStringLiteral("background_2.png")));
    // This path begins with the backgrounds folder's own path but leads out of it, so comparing
    // prefixes alone would let the file be deleted.
    const QString climbing = ThemeServiceImpl::backgroundsFolder() + QStringLiteral("/../photo.png");
    writeImage(docs.filePath(QStringLiteral("photo.png")));
    QDir().mkpath(background(QStringLiteral("sub")));
    const QString nested = writeImage(background(QStringLiteral("sub/background_3.png")));
    const QString link = background(QStringLiteral("background_4.png"));
    ASSERT_TRUE(QFile::link(outside, link));
    const QString kept = writeImage(background(QStringLiteral("background_5.png")));
    // Every path but notListed enters the history, so each removal below fails a different
    // condition for deleting, until kept meets them all.
    theme.setHistoryBackgroundImages({outside, climbing, nested, link, kept});

    theme.removeHistoryBackgroundImage(outside);
    EXPECT_TRUE(QFile::exists(outside));
    theme.removeHistoryBackgroundImage(climbing);
    EXPECT_TRUE(QFile::exists(docs.filePath(QStringLiteral("photo.png"))));
    theme.removeHistoryBackgroundImage(nested);
    EXPECT_TRUE(QFile::exists(nested));
    theme.removeHistoryBackgroundImage(notListed); // in the folder, not in the history
    EXPECT_TRUE(QFile::exists(notListed));
    theme.removeHistoryBackgroundImage(link); // the link goes, not the file it points to
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(outside));
    // The entries of the spared files are gone too: a removal always shortens the list, and only
    // the deleting depends on where the file lies.
    EXPECT_EQ(theme.readHistoryBackgroundImages(), QStringList({kept}));
    theme.removeHistoryBackgroundImage(kept);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_TRUE(theme.readHistoryBackgroundImages().isEmpty());
}

// Without init the readers differ: brightness answers with no value, while the font size throws,
// and init of the theme throws as well.
TEST(ThemeServiceClosedStore, FontSizeNeedsAnOpenStore) {
    configService().resetForTests();
    ThemeServiceImpl theme;
    EXPECT_EQ(theme.readBrightness(), std::nullopt);
    EXPECT_ANY_THROW(theme.readFontSize());
    EXPECT_ANY_THROW(test::run(theme.init()));
}
