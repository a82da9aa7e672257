#include "config/config_service.h"
#include "testsupport/test_support.h"
#include "theme/theme_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
class ThemeServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
    }
    void TearDown() override { configService().resetForTests(); }
    std::optional<QString> stored(const QString &key) { return configService().readConfig<QString>(key); }
    QTemporaryDir dir;
    ThemeServiceImpl theme;
};
} // namespace

TEST_F(ThemeServiceTest, InitOnAnEmptyStoreGivesTheDefaults) {
    int notified = 0;
    theme.addListener([&] { ++notified; });
    test::run(theme.init());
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
    configService().writeConfig(ThemeKeys::backgroundImageColor, QStringLiteral("4294901760"));
    test::run(theme.init());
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
    EXPECT_EQ(stored(ThemeKeys::fontSize), QStringLiteral("15.0"));
    EXPECT_EQ(theme.fontSize, 15.0);
    theme.setBackgroundImageOpacity(0.35);
    EXPECT_EQ(stored(ThemeKeys::backgroundImageOpacity), QStringLiteral("0.35"));
    theme.setPrimaryColor(ArgbColor::fromArgb32(0xFF2196F3));
    EXPECT_EQ(stored(ThemeKeys::primaryColor), QStringLiteral("4280391411"));
    theme.setBackgroundImageColor(std::nullopt);
    EXPECT_EQ(stored(ThemeKeys::backgroundImageColor), std::nullopt);
    EXPECT_EQ(theme.readBackgroundImageColor(), std::nullopt);
    theme.setDesktopThemeScheme(QStringLiteral("graphite"));
    theme.setDesktopThemeScheme(QStringLiteral("graphite")); // the same value notifies again
    EXPECT_EQ(stored(ThemeKeys::desktopScheme), QStringLiteral("graphite"));
    theme.setBrightness(QStringLiteral("dark"));
    EXPECT_EQ(notified, 7);
    EXPECT_EQ(ThemeServiceImpl::doubleToText(16), QStringLiteral("16.0"));
    EXPECT_EQ(ThemeServiceImpl::doubleToText(0.5), QStringLiteral("0.5"));
}

TEST_F(ThemeServiceTest, HistoryImages) {
    QTemporaryDir images;
    const QString a = images.filePath(QStringLiteral("background_1.png"));
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.close();
    theme.addHistoryBackgroundImage(a);
    theme.addHistoryBackgroundImage(a);
    EXPECT_EQ(theme.readHistoryBackgroundImages(), QStringList({a, a}));
    theme.removeHistoryBackgroundImage(a);
    EXPECT_EQ(theme.readHistoryBackgroundImages(), QStringList({a}));
    EXPECT_FALSE(QFile::exists(a));
    // The file is gone already: the entry goes, no error.
    theme.removeHistoryBackgroundImage(a);
    EXPECT_TRUE(theme.readHistoryBackgroundImages().isEmpty());

    configService().writeConfig(ThemeKeys::historyImages, QStringLiteral("null"));
    EXPECT_TRUE(theme.readHistoryBackgroundImages().isEmpty());
    configService().writeConfig(ThemeKeys::historyImages, QStringLiteral("[1, \"b\"]"));
    EXPECT_EQ(theme.readHistoryBackgroundImages(), QStringList({QStringLiteral("1"), QStringLiteral("b")}));
    for (const char *bad : {"{\"a\":1}", "not json"}) {
        configService().writeConfig(ThemeKeys::historyImages, QString::fromLatin1(bad));
        EXPECT_ANY_THROW(theme.addHistoryBackgroundImage(QStringLiteral("x")));
        EXPECT_EQ(stored(ThemeKeys::historyImages), QString::fromLatin1(bad)); // left as it was
    }
}

TEST(ThemeServiceClosedStore, FontSizeNeedsAnOpenStore) {
    configService().resetForTests();
    ThemeServiceImpl theme;
    EXPECT_EQ(theme.readBrightness(), std::nullopt);
    EXPECT_ANY_THROW(theme.readFontSize());
    EXPECT_ANY_THROW(test::run(theme.init()));
}
