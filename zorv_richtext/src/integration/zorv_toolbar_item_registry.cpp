/*
 * Stores toolbar items by id, notifies listeners on changes and hands out copies sorted for
 * display.
 */
#include "zorv_richtext/integration/zorv_toolbar_item_registry.h"

#include <algorithm>

namespace zorv::richtext {

void ZorvToolbarItemRegistry::registerItem(ZorvToolbarItem item) {
    // The id is copied first, since the item is moved in the same call that needs the key.
    const QString id = item.id;
    _items.set(id, std::move(item));
    notifyListeners();
}

void ZorvToolbarItemRegistry::unregisterItem(const QString &id) {
    if (_items.remove(id))
        notifyListeners();
}

std::vector<ZorvToolbarItem> ZorvToolbarItemRegistry::items() const {
    std::vector<ZorvToolbarItem> result;
    for (const auto &[id, item] : _items)
        result.push_back(item);
    // Equal orders fall back to the id: (10, b), (10, a), (5, z) come out as z, a, b.
    std::stable_sort(result.begin(), result.end(), [](const ZorvToolbarItem &a, const ZorvToolbarItem &b) {
        return a.order != b.order ? a.order < b.order : a.id < b.id;
    });
    return result;
}

std::optional<ZorvToolbarItem> ZorvToolbarItemRegistry::item(const QString &id) const {
    if (const ZorvToolbarItem *found = _items.find(id))
        return *found;
    return std::nullopt;
}

} // namespace zorv::richtext
