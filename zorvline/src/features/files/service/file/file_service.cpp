/*
 * Keeps the file rows of one space in step between the local store and the sync facade. Each
 * operation first looks up the store for the space's database and user, then reads or changes rows
 * there. Rows made, edited or deleted here are sent on in the background after the store has taken
 * them, whereas a path that matters only on this device is withdrawn from the pending rows. Rows
 * from other devices come in through mergeRows, whose lock works because callers for one space
 * share one instance.
 */
#include "features/files/service/file/file_service.h"

#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/account/service/user_service.h"
#include "zorvline_local/local_zorv_file_info_service.h"
#include "zorvline_local/row_values.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"

namespace zorv {

// The fallback is an ordinary argument, so the current space id is looked up even when the caller
// gives an id.
ZorvFileServiceImpl &ZorvFileService::get(std::optional<QString> spaceId) {
    return ZorvFileServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

ZorvFileServiceImpl &ZorvFileServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<ZorvFileServiceImpl> instances;
    return instances.get(spaceId, [&] { return new ZorvFileServiceImpl(spaceId); }); // throws for an empty id
}

ZorvFileServiceImpl::ZorvFileServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _dataChangeNotifier(DataChangeNotifier::getInstance(spaceId)) {}

// The first answer is kept for the life of the instance, including the 0 that stands for no
// current user.
std::int64_t ZorvFileServiceImpl::localUserId() {
    if (!_localUserId)
        _localUserId = UserServiceImpl::instance().currentLocalUserId().value_or(0);
    return *_localUserId;
}

// Looked up for each operation instead of being kept as a member. The caller gets a pointer it
// does not own.
QCoro::Task<LocalZorvFileInfoService *> ZorvFileServiceImpl::store() {
    const std::int64_t user = localUserId();
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return &LocalZorvFileInfoService::getInstance(path, user);
}

QCoro::Task<ZorvFileInfo> ZorvFileServiceImpl::createFile(ZorvFileInfo record) {
    LocalZorvFileInfoService *s = co_await store();
    const ZorvFileInfo stored = co_await s->createFileInfo(record);
    // What the store returned is sent, not the argument. The send is detached, so the caller gets
    // its row without waiting for the sync facade.
    fireAndForget(sendToZorvkeep(QList<Json>{stored.toMap()}));
    co_return stored;
}

QCoro::Task<> ZorvFileServiceImpl::updateFile(ZorvFileInfo record) {
    LocalZorvFileInfoService *s = co_await store();
    // Stamped here so that the row handed on is the row stored.
    record.userId = s->localUserId();
    record.modifiedOn = nowMs();
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_await ZorvFileInfoDao::getInstance(path).update(record);
    fireAndForget(sendToZorvkeep(QList<Json>{record.toMap()}));
}

QCoro::Task<> ZorvFileServiceImpl::deleteFile(QString uuid) {
    LocalZorvFileInfoService *s = co_await store();
    co_await s->deleteFileInfo(uuid);
    // Read back after the deletion so that the row sent carries its deleted state. The unfiltered
    // query is needed because the row is soft-deleted by now. An unknown uuid gives no row, and
    // nothing is sent.
    const std::optional<ZorvFileInfo> row = co_await s->queryFileInfoNoFilter(uuid);
    if (row)
        fireAndForget(sendToZorvkeep(QList<Json>{row->toMap()}, DataChangeType::delete_));
}

QCoro::Task<> ZorvFileServiceImpl::updateFileNotSend(ZorvFileInfo record) {
    LocalZorvFileInfoService *s = co_await store();
    co_await s->updateFileInfoFromMerge(record);
    // This device's own path is not offered to the others.
    const QList<Json> rows{record.toMap()};
    // Built from the row just written and awaited, unlike the detached sends: once this method
    // returns, the withdrawal is done.
    QList<SyncPendingRows::Taken> taken = ZorvkeepServiceImpl::takenOf(rows);
    co_await ZorvkeepServiceImpl::getInstance(_spaceId).forgetTaken(ZorvkeepDataType::file, std::move(taken));
}

QCoro::Task<std::optional<ZorvFileInfo>> ZorvFileServiceImpl::updateLocalPath(QString uuid, QString path) {
    LocalZorvFileInfoService *s = co_await store();
    const std::optional<ZorvFileInfo> stored = co_await s->updateFileInfoPath(std::move(uuid), std::move(path));
    // The withdrawal uses the row as stored, since the caller's copy may be older than what
    // another device has written. Without a stored row there is nothing to withdraw.
    if (stored) {
        // This device's own path is not offered to the others.
        const QList<Json> rows{stored->toMap()};
        QList<SyncPendingRows::Taken> taken = ZorvkeepServiceImpl::takenOf(rows);
        co_await ZorvkeepServiceImpl::getInstance(_spaceId).forgetTaken(ZorvkeepDataType::file, std::move(taken));
    }
    co_return stored;
}

QCoro::Task<QList<ZorvFileInfo>> ZorvFileServiceImpl::createAndUpdateFiles(QList<ZorvFileInfo> created,
                                                                          QList<ZorvFileInfo> updated) {
    LocalZorvFileInfoService *s = co_await store();
    const QList<ZorvFileInfo> stored = co_await s->createAndUpdateFileInfos(std::move(created), std::move(updated));
    // Only the created rows come back from the store. With two created and three updated records,
    // one send carries the two; with none created, nothing is sent.
    if (!stored.isEmpty()) {
        QList<Json> rows;
        rows.reserve(stored.size());
        for (const ZorvFileInfo &row : stored)
            rows.append(row.toMap());
        fireAndForget(sendToZorvkeep(std::move(rows)));
    }
    co_return stored;
}

QCoro::Task<std::optional<ZorvFileInfo>> ZorvFileServiceImpl::queryFile(QString uuid) {
    LocalZorvFileInfoService *s = co_await store();
    std::optional<ZorvFileInfo> row = co_await s->queryFileInfo(uuid);
    co_return row;
}

QCoro::Task<QList<ZorvFileInfo>> ZorvFileServiceImpl::queryAllFiles() {
    LocalZorvFileInfoService *s = co_await store();
    QList<ZorvFileInfo> rows = co_await s->queryAllFileInfos();
    co_return rows;
}

Broadcast<QString> &ZorvFileServiceImpl::contentArrived() {
    static Broadcast<QString> arrivals;
    return arrivals;
}

QCoro::Task<QList<ZorvFileInfo>> ZorvFileServiceImpl::downloadFile(QString uuid) {
    const QStringList uuids{uuid};
    QList<ZorvFileInfo> fetched = co_await ZorvkeepServiceImpl::getInstance(_spaceId).downloadFiles(uuids);
    co_return fetched;
}

QCoro::Task<> ZorvFileServiceImpl::mergeRows(ZorvkeepDataType, QList<Json> rows) {
    if (rows.isEmpty())
        co_return;
    // Held to the end of the coroutine, markStored included. The merge suspends several times, and
    // without the lock a second batch could take up the same rows between being merged and being
    // marked.
    auto guard = co_await _lock.lock();
    // A row the other road brought already (messages and block lines both carry every row)
    // is not merged or stored again.
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(_spaceId);
    LocalZorvFileInfoService *s = co_await store();
    // A row that does not convert is left out; the others are stored.
    QList<UnreadableRow> unreadable;
    // The insert uses the executor the merger passes in, not one of its own. Capturing
    // `unreadable` by reference is sound because mergeAndStore is awaited before this frame ends.
    ZorvkeepRowMergeHelper::StoreMerged write = [s, &unreadable](ZorvkeepRowMergeHelper::MergedForStore &merged,
                                                                 SqlExecutor &txn) -> QCoro::Task<> {
        const QList<ZorvFileInfo> records =
            readMergedRows<ZorvFileInfo>(ZorvkeepDataType::file, merged.rows, &ZorvFileInfo::fromMap, unreadable);
        if (!records.isEmpty())
            co_await s->batchInsertFiles(records, &txn);
    };
    const ZorvkeepRowMergeHelper::MergedForStore merged = co_await merger.mergeAndStore(ZorvkeepDataType::file, rows, write);
    // Marking comes before the throw. If one of three rows does not convert, the other two are
    // stored and marked first, and only then does the caller get the exception.
    merger.markStored(merged, indexesOf(unreadable));
    throwIfUnreadable(ZorvkeepDataType::file, unreadable);
}

// Rows are taken by value because the detached callers return before this ends. If sendData
// throws, the event is not raised. Within this class only deleteFile passes a change type.
QCoro::Task<> ZorvFileServiceImpl::sendToZorvkeep(QList<Json> rows, std::optional<DataChangeType> changeType) {
    if (rows.isEmpty())
        co_return;
    co_await ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, ZorvkeepDataType::file, _spaceId);
    if (changeType)
        co_await _dataChangeNotifier.notifyChange(*changeType, rows, ZorvkeepDataType::file);
}

// A row without a path goes through the same check as an empty text, so confine() decides that
// case too.
QCoro::Task<std::optional<QString>> ZorvFileServiceImpl::localPathOf(ZorvFileInfo row) {
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(_spaceId);
    co_return folders.confine(row.path.value_or(QString()));
}

} // namespace zorv
