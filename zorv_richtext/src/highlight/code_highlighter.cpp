/*
 * Turns source text into a list of scoped nodes whose joined text equals the input. A registered
 * language name selects a grammar, and the grammar's mode selects one lexer, which walks the text
 * once from a given line start. The lexers share two helpers: one collects tokens and fills the
 * gaps with plain nodes, the other reports line starts to a caller's hook together with the state
 * needed to resume there. A caller can therefore stop at a reported line and later continue from
 * it with the same offset and state.
 */
#include "zorv_richtext/highlight/code_highlighter.h"

#include "highlight/highlight_grammars.h"

#include <QHash>

#include <algorithm>

namespace zorv::richtext::highlight {

namespace {

// Pushes scoped nodes in order; the text between them becomes plain nodes, so the leaves
// always cover the code exactly once.
struct Emitter {
    // Both are references, so the source text and the node list must outlive the emitter.
    const QString &code;
    HighlightNodes &out;
    // Everything between the starting offset and `cursor` is already in `out`. Tokens must arrive
    // in ascending order without overlap, because text before the cursor is not revisited.
    int cursor = 0;
    // Where the last token ended (or text a look-ahead decided about): a line start at or
    // before it may depend on what follows it.
    int decidedUntil = -1;

    // An empty range is dropped without touching `decidedUntil`, so callers may pass one freely,
    // for instance for a blank line inside a markdown fence.
    void emit(const QString &scope, int from, int to) {
        if (to <= from)
            return;
        flushPlain(from);
        out.push_back(HighlightNode{scope, code.mid(from, to - from), {}});
        cursor = to;
        decidedUntil = to;
    }
    // Takes a node that already holds its text in children. The range is trusted to match those
    // children, since it only moves the cursor.
    void emitNode(HighlightNode node, int from, int to) {
        flushPlain(from);
        out.push_back(std::move(node));
        cursor = to;
        decidedUntil = to;
    }
    void flushPlain(int to) {
        if (to <= cursor)
            return;
        // Extends the previous node if it is plain as well, so two plain leaves do not follow each
        // other. The check for children keeps a nested node from receiving text of its own, which
        // highlightedText would then print in place of the children.
        if (!out.empty() && out.back().scope.isEmpty() && out.back().children.empty())
            out.back().text += QStringView(code).mid(cursor, to - cursor);
        else
            out.push_back(HighlightNode{QString(), code.mid(cursor, to - cursor), {}});
        cursor = to;
    }
};

// Where a lexer starts (a line start no token spans, in the state it had there) and whom it
// tells of the line starts it passes cleanly; the hook stops the lexer by returning false.
struct LexRun {
    int from = 0;
    // Must be the state that was reported for `from`; the default, all zeros, fits the start of a
    // text.
    HighlightLineState state;
    const std::function<bool(int, const HighlightLineState &)> *onLineStart = nullptr;
    // Stays -1 when the lexer reaches the end of the text; parseRange uses that to choose the
    // range's end.
    int stoppedAt = -1;

    // At the top of a lexer's loop: a line start past `from` reached between tokens (not
    // where one ended: its end may have been decided by the character there).
    bool continueAt(const QString &s, int i, const HighlightLineState &at, const Emitter &e) {
        if (i <= from || s[i - 1] != u'\n' || e.decidedUntil >= i || !onLineStart || !*onLineStart)
            return true;
        if ((*onLineStart)(i, at))
            return true;
        stoppedAt = i;
        return false;
    }
};

// The meaning of the slots belongs to each lexer: lexCode, lexMarkdown and lexCss each read back
// just what they packed here. Unused slots stay zero.
HighlightLineState lineState(int a, int b = 0, int c = 0) { return HighlightLineState{{a, b, c, 0}}; }

// No scope may be an empty string, because flushPlain takes a childless node with an empty scope
// for plain text and would append to it. lexCode also keeps pointers to some of these while it
// picks a scope.
const QString kComment = QStringLiteral("comment");
const QString kString = QStringLiteral("string");
const QString kNumber = QStringLiteral("number");
const QString kKeyword = QStringLiteral("keyword");
const QString kLiteral = QStringLiteral("literal");
const QString kType = QStringLiteral("type");
const QString kBuiltIn = QStringLiteral("built_in");
const QString kMeta = QStringLiteral("meta");
const QString kAttr = QStringLiteral("attr");
const QString kAttribute = QStringLiteral("attribute");
const QString kName = QStringLiteral("name");
const QString kTag = QStringLiteral("tag");
const QString kSymbol = QStringLiteral("symbol");
const QString kVariable = QStringLiteral("variable");
const QString kSection = QStringLiteral("section");
const QString kBullet = QStringLiteral("bullet");
const QString kQuote = QStringLiteral("quote");
const QString kLink = QStringLiteral("link");
const QString kStrong = QStringLiteral("strong");
const QString kEmphasis = QStringLiteral("emphasis");
const QString kSelector = QStringLiteral("selector");
const QString kTitleFunction = QStringLiteral("title function");
const QString kTitleClass = QStringLiteral("title class");

// The length test comes first, so a token that would run past the end of the text simply does not
// match.
bool startsAt(const QString &s, int i, QStringView token) {
    return i + token.size() <= s.size() && QStringView(s).mid(i, token.size()) == token;
}

bool isIdentStart(QChar c, const Grammar &g) {
    return c == u'_' || c.isLetter() || (g.dollarInIdentifiers && c == u'$');
}

bool isIdentPart(QChar c, const Grammar &g) {
    return c == u'_' || c.isLetterOrNumber() || (g.dollarInIdentifiers && c == u'$') || (g.dashInIdentifiers && c == u'-');
}

// Gives the index of the line break itself, not the one after it, or the text's length on the last
// line. Line lexers therefore continue at `end + 1`, which may lie one past the text and ends
// their loops.
int lineEnd(const QString &s, int i) {
    const int end = s.indexOf(u'\n', i);
    return end < 0 ? int(s.size()) : end;
}

// Expects the opening quote at `i` and returns the index after the closing one. An unclosed string
// ends before the line break, or at the end of the text if it may span lines.
int scanString(const QString &s, int i, QChar quote, bool multiline, bool escapes) {
    const int n = int(s.size());
    int j = i + 1;
    while (j < n) {
        const QChar d = s[j];
        if (escapes && d == u'\\') {
            // Skips the escaped character unseen, so \" does not close the string and a backslash
            // before a line break carries even a single-line string onto the next line. The
            // minimum covers a backslash that is the last character.
            j = std::min(n, j + 2);
            continue;
        }
        if (d == quote)
            return j + 1;
        if (d == u'\n' && !multiline)
            return j;
        ++j;
    }
    return n;
}

// Deliberately loose: letters and underscores are taken along, so suffixes and units such as 10px
// or 1_000u stay in one token. Reads `s[i]` at once, so `i` must be inside the text.
int scanNumber(const QString &s, int i, bool percent) {
    const int n = int(s.size());
    // In a prefixed number an 'e' may be a hex digit, so a sign after it is an operator: 0x1e-3
    // stops after 0x1e, while 1.5e-3 is taken whole.
    const bool radix = s[i] == u'0' && i + 1 < n &&
                       (s[i + 1] == u'x' || s[i + 1] == u'X' || s[i + 1] == u'b' || s[i + 1] == u'B' ||
                        s[i + 1] == u'o' || s[i + 1] == u'O');
    int j = i;
    while (j < n) {
        const QChar d = s[j];
        if ((d.unicode() < 128 && d.isLetterOrNumber()) || d == u'_') {
            ++j;
            continue;
        }
        // A dot needs a digit behind it, which leaves the range in 1..5 and the call in 1.max()
        // outside the number.
        if (d == u'.' && j + 1 < n && s[j + 1].isDigit()) {
            ++j;
            continue;
        }
        if ((d == u'+' || d == u'-') && !radix && j > i && (s[j - 1] == u'e' || s[j - 1] == u'E') && j + 1 < n &&
            s[j + 1].isDigit()) {
            ++j;
            continue;
        }
        if (percent && d == u'%') {
            ++j;
            break;
        }
        break;
    }
    return j;
}

// Used for comment markers that count only at the start of a word, so the '#' in a#b opens no
// comment while the one in "a; # b" does.
bool previousIsWordBoundary(const QString &s, int i) {
    return i == 0 || s[i - 1].isSpace() || s[i - 1] == u';' || s[i - 1] == u'(' || s[i - 1] == u'|' ||
           s[i - 1] == u'&';
}

// ---- C-like and scripting languages ----

void lexCode(const QString &s, const Grammar &g, Emitter &e, LexRun &run) {
    const int n = int(s.size());
    enum class Pending { none, function, klass };
    // The integer comes from the caller, so it is clamped to the enum's range before the cast. The
    // enumerators' order is part of the saved state and must match on both sides.
    Pending pending = Pending(std::clamp(run.state.values[0], 0, 2));
    // Stored inverted, so that an all-zero state means "at a line start with no name pending".
    bool lineStart = run.state.values[1] == 0; // only blanks since the last line break
    int i = run.from;
    while (i < n) {
        if (!run.continueAt(s, i, lineState(int(pending), lineStart ? 0 : 1), e))
            return;
        const QChar c = s[i];
        if (c == u'\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Remembered before the flag is cleared: any visible character, even a comment, ends the
        // line's leading blanks, but the preprocessor check below still needs the old value.
        const bool atLineStart = lineStart;
        lineStart = false;

        bool matched = false;
        for (const auto &[open, close] : g.blockComments) {
            if (!startsAt(s, i, open))
                continue;
            const int found = s.indexOf(close, i + open.size());
            const int end = found < 0 ? n : found + int(close.size());
            e.emit(kComment, i, end);
            i = end;
            matched = true;
            break;
        }
        if (matched)
            continue;
        for (const QString &marker : g.lineComments) {
            if (!startsAt(s, i, marker))
                continue;
            if (g.commentNeedsWordStart && !previousIsWordBoundary(s, i))
                continue;
            const int end = lineEnd(s, i);
            e.emit(kComment, i, end);
            i = end;
            matched = true;
            break;
        }
        if (matched)
            continue;
        if (g.hashPreprocessor && c == u'#' && atLineStart) {
            const int end = lineEnd(s, i);
            e.emit(kMeta, i, end);
            i = end;
            continue;
        }
        // Takes dotted names whole, as in @app.route. An '@' followed by a quote fails the
        // identifier test and reaches the string prefix check further down.
        if (g.annotations && c == u'@' && i + 1 < n && isIdentStart(s[i + 1], g)) {
            int j = i + 1;
            while (j < n && (isIdentPart(s[j], g) || s[j] == u'.'))
                ++j;
            e.emit(kMeta, i, j);
            i = j;
            pending = Pending::none;
            continue;
        }
        // Has to come before the ordinary quotes, which would read the first two characters of """
        // as an empty string and the third as a new opening quote.
        if (g.tripleQuotes && (startsAt(s, i, u"\"\"\"") || startsAt(s, i, u"'''"))) {
            const QString close = s.mid(i, 3);
            const int found = s.indexOf(close, i + 3);
            const int end = found < 0 ? n : found + 3;
            e.emit(kString, i, end);
            i = end;
            pending = Pending::none;
            continue;
        }
        // The third character separates a lifetime from a character literal: 'a followed by a
        // comma becomes a symbol, while 'a' falls through to the string branch.
        if (g.lifetimes && c == u'\'' && i + 2 < n && isIdentStart(s[i + 1], g) && s[i + 2] != u'\'') {
            int j = i + 1;
            while (j < n && isIdentPart(s[j], g))
                ++j;
            e.emit(kSymbol, i, j);
            i = j;
            continue;
        }
        if (g.stringQuotes.contains(c)) {
            // Backtick strings span lines in every grammar that lists the backtick as a quote.
            // `noEscapes` affects single quotes alone; double quotes keep their backslash escapes.
            const int end = scanString(s, i, c, g.multilineStrings || c == u'`', !g.noEscapes || c != u'\'');
            bool key = false;
            // A string followed by a colon on the same line is a key: in {"a" : 1} the scan skips
            // the blank after "a", finds the colon and emits an attribute instead of a string.
            if (g.stringKeys) {
                int k = end;
                while (k < n && (s[k] == u' ' || s[k] == u'\t'))
                    ++k;
                key = k < n && s[k] == u':';
            }
            e.emit(key ? kAttr : kString, i, end);
            i = end;
            pending = Pending::none;
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            const int end = scanNumber(s, i, false);
            e.emit(kNumber, i, end);
            i = end;
            pending = Pending::none;
            continue;
        }
        // Runs before the identifier branch, which may accept '$' as a first letter. A ${ without
        // a closing brace ends at the line's end. If nothing usable follows the '$', `j` stays at
        // `i + 1` and the character is left to the checks below.
        if (g.dollarVariables && c == u'$' && i + 1 < n) {
            int j = i + 1;
            if (s[j] == u'{') {
                const int end = lineEnd(s, j);
                int close = j;
                while (close < end && s[close] != u'}')
                    ++close;
                j = close < end ? close + 1 : end;
            } else if (isIdentStart(s[j], g)) {
                while (j < n && isIdentPart(s[j], g))
                    ++j;
            } else if (s[j].isDigit() || QStringView(u"@#?$!*-").contains(s[j])) {
                ++j;
            }
            if (j > i + 1) {
                e.emit(kVariable, i, j);
                i = j;
                continue;
            }
        }
        // The test on the previous character keeps scope operators plain: in A::b the second colon
        // is followed by a name but preceded by a colon.
        if (g.rubySymbols && c == u':' && i + 1 < n && isIdentStart(s[i + 1], g) && (i == 0 || s[i - 1] != u':')) {
            int j = i + 1;
            while (j < n && (isIdentPart(s[j], g) || s[j] == u'?' || s[j] == u'!'))
                ++j;
            e.emit(kSymbol, i, j);
            i = j;
            continue;
        }
        // Covers prefixes that are not identifier characters; letter prefixes are found in the
        // identifier branch, after the word has been read.
        if (i + 1 < n && s[i + 1] == u'"' && (c == u'@' || c == u'$') && g.stringPrefixes.contains(QString(c))) {
            const int end = scanString(s, i + 1, u'"', g.multilineStrings, true);
            e.emit(kString, i, end);
            i = end;
            continue;
        }
        if (isIdentStart(c, g)) {
            int j = i + 1;
            while (j < n && isIdentPart(s[j], g))
                ++j;
            // String prefixes: r"…", b'…', f"…", u8"…", @"…", $"…".
            if (j < n && j - i <= 2 && g.stringQuotes.contains(s[j]) && s[j] != u'`' &&
                g.stringPrefixes.contains(s.mid(i, j - i))) {
                // Scanning starts at the quote `j`, but the token starts at `i`, so the prefix
                // belongs to the string.
                const int end = scanString(s, j, s[j], g.multilineStrings, true);
                e.emit(kString, i, end);
                i = end;
                continue;
            }
            const QString word = s.mid(i, j - i);
            // Only the lookups use the lowered word, so a case-insensitive grammar must list its
            // words in lower case. The emitted text keeps its spelling.
            const QString key = g.caseInsensitive ? word.toLower() : word;
            const QString *scope = nullptr;
            // Keywords win over a pending title: in "enum class Color", `class` stays a keyword
            // instead of becoming the name. Titles in turn win over literals, types and built-ins,
            // so a function named like a built-in is marked where it is defined.
            if (g.keywords.contains(key))
                scope = &kKeyword;
            else if (pending == Pending::function)
                scope = &kTitleFunction;
            else if (pending == Pending::klass)
                scope = &kTitleClass;
            else if (g.literals.contains(key))
                scope = &kLiteral;
            else if (g.types.contains(key))
                scope = &kType;
            else if (g.builtIns.contains(key))
                scope = &kBuiltIn;
            else if (g.typesByCapital && word[0].isUpper()) {
                // One lower-case letter is required besides the capital, so Widget counts as a
                // type while MAX_SIZE and a lone T stay plain.
                bool lower = false;
                for (QChar ch : word)
                    lower = lower || ch.isLower();
                if (lower)
                    scope = &kType;
            }
            if (scope)
                e.emit(*scope, i, j);
            // Recomputed after every word, so a title reaches at most the next word; any word that
            // introduces nothing clears it.
            if (g.functionIntroducers.contains(key))
                pending = Pending::function;
            else if (g.classIntroducers.contains(key))
                pending = Pending::klass;
            else
                pending = Pending::none;
            i = j;
            continue;
        }
        // Punctuation: plain. A pending name survives only generic angle brackets and blanks.
        if (c != u'<' && c != u'>' && c != u'*')
            pending = Pending::none;
        ++i;
    }
}

// ---- XML and HTML ----

bool isXmlNameStart(QChar c) { return c.isLetter() || c == u'_' || c == u':'; }
bool isXmlNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'.' || c == u'-'; }

// One tag from '<' to '>' (or the next '<' or the end): a "tag" node with the name, the
// attributes and their values as children. Returns the end and the tag's name.
int lexXmlTag(const QString &s, int i, Emitter &e, QString *name, bool *closing, bool *selfClosing) {
    const int n = int(s.size());
    HighlightNodes children;
    // Collects into the tag's own child list and starts at the '<', so brackets, blanks and equals
    // signs become plain children. For <a b=1> the children are "<", name a, " ", attr b, "=",
    // string 1 and ">".
    Emitter inner{s, children, i};
    int j = i + 1;
    *closing = j < n && s[j] == u'/';
    if (*closing)
        ++j;
    const int nameStart = j;
    while (j < n && isXmlNamePart(s[j]))
        ++j;
    *name = s.mid(nameStart, j - nameStart);
    inner.emit(kName, nameStart, j);
    *selfClosing = false;
    while (j < n) {
        const QChar c = s[j];
        if (c == u'>') {
            ++j;
            break;
        }
        // An unfinished tag ends before the next '<' without consuming it, so the following tag is
        // lexed on its own.
        if (c == u'<')
            break;
        if (c == u'/' && j + 1 < n && s[j + 1] == u'>') {
            *selfClosing = true;
            j += 2;
            break;
        }
        if (c == u'"' || c == u'\'') {
            // Attribute values may span lines and contain '>', and a backslash has no special
            // meaning in them.
            const int end = scanString(s, j, c, true, false);
            inner.emit(kString, j, end);
            j = end;
            continue;
        }
        if (c.isSpace() || c == u'=' || c == u'/') {
            const bool afterEquals = c == u'=';
            ++j;
            if (afterEquals) {
                while (j < n && (s[j] == u' ' || s[j] == u'\t'))
                    ++j;
                // An unquoted value runs to a blank or an angle bracket, so slashes inside it, as
                // in a=/x/y, stay part of the string.
                if (j < n && s[j] != u'"' && s[j] != u'\'' && s[j] != u'>' && !s[j].isSpace()) {
                    int k = j;
                    while (k < n && !s[k].isSpace() && s[k] != u'>' && s[k] != u'<')
                        ++k;
                    inner.emit(kString, j, k);
                    j = k;
                }
            }
            continue;
        }
        int k = j;
        while (k < n && !s[k].isSpace() && s[k] != u'=' && s[k] != u'>' && s[k] != u'<' && s[k] != u'/' &&
               s[k] != u'"' && s[k] != u'\'')
            ++k;
        if (k == j)
            k = j + 1;
        inner.emit(kAttr, j, k);
        j = k;
    }
    // Adds the closing bracket and any trailing blanks to the children; without it the tag node
    // would lack text that the outer cursor skips.
    inner.flushPlain(j);
    e.emitNode(HighlightNode{kTag, QString(), std::move(children)}, i, j);
    return j;
}

// Reports an empty state for every line, because a construct that spans lines is consumed in one
// step and no line start inside it is offered to the hook.
void lexXml(const QString &s, const Grammar &, Emitter &e, LexRun &run) {
    const int n = int(s.size());
    int i = run.from;
    // Consumes one delimited construct at `i` and advances `i` itself; returning false leaves
    // everything untouched, so the calls can be chained. An unclosed construct takes the rest of
    // the text.
    auto block = [&](QStringView open, QStringView close, const QString &scope) {
        if (!startsAt(s, i, open))
            return false;
        const int found = s.indexOf(close, i + open.size());
        const int end = found < 0 ? n : found + int(close.size());
        e.emit(scope, i, end);
        i = end;
        return true;
    };
    while (i < n) {
        if (!run.continueAt(s, i, HighlightLineState{}, e))
            return;
        const QChar c = s[i];
        if (c == u'<') {
            // Order matters, since "<!" is a prefix of the first two openers: tried earlier, it
            // would end a comment at the first '>' inside it.
            if (block(u"<!--", u"-->", kComment) || block(u"<![CDATA[", u"]]>", kString) || block(u"<?", u"?>", kMeta) ||
                block(u"<!", u">", kMeta))
                continue;
            if (i + 1 < n && (isXmlNameStart(s[i + 1]) || (s[i + 1] == u'/' && i + 2 < n && isXmlNameStart(s[i + 2])))) {
                QString name;
                bool closing = false, selfClosing = false;
                i = lexXmlTag(s, i, e, &name, &closing, &selfClosing);
                const QString lower = name.toLower();
                if (!closing && !selfClosing && (lower == u"script" || lower == u"style")) {
                    // Their content is no markup: it stays plain up to the closing tag.
                    const int found = s.indexOf(QStringLiteral("</") + lower, i, Qt::CaseInsensitive);
                    i = found < 0 ? n : found;
                    // Where the content ends was found by searching ahead, so a closing tag at the
                    // start of a line is not offered as a place to resume.
                    e.decidedUntil = i;
                }
                continue;
            }
        } else if (c == u'&') {
            // Looks at no more than ten characters after the '&'. In &amp; the scan stops at the
            // semicolon, index 4, and the token covers 0 to 5; a lone "&" or "&;" stays plain.
            int j = i + 1;
            while (j < n && j - i <= 10 && (s[j].isLetterOrNumber() || s[j] == u'#'))
                ++j;
            if (j < n && j > i + 1 && s[j] == u';') {
                e.emit(kSymbol, i, j + 1);
                i = j + 1;
                continue;
            }
        }
        ++i;
    }
}

// ---- line-oriented formats ----

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; }

// Values of yaml and ini lines: strings, numbers, literals and trailing comments.
void lexLineValue(const QString &s, int i, int end, const Grammar &g, Emitter &e) {
    // Works on the part of one line before `end`. Words that match nothing are skipped without a
    // call, and the emitter later returns them as plain text.
    while (i < end) {
        const QChar c = s[i];
        if (isBlank(c) || c == u',' || c == u'[' || c == u']' || c == u'{' || c == u'}') {
            ++i;
            continue;
        }
        // Only one-character markers can match here, and they need a blank or line start before
        // them.
        if (g.lineComments.contains(QString(c)) && (i == 0 || isBlank(s[i - 1]) || s[i - 1] == u'\n')) {
            e.emit(kComment, i, end);
            return;
        }
        if (c == u'"' || c == u'\'') {
            const int close = scanString(s, i, c, false, c == u'"');
            e.emit(kString, i, std::min(close, end));
            // Clamped because an escaped line break can carry the scan beyond this line.
            i = std::min(close, end);
            continue;
        }
        if (g.mode == Grammar::Mode::yaml && (c == u'&' || c == u'*' || c == u'!')) {
            int j = i + 1;
            while (j < end && !isBlank(s[j]) && s[j] != u',')
                ++j;
            e.emit(c == u'!' ? kMeta : kSymbol, i, j);
            i = j;
            continue;
        }
        int j = i;
        while (j < end && !isBlank(s[j]) && s[j] != u',' && s[j] != u']' && s[j] != u'}')
            ++j;
        if (j == i)
            j = i + 1;
        const QString word = s.mid(i, j - i);
        const QChar first = word[0];
        // Only a first guess from the leading characters. The scan below must also reach the
        // word's end: 1.5 passes, while 2024-01-02 stops at the first dash and stays plain.
        const bool numeric = first.isDigit() || ((first == u'-' || first == u'+' || first == u'.') && word.size() > 1 &&
                                                 (word[1].isDigit() || word[1] == u'.'));
        if (g.literals.contains(word.toLower()))
            e.emit(kLiteral, i, j);
        else if (numeric && scanNumber(s, first.isDigit() ? i : i + 1, false) >= j)
            e.emit(kNumber, i, j);
        i = j;
    }
}

// Treats every line by itself: markers and bullets first, then an optional key, and whatever
// remains goes to lexLineValue. That is why the reported state is empty.
void lexYaml(const QString &s, const Grammar &g, Emitter &e, LexRun &run) {
    const int n = int(s.size());
    int i = run.from;
    while (i < n) {
        if (!run.continueAt(s, i, HighlightLineState{}, e))
            return;
        const int end = lineEnd(s, i);
        int j = i;
        while (j < end && isBlank(s[j]))
            ++j;
        // Document markers count only in the first column; text after them on the line is still
        // read as a value.
        if (j == i && (startsAt(s, i, u"---") || startsAt(s, i, u"..."))) {
            e.emit(kMeta, i, i + 3);
            j = i + 3;
        } else if (j < end && s[j] == u'#') {
            e.emit(kComment, j, end);
            i = end + 1;
            continue;
        }
        // Loops because lists can nest on one line: "- - a" gives two bullets. The dash needs a
        // blank or the line's end after it, so -5 remains a number.
        while (j < end && s[j] == u'-' && (j + 1 == end || isBlank(s[j + 1]))) {
            e.emit(kBullet, j, j + 1);
            ++j;
            while (j < end && isBlank(s[j]))
                ++j;
        }
        // A key: text up to a colon followed by a blank or the line's end.
        if (j < end && s[j] != u'#' && s[j] != u'[' && s[j] != u'{') {
            int k = j;
            // Jumps over a quoted key, so a colon inside the quotes does not end it.
            if (s[j] == u'"' || s[j] == u'\'')
                k = std::min(scanString(s, j, s[j], false, s[j] == u'"'), end);
            int colon = -1;
            // The blank required after the colon splits "time: 12:30" at the first colon and
            // leaves addresses and clock times whole. A '#' after a blank starts a comment, so
            // colons behind it are ignored.
            for (int m = k; m < end; ++m) {
                if (s[m] == u':' && (m + 1 == end || isBlank(s[m + 1]))) {
                    colon = m;
                    break;
                }
                if (s[m] == u'#' && m > j && isBlank(s[m - 1]))
                    break;
                if (k > j && !isBlank(s[m]))
                    break; // a quoted key is followed by its colon
            }
            // A colon with nothing before it makes no key; the line then goes to the value lexer
            // in full.
            if (colon > j) {
                int keyEnd = colon;
                while (keyEnd > j && isBlank(s[keyEnd - 1]))
                    --keyEnd;
                e.emit(kAttr, j, keyEnd);
                j = colon + 1;
            }
        }
        lexLineValue(s, j, end, g, e);
        i = end + 1;
    }
}

// Each line is a comment, a section header, or a value with an optional key, and carries nothing
// over to the next.
void lexIni(const QString &s, const Grammar &g, Emitter &e, LexRun &run) {
    const int n = int(s.size());
    int i = run.from;
    while (i < n) {
        if (!run.continueAt(s, i, HighlightLineState{}, e))
            return;
        const int end = lineEnd(s, i);
        int j = i;
        while (j < end && isBlank(s[j]))
            ++j;
        if (j < end && (s[j] == u';' || s[j] == u'#')) {
            e.emit(kComment, j, end);
        } else if (j < end && s[j] == u'[') {
            const int close = s.indexOf(u']', j);
            // The search for the bracket may run into later lines, so a match beyond this line
            // counts as missing and the header takes the whole line.
            const int stop = close < 0 || close >= end ? end : close + 1;
            e.emit(kSection, j, stop);
            lexLineValue(s, stop, end, g, e);
        } else {
            int eq = -1;
            for (int m = j; m < end; ++m)
                if (s[m] == u'=') {
                    eq = m;
                    break;
                }
            // Splits at the first '=', so later ones belong to the value: "a = b=c" has the key a.
            // Blanks before the sign are trimmed from the key's token.
            if (eq > j) {
                int keyEnd = eq;
                while (keyEnd > j && isBlank(s[keyEnd - 1]))
                    --keyEnd;
                e.emit(kAttr, j, keyEnd);
                lexLineValue(s, eq + 1, end, g, e);
            } else {
                lexLineValue(s, j, end, g, e);
            }
        }
        i = end + 1;
    }
}

// Handles spans that open and close before `end`. The searches run over the whole text, so each
// match is checked against `end`; a failed one falls through and leaves its first character plain.
void lexMarkdownInline(const QString &s, int i, int end, Emitter &e) {
    while (i < end) {
        const QChar c = s[i];
        if (c == u'\\') {
            // May step one past `end` when the backslash is the last character of the line, which
            // just ends the loop.
            i += 2;
            continue;
        }
        if (c == u'`') {
            const int close = s.indexOf(u'`', i + 1);
            if (close > i && close < end) {
                e.emit(kString, i, close + 1);
                i = close + 1;
                continue;
            }
        } else if ((c == u'*' || c == u'_') && i + 1 < end && s[i + 1] == c) {
            // Tested before single markers, otherwise **a** would start as emphasis. The distance
            // check rejects an empty pair such as ****.
            const int close = s.indexOf(QString(2, c), i + 2);
            if (close > i + 2 && close < end) {
                e.emit(kStrong, i, close + 2);
                i = close + 2;
                continue;
            }
        } else if ((c == u'*' || c == u'_') && i + 1 < end && !isBlank(s[i + 1]) &&
                   (c == u'*' || i == 0 || !s[i - 1].isLetterOrNumber())) {
            // The condition above lets an underscore open emphasis only when no letter or digit
            // precedes it, so snake_case stays plain, while a star may open it inside a word.
            const int close = s.indexOf(c, i + 1);
            if (close > i + 1 && close < end) {
                e.emit(kEmphasis, i, close + 1);
                i = close + 1;
                continue;
            }
        } else if (c == u'[' || (c == u'!' && i + 1 < end && s[i + 1] == u'[')) {
            // The whole construct is one token, including the leading '!' of an image. `close`
            // lies behind `middle`, so the single check against `end` covers both.
            const int middle = s.indexOf(QStringLiteral("]("), i);
            const int close = middle < 0 ? -1 : s.indexOf(u')', middle);
            if (middle > i && close > middle && close < end) {
                e.emit(kLink, i, close + 1);
                i = close + 1;
                continue;
            }
        } else if (c == u'<' && (startsAt(s, i + 1, u"http://") || startsAt(s, i + 1, u"https://"))) {
            const int close = s.indexOf(u'>', i);
            if (close > i && close < end) {
                e.emit(kLink, i, close + 1);
                i = close + 1;
                continue;
            }
        }
        ++i;
    }
}

// Tries the block forms from the most to the least specific and hands what is left of the line to
// lexMarkdownInline. The open fence is the only thing carried between lines, so it alone makes up
// the saved state.
void lexMarkdown(const QString &s, const Grammar &, Emitter &e, LexRun &run) {
    const int n = int(s.size());
    int i = run.from;
    // The open fence: 0 none, 1 backticks, 2 tildes.
    QString fence = run.state.values[0] == 1 ? QStringLiteral("```") : run.state.values[0] == 2 ? QStringLiteral("~~~") : QString();
    while (i < n) {
        if (!run.continueAt(s, i, lineState(fence.isEmpty() ? 0 : fence[0] == u'`' ? 1 : 2), e))
            return;
        const int end = lineEnd(s, i);
        // Allows up to three leading spaces before a block marker; a fourth leaves `j` on a space,
        // so fences, headings and quotes do not match.
        int j = i;
        while (j < end && j - i < 3 && s[j] == u' ')
            ++j;
        if (!fence.isEmpty()) {
            // Only the same kind of marker closes the fence, so tildes inside a backtick fence are
            // content. The closing line is still emitted as part of the string.
            if (startsAt(s, j, fence))
                fence.clear();
            e.emit(kString, i, end);
            i = end + 1;
            continue;
        }
        if (startsAt(s, j, u"```") || startsAt(s, j, u"~~~")) {
            fence = s.mid(j, 3);
            e.emit(kString, j, end);
            i = end + 1;
            continue;
        }
        if (j < end && s[j] == u'#') {
            int k = j;
            while (k < end && s[k] == u'#')
                ++k;
            // One to six marks followed by a blank or the line's end form a heading: "## a" does,
            // "#tag" goes on to the inline lexer.
            if (k - j <= 6 && (k == end || isBlank(s[k]))) {
                e.emit(kSection, j, end);
                i = end + 1;
                continue;
            }
        }
        if (j < end && s[j] == u'>') {
            e.emit(kQuote, j, end);
            i = end + 1;
            continue;
        }
        {
            // A thematic break: three or more of one of - * _ and blanks only.
            const QStringView rest = QStringView(s).mid(j, end - j).trimmed();
            // Comes before the bullet check, because "* * *" also starts like a list item. It
            // counts three stars and otherwise only blanks, so the line becomes a break.
            if (rest.size() >= 3 && (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'_')) {
                int count = 0;
                bool only = true;
                for (QChar ch : rest) {
                    if (ch == rest[0])
                        ++count;
                    else if (!isBlank(ch))
                        only = false;
                }
                if (only && count >= 3) {
                    e.emit(kMeta, j, end);
                    i = end + 1;
                    continue;
                }
            }
        }
        int k = j;
        while (k < end && isBlank(s[k]))
            ++k;
        if (k + 1 < end && (s[k] == u'-' || s[k] == u'*' || s[k] == u'+') && isBlank(s[k + 1])) {
            e.emit(kBullet, k, k + 1);
            j = k + 1;
        } else {
            int m = k;
            // Accepts at most nine digits. For "12. a" the scan stops at the dot and the bullet
            // token is "12."; a blank must follow, so "1.5" is no list item.
            while (m < end && m - k < 9 && s[m].isDigit())
                ++m;
            if (m > k && m + 1 < end && (s[m] == u'.' || s[m] == u')') && isBlank(s[m + 1])) {
                e.emit(kBullet, k, m + 1);
                j = m + 1;
            }
        }
        lexMarkdownInline(s, j, end, e);
        i = end + 1;
    }
}

// Tells selectors from declarations by looking ahead once per statement, then classifies words by
// that answer, the brace depth and whether a property name is still expected. For
// a:hover{color:red} the look-ahead finds the '{' at 7, so `a` is a name and `:hover` a selector;
// inside the braces it meets '}' first, so `color` becomes an attribute.
void lexCss(const QString &s, const Grammar &g, Emitter &e, LexRun &run) {
    const int n = int(s.size());
    // A negative saved depth is raised to zero, matching the lower bound kept while lexing.
    int depth = std::max(0, run.state.values[0]);
    bool expectProperty = run.state.values[1] != 0;
    // A statement is a selector (or an at-rule's prelude) when a '{' ends it before any ';'
    // or '}': each statement is looked ahead once, so the pass stays linear.
    bool statementStart = true;
    // Index of the '{' that ends the current statement, or -1 if it is no selector; every position
    // before it counts as selector text.
    int selectorEnd = -1;
    int i = run.from;
    while (i < n) {
        // Only between statements: a statement's look-ahead may reach past the line.
        if (statementStart && !run.continueAt(s, i, lineState(depth, expectProperty ? 1 : 0), e))
            return;
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A comment does not begin a statement, so braces in a comment between rules cannot be
        // mistaken for the one that ends a selector.
        if (statementStart && c != u'{' && c != u'}' && c != u';' && !startsAt(s, i, u"/*")) {
            statementStart = false;
            int k = i;
            while (k < n && s[k] != u'{' && s[k] != u';' && s[k] != u'}')
                ++k;
            selectorEnd = k < n && s[k] == u'{' ? k : -1;
        }
        const bool inSelector = i < selectorEnd;
        if (startsAt(s, i, u"/*")) {
            const int found = s.indexOf(QStringLiteral("*/"), i + 2);
            const int end = found < 0 ? n : found + 2;
            e.emit(kComment, i, end);
            i = end;
            continue;
        }
        // Inside a block two slashes stay plain, so a url(...) value that contains them is not cut
        // off.
        if (depth == 0 && startsAt(s, i, u"//")) { // the scss line comment
            const int end = lineEnd(s, i);
            e.emit(kComment, i, end);
            i = end;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            const int end = scanString(s, i, c, false, true);
            e.emit(kString, i, end);
            i = end;
            continue;
        }
        if (c == u'{' || c == u'}' || c == u';') {
            // A surplus '}' leaves the depth at zero, so the rules after it are still read as top
            // level. Every one of these characters opens a new statement, and within a block a new
            // property slot.
            depth = c == u'{' ? depth + 1 : c == u'}' ? std::max(0, depth - 1) : depth;
            expectProperty = depth > 0;
            statementStart = true;
            ++i;
            continue;
        }
        if (c == u'@' && i + 1 < n && isIdentStart(s[i + 1], g)) {
            int j = i + 1;
            while (j < n && isIdentPart(s[j], g))
                ++j;
            e.emit(kKeyword, i, j);
            i = j;
            continue;
        }
        if (c == u'!' && startsAt(s, i, u"!important")) {
            e.emit(kKeyword, i, i + 10);
            i += 10;
            continue;
        }
        // In a selector a leading dot or dash belongs to a name, so only elsewhere can .5 or -2px
        // begin a number.
        if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit() && !inSelector) ||
            (c == u'-' && !inSelector && i + 1 < n && s[i + 1].isDigit())) {
            // The scan starts behind the minus, which is still part of the token. Percent signs
            // are accepted here, so 50% is one number.
            const int end = scanNumber(s, c == u'-' ? i + 1 : i, true);
            e.emit(kNumber, i, end);
            i = end;
            continue;
        }
        // The same character means an id in a selector and a colour elsewhere: #fff in a value is
        // emitted as a number.
        if (c == u'#' && !inSelector) { // a colour
            int j = i + 1;
            while (j < n && s[j].isLetterOrNumber())
                ++j;
            e.emit(kNumber, i, j);
            i = j;
            continue;
        }
        if ((c == u'.' || c == u'#' || c == u':') && i + 1 < n && inSelector) {
            int j = i + 1;
            // Takes the second colon of a pseudo-element along, so ::before is one token.
            if (c == u':' && j < n && s[j] == u':')
                ++j;
            while (j < n && isIdentPart(s[j], g))
                ++j;
            e.emit(kSelector, i, j);
            i = j;
            continue;
        }
        if (isIdentStart(c, g) || c == u'-') {
            int j = i + 1;
            while (j < n && isIdentPart(s[j], g))
                ++j;
            int k = j;
            while (k < n && isBlank(s[k]))
                ++k;
            // Only the first word before a colon in a declaration is a property. Clearing the flag
            // makes later words in the same declaration fall through to functions, keywords or
            // plain text.
            if (!inSelector && depth > 0 && expectProperty && k < n && s[k] == u':') {
                e.emit(kAttribute, i, j);
                expectProperty = false;
            } else if (inSelector) {
                e.emit(kName, i, j);
            } else if (k < n && s[k] == u'(') {
                e.emit(kBuiltIn, i, j);
            } else if (g.keywords.contains(s.mid(i, j - i))) {
                e.emit(kKeyword, i, j);
            }
            i = j;
            continue;
        }
        // Closes the property slot even when no name was recognized before the colon, so words of
        // the value are not taken for properties.
        if (c == u':' && depth > 0)
            expectProperty = false;
        ++i;
    }
}

} // namespace

// ---- the highlighter ----

struct CodeHighlighter::Grammars {
    // Keeps the order in which the grammars were supplied, which is also the order languages()
    // returns.
    std::vector<std::pair<QString, Grammar>> list;
    // Maps a name to its index in `list`. The indexes stay valid because the list is filled in the
    // constructor and not changed afterwards.
    QHash<QString, int> byName;
};

CodeHighlighter::CodeHighlighter() : _grammars(new Grammars) {
    for (auto &[name, grammar] : builtInGrammars()) {
        // Must precede the append, since the current size is the index the new entry will get.
        // Should a name occur twice, the later grammar replaces the earlier one in lookups while
        // both stay in the list.
        _grammars->byName.insert(name, int(_grammars->list.size()));
        _grammars->list.emplace_back(name, std::move(grammar));
    }
}

// The object owns the pointer. The destructor is defined here because Grammars is a complete type
// only in this source.
CodeHighlighter::~CodeHighlighter() { delete _grammars; }

// Built on the first call; the language guarantees a single initialization even if threads arrive
// together. Parsing is const and keeps its progress in locals, so callers can share the instance.
const CodeHighlighter &CodeHighlighter::shared() {
    static const CodeHighlighter highlighter;
    return highlighter;
}

QStringList CodeHighlighter::languages() const {
    QStringList names;
    for (const auto &entry : _grammars->list)
        names << entry.first;
    return names;
}

bool CodeHighlighter::isRegistered(const QString &language) const { return _grammars->byName.contains(language); }

// Parses the whole text from a default state. The empty hook makes continueAt return true each
// time, so the lexer runs to the end. An unknown language gives nullopt, which differs from the
// empty list returned for empty code.
std::optional<HighlightNodes> CodeHighlighter::parse(const QString &code, const QString &language) const {
    std::optional<HighlightRange> range = parseRange(code, language, 0, HighlightLineState{}, {});
    if (!range)
        return std::nullopt;
    return std::move(range->nodes);
}

// `from` should be 0 or an offset the hook was given earlier, paired with the state from that
// call; another position could lie inside a token. The returned nodes cover the text from there up
// to `range.end`, without the part before.
std::optional<HighlightRange> CodeHighlighter::parseRange(
    const QString &code, const QString &language, int from, const HighlightLineState &state,
    const std::function<bool(int offset, const HighlightLineState &state)> &onLineStart) const {
    const auto found = _grammars->byName.constFind(language);
    if (found == _grammars->byName.constEnd())
        return std::nullopt;
    const Grammar &g = _grammars->list[size_t(*found)].second;
    const int n = int(code.size());
    // An offset outside the text is pulled to its nearest end; at the end itself the lexers do
    // nothing and the node list stays empty.
    from = std::clamp(from, 0, n);
    HighlightRange range;
    Emitter e{code, range.nodes, from};
    LexRun run{from, state, &onLineStart};
    switch (g.mode) {
    // No lexer runs and the hook is not called; the flush at the end turns the whole range into
    // one plain node.
    case Grammar::Mode::plain:
        break;
    case Grammar::Mode::code:
        lexCode(code, g, e, run);
        break;
    case Grammar::Mode::xml:
        lexXml(code, g, e, run);
        break;
    case Grammar::Mode::yaml:
        lexYaml(code, g, e, run);
        break;
    case Grammar::Mode::ini:
        lexIni(code, g, e, run);
        break;
    case Grammar::Mode::markdown:
        lexMarkdown(code, g, e, run);
        break;
    case Grammar::Mode::css:
        lexCss(code, g, e, run);
        break;
    }
    range.end = run.stoppedAt >= 0 ? run.stoppedAt : n;
    // Adds the plain text after the last token. A stopped lexer has no token at or beyond the
    // stopping line, so this fills exactly up to it.
    e.flushPlain(range.end);
    return range;
}

// Joins the leaves in document order with an explicit stack instead of recursion. Each entry holds
// a list and the index of its next node. For nodes from a full parse the result equals the code.
QString highlightedText(const HighlightNodes &nodes) {
    QString out;
    std::vector<std::pair<const HighlightNodes *, size_t>> stack{{&nodes, 0}};
    while (!stack.empty()) {
        auto &[list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before a child list is pushed, because growing the vector can
        // invalidate `list` and `index`. `node` refers into the caller's nodes and stays valid.
        const HighlightNode &node = (*list)[index++];
        // A node's own text takes precedence: children are visited only if the text is empty, as
        // it is for the tag nodes of lexXmlTag.
        if (!node.text.isEmpty())
            out += node.text;
        else if (!node.children.empty())
            stack.emplace_back(&node.children, 0);
    }
    return out;
}

} // namespace zorv::richtext::highlight
