/*
 * Keeps a column's loaded values, their choices and the sort flags, and asks the view to refresh
 * after each change. Loading replaces the full list and then runs searchFilter, which derives the
 * shown list from it. Both lists point to the same items, so select-all can work on the shown ones
 * while the result is collected from the full list.
 */
#include "kit/table/filter_controller.h"
#include "moc_filter_controller.cpp"

#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

FilterController::FilterController(QString columnKey, Loader loadItems, QObject *parent)
    : ui::MvcController(parent), _searchInput(new DesktopTextController(this)), _columnKey(std::move(columnKey)),
      _loadItems(std::move(loadItems)) {}

FilterController::~FilterController() = default;

void FilterController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(fetchData());
}

void FilterController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<FilterController *>(oldController);
    if (!old || old == this)
        return;
    // The old state is shown at once, while the fetch below runs. When that completes, its items
    // replace these, and the choices are then those the loader set.
    _columnKey = old->_columnKey;
    _loadItems = old->_loadItems;
    ascending = old->ascending;
    descending = old->descending;
    _shownItems = old->_shownItems;
    _allItems = old->_allItems;
    _searchInput->setText(old->_searchInput->text());
    updateView();
    fireAndForget(fetchData());
}

QCoro::Task<> FilterController::fetchData() {
    if (!_loadItems)
        co_return;
    // The controller may be destroyed while the load is awaited; members may be touched again only
    // after this pointer is checked.
    QPointer<FilterController> self(this);
    // A local copy keeps the callable alive across the wait, even if the member is replaced or the
    // controller goes.
    const Loader load = _loadItems;
    std::optional<QList<FilterItem>> loaded = co_await load();
    if (!self)
        co_return;
    QList<FilterItemPtr> items;
    if (loaded) {
        items.reserve(loaded->size());
        for (FilterItem &item : *loaded)
            items.append(std::make_shared<FilterItem>(std::move(item)));
    }
    // A loader that answers none leaves an empty list here. The search text is read only now, so
    // what was typed during the load counts.
    _allItems = std::move(items);
    searchFilter(_searchInput->text());
}

void FilterController::searchFilter(const QString &text) {
    if (text.isEmpty()) {
        _shownItems = _allItems;
    } else {
        const QString needle = text.toLower();
        QList<FilterItemPtr> shown;
        // Matches anywhere in the value, ignoring case: "AL" finds "Alpha" and "Royal". An absent
        // value matches no text, so it shows only while the search is empty.
        for (const FilterItemPtr &item : _allItems)
            if (item->value && item->value->toLower().contains(needle))
                shown.append(item);
        _shownItems = std::move(shown);
    }
    updateView();
}

bool FilterController::isSelectAll() const {
    // Without this an empty list would count as fully selected.
    if (_shownItems.isEmpty())
        return false;
    for (const FilterItemPtr &item : _shownItems)
        if (!item->selected)
            return false;
    return true;
}

void FilterController::toggleSelect(const FilterItemPtr &item) {
    if (!item)
        return;
    item->selected = !item->selected;
    updateView();
}

void FilterController::selectAll() {
    // Read once before the loop, as the loop changes the answer. With one of two items chosen it
    // is false and both become chosen; a second call finds true and clears both.
    const bool all = isSelectAll();
    for (const FilterItemPtr &item : _shownItems)
        item->selected = !all;
    updateView();
}

void FilterController::clearFilters() {
    ascending.reset();
    descending.reset();
    for (const FilterItemPtr &item : _allItems)
        item->selected = false;
    updateView();
}

void FilterController::toggleAsc() {
    // A second call returns the flag to unset rather than false; the other direction is dropped
    // either way.
    if (ascending.value_or(false))
        ascending.reset();
    else
        ascending = true;
    descending.reset();
    updateView();
}

void FilterController::toggleDesc() {
    if (descending.value_or(false))
        descending.reset();
    else
        descending = true;
    ascending.reset();
    updateView();
}

QList<std::optional<QString>> FilterController::getSelectList() const {
    QList<std::optional<QString>> out;
    for (const FilterItemPtr &item : _allItems)
        if (item->selected)
            out.append(item->value);
    return out;
}

bool FilterController::isChosen(const std::optional<QString> &value) const {
    // Optionals are compared whole: an absent value equals another absent one but not an empty
    // string.
    for (const FilterItemPtr &item : _allItems)
        if (item->selected && item->value == value)
            return true;
    return false;
}

} // namespace zorv
