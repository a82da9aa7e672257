// Program output libvterm 0.1.4 cannot take (more than 16 arguments, strings of any length, REP
// after a glyph of no width) reaches it in forms it takes, cut anywhere between writes; any
// other output shows what libvterm alone shows.
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_sequence_guard.h"

#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace zorv {
namespace {

// A cell as the screen shows it: character, width, colours and attributes; a blank of the
// default ground is ".", the right half of a wide character "~".
QString sequencesCellText(char32_t ch, char32_t combining, int width, quint32 fg, quint32 bg, quint8 flags, bool tail) {
    if (tail)
        return QStringLiteral("~");
    if (ch == 0 && bg == 0 && !(flags & TerminalCell::reverse))
        return QStringLiteral(".");
    return QStringLiteral("%1/%2/%3/%4/%5/%6").arg(uint(ch)).arg(uint(combining)).arg(width).arg(fg).arg(bg).arg(flags);
}

QStringList sequencesScreen(const TerminalEmulator &t) {
    QStringList out;
    QVector<TerminalCell> cells;
    for (qint64 line = t.screenTop(); line < t.endLine(); ++line) {
        t.lineCells(line, cells);
        QStringList row;
        for (const TerminalCell &c : cells)
            row << sequencesCellText(c.ch, c.combining, c.width, c.fg, c.bg, c.flags & ~TerminalCell::wideTail,
                                     c.flags & TerminalCell::wideTail);
        out << row.join(u' ');
    }
    out << QStringLiteral("cursor %1,%2").arg(t.cursor().x()).arg(t.cursor().y());
    return out;
}

quint32 sequencesColor(const VTermColor &c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c))
        return 0;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return kTerminalIndexedColor | c.indexed.idx;
    return kTerminalRgbColor | (quint32(c.rgb.red) << 16) | (quint32(c.rgb.green) << 8) | c.rgb.blue;
}

// libvterm alone, set up as the emulator sets it up.
class LibvtermAlone {
public:
    LibvtermAlone(int rows, int columns) : _vt(vterm_new(rows, columns)) {
        vterm_set_utf8(_vt, 1);
        _screen = vterm_obtain_screen(_vt);
        vterm_screen_enable_altscreen(_screen, 1);
        vterm_screen_reset(_screen, 1);
    }
    ~LibvtermAlone() { vterm_free(_vt); }
    LibvtermAlone(const LibvtermAlone &) = delete;
    LibvtermAlone &operator=(const LibvtermAlone &) = delete;

    void write(const QByteArray &bytes) { vterm_input_write(_vt, bytes.constData(), size_t(bytes.size())); }
    QStringList screen() const {
        int rows = 0, cols = 0;
        vterm_get_size(_vt, &rows, &cols);
        QStringList out;
        for (int r = 0; r < rows; ++r) {
            QStringList row;
            for (int c = 0; c < cols; ++c) {
                VTermScreenCell v;
                vterm_screen_get_cell(_screen, VTermPos{r, c}, &v);
                quint8 flags = 0;
                flags |= v.attrs.bold ? TerminalCell::bold : 0;
                flags |= v.attrs.italic ? TerminalCell::italic : 0;
                flags |= v.attrs.underline ? TerminalCell::underline : 0;
                flags |= v.attrs.reverse ? TerminalCell::reverse : 0;
                flags |= v.attrs.strike ? TerminalCell::strike : 0;
                const bool tail = v.chars[0] == 0xFFFFFFFFu;
                row << sequencesCellText(tail ? 0 : v.chars[0], v.chars[0] && !tail ? v.chars[1] : 0,
                                         std::max(1, int(v.width)), sequencesColor(v.fg, false),
                                         sequencesColor(v.bg, true), flags, tail);
            }
            out << row.join(u' ');
        }
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(_vt), &pos);
        out << QStringLiteral("cursor %1,%2").arg(pos.col).arg(pos.row);
        return out;
    }

private:
    VTerm *_vt;
    VTermScreen *_screen = nullptr;
};

// A screen of 6 x 30 shows for `output`, written in two pieces cut at each byte (or whole), what
// libvterm alone shows for `meaning`.
void sequencesExpectShown(const char *what, const QByteArray &output, const QByteArray &meaning, bool cutAnywhere) {
    LibvtermAlone reference(6, 30);
    reference.write(meaning);
    const QStringList expected = reference.screen();
    for (qsizetype cut = cutAnywhere ? 0 : output.size(); cut <= output.size(); ++cut) {
        SCOPED_TRACE(std::string(what) + ", cut at " + std::to_string(cut));
        TerminalEmulator t(6, 30, 10);
        t.writeUtf8(output.constData(), cut);
        t.writeUtf8(output.constData() + cut, output.size() - cut);
        ASSERT_EQ(sequencesScreen(t).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
}

// libvterm 0.1.4 wrote past its 16 arguments (SIGSEGV) and repeated a glyph of no width for ever
// (the whole program froze). Each such output shows what it means, cut anywhere in two writes.
TEST(TerminalSequencesTest, SequencesLibvtermCannotTakeShowWhatTheyMean) {
    const QByteArray ones = "\033[" + QByteArray("1;").repeated(16) + "1mX";
    QByteArray longMove = "\033[3;4";
    for (int i = 0; i < 18; ++i)
        longMove += ";1";
    longMove += "HX";
    struct Case {
        const char *what;
        QByteArray output;
        QByteArray meaning; // what libvterm alone takes for the same screen
    };
    const Case cases[] = {
        {"17 missing arguments", "ab\033[31m\033[;;;;;;;;;;;;;;;;mX", "ab\033[31m\033[mX"},
        {"17 ones", ones, "\033[1mX"},
        {"six 256-colour foregrounds", "\033[38;5;1;38;5;2;38;5;3;38;5;4;38;5;5;38;5;6mX", "\033[38;5;6mX"},
        {"colours cut at the 16th argument", "\033[1;4;38;2;10;20;30;48;5;17;3;7;9;38;5;200;48;2;1;2;3mX",
         "\033[1;4;3;7;9;38;5;200;48;2;1;2;3mX"},
        {"sub-arguments", "\033[4:3;38:2:1:2:3;1;1;1;1;1;1;1;1;1;1;1;1;48:5:9;7mX", "\033[4:3;38:2:1:2:3;1;48:5:9;7mX"},
        {"a cursor move of 20 arguments", longMove, "\033[3;4HX"},
        {"REP as the very first output", "\033[5bX", "X"},
        {"REP after a combining mark first of all", "\xCC\x81\033[bX", "\xCC\x81X"},
        {"REP after a combining mark at the start of a line", "ab\r\n\xCC\x81\033[5bX", "ab\r\n\xCC\x81X"},
        {"REP after a glyph repeats it", "a\xCC\x81" "b\033[3bX", "a\xCC\x81" "bbbbX"},
        {"REP after a wide glyph", "\xE4\xB8\xAD\033[4bX", "\xE4\xB8\xAD\033[4bX"},
    };
    for (const Case &k : cases)
        ASSERT_NO_FATAL_FAILURE(sequencesExpectShown(k.what, k.output, k.meaning, true));
}

// A character cut between two writes reached libvterm in two reads, which it shows as U+FFFD,
// and a mark of no width right after a glyph put into cells reached it alone, which at the row's
// end it put on the next row.
TEST(TerminalSequencesTest, TextCutBetweenWritesOrIntoCellsShowsWhatLibvtermShowsForTheWhole) {
    const QByteArray bottom = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"; // lines at the bottom go into cells
    const QByteArray characters = "ab\xC2\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 \xC2\xA0z\033[31m\xCE\xB1\r\nend";
    struct Case {
        const char *what;
        QByteArray output;
        bool cutAnywhere;
    };
    const Case cases[] = {
        {"characters of two to four bytes", characters, true},
        {"the same put into cells", bottom + characters, true},
        {"a mark after a glyph at the row's end", bottom + QByteArray(29, 'x') + "e\xCC\x81" "y", false},
        {"a mark after a wide glyph at the row's end", bottom + QByteArray(28, 'x') + "\xE4\xB8\xAD\xCC\x81" "y", false},
        {"a mark after a glyph inside the row", bottom + "ab\xCC\x81" "c", false},
    };
    for (const Case &k : cases)
        ASSERT_NO_FATAL_FAILURE(sequencesExpectShown(k.what, k.output, k.output, k.cutAnywhere));
}

// An OSC string of 8 MiB, copied onto libvterm's stack, ended the program (SIGSEGV); so did DCS.
TEST(TerminalSequencesTest, AStringOfEightMegabytesIsCutAndWhatFollowsShows) {
    const QByteArray huge(8 << 20, 'x');
    struct Case {
        const char *what;
        QByteArray output;
        bool titled;
    };
    const Case cases[] = {
        {"a title ended by BEL", "\033]0;" + huge + "\aafter", true},
        {"a title ended by ST", "\033]2;" + huge + "\033\\after", true},
        {"a title of wide characters", "\033]0;" + QString(3 << 20, QChar(0x4E2D)).toUtf8() + "\aafter", true},
        {"a device control string", "\033P" + huge + "\033\\after", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (const qsizetype cut : {qsizetype(0), qsizetype(3), k.output.size() - 6}) {
            SCOPED_TRACE(cut);
            TerminalEmulator t(4, 20, 10);
            t.writeUtf8(k.output.constData(), cut);
            t.writeUtf8(k.output.constData() + cut, k.output.size() - cut);
            EXPECT_EQ(t.screenText().trimmed(), QStringLiteral("after"));
            EXPECT_EQ(t.cursor(), QPoint(5, 0));
            EXPECT_LE(t.title().toUtf8().size(), TerminalSequenceGuard::kMaxStringBytes);
            if (k.titled && cut == 0) {
                // Cut whole: no broken character at its end.
                EXPECT_GT(t.title().size(), 1000);
                EXPECT_EQ(t.title().count(QChar::ReplacementCharacter), 0);
            }
        }
    }
}

// Whether `at` is the start of, or inside, one of the marks of no width the output is made of.
bool sequencesInZeroWidthMark(const QByteArray &bytes, qsizetype at) {
    for (const QByteArray &mark : {QByteArray("\xCC\x81"), QByteArray("\xE2\x80\x8B")})
        for (qsizetype back = 0; back < mark.size() && back <= at; ++back)
            if (bytes.mid(at - back, mark.size()) == mark)
                return true;
    return false;
}

struct SequencesFuzz {
    std::mt19937 rng;
    bool unsafe; // output libvterm alone cannot take too
    QByteArray out;
    bool textLast = false; // the last thing written is ASCII text: a REP repeats a glyph of width
    bool open = false;     // a sequence is left open, which may take what comes next

    unsigned pick(unsigned n) { return unsigned(rng() % n); }
    QByteArray number() {
        const unsigned r = pick(10);
        if (r == 0)
            return QByteArray();
        if (r == 1 && unsafe)
            return QByteArray::number(qulonglong(rng()) * 1000003ull); // past what libvterm reads
        return QByteArray::number(pick(r < 5 ? 10 : 300));
    }
    void csi() {
        static const char finals[] = "ABCDEFGHJKLMPSTX@`abcdfghlmnqrsu";
        QByteArray s = "\033[";
        if (pick(6) == 0)
            s += "?>=<"[pick(4)];
        const unsigned count = unsafe && pick(4) == 0 ? 17 + pick(20) : pick(8);
        for (unsigned i = 0; i < count; ++i) {
            if (i)
                s += pick(8) == 0 ? ':' : ';';
            s += number();
        }
        if (pick(12) == 0)
            s += " $!\""[pick(4)];
        const char final = pick(10) == 0 ? char(0x40 + pick(63)) : finals[pick(sizeof finals - 1)];
        if (final == 'b' && !textLast && !unsafe)
            return;
        out += s + final;
        textLast = false;
    }
    void sgr() {
        QByteArray s;
        const unsigned count = unsafe ? 1 + pick(30) : 1 + pick(5);
        for (unsigned i = 0; i < count; ++i) {
            QByteArray attribute;
            switch (pick(5)) {
            case 0: attribute = "38;5;" + QByteArray::number(pick(256)); break;
            case 1: attribute = "48;2;" + QByteArray::number(pick(256)) + ';' + QByteArray::number(pick(256)) + ';' + QByteArray::number(pick(256)); break;
            case 2: attribute = "4:" + QByteArray::number(pick(4)); break;
            default: attribute = QByteArray::number(pick(110)); break;
            }
            const QByteArray longer = s.isEmpty() ? attribute : s + ';' + attribute;
            if (!unsafe && longer.count(';') + longer.count(':') >= TerminalSequenceGuard::kMaxArguments)
                break;
            s = longer;
        }
        out += "\033[" + s + 'm';
        textLast = false;
    }
    void string() {
        QByteArray body;
        const unsigned length = pick(20) == 0 ? 5000 + pick(5000) : pick(40);
        for (unsigned i = 0; i < length; ++i)
            body += char(0x20 + pick(95));
        if (pick(4) == 0)
            body += "标题";
        if (unsafe && pick(3) == 0) {
            // An escape followed by a control, a byte libvterm ignores or another escape.
            static const QByteArray odd[] = {"\033\n", "\033\xC3\xA9", "\033\033", QByteArray("\033\0\\", 3), "\033x"};
            body.insert(qsizetype(pick(unsigned(body.size()) + 1)), odd[pick(5)]);
        }
        out += (pick(4) == 0 ? QByteArray("\033P") : "\033]" + QByteArray::number(pick(3)) + ';') + body +
               (pick(2) ? QByteArray("\a") : QByteArray("\033\\"));
        textLast = false;
    }
    void token() {
        const qsizetype before = out.size();
        const bool wasOpen = std::exchange(open, false);
        write(wasOpen);
        if (out.size() == before)
            open = wasOpen;
    }
    void write(bool wasOpen) {
        static const char *const words[] = {"plain", "x", "  ", "abc def", "0123456789"};
        static const char *const others[] = {"你好", "😀", "e\xCC\x81", "\xCC\x81", "\xE2\x80\x8B", "✓→┃", "\xE4\xB8\xAD"};
        static const char *const escapes[] = {"\0337", "\0338", "\033M", "\033D", "\033E", "\033(0", "\033(B", "\033=",
                                              "\033>", "\033H", "\033c", "\033#8", "\033[?1049h", "\033[?1049l",
                                              "\033[?7l", "\033[?7h", "\033[4h", "\033[4l", "\033[?6h", "\033[?6l",
                                              "\033[2;5r", "\033[r", "\033[?69h\033[3;9s", "\033[?69l", "\033[3g",
                                              "\033[1;2'z", "\033 F"};
        static const char controls[] = "\r\n\b\t\a\x0e\x0f\x00\x7f\x18";
        switch (pick(14)) {
        case 0:
        case 1:
        case 2: {
            // Digits going on with an open sequence would make numbers libvterm overflows on.
            const QByteArray word = words[pick(wasOpen && !unsafe ? 4 : 5)];
            out += word;
            textLast = !wasOpen;
            // Digits and blanks go on with an open sequence.
            open = wasOpen && std::all_of(word.begin(), word.end(), [](char c) { return c < 0x40; });
            return;
        }
        case 3: out += others[pick(7)]; textLast = false; return;
        case 4: out += char(controls[pick(sizeof controls - 1)]); open = wasOpen; return;
        case 5:
        case 6: csi(); return;
        case 7: sgr(); return;
        case 8: {
            const char *escape = escapes[pick(sizeof escapes / sizeof *escapes)];
            // libvterm maps line drawing characters by runs of text as its reads cut them.
            if (unsafe || std::strcmp(escape, "\033(0") != 0)
                out += escape;
            textLast = false;
            return;
        }
        case 9: if (pick(4) == 0) string(); return;
        case 10: out += "\r\n"; open = wasOpen; return;
        case 11:
            if (unsafe)
                out += QByteArray("\xC2") + char(0x80 + pick(32)); // a control of the upper range
            return;
        case 12:
            if (unsafe)
                out += pick(2) ? QByteArray("\033[") + QByteArray::number(pick(40)) + 'b' : QByteArray("\xCC\x81\033[9b");
            return;
        default: out += "\033["; textLast = false; open = true; return; // cut short by what follows
        }
    }
};

// Random output heavy in sequences, written in random pieces: the emulator shows what libvterm
// alone shows for the whole of it, where libvterm alone takes it; where it does not, the emulator
// still never ends or freezes, and keeps its cursor on the screen.
TEST(TerminalSequencesTest, RandomOutputInRandomPiecesShowsWhatLibvtermAloneShows) {
    QElapsedTimer clock;
    clock.start();
    std::mt19937 seeds(20261231);
    for (int round = 0; round < 150; ++round) {
        const bool unsafe = round % 3 == 2;
        const int rows = 2 + int(seeds() % 12), columns = 2 + int(seeds() % 40);
        SequencesFuzz fuzz{std::mt19937(seeds()), unsafe, {}};
        const int tokens = 200 + int(fuzz.pick(600));
        fuzz.out = "start\r\n";
        for (int i = 0; i < tokens; ++i)
            fuzz.token();
        const QByteArray &bytes = fuzz.out;
        SCOPED_TRACE(QStringLiteral("round %1, %2x%3%4").arg(round).arg(columns).arg(rows).arg(unsafe ? ", unsafe" : "").toStdString());
        TerminalEmulator t(rows, columns, 50);
        t.setDirectCellsEnabled(round % 2 == 0);
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype end = std::min<qsizetype>(bytes.size(), at + 1 + fuzz.pick(fuzz.pick(4) == 0 ? 2000 : 12));
            // libvterm 0.1.4 puts a mark of no width that comes in a later read than its glyph at
            // the row's end on the next row: no cut there when comparing.
            while (!unsafe && end < bytes.size() && sequencesInZeroWidthMark(bytes, end))
                ++end;
            t.writeUtf8(bytes.constData() + at, end - at);
            at = end;
            if (unsafe && fuzz.pick(40) == 0) // a saved cursor may then lie beyond the edge
                t.resize(2 + int(fuzz.pick(40)), 2 + int(fuzz.pick(12)));
        }
        const QPoint cursor = t.cursor();
        EXPECT_TRUE(cursor.x() >= 0 && cursor.x() <= t.columns() && cursor.y() >= 0 && cursor.y() < t.rows());
        if (unsafe)
            continue;
        LibvtermAlone reference(rows, columns);
        reference.write(bytes);
        const QStringList expected = reference.screen(), got = sequencesScreen(t);
        ASSERT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << bytes.toPercentEncoding().toStdString();
    }
    RecordProperty("milliseconds", int(clock.elapsed()));
}

} // namespace
} // namespace zorv
