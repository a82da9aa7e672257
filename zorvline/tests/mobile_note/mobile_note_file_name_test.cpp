// The file name of an exported drawboard picture: separators and control characters become "_",
// trailing dots and blanks go, an empty name is "未命名笔记", and the whole name stays within
// 255 bytes without splitting a character.
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// The part before "-yyyyMMdd_HHmmss.png".
QString stem(const QString &name) {
    static const QRegularExpression stamp(QStringLiteral("-\\d{8}_\\d{6}\\.png$"));
    const QRegularExpressionMatch m = stamp.match(name);
    EXPECT_TRUE(m.hasMatch()) << name.toStdString();
    return name.left(m.capturedStart());
}

TEST(MobileNoteFileNameTest, SeparatorsBecomeUnderscoresAndEmptyNamesTakeTheDefault) {
    struct Case {
        QString title;
        QString expected;
    };
    const QList<Case> cases{
        {QStringLiteral("a/b:c?"), QStringLiteral("a_b_c_")},
        {QStringLiteral("周报 1/2"), QStringLiteral("周报 1_2")},
        {QStringLiteral(" 计划\\草图*\"<>|  "), QStringLiteral("计划_草图_____")},
        {QStringLiteral("行一\n行二\t"), QStringLiteral("行一_行二")},
        {QStringLiteral("...."), QStringLiteral("未命名笔记")},
        {QStringLiteral(" . . "), QStringLiteral("未命名笔记")},
        {QString(), QStringLiteral("未命名笔记")},
        {QStringLiteral("版本 2.0..."), QStringLiteral("版本 2.0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stem(buildDrawboardPngFileName(c.title)), c.expected) << c.title.toStdString();
}

TEST(MobileNoteFileNameTest, LongTitlesAreCutTo255BytesOnACharacterBoundary) {
    const QString cjk = QString(100, QChar(0x4E2D)); // 300 bytes in UTF-8
    const QString name = buildDrawboardPngFileName(cjk);
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_GT(name.toUtf8().size(), 250) << "cut no shorter than needed";
    EXPECT_TRUE(stem(name).startsWith(QString(70, QChar(0x4E2D))));
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "no character split";

    // Emoji are two UTF-16 units and four bytes: a cut never halves one.
    QString emoji;
    for (int i = 0; i < 80; ++i)
        emoji += QString::fromUtf8("😀");
    const QString cut = buildDrawboardPngFileName(emoji);
    EXPECT_LE(cut.toUtf8().size(), 255);
    for (qsizetype i = 0; i < cut.size(); ++i)
        if (cut[i].isHighSurrogate()) {
            ASSERT_TRUE(i + 1 < cut.size() && cut[i + 1].isLowSurrogate());
        }
    EXPECT_TRUE(stem(cut).endsWith(QString::fromUtf8("😀")));

    // A cut that ends in dots or blanks drops them too.
    const QString dotted = QString(233, u'a') + QStringLiteral(". . . .") + QString(40, u'b');
    EXPECT_FALSE(stem(buildDrawboardPngFileName(dotted)).endsWith(u'.'));
    EXPECT_FALSE(stem(buildDrawboardPngFileName(dotted)).endsWith(u' '));
    const QString ascii = QString(300, u'x');
    EXPECT_EQ(buildDrawboardPngFileName(ascii).toUtf8().size(), 255);
}

} // namespace
