#pragma once
// The desktop data table: a 48-high header row over a virtualised list of
// 48-high rows. Column widths grow into spare width by their flex shares;
// grid lines and the outer border are 0.5 wide; odd rows are striped; the row
// under the pointer and the selected row are highlighted; a busy overlay covers
// the rows while loading. Only the visible rows exist as widgets: leaving rows
// go to a pool and their cell widgets are handed back to the cell builders as
// `recycled`, so 10,000 rows cost what a screenful costs.
//
// Each cell draws its own border (ZorvTableBorder); the table only sizes cells.
// Rows are vertical drop targets: a dragged item marks the upper or lower edge
// of the row with a red line; a drop changes nothing.
#include "kit/drag/drag_position.h"
#include "zorv_ui/change_notifier.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QScrollBar;

namespace zorv {

namespace ui {
class ScrollController;
}

// The lines a cell draws: a right and a bottom edge, 0.5 wide.
struct ZorvTableBorder {
    bool right = false;
    bool bottom = false;
    QColor color;
    double width = 0.5;
    bool operator==(const ZorvTableBorder &) const = default;
    // Draws the edges inside the rectangle.
    void paint(QPainter &painter, const QRectF &rect) const;
};

struct ZorvTableHeader;
using ZorvTableHeaderBuilder =
    std::function<QWidget *(QWidget *context, const ZorvTableBorder &border, int column, const ZorvTableHeader &header)>;
// `recycled` is a cell widget this column built for another row, or null: the builder may
// rebind and return it; a different widget replaces it and the table deletes it.
using ZorvTableCellBuilder =
    std::function<QWidget *(QWidget *context, const ZorvTableBorder &border, int row, int column, QWidget *recycled)>;

struct ZorvTableHeader {
    QString key;
    QString title;
    double width = 100;
    std::optional<double> flex;
    std::optional<double> computedWidth;
    ZorvTableHeaderBuilder headerBuilder;
    ZorvTableCellBuilder cellBuilder;
    double effectiveWidth() const { return computedWidth.value_or(width); }
};

struct ZorvTableRow {
    int index = 0;
    bool selected = false;
};

// The interaction state shared by a table and its cell views.
class ZorvTableEditController : public ui::ChangeNotifier {
public:
    // The row under the pointer, −1 when none. Rows write it without notifying.
    int hoveredRow = -1;
};

class ZorvTableRowView;
class ZorvTableBusyOverlay;

class ZorvTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowExtent = 48;
    static constexpr double lineWidth = 0.5;
    static constexpr QRgb dragLineColor = 0xFFF44336;

    struct Settings {
        QList<ZorvTableHeader> columns;
        ZorvTableEditController *editController = nullptr; // required
        std::function<ZorvTableRow(int index)> rowBuilder;
        int rowCount = 0;
        bool loading = false;
        QColor headerColor;
        QColor stripeColor;
        QColor selectedColor;
        ui::ScrollController *verticalController = nullptr;   // the table makes its own when none
        ui::ScrollController *horizontalController = nullptr; // the table makes its own when none
        std::function<void(int index)> onRowTap;
    };

    explicit ZorvTable(Settings settings, QWidget *parent = nullptr);
    ~ZorvTable() override;

    // ---- the algorithms, usable without a table.
    // Computed widths for an available width: spare width shared by flex; none without spare.
    static void layoutColumns(QList<ZorvTableHeader> &columns, double availableWidth);
    static double contentWidthFor(const QList<ZorvTableHeader> &columns, double availableWidth);
    // The rows do not fill the height, so the last row draws its own bottom line.
    static bool isLastRowClosed(double height, int rowCount) { return height > (rowCount + 1.0) * rowExtent; }
    // Row number 0 is the header, data row i is i + 1.
    static ZorvTableBorder borderFor(int rowNumber, int column, bool lastRowClosed, int rowCount, const QColor &color);
    // 0x26FFFFFF in a dark theme, 0x40000000 otherwise.
    static QColor lineColor();

    // ---- settings that change.
    const Settings &settings() const { return _settings; }
    const QList<ZorvTableHeader> &columns() const { return _columns; }
    void setColumns(QList<ZorvTableHeader> columns);
    void setRowCount(int rowCount);
    int rowCount() const { return _settings.rowCount; }
    void setLoading(bool loading);
    bool isLoading() const { return _settings.loading; }
    void setRowBuilder(std::function<ZorvTableRow(int)> rowBuilder);
    void setOnRowTap(std::function<void(int)> onRowTap) { _settings.onRowTap = std::move(onRowTap); }
    void setColours(QColor header, QColor stripe, QColor selected);

    // A new identity: every row and header widget is dropped and built again, rows lose hover;
    // the scroll positions the table owns go back to the start.
    void resetIdentity();
    // Builds the visible rows and the headers again (the edit controller notified).
    void rebuild();

    // ---- state.
    ZorvTableBorder getBorder(int rowNumber, int column) const;
    bool lastRowClosed() const;
    double contentWidth() const { return _contentWidth; }
    ui::ScrollController *verticalController() const;
    ui::ScrollController *horizontalController() const;
    ZorvTableEditController *editController() const { return _settings.editController; }
    // The widget of a visible row, null when the row is not built.
    ZorvTableRowView *rowView(int index) const;
    QList<int> builtRows() const { return _visible.keys(); }
    int pooledRowCount() const { return int(_pool.size()); }
    QWidget *headerCell(int column) const { return _headerCells.value(column); }
    QWidget *headerRow() const { return _header; }
    QWidget *rowsArea() const { return _rows; }
    QWidget *busyIndicator() const;
    QScrollBar *verticalScrollBar() const { return _vbar; }
    QScrollBar *horizontalScrollBar() const { return _hbar; }
    // How many times a row was bound since the table was made.
    int rowsBuiltTotal() const { return _rowsBuilt; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class ZorvTableRowView;
    void relayout();
    void layoutRows();
    void buildHeaders();
    void bindRow(ZorvTableRowView *row, int index);
    void releaseRow(int index);
    void syncScrollBars();
    void reportRowTap(int index, qint64 timestamp);
    QWidget *buildHeaderCell(int column, const ZorvTableBorder &border);

    Settings _settings;
    QList<ZorvTableHeader> _columns;
    QList<double> _columnX; // left edge of each column
    double _contentWidth = 0;
    // A controller handed in by the settings may be owned by a page controller that goes first.
    QPointer<ui::ScrollController> _vertical;
    QPointer<ui::ScrollController> _horizontal;
    bool _ownVertical = false;
    bool _ownHorizontal = false;
    ui::ChangeNotifier::ListenerId _vListener = 0, _hListener = 0, _editListener = 0;
    std::weak_ptr<const void> _editAlive;

    QWidget *_viewport = nullptr;
    QWidget *_header = nullptr;
    QWidget *_rows = nullptr;
    QWidget *_frame = nullptr;
    ZorvTableBusyOverlay *_busy = nullptr;
    QScrollBar *_vbar = nullptr;
    QScrollBar *_hbar = nullptr;
    QList<QWidget *> _headerCells;
    QMap<int, ZorvTableRowView *> _visible;
    std::vector<ZorvTableRowView *> _pool;
    std::optional<bool> _builtClosed; // lastRowClosed when the rows were bound
    qint64 _lastTapTimestamp = -1;
    int _rowsBuilt = 0;
    bool _syncingBars = false;
};

// One row: a drop target with the stripe, the selection or hover overlay and the cells.
class ZorvTableRowView : public VerticalDragMoveTarget {
    Q_OBJECT
public:
    explicit ZorvTableRowView(ZorvTable *table, QWidget *parent);
    int index() const { return _row.index; }
    const ZorvTableRow &row() const { return _row; }
    bool isHovered() const { return _hover; }
    bool showsTopLine() const;
    bool showsBottomLine() const;
    QList<QWidget *> cells() const { return _cells; }
    // The colour painted over the stripe: selection, else hover, else none.
    std::optional<QColor> overlayColor() const;
    std::optional<QColor> backgroundColor() const;

    void setHover(bool hover);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ZorvTable;
    void bind(const ZorvTableRow &row);
    void placeCells();
    void buildCells();
    void watch(QWidget *w);
    ZorvTable *_table;
    ZorvTableRow _row;
    bool _hover = false;
    QList<QWidget *> _cells;
    QWidget *_topLine;
    QWidget *_bottomLine;
};

// A plain cell: its border around a child (or nothing). Handy for cell builders.
class ZorvTableCellFrame : public QWidget {
    Q_OBJECT
public:
    explicit ZorvTableCellFrame(const ZorvTableBorder &border, QWidget *child = nullptr, QWidget *parent = nullptr);
    void setBorder(const ZorvTableBorder &border);
    const ZorvTableBorder &border() const { return _border; }
    QWidget *child() const { return _child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ZorvTableBorder _border;
    QPointer<QWidget> _child;
};

// The header cell of a column without a header builder outside a paged table: the title,
// centred, on-surface at 0.87, weight 500.
class ZorvTablePlainHeader : public QWidget {
    Q_OBJECT
public:
    ZorvTablePlainHeader(const ZorvTableBorder &border, const QString &title, QWidget *parent = nullptr);
    const QString &title() const { return _title; }
    const ZorvTableBorder &border() const { return _border; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZorvTableBorder _border;
    QString _title;
};

} // namespace zorv
