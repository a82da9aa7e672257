#include "zorvpilot/agent/tool/shell_grammar.h"

#include <optional>

namespace zorv::pilot {
namespace {

bool grammarBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool grammarOperatorStart(QChar c) {
    return c == u'&' || c == u'|' || c == u';' || c == u'<' || c == u'>' || c == u'(' || c == u')';
}

bool grammarNameStart(QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetter()); }

bool grammarNameChar(QChar c) { return grammarNameStart(c) || (c >= u'0' && c <= u'9'); }

bool grammarDigits(const QString &text) {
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
    if (u == u'\t' || u == u'\n')
        return false;
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f))
        return true;
    return c.isSpace() || c.category() == QChar::Other_Format;
}

// NAME=… with the name unquoted.
bool grammarAssignment(const ShellWord &word) {
    const QString &raw = word.raw;
    if (raw.isEmpty() || !grammarNameStart(raw[0]))
        return false;
    qsizetype k = 1;
    while (k < raw.size() && grammarNameChar(raw[k]))
        ++k;
    return k < raw.size() && raw[k] == u'=';
}

bool grammarReservedPrefix(const QString &word) {
    return word == u"!" || word == u"{" || word == u"if" || word == u"then" || word == u"else" || word == u"elif" ||
           word == u"do" || word == u"while" || word == u"until";
}

bool grammarReservedEnd(const QString &word) {
    return word == u"}" || word == u"fi" || word == u"done" || word == u"esac";
}

struct GrammarToken {
    enum class Kind { word, op, newline, end } kind = Kind::end;
    // The operator, after the descriptor number written before it ("2>").
    QString op;
    ShellWord word;
    qsizetype start = 0;
};

// Quotes, braces and substitutions nested deeper than this are not read: the rest of the
// line is taken as unreadable.
constexpr int kGrammarNesting = 64;

struct PendingHereDocument {
    QString delimiter;
    bool quoted = false;
    bool stripTabs = false;
};

class GrammarReader {
public:
    // With `untilClose` the text is the inside of "$(": reading stops at the ")" that
    // closes it, and `end` is that ")"'s index (the text's size when none does).
    GrammarReader(const QString &text, qsizetype from, bool untilClose, int nesting = 0)
        : _s(text), _i(from), _n(text.size()), _untilClose(untilClose), _nesting(nesting) {}

    ShellReading reading;
    qsizetype end = 0;

    void run();

private:
    GrammarToken next();
    GrammarToken lex();
    QString operatorAt();
    void readHereDocuments();
    ShellWord scanWord();
    void scanSingle(ShellWord &word);
    void scanDouble(ShellWord &word);
    void scanDollar(ShellWord &word, bool inDouble);
    void scanBraces(ShellWord &word, bool inDouble);
    void scanBacktick(ShellWord &word);
    // A "$" or "`" at the cursor: reads the expansion into the word.
    bool scanExpansion(ShellWord &word, bool inDouble);
    // Whether `closer` comes later in the word at the cursor, before any blank or operator.
    bool closesInWord(QChar closer) const;
    // Reads "$(…" from `from` (just after the "("); returns the closing ")"'s index.
    qsizetype scanSubstitution(qsizetype from);
    void noteBodyExpansions(const QString &body);
    // Takes over what an inner reading found about the line (not its substitutions).
    void merge(const ShellReading &inner);
    // Enters one level of nesting; false (and the rest of the line given up) past the limit.
    bool enter();

    const QString &_s;
    qsizetype _i;
    const qsizetype _n;
    const bool _untilClose;
    int _nesting;
    std::optional<GrammarToken> _peeked;
    QList<PendingHereDocument> _pending;
    std::optional<bool> _delimiterStrips;
};

void GrammarReader::merge(const ShellReading &inner) {
    reading.hereDocument = reading.hereDocument || inner.hereDocument;
    reading.unclosed = reading.unclosed || inner.unclosed;
    reading.unreadable = reading.unreadable || inner.unreadable;
    reading.oddCharacters = reading.oddCharacters || inner.oddCharacters;
}

bool GrammarReader::enter() {
    if (++_nesting <= kGrammarNesting)
        return true;
    reading.unreadable = true;
    reading.unclosed = true;
    _i = _n;
    return false;
}

qsizetype GrammarReader::scanSubstitution(qsizetype from) {
    if (_nesting >= kGrammarNesting) {
        reading.unreadable = true;
        reading.unclosed = true;
        return _n;
    }
    GrammarReader inner(_s, from, true, _nesting + 1);
    inner.run();
    merge(inner.reading);
    reading.substitutions.append(_s.mid(from, inner.end - from));
    return inner.end;
}

void GrammarReader::scanSingle(ShellWord &word) {
    word.quoted = true;
    const qsizetype close = _s.indexOf(u'\'', _i + 1);
    if (close < 0) {
        reading.unclosed = true;
        word.text += QStringView(_s).mid(_i + 1);
        _i = _n;
        return;
    }
    word.text += QStringView(_s).mid(_i + 1, close - _i - 1);
    _i = close + 1;
}

void GrammarReader::scanBacktick(ShellWord &word) {
    const qsizetype start = _i;
    QString body;
    qsizetype j = _i + 1;
    while (j < _n && _s[j] != u'`') {
        if (_s[j] == u'\\' && j + 1 < _n && (_s[j + 1] == u'$' || _s[j + 1] == u'`' || _s[j + 1] == u'\\')) {
            body.append(_s[j + 1]);
            j += 2;
            continue;
        }
        body.append(_s[j]);
        ++j;
    }
    if (j >= _n)
        reading.unclosed = true;
    _i = std::min(j + 1, _n);
    word.expands = true;
    word.text += QStringView(_s).mid(start, _i - start);
    reading.substitutions.append(body);
}

void GrammarReader::scanBraces(ShellWord &word, bool inDouble) {
    const qsizetype start = _i;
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
    word.text += QStringView(_s).mid(start, _i - start);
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
        word.text += QStringView(_s).mid(_i, after - _i);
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
        word.text += QStringView(_s).mid(_i, j - _i);
        _i = j;
        return;
    }
    if ((next >= u'0' && next <= u'9') || QStringView(u"@*#?-$!").contains(next)) {
        word.expands = true;
        word.text += QStringView(_s).mid(_i, 2);
        _i += 2;
        return;
    }
    // dash keeps "$" before a quote ("$'…'" and "$\"…\"" are bash's); taken as an
    // expansion all the same, since another shell would expand it.
    if (next == u'\'' || next == u'"')
        word.expands = true;
    word.text.append(u'$');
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

bool GrammarReader::closesInWord(QChar closer) const {
    for (qsizetype j = _i + 1; j < _n && !grammarBlank(_s[j]) && _s[j] != u'\n' && !grammarOperatorStart(_s[j]); ++j)
        if (_s[j] == closer)
            return true;
    return false;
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
                word.text.append(d);
                _i += 2;
                continue;
            }
            word.text.append(c);
            ++_i;
            continue;
        }
        if (scanExpansion(word, true))
            continue;
        word.text.append(c);
        ++_i;
    }
    --_nesting;
    reading.unclosed = true;
}

ShellWord GrammarReader::scanWord() {
    ShellWord word;
    const qsizetype start = _i;
    while (_i < _n) {
        const QChar c = _s[_i];
        if (grammarBlank(c) || c == u'\n' || grammarOperatorStart(c))
            break;
        if (c == u'\\') {
            if (_i + 1 >= _n) {
                word.text.append(c);
                ++_i;
            } else if (_s[_i + 1] == u'\n') {
                _i += 2; // a line continuation, also inside a word
            } else {
                word.quoted = true;
                word.text.append(_s[_i + 1]);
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
        word.text.append(c);
        ++_i;
    }
    word.raw = _s.mid(start, _i - start);
    return word;
}

QString GrammarReader::operatorAt() {
    static const QStringList operators = {QStringLiteral("<<-"), QStringLiteral("&&"), QStringLiteral("||"),
                                          QStringLiteral(";;"),  QStringLiteral("<<"), QStringLiteral(">>"),
                                          QStringLiteral("<&"),  QStringLiteral(">&"), QStringLiteral("<>"),
                                          QStringLiteral(">|")};
    const QStringView rest = QStringView(_s).mid(_i);
    for (const QString &op : operators)
        if (rest.startsWith(op)) {
            _i += op.size();
            return op;
        }
    return QString(_s[_i++]);
}

void GrammarReader::noteBodyExpansions(const QString &body) {
    // An unquoted delimiter leaves expansions and substitutions in the body active.
    ShellWord ignored;
    GrammarReader inner(body, 0, false);
    while (inner._i < inner._n) {
        const QChar c = body[inner._i];
        if (c == u'\\')
            inner._i += 2;
        else if (!inner.scanExpansion(ignored, true))
            ++inner._i;
    }
    merge(inner.reading);
    reading.substitutions += inner.reading.substitutions;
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
            QStringView line = QStringView(_s).mid(_i, lineEnd - _i);
            _i = std::min(lineEnd + 1, _n);
            if (document.stripTabs)
                while (line.startsWith(u'\t'))
                    line = line.mid(1);
            if (line == document.delimiter) {
                ended = true;
                break;
            }
            body += line;
            body += u'\n';
        }
        if (!ended)
            reading.unclosed = true;
        if (!document.quoted)
            noteBodyExpansions(body);
    }
}

GrammarToken GrammarReader::next() {
    if (_peeked)
        return *std::exchange(_peeked, std::nullopt);
    GrammarToken token = lex();
    if (token.kind == GrammarToken::Kind::word && _delimiterStrips) {
        _pending.append({token.word.text, token.word.quoted, *_delimiterStrips});
        _delimiterStrips.reset();
    }
    if (token.kind == GrammarToken::Kind::op && (token.op.endsWith(u"<<") || token.op.endsWith(u"<<-")))
        _delimiterStrips = token.op.endsWith(u'-');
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
        if ((token.op == u"<" || token.op == u">") && _i < _n && _s[_i] == u'(') {
            const qsizetype start = _i - 1;
            const qsizetype close = scanSubstitution(_i + 1);
            if (close >= _n)
                reading.unclosed = true;
            _i = std::min(close + 1, _n);
            reading.unreadable = true;
            token.kind = GrammarToken::Kind::word;
            token.word.raw = token.word.text = _s.mid(start, _i - start);
            token.word.expands = true;
        }
        return token;
    }
    token.kind = GrammarToken::Kind::word;
    token.word = scanWord();
    // A single digit right before "<" or ">" names the descriptor the redirection is for.
    if (token.word.raw.size() == 1 && grammarDigits(token.word.raw) && _i < _n && (_s[_i] == u'<' || _s[_i] == u'>')) {
        token.kind = GrammarToken::Kind::op;
        token.op = token.word.raw + operatorAt();
        token.word = ShellWord();
    }
    return token;
}

void GrammarReader::run() {
    ShellCommand current;
    bool separated = true;
    // After ")", "}", "fi", "done" or "esac" only redirections of the group and operators follow.
    bool afterGroup = false;
    int depth = 0;
    enum class ForHeader { none, name, inOrDo, words } forHeader = ForHeader::none;

    const auto finish = [&] {
        if (!current.tokens.isEmpty() || !current.words.isEmpty()) {
            if (!separated && !reading.commands.isEmpty()) {
                reading.tokens.append(QStringLiteral(";"));
                reading.separated = true;
            }
            reading.tokens += current.tokens;
            reading.commands.append(std::move(current));
            separated = false;
        }
        current = ShellCommand();
    };
    const auto separate = [&](const QString &op) {
        finish();
        reading.tokens.append(op);
        reading.separated = true;
        separated = true;
        afterGroup = false;
        if (forHeader == ForHeader::words || forHeader == ForHeader::inOrDo)
            forHeader = ForHeader::none;
        else if (forHeader == ForHeader::name)
            reading.unreadable = true;
    };

    for (;;) {
        GrammarToken token = next();
        if (token.kind == GrammarToken::Kind::end)
            break;
        if (token.kind == GrammarToken::Kind::newline) {
            separate(QStringLiteral(";"));
            continue;
        }
        if (token.kind == GrammarToken::Kind::op) {
            const QString &op = token.op;
            if (op == u";" || op == u"&" || op == u"&&" || op == u"||" || op == u"|") {
                separate(op);
                continue;
            }
            if (op == u";;") {
                // Ends a case item; anywhere else dash refuses the line.
                reading.unreadable = true;
                separate(QStringLiteral(";"));
                reading.tokens.append(QStringLiteral(";"));
                continue;
            }
            if (op == u"(") {
                if (current.words.size() == 1 && current.assignments.isEmpty() && current.redirections.isEmpty()) {
                    // "name()": a function definition; its body follows as commands.
                    const GrammarToken close = next();
                    if (close.kind != GrammarToken::Kind::op || close.op != u")") {
                        reading.unreadable = true;
                        _peeked = close;
                    }
                    current = ShellCommand();
                    continue;
                }
                if (current.tokens.isEmpty() && !afterGroup) {
                    ++depth;
                    continue;
                }
                reading.unreadable = true;
                continue;
            }
            if (op == u")") {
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
            }
            // A redirection and its target.
            GrammarToken target = next();
            if (target.kind != GrammarToken::Kind::word) {
                reading.unreadable = true;
                _peeked = target;
                continue;
            }
            if (afterGroup && current.tokens.isEmpty())
                finish();
            current.redirections.append({op, target.word});
            current.tokens << op << target.word.text;
            continue;
        }

        const ShellWord &word = token.word;
        if (forHeader == ForHeader::name) {
            forHeader = ForHeader::inOrDo;
            continue;
        }
        if (forHeader == ForHeader::inOrDo) {
            if (!word.quoted && word.text == u"in") {
                forHeader = ForHeader::words;
                continue;
            }
            forHeader = ForHeader::none;
            if (word.quoted || word.text != u"do")
                reading.unreadable = true;
            continue;
        }
        if (forHeader == ForHeader::words)
            continue; // what the loop runs over
        const bool commandPosition = current.tokens.isEmpty() && current.words.isEmpty();
        if (commandPosition && !word.quoted) {
            if (grammarReservedPrefix(word.text) && !afterGroup)
                continue;
            if (grammarReservedEnd(word.text)) {
                finish();
                afterGroup = true;
                continue;
            }
            if (word.text == u"for" && !afterGroup) {
                forHeader = ForHeader::name;
                continue;
            }
            if (word.text == u"case")
                reading.unreadable = true;
        }
        if (afterGroup)
            reading.unreadable = true;
        if (current.words.isEmpty() && grammarAssignment(word))
            current.assignments.append(word);
        else
            current.words.append(word);
        // An empty quoted word is an argument, but no token.
        if (!word.text.isEmpty())
            current.tokens.append(word.text);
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

bool ShellRedirection::writesFile() const {
    qsizetype k = 0;
    while (k < op.size() && op[k] >= u'0' && op[k] <= u'9')
        ++k;
    const QStringView bare = QStringView(op).mid(k);
    if (bare == u">" || bare == u">>" || bare == u">|" || bare == u"<>")
        return true;
    // ">&" duplicates a descriptor; with a file name bash writes the file (dash refuses it).
    return bare == u">&" && target.text != u"-" && !grammarDigits(target.text);
}

ShellReading ShellGrammar::read(const QString &line) {
    GrammarReader reader(line, 0, false);
    reader.run();
    return std::move(reader.reading);
}

} // namespace zorv::pilot
