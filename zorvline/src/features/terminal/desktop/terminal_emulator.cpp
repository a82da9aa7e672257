#include "features/terminal/desktop/terminal_emulator.h"
#include "moc_terminal_emulator.cpp"

#include "features/terminal/desktop/terminal_sequence_guard.h"
#include "zorvline_shared/lazy_library.h"

#include <QHash>
#include <QStringList>

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace zorv {
namespace {

// libvterm is opened with the first terminal (zorvline/deps/terminal.cmake checks the soname).
#define ZORV_TERMINAL_VTERM_FUNCTIONS(F) \
    F(vterm_free) F(vterm_get_size) F(vterm_input_write) \
    F(vterm_keyboard_end_paste) F(vterm_keyboard_key) F(vterm_keyboard_start_paste) \
    F(vterm_keyboard_unichar) F(vterm_new) F(vterm_obtain_screen) \
    F(vterm_obtain_state) F(vterm_output_set_callback) F(vterm_screen_enable_altscreen) \
    F(vterm_screen_flush_damage) F(vterm_screen_get_cell) F(vterm_screen_reset) \
    F(vterm_screen_set_callbacks) F(vterm_screen_set_damage_merge) F(vterm_set_size) \
    F(vterm_set_utf8) F(vterm_state_get_cursorpos) F(vterm_state_get_lineinfo) \
    F(vterm_state_get_penattr)
ZORV_LAZY_FUNCTIONS(TerminalVtermFunctions, ZORV_TERMINAL_VTERM_FUNCTIONS)
const TerminalVtermFunctions &terminalVterm() {
    static LazyLibrary library("libvterm.so.0");
    static const TerminalVtermFunctions functions(library);
    return functions;
}

// libvterm writes a wide character's right half past the edge of a one-column screen,
// and a one-row screen scrolls without handing its lines to the scroll-back.
constexpr int kMinColumns = 2;
constexpr int kMinRows = 2;

quint32 packColor(const VTermColor &c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c))
        return 0;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return kTerminalIndexedColor | c.indexed.idx;
    return kTerminalRgbColor | (quint32(c.rgb.red) << 16) | (quint32(c.rgb.green) << 8) | c.rgb.blue;
}

VTermColor unpackColor(quint32 packed, bool background) {
    VTermColor c;
    if ((packed & 0xFF000000u) == kTerminalIndexedColor) {
        vterm_color_indexed(&c, quint8(packed & 0xFF));
    } else if ((packed & 0xFF000000u) == kTerminalRgbColor) {
        vterm_color_rgb(&c, quint8(packed >> 16), quint8(packed >> 8), quint8(packed));
    } else {
        vterm_color_rgb(&c, 0, 0, 0);
        c.type |= background ? VTERM_COLOR_DEFAULT_BG : VTERM_COLOR_DEFAULT_FG;
    }
    return c;
}

TerminalCell toCell(const VTermScreenCell &v) {
    TerminalCell c;
    if (v.chars[0] == 0xFFFFFFFFu) {
        c.flags = TerminalCell::wideTail;
        c.width = 0;
    } else {
        c.ch = v.chars[0];
        c.combining = v.chars[0] ? v.chars[1] : 0;
        c.width = quint8(std::max(1, int(v.width)));
    }
    c.fg = packColor(v.fg, false);
    c.bg = packColor(v.bg, true);
    if (v.attrs.bold)
        c.flags |= TerminalCell::bold;
    if (v.attrs.italic)
        c.flags |= TerminalCell::italic;
    if (v.attrs.underline)
        c.flags |= TerminalCell::underline;
    if (v.attrs.reverse)
        c.flags |= TerminalCell::reverse;
    if (v.attrs.strike)
        c.flags |= TerminalCell::strike;
    return c;
}

// libvterm leaves whatever the cell held before in a wide character's right half: it takes
// the character's own colours and attributes, so both halves paint alike.
void matchWideTails(TerminalCell *cells, qsizetype count) {
    for (qsizetype i = 1; i < count; ++i)
        if (cells[i].flags & TerminalCell::wideTail) {
            cells[i].fg = cells[i - 1].fg;
            cells[i].bg = cells[i - 1].bg;
            cells[i].flags = quint8(cells[i - 1].flags | TerminalCell::wideTail);
        }
}

void fromCell(const TerminalCell &c, VTermScreenCell &v) {
    v = VTermScreenCell{};
    if (c.flags & TerminalCell::wideTail) {
        v.chars[0] = 0xFFFFFFFFu;
    } else {
        v.chars[0] = c.ch;
        v.chars[1] = c.combining;
    }
    v.width = char(std::max<int>(1, c.width));
    v.fg = unpackColor(c.fg, false);
    v.bg = unpackColor(c.bg, true);
    v.attrs.bold = (c.flags & TerminalCell::bold) ? 1 : 0;
    v.attrs.italic = (c.flags & TerminalCell::italic) ? 1 : 0;
    v.attrs.underline = (c.flags & TerminalCell::underline) ? 1 : 0;
    v.attrs.reverse = (c.flags & TerminalCell::reverse) ? 1 : 0;
    v.attrs.strike = (c.flags & TerminalCell::strike) ? 1 : 0;
}

VTermModifier toModifier(Qt::KeyboardModifiers m) {
    int mod = VTERM_MOD_NONE;
    if (m & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (m & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (m & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

VTermKey toKey(int key) {
    switch (key) {
    case Qt::Key_Return: return VTERM_KEY_ENTER;
    case Qt::Key_Enter: return VTERM_KEY_ENTER;
    case Qt::Key_Tab: return VTERM_KEY_TAB;
    case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION_0 + 1 + (key - Qt::Key_F1));
    return VTERM_KEY_NONE;
}

// Follows the escape sequences of the output libvterm reads, across writes, to tell when the
// output after a line feed may be put into cells without it: outside any sequence, with no
// scroll region and no mode set that changes how text is put on the screen.
class TerminalOutputScanner {
public:
    bool atGround() const { return _state == State::ground; }
    bool regionSet() const { return _regionSet; }
    // Whether a mode that changes how text is put on the screen (character sets, insert, no
    // wrapping, origin, margins, tab stops and the like) may be set.
    bool textModesChanged() const { return _textModesChanged; }

    void scan(const char *bytes, qsizetype size) {
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            // libvterm 0.1.4 is given the controls of the upper range as the escapes they stand
            // for: they are followed as those.
            if (std::exchange(_afterC2, false)) {
                if (b >= 0x80 && b <= 0x9F) {
                    step(0x1B);
                    step(b - 0x40);
                    continue;
                }
                step(0xC2);
            }
            if (b == 0xC2)
                _afterC2 = true;
            else
                step(b);
        }
    }

private:
    // One byte, read as libvterm 0.1.4 reads it (as the sequence guard does).
    void step(unsigned char b) {
        if (b == 0x18 || b == 0x1A) {
            _state = State::ground; // ends any sequence
            return;
        }
        switch (_state) {
        case State::ground:
            if (b == 0x1B)
                _state = State::escape;
            else if (b == 0x0E)
                _textModesChanged = true; // the second character set
            break;
        case State::escape:
        case State::escapeIntermediate:
            if (b < 0x20 || b >= 0x7F) {
                if (b == 0x1B)
                    _state = State::escape; // starts again
                break; // a control acts inside; the rest libvterm ignores
            }
            // A sequence, or a string, starts whatever intermediates came before.
            if (b == '[') {
                startCsi();
            } else if (b == ']' || b == 'P') {
                _state = State::string;
            } else if (b <= 0x2F) {
                // A character set choice and the like: ESC, intermediates, final.
                if (_state == State::escape)
                    _escapeIntermediate = char(b);
                _state = State::escapeIntermediate;
            } else if (_state == State::escapeIntermediate) {
                if (_escapeIntermediate != '(' || b != 'B') // only ASCII as the first set keeps text as it is
                    _textModesChanged = true;
                _state = State::ground;
            } else {
                if (b == 'c')
                    _regionSet = _textModesChanged = false;
                else if (b == 'H')
                    _textModesChanged = true; // a tab stop set
                _state = State::ground;
            }
            break;
        case State::csi:
            if (b >= 0x40 && b <= 0x7E) {
                if (!_private && !_intermediate && b == 'r')
                    _regionSet = !_params.isEmpty();
                if ((b == 'h' || b == 'l') && !_intermediate && !modesKeepText())
                    _textModesChanged = true;
                if (b == 'g' || (b == 'W' && !_intermediate))
                    _textModesChanged = true; // tab stops cleared or set
                _state = State::ground;
            } else if (b >= 0x3C && b <= 0x3F) {
                _private = true;
                if (!_marker)
                    _marker = char(b);
            } else if (b >= 0x20 && b <= 0x2F) {
                _intermediate = true;
            } else if (b >= 0x30 && b <= 0x3B) {
                if (_params.size() < 64)
                    _params.append(char(b));
            } else if (b == 0x1B) {
                _state = State::escape;
            } else if (b >= 0x80) {
                _state = State::ground; // the sequence is dropped
            }
            break;
        case State::string:
            if (b == 0x07)
                _state = State::ground;
            else if (b == 0x1B)
                _state = State::stringEscape;
            break;
        case State::stringEscape:
            if (b == '\\') {
                _state = State::ground;
            } else if (b == 0x07) {
                _state = State::ground;
            } else if (b == 0x1B) {
                _state = State::escape; // the string is given up
            } else if (b >= 0x20 && b < 0x7F) {
                _state = State::escape; // given up: the byte goes on as an escape
                step(b);
            }
            break;
        }
    }

    // Private modes that leave how text is put down alone: cursor keys, blinking and showing,
    // the other screen, mouse reports, focus, the meta key and bracketed paste.
    bool modesKeepText() const {
        if (_marker != '?')
            return false;
        static const int kept[] = {1, 12, 25, 47, 1000, 1002, 1003, 1004, 1005, 1006, 1015, 1034, 1047, 1048, 1049, 2004};
        for (const QByteArray &param : _params.split(';')) {
            bool ok = false;
            const int mode = param.toInt(&ok);
            if (!ok || std::find(std::begin(kept), std::end(kept), mode) == std::end(kept))
                return false;
        }
        return true;
    }

    void startCsi() {
        _state = State::csi;
        _params.clear();
        _private = false;
        _marker = 0;
        _intermediate = false;
    }

    enum class State { ground, escape, escapeIntermediate, csi, string, stringEscape };
    State _state = State::ground;
    QByteArray _params;
    bool _private = false;
    bool _intermediate = false;
    bool _regionSet = false;
    bool _textModesChanged = false;
    bool _afterC2 = false;
    char _marker = 0;
    char _escapeIntermediate = 0;
};

// The attributes of libvterm's pen that cells keep, packed as cells pack them.
struct TerminalPen {
    quint32 fg = 0, bg = 0;
    quint8 flags = 0;
    bool isDefault() const { return fg == 0 && bg == 0 && flags == 0; }
};

// Applies the parameters of a colour sequence as libvterm does; false for one this reader does
// not know (which libvterm is then left to read).
bool applyTerminalSgr(const char *params, qsizetype size, TerminalPen &pen) {
    int values[16];
    int count = 0;
    int value = -1; // -1: missing
    for (qsizetype i = 0; i <= size; ++i) {
        if (i == size || params[i] == ';') {
            if (count == 16)
                return false;
            values[count++] = value;
            value = -1;
        } else if (params[i] >= '0' && params[i] <= '9') {
            value = (value < 0 ? 0 : value * 10) + (params[i] - '0');
            if (value > 255)
                return false;
        } else {
            return false;
        }
    }
    const auto colour = [&](int &i, quint32 &out) {
        if (i + 1 < count && values[i + 1] == 5 && i + 2 < count && values[i + 2] >= 0) {
            out = kTerminalIndexedColor | quint32(values[i + 2]);
            i += 2;
            return true;
        }
        if (i + 1 < count && values[i + 1] == 2 && i + 4 < count && values[i + 2] >= 0 && values[i + 3] >= 0 &&
            values[i + 4] >= 0) {
            out = kTerminalRgbColor | quint32(values[i + 2]) << 16 | quint32(values[i + 3]) << 8 | quint32(values[i + 4]);
            i += 4;
            return true;
        }
        return false;
    };
    for (int i = 0; i < count; ++i) {
        const int v = values[i];
        if (v <= 0) {
            pen = TerminalPen{};
        } else if (v == 1) {
            pen.flags |= TerminalCell::bold;
        } else if (v == 3) {
            pen.flags |= TerminalCell::italic;
        } else if (v == 4) {
            pen.flags |= TerminalCell::underline;
        } else if (v == 7) {
            pen.flags |= TerminalCell::reverse;
        } else if (v == 9) {
            pen.flags |= TerminalCell::strike;
        } else if (v == 22) {
            pen.flags &= quint8(~TerminalCell::bold);
        } else if (v == 23) {
            pen.flags &= quint8(~TerminalCell::italic);
        } else if (v == 24) {
            pen.flags &= quint8(~TerminalCell::underline);
        } else if (v == 27) {
            pen.flags &= quint8(~TerminalCell::reverse);
        } else if (v == 29) {
            pen.flags &= quint8(~TerminalCell::strike);
        } else if (v >= 30 && v <= 37) {
            pen.fg = kTerminalIndexedColor | quint32(v - 30);
        } else if (v == 39) {
            pen.fg = 0;
        } else if (v >= 40 && v <= 47) {
            pen.bg = kTerminalIndexedColor | quint32(v - 40);
        } else if (v == 49) {
            pen.bg = 0;
        } else if (v >= 90 && v <= 97) {
            pen.fg = kTerminalIndexedColor | quint32(v - 90 + 8);
        } else if (v >= 100 && v <= 107) {
            pen.bg = kTerminalIndexedColor | quint32(v - 100 + 8);
        } else if (v == 38) {
            if (!colour(i, pen.fg))
                return false;
        } else if (v == 48) {
            if (!colour(i, pen.bg))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The code point of a well-formed UTF-8 sequence at `at` and its length; 0 for anything else
// (malformed, a surrogate, a control of the upper range).
int decodeTerminalUtf8(const char *bytes, qsizetype size, qsizetype at, char32_t &out) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char b = byte(at + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp <= 0x9F)
        return 0;
    out = cp;
    return length;
}

// Whether the bytes from `at` to the end start a UTF-8 sequence that the next write may finish.
bool unfinishedTerminalUtf8(const char *bytes, qsizetype size, qsizetype at) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (!length || size - at >= length)
        return false;
    for (qsizetype k = at + 1; k < size; ++k)
        if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80)
            return false;
    return true;
}

void appendTerminalUtf8(QByteArray &out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// The colour sequence that sets libvterm's pen to `pen` from any other.
void appendTerminalPen(QByteArray &out, quint32 fg, quint32 bg, quint8 flags) {
    out += "\033[0";
    if (flags & TerminalCell::bold)
        out += ";1";
    if (flags & TerminalCell::italic)
        out += ";3";
    if (flags & TerminalCell::underline)
        out += ";4";
    if (flags & TerminalCell::reverse)
        out += ";7";
    if (flags & TerminalCell::strike)
        out += ";9";
    const auto colour = [&out](quint32 packed, bool background) {
        if ((packed & 0xFF000000u) == kTerminalIndexedColor) {
            out += background ? ";48;5;" : ";38;5;";
            out += QByteArray::number(packed & 0xFF);
        } else if ((packed & 0xFF000000u) == kTerminalRgbColor) {
            out += background ? ";48;2;" : ";38;2;";
            out += QByteArray::number((packed >> 16) & 0xFF) + ';' + QByteArray::number((packed >> 8) & 0xFF) + ';' +
                   QByteArray::number(packed & 0xFF);
        }
    };
    colour(fg, false);
    colour(bg, true);
    out += 'm';
}

} // namespace

struct TerminalEmulator::Private {
    TerminalEmulator *q;
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    VTermState *state = nullptr;
    std::deque<std::vector<TerminalCell>> scrollback;
    VTermScreenCallbacks callbacks{};
    TerminalOutputScanner scanner;
    // Between everything fed and libvterm.
    TerminalSequenceGuard guard{[this](char32_t c) { return characterWidth(c); },
                                [this](QByteArray &pending) { return roomOnCursorRow(pending); }};
    QByteArray guarded;
    std::vector<qsizetype> restores; // of the cursor, in what the guard gave libvterm
    bool discardPushes = false; // lines libvterm scrolls away that are in the scroll-back already
    bool directEnabled = true;

    // Revisions of what the rows show: new for a row libvterm damages or the direct writing
    // changes, kept by a whole row libvterm moves. Scroll-back lines share one, new whenever a
    // line comes back from the scroll-back (the same id may then be written again).
    quint64 nextRevision = 1;
    std::vector<quint64> rowRevisions; // libvterm's rows
    std::deque<quint64> freshRevisions; // the rows made without libvterm
    quint64 scrollbackRevision = 0;
    quint64 revise() { return nextRevision++; }
    void reviseRows(int from, int to) {
        for (int r = std::max(0, from); r < std::min(to, int(rowRevisions.size())); ++r)
            rowRevisions[size_t(r)] = revise();
    }
    void reviseAll() {
        int rows = 0, cols = 0;
        terminalVterm().vterm_get_size(vt, &rows, &cols);
        rowRevisions.resize(size_t(rows));
        reviseRows(0, rows);
        scrollbackRevision = revise();
    }

    // Output of printable text, colours and CR LF after a line feed at the bottom of the screen
    // is put into cells here rather than by libvterm, which moves its whole screen for every line
    // that scrolls. The rows made since are kept here; libvterm's screen, `scrolled` lines behind,
    // is brought up to date only when it has to read output itself or change size.
    struct Direct {
        bool active = false;
        int rows = 0, columns = 0;
        int scrolled = 0; // up to `rows`
        // The screen's lowest rows, made here, the cursor's last; above them libvterm's rows.
        std::deque<std::vector<TerminalCell>> fresh;
        int column = 0;
        bool atEdge = false; // the last column written: the next character wraps
        TerminalPen pen;
        // A character or sequence the last write ended inside, or a CR before its LF (kept for
        // libvterm as well).
        QByteArray carry;
    } direct;

    // How many cells libvterm gives a character, asked of a small screen of its own once each.
    VTerm *widthProbe = nullptr;
    std::vector<qint8> basicWidths; // by code point, -1: not asked yet
    QHash<char32_t, int> widths;    // beyond the basic plane

    ~Private() {
        if (widthProbe)
            terminalVterm().vterm_free(widthProbe);
    }
    int characterWidth(char32_t c);
    int probeWidth(char32_t c);
    TerminalPen currentPen() const;
    bool rowBlank(int row, int cols) const;
    void readRow(int row, int cols, std::vector<TerminalCell> &out, bool trim) const;
    std::vector<TerminalCell> makeRoom(bool &keep);
    std::vector<TerminalCell> keepLine(std::vector<TerminalCell> &&line);

    void input(const char *bytes, qsizetype size);
    qsizetype feedToLibvterm(const char *bytes, qsizetype at, qsizetype size);
    void feedControlsAsEscapes(const char *bytes, qsizetype size);
    bool startDirect();
    qsizetype writeDirect(const char *bytes, qsizetype at, qsizetype size);
    void newDirectRow();
    void settle();
    void feed(const char *bytes, qsizetype size);
    // Right after a restore libvterm has read, the guard is not asked.
    void keepCursorOnScreen(bool throughGuard = true);
    void dropScrollRegion();
    int roomOnCursorRow(QByteArray &pending);
    void writeGuarded(QByteArray &out);

    static int pushLine(int cols, const VTermScreenCell *cells, void *user) {
        auto *d = static_cast<Private *>(user);
        if (d->discardPushes)
            return 1;
        bool keep = false;
        std::vector<TerminalCell> line = d->makeRoom(keep);
        if (keep) {
            int used = cols;
            while (used > 0 && cells[used - 1].chars[0] == 0 && VTERM_COLOR_IS_DEFAULT_BG(&cells[used - 1].bg) &&
                   !cells[used - 1].attrs.reverse)
                --used;
            line.reserve(size_t(used));
            for (int i = 0; i < used; ++i)
                line.push_back(toCell(cells[i]));
            matchWideTails(line.data(), qsizetype(line.size()));
            d->scrollback.push_back(std::move(line));
        }
        return 1;
    }
    static int damage(VTermRect rect, void *user) {
        // libvterm 0.1.4 merges an erase of the rows above the cursor that holds no row with the
        // erase on the cursor's row into a rectangle without rows: it still names that row.
        static_cast<Private *>(user)->reviseRows(rect.start_row, std::max(rect.end_row, rect.start_row + 1));
        return 1;
    }
    static int moveRect(VTermRect dest, VTermRect src, void *user) {
        auto *d = static_cast<Private *>(user);
        int rows = 0, cols = 0;
        terminalVterm().vterm_get_size(d->vt, &rows, &cols);
        const int count = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
        const bool wholeRows = dest.start_col == 0 && src.start_col == 0 && dest.end_col >= cols && src.end_col >= cols;
        if (wholeRows && src.start_row >= 0 && dest.start_row >= 0 && src.start_row + count <= int(d->rowRevisions.size()) &&
            dest.start_row + count <= int(d->rowRevisions.size())) {
            const std::vector<quint64> moved(d->rowRevisions.begin() + src.start_row,
                                             d->rowRevisions.begin() + src.start_row + count);
            std::copy(moved.begin(), moved.end(), d->rowRevisions.begin() + dest.start_row);
        } else {
            d->reviseRows(dest.start_row, dest.end_row);
        }
        return 1;
    }
    static int popLine(int cols, VTermScreenCell *cells, void *user) {
        auto *d = static_cast<Private *>(user);
        if (d->scrollback.empty())
            return 0;
        d->scrollbackRevision = d->revise();
        const std::vector<TerminalCell> line = std::move(d->scrollback.back());
        d->scrollback.pop_back();
        const TerminalCell blank;
        for (int i = 0; i < cols; ++i)
            fromCell(i < int(line.size()) ? line[size_t(i)] : blank, cells[i]);
        // A wide character whose right half falls beyond the edge would make libvterm write past
        // its screen buffer: it comes back blank, in its colours.
        if (cols > 0 && cols <= int(line.size())) {
            const TerminalCell &last = line[size_t(cols - 1)];
            if (!(last.flags & TerminalCell::wideTail) && last.width > 1) {
                TerminalCell cut = blank;
                cut.fg = last.fg;
                cut.bg = last.bg;
                fromCell(cut, cells[cols - 1]);
            }
        }
        return 1;
    }
    static int setTermProp(VTermProp prop, VTermValue *val, void *user) {
        auto *d = static_cast<Private *>(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: d->q->_cursorVisible = val->boolean; break;
        case VTERM_PROP_ALTSCREEN:
            d->q->_altScreen = val->boolean;
            d->reviseAll();
            break;
        case VTERM_PROP_TITLE: d->q->_title = QString::fromUtf8(val->string ? val->string : ""); break;
        default: break;
        }
        return 1;
    }
    static int ringBell(void *user) {
        Q_EMIT static_cast<Private *>(user)->q->bell();
        return 1;
    }
    static void output(const char *s, size_t len, void *user) {
        auto *d = static_cast<Private *>(user);
        if (d->q->onOutput)
            d->q->onOutput(QByteArray(s, qsizetype(len)));
    }
};

std::vector<TerminalCell> TerminalEmulator::Private::makeRoom(bool &keep) {
    // At the cap the oldest line goes, and its storage takes the new one.
    const int cap = q->_maxScrollback;
    keep = cap > 0;
    std::vector<TerminalCell> line;
    if (!keep) {
        ++q->_dropped;
    } else if (int(scrollback.size()) >= cap) {
        line = std::move(scrollback.front());
        line.clear();
        scrollback.pop_front();
        ++q->_dropped;
    }
    return line;
}

std::vector<TerminalCell> TerminalEmulator::Private::keepLine(std::vector<TerminalCell> &&line) {
    // The storage of a line dropped for it (or its own, when nothing is kept), for the next one.
    bool keep = false;
    std::vector<TerminalCell> spare = makeRoom(keep);
    if (keep)
        scrollback.push_back(std::move(line));
    else
        spare = std::move(line);
    spare.clear();
    return spare;
}

int TerminalEmulator::Private::characterWidth(char32_t c) {
    if (c < 0x80)
        return 1;
    if (c < 0x10000) {
        if (basicWidths.empty())
            basicWidths.assign(0x10000, -1);
        if (basicWidths[c] >= 0)
            return basicWidths[c];
        return basicWidths[c] = qint8(probeWidth(c));
    }
    if (const auto it = widths.constFind(c); it != widths.constEnd())
        return *it;
    const int width = probeWidth(c);
    if (widths.size() > 65536)
        widths.clear();
    widths.insert(c, width);
    return width;
}

int TerminalEmulator::Private::probeWidth(char32_t c) {
    if (!widthProbe) {
        widthProbe = terminalVterm().vterm_new(2, 8);
        terminalVterm().vterm_set_utf8(widthProbe, 1);
        terminalVterm().vterm_screen_reset(terminalVterm().vterm_obtain_screen(widthProbe), 1);
    }
    // The row wiped first: a wide character left there before would make the cell read wide.
    const QByteArray text = "\033[H\033[2K" + QString::fromUcs4(&c, 1).toUtf8();
    terminalVterm().vterm_input_write(widthProbe, text.constData(), size_t(text.size()));
    VTermPos pos;
    terminalVterm().vterm_state_get_cursorpos(terminalVterm().vterm_obtain_state(widthProbe), &pos);
    VTermScreenCell cell;
    terminalVterm().vterm_screen_get_cell(terminalVterm().vterm_obtain_screen(widthProbe), VTermPos{0, 0}, &cell);
    // Only a character that stands alone in its cells: 1 or 2 wide; 0 for the rest.
    const int width = (pos.row == 0 && cell.chars[0] == c && cell.chars[1] == 0 && cell.width == pos.col &&
                       (pos.col == 1 || pos.col == 2))
                          ? pos.col
                          : 0;
    return width;
}

TerminalPen TerminalEmulator::Private::currentPen() const {
    TerminalPen pen;
    VTermValue v;
    const auto flag = [&](VTermAttr attr, quint8 bit) {
        if (terminalVterm().vterm_state_get_penattr(state, attr, &v) && (attr == VTERM_ATTR_UNDERLINE ? v.number != 0 : v.boolean))
            pen.flags |= bit;
    };
    flag(VTERM_ATTR_BOLD, TerminalCell::bold);
    flag(VTERM_ATTR_ITALIC, TerminalCell::italic);
    flag(VTERM_ATTR_UNDERLINE, TerminalCell::underline);
    flag(VTERM_ATTR_REVERSE, TerminalCell::reverse);
    flag(VTERM_ATTR_STRIKE, TerminalCell::strike);
    if (terminalVterm().vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v))
        pen.fg = packColor(v.color, false);
    if (terminalVterm().vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v))
        pen.bg = packColor(v.color, true);
    return pen;
}

bool TerminalEmulator::Private::rowBlank(int row, int cols) const {
    VTermScreenCell cell;
    for (int col = 0; col < cols; ++col) {
        terminalVterm().vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
        const TerminalCell c = toCell(cell);
        if (c.ch != 0 || c.fg != 0 || c.bg != 0 || c.flags != 0)
            return false;
    }
    return true;
}

void TerminalEmulator::Private::readRow(int row, int cols, std::vector<TerminalCell> &out, bool trim) const {
    // Trimmed as libvterm hands a line to the scroll-back: without the blanks of the default ground
    // at its end.
    out.resize(size_t(cols));
    VTermScreenCell cell;
    for (int col = 0; col < cols; ++col) {
        terminalVterm().vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
        out[size_t(col)] = toCell(cell);
    }
    matchWideTails(out.data(), qsizetype(out.size()));
    if (!trim)
        return;
    size_t used = out.size();
    while (used > 0 && out[used - 1].ch == 0 && !(out[used - 1].flags & (TerminalCell::wideTail | TerminalCell::reverse)) &&
           out[used - 1].bg == 0)
        --used;
    out.resize(used);
}

void TerminalEmulator::Private::input(const char *bytes, qsizetype size) {
    QByteArray joined;
    if (!direct.carry.isEmpty()) {
        joined = direct.carry + QByteArray::fromRawData(bytes, size);
        direct.carry.clear();
        bytes = joined.constData();
        size = joined.size();
    }
    qsizetype at = 0;
    while (at < size)
        at = direct.active ? writeDirect(bytes, at, size) : feedToLibvterm(bytes, at, size);
}

qsizetype TerminalEmulator::Private::feedToLibvterm(const char *bytes, qsizetype at, qsizetype size) {
    // Line by line, so cells may be made here again after any line feed. A lead byte at the end
    // may start a control of the upper range: it waits for the next write.
    const qsizetype stop = static_cast<unsigned char>(bytes[size - 1]) == 0xC2 ? size - 1 : size;
    while (at < stop) {
        const char *next = static_cast<const char *>(std::memchr(bytes + at, '\n', size_t(stop - at)));
        const qsizetype end = next ? (next - bytes) + 1 : stop;
        scanner.scan(bytes + at, end - at);
        feedControlsAsEscapes(bytes + at, end - at);
        at = end;
        if (next && startDirect())
            return at;
    }
    if (stop < size)
        direct.carry = QByteArray(1, bytes[size - 1]);
    return size;
}

void TerminalEmulator::Private::feedControlsAsEscapes(const char *bytes, qsizetype size) {
    // libvterm 0.1.4 reads U+0080 to U+009F as the controls of the upper range and loses the
    // cursor on some (a NEL at the right edge leaves it at column -1, where the next erase writes
    // outside its screen): they go to it as the escape sequences they stand for.
    qsizetype at = 0;
    while (at < size) {
        const char *lead = static_cast<const char *>(std::memchr(bytes + at, 0xC2, size_t(size - at)));
        if (!lead) {
            feed(bytes + at, size - at);
            return;
        }
        const qsizetype i = lead - bytes;
        const unsigned char next = i + 1 < size ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (next >= 0x80 && next <= 0x9F) {
            feed(bytes + at, i - at);
            const char escape[2] = {0x1B, char(next - 0x40)};
            feed(escape, 2);
            at = i + 2;
        } else {
            feed(bytes + at, i + 1 - at);
            at = i + 1;
        }
    }
}

bool TerminalEmulator::Private::startDirect() {
    // After a line feed at the bottom of the screen, with a blank row, outside any sequence and
    // with a pen cells can hold.
    if (!directEnabled || q->_altScreen || !scanner.atGround() || scanner.regionSet() || scanner.textModesChanged())
        return false;
    int rows = 0, cols = 0;
    terminalVterm().vterm_get_size(vt, &rows, &cols);
    VTermPos pos;
    terminalVterm().vterm_state_get_cursorpos(state, &pos);
    if (pos.row != rows - 1 || pos.col != 0)
        return false;
    VTermValue v;
    if ((terminalVterm().vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v) && v.boolean) ||
        (terminalVterm().vterm_state_get_penattr(state, VTERM_ATTR_FONT, &v) && v.number != 0) ||
        (terminalVterm().vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v) && v.number > 1))
        return false;
    if (!rowBlank(rows - 1, cols))
        return false;
    direct.active = true;
    direct.rows = rows;
    direct.columns = cols;
    direct.scrolled = 0;
    while (direct.fresh.size() > 1)
        direct.fresh.pop_front();
    if (direct.fresh.empty())
        direct.fresh.emplace_back();
    terminalVterm().vterm_screen_flush_damage(screen);
    freshRevisions.assign(1, revise());
    direct.fresh.back().clear();
    direct.fresh.back().reserve(size_t(cols));
    direct.column = 0;
    direct.atEdge = false;
    direct.pen = currentPen();
    return true;
}

void TerminalEmulator::Private::newDirectRow() {
    // A line feed on the bottom row: the top row goes to the scroll-back and a blank one comes in.
    Direct &w = direct;
    std::vector<TerminalCell> spare;
    if (int(w.fresh.size()) < w.rows) {
        // libvterm still holds the top row, as many rows down as lines scrolled since.
        std::vector<TerminalCell> top;
        readRow(w.scrolled, w.columns, top, true);
        spare = keepLine(std::move(top));
    } else {
        spare = keepLine(std::move(w.fresh.front()));
        w.fresh.pop_front();
        freshRevisions.pop_front();
    }
    if (w.scrolled < w.rows)
        ++w.scrolled;
    spare.reserve(size_t(w.columns));
    w.fresh.push_back(std::move(spare));
    freshRevisions.back() = revise(); // the row left, as it was written
    freshRevisions.push_back(revise());
    w.column = 0;
    w.atEdge = false;
}

qsizetype TerminalEmulator::Private::writeDirect(const char *bytes, qsizetype at, qsizetype size) {
    // Printable characters of one or two cells, colour sequences, an erase of the empty rest of
    // the row and CR LF, as libvterm puts them down; rows are wiped (at a wrap and at a line feed)
    // only with the default pen, as libvterm wipes them with the pen's ground. Anything else is
    // libvterm's, from the byte it starts at.
    Direct &w = direct;
    const int cols = w.columns;
    std::vector<TerminalCell> *row = &w.fresh.back();
    qsizetype i = at;
    const auto carry = [&] {
        w.carry = QByteArray(bytes + i, size - i);
        return size;
    };
    const auto printable = [](char b) { return b >= 0x20 && b < 0x7F; };
    // The last glyph written and what was there before it: a mark of no width right after it
    // joins it only when libvterm reads both in one go.
    struct Glyph {
        qsizetype at = -1, end = -1;
        size_t cells = 0;
        int column = 0;
        bool atEdge = false;
    } glyph;
    while (i < size) {
        if (printable(bytes[i]) && !w.atEdge) {
            // The common case: a run of ASCII up to the row's end, in one go.
            const qsizetype room = std::min<qsizetype>(cols - w.column, size - i);
            qsizetype run = 1;
            while (run < room && printable(bytes[i + run]))
                ++run;
            const size_t from = row->size();
            row->resize(from + size_t(run));
            TerminalCell *cell = row->data() + from;
            const TerminalPen pen = w.pen;
            for (qsizetype k = 0; k < run; ++k, ++cell) {
                cell->ch = char32_t(bytes[i + k]);
                cell->fg = pen.fg;
                cell->bg = pen.bg;
                cell->flags = pen.flags;
            }
            glyph = Glyph{i + run - 1, i + run, from + size_t(run) - 1, w.column + int(run) - 1, false};
            w.column += int(run);
            if (w.column >= cols) {
                w.column = cols - 1;
                w.atEdge = true;
            }
            i += run;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char32_t c = b;
        int length = 1;
        int width = 1;
        if (b >= 0x20 && b < 0x7F) {
            // at the edge: wraps below
        } else if (b >= 0x80) {
            length = decodeTerminalUtf8(bytes, size, i, c);
            if (!length) {
                if (unfinishedTerminalUtf8(bytes, size, i))
                    return carry();
                break;
            }
            width = characterWidth(c);
            if (width < 1 && glyph.end == i) {
                row->resize(glyph.cells);
                w.column = glyph.column;
                w.atEdge = glyph.atEdge;
                i = glyph.at;
                break;
            }
            if (width < 1 || width > cols)
                break;
        } else if (b == 0x1B) {
            if (i + 1 >= size)
                return carry();
            if (bytes[i + 1] != '[')
                break;
            qsizetype j = i + 2;
            while (j < size && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'))
                ++j;
            if (j >= size) {
                if (j - i < 64)
                    return carry();
                break; // too long to wait for: libvterm's
            }
            if (bytes[j] == 'm') {
                TerminalPen pen = w.pen;
                if (!applyTerminalSgr(bytes + i + 2, j - i - 2, pen))
                    break;
                w.pen = pen;
                i = j + 1;
                continue;
            }
            const bool eraseToEnd = bytes[j] == 'K' && (j == i + 2 || (j == i + 3 && bytes[i + 2] == '0'));
            if (eraseToEnd && !w.atEdge && int(row->size()) <= w.column && w.pen.bg == 0 &&
                !(w.pen.flags & TerminalCell::reverse)) {
                i = j + 1;
                continue;
            }
            break;
        } else if (b == '\r') {
            if (i + 1 >= size)
                return carry();
            if (bytes[i + 1] != '\n' || !w.pen.isDefault())
                break;
            newDirectRow();
            row = &w.fresh.back();
            i += 2;
            continue;
        } else {
            break;
        }
        if (w.atEdge || w.column + width > cols) {
            if (!w.pen.isDefault())
                break;
            newDirectRow();
            row = &w.fresh.back();
        }
        // Cells are written left to right from the row's start: the row ends at the cursor.
        glyph = Glyph{i, i + length, row->size(), w.column, w.atEdge};
        TerminalCell cell;
        cell.ch = c;
        cell.fg = w.pen.fg;
        cell.bg = w.pen.bg;
        cell.flags = w.pen.flags;
        cell.width = quint8(width);
        row->push_back(cell);
        if (width == 2) {
            cell.ch = 0;
            cell.flags = quint8(w.pen.flags | TerminalCell::wideTail);
            cell.width = 0;
            row->push_back(cell);
        }
        if (w.column + width >= cols)
            w.atEdge = true;
        else
            w.column += width;
        i += length;
    }
    freshRevisions.back() = revise();
    if (i < size)
        settle();
    return i;
}

void TerminalEmulator::Private::settle() {
    // libvterm's screen catches up: it scrolls by the lines scrolled here (their rows are in the
    // scroll-back already) and the rows made here are written into it, the cursor's last, which
    // leaves its cursor, wrap state and pen where they were here.
    if (!direct.active)
        return;
    Direct &w = direct;
    w.active = false;
    QByteArray out = "\033[0m";
    if (w.scrolled >= w.rows)
        out += "\033[2J";
    else if (w.scrolled > 0)
        out += "\033[" + QByteArray::number(w.scrolled) + 'S';
    const int firstRow = w.rows - int(w.fresh.size());
    quint32 fg = 0, bg = 0;
    quint8 flags = 0;
    for (int r = 0; r < int(w.fresh.size()); ++r) {
        out += "\033[" + QByteArray::number(firstRow + r + 1) + ";1H";
        for (const TerminalCell &cell : w.fresh[size_t(r)]) {
            if (cell.flags & TerminalCell::wideTail)
                continue;
            if (cell.ch == 0) {
                out += "\033[C";
                continue;
            }
            const quint8 style = quint8(cell.flags & ~TerminalCell::wideTail);
            if (cell.fg != fg || cell.bg != bg || style != flags) {
                fg = cell.fg;
                bg = cell.bg;
                flags = style;
                appendTerminalPen(out, fg, bg, flags);
            }
            appendTerminalUtf8(out, cell.ch);
        }
    }
    appendTerminalPen(out, w.pen.fg, w.pen.bg, w.pen.flags);
    discardPushes = true;
    feed(out.constData(), out.size());
    discardPushes = false;
    terminalVterm().vterm_screen_flush_damage(screen);
    w.scrolled = 0;
    // The carried bytes are libvterm's now (a lead byte of the upper range waits again).
    if (!w.carry.isEmpty()) {
        const QByteArray carried = std::exchange(w.carry, QByteArray());
        feedToLibvterm(carried.constData(), 0, carried.size());
    }
}

void TerminalEmulator::Private::feed(const char *bytes, qsizetype size) {
    guarded.resize(0);
    restores.clear();
    guard.filter(bytes, size, guarded, &restores);
    writeGuarded(guarded);
}

void TerminalEmulator::Private::writeGuarded(QByteArray &out) {
    // After each sequence that puts the cursor back where it was saved, libvterm is outside any
    // sequence: the cursor is brought onto the screen there.
    qsizetype from = 0;
    for (const qsizetype restore : restores) {
        terminalVterm().vterm_input_write(vt, out.constData() + from, size_t(restore - from));
        from = restore;
        keepCursorOnScreen(false);
    }
    if (from < out.size())
        terminalVterm().vterm_input_write(vt, out.constData() + from, size_t(out.size() - from));
    out.resize(0);
    restores.clear();
}

int TerminalEmulator::Private::roomOnCursorRow(QByteArray &pending) {
    writeGuarded(pending);
    int rows = 0, cols = 0;
    terminalVterm().vterm_get_size(vt, &rows, &cols);
    VTermPos pos;
    terminalVterm().vterm_state_get_cursorpos(state, &pos);
    const VTermLineInfo *line = pos.row >= 0 && pos.row < rows ? terminalVterm().vterm_state_get_lineinfo(state, pos.row) : nullptr;
    const int width = line && line->doublewidth ? cols / 2 : cols;
    return std::max(0, width - pos.col);
}

void TerminalEmulator::Private::dropScrollRegion() {
    // libvterm 0.1.4 keeps a scroll region that a smaller screen no longer holds: lines no longer
    // scroll at the bottom and moves of the region's rows run past its buffers. The region goes,
    // as a terminal's does when it changes size, and the cursor stays where it is.
    VTermPos pos;
    terminalVterm().vterm_state_get_cursorpos(state, &pos);
    const QByteArray reset = "\033[r\033[" + QByteArray::number(pos.row + 1) + ';' + QByteArray::number(pos.col + 1) + 'H';
    scanner.scan(reset.constData(), reset.size());
    feed(reset.constData(), reset.size());
}

void TerminalEmulator::Private::keepCursorOnScreen(bool throughGuard) {
    // Shrinking the height can push one line more than the cursor had above it, which leaves
    // the cursor above the screen, and libvterm 0.1.4 puts a cursor saved before the screen got
    // smaller back beyond its edge: the next erase would write outside the buffer.
    int rows = 0, cols = 0;
    terminalVterm().vterm_get_size(vt, &rows, &cols);
    VTermPos pos;
    terminalVterm().vterm_state_get_cursorpos(state, &pos);
    if (pos.row < 0 || pos.col < 0 || pos.row >= rows || pos.col >= cols) {
        const QByteArray home = "\033[" + QByteArray::number(std::clamp(pos.row, 0, rows - 1) + 1) + ';' +
                                QByteArray::number(std::clamp(pos.col, 0, cols - 1) + 1) + 'H';
        if (!throughGuard) {
            terminalVterm().vterm_input_write(vt, home.constData(), size_t(home.size()));
            return;
        }
        // Between writes libvterm may be inside a string, which this ends, as the guard then knows.
        QByteArray out;
        guard.filter(home.constData(), home.size(), out, nullptr);
        terminalVterm().vterm_input_write(vt, out.constData(), size_t(out.size()));
    }
}

TerminalEmulator::TerminalEmulator(int rows, int columns, int maxScrollback, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>()), _maxScrollback(std::max(0, maxScrollback)) {
    d->q = this;
    d->vt = terminalVterm().vterm_new(std::max(kMinRows, rows), std::max(kMinColumns, columns));
    terminalVterm().vterm_set_utf8(d->vt, 1);
    terminalVterm().vterm_output_set_callback(d->vt, &Private::output, d.get());
    d->state = terminalVterm().vterm_obtain_state(d->vt);
    d->screen = terminalVterm().vterm_obtain_screen(d->vt);
    d->callbacks.settermprop = &Private::setTermProp;
    d->callbacks.bell = &Private::ringBell;
    d->callbacks.sb_pushline = &Private::pushLine;
    d->callbacks.sb_popline = &Private::popLine;
    d->callbacks.damage = &Private::damage;
    d->callbacks.moverect = &Private::moveRect;
    terminalVterm().vterm_screen_set_callbacks(d->screen, &d->callbacks, d.get());
    // Damage by row, told before each move of a rectangle, so revisions follow the rows in order.
    terminalVterm().vterm_screen_set_damage_merge(d->screen, VTERM_DAMAGE_ROW);
    terminalVterm().vterm_screen_enable_altscreen(d->screen, 1);
    terminalVterm().vterm_screen_reset(d->screen, 1);
    d->reviseAll();
}

TerminalEmulator::~TerminalEmulator() {
    terminalVterm().vterm_free(d->vt);
}

void TerminalEmulator::write(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    writeUtf8(bytes.constData(), bytes.size());
}

void TerminalEmulator::writeUtf8(const char *bytes, qsizetype size) {
    if (size <= 0)
        return;
    const int before = scrollbackCount();
    const qint64 droppedBefore = _dropped;
    d->input(bytes, size);
    terminalVterm().vterm_screen_flush_damage(d->screen);
    if (before != scrollbackCount() || droppedBefore != _dropped)
        Q_EMIT scrollbackChanged();
    Q_EMIT contentChanged();
}

void TerminalEmulator::resize(int columns, int rows, int pixelWidth, int pixelHeight) {
    columns = std::max(kMinColumns, columns);
    rows = std::max(kMinRows, rows);
    if (columns == this->columns() && rows == this->rows())
        return;
    const int before = scrollbackCount();
    const qint64 droppedBefore = _dropped;
    const bool lower = rows < this->rows();
    d->settle();
    terminalVterm().vterm_set_size(d->vt, rows, columns);
    d->keepCursorOnScreen();
    if (lower && d->scanner.regionSet())
        d->dropScrollRegion();
    terminalVterm().vterm_screen_flush_damage(d->screen);
    d->reviseAll();
    if (onResize)
        onResize(columns, rows, pixelWidth, pixelHeight);
    if (before != scrollbackCount() || droppedBefore != _dropped)
        Q_EMIT scrollbackChanged();
    Q_EMIT contentChanged();
}

void TerminalEmulator::setDirectCellsEnabled(bool enabled) {
    if (!enabled)
        d->settle();
    d->directEnabled = enabled;
}

void TerminalEmulator::paste(const QString &text) {
    if (text.isEmpty())
        return;
    QString input = text;
    input.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    input.replace(u'\n', u'\r');
    terminalVterm().vterm_keyboard_start_paste(d->vt);
    if (onOutput)
        onOutput(input.toUtf8());
    terminalVterm().vterm_keyboard_end_paste(d->vt);
}

void TerminalEmulator::typeText(const QString &text, Qt::KeyboardModifiers modifiers) {
    const VTermModifier mod = toModifier(modifiers);
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F) {
            if (onOutput)
                onOutput(QByteArray(1, char(c)));
            continue;
        }
        terminalVterm().vterm_keyboard_unichar(d->vt, uint32_t(c), mod);
    }
}

bool TerminalEmulator::sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text) {
    const VTermModifier mod = toModifier(modifiers);
    if (const VTermKey k = toKey(key); k != VTERM_KEY_NONE) {
        terminalVterm().vterm_keyboard_key(d->vt, k, key == Qt::Key_Backtab ? VTermModifier(mod | VTERM_MOD_SHIFT) : mod);
        return true;
    }
    // Ctrl with a letter or one of the usual control keys: the character the key carries.
    if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        terminalVterm().vterm_keyboard_unichar(d->vt, uint32_t('a' + (key - Qt::Key_A)), mod);
        return true;
    }
    if ((modifiers & Qt::ControlModifier) &&
        (key == Qt::Key_BracketLeft || key == Qt::Key_Backslash || key == Qt::Key_BracketRight ||
         key == Qt::Key_Space || key == Qt::Key_At || key == Qt::Key_Underscore)) {
        terminalVterm().vterm_keyboard_unichar(d->vt, uint32_t(key), mod);
        return true;
    }
    if (text.isEmpty())
        return false;
    typeText(text, modifiers & Qt::AltModifier ? Qt::AltModifier : Qt::NoModifier);
    return true;
}

int TerminalEmulator::rows() const {
    int r = 0, c = 0;
    terminalVterm().vterm_get_size(d->vt, &r, &c);
    return r;
}

int TerminalEmulator::columns() const {
    int r = 0, c = 0;
    terminalVterm().vterm_get_size(d->vt, &r, &c);
    return c;
}

int TerminalEmulator::scrollbackCount() const { return int(d->scrollback.size()); }

void TerminalEmulator::lineCells(qint64 line, QVector<TerminalCell> &out) const {
    out.clear();
    const qint64 top = screenTop();
    if (line < _dropped || line >= endLine())
        return;
    if (line < top) {
        const auto &cells = d->scrollback[size_t(line - _dropped)];
        out.reserve(qsizetype(cells.size()));
        for (const TerminalCell &c : cells)
            out.append(c);
        return;
    }
    const int cols = columns();
    const int row = int(line - top);
    if (d->direct.active) {
        const Private::Direct &w = d->direct;
        const int firstFresh = w.rows - int(w.fresh.size());
        if (row >= firstFresh) {
            const std::vector<TerminalCell> &cells = w.fresh[size_t(row - firstFresh)];
            out.resize(cols);
            std::copy(cells.begin(), cells.end(), out.begin());
            return;
        }
        std::vector<TerminalCell> cells;
        d->readRow(row + w.scrolled, cols, cells, false);
        out.resize(cols);
        std::copy(cells.begin(), cells.end(), out.begin());
        return;
    }
    out.resize(cols);
    VTermPos pos{row, 0};
    VTermScreenCell cell;
    for (int i = 0; i < cols; ++i) {
        pos.col = i;
        terminalVterm().vterm_screen_get_cell(d->screen, pos, &cell);
        out[i] = toCell(cell);
    }
    matchWideTails(out.data(), out.size());
}

quint64 TerminalEmulator::lineRevision(qint64 line) const {
    if (line < _dropped || line >= endLine())
        return 0;
    const qint64 top = screenTop();
    if (line < top)
        return d->scrollbackRevision;
    const int row = int(line - top);
    if (d->direct.active) {
        const int firstFresh = d->direct.rows - int(d->direct.fresh.size());
        if (row >= firstFresh)
            return d->freshRevisions[size_t(row - firstFresh)];
        return d->rowRevisions[size_t(row + d->direct.scrolled)];
    }
    return row < int(d->rowRevisions.size()) ? d->rowRevisions[size_t(row)] : 0;
}

QString TerminalEmulator::lineText(qint64 line) const {
    return bufferText(TerminalRange{{line, 0}, {line, std::numeric_limits<int>::max()}});
}

QString TerminalEmulator::bufferText(const TerminalRange &range) const {
    const TerminalRange r = range.normalized();
    QString out;
    QVector<TerminalCell> cells;
    const qint64 first = std::max(r.start.line, _dropped);
    const qint64 last = std::min(r.end.line, endLine() - 1);
    for (qint64 line = first; line <= last; ++line) {
        lineCells(line, cells);
        const int from = line == r.start.line ? r.start.column : 0;
        int to = line == r.end.line ? std::min<qsizetype>(r.end.column, cells.size()) : int(cells.size());
        // Blanks at the line's end are not text.
        while (to > from && to <= cells.size() && cells[to - 1].ch == 0)
            --to;
        QString text;
        for (int i = std::max(0, from); i < to; ++i) {
            const TerminalCell &c = cells[i];
            if (c.flags & TerminalCell::wideTail)
                continue;
            const char32_t ch = c.ch ? c.ch : U' ';
            text.append(QString::fromUcs4(&ch, 1));
            if (c.combining)
                text.append(QString::fromUcs4(&c.combining, 1));
        }
        out += text;
        if (line != last)
            out += u'\n';
    }
    return out;
}

QString TerminalEmulator::screenText() const {
    QStringList lines;
    for (qint64 line = screenTop(); line < endLine(); ++line)
        lines.append(lineText(line));
    return lines.join(u'\n');
}

QPoint TerminalEmulator::cursor() const {
    if (d->direct.active)
        return QPoint(d->direct.carry == "\r" ? 0 : d->direct.column, d->direct.rows - 1);
    VTermPos pos;
    terminalVterm().vterm_state_get_cursorpos(d->state, &pos);
    return QPoint(pos.col, pos.row);
}

void TerminalSelection::setRange(const TerminalRange &range) {
    if (_range && _range->start == range.start && _range->end == range.end)
        return;
    _range = range;
    Q_EMIT changed();
}

void TerminalSelection::clear() {
    if (!_range)
        return;
    _range.reset();
    Q_EMIT changed();
}

} // namespace zorv
