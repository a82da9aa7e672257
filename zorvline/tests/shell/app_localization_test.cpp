#include "app/app_localization.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zorv;

TEST(AppLocalization, SupportedLocalesInOrder) {
    const QStringList &all = AppLocalization::supportedLocales();
    ASSERT_EQ(all.size(), 43);
    EXPECT_EQ(all.mid(0, 5), QStringList({QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"),
                                          QStringLiteral("zh_SG"), QStringLiteral("fr")}));
    EXPECT_EQ(all.indexOf(QStringLiteral("kz")), 19); // as the list has them, not the standard codes
    EXPECT_EQ(all.indexOf(QStringLiteral("vn")), 27);
    EXPECT_EQ(all.last(), QStringLiteral("hr"));
}

TEST(AppLocalization, ResolvesThePreferredLocale) {
    const struct {
        const char *preferred, *expected;
    } cases[] = {
        {"zh_CN", "zh_CN"}, {"zh_TW", "zh_TW"}, {"zh_HK", "zh_CN"}, // first of the language
        {"en_GB", "en_US"}, {"de_AT", "de"},    {"pt_BR", "pt"},    {"ja_JP", "ja"},
        {"kk_KZ", "en_US"},                                          // "kz" is no language code
        {"C", "en_US"},                                              // nothing matches: the first
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppLocalization::resolve(QLocale(QString::fromLatin1(c.preferred))), QString::fromLatin1(c.expected))
            << c.preferred;
}

TEST(AppLocalization, InstallsTheToolkitTranslations) {
    auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    EXPECT_EQ(AppLocalization::install(QLocale(QStringLiteral("zh_CN"))), QStringLiteral("zh_CN"));
    EXPECT_EQ(AppLocalization::installed(), QStringLiteral("zh_CN"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(cancelText(), QStringLiteral("取消"));
    EXPECT_EQ(AppLocalization::install(QLocale(QStringLiteral("de_DE"))), QStringLiteral("de"));
    EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    // English takes the toolkit's own texts; the earlier translations are gone.
    EXPECT_EQ(AppLocalization::install(QLocale(QStringLiteral("en_GB"))), QStringLiteral("en_US"));
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
    QLocale::setDefault(QLocale::system());
}
