#include "widgets/code/code_syntax_highlighter.h"

#include "widgets/editor_text_styles.h"

#include <QHash>

#include <algorithm>
#include <deque>

namespace zorv::richtext {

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
    QString value = language.trimmed().toLower();
    int start = 0;
    int end = int(value.size());
    while (start < end && value[start] == u'.')
        ++start;
    while (end > start && value[end - 1] == u'.')
        --end;
    value = value.mid(start, end - start);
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
    return std::nullopt;
}

CodeSyntaxTokens flattenHighlightNodes(const highlight::HighlightNodes &nodes) {
    CodeSyntaxTokens tokens;
    int offset = 0;
    struct Frame {
        const highlight::HighlightNodes *list;
        size_t index;
        std::optional<CodeSyntaxTokenKind> kind;
    };
    std::vector<Frame> stack{{&nodes, 0, std::nullopt}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.index >= frame.list->size()) {
            stack.pop_back();
            continue;
        }
        const highlight::HighlightNode &node = (*frame.list)[frame.index++];
        std::optional<CodeSyntaxTokenKind> kind = codeKindForScope(node.scope);
        if (!kind)
            kind = frame.kind;
        if (!node.text.isEmpty()) {
            const int length = int(node.text.size());
            if (kind)
                tokens.push_back({offset, offset + length, *kind});
            offset += length;
        } else if (!node.children.empty()) {
            stack.push_back({&node.children, 0, kind});
        }
    }
    return tokens;
}

namespace {

int &codeHighlightRunCount() {
    static int count = 0;
    return count;
}

struct CodeTokensEntry {
    QString code;
    QString language;
    CodeSyntaxTokens tokens;
};

struct CodeSpanEntry {
    QString code;
    QString language;
    TextStyleSpec style;
    std::optional<LocalSelectionRange> composing;
    InlineSpan span;
};

bool sameCodeText(const QString &a, const QString &b) { return a.isSharedWith(b) || a == b; }

constexpr size_t kCodeCacheSize = 8;

} // namespace

int codeHighlightRuns() { return codeHighlightRunCount(); }

CodeSyntaxTokens codeTokensForCode(const QString &code, const QString &language) {
    if (code.isEmpty())
        return {};
    const QString normalized = normalizeCodeLanguage(language);
    static std::deque<CodeTokensEntry> cache;
    for (const CodeTokensEntry &entry : cache)
        if (entry.language == normalized && sameCodeText(entry.code, code))
            return entry.tokens;
    CodeSyntaxTokens tokens;
    try {
        ++codeHighlightRunCount();
        if (std::optional<highlight::HighlightNodes> nodes = highlight::CodeHighlighter::shared().parse(code, normalized))
            tokens = flattenHighlightNodes(*nodes);
    } catch (...) {
        // A highlighter failure draws the code plain.
        tokens.clear();
    }
    cache.push_front({code, normalized, tokens});
    if (cache.size() > kCodeCacheSize)
        cache.pop_back();
    return tokens;
}

// ---- the span ----

CodeSyntaxHighlighter::CodeSyntaxHighlighter(QString language, TextStyleSpec baseStyle, CodeSyntaxPalette palette,
                                             std::optional<int> composingStart, std::optional<int> composingEnd)
    : _language(std::move(language)), _baseStyle(std::move(baseStyle)), _palette(palette),
      _composingStart(composingStart), _composingEnd(composingEnd) {}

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

std::optional<LocalSelectionRange> CodeSyntaxHighlighter::compositionRange(int length) const {
    if (!_composingStart || !_composingEnd || *_composingStart == *_composingEnd || length == 0)
        return std::nullopt;
    const int start = std::clamp(*_composingStart, 0, length);
    const int end = std::clamp(*_composingEnd, start, length);
    if (start == end)
        return std::nullopt;
    return LocalSelectionRange{start, end};
}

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

InlineSpan CodeSyntaxHighlighter::highlight(const QString &code) const {
    const CodeSyntaxTokens tokens = codeTokensForCode(code, _language);
    if (tokens.empty())
        return plainSpan(code);
    const int length = int(code.size());
    const std::optional<LocalSelectionRange> composing = compositionRange(length);
    TextStyleSpec kindStyles[6];
    for (int k = 0; k < 6; ++k)
        kindStyles[k] = styleFor(CodeSyntaxTokenKind(k));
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

InlineSpan codeSpan(const QString &code, const QString &language, const TextStyleSpec &baseStyle,
                    std::optional<LocalSelectionRange> composing) {
    static std::deque<CodeSpanEntry> cache;
    for (const CodeSpanEntry &entry : cache)
        if (entry.language == language && entry.composing == composing && sameCodeText(entry.code, code) &&
            entry.style == baseStyle)
            return entry.span;
    InlineSpan span;
    const int length = int(code.size());
    if (length > kCodeHighlightLimit) {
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
    cache.push_front({code, language, baseStyle, composing, span});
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

int ZorvCodeBlockLineNumbers::maxLabelDigits(const QString &code) {
    return int(QString::number(lineCount(code)).size());
}

// ---- the language menu ----

QStringList codeLanguageOptions(const QString &language) {
    static const QStringList fixed = {"",     "dart", "javascript", "typescript", "python", "java",
                                      "kotlin", "swift", "go",       "rust",       "sql",    "json",
                                      "yaml", "html", "css",        "markdown",   "bash",   "mermaid"};
    if (language.isEmpty() || fixed.contains(language))
        return fixed;
    return QStringList{language} + fixed;
}

QString codeLanguageLabel(const QString &language) {
    const QString trimmed = language.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Plain text") : trimmed;
}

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

QColor codeBlockTextColor(const EditorTheme &theme) { return theme.isDark ? theme.onSurface : QColor(0xFFE6E6F0u); }

QColor codeBlockBorderColor(const EditorTheme &theme) {
    if (theme.isDark)
        return withAlpha(theme.outlineVariant.value_or(theme.onSurface), 150);
    return QColor(255, 255, 255, 30);
}

QColor codeBlockAccentColor(const EditorTheme &theme) { return theme.isDark ? theme.primary : QColor::fromRgba(0xB38A8AFFu); }

} // namespace zorv::richtext
