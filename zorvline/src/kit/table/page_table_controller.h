#pragma once
// The base controller of a paged table: one page of rows (JSON maps), the
// paging state, the one-column sort order, the search text, the highlighted
// row and the checked rows. Derived controllers implement queryPage.
//
// At most one load runs at a time. A refresh asked for while a load runs is
// remembered and the page is loaded once more when the running load ends, so
// the rows shown always end up matching `page`, the sort and the search.
#include "kit/table/filter_controller.h"
#include "kit/table/table.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>

#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;

// One row of a page; rows are compared by identity.
using ZorvPageRow = std::shared_ptr<const Json>;

enum class SortState { none, ascending, descending };

class ZorvPageTableController : public ui::MvcController {
    Q_OBJECT
public:
    explicit ZorvPageTableController(QObject *parent = nullptr);
    ~ZorvPageTableController() override;

    DesktopTextController *searchController() const { return _search; }
    std::optional<QString> orderKey;
    std::optional<QString> orderType;
    int page = 1;
    int pageSize = 20;
    int pageTotal = 1;
    int selectedIndex = 0;
    QList<ZorvPageRow> checkedRows;
    ZorvTableEditController *editController() { return &_edit; }

    const QList<ZorvPageRow> &rows() const { return _rows; }
    // Replaces the row list (the table is built anew).
    void setRows(const QList<Json> &rows);
    void setRows(QList<ZorvPageRow> rows);
    // Puts `changed` where `row` is (in the rows and the ticked rows) without building the
    // table anew; answers `changed`, or null when `row` is not on the page.
    ZorvPageRow replaceRow(const ZorvPageRow &row, ZorvPageRow changed);
    // Bumped whenever the row list is replaced.
    int rowsGeneration() const { return _rowsGeneration; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    // Loads the current page; see the class comment for a refresh during a load.
    QCoro::Task<> refresh();
    // Fills the rows and sets pageTotal.
    virtual QCoro::Task<> queryPage() = 0;

    QCoro::Task<> updatePage(int p);
    QCoro::Task<> updatePageSize(int size);
    void updateSelectedRow(int index);
    bool isSelect(const ZorvPageRow &row) const;
    void setSelect(const ZorvPageRow &row, bool ticked);
    bool isSelectAll() const;
    bool hasSelectItem() const { return !checkedRows.isEmpty(); }
    void updateSelectAll(bool ticked);

    ZorvTableHeader buildCheckHeader();
    QWidget *buildSelectHeader(const ZorvTableBorder &border);
    QWidget *buildFilterHeader(const ZorvTableBorder &border, const ZorvTableHeader &header);
    // The sort state a header of this key shows.
    SortState sortStateFor(const QString &key) const;
    // The header of `key` moved its sort to `state`: the order is set or cleared and the page reloads.
    QCoro::Task<> sortBy(const QString &key, SortState state);

    // The filter of a column, made on first use; its values come from queryPageFilter.
    FilterController &getFilterController(const QString &key);
    // The values a column's filter offers; the base offers none.
    virtual QCoro::Task<QList<FilterItem>> queryPageFilter(QString key);
    // The filter of `key` was confirmed: its sort flags become the table's order (the column
    // that had the order loses its flags; neither flag clears an order this column had) and
    // the table reloads from its first page.
    QCoro::Task<> applyColumnFilter(const QString &key);

    // Puts the search filter first among the global filters and, ahead of the given column
    // filters, one filter per column with a chosen value, except the column of `key` (the
    // values offered for a column do not depend on its own choice).
    ZorvPageRequest createPageRequest(const QList<ZorvPageFilter> &globalFilters = {},
                                      const QList<ZorvPageFilter> &columnFilters = {},
                                      const std::optional<QString> &key = std::nullopt) const;

    // How many loads ran (queryPage calls) since the controller was made.
    int loadCount() const { return _loadCount; }

private:
    DesktopTextController *_search;
    ZorvTableEditController _edit;
    QList<ZorvPageRow> _rows;
    int _rowsGeneration = 0;
    bool _reloadPending = false;
    bool _disposed = false;
    int _loadCount = 0;
    QMap<QString, FilterController *> _filters; // children
};

} // namespace zorv
