#pragma once
// The row of a table block: the grid laid out from the shared metrics, a card behind it, cell
// backgrounds (header, striping, own colours), borders drawn once per line, the cell texts
// with caret, selection and find highlights through the shared text surface, the fill of a
// multi-cell selection, the column resize handles with their live drag, and the anchor that
// reports the table's place to the floating table toolbar.
//
// Only the cells near the visible part of the editor have a text surface (and a geometry
// entry): a table of a thousand rows costs a handful of cells per frame. The cells of the
// selection's ends always have one, so caret moves and reveals find them. Idle turns of the
// event loop give the cells just ahead of the scroll their surfaces and let far ones go, so
// that a scroll frame seldom makes a surface and never releases one.
#include "widgets/table/table_grid_metrics.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/block_render_node.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDeadlineTimer;

namespace zorv::richtext {

class TableBlockNode;
class TextSelectionSurface;
class TableColumnResizeDrag;

BlockRendererPtr defaultTableBlockRenderer();

// The effective text style of a cell: bold in the muted colour for a header cell.
TextStyleSpec effectiveTableCellTextStyle(const TableCellNode &cell, const TextStyleSpec &style,
                                          const EditorTheme &theme);
// The cell's alignment, else its column's: "center", "right", "justify", else start.
Qt::Alignment tableCellTextAlignment(const TableModel &table, const TableCellNode &cell, int column);
bool isTableCellSemanticallySelected(const std::optional<DocumentSelection> &selection, const QString &blockId,
                                     int blockIndex, int row, int column, bool paintsTextSelection);

class TableBlockRenderNode final : public BlockRenderNode {
public:
    TableBlockRenderNode(const EditorViewContext &view, const BlockRenderContext &context);
    ~TableBlockRenderNode() override;

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const RowPointerEvent &event) override;
    void hoverEvent(const RowHoverEvent &event) override;
    RowHover hover() const override;

    // ---- what tests and the gallery read ----
    const TableBlockNode &tableBlock() const { return *_block; }
    // The metrics shown now (the live ones while a column is dragged); none for an empty table.
    TableGridMetricsPtr metrics() const;
    // The table's box in the node: the grid, cut to the width the row offers.
    QRectF tableRect() const;
    std::optional<TableCellRange> activeRange() const { return _activeRange; }
    std::optional<QRectF> selectionRect() const { return _selectionRect; }
    bool showsResizeHandles() const { return !_handles.empty(); }
    // Handle boxes in node coordinates, in segment order.
    std::vector<std::pair<int, QRectF>> resizeHandles() const;
    // Cells with a text surface now, row-major.
    std::vector<std::pair<int, int>> realizedCells() const;
    bool isCellHighlighted(int row, int column) const;
    // Whether the cell paints its own text selection; none when the cell has no surface now.
    std::optional<bool> cellPaintsTextSelection(int row, int column) const;
    const TextSelectionSurface *cellSurface(int row, int column) const;
    std::optional<QColor> cellBackground(int row, int column) const;
    QColor borderColor() const { return _borderColor; }
    QString cellSemanticsLabel(int row, int column) const;
    // The column being dragged and its live width.
    std::optional<std::pair<int, double>> liveColumnWidth() const;
    // Whether an idle turn is due to make cells ahead of the scroll or release far ones.
    bool hasIdleWork() const;
    // How many cells with a surface make the idle turns let the far ones go.
    static constexpr size_t realizedSoftLimit = 600;

    struct Cell;
    struct Handle;
    struct Drag;
    struct AnchorState;
    struct Idle;

private:
    const TableGridMetrics *shown() const;
    // Gives the cells that meet the band their surfaces; false when the deadline stopped it.
    bool realizeBand(double top, double bottom, const QDeadlineTimer *deadline = nullptr) const;
    void noteFrame(const QRectF &clip) const;
    void idleTurn();
    bool releaseFarCells(double keepTop, double keepBottom, const QDeadlineTimer &deadline);
    void realizeCell(const TableGridCell &cell) const;
    void dropCell(std::map<std::pair<int, int>, Cell>::iterator it) const;
    void releaseInherited() const;
    std::optional<std::pair<double, double>> visibleBand() const;
    void layoutHandles();
    void clearHandles();
    void scheduleAnchorSync() const;
    void syncAnchor() const;
    void recomputeLive();
    std::optional<int> handleAt(const QPointF &local) const;

    EditorTheme _theme;
    EditorTokens _tokens;
    EditorViewContext _view;
    std::shared_ptr<const TableBlockNode> _block;
    BlockRenderContext _context;
    TextStyleSpec _style;
    QMarginsF _padding;
    QColor _borderColor;
    double _indent = 0;
    double _width = 0;
    QPointF _origin; // of the table in the node
    TableGridMetricsPtr _metrics;
    std::shared_ptr<const TableGridMetrics> _liveMetrics;
    int _maxRowSpan = 1;
    std::optional<TableCellRange> _activeRange;
    std::optional<QRectF> _selectionRect;
    mutable std::map<std::pair<int, int>, Cell> _cells;
    mutable std::map<std::pair<int, int>, Cell> _inherited;
    std::vector<Handle> _handles;
    std::unique_ptr<Drag> _drag;
    std::shared_ptr<AnchorState> _anchor;
    std::optional<int> _hoveredHandle;
    bool _mounted = false;
    mutable std::unique_ptr<Idle> _idle;
};

} // namespace zorv::richtext
