#pragma once
// The linked collections of one space and their items. Changes are written to
// the collection store and handed to the sync facade; no data-change event is
// raised (the collection screens refresh themselves). Rows from other devices
// and importers enter through mergeRows.
#include "core/event/data_change_notifier.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_local/local_zorv_link_service.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace zorv {

class ZorvLinkServiceImpl;

struct ZorvLinkService {
    // The service of the space; the current space when no id is given.
    static ZorvLinkServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class ZorvLinkServiceImpl {
public:
    // An empty id fails with the notifier's argument error and stores nothing.
    static ZorvLinkServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    DataChangeNotifier &dataChangeNotifier() { return _dataChangeNotifier; }
    const bool isOfflineMode = true;

    // ---- collections
    QCoro::Task<std::optional<ZorvLinkSet>> createLinkSet(ZorvLinkSet linkSet);
    // Callers pass the whole collection as read: every column is rewritten.
    QCoro::Task<> updateLinkSet(ZorvLinkSet linkSet);
    // Only the named fields of `values` (record keys: "title", "linkCount", ...) over the
    // collection as stored, so that what another writer changed since the caller read it stays;
    // the collection as stored after the write is handed on and returned. None, and nothing
    // written or handed on, for a collection deleted or missing, which stays deleted.
    QCoro::Task<std::optional<ZorvLinkSet>> updateLinkSetFields(ZorvLinkSet values, QStringList fields);
    // Marks the collection and its live items; both travel with one deletion
    // stamp (the collection only when it was live).
    QCoro::Task<> deleteLinkSet(QString uuid);
    QCoro::Task<std::optional<ZorvLinkSet>> queryLinkSet(QString uuid);
    // Live collections whose title or description holds the keyword, pinned
    // first, then newest, at most 500; `cursor` (the last row of the page
    // before) continues the list. An empty page ends it.
    QCoro::Task<QList<ZorvLinkSet>> queryLinkSetList(QString keyword, std::optional<LinkSetListCursor> cursor);

    // ---- items (createLink: none, with nothing written or sent, when the collection is not live)
    QCoro::Task<std::optional<ZorvLink>> createLink(ZorvLink link);
    // Nothing travels for an item that is not live.
    QCoro::Task<> deleteLink(QString uuid);
    QCoro::Task<std::optional<ZorvLink>> queryLink(QString uuid);
    QCoro::Task<QList<ZorvLink>> queryLinkList(QString linkSetUuid, QString keyword);

    // ---- hand-over and merge
    // Awaits the sync facade; nothing for no rows.
    QCoro::Task<> sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows);
    // Under the instance's lock: row merger, conversion, then the store of the
    // kind (link or linkSet). Sends nothing and raises no event.
    QCoro::Task<> mergeRows(ZorvkeepDataType dataType, QList<Json> rows);

    // What a writer says when the collection it changes was deleted elsewhere (nothing written).
    static QString linkSetDeletedNotice() { return QStringLiteral("墨枢链已被删除，修改没有写入"); }

    // Called before each write of a collection row (empty in the program): tests put another
    // writer's change there, between what a writer read and what it writes.
    static std::function<void()> beforeRowWrite;

private:
    explicit ZorvLinkServiceImpl(const QString &spaceId);
    QCoro::Task<LocalZorvLinkService *> store();

    QString _spaceId;
    AsyncMutex _lock; // taken by mergeRows only
    DataChangeNotifier &_dataChangeNotifier;
};

} // namespace zorv
