/*
 * Holds slash menu items under their ids and finds those that fit a typed query. A registry is
 * filled from a given list or from the default items, and more can be registered later. Lookups
 * hand out copies, so a caller can't change a stored item through them.
 */
#include "zorv_richtext/controller/slash_menu_registry.h"

namespace zorv::richtext {

bool SlashMenuItem::matches(const QString &query) const {
    if (query.isEmpty())
        return true;
    // Both sides are lowered, so "TAB" finds the title "Table".
    const QString needle = query.toLower();
    if (id.toLower().contains(needle) || title.toLower().contains(needle) || subtitle.toLower().contains(needle))
        return true;
    for (const QString &keyword : keywords)
        if (keyword.toLower().contains(needle))
            return true;
    return false;
}

SlashMenuRegistry::SlashMenuRegistry(const std::vector<SlashMenuItem> &items) { registerAll(items); }

SlashMenuRegistry SlashMenuRegistry::defaults() { return SlashMenuRegistry(defaultSlashMenuItems()); }

void SlashMenuRegistry::registerItem(SlashMenuItem item) {
    // The key is copied first because the next call moves the item, and its id with it.
    const QString id = item.id;
    _items.set(id, std::move(item));
}

void SlashMenuRegistry::registerAll(const std::vector<SlashMenuItem> &items) {
    for (const SlashMenuItem &item : items)
        registerItem(item);
}

std::vector<SlashMenuItem> SlashMenuRegistry::filter(const QString &query) const {
    std::vector<SlashMenuItem> result;
    for (const auto &[id, item] : _items)
        if (item.matches(query))
            result.push_back(item);
    return result;
}

std::optional<SlashMenuItem> SlashMenuRegistry::operator[](const QString &id) const {
    if (const SlashMenuItem *item = _items.find(id))
        return *item;
    return std::nullopt;
}

} // namespace zorv::richtext
