#pragma once
// The sync facade of a space as the services see it. A changed row list goes
// to the LAN peers as a data-update message and, when the space has a sync back
// end, to the back end's backup data. Without a back end it answers false.
#include "service/sync/zorvkeep_data_type.h"
#include "service/sync/zorvkeep_row_merge_helper.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_local/zorv_file_info.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorv {

// The data-update message of one hand-over.
struct SyncDataMessage {
    QList<Json> rows;
    QString dataType;
    QStringList uuids;
    QString spaceId;
};

class ZorvkeepServiceImpl {
public:
    // One facade per space id; an empty id fails with "spaceId不能为空".
    static ZorvkeepServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }

    // Never throws: true only when the back end took the rows.
    QCoro::Task<bool> sendData(QList<Json> rows, ZorvkeepDataType type, QString spaceId);

    // Fetches the stored contents of the files into this device's asset folders
    // and repoints their rows; the rows whose contents came. This build has no
    // storage client yet, so nothing is fetched and the answer is empty.
    QCoro::Task<QList<ZorvFileInfo>> downloadFiles(QStringList uuids);

    // Downloads every data block of the space's back end again and merges all their rows.
    // False when the space has no back end or no sync client can be made for it; this
    // build has no back-end client yet, so it always answers false.
    QCoro::Task<bool> reloadAllData() { co_return false; }

    // Where data-update messages go to reach the LAN peers (the LAN channel
    // registers here); none while there are no peers.
    using PeerSender = std::function<QCoro::Task<>(const SyncDataMessage &)>;
    static int addPeerSender(PeerSender sender);
    static void removePeerSender(int id);

private:
    explicit ZorvkeepServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}
    QString _spaceId;
};

// One asset file handed to the LAN peers.
struct SyncFileUpload {
    QString uuid;
    QString path;
    QString sha256;
    QString spaceId;
};

// The space's sync task queue as the services see it.
class SyncServiceImpl {
public:
    static SyncServiceImpl &getInstance(const QString &spaceId);

    // Hands every file whose row and bytes exist on this device to the LAN
    // peers, then queues one upload job on the space's back end; the job's id,
    // "" without a back end. A row's path is used only when it lies inside the
    // space's asset folders. The queue is not part of this build yet: with a
    // back end the job is only logged.
    QCoro::Task<QString> syncFiles(QStringList uuids, SyncOperation operation);

    // Where files go to reach the LAN peers (the LAN channel registers here
    // while this device's LAN client is connected).
    using FileSender = std::function<QCoro::Task<>(const SyncFileUpload &)>;
    static int addFileSender(FileSender sender);
    static void removeFileSender(int id);

private:
    explicit SyncServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}
    QString _spaceId;
};

// Turns merged rows into the form the records read (times, flags, ids).
struct ZorvModelConvert {
    // Converts in place; a row that cannot be converted is left out with a console line.
    static QList<Json> convertToVoMap(ZorvkeepDataType type, QList<Json> rows);
};

} // namespace zorv
