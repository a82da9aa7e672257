#pragma once
// The items of the slash menu: what "/" followed by a filter word offers in a text block.
#include "zorv_richtext/position_path.h"
#include "zorvline_shared/ordered_map.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zorv::richtext {

class ZorvRichTextController;

// A "/" before the caret in a text block, and the filter word typed after it.
struct SlashMenuTrigger {
    QString blockId;
    int blockIndex = 0;
    PositionPath path; // always block text
    int slashOffset = 0; // UTF-16 units in the block's plain text
    int caretOffset = 0;
    QString query; // between the "/" and the caret

    friend bool operator==(const SlashMenuTrigger &, const SlashMenuTrigger &) = default;
};

struct SlashMenuContext {
    SlashMenuTrigger trigger;
    // A new id for a prefix: prefix, "-", microseconds, "-", a counter.
    std::function<QString(const QString &prefix)> generateId;
};

struct SlashMenuItem {
    QString id;
    QString title;
    QString subtitle; // empty: none
    QString iconName;
    QStringList keywords;
    std::function<void(ZorvRichTextController &, const SlashMenuContext &)> action;
    bool enabled = true;

    // An empty query matches; otherwise the lower-cased query is found in the id, the
    // title, the subtitle or a keyword (all lower-cased).
    bool matches(const QString &query) const;
};

class SlashMenuRegistry {
public:
    explicit SlashMenuRegistry(const std::vector<SlashMenuItem> &items = {});
    // A registry of the fourteen default items.
    static SlashMenuRegistry defaults();

    // Items go after those registered before; an id already present is replaced in place.
    void registerItem(SlashMenuItem item);
    void registerAll(const std::vector<SlashMenuItem> &items);
    // The matching items in registry order.
    std::vector<SlashMenuItem> filter(const QString &query) const;
    bool contains(const QString &id) const { return _items.contains(id); }
    std::optional<SlashMenuItem> operator[](const QString &id) const;
    int size() const { return int(_items.size()); }

private:
    OrderedMap<QString, SlashMenuItem> _items;
};

// Headings 1 to 6, the two lists, quote, code, diagram, table, image and video.
std::vector<SlashMenuItem> defaultSlashMenuItems();

} // namespace zorv::richtext
