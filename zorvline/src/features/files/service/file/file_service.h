#pragma once
// The file rows of one space: create, query, update with or without handing
// on, soft delete, the fetch of missing bytes through the sync facade, and
// the merge of rows from other devices (always as the file kind).
#include "core/event/data_change_notifier.h"
#include "zorvline_local/zorv_file_info.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace zorv {

template <typename T>
class Broadcast;
class LocalZorvFileInfoService;
class ZorvFileServiceImpl;

struct ZorvFileService {
    // The service of the space; the current space when no id is given.
    static ZorvFileServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class ZorvFileServiceImpl {
public:
    // An empty id fails with the notifier's argument error and stores nothing.
    static ZorvFileServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    DataChangeNotifier &dataChangeNotifier() { return _dataChangeNotifier; }
    const bool isOfflineMode = true;

    // Stores the row and hands it on without waiting (no data-change event);
    // the stored row with its row id.
    QCoro::Task<ZorvFileInfo> createFile(ZorvFileInfo record);
    // Own edits: stamps modifiedOn, then hands the row on without waiting.
    QCoro::Task<> updateFile(ZorvFileInfo record);
    // Soft delete; the row as stored then travels with the delete event.
    QCoro::Task<> deleteFile(QString uuid);
    // The whole row over the row of its uuid; nothing handed on, no event.
    QCoro::Task<> updateFileNotSend(ZorvFileInfo record);
    // Where the file's bytes are on this device, written over the row as stored (what another
    // device changed meanwhile, a deletion too, stays); nothing handed on. The row as stored.
    QCoro::Task<std::optional<ZorvFileInfo>> updateLocalPath(QString uuid, QString path);
    // createFile of each of `created` and updateFileNotSend of each of `updated` in one
    // transaction (all or none), the created rows handed on together; the stored created rows.
    QCoro::Task<QList<ZorvFileInfo>> createAndUpdateFiles(QList<ZorvFileInfo> created, QList<ZorvFileInfo> updated);
    QCoro::Task<std::optional<ZorvFileInfo>> queryFile(QString uuid);
    QCoro::Task<QList<ZorvFileInfo>> queryAllFiles();
    // Asks the sync facade to fetch the bytes; the records it fetched.
    QCoro::Task<QList<ZorvFileInfo>> downloadFile(QString uuid);
    // The uuid of every file whose bytes have just been fetched onto this device, its row
    // pointing at them (any space); views that showed it missing look again.
    static Broadcast<QString> &contentArrived();
    // Under the instance's lock: row merger (file kind whatever kind is given),
    // conversion, batch insert. Sends nothing and raises no event.
    QCoro::Task<> mergeRows(ZorvkeepDataType dataType, QList<Json> rows);
    // Awaits the sync facade with kind file, then raises the event when a change type is given.
    QCoro::Task<> sendToZorvkeep(QList<Json> rows, std::optional<DataChangeType> changeType = std::nullopt);

    // Where this device holds the row's bytes: its path when that names a file
    // inside one of the space's asset folders; none for any other path.
    QCoro::Task<std::optional<QString>> localPathOf(ZorvFileInfo row);

private:
    explicit ZorvFileServiceImpl(const QString &spaceId);
    QCoro::Task<LocalZorvFileInfoService *> store();
    std::int64_t localUserId();

    QString _spaceId;
    AsyncMutex _lock; // taken by mergeRows only
    DataChangeNotifier &_dataChangeNotifier;
    std::optional<std::int64_t> _localUserId; // taken on first use, then kept
};

} // namespace zorv
