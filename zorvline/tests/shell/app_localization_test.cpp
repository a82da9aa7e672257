/*
 * Pins which locales the program offers, which of them a system locale leads to, and what
 * installing one changes. The last test works on process-wide state: each install replaces the
 * default QLocale, and the texts are then read from dialogs built after it. The resolved locale
 * decides number formats, while the toolkit's texts stay Chinese whatever was resolved.
 */
#include "shell/app/app_localization.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zorv;

TEST(AppLocalization, SupportedLocalesInOrder) {
    const QStringList &all = AppLocalization::supportedLocales();
    // Fatal, so last() below is never called on an empty list.
    ASSERT_EQ(all.size(), 43);
    EXPECT_EQ(all.mid(0, 5), QStringList({QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"),
                                          QStringLiteral("zh_SG"), QStringLiteral("fr")}));
    EXPECT_EQ(all.indexOf(QStringLiteral("kz")), 19); // as the list has them, not the standard codes
    EXPECT_EQ(all.indexOf(QStringLiteral("vn")), 27);
    EXPECT_EQ(all.last(), QStringLiteral("hr"));
}

// A match of language and region beats list order: zh_TW stays zh_TW although zh_CN stands before
// it.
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

// The toolkit's own dialogs speak the program's language (Chinese) on any system, while dates
// and numbers follow the system's locale.
TEST(AppLocalization, TheToolkitsDialogsSpeakTheProgramsLanguage) {
    auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    // A save dialog of the toolkit's own (what export and import open on this desktop).
    auto saveDialogTexts = [] {
        QFileDialog dialog;
        // A native dialog would leave no Qt buttons and labels to read the texts from.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList texts;
        for (QAbstractButton *b : dialog.findChildren<QDialogButtonBox *>().value(0)->buttons())
            texts << b->text();
        for (QLabel *l : dialog.findChildren<QLabel *>())
            texts << l->text();
        return texts.join(u'|');
    };
    for (const char *system : {"zh_CN", "en_GB", "de_DE"}) {
        SCOPED_TRACE(system);
        const QString resolved = AppLocalization::install(QLocale(QString::fromLatin1(system)));
        EXPECT_EQ(AppLocalization::installed(), resolved);
        // Names are compared through QLocale because a bare language gains a territory: "de"
        // resolved from de_DE has the name "de_DE".
        EXPECT_EQ(QLocale().name(), QLocale(resolved).name());
        EXPECT_EQ(cancelText(), QStringLiteral("取消"));
        const QString texts = saveDialogTexts();
        EXPECT_TRUE(texts.contains(QStringLiteral("保存"))) << texts.toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("文件名"))) << texts.toStdString();
        // Catches a half-translated dialog, which could pass both checks above.
        EXPECT_FALSE(texts.contains(QStringLiteral("Save"))) << texts.toStdString();
    }
    EXPECT_EQ(AppLocalization::install(QLocale(QStringLiteral("de_DE"))), QStringLiteral("de"));
    // German grouping and decimal comma, from the default locale that the install just above set.
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5")) << "numbers as the system writes them";
    // The default outlives this test, so it is put back for those that run later in the process.
    QLocale::setDefault(QLocale::system());
}
