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

namespace zorv::html {

namespace {

enum class Tok {
    Ident, Function, AtKeyword, Hash, String, Url, Delim, Number, Percentage, Dimension, Whitespace,
    Cdo, Cdc, Colon, Semicolon, Comma, LBracket, RBracket, LParen, RParen, LBrace, RBrace, End,
};

struct Token {
    Tok type = Tok::End;
    QString value;       // identifier, function or hash name, string or URL value, delimiter
    QString numberText;  // numeric tokens: the number as written
    QString unit;        // dimensions
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isNameStart(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool isNameChar(char16_t c) { return isNameStart(c) || isDigit(c) || c == '-'; }
bool isWhitespace(char16_t c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isNonPrintable(char16_t c) { return (c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

class Tokenizer {
public:
    Tokenizer(const QString& text, QStringList& messages) : m_messages(messages)
    {
        // Preprocess as CSS does: one kind of line break, no NUL (so 0 can mark the end).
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

    const QString& text() const { return m_text; }

    std::vector<Token> tokenize()
    {
        std::vector<Token> tokens;
        for (;;) {
            Token token = next();
            tokens.push_back(token);
            if (token.type == Tok::End)
                break;
        }
        return tokens;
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

    QString consumeName()
    {
        QString name;
        for (;;) {
            const char16_t c = peek();
            if (c != 0 && isNameChar(c)) {
                name += QChar(c);
                ++m_pos;
            } else if (validEscape(c, peek(1))) {
                ++m_pos;
                consumeEscape(name);
            } else {
                return name;
            }
        }
    }

    void consumeStringInto(Token& token, char16_t quote)
    {
        ++m_pos;
        for (;;) {
            if (atEnd()) {
                m_messages << QStringLiteral("unterminated string");
                return;
            }
            const char16_t c = peek();
            if (c == quote) {
                ++m_pos;
                return;
            }
            if (c == '\n') {
                m_messages << QStringLiteral("line break in string");
                return;
            }
            ++m_pos;
            if (c == '\\') {
                if (atEnd())
                    continue;
                if (peek() == '\n') {
                    ++m_pos;
                    continue;
                }
                consumeEscape(token.value);
                continue;
            }
            token.value += QChar(c);
        }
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
        for (;;) {
            if (atEnd()) {
                m_messages << QStringLiteral("unterminated url");
                return;
            }
            const char16_t c = peek();
            if (c == ')') {
                ++m_pos;
                return;
            }
            if (isWhitespace(c)) {
                while (isWhitespace(peek()))
                    ++m_pos;
                if (peek() == ')') {
                    ++m_pos;
                    return;
                }
                m_messages << (atEnd() ? QStringLiteral("unterminated url") : QStringLiteral("bad url"));
                consumeBadUrlRemnants();
                return;
            }
            if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
                m_messages << QStringLiteral("bad url");
                consumeBadUrlRemnants();
                return;
            }
            ++m_pos;
            if (c == '\\') {
                if (!validEscape(c, peek())) {
                    m_messages << QStringLiteral("bad url");
                    consumeBadUrlRemnants();
                    return;
                }
                consumeEscape(token.value);
                continue;
            }
            token.value += QChar(c);
        }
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
        token.value.clear();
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
        token.numberText = m_text.mid(begin, m_pos - begin);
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
                token.value = QStringLiteral("#");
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
            token.value = QString(QChar(c));
        }
        token.end = m_pos;
        return token;
    }

    QString m_text;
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

class Parser {
public:
    Parser(const QString& text, std::vector<Token> tokens, QStringList& messages)
        : m_text(text), m_tokens(std::move(tokens)), m_messages(messages)
    {
    }

    CssStyleSheet parseSheet()
    {
        CssStyleSheet sheet;
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::End)
                return sheet;
            if (type == Tok::Whitespace || type == Tok::Cdo || type == Tok::Cdc) {
                ++m_index;
            } else if (isCloser(type)) {
                m_messages << QStringLiteral("unbalanced closing bracket");
                ++m_index;
            } else if (type == Tok::AtKeyword) {
                skipAtRule();
            } else {
                parseQualifiedRule(sheet);
            }
        }
    }

private:
    const Token& current() const { return m_tokens[m_index]; }

    // Consumes a block or function from its opener through its matching closer.
    void skipBlock()
    {
        std::vector<Tok> expected{closerFor(current().type)};
        ++m_index;
        while (!expected.empty()) {
            const Tok type = current().type;
            if (type == Tok::End) {
                m_messages << QStringLiteral("unclosed bracket");
                return;
            }
            ++m_index;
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
        ++m_index;
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::End || type == Tok::Semicolon) {
                if (type == Tok::Semicolon)
                    ++m_index;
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
                ++m_index;
            } else {
                ++m_index;
            }
        }
    }

    void parseQualifiedRule(CssStyleSheet& sheet)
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
                ++m_index;
            } else {
                ++m_index;
            }
            selectorEnd = m_tokens[m_index - 1].end;
        }
        ++m_index;  // "{"
        CssRule rule;
        rule.selector = m_text.mid(selectorStart, selectorEnd - selectorStart).simplified();
        parseDeclarations(rule);
        sheet.rules.push_back(std::move(rule));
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
                ++m_index;
        }
    }

    void parseDeclarations(CssRule& rule)
    {
        for (;;) {
            const Tok type = current().type;
            if (type == Tok::Whitespace || type == Tok::Semicolon) {
                ++m_index;
                continue;
            }
            if (type == Tok::End) {
                m_messages << QStringLiteral("unclosed block");
                return;
            }
            if (type == Tok::RBrace) {
                ++m_index;
                return;
            }
            if (type != Tok::Ident) {
                m_messages << QStringLiteral("expected a property name");
                skipDeclaration();
                continue;
            }
            CssDeclaration declaration;
            declaration.property = current().value;
            ++m_index;
            while (current().type == Tok::Whitespace)
                ++m_index;
            if (current().type != Tok::Colon) {
                m_messages << QStringLiteral("expected ':' after property name");
                skipDeclaration();
                continue;
            }
            ++m_index;
            const size_t valueStart = m_index;
            std::vector<Tok> expected;
            for (;;) {
                const Tok t = current().type;
                if (t == Tok::End)
                    break;
                if (expected.empty() && (t == Tok::Semicolon || t == Tok::RBrace))
                    break;
                if (t == Tok::LBrace) {
                    m_messages << QStringLiteral("block inside a declaration");
                    skipBlock();
                    continue;
                }
                ++m_index;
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
            }
            if (!expected.empty())
                m_messages << QStringLiteral("unclosed bracket");
            declaration.terms = toTerms(valueStart, m_index, declaration.important);
            rule.declarations.push_back(std::move(declaration));
        }
    }

    // The index just past the closer that matches the opener at `index`.
    size_t matchingEnd(size_t index, size_t end) const
    {
        int depth = 0;
        for (size_t i = index; i < end; ++i) {
            const Tok type = m_tokens[i].type;
            if (isOpener(type))
                ++depth;
            else if (isCloser(type) && --depth == 0)
                return i + 1;
        }
        return end;
    }

    static CssTerm dimensionTerm(const Token& token, const QString& source)
    {
        const QString unit = token.unit.toLower();
        static const QStringList absoluteUnits{QStringLiteral("px"), QStringLiteral("cm"), QStringLiteral("mm"),
                                               QStringLiteral("in"), QStringLiteral("pt"), QStringLiteral("pc")};
        if (absoluteUnits.contains(unit))
            return {CssTermKind::Length, token.numberText, {}};
        if (unit == QLatin1String("em"))
            return {CssTermKind::Em, token.numberText, {}};
        if (unit == QLatin1String("rem"))
            return {CssTermKind::Rem, token.numberText, {}};
        return {CssTermKind::Keyword, source, {}};
    }

    CssTermList toTerms(size_t begin, size_t end, bool& important) const
    {
        CssTermList terms;
        size_t i = begin;
        auto sourceOf = [this](size_t from, size_t to) {
            return m_text.mid(m_tokens[from].start, m_tokens[to - 1].end - m_tokens[from].start);
        };
        auto skipSpace = [&](size_t k) {
            while (k < end && m_tokens[k].type == Tok::Whitespace)
                ++k;
            return k;
        };
        while (i < end) {
            const Token& token = m_tokens[i];
            switch (token.type) {
            case Tok::Whitespace:
                ++i;
                continue;
            case Tok::Delim:
                if (token.value == QLatin1String("!")) {
                    const size_t k = skipSpace(i + 1);
                    if (k < end && m_tokens[k].type == Tok::Ident
                        && m_tokens[k].value.compare(QLatin1String("important"), Qt::CaseInsensitive) == 0
                        && skipSpace(k + 1) == end) {
                        important = true;
                        return terms;
                    }
                }
                terms.push_back({CssTermKind::Operator, token.value, {}});
                ++i;
                continue;
            case Tok::Function: {
                const size_t close = matchingEnd(i, end);
                const size_t first = skipSpace(i + 1);
                if (token.value.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0 && first < end
                    && m_tokens[first].type == Tok::String && skipSpace(first + 1) + 1 == close
                    && m_tokens[close - 1].type == Tok::RParen) {
                    terms.push_back({CssTermKind::Url, m_tokens[first].value, {}});
                } else {
                    const QString arguments = first < close ? sourceOf(first, close) : QString();
                    terms.push_back({CssTermKind::Function, token.value, arguments});
                }
                i = close;
                continue;
            }
            case Tok::LParen:
            case Tok::LBracket: {
                const size_t close = matchingEnd(i, end);
                terms.push_back({CssTermKind::Operator, sourceOf(i, close), {}});
                i = close;
                continue;
            }
            case Tok::Url: terms.push_back({CssTermKind::Url, token.value, {}}); break;
            case Tok::Hash: terms.push_back({CssTermKind::HexColor, token.value, {}}); break;
            case Tok::String:
            case Tok::Ident: terms.push_back({CssTermKind::Keyword, token.value, {}}); break;
            case Tok::Number: terms.push_back({CssTermKind::Number, token.numberText, {}}); break;
            case Tok::Percentage: terms.push_back({CssTermKind::Percentage, token.numberText, {}}); break;
            case Tok::Dimension: terms.push_back(dimensionTerm(token, sourceOf(i, i + 1))); break;
            default: terms.push_back({CssTermKind::Operator, sourceOf(i, i + 1), {}}); break;
            }
            ++i;
        }
        return terms;
    }

    const QString& m_text;
    std::vector<Token> m_tokens;
    QStringList& m_messages;
    size_t m_index = 0;
};

}  // namespace

CssParseResult parseCssStyleSheet(const QString& text)
{
    CssParseResult result;
    Tokenizer tokenizer(text, result.messages);
    std::vector<Token> tokens = tokenizer.tokenize();
    Parser parser(tokenizer.text(), std::move(tokens), result.messages);
    result.sheet = parser.parseSheet();
    return result;
}

InsertionOrderedMap<CssDeclarationMap> DeclarationVisitor::getDeclarations(const CssStyleSheet& sheet)
{
    for (const CssRule& rule : sheet.rules) {
        m_selector = rule.selector;
        for (const CssDeclaration& declaration : rule.declarations)
            visitDeclaration(declaration);
        if (CssDeclarationMap* stored = m_result.find(m_selector)) {
            for (const auto& [property, terms] : m_collected) {
                if (CssTermList* existing = stored->find(property))
                    existing->insert(existing->end(), terms.begin(), terms.end());
                else
                    stored->insert(property, terms);
            }
        } else {
            m_result.insert(m_selector, std::move(m_collected));
        }
        m_collected.clear();
    }
    return std::move(m_result);
}

void DeclarationVisitor::visitDeclaration(const CssDeclaration& declaration)
{
    m_currentProperty = declaration.property;
    // A repeated property starts over but keeps the position of its first occurrence.
    m_collected.insert(m_currentProperty, CssTermList());
    visitExpressions(declaration.terms);
}

void DeclarationVisitor::visitExpressions(const CssTermList& expressions)
{
    if (CssTermList* list = m_collected.find(m_currentProperty))
        list->insert(list->end(), expressions.begin(), expressions.end());
    else
        m_collected.insert(m_currentProperty, expressions);
}

}  // namespace zorv::html
