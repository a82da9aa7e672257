/*
 * Compares blocks, inline nodes and text attributes by value without encoding whole blocks.
 * sameBlockValue checks id, type and attributes, then hands nested content to the list, table and
 * cell helpers, which come back to it for the blocks inside cells. Shared pointers and shared
 * lists are accepted early, so comparing two versions of a document costs little where they still
 * share nodes. Differences that the stored form drops, such as an unusable aspect ratio, are
 * evened out before comparing. The only shared state is an atomic counter of comparisons.
 */
#include "core/model/block_value_equality.h"

#include "core/model/json_text.h"

#include <atomic>
#include <cmath>

namespace zorv::richtext::detail {
namespace {

// Only the total matters and no other data is published through it, so relaxed ordering is enough
// on both sides.
std::atomic<quint64> compareCount{0};

// As the JSON text has it: every non-finite value prints as null, and -0.0 differs from 0.0.
bool sameReal(double a, double b) {
    // Non-finite values are settled first because NaN == NaN is false. NaN and infinity count as
    // equal here, while NaN and 1.0 do not.
    const bool finiteA = std::isfinite(a);
    const bool finiteB = std::isfinite(b);
    if (!finiteA || !finiteB)
        return finiteA == finiteB;
    // == alone treats 0.0 and -0.0 as equal, so the sign bit is checked as well.
    return a == b && std::signbit(a) == std::signbit(b);
}

// An absent value equals only another absent one; an absent width and a NaN width differ.
bool sameReal(const std::optional<double> &a, const std::optional<double> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameReal(*a, *b);
}

// Maps compare by their text so that 1 and 1.0 stay different, as in the stored form.
bool sameData(const Json &a, const Json &b) {
    // Spares turning both values into text when embeds share one payload.
    if (&a == &b)
        return true;
    return jsonText(a) == jsonText(b);
}

// Compares node by node without merging runs, so one run "ab" differs from the runs "a" and "b"
// even with the same attributes. The pointer test skips shared nodes cheaply.
bool sameContent(const InlineList &a, const InlineList &b) {
    if (a.isSameObject(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !sameInlineValue(*a[i], *b[i]))
            return false;
    return true;
}

bool sameBlocks(const BlockVector &a, const BlockVector &b) {
    if (a.isSameObject(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !sameBlockValue(*a[i], *b[i]))
            return false;
    return true;
}

bool sameCell(const TableCellNode &a, const TableCellNode &b) {
    return a.id() == b.id() && a.rowSpan() == b.rowSpan() && a.columnSpan() == b.columnSpan() &&
           a.isHeader() == b.isHeader() && a.backgroundColor() == b.backgroundColor() && a.covered() == b.covered() &&
           a.alignment() == b.alignment() && sameBlocks(a.blocks(), b.blocks());
}

bool sameTable(const TableModel &a, const TableModel &b) {
    // Equal width counts are required before the loop below, which moves two iterators but tests
    // only the first for its end.
    if (a.rows.size() != b.rows.size() || a.columnAlignments != b.columnAlignments ||
        a.columnWidths.size() != b.columnWidths.size())
        return false;
    for (auto i = a.columnWidths.begin(), j = b.columnWidths.begin(); i != a.columnWidths.end(); ++i, ++j)
        if (i->first != j->first || !sameReal(i->second, j->second))
            return false;
    // Comes after the alignments and widths because those lie outside the rows: two tables can
    // share all rows and still differ.
    if (a.rows.isSameObject(b.rows))
        return true;
    for (int r = 0; r < a.rows.size(); ++r) {
        const TableRow &ra = a.rows[r];
        const TableRow &rb = b.rows[r];
        // After an edit to one cell the other rows may still be shared, and those are skipped
        // without visiting their cells.
        if (ra.isSameObject(rb))
            continue;
        if (ra.size() != rb.size())
            return false;
        for (int c = 0; c < ra.size(); ++c)
            if (ra[c] != rb[c] && !sameCell(*ra[c], *rb[c]))
                return false;
    }
    return true;
}

// The stored form writes a ratio only when it is positive and finite.
std::optional<double> storedAspectRatio(const std::optional<double> &ratio) {
    // Turns every ratio that is not written into "absent", so 0, -1, NaN and a missing ratio all
    // compare equal.
    if (ratio && *ratio > 0 && std::isfinite(*ratio))
        return ratio;
    return std::nullopt;
}

} // namespace

bool sameTextAttributesValue(const TextAttributes &a, const TextAttributes &b) {
    return a.color == b.color && a.background == b.background && a.bold == b.bold && a.italic == b.italic &&
           sameReal(a.fontSize, b.fontSize) && a.fontFamily == b.fontFamily && a.underline == b.underline &&
           a.lineThrough == b.lineThrough && a.remark == b.remark && a.url == b.url && a.commentIds == b.commentIds &&
           a.revisionIds == b.revisionIds;
}

bool sameInlineValue(const InlineNode &a, const InlineNode &b) {
    if (&a == &b)
        return true;
    if (!sameTextAttributesValue(a.attributes(), b.attributes()))
        return false;
    const TextRun *runA = a.asTextRun();
    const TextRun *runB = b.asTextRun();
    // If either node is a text run, both must be. Past this point neither is one, so both asEmbed
    // results below are non-null and can be dereferenced.
    if (runA || runB)
        return runA && runB && runA->text() == runB->text();
    const InlineEmbed *embedA = a.asEmbed();
    const InlineEmbed *embedB = b.asEmbed();
    // Compares the raw type, not the normalized one, so "formula" and " formula" differ.
    if (embedA->embedType() != embedB->embedType())
        return false;
    return sameData(embedA->data(), embedB->data());
}

bool sameBlockValue(const BlockNode &a, const BlockNode &b) {
    // Counted before the identity test, so a call with the same object twice counts too. Blocks
    // that sameBlocks finds to be the same pointer never get here and are not counted.
    compareCount.fetch_add(1, std::memory_order_relaxed);
    if (&a == &b)
        return true;
    // The id is part of the value: two paragraphs with the same text but different ids are not
    // equal. These cheap tests come before any content is walked.
    if (a.id() != b.id() || a.type() != b.type() || !(a.attributes() == b.attributes()))
        return false;
    if (auto x = a.as<TextBlockNode>()) {
        auto y = b.as<TextBlockNode>();
        return y && sameContent(x->content(), y->content());
    }
    if (auto x = a.as<CodeBlockNode>()) {
        auto y = b.as<CodeBlockNode>();
        return y && x->code == y->code && x->language == y->language;
    }
    // The display sizes go through sameReal, while width and height use plain ==.
    if (auto x = a.as<ImageBlockNode>()) {
        auto y = b.as<ImageBlockNode>();
        return y && x->assetId == y->assetId && x->file == y->file && x->width == y->width &&
               x->height == y->height && sameReal(x->showWidth, y->showWidth) &&
               sameReal(x->showHeight, y->showHeight) && x->caption == y->caption && x->altText == y->altText;
    }
    if (auto x = a.as<TableBlockNode>()) {
        auto y = b.as<TableBlockNode>();
        return y && sameTable(x->table(), y->table());
    }
    if (auto x = a.as<VideoBlockNode>()) {
        auto y = b.as<VideoBlockNode>();
        // The ratio is reduced to its stored form first; the display sizes are compared as they
        // are.
        return y && x->assetId == y->assetId && x->playbackUrl == y->playbackUrl && x->file == y->file &&
               x->coverUrl == y->coverUrl && x->title == y->title && x->description == y->description &&
               sameReal(storedAspectRatio(x->aspectRatio), storedAspectRatio(y->aspectRatio)) &&
               sameReal(x->showWidth, y->showWidth) && sameReal(x->showHeight, y->showHeight) &&
               x->uploadStatus == y->uploadStatus && x->uploadError == y->uploadError;
    }
    if (auto x = a.as<BlockEmbedNode>()) {
        auto y = b.as<BlockEmbedNode>();
        return y && x->embedType() == y->embedType() && x->fallbackText() == y->fallbackText() &&
               sameData(x->data(), y->data());
    }
    if (auto x = a.as<CalloutBlockNode>()) {
        auto y = b.as<CalloutBlockNode>();
        // Compares what remains after normalizing: variants "Warning" and "warning" match, and so
        // do titles that differ only in outer spaces.
        return y && x->normalizedVariant() == y->normalizedVariant() &&
               x->title().trimmed() == y->title().trimmed() && x->icon().trimmed() == y->icon().trimmed() &&
               sameContent(x->content(), y->content());
    }
    if (auto x = a.as<FileBlockNode>()) {
        auto y = b.as<FileBlockNode>();
        return y && x->assetId == y->assetId && x->name == y->name && x->size == y->size &&
               x->mimeType == y->mimeType && x->file == y->file && x->downloadUrl == y->downloadUrl &&
               x->uploadStatus == y->uploadStatus && x->uploadError == y->uploadError;
    }
    // Dividers have no content of their own, so the id, type and attribute tests above already
    // decided.
    if (a.as<DividerBlockNode>())
        return b.as<DividerBlockNode>() != nullptr;
    // A block class without a branch above ends here and is unequal to everything but the same
    // object. A new block class needs its own branch.
    return false;
}

quint64 blockValueCompareCount() { return compareCount.load(std::memory_order_relaxed); }

} // namespace zorv::richtext::detail
