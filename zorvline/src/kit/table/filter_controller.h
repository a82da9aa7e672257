#pragma once
// The controller of one column filter of a paged table: the column's distinct values (from a
// loader given at construction), which of them are chosen, a search text narrowing the values
// shown, and a three-way sort choice for the column (ascending, descending or neither).
//
// Items are shared between `allItems` and `shownItems`: choosing an item through the shown
// list chooses it in the full list as well.
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;

// One value of the column; an absent value is a value of its own (listed as "Null").
struct FilterItem {
    bool selected = false;
    std::optional<QString> value;
};
using FilterItemPtr = std::shared_ptr<FilterItem>;

class FilterController : public ui::MvcController {
    Q_OBJECT
public:
    // Answers the column's values, or none (an empty filter). A failure is the caller's.
    using Loader = std::function<QCoro::Task<std::optional<QList<FilterItem>>>()>;

    FilterController(QString columnKey, Loader loadItems, QObject *parent = nullptr);
    ~FilterController() override;

    DesktopTextController *searchInput() const { return _searchInput; }
    const QString &columnKey() const { return _columnKey; }
    // Never both true after an operation of this controller; "not set" is none, not false.
    std::optional<bool> ascending;
    std::optional<bool> descending;
    const QList<FilterItemPtr> &allItems() const { return _allItems; }
    const QList<FilterItemPtr> &shownItems() const { return _shownItems; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    // The rebuilt view's new controller takes the old one's state and loads again.
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    // Loads the values, then applies the current search text; a failing loader changes nothing.
    QCoro::Task<> fetchData();
    void searchFilter(const QString &text);
    int filterCount() const { return int(_shownItems.size()); }
    bool isSelectAll() const;
    void toggleSelect(const FilterItemPtr &item);
    // A full selection of the shown items is cleared, any other state becomes a full one;
    // items hidden by the search keep their state.
    void selectAll();
    // Both sort flags and every item's choice (hidden ones too); the search text stays.
    void clearFilters();
    void toggleAsc();
    void toggleDesc();
    // The chosen values of every item, in list order, absent values included.
    QList<std::optional<QString>> getSelectList() const;
    // Whether `value` is among the chosen values.
    bool isChosen(const std::optional<QString> &value) const;

private:
    DesktopTextController *_searchInput;
    QString _columnKey;
    Loader _loadItems;
    QList<FilterItemPtr> _allItems;
    QList<FilterItemPtr> _shownItems;
};

} // namespace zorv
