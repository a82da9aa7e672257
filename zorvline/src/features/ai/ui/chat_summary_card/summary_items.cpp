#include "features/ai/ui/chat_summary_card/summary_items.h"

#include "zorvline_shared/json.h"

namespace zorv {

namespace {

// A text member, else the default (a missing, null or non-text value).
QString summaryText(const Json &map, const char *key, const QString &fallback = QString()) {
    if (!map.is_object() || !map.contains(key) || !map[key].is_string())
        return fallback;
    return map[key].get<QString>();
}

} // namespace

SpecSummaryItem SpecSummaryItem::fromMap(const Json &map) {
    SpecSummaryItem item;
    item.id = summaryText(map, "id");
    item.title = summaryText(map, "title");
    item.status = summaryText(map, "status", item.status);
    item.priority = summaryText(map, "priority", item.priority);
    return item;
}

TodoSummaryItem TodoSummaryItem::fromMap(const Json &map) {
    TodoSummaryItem item;
    item.id = summaryText(map, "id");
    item.title = summaryText(map, "title");
    item.status = summaryText(map, "status", item.status);
    item.description = summaryText(map, "description");
    return item;
}

GroupCreatedItem GroupCreatedItem::fromMap(const Json &map) {
    GroupCreatedItem item;
    item.title = summaryText(map, "title", item.title);
    item.groupId = summaryText(map, "groupId");
    item.repositoryId = summaryText(map, "repositoryId");
    return item;
}

QList<Json> summaryItemMaps(const std::optional<Json> &metadata) {
    QList<Json> maps;
    if (!metadata || !metadata->is_object() || !metadata->contains("items") || !(*metadata)["items"].is_array())
        return maps;
    for (const Json &item : (*metadata)["items"])
        if (item.is_object())
            maps.append(item);
    return maps;
}

} // namespace zorv
