/*
 * Keeps a per-space list of recently opened notes and docs by reading the whole stored list,
 * changing it and writing it back. Nothing is cached: each operation goes through getRecentItems,
 * which asks for the current space and parses its text, so after a space switch the next call
 * works on the other list. Adding and removing finish in store, which writes the form that
 * getRecentItems expects. Parse errors are thrown by the item readers and end in getRecentItems as
 * an empty list.
 */
#include "core/recent/recent_items_service.h"

#include "core/config/config_service.h"
#include "core/space/space_util.h"

#include <stdexcept>

namespace zorv {
namespace {

QString recentText(const Json &json, const char *key) {
    const auto it = json.find(key);
    // The type test comes before the read, so a number or null under the key raises the same
    // exception as a missing key.
    if (it == json.end() || !it->is_string())
        throw std::invalid_argument(std::string("recent item without a text \"") + key + "\"");
    return it->get<QString>();
}

// ISO-8601 local date and time without zone: milliseconds always, microseconds when not zero.
QString localIsoText(const Moment &m) {
    const Moment local = m.toLocal();
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.year(), local.month(), local.day(),
                                     local.hour(), local.minute(), local.second(), local.millisecond());
    // Millisecond 7 with microsecond 250 ends the text in ".007250"; with microsecond 0 it ends in
    // ".007".
    if (local.microsecond() != 0)
        text += QString::asprintf("%03d", local.microsecond());
    return text;
}

} // namespace

QString recentItemTypeName(RecentItemType type) {
    return type == RecentItemType::doc ? QStringLiteral("doc") : QStringLiteral("note");
}

QString recentItemTypeText(RecentItemType type) { return QStringLiteral("RecentItemType.") + recentItemTypeName(type); }

Json RecentItem::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["title"] = title;
    out["type"] = recentItemTypeName(type);
    out["lastOpenTime"] = localIsoText(lastOpenTime);
    return out;
}

RecentItem RecentItem::fromJson(const Json &json) {
    if (!json.is_object())
        throw std::invalid_argument("recent item is not an object");
    RecentItem item;
    item.id = recentText(json, "id");
    item.title = recentText(json, "title");
    const auto type = json.find("type");
    // The string test must stay ahead of get_ref, which throws when the value has another type;
    // this way a mistyped "type" reads as a note and does not fail the item.
    item.type = type != json.end() && type->is_string() && type->get_ref<const std::string &>() == "doc"
                    ? RecentItemType::doc
                    : RecentItemType::note;
    const std::optional<Moment> time = Moment::tryParse(recentText(json, "lastOpenTime"));
    if (!time)
        throw std::invalid_argument("recent item with an unreadable \"lastOpenTime\"");
    // Converted again so that the field is local whatever zone the parsed moment carries.
    item.lastOpenTime = time->toLocal();
    return item;
}

RecentItemsService &recentItemsService() {
    static RecentItemsService service;
    return service;
}

void RecentItemsService::addNote(const QString &id, const QString &title) {
    addRecentItem(RecentItem{id, title, RecentItemType::note, Moment::now()});
}

void RecentItemsService::addDoc(const QString &id, const QString &title) {
    addRecentItem(RecentItem{id, title, RecentItemType::doc, Moment::now()});
}

void RecentItemsService::addRecentItem(const RecentItem &item) {
    QList<RecentItem> items = getRecentItems();
    // Matching is by id alone, not by type, so opening something again moves it to the front with
    // its new title and time instead of listing it twice.
    items.removeIf([&](const RecentItem &i) { return i.id == item.id; });
    items.prepend(item);
    // With 20 stored items and a new id the list has 21 entries here, and the cut drops the last
    // one, the oldest.
    if (items.size() > kMaxItems)
        items.resize(kMaxItems);
    store(items);
}

QList<RecentItem> RecentItemsService::getRecentItems() const {
    const std::optional<Json> raw = configService().readRaw(storageKey(SpaceUtil::getCurrentSpaceId()));
    // An absent, non-string or empty value means no list yet; the string test has to precede
    // get_ref.
    if (!raw || !raw->is_string() || raw->get_ref<const std::string &>().empty())
        return {};
    // The last argument turns parse exceptions off: bad text comes back as a discarded value,
    // which the next check catches.
    const Json list = Json::parse(raw->get_ref<const std::string &>(), nullptr, false); // own data: our settings
    if (list.is_discarded() || !list.is_array())
        return {};
    QList<RecentItem> items;
    try {
        for (const Json &element : list)
            items.append(RecentItem::fromJson(element));
    } catch (const std::exception &) {
        return {}; // one damaged entry discards the list; the next write replaces it
    }
    return items;
}

// Filters the stored list in its order, so the newest docs come first. Notes share the same 20
// places, so fewer than count docs may come back; a count of zero or less gives an empty list.
QList<RecentItem> RecentItemsService::getRecentDocs(int count) const {
    QList<RecentItem> docs;
    for (const RecentItem &item : getRecentItems()) {
        if (docs.size() >= count)
            break;
        if (item.type == RecentItemType::doc)
            docs.append(item);
    }
    return docs;
}

void RecentItemsService::removeRecentItem(const QString &id) {
    QList<RecentItem> items = getRecentItems();
    items.removeIf([&](const RecentItem &i) { return i.id == id; });
    // Writes even when no item had the id.
    store(items);
}

void RecentItemsService::store(const QList<RecentItem> &items) {
    Json list = Json::array();
    for (const RecentItem &item : items)
        list.push_back(item.toJson());
    // The array is stored as one string of JSON text, not as a JSON array, because getRecentItems
    // accepts only a string.
    configService().writeConfig<QString>(storageKey(SpaceUtil::getCurrentSpaceId()), QString::fromStdString(list.dump()));
}

} // namespace zorv
