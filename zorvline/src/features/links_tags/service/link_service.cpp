/*
 * Stores collections and their items for one space and passes written rows on to the sync service.
 * Local writes go to the space's store first; the rows the store hands back, not the caller's, are
 * then sent without the caller waiting for it. Rows from sync take the opposite road through
 * mergeRows, which merges and stores them under a lock and sends nothing back from here.
 */
#include "features/links_tags/service/link_service.h"

#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "core/utils/current_user.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"

namespace zorv {

// A hook shared by the services of all spaces. If set, it runs just before the two collection
// updates write, after the store has been found.
std::function<void()> ZorvLinkServiceImpl::beforeRowWrite;

ZorvLinkServiceImpl &ZorvLinkService::get(std::optional<QString> spaceId) {
    return ZorvLinkServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

// Keeps one service per space id, so users of the same space share its merge lock. The instance is
// created on first request.
ZorvLinkServiceImpl &ZorvLinkServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<ZorvLinkServiceImpl> instances;
    return instances.get(spaceId, [&] { return new ZorvLinkServiceImpl(spaceId); }); // throws for an empty id
}

ZorvLinkServiceImpl::ZorvLinkServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _dataChangeNotifier(DataChangeNotifier::getInstance(spaceId)) {}

// Looks the database path up on each call instead of keeping it. The pointer refers to the shared
// store instance for that path, so callers must not delete it.
QCoro::Task<LocalZorvLinkService *> ZorvLinkServiceImpl::store() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return &LocalZorvLinkService::getInstance(path);
}

// ---- collections

QCoro::Task<std::optional<ZorvLinkSet>> ZorvLinkServiceImpl::createLinkSet(ZorvLinkSet linkSet) {
    LocalZorvLinkService *s = co_await store();
    const ZorvLinkSet stored = co_await s->createLinkSet(linkSet);
    // Sends the record as the store returned it, which may differ from the argument. The call
    // returns without waiting for the sending.
    fireAndForget(sendToZorvkeep(ZorvkeepDataType::linkSet, QList<Json>{stored.toJson()}));
    co_return stored;
}

QCoro::Task<> ZorvLinkServiceImpl::updateLinkSet(ZorvLinkSet linkSet) {
    LocalZorvLinkService *s = co_await store();
    if (beforeRowWrite)
        beforeRowWrite();
    const ZorvLinkSet written = co_await s->updateLinkSet(linkSet);
    fireAndForget(sendToZorvkeep(ZorvkeepDataType::linkSet, QList<Json>{written.toJson()}));
}

QCoro::Task<std::optional<ZorvLinkSet>> ZorvLinkServiceImpl::updateLinkSetFields(ZorvLinkSet values, QStringList fields) {
    LocalZorvLinkService *s = co_await store();
    if (beforeRowWrite)
        beforeRowWrite();
    const bool written = co_await s->updateLinkSetFields(values, fields);
    // Nothing was written, so nothing is sent.
    if (!written)
        co_return std::nullopt;
    // Handed on as stored: the other fields are the store's, not the caller's.
    std::optional<ZorvLinkSet> stored = co_await s->queryLinkSet(values.uuid);
    // The row is read back in a separate step and may be gone by then. An empty result therefore
    // does not prove that the write failed.
    if (stored)
        fireAndForget(sendToZorvkeep(ZorvkeepDataType::linkSet, QList<Json>{stored->toJson()}));
    co_return stored;
}

// The items the store marked travel too, with the collection's stamp: other
// devices would otherwise keep them live. The rows travel as the store wrote them.
QCoro::Task<> ZorvLinkServiceImpl::deleteLinkSet(QString uuid) {
    LocalZorvLinkService *s = co_await store();
    // The current user's id goes along to the store with the deletion. The answer holds the
    // collection, if there was one, and the items marked with it.
    const LinkSetDeletion done = co_await s->deleteLinkSetAs(uuid, CurrentUser::idText());
    QList<Json> setRows;
    if (done.linkSet)
        setRows.append(done.linkSet->toJson());
    QList<Json> itemRows;
    itemRows.reserve(done.links.size());
    for (const ZorvLink &item : done.links)
        itemRows.append(item.toJson());
    // The collection first, then its items, one after the other.
    fireAndForget([this, setRows, itemRows]() -> QCoro::Task<> {
        co_await sendToZorvkeep(ZorvkeepDataType::linkSet, setRows);
        co_await sendToZorvkeep(ZorvkeepDataType::link, itemRows);
    });
}

QCoro::Task<std::optional<ZorvLinkSet>> ZorvLinkServiceImpl::queryLinkSet(QString uuid) {
    LocalZorvLinkService *s = co_await store();
    std::optional<ZorvLinkSet> found = co_await s->queryLinkSet(uuid);
    co_return found;
}

QCoro::Task<QList<ZorvLinkSet>> ZorvLinkServiceImpl::queryLinkSetList(QString keyword,
                                                                      std::optional<LinkSetListCursor> cursor) {
    LocalZorvLinkService *s = co_await store();
    QList<ZorvLinkSet> list = co_await s->queryLinkSetList(keyword, QStringList(), cursor);
    co_return list;
}

// ---- items

QCoro::Task<std::optional<ZorvLink>> ZorvLinkServiceImpl::createLink(ZorvLink link) {
    // An empty result means that no item was stored; nothing is sent then, and the caller has to
    // handle it.
    LocalZorvLinkService *s = co_await store();
    // An item of a collection deleted elsewhere (another window, a sync) would be live under it.
    std::optional<ZorvLink> stored = co_await s->createLinkInLiveSet(link);
    if (stored)
        fireAndForget(sendToZorvkeep(ZorvkeepDataType::link, QList<Json>{stored->toJson()}));
    co_return stored;
}

QCoro::Task<> ZorvLinkServiceImpl::deleteLink(QString uuid) {
    LocalZorvLinkService *s = co_await store();
    // Without a stored row to show for the deletion there is nothing to tell other devices.
    const std::optional<ZorvLink> stored = co_await s->deleteLinkAs(uuid, CurrentUser::idText());
    if (stored)
        fireAndForget(sendToZorvkeep(ZorvkeepDataType::link, QList<Json>{stored->toJson()}));
}

QCoro::Task<std::optional<ZorvLink>> ZorvLinkServiceImpl::queryLink(QString uuid) {
    LocalZorvLinkService *s = co_await store();
    std::optional<ZorvLink> found = co_await s->queryLink(uuid);
    co_return found;
}

QCoro::Task<QList<ZorvLink>> ZorvLinkServiceImpl::queryLinkList(QString linkSetUuid, QString keyword) {
    LocalZorvLinkService *s = co_await store();
    QList<ZorvLink> list = co_await s->queryLinkList(linkSetUuid, keyword);
    co_return list;
}

// ---- hand-over and merge

QCoro::Task<> ZorvLinkServiceImpl::sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows) {
    if (rows.isEmpty())
        co_return;
    co_await ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, dataType, _spaceId);
}

// Takes in rows that arrived through sync. Readable rows are stored even if others in the batch
// are not, and the unreadable ones are reported by an exception at the end.
QCoro::Task<> ZorvLinkServiceImpl::mergeRows(ZorvkeepDataType dataType, QList<Json> rows) {
    if (rows.isEmpty())
        co_return;
    // Held until the method ends, so two batches for this space are not merged at the same time
    // through this service.
    auto guard = co_await _lock.lock();
    // A row the other road brought already (messages and block lines both carry every row)
    // is not merged or stored again.
    if (dataType != ZorvkeepDataType::link && dataType != ZorvkeepDataType::linkSet)
        co_return; // not a link kind
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(_spaceId);
    LocalZorvLinkService *s = co_await store();
    // A row that does not read as its record is left out; the others are stored.
    QList<UnreadableRow> unreadable;
    // The merge helper calls this with the merged rows and its transaction. The captured list is a
    // local of this coroutine, which stays alive while it awaits the helper.
    ZorvkeepRowMergeHelper::StoreMerged write = [dataType, s, &unreadable](ZorvkeepRowMergeHelper::MergedForStore &merged,
                                                                           SqlExecutor &txn) -> QCoro::Task<> {
        if (dataType == ZorvkeepDataType::link) {
            const QList<ZorvLink> links = readMergedRows<ZorvLink>(dataType, merged.rows, &ZorvLink::fromJson, unreadable);
            // Writes through the helper's transaction instead of opening its own, so the rows
            // belong to the same unit of work as the merge.
            if (!links.isEmpty())
                co_await s->batchInsertLinks(links, &txn);
        } else {
            const QList<ZorvLinkSet> sets =
                readMergedRows<ZorvLinkSet>(dataType, merged.rows, &ZorvLinkSet::fromJson, unreadable);
            if (!sets.isEmpty())
                co_await s->batchInsertLinkSets(sets, &txn);
        }
    };
    const ZorvkeepRowMergeHelper::MergedForStore merged = co_await merger.mergeAndStore(dataType, rows, write);
    // Runs after the store call and before the exception. The unreadable rows are passed by index
    // so that they can be told apart from the stored ones; throwing first would leave the stored
    // rows unmarked.
    merger.markStored(merged, indexesOf(unreadable));
    throwIfUnreadable(dataType, unreadable);
}

} // namespace zorv
