#pragma once
// The renderers the editor view installs for itself until the block renderers of every
// kind are there: one text renderer for paragraphs, headings, quotes and list items (the
// block styles, a bullet, a number or a read-only task box, the quote surface), and the
// fallback that draws any other block as its plain text.
#include "widgets/block_extent_cache.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

class TextBlockNode;
class TextSelectionSurface;
class BlockRenderNode;
class RenderBox;

BlockRendererPtr defaultTextBlockRenderer();
BlockRendererPtr defaultBlockFallback();
// The text surface of a node made by the text renderer; null for other nodes.
TextSelectionSurface *textSurfaceOf(BlockRenderNode &node);
// The box of a to-do's checkbox (a selection exclusion while mounted); null for other nodes.
// Live: the checkbox toggles (the editor gave a change handler).
std::shared_ptr<const RenderBox> todoCheckboxBoxOf(BlockRenderNode &node, bool *live = nullptr);

// What a text row decided, for tests: to-do and done, the marker shown (after layout), the
// minimum line extent and the text style.
struct TextBlockRowProbe {
    bool todo = false;
    bool done = false;
    std::optional<QString> shownMarker;
    double minHeight = 0;
    TextStyleSpec style;
};
std::optional<TextBlockRowProbe> textBlockRowProbe(BlockRenderNode &node);

// The quote surface of one row of a run of quotes, for its rectangle: paddings (start 22 for
// the accent bar, end 18), the end corners' radii, the accent bar along the start edge, and
// the strips 1 high just outside the edges shared with a neighbour, which hide the gap
// between the rows.
struct QuoteSurfaceGeometry {
    double topPadding = 8;
    double bottomPadding = 8;
    double startPadding = 22;
    double endPadding = 18;
    double topEndRadius = 8;
    double bottomEndRadius = 8;
    QRectF accent;
    std::vector<QRectF> seamBackgrounds;
    std::vector<QRectF> seamAccents;
};
QuoteSurfaceGeometry quoteSurfaceGeometry(QuoteGroupPosition position, const QRectF &rect,
                                          Qt::LayoutDirection direction = Qt::LeftToRight);

// The markers of a block list, kept only for the blocks that have one.
class ListMarkerTable {
public:
    std::optional<QString> at(int index) const;
    void add(int index, QString marker) { _entries.emplace_back(index, std::move(marker)); }
    void sort();
    int size() const { return int(_entries.size()); }
    // Whether any entry is an ordered item's number.
    bool hasNumbers() const { return _numbered; }
    void setHasNumbers(bool numbered) { _numbered = numbered; }
    // The table of a version of the list made by the changes: kept entries move with the
    // splice, the touched indexes are marked again. Nothing when an ordered item is touched
    // or the table has numbers, which depend on the blocks before them.
    std::optional<ListMarkerTable> followed(const PersistentBlockChanges &changes, const BlockListRef &blocks) const;

private:
    std::vector<std::pair<int, QString>> _entries; // by index
    bool _numbered = false;
};

// "N." for ordered items, "•", "◦", "▪" by indent for bullets, none for task items and other
// blocks. Without ordered items no numbering runs and nothing is copied.
ListMarkerTable listMarkerTableFor(const BlockListRef &blocks);
// The same, one entry per block.
std::vector<std::optional<QString>> listMarkersFor(const BlockListRef &blocks);
std::optional<QString> listMarkerFor(const BlockNode &block, std::optional<int> number);
// The plain prefix of a list item: "1.", "[x]", "[ ]" or "-".
std::optional<QString> prefixFor(const TextBlockNode &block);
QuoteGroupPosition quoteGroupPositionFor(const BlockListRef &blocks, int index);
// Leading inset: indent level × 26 for list items, × 24 for other blocks.
double indentStartFor(const BlockNode &block);
bool isTodoBlock(const TextBlockNode &block);
TextStyleSpec todoTextStyle(const TextStyleSpec &style, const EditorTokens &tokens);
TextStyleSpec completedTodoTextStyle(const EditorTheme &theme, const TextStyleSpec &style);

} // namespace zorv::richtext
