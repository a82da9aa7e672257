/*
 * Turns a history entry into a plain map and decides whether two entries show the same page, where
 * the params count as well as the key.
 */
#include "core/navigation/page_item.h"

namespace zorv {

QVariantMap PageItem::toJson() const {
    // The map's sorted keys give the order "key", "name", "params", "stateMap".
    QVariantMap out;
    out.insert(QStringLiteral("key"), key);
    out.insert(QStringLiteral("name"), name);
    // Absent params still get their entry, holding an invalid QVariant, so the map has the same
    // four keys for any item.
    out.insert(QStringLiteral("params"), params ? QVariant(*params) : QVariant());
    out.insert(QStringLiteral("stateMap"), stateMap ? QVariant(*stateMap) : QVariant());
    return out;
}

bool PageItem::paramsEqual(const std::optional<QVariantMap> &a, const std::optional<QVariantMap> &b) {
    if (!a || !b) {
        // With at least one side none, the other must be none or empty: none against an empty map
        // is equal, none against a map with one entry is not.
        const auto &other = a ? a : b;
        return !other || other->isEmpty();
    }
    if (a->size() != b->size())
        return false;
    for (auto it = a->cbegin(); it != a->cend(); ++it) {
        auto found = b->constFind(it.key());
        if (found == b->cend() || found.value() != it.value())
            return false;
    }
    return true;
}

bool PageItem::isSamePage(const PageItem &a, const PageItem &b) { return a.key == b.key && paramsEqual(a.params, b.params); }

} // namespace zorv
