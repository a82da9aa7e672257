#pragma once
// Everything libvterm 0.1.4 reads passes through here first, read as its parser reads it, so
// that output it cannot take never reaches it: a control sequence of more than 16 arguments
// (it writes past its argument array), an OSC or DCS string of any length (it copies the
// string onto the stack), REP after a glyph of no width (it repeats that glyph for ever) and
// REP of a wide glyph up to the row's end (it writes past the row). A colour sequence of more
// arguments is split into several that set the same attributes, a longer one keeps its first
// 16, a string is ended at a bound and the rest of it dropped, REP after nothing or a glyph of
// no width is dropped and REP of a wide glyph stops where the glyphs still fit. Sequences may
// be cut anywhere between calls; so may characters of text, which libvterm loses when they
// are. A few forms libvterm reads in odd ways inside a string (an ESC followed by a control or
// a byte it ignores) are given to it in their plain meaning.
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

namespace zorv {

class TerminalSequenceGuard {
public:
    static constexpr int kMaxArguments = 16;
    static constexpr qsizetype kMaxStringBytes = 4096;

    // `width`: the cells libvterm gives a character on its own (0 when it has none). `room`:
    // has libvterm read the output given so far (and empties it and the restores), then answers
    // how many columns are left on the cursor's row.
    TerminalSequenceGuard(std::function<int(char32_t)> width, std::function<int(QByteArray &pending)> room);

    // Appends to `out` what libvterm is to read for `bytes`; `restores`, when given, gets the
    // offsets in `out` just after each sequence that puts the cursor back where it was saved.
    void filter(const char *bytes, qsizetype size, QByteArray &out, std::vector<qsizetype> *restores);

private:
    enum class State { ground, escape, csi, string, stringEscape, stringRest, stringRestEscape };
    enum class CsiPhase { leader, arguments, intermediates };
    struct Argument {
        std::int64_t value = -1; // -1: missing
        bool more = false;       // followed by ':'
    };
    // A few bytes kept of a sequence; beyond room they are dropped.
    template <int N>
    struct Bytes {
        char data[N];
        int size = 0;
        bool add(char c) {
            if (size == N)
                return false;
            data[size++] = c;
            return true;
        }
        QByteArrayView view() const { return QByteArrayView(data, size); }
    };

    void text(unsigned char b, QByteArray &out);
    void flushText(QByteArray &out);
    void startEscape();
    void escapeByte(unsigned char b, QByteArray &out);
    void csiByte(unsigned char b, QByteArray &out);
    void stringByte(unsigned char b, QByteArray &out);
    void startCsi();
    void finishCsi(char final, QByteArray &out);
    void restored(const QByteArray &out);
    void appendRepeat(QByteArray &out);
    void appendSgrInPieces(QByteArray &out) const;
    void appendArguments(QByteArray &out, int from, int to) const;

    std::function<int(char32_t)> _width;
    std::function<int(QByteArray &)> _room;
    std::vector<qsizetype> *_restores = nullptr; // of the call running
    State _state = State::ground;
    Bytes<17> _escape; // ESC and its intermediates, held until the final byte
    CsiPhase _phase = CsiPhase::leader;
    Bytes<16> _leader, _intermediates;
    std::vector<Argument> _arguments;
    // The sequence as it came, passed on as it is when nothing in it has to change.
    Bytes<64> _csi;
    bool _csiAsItCame = true;
    qsizetype _stringBytes = 0;
    int _stringContinuations = 0; // of a character begun inside the bound
    // The last character of text, as libvterm will have put it down: 0 for none yet, an invalid
    // sequence or one still incomplete.
    char32_t _lastText = 0;
    // A character of text begun: held until it is whole, since libvterm loses one cut between
    // two of its reads.
    Bytes<4> _pendingText;
    char32_t _utf8 = 0;
    int _utf8Left = 0;
    int _utf8Length = 0;
};

} // namespace zorv
