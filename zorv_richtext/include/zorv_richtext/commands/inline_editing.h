#pragma once
// Pure functions over the inline content of a text block. Offsets count UTF-16 units of
// run text; an embed counts one. Inputs are never changed; every result is a new list.
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/model_enums.h"

#include <optional>
#include <utility>

namespace zorv::richtext {

struct InlineSplit {
    InlineList before;
    InlineList after;
};

int inlineNodesLength(const InlineList &content);
// A run of the text with exactly these attributes at the offset (front or end when out of range).
InlineList insertInline(const InlineList &content, int offset, const QString &text,
                        const TextAttributes &attributes = {});
// Without [start, end); start not below end gives a plain copy.
InlineList deleteInline(const InlineList &content, int start, int end);
InlineSplit splitInline(const InlineList &content, int offset);
// Runs in [start, end) carry the url (nothing clears it); their comment and revision ids stay.
InlineList withUrl(const InlineList &content, int start, int end, const std::optional<QString> &url);

// Character formatting over a range.
InlineList formatInline(const InlineList &content, int start, int end, const TextAttributes &attributes);
InlineList clearMark(const InlineList &content, int start, int end, TextMark mark);
InlineList clearInlineFormatting(const InlineList &content, int start, int end);
InlineList clearInlineTextColor(const InlineList &content, int start, int end);
InlineList clearInlineTextBackground(const InlineList &content, int start, int end);
bool anyRunHasMark(const InlineList &content, int start, int end, TextMark mark);

// Attribute rules.
TextAttributes withoutMark(const TextAttributes &attributes, TextMark mark);
TextAttributes withMark(const TextAttributes &attributes, TextMark mark, bool value);
bool hasMark(const TextAttributes &attributes, TextMark mark);
// Every field set in over replaces the one in base; a non-empty id list replaces base's.
TextAttributes mergeAttributes(const TextAttributes &base, const TextAttributes &over);

// The content with every node copied (runs share their text, embeds get a fresh data map).
InlineList copyInline(const InlineList &content);
// Plain text of the content, trimmed, is empty (a formula reads as a blank).
bool isBlankInline(const InlineList &content);

// The unit before / after the offset in plain text, widened to the whole surrogate pair
// when it is one half of a pair (also when the offset stands between the halves).
// An empty range at either end of the text.
std::pair<int, int> characterBefore(const QString &text, int offset);
std::pair<int, int> characterAfter(const QString &text, int offset);

} // namespace zorv::richtext
