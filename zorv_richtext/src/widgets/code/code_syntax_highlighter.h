#pragma once
// The colouring of code blocks: the shared highlighter's scoped nodes become tokens of six
// kinds with fixed colours, and the code one styled span (the composing range underlined).
// Also the line numbers, the language menu's options and the code card's theme colours.
#include "widgets/inline_text_layout.h"
#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/highlight/code_highlighter.h"
#include "zorv_richtext/rendering/styled_text.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QColor>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

enum class CodeSyntaxTokenKind { keyword, type, string, comment, number, marker };

struct CodeSyntaxToken {
    int start = 0;
    int end = 0;
    CodeSyntaxTokenKind kind = CodeSyntaxTokenKind::keyword;
    friend bool operator==(const CodeSyntaxToken &, const CodeSyntaxToken &) = default;
};
using CodeSyntaxTokens = std::vector<CodeSyntaxToken>;

// One palette in every theme.
struct CodeSyntaxPalette {
    QColor keyword{0xFFC792EAu};
    QColor type{0xFF82AAFFu};
    QColor string{0xFFC3E88Du};
    QColor comment{0xFF6B7394u};
    QColor number{0xFFF78C6Cu};
    QColor marker{0xFFC792EAu};
    QColor colorFor(CodeSyntaxTokenKind kind) const;
};

class CodeSyntaxHighlighter {
public:
    CodeSyntaxHighlighter(QString language, TextStyleSpec baseStyle, CodeSyntaxPalette palette = {},
                          std::optional<int> composingStart = std::nullopt,
                          std::optional<int> composingEnd = std::nullopt);
    // A span whose children cover the code exactly once, in order.
    InlineSpan highlight(const QString &code) const;
    // The style of a token kind on top of the base style.
    TextStyleSpec styleFor(CodeSyntaxTokenKind kind) const;

private:
    std::optional<LocalSelectionRange> compositionRange(int length) const;
    void appendSegment(std::vector<InlineSpan> &children, const QString &code, int from, int to,
                       const TextStyleSpec &style, std::optional<LocalSelectionRange> composing) const;
    InlineSpan plainSpan(const QString &code) const;

    QString _language;
    TextStyleSpec _baseStyle;
    CodeSyntaxPalette _palette;
    std::optional<int> _composingStart;
    std::optional<int> _composingEnd;
};

// Code longer than this is drawn plain.
constexpr int kCodeHighlightLimit = 50000;

// Trimmed, lower-cased, dots stripped at both ends, aliases mapped ("js" → "javascript").
QString normalizeCodeLanguage(const QString &language);
std::optional<CodeSyntaxTokenKind> codeKindForScope(const QString &scope);
CodeSyntaxTokens flattenHighlightNodes(const highlight::HighlightNodes &nodes);
// The same, appended, for nodes that start at `base` in the code.
void appendHighlightTokens(CodeSyntaxTokens &tokens, const highlight::HighlightNodes &nodes, int base);

// The tokens of one code with the lexer's states at its line starts, so that after an edit
// only the lines from the edit on are lexed again, until the lexer is back in the state it had
// at the same place before; the tokens before and after are the old ones (moved).
class CodeHighlightSnapshot {
public:
    // The whole code lexed; the language as registered.
    static CodeHighlightSnapshot highlight(const QString &code, const QString &language);
    // The tokens of another code (an edit of this one) in the same language.
    CodeHighlightSnapshot edited(const QString &code) const;

    const QString &code() const;
    const QString &language() const;
    const CodeSyntaxTokens &tokens() const;
    // After an edit: the code it was made from (null for a whole lexing), where the lexing
    // started, where it stopped (the old tokens follow, moved by the delta) and how many
    // units it lexed.
    const QString &base() const;
    int keptBefore() const;
    std::optional<int> keptFrom() const;
    int delta() const;
    int lexedLength() const;

private:
    struct Data;
    explicit CodeHighlightSnapshot(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> _data;
};

// No tokens for empty code or a language the highlighter does not know. The last few results
// are kept, so a row rebuilt over the same code and language does not highlight again, and an
// edit of one of them lexes only around the edit.
std::optional<CodeHighlightSnapshot> codeHighlightSnapshot(const QString &code, const QString &language);
CodeSyntaxTokens codeTokensForCode(const QString &code, const QString &language);
// How many times the highlighter has run (tests and benchmarks: kept tokens do not count).
int codeHighlightRuns();
// The styled span of the whole code; the last few are kept by code, language, style and range.
InlineSpan codeSpan(const QString &code, const QString &language, const TextStyleSpec &baseStyle,
                    std::optional<LocalSelectionRange> composing);

struct ZorvCodeBlockLineNumbers {
    static int lineCount(const QString &code);
    static QStringList labelsForCode(const QString &code);
    static int maxLabelDigits(const QString &code);
};

// What the language menu offers for the current language.
QStringList codeLanguageOptions(const QString &language);
// The tag's text: the trimmed language, or "Plain text".
QString codeLanguageLabel(const QString &language);
// Indent, alignment, child note and anchor only.
BlockAttributes rowCodeAttributesFor(const BlockAttributes &attributes);

QColor codeBlockBackgroundColor(const EditorTheme &theme);
QColor codeBlockTextColor(const EditorTheme &theme);
QColor codeBlockBorderColor(const EditorTheme &theme);
QColor codeBlockAccentColor(const EditorTheme &theme);

} // namespace zorv::richtext
