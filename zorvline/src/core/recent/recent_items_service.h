#pragma once
// The notes and document repositories the user opened last, per space,
// newest first, at most 20; kept as JSON text in the configuration store
// under "recent_items_" + the space id.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorv {

enum class RecentItemType { note, doc };
QString recentItemTypeName(RecentItemType type);            // "note", "doc"
QString recentItemTypeText(RecentItemType type);            // "RecentItemType.note"

struct RecentItem {
    QString id;
    QString title;
    RecentItemType type = RecentItemType::note;
    Moment lastOpenTime; // local

    // {"id", "title", "type", "lastOpenTime"} with the time in local ISO-8601 without zone.
    Json toJson() const;
    // Throws std::invalid_argument on a missing or mistyped "id", "title" or "lastOpenTime";
    // an unknown or missing "type" reads as a note.
    static RecentItem fromJson(const Json &json);
};

class RecentItemsService {
public:
    static constexpr int kMaxItems = 20;
    static QString storageKey(const QString &spaceId) { return QStringLiteral("recent_items_") + spaceId; }

    void addNote(const QString &id, const QString &title);
    void addDoc(const QString &id, const QString &title);
    void addRecentItem(const RecentItem &item);
    // The current space's list; empty when nothing or something unreadable is stored.
    QList<RecentItem> getRecentItems() const;
    QList<RecentItem> getRecentDocs(int count) const;
    void removeRecentItem(const QString &id);

private:
    void store(const QList<RecentItem> &items);
};

// The app's one instance.
RecentItemsService &recentItemsService();

} // namespace zorv
