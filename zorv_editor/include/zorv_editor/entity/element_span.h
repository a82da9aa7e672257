#pragma once
// The style description of a text element's runs, for the block views to paint.
#include <QtGlobal>
#include <QString>

#include <optional>
#include <vector>

namespace zorv::editor {

class ZovTextElement;

enum class TextAffinity { upstream, downstream };

// A caret place in a block's text: an offset in UTF-16 code units and its affinity.
struct TextPosition {
    int offset = 0;
    TextAffinity affinity = TextAffinity::downstream;
};

enum TextDecoration : unsigned { decorationNone = 0, decorationUnderline = 1, decorationLineThrough = 2 };

struct ElementSpanStyle {
    std::optional<quint32> color;           // ARGB; none: inherited
    std::optional<quint32> backgroundColor; // ARGB
    std::optional<double> fontSize;
    std::optional<int> fontWeight; // 700 for bold
    bool italic = false;
    double lineHeight = 1.2;
    unsigned decoration = decorationNone;

    bool operator==(const ElementSpanStyle &) const = default;
};

// One span of the tree: a text run with its style and child spans, or, for an inline
// formula or image, a placeholder that stands for the element.
struct ElementSpan {
    QString text;
    ElementSpanStyle style;
    std::vector<ElementSpan> children;
    const ZovTextElement *placeholder = nullptr;
    // The mouse cursor is left to the view below.
    bool defersMouseCursor = true;
};

} // namespace zorv::editor
