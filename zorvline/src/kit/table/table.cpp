/*
 * Draws a table of fixed-height rows, with row widgets just for the visible range, recycled
 * through a pool while scrolling. relayout computes column positions and scroll extents,
 * layoutRows then places the rows, bindRow asks the row builder for data, and the row view builds
 * its cells through the column builders. Scroll controllers hold the offsets and notify the table;
 * the scroll bars mirror them under a flag that stops the echo. Hover is shared with cell builders
 * through the edit controller.
 */
#include "kit/table/table.h"
#include "moc_table.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/table/page_table_controller.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/scroll_controller.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace zorv {

// ---- border

void ZorvTableBorder::paint(QPainter &painter, const QRectF &rect) const {
    if (!right && !bottom)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const double h = width / 2;
    if (right)
        painter.drawLine(QPointF(rect.right() + 1 - h, rect.top()), QPointF(rect.right() + 1 - h, rect.bottom() + 1));
    if (bottom)
        painter.drawLine(QPointF(rect.left(), rect.bottom() + 1 - h), QPointF(rect.right() + 1, rect.bottom() + 1 - h));
    painter.restore();
}

// ---- busy overlay

class ZorvTableBusyOverlay : public QWidget {
public:
    // A step of 6 degrees each 16 ms makes a full turn in 60 steps, a little under a second.
    explicit ZorvTableBusyOverlay(QWidget *parent) : QWidget(parent) {
        _timer.setInterval(16);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 6) % 360;
            update();
        });
    }
    QRect indicatorRect() const { return QRect(width() / 2 - 50, height() / 2 - 50, 100, 100); }
    // The timer stops with the overlay, so a table at rest causes no repaints.
    void setRunning(bool running) {
        setVisible(running);
        if (running) {
            raise();
            _timer.start();
        } else {
            _timer.stop();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(currentDesktopTheme().primary, 4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Half the pen width of 4 is taken off each side, which keeps the stroke inside the
        // indicator square.
        const QRectF r = QRectF(indicatorRect()).adjusted(2, 2, -2, -2);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign
        // makes the three-quarter arc turn clockwise.
        p.drawArc(r, -_angle * 16, 270 * 16);
    }
    // The rows take no pointer input while loading.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    // Accepting stops the event from passing on to the table below. Wheel events are not handled
    // here, so they still reach the table and scroll it.
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }

private:
    QTimer _timer;
    int _angle = 0;
};

// ---- the outer border, over everything and transparent to the pointer

namespace {
class ZorvTableFrameOverlay : public QWidget {
public:
    explicit ZorvTableFrameOverlay(QWidget *parent) : QWidget(parent) {
        // The frame covers the whole table and would otherwise take the clicks meant for rows and
        // headers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ZorvTable::lineColor(), ZorvTable::lineWidth));
        // A pen is centred on its path, so the rectangle is moved in by half a line to keep the
        // full stroke within the widget.
        const double h = ZorvTable::lineWidth / 2;
        p.drawRect(QRectF(h, h, width() - ZorvTable::lineWidth, height() - ZorvTable::lineWidth));
    }
};

class ZorvTableHeaderRow : public QWidget {
public:
    using QWidget::QWidget;
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!color.isValid() || color.alpha() == 0)
            return;
        QPainter p(this);
        p.fillRect(rect(), color);
    }
};

const char *kTableScrollBarStyle =
    "QScrollBar { background: transparent; margin: 0; border: none; }"
    "QScrollBar:vertical { width: 8px; } QScrollBar:horizontal { height: 8px; }"
    "QScrollBar::handle { background: rgba(128,128,128,150); border-radius: 4px; }"
    "QScrollBar::handle:vertical { min-height: 24px; } QScrollBar::handle:horizontal { min-width: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";
} // namespace

// ---- table

ZorvTable::ZorvTable(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("ZorvTable"));
    _columns = _settings.columns;
    _vertical = _settings.verticalController;
    // A controller made here is a child of the table and starts again at 0 in resetIdentity; one
    // passed in keeps its offset, which belongs to the caller.
    if (!_vertical) {
        _vertical = new ui::ScrollController(0, this);
        _ownVertical = true;
    }
    _horizontal = _settings.horizontalController;
    if (!_horizontal) {
        _horizontal = new ui::ScrollController(0, this);
        _ownHorizontal = true;
    }
    _vertical->attach();
    _horizontal->attach();
    // A vertical move affects just the rows. A horizontal one shifts header and rows together, so
    // it takes the full layout.
    _vListener = _vertical->addListener([this] { layoutRows(); syncScrollBars(); });
    _hListener = _horizontal->addListener([this] { relayout(); });
    if (_settings.editController) {
        // The edit controller is held by plain pointer and may be destroyed before the table. The
        // token lets the destructor see that and leave the listener alone.
        _editAlive = _settings.editController->lifetime();
        _editListener = _settings.editController->addListener([this] { rebuild(); });
    }

    _viewport = new QWidget(this);
    _viewport->setObjectName(QStringLiteral("ZorvTableViewport"));
    auto *header = new ZorvTableHeaderRow(_viewport);
    header->color = _settings.headerColor;
    _header = header;
    _header->setObjectName(QStringLiteral("ZorvTableHeader"));
    _rows = new QWidget(_viewport);
    _rows->setObjectName(QStringLiteral("ZorvTableRows"));
    _busy = new ZorvTableBusyOverlay(this);
    _busy->setObjectName(QStringLiteral("ZorvTableBusy"));
    _busy->setRunning(false);
    _frame = new ZorvTableFrameOverlay(this);
    _vbar = new QScrollBar(Qt::Vertical, this);
    _hbar = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar *bar : {_vbar, _hbar}) {
        bar->setStyleSheet(QString::fromLatin1(kTableScrollBarStyle));
        bar->setCursor(Qt::ArrowCursor);
    }
    connect(_vbar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!_syncingBars)
            _vertical->jumpTo(v);
    });
    connect(_hbar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!_syncingBars)
            _horizontal->jumpTo(v);
    });
    buildHeaders();
    setLoading(_settings.loading);
}

ZorvTable::~ZorvTable() {
    if (_vertical) {
        _vertical->removeListener(_vListener);
        _vertical->detach();
    }
    if (_horizontal) {
        _horizontal->removeListener(_hListener);
        _horizontal->detach();
    }
    if (_settings.editController && !_editAlive.expired())
        _settings.editController->removeListener(_editListener);
}

ui::ScrollController *ZorvTable::verticalController() const { return _vertical.data(); }
ui::ScrollController *ZorvTable::horizontalController() const { return _horizontal.data(); }

// Shares spare width among the flex columns, on top of their base widths. Widths 100 and 200 with
// flex 1 and 3 in 700 leave 400 spare, so the columns get 200 and 500. Without spare width the
// computed widths are cleared, so that values from a wider layout do not linger.
void ZorvTable::layoutColumns(QList<ZorvTableHeader> &columns, double availableWidth) {
    double base = 0;
    for (const ZorvTableHeader &c : columns)
        base += c.width;
    const double spare = availableWidth - base;
    double flexTotal = 0;
    if (spare > 0) {
        for (const ZorvTableHeader &c : columns)
            if (c.flex)
                flexTotal += *c.flex;
    }
    for (ZorvTableHeader &c : columns) {
        if (spare > 0 && flexTotal > 0 && c.flex)
            c.computedWidth = *c.flex / flexTotal * spare + c.width;
        else
            c.computedWidth.reset();
    }
}

// Columns totalling 500 in a space of 700 give 700, so the rows reach the right edge; a total of
// 900 gives 900, and the extra 200 are scrolled.
double ZorvTable::contentWidthFor(const QList<ZorvTableHeader> &columns, double availableWidth) {
    double sum = 0;
    for (const ZorvTableHeader &c : columns)
        sum += c.effectiveWidth();
    return std::max(availableWidth, sum);
}

// Row number 0 is the header and data rows count from 1, so the last row's number equals rowCount.
// In an empty table that is the header itself. A vertical line follows the first column alone.
ZorvTableBorder ZorvTable::borderFor(int rowNumber, int column, bool lastRowClosed, int rowCount, const QColor &color) {
    ZorvTableBorder b;
    b.color = color;
    b.width = lineWidth;
    b.right = column == 0;
    b.bottom = rowNumber == rowCount ? lastRowClosed : true;
    return b;
}

QColor ZorvTable::lineColor() {
    return currentDesktopTheme().isDark() ? QColor::fromRgba(0x26FFFFFF) : QColor::fromRgba(0x40000000);
}

bool ZorvTable::lastRowClosed() const { return isLastRowClosed(height(), _settings.rowCount); }

ZorvTableBorder ZorvTable::getBorder(int rowNumber, int column) const {
    return borderFor(rowNumber, column, lastRowClosed(), _settings.rowCount, lineColor());
}

QWidget *ZorvTable::busyIndicator() const { return _busy->isVisible() ? _busy : nullptr; }

ZorvTableRowView *ZorvTable::rowView(int index) const { return _visible.value(index, nullptr); }

void ZorvTable::setColumns(QList<ZorvTableHeader> columns) {
    _settings.columns = columns;
    _columns = std::move(columns);
    resetIdentity();
}

void ZorvTable::setRowCount(int rowCount) {
    if (rowCount == _settings.rowCount)
        return;
    _settings.rowCount = std::max(0, rowCount);
    // Rows past the end go; the last rows' and the header's bottom lines may change.
    for (int index : _visible.keys())
        if (index >= _settings.rowCount)
            releaseRow(index);
    // With the stored state gone, relayout binds the visible rows again and they get borders that
    // fit the new count.
    _builtClosed.reset();
    relayout();
}

void ZorvTable::setLoading(bool loading) {
    _settings.loading = loading;
    _busy->setRunning(loading);
    // A starting overlay raises itself above the frame, so the frame is put back on top once
    // loading ends.
    if (!loading)
        _frame->raise();
}

void ZorvTable::setRowBuilder(std::function<ZorvTableRow(int)> rowBuilder) {
    _settings.rowBuilder = std::move(rowBuilder);
    rebuild();
}

// Rows read these colours from the settings while painting, so a repaint is enough and no cell is
// built again.
void ZorvTable::setColours(QColor header, QColor stripe, QColor selected) {
    _settings.headerColor = header;
    _settings.stripeColor = stripe;
    _settings.selectedColor = selected;
    static_cast<ZorvTableHeaderRow *>(_header)->color = header;
    _header->update();
    for (ZorvTableRowView *row : _visible)
        row->update();
}

// Visible rows go to the pool first and the pool is then deleted, so new row views start without
// hover or recycled cells. Headers are built again before relayout, which gives them their places.
void ZorvTable::resetIdentity() {
    for (int index : _visible.keys())
        releaseRow(index);
    for (ZorvTableRowView *row : _pool)
        row->deleteLater();
    _pool.clear();
    if (_ownVertical)
        _vertical->jumpTo(0);
    if (_ownHorizontal)
        _horizontal->jumpTo(0);
    buildHeaders();
    _builtClosed.reset();
    relayout();
}

// Visible rows fetch their data and build their cells again, while header cells are merely
// repainted. Row positions stay as they are, so a changed count or width needs relayout instead.
void ZorvTable::rebuild() {
    for (QWidget *cell : _headerCells)
        cell->update();
    for (ZorvTableRowView *row : _visible)
        bindRow(row, row->index());
}

// The column's own builder comes first, then the page controller's sortable header, then a plain
// title. A builder that returns null passes the choice on to the next.
QWidget *ZorvTable::buildHeaderCell(int column, const ZorvTableBorder &border) {
    const ZorvTableHeader &h = _columns[column];
    if (h.headerBuilder)
        if (QWidget *w = h.headerBuilder(this, border, column, h))
            return w;
    if (auto *controller = ui::findController<ZorvPageTableController>(this))
        if (QWidget *w = controller->buildFilterHeader(border, h))
            return w;
    return new ZorvTablePlainHeader(border, h.title);
}

// A click in a header can start a reload that ends up here, so old cells are hidden now and
// deleted later. New cells get no geometry; relayout places them.
void ZorvTable::buildHeaders() {
    for (QWidget *w : _headerCells)
        if (w) {
            w->hide();
            w->deleteLater();
        }
    _headerCells.clear();
    for (int c = 0; c < _columns.size(); ++c) {
        QWidget *cell = buildHeaderCell(c, getBorder(0, c));
        cell->setParent(_header);
        cell->show();
        _headerCells.append(cell);
    }
}

void ZorvTable::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    relayout();
}

void ZorvTable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

// The order matters: column widths decide the content width, that limits the horizontal offset,
// and the row area must have its height before layoutRows works out the visible range. The
// overlays are raised last so that newly made rows and headers stay beneath them.
void ZorvTable::relayout() {
    const int W = width(), H = height();
    layoutColumns(_columns, W);
    _contentWidth = contentWidthFor(_columns, W);
    _columnX.clear();
    double x = 0;
    for (const ZorvTableHeader &c : _columns) {
        _columnX.append(x);
        x += c.effectiveWidth();
    }
    // One entry more than there are columns, so the right edge of column c is found at c + 1, for
    // the last column too.
    _columnX.append(x);

    _horizontal->applyViewportDimension(W);
    _horizontal->applyContentDimensions(0, std::max(0.0, _contentWidth - W));
    // Limited again for drawing: when a window grows so that content of 900 has 700 to show in, an
    // offset of 300 is drawn as 200.
    const double hOffset = std::clamp(_horizontal->offset(), 0.0, std::max(0.0, _contentWidth - W));
    const int contentW = int(std::ceil(_contentWidth));
    _viewport->setGeometry(0, 0, W, H);
    // Header and rows shift by the same rounded amount, which keeps the columns in line. The
    // vertical offset is not applied here, so the header stays at the top.
    _header->setGeometry(-int(std::lround(hOffset)), 0, contentW, rowExtent);
    _rows->setGeometry(-int(std::lround(hOffset)), rowExtent, contentW, std::max(0, H - rowExtent));

    const bool closed = lastRowClosed();
    // Compared with the state last built, so a resize that leaves the last line as it was does not
    // build the cells again.
    if (_builtClosed != closed) {
        // The last row's bottom line (the header's, without rows) follows the height.
        _builtClosed = closed;
        if (_settings.rowCount == 0)
            buildHeaders();
        for (ZorvTableRowView *row : _visible)
            bindRow(row, row->index());
    }
    for (int c = 0; c < _headerCells.size(); ++c) {
        // Edges are rounded, not widths, so neighbours share an edge without gap or overlap: two
        // columns of 33.5 get edges 0, 34 and 67.
        const int left = int(std::lround(_columnX[c])), right = int(std::lround(_columnX[c + 1]));
        _headerCells[c]->setGeometry(left, 0, right - left, rowExtent);
    }
    _busy->setGeometry(0, rowExtent, W, std::max(0, H - rowExtent));
    _frame->setGeometry(0, 0, W, H);
    _vbar->setGeometry(W - 10, rowExtent, 8, std::max(0, H - rowExtent));
    _hbar->setGeometry(0, H - 9, W, 8);

    const double viewH = std::max(0, H - rowExtent);
    _vertical->applyViewportDimension(viewH);
    _vertical->applyContentDimensions(0, std::max(0.0, double(_settings.rowCount) * rowExtent - viewH));
    // Cells are placed by column: widths may have changed.
    for (ZorvTableRowView *row : _visible)
        row->placeCells();
    layoutRows();
    syncScrollBars();
    _busy->raise();
    _frame->raise();
    _vbar->raise();
    _hbar->raise();
}

// At an offset of 2.5 row heights in a view 3 rows high, rows 2 to 5 are placed. The - 1 in the
// last index leaves out a row that would start exactly at the bottom edge: at offset 0 the same
// view takes rows 0 to 2.
void ZorvTable::layoutRows() {
    const double viewH = _rows->height();
    const double maxOffset = std::max(0.0, double(_settings.rowCount) * rowExtent - viewH);
    const double offset = std::clamp(_vertical->offset(), 0.0, maxOffset);
    int first = int(std::floor(offset / rowExtent));
    int last = std::min(_settings.rowCount - 1, int(std::floor((offset + viewH - 1) / rowExtent)));
    // Without height the range is empty, so the loop below releases the visible rows and none are
    // placed.
    if (viewH <= 0)
        last = first - 1;
    // Rows that left the range are released before new ones are placed, so their widgets can be
    // used again in the same pass.
    for (int index : _visible.keys())
        if (index < first || index > last)
            releaseRow(index);
    const int w = _rows->width();
    const QPoint cursor = _rows->mapFromGlobal(QCursor::pos());
    const bool pointerInside = _rows->underMouse() && _rows->rect().contains(cursor);
    for (int i = first; i <= last; ++i) {
        ZorvTableRowView *row = _visible.value(i, nullptr);
        const int y = int(std::lround(i * double(rowExtent) - offset));
        if (!row) {
            if (!_pool.empty()) {
                row = _pool.back();
                _pool.pop_back();
            } else {
                row = new ZorvTableRowView(this, _rows);
            }
            _visible.insert(i, row);
            row->setGeometry(0, y, w, rowExtent);
            // A row that scrolls under a resting pointer takes its hover from the cursor position.
            // The field is set directly because bindRow, next, builds the cells; setHover would
            // build them twice.
            row->_hover = pointerInside && cursor.y() >= y && cursor.y() < y + rowExtent;
            bindRow(row, i);
            row->show();
        } else if (row->geometry() != QRect(0, y, w, rowExtent)) {
            row->setGeometry(0, y, w, rowExtent);
        }
    }
}

void ZorvTable::bindRow(ZorvTableRowView *row, int index) {
    ZorvTableRow r;
    r.index = index;
    if (_settings.rowBuilder)
        r = _settings.rowBuilder(index);
    // Set again after the builder, whose row may carry another index; stripes, borders and taps
    // depend on this one.
    r.index = index;
    ++_rowsBuilt;
    row->bind(r);
}

// The row keeps its cells while pooled, and they are offered to the column builders when it is
// bound again. hoveredRow is cleared just when it still names this row, so another row's hover is
// not lost.
void ZorvTable::releaseRow(int index) {
    ZorvTableRowView *row = _visible.take(index);
    if (!row)
        return;
    if (row->_hover && _settings.editController && _settings.editController->hoveredRow == index)
        _settings.editController->hoveredRow = -1;
    row->_hover = false;
    row->clearPosition();
    row->hide();
    _pool.push_back(row);
}

// Setting range and value makes the bars emit valueChanged. Without the flag, the rounded integer
// would be sent back to the controller: an offset of 10.4 would jump to 10.
void ZorvTable::syncScrollBars() {
    _syncingBars = true;
    const int vMax = int(std::ceil(_vertical->maxScrollExtent()));
    _vbar->setRange(0, vMax);
    _vbar->setPageStep(std::max(1, _rows->height()));
    _vbar->setSingleStep(rowExtent);
    _vbar->setValue(int(std::lround(_vertical->offset())));
    _vbar->setVisible(vMax > 0);
    const int hMax = int(std::ceil(_horizontal->maxScrollExtent()));
    _hbar->setRange(0, hMax);
    _hbar->setPageStep(std::max(1, width()));
    _hbar->setSingleStep(20);
    _hbar->setValue(int(std::lround(_horizontal->offset())));
    _hbar->setVisible(hMax > 0);
    _syncingBars = false;
}

void ZorvTable::wheelEvent(QWheelEvent *event) {
    // Pixel deltas from touchpads are used as they are. A usual wheel notch of 120 becomes 120 / 8
    // * 6 / 5 = 18 pixels.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 8 * 6 / 5 : event->pixelDelta();
    const bool sideways = event->modifiers().testFlag(Qt::ShiftModifier) || std::abs(delta.x()) > std::abs(delta.y());
    if (sideways) {
        // With Shift held, a plain wheel still reports its movement in y, so that value moves the
        // table sideways.
        const int d = delta.x() != 0 ? delta.x() : delta.y();
        _horizontal->jumpTo(std::clamp(_horizontal->offset() - d, 0.0, _horizontal->maxScrollExtent()));
    } else {
        _vertical->jumpTo(std::clamp(_vertical->offset() - delta.y(), 0.0, _vertical->maxScrollExtent()));
    }
    // Accepted even at the end of the range, so that an enclosing scroll view does not start to
    // move.
    event->accept();
}

void ZorvTable::reportRowTap(int index, qint64 timestamp) {
    // One release may reach a row twice: through a cell's filter and again propagated.
    if (timestamp == _lastTapTimestamp)
        return;
    // Stored before the loading test, so the second delivery of an ignored release is dropped as
    // well.
    _lastTapTimestamp = timestamp;
    if (_settings.loading)
        return;
    if (_settings.onRowTap)
        _settings.onRowTap(index);
}

// ---- row

ZorvTableRowView::ZorvTableRowView(ZorvTable *table, QWidget *parent) : VerticalDragMoveTarget({}, {}, parent), _table(table) {
    setObjectName(QStringLiteral("ZorvTableRow"));
    _topLine = new QWidget(this);
    _bottomLine = new QWidget(this);
    for (QWidget *line : {_topLine, _bottomLine}) {
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, QColor::fromRgba(ZorvTable::dragLineColor));
        line->setPalette(p);
        // The line lies over the cells and must not take their clicks.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->hide();
    }
    // A drop changes nothing.
    setOnChanged([this](bool top, bool bottom) {
        _topLine->setVisible(top);
        _bottomLine->setVisible(bottom);
        if (top)
            _topLine->raise();
        if (bottom)
            _bottomLine->raise();
    });
}

bool ZorvTableRowView::showsTopLine() const { return _topLine->isVisible(); }
bool ZorvTableRowView::showsBottomLine() const { return _bottomLine->isVisible(); }

void ZorvTableRowView::resizeEvent(QResizeEvent *event) {
    VerticalDragMoveTarget::resizeEvent(event);
    _topLine->setGeometry(0, 0, width(), 2);
    _bottomLine->setGeometry(0, height() - 2, width(), 2);
}

// The index counts from 0, so the second, fourth and further even-numbered rows as seen on screen
// get the stripe.
std::optional<QColor> ZorvTableRowView::backgroundColor() const {
    if (_row.index % 2 == 1)
        return _table->settings().stripeColor;
    return std::nullopt;
}

// Selection wins over hover: a selected row looks the same with the pointer on it.
std::optional<QColor> ZorvTableRowView::overlayColor() const {
    if (_row.selected)
        return _table->settings().selectedColor;
    if (_hover) {
        const ColorScheme scheme = schemeOf(this);
        return schemeColor(scheme.surfaceVariant, scheme.brightness == Brightness::dark ? 0.3 : 0.5);
    }
    return std::nullopt;
}

// The stripe goes first because the overlay colours may be translucent and tint it. Cells are
// child widgets and are painted on top of both.
void ZorvTableRowView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (auto bg = backgroundColor())
        p.fillRect(rect(), *bg);
    if (auto overlay = overlayColor())
        p.fillRect(rect(), *overlay);
}

void ZorvTableRowView::setHover(bool hover) {
    // Returning early matters, as a change of hover builds the cells of the row again.
    if (hover == _hover)
        return;
    _hover = hover;
    // The cells of the hovered row may show more (the task list's row actions): build them again.
    buildCells();
    update();
}

void ZorvTableRowView::enterEvent(QEnterEvent *event) {
    VerticalDragMoveTarget::enterEvent(event);
    setHover(true);
}

void ZorvTableRowView::leaveEvent(QEvent *event) {
    VerticalDragMoveTarget::leaveEvent(event);
    setHover(false);
}

void ZorvTableRowView::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the row, after the pointer was dragged away, does not count as a tap.
    if (rect().contains(event->position().toPoint()))
        _table->reportRowTap(_row.index, event->timestamp());
    event->accept();
}

// Sees releases that a cell's own widgets consume, such as a check box, so the row is tapped there
// too. The position is mapped from global coordinates because the event is relative to the watched
// widget. The event itself still goes on to the base class.
bool ZorvTableRowView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (rect().contains(mapFromGlobal(me->globalPosition().toPoint())))
            _table->reportRowTap(_row.index, me->timestamp());
    } else if (event->type() == QEvent::ChildAdded) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watch(child);
    }
    return VerticalDragMoveTarget::eventFilter(watched, event);
}

// A release is delivered to the innermost widget under the pointer, so the whole tree of the cell
// is watched. Widgets added afterwards come in through the ChildAdded case of eventFilter.
void ZorvTableRowView::watch(QWidget *w) {
    w->removeEventFilter(this);
    w->installEventFilter(this);
    for (QWidget *child : w->findChildren<QWidget *>())
        if (child != _topLine && child != _bottomLine) {
            child->removeEventFilter(this);
            child->installEventFilter(this);
        }
}

// Lets relayout follow new column widths without building cells. The edges are rounded as they are
// for the headers, so both line up.
void ZorvTableRowView::placeCells() {
    for (int c = 0; c < _cells.size(); ++c) {
        const int left = int(std::lround(_table->_columnX.value(c))), right = int(std::lround(_table->_columnX.value(c + 1)));
        const QRect r(left, 0, right - left, ZorvTable::rowExtent);
        if (_cells[c]->geometry() != r)
            _cells[c]->setGeometry(r);
    }
}

void ZorvTableRowView::bind(const ZorvTableRow &row) {
    _row = row;
    buildCells();
    update();
}

// Matches the cells to the columns by position. A builder gets the former widget of its column and
// may return it updated, return a new one, or return null for an empty frame. Runs on each bind
// and on each change of hover, so builders that reuse the widget spare much work.
void ZorvTableRowView::buildCells() {
    ZorvTableEditController *edit = _table->editController();
    if (edit) {
        // Published before the cells are built, so that column builders can read it. A row without
        // hover clears the value just when it is its own.
        if (_hover)
            edit->hoveredRow = _row.index;
        else if (edit->hoveredRow == _row.index)
            edit->hoveredRow = -1;
    }
    const auto &columns = _table->_columns;
    QList<QWidget *> cells;
    for (int c = 0; c < columns.size(); ++c) {
        QWidget *recycled = _cells.value(c, nullptr);
        // Row numbers for borders start at 1, as 0 is the header.
        const ZorvTableBorder border = _table->getBorder(_row.index + 1, c);
        QWidget *cell = nullptr;
        if (columns[c].cellBuilder)
            cell = columns[c].cellBuilder(_table, border, _row.index, c, recycled);
        if (!cell)
            cell = recycled && qobject_cast<ZorvTableCellFrame *>(recycled) ? recycled : new ZorvTableCellFrame(border);
        // Columns with a builder were handed the border and look after it themselves; a plain
        // frame, perhaps reused from another row, gets it here.
        if (auto *frame = qobject_cast<ZorvTableCellFrame *>(cell); frame && !columns[c].cellBuilder)
            frame->setBorder(border);
        // The widget being replaced may be handling the click that led here, so it is deleted
        // later, and hidden at once.
        if (recycled && recycled != cell) {
            recycled->hide();
            recycled->deleteLater();
        }
        // A recycled cell already belongs to this row and is being watched, so just new ones are
        // adopted.
        if (cell->parentWidget() != this) {
            cell->setParent(this);
            watch(cell);
        }
        const int left = int(std::lround(_table->_columnX.value(c))), right = int(std::lround(_table->_columnX.value(c + 1)));
        cell->setGeometry(left, 0, right - left, ZorvTable::rowExtent);
        cell->show();
        cells.append(cell);
    }
    // After a change to fewer columns, the cells beyond the last one are removed, unless a builder
    // has handed one back for another column.
    for (int c = int(columns.size()); c < _cells.size(); ++c) {
        if (_cells[c] && !cells.contains(_cells[c])) {
            _cells[c]->hide();
            _cells[c]->deleteLater();
        }
    }
    _cells = cells;
    // New cells were stacked above the drag lines, so the lines are raised again.
    _topLine->raise();
    _bottomLine->raise();
}

// ---- cell frame and plain header

ZorvTableCellFrame::ZorvTableCellFrame(const ZorvTableBorder &border, QWidget *child, QWidget *parent)
    : QWidget(parent), _border(border), _child(child) {
    // The frame takes ownership of the child by becoming its parent.
    if (child)
        child->setParent(this);
}

void ZorvTableCellFrame::setBorder(const ZorvTableBorder &border) {
    if (border == _border)
        return;
    _border = border;
    update();
}

void ZorvTableCellFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    _border.paint(p, rect());
}

void ZorvTableCellFrame::resizeEvent(QResizeEvent *) {
    // The child fills the whole cell and is painted after the frame, so an opaque background would
    // cover the border lines.
    if (_child)
        _child->setGeometry(rect());
}

ZorvTablePlainHeader::ZorvTablePlainHeader(const ZorvTableBorder &border, const QString &title, QWidget *parent)
    : QWidget(parent), _border(border), _title(title) {}

void ZorvTablePlainHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    _border.paint(p, rect());
    // Looked up while painting, so the repaint that rebuild asks of header cells is enough to
    // follow a new theme.
    QColor text = schemeOf(this).onSurface.toQColor();
    text.setAlphaF(0.87f);
    QFont f = font();
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(text);
    p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(_title, Qt::ElideRight, width()));
}

} // namespace zorv
