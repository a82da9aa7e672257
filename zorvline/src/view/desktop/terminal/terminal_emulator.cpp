#include "view/desktop/terminal/terminal_emulator.h"

#include <QHash>
#include <QStringList>

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace zorv {
namespace {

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

// Follows the escape sequences of the program's output across writes, to tell when a piece of
// output is plain text with colours only: text, carriage returns, line feeds, tabs, backspaces,
// bells and complete colour sequences, nothing that moves the cursor or changes modes.
class TerminalOutputScanner {
public:
    struct Piece {
        qsizetype lastLineFeed = -1; // in the piece; -1: none
        int lineFeeds = 0;           // up to and including the last one
        bool plainToLastLineFeed = false;
    };
    // Whether output may be run on a lower screen: no scroll region and no saved cursor, which
    // a height change would move.
    bool heightFree() const { return !_regionSet && !_cursorSaved; }
    // Whether a mode that changes how text is put on the screen (character sets, insert, no
    // wrapping, origin, margins and the like) may be set: plain lines are then left to libvterm.
    bool textModesChanged() const { return _textModesChanged; }

    Piece scan(const char *bytes, qsizetype size) {
        Piece piece;
        bool plain = _state == State::ground;
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            switch (_state) {
            case State::ground:
                if (b == 0x1B) {
                    _state = State::escape;
                } else if (b == '\n') {
                    ++piece.lineFeeds;
                    piece.lastLineFeed = i;
                    piece.plainToLastLineFeed = plain;
                } else if (b < 0x20 && b != '\r' && b != '\t' && b != '\b' && b != 0x07) {
                    plain = false; // shifts, form feeds and the like
                    if (b == 0x0E)
                        _textModesChanged = true; // the second character set
                } else if (b == 0xC2 && i + 1 < size && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
                    plain = false; // a control of the upper range
                }
                break;
            case State::escape:
                if (b == '[') {
                    _state = State::csi;
                    _params.clear();
                    _private = false;
                    _marker = 0;
                    _intermediate = false;
                } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
                    _state = State::string;
                    plain = false;
                } else if (b >= 0x20 && b <= 0x2F) {
                    plain = false; // a character set choice and the like: ESC, intermediates, final
                    _state = State::escapeIntermediate;
                    _escapeIntermediate = char(b);
                } else {
                    if (b == '7')
                        _cursorSaved = true;
                    else if (b == '8')
                        _cursorSaved = false;
                    else if (b == 'c')
                        _regionSet = _cursorSaved = _textModesChanged = false;
                    plain = false;
                    _state = State::ground;
                }
                break;
            case State::escapeIntermediate:
                if (b >= 0x30 && b <= 0x7E) {
                    if (_escapeIntermediate != '(' || b != 'B') // only ASCII as the first set keeps text as it is
                        _textModesChanged = true;
                    _state = State::ground;
                }
                break;
            case State::csi:
                if (b >= 0x40 && b <= 0x7E) {
                    const bool colours = b == 'm' && !_private && !_intermediate;
                    if (!_private && !_intermediate) {
                        if (b == 'r')
                            _regionSet = !_params.isEmpty();
                        else if (b == 's')
                            _cursorSaved = true;
                        else if (b == 'u')
                            _cursorSaved = false;
                    }
                    if ((b == 'h' || b == 'l') && !_intermediate && !modesKeepText())
                        _textModesChanged = true;
                    if (!colours)
                        plain = false;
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
                } else {
                    plain = false; // a control inside the sequence
                    if (b == 0x1B)
                        _state = State::escape;
                }
                break;
            case State::string:
                if (b == 0x07)
                    _state = State::ground;
                else if (b == 0x1B)
                    _state = State::stringEscape;
                break;
            case State::stringEscape:
                _state = b == 0x1B ? State::stringEscape : b == '\\' ? State::ground : State::string;
                break;
            }
        }
        if (piece.lastLineFeed < 0)
            piece.plainToLastLineFeed = false;
        return piece;
    }

private:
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

    enum class State { ground, escape, escapeIntermediate, csi, string, stringEscape };
    State _state = State::ground;
    QByteArray _params;
    bool _private = false;
    bool _intermediate = false;
    bool _regionSet = false;
    bool _cursorSaved = false;
    bool _textModesChanged = false;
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

} // namespace

struct TerminalEmulator::Private {
    TerminalEmulator *q;
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    VTermState *state = nullptr;
    std::deque<std::vector<TerminalCell>> scrollback;
    VTermScreenCallbacks callbacks{};
    int extraScrollback = 0; // room for the screen's lines while a flood runs on a low screen
    TerminalOutputScanner scanner;
    // Lines of a flood put into cells here rather than by libvterm. They belong after the line
    // libvterm shows above them, and follow it into the scroll-back when it goes there.
    std::vector<std::vector<TerminalCell>> pending;
    // How many cells libvterm gives a character, asked of a small screen of its own once each.
    VTerm *widthProbe = nullptr;
    QHash<char32_t, int> widths;

    ~Private() {
        if (widthProbe)
            vterm_free(widthProbe);
    }
    int characterWidth(char32_t c);
    TerminalPen currentPen() const;
    bool lowerRowBlank(int cols) const;
    bool takePlainLine(const char *bytes, qsizetype size, int cols, TerminalPen &pen, QByteArray &sgr);
    void feedFlood(const char *bytes, qsizetype size, int cols);
    std::vector<TerminalCell> makeRoom(bool &keep);

    void input(const char *bytes, qsizetype size);
    void feed(const char *bytes, qsizetype size) { vterm_input_write(vt, bytes, size_t(size)); }
    void keepCursorOnScreen();

    static int pushLine(int cols, const VTermScreenCell *cells, void *user) {
        auto *d = static_cast<Private *>(user);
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
        for (std::vector<TerminalCell> &taken : d->pending) {
            d->makeRoom(keep);
            if (keep)
                d->scrollback.push_back(std::move(taken));
        }
        d->pending.clear();
        return 1;
    }
    static int popLine(int cols, VTermScreenCell *cells, void *user) {
        auto *d = static_cast<Private *>(user);
        if (d->scrollback.empty())
            return 0;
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
        case VTERM_PROP_ALTSCREEN: d->q->_altScreen = val->boolean; break;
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
    const int cap = q->_maxScrollback + extraScrollback;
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

int TerminalEmulator::Private::characterWidth(char32_t c) {
    if (c < 0x80)
        return 1;
    if (const auto it = widths.constFind(c); it != widths.constEnd())
        return *it;
    if (!widthProbe) {
        widthProbe = vterm_new(2, 8);
        vterm_set_utf8(widthProbe, 1);
        vterm_screen_reset(vterm_obtain_screen(widthProbe), 1);
    }
    // The row wiped first: a wide character left there before would make the cell read wide.
    const QByteArray text = "\033[H\033[2K" + QString::fromUcs4(&c, 1).toUtf8();
    vterm_input_write(widthProbe, text.constData(), size_t(text.size()));
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(widthProbe), &pos);
    VTermScreenCell cell;
    vterm_screen_get_cell(vterm_obtain_screen(widthProbe), VTermPos{0, 0}, &cell);
    // Only a character that stands alone in its cells: 1 or 2 wide; 0 for the rest.
    const int width = (pos.row == 0 && cell.chars[0] == c && cell.chars[1] == 0 && cell.width == pos.col &&
                       (pos.col == 1 || pos.col == 2))
                          ? pos.col
                          : 0;
    if (widths.size() > 65536)
        widths.clear();
    widths.insert(c, width);
    return width;
}

TerminalPen TerminalEmulator::Private::currentPen() const {
    TerminalPen pen;
    VTermValue v;
    const auto flag = [&](VTermAttr attr, quint8 bit) {
        if (vterm_state_get_penattr(state, attr, &v) && (attr == VTERM_ATTR_UNDERLINE ? v.number != 0 : v.boolean))
            pen.flags |= bit;
    };
    flag(VTERM_ATTR_BOLD, TerminalCell::bold);
    flag(VTERM_ATTR_ITALIC, TerminalCell::italic);
    flag(VTERM_ATTR_UNDERLINE, TerminalCell::underline);
    flag(VTERM_ATTR_REVERSE, TerminalCell::reverse);
    flag(VTERM_ATTR_STRIKE, TerminalCell::strike);
    if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v))
        pen.fg = packColor(v.color, false);
    if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v))
        pen.bg = packColor(v.color, true);
    return pen;
}

bool TerminalEmulator::Private::lowerRowBlank(int cols) const {
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    if (pos.row != kMinRows - 1 || pos.col != 0)
        return false;
    VTermScreenCell cell;
    for (int col = 0; col < cols; ++col) {
        vterm_screen_get_cell(screen, VTermPos{pos.row, col}, &cell);
        const TerminalCell c = toCell(cell);
        if (c.ch != 0 || c.fg != 0 || c.bg != 0 || c.flags != 0)
            return false;
    }
    return true;
}

bool TerminalEmulator::Private::takePlainLine(const char *bytes, qsizetype size, int cols, TerminalPen &pen,
                                              QByteArray &sgr) {
    // Printable characters of one or two cells and colour sequences, ended by CR LF, with
    // libvterm's default pen wherever a row is wiped (at a wrap and at the line feed), so the
    // rows come out as libvterm would make them.
    if (size < 2 || bytes[size - 1] != '\n' || bytes[size - 2] != '\r')
        return false;
    const qsizetype end = size - 2;
    TerminalPen p = pen;
    const qsizetype sgrBefore = sgr.size();
    std::vector<std::vector<TerminalCell>> rows;
    std::vector<TerminalCell> row(static_cast<size_t>(cols), TerminalCell{});
    int col = 0;
    bool atEdge = false; // the last column written: the next character wraps
    const auto refuse = [&] {
        sgr.truncate(sgrBefore);
        return false;
    };
    const auto finishRow = [&] {
        int used = cols;
        while (used > 0 && row[size_t(used - 1)].ch == 0 && !(row[size_t(used - 1)].flags & TerminalCell::wideTail) &&
               row[size_t(used - 1)].bg == 0 && !(row[size_t(used - 1)].flags & TerminalCell::reverse))
            --used;
        row.resize(size_t(used));
        rows.push_back(std::move(row));
        row.assign(size_t(cols), TerminalCell{});
    };
    for (qsizetype i = 0; i < end;) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            if (i + 1 >= end || bytes[i + 1] != '[')
                return refuse();
            qsizetype j = i + 2;
            while (j < end && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'))
                ++j;
            if (j >= end || bytes[j] != 'm' || !applyTerminalSgr(bytes + i + 2, j - i - 2, p))
                return refuse();
            sgr.append(bytes + i, j + 1 - i);
            i = j + 1;
            continue;
        }
        char32_t c = b;
        int length = 1;
        if (b >= 0x80) {
            length = decodeTerminalUtf8(bytes, end, i, c);
            if (!length)
                return refuse();
        } else if (b < 0x20 || b == 0x7F) {
            return refuse();
        }
        const int width = characterWidth(c);
        if (width < 1 || width > cols)
            return refuse();
        if (atEdge || col + width > cols) {
            if (!p.isDefault())
                return refuse();
            finishRow();
            col = 0;
            atEdge = false;
        }
        TerminalCell &cell = row[size_t(col)];
        cell.ch = c;
        cell.fg = p.fg;
        cell.bg = p.bg;
        cell.flags = p.flags;
        cell.width = quint8(width);
        if (width == 2) {
            TerminalCell &tail = row[size_t(col + 1)];
            tail = TerminalCell{};
            tail.fg = p.fg;
            tail.bg = p.bg;
            tail.flags = quint8(p.flags | TerminalCell::wideTail);
            tail.width = 0;
        }
        if (col + width >= cols)
            atEdge = true;
        else
            col += width;
        i += length;
    }
    if (!p.isDefault())
        return refuse();
    finishRow();
    for (std::vector<TerminalCell> &r : rows)
        pending.push_back(std::move(r));
    pen = p;
    return true;
}

void TerminalEmulator::Private::feedFlood(const char *bytes, qsizetype size, int cols) {
    // Runs on the two-row screen. The first and the last line go through libvterm; lines between
    // that need nothing of libvterm but their cells are put into cells here and wait for the line
    // above them to reach the scroll-back; libvterm then reads their colour sequences, so its pen
    // is where theirs left it.
    const auto lineEnd = [&](qsizetype from) {
        const char *next = static_cast<const char *>(std::memchr(bytes + from, '\n', size_t(size - from)));
        return next ? (next - bytes) + 1 : size;
    };
    qsizetype at = lineEnd(0);
    feed(bytes, at);
    QByteArray sgr;
    std::optional<TerminalPen> pen;
    const bool mayTake = !scanner.textModesChanged();
    while (at < size) {
        const qsizetype end = lineEnd(at);
        if (mayTake && end < size) {
            if (!pen && lowerRowBlank(cols))
                pen = currentPen();
            if (pen && takePlainLine(bytes + at, end - at, cols, *pen, sgr)) {
                at = end;
                continue;
            }
        }
        if (!sgr.isEmpty()) {
            feed(sgr.constData(), sgr.size());
            sgr.clear();
        }
        pen.reset();
        feed(bytes + at, end - at);
        at = end;
    }
    // The last line went through libvterm and scrolled, so nothing waits; should a line wait,
    // it is kept rather than lost.
    for (std::vector<TerminalCell> &line : pending) {
        bool keep = false;
        makeRoom(keep);
        if (keep)
            scrollback.push_back(std::move(line));
    }
    pending.clear();
}

void TerminalEmulator::Private::keepCursorOnScreen() {
    // Shrinking the height can push one line more than the cursor had above it, which leaves
    // the cursor above the screen, where the next erase writes outside the buffer.
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    if (pos.row < 0 || pos.col < 0) {
        const QByteArray home =
            "\033[" + QByteArray::number(std::max(0, pos.row) + 1) + ';' + QByteArray::number(std::max(0, pos.col) + 1) + 'H';
        feed(home.constData(), home.size());
    }
}

void TerminalEmulator::Private::input(const char *bytes, qsizetype size) {
    const TerminalOutputScanner::Piece piece = scanner.scan(bytes, size);
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    // A flood of plain lines: libvterm moves the whole screen for every line that scrolls, so
    // the lines run on a screen two rows high, each going to the scroll-back as it would have,
    // and the full height comes back with its last lines from the scroll-back: the same screen
    // and scroll-back for a fraction of the copying.
    if (!piece.plainToLastLineFeed || piece.lineFeeds < 2 * rows || rows <= kMinRows || q->_altScreen ||
        !scanner.heightFree() || q->_maxScrollback < rows) {
        feed(bytes, size);
        return;
    }
    const qsizetype bulkEnd = piece.lastLineFeed + 1;
    qsizetype at = 0;
    // The cursor goes to the last row first, line by line, as the output takes it there.
    for (VTermPos pos; at < bulkEnd; ) {
        vterm_state_get_cursorpos(state, &pos);
        if (pos.row >= rows - 1)
            break;
        const char *next = static_cast<const char *>(std::memchr(bytes + at, '\n', size_t(bulkEnd - at)));
        const qsizetype lineEnd = next ? (next - bytes) + 1 : bulkEnd;
        feed(bytes + at, lineEnd - at);
        at = lineEnd;
    }
    if (at < bulkEnd) {
        extraScrollback = rows;
        vterm_set_size(vt, kMinRows, cols);
        feedFlood(bytes + at, bulkEnd - at, cols);
        vterm_set_size(vt, rows, cols);
        extraScrollback = 0;
        keepCursorOnScreen();
        while (int(scrollback.size()) > q->_maxScrollback) {
            scrollback.pop_front();
            ++q->_dropped;
        }
    }
    if (bulkEnd < size)
        feed(bytes + bulkEnd, size - bulkEnd);
}

TerminalEmulator::TerminalEmulator(int rows, int columns, int maxScrollback, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>()), _maxScrollback(std::max(0, maxScrollback)) {
    d->q = this;
    d->vt = vterm_new(std::max(kMinRows, rows), std::max(kMinColumns, columns));
    vterm_set_utf8(d->vt, 1);
    vterm_output_set_callback(d->vt, &Private::output, d.get());
    d->state = vterm_obtain_state(d->vt);
    d->screen = vterm_obtain_screen(d->vt);
    d->callbacks.settermprop = &Private::setTermProp;
    d->callbacks.bell = &Private::ringBell;
    d->callbacks.sb_pushline = &Private::pushLine;
    d->callbacks.sb_popline = &Private::popLine;
    vterm_screen_set_callbacks(d->screen, &d->callbacks, d.get());
    vterm_screen_set_damage_merge(d->screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(d->screen, 1);
    vterm_screen_reset(d->screen, 1);
}

TerminalEmulator::~TerminalEmulator() {
    vterm_free(d->vt);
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
    vterm_screen_flush_damage(d->screen);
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
    vterm_set_size(d->vt, rows, columns);
    d->keepCursorOnScreen();
    vterm_screen_flush_damage(d->screen);
    if (onResize)
        onResize(columns, rows, pixelWidth, pixelHeight);
    if (before != scrollbackCount() || droppedBefore != _dropped)
        Q_EMIT scrollbackChanged();
    Q_EMIT contentChanged();
}

void TerminalEmulator::paste(const QString &text) {
    if (text.isEmpty())
        return;
    QString input = text;
    input.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    input.replace(u'\n', u'\r');
    vterm_keyboard_start_paste(d->vt);
    if (onOutput)
        onOutput(input.toUtf8());
    vterm_keyboard_end_paste(d->vt);
}

void TerminalEmulator::typeText(const QString &text, Qt::KeyboardModifiers modifiers) {
    const VTermModifier mod = toModifier(modifiers);
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F) {
            if (onOutput)
                onOutput(QByteArray(1, char(c)));
            continue;
        }
        vterm_keyboard_unichar(d->vt, uint32_t(c), mod);
    }
}

bool TerminalEmulator::sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text) {
    const VTermModifier mod = toModifier(modifiers);
    if (const VTermKey k = toKey(key); k != VTERM_KEY_NONE) {
        vterm_keyboard_key(d->vt, k, key == Qt::Key_Backtab ? VTermModifier(mod | VTERM_MOD_SHIFT) : mod);
        return true;
    }
    // Ctrl with a letter or one of the usual control keys: the character the key carries.
    if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        vterm_keyboard_unichar(d->vt, uint32_t('a' + (key - Qt::Key_A)), mod);
        return true;
    }
    if ((modifiers & Qt::ControlModifier) &&
        (key == Qt::Key_BracketLeft || key == Qt::Key_Backslash || key == Qt::Key_BracketRight ||
         key == Qt::Key_Space || key == Qt::Key_At || key == Qt::Key_Underscore)) {
        vterm_keyboard_unichar(d->vt, uint32_t(key), mod);
        return true;
    }
    if (text.isEmpty())
        return false;
    typeText(text, modifiers & Qt::AltModifier ? Qt::AltModifier : Qt::NoModifier);
    return true;
}

int TerminalEmulator::rows() const {
    int r = 0, c = 0;
    vterm_get_size(d->vt, &r, &c);
    return r;
}

int TerminalEmulator::columns() const {
    int r = 0, c = 0;
    vterm_get_size(d->vt, &r, &c);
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
    out.resize(cols);
    VTermPos pos{int(line - top), 0};
    VTermScreenCell cell;
    for (int i = 0; i < cols; ++i) {
        pos.col = i;
        vterm_screen_get_cell(d->screen, pos, &cell);
        out[i] = toCell(cell);
    }
    matchWideTails(out.data(), out.size());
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
    VTermPos pos;
    vterm_state_get_cursorpos(d->state, &pos);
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
