// The emulator model alone: sizes libvterm cannot take, wide characters at the edge,
// the scroll-back's cap, and CJK and emoji at every size from 1 x 1 up.
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_emulator_view.h"

#include "testsupport/test_support.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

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
                    if (cells[i].flags & TerminalCell::wideTail) {
                        ASSERT_GT(i, 0) << "a right half without its character";
                    }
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

// What shows of a cell: its character, width, colours and attributes; a blank cell of the
// default ground shows as blank whatever attributes it keeps.
QString emulatorVisibleCell(const TerminalCell &c) {
    if (c.ch == 0 && !(c.flags & TerminalCell::wideTail) && c.bg == 0 && !(c.flags & TerminalCell::reverse))
        return QStringLiteral(".");
    return QStringLiteral("%1/%2/%3/%4/%5/%6").arg(uint(c.ch)).arg(uint(c.combining)).arg(c.width).arg(c.fg).arg(c.bg).arg(c.flags);
}

QStringList emulatorVisibleLines(const TerminalEmulator &t) {
    QStringList out;
    QVector<TerminalCell> cells;
    for (qint64 line = t.firstLine(); line < t.endLine(); ++line) {
        t.lineCells(line, cells);
        QStringList row;
        for (const TerminalCell &c : cells)
            row << emulatorVisibleCell(c);
        while (!row.isEmpty() && row.last() == u".")
            row.removeLast();
        out << QStringLiteral("%1: ").arg(line) + row.join(u' ');
    }
    return out;
}

TEST(TerminalEmulatorTest, AFloodWrittenInOneGoShowsWhatLineByLineWritingShows) {
    // Floods of plain lines run on a low screen, and their lines of text and colours are put into
    // cells without libvterm; the result must be the same screen, scroll-back, line ids, cursor
    // and pen as writing the same output a line at a time.
    // Plain pieces first (text and colours, which a flood may put into cells without libvterm),
    // then pieces that move the cursor or change how text is put down.
    const QStringList plainPieces = {
        QStringLiteral("plain text "), QStringLiteral("你好世界"), QStringLiteral("😀🚀"), QStringLiteral("e\u0301"),
        QStringLiteral("✓ → ┃"), QStringLiteral("\033[31m"), QStringLiteral("\033[1;32;44m"), QStringLiteral("\033[38;5;208m"),
        QStringLiteral("\033[48;2;10;20;30m"), QStringLiteral("\033[7m"), QStringLiteral("\033[4m"), QStringLiteral("\033[0m"),
        QStringLiteral("\033[m"), QStringLiteral("\033[22;23;24;27;29m"), QStringLiteral("\033[3;9m"),
        QStringLiteral("\033[39;49m"), QStringLiteral("\033[95;103m"), QStringLiteral("\033[5m"), QStringLiteral("\033[38;5m"),
        QStringLiteral("\033[0m\r\n"), QStringLiteral("\033[0m\r\n"), QStringLiteral("\t"), QStringLiteral("ab\bc"),
        QStringLiteral("\r\n"), QStringLiteral("\r\n"), QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"),
        QStringLiteral("\a"), QString(37, u'w'), QString(80, u'x'), // lines that wrap, or end right at the edge
        QStringLiteral("\xC2\x85"), QStringLiteral("\033(B"), QStringLiteral("\033[?2004h"),
        QStringLiteral("\033[K"), QStringLiteral("\033[0K"), // erases, at the end of what was written or not
    };
    const QStringList otherPieces = {
        QStringLiteral("\033[41m\033[K"), // an erase: not plain, written as it comes
        QStringLiteral("\033[2;3H"), QStringLiteral("\0337"), QStringLiteral("\0338"), QStringLiteral("\033]0;title\a"),
        QStringLiteral("\033(0"), QStringLiteral("\033(B"), QStringLiteral("\033[4h"), QStringLiteral("\033[4l"),
        QStringLiteral("\033[?7l"), QStringLiteral("\033[?7h"), QStringLiteral("\016"), QStringLiteral("\017"),
    };
    const QStringList pieces = plainPieces + otherPieces;
    struct Case {
        int rows, columns, cap;
    };
    const Case cases[] = {{24, 80, 1000}, {5, 7, 40}, {3, 20, 3}, {10, 13, 12}, {3, 4, 100}, {60, 200, 10000}, {24, 80, 2}};
    std::mt19937 rng(20240611);
    for (const Case &k : cases)
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(QStringLiteral("%1x%2 cap %3 round %4").arg(k.columns).arg(k.rows).arg(k.cap).arg(round).toStdString());
            QString output;
            const int length = 200 + int(rng() % (k.rows > 20 ? 6000u : 1500u));
            const bool onlyPlain = round % 2 == 0;
            for (int i = 0; i < length; ++i) {
                const int limit = onlyPlain ? int(plainPieces.size()) : int(pieces.size());
                output += pieces[int(rng() % unsigned(limit))];
            }
            const QByteArray bytes = output.toUtf8();
            TerminalEmulator byLine(k.rows, k.columns, k.cap);
            TerminalEmulator inOneGo(k.rows, k.columns, k.cap);
            byLine.setDirectCellsEnabled(false);
            // A start part way down the screen, with some lines shown already.
            const QByteArray start = QByteArrayLiteral("first\r\nsecond\r\n");
            byLine.writeUtf8(start.constData(), start.size());
            inOneGo.writeUtf8(start.constData(), start.size());
            qsizetype at = 0;
            while (at < bytes.size()) {
                const qsizetype next = bytes.indexOf('\n', at);
                const qsizetype end = next < 0 ? bytes.size() : next + 1;
                byLine.writeUtf8(bytes.constData() + at, end - at);
                at = end;
            }
            // In a few big pieces, cut anywhere (inside a sequence or a character too).
            at = 0;
            while (at < bytes.size()) {
                const qsizetype take = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(rng() % (k.rows > 20 ? 20000u : 4000u)));
                inOneGo.writeUtf8(bytes.constData() + at, take);
                at += take;
            }
            EXPECT_EQ(inOneGo.firstLine(), byLine.firstLine());
            EXPECT_EQ(inOneGo.scrollbackCount(), byLine.scrollbackCount());
            EXPECT_EQ(inOneGo.cursor(), byLine.cursor());
            // The pen is where the output left it.
            byLine.write(QStringLiteral("P"));
            inOneGo.write(QStringLiteral("P"));
            const QStringList expected = emulatorVisibleLines(byLine), got = emulatorVisibleLines(inOneGo);
            EXPECT_EQ(got.size(), expected.size());
            for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i)
                ASSERT_EQ(got[i].toStdString(), expected[i].toStdString()) << "line " << i;
        }
}

TEST(TerminalEmulatorTest, FloodLinesPutIntoCellsWithoutLibvtermMatchItsCells) {
    // Floods of coloured lines as build tools print them: each line's cells, wraps (a wide
    // character that does not fit the last column goes to the next row), trailing blanks and
    // colours must be libvterm's own, also between lines libvterm has to read itself.
    const QStringList styles = {QStringLiteral("\033[32m"), QStringLiteral("\033[1;31m"), QStringLiteral("\033[3;4;9m"),
                                QStringLiteral("\033[7m"), QStringLiteral("\033[38;5;208;48;5;17m"),
                                QStringLiteral("\033[38;2;200;100;50m"), QStringLiteral("\033[95;104m"), QStringLiteral("")};
    const QStringList words = {QStringLiteral("build"), QStringLiteral("你好"), QStringLiteral("✓"), QStringLiteral("😀"),
                               QStringLiteral("ok"), QStringLiteral("中文字符"), QStringLiteral("  "), QStringLiteral("→")};
    struct Case {
        int rows, columns;
    };
    std::mt19937 rng(20261219);
    for (const Case &k : {Case{24, 80}, Case{5, 7}, Case{60, 200}, Case{3, 4}, Case{10, 13}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(k.columns).arg(k.rows).toStdString());
        QString output;
        for (int line = 0; line < 40 * k.rows; ++line) {
            const int pieces = int(rng() % 12);
            for (int i = 0; i < pieces; ++i) {
                output += styles[int(rng() % unsigned(styles.size()))] + words[int(rng() % unsigned(words.size()))];
                if (rng() % 3 == 0)
                    output += QStringLiteral("\033[0m");
            }
            output += QString(int(rng() % unsigned(2 * k.columns)), u'.');
            switch (rng() % 8) {
            case 0: break;                                 // the colour runs into the line feed
            case 1: output += QStringLiteral("\033[41m "); break; // a coloured blank at the end
            case 2: output += QStringLiteral("\r\033[0m"); break; // a carriage return inside the line
            case 3: output += QStringLiteral("\033[0m\033[K"); break; // as coloured tools end their lines
            default: output += QStringLiteral("\033[0m"); break;
            }
            output += QStringLiteral("\r\n");
        }
        const QByteArray bytes = output.toUtf8();
        TerminalEmulator byLine(k.rows, k.columns, 100000), inOneGo(k.rows, k.columns, 100000);
        byLine.setDirectCellsEnabled(false);
        qsizetype at = 0;
        while (at < bytes.size()) {
            const qsizetype end = bytes.indexOf('\n', at) + 1;
            byLine.writeUtf8(bytes.constData() + at, end - at);
            at = end;
        }
        for (at = 0; at < bytes.size(); at += 30000)
            inOneGo.writeUtf8(bytes.constData() + at, std::min<qsizetype>(30000, bytes.size() - at));
        EXPECT_EQ(inOneGo.scrollbackCount(), byLine.scrollbackCount());
        EXPECT_EQ(inOneGo.cursor(), byLine.cursor());
        byLine.write(QStringLiteral("P"));
        inOneGo.write(QStringLiteral("P"));
        QVector<TerminalCell> a, b;
        for (qint64 line = byLine.firstLine(); line < byLine.endLine(); ++line) {
            byLine.lineCells(line, a);
            inOneGo.lineCells(line, b);
            QStringList left, right;
            for (const TerminalCell &c : a)
                left << emulatorVisibleCell(c);
            for (const TerminalCell &c : b)
                right << emulatorVisibleCell(c);
            ASSERT_EQ(right.join(u' ').toStdString(), left.join(u' ').toStdString()) << "line " << line;
        }
    }
}

TEST(TerminalEmulatorTest, OutputCutAtEveryByteShowsWhatLibvtermShows) {
    // Plain lines are put into cells without libvterm from a line feed at the bottom on; a write
    // may end anywhere: inside a character, a colour sequence, between CR and LF or before
    // something libvterm has to read. Each cut must leave what libvterm makes of the whole.
    const QStringList texts = {
        QStringLiteral("\033[32mok\033[0m 你好😀 ✓\r\nwrap wrap wrap wrap wrap\r\nab\033[K\033[0K\r\n\033[1;31mred\033[0m\r\ntail 中"),
        QStringLiteral("\033[44mblue ground\033[0m\r\n\033[7mrev\r\n\033[0mx\033[2Dy\r\n50%\r60%\r\n\xff bad\r\nend\a"),
        QStringLiteral("\033[38;5;208m橙\033[38;2;1;2;3m色\033[0m\r\n\033]0;title\a\r\n\033[?1049hother\033[?1049l\r\nback\r\n"),
        QStringLiteral("aaaaaaa中\r\n\033[31m\033[K\r\n\033[0m\033[5mblink\033[0m\r\n\033[4mu\033[24m\r\n"),
    };
    struct Case {
        int rows, columns;
    };
    for (const Case &k : {Case{4, 7}, Case{3, 20}}) {
        for (const QString &text : texts) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(k.columns).arg(k.rows).arg(text).toStdString());
            QByteArray before;
            for (int i = 0; i <= k.rows; ++i)
                before += "line " + QByteArray::number(i) + "\r\n"; // the cursor at the bottom
            const QByteArray bytes = text.toUtf8();
            TerminalEmulator reference(k.rows, k.columns, 50);
            reference.setDirectCellsEnabled(false);
            reference.writeUtf8(before.constData(), before.size());
            reference.writeUtf8(bytes.constData(), bytes.size());
            const QPoint cursor = reference.cursor();
            const int scrollback = reference.scrollbackCount();
            reference.write(QStringLiteral("P"));
            const QStringList expected = emulatorVisibleLines(reference);
            for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
                TerminalEmulator t(k.rows, k.columns, 50);
                t.writeUtf8(before.constData(), before.size());
                t.writeUtf8(bytes.constData(), cut);
                t.writeUtf8(bytes.constData() + cut, bytes.size() - cut);
                ASSERT_EQ(t.cursor(), cursor) << "cut at " << cut;
                ASSERT_EQ(t.scrollbackCount(), scrollback) << "cut at " << cut;
                t.write(QStringLiteral("P")); // the pen is where the output left it
                ASSERT_EQ(emulatorVisibleLines(t).join(u'\n').toStdString(), expected.join(u'\n').toStdString())
                    << "cut at " << cut;
            }
        }
    }
}

TEST(TerminalEmulatorTest, ControlsOfTheUpperRangeAtTheRightEdgeKeepTheCursorOnTheScreen) {
    // libvterm 0.1.4 left the cursor at column -1 after a NEL (U+0085) at the right edge, and the
    // erase after it wrote outside its screen (a crash): they act as their escape sequences.
    const QByteArray full(80, 'x');
    struct Case {
        QByteArray output, same; // the same as seven-bit escapes
    };
    const Case cases[] = {
        {full + "\xC2\x85\033[K", full + "\033E\033[K"},
        {full.left(79) + "\x82\xC2\x85\033[Kok", full.left(79) + "\x82\033E\033[Kok"},
        {full + "\0337ab\0338\xC2\x85\033[2K", full + "\0337ab\0338\033E\033[2K"},
        {full + "\xC2\x84\xC2\x88\033[1K", full + "\033D\033H\033[1K"},
        {"\xC2\xA0\xC2\xA9 kept", "\xC2\xA0\xC2\xA9 kept"}, // other characters after the same lead byte
    };
    for (const Case &k : cases)
        for (qsizetype cut = 0; cut <= k.output.size(); ++cut) {
            SCOPED_TRACE(k.output.toStdString() + " cut at " + std::to_string(cut));
            TerminalEmulator t(24, 80, 100), expected(24, 80, 100);
            t.writeUtf8(k.output.constData(), cut);
            t.writeUtf8(k.output.constData() + cut, k.output.size() - cut);
            expected.writeUtf8(k.same.constData(), k.same.size());
            ASSERT_TRUE(emulatorCursorOnScreen(t));
            EXPECT_EQ(t.cursor(), expected.cursor());
            EXPECT_EQ(emulatorVisibleLines(t), emulatorVisibleLines(expected));
        }
}

TEST(TerminalEmulatorTest, ACursorSavedBeforeTheScreenGotSmallerComesBackOnIt) {
    // libvterm 0.1.4 put a saved cursor back where it was, beyond the edge of a screen made
    // smaller since, and the erase after it wrote outside its screen (a crash).
    const QStringList restores = {QStringLiteral("\0338\033[1J\b"), QStringLiteral("\033[u\033[K\033[P"),
                                  QStringLiteral("\033[?1049l\033[J\033[@x"), QStringLiteral("\0338\033[2K中")};
    const QList<QSize> sizes = {{8, 4}, {2, 2}, {40, 3}, {3, 12}};
    for (const QString &restore : restores)
        for (const QSize &size : sizes) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(restore).arg(size.width()).arg(size.height()).toStdString());
            TerminalEmulator t(12, 40, 100);
            t.write(QStringLiteral("\033[9;31H\0337\033[s\033[?1049hother screen"));
            t.resize(size.width(), size.height());
            t.write(restore);
            EXPECT_TRUE(emulatorCursorOnScreen(t)) << t.cursor().x() << "," << t.cursor().y();
            t.write(QStringLiteral("\r\n\033[Kok"));
            EXPECT_TRUE(t.screenText().contains(u"ok")) << t.screenText().toStdString();
        }
}

// libvterm 0.1.4 reads ESC X, ESC ^ and ESC _ as escapes of their own and gives a string up at
// an escape other than its end: a restore right after them was not seen as one, and the cursor
// came back beyond a smaller screen.
TEST(TerminalEmulatorTest, ARestoreAfterWhatLibvtermDoesNotReadAsAStringComesBackOnTheScreen) {
    for (const char *restore : {"\033Xab\0338", "\033^\0338", "\033_x\0338", "\033]0;title\0338",
                                "\033P$q\033[u", "\033]2;a\033\033\0338", "\033[?25;1049l"}) {
        SCOPED_TRACE(restore);
        TerminalEmulator t(12, 40, 100);
        t.write(QStringLiteral("\033[9;31H\0337\033[s"));
        t.resize(8, 4);
        t.writeUtf8(restore, qsizetype(std::strlen(restore)));
        EXPECT_TRUE(emulatorCursorOnScreen(t)) << t.cursor().x() << "," << t.cursor().y();
        t.write(QStringLiteral("\033[1J\033[K\033[@\r\nok"));
        EXPECT_TRUE(t.screenText().contains(u"ok")) << t.screenText().toStdString();
    }
}

// A scroll region a program left set, on a screen made lower than it, kept lines from scrolling
// at the bottom, and libvterm 0.1.4 moved the region's rows past its buffers.
TEST(TerminalEmulatorTest, AScrollRegionBeyondALowerScreenGoesWithTheResize) {
    // Also set right after what libvterm does not read as a string (ESC X, an OSC given up).
    for (const char *region : {"\033[9;12r", "\xC2\x98\033[9;12r", "\033]0;t\033[9;12r"}) {
        SCOPED_TRACE(region);
        TerminalEmulator t(12, 40, 100);
        t.writeUtf8(region, qsizetype(std::strlen(region)));
        t.write(QStringLiteral("\033[12;1Hprompt"));
        t.resize(40, 6);
        EXPECT_EQ(t.cursor(), QPoint(6, 5));
        for (int i = 1; i <= 8; ++i)
            t.write(QStringLiteral("\r\nline %1").arg(i));
        QStringList shown;
        for (qint64 line = t.screenTop(); line < t.endLine(); ++line)
            shown << t.lineText(line);
        EXPECT_EQ(shown, (QStringList{QStringLiteral("line 3"), QStringLiteral("line 4"), QStringLiteral("line 5"),
                                      QStringLiteral("line 6"), QStringLiteral("line 7"), QStringLiteral("line 8")}));
        EXPECT_EQ(t.cursor(), QPoint(6, 5));
        // A region set in the new size scrolls as it should.
        t.write(QStringLiteral("\033[2;3r\033[3;1H\nnew"));
        EXPECT_EQ(t.lineText(t.screenTop() + 1), QStringLiteral("line 5"));
        EXPECT_EQ(t.lineText(t.screenTop() + 2), QStringLiteral("new"));
        EXPECT_EQ(t.lineText(t.screenTop() + 3), QStringLiteral("line 6"));
    }
}

TEST(TerminalEmulatorTest, ResizingAndReadingWhileLinesAreInCellsKeepsWhatLibvtermHas) {
    // A resize, the other screen and a cursor move make libvterm catch up with the rows made
    // without it; reading in between changes nothing.
    QStringList seen[2];
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        TerminalEmulator t(5, 12, 100);
        t.setDirectCellsEnabled(direct);
        for (int i = 0; i < 9; ++i)
            t.write(QStringLiteral("\033[3%1mline %2 中\033[0m\r\n").arg(i % 7 + 1).arg(i));
        t.write(QStringLiteral("partial"));
        EXPECT_EQ(t.cursor(), QPoint(7, 4));
        EXPECT_EQ(t.lineText(t.screenTop() + 3), QStringLiteral("line 8 中"));
        EXPECT_EQ(t.lineText(t.firstLine()), QStringLiteral("line 0 中"));
        t.resize(9, 7);
        EXPECT_EQ(t.lineText(t.screenTop() + t.cursor().y()), QStringLiteral("partial"));
        t.write(QStringLiteral("\033[?1049hfull screen\033[?1049l more\r\n"));
        t.write(QStringLiteral("\033[1;1Htop"));
        for (qint64 line = t.firstLine(); line < t.endLine(); ++line)
            seen[direct] << QStringLiteral("%1:%2").arg(line).arg(t.lineText(line));
        seen[direct] << QStringLiteral("cursor %1,%2").arg(t.cursor().x()).arg(t.cursor().y());
    }
    EXPECT_EQ(seen[1].join(u'|').toStdString(), seen[0].join(u'|').toStdString());
    EXPECT_TRUE(seen[1].join(u'|').contains(u"top")) << seen[1].join(u'|').toStdString();
}

TEST(TerminalEmulatorViewTest, OutputArrivingTurnAfterTurnIsPaintedAtMostOnceAFrame) {
    TerminalEmulator emulator(10, 40, 1000);
    TerminalEmulatorView view;
    view.setTerminal(&emulator, nullptr);
    view.setPaintsBackground(true);
    view.resize(400, 2 * view.padding() + 10 * int(view.cellSize().height()));
    int paints = 0;
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    view.viewport()->installEventFilter(&counter);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return paints > 0; }));
    paints = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 200; ++i) {
        emulator.write(QStringLiteral("output line %1\r\n").arg(i));
        QCoreApplication::processEvents(); // one turn of the event loop per piece of output
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(paints, 2 + elapsed / 16) << elapsed << " ms";
    // The last output is shown once its frame comes.
    EXPECT_TRUE(test::waitUntil([&] { return emulator.lineText(view.topLine() + 8) == u"output line 199"; }));
}

// Every field of a cell, as painting depends on them.
QString emulatorCellFields(const QVector<TerminalCell> &cells) {
    QStringList out;
    for (const TerminalCell &c : cells)
        out << QStringLiteral("%1/%2/%3/%4/%5/%6").arg(uint(c.ch)).arg(uint(c.combining)).arg(c.width).arg(c.fg).arg(c.bg).arg(c.flags);
    return out.join(u' ');
}

TEST(TerminalEmulatorTest, ALineKeepsItsRevisionOnlyWhileItsCellsStayTheSame) {
    // A view paints again only the lines whose revision changed: any output, scroll, move of
    // rows, other screen or resize that changes a line's cells must change its revision.
    const QStringList pieces = {
        QStringLiteral("text "), QStringLiteral("你好"), QStringLiteral("😀"), QStringLiteral("\033[31m"),
        QStringLiteral("\033[4;44m"), QStringLiteral("\033[0m"), QStringLiteral("\r\n"), QStringLiteral("\r\n"),
        QStringLiteral("\r\n"), QString(23, u'w'), QStringLiteral("\033[K"), QStringLiteral("\033[2;4r"),
        QStringLiteral("\033[r"), QStringLiteral("\033[L"), QStringLiteral("\033[M"), QStringLiteral("\033[@"),
        QStringLiteral("\033[P"), QStringLiteral("\033[J"), QStringLiteral("\033[1J"), QStringLiteral("\033[2S"),
        QStringLiteral("\033[T"), QStringLiteral("\033M"), QStringLiteral("\033[3;5H"), QStringLiteral("\033[H"),
        QStringLiteral("\033[?1049h"), QStringLiteral("\033[?1049l"), QStringLiteral("\r"), QStringLiteral("\b"),
        QStringLiteral("\t"), QStringLiteral("\033[3X"), QStringLiteral("\033[2K"), QStringLiteral("\0337"),
        QStringLiteral("\0338"), QStringLiteral("e\u0301"),
    };
    std::mt19937 rng(20261220);
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        TerminalEmulator t(6, 12, 30);
        t.setDirectCellsEnabled(direct);
        std::map<qint64, std::pair<quint64, QString>> seen;
        for (int step = 0; step < 1500; ++step) {
            QString output;
            if (rng() % 40 == 0) {
                output = QStringLiteral("resize");
                t.resize(2 + int(rng() % 14), 2 + int(rng() % 8));
            } else {
                for (int i = int(rng() % 6); i >= 0; --i)
                    output += pieces[int(rng() % unsigned(pieces.size()))];
                t.write(output);
            }
            QVector<TerminalCell> cells;
            std::map<qint64, std::pair<quint64, QString>> now;
            for (qint64 line = t.firstLine(); line < t.endLine(); ++line) {
                t.lineCells(line, cells);
                now[line] = {t.lineRevision(line), emulatorCellFields(cells)};
                const auto before = seen.find(line);
                if (before != seen.end() && before->second.first == now[line].first) {
                    ASSERT_EQ(now[line].second.toStdString(), before->second.second.toStdString())
                        << "line " << line << " kept revision " << now[line].first << " at step " << step << " after "
                        << output.toStdString() << " (" << t.columns() << " x " << t.rows() << ")";
                }
            }
            seen = std::move(now);
        }
    }
}

// Pixels of the first text row of a view that are near a colour.
int emulatorRowPixels(TerminalEmulatorView &view, int row, const QColor &colour) {
    const QImage image = view.viewport()->grab().toImage();
    const int top = view.padding() + int(row * view.cellSize().height());
    int n = 0;
    for (int y = top; y < top + int(view.cellSize().height()); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60;
        }
    return n;
}

TEST(TerminalEmulatorViewTest, RowsArePaintedAgainExactlyWhenWhatTheyShowChanges) {
    TerminalEmulator emulator(5, 40, 100);
    TerminalSelection selection;
    TerminalEmulatorView view;
    view.setTerminal(&emulator, &selection);
    view.setPaintsBackground(true);
    view.resize(400, 2 * view.padding() + 5 * int(view.cellSize().height()));
    view.show();
    test::pump(std::chrono::milliseconds(20));
    ASSERT_EQ(emulator.rows(), 5);
    const TerminalTheme &theme = TerminalTheme::standard();
    emulator.write(QStringLiteral("\033[41m          \033[0m\r\n"));
    EXPECT_GT(emulatorRowPixels(view, 0, theme.ansi[1]), 100);
    // The same row with other cells: painted again, not taken from before.
    emulator.write(QStringLiteral("\033[H\033[42m          \033[0m"));
    EXPECT_EQ(emulatorRowPixels(view, 0, theme.ansi[1]), 0);
    EXPECT_GT(emulatorRowPixels(view, 0, theme.ansi[2]), 100);
    // A selection over it, and gone again.
    const int before = emulatorRowPixels(view, 1, theme.background);
    selection.setRange({{emulator.screenTop() + 1, 0}, {emulator.screenTop() + 1, 20}});
    EXPECT_LT(emulatorRowPixels(view, 1, theme.background), before);
    selection.clear();
    EXPECT_EQ(emulatorRowPixels(view, 1, theme.background), before);
    // Output that scrolls moves the rows up with the lines they show: the green row goes.
    emulator.write(QStringLiteral("\033[5;1H\033[44m          \033[0m"));
    EXPECT_GT(emulatorRowPixels(view, 4, theme.ansi[4]), 100);
    emulator.write(QStringLiteral("\r\n"));
    EXPECT_EQ(emulatorRowPixels(view, 0, theme.ansi[2]), 0);
    EXPECT_GT(emulatorRowPixels(view, 3, theme.ansi[4]), 100);
    EXPECT_EQ(emulatorRowPixels(view, 4, theme.ansi[4]), 0);
}

TEST(TerminalEmulatorViewTest, AGlyphWiderThanItsCellStaysInIt) {
    // "✔" comes from a fallback font whose glyph is wider than a terminal cell.
    TerminalEmulator emulator(3, 20, 10);
    TerminalEmulatorView view;
    view.setTerminal(&emulator, nullptr);
    view.setPaintsBackground(true);
    view.resize(2 * view.padding() + int(20 * view.cellSize().width()) + 2, 2 * view.padding() + 3 * int(view.cellSize().height()));
    view.show();
    test::pump(std::chrono::milliseconds(20));
    for (const QString &glyph : {QStringLiteral("✔"), QStringLiteral("✓"), QStringLiteral("→"), QStringLiteral("€")}) {
        SCOPED_TRACE(glyph.toStdString());
        emulator.write(QStringLiteral("\033[?25l\033[2J\033[H") + glyph); // no cursor beside it
        const QImage image = view.viewport()->grab().toImage();
        const QColor ground = TerminalTheme::standard().background;
        int right = -1;
        for (int y = view.padding(); y < view.padding() + int(view.cellSize().height()); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 40)
                    right = std::max(right, x);
            }
        EXPECT_GE(right, view.padding()); // drawn
        EXPECT_LE(right, view.padding() + int(std::ceil(view.cellSize().width())) + 1);
    }
}

// How far each pixel column of a band of rows lies from the ground, summed over the band.
QVector<int> emulatorInkColumns(const QImage &image, int top, int height, const QColor &ground) {
    QVector<int> ink(image.width(), 0);
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ink[x] += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
        }
    return ink;
}

void emulatorShow(TerminalEmulatorView &view, TerminalEmulator &emulator, int columns, int rows) {
    view.setTerminal(&emulator, nullptr);
    view.setPaintsBackground(true);
    view.resize(2 * view.padding() + int(std::ceil(columns * view.cellSize().width())) + 2,
                2 * view.padding() + rows * int(view.cellSize().height()));
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return emulator.columns() == columns && emulator.rows() == rows; }));
}

TEST(TerminalEmulatorViewTest, CellsCopiedFromTheirPicturesShowTheTextDrawnInPlace) {
    // An opaque screen paints each distinct cell once and copies it where it shows again:
    // the text must stand where text drawn at its cells stands, at either sub-pixel offset.
    TerminalEmulator emulator(3, 30, 10);
    TerminalEmulatorView view;
    emulatorShow(view, emulator, 30, 3);
    const QString line = QStringLiteral("Hello, wide world 0123456789");
    emulator.write(QStringLiteral("\033[?25l\033[H") + line);
    const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TerminalTheme &theme = TerminalTheme::standard();
    QImage drawn(shown.size(), QImage::Format_RGB32);
    drawn.fill(theme.background);
    {
        QPainter p(&drawn);
        const QFont font = TerminalEmulatorView::terminalFont();
        p.setFont(font);
        p.setPen(theme.foreground);
        const QFontMetricsF metrics(font);
        const double baseline = view.padding() + metrics.ascent() + (view.cellSize().height() - metrics.height()) / 2;
        for (int i = 0; i < line.size(); ++i)
            p.drawText(QPointF(view.padding() + i * view.cellSize().width(), baseline), line.mid(i, 1));
    }
    const int rowHeight = int(view.cellSize().height());
    const QVector<int> a = emulatorInkColumns(shown, view.padding(), rowHeight, theme.background);
    const QVector<int> b = emulatorInkColumns(drawn, view.padding(), rowHeight, theme.background);
    long long total = 0, apart = 0;
    for (int x = 0; x < a.size(); ++x) {
        total += b[x];
        apart += std::abs(a[x] - b[x]);
    }
    ASSERT_GT(total, 0);
    EXPECT_LT(double(apart) / double(total), 0.1) << apart << " of " << total; // a cell off by a pixel is far more
}

TEST(TerminalEmulatorViewTest, ACellPictureIsReusedOnlyForTheSameCellOffsetAndColours) {
    // The same characters in other colours, styles and columns (the other sub-pixel offset)
    // after a first screen: the view shows what a fresh view shows for that screen.
    const QString first = QStringLiteral("\033[?25l\033[H\033[31mab\033[0m ab \033[7mab\033[0m \033[1mab\033[0m 中文 ✓\r\n"
                                         "\033[44m  \033[0m\033[4mab\033[0m");
    const QString second = QStringLiteral("\033[?25l\033[2J\033[H ab \033[31mab\033[0m \033[1;32mab\033[0m \033[7;33mab\033[0m 中文✓\r\n"
                                          " \033[45m  \033[0m\033[9mab\033[0m \033[38;2;200;100;50;48;5;22mab\033[0m");
    TerminalEmulator used(3, 40, 10), fresh(3, 40, 10);
    TerminalEmulatorView usedView, freshView;
    emulatorShow(usedView, used, 40, 3);
    emulatorShow(freshView, fresh, 40, 3);
    used.write(first);
    (void)usedView.viewport()->grab();
    used.write(second);
    fresh.write(second);
    const QImage a = usedView.viewport()->grab().toImage();
    const QImage b = freshView.viewport()->grab().toImage();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    // Both screens are really painted: the red cells and the blue ground of the first went.
    const TerminalTheme &theme = TerminalTheme::standard();
    EXPECT_EQ(emulatorRowPixels(usedView, 1, theme.ansi[4]), 0);
    EXPECT_GT(emulatorRowPixels(usedView, 1, theme.ansi[5]), 50);
}

TEST(TerminalEmulatorViewTest, AViewLowerThanTwoRowsFollowsTheLastRow) {
    TerminalEmulator emulator(24, 80, 100);
    TerminalEmulatorView view;
    view.setTerminal(&emulator, nullptr);
    view.resize(400, 2 * view.padding() + int(view.cellSize().height()) + 4); // one row shows
    view.show();
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(emulator.rows(), 2);
    emulator.write(QStringLiteral("first\r\nsecond\r\nthird"));
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(emulator.lineText(view.topLine()), QStringLiteral("third"));
}

TEST(TerminalEmulatorViewTest, RowsKeptFromEarlierFramesShowWhatAFreshViewShows) {
    // The view keeps the pictures of rows whose cells did not change; after scrolling output, a
    // full-screen program and a cursor moving about, it must show what a view painting
    // everything anew shows.
    TerminalEmulator emulator(8, 30, 100);
    TerminalEmulatorView view;
    view.setTerminal(&emulator, nullptr);
    view.setPaintsBackground(true);
    view.setFocusPolicy(Qt::NoFocus); // no cursor in either view
    view.resize(2 * view.padding() + 30 * int(std::ceil(view.cellSize().width())) + 20,
                2 * view.padding() + 8 * int(view.cellSize().height()));
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.isVisible(); }));
    const QStringList outputs = {
        QStringLiteral("\033[32mbuild\033[0m step 1 你好\r\n"), QStringLiteral("step 2 😀\r\nstep 3\r\n"),
        QStringLiteral("\033[?1049h\033[H\033[44mfull screen\033[0m\033[5;3Hcursor"), QStringLiteral("\033[?1049l"),
        QStringLiteral("\033[2;5r\033[3;1H\033[L\033[r"), QStringLiteral("\033[H\033[2Kfirst row again\033[8;1H"),
        QStringLiteral("line\r\nline\r\nline\r\n\033[1;31mred\033[0m"),
    };
    for (const QString &output : outputs) {
        SCOPED_TRACE(output.toStdString());
        emulator.write(output);
        const QImage kept = view.viewport()->grab().toImage();
        TerminalEmulatorView fresh;
        fresh.setTerminal(&emulator, nullptr);
        fresh.setPaintsBackground(true);
        fresh.setFocusPolicy(Qt::NoFocus);
        fresh.resize(view.size());
        fresh.show();
        ASSERT_TRUE(test::waitUntil([&] { return fresh.isVisible() && fresh.viewport()->size() == view.viewport()->size(); }));
        EXPECT_TRUE(kept == fresh.viewport()->grab().toImage());
    }
}

} // namespace
} // namespace zorv
