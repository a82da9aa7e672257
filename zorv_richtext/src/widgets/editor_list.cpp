// The virtualised block list: rows within 600 pixels of the viewport plus the keep-alive
// rows are built and laid out; heights go to the extent cache after the frame; the scroll
// offset is corrected so that what the user looks at stays put when rows above it change.
#include "widgets/banded_fill.h"
#include "widgets/default_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/row/editor_media_rows.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorvline_shared/error_report.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>
#include <set>

namespace zorv::richtext {

namespace {

// Start and end padding resolved with the text direction.
QMarginsF listResolvedPadding(const QMarginsF &padding, Qt::LayoutDirection direction) {
    // A left of 8 and a right of 24 come back as 24 and 8 in a right-to-left view, so the stored
    // left always means the start side.
    if (direction == Qt::RightToLeft)
        return {padding.right(), padding.top(), padding.left(), padding.bottom()};
    return padding;
}

} // namespace

double ZorvRichTextEditor::Private::contentWidth() const {
    // The scroll bar's room is always left out: text that reflowed whenever the bar came
    // and went would change the column's height, and so the bar, again.
    const QMarginsF padding = listResolvedPadding(settings.padding, q.layoutDirection());
    const int bar = q.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, q.verticalScrollBar());
    // With the bar shown the viewport is already narrower, and with it hidden the second term
    // takes the bar's room off. Taking the smaller gives the same width in both states: 800 inside
    // the frame with a 15 pixel bar gives 785 either way.
    const double width = std::min<double>(q.viewport()->width(), q.contentsRect().width() - bar);
    return std::max(0.0, width - padding.left() - padding.right());
}

// Works from the extent cache's present total, so a post-frame callback gets a limit that includes
// heights recorded since the last layout, which scroll.maxExtent() does not yet have. With a top
// widget of 100, paddings of 20 and 20, rows of 1000 and a viewport of 600 the limit is 540; a
// column shorter than the viewport gives 0.
double ZorvRichTextEditor::Private::maxScrollExtentNow() const {
    const QMarginsF padding = listResolvedPadding(settings.padding, q.layoutDirection());
    const double total = extentCache.currentLayoutTotalExtent().value_or(0);
    return std::max(0.0, topWidgetExtent + padding.top() + padding.bottom() + total - q.viewport()->height());
}

// Maps content coordinates, where y 0 is the top of the scrolled column, to the screen. The offset
// is read at call time, so a stored result is stale after the next scroll.
QTransform ZorvRichTextEditor::Private::contentToGlobal() const {
    const QPointF origin = q.viewport()->mapToGlobal(QPointF(0, 0));
    return QTransform::fromTranslate(origin.x(), origin.y() - scroll.pixels());
}

void ZorvRichTextEditor::Private::syncScrollBar() {
    QScrollBar *bar = q.verticalScrollBar();
    // setRange and setValue emit their signals synchronously; the flag marks those as coming from
    // here. The range goes first because the bar clamps its value to the range it has, and the
    // maximum is rounded up so that a fractional last pixel can still be reached.
    syncingScrollBar = true;
    bar->setRange(0, int(std::ceil(scroll.maxExtent())));
    bar->setPageStep(std::max(1, q.viewport()->height()));
    bar->setSingleStep(20);
    bar->setValue(int(std::lround(scroll.pixels())));
    syncingScrollBar = false;
}

void ZorvRichTextEditor::Private::layoutTopWidget(double width) {
    if (!topWidget)
        return;
    const int w = int(std::lround(width));
    int h = topWidget->hasHeightForWidth() ? topWidget->heightForWidth(w) : topWidget->sizeHint().height();
    if (h < 0)
        h = topWidget->minimumHeight();
    // std::clamp needs an upper bound no smaller than the lower one, hence the inner maximum.
    h = std::clamp(h, topWidget->minimumHeight(), std::max(topWidget->minimumHeight(), topWidget->maximumHeight()));
    topWidget->setGeometry(0, int(std::lround(-scroll.pixels())), w, std::max(0, h));
    if (lastReportedTopHeight && std::abs(*lastReportedTopHeight - h) <= 0.5)
        return;
    // Remembered before the callback runs, so another layout with the same height does not queue
    // it twice. The report itself waits because it changes topWidgetExtent, which the running
    // layout pass is still using.
    lastReportedTopHeight = h;
    measurementCallbacks.push_back([this, h] {
        if (topWidget)
            handleTopWidgetExtentChanged(h);
    });
}

// Needs row.settings to be the ones the node was registered under, since the registry entry is
// found by their block id. The entry stays in the rows map; the caller erases it.
void ZorvRichTextEditor::Private::dropRow(EditorRow &row) {
    if (row.node) {
        registry.unregisterBlockRow(row.settings.block->id(), row.node->box());
        row.node->unmount();
        row.node.reset();
    }
}

void ZorvRichTextEditor::Private::performLayout() {
    // Cleared at the start, so that a request made while the pass runs is kept; the check after
    // the immediate measurements relies on this.
    needsLayout = false;
    if (!build.document)
        return;
    const QSizeF viewportSize(q.viewport()->size());
    handleViewportConstraintsChanged(viewportSize);
    const QMarginsF padding = listResolvedPadding(settings.padding, q.layoutDirection());
    layoutTopWidget(viewportSize.width());
    // topWidgetExtent is the last height handled, not the one layoutTopWidget has just measured,
    // so a new top widget height moves the rows in a later pass.
    listContentTop = topWidgetExtent + padding.top();
    listBottomPadding = padding.bottom();
    const double width = contentWidth();
    extentCache.updateContentWidth(width);
    const BlockLayoutIndex &index = extentCache.layoutFor(build.visible);
    const double viewportHeight = viewportSize.height();
    const double maxExtent =
        std::max(0.0, topWidgetExtent + padding.top() + padding.bottom() + index.totalExtent() - viewportHeight);
    scroll.applyDimensions(viewportHeight, maxExtent);
    const double offset = std::clamp(scroll.pixels(), 0.0, maxExtent);
    if (offset != scroll.pixels()) {
        // The content shrank under the offset: corrected without a notification.
        const auto listener = std::move(scroll.onChanged);
        scroll.jumpTo(offset);
        scroll.onChanged = listener;
    }

    // The set merges rows that are both near the viewport and kept alive, and yields them in
    // ascending order.
    std::set<int> wanted;
    if (index.length() > 0) {
        // The index counts from the first row, so the content top is subtracted. With an offset of
        // 1000, a content top of 120, a viewport of 800 and a cache extent of 600 the range asked
        // for is 280 to 2280.
        const BlockVisibleRange range = index.visibleRange(std::max(0.0, offset - listContentTop - buildCacheExtent),
                                                           offset - listContentTop + viewportHeight + buildCacheExtent);
        for (int r = range.start; r < range.end; ++r)
            wanted.insert(r);
        for (const QString &id : build.keepAliveIds)
            if (const std::optional<int> row = extentCache.rowOf(id))
                wanted.insert(*row);
    }

    struct ImmediateMeasurement {
        QString id;
        MeasureToken token;
        double height = 0;
    };
    std::vector<ImmediateMeasurement> immediate;
    std::set<QString> keep;
    for (int r : wanted) {
        const int blockIndex = blockIndexForRow(r);
        RowSettings settingsForRow = rowSettingsFor(blockIndex);
        const QString id = settingsForRow.block->id();
        keep.insert(id);
        // Rows are keyed by block id, not by row number, so a block that moves in the document
        // finds its node again. An unknown id gets an empty entry here.
        EditorRow &row = rows[id];
        const bool reuse = row.node && canKeepRowView(row.settings, settingsForRow);
        if (!reuse) {
            std::unique_ptr<BlockRenderNode> node = makeRowNode(settingsForRow);
            EditorRow *rowPtr = &row;
            // The closure reads the row's top when called, so moving a row needs no new transform.
            // It holds a pointer to the map entry, which therefore must keep its address for as
            // long as the node is mounted.
            node->box()->setRootTransform([this, rowPtr]() -> std::optional<QTransform> {
                if (disposed)
                    return std::nullopt;
                const QMarginsF pad = listResolvedPadding(settings.padding, q.layoutDirection());
                return QTransform::fromTranslate(pad.left(), rowPtr->top) * contentToGlobal();
            });
            // The new node is mounted while the old one still is, because mount is handed the old
            // node. The old one is then unregistered under the old settings, which is why
            // row.settings is replaced only further down.
            node->mount(*this, row.node.get());
            if (row.node) {
                registry.unregisterBlockRow(row.settings.block->id(), row.node->box());
                row.node->unmount();
            }
            row.node = std::move(node);
            row.laidOutWidth = -1;
            registry.registerBlockRow(BlockRowGeometryEntry{id, blockIndex, row.node->box()});
        } else if (row.settings.blockIndex != blockIndex) {
            // A kept node whose block changed its index, for example from 4 to 5 after an
            // insertion above, only needs its registry entry renewed.
            registry.registerBlockRow(BlockRowGeometryEntry{id, blockIndex, row.node->box()});
        }
        row.settings = std::move(settingsForRow);
        row.row = r;
        const double top = listContentTop + index.topFor(r);
        if (!reuse || top != row.top)
            needsPaint = true;
        row.top = top;
        // A reused row at the same width keeps its height without a layout. A change inside a row
        // therefore takes effect only if canKeepRowView refuses the row or laidOutWidth is reset.
        if (!reuse || row.laidOutWidth != width) {
            try {
                row.height = row.node->layout(width);
            } catch (...) {
                ToolkitErrorReport report;
                report.exception = std::current_exception();
                report.library = QStringLiteral("zorv_richtext");
                report.context = QStringLiteral("while laying out the row of block \"%1\"").arg(id);
                reportToolkitError(report);
                // A row that throws is replaced by the fallback, so the other rows still get their
                // layout. The fallback then stays for as long as canKeepRowView accepts the row's
                // settings.
                std::unique_ptr<BlockRenderNode> fallback =
                    richtext::defaultBlockFallback()->build(q.viewContext(), renderContextFor(row.settings));
                EditorRow *rowPtr = &row;
                fallback->box()->setRootTransform([this, rowPtr]() -> std::optional<QTransform> {
                    if (disposed)
                        return std::nullopt;
                    const QMarginsF pad = listResolvedPadding(settings.padding, q.layoutDirection());
                    return QTransform::fromTranslate(pad.left(), rowPtr->top) * contentToGlobal();
                });
                fallback->mount(*this, nullptr);
                registry.unregisterBlockRow(id, row.node->box());
                row.node->unmount();
                row.node = std::move(fallback);
                registry.registerBlockRow(BlockRowGeometryEntry{id, blockIndex, row.node->box()});
                row.height = row.node->layout(width);
            }
            row.laidOutWidth = width;
            needsPaint = true;
        }
        // Report the height after the frame when it moved by more than half a pixel.
        const MeasureToken token = extentCache.tokenFor(id);
        // A height reported under another id or token does not count for this one, so the row
        // reports again even if its height is the same.
        if (row.measuredId != id || !(row.measuredToken == token))
            row.lastReportedHeight.reset();
        row.measuredId = id;
        row.measuredToken = token;
        // The comparison is with the last reported height, not the last measured one, so small
        // changes add up: after a report of 40, 40.4 is kept back and 40.6 is reported.
        if (!row.lastReportedHeight || std::abs(*row.lastReportedHeight - row.height) > 0.5) {
            row.lastReportedHeight = row.height;
            const double height = row.height;
            if (immediateRowMeasurements.count(id)) {
                immediate.push_back({id, token, height});
                continue;
            }
            // The row may be dropped before the callback runs, so the id is looked up again; id,
            // token and height are held by value.
            measurementCallbacks.push_back([this, id, token, height] {
                if (rows.count(id))
                    handleExtentChanged(id, token, height);
            });
        }
    }
    // Whatever this pass did not want is dropped, with its node unregistered and unmounted before
    // the entry goes.
    for (auto it = rows.begin(); it != rows.end();) {
        if (keep.count(it->first) && it->second.node) {
            ++it;
            continue;
        }
        dropRow(it->second);
        it = rows.erase(it);
        needsPaint = true;
    }
    // Emptied before the nested pass below, which would otherwise collect the same rows again and
    // keep recursing.
    immediateRowMeasurements.clear();
    if (!immediate.empty()) {
        // A row that asked for a layout moves the rows after it in this same frame.
        for (const ImmediateMeasurement &m : immediate)
            handleExtentChanged(m.id, m.token, m.height);
        if (needsLayout) {
            // The nested pass works from the recorded heights and does the scroll bar and repaint
            // steps itself, hence the return.
            performLayout();
            return;
        }
    }
    syncScrollBar();
    if (scroll.pixels() != paintedOffset)
        needsPaint = true;
    if (needsPaint)
        q.viewport()->update();
}

void ZorvRichTextEditor::Private::paintRows(QPainter &painter, const QRect &clip) {
    needsPaint = false;
    // performLayout compares this with the current offset to see whether a repaint is due.
    paintedOffset = scroll.pixels();
    const QColor ground = editorGroundColor(settings);
    if (ground.alpha() > 0)
        fillInBands(painter, QRectF(clip), ground);
    const QMarginsF padding = listResolvedPadding(settings.padding, q.layoutDirection());
    const double width = contentWidth();
    const double pixels = scroll.pixels();
    for (const auto &[id, row] : rows) {
        if (!row.node)
            continue;
        const QRectF rect(padding.left(), row.top - pixels, width, row.height);
        if (!rect.intersects(QRectF(clip).adjusted(-2, -2, 2, 2)))
            continue;
        painter.save();
        painter.translate(rect.topLeft());
        try {
            // The painter's origin is the row's top left corner, so the clip is moved into the
            // same coordinates. The save and restore around it also undo whatever a throwing row
            // left set on the painter.
            row.node->paint(painter, QRectF(clip).translated(-rect.topLeft()));
        } catch (...) {
            ToolkitErrorReport report;
            report.exception = std::current_exception();
            report.library = QStringLiteral("zorv_richtext");
            report.context = QStringLiteral("while painting the row of block \"%1\"").arg(id);
            reportToolkitError(report);
        }
        painter.restore();
    }
}

// ---- measurements and corrections ----

void ZorvRichTextEditor::Private::handleExtentChanged(const QString &blockId, const MeasureToken &token,
                                                     double height) {
    const bool cooldown = isInUserScrollCooldown();
    const bool attached = scroll.hasPixels();
    const bool dragging = userDragging;
    bool anchored = false;
    // The anchor must be captured before the record call, while the cache still has the old
    // positions. Further measurements reuse it until the queued correction clears it.
    if (cooldown && !dragging && attached) {
        if (!userScrollAnchor)
            userScrollAnchor = extentCache.captureViewportAnchor(scroll.pixels() - listContentTop);
        anchored = userScrollAnchor.has_value();
    }
    const std::optional<ExtentRecordResult> result = extentCache.record(blockId, token, height);
    if (!result || disposed)
        return;
    if (anchored && userScrollAnchor) {
        const std::optional<double> delta = extentCache.updateViewportAnchor(*userScrollAnchor);
        if (delta && std::abs(*delta) > 0.01)
            scheduleUserScrollViewportAnchorCorrection(*delta);
    }
    markNeedsLayout();
    // During the cooldown the offset is left to the viewport anchor, and the caret is not pulled
    // into view against the user's scrolling.
    if (!cooldown) {
        preserveScrollAnchor(*result);
        scrollCaretIntoViewIfNeeded();
    }
}

void ZorvRichTextEditor::Private::preserveScrollAnchor(const ExtentRecordResult &result) {
    if (!result.previousTop || std::abs(result.extentDelta) <= 0.5 || !scroll.hasPixels())
        return;
    // Only a row that started above the offset pushes what is on view. With an offset of 500 and a
    // content top of 100, a row at 300 that grows by 24 adds 24, while a row at 450 adds nothing.
    if (scroll.pixels() <= *result.previousTop + listContentTop)
        return;
    pendingAnchorCorrection += result.extentDelta;
    if (anchorCorrectionScheduled)
        return;
    anchorCorrectionScheduled = true;
    addPostFrameCallback([this] {
        anchorCorrectionScheduled = false;
        const double amount = pendingAnchorCorrection;
        // Cleared before the checks, so a correction that is given up does not leak into the next
        // one.
        pendingAnchorCorrection = 0;
        if (disposed || std::abs(amount) <= 0.5 || !scroll.hasPixels() || isInUserScrollCooldown())
            return;
        const double target = std::clamp(scroll.pixels() + amount, 0.0, maxScrollExtentNow());
        // Straight to the position, not through the editor's jump: it counts as scrolling.
        if (std::abs(target - scroll.pixels()) > 0.5)
            scroll.jumpTo(target);
    });
}

void ZorvRichTextEditor::Private::scheduleUserScrollViewportAnchorCorrection(double delta) {
    pendingUserAnchorCorrection += delta;
    if (userAnchorCorrectionScheduled)
        return;
    userAnchorCorrectionScheduled = true;
    // Queued on the event loop, so several measurements handled in one go end in a single jump.
    // Using the view as context drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(
        &q,
        [this] {
            userAnchorCorrectionScheduled = false;
            const std::optional<ExtentViewportAnchor> anchor = userScrollAnchor;
            const double amount = pendingUserAnchorCorrection;
            userScrollAnchor.reset();
            pendingUserAnchorCorrection = 0;
            if (disposed || !anchor || std::abs(amount) <= 0.5 || !scroll.hasPixels() || userDragging)
                return;
            // Two limits are compared: one from the present viewport and top widget, one from the
            // values of the last layout. The smaller wins, so the jump does not pass the end under
            // either.
            double maxTarget = maxScrollExtentNow();
            if (const std::optional<double> total = extentCache.currentLayoutTotalExtent())
                maxTarget = std::min(maxTarget, std::max(0.0, listContentTop + listBottomPadding + *total -
                                                                  scroll.viewportDimension()));
            const double target = std::clamp(scroll.pixels() + amount, 0.0, std::max(0.0, maxTarget));
            if (std::abs(target - scroll.pixels()) > 0.5)
                jumpToScrollOffset(target);
        },
        Qt::QueuedConnection);
}

void ZorvRichTextEditor::Private::handleTopWidgetExtentChanged(double height) {
    const double h = std::max(0.0, height);
    if (std::abs(h - topWidgetExtent) <= 0.5)
        return;
    // Decided against the content top of the last layout. If the top widget is wholly scrolled
    // past, growth from 80 to 120 at an offset of 300 leads to 340; nearer the top the offset
    // stays and the rows move.
    const bool needsCorrection = scroll.hasPixels() && scroll.pixels() > listContentTop + 0.5;
    const double old = topWidgetExtent;
    topWidgetExtent = h;
    markNeedsLayout();
    if (needsCorrection)
        scheduleTopWidgetAnchorCorrection(h - old);
}

void ZorvRichTextEditor::Private::scheduleTopWidgetAnchorCorrection(double delta) {
    pendingTopCorrection += delta;
    if (topCorrectionScheduled)
        return;
    topCorrectionScheduled = true;
    addPostFrameCallback([this] {
        topCorrectionScheduled = false;
        const double amount = pendingTopCorrection;
        pendingTopCorrection = 0;
        // Only a drag holds this correction back; unlike the one for rows above the offset, it
        // also runs during the scroll cooldown.
        if (disposed || std::abs(amount) <= 0.5 || !scroll.hasPixels() || userDragging)
            return;
        const double target = std::clamp(scroll.pixels() + amount, 0.0, maxScrollExtentNow());
        if (std::abs(target - scroll.pixels()) > 0.5)
            jumpToScrollOffset(target);
    });
}

void ZorvRichTextEditor::Private::handleScroll() {
    // An anchor describes the view at one offset, so a scroll makes it stale. While a correction
    // is queued it is kept, because the queued call does nothing without it.
    if (!userAnchorCorrectionScheduled) {
        userScrollAnchor.reset();
        pendingUserAnchorCorrection = 0;
    }
    // Any offset change that did not come through the editor's jump is the user's scrolling.
    if (programmaticScrollDepth == 0)
        markUserScrollInteraction();
    syncScrollBar();
    // Rows exist only around the offset, so each change of it needs a pass to build those coming
    // near and drop those left behind.
    markNeedsLayout();
    syncObjectToolbarAnchors(*this);
    syncMobileSelectionHandles();
}

} // namespace zorv::richtext
