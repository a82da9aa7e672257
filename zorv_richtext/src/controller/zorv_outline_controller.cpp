/*
 * Builds an outline of a document's headings, tracks which sections are collapsed, and keeps both
 * in step with the editor. Each titled heading gets an item whose collapse range covers the blocks
 * after it, up to the next heading of the same or a higher rank. On a document change it tries to
 * patch the existing items, first for edits in place and then for a splice, and recomputes them
 * when the headings' structure may have changed. Collapsed sections that the selection touches are
 * opened again after each change. The items, the set of collapsed ids and the last document must
 * be updated together, since each patch starts from them.
 */
#include "zorv_richtext/controller/zorv_outline_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <QRegularExpression>

#include <algorithm>

namespace zorv::richtext {

namespace {

const TextBlockNode *outlineHeadingAt(const RichTextDocument &document, int index) {
    const BlockPtr &block = document.block(index);
    const auto *text = block->as<TextBlockNode>();
    return text && text->type() == BlockType::heading ? text : nullptr;
}

int outlineNormalizedLevel(const TextBlockNode &heading) {
    // A missing level counts as 1, and a level of 9 becomes 6. Since no level is below 1,
    // recompute can use 0 to close every open section.
    return std::clamp(heading.attributes().level.value_or(1), 1, 6);
}

QString outlineNormalizedTitle(const TextBlockNode &heading) {
    // Unicode properties let the pattern match blanks such as the no-break space too. A title made
    // of blanks alone ends up empty, and recompute then lists no item for it.
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    QString title = heading.plainText();
    title.replace(whitespaceRun, QStringLiteral(" "));
    return title.trimmed();
}

std::optional<QString> outlineNormalizedAnchor(const TextBlockNode &heading) {
    const std::optional<QString> &anchor = heading.attributes().anchor;
    if (!anchor)
        return std::nullopt;
    QString trimmed = anchor->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The end of the body of the heading at the index: the next heading of the same or a
// higher rank (headings without a title count too), else the end of the document.
int outlineBodyEnd(const RichTextDocument &document, int index, int level) {
    // With a level 1 heading at 0, a level 2 heading at 2 and a level 1 heading at 5, both of the
    // first two bodies end at 5. For the last heading the result is the block count.
    const int count = document.blockCount();
    for (int i = index + 1; i < count; ++i) {
        const TextBlockNode *heading = outlineHeadingAt(document, i);
        if (heading && outlineNormalizedLevel(*heading) <= level)
            return i;
    }
    return count;
}

QStringList outlineIdsBetween(const RichTextDocument &document, int start, int end) {
    QStringList ids;
    ids.reserve(std::max(0, end - start));
    for (int i = start; i < end; ++i)
        ids << document.block(i)->id();
    return ids;
}

} // namespace

size_t qHash(const OutlineItem &value, size_t seed) {
    return qHashMulti(seed, value.blockId, value.blockIndex, value.level, value.title, value.anchor.value_or(QString()),
                      value.collapseRange.start, value.collapseRange.end, value.collapseRange.blockIds,
                      value.collapsed);
}

std::optional<OutlineHeadingRange> resolveOutlineHeadingRange(const RichTextDocument &document, int index) {
    if (index < 0 || index >= document.blockCount())
        return std::nullopt;
    const TextBlockNode *heading = outlineHeadingAt(document, index);
    if (!heading)
        return std::nullopt;
    const int end = outlineBodyEnd(document, index, outlineNormalizedLevel(*heading));
    // This range includes the heading itself, whereas an item's collapse range starts one block
    // after it. Headings without a title are accepted here as well.
    return OutlineHeadingRange{index, end, outlineIdsBetween(document, index, end)};
}

ZorvOutlineController::ZorvOutlineController(ZorvRichTextController &controller) : _controller(&controller) {
    // The listener is added before the first outline is computed; that first one carries no change
    // reason.
    _listenerId = controller.addListener([this] { handleHostChanged(); });
    recompute(std::nullopt);
}

ZorvOutlineController::~ZorvOutlineController() { dispose(); }

void ZorvOutlineController::dispose() {
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller = nullptr;
    }
    releaseListeners();
}

// ---- building ----

void ZorvOutlineController::recompute(std::optional<OutlineCollapseChangeReason> reason, bool selectionMoved) {
    const DocumentPtr document = _controller->document();
    _lastDocument = document;
    // Dropped even if the outline turns out equal, because the projection belongs to a particular
    // document.
    _projection.reset();

    // One pass: a heading closes the open sections of the same or a deeper level.
    struct Open {
        size_t item; // index into items, or npos for a heading without a title
        int level;
        int index;
    };
    constexpr size_t noItem = size_t(-1);
    std::vector<OutlineItem> items;
    std::vector<Open> open;
    std::vector<int> bodyEnds;
    const int count = document->blockCount();
    // Every block's id, read in the one pass: the bodies' id lists are slices of it.
    std::vector<QString> ids;
    ids.reserve(size_t(count));
    // Ends every open section whose level is the given one or deeper. With level 2 headings at 2
    // and 4 under a level 1 heading at 0, block 4 ends the section of 2, while the section of 0
    // stays open.
    auto close = [&](int level, int end) {
        while (!open.empty() && open.back().level >= level) {
            if (open.back().item != noItem)
                bodyEnds[open.back().item] = end;
            open.pop_back();
        }
    };
    document->forEachBlock([&](int index, const BlockPtr &block) {
        ids.push_back(block->id());
        const auto *heading = block->as<TextBlockNode>();
        if (!heading || heading->type() != BlockType::heading)
            return;
        const int level = outlineNormalizedLevel(*heading);
        // Runs before the title is looked at, so a heading without a title still ends the sections
        // above it although it gets no item.
        close(level, index);
        QString title = outlineNormalizedTitle(*heading);
        if (title.isEmpty()) {
            open.push_back({noItem, level, index});
            return;
        }
        OutlineItem item;
        item.blockId = heading->id();
        item.blockIndex = index;
        item.level = level;
        item.title = std::move(title);
        item.anchor = outlineNormalizedAnchor(*heading);
        // items.size() is the index the item is about to get, so this must come before the push.
        // bodyEnds grows in step with items, and its entry stays at the block count unless a later
        // heading closes the section.
        open.push_back({items.size(), level, index});
        items.push_back(std::move(item));
        bodyEnds.push_back(count);
    });
    close(0, count);

    QSet<QString> collapsed;
    for (size_t i = 0; i < items.size(); ++i) {
        OutlineItem &item = items[i];
        // A heading directly followed by one of its own rank has start equal to end. Its range is
        // empty, and it cannot be collapsed.
        item.collapseRange.start = item.blockIndex + 1;
        item.collapseRange.end = bodyEnds[i];
        if (item.collapseRange.start < item.collapseRange.end)
            item.collapseRange.blockIds = QStringList(ids.begin() + item.collapseRange.start, ids.begin() + item.collapseRange.end);
        // The collapsed set is built anew from headings that still exist and still have a body.
        // The id of a deleted heading drops out, so that heading is expanded if it comes back
        // later.
        if (item.collapseRange.isNotEmpty() && _collapsedIds.contains(item.blockId))
            collapsed.insert(item.blockId);
    }
    for (OutlineItem &item : items)
        item.collapsed = collapsed.contains(item.blockId);

    // Callers that collapse or reveal have already put their new set into _collapsedIds, so for
    // them the difference shows in the collapsed flags of the items.
    if (items == _items && collapsed == _collapsedIds)
        return;
    _items = std::move(items);
    _collapsedIds = std::move(collapsed);
    // All state is in place before the notification, as listeners may read the items, the reason
    // and the selection flag.
    _changeReason = reason;
    _selectionMoved = selectionMoved;
    notifyListeners();
}

// ---- following the editor ----

void ZorvOutlineController::handleHostChanged() {
    const std::optional<DocumentChangeSummary> &summary = _controller->lastChangeSummary();
    // A summary without changes leaves the outline as it is, but the selection may have moved into
    // a collapsed section.
    if (summary && !summary->hasChanges) {
        expandToRevealSelection(_controller->selection());
        return;
    }
    const DocumentPtr document = _controller->document();
    const PersistentBlockListPtr &blocks = document->persistentBlocks();
    const PersistentBlockListPtr lastBlocks = _lastDocument ? _lastDocument->persistentBlocks() : nullptr;
    if (blocks && lastBlocks && blocks->length() == lastBlocks->length()) {
        if (const std::optional<PersistentBlockDelta> delta = blocks->deltaSince(lastBlocks)) {
            if (followEditsInPlace(*delta, document)) {
                // The reveal compares block indexes with the items' ranges, so it has to wait
                // until the items match the new document.
                expandToRevealSelection(_controller->selection());
                return;
            }
        }
    }
    // Reached also when the lengths are equal but the edit touched a heading in a way that cannot
    // be patched.
    if (blocks && lastBlocks) {
        if (const std::optional<PersistentBlockChanges> changes = blocks->changesSince(lastBlocks.get());
            changes && changes->splice && followSpliceInPlace(*changes, document)) {
            expandToRevealSelection(_controller->selection());
            return;
        }
    }
    recompute(OutlineCollapseChangeReason::document);
    expandToRevealSelection(_controller->selection());
}

// Blocks inserted or removed where no heading is inserted, removed or changed (Enter in a
// paragraph, a paste of paragraphs): the headings after the splice move, and the bodies
// around it take its blocks. Anything else needs the whole outline again.
bool ZorvOutlineController::followSpliceInPlace(const PersistentBlockChanges &changes, const DocumentPtr &document) {
    const PersistentBlockListPtr &blocks = document->persistentBlocks();
    const PersistentBlockListPtr lastBlocks = _lastDocument->persistentBlocks();
    const PersistentBlockSplice &splice = *changes.splice;
    const int grown = splice.newEnd - splice.oldEnd;
    if (splice.start < 0 || splice.start > splice.oldEnd || splice.oldEnd > lastBlocks->length() ||
        splice.start > splice.newEnd || splice.newEnd > blocks->length() || lastBlocks->length() + grown != blocks->length())
        return false;
    const auto isHeading = [](const BlockPtr &block) {
        const auto *text = block->as<TextBlockNode>();
        return text && text->type() == BlockType::heading;
    };
    // Both the removed and the inserted blocks must be free of headings. Either kind would add,
    // drop or re-bound sections, which the patch below cannot express.
    for (int i = splice.start; i < splice.oldEnd; ++i)
        if (isHeading(lastBlocks->at(i)))
            return false;
    for (int i = splice.start; i < splice.newEnd; ++i)
        if (isHeading(blocks->at(i)))
            return false;
    for (int index : changes.changedIndexes) {
        if (index < 0 || index >= blocks->length())
            return false;
        // Translates an index in the new list to the old one. For two blocks inserted at 3, the
        // new index 7 was 5 before, and both must carry the same id.
        const int before = index < splice.start ? index : index - grown;
        if (before < 0 || before >= lastBlocks->length() || lastBlocks->at(before)->id() != blocks->at(index)->id() ||
            isHeading(lastBlocks->at(before)) || isHeading(blocks->at(index)))
            return false;
    }
    QStringList inserted;
    inserted.reserve(splice.newEnd - splice.start);
    for (int i = splice.start; i < splice.newEnd; ++i)
        inserted << blocks->at(i)->id();
    // The patch works on a copy, so returning false at any point below leaves the current outline
    // untouched for recompute.
    std::vector<OutlineItem> items = _items;
    for (OutlineItem &item : items) {
        OutlineCollapseRange &range = item.collapseRange;
        // Three cases remain, as a splice holding the heading itself was refused above. One that
        // ends at or before the heading moves it, one in the body or at its end resizes the body,
        // and one further on changes nothing. With a body of 1 to 3 and the next heading at 3, two
        // blocks inserted at 3 stretch the body to 5 and move that heading to 5.
        if (splice.oldEnd <= item.blockIndex) {
            // Before the heading: it and its body move.
            item.blockIndex += grown;
            range.start += grown;
            range.end += grown;
        } else if (splice.start <= range.end && splice.start >= range.start) {
            // In the body, or at its end (before the next heading or at the end of the document).
            if (splice.oldEnd > range.end)
                return false;
            // The offset of the splice within the body's id list. It is a valid place only while
            // the list has exactly one id per block of the range, which the next test makes sure
            // of.
            const qsizetype at = splice.start - range.start;
            if (range.blockIds.size() != range.end - range.start)
                return false;
            QStringList ids;
            ids.reserve(range.blockIds.size() + grown);
            ids.append(range.blockIds.mid(0, at));
            ids.append(inserted);
            // The rest starts after the removed ids. For a body starting at 4 and a splice that
            // replaces block 5, one id is kept in front and the tail starts at position 2.
            ids.append(range.blockIds.mid(at + splice.oldEnd - splice.start));
            range.blockIds = std::move(ids);
            range.end += grown;
            // A collapsed heading that lost its whole body must also leave _collapsedIds, which
            // only recompute takes care of.
            if (item.collapsed && !range.isNotEmpty())
                return false;
        }
    }
    _lastDocument = document;
    _projection.reset();
    if (items != _items) {
        _items = std::move(items);
        _changeReason = OutlineCollapseChangeReason::document;
        _selectionMoved = false;
        notifyListeners();
    }
    return true;
}

// Edits that kept the block list's shape: edits outside headings change nothing, and a
// heading that keeps its id, its level and a title changes only its own item (its body
// is the same blocks). Anything else needs the whole outline again.
bool ZorvOutlineController::followEditsInPlace(const PersistentBlockDelta &delta, const DocumentPtr &document) {
    // Requires both lists to have the same length, as the caller checks, because one index is used
    // to read from both.
    const PersistentBlockListPtr &blocks = document->persistentBlocks();
    const PersistentBlockListPtr lastBlocks = _lastDocument->persistentBlocks();
    std::vector<OutlineItem> items;
    bool itemsCopied = false;
    for (int index : delta.changedIndexes) {
        if (index < 0 || index >= blocks->length())
            return false;
        const BlockPtr &before = lastBlocks->at(index);
        const BlockPtr &after = blocks->at(index);
        if (before->id() != after->id())
            return false;
        const auto *oldHeading = before->as<TextBlockNode>();
        const auto *newHeading = after->as<TextBlockNode>();
        const bool wasHeading = oldHeading && oldHeading->type() == BlockType::heading;
        const bool isHeading = newHeading && newHeading->type() == BlockType::heading;
        if (!wasHeading && !isHeading)
            continue;
        // A paragraph that became a heading, the reverse, or a new level moves the bounds of other
        // sections too.
        if (!wasHeading || !isHeading || outlineNormalizedLevel(*oldHeading) != outlineNormalizedLevel(*newHeading))
            return false;
        QString title = outlineNormalizedTitle(*newHeading);
        // A title that became empty would remove an item, and one that was empty before would add
        // one.
        if (title.isEmpty() || outlineNormalizedTitle(*oldHeading).isEmpty())
            return false;
        // The items are copied at the first changed heading, so typing in a paragraph copies
        // nothing.
        if (!itemsCopied) {
            items = _items;
            itemsCopied = true;
        }
        // The binary search works because recompute appends the items in document order, which
        // keeps them sorted by block index.
        const auto item = std::lower_bound(items.begin(), items.end(), index,
                                           [](const OutlineItem &i, int value) { return i.blockIndex < value; });
        if (item == items.end() || item->blockIndex != index)
            return false;
        item->title = std::move(title);
        item->anchor = outlineNormalizedAnchor(*newHeading);
    }
    _lastDocument = document;
    _projection.reset();
    if (itemsCopied && items != _items) {
        _items = std::move(items);
        _changeReason = OutlineCollapseChangeReason::document;
        _selectionMoved = false;
        notifyListeners();
    }
    return true;
}

// ---- queries ----

const OutlineItem *ZorvOutlineController::itemForBlockId(const QString &blockId) const {
    // The returned pointer refers to an element of _items and is valid only until the outline is
    // next replaced.
    for (const OutlineItem &item : _items)
        if (item.blockId == blockId)
            return &item;
    return nullptr;
}

std::optional<OutlineCollapseState> ZorvOutlineController::collapseStateForBlockId(const QString &blockId) const {
    const OutlineItem *item = itemForBlockId(blockId);
    if (!item)
        return std::nullopt;
    return item->collapseState();
}

bool ZorvOutlineController::canCollapseByBlockId(const QString &blockId) const {
    const OutlineItem *item = itemForBlockId(blockId);
    return item && item->collapseRange.isNotEmpty();
}

std::optional<OutlineHeadingRange> ZorvOutlineController::headingRangeForBlockIndex(int index) const {
    if (!_controller)
        return std::nullopt;
    return resolveOutlineHeadingRange(*_controller->document(), index);
}

const OutlineBlockProjection &ZorvOutlineController::visibleBlockProjection() {
    // After dispose the last seen document stands in for the controller's.
    const DocumentPtr document = _controller ? _controller->document() : _lastDocument;
    if (_projection) {
        const DocumentPtr &built = _projection->document();
        // A projection is also kept for a new document object that holds the very same blocks.
        // Changes to the items or the collapsed set need no test here, since the methods that make
        // them reset the projection.
        const bool sameBlocks = document->persistentBlocks()
                                    ? document->persistentBlocks() == built->persistentBlocks()
                                    : document->plainBlocks().isSameObject(built->plainBlocks()) &&
                                          !built->persistentBlocks();
        if (built == document || sameBlocks)
            return *_projection;
    }
    _projection = OutlineBlockProjection::fromCollapsedItems(document, _items);
    return *_projection;
}

// ---- collapsing and revealing ----

bool ZorvOutlineController::toggleBodyHeadingByBlockId(const QString &blockId) {
    const OutlineItem *item = itemForBlockId(blockId);
    if (!item || item->collapseRange.isEmpty())
        return false;
    return setCollapsed(blockId, !_collapsedIds.contains(blockId));
}

bool ZorvOutlineController::setCollapsed(const QString &blockId, bool collapse) {
    const OutlineItem *found = itemForBlockId(blockId);
    if (!found || found->collapseRange.isEmpty() || !_controller)
        return false;
    // Copied because moving the selection notifies the editor's listeners, this object among them,
    // and _items may be replaced while the item is still in use.
    const OutlineItem item = *found;
    QSet<QString> next = _collapsedIds;
    if (collapse)
        next.insert(blockId);
    else
        next.remove(blockId);
    if (next == _collapsedIds)
        return false;
    // The caret moves before the set changes, so that the reveal its notification
    // triggers does not reopen the section.
    const bool moved = collapse && moveSelectionToHeadingIfCovered(item);
    _collapsedIds = std::move(next);
    recompute(OutlineCollapseChangeReason::bodyToggle, moved);
    return true;
}

bool ZorvOutlineController::moveSelectionToHeadingIfCovered(const OutlineItem &item) {
    const std::optional<DocumentSelection> &selection = _controller->selection();
    if (!selection)
        return false;
    const int bodyStart = item.collapseRange.start;
    // The end of the range is exclusive, so a body of 4 to 7 has 6 as its last block. A selection
    // over blocks 2 to 4 overlaps it, while one starting at 7 does not.
    const int bodyLast = item.collapseRange.end - 1;
    if (selection->end().blockIndex < bodyStart || selection->start().blockIndex > bodyLast)
        return false;
    // The whole selection is replaced by a caret at the start of the heading, even if only part of
    // it was in the body.
    _controller->setSelection(
        DocumentSelection::collapsed(DocumentPosition::text(item.blockId, item.blockIndex, 0)));
    return true;
}

bool ZorvOutlineController::expandToRevealSelection(const std::optional<DocumentSelection> &selection) {
    if (!selection)
        return false;
    return expandToRevealBlockRange(selection->start().blockIndex, selection->end().blockIndex);
}

bool ZorvOutlineController::expandToRevealBlockRange(int startIndex, int endIndex) {
    if (_collapsedIds.isEmpty() || !_controller)
        return false;
    const int count = _controller->document()->blockCount();
    if (count == 0)
        return false;
    // Start and end may come in either order, and indexes outside the document are pulled to its
    // first or last block.
    const int low = std::clamp(std::min(startIndex, endIndex), 0, count - 1);
    const int high = std::clamp(std::max(startIndex, endIndex), 0, count - 1);
    QSet<QString> next = _collapsedIds;
    bool removed = false;
    for (const OutlineItem &item : _items) {
        if (!item.collapsed || item.collapseRange.isEmpty())
            continue;
        // Opens every collapsed section that overlaps the range, so a block in nested sections has
        // all of them opened. The heading is not part of its own range, so a caret on a collapsed
        // heading does not open it. The removal stands first because the other order would skip it
        // once one section was removed.
        if (item.collapseRange.start <= high && item.collapseRange.end - 1 >= low)
            removed = next.remove(item.blockId) || removed;
    }
    if (!removed)
        return false;
    _collapsedIds = std::move(next);
    recompute(OutlineCollapseChangeReason::revealSelection);
    return true;
}

bool ZorvOutlineController::expandToRevealBlockId(const QString &blockId) {
    if (_collapsedIds.isEmpty())
        return false;
    QSet<QString> next = _collapsedIds;
    bool removed = false;
    for (const OutlineItem &item : _items) {
        // The range lists hold the ids of all nested blocks too, so each collapsed section around
        // the block is found, at whatever depth.
        if (item.collapsed && item.collapseRange.isNotEmpty() && item.collapseRange.blockIds.contains(blockId))
            removed = next.remove(item.blockId) || removed;
    }
    if (!removed)
        return false;
    _collapsedIds = std::move(next);
    recompute(OutlineCollapseChangeReason::reveal);
    return true;
}

bool ZorvOutlineController::selectByBlockId(const QString &blockId) {
    if (!_controller)
        return false;
    const DocumentPtr document = _controller->document();
    std::optional<int> index;
    // Looks in the document instead of the items, so a heading without a title can be selected as
    // well.
    for (int i = 0; i < document->blockCount(); ++i) {
        if (document->block(i)->id() == blockId) {
            index = i;
            break;
        }
    }
    if (!index || !outlineHeadingAt(*document, *index))
        return false;
    // The sections around the heading are opened before the caret is placed, so it lands in a
    // visible block. The heading's own section stays collapsed if it was.
    expandToRevealBlockId(blockId);
    _controller->setSelection(DocumentSelection::collapsed(DocumentPosition::text(blockId, *index, 0)));
    _controller->requestFocus();
    return true;
}

} // namespace zorv::richtext
