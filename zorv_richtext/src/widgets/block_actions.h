#pragma once
// What the editor does with the intents of block menus, object toolbars, drag drops and media
// resize handles: copy a block's content or a reference to it, duplicate it with fresh ids,
// delete it, move it (a heading with its section), size and align media, mark file uploads.
// Every change is one controller command; stale intents do nothing.
#include "widgets/block_move_range.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {

class BlockNode;
struct ObjectBlockActionIntent;

void handleObjectBlockAction(ZorvRichTextEditor::Private &p, const ObjectBlockActionIntent &intent);
// The text "复制块引用" copies.
QString objectBlockReference(const BlockNode &block);
// A deep copy whose block, cells and nested blocks all have new ids from nextId; cells keep
// their own alignment.
std::shared_ptr<const BlockNode> copyBlockWithFreshIds(const BlockNode &block, const std::function<QString()> &nextId);
// Deletes the block and selects the neighbour that takes its place; the only block becomes a
// new empty paragraph.
void deleteBlock(ZorvRichTextEditor::Private &p, int blockIndex);
// The heading's section when an outline bound to the editor has one at the index, else the
// block alone; none for an index outside the document.
std::optional<BlockMoveRange> blockMoveRangeFor(const ZorvRichTextEditor::Private &p, int blockIndex);
// The boundary a move goes to: the drop's (none inside the range), else one step.
std::optional<int> resolveMoveBlockInsertionIndex(const ObjectBlockActionIntent &intent, int blockCount, bool down,
                                                  const BlockMoveRange &range);
// True when a move command ran.
bool moveBlockRangeToInsertionBoundary(ZorvRichTextEditor::Private &p, const BlockMoveRange &range, int boundary);
// A finished resize of an image or video frame; nothing when it ends within 0.5 of the stored
// size.
void handleMediaBlockResize(ZorvRichTextEditor::Private &p, int blockIndex, double width, double height);
// The width of the block's row without its chrome column; none while the row is not laid out.
std::optional<double> availableMediaContentWidth(const ZorvRichTextEditor::Private &p, const BlockNode &block,
                                                 int blockIndex);
// Whether rows show the drag handle: editable and not touch chrome.
bool rowsShowDragHandle(const ZorvRichTextEditor::Private &p);

} // namespace zorv::richtext
