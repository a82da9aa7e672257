#pragma once
// The sync facade of a space. A changed row list goes to the LAN peers as a
// data-update message and, when the space has a sync back end, into the
// engine's block data and message files. The facade owns the space's engine
// client (made on the first operation that needs it), hands the engine the
// space's row receiver, and passes every engine message of another device to
// the space's message receiver.
#include "features/sync/service/zorv_model_convert.h"
#include "core/entity/zorvkeep_data_type.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_local/sync_pending_rows.h"
#include "zorvline_local/zorv_file_info.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvkeep {
class ZorvkeepClientServiceImpl;
struct ZorvkeepMessage;
struct ZorvkeepSyncMessage;
struct BackupDataRow;
} // namespace zorvkeep

namespace zorv {

class SqlExecutor;

class ZorvkeepMessageReceiver;
class ZorvkeepRowReceiver;

// The data-update message of one hand-over, as the LAN peers get it.
struct SyncDataMessage {
    QList<Json> rows;
    QString dataType;
    QStringList uuids;
    QString spaceId;
};

class ZorvkeepServiceImpl {
public:
    // One facade per space id, kept for the life of the process; an empty id
    // fails with "spaceId不能为空".
    static ZorvkeepServiceImpl &getInstance(const QString &spaceId);
    ~ZorvkeepServiceImpl();
    const QString &spaceId() const { return _spaceId; }

    // LAN first (rows with a uuid), then the back end's block data and a
    // message. Never throws: true only when the rows reached the engine.
    QCoro::Task<bool> sendData(QList<Json> rows, ZorvkeepDataType type, QString spaceId);
    // Whether the space's settings name a sync back end (checked afresh each time).
    QCoro::Task<bool> hasBackEnd() const;
    // True when the message was handed to the engine.
    QCoro::Task<bool> sendMessage(zorvkeep::ZorvkeepSyncMessage message);
    // True when the facade has its engine client. Concurrent callers wait for
    // the one running set-up and share its result; after a failure the next
    // call tries again.
    QCoro::Task<bool> initializeClient();
    // Why the last set-up failed (a back end that refused its base folder, a bad setting);
    // none after one succeeded and when the space simply has no back end.
    const std::optional<QString> &setUpError() const { return _setUpError; }
    // Caches the lines in the engine's hour files and runs an upload; true
    // when both happened.
    // `inCache`, when given, is set once the lines are in the cache (an upload may still fail).
    QCoro::Task<bool> addBackupDataList(QList<zorvkeep::BackupDataRow> rows, bool onlyPastHours = true,
                                        bool *inCache = nullptr);
    // False when no engine client could be made or the upload failed; a call
    // while an upload runs returns true at once (the lines wait for a later one),
    // unless `waitForRunning` asks to wait for it and then run its own (the
    // task queue, whose task must not complete without its work).
    QCoro::Task<bool> uploadAllData(bool onlyPastHours, bool waitForRunning = false);
    // Reads the other devices' messages and downloads their new blocks. False
    // when no engine client could be made; a call while a download or reload
    // runs returns at once, unless `waitForRunning` asks to wait for it and then
    // run its own. The engine's failures reach the caller.
    QCoro::Task<bool> downloadAllData(bool waitForRunning = false);
    // Downloads every block of the back end again and merges all their rows,
    // after a running download or reload. False when no engine client could be
    // made; the engine's failures reach the caller.
    QCoro::Task<bool> reloadAllData();
    // Uploads one asset file; only a file inside this space's asset folders is
    // sent. Fails with "Zorvkeep client not initialized" without a client.
    QCoro::Task<> uploadFile(QString uuid);
    // Every asset file of the space that this device holds; one failure does not stop the others.
    QCoro::Task<> uploadFiles();
    // Fetches the stored contents of the files into this device's asset folder
    // and repoints their rows; the rows whose contents came. Needs a client that
    // another operation made.
    QCoro::Task<QList<ZorvFileInfo>> downloadFiles(QStringList uuids);
    // What a download of files brought: the rows whose contents came, and one line for each
    // live file of a name whose contents did not come ("name: why").
    struct FileDownloads {
        QList<ZorvFileInfo> fetched;
        QStringList failures;
    };
    // downloadFiles with the failures kept, for callers that must not call a run done that
    // left files out.
    QCoro::Task<FileDownloads> fetchFiles(QStringList uuids);
    // Gives every engine client the new message interval (seconds).
    static QCoro::Task<> restartAllMessageTimers(int seconds);

    // Offers again, as sendData does, every synced row whose last local write the sync cache
    // never took: each write marks its row in the transaction that commits it, and the mark
    // goes once the cache has the row's version or a later one (or a merge stored another
    // device's). So a row committed before an unclean exit, or while the back end could not
    // be set up, is offered at the next upload. True when nothing is left to offer (also
    // for a space without a back end, whose marks wait for one); never throws.
    QCoro::Task<bool> offerPendingRows();
    // The files written here whose bytes no upload has yet taken to the back end (an upload
    // task that died with the program, or that was never queued, leaves them so); none for a
    // space without a back end. Their marks go once an upload succeeds, or the bytes came from
    // the back end (`forgetUnsentFile`).
    QCoro::Task<QStringList> unsentFiles();
    QCoro::Task<> forgetUnsentFile(QString uuid);
    // The space's synced rows in pages, kind by kind and parents first, in the form sendData
    // hands them on: those a local write marked with `markedOnly`, else those whose version
    // stamp is `since` or later (every row without it). Each page goes to `page`, which answers
    // false to stop; the number of rows handed over.
    using RowPage = std::function<QCoro::Task<bool>(ZorvkeepDataType, QList<Json>)>;
    QCoro::Task<int> forEachSyncedRow(std::optional<std::int64_t> since, bool markedOnly, RowPage page);
    // The rows (uuid and version stamp) of a kind that the sync cache took or a merge stored.
    static QList<SyncPendingRows::Taken> takenOf(const QList<Json> &rows);
    // Drops the marks of those rows whose marked version is no later than the one given;
    // failures are logged.
    QCoro::Task<> forgetTaken(ZorvkeepDataType type, QList<SyncPendingRows::Taken> taken);
    // The rows of a kind of those uuids as this device stores them, in the form sendData hands
    // them on; none for a kind this device does not mark. Read in `in` when it is given.
    QCoro::Task<QList<Json>> storedRowsOf(ZorvkeepDataType type, QStringList uuids, SqlExecutor *in = nullptr);
    // The table a kind's rows are kept in; none for kinds this device does not mark.
    static std::optional<QString> pendingTableOf(ZorvkeepDataType type);

    // Awaited at the start of every sendData while set: a test stands for a hand-off that has
    // not reached the cache when the process ends by one that never ends.
    using HandOffGate = std::function<QCoro::Task<>()>;
    static void setHandOffGateForTests(HandOffGate gate);

    // The engine client, null until initializeClient succeeded.
    std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client() const { return _client; }
    ZorvkeepRowReceiver &rowReceiver();
    ZorvkeepMessageReceiver &messageReceiver();

    // Where data-update messages go to reach the LAN peers (the LAN channel
    // registers here); none while there are no peers.
    using PeerSender = std::function<QCoro::Task<>(const SyncDataMessage &)>;
    static int addPeerSender(PeerSender sender);
    static void removePeerSender(int id);

    // Told (with the space id) whenever the facade finished a piece of work that
    // views should refresh for: an engine message handled, a file download run.
    using CompletedListener = std::function<void(const QString &spaceId)>;
    static int addCompletedListener(CompletedListener listener);
    static void removeCompletedListener(int id);

    // Drops the engine client once its message read is idle (tests that delete
    // their back end); the next operation makes a new one.
    QCoro::Task<> closeClientForTests();
    // The lock an upload run holds (tests stand for a busy run by holding it).
    AsyncMutex &uploadLockForTests() { return _uploadLock; }

private:
    explicit ZorvkeepServiceImpl(QString spaceId);
    QCoro::Task<bool> createClient();
    QCoro::Task<> _sendToLan(SyncDataMessage message);
    QCoro::Task<> _onMessageReceive(zorvkeep::ZorvkeepMessage message);
    QCoro::Task<> uploadOneFile(ZorvFileInfo row, QString localPath);
    void notifyCompleted();

    QString _spaceId;
    std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> _client;
    bool _initialized = false;
    AsyncMutex _initLock;
    quint64 _initAttempts = 0; // set-ups finished, for callers that waited on one
    bool _lastInitResult = false;
    std::optional<QString> _setUpError;
    AsyncMutex _downloadLock;
    AsyncMutex _uploadLock;
    AsyncMutex _backupLock;
    std::map<QString, std::unique_ptr<AsyncMutex>> _fileLocks;
    AsyncMutex _messageLock;
    AsyncMutex _offerLock; // one pass of offerPendingRows at a time
    std::shared_ptr<ZorvkeepRowReceiver> _rowReceiver;
    std::unique_ptr<ZorvkeepMessageReceiver> _messageReceiver;
};

} // namespace zorv
