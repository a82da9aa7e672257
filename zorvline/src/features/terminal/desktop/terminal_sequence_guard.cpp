#include "features/terminal/desktop/terminal_sequence_guard.h"

#include <algorithm>

namespace zorv {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kCan = 0x18;
// Larger numbers overflow libvterm's reading of them and its sums of them with positions; any
// count or position that large reaches the screen's edge alike.
constexpr std::int64_t kGuardMaxArgumentValue = 65535;
// Colour sequences need all their arguments to be split; beyond these they are not kept.
constexpr std::size_t kGuardMaxKeptArguments = 256;

} // namespace

TerminalSequenceGuard::TerminalSequenceGuard(std::function<int(char32_t)> width, std::function<int(QByteArray &)> room)
    : _width(std::move(width)), _room(std::move(room)) {}

void TerminalSequenceGuard::filter(const char *bytes, qsizetype size, QByteArray &out, std::vector<qsizetype> *restores) {
    _restores = restores;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (_state == State::ground) {
            if (b >= 0x20 && b < 0x7F) {
                // The common case: a run of ASCII text.
                flushText(out);
                qsizetype end = i + 1;
                while (end < size && static_cast<unsigned char>(bytes[end]) >= 0x20 && static_cast<unsigned char>(bytes[end]) < 0x7F)
                    ++end;
                out.append(bytes + i, end - i);
                _lastText = char32_t(static_cast<unsigned char>(bytes[end - 1]));
                i = end - 1;
            } else if (b >= 0x80) {
                text(b, out);
            } else {
                flushText(out);
                if (b == 0x1B)
                    startEscape();
                else
                    out.append(char(b));
            }
            continue;
        }
        if (b == 0x00 || b == 0x7F) {
            _csiAsItCame = false;
            continue; // libvterm ignores them inside sequences
        }
        if (b == 0x18 || b == 0x1A) {
            // Ends any sequence; libvterm drops a string it is in.
            out.append(char(b));
            _state = State::ground;
            continue;
        }
        if (b == 0x1B) {
            if (_state == State::string) {
                _state = State::stringEscape;
            } else if (_state == State::stringRest) {
                _state = State::stringRestEscape;
            } else {
                if (_state == State::stringEscape)
                    out.append(kCan); // the string is given up, as libvterm gives it up
                startEscape();
            }
            continue;
        }
        if (b < 0x20) {
            // Inside a sequence a control acts at once and the sequence goes on, except BEL,
            // which ends a string.
            const bool inString = _state == State::string || _state == State::stringEscape;
            const bool inRest = _state == State::stringRest || _state == State::stringRestEscape;
            if (b == 0x07 && (inString || inRest)) {
                if (inString)
                    out.append(char(b));
                _state = State::ground;
            } else {
                out.append(char(b));
            }
            continue;
        }
        switch (_state) {
        case State::ground: break;
        case State::escape: escapeByte(b, out); break;
        case State::csi: csiByte(b, out); break;
        case State::string:
            if (_stringBytes < kMaxStringBytes && b < 0x80) {
                // A run of plain content within the bound, in one go.
                qsizetype end = i + 1;
                const qsizetype bound = std::min(size, i + (kMaxStringBytes - _stringBytes));
                while (end < bound && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[end]) < 0x7F)
                    ++end;
                out.append(bytes + i, end - i);
                _stringBytes += end - i;
                _stringContinuations = 0;
                i = end - 1;
                break;
            }
            stringByte(b, out);
            break;
        case State::stringEscape:
        case State::stringRest:
        case State::stringRestEscape: stringByte(b, out); break;
        }
    }
}

void TerminalSequenceGuard::text(unsigned char b, QByteArray &out) {
    if (b < 0xC0 && _utf8Left > 0) {
        _pendingText.add(char(b));
        _utf8 = (_utf8 << 6) | (b & 0x3F);
        if (--_utf8Left > 0)
            return;
        const char32_t least = _utf8Length == 2 ? 0x80 : _utf8Length == 3 ? 0x800 : 0x10000;
        const bool valid = _utf8 >= least && _utf8 <= 0x10FFFF && !(_utf8 >= 0xD800 && _utf8 <= 0xDFFF);
        _lastText = valid ? _utf8 : 0;
        out.append(_pendingText.view());
        _pendingText.size = 0;
        return;
    }
    flushText(out);
    _lastText = 0;
    if (b >= 0xC2 && b <= 0xF4) {
        _utf8Length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        _utf8Left = _utf8Length - 1;
        _utf8 = b & (_utf8Length == 4 ? 0x07 : _utf8Length == 3 ? 0x0F : 0x1F);
        _pendingText.add(char(b));
    } else {
        out.append(char(b));
    }
}

void TerminalSequenceGuard::flushText(QByteArray &out) {
    // Broken off: libvterm makes of it what it makes of it alone.
    if (_pendingText.size == 0)
        return;
    out.append(_pendingText.view());
    _pendingText.size = 0;
    _utf8Left = 0;
}

void TerminalSequenceGuard::startEscape() {
    _escape.size = 0;
    _escape.add(kEsc);
    _state = State::escape;
}

void TerminalSequenceGuard::escapeByte(unsigned char b, QByteArray &out) {
    if (b >= 0x80)
        return; // libvterm ignores it and stays in the sequence
    if (b <= 0x2F) {
        _escape.add(char(b));
        return;
    }
    // libvterm starts these whatever intermediates came before.
    if (b == '[') {
        startCsi();
        return;
    }
    if (b == ']' || b == 'P') {
        out.append(kEsc);
        out.append(char(b));
        _stringBytes = 0;
        _stringContinuations = 0;
        _state = State::string;
        return;
    }
    out.append(_escape.view());
    out.append(char(b));
    _state = State::ground;
    if (b == '8' && _escape.size == 1)
        restored(out);
}

void TerminalSequenceGuard::restored(const QByteArray &out) {
    if (_restores)
        _restores->push_back(out.size());
}

void TerminalSequenceGuard::startCsi() {
    _state = State::csi;
    _phase = CsiPhase::leader;
    _leader.size = 0;
    _intermediates.size = 0;
    _arguments.clear();
    _arguments.push_back(Argument{});
    _csi.size = 0;
    _csi.add(kEsc);
    _csi.add('[');
    _csiAsItCame = true;
}

void TerminalSequenceGuard::csiByte(unsigned char b, QByteArray &out) {
    if (b < 0x80 && !_csi.add(char(b)))
        _csiAsItCame = false;
    if (_phase == CsiPhase::leader) {
        if (b >= 0x3C && b <= 0x3F) {
            _leader.add(char(b)); // libvterm keeps fewer itself
            return;
        }
        _phase = CsiPhase::arguments;
    }
    if (_phase == CsiPhase::arguments) {
        if (b >= '0' && b <= '9') {
            if (_arguments.size() > kGuardMaxKeptArguments)
                return; // one past the kept ones takes what is not kept
            Argument &a = _arguments.back();
            a.value = (a.value < 0 ? 0 : a.value * 10) + (b - '0');
            if (a.value > kGuardMaxArgumentValue) {
                a.value = kGuardMaxArgumentValue;
                _csiAsItCame = false;
            }
            return;
        }
        if (b == ';' || b == ':') {
            if (_arguments.size() > kGuardMaxKeptArguments)
                return;
            _arguments.back().more = b == ':';
            _arguments.push_back(Argument{});
            return;
        }
        _phase = CsiPhase::intermediates;
    }
    if (b >= 0x20 && b <= 0x2F) {
        _intermediates.add(char(b));
        return;
    }
    _state = State::ground;
    if (b >= 0x40 && b <= 0x7E)
        finishCsi(char(b), out);
    // Anything else makes the sequence invalid: libvterm drops it with that byte.
}

void TerminalSequenceGuard::finishCsi(char final, QByteArray &out) {
    if (_arguments.size() > kGuardMaxKeptArguments)
        _arguments.resize(kGuardMaxKeptArguments);
    const bool plain = _leader.size == 0 && _intermediates.size == 0;
    if (plain && final == 'b') {
        appendRepeat(out);
        return;
    }
    const int count = std::min<int>(int(_arguments.size()), kMaxArguments);
    if (int(_arguments.size()) > kMaxArguments && plain && final == 'm') {
        appendSgrInPieces(out);
    } else if (_csiAsItCame && int(_arguments.size()) <= kMaxArguments) {
        out.append(_csi.view());
    } else {
        out.append(kEsc);
        out.append('[');
        out.append(_leader.view());
        appendArguments(out, 0, count);
        out.append(_intermediates.view());
        out.append(final);
    }
    // The saved cursor comes back: SCORC, and leaving the other screen with 1048 or 1049.
    const bool otherScreenLeft = final == 'l' && _leader.size == 1 && _leader.data[0] == '?' && _intermediates.size == 0 &&
                                 std::any_of(_arguments.begin(), _arguments.begin() + count, [](const Argument &a) {
                                     return a.value == 1048 || a.value == 1049;
                                 });
    if ((plain && final == 'u') || otherScreenLeft)
        restored(out);
}

void TerminalSequenceGuard::appendArguments(QByteArray &out, int from, int to) const {
    for (int k = from; k < to; ++k) {
        if (_arguments[size_t(k)].value >= 0)
            out.append(QByteArray::number(_arguments[size_t(k)].value));
        if (k + 1 < to)
            out.append(_arguments[size_t(k)].more ? ':' : ';');
    }
}

void TerminalSequenceGuard::appendRepeat(QByteArray &out) {
    // libvterm repeats the last glyph up to the count in columns or the row's end, stepping by
    // the glyph's width: after no glyph, or one of no width, for ever; a wide one it puts past
    // the row's end when an odd number of columns is left.
    const int width = _lastText == 0 ? 0 : _lastText < 0x80 ? 1 : _width(_lastText);
    if (width <= 0)
        return;
    std::int64_t count = std::max<std::int64_t>(1, _arguments.front().value);
    if (width > 1) {
        const int room = _room(out);
        count = std::min<std::int64_t>(count, room - room % width);
        if (count <= 0)
            return;
    }
    out.append("\033[");
    out.append(QByteArray::number(count));
    out.append('b');
}

void TerminalSequenceGuard::appendSgrInPieces(QByteArray &out) const {
    // Cut only between the attributes as libvterm reads them: a colour with its palette and
    // values, an underline with its style, any run joined by ':'. Applied one after the other,
    // the pieces set what the whole would.
    const int n = int(_arguments.size());
    const auto value = [&](int k) { return _arguments[size_t(k)].value; };
    const auto appendPiece = [&](int from, int to) {
        out.append(kEsc);
        out.append('[');
        appendArguments(out, from, to);
        out.append('m');
    };
    int pieceStart = 0;
    int i = 0;
    while (i < n) {
        int last = i;
        const std::int64_t v = value(i);
        if ((v == 38 || v == 48) && i + 1 < n) {
            const std::int64_t palette = value(i + 1);
            const int rest = n - i - 2;
            const int taken = palette == 2 ? std::min(rest, 3) : palette == 5 ? std::min(rest, 1) : 0;
            last = i + 1 + taken;
        } else if (v == 4 && _arguments[size_t(i)].more && i + 1 < n) {
            last = i + 1;
        }
        while (last + 1 < n && _arguments[size_t(last)].more)
            ++last;
        const int end = last + 1;
        if (end - pieceStart > kMaxArguments) {
            if (i > pieceStart)
                appendPiece(pieceStart, i);
            pieceStart = i;
            if (end - i > kMaxArguments) {
                appendPiece(i, i + kMaxArguments); // a run longer than a sequence may be
                pieceStart = end;
            }
        }
        i = end;
    }
    if (pieceStart < n)
        appendPiece(pieceStart, n);
}

void TerminalSequenceGuard::stringByte(unsigned char b, QByteArray &out) {
    switch (_state) {
    case State::string: {
        const bool continuation = (b & 0xC0) == 0x80;
        if (_stringBytes < kMaxStringBytes || (continuation && _stringContinuations > 0)) {
            out.append(char(b));
            ++_stringBytes;
            if (continuation)
                _stringContinuations = std::max(0, _stringContinuations - 1);
            else
                _stringContinuations = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        } else {
            // The string ends here for libvterm; the rest of it is dropped.
            out.append(kEsc);
            out.append('\\');
            _state = State::stringRest;
        }
        return;
    }
    case State::stringEscape:
        if (b == '\\') {
            out.append(kEsc);
            out.append('\\');
            _state = State::ground;
        } else if (b < 0x80) {
            out.append(kCan); // ESC and something else: the string is given up
            startEscape();
            escapeByte(b, out);
        }
        return;
    case State::stringRestEscape:
        if (b == '\\') {
            _state = State::ground;
        } else if (b < 0x80) {
            startEscape();
            escapeByte(b, out);
        }
        return;
    default: return; // the rest of a string that was cut
    }
}

} // namespace zorv
