/*
 * Edits inline content, held as lists of text runs and embeds, and answers questions about marks
 * and character borders. Each edit walks the nodes with a running start offset, cuts runs where a
 * range begins or ends and builds a new list, so the one passed in stays as it was. Offsets count
 * across all nodes; inside a run they index its QString and therefore count UTF-16 units. The
 * formatting functions share a single range walk and differ in the attribute changes they hand to
 * it.
 */
#include "zorv_richtext/commands/inline_editing.h"

#include <algorithm>
#include <functional>

namespace zorv::richtext {

namespace {

// Runs share text and attributes; an embed gets a fresh data map.
InlinePtr shallowCopy(const InlinePtr &node) { return node->isTextRun() ? node : node->copy(); }

// Last step of the edits that cut or insert: pieces that end up side by side are merged again, so
// repeated edits do not leave the text in ever smaller runs.
InlineList finish(std::vector<InlinePtr> nodes) { return mergeAdjacentTextRuns(InlineList(std::move(nodes))); }

using AttributeChange = std::function<TextAttributes(const TextAttributes &)>;

// Cuts the runs that overlap [start, end) and gives the inside part new attributes;
// embeds inside get embedChange's attributes when it is set.
InlineList mapRange(const InlineList &content, int start, int end, const AttributeChange &runChange,
                    const AttributeChange &embedChange) {
    std::vector<InlinePtr> nodes;
    // A range has two ends and each can cut one run, so the list grows by at most two nodes before
    // the merge.
    nodes.reserve(size_t(content.size()) + 2);
    int s = 0;
    for (const InlinePtr &node : content) {
        const int length = node->length();
        const int e = s + length;
        // Both bounds are exclusive here: a node that ends at start or begins at end is outside
        // the range and keeps its attributes.
        if (!(start < e && s < end)) {
            nodes.push_back(shallowCopy(node));
        } else if (const TextRun *run = node->asTextRun()) {
            // Turns the range into positions within this run. For a run at 10 to 16 and a range
            // from 12 to 14, from is 2 and to is 4, so "abcdef" becomes "ab", "cd" and "ef", with
            // only "cd" changed. An empty range inside a run yields two pieces with the old
            // attributes and no middle.
            const int from = std::clamp(start - s, 0, length);
            const int to = std::clamp(end - s, 0, length);
            if (from > 0)
                nodes.push_back(TextRun::create(run->text().left(from), run->attributes()));
            if (to > from)
                nodes.push_back(TextRun::create(run->text().mid(from, to - from), runChange(run->attributes())));
            if (to < length)
                nodes.push_back(TextRun::create(run->text().mid(to), run->attributes()));
        } else if (embedChange) {
            const InlineEmbed *embed = node->asEmbed();
            // The new attributes go on an embed that keeps the very same data map.
            nodes.push_back(
                InlineEmbed::create(embed->embedType(), embed->sharedData(), embedChange(embed->attributes())));
        } else {
            nodes.push_back(shallowCopy(node));
        }
        s = e;
    }
    return finish(std::move(nodes));
}

} // namespace

int inlineNodesLength(const InlineList &content) {
    int length = 0;
    for (const InlinePtr &node : content)
        length += node->length();
    return length;
}

// Keeps the node borders as they are; unlike the edits, it does not merge runs.
InlineList copyInline(const InlineList &content) {
    std::vector<InlinePtr> nodes;
    nodes.reserve(size_t(content.size()));
    for (const InlinePtr &node : content)
        nodes.push_back(shallowCopy(node));
    return InlineList(std::move(nodes));
}

bool isBlankInline(const InlineList &content) { return inlinePlainText(content).trimmed().isEmpty(); }

InlineList insertInline(const InlineList &content, int offset, const QString &text, const TextAttributes &attributes) {
    std::vector<InlinePtr> nodes;
    nodes.reserve(size_t(content.size()) + 3);
    const InlinePtr inserted = TextRun::create(text, attributes);
    bool done = false;
    int s = 0;
    for (const InlinePtr &node : content) {
        const int e = s + node->length();
        // Handles offset 0 and negative offsets, which go before the first node. It also catches
        // an offset inside a longer embed: the embed is not cut, and the text lands in front of
        // the node after it.
        if (!done && s >= offset) {
            nodes.push_back(inserted);
            done = true;
        }
        const TextRun *run = node->asTextRun();
        // At a border the run on the left is met first. If its attributes differ, the text becomes
        // a node of its own behind it, and the final merge can still join it to the right-hand
        // run: bold "X" between plain "ab" and bold "cd" ends as "ab" and bold "Xcd".
        if (!done && run && s <= offset && offset <= e && run->attributes() == attributes) {
            // Into a run of the same attributes: one copy of its text, not a cut and a merge.
            QString joined = run->text();
            joined.insert(offset - s, text);
            nodes.push_back(TextRun::create(std::move(joined), attributes));
            done = true;
        } else if (!done && run && s < offset && offset < e) {
            const int cut = offset - s;
            nodes.push_back(TextRun::create(run->text().left(cut), run->attributes()));
            nodes.push_back(inserted);
            nodes.push_back(TextRun::create(run->text().mid(cut), run->attributes()));
            done = true;
        } else {
            nodes.push_back(shallowCopy(node));
        }
        if (!done && offset == e) {
            nodes.push_back(inserted);
            done = true;
        }
        s = e;
    }
    // Reached with empty content or an offset past the end; the text is appended.
    if (!done)
        nodes.push_back(inserted);
    return finish(std::move(nodes));
}

InlineList deleteInline(const InlineList &content, int start, int end) {
    if (start >= end)
        return copyInline(content);
    std::vector<InlinePtr> nodes;
    nodes.reserve(size_t(content.size()));
    int s = 0;
    for (const InlinePtr &node : content) {
        const int length = node->length();
        const int e = s + length;
        // A run keeps what lies outside the range, while an embed that the range touches has no
        // branch here and disappears whole. Deleting 1 to 3 from "hello" keeps "h" and "lo", which
        // merge into "hlo".
        if (start < e && s < end) {
            if (const TextRun *run = node->asTextRun()) {
                const int from = std::clamp(start - s, 0, length);
                const int to = std::clamp(end - s, 0, length);
                if (from > 0)
                    nodes.push_back(TextRun::create(run->text().left(from), run->attributes()));
                if (to < length)
                    nodes.push_back(TextRun::create(run->text().mid(to), run->attributes()));
            }
        } else {
            nodes.push_back(shallowCopy(node));
        }
        s = e;
    }
    return finish(std::move(nodes));
}

InlineSplit splitInline(const InlineList &content, int offset) {
    std::vector<InlinePtr> before, after;
    int s = 0;
    for (const InlinePtr &node : content) {
        const int e = s + node->length();
        const TextRun *run = node->asTextRun();
        // A node that ends exactly at the offset belongs to the first half, so offset 0 leaves the
        // first half without text and the full length leaves the second half empty.
        if (offset >= e) {
            before.push_back(shallowCopy(node));
        } else if (s < offset && run) {
            const int cut = offset - s;
            if (cut > 0)
                before.push_back(TextRun::create(run->text().left(cut), run->attributes()));
            if (cut < run->length())
                after.push_back(TextRun::create(run->text().mid(cut), run->attributes()));
        } else {
            // Also takes an embed that the offset falls into, since only runs can be cut.
            after.push_back(shallowCopy(node));
        }
        s = e;
    }
    return {finish(std::move(before)), finish(std::move(after))};
}

InlineList withUrl(const InlineList &content, int start, int end, const std::optional<QString> &url) {
    // The range walk needs ordered bounds. With start 4 and end 2 it would turn "abcdef" into
    // "abcd" and "cdef", repeating "cd", so such ranges stop here. An empty url optional removes
    // the link from the range.
    if (start >= end)
        return copyInline(content);
    // The link attaches to the text; comment and revision ids stay where they are so that
    // linking a commented range does not detach the range from its thread.
    return mapRange(
        content, start, end,
        [&](const TextAttributes &a) {
            TextAttributes linked = a;
            linked.url = url;
            return linked;
        },
        {});
}

TextAttributes mergeAttributes(const TextAttributes &base, const TextAttributes &over) { return base.mergeWith(over); }

namespace {
// Maps a mark to its member of TextAttributes, so that testing, setting and clearing share one
// switch. A new mark needs a case here, or it falls through to bold.
std::optional<bool> TextAttributes::*markField(TextMark mark) {
    switch (mark) {
    case TextMark::bold:
        return &TextAttributes::bold;
    case TextMark::italic:
        return &TextAttributes::italic;
    case TextMark::underline:
        return &TextAttributes::underline;
    case TextMark::lineThrough:
        return &TextAttributes::lineThrough;
    case TextMark::remark:
        return &TextAttributes::remark;
    }
    return &TextAttributes::bold;
}
} // namespace

// The field has three states; both unset and an explicit false count as not marked.
bool hasMark(const TextAttributes &attributes, TextMark mark) { return attributes.*markField(mark) == true; }

// Leaves the field unset, which is not the same as withMark with false.
TextAttributes withoutMark(const TextAttributes &attributes, TextMark mark) {
    TextAttributes r = attributes;
    (r.*markField(mark)).reset();
    return r;
}

TextAttributes withMark(const TextAttributes &attributes, TextMark mark, bool value) {
    TextAttributes r = attributes;
    r.*markField(mark) = value;
    return r;
}

InlineList formatInline(const InlineList &content, int start, int end, const TextAttributes &attributes) {
    if (start >= end)
        return copyInline(content);
    // Used for runs and embeds alike, so an embed inside the range takes on the attributes too.
    const auto merge = [&](const TextAttributes &a) { return mergeAttributes(a, attributes); };
    return mapRange(content, start, end, merge, merge);
}

// Needs start <= end, as it has no guard of its own. Embeds in the range keep their attributes,
// because no embed change is passed.
InlineList clearMark(const InlineList &content, int start, int end, TextMark mark) {
    return mapRange(content, start, end, [&](const TextAttributes &a) { return withoutMark(a, mark); }, {});
}

InlineList clearInlineFormatting(const InlineList &content, int start, int end) {
    if (start >= end)
        return copyInline(content);
    // Starts from blank attributes instead of resetting single fields, so the link url goes along
    // with the marks and colors.
    const auto clear = [](const TextAttributes &) { return TextAttributes{}; };
    return mapRange(content, start, end, clear, clear);
}

InlineList clearInlineTextColor(const InlineList &content, int start, int end) {
    if (start >= end)
        return copyInline(content);
    const auto clear = [](const TextAttributes &a) {
        TextAttributes r = a;
        r.color.reset();
        return r;
    };
    return mapRange(content, start, end, clear, clear);
}

InlineList clearInlineTextBackground(const InlineList &content, int start, int end) {
    if (start >= end)
        return copyInline(content);
    const auto clear = [](const TextAttributes &a) {
        TextAttributes r = a;
        r.background.reset();
        return r;
    };
    return mapRange(content, start, end, clear, clear);
}

bool anyRunHasMark(const InlineList &content, int start, int end, TextMark mark) {
    int s = 0;
    for (const InlinePtr &node : content) {
        const int e = s + node->length();
        // An empty range asks about the caret, which has to be strictly inside a run: in a bold
        // run from 0 to 4, caret 2 answers true, while 0 and 4 answer false.
        const bool overlaps = start == end ? (s < start && start < e) : (start < e && s < end);
        if (overlaps && node->isTextRun() && hasMark(node->attributes(), mark))
            return true;
        s = e;
    }
    return false;
}

namespace {
// Checks the bounds itself, so callers may pass -1 or the last index.
bool pairAt(const QString &text, int index) {
    return index >= 0 && index + 1 < int(text.size()) && text.at(index).isHighSurrogate() &&
           text.at(index + 1).isLowSurrogate();
}
} // namespace

// Gives the range of the character before the offset without splitting a surrogate pair. With "a"
// at 0 and a pair at 1 and 2, offset 3 gives 1 to 3, and so does offset 2 in the middle of the
// pair. At offset 0 the range is empty.
std::pair<int, int> characterBefore(const QString &text, int offset) {
    offset = std::clamp(offset, 0, int(text.size()));
    if (offset == 0)
        return {0, 0};
    int start = offset - 1;
    int end = offset;
    if (pairAt(text, start - 1))
        --start;
    else if (pairAt(text, start))
        ++end;
    return {start, end};
}

// Mirror image of characterBefore: in the same text, offsets 1 and 2 both give 1 to 3, and the end
// of the text gives an empty range.
std::pair<int, int> characterAfter(const QString &text, int offset) {
    offset = std::clamp(offset, 0, int(text.size()));
    if (offset >= int(text.size()))
        return {offset, offset};
    int start = offset;
    int end = offset + 1;
    if (pairAt(text, start))
        ++end;
    else if (pairAt(text, start - 1))
        --start;
    return {start, end};
}

} // namespace zorv::richtext
