/*
 * Lays out, paints and handles the pointer for a table block, giving a text surface only to cells
 * near the viewport or at an end of the selection. layout() resolves the grid metrics, then places
 * cells and column handles; paint() makes the cells that scrolled in and starts idle turns, which
 * prepare cells ahead of the scroll and release far ones. Dragging a handle lays the table out
 * with live metrics, computed from a copy of its model, and reports the width on release. When a
 * row is rebuilt, mount() takes surfaces, scroll state, toolbar anchor and a running drag from the
 * previous node, so it has to run before that node's unmount(). After a frame the node tells the
 * toolbar's overlay controller where the table is and shows or hides the toolbar.
 */
#include "widgets/table/table_block_render_node.h"

#include "widgets/banded_fill.h"
#include "widgets/default_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/inline_text_layout.h"
#include "widgets/table/table_cell_selection.h"
#include "widgets/table/table_floating_toolbar.h"
#include "widgets/table/table_floating_toolbar_overlay_controller.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QAbstractScrollArea>
#include <QDeadlineTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <set>
#include <cmath>
#include <typeinfo>

namespace zorv::richtext {

namespace {

constexpr double kTableRadius = 8;
// The area that takes the pointer, centred on the column edge: 6 to either side. The line painted
// in it is only 2 wide.
constexpr double kHandleWidth = 12;
// Cells this far beyond the visible part get their surface ahead of scrolling.
constexpr double kRealizeMargin = 120;
// What one idle turn may spend making or releasing cells before it yields to the event loop.
constexpr int kIdleTurnBudgetMs = 3;

// Only the first text block of a cell is shown with its inline formatting; a cell without one
// falls back to its plain text.
InlineList tableCellInlineContent(const TableCellNode &cell) {
    for (const BlockPtr &block : cell.blocks())
        if (const auto *text = block->as<TextBlockNode>())
            return text->content();
    return plainTextInlineContent(cell.plainText());
}

// Empty for a position outside this table and for one whose path names no row or no column.
std::optional<std::pair<int, int>> cellOfPosition(const DocumentPosition &position, const QString &blockId,
                                                  int blockIndex) {
    if (!isTableCellPositionInBlock(position, blockId, blockIndex))
        return std::nullopt;
    const std::optional<int> row = position.path.tableRowIndex();
    const std::optional<int> column = position.path.tableColumnIndex();
    if (!row || !column)
        return std::nullopt;
    return std::make_pair(*row, *column);
}

// Row first, then column: from (1, 2) on, (1, 3) and (2, 0) count, (1, 1) does not.
bool readingOrderAtOrAfter(int row, int column, int fromRow, int fromColumn) {
    return row > fromRow || (row == fromRow && column >= fromColumn);
}

} // namespace

// The header's colour is set before the contrast check, so that the check judges the colour the
// text would really get.
TextStyleSpec effectiveTableCellTextStyle(const TableCellNode &cell, const TextStyleSpec &style,
                                          const EditorTheme &theme) {
    TextStyleSpec out = style;
    if (cell.isHeader()) {
        out.fontWeight = 700;
        out.color = argbOf(theme.onSurfaceVariant.value_or(theme.onSurface));
    }
    // A cell's own fill is one colour in both themes: text that would vanish on it (light text
    // on the light highlight in a dark theme) takes the stock text colour of the other theme.
    if (const std::optional<qint64> &fill = cell.backgroundColor()) {
        // The stored 64-bit value is cut to its low 32 bits and read as ARGB, alpha included.
        const QColor background = QColor::fromRgba(QRgb(quint32(*fill)));
        const QColor text = out.color ? QColor::fromRgba(QRgb(quint32(*out.color))) : theme.onSurface;
        // A fill of half opacity or less is left alone, since the theme's background shows through
        // it. Example: a fill of lightness 0.9 under text of 0.85 differs by 0.05, less than 0.4,
        // so the text takes the light theme's colour; under text of 0.1 nothing changes.
        if (background.alpha() > 128 && std::abs(background.lightnessF() - text.lightnessF()) < 0.4)
            out.color = argbOf(background.lightnessF() > 0.5 ? EditorTheme::light().onSurface
                                                             : EditorTheme::dark().onSurface);
    }
    return out;
}

// The cell's own alignment wins over its column's. An unknown name, or none at all, matches no
// comparison below and gives leading alignment.
Qt::Alignment tableCellTextAlignment(const TableModel &table, const TableCellNode &cell, int column) {
    std::optional<QString> name = cell.alignment();
    if (!name) {
        const auto it = table.columnAlignments.find(column);
        if (it != table.columnAlignments.end())
            name = it->second;
    }
    if (name == u"center")
        return Qt::AlignHCenter;
    if (name == u"right")
        return Qt::AlignRight;
    if (name == u"justify")
        return Qt::AlignJustify;
    return Qt::AlignLeading;
}

// The tests run from the most specific to the least: painted text, then a range of cells, which
// decides alone, then a selection that reaches beyond the table. A collapsed selection selects
// nothing unless the caller says that text is painted.
bool isTableCellSemanticallySelected(const std::optional<DocumentSelection> &selection, const QString &blockId,
                                     int blockIndex, int row, int column, bool paintsTextSelection) {
    if (paintsTextSelection)
        return true;
    if (!selection || selection->isCollapsed())
        return false;
    if (const std::optional<TableCellRange> range = TableCellRange::fromSelection(*selection))
        return range->blockId == blockId && range->blockIndex == blockIndex && row >= range->startRow &&
               row <= range->endRow && column >= range->startColumn && column <= range->endColumn;
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    // The table lies strictly between the ends of the selection, so all its cells are covered.
    if (start.blockIndex < blockIndex && blockIndex < end.blockIndex)
        return true;
    // The selection starts in this table and ends in a later block. From a start at (1, 1) the
    // cells (1, 2) and (2, 0) are selected, (0, 2) is not.
    if (const auto from = cellOfPosition(start, blockId, blockIndex); from && end.blockIndex > blockIndex)
        return readingOrderAtOrAfter(row, column, from->first, from->second);
    // The arguments are swapped on purpose: the question is whether the end cell comes at or after
    // this one.
    if (const auto to = cellOfPosition(end, blockId, blockIndex); to && start.blockIndex < blockIndex)
        return readingOrderAtOrAfter(to->first, to->second, row, column);
    return false;
}

// ---- node state ----

struct TableBlockRenderNode::Cell {
    int index = 0; // in the metrics' cells
    std::shared_ptr<RenderBox> box;
    // Has to be unmounted before it is destroyed; dropCell() and releaseInherited() do so.
    std::unique_ptr<TextSelectionSurface> surface;
    // Both flags are computed in realizeCell() from the selection in the context; paint() reads
    // this one without working it out again.
    bool highlighted = false;
    bool paintsSelection = false;
};

// The idle turns: after a frame, the cells ahead of the scroll get their surfaces and, with
// many made, the far ones go, a few milliseconds a turn, until nothing is left to do. The
// timer goes with the node, and stops when the node is unmounted or hands its cells on.
struct TableBlockRenderNode::Idle {
    QTimer timer;
    // Empty until the first paint, and idleTurn() does nothing without it.
    std::optional<QRectF> lastClip;
    int direction = 1; // 1 scrolling down, -1 up
};

struct TableBlockRenderNode::Handle {
    TableColumnResizeSegment segment;
    std::shared_ptr<RenderBox> box; // a selection-exclusion area while shown
};

struct TableBlockRenderNode::Drag {
    int column = 0;
    // The pointer that pressed the handle; moves and releases of other pointers are refused.
    int pointer = 0;
    // The x of the last event in the row's coordinates; the drag is fed with differences, not
    // positions.
    double lastX = 0;
    std::unique_ptr<TableColumnResizeDrag> drag;
    bool ended = false; // the stored width is on its way: keep showing it
};

// Lives as long as the table's row shows the table, across rebuilds of its node.
struct TableBlockRenderNode::AnchorState {
    // Identifies the table to the overlay controller. It is carried over to the next node, so a
    // rebuild keeps the same owner.
    ObjectBlockToolbarOwner owner = makeObjectBlockToolbarOwner();
    // The node now mounted for the row, or null. unmount() clears it, and the deferred callbacks
    // check it before use.
    const TableBlockRenderNode *node = nullptr;
    // Folds the requests of layout, paint and scrolling into one callback per frame.
    bool syncScheduled = false;
    // Every scroll of the view moves the table without laying it out or, once it is out of
    // sight, painting it.
    QMetaObject::Connection scrollListener;
    // Disconnecting a connection that was never made does nothing, so a node that was never
    // mounted needs no check here.
    ~AnchorState() { QObject::disconnect(scrollListener); }
};

TableBlockRenderNode::TableBlockRenderNode(const EditorViewContext &view, const BlockRenderContext &context)
    : _theme(view.themeOrDefault()), _tokens(view.tokensOrDefault()), _view(view),
      _block(blockCast<TableBlockNode>(context.block)), _context(context) {
    // The cast gives null for a block that is no table; the rest of the class uses _block without
    // checking.
    if (!_block)
        throw std::bad_cast();
    // _view is the node's own copy. It is pointed at the node's theme and tokens, so that the
    // surfaces made from it rely on members that live as long as the node.
    _view.theme = &_theme;
    _view.tokens = &_tokens;
    // Each cell's surface keeps its own text layout across rebuilds of the row: an edit
    // drops the block's entries of the shared cache, and would lay out every cell again.
    _view.layoutCache = nullptr;
    _style = context.textStyle;
    // 15 beside the theme's body of 14, and as much larger as the theme's body is.
    _style.fontSize = 15 * _theme.bodyMedium.fontSize.value_or(14) / 14;
    _padding = _tokens.tableCellPadding();
    _borderColor = tableBorderColor(_theme);
    _indent = indentStartFor(*_block);
    // A fresh anchor for a table shown for the first time; mount() replaces it when there is a
    // previous table node.
    _anchor = std::make_shared<AnchorState>();
    _idle = std::make_unique<Idle>();
    // With an interval of 0 the timer fires once the event loop has dealt with what is pending,
    // and a single shot leaves it to idleTurn() to ask for another turn.
    _idle->timer.setSingleShot(true);
    _idle->timer.setInterval(0);
    QObject::connect(&_idle->timer, &QTimer::timeout, [this] { idleTurn(); });
}

// The qualified call names the function that runs in a destructor anyway, where a derived override
// is out of reach. A node already unmounted returns from it at once.
TableBlockRenderNode::~TableBlockRenderNode() { TableBlockRenderNode::unmount(); }

void TableBlockRenderNode::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    _mounted = true;
    // A previous node of another kind gives null here, and the node starts with nothing inherited.
    if (auto *before = dynamic_cast<TableBlockRenderNode *>(previous)) {
        // The anchor, the cells' surfaces, the scroll seen last and a drag in progress carry on.
        before->_idle->timer.stop();
        _idle->lastClip = before->_idle->lastClip;
        _idle->direction = before->_idle->direction;
        // The previous node is left without an anchor. Its later unmount() then neither clears the
        // anchor's node nor unregisters the toolbar, which now belong to this node.
        if (before->_anchor) {
            _anchor = std::move(before->_anchor);
            before->_anchor.reset();
        }
        // Surfaces wait in _inherited until realizeCell() takes them by row and column; layout()
        // releases those that are not wanted.
        for (auto &[key, cell] : before->_cells)
            _inherited.emplace(key, std::move(cell));
        // Emptied so that the previous node's unmount() finds no moved-from cells to drop.
        before->_cells.clear();
        // Cells which the previous node had itself inherited but not yet placed, as when it is
        // replaced before its first layout.
        for (auto &[key, cell] : before->_inherited)
            _inherited.emplace(key, std::move(cell));
        before->_inherited.clear();
        // An ended drag is not carried on: the new node is to show the width stored in its table,
        // not the live one.
        if (before->_drag && !before->_drag->ended)
            _drag = std::move(before->_drag);
    }
    // From here on, a sync that the previous node asked for is carried out by this node.
    _anchor->node = this;
    // An inherited anchor brings its connection along; connecting a second time would call the
    // handler twice per scroll.
    if (!_anchor->scrollListener)
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(_view.view)) {
            // Weak, because the anchor's destructor is what disconnects the handler: a strong
            // reference held by the handler would keep the anchor alive for as long as the scroll
            // bar.
            const std::weak_ptr<AnchorState> weak = _anchor;
            _anchor->scrollListener =
                QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area->verticalScrollBar(), [weak] {
                    if (const std::shared_ptr<AnchorState> anchor = weak.lock(); anchor && anchor->node)
                        anchor->node->scheduleAnchorSync();
                });
        }
}

// Runs from the destructor as well, so the second call has to do nothing. Cells and handles are
// let go before the base class unmounts, while the host is still set.
void TableBlockRenderNode::unmount() {
    if (!_mounted)
        return;
    _mounted = false;
    _idle->timer.stop();
    clearHandles();
    // The iterator moves on before dropCell() erases the entry it pointed to.
    for (auto it = _cells.begin(); it != _cells.end();)
        dropCell(it++);
    _cells.clear();
    releaseInherited();
    // A node that handed its anchor to a successor has none here, and the toolbar stays registered
    // for the successor.
    if (_anchor) {
        _anchor->node = nullptr;
        QObject::disconnect(_anchor->scrollListener);
        if (_context.tableToolbarOverlayController)
            _context.tableToolbarOverlayController->unregisterAnchor(_anchor->owner);
    }
    BlockRenderNode::unmount();
}

// During a column drag the live metrics win over the stored ones, for layout, painting and the
// toolbar's anchor alike.
TableGridMetricsPtr TableBlockRenderNode::metrics() const { return _liveMetrics ? _liveMetrics : _metrics; }

// The pointer is kept valid by the member it came from, so it must not be held across a layout()
// or recomputeLive().
const TableGridMetrics *TableBlockRenderNode::shown() const {
    const TableGridMetricsPtr m = metrics();
    return m.get();
}

// The part of the grid that fits the row, not its full width: a grid of 900 in a row of 700 with
// an indent of 24 gives 676. Before the first layout the rectangle is empty.
QRectF TableBlockRenderNode::tableRect() const {
    const TableGridMetrics *m = shown();
    if (!m)
        return QRectF(_origin, QSizeF(0, 0));
    return QRectF(_origin, QSizeF(std::min(m->width, std::max(0.0, _width - _indent)), m->height));
}

// ---- layout ----

double TableBlockRenderNode::layout(double width) {
    _width = width;
    const TableModel &table = _block->table();
    const int rows = table.rows.size();
    const int columns = table.columnCount();
    // An empty table takes no height. The sync is still scheduled, because syncAnchor()
    // unregisters the anchor when there are no metrics.
    if (rows < 1 || columns < 1) {
        _metrics.reset();
        _liveMetrics.reset();
        clearHandles();
        box()->setSize(QSizeF(width, 0));
        scheduleAnchorSync();
        return 0;
    }
    const double available = std::max(0.0, width - _indent);
    _metrics = TableGridMetricsCache::shared().resolve(_block, _padding, _view.direction, _style,
                                                       tableMaxWidth(available, columns));
    // Has to come before shown() is read below: a new row width changes the live metrics too, and
    // shown() prefers them.
    if (_drag)
        recomputeLive();
    const TableGridMetrics &m = *shown();
    const double visibleWidth = std::min(m.width, available);
    // Right to left, the table sits against the far side less the indent: a row of 700, an indent
    // of 24 and a visible width of 400 give a left edge of 276.
    _origin = QPointF(_view.direction == Qt::RightToLeft ? std::max(0.0, width - _indent - visibleWidth) : _indent, 0);
    // The largest row span tells realizeBand() how many rows to step back for cells that reach
    // down into the band.
    _maxRowSpan = 1;
    for (const TableGridCell &cell : m.cells)
        _maxRowSpan = std::max(_maxRowSpan, cell.rowSpan);

    const std::optional<DocumentSelection> &selection = _context.selection;
    const QString &blockId = _block->id();
    const int blockIndex = _context.blockIndex;
    _selectionRect.reset();
    if (selection)
        _selectionRect = selectionRectForTableCells(selection, blockId, blockIndex, m,
                                                    [&](const DocumentPosition &position) {
                                                        return caretRectForTableSelectionEndpoint(
                                                            m, table, position, _padding, _view.direction, _style);
                                                    });
    // An active range is what makes the column handles and the toolbar appear.
    _activeRange = activeTableRange(selection, *_block, blockIndex);
    box()->setSize(QSizeF(width, m.height));

    // Cells are placed again; their surfaces carry on.
    for (auto &[key, cell] : _cells)
        _inherited.emplace(key, std::move(cell));
    // The old indices belong to the old metrics; realizeCell() sets new ones as it takes the cells
    // back.
    _cells.clear();
    // Without a scroll area or a geometry there is no band to go by, and the first 1000 units of
    // the table stand in for it.
    const std::optional<std::pair<double, double>> band = visibleBand();
    if (band)
        realizeBand(band->first - kRealizeMargin, band->second + kRealizeMargin);
    else
        realizeBand(0, 1000);
    // The cells at both ends of the selection get a surface however far away they are, since their
    // text holds the caret and the selection's ends. releaseFarCells() spares the same cells.
    for (const std::optional<DocumentPosition> &position :
         {selection ? std::optional<DocumentPosition>(selection->base) : std::nullopt,
          selection ? std::optional<DocumentPosition>(selection->extent) : std::nullopt}) {
        if (!position)
            continue;
        if (const auto at = cellOfPosition(*position, blockId, blockIndex))
            if (const TableGridCell *cell = m.cellAnchoredAt(at->first, at->second))
                realizeCell(*cell);
    }
    // Only after all wanted cells are realized: earlier, it would throw away surfaces about to be
    // used again. What is left lies outside the band or is gone from the table.
    releaseInherited();
    layoutHandles();
    scheduleAnchorSync();
    return m.height;
}

// The viewport's top and bottom in the row's own coordinates. If the row starts 300 above the top
// of a viewport 800 high, the band is 300 to 1100.
std::optional<std::pair<double, double>> TableBlockRenderNode::visibleBand() const {
    const auto *area = qobject_cast<const QAbstractScrollArea *>(_view.view);
    const std::optional<RenderBoxGeometry> geometry = box()->renderBox();
    if (!area || !geometry)
        return std::nullopt;
    const QWidget *viewport = area->viewport();
    const QPointF top = viewport->mapToGlobal(QPointF(0, 0));
    const QPointF localTop = geometry->globalToLocal(top);
    return std::make_pair(localTop.y(), localTop.y() + viewport->height());
}

// Makes the missing cells that touch the band. The result is false only when the deadline passed
// with a cell still to make; without a deadline all of them are made.
bool TableBlockRenderNode::realizeBand(double top, double bottom, const QDeadlineTimer *deadline) const {
    const TableGridMetrics *m = shown();
    if (!m || m->cells.empty() || bottom <= top)
        return true;
    // The grid's cells are measured from the table's top, the band from the row's.
    const double tableTop = top - _origin.y();
    const double tableBottom = bottom - _origin.y();
    // Cells are in row-major order: find the first row that may reach the band.
    const auto firstReaching =
        std::lower_bound(m->cells.begin(), m->cells.end(), tableTop, [m](const TableGridCell &cell, double y) {
            return cell.top + m->rowHeights[size_t(cell.row)] <= y;
        });
    // When no row reaches down to the band, the search starts past the last row, and the step back
    // below still finds spanning cells.
    int startRow = firstReaching == m->cells.end() ? m->rowCount : firstReaching->row;
    // The search above looks at the height of single rows, so a cell spanning down from an earlier
    // row would be missed. With rows of 40 and a band from 100, row 2 is the first to reach it;
    // with a largest span of 3 the walk starts at row 0.
    startRow = std::max(0, startRow - _maxRowSpan + 1);
    auto it = std::lower_bound(m->cells.begin(), m->cells.end(), startRow,
                               [](const TableGridCell &cell, int row) { return cell.row < row; });
    // Tops do not decrease in row-major order, so the first cell at or below the band's bottom
    // ends the walk.
    for (; it != m->cells.end() && it->top < tableBottom; ++it) {
        // A cell that only touches the band's edge is skipped, as is one that already has a
        // surface.
        if (it->top + it->height <= tableTop || it->top >= tableBottom ||
            _cells.count(std::make_pair(it->row, it->column)))
            continue;
        // Asked only when a cell really has to be made, so walking over finished cells does not
        // count as unfinished work.
        if (deadline && deadline->hasExpired())
            return false;
        realizeCell(*it);
    }
    return true;
}

void TableBlockRenderNode::noteFrame(const QRectF &clip) const {
    // The part of the table in the viewport (a partial repaint's clip, e.g. the caret's, is
    // no measure of the scroll).
    QRectF shownPart = clip;
    // Without a band the clip itself has to serve.
    if (const std::optional<std::pair<double, double>> band = visibleBand())
        shownPart = QRectF(clip.left(), band->first, clip.width(), band->second - band->first);
    // An unchanged top, as in a repaint for the caret, keeps the last direction.
    if (_idle->lastClip && shownPart.top() != _idle->lastClip->top())
        _idle->direction = shownPart.top() > _idle->lastClip->top() ? 1 : -1;
    _idle->lastClip = shownPart;
    // A turn already pending is left as it is; starting the timer again would put the turn off
    // with each frame.
    if (_mounted && !_idle->timer.isActive())
        _idle->timer.start();
}

// True while a turn is pending. Once a turn has found nothing left to do, it is false until the
// next paint.
bool TableBlockRenderNode::hasIdleWork() const { return _idle->timer.isActive(); }

void TableBlockRenderNode::idleTurn() {
    const TableGridMetrics *m = shown();
    if (!_mounted || !host() || !m || !_idle->lastClip)
        return;
    const QDeadlineTimer deadline(kIdleTurnBudgetMs);
    const QRectF clip = *_idle->lastClip;
    // At least 200, so that a very low viewport still has some cells prepared.
    const double extent = std::max(clip.height(), 200.0);
    // A page ahead of the scroll, then the margin behind it.
    bool done = _idle->direction > 0 ? realizeBand(clip.bottom(), clip.bottom() + extent + kRealizeMargin, &deadline)
                                     : realizeBand(clip.top() - extent - kRealizeMargin, clip.top(), &deadline);
    // The side behind the scroll waits until the side ahead is finished, as the next cells to be
    // seen are most likely there.
    if (done)
        done = _idle->direction > 0 ? realizeBand(clip.top() - kRealizeMargin, clip.top(), &deadline)
                                    : realizeBand(clip.bottom(), clip.bottom() + kRealizeMargin, &deadline);
    // Many surfaces: the ones two pages and more away go.
    if (done && _cells.size() > realizedSoftLimit)
        done = releaseFarCells(clip.top() - 2 * extent - kRealizeMargin, clip.bottom() + 2 * extent + kRealizeMargin,
                               deadline);
    // Only unfinished work asks for another turn. The next one starts over from the same bands and
    // passes quickly over the cells already made.
    if (!done)
        _idle->timer.start();
}

// The range kept is wider than the one idleTurn() fills, or cells would be made and dropped in
// turn: with an extent of 800, cells are made up to 920 ahead and kept up to 1720. The result is
// false when time ran out with cells still to drop.
bool TableBlockRenderNode::releaseFarCells(double keepTop, double keepBottom, const QDeadlineTimer &deadline) {
    const TableGridMetrics *m = shown();
    // The selection's ends keep their surfaces at any distance, as in layout().
    std::set<std::pair<int, int>> selectionCells;
    if (_context.selection)
        for (const DocumentPosition *p : {&_context.selection->base, &_context.selection->extent})
            if (const auto at = cellOfPosition(*p, _block->id(), _context.blockIndex))
                selectionCells.insert(*at);
    for (auto it = _cells.begin(); it != _cells.end();) {
        const TableGridCell &g = m->cells[size_t(it->second.index)];
        const double top = _origin.y() + g.top;
        if ((top + g.height < keepTop || top > keepBottom) && !selectionCells.count(it->first)) {
            if (deadline.hasExpired())
                return false;
            dropCell(it++);
        } else {
            ++it;
        }
    }
    return true;
}

// Gives one cell its box and surface, reusing inherited ones. It is const because paint() needs it
// too; a cell already made, or a node without a host to mount on, is left alone.
void TableBlockRenderNode::realizeCell(const TableGridCell &grid) const {
    const std::pair<int, int> key(grid.row, grid.column);
    if (_cells.count(key) || !host())
        return;
    const TableGridMetrics &m = *shown();
    Cell cell;
    // Worked out from the address, so the argument has to be an element of the shown metrics' own
    // vector; a copy would give a meaningless index.
    cell.index = int(&grid - m.cells.data());
    TextSelectionSurface *previous = nullptr;
    std::unique_ptr<TextSelectionSurface> inheritedSurface;
    // The inherited entry is taken out of the map, otherwise releaseInherited() would unmount and
    // detach what this cell now uses.
    if (const auto found = _inherited.find(key); found != _inherited.end()) {
        cell.box = std::move(found->second.box);
        inheritedSurface = std::move(found->second.surface);
        // The old surface is owned by the local variable and stays alive until the new one has
        // been mounted with it.
        previous = inheritedSurface.get();
        _inherited.erase(found);
    }
    if (!cell.box)
        cell.box = std::make_shared<RenderBox>();
    cell.box->setParent(box());
    // The offset is relative to the row's box, which is the parent, and so includes the indent.
    cell.box->setOffset(_origin + QPointF(grid.left, grid.top));
    cell.box->setSize(QSizeF(grid.width, grid.height));

    const QString &blockId = _block->id();
    const int blockIndex = _context.blockIndex;
    const PositionPath path = PositionPath::tableCellText(blockId, grid.row, grid.column);
    const TextStyleSpec style = effectiveTableCellTextStyle(*grid.cell, _style, _theme);
    const InlineList content = tableCellInlineContent(*grid.cell);
    const int length = inlineNodesLength(content);
    InlineTextLayout layout =
        inlineTextLayoutFor(_view, content, style,
                            localCompositionRange(_context.composition, blockId, blockIndex, path),
                            _context.inlineEmbedRenderers, blockId, blockIndex, path);
    // An empty cell is laid out with one space so that it has a line to show the caret on; the
    // length given to the surface stays 0.
    std::vector<InlineSpan> children =
        length == 0 ? std::vector<InlineSpan>{InlineSpan::text(QStringLiteral(" "))} : std::move(layout.spans);
    // Highlighting marks the cell as a whole, while paintsSelection below is about the text inside
    // it; they are decided separately.
    cell.highlighted =
        shouldHighlightTableCell(_context.selection, blockId, blockIndex, grid.row, grid.column, m, _selectionRect);
    cell.paintsSelection = shouldPaintTableCellTextSelection(_context.selection, blockIndex, path);

    TextSelectionSurfaceConfig config;
    config.blockId = blockId;
    config.blockIndex = blockIndex;
    config.path = path;
    config.textLength = length;
    config.text = InlineSpan::text(QString(), style, std::move(children));
    config.mapper = layout.mapper;
    config.textAlign = tableCellTextAlignment(_block->table(), *grid.cell, grid.column);
    // Keeps a cell at least about one line high: a font size of 15 gives 20.25.
    config.minHeight = _style.fontSize.value_or(14) * 1.35;
    config.selection = _context.selection;
    config.showCaret = _context.showCaret;
    config.registry = _context.geometryRegistry;
    config.findRanges =
        findRangesForPath(_context.findMatches, _context.activeFindMatch, blockIndex, path, length);
    config.paintSelection = cell.paintsSelection;
    config.clampHitsToViewport = false;
    // The box is reused along with the surface, so the key stays the same when the row is rebuilt.
    config.hitTestKey = cell.box;
    cell.surface = std::make_unique<TextSelectionSurface>(_view, std::move(config));
    cell.surface->mount(*host(), cell.box, previous);
    // Not before the mount above, which is handed a pointer to this surface.
    inheritedSurface.reset();
    // The text gets the width left inside the padding and starts at the padding's corner; paint()
    // moves the painter to the same corner.
    cell.surface->layout(tableCellInnerWidth(_padding, grid.width), QPointF(_padding.left(), _padding.top()));
    _cells.emplace(key, std::move(cell));
}

// Unmounts the surface and detaches its box before both are destroyed. The iterator is invalid
// afterwards, so callers move on first.
void TableBlockRenderNode::dropCell(std::map<std::pair<int, int>, Cell>::iterator it) const {
    if (it->second.surface)
        it->second.surface->unmount();
    if (it->second.box)
        it->second.box->detach();
    _cells.erase(it);
}

void TableBlockRenderNode::releaseInherited() const {
    for (auto &[key, cell] : _inherited) {
        if (cell.surface)
            cell.surface->unmount();
        if (cell.box)
            cell.box->detach();
    }
    _inherited.clear();
}

// ---- column resize handles ----

void TableBlockRenderNode::clearHandles() {
    // Each box is taken out of the registry before it goes, or the area would go on refusing text
    // selections with no handle there.
    for (Handle &handle : _handles) {
        if (_context.geometryRegistry)
            _context.geometryRegistry->unregisterSelectionExclusion(handle.box);
        handle.box->detach();
    }
    _handles.clear();
}

void TableBlockRenderNode::layoutHandles() {
    const TableGridMetrics *m = shown();
    // Handles need an active range in this table, someone to receive the new width, and a table
    // with height.
    const bool wanted = _activeRange && _context.onTableColumnResize && m && m->height > 0;
    if (!wanted) {
        clearHandles();
        return;
    }
    std::vector<Handle> next;
    for (size_t i = 0; i < m->resizeSegments.size(); ++i) {
        Handle handle;
        handle.segment = m->resizeSegments[i];
        // Boxes are reused by position and are already registered; only a box made here is
        // registered. So repeated layouts, as during a drag, do not register an area twice.
        if (i < _handles.size()) {
            handle.box = std::move(_handles[i].box);
        } else {
            handle.box = std::make_shared<RenderBox>();
            // A drag on a handle never starts a text selection.
            if (_context.geometryRegistry)
                _context.geometryRegistry->registerSelectionExclusion(handle.box);
        }
        handle.box->setParent(box());
        // Centred on the edge: a segment at x 200 gets a box from 194 to 206.
        handle.box->setOffset(_origin + QPointF(handle.segment.x - kHandleWidth / 2, handle.segment.top));
        handle.box->setSize(QSizeF(kHandleWidth, handle.segment.height));
        next.push_back(std::move(handle));
    }
    // Handles beyond the new count were not moved from above and still own their boxes, so they
    // are unregistered and detached here.
    for (size_t i = next.size(); i < _handles.size(); ++i) {
        if (_context.geometryRegistry)
            _context.geometryRegistry->unregisterSelectionExclusion(_handles[i].box);
        _handles[i].box->detach();
    }
    _handles = std::move(next);
}

std::vector<std::pair<int, QRectF>> TableBlockRenderNode::resizeHandles() const {
    std::vector<std::pair<int, QRectF>> out;
    for (const Handle &handle : _handles)
        out.emplace_back(handle.segment.columnIndex, QRectF(handle.box->offset(), handle.box->size()));
    return out;
}

// Where handles overlap, as with columns narrower than a handle, the one with the lowest index
// wins.
std::optional<int> TableBlockRenderNode::handleAt(const QPointF &local) const {
    for (size_t i = 0; i < _handles.size(); ++i)
        if (QRectF(_handles[i].box->offset(), _handles[i].box->size()).contains(local))
            return int(i);
    return std::nullopt;
}

void TableBlockRenderNode::recomputeLive() {
    if (!_drag || !_metrics) {
        _liveMetrics.reset();
        return;
    }
    // Works on a copy of the model, so the block keeps its stored width while the drag runs. The
    // metrics are computed directly and not through the shared cache, which would otherwise be
    // asked for every width passed on the way.
    TableModel model = _block->table();
    model.columnWidths[_drag->column] = _drag->drag->width();
    const int columns = model.columnCount();
    _liveMetrics = std::make_shared<const TableGridMetrics>(TableGridMetrics::compute(
        model, _padding, _view.direction, _style, tableMaxWidth(std::max(0.0, _width - _indent), columns)));
}

// Still gives a width after the drag has ended, for as long as the node waits for the stored one.
std::optional<std::pair<int, double>> TableBlockRenderNode::liveColumnWidth() const {
    if (!_drag)
        return std::nullopt;
    return std::make_pair(_drag->column, _drag->drag->width());
}

// Handles the drag of a column edge; the result tells whether the event was used. A press starts
// it, moves relayout with live metrics, and a release hands over the width.
bool TableBlockRenderNode::pointerEvent(const RowPointerEvent &event) {
    switch (event.kind) {
    case RowPointerEvent::Kind::down: {
        // A running drag refuses a second press, but one that has ended and only waits for its
        // stored width does not.
        if (!event.isPrimary() || (_drag && !_drag->ended))
            return false;
        const std::optional<int> index = handleAt(event.localPosition);
        if (!index || !_metrics)
            return false;
        const int column = _handles[size_t(*index)].segment.columnIndex;
        const TableGridMetrics &m = *_metrics;
        // The segment's column is checked against the stored metrics before it indexes their
        // widths.
        if (column < 0 || size_t(column) >= m.columnWidths.size())
            return false;
        _drag = std::make_unique<Drag>();
        _drag->column = column;
        _drag->pointer = event.pointer;
        _drag->lastX = event.localPosition.x();
        _drag->drag = std::make_unique<TableColumnResizeDrag>(m.columnWidths[size_t(column)]);
        _drag->drag->start();
        return true;
    }
    case RowPointerEvent::Kind::move: {
        if (!_drag || _drag->ended || _drag->pointer != event.pointer)
            return false;
        const double delta = event.localPosition.x() - _drag->lastX;
        _drag->lastX = event.localPosition.x();
        // A move without a horizontal change is still used up, but costs no layout.
        if (delta != 0) {
            _drag->drag->update(delta);
            // Done before the layout is requested, so that whatever asks for metrics in between
            // already sees the new width.
            recomputeLive();
            if (host())
                host()->requestLayout(*this);
        }
        return true;
    }
    case RowPointerEvent::Kind::up: {
        if (!_drag || _drag->ended || _drag->pointer != event.pointer)
            return false;
        const int column = _drag->column;
        // Without a width there is nothing to store, and the table goes back to its stored metrics
        // below.
        const std::optional<double> width = _drag->drag->end();
        if (width && _context.onTableColumnResize) {
            // Shown until the stored width comes back as a new table.
            _drag->ended = true;
            // The ended flag is set before this call: if the receiver rebuilds the row at once,
            // the new node's mount() must not take the drag for a running one.
            _context.onTableColumnResize(_context.blockIndex, column, *width);
        } else {
            _drag.reset();
            _liveMetrics.reset();
            if (host())
                host()->requestLayout(*this);
        }
        return true;
    }
    case RowPointerEvent::Kind::cancel:
        // A cancel reports nothing and returns to the stored widths. An ended drag is left alone,
        // as its width has already been handed over.
        if (!_drag || _drag->ended)
            return false;
        _drag.reset();
        _liveMetrics.reset();
        if (host())
            host()->requestLayout(*this);
        return true;
    }
    return false;
}

void TableBlockRenderNode::hoverEvent(const RowHoverEvent &event) {
    // Any event other than a move counts as leaving the handle.
    const std::optional<int> over =
        event.kind == RowHoverEvent::Kind::move ? handleAt(event.localPosition) : std::nullopt;
    // The host hears only of changes, not of each move within the same handle.
    if (over != _hoveredHandle) {
        _hoveredHandle = over;
        if (host())
            host()->hoverChanged(*this);
    }
}

RowHover TableBlockRenderNode::hover() const {
    // The cursor stays during a drag even when the pointer has run ahead of the handle.
    if (_hoveredHandle || (_drag && !_drag->ended))
        return RowHover{Qt::SplitHCursor, QString()};
    return {};
}

// ---- what shows ----

std::vector<std::pair<int, int>> TableBlockRenderNode::realizedCells() const {
    std::vector<std::pair<int, int>> out;
    for (const auto &[key, cell] : _cells)
        out.push_back(key);
    return out;
}

// Asks the metrics and the selection rather than the realized cells, so it also answers for a cell
// without a surface.
bool TableBlockRenderNode::isCellHighlighted(int row, int column) const {
    const TableGridMetrics *m = shown();
    if (!m)
        return false;
    return shouldHighlightTableCell(_context.selection, _block->id(), _context.blockIndex, row, column, *m,
                                    _selectionRect);
}

// Empty means that the cell has no surface at present; false means that it has one but paints no
// selection in it.
std::optional<bool> TableBlockRenderNode::cellPaintsTextSelection(int row, int column) const {
    const auto it = _cells.find({row, column});
    if (it == _cells.end())
        return std::nullopt;
    return it->second.paintsSelection && it->second.surface->selectionRange().has_value();
}

const TextSelectionSurface *TableBlockRenderNode::cellSurface(int row, int column) const {
    const auto it = _cells.find({row, column});
    return it == _cells.end() ? nullptr : it->second.surface.get();
}

std::optional<QColor> TableBlockRenderNode::cellBackground(int row, int column) const {
    const TableGridMetrics *m = shown();
    const TableGridCell *cell = m ? m->cellAnchoredAt(row, column) : nullptr;
    // No cell anchored there gives the same empty result as a cell without a fill.
    if (!cell)
        return std::nullopt;
    return tableCellBackgroundColor(*cell->cell, row, _theme);
}

QString TableBlockRenderNode::cellSemanticsLabel(int row, int column) const {
    const TableGridMetrics *m = shown();
    const TableGridCell *cell = m ? m->cellAnchoredAt(row, column) : nullptr;
    if (!cell)
        return QString();
    // Worked out from the selection and not read from the realized cell, so that cells out of view
    // are labelled correctly too.
    const bool painted = shouldPaintTableCellTextSelection(
        _context.selection, _context.blockIndex, PositionPath::tableCellText(_block->id(), row, column));
    const bool selected =
        isTableCellSemanticallySelected(_context.selection, _block->id(), _context.blockIndex, row, column, painted);
    return tableCellSemanticsLabel(*cell->cell, column, row, selected, cell->rowSpan, cell->columnSpan);
}

void TableBlockRenderNode::paint(QPainter &painter, const QRectF &clip) const {
    const TableGridMetrics *m = shown();
    if (!m || m->height <= 0)
        return;
    // Cells scrolled into view that idle turns have not reached get their surfaces now; the
    // idle turns after this frame go on ahead of the scroll and let far cells go.
    realizeBand(clip.top(), clip.bottom());
    // Comes after the visible cells are made, so that the idle turns have only the cells around
    // them left to do.
    noteFrame(clip);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shownRect = tableRect();
    // Only the part near the clip is drawn: a tall table's card and clip stay small shapes,
    // and their rounded corners appear only where the table really ends.
    const double reach = 2 * kTableRadius + 8;
    // The reach is 24: for a clip of 1000 to 1800 on a table from 0 to 5000, the card runs from
    // 976 to 1824, and its cut edges fall outside the clip.
    const double cardTop = std::max(shownRect.top(), clip.top() - reach);
    const double cardBottom = std::min(shownRect.bottom(), clip.bottom() + reach);
    if (cardBottom <= cardTop) {
        painter.restore();
        return;
    }
    const QRectF card(shownRect.left(), cardTop, shownRect.width(), cardBottom - cardTop);
    // The card: the surface colour with two soft shadows below. The shadows are fading
    // outlines: straight sides as thin fills, the rounded ends as short strokes, so that a
    // tall table costs no more than its visible edges.
    const bool topShows = card.top() == shownRect.top();
    const bool bottomShows = card.bottom() == shownRect.bottom();
    const struct {
        QRgb color;
        double blur;
    } shadows[] = {{0x14141428, 3}, {0x0F141428, 2}};
    painter.setBrush(Qt::NoBrush);
    for (const auto &shadow : shadows) {
        const QColor base = QColor::fromRgba(shadow.color);
        const int steps = int(shadow.blur);
        // Rings fade outwards: with 3 steps they have 3/3, 2/3 and 1/3 of the base alpha.
        for (int i = 1; i <= steps; ++i) {
            QColor ring = base;
            ring.setAlphaF(base.alphaF() * (steps - i + 1) / steps);
            // Rings lie 0.5, 1.5 and 2.5 outside the card. With strokes 1 wide they meet without
            // overlapping, which would darken the seams.
            const double grow = i - 0.5;
            const QRectF outline = card.translated(0, 1).adjusted(-grow, -grow, grow, grow);
            const double radius = kTableRadius + grow;
            // Where the table's end shows, the side stops at the start of the rounded corner;
            // elsewhere it runs to the card's cut edge.
            const double sideTop = topShows ? outline.top() + radius : card.top();
            const double sideBottom = bottomShows ? outline.bottom() - radius : card.bottom();
            if (sideBottom > sideTop) {
                fillInBands(painter, QRectF(outline.left() - 0.5, sideTop, 1, sideBottom - sideTop), ring);
                fillInBands(painter, QRectF(outline.right() - 0.5, sideTop, 1, sideBottom - sideTop), ring);
            }
            painter.setPen(QPen(ring, 1));
            // On a very low table the corners are flattened to the height there is, so that the
            // arcs stay within the outline.
            const double capHeight = std::min(outline.height(), 2 * radius);
            if (topShows) {
                QPainterPath cap;
                cap.moveTo(outline.left(), outline.top() + capHeight / 2);
                // Qt counts angles counterclockwise from three o'clock, so from 180 by -90 the arc
                // runs from the left side up to the top.
                cap.arcTo(QRectF(outline.left(), outline.top(), 2 * radius, capHeight), 180, -90);
                cap.lineTo(outline.right() - radius, outline.top());
                cap.arcTo(QRectF(outline.right() - 2 * radius, outline.top(), 2 * radius, capHeight), 90, -90);
                painter.drawPath(cap);
            }
            if (bottomShows) {
                QPainterPath cap;
                cap.moveTo(outline.left(), outline.bottom() - capHeight / 2);
                cap.arcTo(QRectF(outline.left(), outline.bottom() - capHeight, 2 * radius, capHeight), 180, 90);
                cap.lineTo(outline.right() - radius, outline.bottom());
                cap.arcTo(QRectF(outline.right() - 2 * radius, outline.bottom() - capHeight, 2 * radius, capHeight),
                          270, 90);
                painter.drawPath(cap);
            }
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(_theme.surface);
    // A card 10 high gets a radius of 5, so that the caps at its top and bottom do not overlap.
    const double r = std::min(kTableRadius, card.height() / 2);
    // Leaves out the strips that the rounded caps below fill.
    const QRectF middle = card.adjusted(0, topShows ? r : 0, 0, bottomShows ? -r : 0);
    // On the editor's own background colour the card's middle is already painted.
    if (middle.height() > 0 && _theme.surface != editorBackgroundColor(_theme))
        fillInBands(painter, middle, _theme.surface);
    if (topShows) {
        QPainterPath cap;
        cap.moveTo(card.left(), card.top() + r);
        cap.arcTo(QRectF(card.left(), card.top(), 2 * r, 2 * r), 180, -90);
        cap.arcTo(QRectF(card.right() - 2 * r, card.top(), 2 * r, 2 * r), 90, -90);
        // Closing draws the straight lower edge of the cap, where it meets the middle part.
        cap.closeSubpath();
        painter.drawPath(cap);
    }
    if (bottomShows) {
        QPainterPath cap;
        cap.moveTo(card.right(), card.bottom() - r);
        cap.arcTo(QRectF(card.right() - 2 * r, card.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        cap.arcTo(QRectF(card.left(), card.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
        cap.closeSubpath();
        painter.drawPath(cap);
    }

    // The grid is cut to the card: a rectangle, and the rounded shape only for the cells at the
    // table's ends (a path clip makes every fill under it slow).
    painter.setClipRect(card, Qt::IntersectClip);
    QPainterPath rounded;
    if (topShows || bottomShows) {
        QRectF gridCard = card;
        // The rounded shape takes the full width of the grid. If the grid is wider than the card,
        // its right corners fall outside the clip rectangle and the cut edge stays straight.
        gridCard.setWidth(m->width);
        rounded.addRoundedRect(gridCard, kTableRadius, kTableRadius);
    }
    // Off for the grid, so that fills and border lines one unit wide stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor highlight = withAlpha(_theme.primary, 54);
    // The clip in the grid's coordinates, for comparing with the cells' own rectangles.
    const QRectF tableClip = clip.translated(-_origin);
    for (const auto &[key, cell] : _cells) {
        const TableGridCell &g = m->cells[size_t(cell.index)];
        const QRectF rect(g.left, g.top, g.width, g.height);
        if (!rect.intersects(tableClip.adjusted(-1, -1, 1, 1)))
            continue;
        const QRectF area = rect.translated(_origin);
        // The test is by height alone: every cell within 8 of an end that shows gets the rounded
        // clip, also those away from the corners.
        const bool atCorner = !rounded.isEmpty() && ((topShows && g.top < kTableRadius) ||
                                                     (bottomShows && g.top + g.height > m->height - kTableRadius));
        if (atCorner) {
            painter.save();
            painter.setClipPath(rounded, Qt::IntersectClip);
        }
        // Cut to the clip, so that a very tall cell costs no more than its visible part.
        if (const std::optional<QColor> fill = tableCellBackgroundColor(*g.cell, g.row, _theme))
            fillInBands(painter, area.intersected(clip.adjusted(0, -1, 0, 1)), *fill);
        const QRectF padded = area.marginsRemoved(_padding);
        // Painted over the fill but below the text, and only inside the padding.
        if (cell.highlighted)
            fillInBands(painter, padded.intersected(clip.adjusted(0, -1, 0, 1)), highlight);
        painter.save();
        painter.translate(padded.topLeft());
        cell.surface->paint(painter);
        painter.restore();
        // Lines come after fill and text so that neither covers them. Each cell draws its top and
        // left line, and a right or bottom line only at the grid's edge, so a line between two
        // neighbours is drawn once.
        painter.fillRect(QRectF(area.left(), area.top(), area.width(), 1), _borderColor);
        const QRectF sides = clip.adjusted(-1, -1, 1, 1);
        fillInBands(painter, QRectF(area.left(), area.top(), 1, area.height()).intersected(sides), _borderColor);
        // With 4 columns, a cell in column 2 spanning 2 reaches the edge (2 + 2 >= 4) and draws
        // the right line.
        if (g.column + g.columnSpan >= m->columnCount)
            fillInBands(painter, QRectF(area.right() - 1, area.top(), 1, area.height()).intersected(sides),
                        _borderColor);
        if (g.row + g.rowSpan >= m->rowCount)
            painter.fillRect(QRectF(area.left(), area.bottom() - 1, area.width(), 1), _borderColor);
        if (atCorner)
            painter.restore();
    }
    // Lifts the card's clip, so the handles' lines are cut only by the clip of the repaint.
    painter.restore();

    if (!_handles.empty()) {
        painter.save();
        const QColor line = withAlpha(_theme.primary, 120);
        for (const Handle &handle : _handles) {
            const QRectF rect(handle.box->offset(), handle.box->size());
            if (!rect.intersects(clip))
                continue;
            fillInBands(painter, QRectF(rect.center().x() - 1, rect.top(), 2, rect.height()).intersected(clip), line);
        }
        painter.restore();
    }
    // Painting may follow a move of the table that came without a layout, so the toolbar's
    // position is looked at again.
    scheduleAnchorSync();
}

// ---- toolbar anchor ----

void TableBlockRenderNode::scheduleAnchorSync() const {
    if (!_anchor || !host() || !_context.tableToolbarOverlayController || _anchor->syncScheduled)
        return;
    _anchor->syncScheduled = true;
    // The callback may run when the row is already gone; holding the anchor weakly turns it into
    // nothing then.
    const std::weak_ptr<AnchorState> weak = _anchor;
    host()->addPostFrameCallback([weak] {
        const std::shared_ptr<AnchorState> anchor = weak.lock();
        if (!anchor)
            return;
        // Cleared before the sync, so that a request made while it runs gets a frame of its own.
        anchor->syncScheduled = false;
        // Uses the node mounted by then, which may be a successor of the one that asked.
        if (anchor->node)
            anchor->node->syncAnchor();
    });
}

void TableBlockRenderNode::syncAnchor() const {
    TableFloatingToolbarOverlayController *overlay = _context.tableToolbarOverlayController;
    if (!overlay || !_anchor || !_mounted)
        return;
    const std::optional<RenderBoxGeometry> geometry = box()->renderBox();
    const TableGridMetrics *m = shown();
    // Without a place on screen or a grid there is nothing to anchor to, and the entry is removed
    // rather than left with an outdated rectangle.
    if (!geometry || !m) {
        overlay->unregisterAnchor(_anchor->owner);
        return;
    }
    const QRectF global = geometry->transform.mapRect(tableRect());
    const QWidget *window = _view.view ? _view.view->window() : nullptr;
    // The overlay works in the window's coordinates; without a window the global ones are used
    // throughout.
    const QRectF rect = window ? QRectF(window->mapFromGlobal(global.topLeft()), global.size()) : global;
    double top = 0;
    // Stays unbounded when there is neither a scroll area nor a window to limit it.
    double bottom = std::numeric_limits<double>::infinity();
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(_view.view)) {
        const QWidget *viewport = area->viewport();
        const QPointF origin = viewport->mapToGlobal(QPointF(0, 0));
        top = window ? window->mapFromGlobal(origin).y() : origin.y();
        bottom = top + viewport->height();
    } else if (window) {
        bottom = window->height();
    }
    TableFloatingToolbarAnchorSnapshot snapshot;
    snapshot.owner = _anchor->owner;
    snapshot.anchorRect = rect;
    snapshot.visibleTop = top;
    snapshot.visibleBottom = bottom;
    snapshot.blockId = _block->id();
    snapshot.blockIndex = _context.blockIndex;
    // Reported before the decision below, so the position is up to date even while the toolbar is
    // hidden.
    overlay->updateAnchor(snapshot);
    // Three reasons to hide: the table is out of the visible band, the selection gives no active
    // range, or nobody would receive the toolbar's actions.
    if (objectToolbarAnchorOutsideBand(rect, top, bottom) || !_activeRange || !_context.onTableToolbarAction) {
        overlay->hide(_anchor->owner);
        return;
    }
    TableFloatingToolbarOverlayRequest request;
    request.owner = _anchor->owner;
    request.anchorRect = rect;
    request.visibleTop = top;
    request.visibleBottom = bottom;
    request.blockId = _block->id();
    request.blockIndex = _context.blockIndex;
    request.range = *_activeRange;
    request.table = _block;
    TableFloatingToolbarSettings settings;
    settings.table = _block;
    settings.blockIndex = _context.blockIndex;
    settings.range = *_activeRange;
    settings.onAction = _context.onTableToolbarAction;
    settings.theme = _theme;
    settings.tokens = _tokens;
    // The settings are copied into the builder, which shares ownership of the table and refers to
    // nothing in the node, so it can run after the node has been replaced.
    request.toolbarBuilder = [settings] { return buildTableFloatingToolbar(settings); };
    overlay->show(std::move(request), false);
}

// ---- the renderer ----

namespace {
class DefaultTableBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        // The node's constructor throws std::bad_cast for a block that is no table, so the caller
        // must pass table blocks only.
        return std::make_unique<TableBlockRenderNode>(view, context);
    }
};
} // namespace

BlockRendererPtr defaultTableBlockRenderer() {
    // Made on the first call and shared from then on; the renderer holds no state, so one instance
    // serves every editor.
    static const BlockRendererPtr renderer = std::make_shared<const DefaultTableBlockRenderer>();
    return renderer;
}

} // namespace zorv::richtext
