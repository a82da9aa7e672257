// Frames of the editor view and its build: the values all rows share, the list markers,
// the visible rows of the outline projection, and each row's inputs and render node.
#include "widgets/default_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/row/block_row_view.h"
#include "widgets/row/editor_media_rows.h"
#include "widgets/row/row_chrome.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorvline_shared/error_report.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>

namespace zorv::richtext {

void syncSelectionToolbarPlacement(ZorvRichTextEditor::Private &p);

// ---- frames ----

void ZorvRichTextEditor::Private::scheduleFrame() {
    // Requests made before the next frame are merged: the first starts the timer and the others
    // return here until runFrame clears the flag.
    if (frameScheduled || disposed)
        return;
    frameScheduled = true;
    frameTimer.start();
}

// Asking for a build is enough to get a layout too, because performBuild ends by marking the
// layout as needed.
void ZorvRichTextEditor::Private::markNeedsBuild() {
    needsBuild = true;
    scheduleFrame();
}

void ZorvRichTextEditor::Private::markNeedsLayout() {
    needsLayout = true;
    scheduleFrame();
}

// One frame: build, then layout, then a paint request. Callers that paint by themselves pass
// false. Flag and timer are cleared at the start, so a frame run early replaces the one the timer
// was going to start, and requests raised during this frame can schedule the next.
void ZorvRichTextEditor::Private::runFrame(bool paint) {
    frameScheduled = false;
    frameTimer.stop();
    // Code called from the build or the layout may ask for a frame again; running one inside
    // another would replace the build values while they are in use.
    if (inFrame || disposed)
        return;
    inFrame = true;
    try {
        if (needsBuild)
            performBuild();
        // Tested only after the build, which sets this flag, so new rows are laid out in the same
        // frame.
        if (needsLayout)
            performLayout();
    } catch (...) {
        // Without this reset each later frame would stop at the check above and the view would no
        // longer update.
        inFrame = false;
        throw;
    }
    inFrame = false;
    if (paint && needsPaint && q.isVisible())
        q.viewport()->update();
    // The floating card follows the new layout and scroll position.
    syncSelectionToolbarPlacement(*this);
    schedulePostFrameFlush();
}

// Brings build and layout up to date at once for code that needs current geometry. It neither
// paints nor stops the timer, so a frame already scheduled still comes and handles the painting.
void ZorvRichTextEditor::Private::flushLayout() {
    if (inFrame || disposed || !(needsBuild || needsLayout))
        return;
    inFrame = true;
    try {
        if (needsBuild)
            performBuild();
        if (needsLayout)
            performLayout();
    } catch (...) {
        inFrame = false;
        throw;
    }
    inFrame = false;
    schedulePostFrameFlush();
}

void ZorvRichTextEditor::Private::schedulePostFrameFlush() {
    // At most one flush is queued at a time. While flushFrames is driving, none is queued, since
    // it runs the callbacks itself after each frame.
    if (flushingSynchronously || postFrameFlushScheduled ||
        (measurementCallbacks.empty() && postFrameCallbacks.empty()))
        return;
    postFrameFlushScheduled = true;
    // The queued call runs after the current event has been handled, outside build and layout.
    // With the view as its context object, Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(
        &q, [this] { flushPostFrameCallbacks(); }, Qt::QueuedConnection);
}

void ZorvRichTextEditor::Private::flushPostFrameCallbacks() {
    // Cleared before the callbacks run, so that one of them can have a further flush queued.
    postFrameFlushScheduled = false;
    if (disposed)
        return;
    // In the order they were asked for; the heights of the frame's layout after them.
    std::vector<std::function<void()>> callbacks;
    // The list is taken out before it is walked. A callback may add another one, which would
    // invalidate the loop's iterators; this way it lands in the emptied member and waits for the
    // next flush.
    callbacks.swap(postFrameCallbacks);
    for (const std::function<void()> &callback : callbacks)
        callback();
    runPendingMeasurements();
}

void ZorvRichTextEditor::Private::runPendingMeasurements() {
    // Swapped out for the same reason: a measurement asked for during a measurement waits for the
    // next round.
    std::vector<std::function<void()>> measurements;
    measurements.swap(measurementCallbacks);
    for (const std::function<void()> &callback : measurements)
        callback();
}

// Runs frames and their callbacks without the event loop until nothing is pending. Callbacks can
// cause new frames without end, so maxFrames limits the rounds.
void ZorvRichTextEditor::flushFrames(int maxFrames) {
    // A callback may call this method again. The inner call finds the flag already set and leaves
    // clearing it to the outermost one.
    const bool outer = !d->flushingSynchronously;
    d->flushingSynchronously = true;
    for (int i = 0; i < maxFrames && hasPendingFrameWork(); ++i) {
        d->runFrame(false);
        if (isVisible() && d->needsPaint)
            viewport()->repaint();
        d->flushPostFrameCallbacks();
    }
    if (outer) {
        d->flushingSynchronously = false;
        // Whatever is left goes on with the event loop.
        if (hasPendingFrameWork()) {
            // Two requests, because the timer serves a pending build or layout while waiting
            // callbacks need the queued flush. The latter has an effect only now that
            // flushingSynchronously is false.
            d->scheduleFrame();
            d->schedulePostFrameFlush();
        }
    }
}

bool ZorvRichTextEditor::hasPendingFrameWork() const {
    // A pending paint alone does not count as work, so flushFrames does not go round again just
    // for that.
    return !d->disposed && (d->needsBuild || d->needsLayout || !d->measurementCallbacks.empty() ||
                            !d->postFrameCallbacks.empty());
}

void ZorvRichTextEditor::paintEvent(QPaintEvent *event) {
    // A paint event can arrive before the frame timer fires. Build and layout are caught up first
    // so that the rows painted match the document; no paint request is needed as painting is
    // already under way.
    if (d->needsBuild || d->needsLayout)
        d->runFrame(false);
    QPainter painter(viewport());
    d->paintRows(painter, event->rect());
    d->schedulePostFrameFlush();
}

void ZorvRichTextEditor::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes the geometry but none of the build values, so a layout is enough.
    d->markNeedsLayout();
    syncObjectToolbarAnchors(*d);
}

// ---- the build ----

BlockListRef ZorvRichTextEditor::Private::blockListOf(const DocumentPtr &document) {
    if (const PersistentBlockListPtr &list = document->persistentBlocks())
        return BlockListRef(list);
    // A document without a persistent list has its blocks copied once and kept, so repeated builds
    // of that document hand out the same list and the marker table can be reused.
    if (document != plainDocument) {
        plainDocument = document;
        plainBlocks = std::make_shared<const std::vector<BlockPtr>>(document->plainBlocks().begin(),
                                                                    document->plainBlocks().end());
    }
    return BlockListRef(plainBlocks);
}

OutlineBlockProjection ZorvRichTextEditor::Private::visibleBlockProjectionFor(const DocumentPtr &document) {
    // With a bound outline the collapsed sections are left out; otherwise each block has a row.
    if (outlineBoundToController())
        return settings.outlineController->visibleBlockProjection();
    return OutlineBlockProjection::all(document);
}

// Sets which blocks have rows. A null rowToBlockIndex means that nothing is hidden and row and
// block index are equal. With blocks 2 and 3 of five hidden, the table is 0, 1, 4, so row 2 shows
// block 4.
void ZorvRichTextEditor::Private::updateVisibleRows(const DocumentPtr &document, BuildValues &values) {
    values.visible = values.blocks;
    values.rowToBlockIndex.reset();
    if (!outlineBoundToController())
        return;
    const OutlineBlockProjection &projection = settings.outlineController->visibleBlockProjection();
    if (projection.rowCount() == document->blockCount())
        return;
    std::vector<int> indexes = projection.blockIndexes().toVector();
    // The row list is made anew only when the document or the set of visible indexes has changed;
    // other builds share the cached one.
    if (document != projectionDocument || indexes != projectionIndexes || !projectionRows) {
        auto rows = std::make_shared<std::vector<BlockPtr>>();
        rows->reserve(indexes.size());
        for (int index : indexes)
            rows->push_back(document->block(index));
        projectionDocument = document;
        projectionIndexes = indexes;
        projectionRows = std::move(rows);
        // Moves the vector away, so it has to come after the copy into projectionIndexes, which
        // the next build compares against.
        projectionRowIndexes = std::make_shared<const std::vector<int>>(std::move(indexes));
    }
    values.visible = BlockListRef(projectionRows);
    values.rowToBlockIndex = projectionRowIndexes;
}

// Uses the table of the last finished build. The row must be in range: with a table, at() throws
// for a row beyond it, and without one the row number is returned unchecked.
int ZorvRichTextEditor::Private::blockIndexForRow(int row) const {
    if (build.rowToBlockIndex)
        return build.rowToBlockIndex->at(size_t(row));
    return row;
}

std::shared_ptr<const ListMarkerTable> ZorvRichTextEditor::Private::listMarkersForDocument(
    const BlockListRef &blocks) {
    // Three shortcuts are tried before the whole table is computed: the same list, changes in
    // place that leave the numbering alone, and a splice the old table can follow.
    if (markers && blocks.isSameList(markerBlocks))
        return markers;
    if (markers && blocks.persistent() && !markerBlocks.isNull() && blocks.length() == markerBlocks.length()) {
        // With the length unchanged, only blocks named in the delta can affect numbering, and only
        // by a new type, list type or indent. Typing in item 3 of a list keeps the table;
        // indenting that item does not.
        if (const std::optional<PersistentBlockDelta> delta = blocks.deltaSince(markerBlocks)) {
            bool numberingHolds = true;
            for (int index : delta->changedIndexes) {
                if (index < 0 || index >= blocks.length()) {
                    numberingHolds = false;
                    break;
                }
                const BlockNode &now = *blocks.at(index);
                const BlockNode &before = *markerBlocks.at(index);
                if (now.type() != before.type() || now.attributes().listType != before.attributes().listType ||
                    blockIndentLevel(now) != blockIndentLevel(before)) {
                    numberingHolds = false;
                    break;
                }
            }
            if (numberingHolds) {
                // The table stays but the list it is compared with moves on, so the next delta
                // covers only the changes made since this build.
                markerBlocks = blocks;
                return markers;
            }
        }
    }
    if (markers && blocks.persistent() && markerBlocks.persistent()) {
        if (const std::optional<PersistentBlockChanges> changes =
                blocks.persistent()->changesSince(markerBlocks.persistent().get());
            changes && changes->splice) {
            // The old table may be unable to follow the splice and then gives nothing, in which
            // case the full computation below takes over.
            if (std::optional<ListMarkerTable> followed = markers->followed(*changes, blocks)) {
                markers = std::make_shared<const ListMarkerTable>(*std::move(followed));
                markerBlocks = blocks;
                return markers;
            }
        }
    }
    // Counts full computations only; tables kept or carried along by the shortcuts leave it
    // unchanged.
    ++markerComputations;
    markers = std::make_shared<const ListMarkerTable>(listMarkerTableFor(blocks));
    markerBlocks = blocks;
    return markers;
}

// Collects in a local value what all rows share and moves it into build near the end, so anything
// called on the way still sees the previous build as a whole.
void ZorvRichTextEditor::Private::performBuild() {
    // Cleared first, so that a build requested while this one runs is not lost.
    needsBuild = false;
    syncFocusListener();
    ZorvRichTextController &controller = *settings.controller;
    const DocumentPtr &document = controller.document();
    BuildValues values;
    values.generation = ++buildGeneration;
    values.document = document;
    values.blocks = blockListOf(document);
    updateVisibleRows(document, values);
    // Blocks removed from the document lose their registered geometry. With sections hidden, the
    // blocks inside them lose it too, since they have no row.
    const bool identity = !values.rowToBlockIndex;
    if (identity) {
        registry.retainBlocksWhere([&document](const QString &id) { return document->indexOfBlockId(id).has_value(); });
    } else {
        QSet<QString> visibleIds;
        values.visible.forEach([&visibleIds](int, const BlockPtr &block) { visibleIds.insert(block->id()); });
        registry.retainBlocks(visibleIds);
    }
    values.selection = controller.selection();
    values.composition = controller.compositionState();
    values.editable = !settings.readOnly && controller.canEdit();
    values.showCaret = !settings.readOnly && q.hasFocus() && values.selection && values.selection->isCollapsed();
    for (const QString &id : ZorvRichTextEditor::keepAliveBlockIds(values.selection)) {
        const std::optional<int> index = document->indexOfBlockId(id);
        if (!index)
            continue;
        // Only blocks with a row are kept alive. The binary search relies on the visible indexes
        // being in ascending order.
        if (identity || std::binary_search(values.rowToBlockIndex->begin(), values.rowToBlockIndex->end(), *index))
            values.keepAliveIds.insert(id);
    }
    // A row counts as changed once per controller notification.
    if (controllerNotified)
        values.dirty = controller.lastChangedBlockIds();
    else
        values.dirty = QSet<QString>();
    // Without this, a later build caused by something else, such as a focus change, would count
    // the same blocks as changed again and make their rows anew.
    controllerNotified = false;
    values.markers = listMarkersForDocument(values.blocks);
    values.baseStyle = settings.textStyle;
    if (settings.textColor)
        values.baseStyle.color = argbOf(*settings.textColor);
    if (settings.findController && settings.findController->matchCount() > 0) {
        values.find = settings.findController;
        values.currentMatch = settings.findController->currentMatch();
    }
    hideObjectToolbarOutsideSelection(*this, values.selection);
    // The extent cache receives the changes gathered since the last build, or null if no summary
    // is held. The summary is then set to empty, so that no change is applied twice.
    extentCache.retainBlocks(values.blocks, pendingChanges ? &*pendingChanges : nullptr);
    pendingChanges = DocumentChangeSummary::empty();
    build = std::move(values);
    markNeedsLayout();
}

// Gathers the inputs of one row from the last build. It takes a block index, not a row number, so
// with hidden sections callers go through blockIndexForRow first.
RowSettings ZorvRichTextEditor::Private::rowSettingsFor(int blockIndex) const {
    RowSettings s;
    s.block = build.document->block(blockIndex);
    s.blockIndex = blockIndex;
    s.blockCount = build.document->blockCount();
    if (build.markers)
        s.listMarker = build.markers->at(blockIndex);
    s.quotePosition = quoteGroupPositionFor(build.blocks, blockIndex);
    s.keepAlive = build.keepAliveIds.contains(s.block->id());
    // An unset dirty set means that each block counts as changed, while an empty set means that
    // none does.
    s.dirty = !build.dirty || build.dirty->contains(s.block->id());
    s.buildGeneration = build.generation;
    s.selection = build.selection;
    s.composition = build.composition;
    s.showCaret = build.showCaret;
    s.baseStyle = build.baseStyle;
    s.editable = build.editable;
    s.readOnly = settings.readOnly;
    s.mediaResolver = settings.mediaResolver;
    s.inlineEmbedRenderers = settings.inlineEmbedRenderers;
    s.renderers = settings.blockRenderers;
    s.findMatches = emptyFindMatchList();
    if (build.find)
        if (FindMatchList matches = build.find->matchesInBlock(blockIndex, s.block))
            s.findMatches = std::move(matches);
    if (build.currentMatch && build.currentMatch->blockIndex == blockIndex)
        s.activeFindMatch = build.currentMatch;
    s.renderConfigurationGeneration = renderConfigurationGeneration;
    s.chrome = rowChromeInputsFor(*this, blockIndex, *s.block);
    return s;
}

// Compares the inputs a row was made from with the current ones; false means the row's node must
// be made again. An input added to RowSettings that affects drawing has to be compared here, or
// rows would go on showing its old value.
bool ZorvRichTextEditor::Private::canKeepRowView(const RowSettings &before, const RowSettings &after) {
    // A changed block is re-made once, in the build of the notification that changed it.
    if (after.dirty && after.buildGeneration != before.buildGeneration)
        return false;
    if (before.block != after.block || before.blockIndex != after.blockIndex || before.blockCount != after.blockCount)
        return false;
    // A selection matters only to the rows it touches. Moving the caret from block 2 to block 3
    // remakes those two rows, and moving it within block 3 remakes only that one.
    const bool touchedBefore = selectionTouchesBlockIndex(before.selection, before.blockIndex);
    const bool touchedAfter = selectionTouchesBlockIndex(after.selection, after.blockIndex);
    if (touchedBefore != touchedAfter || (touchedAfter && before.selection != after.selection))
        return false;
    if (before.showCaret != after.showCaret || before.listMarker != after.listMarker ||
        before.quotePosition != after.quotePosition || before.editable != after.editable ||
        !(before.baseStyle == after.baseStyle) || before.mediaResolver != after.mediaResolver ||
        before.readOnly != after.readOnly || before.inlineEmbedRenderers != after.inlineEmbedRenderers ||
        before.findMatches != after.findMatches || before.activeFindMatch != after.activeFindMatch ||
        before.renderConfigurationGeneration != after.renderConfigurationGeneration || !(before.chrome == after.chrome))
        return false;
    // Only whether a composition sits in this row is compared, so beginning or ending one here
    // remakes the row while one in another block does not.
    const auto composingHere = [](const RowSettings &s) {
        return s.composition.has_value() && s.selection && s.selection->extent.blockIndex == s.blockIndex;
    };
    return composingHere(before) == composingHere(after) && before.renderers == after.renderers;
}

BlockRenderContext ZorvRichTextEditor::Private::renderContextFor(const RowSettings &s) const {
    BlockRenderContext context;
    context.block = s.block;
    context.blockIndex = s.blockIndex;
    context.blockCount = s.blockCount;
    context.selection = s.selection;
    context.composition = s.composition;
    // The cast gives renderers a registry they can write to although this method is const.
    context.geometryRegistry = const_cast<BlockGeometryRegistry *>(&registry);
    context.showCaret = s.showCaret;
    context.textStyle = s.baseStyle;
    context.editable = s.editable;
    context.mediaResolver = s.mediaResolver;
    context.onMediaResourceAction = settings.onMediaResourceAction;
    context.inlineEmbedRenderers = s.inlineEmbedRenderers;
    context.listMarker = s.listMarker;
    context.quoteGroupPosition = s.quotePosition;
    ZorvRichTextController *controller = settings.controller;
    // The callbacks outlive this call, so they capture index and controller by value. The fixed
    // index stays right because canKeepRowView rejects a row whose block index has changed.
    const int index = s.blockIndex;
    // Language, callout and to-do changes depend on the view not being read-only. The table
    // actions further down are stricter: editable also requires that the controller allows edits.
    if (!s.readOnly) {
        context.onCodeLanguageChanged = [controller, index](const QString &language) {
            controller->setCodeLanguage(language, index);
        };
        context.onCalloutVariantChanged = [controller, index](const QString &variant) {
            controller->setCalloutVariant(variant, index);
        };
        context.onTodoCheckedChanged = [controller](int blockIndex, bool checked) {
            controller->setTodoChecked(blockIndex, checked);
        };
    }
    context.tableToolbarOverlayController = tableToolbarOverlay.get();
    if (s.editable) {
        auto *self = const_cast<Private *>(this);
        context.onTableToolbarAction = [self](const TableToolbarActionIntent &intent) {
            self->handleTableToolbarAction(intent);
        };
        context.onTableColumnResize = [self](int blockIndex, int columnIndex, double width) {
            self->handleTableColumnResize(blockIndex, columnIndex, width);
        };
    }
    context.onCopyText = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    context.findMatches = s.findMatches;
    context.activeFindMatch = s.activeFindMatch;
    fillMediaRowContext(*this, s, context);
    return context;
}

// Builds the node through the block's registered renderer, or the fallback if there is none. A
// renderer that throws is reported, and like one that returns null it is replaced by the fallback,
// so one bad block does not cost the others their rows. An exception from that second attempt goes
// to the caller.
std::unique_ptr<BlockRenderNode> ZorvRichTextEditor::Private::makeRowNode(const RowSettings &s) {
    const BlockRenderContext context = renderContextFor(s);
    const EditorViewContext view = q.viewContext();
    const BlockRendererPtr fallback = richtext::defaultBlockFallback();
    const BlockRendererPtr renderer = s.renderers ? s.renderers->resolveForBlock(*s.block, fallback) : fallback;
    std::unique_ptr<BlockRenderNode> node;
    try {
        node = renderer->build(view, context);
    } catch (...) {
        ToolkitErrorReport report;
        report.exception = std::current_exception();
        report.library = QStringLiteral("zorv_richtext");
        report.context = QStringLiteral("while building the row of block \"%1\"").arg(s.block->id());
        reportToolkitError(report);
    }
    if (!node)
        node = fallback->build(view, context);
    // The order counts: the row view wraps the block's content and the chrome goes around both.
    node = BlockRowView::wrap(*s.block, std::move(node), view.direction);
    node = wrapRowChrome(*this, s, std::move(node));
    rowCreations.append(s.block->id());
    return node;
}

} // namespace zorv::richtext
