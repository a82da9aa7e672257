/*
 * Keeps the state of one page of rows and reloads it when the page, its size, the sort or a column
 * filter changes. These changes store their values first and then go through refresh, which runs
 * one load at a time and repeats it if asked meanwhile. A derived queryPage can take its request
 * from createPageRequest and hand the result to setRows. The builders make headers and check cells
 * that reach the controller through guarded pointers or a lifetime token, because widgets may
 * outlive it.
 */
#include "kit/table/page_table_controller.h"
#include "moc_page_table_controller.cpp"

#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/table/filter_header_widget.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>

namespace zorv {

ZorvPageTableController::ZorvPageTableController(QObject *parent)
    : ui::MvcController(parent), _search(new DesktopTextController(this)) {}

ZorvPageTableController::~ZorvPageTableController() = default;

// Each map gets an object of its own, so two rows with equal content still count as different rows
// in the lookups by identity.
void ZorvPageTableController::setRows(const QList<Json> &rows) {
    QList<ZorvPageRow> list;
    list.reserve(rows.size());
    for (const Json &r : rows)
        list.append(std::make_shared<const Json>(r));
    setRows(std::move(list));
}

// The new generation makes the table view reset itself on its next build. No view update is asked
// for here; refresh does that once queryPage has finished.
void ZorvPageTableController::setRows(QList<ZorvPageRow> rows) {
    _rows = std::move(rows);
    ++_rowsGeneration;
}

// Leaves the generation alone, so the view binds its visible rows again and keeps its headers and
// scroll position. The tick moves to the new object, since rows are compared by pointer and the
// old one is no longer on the page.
ZorvPageRow ZorvPageTableController::replaceRow(const ZorvPageRow &row, ZorvPageRow changed) {
    const qsizetype at = row ? _rows.indexOf(row) : -1;
    if (at < 0)
        return nullptr;
    _rows[at] = changed;
    const qsizetype ticked = checkedRows.indexOf(row);
    if (ticked >= 0)
        checkedRows[ticked] = changed;
    updateView();
    return changed;
}

void ZorvPageTableController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(refresh());
}

void ZorvPageTableController::onDispose() {
    // Ends the loop in refresh after the current round, even if another load was asked for.
    _disposed = true;
    ui::MvcController::onDispose();
}

// A call made during a load returns at once, without waiting for the extra load. Three such calls
// during one query cause one more query, not three, and it sees the latest page, size and order,
// because callers store those before they get here.
QCoro::Task<> ZorvPageTableController::refresh() {
    if (isLoading()) {
        // The running load ends with one more, for what was asked meanwhile.
        _reloadPending = true;
        co_return;
    }
    // The controller can be deleted while queryPage is suspended, so members are touched after the
    // wait just when this pointer still holds.
    QPointer<ZorvPageTableController> self(this);
    setIsLoading(true);
    updateView();
    std::exception_ptr error;
    do {
        // Cleared before the query, so that a request arriving during it asks for another round.
        _reloadPending = false;
        error = nullptr;
        ++_loadCount;
        try {
            co_await queryPage();
        } catch (...) {
            // Held until the loading flag is cleared and the view updated, so a failed load does
            // not leave the table busy. A further round drops it and reports its own result.
            error = std::current_exception();
        }
        if (!self)
            co_return;
    } while (_reloadPending && !_disposed);
    setIsLoading(false);
    updateView();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> ZorvPageTableController::updatePage(int p) {
    page = p;
    co_await refresh();
}

QCoro::Task<> ZorvPageTableController::updatePageSize(int size) {
    // Set together with the size, because a page number covers other rows once the size changes.
    page = 1;
    pageSize = size;
    co_await refresh();
}

void ZorvPageTableController::updateSelectedRow(int index) {
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    updateView();
}

bool ZorvPageTableController::isSelect(const ZorvPageRow &row) const { return row && checkedRows.contains(row); }

void ZorvPageTableController::setSelect(const ZorvPageRow &row, bool ticked) {
    if (ticked) {
        // Adding a row once keeps the number of ticks comparable with the number of rows, on which
        // isSelectAll relies.
        if (row && !checkedRows.contains(row))
            checkedRows.append(row);
    } else {
        checkedRows.removeAll(row);
    }
    updateView();
}

// An empty page does not count as fully checked: the empty list of ticks answers false first.
bool ZorvPageTableController::isSelectAll() const { return !checkedRows.isEmpty() && checkedRows.size() == _rows.size(); }

void ZorvPageTableController::updateSelectAll(bool ticked) {
    checkedRows.clear();
    if (ticked)
        checkedRows = _rows;
    updateView();
}

namespace {

// A centred check box inside a cell border; it follows the controller on every updateView.
class PageTableCheckCell : public ZorvTableCellFrame {
public:
    PageTableCheckCell(const ZorvTableBorder &border, ZorvPageTableController *controller, std::function<bool()> value,
                       std::function<void(bool)> onChanged)
        : ZorvTableCellFrame(border, new QWidget), _controller(controller), _value(std::move(value)),
          _onChanged(std::move(onChanged)) {
        auto *layout = new QHBoxLayout(child());
        layout->setContentsMargins(0, 0, 0, 0);
        _box = new QCheckBox(child());
        _box->setObjectName(QStringLiteral("ZorvTableCheckBox"));
        layout->addWidget(_box, 0, Qt::AlignCenter);
        _box->setChecked(_value());
        // clicked reports user input and not setChecked, so sync can set the box without writing
        // back to the controller.
        QObject::connect(_box, &QCheckBox::clicked, _box, [this](bool checked) { _onChanged(checked); });
        _listener = controller->addListener([this] { sync(); });
        _alive = controller->lifetime();
    }
    // The listener must go with the cell, whose members its callback uses. The token expires with
    // the controller, which may be destroyed first.
    ~PageTableCheckCell() override {
        if (!_alive.expired() && _controller)
            _controller->removeListener(_listener);
    }
    QCheckBox *box() const { return _box; }
    // Both callbacks still name the former row, so they are replaced before the box is read again;
    // otherwise a click would tick the row shown here earlier.
    void rebind(const ZorvTableBorder &border, std::function<bool()> value, std::function<void(bool)> onChanged) {
        setBorder(border);
        _value = std::move(value);
        _onChanged = std::move(onChanged);
        sync();
    }
    void sync() {
        const bool v = _value();
        if (_box->isChecked() != v)
            _box->setChecked(v);
    }

private:
    QPointer<ZorvPageTableController> _controller;
    std::function<bool()> _value;
    std::function<void(bool)> _onChanged;
    QCheckBox *_box;
    ui::ChangeNotifier::ListenerId _listener = 0;
    std::weak_ptr<const void> _alive;
};

} // namespace

QWidget *ZorvPageTableController::buildSelectHeader(const ZorvTableBorder &border) {
    QPointer<ZorvPageTableController> self(this);
    return new PageTableCheckCell(
        border, this, [self] { return self && self->isSelectAll(); },
        [self](bool ticked) {
            if (self)
                self->updateSelectAll(ticked);
        });
}

ZorvTableHeader ZorvPageTableController::buildCheckHeader() {
    ZorvTableHeader h;
    h.key = QStringLiteral("checked");
    h.title = QString();
    h.width = 50;
    QPointer<ZorvPageTableController> self(this);
    h.headerBuilder = [self](QWidget *, const ZorvTableBorder &border, int, const ZorvTableHeader &) -> QWidget * {
        return self ? self->buildSelectHeader(border) : nullptr;
    };
    h.cellBuilder = [self](QWidget *, const ZorvTableBorder &border, int row, int, QWidget *recycled) -> QWidget * {
        if (!self)
            return nullptr;
        // The closures keep the row object and not its index, so a click means the row that was
        // drawn even if the list has changed. Past the end value() gives null, which reads as
        // unticked and is not added to the ticks.
        const ZorvPageRow data = self->rows().value(row);
        auto value = [self, data] { return self && self->isSelect(data); };
        auto changed = [self, data](bool ticked) {
            if (self)
                self->setSelect(data, ticked);
        };
        // The cell class has no Q_OBJECT macro, so qobject_cast cannot tell it apart and
        // dynamic_cast is used.
        if (auto *cell = dynamic_cast<PageTableCheckCell *>(recycled)) {
            cell->rebind(border, value, changed);
            return cell;
        }
        return new PageTableCheckCell(border, self, value, changed);
    };
    return h;
}

SortState ZorvPageTableController::sortStateFor(const QString &key) const {
    if (orderKey != key)
        return SortState::none;
    // With a matching key, a type other than asc reads as descending, an unset one included.
    return orderType == QStringLiteral("asc") ? SortState::ascending : SortState::descending;
}

QCoro::Task<> ZorvPageTableController::sortBy(const QString &key, SortState state) {
    switch (state) {
    case SortState::none:
        orderKey.reset();
        orderType.reset();
        break;
    case SortState::ascending:
        orderKey = key;
        orderType = QStringLiteral("asc");
        break;
    case SortState::descending:
        orderKey = key;
        orderType = QStringLiteral("desc");
        break;
    }
    co_await refresh();
}

QWidget *ZorvPageTableController::buildFilterHeader(const ZorvTableBorder &border, const ZorvTableHeader &header) {
    QPointer<ZorvPageTableController> self(this);
    // Copied, because the callback runs after the header reference may have ended.
    const QString key = header.key;
    return new FilterHeaderWidget(border, header.title, sortStateFor(key), [self, key](SortState state) {
        if (self)
            fireAndForget(self->sortBy(key, state));
    });
}

namespace {

// A free coroutine that takes its parameters by value: they live in its own frame and do not
// depend on the lambda that started it. A table already gone gives nullopt, which differs from an
// empty list of values.
QCoro::Task<std::optional<QList<FilterItem>>> loadColumnValues(QPointer<ZorvPageTableController> table, QString key) {
    if (!table)
        co_return std::nullopt;
    QList<FilterItem> items = co_await table->queryPageFilter(key);
    co_return std::optional<QList<FilterItem>>(std::move(items));
}

} // namespace

FilterController &ZorvPageTableController::getFilterController(const QString &key) {
    auto it = _filters.find(key);
    if (it != _filters.end())
        return **it;
    QPointer<ZorvPageTableController> self(this);
    // The filter is a child of the controller and nothing here takes entries out of the map, so
    // the returned reference holds until the controller goes.
    auto *filter = new FilterController(key, [self, key] { return loadColumnValues(self, key); }, this);
    _filters.insert(key, filter);
    return *filter;
}

QCoro::Task<QList<FilterItem>> ZorvPageTableController::queryPageFilter(QString) { co_return QList<FilterItem>(); }

QCoro::Task<> ZorvPageTableController::applyColumnFilter(const QString &key) {
    FilterController &filter = getFilterController(key);
    // Kept to tell whether the order moves between columns. If column a had the order and b is
    // confirmed with descending set, b takes the order and the flags of a are cleared; if b has no
    // flag, a keeps both.
    const std::optional<QString> previous = orderKey;
    if (filter.ascending.value_or(false)) {
        orderKey = key;
        orderType = QStringLiteral("asc");
    } else if (filter.descending.value_or(false)) {
        orderKey = key;
        orderType = QStringLiteral("desc");
    } else if (orderKey == key) {
        orderKey.reset();
        orderType.reset();
    }
    if (previous && *previous != key && orderKey == key) {
        // A column sorted through sortBy may have no filter yet, in which case value() gives null.
        if (FilterController *before = _filters.value(*previous)) {
            before->ascending.reset();
            before->descending.reset();
            before->updateView();
        }
    }
    page = 1;
    co_await refresh();
}

ZorvPageRequest ZorvPageTableController::createPageRequest(const QList<ZorvPageFilter> &globalFilters,
                                                           const QList<ZorvPageFilter> &columnFilters,
                                                           const std::optional<QString> &key) const {
    QList<ZorvPageFilter> global;
    const QString search = _search->text();
    // Trimming decides whether there is a search at all; the text itself is sent with its blanks.
    if (!search.trimmed().isEmpty()) {
        ZorvPageFilter f;
        f.fn = QStringLiteral("searchKey");
        Json values = Json::array();
        values.push_back(search.toStdString());
        f.fvList = values;
        global.append(f);
    }
    global.append(globalFilters);
    ZorvPageRequest r;
    r.page = page;
    r.pageSize = pageSize;
    r.key = key;
    r.orderKey = orderKey;
    r.orderType = orderType;
    r.globalFilters = global;
    QList<ZorvPageFilter> columns;
    for (auto it = _filters.begin(); it != _filters.end(); ++it) {
        if (key && it.key() == *key)
            continue;
        const QList<std::optional<QString>> chosen = it.value()->getSelectList();
        if (chosen.isEmpty())
            continue;
        Json values = Json::array();
        // An unset choice goes out as a JSON null, which keeps it apart from an empty text.
        for (const std::optional<QString> &v : chosen)
            values.push_back(v ? Json(v->toStdString()) : Json());
        ZorvPageFilter f;
        f.fn = it.key();
        f.ft = 1;
        f.fvList = std::move(values);
        columns.append(std::move(f));
    }
    columns.append(columnFilters);
    r.columnFilters = columns;
    return r;
}

} // namespace zorv
