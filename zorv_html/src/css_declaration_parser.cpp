// A small CSS tokenizer and rule parser for inline "style" attributes.
//
// The text is read as a style sheet (the caller wraps it as "*{...}"). Whatever is read
// is kept: vendor properties ("mso-*"), "!important" (dropped from the terms), unknown
// units and unknown properties. These conditions are reported as messages, and a caller
// that gets any message uses no style from the text at all:
//   - a string without its closing quote, or with a line break in it;
//   - a url(...) that is unterminated or holds a quote, "(", white space before more
//     text, or a control character;
//   - a comment without its closing "*/";
//   - unbalanced brackets: a "(", "[" or "{" never closed, a ")", "]" or "}" with no
//     opener or closing the wrong kind, and a "{" block inside a declaration;
//   - a declaration whose property name is not followed by ":";
//   - a declaration that does not start with a property name (an identifier);
//   - a rule whose selector is not followed by a "{" block.

#include "css_declarations.h"

#include <algorithm>

namespace zorv::html {

CssSource::CssSource(const QString& text)
{
    // Preprocess as CSS does: one kind of line break, no NUL (so 0 can mark the end). Most
    // texts need none of it and are shared, not copied.
    const auto needsWork = [](QChar c) { return c == u'\r' || c == u'\f' || c == QChar(0); };
    if (std::none_of(text.begin(), text.end(), needsWork)) {
        m_text = text;
        return;
    }
    m_text.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == '\r') {
            m_text += QLatin1Char('\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == '\f') {
            m_text += QLatin1Char('\n');
        } else if (c == 0) {
            m_text += QChar(0xFFFD);
        } else {
            m_text += QChar(c);
        }
    }
}

QStringView CssSource::keep(QString piece)
{
    m_unescaped.push_back(std::move(piece));
    return m_unescaped.back();
}

namespace {

enum class Tok {
    Ident, Function, AtKeyword, Hash, String, Url, Delim, Number, Percentage, Dimension, Whitespace,
    Cdo, Cdc, Colon, Semicolon, Comma, LBracket, RBracket, LParen, RParen, LBrace, RBrace, End,
};

// Names, strings and URLs are views: of the text, or of their unescaped form kept by the source.
struct Token {
    Tok type = Tok::End;
    QStringView value;   // identifier, function or hash name, string or URL value, delimiter
    QStringView number;  // numeric tokens: the number as written
    QStringView unit;    // dimensions
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isNameStart(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool isNameChar(char16_t c) { return isNameStart(c) || isDigit(c) || c == '-'; }
bool isWhitespace(char16_t c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isNonPrintable(char16_t c) { return (c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

// Builds a view of the text, and falls back to a string of its own once an escape turns up.
class PieceBuilder {
public:
    PieceBuilder(const QString& text, qsizetype start) : m_text(text), m_start(start), m_end(start) {}

    void take(qsizetype end)
    {
        if (m_owned)
            m_buffer.append(QStringView(m_text).mid(m_end, end - m_end));
        m_end = end;
    }
    QString& unescaped(qsizetype upTo)
    {
        if (!m_owned) {
            m_buffer = QStringView(m_text).mid(m_start, upTo - m_start).toString();
            m_owned = true;
        } else {
            m_buffer.append(QStringView(m_text).mid(m_end, upTo - m_end));
        }
        return m_buffer;
    }
    void skipTo(qsizetype position) { m_end = position; }
    QStringView finish(CssSource& source)
    {
        if (m_owned)
            return source.keep(std::move(m_buffer));
        return QStringView(m_text).mid(m_start, m_end - m_start);
    }

private:
    const QString& m_text;
    qsizetype m_start;
    qsizetype m_end;
    bool m_owned = false;
    QString m_buffer;
};

class Tokenizer {
public:
    Tokenizer(CssSource& source, QStringList& messages) : m_source(source), m_text(source.text()), m_messages(messages) {}

    Token next()
    {
        while (skipComment()) {
        }
        Token token;
        token.start = m_pos;
        if (atEnd()) {
            token.type = Tok::End;
            token.end = m_pos;
            return token;
        }
        const char16_t c = peek();
        auto single = [&](Tok type) {
            ++m_pos;
            token.type = type;
        };
        if (isWhitespace(c)) {
            while (isWhitespace(peek()))
                ++m_pos;
            token.type = Tok::Whitespace;
        } else if (c == '"' || c == '\'') {
            token.type = Tok::String;
            consumeStringInto(token, c);
        } else if (c == '#') {
            if (isNameChar(peek(1)) || validEscape(peek(1), peek(2))) {
                ++m_pos;
                token.type = Tok::Hash;
                token.value = consumeName();
            } else {
                single(Tok::Delim);
                token.value = QStringView(m_text).mid(token.start, 1);
            }
        } else if (c == '(') {
            single(Tok::LParen);
        } else if (c == ')') {
            single(Tok::RParen);
        } else if (c == '[') {
            single(Tok::LBracket);
        } else if (c == ']') {
            single(Tok::RBracket);
        } else if (c == '{') {
            single(Tok::LBrace);
        } else if (c == '}') {
            single(Tok::RBrace);
        } else if (c == ',') {
            single(Tok::Comma);
        } else if (c == ':') {
            single(Tok::Colon);
        } else if (c == ';') {
            single(Tok::Semicolon);
        } else if ((c == '+' || c == '.' || c == '-') && startsNumber()) {
            consumeNumericInto(token);
        } else if (c == '-' && peek(1) == '-' && peek(2) == '>') {
            m_pos += 3;
            token.type = Tok::Cdc;
        } else if (c == '-' && startsIdent()) {
            consumeIdentLikeInto(token);
        } else if (c == '<' && peek(1) == '!' && peek(2) == '-' && peek(3) == '-') {
            m_pos += 4;
            token.type = Tok::Cdo;
        } else if (c == '@' && startsIdent(1)) {
            ++m_pos;
            token.type = Tok::AtKeyword;
            token.value = consumeName();
        } else if (c == '\\' && validEscape(c, peek(1))) {
            consumeIdentLikeInto(token);
        } else if (isDigit(c)) {
            consumeNumericInto(token);
        } else if (isNameStart(c)) {
            consumeIdentLikeInto(token);
        } else {
            single(Tok::Delim);
            token.value = QStringView(m_text).mid(token.start, 1);
        }
        token.end = m_pos;
        return token;
    }

private:
    char16_t peek(qsizetype offset = 0) const
    {
        const qsizetype i = m_pos + offset;
        return i < m_text.size() ? m_text.at(i).unicode() : 0;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }

    static bool validEscape(char16_t first, char16_t second) { return first == '\\' && second != '\n' && second != 0; }
    bool startsIdent(qsizetype offset = 0) const
    {
        const char16_t c1 = peek(offset), c2 = peek(offset + 1), c3 = peek(offset + 2);
        if (c1 == '-')
            return isNameStart(c2) || c2 == '-' || validEscape(c2, c3);
        if (isNameStart(c1))
            return true;
        return validEscape(c1, c2);
    }
    bool startsNumber() const
    {
        const char16_t c1 = peek(), c2 = peek(1), c3 = peek(2);
        if (c1 == '+' || c1 == '-')
            return isDigit(c2) || (c2 == '.' && isDigit(c3));
        if (c1 == '.')
            return isDigit(c2);
        return isDigit(c1);
    }

    // After the backslash.
    void consumeEscape(QString& out)
    {
        if (atEnd()) {
            out += QChar(0xFFFD);
            return;
        }
        if (isHexDigit(peek())) {
            char32_t code = 0;
            for (int n = 0; n < 6 && isHexDigit(peek()); ++n) {
                const char16_t c = peek();
                code = code * 16 + (isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
                ++m_pos;
            }
            if (isWhitespace(peek()))
                ++m_pos;
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
                code = 0xFFFD;
            out += QString::fromUcs4(&code, 1);
            return;
        }
        out += m_text.at(m_pos++);
    }

    QStringView consumeName()
    {
        PieceBuilder name(m_text, m_pos);
        for (;;) {
            const char16_t c = peek();
            if (c != 0 && isNameChar(c)) {
                ++m_pos;
                name.take(m_pos);
            } else if (validEscape(c, peek(1))) {
                QString& out = name.unescaped(m_pos);
                ++m_pos;
                consumeEscape(out);
                name.skipTo(m_pos);
            } else {
                return name.finish(m_source);
            }
        }
    }

    void consumeStringInto(Token& token, char16_t quote)
    {
        ++m_pos;
        PieceBuilder value(m_text, m_pos);
        for (;;) {
            if (atEnd()) {
                m_messages << QStringLiteral("unterminated string");
                break;
            }
            const char16_t c = peek();
            if (c == quote) {
                ++m_pos;
                break;
            }
            if (c == '\n') {
                m_messages << QStringLiteral("line break in string");
                break;
            }
            if (c == '\\') {
                QString& out = value.unescaped(m_pos);
                ++m_pos;
                if (atEnd()) {
                    value.skipTo(m_pos);
                    continue;
                }
                if (peek() == '\n') {
                    ++m_pos;
                    value.skipTo(m_pos);
                    continue;
                }
                consumeEscape(out);
                value.skipTo(m_pos);
                continue;
            }
            ++m_pos;
            value.take(m_pos);
        }
        token.value = value.finish(m_source);
    }

    void consumeBadUrlRemnants()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            ++m_pos;
            if (c == ')')
                return;
            if (validEscape(c, peek())) {
                QString ignored;
                consumeEscape(ignored);
            }
        }
    }

    // After "url(" when the argument is not quoted.
    void consumeUrlInto(Token& token)
    {
        token.type = Tok::Url;
        while (isWhitespace(peek()))
            ++m_pos;
        PieceBuilder value(m_text, m_pos);
        for (;;) {
            if (atEnd()) {
                m_messages << QStringLiteral("unterminated url");
                break;
            }
            const char16_t c = peek();
            if (c == ')') {
                ++m_pos;
                break;
            }
            if (isWhitespace(c)) {
                while (isWhitespace(peek()))
                    ++m_pos;
                if (peek() == ')') {
                    ++m_pos;
                    break;
                }
                m_messages << (atEnd() ? QStringLiteral("unterminated url") : QStringLiteral("bad url"));
                consumeBadUrlRemnants();
                break;
            }
            if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
                m_messages << QStringLiteral("bad url");
                consumeBadUrlRemnants();
                break;
            }
            if (c == '\\') {
                if (!validEscape(c, peek(1))) {
                    ++m_pos;
                    m_messages << QStringLiteral("bad url");
                    consumeBadUrlRemnants();
                    break;
                }
                QString& out = value.unescaped(m_pos);
                ++m_pos;
                consumeEscape(out);
                value.skipTo(m_pos);
                continue;
            }
            ++m_pos;
            value.take(m_pos);
        }
        token.value = value.finish(m_source);
    }

    void consumeIdentLikeInto(Token& token)
    {
        token.value = consumeName();
        if (peek() != '(') {
            token.type = Tok::Ident;
            return;
        }
        ++m_pos;
        token.type = Tok::Function;
        if (token.value.compare(QLatin1String("url"), Qt::CaseInsensitive) != 0)
            return;
        qsizetype ahead = 0;
        while (isWhitespace(peek(ahead)))
            ++ahead;
        const char16_t c = peek(ahead);
        if (c == '"' || c == '\'')
            return;  // url("...") stays a function holding a string
        token.value = QStringView();
        consumeUrlInto(token);
    }

    void consumeNumericInto(Token& token)
    {
        const qsizetype begin = m_pos;
        if (peek() == '+' || peek() == '-')
            ++m_pos;
        while (isDigit(peek()))
            ++m_pos;
        if (peek() == '.' && isDigit(peek(1))) {
            m_pos += 2;
            while (isDigit(peek()))
                ++m_pos;
        }
        if ((peek() == 'e' || peek() == 'E')
            && (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            m_pos += 2;
            while (isDigit(peek()))
                ++m_pos;
        }
        token.number = QStringView(m_text).mid(begin, m_pos - begin);
        if (startsIdent()) {
            token.type = Tok::Dimension;
            token.unit = consumeName();
        } else if (peek() == '%') {
            ++m_pos;
            token.type = Tok::Percentage;
        } else {
            token.type = Tok::Number;
        }
    }

    bool skipComment()
    {
        if (peek() != '/' || peek(1) != '*')
            return false;
        const qsizetype close = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
        if (close < 0) {
            m_messages << QStringLiteral("unterminated comment");
            m_pos = m_text.size();
        } else {
            m_pos = close + 2;
        }
        return true;
    }

    CssSource& m_source;
    const QString& m_text;
    qsizetype m_pos = 0;
    QStringList& m_messages;
};

bool isOpener(Tok type) { return type == Tok::LParen || type == Tok::Function || type == Tok::LBracket || type == Tok::LBrace; }
bool isCloser(Tok type) { return type == Tok::RParen || type == Tok::RBracket || type == Tok::RBrace; }
Tok closerFor(Tok opener)
{
    switch (opener) {
    case Tok::LBracket: return Tok::RBracket;
    case Tok::LBrace: return Tok::RBrace;
    default: return Tok::RParen;
    }
}

// Turns the tokens of one declaration value into terms as they come, so that a value is never
// held as tokens first. A function or bracket at the top level becomes one term that runs to
// its matching closer.
class TermBuilder {
public:
    TermBuilder(const QString& text, CssTermList& terms) : m_text(text), m_terms(terms) {}

    // `depthBefore` is the bracket depth before the token, `depthAfter` after it.
    void add(const Token& token, size_t depthBefore, size_t depthAfter)
    {
        if (depthBefore > 0) {
            addInside(token, depthAfter);
            return;
        }
        if (token.type == Tok::Whitespace)
            return;
        if (m_bang == Bang::Important || (m_bang == Bang::Seen && !isImportant(token)))
            m_bang = Bang::None;
        switch (token.type) {
        case Tok::Delim:
            if (token.value == QLatin1String("!")) {
                m_bang = Bang::Seen;
                m_bangIndex = m_terms.size();
            }
            m_terms.push_back({CssTermKind::Operator, token.value, {}});
            return;
        case Tok::Function:
        case Tok::LParen:
        case Tok::LBracket:
            m_group = {token, -1, -1, 0, false, true};
            return;
        case Tok::Url: m_terms.push_back({CssTermKind::Url, token.value, {}}); return;
        case Tok::Hash: m_terms.push_back({CssTermKind::HexColor, token.value, {}}); return;
        case Tok::String: m_terms.push_back({CssTermKind::Keyword, token.value, {}}); return;
        case Tok::Ident:
            if (m_bang == Bang::Seen)
                m_bang = Bang::Important;
            m_terms.push_back({CssTermKind::Keyword, token.value, {}});
            return;
        case Tok::Number: m_terms.push_back({CssTermKind::Number, token.number, {}}); return;
        case Tok::Percentage: m_terms.push_back({CssTermKind::Percentage, token.number, {}}); return;
        case Tok::Dimension: m_terms.push_back(dimensionTerm(token)); return;
        default: m_terms.push_back({CssTermKind::Operator, source(token.start, token.end), {}}); return;
        }
    }

    // Ends the value; true when it ended in "!important" (which is then not a term).
    bool finish(qsizetype valueEnd)
    {
        if (m_group.open)
            finishGroup(valueEnd);
        if (m_bang == Bang::Important) {
            m_terms.resize(m_bangIndex);
            return true;
        }
        return false;
    }

private:
    enum class Bang { None, Seen, Important };

    struct Group {
        Token opener;
        qsizetype firstStart;  // the first token after the opener that is not white space
        qsizetype lastEnd;     // the end of the last token inside
        int count;             // tokens inside that are not white space
        bool onlyString;       // the one such token is a string
        bool open;
    };

    static bool isImportant(const Token& token)
    {
        return token.type == Tok::Ident && token.value.compare(QLatin1String("important"), Qt::CaseInsensitive) == 0;
    }

    QStringView source(qsizetype from, qsizetype to) const { return QStringView(m_text).mid(from, to - from); }

    void addInside(const Token& token, size_t depthAfter)
    {
        m_group.lastEnd = token.end;
        if (token.type != Tok::Whitespace && m_group.firstStart < 0)
            m_group.firstStart = token.start;  // the closer, for a function without arguments
        if (depthAfter == 0) {
            finishGroup(token.end, token.type == Tok::RParen);
            return;
        }
        if (token.type == Tok::Whitespace)
            return;
        ++m_group.count;
        m_group.onlyString = m_group.count == 1 && token.type == Tok::String && depthAfter == 1;
        if (m_group.onlyString)
            m_string = token.value;
    }

    void finishGroup(qsizetype end, bool closedByParen = false)
    {
        m_group.open = false;
        const Token& opener = m_group.opener;
        if (opener.type == Tok::Function) {
            if (opener.value.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0 && m_group.count == 1
                && m_group.onlyString && closedByParen) {
                m_terms.push_back({CssTermKind::Url, m_string, {}});
                return;
            }
            const QStringView arguments = m_group.firstStart >= 0 ? source(m_group.firstStart, end) : QStringView();
            m_terms.push_back({CssTermKind::Function, opener.value, arguments});
            return;
        }
        m_terms.push_back({CssTermKind::Operator, source(opener.start, end), {}});
    }

    CssTerm dimensionTerm(const Token& token) const
    {
        static const char* const absoluteUnits[] = {"px", "cm", "mm", "in", "pt", "pc"};
        for (const char* unit : absoluteUnits) {
            if (token.unit.compare(QLatin1String(unit), Qt::CaseInsensitive) == 0)
                return {CssTermKind::Length, token.number, {}};
        }
        if (token.unit.compare(QLatin1String("em"), Qt::CaseInsensitive) == 0)
            return {CssTermKind::Em, token.number, {}};
        if (token.unit.compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0)
            return {CssTermKind::Rem, token.number, {}};
        return {CssTermKind::Keyword, source(token.start, token.end), {}};
    }

    const QString& m_text;
    CssTermList& m_terms;
    Group m_group{};
    QStringView m_string;
    Bang m_bang = Bang::None;
    size_t m_bangIndex = 0;
};

class Parser {
public:
    Parser(CssSource& source, CssDeclarationSink& sink, QStringList& messages)
        : m_text(source.text()), m_tokenizer(source, messages), m_sink(sink), m_messages(messages)
    {
        advance();
    }

    void parseSheet()
    {
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::End)
                return;
            if (type == Tok::Whitespace || type == Tok::Cdo || type == Tok::Cdc) {
                advance();
            } else if (isCloser(type)) {
                m_messages << QStringLiteral("unbalanced closing bracket");
                advance();
            } else if (type == Tok::AtKeyword) {
                skipAtRule();
            } else {
                parseQualifiedRule();
            }
        }
    }

private:
    const Token& current() const { return m_current; }
    void advance()
    {
        m_previousEnd = m_current.end;
        m_current = m_tokenizer.next();
    }

    // Consumes a block or function from its opener through its matching closer.
    void skipBlock()
    {
        std::vector<Tok> expected{closerFor(current().type)};
        advance();
        while (!expected.empty()) {
            const Tok type = current().type;
            if (type == Tok::End) {
                m_messages << QStringLiteral("unclosed bracket");
                return;
            }
            advance();
            if (isOpener(type)) {
                expected.push_back(closerFor(type));
            } else if (isCloser(type)) {
                if (type != expected.back())
                    m_messages << QStringLiteral("mismatched closing bracket");
                expected.pop_back();
            }
        }
    }

    // Rules such as @media are read and not used.
    void skipAtRule()
    {
        advance();
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::End || type == Tok::Semicolon) {
                if (type == Tok::Semicolon)
                    advance();
                return;
            }
            if (type == Tok::LBrace) {
                skipBlock();
                return;
            }
            if (isOpener(type)) {
                skipBlock();
            } else if (isCloser(type)) {
                m_messages << QStringLiteral("unbalanced closing bracket");
                advance();
            } else {
                advance();
            }
        }
    }

    void parseQualifiedRule()
    {
        const qsizetype selectorStart = current().start;
        qsizetype selectorEnd = selectorStart;
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::End) {
                m_messages << QStringLiteral("rule without a block");
                return;
            }
            if (type == Tok::LBrace)
                break;
            if (isOpener(type)) {
                skipBlock();
            } else if (isCloser(type)) {
                m_messages << QStringLiteral("unbalanced closing bracket");
                advance();
            } else {
                advance();
            }
            selectorEnd = m_previousEnd;
        }
        advance();  // "{"
        m_sink.beginRule(m_text.mid(selectorStart, selectorEnd - selectorStart).simplified());
        parseDeclarations();
        m_sink.endRule();
    }

    // Skips to the end of a broken declaration: the next ";" or "}" outside brackets.
    void skipDeclaration()
    {
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::End || type == Tok::Semicolon || type == Tok::RBrace)
                return;
            if (isOpener(type))
                skipBlock();
            else
                advance();
        }
    }

    void parseDeclarations()
    {
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::Whitespace || type == Tok::Semicolon) {
                advance();
                continue;
            }
            if (type == Tok::End) {
                m_messages << QStringLiteral("unclosed block");
                return;
            }
            if (type == Tok::RBrace) {
                advance();
                return;
            }
            if (type != Tok::Ident) {
                m_messages << QStringLiteral("expected a property name");
                skipDeclaration();
                continue;
            }
            const QStringView property = current().value;
            advance();
            while (current().type == Tok::Whitespace)
                advance();
            if (current().type != Tok::Colon) {
                m_messages << QStringLiteral("expected ':' after property name");
                skipDeclaration();
                continue;
            }
            advance();
            const bool wanted = m_sink.wants(property);
            CssDeclaration declaration;
            TermBuilder terms(m_text, declaration.terms);
            std::vector<Tok> expected;
            bool blockInside = false;
            for (;;) {
                const Token& token = current();
                const Tok t = token.type;
                if (t == Tok::End)
                    break;
                if (expected.empty() && (t == Tok::Semicolon || t == Tok::RBrace))
                    break;
                if (t == Tok::LBrace) {
                    m_messages << QStringLiteral("block inside a declaration");
                    blockInside = true;
                    skipBlock();
                    continue;
                }
                const size_t depthBefore = expected.size();
                if (isOpener(t)) {
                    expected.push_back(closerFor(t));
                } else if (isCloser(t)) {
                    if (expected.empty() || expected.back() != t) {
                        m_messages << QStringLiteral("unbalanced closing bracket");
                        if (!expected.empty())
                            expected.pop_back();
                    } else {
                        expected.pop_back();
                    }
                }
                // A stray closer at the top level is a term of its own (and an error anyway).
                if (wanted && !blockInside)
                    terms.add(token, depthBefore, depthBefore == 0 && isCloser(t) ? 0 : expected.size());
                advance();
            }
            if (!expected.empty())
                m_messages << QStringLiteral("unclosed bracket");
            if (wanted) {
                declaration.important = terms.finish(m_previousEnd);
                declaration.property = property.toString();
                m_sink.declaration(std::move(declaration));
            }
        }
    }

    const QString& m_text;
    Tokenizer m_tokenizer;
    CssDeclarationSink& m_sink;
    QStringList& m_messages;
    Token m_current;
    qsizetype m_previousEnd = 0;
};

// Keeps every rule and declaration as it is read.
class SheetBuilder : public CssDeclarationSink {
public:
    explicit SheetBuilder(CssStyleSheet& sheet) : m_sheet(sheet) {}
    void beginRule(const QString& selector) override { m_sheet.rules.push_back({selector, {}}); }
    bool wants(QStringView) const override { return true; }
    void declaration(CssDeclaration declaration) override
    {
        m_sheet.rules.back().declarations.push_back(std::move(declaration));
    }
    void endRule() override {}

private:
    CssStyleSheet& m_sheet;
};

}  // namespace

QStringList readCssStyleSheet(CssSource& source, CssDeclarationSink& sink)
{
    QStringList messages;
    Parser parser(source, sink, messages);
    parser.parseSheet();
    return messages;
}

CssParseResult parseCssStyleSheet(const QString& text)
{
    CssParseResult result;
    result.source = std::make_shared<CssSource>(text);
    SheetBuilder builder(result.sheet);
    result.messages = readCssStyleSheet(*result.source, builder);
    return result;
}

DeclarationVisitor::DeclarationVisitor(QString selector, PropertyFilter keep)
    : m_onlySelector(std::move(selector)), m_keep(keep)
{
}

OrderedMap<QString, CssDeclarationMap> DeclarationVisitor::getDeclarations(const CssStyleSheet& sheet)
{
    for (const CssRule& rule : sheet.rules) {
        beginRule(rule.selector);
        for (const CssDeclaration& declaration : rule.declarations) {
            if (wants(declaration.property))
                visitDeclaration(declaration);
        }
        endRule();
    }
    return takeResult();
}

void DeclarationVisitor::beginRule(const QString& selector)
{
    m_selector = selector;
    m_keepingRule = m_onlySelector.isNull() || selector == m_onlySelector;
}

bool DeclarationVisitor::wants(QStringView property) const
{
    return m_keepingRule && (!m_keep || m_keep(property));
}

void DeclarationVisitor::endRule()
{
    if (!m_keepingRule)
        return;
    if (CssDeclarationMap* stored = m_result.find(m_selector)) {
        for (auto& [property, terms] : m_collected) {
            if (CssTermList* existing = stored->find(property))
                existing->insert(existing->end(), terms.begin(), terms.end());
            else
                stored->set(property, terms);
        }
    } else {
        m_result.set(m_selector, std::move(m_collected));
    }
    m_collected.clear();
}

void DeclarationVisitor::visitDeclaration(CssDeclaration declaration)
{
    m_currentProperty = std::move(declaration.property);
    // A repeated property starts over but keeps the position of its first occurrence.
    m_collected.set(m_currentProperty, CssTermList());
    visitExpressions(std::move(declaration.terms));
}

void DeclarationVisitor::visitExpressions(CssTermList expressions)
{
    if (CssTermList* list = m_collected.find(m_currentProperty)) {
        if (list->empty())
            *list = std::move(expressions);
        else
            list->insert(list->end(), expressions.begin(), expressions.end());
    } else {
        m_collected.set(m_currentProperty, std::move(expressions));
    }
}

}  // namespace zorv::html
