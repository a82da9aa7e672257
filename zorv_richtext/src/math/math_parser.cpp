/*
 * Turns the source of a TeX formula into a MathList. Three stages work on demand, one token at a
 * time: the lexer cuts the source into tokens, the gullet expands macros and carries out
 * definitions, and a recursive-descent parser builds the nodes. The parser looks ahead by pushing
 * a token back to the gullet, so both share one stream and the order of reads is the order of the
 * source. Tokens, expansions and nested groups are counted along the way, and passing a limit
 * throws MathParseError, as a malformed formula does.
 */
#include "math/math_parser.h"

#include "math/math_symbols.h"
#include "zorv_richtext/math/math_typesetter.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace zorv::richtext::math {

namespace {

// A default-made token has the kind end, which is what the lexer returns once the source is used
// up. cp is 0 for a command spelled with letters; for one like \, it is the code point after the
// backslash, so test kind before reading cp, as isCharacter does.
struct MathToken {
    enum class Kind : unsigned char { command, character, space, end };
    Kind kind = Kind::end;
    QString text; // the command's name, or the character (a surrogate pair is one character)
    char32_t cp = 0;

    bool isCharacter(char32_t c) const { return kind == Kind::character && cp == c; }
    // The line break is a command whose text is a single backslash, hence the test isCommand("\\")
    // in the parser.
    bool isCommand(const char *name) const { return kind == Kind::command && text == QLatin1String(name); }
};

// Reads tokens off the source, without recursion.
class MathLexer {
public:
    explicit MathLexer(const QString &source) : _source(source) {}

    // Returns one token per call; the loop goes round again just for comments. At the end of the
    // source each further call returns end once more, so callers may peek at it or read it
    // repeatedly.
    MathToken next() {
        for (;;) {
            if (_pos >= _source.size())
                return {};
            const QChar c = _source.at(_pos);
            if (c == u'%') { // a comment runs to the end of the line
                // Stops on the newline without taking it, so the end of the line still yields a
                // space token on the next turn. Braces and backslashes inside the comment do not
                // become tokens.
                while (_pos < _source.size() && _source.at(_pos) != u'\n')
                    ++_pos;
                continue;
            }
            if (c.isSpace()) {
                // A run of white space, line ends included, becomes one token. It cannot be
                // dropped here because \text keeps its spaces; the math code reads through
                // nextSolid, which skips them.
                while (_pos < _source.size() && _source.at(_pos).isSpace())
                    ++_pos;
                return {MathToken::Kind::space, QStringLiteral(" "), U' '};
            }
            if (c == u'\\') {
                ++_pos;
                if (_pos >= _source.size())
                    throw MathParseError(QStringLiteral("A backslash ends the formula"));
                const int start = int(_pos);
                // Digits end a name: \frac12 gives the command frac and then the characters 1 and
                // 2. A space after the name is not swallowed and comes out as the next token.
                if (isAsciiLetter(_source.at(_pos))) {
                    while (_pos < _source.size() && isAsciiLetter(_source.at(_pos)))
                        ++_pos;
                    return {MathToken::Kind::command, _source.mid(start, _pos - start), 0};
                }
                // A command that does not begin with a letter is one code point long. So \{ is a
                // command and not the character {, and the brace counting done with isCharacter
                // passes over it.
                const char32_t cp = readCodePoint();
                return {MathToken::Kind::command, _source.mid(start, _pos - start), cp};
            }
            const int start = int(_pos);
            const char32_t cp = readCodePoint();
            return {MathToken::Kind::character, _source.mid(start, _pos - start), cp};
        }
    }

private:
    // QChar::isLetter would also accept letters outside ASCII and draw them into a command's name.
    static bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    // Moves forward by one or two UTF-16 units, so the lexer makes progress on each call. A
    // surrogate without its partner comes back as its own value. The caller must have checked that
    // a unit is left.
    char32_t readCodePoint() {
        const QChar high = _source.at(_pos++);
        if (high.isHighSurrogate() && _pos < _source.size() && _source.at(_pos).isLowSurrogate())
            return QChar::surrogateToUcs4(high, _source.at(_pos++));
        return high.unicode();
    }

    // A reference and not a copy: the string has to outlive the lexer, and with it the gullet and
    // the parser.
    const QString &_source;
    qsizetype _pos = 0;
};

// The body holds raw tokens, in which a parameter is two of them, the character # and a digit. The
// count is 0 to 9, since both readers of definitions take a single digit per number.
struct MathMacro {
    int arguments = 0;
    std::vector<MathToken> body;
};

// Hands out tokens with the source's macros expanded, counting expansions.
class MathGullet {
public:
    MathGullet(const QString &source, int maxExpand) : _lexer(source), _maxExpand(maxExpand) {}

    // The next token, unexpanded.
    MathToken nextRaw() {
        // Pending tokens are not counted again: each was counted when the lexer made it or when
        // expand produced it.
        if (!_pending.empty()) {
            MathToken token = std::move(_pending.back());
            _pending.pop_back();
            return token;
        }
        countTokens(1);
        return _lexer.next();
    }
    // Undoes a read, as the back of _pending is the next token out. Several tokens have to be
    // pushed in reverse to come out in order.
    void pushBack(MathToken token) { _pending.push_back(std::move(token)); }

    // The next token with macros expanded.
    MathToken next() {
        for (;;) {
            MathToken token = nextRaw();
            if (token.kind != MathToken::Kind::command)
                return token;
            // Definitions are handled before the table lookup and yield no token, so they may
            // stand between other tokens without the parser noticing. It also means that a macro
            // named def or newcommand would not be found by its name.
            if (token.text == u"def" || token.text == u"gdef") {
                readDef();
                continue;
            }
            if (token.text == u"newcommand" || token.text == u"renewcommand" || token.text == u"providecommand") {
                readNewCommand();
                continue;
            }
            // This lookup comes before the parser's own tables, so a macro takes the place of a
            // built-in command of the same name, even of one with a structural role such as
            // \right.
            const auto macro = _macros.constFind(token.text);
            if (macro == _macros.constEnd())
                return token;
            // Just puts the expansion on _pending; the loop then reads its first token, which may
            // be a macro again. Macros within macros thus cost turns of this loop and not call
            // depth. The reference into _macros stays valid because expand reads raw tokens and
            // defines nothing.
            expand(*macro);
        }
    }
    // The next token that is not a space.
    MathToken nextSolid() {
        for (;;) {
            MathToken token = next();
            if (token.kind != MathToken::Kind::space)
                return token;
        }
    }
    // More than a look: spaces before the token are dropped for good, and macros and definitions
    // on the way are carried out. Use it where a space has no meaning, not inside \text. A second
    // peek returns the same token, since what was pushed back is no longer a macro call.
    MathToken peekSolid() {
        MathToken token = nextSolid();
        pushBack(token);
        return token;
    }

    // The tokens of a balanced group, the outer braces taken off; the opening brace has
    // been read. Raw: macros inside stay unexpanded.
    std::vector<MathToken> readBalancedRaw() {
        std::vector<MathToken> tokens;
        int depth = 1;
        for (;;) {
            MathToken token = nextRaw();
            if (token.kind == MathToken::Kind::end)
                throw MathParseError(QStringLiteral("Unbalanced braces: a group is not closed"));
            // The decrement sits in the condition, so an inner } lowers the depth and still falls
            // through to push_back, while the one that reaches 0 ends the group. From a{b}c} the
            // result is a { b } c.
            if (token.isCharacter(U'{'))
                ++depth;
            else if (token.isCharacter(U'}') && --depth == 0)
                return tokens;
            tokens.push_back(std::move(token));
        }
    }

private:
    // One total covers tokens from the lexer and from expansions. The second kind has to be
    // included: macros that each repeat the one before double the text at every level, so a short
    // source can grow very large.
    void countTokens(qsizetype count) {
        _tokenCount += count;
        if (_tokenCount > kMathMaxTokens)
            throw MathParseError(QStringLiteral("The formula is too large"));
    }

    MathToken nextRawSolid() {
        for (;;) {
            MathToken token = nextRaw();
            if (token.kind != MathToken::Kind::space)
                return token;
        }
    }

    // A macro argument: a balanced group or one token.
    std::vector<MathToken> readArgumentRaw() {
        // Without braces the argument is one token: after a macro with two arguments, 12 supplies
        // 1 and then 2. A } at this place closes a group opened before the macro, so it is an
        // error and not an empty argument.
        MathToken token = nextRawSolid();
        if (token.kind == MathToken::Kind::end)
            throw MathParseError(QStringLiteral("A macro is missing an argument"));
        if (token.isCharacter(U'{'))
            return readBalancedRaw();
        if (token.isCharacter(U'}'))
            throw MathParseError(QStringLiteral("Unbalanced braces: an unexpected }"));
        return {std::move(token)};
    }

    void readDef() {
        // The name has to be read raw. Through next() a name that is already a macro would be
        // expanded, and it could not be redefined.
        MathToken name = nextRawSolid();
        if (name.kind != MathToken::Kind::command)
            throw MathParseError(QStringLiteral("\\def needs a command name"));
        int arguments = 0;
        for (;;) {
            // Up to the body's opening brace just #1, #2 and so on are accepted, in order and with
            // nothing but spaces between them. After #1, arguments is 1 and the next digit has to
            // be 2; the test for 9 refuses a tenth parameter.
            MathToken token = nextRawSolid();
            if (token.isCharacter(U'{'))
                break;
            if (!token.isCharacter(U'#'))
                throw MathParseError(QStringLiteral("\\def needs a body in braces"));
            MathToken number = nextRaw();
            if (number.kind != MathToken::Kind::character || number.cp != char32_t(U'1' + arguments) ||
                arguments >= 9)
                throw MathParseError(QStringLiteral("Invalid macro parameter"));
            ++arguments;
        }
        // The opening brace was taken by the loop, as readBalancedRaw expects. insert replaces an
        // earlier definition, and the table knows no groups: a \def inside braces still holds
        // after them.
        _macros.insert(name.text, MathMacro{arguments, readBalancedRaw()});
    }

    void readNewCommand() {
        MathToken name = nextRawSolid();
        // Both \newcommand\R and \newcommand{\R} are accepted. In braces, spaces are removed and
        // exactly one command has to remain.
        if (name.isCharacter(U'{')) {
            std::vector<MathToken> inner = readBalancedRaw();
            inner.erase(std::remove_if(inner.begin(), inner.end(),
                                       [](const MathToken &t) { return t.kind == MathToken::Kind::space; }),
                        inner.end());
            if (inner.size() != 1 || inner.front().kind != MathToken::Kind::command)
                throw MathParseError(QStringLiteral("\\newcommand needs a command name"));
            name = inner.front();
        }
        if (name.kind != MathToken::Kind::command)
            throw MathParseError(QStringLiteral("\\newcommand needs a command name"));
        int arguments = 0;
        // Either [ with a digit and ], or already the brace of the body. A second pair of
        // brackets, with which LaTeX gives a default argument, fails the brace check below.
        MathToken token = nextRawSolid();
        if (token.isCharacter(U'[')) {
            MathToken number = nextRawSolid();
            MathToken close = nextRawSolid();
            if (number.kind != MathToken::Kind::character || number.cp < U'0' || number.cp > U'9' ||
                !close.isCharacter(U']'))
                throw MathParseError(QStringLiteral("Invalid number of macro arguments"));
            arguments = int(number.cp - U'0');
            token = nextRawSolid();
        }
        if (!token.isCharacter(U'{'))
            throw MathParseError(QStringLiteral("\\newcommand needs a body in braces"));
        _macros.insert(name.text, MathMacro{arguments, readBalancedRaw()});
    }

    // Replaces a macro call whose name has just been read. With \def\f#1#2{#2/#1}, the call \f ab
    // collects a and b and yields b/a. The result is left on _pending, where next() expands it
    // further.
    void expand(const MathMacro &macro) {
        // Exactly _maxExpand expansions pass and the next one throws; with a limit of 0 the first
        // macro call does. \def\a{\a} ends this way instead of running on until the token limit.
        if (++_expansions > _maxExpand)
            throw MathParseError(QStringLiteral("Too many expansions: a macro may loop"));
        // Arguments are collected raw before the body is filled in, so a macro inside an argument
        // is expanded after substitution, once for each place where it lands.
        std::vector<std::vector<MathToken>> arguments;
        for (int i = 0; i < macro.arguments; ++i)
            arguments.push_back(readArgumentRaw());
        std::vector<MathToken> expansion;
        for (size_t i = 0; i < macro.body.size(); ++i) {
            const MathToken &token = macro.body[i];
            if (token.isCharacter(U'#') && i + 1 < macro.body.size()) {
                const MathToken &number = macro.body[i + 1];
                // With two arguments the digits 1 and 2 pass. A # that names no argument is copied
                // unchanged, so a \def within the body of a macro without arguments keeps its own
                // #1. One that reaches parseNucleus is refused there.
                if (number.kind == MathToken::Kind::character && number.cp >= U'1' &&
                    number.cp < char32_t(U'1' + macro.arguments)) {
                    const auto &argument = arguments[number.cp - U'1'];
                    expansion.insert(expansion.end(), argument.begin(), argument.end());
                    ++i;
                    continue;
                }
            }
            expansion.push_back(token);
        }
        countTokens(qsizetype(expansion.size()));
        // Pushed in reverse because _pending hands out its back first. The moves take from
        // expansion, which is a copy; the macro's body stays whole for the next call.
        for (auto it = expansion.rbegin(); it != expansion.rend(); ++it)
            _pending.push_back(std::move(*it));
    }

    MathLexer _lexer;
    std::vector<MathToken> _pending; // the next token last
    QHash<QString, MathMacro> _macros;
    int _maxExpand;
    // This counter and _tokenCount do not go down during a parse: they limit the total work on one
    // formula, not how deep macros are nested.
    int _expansions = 0;
    qsizetype _tokenCount = 0;
};

MathNodePtr mathNode(NodeType type) {
    auto node = std::make_unique<MathNode>();
    node->type = type;
    return node;
}

// character is true for typed characters and Greek letters, also when the latter come from a
// command, and false for other signs made by a command, such as the negated relations.
MathNodePtr mathSymbolNode(char32_t cp, AtomClass cls, bool character = true) {
    MathNodePtr node = mathNode(NodeType::symbol);
    node->cp = cp;
    node->cls = cls;
    node->isCharacter = character;
    return node;
}

// Wraps a list as a single atom whose class holds for the group as a whole. By default {+} is thus
// an ordinary atom and not a binary operator, while \mathrel and its kin pass a class of their
// own.
MathNodePtr mathGroupNode(MathList body, AtomClass cls = AtomClass::ord) {
    MathNodePtr node = mathNode(NodeType::group);
    node->body = std::move(body);
    node->cls = cls;
    return node;
}

struct SizeCommand {
    const char *name;
    double value;
};

// The last letter of a name carries a meaning: l opens, r closes, m is a relation, and g, the bare
// form, is ordinary. parseCommand derives the class from it, so a name added here must end
// accordingly.
const SizeCommand kMathBigSizes[] = {{"big", 1.2},   {"Big", 1.8},   {"bigg", 2.4},   {"Bigg", 3.0},
                                     {"bigl", 1.2},  {"Bigl", 1.8},  {"biggl", 2.4},  {"Biggl", 3.0},
                                     {"bigr", 1.2},  {"Bigr", 1.8},  {"biggr", 2.4},  {"Biggr", 3.0},
                                     {"bigm", 1.2},  {"Bigm", 1.8},  {"biggm", 2.4},  {"Biggm", 3.0}};
// From large on, each step is about 1.2 times the one before: 1.2, 1.44, 1.728, 2.074, 2.488.
// Names are compared with case, so large, Large and LARGE are three sizes.
const SizeCommand kMathTextSizes[] = {{"tiny", 0.5},  {"scriptsize", 0.7}, {"footnotesize", 0.8},
                                      {"small", 0.9}, {"normalsize", 1.0}, {"large", 1.2},
                                      {"Large", 1.44}, {"LARGE", 1.728},   {"huge", 2.074},
                                      {"Huge", 2.488}};

// A list stops before a token it cannot use and leaves it in the gullet; the method that began the
// list takes that token and decides whether it is the right one. Alphabets are applied while
// symbols are made, so \mathbf ends up in the code points and leaves no font node for layout.
class MathParser {
public:
    MathParser(const QString &source, int maxExpand) : _gullet(source, maxExpand) {}

    MathList parseAll() {
        MathList list = parseLines(Stop::end);
        MathToken token = _gullet.nextSolid();
        // What can be left here is what parseExpression stops at and parseLines does not take: },
        // &, \right, \middle or \end. Without the check the rest of the formula would be dropped
        // in silence.
        if (token.kind != MathToken::Kind::end) {
            if (token.isCharacter(U'}'))
                throw MathParseError(QStringLiteral("Unbalanced braces: an unexpected }"));
            throw MathParseError(QStringLiteral("Unexpected ") + describe(token));
        }
        return list;
    }

private:
    // Of these, parseExpression tests just bracket, which makes a ] end the list. A closing brace,
    // \right and the end stop a list whatever the value, so the caller still has to check what it
    // stopped at.
    enum class Stop { end, brace, right, bracket };

    // Counts the open levels of the recursive descent, which uses the call stack, and steps back
    // when the scope is left by return or throw. If the constructor itself throws, no destructor
    // runs and the count stays one too high, which does not matter because that exception ends the
    // parse.
    struct DepthGuard {
        explicit DepthGuard(int &depth) : _depth(depth) {
            if (++_depth > kMathMaxNesting)
                throw MathParseError(QStringLiteral("The formula is nested too deeply"));
        }
        ~DepthGuard() { --_depth; }
        int &_depth;
    };

    static QString describe(const MathToken &token) {
        if (token.kind == MathToken::Kind::command)
            return u'\\' + token.text;
        if (token.kind == MathToken::Kind::end)
            return QStringLiteral("end of formula");
        return token.text;
    }

    // A list that may hold line breaks (\\) outside any environment: its lines stacked.
    MathList parseLines(Stop stop) {
        MathList first = parseExpression(stop);
        MathToken token = _gullet.peekSolid();
        if (!token.isCommand("\\") && !token.isCommand("cr"))
            return first;
        auto array = std::make_unique<MathArray>();
        array->kind = ArrayKind::lines;
        array->align = QStringLiteral("c");
        array->displayCells = true;
        std::vector<MathList> row;
        row.push_back(std::move(first));
        array->rows.push_back(std::move(row));
        while (_gullet.peekSolid().isCommand("\\") || _gullet.peekSolid().isCommand("cr")) {
            _gullet.nextSolid();
            // Has to come right after the break, or the [4pt] would be read as the first atoms of
            // the new line.
            skipOptionalSpacing();
            std::vector<MathList> next;
            next.push_back(parseExpression(stop));
            array->rows.push_back(std::move(next));
        }
        MathNodePtr node = mathNode(NodeType::array);
        node->array = std::move(array);
        MathList list;
        list.push_back(std::move(node));
        return list;
    }

    // Atoms until a closing brace, the end, & or \\, \right, \middle or \end.
    MathList parseExpression(Stop stop) {
        MathList list;
        for (;;) {
            // Peeked and not read, so that the token which ends the list is still there for the
            // caller.
            MathToken token = _gullet.peekSolid();
            if (token.kind == MathToken::Kind::end)
                break;
            if (token.isCharacter(U'}') || token.isCharacter(U'&') || token.isCommand("\\") ||
                token.isCommand("cr") || token.isCommand("right") || token.isCommand("middle") ||
                token.isCommand("end"))
                break;
            // Elsewhere a ] is an ordinary atom. That holds for braces inside a degree as well,
            // since the group is read with its own stop value: \sqrt[{a]}]{x} has the degree a].
            if (stop == Stop::bracket && token.isCharacter(U']'))
                break;
            if (token.isCommand("over") || token.isCommand("atop") || token.isCommand("choose")) {
                _gullet.nextSolid();
                // The atoms read so far are the numerator, and what follows up to the end of the
                // same list is the denominator: in {a+b \over c+d} the bar spans both sums. A
                // second \over is met by the inner call and nests in the denominator, as a over (b
                // over c).
                MathList denominator = parseExpression(stop);
                MathNodePtr fraction = mathNode(NodeType::fraction);
                // -1 forces no style, as for a plain \frac; \dfrac and \tfrac set 0 and 1 in
                // parseCommand.
                fraction->level = -1;
                fraction->hasBar = token.text == u"over";
                if (token.text == u"choose") {
                    fraction->leftDelim = U'(';
                    fraction->rightDelim = U')';
                }
                fraction->body = std::move(list);
                fraction->second = std::move(denominator);
                list.clear();
                list.push_back(std::move(fraction));
                return list;
            }
            if (MathNodePtr atom = parseAtom())
                list.push_back(std::move(atom));
        }
        return list;
    }

    // One atom with its scripts (null for a command that only changes the state).
    MathNodePtr parseAtom() {
        // The scripts belong to this one nucleus. The loop takes _, ^, primes and \limits in
        // varying order, so x_1^2 and x^2_1 give the same node.
        MathNodePtr nucleus = parseNucleus();
        MathNodePtr sub, sup;
        int limits = 0;
        for (;;) {
            MathToken token = _gullet.peekSolid();
            if (token.isCommand("limits") || token.isCommand("nolimits")) {
                _gullet.nextSolid();
                if (!nucleus || nucleus->type != NodeType::bigOperator)
                    throw MathParseError(QStringLiteral("\\limits must follow an operator"));
                // 1 forces limits, 2 forbids them, and 0 leaves defaultLimits of the operator to
                // decide. The last command wins, and it may also stand after the scripts, as in
                // \sum_i\limits.
                limits = token.text == u"limits" ? 1 : 2;
                continue;
            }
            if (token.isCharacter(U'^') || token.isCharacter(U'_')) {
                _gullet.nextSolid();
                MathNodePtr &slot = token.cp == U'^' ? sup : sub;
                if (slot)
                    throw MathParseError(token.cp == U'^' ? QStringLiteral("Double superscript")
                                                          : QStringLiteral("Double subscript"));
                slot = parseScriptArgument(token.cp == U'^' ? QStringLiteral("^") : QStringLiteral("_"));
                continue;
            }
            if (token.isCharacter(U'\'')) {
                if (sup)
                    throw MathParseError(QStringLiteral("Double superscript"));
                // x''^2 gets one superscript group with two prime signs and the 2. The ^ has to be
                // joined in here, because once sup is set the loop takes another ^ for a double
                // superscript. The other order, x^2', does throw.
                MathList primes;
                while (_gullet.peekSolid().isCharacter(U'\'')) {
                    _gullet.nextSolid();
                    primes.push_back(mathSymbolNode(0x2032, AtomClass::ord));
                }
                if (_gullet.peekSolid().isCharacter(U'^')) {
                    _gullet.nextSolid();
                    primes.push_back(parseScriptArgument(QStringLiteral("^")));
                }
                sup = mathGroupNode(std::move(primes));
                continue;
            }
            break;
        }
        if (!sub && !sup) {
            if (nucleus && nucleus->type == NodeType::bigOperator && limits)
                nucleus->limits = limits;
            return nucleus;
        }
        MathNodePtr node = mathNode(NodeType::scripts);
        // Must run before nucleus is moved into node, which leaves the pointer null.
        if (nucleus && nucleus->type == NodeType::bigOperator && limits)
            nucleus->limits = limits;
        node->nucleus = std::move(nucleus);
        node->sub = std::move(sub);
        node->sup = std::move(sup);
        return node;
    }

    // Reads a nucleus and not a whole atom, so a script that follows stays with the base: in x^a_b
    // both a and b belong to x. Without braces one symbol is taken, so x^12 raises just the 1.
    MathNodePtr parseScriptArgument(const QString &what) {
        DepthGuard guard(_depth);
        MathToken token = _gullet.peekSolid();
        if (token.kind == MathToken::Kind::end || token.isCharacter(U'}') || token.isCharacter(U'&') ||
            token.isCharacter(U'^') || token.isCharacter(U'_'))
            throw MathParseError(QStringLiteral("Missing argument for ") + what);
        MathNodePtr nucleus = parseNucleus();
        if (!nucleus)
            throw MathParseError(QStringLiteral("Missing argument for ") + what);
        return nucleus;
    }

    // A function's argument: a group or one symbol.
    MathList parseArgument(const QString &function) {
        DepthGuard guard(_depth);
        MathToken token = _gullet.nextSolid();
        // The braces are taken off and the atoms returned without a group node around them. Since
        // parseLines reads them, an argument may contain line breaks of its own.
        if (token.isCharacter(U'{')) {
            MathList list = parseLines(Stop::brace);
            expectClosingBrace();
            return list;
        }
        if (token.kind == MathToken::Kind::end || token.isCharacter(U'}') || token.isCharacter(U'&') ||
            token.isCharacter(U'^') || token.isCharacter(U'_') || token.isCommand("\\") ||
            token.isCommand("right") || token.isCommand("end"))
            throw MathParseError(QStringLiteral("Missing argument for \\") + function);
        // Goes back because parseNucleus reads its own token. As a nucleus has no scripts, \sqrt
        // x^2 puts the x under the root and leaves the ^2 for the root as a whole, while \frac12
        // takes 1 and 2 in two calls.
        _gullet.pushBack(token);
        MathNodePtr nucleus = parseNucleus();
        if (!nucleus)
            throw MathParseError(QStringLiteral("Missing argument for \\") + function);
        MathList list;
        list.push_back(std::move(nucleus));
        return list;
    }

    // Both callers have just read a list that stops before a }. Another token here is one the list
    // could not take, such as & or \right.
    void expectClosingBrace() {
        MathToken close = _gullet.nextSolid();
        if (!close.isCharacter(U'}')) {
            if (close.kind == MathToken::Kind::end)
                throw MathParseError(QStringLiteral("Unbalanced braces: a group is not closed"));
            throw MathParseError(QStringLiteral("Unexpected ") + describe(close));
        }
    }

    // A group's raw tokens as text (\text, \operatorname, environment names, sizes).
    QString readTextArgument(const QString &function) {
        MathToken open = _gullet.nextSolid();
        if (open.kind == MathToken::Kind::end)
            throw MathParseError(QStringLiteral("Missing argument for \\") + function);
        if (!open.isCharacter(U'{')) {
            if (open.kind == MathToken::Kind::command || open.isCharacter(U'}'))
                throw MathParseError(QStringLiteral("Missing argument for \\") + function);
            // Without braces a single character is the whole text: \text ab takes the a and leaves
            // the b to the math list.
            return open.text;
        }
        QString text;
        int depth = 1;
        for (;;) {
            // next and not nextSolid, since spaces count in text. Macros are expanded here too, so
            // a macro may supply part of the text.
            MathToken token = _gullet.next();
            switch (token.kind) {
            case MathToken::Kind::end:
                throw MathParseError(QStringLiteral("Unbalanced braces: a group is not closed"));
            case MathToken::Kind::space:
                text += u' ';
                break;
            case MathToken::Kind::character:
                // Inner braces are counted but not copied, so \text{a{b}c} gives abc.
                if (token.cp == U'{') {
                    ++depth;
                } else if (token.cp == U'}') {
                    if (--depth == 0)
                        return text;
                } else if (token.cp == U'$') {
                    throw MathParseError(QStringLiteral("Math inside \\") + function + QStringLiteral(" is not supported"));
                } else if (token.cp == U'~') {
                    text += QChar(0xA0);
                } else {
                    text += token.text;
                }
                break;
            case MathToken::Kind::command:
                // Plain text has no nodes for commands, so just spacing, line breaks and escaped
                // signs get through. \quad and \, alike shrink to one space, and \% gives the sign
                // itself.
                if (token.text == u" " || token.text == u"," || token.text == u";" || token.text == u"quad")
                    text += u' ';
                else if (token.text.size() == 1 && QStringLiteral("{}_%$&#").contains(token.text))
                    text += token.text;
                else if (token.text == u"\\")
                    text += u' ';
                else
                    throw MathParseError(QStringLiteral("Undefined control sequence: \\") + token.text);
                break;
            }
        }
    }

    double readDimension(const QString &function) {
        QString text = readTextArgument(function).trimmed();
        return dimensionOf(text, function);
    }

    static double dimensionOf(QString text, const QString &function) {
        text.remove(u' ');
        static const char *const units[] = {"em", "ex", "pt", "mu", "px", "mm", "cm", "in", "bp", "pc"};
        // Entry i is the size of units[i] in em, so both arrays must keep the same order and
        // length. The ratios are fixed: 10pt and 14px each count as 1 em, whatever size the
        // formula is set in.
        static const double perEm[] = {1, 0.43, 0.1, 1.0 / 18, 1.0 / 14, 0.2845, 2.845, 7.227, 0.1004, 1.2};
        for (size_t i = 0; i < std::size(units); ++i) {
            if (!text.endsWith(QLatin1String(units[i])))
                continue;
            bool ok = false;
            // chopped(2) relies on each unit having two letters, which a new one must have as
            // well. 9mu gives 9 / 18 = 0.5. A number that cannot be read or is not finite breaks
            // out to the throw, where a size without a unit also ends; very large ones are clamped
            // instead.
            const double value = text.chopped(2).toDouble(&ok);
            if (!ok || !std::isfinite(value))
                break;
            return std::clamp(value * perEm[i], -kMathMaxExplicitEm, kMathMaxExplicitEm);
        }
        throw MathParseError(QStringLiteral("Invalid size for \\") + function + QStringLiteral(": ") + text);
    }

    // \kern and \mkern take a size without braces.
    double readBareDimension(const QString &function) {
        QString text;
        for (;;) {
            MathToken token = _gullet.nextSolid();
            if (token.kind != MathToken::Kind::character) {
                // A command or the end cannot be part of a size, so it goes back to the list. The
                // text collected so far then has to be a complete size, or dimensionOf throws.
                _gullet.pushBack(token);
                break;
            }
            text += token.text;
            // Nothing but the unit marks the end of a bare size, so reading stops once the last
            // two characters look like one. For -.5em the text grows through -, -., -.5 and -.5e
            // and stops at -.5em. The tests for the point and the minus keep a start such as -.
            // from ending it early.
            if (text.size() >= 2 && !text.at(text.size() - 1).isDigit() && !text.at(text.size() - 2).isDigit() &&
                text.at(text.size() - 1) != u'.' && text.at(text.size() - 1) != u'-')
                break;
            if (text.size() > 24)
                break;
        }
        return dimensionOf(text, function);
    }

    void skipOptionalSpacing() {
        // \\[4pt] after a line break: the extra space is not kept
        if (!_gullet.peekSolid().isCharacter(U'['))
            return;
        _gullet.nextSolid();
        // The count makes a [ without its ] fail after 32 tokens instead of swallowing the rest of
        // the formula. The end returns quietly, since the caller meets it again on its next read.
        for (int i = 0; i < 32; ++i) {
            MathToken token = _gullet.nextSolid();
            if (token.isCharacter(U']') || token.kind == MathToken::Kind::end)
                return;
        }
        throw MathParseError(QStringLiteral("Invalid line break spacing"));
    }

    // The alphabet is parser state, read by parseNucleus and parseCommand while the argument is
    // parsed, so it has to be put back afterwards. An inner command replaces the outer alphabet
    // and does not add to it: the x in \mathbf{\mathit{x}} is looked up as italic. A throw skips
    // the restore but also ends the parse.
    MathList parseStyledArgument(const QString &function, MathAlphabet alphabet) {
        const MathAlphabet saved = _alphabet;
        _alphabet = alphabet;
        MathList list = parseArgument(function);
        _alphabet = saved;
        return list;
    }

    MathNodePtr parseDelimiterNode(const QString &function, NodeType type) {
        const std::optional<char32_t> cp = readDelimiter(function);
        MathNodePtr node = mathNode(type);
        node->cp = cp.value_or(0);
        return node;
    }

    // Keeps two answers apart: valid says whether the token may serve as a delimiter at all, while
    // the optional can be empty even then, for a delimiter without a character. The callers store
    // the empty one as 0.
    std::optional<char32_t> readDelimiter(const QString &function) {
        MathToken token = _gullet.nextSolid();
        if (token.kind == MathToken::Kind::end)
            throw MathParseError(QStringLiteral("Missing delimiter after \\") + function);
        bool valid = false;
        const std::optional<char32_t> cp = mathDelimiter(token.text, token.kind == MathToken::Kind::command, valid);
        if (!valid)
            throw MathParseError(QStringLiteral("Invalid delimiter after \\") + function + QStringLiteral(": ") +
                                 describe(token));
        return cp;
    }

    MathNodePtr parseLeftRight() {
        DepthGuard guard(_depth);
        MathNodePtr node = mathNode(NodeType::leftRight);
        node->leftDelim = readDelimiter(QStringLiteral("left")).value_or(0);
        node->cls = AtomClass::inner;
        // The body is one flat list: \left( a \middle| b \right) gives a, a middle delimiter and
        // b. parseLines stops before \middle and \right, and an inner \left has taken its own
        // \right by then, so pairs match by nesting.
        for (;;) {
            MathList part = parseLines(Stop::right);
            for (MathNodePtr &n : part)
                node->body.push_back(std::move(n));
            MathToken token = _gullet.nextSolid();
            if (token.isCommand("middle")) {
                node->body.push_back(parseDelimiterNode(QStringLiteral("middle"), NodeType::middleDelim));
                continue;
            }
            if (!token.isCommand("right"))
                throw MathParseError(QStringLiteral("\\left has no matching \\right"));
            node->rightDelim = readDelimiter(QStringLiteral("right")).value_or(0);
            return node;
        }
    }

    MathNodePtr parseEnvironment() {
        DepthGuard guard(_depth);
        const QString name = readTextArgument(QStringLiteral("begin")).trimmed();
        auto array = std::make_unique<MathArray>();
        // 0 means no fence on that side: cases sets just the left one and rcases just the right
        // one. If both stay 0, the array is returned without a fence node around it.
        char32_t left = 0, right = 0;
        if (name == u"matrix" || name == u"smallmatrix") {
            array->kind = ArrayKind::matrix;
        } else if (name == u"pmatrix") {
            left = U'(', right = U')';
        } else if (name == u"bmatrix") {
            left = U'[', right = U']';
        } else if (name == u"Bmatrix") {
            left = U'{', right = U'}';
        } else if (name == u"vmatrix") {
            left = U'|', right = U'|';
        } else if (name == u"Vmatrix") {
            left = 0x2016, right = 0x2016;
        } else if (name == u"cases") {
            array->kind = ArrayKind::cases;
            array->align = QStringLiteral("ll");
            array->arrayStretch = 1.2;
            left = U'{';
        } else if (name == u"rcases") {
            array->kind = ArrayKind::cases;
            array->align = QStringLiteral("ll");
            array->arrayStretch = 1.2;
            right = U'}';
        } else if (name == u"aligned" || name == u"align" || name == u"align*" || name == u"split") {
            array->kind = ArrayKind::aligned;
            array->displayCells = true;
        } else if (name == u"gathered" || name == u"gather" || name == u"gather*") {
            array->kind = ArrayKind::gathered;
            array->align = QStringLiteral("c");
            array->displayCells = true;
        } else if (name == u"array") {
            array->kind = ArrayKind::array;
            readColumnSpec(*array);
        } else {
            throw MathParseError(QStringLiteral("Unknown environment: ") + name);
        }
        if (name == u"smallmatrix")
            array->arrayStretch = 0.8;
        parseRows(*array);
        MathToken end = _gullet.nextSolid();
        if (!end.isCommand("end"))
            throw MathParseError(QStringLiteral("Missing \\end{") + name + u'}');
        const QString endName = readTextArgument(QStringLiteral("end")).trimmed();
        // An inner environment has already taken its own \end, so a different name here means that
        // two environments cross or that one was left open.
        if (endName != name)
            throw MathParseError(QStringLiteral("\\begin{") + name + QStringLiteral("} ended by \\end{") + endName + u'}');
        MathNodePtr node = mathNode(NodeType::array);
        node->array = std::move(array);
        if (!left && !right)
            return node;
        // The same kind of node that \left and \right give around an array, so pmatrix equals a
        // matrix written between \left( and \right).
        MathNodePtr fence = mathNode(NodeType::leftRight);
        fence->cls = AtomClass::inner;
        fence->leftDelim = left;
        fence->rightDelim = right;
        fence->body.push_back(std::move(node));
        return fence;
    }

    // Keeps vlineBefore one entry longer than align, the last entry standing for the line after
    // the last column. The spec |l|c gives the alignment lc and the flags true, true, false. Two
    // bars in a row set the same flag and count as one.
    void readColumnSpec(MathArray &array) {
        const QString spec = readTextArgument(QStringLiteral("array"));
        array.vlineBefore.assign(1, false);
        for (QChar c : spec) {
            if (c == u' ')
                continue;
            if (c == u'|') {
                array.vlineBefore.back() = true;
            } else if (c == u'l' || c == u'c' || c == u'r') {
                array.align += c;
                array.vlineBefore.push_back(false);
            } else {
                throw MathParseError(QStringLiteral("Unknown column alignment: ") + c);
            }
        }
        if (array.align.isEmpty())
            throw MathParseError(QStringLiteral("An array needs columns"));
    }

    void parseRows(MathArray &array) {
        std::vector<MathList> row;
        bool hline = false;
        auto takeHlines = [&] {
            while (_gullet.peekSolid().isCommand("hline")) {
                _gullet.nextSolid();
                hline = true;
            }
        };
        takeHlines();
        array.hlineBefore.push_back(hline);
        for (;;) {
            row.push_back(parseExpression(Stop::end));
            MathToken token = _gullet.peekSolid();
            if (token.isCharacter(U'&')) {
                _gullet.nextSolid();
                continue;
            }
            if (token.isCommand("\\") || token.isCommand("cr")) {
                _gullet.nextSolid();
                skipOptionalSpacing();
                array.rows.push_back(std::move(row));
                // A moved-from vector has no promised content; clear makes it an empty row again.
                row.clear();
                hline = false;
                takeHlines();
                array.hlineBefore.push_back(hline);
                if (_gullet.peekSolid().isCommand("end"))
                    return;
                continue;
            }
            if (token.isCommand("end")) {
                const bool empty = row.size() == 1 && row.front().empty();
                if (!empty || array.rows.empty())
                    array.rows.push_back(std::move(row));
                if (!empty || array.rows.empty())
                    array.hlineBefore.push_back(false);
                return;
            }
            if (token.kind == MathToken::Kind::end)
                throw MathParseError(QStringLiteral("Missing \\end of an environment"));
            throw MathParseError(QStringLiteral("Unexpected ") + describe(token));
        }
    }

    // A chain of tests by name in which the first match wins, with the symbol table last. A name
    // added to a later table has no effect if an earlier branch handles it. The branches read
    // their own arguments, so the order of their reads is the syntax of the command.
    MathNodePtr parseCommand(const MathToken &token) {
        const QString &name = token.text;
        if (name == u"frac" || name == u"dfrac" || name == u"tfrac" || name == u"cfrac" || name == u"binom" ||
            name == u"dbinom" || name == u"tbinom") {
            MathNodePtr node = mathNode(NodeType::fraction);
            // \dfrac, \dbinom and \cfrac give 0, \tfrac and \tbinom give 1, and \frac and \binom
            // give -1.
            node->level = name.startsWith(u'd') || name == u"cfrac" ? 0 : name.startsWith(u't') ? 1 : -1;
            node->body = parseArgument(name);
            node->second = parseArgument(name);
            if (name.endsWith(QLatin1String("binom"))) {
                node->hasBar = false;
                node->leftDelim = U'(';
                node->rightDelim = U')';
            }
            return node;
        }
        if (name == u"sqrt") {
            MathNodePtr node = mathNode(NodeType::radical);
            if (_gullet.peekSolid().isCharacter(U'[')) {
                // parseExpression takes no guard itself, so roots nested in each other's degrees
                // would escape the depth limit without this one. It ends before the radicand, for
                // which parseArgument has its own.
                DepthGuard guard(_depth);
                _gullet.nextSolid();
                node->second = parseExpression(Stop::bracket);
                MathToken close = _gullet.nextSolid();
                if (!close.isCharacter(U']'))
                    throw MathParseError(QStringLiteral("Missing ] after the degree of \\sqrt"));
                node->hasDegree = true;
            }
            node->body = parseArgument(name);
            return node;
        }
        if (name == u"left")
            return parseLeftRight();
        if (name == u"begin")
            return parseEnvironment();
        if (const auto op = mathBigOperatorCommand(name)) {
            MathNodePtr node = mathNode(NodeType::bigOperator);
            node->cls = AtomClass::op;
            node->cp = op->cp;
            node->defaultLimits = op->limits;
            return node;
        }
        if (const auto limits = mathNamedOperatorCommand(name)) {
            MathNodePtr node = mathNode(NodeType::bigOperator);
            node->cls = AtomClass::op;
            node->text = name == u"argmax" ? QStringLiteral("arg max")
                         : name == u"argmin" ? QStringLiteral("arg min")
                         : name == u"liminf" ? QStringLiteral("lim inf")
                         : name == u"limsup" ? QStringLiteral("lim sup")
                                             : name;
            node->defaultLimits = *limits;
            return node;
        }
        if (name == u"operatorname" || name == u"operatornamewithlimits") {
            bool star = false;
            if (_gullet.peekSolid().isCharacter(U'*')) {
                _gullet.nextSolid();
                star = true;
            }
            MathNodePtr node = mathNode(NodeType::bigOperator);
            node->cls = AtomClass::op;
            node->text = readTextArgument(name).trimmed();
            // The star has the same effect as the longer name: in \operatorname*{Res}_z the
            // operator takes limits by default.
            node->defaultLimits = star || name == u"operatornamewithlimits";
            return node;
        }
        if (name == u"text" || name == u"textrm" || name == u"mbox" || name == u"textnormal" ||
            name == u"textbf" || name == u"textit" || name == u"textsf" || name == u"texttt" || name == u"hbox") {
            MathNodePtr node = mathNode(NodeType::text);
            // Not trimmed, unlike an operator's name: the spaces in \text{ if } set it apart from
            // the math around it.
            node->text = readTextArgument(name);
            node->bold = name == u"textbf";
            return node;
        }
        if (const auto accent = mathAccentCommand(name)) {
            MathNodePtr node = mathNode(NodeType::accent);
            node->cp = accent->cp;
            node->stretchy = accent->stretchy;
            node->under = accent->under;
            node->body = parseArgument(name);
            return node;
        }
        if (name == u"overline" || name == u"underline") {
            MathNodePtr node = mathNode(NodeType::bar);
            node->under = name == u"underline";
            node->body = parseArgument(name);
            return node;
        }
        if (name == u"overbrace" || name == u"underbrace") {
            MathNodePtr node = mathNode(NodeType::brace);
            node->under = name == u"underbrace";
            node->cp = node->under ? 0x23DF : 0x23DE;
            node->body = parseArgument(name);
            return node;
        }
        if (name == u"overset" || name == u"underset" || name == u"stackrel") {
            MathNodePtr node = mathNode(NodeType::stack);
            node->under = name == u"underset";
            // The annotation comes first in the source and the base second, so these two reads
            // must keep their order: \overset{a}{b} has a in second and b in body.
            node->second = parseArgument(name);
            node->body = parseArgument(name);
            node->cls = name == u"stackrel" ? AtomClass::rel : AtomClass::ord;
            return node;
        }
        if (name == u"phantom" || name == u"hphantom" || name == u"vphantom") {
            MathNodePtr node = mathNode(NodeType::phantom);
            // \phantom sets both flags, \hphantom just the horizontal one and \vphantom just the
            // vertical one.
            node->hPhantom = name != u"vphantom";
            node->vPhantom = name != u"hphantom";
            node->body = parseArgument(name);
            return node;
        }
        static const struct {
            const char *name;
            AtomClass cls;
        } classCommands[] = {{"mathord", AtomClass::ord},     {"mathop", AtomClass::op},
                             {"mathbin", AtomClass::bin},     {"mathrel", AtomClass::rel},
                             {"mathopen", AtomClass::open},   {"mathclose", AtomClass::close},
                             {"mathpunct", AtomClass::punct}, {"mathinner", AtomClass::inner}};
        for (const auto &c : classCommands)
            if (name == QLatin1String(c.name))
                return mathGroupNode(parseArgument(name), c.cls);
        static const struct {
            const char *name;
            MathAlphabet alphabet;
        } alphabets[] = {{"mathrm", MathAlphabet::upright},     {"rm", MathAlphabet::upright},
                         {"mathup", MathAlphabet::upright},     {"mathbf", MathAlphabet::bold},
                         {"bf", MathAlphabet::bold},            {"mathit", MathAlphabet::italic},
                         {"mathnormal", MathAlphabet::normal},  {"boldsymbol", MathAlphabet::boldItalic},
                         {"bm", MathAlphabet::boldItalic},      {"mathcal", MathAlphabet::script},
                         {"mathscr", MathAlphabet::script},     {"mathfrak", MathAlphabet::fraktur},
                         {"mathbb", MathAlphabet::doubleStruck}, {"mathsf", MathAlphabet::sansSerif},
                         {"mathtt", MathAlphabet::monospace}};
        for (const auto &a : alphabets)
            if (name == QLatin1String(a.name))
                return mathGroupNode(parseStyledArgument(name, a.alphabet));
        if (name == u"displaystyle" || name == u"textstyle" || name == u"scriptstyle" || name == u"scriptscriptstyle") {
            MathNodePtr node = mathNode(NodeType::styleChange);
            // Uses the numbering of a fraction's level and continues it: 0 display, 1 text, 2
            // script, 3 script of script. The node holds no atoms itself; it stands in the list
            // ahead of those it is written before.
            node->level = name == u"displaystyle" ? 0 : name == u"textstyle" ? 1 : name == u"scriptstyle" ? 2 : 3;
            return node;
        }
        for (const SizeCommand &size : kMathTextSizes) {
            if (name == QLatin1String(size.name)) {
                MathNodePtr node = mathNode(NodeType::sizeChange);
                node->amount = size.value;
                return node;
            }
        }
        for (const SizeCommand &size : kMathBigSizes) {
            if (name == QLatin1String(size.name)) {
                MathNodePtr node = parseDelimiterNode(name, NodeType::sizedDelim);
                node->amount = size.value;
                const QChar kind = name.at(name.size() - 1);
                node->cls = kind == u'l' ? AtomClass::open : kind == u'r' ? AtomClass::close
                            : kind == u'm' ? AtomClass::rel : AtomClass::ord;
                return node;
            }
        }
        // Widths in em, with 18 mu to the em: \, is 3 / 18, about 0.167, and \! takes the same
        // amount away. Names are what follows the backslash, so the entry with a single space is a
        // backslash and a space.
        static const struct {
            const char *name;
            double em;
        } spaces[] = {{",", 3.0 / 18}, {"thinspace", 3.0 / 18}, {":", 4.0 / 18}, {">", 4.0 / 18},
                      {"medspace", 4.0 / 18}, {";", 5.0 / 18}, {"thickspace", 5.0 / 18}, {"!", -3.0 / 18},
                      {"negthinspace", -3.0 / 18}, {"quad", 1}, {"qquad", 2}, {" ", 0.333},
                      {"enspace", 0.5}, {"space", 0.333}, {"nobreakspace", 0.333}};
        for (const auto &s : spaces) {
            if (name == QLatin1String(s.name)) {
                MathNodePtr node = mathNode(NodeType::space);
                node->amount = s.em;
                return node;
            }
        }
        if (name == u"hspace" || name == u"hskip" || name == u"mskip") {
            if (_gullet.peekSolid().isCharacter(U'*'))
                _gullet.nextSolid();
            MathNodePtr node = mathNode(NodeType::space);
            // \hspace has its size in braces and the other two have it bare, hence the two
            // readers. A star before it is accepted and changes nothing.
            node->amount = name == u"hspace" ? readDimension(name) : readBareDimension(name);
            return node;
        }
        if (name == u"kern" || name == u"mkern") {
            MathNodePtr node = mathNode(NodeType::space);
            node->amount = readBareDimension(name);
            return node;
        }
        if (name == u"rule") {
            MathNodePtr node = mathNode(NodeType::rule);
            if (_gullet.peekSolid().isCharacter(U'[')) {
                _gullet.nextSolid();
                QString raise;
                for (int i = 0; i < 32; ++i) {
                    MathToken t = _gullet.nextSolid();
                    if (t.isCharacter(U']') || t.kind == MathToken::Kind::end)
                        break;
                    raise += t.text;
                }
                node->amount3 = dimensionOf(raise, name);
            }
            // The reads follow \rule[raise]{width}{height}. Width and height are cut off at 0,
            // while the raise may be negative.
            node->amount = std::max(0.0, readDimension(name));
            node->amount2 = std::max(0.0, readDimension(name));
            return node;
        }
        if (name == u"not") {
            MathToken next = _gullet.nextSolid();
            // The sign is found by the text of the next token, so = and < match as characters and
            // \in or \leq as commands. The negated sign is a code point of its own, and a sign
            // that is not listed throws.
            static const struct {
                const char *name;
                char32_t cp;
            } negated[] = {{"=", 0x2260}, {"in", 0x2209}, {"subset", 0x2284}, {"supset", 0x2285},
                           {"equiv", 0x2262}, {"le", 0x2270}, {"leq", 0x2270}, {"ge", 0x2271},
                           {"geq", 0x2271}, {"sim", 0x2241}, {"approx", 0x2249}, {"<", 0x226E},
                           {">", 0x226F}, {"subseteq", 0x2288}, {"supseteq", 0x2289}, {"mid", 0x2224},
                           {"exists", 0x2204}};
            // 0x2204, "there does not exist", stands before its variable like an ordinary atom;
            // the others in the table stand between two sides and are relations.
            for (const auto &n : negated)
                if (next.text == QLatin1String(n.name))
                    return mathSymbolNode(n.cp, n.cp == 0x2204 ? AtomClass::ord : AtomClass::rel, false);
            throw MathParseError(QStringLiteral("\\not cannot negate ") + describe(next));
        }
        if (name == u"pmod") {
            // \pmod n becomes 1 em of space followed by a group with (, mod, 6 / 18 em of space, n
            // and ). The outer group makes a single atom of it, so one node can be returned.
            MathList inner;
            MathNodePtr space = mathNode(NodeType::space);
            space->amount = 1;
            MathList group;
            group.push_back(mathSymbolNode(U'(', AtomClass::open));
            MathNodePtr mod = mathNode(NodeType::bigOperator);
            mod->cls = AtomClass::op;
            mod->text = QStringLiteral("mod");
            group.push_back(std::move(mod));
            MathNodePtr thin = mathNode(NodeType::space);
            thin->amount = 6.0 / 18;
            group.push_back(std::move(thin));
            // The loop runs over a temporary list, which lives until the loop ends, and moves the
            // nodes out of it.
            for (MathNodePtr &n : parseArgument(name))
                group.push_back(std::move(n));
            group.push_back(mathSymbolNode(U')', AtomClass::close));
            inner.push_back(std::move(space));
            inner.push_back(mathGroupNode(std::move(group)));
            return mathGroupNode(std::move(inner));
        }
        if (name == u"bmod") {
            MathNodePtr node = mathNode(NodeType::bigOperator);
            // bin here and op in \pmod: in a \bmod b the word stands between two operands.
            node->cls = AtomClass::bin;
            node->text = QStringLiteral("mod");
            return node;
        }
        if (const auto symbol = mathSymbolCommand(name)) {
            if (symbol->cp == 0)
                throw MathParseError(QStringLiteral("Undefined control sequence: \\") + name);
            // The current alphabet is applied to ordinary symbols in the range of Greek letters
            // and to no others. Alpha, 0x3B1, lies between 0x391 and 0x3F5 and follows \mathbf;
            // infinity, 0x221E, lies outside and stays as it is.
            const bool letterLike = symbol->cls == AtomClass::ord && symbol->cp >= 0x391 && symbol->cp <= 0x3F5;
            const char32_t cp = letterLike ? mathAlphabetCharacter(symbol->cp, _alphabet) : symbol->cp;
            return mathSymbolNode(cp, symbol->cls, letterLike);
        }
        throw MathParseError(QStringLiteral("Undefined control sequence: \\") + name);
    }

    MathNodePtr parseNucleus() {
        MathToken token = _gullet.nextSolid();
        switch (token.kind) {
        case MathToken::Kind::end:
            return nullptr;
        case MathToken::Kind::space:
            return nullptr;
        case MathToken::Kind::command:
            // parseExpression stops before \right and \end, and parseArgument refuses them, so
            // they get here as a script, as in x^\right.
            if (token.text == u"right")
                throw MathParseError(QStringLiteral("\\right has no matching \\left"));
            if (token.text == u"end")
                throw MathParseError(QStringLiteral("\\end has no matching \\begin"));
            return parseCommand(token);
        case MathToken::Kind::character:
            break;
        }
        const char32_t cp = token.cp;
        if (cp == U'{') {
            DepthGuard guard(_depth);
            MathList list = parseLines(Stop::brace);
            expectClosingBrace();
            return mathGroupNode(std::move(list));
        }
        if (cp == U'}')
            throw MathParseError(QStringLiteral("Unbalanced braces: an unexpected }"));
        if (cp == U'^' || cp == U'_') {
            // a script with nothing before it: an empty nucleus
            _gullet.pushBack(token);
            // parseAtom then finds the ^ or _ again and hangs the script on this empty group, so
            // ^2 and {}^2 come out alike. The other two callers refuse these tokens beforehand.
            return mathGroupNode({});
        }
        if (cp == U'~') {
            MathNodePtr node = mathNode(NodeType::space);
            node->amount = 0.333;
            return node;
        }
        if (cp == U'#' || cp == U'$' || cp == U'&' || cp == U'\\')
            throw MathParseError(QStringLiteral("Unexpected ") + token.text);
        if (cp == U'\'') {
            // a prime with no nucleus before it
            _gullet.pushBack(token);
            return mathGroupNode({});
        }
        // The class comes from the character as typed, before it is mapped to the one shown, so a
        // change of alphabet cannot alter the spacing class.
        const AtomClass cls = mathCharacterClass(cp);
        const char32_t shown = mathAlphabetCharacter(mathCharacterFor(cp), _alphabet);
        return mathSymbolNode(shown, cls, true);
    }

    MathGullet _gullet;
    MathAlphabet _alphabet = MathAlphabet::normal;
    int _depth = 0;
};

} // namespace

// Each call has a parser of its own, so macros and counters do not carry over from one formula to
// the next. Nothing is caught here: the caller gets either the whole list or a MathParseError.
MathList parseMath(const QString &source, int maxExpand) {
    MathParser parser(source, maxExpand);
    return parser.parseAll();
}

} // namespace zorv::richtext::math
