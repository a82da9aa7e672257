/*
 * Provides the text scans on which the language parsers build. The constructor keeps the lines,
 * trimmed copies and start offsets; the bracket scans, comment set, indentation table, parent tree
 * and compiled patterns are made on first use and kept, which works because the text does not
 * change afterwards. A parser typically drives a pattern through forEachMatch, receives a
 * zero-based line index and asks for the block end and parent of that line. findBraceBlockEnd and
 * findIndentBlockEnd answer with one-based line numbers, findParenClose with an index. Lookups
 * fill caches without a lock, so one parser must not be used from several threads at once.
 */
#include "symbol_parser.h"

#include "symbol_regex.h"
#include "zorvpilot/utils/logger.h"

#include <algorithm>
#include <climits>

namespace zorv::pilot {

namespace {

const Logger &symbolParserLog() {
    static const Logger log(QStringLiteral("CodeSymbolsTool"));
    return log;
}

// QChar::isSpace does not count U+FEFF. Without the extra test a byte order mark would stay in
// front of the first line's text and defeat the startsWith checks on it.
bool isSymbolSpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

// What one line does to a forward scan that enters it in a given state.
struct LineStep {
    int endState = 0;
    int delta = 0;
    bool opens = false;
};

} // namespace

// Forward scans over lines whose state at a line start is one of a few values (the
// brace scan: inside a block comment, inside a string and its quote). A scan from
// a line starts in state 0; scans from different lines meet once they enter a line
// in the same state, so the (line, state) nodes form a forest towards the file's
// end. Each node keeps the depth change up to the end and skew-binary jump
// pointers with the largest value over the jump, which finds the first line where
// a scan's depth falls below 1 in logarithmic steps instead of a scan per start.
struct SymbolParser::ForwardScan {
    using Lexer = std::function<LineStep(int line, int state)>;
    ForwardScan(int lineCount, int states, Lexer lexer)
        : lines(lineCount), stateCount(states), lex(std::move(lexer)), slots(std::size_t(lineCount) * states, -1) {
        // Node 0 stands past the last line.
        nodes.push_back(Node{lineCount, 0, 0, -1, 0, 0, 0});
        // The end node jumps to itself, so that reading the jump of a jump in ensure always lands
        // on a real node.
        nodes[0].jump = 0;
    }

    // Only the (line, state) pairs that some scan reaches get a node.
    struct Node {
        int line = 0;
        int next = 0;    // the node of the next line, 0 past the end
        int suffix = 0;  // depth change from this line to the end
        // Nearest node from this one on, itself included, whose line has an opening; -1 when
        // nothing opens up to the end.
        int firstOpen = -1;
        int value = 0;   // suffix of the next node
        int jump = 0;
        int jumpMax = 0; // largest value from this node up to its jump, the jump excluded
    };

    int lines;
    int stateCount;
    Lexer lex;
    std::vector<int> slots; // node per (line, state), -1 before a scan reaches it
    std::vector<Node> nodes;

    int depthOf(int node) const { return lines - nodes[node].line; }

    // The node of (line, state), made with those of the following lines it leads to.
    int ensure(int line, int state) {
        const int initialState = state;
        // Walks forward only until a (line, state) pair that already has a node, so each pair is
        // lexed once however many scans pass through it. The nodes are then made in reverse, since
        // each one needs the totals of its successor. Using a list instead of recursion keeps long
        // files from exhausting the call stack.
        std::vector<std::pair<int, LineStep>> path;
        while (line < lines && slots[std::size_t(line) * stateCount + state] < 0) {
            const LineStep step = lex(line, state);
            path.emplace_back(line, step);
            ++line;
            state = step.endState;
        }
        int next = line < lines ? slots[std::size_t(line) * stateCount + state] : 0;
        int made = next;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const auto &[at, step] = *it;
            // This reference is good only until the push_back below, which may move the vector's
            // storage.
            const Node &parent = nodes[next];
            Node node;
            node.line = at;
            node.next = next;
            node.value = parent.suffix;
            node.suffix = step.delta + parent.suffix;
            const int j1 = parent.jump;
            const int j2 = nodes[j1].jump;
            // When the next node's jump and the jump after it have equal length, the new node
            // spans both; otherwise it jumps one line. Counted from the end, node 1 jumps to the
            // end, node 2 jumps to node 1, and node 3 sees two jumps of length 1 and goes straight
            // to the end. jumpMax joins the maxima of the parts so spanned.
            if (next != 0 && depthOf(next) - depthOf(j1) == depthOf(j1) - depthOf(j2)) {
                node.jump = j2;
                node.jumpMax = std::max({node.value, parent.jumpMax, nodes[j1].jumpMax});
            } else {
                node.jump = next;
                node.jumpMax = node.value;
            }
            made = int(nodes.size());
            node.firstOpen = step.opens ? made : parent.firstOpen;
            nodes.push_back(node);
            // The slot belongs to the state in which the line was entered, which is the end state
            // of the line before it, or the caller's state for the first line of the path.
            const int entered = it + 1 != path.rend() ? (it + 1)->second.endState : initialState;
            slots[std::size_t(at) * stateCount + entered] = made;
            next = made;
        }
        return made;
    }

    // Index of the first line, from a scan started at line `start`, after which an
    // opening has been seen and the depth is below 1; -1 when none.
    int closingLine(int start) {
        if (start < 0 || start >= lines)
            return -1;
        const int v = ensure(start, 0);
        // The depth after line u of a scan from v is suffix(v) minus the suffix of the line after
        // u, so it falls below 1 exactly when u's value reaches this threshold. For the lines "{",
        // "x", "}" the suffixes are 0, -1, -1 and the values -1, -1, 0; with threshold 0 the third
        // line, index 2, is the answer.
        const int threshold = nodes[v].suffix;
        // Starting at the first opening matters: before it the depth is 0, which would already
        // count as closed on the header line.
        int u = nodes[v].firstOpen;
        if (u < 0)
            return -1;
        while (u != 0) {
            const Node &node = nodes[u];
            if (node.value >= threshold)
                return node.line;
            // If even the largest value in the jump is below the threshold, no line in it can
            // close the block and all are skipped. Otherwise the answer may lie inside, so move
            // one line.
            u = node.jumpMax < threshold ? node.jump : node.next;
        }
        return -1;
    }
};

// The lines must be the content split at a separator of exactly one character, because each start
// offset adds one for it: "ab" and "c" start at 0 and 3. With any other split, offsets from
// matches over the content would map to the wrong lines.
SymbolParser::SymbolParser(QString content, QStringList lines) : _content(std::move(content)), _lines(std::move(lines)) {
    _trimmed.reserve(_lines.size());
    _lineStarts.reserve(_lines.size());
    int offset = 0;
    for (const QString &line : std::as_const(_lines)) {
        _trimmed.append(trimmed(line));
        _lineStarts.push_back(offset);
        offset += int(line.size()) + 1;
    }
}

SymbolParser::~SymbolParser() = default;

QString SymbolParser::trimmed(const QString &text) {
    int from = 0;
    int to = int(text.size());
    while (from < to && isSymbolSpace(text[from]))
        ++from;
    while (to > from && isSymbolSpace(text[to - 1]))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

namespace {

// "\s" and "\w" of the patterns: ASCII only.
bool isPatternSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isPatternWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

} // namespace

bool SymbolParser::findNameCall(const QString &text, const QString &name, QString *member) {
    if (member)
        member->clear();
    // An empty name would be found at every position and so turn any "(" into a call.
    if (name.isEmpty())
        return false;
    const int size = int(text.size());
    const auto skipSpaces = [&](int p) {
        while (p < size && isPatternSpace(text[p]))
            ++p;
        return p;
    };
    // The search resumes one character after each hit, so a hit without a call does not hide a
    // later one. No word boundary is required in front: "Foo" is also found in "MakeFoo(".
    for (int at = int(text.indexOf(name)); at >= 0; at = int(text.indexOf(name, at + 1))) {
        const int after = skipSpaces(at + int(name.size()));
        // For "Foo . bar (" the member is "bar". Without a word or without "(" after it, as in
        // "Foo.bar;", this occurrence counts for nothing and the search goes on.
        if (member && after < size && text[after] == u'.') {
            int word = skipSpaces(after + 1);
            const int wordStart = word;
            while (word < size && isPatternWord(text[word]))
                ++word;
            const int close = skipSpaces(word);
            if (word > wordStart && close < size && text[close] == u'(') {
                *member = text.mid(wordStart, word - wordStart);
                return true;
            }
        }
        if (after < size && text[after] == u'(')
            return true;
    }
    return false;
}

QString SymbolParser::leftTrimmed(const QString &text) {
    int from = 0;
    while (from < text.size() && isSymbolSpace(text[from]))
        ++from;
    return text.mid(from);
}

QString SymbolParser::cut(const QString &text, int n) {
    return text.size() > n ? text.left(n) + QStringLiteral("...") : text;
}

namespace {

// Brace scan states: block comment (0 or 3) plus string quote (none, ", ').
constexpr int kBraceStates = 6;

// Runs one line through the scanner and reports its net brace change and the state the next line
// starts in. Only the net change matters: "} else {" gives 0, so a depth of 1 stays 1 and the
// block runs on to the last closing brace.
LineStep braceLineStep(const QString &line, int state) {
    // The state is 3 for an open block comment plus 0, 1 or 2 for no quote, a double or a single
    // one; 4 is thus a comment with a double quote pending. The last statement packs it the same
    // way, and the two must agree.
    bool inComment = state >= 3;
    int quoteKind = state % 3;
    QChar quote = quoteKind == 1 ? QLatin1Char('"') : QLatin1Char('\'');
    LineStep step;
    const int size = int(line.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = line[i];
        const QChar n = i + 1 < size ? line[i + 1] : QChar();
        if (inComment) {
            if (c == QLatin1Char('*') && n == QLatin1Char('/')) {
                // Stepping over the slash keeps it from being read again as the start of another
                // comment mark.
                ++i;
                inComment = false;
            }
            continue;
        }
        if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
            ++i;
            inComment = true;
            continue;
        }
        if (c == QLatin1Char('/') && n == QLatin1Char('/'))
            break;
        if (quoteKind != 0) {
            // The escaped character is skipped, so an escaped quote does not end the string.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quoteKind = 0;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            quoteKind = c == QLatin1Char('"') ? 1 : 2;
            continue;
        }
        if ((c == QLatin1Char('r') || c == QLatin1Char('R')) && (n == QLatin1Char('"') || n == QLatin1Char('\''))) {
            ++i;
            quote = n;
            quoteKind = n == QLatin1Char('"') ? 1 : 2;
            continue;
        }
        if (c == QLatin1Char('{')) {
            ++step.delta;
            step.opens = true;
        } else if (c == QLatin1Char('}')) {
            --step.delta;
        }
    }
    step.endState = (inComment ? 3 : 0) + quoteKind;
    return step;
}

} // namespace

std::optional<int> SymbolParser::findBraceBlockEnd(int start) {
    if (start < 0 || start >= _lines.size())
        return std::nullopt;
    if (_braceEnds.empty())
        _braceEnds.assign(_lines.size(), -2);
    // The reference stays valid because the vector got its full size above and is not resized
    // again.
    int &memo = _braceEnds[start];
    if (memo == -2) {
        if (!_braces)
            _braces = std::make_unique<ForwardScan>(int(_lines.size()), kBraceStates,
                                                    [this](int line, int state) { return braceLineStep(_lines[line], state); });
        const int line = _braces->closingLine(start);
        // Turns the index into a line number. A scan that finds no close is stored as -1, so it is
        // not repeated for the same line.
        memo = line < 0 ? -1 : line + 1;
    }
    if (memo < 0)
        return std::nullopt;
    return memo;
}

int SymbolParser::findParenClose(int start) {
    if (start < 0 || start >= _lines.size())
        return -1;
    if (_parenCloses.empty())
        _parenCloses.assign(_lines.size(), -2);
    int &memo = _parenCloses[start];
    if (memo == -2) {
        // One state is enough because this scan looks at parentheses alone and carries nothing
        // over a line end. Unlike the brace scan it does not single out strings or comments.
        if (!_parens)
            _parens = std::make_unique<ForwardScan>(int(_lines.size()), 1, [this](int line, int) {
                LineStep step;
                for (const QChar c : std::as_const(_lines[line])) {
                    if (c == QLatin1Char('(')) {
                        ++step.delta;
                        step.opens = true;
                    } else if (c == QLatin1Char(')')) {
                        --step.delta;
                    }
                }
                return step;
            });
        memo = _parens->closingLine(start);
    }
    return memo;
}

QString SymbolParser::extractMultiLineSignature(int start, int end) const {
    if (start < 0 || start >= _lines.size())
        return {};
    // An end past the file is cut to the last line; an end before start leaves the loop without a
    // turn and gives an empty string.
    end = std::clamp(end, 0, int(_lines.size()) - 1);
    QStringList parts;
    for (int i = start; i <= end; ++i)
        parts.append(_trimmed[i]);
    return parts.join(QLatin1Char(' '));
}

// Counts characters, so a tab weighs the same as one blank. An index outside the file gives 0.
int SymbolParser::getIndent(int index) const {
    if (index < 0 || index >= _lines.size())
        return 0;
    const QString &line = _lines[index];
    int i = 0;
    while (i < line.size() && isSymbolSpace(line[i]))
        ++i;
    return i;
}

std::optional<int> SymbolParser::findIndentBlockEnd(int index) {
    const int count = int(_lines.size());
    if (index < 0 || index >= count)
        return std::nullopt;
    // Blank lines get no entry in the table below and would read as -1, meaning a block up to the
    // end of the file, so they are answered by a direct scan.
    if (_trimmed[index].isEmpty()) {
        // A blank header line: rare enough to scan.
        const int base = getIndent(index);
        for (int i = index + 1; i < count; ++i)
            if (!_trimmed[i].isEmpty() && getIndent(i) <= base)
                return i;
        return count;
    }
    if (!_indentReady) {
        // For each non-blank line the next non-blank line not indented deeper.
        _nextNotDeeper.assign(count, -1);
        std::vector<int> stack;
        for (int i = count - 1; i >= 0; --i) {
            if (_trimmed[i].isEmpty())
                continue;
            const int indent = getIndent(i);
            // Going upwards, a deeper line on the stack can be dropped for good: for any line
            // further up, the current line is nearer and indented less. Indents 0, 4, 4, 0 give
            // the entries 3, 2, 3, -1.
            while (!stack.empty() && getIndent(stack.back()) > indent)
                stack.pop_back();
            _nextNotDeeper[i] = stack.empty() ? -1 : stack.back();
            stack.push_back(i);
        }
        _indentReady = true;
    }
    const int next = _nextNotDeeper[index];
    // The index of the line that ends the block equals the number of the line before it, so it is
    // returned unchanged as the block's last line number. Blank lines before the next statement
    // therefore belong to the block, and a block without a successor ends at the line count.
    return next < 0 ? count : next;
}

const std::vector<bool> &SymbolParser::commentedLines() {
    if (_commented)
        return *_commented;
    std::vector<bool> set(_lines.size(), false);
    bool inBlock = false;
    for (int index = 0; index < _lines.size(); ++index) {
        const QString &line = _lines[index];
        const int size = int(line.size());
        for (int i = 0; i < size; ++i) {
            const bool hasNext = i + 1 < size;
            if (!inBlock) {
                if (hasNext && line[i] == QLatin1Char('/') && line[i + 1] == QLatin1Char('*')) {
                    set[index] = true;
                    inBlock = true;
                    ++i;
                } else if (hasNext && line[i] == QLatin1Char('/') && line[i + 1] == QLatin1Char('/')) {
                    set[index] = true;
                    break;
                }
            } else if (hasNext && line[i] == QLatin1Char('*') && line[i + 1] == QLatin1Char('/')) {
                inBlock = false;
                ++i;
            }
        }
        if (inBlock)
            set[index] = true;
    }
    _commented = std::move(set);
    return *_commented;
}

// The pointer leads into the caller's list and lasts only as long as that list is left alone.
const TypeRange *SymbolParser::findParent(const QList<TypeRange> &ranges, int index) {
    const int count = int(_lines.size());
    if (index < 0 || index >= count || ranges.isEmpty())
        return nullptr;
    // A list is recognised by address and size only. Replacing entries without changing the size
    // would leave the old tree in use, so callers finish a list before the first lookup.
    if (_parentRanges != &ranges || _parentRangeCount != ranges.size()) {
        _parentRanges = &ranges;
        _parentRangeCount = ranges.size();
        _parentTree.assign(std::size_t(2 * count), INT_MAX);
        for (int k = 0; k < ranges.size(); ++k) {
            // Lines start+1 .. end, the end clamped to the last line.
            int lo = ranges[k].start + 1;
            // The stored end is inclusive; adding one makes the bound exclusive, as the loop below
            // expects. A range without an end reaches the last line.
            int hi = std::min(ranges[k].end ? *ranges[k].end : count - 1, count - 1) + 1;
            if (lo < 0)
                lo = 0;
            for (lo += count, hi += count; lo < hi; lo >>= 1, hi >>= 1) {
                if (lo & 1) {
                    _parentTree[lo] = std::min(_parentTree[lo], k);
                    ++lo;
                }
                if (hi & 1) {
                    --hi;
                    _parentTree[hi] = std::min(_parentTree[hi], k);
                }
            }
        }
    }
    int best = INT_MAX;
    // The nodes covering a line are its leaf and all ancestors, so the smallest position on the
    // way up is the first enclosing range.
    for (int node = index + count; node >= 1; node >>= 1)
        best = std::min(best, _parentTree[node]);
    return best == INT_MAX ? nullptr : &ranges[best];
}

QList<CodeSymbol> SymbolParser::applyFilters(const QList<CodeSymbol> &symbols, const QString &symbolType,
                                             const std::optional<QString> &namePattern) {
    // The kind is compared before the name, so the caller's pattern runs only on symbols of the
    // wanted kind. An absent or empty pattern keeps every name.
    const bool anyType = symbolType == QLatin1String("all");
    std::unique_ptr<SymbolRegex> nameRegex;
    if (namePattern && !namePattern->isEmpty()) {
        nameRegex = std::make_unique<SymbolRegex>(*namePattern);
        if (!nameRegex->isValid())
            nameRegex.reset();
    }
    QList<CodeSymbol> kept;
    for (const CodeSymbol &symbol : symbols) {
        if (!anyType && symbol.type != symbolType)
            continue;
        if (nameRegex && !matchIn(*nameRegex, symbol.name, symbol.startLine - 1).matched)
            continue;
        kept.append(symbol);
    }
    return kept;
}

const SymbolRegex &SymbolParser::regex(const QString &pattern, bool multiLine) {
    // The prefix keeps the multi-line and single-line forms of the same pattern apart in the
    // cache.
    const QString key = (multiLine ? QStringLiteral("m:") : QStringLiteral("s:")) + pattern;
    auto it = _regexes.find(key);
    if (it == _regexes.end())
        it = _regexes.insert(key, std::make_shared<SymbolRegex>(pattern, multiLine));
    // The compiled object lives behind a shared pointer, so this reference survives later
    // insertions that rearrange the hash. forEachMatch relies on that when its handler compiles
    // further patterns.
    return **it;
}

void SymbolParser::noteLimit(int lineIndex) {
    // One warning per parser is enough; the flag also answers limitReached for the caller.
    if (_limitLogged)
        return;
    _limitLogged = true;
    symbolParserLog().warn(QStringLiteral("Pattern match limit reached on line %1; the line gives no symbol for that pattern")
                               .arg(lineIndex + 1));
}

SymbolMatch SymbolParser::matchIn(const SymbolRegex &rx, const QString &text, int lineIndex) {
    SymbolMatch m = rx.match(text);
    if (m.limitReached)
        noteLimit(lineIndex);
    return m;
}

SymbolMatch SymbolParser::matchIn(const QString &pattern, const QString &text, int lineIndex) {
    return matchIn(regex(pattern), text, lineIndex);
}

int SymbolParser::lineIndexAt(int offset) const {
    const auto it = std::upper_bound(_lineStarts.begin(), _lineStarts.end(), offset);
    return std::max(0, int(it - _lineStarts.begin()) - 1);
}

void SymbolParser::forEachMatch(const QString &pattern, bool skipCommented,
                                const std::function<void(const SymbolMatch &, int lineIndex)> &handle, bool multiLine) {
    const SymbolRegex &rx = regex(pattern, multiLine);
    const int size = int(_content.size());
    int offset = 0;
    // The end offset itself is still tried, so a pattern that can match empty text may match
    // there.
    while (offset <= size) {
        SymbolMatch m = rx.match(_content, offset);
        if (m.limitReached) {
            // Search the rest of the line where the search stopped alone; when that too
            // reaches the limit, the line gives nothing for this pattern.
            const int from = std::max(offset, m.stoppedAt);
            const int line = lineIndexAt(from);
            const int lineEnd = line + 1 < int(_lineStarts.size()) ? _lineStarts[line + 1] : size;
            m = rx.match(_content, from, lineEnd);
            if (!m.matched) {
                if (m.limitReached)
                    noteLimit(line);
                if (lineEnd >= size)
                    break;
                // Resuming at the next line start gives up this line only and guarantees progress,
                // so the matches further down are still found.
                offset = lineEnd;
                continue;
            }
        }
        if (!m.matched)
            break;
        const int line = lineIndexAt(m.start);
        if (!skipCommented || !isCommented(line))
            handle(m, line);
        // An empty match moves on by one character; otherwise the same position would match
        // forever.
        offset = m.end > m.start ? m.end : m.end + 1;
    }
}

void SymbolParser::collectBraceRanges(const QString &pattern, const QString &type, bool skipCommented,
                                      QList<TypeRange> &ranges) {
    forEachMatch(pattern, skipCommented, [&](const SymbolMatch &m, int line) {
        const auto end = findBraceBlockEnd(line);
        // Converts the end number to an index, the form findParent expects; an unclosed block
        // keeps no end.
        ranges.append(TypeRange{line, end ? std::optional<int>(*end - 1) : std::nullopt, m.captured(1), type});
    });
}

} // namespace zorv::pilot
