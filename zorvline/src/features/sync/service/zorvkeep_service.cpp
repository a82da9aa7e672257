/*
 * Moves a space's rows and files between the local database, LAN peers and the zorvkeep back end,
 * with one facade per space id. A local change enters through sendData, which offers it to the
 * peers, records it for merging, puts it in the engine's cache, uploads it and then announces it.
 * Incoming data arrives through the two receivers that createClient attaches to the engine client.
 * The calls that talk to the engine first go through initializeClient or take the client as it
 * stands, and separate async locks keep set-up, messages, caching, uploads, downloads and offers
 * each in single file. Marks in SyncPendingRows record what is still owed, so offerPendingRows can
 * repeat what did not get through.
 */
#include "features/sync/service/zorvkeep_service.h"

#include "core/utils/argument_error.h"
#include "features/files/service/file/file_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_row_receiver.h"
#include "features/sync/service/sync_state_notifier.h"
#include "features/sync/service/zorvkeep_util.h"
#include "core/utils/file/sha256_util.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_local/sync_pending_rows.h"
#include "zorvline_local/zorv_tag.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUuid>

#include <exception>
#include <map>
#include <memory>
#include <utility>

namespace zorv {
namespace {

// Senders are shared by every facade, not held per space. The function-local static is built on
// first use, and the map walks it in order of id, which is the order of registration.
std::map<int, ZorvkeepServiceImpl::PeerSender> &peerSenders() {
    static std::map<int, ZorvkeepServiceImpl::PeerSender> senders;
    return senders;
}

// Also shared by all facades, which is why a listener is handed the space id when it is called.
std::map<int, ZorvkeepServiceImpl::CompletedListener> &completedListeners() {
    static std::map<int, ZorvkeepServiceImpl::CompletedListener> listeners;
    return listeners;
}

// Every facade made, for the timer restart.
std::map<QString, ZorvkeepServiceImpl *> &allFacades() {
    // Holds plain pointers filled in by getInstance and does not own the facades.
    static std::map<QString, ZorvkeepServiceImpl *> facades;
    return facades;
}

// Takes an exception_ptr rather than a std::exception, so that a catch (...) block can also name
// what it caught.
QString errorText(std::exception_ptr error) { return describeException(error).text; }

// Empty until setHandOffGateForTests fills it; sendData tests for that and then goes straight on.
ZorvkeepServiceImpl::HandOffGate &handOffGate() {
    static ZorvkeepServiceImpl::HandOffGate gate;
    return gate;
}

// Stored rows in the form their service hands them on in.
template <class R>
QList<Json> pendingRecordsJson(const SqlRows &rows) {
    QList<Json> out;
    const QList<R> records = RowConverter<R>::fromRows(rows);
    out.reserve(records.size());
    for (const R &record : records)
        out.append(record.toJson());
    return out;
}
// Files and tags have their own converters because their services hand rows on through toMap,
// where the record kinds use toJson.
QList<Json> pendingFilesJson(const SqlRows &rows) {
    QList<Json> out;
    const QList<ZorvFileInfo> records = RowConverter<ZorvFileInfo>::fromRows(rows);
    out.reserve(records.size());
    for (const ZorvFileInfo &record : records)
        out.append(record.toMap());
    return out;
}
QList<Json> pendingTagsJson(const SqlRows &rows) {
    QList<Json> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(ZorvTag::fromRow(row).toMap());
    return out;
}

// The kinds whose rows local writes mark, with their tables, parents first.
struct PendingKind {
    ZorvkeepDataType type;
    const char *table;
    // Turns rows read from this table into the JSON that sendData passes on; it must give the same
    // form as the owning service does for a live change.
    QList<Json> (*rowsOf)(const SqlRows &);
};
// offerPendingRows and forEachSyncedRow walk this array from top to bottom, so its order is the
// order in which kinds are sent. A new kind belongs after the kinds it refers to. Each type stands
// here once, which the look-ups by type rely on.
const PendingKind kPendingKinds[] = {
    {ZorvkeepDataType::tag, "zorv_tag", pendingTagsJson},
    {ZorvkeepDataType::file, "zorv_file_info", pendingFilesJson},
    {ZorvkeepDataType::note, "zorv_note", pendingRecordsJson<ZorvNote>},
    {ZorvkeepDataType::docRepository, "zorv_doc_repository", pendingRecordsJson<ZorvDocRepository>},
    {ZorvkeepDataType::docGroup, "zorv_doc_group", pendingRecordsJson<ZorvDocGroup>},
    {ZorvkeepDataType::docNode, "zorv_doc_node", pendingRecordsJson<ZorvDocNode>},
    {ZorvkeepDataType::docNodeContent, "zorv_doc_node_content", pendingRecordsJson<ZorvDocNodeContent>},
    {ZorvkeepDataType::task, "zorv_task", pendingRecordsJson<ZorvTask>},
    {ZorvkeepDataType::taskNode, "zorv_task_node", pendingRecordsJson<ZorvTaskNode>},
    // An item's note travels as its body, the record the note row points at.
    {ZorvkeepDataType::taskNodeNote, "zorv_task_node_note_record", pendingRecordsJson<ZorvTaskNodeNoteRecord>},
    {ZorvkeepDataType::taskNodeFile, "zorv_task_node_file", pendingRecordsJson<ZorvTaskNodeFile>},
    {ZorvkeepDataType::taskNodeIssue, "zorv_task_node_issue", pendingRecordsJson<ZorvTaskNodeIssue>},
    {ZorvkeepDataType::taskNodeLink, "zorv_task_node_link", pendingRecordsJson<ZorvTaskNodeLink>},
    {ZorvkeepDataType::taskNodeRecord, "zorv_task_node_record", pendingRecordsJson<ZorvTaskNodeRecord>},
    {ZorvkeepDataType::linkSet, "zorv_link_set", pendingRecordsJson<ZorvLinkSet>},
    {ZorvkeepDataType::link, "zorv_link", pendingRecordsJson<ZorvLink>},
};
// Rows per offer: a note row carries its whole content.
constexpr int kOfferBatch = 100;
// Uuids per look-up of stored rows, well under the statement's limit of bound values.
constexpr qsizetype kStoredRowsChunk = 400;

// Gives an empty text for a missing or null uuid, and the JSON text of one that is not a string:
// 42 becomes "42". sendData reads uuids by the same rule, and the two must stay alike, or rows
// would be sent under one uuid and their marks cleared under another.
QString pendingUuidOf(const Json &row) {
    const auto it = row.find("uuid");
    if (it == row.end() || it->is_null())
        return QString();
    return it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
}

// Logs the elapsed time of a send on every way out of it.
struct SendTimeLine {
    QElapsedTimer timer;
    SendTimeLine() { timer.start(); }
    ~SendTimeLine() {
        LogUtil::print(QStringLiteral("发送数据耗时：") + QString::number(timer.elapsed()) + QStringLiteral("ms"));
    }
};

} // namespace

// Refuses an empty id, since the id selects the database and the configuration. The new facade is
// entered in allFacades as well, which is how restartAllMessageTimers reaches it.
ZorvkeepServiceImpl &ZorvkeepServiceImpl::getInstance(const QString &spaceId) {
    if (spaceId.isEmpty())
        throw ArgumentError(QStringLiteral("spaceId不能为空"));
    static InstanceMap<ZorvkeepServiceImpl> instances;
    return instances.get(spaceId, [&] {
        auto *facade = new ZorvkeepServiceImpl(spaceId);
        allFacades()[spaceId] = facade;
        return facade;
    });
}

// The receivers are built from the member _spaceId, not from the parameter, which has been moved
// from by then. This needs _spaceId to be declared before them, because members are initialised in
// order of declaration.
ZorvkeepServiceImpl::ZorvkeepServiceImpl(QString spaceId)
    : _spaceId(std::move(spaceId)),
      _rowReceiver(std::make_shared<ZorvkeepRowReceiver>(_spaceId)),
      _messageReceiver(std::make_unique<ZorvkeepMessageReceiver>(_spaceId, DataChangeSource::remoteMessage)) {}

// Defined here, where the receiver types are complete, as deleting through a unique_ptr requires.
ZorvkeepServiceImpl::~ZorvkeepServiceImpl() = default;

ZorvkeepRowReceiver &ZorvkeepServiceImpl::rowReceiver() { return *_rowReceiver; }
ZorvkeepMessageReceiver &ZorvkeepServiceImpl::messageReceiver() { return *_messageReceiver; }

// Ids start at 1 and are not used again after a removal, so an old id cannot remove a newer
// sender.
int ZorvkeepServiceImpl::addPeerSender(PeerSender sender) {
    static int next = 0;
    peerSenders()[++next] = std::move(sender);
    return next;
}

// An unknown id is ignored. A send already going through its copy of the map can still call the
// removed sender.
void ZorvkeepServiceImpl::removePeerSender(int id) { peerSenders().erase(id); }

// Counts apart from addPeerSender: a sender and a listener may both have id 1, so an id is only
// good for the matching remove call.
int ZorvkeepServiceImpl::addCompletedListener(CompletedListener listener) {
    static int next = 0;
    completedListeners()[++next] = std::move(listener);
    return next;
}

void ZorvkeepServiceImpl::removeCompletedListener(int id) { completedListeners().erase(id); }

void ZorvkeepServiceImpl::notifyCompleted() {
    // Not awaited, so the listeners below are called without waiting for the notifier.
    fireAndForget(sync::SyncStateNotifier::getInstance(_spaceId).notifyCompleted(1, 1));
    const auto listeners = completedListeners(); // a copy: listeners may come and go meanwhile
    for (const auto &[id, listener] : listeners) {
        try {
            listener(_spaceId);
        } catch (...) {
            // A failing listener does not fail the work it is told about.
        }
    }
}

// Needs both a server type and a server configuration that are set and not empty. The
// configuration is asked for on each call and not kept here, so callers check again before each
// piece of work. A failing query reaches the caller as an exception.
QCoro::Task<bool> ZorvkeepServiceImpl::hasBackEnd() const {
    const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(_spaceId);
    co_return config && config->serverType && !config->serverType->isEmpty() && config->serverConfig &&
        !config->serverConfig->isEmpty();
}

// Returns true only when the rows were cached and the upload did not fail; false also covers an
// empty list and a space without a back end. The LAN peers and the merge box are served before the
// back end is looked at, so they get the rows even where none is set up. The arguments are taken
// by value because the coroutine suspends and may outlast the caller's own copies.
QCoro::Task<bool> ZorvkeepServiceImpl::sendData(QList<Json> rows, ZorvkeepDataType type, QString spaceId) {
    if (rows.isEmpty())
        co_return false;
    // Waits before anything is handed on, so a test can hold a change here while it does something
    // else.
    if (const HandOffGate gate = handOffGate())
        co_await gate();
    const QString kind = wireName(type);
    QStringList uuids;
    // Read through a const view: the list is shared with the change's other readers, and a
    // write access would copy every row (a large note's texts) here.
    for (const Json &row : std::as_const(rows)) {
        const auto it = row.find("uuid");
        if (it == row.end() || it->is_null())
            continue;
        const QString uuid = it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
        if (!uuid.isEmpty())
            uuids.append(uuid);
    }
    // Rows without a uuid are left out of the uuid list but stay in rows. If no row has one, both
    // the LAN message and the later sync message are skipped, while the backup rows are still
    // written.
    if (!uuids.isEmpty()) {
        SyncDataMessage lanMessage{rows, kind, uuids, spaceId};
        co_await _sendToLan(std::move(lanMessage));
    }
    try {
        // Rows written here become the merge box's copies, so an older copy from
        // another device cannot replace a newer local edit (the merge goes by the
        // rows' times, so a peer's answer merged first changes nothing).
        co_await ZorvkeepRowMergeHelper::getInstance(_spaceId).recordLocalRows(type, rows);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("记录本地数据失败: ") + QString::fromUtf8(e.what()));
    }
    bool backEnd = false;
    try {
        backEnd = co_await hasBackEnd();
    } catch (const std::exception &e) {
        // Without an answer about the back end nothing is cached, so the marks stay and
        // offerPendingRows can try these rows again.
        LogUtil::print(QStringLiteral("发送数据到 zorvkeep 失败: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    if (!backEnd)
        co_return false;

    // Declared only after the back end check, so that a space without one logs no send time. As a
    // local of the coroutine it is destroyed on each co_return below.
    SendTimeLine timeLine;
    try {
        QList<zorvkeep::BackupDataRow> backupRows;
        backupRows.reserve(rows.size());
        for (const Json &row : std::as_const(rows))
            backupRows.append(zorvkeep::BackupDataRow{kind, QString::fromStdString(row.dump())});
        // Kept apart from the result because the two can differ. If the engine takes the lines and
        // the upload then fails, inCache is true and cached is false: the marks are cleared, no
        // message goes out and the call returns false.
        bool inCache = false;
        const bool cached = co_await addBackupDataList(std::move(backupRows), true, &inCache);
        // In the cache the rows are on their way, whether this upload went or a later one takes them.
        if (inCache)
            co_await forgetTaken(type, takenOf(rows));
        if (!cached) {
            LogUtil::print(QStringLiteral("发送备份数据失败"));
            co_return false;
        }
        if (!uuids.isEmpty()) {
            std::vector<Json> list(rows.cbegin(), rows.cend());
            zorvkeep::ZorvkeepSyncMessage message =
                zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(list), kind, uuids, spaceId);
            // Sent after the upload, so that a device told of the change can find the rows at the
            // back end. The result is not used: a message that fails is logged by sendMessage, and
            // the rows still count as sent.
            co_await sendMessage(std::move(message));
        }
        LogUtil::print(QStringLiteral("发送 ") + QString::number(rows.size()) + QStringLiteral(" 条 ") + kind +
                       QStringLiteral(" 数据到 zorvkeep 成功"));
        co_return true;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("发送数据到 zorvkeep 失败: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Peers are served one after another, and a failing one is logged without keeping the message from
// the next. Nothing is thrown to sendData, which goes on to the back end either way.
QCoro::Task<> ZorvkeepServiceImpl::_sendToLan(SyncDataMessage message) {
    const auto senders = peerSenders(); // a copy: senders may come and go meanwhile
    for (const auto &[id, sender] : senders) {
        try {
            co_await sender(message);
        } catch (...) {
            LogUtil::error(QStringLiteral("[LanSync] 发送失败: ") + errorText(std::current_exception()));
        }
    }
}

// Lets callers that arrive together share one set-up. Say A and B both read a count of 0: A takes
// the lock, fails and makes the count 1; B then gets the lock, sees 1 instead of 0 and returns A's
// false without trying again. A later call reads 1 at its start and makes a fresh attempt.
QCoro::Task<bool> ZorvkeepServiceImpl::initializeClient() {
    if (_client)
        co_return true;
    // Must be read before waiting for the lock; read afterwards, it would equal the current count
    // and each waiting call would repeat a failed set-up.
    const quint64 attemptsSeen = _initAttempts;
    auto guard = co_await _initLock.lock();
    // Checked again under the lock, as another call may have set the client up during the wait.
    if (_client)
        co_return true;
    if (_initAttempts != attemptsSeen) {
        // A set-up ended while this call waited: its result is this call's too.
        const bool shared = _lastInitResult;
        co_return shared;
    }
    const bool ok = co_await createClient();
    ++_initAttempts;
    _lastInitResult = ok;
    co_return ok;
}

// Runs under the lock held by initializeClient. A missing configuration or a null client gives
// false and leaves _setUpError empty; only an exception fills it, so its presence tells a failure
// from a space that is not set up.
QCoro::Task<bool> ZorvkeepServiceImpl::createClient() {
    _initialized = true;
    _setUpError.reset();
    try {
        const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(_spaceId);
        if (!config) {
            _initialized = false;
            co_return false;
        }
        std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client = co_await ZorvkeepUtil::createZorvkeepClient(*config);
        if (!client) {
            _initialized = false;
            co_return false;
        }
        auto receive = std::make_shared<zorvkeep::ZorvkeepMessageCallback>(
            [this](const zorvkeep::ZorvkeepMessage &message) -> QCoro::Task<> {
                // The facade lives for the rest of the process.
                co_await _onMessageReceive(message);
            });
        client->addMessageReceiver(receive);
        client->addDataReceiver(_rowReceiver);
        // Published only once both receivers are attached, and before the timer starts, so that no
        // timed read brings messages or rows that nobody takes.
        _client = client;
        _client->startMessageTimer();
        // Runs beside the set-up and cannot change its result. The lambda holds its own reference,
        // so the client stays alive even if _client is reset meanwhile.
        fireAndForget([client]() -> QCoro::Task<> { co_await client->uploadDeviceInfo(); });
        co_return true;
    } catch (const std::exception &e) {
        _initialized = false;
        _setUpError = QString::fromUtf8(e.what());
        LogUtil::print(QStringLiteral("ZorvkeepService初始化失败: ") + *_setUpError);
    }
    co_return false;
}

// Returns false, without throwing, when the client or back end is missing and when sending fails
// with a std::exception.
QCoro::Task<bool> ZorvkeepServiceImpl::sendMessage(zorvkeep::ZorvkeepSyncMessage message) {
    const bool ready = co_await initializeClient();
    if (!ready)
        co_return false;
    try {
        const bool backEnd = co_await hasBackEnd();
        if (!backEnd)
            co_return false;
        const QString text = QString::fromStdString(message.toJson().dump());
        LogUtil::print(QStringLiteral("准备发送同步消息: type=") + zorvkeep::wireName(message.type) +
                       QStringLiteral(", dataType=") + message.dataType.value_or(QStringLiteral("null")));
        {
            auto guard = co_await _messageLock.lock();
            // Looked at again under the lock: the client was there after initializeClient, but
            // closeClientForTests may have reset it during the waits since.
            if (!_client)
                throw std::runtime_error("Zorvkeep client not initialized");
            zorvkeep::ZorvkeepMessage engineMessage;
            engineMessage.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            engineMessage.content = text;
            engineMessage.timestamp = QDateTime::currentMSecsSinceEpoch();
            co_await _client->sendMessage(std::move(engineMessage));
        }
        LogUtil::print(QStringLiteral("同步消息发送成功"));
        co_return true;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("发送同步消息失败: ") + QString::fromUtf8(e.what()));
        LogUtil::print(QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Caches the rows and then uploads. The result is false if either step fails, so a caller that
// must know whether the rows were at least cached passes inCache. That flag is only ever set to
// true here, and the caller must start it as false.
QCoro::Task<bool> ZorvkeepServiceImpl::addBackupDataList(QList<zorvkeep::BackupDataRow> rows, bool onlyPastHours,
                                                         bool *inCache) {
    const bool ready = co_await initializeClient();
    if (!ready)
        co_return false;
    try {
        const bool backEnd = co_await hasBackEnd();
        if (!backEnd)
            co_return false;
        {
            // The lock covers the caching alone and is released before the upload, so other
            // callers can add their lines while a long upload runs.
            auto guard = co_await _backupLock.lock();
            if (!_client)
                throw std::runtime_error("Zorvkeep client not initialized");
            QList<zorvkeep::ZorvkeepDataLine> lines;
            lines.reserve(rows.size());
            // Taken once, so that all lines of this list carry the same time.
            const Moment now = Moment::now();
            for (const zorvkeep::BackupDataRow &row : rows)
                lines.append(zorvkeep::ZorvkeepDataLine{now, QString::fromStdString(row.toJson().dump())});
            co_await _client->addBackupDataList(std::move(lines));
            // Set only after the engine has taken the lines; an exception above leaves the flag as
            // it was.
            if (inCache)
                *inCache = true;
        }
        const bool uploaded = co_await uploadAllData(onlyPastHours);
        // Thrown to reach the handler below, so that a failed upload is logged and reported like a
        // failed caching.
        if (!uploaded)
            throw std::runtime_error("block upload failed");
        co_return true;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("备份数据失败: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// With waitForRunning false, a call made during another upload returns true at once, so true does
// not prove that the caller's lines have gone up. With it true, the call queues and runs its own
// upload.
QCoro::Task<bool> ZorvkeepServiceImpl::uploadAllData(bool onlyPastHours, bool waitForRunning) {
    if (!waitForRunning && _uploadLock.isLocked())
        co_return true; // cached lines go with a later upload
    const bool ready = co_await initializeClient();
    if (!ready)
        co_return false;
    auto guard = co_await _uploadLock.lock();
    // Null here means that the client was closed while this call waited for the lock; there is
    // nothing left to upload with, and that is not counted as a failure.
    if (!_client)
        co_return true;
    // A reference of its own keeps the client alive across the awaits below, even if _client is
    // reset.
    std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client = _client;
    const zorvkeep::ZorvkeepRunResult uploaded = co_await client->uploadAllData(onlyPastHours);
    // Runs after a failed upload too, since only the upload's result decides what is returned. It
    // stays under the upload lock, so it does not overlap the next upload.
    co_await client->mergeHistoryData();
    co_return uploaded != zorvkeep::ZorvkeepRunResult::failed;
}

// Skips or queues behind a running download in the same way as uploadAllData. Unlike an upload, a
// failure is thrown to the caller and not turned into false.
QCoro::Task<bool> ZorvkeepServiceImpl::downloadAllData(bool waitForRunning) {
    if (!waitForRunning && _downloadLock.isLocked())
        co_return true;
    const bool ready = co_await initializeClient();
    if (!ready)
        co_return false;
    auto guard = co_await _downloadLock.lock();
    if (!_client)
        co_return true;
    std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client = _client;
    QElapsedTimer timer;
    timer.start();
    // Both at once; a failure reaches the caller once both have ended.
    QCoro::Task<zorvkeep::ZorvkeepRunResult> reading = client->readMessage();
    // QCoro tasks start when they are created, so the download is already under way while the
    // messages are awaited. Each is awaited in its own try block, because leaving after the first
    // failure would release the lock with the other still running.
    QCoro::Task<zorvkeep::ZorvkeepRunResult> downloading = client->downloadAllData();
    std::exception_ptr failure;
    try {
        co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(downloading);
    } catch (...) {
        // The first failure is the one reported; if both fail, the download's error is dropped in
        // favour of the message reading's.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    LogUtil::print(QStringLiteral("下载数据耗时：") + QString::number(timer.elapsed()) + QStringLiteral("ms"));
    co_return true;
}

QCoro::Task<bool> ZorvkeepServiceImpl::reloadAllData() {
    const bool ready = co_await initializeClient();
    if (!ready)
        co_return false;
    // The lock is shared with downloadAllData, so the stored copies are not forgotten in the
    // middle of a download. A reload always waits its turn and is not skipped.
    auto guard = co_await _downloadLock.lock();
    QElapsedTimer timer;
    timer.start();
    // A reload repairs: every row it brings is merged and stored again.
    ZorvkeepRowMergeHelper::getInstance(_spaceId).forgetStoredCopies();
    if (std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client = _client)
        co_await client->reloadAllData();
    LogUtil::print(QStringLiteral("重载数据耗时：") + QString::number(timer.elapsed()) + QStringLiteral("ms"));
    co_return true;
}

// Takes the unsent mark away only after the upload has returned, so a failed file is still listed
// by unsentFiles. The error is logged and thrown on: uploadFile passes it to its caller,
// uploadFiles goes on with the next file.
QCoro::Task<> ZorvkeepServiceImpl::uploadOneFile(ZorvFileInfo row, QString localPath) {
    const QString name = row.name.value_or(QString());
    try {
        std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client = _client;
        if (!client)
            throw std::runtime_error("Zorvkeep client not initialized");
        co_await client->uploadAssets(localPath);
        LogUtil::print(QStringLiteral("上传文件成功: ") + name);
        co_await forgetUnsentFile(row.uuid);
    } catch (...) {
        LogUtil::print(QStringLiteral("上传文件失败: ") + name + QStringLiteral(", 错误: ") +
                       errorText(std::current_exception()));
        throw;
    }
}

// When there is nothing this device could send, the mark is cleared before returning; otherwise
// unsentFiles would list the file on every run. A failed upload keeps the mark.
QCoro::Task<> ZorvkeepServiceImpl::uploadFile(QString uuid) {
    const bool ready = co_await initializeClient();
    if (!ready)
        co_return;
    if (!_client)
        throw std::runtime_error("Zorvkeep client not initialized");
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(_spaceId);
    const std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
    // A file with no bytes of this space here has nothing to offer again.
    if (!row) {
        LogUtil::print(QStringLiteral("文件不存在: ") + uuid);
        co_await forgetUnsentFile(uuid);
        co_return;
    }
    const QString path = row->path.value_or(QString());
    if (path.isEmpty()) {
        LogUtil::print(QStringLiteral("文件本地路径为空: ") + uuid);
        co_await forgetUnsentFile(uuid);
        co_return;
    }
    if (!QFileInfo(path).isFile()) {
        LogUtil::print(QStringLiteral("本地文件不存在: ") + path);
        co_await forgetUnsentFile(uuid);
        co_return;
    }
    // A row's path may come from another device: only this space's asset files leave it.
    const std::optional<QString> local = co_await files.localPathOf(*row);
    if (!local) {
        LogUtil::print(QStringLiteral("文件不在空间资源目录中，跳过: ") + path);
        co_await forgetUnsentFile(uuid);
        co_return;
    }
    co_await uploadOneFile(*row, *local);
}

// Goes through all files of the space, marked or not. Files that cannot be sent are passed over
// and, unlike in uploadFile, keep their marks.
QCoro::Task<> ZorvkeepServiceImpl::uploadFiles() {
    const bool ready = co_await initializeClient();
    if (!ready)
        co_return;
    if (!_client)
        throw std::runtime_error("Zorvkeep client not initialized");
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(_spaceId);
    const QList<ZorvFileInfo> rows = co_await files.queryAllFiles();
    for (const ZorvFileInfo &row : rows) {
        const QString path = row.path.value_or(QString());
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        const std::optional<QString> local = co_await files.localPathOf(row);
        if (!local) {
            LogUtil::print(QStringLiteral("文件不在空间资源目录中，跳过: ") + path);
            continue;
        }
        try {
            co_await uploadOneFile(row, *local);
        } catch (...) {
            // Logged by the upload; the other files go on.
        }
    }
}

// Gives the fetched files alone; a caller that needs the reasons for failures uses fetchFiles.
QCoro::Task<QList<ZorvFileInfo>> ZorvkeepServiceImpl::downloadFiles(QStringList uuids) {
    FileDownloads downloads = co_await fetchFiles(std::move(uuids));
    QList<ZorvFileInfo> fetched = downloads.fetched;
    co_return fetched;
}

// Does not set up a client: without one, or with no uuids, it returns empty lists and notifies
// nobody. Files are fetched one after another, and a failing one does not stop the rest.
QCoro::Task<ZorvkeepServiceImpl::FileDownloads> ZorvkeepServiceImpl::fetchFiles(QStringList uuids) {
    FileDownloads downloads;
    std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client = _client;
    if (!client || uuids.isEmpty())
        co_return downloads;
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(_spaceId);
    for (const QString &uuid : uuids) {
        // One lock per file, made on first use, so two calls asking for the same uuid do not
        // download it at the same time while different files do not wait for each other.
        std::unique_ptr<AsyncMutex> &lock = _fileLocks[uuid];
        if (!lock)
            lock = std::make_unique<AsyncMutex>();
        auto guard = co_await lock->lock();
        QString name;
        // A file deleted since (on this device or another) is no longer owed.
        bool owed = false;
        try {
            std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
            if (!row) {
                LogUtil::print(QStringLiteral("文件不存在: ") + uuid);
                continue;
            }
            name = row->name.value_or(QString());
            if (name.isEmpty())
                continue;
            owed = !row->deleted;
            QString remote = client->getRemoteAssetsPath(name);
            // A secret client's assets are looked up under the name with this ending: a.png is
            // fetched as a.png.enc.
            if (client->isSecretClient())
                remote += QStringLiteral(".enc");
            const QString local = co_await client->downloadFile(remote);
            if (local.isEmpty())
                throw std::runtime_error("下载后没有本地文件");
            // Only the place of the bytes: the row may have changed (been deleted) meanwhile.
            const std::optional<ZorvFileInfo> stored = co_await files.updateLocalPath(uuid, local);
            // The row as stored now replaces the one read before the download, so a change made
            // meanwhile shows in the result. If no row comes back, only the copy handed to the
            // caller gets the path.
            if (stored)
                row = stored;
            else
                row->path = local;
            co_await forgetUnsentFile(row->uuid); // the back end holds these bytes
            LogUtil::print(QStringLiteral("下载文件成功: ") + name);
            downloads.fetched.append(*row);
            // Sent after the path is stored, so that whoever hears of the file can already look up
            // where its bytes are.
            ZorvFileServiceImpl::contentArrived().send(row->uuid);
        } catch (...) {
            const QString why = errorText(std::current_exception());
            LogUtil::print(QStringLiteral("下载文件失败: ") + uuid + QStringLiteral(", 错误: ") + why);
            // Files known to be deleted are only logged, and so is an error that comes before the
            // row and its name are read, because owed is still false then.
            if (owed)
                downloads.failures << name + QStringLiteral(": ") + why;
        }
    }
    notifyCompleted();
    co_return downloads;
}

// Decides what the engine learns of a message. Only a StorageFailureError is thrown on; other
// errors are logged and the message counts as handled, so that one bad message does not come back
// for ever. The specific handler must stand before the general one, or it would never be reached.
QCoro::Task<> ZorvkeepServiceImpl::_onMessageReceive(zorvkeep::ZorvkeepMessage message) {
    try {
        // The receiver says whether the content read as a sync message: it is not read twice.
        bool isSyncMessage = false;
        co_await _messageReceiver->onMessage(message, &isSyncMessage);
        const QString content = message.content.value_or(QString());
        if (!content.isEmpty() && !isSyncMessage)
            LogUtil::print(QStringLiteral("消息内容（非同步消息）: ") + content);
        co_await _messageReceiver->onMessageEnd();
    } catch (const StorageFailureError &) {
        // The rows were not stored: the engine must not take the message as handled.
        LogUtil::print(QStringLiteral("处理 Zorvkeep 消息失败: ") + errorText(std::current_exception()));
        // Listeners are told on this way out as well, since the throw skips the call at the end.
        notifyCompleted();
        throw;
    } catch (...) {
        LogUtil::print(QStringLiteral("处理 Zorvkeep 消息失败: ") + errorText(std::current_exception()));
    }
    notifyCompleted();
}

// No table means that the kind carries no marks, and forgetTaken then has nothing to do.
std::optional<QString> ZorvkeepServiceImpl::pendingTableOf(ZorvkeepDataType type) {
    for (const PendingKind &kind : kPendingKinds)
        if (kind.type == type)
            return QString::fromLatin1(kind.table);
    return std::nullopt;
}

// Pairs each uuid with the row's time, so that the entry stands for the version handed over and
// not just for the row. Rows without a uuid are skipped, as marks are found by uuid.
QList<SyncPendingRows::Taken> ZorvkeepServiceImpl::takenOf(const QList<Json> &rows) {
    QList<SyncPendingRows::Taken> taken;
    taken.reserve(rows.size());
    for (const Json &row : rows) {
        const QString uuid = pendingUuidOf(row);
        if (!uuid.isEmpty())
            taken.append(SyncPendingRows::Taken{uuid, ZorvkeepRowMergeHelper::rowTime(row)});
    }
    return taken;
}

// Catches its own errors, so that a failed clean-up does not make sendData report rows as unsent
// that are already cached.
QCoro::Task<> ZorvkeepServiceImpl::forgetTaken(ZorvkeepDataType type, QList<SyncPendingRows::Taken> taken) {
    const std::optional<QString> table = pendingTableOf(type);
    if (!table || taken.isEmpty())
        co_return;
    try {
        const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
        std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
        co_await SyncPendingRows::forget(*db, *table, std::move(taken));
    } catch (...) {
        // The marks stay: the rows are offered once more, which changes nothing elsewhere.
        LogUtil::print(QStringLiteral("清除待同步标记失败: ") + errorText(std::current_exception()));
    }
}

// Empty without a back end, as there is nowhere to send the files.
QCoro::Task<QStringList> ZorvkeepServiceImpl::unsentFiles() {
    const bool backEnd = co_await hasBackEnd();
    if (!backEnd)
        co_return QStringList();
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    QStringList all;
    QString after;
    for (;;) {
        const QStringList page = co_await SyncPendingRows::unsentFiles(*db, after, kOfferBatch);
        all += page;
        // A short page is the last one. Past this check the page holds kOfferBatch entries, so
        // last() below has something to return.
        if (page.size() < kOfferBatch)
            break;
        after = page.last();
    }
    co_return all;
}

QCoro::Task<> ZorvkeepServiceImpl::forgetUnsentFile(QString uuid) {
    try {
        const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
        std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
        QStringList uuids;
        uuids << uuid;
        co_await SyncPendingRows::forgetFiles(*db, std::move(uuids));
    } catch (...) {
        // The mark stays: the file is offered once more and its upload finds the bytes sent.
        LogUtil::print(QStringLiteral("清除待上传文件标记失败: ") + errorText(std::current_exception()));
    }
}

// Reads through the caller's executor when one is given, which lets a caller look inside its own
// transaction, and opens the space's database otherwise. Unknown uuids give no row, and the order
// of the result need not follow the order of the uuids.
QCoro::Task<QList<Json>> ZorvkeepServiceImpl::storedRowsOf(ZorvkeepDataType type, QStringList uuids, SqlExecutor *in) {
    QList<Json> out;
    const PendingKind *kind = nullptr;
    for (const PendingKind &k : kPendingKinds)
        if (k.type == type)
            kind = &k;
    if (!kind || uuids.isEmpty())
        co_return out;
    std::shared_ptr<SqliteDatabase> opened;
    if (!in) {
        const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
        opened = co_await LocalDatabase::getInstance(path);
    }
    SqlExecutor &db = in ? *in : *opened;
    // With 900 uuids this runs three queries, for 400, 400 and 100. mid() cuts the last chunk to
    // what is left.
    for (qsizetype start = 0; start < uuids.size(); start += kStoredRowsChunk) {
        const QStringList chunk = uuids.mid(start, kStoredRowsChunk);
        SqlArgs args;
        for (const QString &uuid : chunk)
            args.append(uuid);
        // One mark per uuid, joined to "?,?,?" for three. The uuids are bound as values; only the
        // table name, which comes from kPendingKinds, is written into the statement.
        const QStringList marks(chunk.size(), QStringLiteral("?"));
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE uuid IN (%2)")
                                .arg(QString::fromLatin1(kind->table), marks.join(u','));
        const SqlRows rows = co_await db.query(sql, args);
        out.append(kind->rowsOf(rows));
    }
    co_return out;
}

// Hands rows to the callback page by page, kind by kind, and returns how many it handed over. The
// callback returns false to stop the whole walk; the page it has just been given still counts.
// since has an effect only when markedOnly is false.
QCoro::Task<int> ZorvkeepServiceImpl::forEachSyncedRow(std::optional<std::int64_t> since, bool markedOnly, RowPage page) {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    int handed = 0;
    for (const PendingKind &kind : kPendingKinds) {
        const QString table = QString::fromLatin1(kind.table);
        QString after;
        for (;;) {
            SqlRows rows;
            if (markedOnly)
                rows = co_await SyncPendingRows::page(*db, table, after, kOfferBatch);
            else
                rows = co_await SyncPendingRows::pageSince(*db, table, since, after, kOfferBatch);
            if (rows.isEmpty())
                break;
            // The last uuid is where the next page begins. With 250 rows the pages hold 100, 100
            // and 50, and the short one ends the kind; with 200 a third, empty page ends it.
            after = rows.last().value(QStringLiteral("uuid")).toText();
            QList<Json> json = kind.rowsOf(rows);
            const bool more = co_await page(kind.type, std::move(json));
            handed += int(rows.size());
            if (!more)
                co_return handed;
            if (rows.size() < kOfferBatch)
                break;
        }
    }
    co_return handed;
}

// Passing an empty gate removes the one in place.
void ZorvkeepServiceImpl::setHandOffGateForTests(HandOffGate gate) { handOffGate() = std::move(gate); }

// Sends the marked rows again, one run at a time. True means that nothing is left to do now, which
// includes a space without a back end; false means that a batch failed and its rows, with all
// later ones, wait for another run.
QCoro::Task<bool> ZorvkeepServiceImpl::offerPendingRows() {
    auto guard = co_await _offerLock.lock();
    try {
        const bool backEnd = co_await hasBackEnd();
        if (!backEnd)
            co_return true;
        const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
        std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
        const int marked = co_await SyncPendingRows::count(*db);
        if (marked == 0)
            co_return true;
        co_await SyncPendingRows::dropOrphans(*db);
        int offered = 0;
        for (const PendingKind &kind : kPendingKinds) {
            const QString table = QString::fromLatin1(kind.table);
            QString after;
            for (;;) {
                const SqlRows page = co_await SyncPendingRows::page(*db, table, after, kOfferBatch);
                if (page.isEmpty())
                    break;
                const QList<Json> rows = kind.rowsOf(page);
                // Paging goes by uuid and not by a row count, because sendData clears marks as it
                // goes. Skipping the first 100 marked rows after 100 marks were cleared would pass
                // over rows never offered.
                after = page.last().value(QStringLiteral("uuid")).toText();
                const bool sent = co_await sendData(rows, kind.type, _spaceId);
                if (!sent) {
                    LogUtil::print(QStringLiteral("重新发送未同步的 ") + wireName(kind.type) + QStringLiteral(" 数据失败"));
                    // Stops at the first failure instead of trying the other kinds, so later kinds
                    // are not offered ahead of the parents they may refer to.
                    co_return false;
                }
                offered += int(page.size());
                if (page.size() < kOfferBatch)
                    break;
            }
        }
        LogUtil::print(QStringLiteral("重新发送未同步的本地数据: ") + QString::number(offered) + QStringLiteral(" 条"));
        co_return true;
    } catch (...) {
        LogUtil::print(QStringLiteral("重新发送未同步的本地数据失败: ") + errorText(std::current_exception()));
    }
    co_return false;
}

// Reaches only facades that have a client at this moment; one set up later does not get this
// interval from here.
QCoro::Task<> ZorvkeepServiceImpl::restartAllMessageTimers(int seconds) {
    for (const auto &[id, facade] : allFacades())
        if (facade->_client)
            facade->_client->setMessageTimerInterval(seconds);
    co_return;
}

QCoro::Task<> ZorvkeepServiceImpl::closeClientForTests() {
    std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl> client = _client;
    if (!client)
        co_return;
    // Both locks are held to the end, so no upload, download or reload through the facade can
    // start while the client winds down. Calls waiting for them find _client empty afterwards.
    auto download = co_await _downloadLock.lock();
    auto upload = co_await _uploadLock.lock();
    // The locks do not cover work that the engine starts by itself, such as reading messages on
    // its timer, so its own state is polled every 20 ms until it is idle.
    while (client->messageService().isReading() || client->messageService().uploadService().isUploading() ||
           client->isUploading() || client->isDownloading() || client->isMerging())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    // The next initializeClient then builds a new client.
    _client.reset();
    _initialized = false;
}

} // namespace zorv
