/*
 * Turns code text into one styled span, by way of a token list lexed by the shared highlighter.
 * codeSpan is the entry point for drawing: it looks in its own cache, then gets tokens through
 * codeHighlightSnapshot, which has a second cache and prefers editing a recent snapshot to lexing
 * the whole text. A snapshot records which stretches before and after an edit were kept, and
 * markedCodeSpan uses these offsets to reuse the child spans of the previous result. Offsets are
 * UTF-16 units into the code, and tokens stay in ascending order without overlap, which the binary
 * searches rely on. The rest is small helpers for line numbers, menu options, row attributes and
 * card colours.
 */
#include "widgets/code/code_syntax_highlighter.h"

#include "widgets/editor_text_styles.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <deque>

namespace zorv::richtext {

// The switch names each kind, so the return after it serves a value outside the enum, which gets
// the keyword colour.
QColor CodeSyntaxPalette::colorFor(CodeSyntaxTokenKind kind) const {
    switch (kind) {
    case CodeSyntaxTokenKind::keyword: return keyword;
    case CodeSyntaxTokenKind::type: return type;
    case CodeSyntaxTokenKind::string: return string;
    case CodeSyntaxTokenKind::comment: return comment;
    case CodeSyntaxTokenKind::number: return number;
    case CodeSyntaxTokenKind::marker: return marker;
    }
    return keyword;
}

// ---- language names and scopes ----

QString normalizeCodeLanguage(const QString &language) {
    // The steps run in this order because the alias table holds lower-case names without outer
    // dots: " .JS " becomes ".js", then "js", then "javascript". Dots inside a name stay.
    QString value = language.trimmed().toLower();
    int start = 0;
    int end = int(value.size());
    while (start < end && value[start] == u'.')
        ++start;
    while (end > start && value[end - 1] == u'.')
        --end;
    value = value.mid(start, end - start);
    // Built once, on the first call. The lookup is a single step and not repeated, so a target
    // must be the final name and not another alias. A name that is not in the table comes back as
    // it is.
    static const QHash<QString, QString> aliases = [] {
        QHash<QString, QString> map;
        auto add = [&map](std::initializer_list<const char *> names, const char *target) {
            for (const char *name : names)
                map.insert(QString::fromLatin1(name), QString::fromLatin1(target));
        };
        add({"md", "mdown", "mkdown", "mkd", "gfm"}, "markdown");
        add({"sh", "zsh"}, "bash");
        add({"js", "jsx", "mjs", "cjs"}, "javascript");
        add({"ts", "tsx"}, "typescript");
        add({"c#", "csharp"}, "cs");
        add({"c", "cc", "cxx", "c++", "hpp", "hh", "hxx", "h++"}, "cpp");
        add({"html", "xhtml", "htm", "rss", "atom", "plist"}, "xml");
        add({"toml"}, "ini");
        add({"py", "gyp", "ipython"}, "python");
        add({"golang"}, "go");
        add({"rs"}, "rust");
        add({"rb", "gemspec", "podspec"}, "ruby");
        add({"kt", "kts"}, "kotlin");
        add({"yml"}, "yaml");
        return map;
    }();
    return aliases.value(value, value);
}

std::optional<CodeSyntaxTokenKind> codeKindForScope(const QString &scope) {
    if (scope.isEmpty())
        return std::nullopt;
    // The whole scope is tried against this table before the markers below get a turn, so a marker
    // word loses to a later, more specific one: "meta string" gives string, although "meta" comes
    // first. Parts are compared whole, so a dotted part such as "title.function" matches nothing.
    static const QHash<QString, CodeSyntaxTokenKind> table = [] {
        QHash<QString, CodeSyntaxTokenKind> map;
        for (const char *p : {"keyword", "literal"})
            map.insert(QString::fromLatin1(p), CodeSyntaxTokenKind::keyword);
        for (const char *p : {"built_in", "type", "class", "title", "function", "attr", "attribute", "section"})
            map.insert(QString::fromLatin1(p), CodeSyntaxTokenKind::type);
        for (const char *p : {"string", "subst", "addition"})
            map.insert(QString::fromLatin1(p), CodeSyntaxTokenKind::string);
        for (const char *p : {"comment", "quote", "doctag"})
            map.insert(QString::fromLatin1(p), CodeSyntaxTokenKind::comment);
        for (const char *p : {"number", "symbol"})
            map.insert(QString::fromLatin1(p), CodeSyntaxTokenKind::number);
        return map;
    }();
    // Split at single blanks only.
    const QStringList parts = scope.split(u' ');
    for (const QString &part : parts) {
        const auto found = table.constFind(part);
        if (found != table.constEnd())
            return *found;
    }
    static const QStringList markers = {"tag", "name", "bullet", "link", "meta", "regexp", "selector"};
    for (const QString &part : parts)
        if (markers.contains(part))
            return CodeSyntaxTokenKind::marker;
    // No kind of its own: appendHighlightTokens then lets the node inherit the kind of the node
    // around it.
    return std::nullopt;
}

CodeSyntaxTokens flattenHighlightNodes(const highlight::HighlightNodes &nodes) {
    CodeSyntaxTokens tokens;
    appendHighlightTokens(tokens, nodes, 0);
    return tokens;
}

// Walks the tree depth first with its own stack, so deep nesting does not use up the call stack.
// The offset grows with each text node, coloured or not, which makes a token's place the sum of
// all the text before it plus the base. Neighbouring tokens of the same kind are not merged.
void appendHighlightTokens(CodeSyntaxTokens &tokens, const highlight::HighlightNodes &nodes, int base) {
    int offset = base;
    struct Frame {
        const highlight::HighlightNodes *list;
        size_t index;
        std::optional<CodeSyntaxTokenKind> kind;
    };
    std::vector<Frame> stack{{&nodes, 0, std::nullopt}};
    while (!stack.empty()) {
        // This reference points into the vector and dies when push_back below reallocates it. The
        // index is therefore advanced and the inherited kind copied before the push, and the frame
        // is not touched after it.
        Frame &frame = stack.back();
        if (frame.index >= frame.list->size()) {
            stack.pop_back();
            continue;
        }
        const highlight::HighlightNode &node = (*frame.list)[frame.index++];
        std::optional<CodeSyntaxTokenKind> kind = codeKindForScope(node.scope);
        if (!kind)
            kind = frame.kind;
        // Text wins over children: the children of a node that has text are not visited. A node
        // with neither adds nothing and leaves the offset alone.
        if (!node.text.isEmpty()) {
            const int length = int(node.text.size());
            if (kind)
                tokens.push_back({offset, offset + length, *kind});
            offset += length;
        } else if (!node.children.empty()) {
            stack.push_back({&node.children, 0, kind});
        }
    }
}

namespace {

// Goes up once for each snapshot that codeHighlightSnapshot has to make, before the work starts.
// An incremental edit counts like a whole lexing, and so does a run that throws.
int &codeHighlightRunCount() {
    static int count = 0;
    return count;
}

// A child of a code span: where it starts and whether it is a token (not the plain text
// between tokens).
struct CodeSpanMark {
    int start = 0;
    bool token = false;
};

// One cached result of codeSpan; the first four fields are its key. Entries whose marks are empty
// (plain text, or a composing range) can answer the same request again but cannot serve as the
// base for reusing children after an edit.
struct CodeSpanEntry {
    QString code;
    QString language;
    TextStyleSpec style;
    std::optional<LocalSelectionRange> composing;
    InlineSpan span;
    std::vector<CodeSpanMark> marks; // one per child of a highlighted span without a composing range
};

// Two strings that share their storage are equal without a look at the characters, which keeps the
// cache search cheap for a long, unchanged code.
bool sameCodeText(const QString &a, const QString &b) { return a.isSharedWith(b) || a == b; }

// The limit for the snapshot cache and the span cache, each on its own.
constexpr size_t kCodeCacheSize = 8;

using LineStartStates = std::vector<std::pair<int, highlight::HighlightLineState>>;

// Compares blocks of 256 units with memcmp and then goes unit by unit through the block that
// differs. With the first difference at 300, the first block matches, the second does not, and the
// last loop walks from 256 to 300.
int codeCommonPrefix(const QString &a, const QString &b) {
    const qsizetype n = std::min(a.size(), b.size());
    if (a.constData() == b.constData())
        return int(n);
    qsizetype i = 0;
    constexpr qsizetype block = 256;
    while (i + block <= n && std::memcmp(a.constData() + i, b.constData() + i, block * sizeof(QChar)) == 0)
        i += block;
    while (i < n && a[i] == b[i])
        ++i;
    return int(i);
}

// The limit keeps the suffix from running into the prefix. For "aa" edited to "aaa" the prefix is
// 2, so the limit is 2 - 2 = 0; without it the same letters would be counted at both ends. It also
// keeps the reads inside both strings.
int codeCommonSuffix(const QString &a, const QString &b, int limit) {
    const QChar *x = a.constData() + a.size();
    const QChar *y = b.constData() + b.size();
    int i = 0;
    while (i < limit && x[-1 - i] == y[-1 - i])
        ++i;
    return i;
}

} // namespace

// Not changed once it is inside a snapshot, so copies of a snapshot share it through one pointer.
// It keeps the text of the code it was edited from and not that snapshot, so a long run of edits
// does not hold on to every earlier state.
struct CodeHighlightSnapshot::Data {
    QString code;
    QString language;
    CodeSyntaxTokens tokens;
    LineStartStates lineStarts; // the line starts no token spans, by offset
    QString base;               // the code this one was lexed from by an edit
    int keptBefore = 0;
    std::optional<int> keptFrom;
    int delta = 0;
    int lexed = 0;
};

CodeHighlightSnapshot::CodeHighlightSnapshot(std::shared_ptr<const Data> data) : _data(std::move(data)) {}

// When the parser returns no range, the snapshot still exists, with no tokens, and can be cached;
// callers then draw the code plain. The base stays null, which tells markedCodeSpan that there is
// nothing to reuse.
CodeHighlightSnapshot CodeHighlightSnapshot::highlight(const QString &code, const QString &language) {
    auto data = std::make_shared<Data>();
    data->code = code;
    data->language = language;
    LineStartStates &starts = data->lineStarts;
    const std::function<bool(int, const highlight::HighlightLineState &)> record =
        [&starts](int offset, const highlight::HighlightLineState &state) {
            starts.emplace_back(offset, state);
            return true;
        };
    if (std::optional<highlight::HighlightRange> range =
            highlight::CodeHighlighter::shared().parseRange(code, language, 0, {}, record))
        appendHighlightTokens(data->tokens, range->nodes, 0);
    data->lexed = int(code.size());
    return CodeHighlightSnapshot(std::move(data));
}

// Finds the changed middle by common prefix and suffix, lexes from a line start before it until
// the state matches the old one again, and joins old tokens, new tokens and shifted old tokens.
// The two codes need not be related: with little in common the prefix and suffix are short and
// more is lexed.
CodeHighlightSnapshot CodeHighlightSnapshot::edited(const QString &code) const {
    const Data &old = *_data;
    if (!highlight::CodeHighlighter::shared().isRegistered(old.language))
        return highlight(code, old.language);
    const int n0 = int(old.code.size());
    const int n1 = int(code.size());
    const int prefix = codeCommonPrefix(old.code, code);
    const int suffix = codeCommonSuffix(old.code, code, std::min(n0, n1) - prefix);
    const int delta = n1 - n0;
    // Inserting 3 units at 40 into a code of 100 gives prefix 40, suffix 60 and delta 3, so the
    // edit ends at 103 - 60 = 43. From there on, a new offset minus 3 is the same place in the old
    // code.
    const int editEnd = n1 - suffix; // in the new code; the text after it is the old text's tail

    auto data = std::make_shared<Data>();
    data->code = code;
    data->language = old.language;
    data->base = old.code;
    data->delta = delta;
    // Lex again from the last line start before the edit that no token spans: the text before
    // it, and so its state, is the same.
    const auto byOffset = [](const std::pair<int, highlight::HighlightLineState> &entry, int offset) {
        return entry.first < offset;
    };
    // Searching for prefix + 1 finds the first start beyond the prefix, and the step back gives
    // the last one at or before it. With starts 0, 10 and 20 and a prefix of 10, the result is 10:
    // a line start right at the edit still has unchanged text before it. With no such start,
    // lexing begins at 0 with a fresh state.
    auto resume = std::lower_bound(old.lineStarts.begin(), old.lineStarts.end(), prefix + 1, byOffset);
    int from = 0;
    highlight::HighlightLineState state;
    if (resume != old.lineStarts.begin()) {
        --resume;
        from = resume->first;
        state = resume->second;
        // Moved past the resumed start again, so that the copy below, whose end is exclusive,
        // includes it.
        ++resume;
    }
    data->lineStarts.assign(old.lineStarts.begin(), resume);
    // Until a line start after the edit where the lexer is in the state it had at the same
    // place of the old code: from there on everything is as it was, moved by the delta.
    LineStartStates &starts = data->lineStarts;
    const std::function<bool(int, const highlight::HighlightLineState &)> step =
        [&](int offset, const highlight::HighlightLineState &at) {
            starts.emplace_back(offset, at);
            // A matching state inside the changed text proves nothing about what follows, so
            // lexing goes on at least to the end of the edit. After it, the old starts are
            // searched at offset - delta; both the place and the state must match to stop. An
            // opened block comment, for example, keeps the states different and the lexing going.
            if (offset < editEnd)
                return true;
            const auto same = std::lower_bound(old.lineStarts.begin(), old.lineStarts.end(), offset - delta, byOffset);
            return !(same != old.lineStarts.end() && same->first == offset - delta && same->second == at);
        };
    std::optional<highlight::HighlightRange> range =
        highlight::CodeHighlighter::shared().parseRange(code, old.language, from, state, step);
    if (!range)
        return highlight(code, old.language);
    const auto tokenStartingAt = [](const CodeSyntaxTokens &tokens, int offset) {
        return std::lower_bound(tokens.begin(), tokens.end(), offset,
                                [](const CodeSyntaxToken &token, int at) { return token.start < at; });
    };
    // No token spans a recorded line start, so the old tokens that start before this point also
    // end by it and can be copied whole.
    data->tokens.assign(old.tokens.begin(), tokenStartingAt(old.tokens, from));
    appendHighlightTokens(data->tokens, range->nodes, from);
    data->keptBefore = from;
    data->lexed = range->end - from;
    // Lexing stopped early, so the old tail is still valid and is copied with every offset moved
    // by the delta. When lexing ran to the end of the code, there is no tail and keptFrom stays
    // empty.
    if (range->end < n1) {
        const int oldEnd = range->end - delta;
        for (auto it = tokenStartingAt(old.tokens, oldEnd); it != old.tokens.end(); ++it)
            data->tokens.push_back({it->start + delta, it->end + delta, it->kind});
        // Starts one past the stop because the step callback has already recorded the line start
        // at the stop itself; the list must stay sorted for the next edit.
        auto tail = std::lower_bound(old.lineStarts.begin(), old.lineStarts.end(), oldEnd + 1, byOffset);
        for (; tail != old.lineStarts.end(); ++tail)
            starts.emplace_back(tail->first + delta, tail->second);
        data->keptFrom = range->end;
    }
    return CodeHighlightSnapshot(std::move(data));
}

const QString &CodeHighlightSnapshot::code() const { return _data->code; }
const QString &CodeHighlightSnapshot::language() const { return _data->language; }
const CodeSyntaxTokens &CodeHighlightSnapshot::tokens() const { return _data->tokens; }
const QString &CodeHighlightSnapshot::base() const { return _data->base; }
int CodeHighlightSnapshot::keptBefore() const { return _data->keptBefore; }
std::optional<int> CodeHighlightSnapshot::keptFrom() const { return _data->keptFrom; }
int CodeHighlightSnapshot::delta() const { return _data->delta; }
int CodeHighlightSnapshot::lexedLength() const { return _data->lexed; }

int codeHighlightRuns() { return codeHighlightRunCount(); }

std::optional<CodeHighlightSnapshot> codeHighlightSnapshot(const QString &code, const QString &language) {
    if (code.isEmpty())
        return std::nullopt;
    // The cache is keyed by the normalized name, so "js" and "javascript" share their snapshots.
    const QString normalized = normalizeCodeLanguage(language);
    static std::deque<CodeHighlightSnapshot> cache;
    for (const CodeHighlightSnapshot &entry : cache)
        if (entry.language() == normalized && sameCodeText(entry.code(), code))
            return entry;
    std::optional<CodeHighlightSnapshot> snapshot;
    try {
        ++codeHighlightRunCount();
        // An edit of a code highlighted a moment ago lexes only around the edit.
        for (const CodeHighlightSnapshot &entry : cache)
            if (entry.language() == normalized) {
                // New entries go in at the front, so the first one in the same language is the one
                // made last, which is the likeliest to differ by a single edit.
                snapshot = entry.edited(code);
                break;
            }
        if (!snapshot)
            snapshot = CodeHighlightSnapshot::highlight(code, normalized);
    } catch (...) {
        // A highlighter failure draws the code plain.
        return std::nullopt;
    }
    // Reached only on success. A failed run leaves no entry, so the next request for the same code
    // tries again.
    cache.push_front(*snapshot);
    if (cache.size() > kCodeCacheSize)
        cache.pop_back();
    return snapshot;
}

CodeSyntaxTokens codeTokensForCode(const QString &code, const QString &language) {
    const std::optional<CodeHighlightSnapshot> snapshot = codeHighlightSnapshot(code, language);
    return snapshot ? snapshot->tokens() : CodeSyntaxTokens{};
}

// ---- the span ----

CodeSyntaxHighlighter::CodeSyntaxHighlighter(QString language, TextStyleSpec baseStyle, CodeSyntaxPalette palette,
                                             std::optional<int> composingStart, std::optional<int> composingEnd)
    : _language(std::move(language)), _baseStyle(std::move(baseStyle)), _palette(palette),
      _composingStart(composingStart), _composingEnd(composingEnd) {}

// The weights keep kinds apart where colours do not: in the default palette keyword and marker
// have the same colour but weigh 700 and 600. String and number change nothing but the colour.
TextStyleSpec CodeSyntaxHighlighter::styleFor(CodeSyntaxTokenKind kind) const {
    TextStyleSpec style = _baseStyle;
    style.color = argbOf(_palette.colorFor(kind));
    switch (kind) {
    case CodeSyntaxTokenKind::keyword: style.fontWeight = 700; break;
    case CodeSyntaxTokenKind::type:
    case CodeSyntaxTokenKind::marker: style.fontWeight = 600; break;
    case CodeSyntaxTokenKind::comment: style.italic = true; break;
    case CodeSyntaxTokenKind::string:
    case CodeSyntaxTokenKind::number: break;
    }
    return style;
}

// Fits the range to the code, since it may reach past the end: in a code of 10 units, 8 to 14
// becomes 8 to 10, and 12 to 14 shrinks to nothing and gives no range. A range whose end lies
// before its start also gives none.
std::optional<LocalSelectionRange> CodeSyntaxHighlighter::compositionRange(int length) const {
    if (!_composingStart || !_composingEnd || *_composingStart == *_composingEnd || length == 0)
        return std::nullopt;
    const int start = std::clamp(*_composingStart, 0, length);
    const int end = std::clamp(*_composingEnd, start, length);
    if (start == end)
        return std::nullopt;
    return LocalSelectionRange{start, end};
}

// Adds up to three children, so that the composing part gets its own style and the text on both
// sides keeps the given one: 0 to 10 with a composing range of 4 to 6 gives 0-4, 4-6 and 6-10. An
// empty segment adds nothing, so callers pass gaps without checking them.
void CodeSyntaxHighlighter::appendSegment(std::vector<InlineSpan> &children, const QString &code, int from, int to,
                                          const TextStyleSpec &style,
                                          std::optional<LocalSelectionRange> composing) const {
    if (to <= from)
        return;
    if (composing && composing->start < to && from < composing->end) {
        if (from < composing->start)
            children.push_back(InlineSpan::text(code.mid(from, composing->start - from), style));
        const int overlapStart = std::max(from, composing->start);
        const int overlapEnd = std::min(to, composing->end);
        children.push_back(InlineSpan::text(code.mid(overlapStart, overlapEnd - overlapStart),
                                            compositionTextStyle(style)));
        if (overlapEnd < to)
            children.push_back(InlineSpan::text(code.mid(overlapEnd, to - overlapEnd), style));
        return;
    }
    children.push_back(InlineSpan::text(code.mid(from, to - from), style));
}

InlineSpan CodeSyntaxHighlighter::plainSpan(const QString &code) const {
    const std::optional<LocalSelectionRange> composing = compositionRange(int(code.size()));
    if (!composing)
        return InlineSpan::text(code, _baseStyle);
    std::vector<InlineSpan> children;
    appendSegment(children, code, 0, int(code.size()), _baseStyle, composing);
    return InlineSpan::text(QString(), _baseStyle, std::move(children));
}

namespace {

// The children of a highlighted span from `from` to `to` (without a composing range): the
// tokens from `first` on and the plain text between them, with where each starts.
void appendCodeChildren(std::vector<InlineSpan> &children, std::vector<CodeSpanMark> &marks, const QString &code,
                        const CodeSyntaxTokens &tokens, CodeSyntaxTokens::const_iterator first, int from, int to,
                        const TextStyleSpec &base, const TextStyleSpec (&kindStyles)[6]) {
    // The cursor is the end of what is already covered, and each token is clamped to it, so the
    // children cover the stretch once and in order. For "int x" with a token at 0 to 3, the
    // children are "int" and " x", with marks at 0 (token) and 3 (plain).
    int cursor = from;
    for (auto it = first; it != tokens.end() && it->start < to; ++it) {
        const int start = std::clamp(it->start, cursor, to);
        const int end = std::clamp(it->end, start, to);
        if (start > cursor) {
            children.push_back(InlineSpan::text(code.mid(cursor, start - cursor), base));
            marks.push_back({cursor, false});
        }
        if (end > start) {
            children.push_back(InlineSpan::text(code.mid(start, end - start), kindStyles[int(it->kind)]));
            marks.push_back({start, true});
        }
        cursor = std::max(cursor, end);
    }
    if (to > cursor) {
        children.push_back(InlineSpan::text(code.mid(cursor, to - cursor), base));
        marks.push_back({cursor, false});
    }
}

} // namespace

InlineSpan CodeSyntaxHighlighter::highlight(const QString &code) const {
    const CodeSyntaxTokens tokens = codeTokensForCode(code, _language);
    if (tokens.empty())
        return plainSpan(code);
    const int length = int(code.size());
    const std::optional<LocalSelectionRange> composing = compositionRange(length);
    // Indexed by the enum's integer value. A new token kind needs a larger array here, in
    // markedCodeSpan and in appendCodeChildren.
    TextStyleSpec kindStyles[6];
    for (int k = 0; k < 6; ++k)
        kindStyles[k] = styleFor(CodeSyntaxTokenKind(k));
    if (!composing) {
        std::vector<InlineSpan> children;
        std::vector<CodeSpanMark> marks;
        // n tokens leave at most n + 1 plain gaps around them, hence 2n + 1.
        children.reserve(tokens.size() * 2 + 1);
        appendCodeChildren(children, marks, code, tokens, tokens.begin(), 0, length, _baseStyle, kindStyles);
        return InlineSpan::text(QString(), _baseStyle, std::move(children));
    }
    std::vector<InlineSpan> children;
    children.reserve(tokens.size() * 2 + 1);
    int cursor = 0;
    for (const CodeSyntaxToken &token : tokens) {
        const int start = std::clamp(token.start, cursor, length);
        const int end = std::clamp(token.end, start, length);
        appendSegment(children, code, cursor, start, _baseStyle, composing);
        cursor = end;
        appendSegment(children, code, start, end, kindStyles[int(token.kind)], composing);
    }
    appendSegment(children, code, cursor, length, _baseStyle, composing);
    return InlineSpan::text(QString(), _baseStyle, std::move(children));
}

namespace {

// The highlighted span of the code without a composing range, with its children's marks;
// after an edit the children of the text that was lexed as before are taken from `previous`.
std::optional<InlineSpan> markedCodeSpan(const QString &code, const QString &language, const TextStyleSpec &baseStyle,
                                         const std::deque<CodeSpanEntry> &previous, std::vector<CodeSpanMark> &marks) {
    const std::optional<CodeHighlightSnapshot> snapshot = codeHighlightSnapshot(code, language);
    if (!snapshot || snapshot->tokens().empty())
        return std::nullopt;
    const CodeSyntaxTokens &tokens = snapshot->tokens();
    const int length = int(code.size());
    const CodeSyntaxHighlighter styles(language, baseStyle);
    TextStyleSpec kindStyles[6];
    for (int k = 0; k < 6; ++k)
        kindStyles[k] = styles.styleFor(CodeSyntaxTokenKind(k));
    const auto tokenFrom = [&tokens](int offset) {
        return std::lower_bound(tokens.begin(), tokens.end(), offset,
                                [](const CodeSyntaxToken &token, int at) { return token.start < at; });
    };
    const CodeSpanEntry *base = nullptr;
    // Children can be reused only from an entry made of exactly the code this snapshot was edited
    // from, in the same language and style. Without one, all the children are built anew from the
    // tokens.
    if (!snapshot->base().isNull())
        for (const CodeSpanEntry &entry : previous)
            if (!entry.marks.empty() && !entry.composing && entry.language == language && entry.style == baseStyle &&
                sameCodeText(entry.code, snapshot->base())) {
                base = &entry;
                break;
            }
    std::vector<InlineSpan> children;
    if (!base) {
        children.reserve(tokens.size() * 2 + 1);
        appendCodeChildren(children, marks, code, tokens, tokens.begin(), 0, length, baseStyle, kindStyles);
        return InlineSpan::text(QString(), baseStyle, std::move(children));
    }
    // The children before the last one that starts before the lexing's start stay (its start
    // is a child's start in the new span too); so do those from the first token in the tail
    // that was lexed as before.
    const std::vector<CodeSpanMark> &old = base->marks;
    const std::vector<InlineSpan> &oldChildren = base->span.children();
    const auto byStart = [](const CodeSpanMark &mark, int offset) { return mark.start < offset; };
    // The last child before the lexing start is rebuilt, because plain text may run across that
    // point and now end elsewhere. With children at 0, 3, 4 and 9 and a lexing start of 9, the
    // search gives 3, two children are kept, and building resumes at 4.
    size_t keep = size_t(std::lower_bound(old.begin(), old.end(), snapshot->keptBefore(), byStart) - old.begin());
    keep = keep > 0 ? keep - 1 : 0;
    const int from = keep < old.size() ? old[keep].start : 0;
    size_t tail = old.size();
    if (const std::optional<int> keptFrom = snapshot->keptFrom()) {
        tail = size_t(std::lower_bound(old.begin(), old.end(), *keptFrom - snapshot->delta(), byStart) - old.begin());
        // Plain text at the seam may join the plain text newly lexed before it, so reuse begins at
        // a token, whose start is fixed. If the lexing stopped at 50 with a delta of 3, the search
        // begins at 47 in the old code; a token at 52 there makes the rebuilt part end at 55.
        while (tail < old.size() && !old[tail].token)
            ++tail;
    }
    const int to = tail < old.size() ? old[tail].start + snapshot->delta() : length;
    children.reserve(keep + (old.size() - tail) + 64);
    marks.reserve(children.capacity());
    children.insert(children.end(), oldChildren.begin(), oldChildren.begin() + qsizetype(keep));
    marks.insert(marks.end(), old.begin(), old.begin() + qsizetype(keep));
    appendCodeChildren(children, marks, code, tokens, tokenFrom(from), from, to, baseStyle, kindStyles);
    for (size_t i = tail; i < old.size(); ++i) {
        children.push_back(oldChildren[i]);
        marks.push_back({old[i].start + snapshot->delta(), old[i].token});
    }
    return InlineSpan::text(QString(), baseStyle, std::move(children));
}

} // namespace

// The span cache compares the language as given, not normalized. It also serves markedCodeSpan as
// the list of earlier results, so the new entry is added after the span is built.
InlineSpan codeSpan(const QString &code, const QString &language, const TextStyleSpec &baseStyle,
                    std::optional<LocalSelectionRange> composing) {
    static std::deque<CodeSpanEntry> cache;
    for (const CodeSpanEntry &entry : cache)
        if (entry.language == language && entry.composing == composing && sameCodeText(entry.code, code) &&
            entry.style == baseStyle)
            return entry.span;
    InlineSpan span;
    std::vector<CodeSpanMark> marks;
    const int length = int(code.size());
    // Three cases follow: a code within the limit without a composing range, which can reuse
    // children; a code over the limit, plain apart from the composing part; and a code within the
    // limit being composed, built in full from the tokens. A code of exactly 50000 units is still
    // highlighted. Only the first case can fill the marks.
    if (!composing && length <= kCodeHighlightLimit) {
        if (std::optional<InlineSpan> marked = markedCodeSpan(code, language, baseStyle, cache, marks))
            span = std::move(*marked);
        else
            span = InlineSpan::text(code, baseStyle);
    } else if (length > kCodeHighlightLimit) {
        const int start = composing ? std::clamp(composing->start, 0, length) : 0;
        const int end = composing ? std::clamp(composing->end, 0, length) : 0;
        if (composing && start < end) {
            std::vector<InlineSpan> children;
            if (start > 0)
                children.push_back(InlineSpan::text(code.left(start), baseStyle));
            children.push_back(InlineSpan::text(code.mid(start, end - start), compositionTextStyle(baseStyle)));
            if (end < length)
                children.push_back(InlineSpan::text(code.mid(end), baseStyle));
            span = InlineSpan::text(QString(), baseStyle, std::move(children));
        } else {
            span = InlineSpan::text(code, baseStyle);
        }
    } else {
        std::optional<int> composingStart, composingEnd;
        if (composing) {
            composingStart = composing->start;
            composingEnd = composing->end;
        }
        span = CodeSyntaxHighlighter(language, baseStyle, CodeSyntaxPalette(), composingStart, composingEnd)
                   .highlight(code);
    }
    cache.push_front({code, language, baseStyle, composing, span, std::move(marks)});
    if (cache.size() > kCodeCacheSize)
        cache.pop_back();
    return span;
}

// ---- line numbers ----

int ZorvCodeBlockLineNumbers::lineCount(const QString &code) { return int(code.count(u'\n')) + 1; }

QStringList ZorvCodeBlockLineNumbers::labelsForCode(const QString &code) {
    const int count = lineCount(code);
    QStringList labels;
    labels.reserve(count);
    for (int i = 1; i <= count; ++i)
        labels << QString::number(i);
    return labels;
}

// The last label is the longest, so its length is enough: 99 newlines make 100 lines and 3 digits.
int ZorvCodeBlockLineNumbers::maxLabelDigits(const QString &code) {
    return int(QString::number(lineCount(code)).size());
}

// ---- the language menu ----

QStringList codeLanguageOptions(const QString &language) {
    static const QStringList fixed = {"",     "dart", "javascript", "typescript", "python", "java",
                                      "kotlin", "swift", "go",       "rust",       "sql",    "json",
                                      "yaml", "html", "css",        "markdown",   "bash",   "mermaid"};
    // Compared exactly, without case folding or aliases. "js" is therefore not found and goes
    // first, ahead of the fixed list, so that the current language can still be picked.
    if (language.isEmpty() || fixed.contains(language))
        return fixed;
    return QStringList{language} + fixed;
}

QString codeLanguageLabel(const QString &language) {
    const QString trimmed = language.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Plain text") : trimmed;
}

// Starts from default attributes and copies four fields, so any other attribute is dropped unless
// it is added here.
BlockAttributes rowCodeAttributesFor(const BlockAttributes &attributes) {
    BlockAttributes out;
    out.indent = attributes.indent;
    out.alignment = attributes.alignment;
    out.childNote = attributes.childNote;
    out.anchor = attributes.anchor;
    return out;
}

// ---- colours ----

QColor codeBlockBackgroundColor(const EditorTheme &theme) {
    // The editor's scheme has no highest surface container: the surface stands in.
    return theme.isDark ? theme.surface : QColor(0xFF1E1E2Eu);
}

// The card stays dark in a light theme too, so the text there is a fixed light colour and not the
// theme's own. This also suits the one syntax palette shared by all themes.
QColor codeBlockTextColor(const EditorTheme &theme) { return theme.isDark ? theme.onSurface : QColor(0xFFE6E6F0u); }

QColor codeBlockBorderColor(const EditorTheme &theme) {
    if (theme.isDark)
        return withAlpha(theme.outlineVariant.value_or(theme.onSurface), 150);
    return QColor(255, 255, 255, 30);
}

// fromRgba keeps the alpha of 0xB3, about 70 percent; the QColor constructor that takes a QRgb
// would ignore it and give an opaque colour.
QColor codeBlockAccentColor(const EditorTheme &theme) { return theme.isDark ? theme.primary : QColor::fromRgba(0xB38A8AFFu); }

} // namespace zorv::richtext
