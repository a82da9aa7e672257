#pragma once
// One entry of the page history: the location pushed, its display name, the
// page's params (handed to the router as the extra object) and its state.
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zorv {

struct PageItem {
    QString key;
    QString name;
    std::optional<QVariantMap> params;
    std::optional<QVariantMap> stateMap;

    // Items are equal when their keys are.
    bool operator==(const PageItem &o) const { return key == o.key; }
    PageItem copyWith(const std::optional<QVariantMap> &newParams) const { return {key, name, newParams, stateMap}; }
    QString toString() const { return QStringLiteral("PageItem(key: ") + key + QStringLiteral(", name: ") + name + u')'; }
    // {"key", "name", "params", "stateMap"} in this order.
    QVariantMap toJson() const;

    // Same key and equal params; none and an empty map are the same.
    static bool isSamePage(const PageItem &a, const PageItem &b);
    static bool paramsEqual(const std::optional<QVariantMap> &a, const std::optional<QVariantMap> &b);
};

inline size_t qHash(const PageItem &item, size_t seed = 0) { return qHash(item.key, seed); }

} // namespace zorv
