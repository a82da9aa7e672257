#pragma once
// Custom toolbar items a host adds to the default toolbars, by id.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorvline_shared/ordered_map.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zorv::richtext {

class ZorvRichTextController;

struct ZorvToolbarItem {
    QString id;
    QString title;
    QString iconName;
    int order = 0; // the toolbars show items by ascending order, then id
    std::function<void(ZorvRichTextController &)> onPressed;
};

class ZorvToolbarItemRegistry : public ChangeNotifier {
public:
    // Replaces an item of the same id.
    void registerItem(ZorvToolbarItem item);
    void unregisterItem(const QString &id);
    // In the toolbars' order.
    std::vector<ZorvToolbarItem> items() const;
    std::optional<ZorvToolbarItem> item(const QString &id) const;

private:
    OrderedMap<QString, ZorvToolbarItem> _items;
};

} // namespace zorv::richtext
