// The emulator model alone: sizes libvterm cannot take, wide characters at the edge,
// the scroll-back's cap, and CJK and emoji at every size from 1 x 1 up.
#include "view/desktop/terminal/terminal_emulator.h"

#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>

namespace zorv {
namespace {

// Every line the emulator holds, scroll-back included, joined without breaks.
QString emulatorJoinedText(const TerminalEmulator &t) {
    QString out;
    for (qint64 line = t.firstLine(); line < t.endLine(); ++line)
        out += t.lineText(line);
    return out;
}

bool emulatorCursorOnScreen(const TerminalEmulator &t) {
    const QPoint c = t.cursor();
    return c.x() >= 0 && c.y() >= 0 && c.x() <= t.columns() && c.y() < t.rows();
}

TEST(TerminalEmulatorTest, AOneColumnOrOneRowScreenKeepsTwoSoWideCharactersAndTheScrollBackWork) {
    // libvterm wrote the right half of a wide character past a one-column screen (a crash).
    TerminalEmulator t(24, 80, 100);
    QList<int> resized;
    t.onResize = [&](int columns, int, int, int) { resized << columns; };
    t.resize(1, 5);
    EXPECT_EQ(t.columns(), 2);
    EXPECT_EQ(t.rows(), 5);
    EXPECT_EQ(resized, QList<int>{2}); // the program is told the size the screen has
    t.write(QStringLiteral("你好😀\r\n"));
    EXPECT_EQ(emulatorJoinedText(t), QStringLiteral("你好😀"));
    TerminalEmulator narrow(3, 0, 10);
    EXPECT_EQ(narrow.columns(), 2);
    narrow.write(QStringLiteral("中"));
    EXPECT_EQ(narrow.lineText(narrow.screenTop()), QStringLiteral("中"));
    // A single row scrolled its lines away without handing them to the scroll-back.
    TerminalEmulator low(24, 80, 100);
    low.resize(80, 1);
    EXPECT_EQ(low.rows(), 2);
    for (int i = 0; i < 5; ++i)
        low.write(QStringLiteral("row %1\r\n").arg(i));
    EXPECT_EQ(low.lineText(low.firstLine()), QStringLiteral("row 0"));
    EXPECT_EQ(low.scrollbackCount(), 4);
}

TEST(TerminalEmulatorTest, AWideCharacterCutAtTheEdgeComesBackFromTheScrollBackBlank) {
    struct Case {
        int columns;
        QString line; // what a scroll-back line "abc你好" reads as at that width
    };
    const Case cases[] = {
        {4, QStringLiteral("abc")},   // 你 would stand on the last column with its right half outside
        {5, QStringLiteral("abc你")}, // 你 fits, 好 starts beyond the edge
        {6, QStringLiteral("abc你")}, // 好 cut in half again
        {7, QStringLiteral("abc你好")},
        {20, QStringLiteral("abc你好")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.columns);
        TerminalEmulator t(3, 8, 100);
        for (int i = 0; i < 4; ++i)
            t.write(QStringLiteral("abc你好\r\n"));
        t.write(QStringLiteral("end"));
        ASSERT_GE(t.scrollbackCount(), 2);
        const int kept = t.scrollbackCount();
        // Taller: lines come back from the scroll-back at the new width, on top of the screen
        // (growing used to crash).
        t.resize(k.columns, 6);
        ASSERT_EQ(t.columns(), k.columns);
        ASSERT_EQ(t.scrollbackCount(), 0);
        for (int row = 0; row < kept; ++row)
            EXPECT_EQ(t.lineText(t.screenTop() + row), k.line) << row;
        // Wider and narrower again, writing over the lines that came back.
        t.resize(k.columns + 7, 9);
        t.resize(2, 2);
        t.write(QStringLiteral("\033[H\033[K\033[@\033[P中文\r\n😀"));
        t.resize(80, 24);
        EXPECT_TRUE(emulatorCursorOnScreen(t));
        EXPECT_TRUE(emulatorJoinedText(t).contains(u"😀"));
    }
}

TEST(TerminalEmulatorTest, ShrinkingTheHeightNeverLeavesTheCursorAboveTheScreen) {
    // Content below a cursor at the top: libvterm 0.1.4 pushed one line too many and put the
    // cursor on row -1, where the next erase wrote outside its buffer.
    TerminalEmulator t(24, 80, 100);
    t.write(QStringLiteral("\033[5;3H"));
    t.resize(9, 16);
    t.write(QStringLiteral("abc中文字符测试行\033[H"));
    t.resize(8, 6);
    EXPECT_TRUE(emulatorCursorOnScreen(t)) << t.cursor().x() << "," << t.cursor().y();
    t.write(QStringLiteral("\033[Kok"));
    EXPECT_TRUE(emulatorJoinedText(t).contains(u"ok"));
}

TEST(TerminalEmulatorTest, CjkAndEmojiAtEverySizeReadBackWhole) {
    const QString text = QStringLiteral("你好😀abc世界🚀e\u0301中");
    const QList<QSize> sizes = {{1, 1}, {1, 24}, {2, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 7}, {7, 3}, {13, 5}, {40, 10}, {80, 24}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        TerminalEmulator fresh(size.height(), size.width(), 1000);
        fresh.write(text);
        EXPECT_EQ(emulatorJoinedText(fresh), text);
        EXPECT_TRUE(emulatorCursorOnScreen(fresh));
    }
    // One screen through all sizes, up and down, writing at each: nothing breaks.
    TerminalEmulator t(24, 80, 200);
    for (int round = 0; round < 2; ++round)
        for (const QSize &size : sizes) {
            t.resize(size.width(), size.height());
            t.write(text + QStringLiteral("\r\n"));
            t.write(QStringLiteral("\033[2;2H\033[K\033[L\033[M\033[@\033[P\033[?1049h") + text + QStringLiteral("\033[?1049l"));
            ASSERT_TRUE(emulatorCursorOnScreen(t)) << size.width() << "x" << size.height();
            QVector<TerminalCell> cells;
            for (qint64 line = t.firstLine(); line < t.endLine(); ++line) {
                t.lineCells(line, cells);
                for (qsizetype i = 0; i < cells.size(); ++i)
                    if (cells[i].flags & TerminalCell::wideTail)
                        ASSERT_GT(i, 0) << "a right half without its character";
            }
        }
    t.resize(80, 24);
    t.write(QStringLiteral("\033[2J\033[H") + text);
    EXPECT_EQ(t.lineText(t.screenTop()), text);
}

TEST(TerminalEmulatorTest, TheScrollBackStopsAtItsCapAndLinesKeepTheirIds) {
    TerminalEmulator t(5, 20, 50);
    int changes = 0;
    QObject::connect(&t, &TerminalEmulator::scrollbackChanged, [&] { ++changes; });
    for (int i = 0; i < 200; ++i)
        t.write(QStringLiteral("line %1 行\r\n").arg(i));
    EXPECT_EQ(t.scrollbackCount(), 50);
    EXPECT_GT(t.firstLine(), 0);
    EXPECT_GT(changes, 0);
    // The oldest kept line, by its id: 200 written, 4 on the screen above the cursor's, 50 kept.
    EXPECT_EQ(t.lineText(t.firstLine()), QStringLiteral("line %1 行").arg(200 - 4 - 50));
    // Ids stay while more output scrolls: the same id names the same text or nothing.
    const qint64 id = t.firstLine() + 10;
    const QString before = t.lineText(id);
    t.write(QStringLiteral("one more\r\n"));
    EXPECT_EQ(t.lineText(id), before);
    // Dropped on a resize that pushes lines out too.
    t.resize(20, 1);
    EXPECT_EQ(t.scrollbackCount(), 50);
}

} // namespace
} // namespace zorv
