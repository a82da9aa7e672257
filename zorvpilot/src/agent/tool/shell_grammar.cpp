#include "zorvpilot/agent/tool/shell_grammar.h"

#include <array>
#include <deque>
#include <optional>
#include <utility>

namespace zorv::pilot {
namespace {

bool grammarBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool grammarOperatorStart(QChar c) {
    return c == u'&' || c == u'|' || c == u';' || c == u'<' || c == u'>' || c == u'(' || c == u')';
}

// Where a run of word characters ends, quoting aside.
bool grammarRunEnd(QChar c) { return grammarBlank(c) || c == u'\n' || grammarOperatorStart(c); }

bool grammarNameStart(QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetter()); }

bool grammarNameChar(QChar c) { return grammarNameStart(c) || (c >= u'0' && c <= u'9'); }

bool grammarDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Characters the shell takes as part of a word that a reader of the line would take for
// a blank, a line end or nothing at all.
bool grammarOddCharacter(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u < 0x20 ? u != u'\t' && u != u'\n' : u == 0x7f;
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f))
        return true;
    return c.isSpace() || c.category() == QChar::Other_Format;
}

// A character of a word that needs no look of its own.
bool grammarPlain(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x80)
        return !grammarOddCharacter(c);
    if (u <= 0x20 || u == 0x7f)
        return false;
    switch (u) {
    case u'&': case u'|': case u';': case u'<': case u'>': case u'(': case u')': case u'\\': case u'\'':
    case u'"': case u'$': case u'`': case u'*': case u'?': case u'[': case u'{': case u'~':
        return false;
    default:
        return true;
    }
}

// NAME=… with the name unquoted.
bool grammarAssignment(QStringView raw) {
    if (raw.isEmpty() || !grammarNameStart(raw[0]))
        return false;
    qsizetype k = 1;
    while (k < raw.size() && grammarNameChar(raw[k]))
        ++k;
    return k < raw.size() && raw[k] == u'=';
}

bool grammarReservedPrefix(QStringView word) {
    return word == u"!" || word == u"{" || word == u"if" || word == u"then" || word == u"else" || word == u"elif" ||
           word == u"do" || word == u"while" || word == u"until";
}

bool grammarReservedEnd(QStringView word) {
    return word == u"}" || word == u"fi" || word == u"done" || word == u"esac";
}

// The operators, in the order they are tried (longest first).
enum class GrammarOp : std::uint8_t {
    heredocStrip,
    andIf,
    orIf,
    caseEnd,
    heredoc,
    append,
    duplicateIn,
    duplicateOut,
    readWrite,
    clobber,
    amp,
    pipe,
    semi,
    less,
    great,
    open,
    close
};
constexpr std::size_t kGrammarOps = 17;

const std::array<QString, kGrammarOps> &grammarOperatorTexts() {
    static const std::array<QString, kGrammarOps> texts = {
        QStringLiteral("<<-"), QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral(";;"), QStringLiteral("<<"),
        QStringLiteral(">>"),  QStringLiteral("<&"), QStringLiteral(">&"), QStringLiteral("<>"), QStringLiteral(">|"),
        QStringLiteral("&"),   QStringLiteral("|"),  QStringLiteral(";"),  QStringLiteral("<"),  QStringLiteral(">"),
        QStringLiteral("("),   QStringLiteral(")")};
    return texts;
}

// The text of a redirection operator after its descriptor digit, if any: one shared text
// per pair, so that a line of many redirections holds no copy of each.
const QString &grammarRedirectionText(GrammarOp op, QChar digit) {
    static const std::array<std::array<QString, kGrammarOps>, 10> numbered = [] {
        std::array<std::array<QString, kGrammarOps>, 10> all;
        for (int d = 0; d < 10; ++d)
            for (std::size_t k = 0; k < kGrammarOps; ++k)
                all[std::size_t(d)][k] = QString(QChar(u'0' + d)) + grammarOperatorTexts()[k];
        return all;
    }();
    if (digit.isNull())
        return grammarOperatorTexts()[std::size_t(op)];
    return numbered[std::size_t(digit.unicode() - u'0')][std::size_t(op)];
}

bool grammarWritesFile(QStringView op, QStringView target) {
    qsizetype k = 0;
    while (k < op.size() && op[k] >= u'0' && op[k] <= u'9')
        ++k;
    const QStringView bare = op.mid(k);
    if (bare == u">" || bare == u">>" || bare == u">|" || bare == u"<>")
        return true;
    // ">&" duplicates a descriptor; with a file name bash writes the file (dash refuses it).
    return bare == u">&" && target != u"-" && !grammarDigits(target);
}

struct GrammarToken {
    enum class Kind { word, op, newline, end } kind = Kind::end;
    GrammarOp op = GrammarOp::semi;
    // The descriptor number written before a redirection ("2>"), if any.
    QChar digit;
    ShellWord word;
    qsizetype start = 0;
    qsizetype rawEnd = 0;
};

// Quotes, braces and substitutions nested deeper than this are not read: the rest of the
// line is taken as unreadable.
constexpr int kGrammarNesting = 64;

// Longer lines are not read at all (word positions are 32-bit).
constexpr qsizetype kGrammarLongest = qsizetype(1) << 28;

// Inside a substitution, an expansion longer than this is kept shortened in its word's
// text: its own commands are read with it, and a copy at every level of nesting would
// make deep nesting cost the square of the line.
constexpr qsizetype kGrammarInnerExpansion = 256;

struct PendingHereDocument {
    QString delimiter;
    bool quoted = false;
    bool stripTabs = false;
};

// How far the last look for a closing "]" or "}" reached: positions from `from` up to
// `stop` hold neither that closer nor the end of the run, and `stop` is one of the two
// (or the end of the text). Later looks from inside that range reuse it, so a word of
// many "[" is looked through once.
struct CloserScan {
    qsizetype from = -1;
    qsizetype stop = -1;
    bool found = false;
};

// What a reader needs while it reads: the text of the word being read, the words and
// redirections of the command being read (moved to the reading when it ends, after those
// of its substitutions) and a backquoted command's body. Readers of nested substitutions
// take the next one, so that a line of many substitutions does not allocate for each.
struct GrammarScratch {
    QString word;
    QString body;
    std::vector<ShellWord> words;
    std::vector<ShellRedirection> redirections;
};

class GrammarScratches {
public:
    GrammarScratch &at(int depth) {
        while (std::size_t(depth) >= _all.size())
            _all.emplace_back();
        return _all[std::size_t(depth)];
    }

private:
    std::deque<GrammarScratch> _all;
};

class GrammarReader {
public:
    // Reads into `out`, shared by the readers of the line's substitutions: `level` counts
    // the substitutions around the text. With `untilClose` the text is the inside of
    // "$(": reading stops at the ")" that closes it, and `end` is that ")"'s index (the
    // text's size when none does).
    GrammarReader(ShellReading &out, GrammarScratches &scratches, int readers, QStringView text, qsizetype from,
                  bool untilClose, int level, int nesting)
        : reading(out), _scratches(scratches), _readers(readers), _scratch(scratches.at(readers)), _s(text), _i(from),
          _n(text.size()), _untilClose(untilClose), _level(level), _nesting(nesting), _word(_scratch.word),
          _commandWords(_scratch.words), _commandRedirections(_scratch.redirections) {
        _word.resize(0);
        _commandWords.clear();
        _commandRedirections.clear();
    }

    ShellReading &reading;
    qsizetype end = 0;

    void run();

private:
    GrammarToken next();
    GrammarToken lex();
    GrammarOp operatorAt();
    void readHereDocuments();
    ShellWord scanWord(qsizetype &rawEnd);
    void scanSingle(ShellWord &word);
    void scanDouble(ShellWord &word);
    void scanDollar(ShellWord &word, bool inDouble);
    void scanBraces(ShellWord &word, bool inDouble);
    void scanBacktick(ShellWord &word);
    // A "$" or "`" at the cursor: reads the expansion into the word.
    bool scanExpansion(ShellWord &word, bool inDouble);
    // Appends an expansion as written to the word being read (shortened inside a substitution).
    void keepExpansion(QStringView raw, QStringView shortened);
    // Whether `closer` comes later in the word at the cursor, before any blank or operator.
    bool closesInWord(QChar closer);
    // Reads "$(…" from `from` (just after the "("); returns the closing ")"'s index.
    qsizetype scanSubstitution(qsizetype from);
    // Reads a text of its own (a backquoted command, a here-document's body) as a
    // substitution of this line, or only the expansions in it.
    void readNested(QStringView text, bool expansionsOnly);
    // Enters one level of nesting; false (and the rest of the line given up) past the limit.
    bool enter();
    void giveUp();
    QStringView textOf(const ShellWord &word) const { return reading.text(word); }

    GrammarScratches &_scratches;
    // How many readers are reading around this one.
    const int _readers;
    GrammarScratch &_scratch;
    const QStringView _s;
    qsizetype _i;
    const qsizetype _n;
    const bool _untilClose;
    const int _level;
    int _nesting;
    std::optional<GrammarToken> _peeked;
    QList<PendingHereDocument> _pending;
    std::optional<bool> _delimiterStrips;
    CloserScan _closerScans[2];
    QString &_word;
    std::vector<ShellWord> &_commandWords;
    std::vector<ShellRedirection> &_commandRedirections;
};

void GrammarReader::giveUp() {
    reading.unreadable = true;
    reading.unclosed = true;
    _i = _n;
}

bool GrammarReader::enter() {
    if (++_nesting <= kGrammarNesting)
        return true;
    giveUp();
    return false;
}

qsizetype GrammarReader::scanSubstitution(qsizetype from) {
    if (_nesting >= kGrammarNesting) {
        giveUp();
        return _n;
    }
    ++reading.substitutions;
    GrammarReader inner(reading, _scratches, _readers + 1, _s, from, true, _level + 1, _nesting + 1);
    inner.run();
    return inner.end;
}

void GrammarReader::readNested(QStringView text, bool expansionsOnly) {
    if (_nesting >= kGrammarNesting) {
        giveUp();
        return;
    }
    if (expansionsOnly) {
        // An unquoted delimiter leaves expansions and substitutions in the body active.
        GrammarReader inner(reading, _scratches, _readers + 1, text, 0, false, _level, _nesting + 1);
        ShellWord ignored;
        while (inner._i < inner._n) {
            const QChar c = text[inner._i];
            if (c == u'\\')
                inner._i += 2;
            else if (!inner.scanExpansion(ignored, true))
                ++inner._i;
            inner._word.resize(0);
        }
        return;
    }
    ++reading.substitutions;
    GrammarReader inner(reading, _scratches, _readers + 1, text, 0, false, _level + 1, _nesting + 1);
    inner.run();
}

void GrammarReader::keepExpansion(QStringView raw, QStringView shortened) {
    if (_level > 0 && raw.size() > kGrammarInnerExpansion)
        _word += shortened;
    else
        _word += raw;
}

void GrammarReader::scanSingle(ShellWord &word) {
    word.quoted = true;
    const qsizetype close = _s.indexOf(u'\'', _i + 1);
    if (close < 0) {
        reading.unclosed = true;
        _word += _s.mid(_i + 1);
        _i = _n;
        return;
    }
    _word += _s.mid(_i + 1, close - _i - 1);
    _i = close + 1;
}

void GrammarReader::scanBacktick(ShellWord &word) {
    const qsizetype start = _i;
    QString &body = _scratch.body;
    body.resize(0);
    qsizetype j = _i + 1;
    while (j < _n && _s[j] != u'`') {
        if (_s[j] == u'\\' && j + 1 < _n && (_s[j + 1] == u'$' || _s[j + 1] == u'`' || _s[j + 1] == u'\\')) {
            body.append(_s[j + 1]);
            j += 2;
            continue;
        }
        qsizetype k = j + 1;
        while (k < _n && _s[k] != u'`' && _s[k] != u'\\')
            ++k;
        body += _s.mid(j, k - j);
        j = k;
    }
    if (j >= _n)
        reading.unclosed = true;
    _i = std::min(j + 1, _n);
    word.expands = true;
    keepExpansion(_s.mid(start, _i - start), u"`…`");
    const qsizetype resume = _i;
    readNested(body, false);
    _i = std::max(_i, resume);
}

void GrammarReader::scanBraces(ShellWord &word, bool inDouble) {
    const qsizetype start = _i;
    // What the braces hold is kept as written: the quoted parts read on the way are dropped.
    const qsizetype mark = _word.size();
    if (!enter())
        return;
    _i += 2;
    int depth = 1;
    ShellWord inner;
    while (_i < _n && depth > 0) {
        const QChar c = _s[_i];
        if (c == u'\\') {
            _i += 2;
        } else if (c == u'\'' && !inDouble) {
            scanSingle(inner);
        } else if (c == u'"') {
            scanDouble(inner);
        } else if (c == u'`') {
            scanBacktick(inner);
        } else if (c == u'$' && _i + 1 < _n && _s[_i + 1] == u'(') {
            scanDollar(inner, true);
        } else if (c == u'$' && _i + 1 < _n && _s[_i + 1] == u'{') {
            ++depth;
            _i += 2;
        } else {
            if (c == u'}')
                --depth;
            ++_i;
        }
    }
    _i = std::min(_i, _n);
    --_nesting;
    if (depth > 0)
        reading.unclosed = true;
    word.expands = true;
    _word.truncate(mark);
    keepExpansion(_s.mid(start, _i - start), u"${…}");
}

void GrammarReader::scanDollar(ShellWord &word, bool inDouble) {
    const QChar next = _i + 1 < _n ? _s[_i + 1] : QChar();
    if (next == u'(') {
        // "$((…))" is arithmetic; read as a substitution of a group, it ends at the same
        // place and what it holds is read too.
        const qsizetype close = scanSubstitution(_i + 2);
        if (close >= _n)
            reading.unclosed = true;
        const qsizetype after = std::min(close + 1, _n);
        word.expands = true;
        keepExpansion(_s.mid(_i, after - _i), u"$(…)");
        _i = after;
        return;
    }
    if (next == u'{') {
        scanBraces(word, inDouble);
        return;
    }
    if (grammarNameStart(next)) {
        qsizetype j = _i + 1;
        while (j < _n && grammarNameChar(_s[j]))
            ++j;
        word.expands = true;
        _word += _s.mid(_i, j - _i);
        _i = j;
        return;
    }
    if ((next >= u'0' && next <= u'9') || QStringView(u"@*#?-$!").contains(next)) {
        word.expands = true;
        _word += _s.mid(_i, 2);
        _i += 2;
        return;
    }
    // dash keeps "$" before a quote ("$'…'" and "$\"…\"" are bash's); taken as an
    // expansion all the same, since another shell would expand it.
    if (next == u'\'' || next == u'"')
        word.expands = true;
    _word.append(u'$');
    ++_i;
}

bool GrammarReader::scanExpansion(ShellWord &word, bool inDouble) {
    if (_s[_i] == u'$') {
        scanDollar(word, inDouble);
        return true;
    }
    if (_s[_i] == u'`') {
        scanBacktick(word);
        return true;
    }
    return false;
}

bool GrammarReader::closesInWord(QChar closer) {
    CloserScan &scan = _closerScans[closer == u']' ? 0 : 1];
    const qsizetype from = _i + 1;
    if (scan.from < 0 || from > scan.stop) {
        qsizetype j = from;
        while (j < _n && !grammarRunEnd(_s[j]) && _s[j] != closer)
            ++j;
        scan = {from, j, j < _n && _s[j] == closer};
    }
    return scan.found;
}

void GrammarReader::scanDouble(ShellWord &word) {
    word.quoted = true;
    if (!enter())
        return;
    ++_i;
    while (_i < _n) {
        const QChar c = _s[_i];
        if (c == u'"') {
            ++_i;
            --_nesting;
            return;
        }
        if (c == u'\\' && _i + 1 < _n) {
            const QChar d = _s[_i + 1];
            if (d == u'\n') {
                _i += 2;
                continue;
            }
            if (d == u'$' || d == u'`' || d == u'"' || d == u'\\') {
                _word.append(d);
                _i += 2;
                continue;
            }
            _word.append(c);
            ++_i;
            continue;
        }
        if (scanExpansion(word, true))
            continue;
        _word.append(c);
        ++_i;
    }
    --_nesting;
    reading.unclosed = true;
}

ShellWord GrammarReader::scanWord(qsizetype &rawEnd) {
    ShellWord word;
    const qsizetype start = _i;
    _word.resize(0);
    while (_i < _n) {
        const QChar c = _s[_i];
        if (grammarPlain(c)) {
            qsizetype j = _i + 1;
            while (j < _n && grammarPlain(_s[j]))
                ++j;
            _word += _s.mid(_i, j - _i);
            _i = j;
            continue;
        }
        if (grammarRunEnd(c))
            break;
        if (c == u'\\') {
            if (_i + 1 >= _n) {
                _word.append(c);
                ++_i;
            } else if (_s[_i + 1] == u'\n') {
                _i += 2; // a line continuation, also inside a word
            } else {
                word.quoted = true;
                _word.append(_s[_i + 1]);
                _i += 2;
            }
            continue;
        }
        if (c == u'\'') {
            scanSingle(word);
            continue;
        }
        if (c == u'"') {
            scanDouble(word);
            continue;
        }
        if (scanExpansion(word, false))
            continue;
        if (c == u'*' || c == u'?') {
            word.globs = true;
        } else if (c == u'[' || c == u'{') {
            // A bracket expression or a brace list needs its closing character in the same
            // word; "[" alone is the test command, "{" alone opens a group.
            word.globs = word.globs || closesInWord(c == u'[' ? u']' : u'}');
        } else if (c == u'~' && _i == start) {
            word.tilde = true;
        } else if (grammarOddCharacter(c)) {
            reading.oddCharacters = true;
        }
        _word.append(c);
        ++_i;
    }
    word.textStart = std::int32_t(reading.texts.size());
    word.textSize = std::int32_t(_word.size());
    reading.texts += _word;
    word.assignment = grammarAssignment(_s.mid(start, _i - start));
    rawEnd = _i;
    return word;
}

GrammarOp GrammarReader::operatorAt() {
    const QChar c = _s[_i];
    const QChar d = _i + 1 < _n ? _s[_i + 1] : QChar();
    const auto take = [this](GrammarOp op, int size) {
        _i += size;
        return op;
    };
    switch (c.unicode()) {
    case u'&':
        return d == u'&' ? take(GrammarOp::andIf, 2) : take(GrammarOp::amp, 1);
    case u'|':
        return d == u'|' ? take(GrammarOp::orIf, 2) : take(GrammarOp::pipe, 1);
    case u';':
        return d == u';' ? take(GrammarOp::caseEnd, 2) : take(GrammarOp::semi, 1);
    case u'<':
        if (d == u'<')
            return _i + 2 < _n && _s[_i + 2] == u'-' ? take(GrammarOp::heredocStrip, 3) : take(GrammarOp::heredoc, 2);
        if (d == u'&')
            return take(GrammarOp::duplicateIn, 2);
        if (d == u'>')
            return take(GrammarOp::readWrite, 2);
        return take(GrammarOp::less, 1);
    case u'>':
        if (d == u'>')
            return take(GrammarOp::append, 2);
        if (d == u'&')
            return take(GrammarOp::duplicateOut, 2);
        if (d == u'|')
            return take(GrammarOp::clobber, 2);
        return take(GrammarOp::great, 1);
    case u'(':
        return take(GrammarOp::open, 1);
    default:
        return take(GrammarOp::close, 1);
    }
}

void GrammarReader::readHereDocuments() {
    reading.hereDocument = true;
    for (const PendingHereDocument &document : std::exchange(_pending, {})) {
        QString body;
        bool ended = false;
        while (_i < _n) {
            qsizetype lineEnd = _s.indexOf(u'\n', _i);
            if (lineEnd < 0)
                lineEnd = _n;
            QStringView line = _s.mid(_i, lineEnd - _i);
            _i = std::min(lineEnd + 1, _n);
            if (document.stripTabs)
                while (line.startsWith(u'\t'))
                    line = line.mid(1);
            if (line == document.delimiter) {
                ended = true;
                break;
            }
            if (!document.quoted) {
                body += line;
                body += u'\n';
            }
        }
        if (!ended)
            reading.unclosed = true;
        if (!document.quoted) {
            const qsizetype resume = _i;
            readNested(body, true);
            _i = std::max(_i, resume);
        }
    }
}

GrammarToken GrammarReader::next() {
    if (_peeked)
        return *std::exchange(_peeked, std::nullopt);
    GrammarToken token = lex();
    if (token.kind == GrammarToken::Kind::word && _delimiterStrips) {
        _pending.append({textOf(token.word).toString(), token.word.quoted, *_delimiterStrips});
        _delimiterStrips.reset();
    }
    if (token.kind == GrammarToken::Kind::op && (token.op == GrammarOp::heredoc || token.op == GrammarOp::heredocStrip))
        _delimiterStrips = token.op == GrammarOp::heredocStrip;
    return token;
}

GrammarToken GrammarReader::lex() {
    GrammarToken token;
    for (;;) {
        while (_i < _n && grammarBlank(_s[_i]))
            ++_i;
        if (_i + 1 < _n && _s[_i] == u'\\' && _s[_i + 1] == u'\n') {
            _i += 2;
            continue;
        }
        if (_i < _n && _s[_i] == u'#') {
            // A comment runs to the end of its line; quotes and backslashes in it are text.
            const qsizetype lineEnd = _s.indexOf(u'\n', _i);
            _i = lineEnd < 0 ? _n : lineEnd;
            continue;
        }
        break;
    }
    token.start = _i;
    if (_i >= _n)
        return token;
    const QChar c = _s[_i];
    if (c == u'\n') {
        ++_i;
        token.kind = GrammarToken::Kind::newline;
        if (!_pending.isEmpty())
            readHereDocuments();
        return token;
    }
    if (grammarOperatorStart(c)) {
        token.kind = GrammarToken::Kind::op;
        token.op = operatorAt();
        // Bash's process substitution: an argument to bash, a syntax error to dash.
        if ((token.op == GrammarOp::less || token.op == GrammarOp::great) && _i < _n && _s[_i] == u'(') {
            const qsizetype start = _i - 1;
            const qsizetype close = scanSubstitution(_i + 1);
            if (close >= _n)
                reading.unclosed = true;
            _i = std::min(close + 1, _n);
            reading.unreadable = true;
            token.kind = GrammarToken::Kind::word;
            _word.resize(0);
            keepExpansion(_s.mid(start, _i - start), u"<(…)");
            token.word.textStart = std::int32_t(reading.texts.size());
            token.word.textSize = std::int32_t(_word.size());
            reading.texts += _word;
            token.word.expands = true;
        }
        return token;
    }
    token.kind = GrammarToken::Kind::word;
    token.word = scanWord(token.rawEnd);
    // A single digit right before "<" or ">" names the descriptor the redirection is for.
    if (token.rawEnd - token.start == 1 && c >= u'0' && c <= u'9' && _i < _n && (_s[_i] == u'<' || _s[_i] == u'>')) {
        reading.texts.truncate(token.word.textStart);
        token.kind = GrammarToken::Kind::op;
        token.digit = c;
        token.op = operatorAt();
        token.word = ShellWord();
    }
    return token;
}

void GrammarReader::run() {
    ShellCommand current;
    current.level = _level;
    // Assignments, non-empty words and redirections of the current command.
    int currentTokens = 0;
    bool separated = true;
    // After ")", "}", "fi", "done" or "esac" only redirections of the group and operators follow.
    bool afterGroup = false;
    int depth = 0;
    enum class ForHeader { none, name, inOrDo, words } forHeader = ForHeader::none;
    std::vector<ShellCommand> &commands = _level == 0 ? reading.commands : reading.innerCommands;

    const auto restart = [&] {
        current = ShellCommand();
        current.level = _level;
        currentTokens = 0;
        _commandWords.clear();
        _commandRedirections.clear();
    };
    const auto addSeparator = [&](ShellSeparatorToken token) {
        if (_level == 0)
            reading.separators.push_back({std::int32_t(commands.size()), token});
    };
    const auto finish = [&] {
        if (current.assignmentCount > 0 || current.wordCount > 0 || current.redirectionCount > 0) {
            if (!separated && !commands.empty()) {
                addSeparator(ShellSeparatorToken::semi);
                if (_level == 0)
                    reading.separated = true;
            }
            current.firstWord = std::int32_t(reading.words.size());
            current.firstRedirection = std::int32_t(reading.redirections.size());
            reading.words.insert(reading.words.end(), _commandWords.begin(), _commandWords.end());
            reading.redirections.insert(reading.redirections.end(), std::make_move_iterator(_commandRedirections.begin()),
                                        std::make_move_iterator(_commandRedirections.end()));
            commands.push_back(current);
            separated = false;
        }
        restart();
    };
    const auto separate = [&](ShellSeparatorToken token) {
        finish();
        addSeparator(token);
        if (_level == 0)
            reading.separated = true;
        separated = true;
        afterGroup = false;
        if (forHeader == ForHeader::words || forHeader == ForHeader::inOrDo)
            forHeader = ForHeader::none;
        else if (forHeader == ForHeader::name)
            reading.unreadable = true;
    };
    restart();

    for (;;) {
        GrammarToken token = next();
        if (token.kind == GrammarToken::Kind::end)
            break;
        if (token.kind == GrammarToken::Kind::newline) {
            separate(ShellSeparatorToken::semi);
            continue;
        }
        if (token.kind == GrammarToken::Kind::op) {
            const GrammarOp op = token.op;
            if (token.digit.isNull()) {
                switch (op) {
                case GrammarOp::semi:
                    separate(ShellSeparatorToken::semi);
                    continue;
                case GrammarOp::amp:
                    separate(ShellSeparatorToken::amp);
                    continue;
                case GrammarOp::andIf:
                    separate(ShellSeparatorToken::and_);
                    continue;
                case GrammarOp::orIf:
                    separate(ShellSeparatorToken::or_);
                    continue;
                case GrammarOp::pipe:
                    separate(ShellSeparatorToken::pipe);
                    continue;
                case GrammarOp::caseEnd:
                    // Ends a case item; anywhere else dash refuses the line.
                    reading.unreadable = true;
                    separate(ShellSeparatorToken::semi);
                    addSeparator(ShellSeparatorToken::semi);
                    continue;
                case GrammarOp::open:
                    if (current.wordCount == 1 && current.assignmentCount == 0 && current.redirectionCount == 0) {
                        // "name()": a function definition; its body follows as commands.
                        const GrammarToken close = next();
                        if (close.kind != GrammarToken::Kind::op || close.op != GrammarOp::close || !close.digit.isNull()) {
                            reading.unreadable = true;
                            _peeked = close;
                        }
                        restart();
                        continue;
                    }
                    if (currentTokens == 0 && !afterGroup) {
                        ++depth;
                        continue;
                    }
                    reading.unreadable = true;
                    continue;
                case GrammarOp::close:
                    if (depth > 0) {
                        finish();
                        --depth;
                        afterGroup = true;
                        continue;
                    }
                    if (_untilClose) {
                        finish();
                        end = token.start;
                        return;
                    }
                    reading.unreadable = true;
                    continue;
                default:
                    break;
                }
            } else if (op == GrammarOp::open || op == GrammarOp::close || op == GrammarOp::semi || op == GrammarOp::amp ||
                       op == GrammarOp::pipe || op == GrammarOp::andIf || op == GrammarOp::orIf ||
                       op == GrammarOp::caseEnd) {
                // A digit is only read as a descriptor before "<" or ">".
                reading.unreadable = true;
                continue;
            }
            // A redirection and its target.
            GrammarToken target = next();
            if (target.kind != GrammarToken::Kind::word) {
                reading.unreadable = true;
                _peeked = target;
                continue;
            }
            if (afterGroup && currentTokens == 0)
                finish();
            ShellRedirection redirection;
            redirection.op = grammarRedirectionText(op, token.digit);
            redirection.target = target.word;
            redirection.after = current.assignmentCount + current.wordCount;
            redirection.writesFile = grammarWritesFile(redirection.op, textOf(target.word));
            _commandRedirections.push_back(std::move(redirection));
            ++current.redirectionCount;
            ++currentTokens;
            continue;
        }

        const ShellWord &word = token.word;
        const QStringView text = textOf(word);
        if (forHeader == ForHeader::name) {
            reading.loopNames.push_back(word);
            forHeader = ForHeader::inOrDo;
            continue;
        }
        if (forHeader == ForHeader::inOrDo) {
            if (!word.quoted && text == u"in") {
                forHeader = ForHeader::words;
                continue;
            }
            forHeader = ForHeader::none;
            if (word.quoted || text != u"do")
                reading.unreadable = true;
            continue;
        }
        if (forHeader == ForHeader::words)
            continue; // what the loop runs over
        const bool commandPosition = current.assignmentCount == 0 && current.wordCount == 0 && currentTokens == 0;
        if (commandPosition && !word.quoted) {
            if (grammarReservedPrefix(text) && !afterGroup)
                continue;
            if (grammarReservedEnd(text)) {
                finish();
                afterGroup = true;
                continue;
            }
            if (text == u"for" && !afterGroup) {
                forHeader = ForHeader::name;
                continue;
            }
            if (text == u"case")
                reading.unreadable = true;
        }
        if (afterGroup)
            reading.unreadable = true;
        _commandWords.push_back(word);
        if (current.wordCount == 0 && word.assignment)
            ++current.assignmentCount;
        else
            ++current.wordCount;
        // An empty quoted word is an argument, but no token.
        if (!text.isEmpty())
            ++currentTokens;
    }
    finish();
    if (depth > 0 || forHeader != ForHeader::none)
        reading.unreadable = true;
    if (!_pending.isEmpty()) {
        reading.hereDocument = true;
        reading.unclosed = true;
    }
    if (_untilClose)
        reading.unclosed = true;
    end = _n;
}

} // namespace

QString shellSeparatorText(ShellSeparatorToken token) {
    switch (token) {
    case ShellSeparatorToken::amp:
        return QStringLiteral("&");
    case ShellSeparatorToken::and_:
        return QStringLiteral("&&");
    case ShellSeparatorToken::or_:
        return QStringLiteral("||");
    case ShellSeparatorToken::semi:
        return QStringLiteral(";");
    case ShellSeparatorToken::pipe:
        return QStringLiteral("|");
    }
    return {};
}

QStringList ShellReading::tokensOf(const ShellCommand &command) const {
    QStringList tokens;
    const std::span<const ShellWord> all =
        std::span<const ShellWord>(words).subspan(std::size_t(command.firstWord),
                                                  std::size_t(command.assignmentCount + command.wordCount));
    const std::span<const ShellRedirection> redirected = redirectionsOf(command);
    std::size_t r = 0;
    const auto redirectionsBefore = [&](std::size_t position) {
        for (; r < redirected.size() && std::size_t(redirected[r].after) <= position; ++r)
            tokens << redirected[r].op << text(redirected[r].target).toString();
    };
    for (std::size_t k = 0; k < all.size(); ++k) {
        redirectionsBefore(k);
        if (all[k].textSize > 0)
            tokens.append(text(all[k]).toString());
    }
    redirectionsBefore(all.size());
    return tokens;
}

QStringList ShellReading::tokens() const {
    QStringList all;
    std::size_t s = 0;
    for (std::size_t c = 0; c <= commands.size(); ++c) {
        for (; s < separators.size() && std::size_t(separators[s].afterCommands) <= c; ++s)
            all.append(shellSeparatorText(separators[s].token));
        if (c < commands.size())
            all += tokensOf(commands[c]);
    }
    return all;
}

ShellReading ShellGrammar::read(QStringView line) {
    if (line.size() > kGrammarLongest) {
        ShellReading refused;
        refused.unreadable = true;
        return refused;
    }
    ShellReading reading;
    GrammarScratches scratches;
    GrammarReader reader(reading, scratches, 0, line, 0, false, 0, 0);
    reader.run();
    return reading;
}

} // namespace zorv::pilot
