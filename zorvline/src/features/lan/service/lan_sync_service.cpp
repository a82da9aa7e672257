/*
 * Carries a space's row changes and asset files between devices through the space's device client.
 * Outgoing work enters through the callbacks registered with the sync facades or through a
 * catch-up at connect; incoming messages enter through the subscription and are either merged as
 * rows, answered as a catch-up request, or taken as a file offer. Rows have to precede the offer
 * of their file, so a lock per space keeps the order of arrival and catch-ups send rows before
 * files. Offers are held in memory and looked up by the later fetch. The work is made of
 * coroutines, so the shared maps can change at each wait.
 */
#include "features/lan/service/lan_sync_service.h"

#include "core/config/config_service.h"
#include "core/utils/file/sha256_util.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorv_editor/file_utils.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/lan/lan_chunk_service.h"
#include "zorvpilot/lan/lan_client_service.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorv {
namespace {

// A SHA-256 digest is 32 bytes, thus 64 hex digits. Uppercase digits are refused, as fetchFile
// compares digests as exact strings and "AB" would not equal "ab".
bool lanSyncSha256Text(const QString &text) {
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// A missing member and one of another type give the same result, so a number where text belongs
// cannot make the conversion throw.
std::optional<QString> lanSyncTextMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// One gate serves the whole process. It starts as an empty function, which fetchFile tests for
// before calling it.
LanSyncService::PathWriteGate &lanPathWriteGate() {
    static LanSyncService::PathWriteGate gate;
    return gate;
}

// Counts a piece of the service's work while its frame lives.
struct LanSyncWorkCounted {
    // Held as a local of a coroutine, it stays alive across waits and lowers the count on an early
    // return or an exception too. It keeps a reference, so the counter must outlive the frame.
    explicit LanSyncWorkCounted(int &counter) : count(counter) { ++count; }
    ~LanSyncWorkCounted() { --count; }
    // A copy would lower the count a second time for a single increase.
    LanSyncWorkCounted(const LanSyncWorkCounted &) = delete;
    LanSyncWorkCounted &operator=(const LanSyncWorkCounted &) = delete;
    int &count;
};

} // namespace

void LanSyncService::setPathWriteGateForTests(PathWriteGate gate) { lanPathWriteGate() = std::move(gate); }

LanSyncService &LanSyncService::instance() {
    static LanSyncService service;
    return service;
}

LanSyncService::LanSyncService() {
    // Rows lose their pending mark only after sendToLan accepted them. When it returns false the
    // marks stay, and the marked pass of a later catch-up offers those rows again.
    _peerSender = ZorvkeepServiceImpl::addPeerSender([this](const SyncDataMessage &data) -> QCoro::Task<> {
        std::vector<Json> rows(data.rows.begin(), data.rows.end());
        zorvkeep::ZorvkeepSyncMessage message =
            zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(rows), data.dataType, data.uuids, data.spaceId);
        const bool handed = co_await sendToLan(data.spaceId, std::move(message));
        if (handed)
            co_await forgetHandedRows(data.spaceId, data.dataType, data.rows);
    });
    // The numbers returned by these registrations are kept because the destructor needs them to
    // take the callbacks out again.
    _fileSender = SyncServiceImpl::addFileSender([this](const SyncFileUpload &upload) -> QCoro::Task<bool> {
        co_return co_await sendFile(upload);
    });
    _fileFetcher = SyncServiceImpl::addFileFetcher([this](QString spaceId, QString uuid) -> QCoro::Task<> {
        co_await fetchFile(std::move(spaceId), std::move(uuid));
    });
}

// The callbacks capture this object, so they must be gone from the facades before its members are.
LanSyncService::~LanSyncService() {
    ZorvkeepServiceImpl::removePeerSender(_peerSender);
    SyncServiceImpl::removeFileSender(_fileSender);
    SyncServiceImpl::removeFileFetcher(_fileFetcher);
}

// Makes the mutex at the first use of a key. Entries are not removed while the service lives, so
// the returned reference stays valid for a coroutine that waits on it.
AsyncMutex &LanSyncService::lockOf(std::map<QString, std::unique_ptr<AsyncMutex>> &locks, const QString &key) {
    std::unique_ptr<AsyncMutex> &lock = locks[key];
    if (!lock)
        lock = std::make_unique<AsyncMutex>();
    return *lock;
}

// The bytes go up before the offer is built: the offer has to carry the id the hub gives them, and
// a receiver may start its download as soon as the offer arrives.
QCoro::Task<bool> LanSyncService::sendFile(SyncFileUpload upload) {
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(upload.spaceId);
    if (!client.isConnected())
        co_return false;
    const QFileInfo file(upload.path);
    const QString name = file.fileName();
    try {
        const QString hubFileId = co_await client.uploadFile(upload.path);
        LogUtil::info(QStringLiteral("[LanSync] 文件上传成功: ") + name + QStringLiteral(", serverFileId=") + hubFileId);
        // The offer names the cache's id in its content only: a LAN client fetches a file
        // message's own file id into its temporary folder, and these bytes belong in the
        // receiving space's asset folder.
        Json content = Json::object();
        content["fileId"] = hubFileId;
        content["fileName"] = name;
        content["fileSize"] = file.size();
        // The receiver checks the downloaded bytes against this digest, so it must belong to the
        // very bytes at upload.path.
        content["sha256"] = upload.sha256;
        content["filePath"] = QString(); // read from the hub, never from this device
        content["fromDeviceId"] = client.deviceId();
        // This member marks the message as an asset offer; handleFileOffer passes over file
        // messages without it.
        content[kOfferedFileKey] = upload.uuid;
        pilot::LanMessage offer;
        offer.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        offer.type = pilot::LanMessageType::file;
        offer.fromId = client.deviceId();
        offer.fileName = name;
        offer.fileSize = file.size();
        offer.fileHash = upload.sha256;
        offer.content = QString::fromStdString(content.dump());
        // A refused offer becomes an exception, so that a returned false keeps its one meaning:
        // the client was not connected and nothing was tried.
        const bool sent = co_await client.sendLanMessage(offer);
        if (!sent)
            throw std::runtime_error("文件通知未能发送");
        LogUtil::info(QStringLiteral("[LanSync] 已通知文件: ") + name);
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 上传文件到局域网失败: ") + name + QStringLiteral(", ") +
                       describeException(std::current_exception()).text);
        throw;
    }
    co_return true;
}

// Works in two stages: it checks and records the offer, then fetches the bytes. A bad offer ends
// in the first stage, while a failed transfer in the second is passed on to a file task.
QCoro::Task<> LanSyncService::handleFileOffer(QString spaceId, pilot::LanMessage message) {
    // Declared outside the try block because the fetch and the retry further down need it as well.
    QString uuid;
    try {
        // The hub connection may bring back this device's own offer, whose bytes are here already.
        if (message.fromId == pilot::DeviceClient::getInstance(spaceId).deviceId())
            co_return;
        if (!message.content || message.content->isEmpty())
            co_return;
        const std::optional<Json> decoded = tryParseOutsideJson(message.content->toStdString());
        // A file offered in an employee chat is the device layer's.
        if (!decoded || !decoded->is_object() || !decoded->contains(kOfferedFileKey))
            co_return;
        FileOffer offer;
        uuid = lanSyncTextMember(*decoded, kOfferedFileKey).value_or(QString());
        offer.hubFileId = lanSyncTextMember(*decoded, "fileId").value_or(QString());
        offer.fileName = lanSyncTextMember(*decoded, "fileName").value_or(QString());
        offer.sha256 = lanSyncTextMember(*decoded, "sha256").value_or(QString());
        const auto size = decoded->find("fileSize");
        // A size that is missing or not an integer becomes -1 and fails the check below, while 0
        // passes as the size of an empty file. The text "1024" is not an integer either and also
        // ends as -1.
        offer.fileSize = size != decoded->end() && size->is_number_integer() ? size->get<std::int64_t>() : -1;
        // Every part of it names a path here or is checked against the bytes.
        if (!editor::FileUtils::isUuidText(uuid) || !editor::FileUtils::isSafeFileName(offer.fileName) ||
            offer.hubFileId.isEmpty() || !lanSyncSha256Text(offer.sha256) || offer.fileSize < 0) {
            LogUtil::error(QStringLiteral("[LanSync] 文件通知无效，已忽略: fromDevice=") + message.fromId.value_or(QString()));
            co_return;
        }
        // A newer offer for the same file replaces the older one, so later fetches use the newest
        // hub id and digest. It is recorded before the wait below, so a fetch started elsewhere
        // can find it meanwhile.
        _offers[spaceId][uuid] = offer;
        {
            // The file's row came before its offer: it is merged first.
            auto arrived = co_await lockOf(_arrivalOrder, spaceId).lock();
        }
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 处理文件通知失败: ") + describeException(std::current_exception()).text);
        co_return;
    }
    // The arrival lock is released by now, so a long download does not hold up the space's next
    // messages. The flag is needed because C++ allows no co_await inside a catch handler.
    bool failed = false;
    try {
        co_await fetchFile(spaceId, uuid);
    } catch (...) {
        failed = true;
        LogUtil::error(QStringLiteral("[LanSync] 从局域网接收文件失败: ") + uuid + QStringLiteral(", ") +
                       describeException(std::current_exception()).text);
    }
    if (!failed)
        co_return;
    // Fetched again by a file task, which says so while the bytes still do not come.
    try {
        co_await SyncServiceImpl::getInstance(spaceId).fetchFromLanAgain(uuid);
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 从局域网接收文件失败: ") + uuid + QStringLiteral(", ") +
                       describeException(std::current_exception()).text);
    }
}

// Looks for the right bytes in two places, the file's present local path and the asset target,
// before it downloads. Afterwards it points the row at the target and announces the content.
QCoro::Task<> LanSyncService::fetchFile(QString spaceId, QString uuid) {
    // Two fetches of one file would write the same partial file, so they take turns; the second
    // then usually finds the bytes in place. Other files have other keys, such as "space/uuid",
    // and are not held up.
    auto guard = co_await lockOf(_fetchLocks, spaceId + u'/' + uuid).lock();
    const auto known = _offers[spaceId].find(uuid);
    if (known == _offers[spaceId].end())
        throw std::runtime_error("局域网中没有该文件");
    // Copied, because another offer can replace the map's entry during the waits below; the hub id
    // and the digest used here must come from the same offer.
    const FileOffer offer = known->second;
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
    // Bytes this device holds already are not fetched again.
    if (row) {
        const std::optional<QString> local = co_await files.localPathOf(*row);
        if (local) {
            // Having some file is not enough: when the content changed on another device the
            // digests differ and the new bytes are fetched.
            const QString have = co_await Sha256Util::sha256File(*local);
            if (have == offer.sha256)
                co_return;
        }
    }
    // The row's name wins because it is the space's own record; the offer's name serves when the
    // row has not arrived or has no name.
    const QString name = row && row->name && !row->name->isEmpty() ? *row->name : offer.fileName;
    ZorvWebAssetsFileManager assets(spaceId);
    const QString target = co_await assets.getAssetFilePath(uuid, name);
    // The right bytes can lie at the target while the row does not point there, for example when
    // an earlier run ended between the rename and the row update. The download is then skipped,
    // but the row is still corrected.
    bool present = false;
    if (QFileInfo(target).isFile()) {
        const QString have = co_await Sha256Util::sha256File(target);
        present = have == offer.sha256;
    }
    if (!present) {
        // The download needs both the hub's address and the shared key, so a client lacking either
        // counts as not connected.
        pilot::LanClientServiceImpl *client = pilot::DeviceConnectionManager::getInstance(spaceId).lanClient();
        if (!client || !client->host() || client->preSharedKey().isEmpty())
            throw pilot::LanClientError(QStringLiteral("未连接"));
        QUrl url = client->hubHttpsUrl(QStringLiteral("/download"));
        // The id comes from outside and is encoded so that it stays one query value: "a&b" becomes
        // "a%26b" instead of starting a second parameter.
        url.setQuery(QStringLiteral("fileId=") + QString::fromLatin1(QUrl::toPercentEncoding(offer.hubFileId)));
        // The bytes replace the asset's file only once they are whole and right.
        const QString partial = target + QStringLiteral(".lan-part");
        pilot::LanChunkService chunks(client->preSharedKey());
        co_await chunks.downloadFile(partial, url);
        // The digest is taken from the file on disk, so it covers what was really written as well
        // as what was received.
        const QString got = co_await Sha256Util::sha256File(partial);
        if (got != offer.sha256) {
            // The size is read before the removal because the error text reports it.
            const qint64 size = QFileInfo(partial).size();
            QFile::remove(partial);
            throw std::runtime_error(
                (QStringLiteral("文件校验失败,本地文件长度： ") + QString::number(size)).toStdString());
        }
        // QFile::rename does not replace an existing file, so the old one has to go first. By now
        // the new bytes have passed the digest check.
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            throw std::runtime_error((QStringLiteral("无法写入文件: ") + target).toStdString());
        }
        LogUtil::info(QStringLiteral("[LanSync] 文件已下载: ") + name);
    }
    // The row, when it came, points at the bytes here. Only this device's path is written, over the row
    // as stored: a deletion merged while the bytes came stays.
    row = co_await files.queryFile(uuid);
    if (const PathWriteGate gate = lanPathWriteGate())
        co_await gate(spaceId, uuid);
    // Without a row the bytes simply stay at the target, and no row is made up from the offer. A
    // row that already has this path is not written again.
    if (row && row->path != target)
        co_await files.updateLocalPath(uuid, target);
    // Also sent when the bytes were already at the target or no row exists yet, but not after the
    // early return above, where the row's local file already matched.
    ZorvFileServiceImpl::contentArrived().send(uuid);
}

QCoro::Task<bool> LanSyncService::sendToLan(QString spaceId, zorvkeep::ZorvkeepSyncMessage message) {
    try {
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        if (!client.isConnected())
            co_return false;
        pilot::LanMessage lan;
        lan.id = QString::number(message.timestamp.millisecondsSinceEpoch());
        lan.type = pilot::LanMessageType::zorvkeepSync;
        // Receivers compare this id with their own, which is how a device passes over its own
        // messages if they come back.
        lan.fromId = client.deviceId();
        lan.content = QString::fromStdString(message.toJson().dump());
        lan.timestamp = message.timestamp;
        // The client sends it now or keeps it for later; nobody waits for the network.
        fireAndForget([&client, lan]() -> QCoro::Task<> {
            // This block needs its own catch: sendToLan has usually returned by the time the send
            // ends, so its outer handler cannot see the failure. Such a failure is logged and does
            // not change the true already returned.
            try {
                co_await client.sendLanMessage(lan);
            } catch (...) {
                LogUtil::error(QStringLiteral("[LanSync] 发送失败: ") + describeException(std::current_exception()).text);
            }
        });
        LogUtil::info(QStringLiteral("[LanSync] 发送同步消息: type=") + zorvkeep::wireName(message.type) +
                      QStringLiteral(", dataType=") + message.dataType.value_or(QString()));
        co_return true;
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 发送失败: ") + describeException(std::current_exception()).text);
    }
    co_return false;
}

// Clears the pending marks of rows the client accepted. An error here is logged and not passed on,
// since the rows were handed over already; marks that stay only lead to another offer later.
QCoro::Task<> LanSyncService::forgetHandedRows(QString spaceId, QString dataType, QList<Json> rows) {
    try {
        // A type name this build does not know has no marks that could be looked up, so nothing is
        // cleared.
        const std::optional<ZorvkeepDataType> kind = zorvkeep::dataTypeFromWireName(dataType);
        if (!kind)
            co_return;
        ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(spaceId);
        const bool backEnd = co_await facade.hasBackEnd();
        if (backEnd)
            co_return; // the sync cache takes them, and forgets them then
        co_await facade.forgetTaken(*kind, ZorvkeepServiceImpl::takenOf(rows));
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 清除待同步标记失败: ") + describeException(std::current_exception()).text);
    }
}

// Each space has its own moment: the space "a1" gives "zorvline.lan.a1.caughtUpAt".
QString LanSyncService::caughtUpKey(const QString &spaceId) {
    return QStringLiteral("zorvline.lan.") + spaceId + QStringLiteral(".caughtUpAt");
}

// Called after a merged message and when a connection ends. A connection that was too short leaves
// the older moment in place, so the next catch-up asks again from further back.
void LanSyncService::noteCaughtUp(const QString &spaceId) {
    const auto opened = _connectedAt.find(spaceId);
    if (opened == _connectedAt.end())
        return;
    // With a connection opened at 1000000, a call at 1020000 finds an age of 20000 ms and stores
    // nothing; at 1030000 the age equals the limit of 30000 and the moment is stored.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // A connection younger than this may still be bringing what the others answered.
    if (now - opened->second < kSettledConnectionMs)
        return;
    configService().writeConfig<qint64>(caughtUpKey(spaceId), qint64(now));
}

// Asks first, then offers, then resumes file transfers. Each connect starts it without waiting for
// it, so errors end here in the log.
QCoro::Task<> LanSyncService::catchUp(QString spaceId) {
    const LanSyncWorkCounted counted(_workUnderWay);
    try {
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        if (!client.isConnected())
            co_return;
        // Stays empty when no moment was ever stored; the request then carries null and this
        // device's own first pass is not limited by time either.
        std::optional<std::int64_t> since;
        // A stored moment of 1000000 less the margin of 600000 asks from 400000. Rows inside the
        // margin may arrive a second time.
        if (const std::optional<qint64> at = configService().readConfig<qint64>(caughtUpKey(spaceId)))
            since = std::int64_t(*at) - kCatchUpMarginMs;
        zorvkeep::ZorvkeepSyncMessage request;
        request.type = zorvkeep::ZorvkeepMessageType::fullSyncRequest;
        request.fromSpaceId = spaceId;
        Json extra = Json::object();
        extra[kSinceKey] = since ? Json(*since) : Json(nullptr);
        request.extra = extra;
        co_await sendToLan(spaceId, std::move(request));
        LogUtil::info(QStringLiteral("[LanSync] 请求补齐同步数据: since=") +
                      (since ? QString::number(*since) : QStringLiteral("全部")));
        // What this device wrote while it was away, and what a write just before an exit left marked.
        co_await offerRows(spaceId, since, false);
        // The second pass ignores the stamps, so it also finds marked rows older than the moment
        // used in the first.
        co_await offerRows(spaceId, std::nullopt, true);
        // File transfers that failed before (also before an exit) are tried again now.
        co_await SyncServiceImpl::getInstance(spaceId).resumeLanTransfers();
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 补齐同步数据失败: ") + describeException(std::current_exception()).text);
    }
}

// Walks the rows page by page, sends each page as one data update, and offers files only after the
// walk. It serves both this device's own catch-up and another device's request.
QCoro::Task<> LanSyncService::offerRows(QString spaceId, std::optional<std::int64_t> since, bool markedOnly) {
    // The page callback holds references to these two, which works because this frame waits for
    // the walk to end before it goes.
    QStringList files;
    bool stopped = false;
    ZorvkeepServiceImpl::RowPage page = [this, spaceId, &files, &stopped](ZorvkeepDataType kind,
                                                                           QList<Json> rows) -> QCoro::Task<bool> {
        QStringList uuids;
        // A row without a text uuid is still sent with its page; it is only left out of the list
        // of ids.
        for (const Json &row : std::as_const(rows)) {
            const auto it = row.find("uuid");
            if (it != row.end() && it->is_string())
                uuids << it->get<QString>();
        }
        // File ids are only collected here, since a receiver expects the file's row to arrive
        // before its offer.
        if (kind == ZorvkeepDataType::file)
            files += uuids;
        std::vector<Json> list(rows.cbegin(), rows.cend());
        zorvkeep::ZorvkeepSyncMessage message =
            zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(list), wireName(kind), uuids, spaceId);
        const bool handed = co_await sendToLan(spaceId, std::move(message));
        // The rows of this page keep their marks, and the flag also stops the file offers below,
        // which need the same connection.
        if (!handed) {
            stopped = true;
            co_return false;
        }
        co_await forgetHandedRows(spaceId, wireName(kind), std::move(rows));
        co_return true;
    };
    const int rows = co_await ZorvkeepServiceImpl::getInstance(spaceId).forEachSyncedRow(since, markedOnly, page);
    if (rows > 0)
        LogUtil::info(QStringLiteral("[LanSync] 已发送补齐数据: ") + QString::number(rows) + QStringLiteral(" 条"));
    if (stopped)
        co_return;
    // Each file has its own try block, so one that cannot be read or uploaded does not keep the
    // others from being offered.
    for (const QString &uuid : std::as_const(files)) {
        try {
            co_await offerFileOf(spaceId, uuid);
        } catch (...) {
            // Offered again at the next catch-up; the row is there meanwhile.
            LogUtil::error(QStringLiteral("[LanSync] 补齐文件失败: ") + uuid + QStringLiteral(", ") +
                           describeException(std::current_exception()).text);
        }
    }
}

QCoro::Task<> LanSyncService::offerFileOf(QString spaceId, QString uuid) {
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    const std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
    // A deletion travels as a row; there are no bytes to offer for it.
    if (!row || row->deleted)
        co_return;
    const std::optional<QString> path = co_await files.localPathOf(*row);
    if (!path)
        co_return; // this device has not got the bytes either
    // Computed from the bytes as they are now, because this is the digest the receiver will
    // demand.
    const QString sha256 = co_await Sha256Util::sha256File(*path);
    SyncFileUpload upload{uuid, *path, sha256, spaceId};
    co_await sendFile(std::move(upload));
}

// Recording can fail as well; that is logged here, so the message that was being handled still
// finishes normally.
QCoro::Task<> LanSyncService::reportUnreadable(QString spaceId, QString fromDevice, QString what) {
    try {
        const QString text = QStringLiteral("同步数据失败：") + what + QStringLiteral("（来自局域网设备 ") + fromDevice +
                             QStringLiteral("）");
        LogUtil::error(QStringLiteral("[LanSync] ") + text);
        co_await SyncServiceImpl::getInstance(spaceId).recordFailure(SyncTaskType::data, SyncOperation::download,
                                                                    std::nullopt, text);
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 记录同步失败失败: ") + describeException(std::current_exception()).text);
    }
}

// Sets up the receiver, the message handler and the connection handler of a space, then catches up
// at once if the client is already connected.
void LanSyncService::subscribe(const QString &spaceId) {
    // A second subscription would handle every message twice and start two catch-ups per connect.
    if (_subscribed.contains(spaceId))
        return;
    _subscribed.insert(spaceId);
    // Must exist before the first message comes in, since handleLanMessage drops rows for a space
    // without a receiver.
    if (!_receivers.count(spaceId))
        _receivers[spaceId] = std::make_unique<ZorvkeepMessageReceiver>(spaceId, DataChangeSource::lan);
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    _subscriptions[spaceId] = client.onLanMessage().subscribe(
        [this, spaceId](const pilot::LanMessage &message) { fireAndForget(handleLanMessage(spaceId, message)); });
    // Each connect (the first, and every one after the device was away) catches up.
    _connectionSubscriptions[spaceId] =
        client.onConnectionStateChanged().subscribe([this, spaceId](const pilot::DeviceConnectionState &state) {
            if (state == pilot::DeviceConnectionState::connected) {
                // A repeated connected state neither restarts the connection's age nor starts
                // another catch-up.
                if (!_connectedAt.count(spaceId)) {
                    _connectedAt[spaceId] = QDateTime::currentMSecsSinceEpoch();
                    fireAndForget(catchUp(spaceId));
                }
            } else if (_connectedAt.count(spaceId)) {
                // Must come before the erase: noteCaughtUp reads the opening time from this entry
                // and does nothing without it.
                noteCaughtUp(spaceId);
                _connectedAt.erase(spaceId);
            }
        });
    // A client that connected before this call changed its state before the handler above existed,
    // so its first catch-up is started here.
    if (client.isConnected()) {
        _connectedAt[spaceId] = QDateTime::currentMSecsSinceEpoch();
        fireAndForget(catchUp(spaceId));
    }
    LogUtil::info(QStringLiteral("[LanSync] 已订阅空间 ") + spaceId + QStringLiteral(" 的 LAN 同步消息"));
}

// Sorts a message by type: file offers go to handleFileOffer, catch-up requests are answered with
// rows, data updates are merged. It runs detached from the subscription, so failures while
// handling sync data end in the log.
QCoro::Task<> LanSyncService::handleLanMessage(QString spaceId, pilot::LanMessage message) {
    const LanSyncWorkCounted counted(_workUnderWay);
    if (message.type == pilot::LanMessageType::file) {
        co_await handleFileOffer(spaceId, message);
        co_return;
    }
    if (message.type != pilot::LanMessageType::zorvkeepSync)
        co_return;
    if (message.fromId == pilot::DeviceClient::getInstance(spaceId).deviceId())
        co_return;
    if (!message.content || message.content->isEmpty())
        co_return;
    try {
        const Json decoded = parseOutsideJson(*message.content);
        if (!decoded.is_object())
            throw std::invalid_argument("the sync message is not a JSON object");
        const zorvkeep::ZorvkeepSyncMessage sync = zorvkeep::ZorvkeepSyncMessage::fromJson(decoded);
        if (sync.type == zorvkeep::ZorvkeepMessageType::fullSyncRequest) {
            // Another device connected: it gets what it lacks of this one's rows.
            std::optional<std::int64_t> since;
            if (sync.extra && sync.extra->is_object()) {
                const auto at = sync.extra->find(kSinceKey);
                // Null, a missing member or another type leaves the limit empty, which means all
                // rows; a first catch-up sends null for just that.
                if (at != sync.extra->end() && at->is_number_integer())
                    since = at->get<std::int64_t>();
            }
            LogUtil::info(QStringLiteral("[LanSync] 补齐同步数据: fromDevice=") + message.fromId.value_or(QString()));
            co_await offerRows(spaceId, since, false);
            co_return;
        }
        // Messages with nothing to merge leave here, before they would queue for the arrival lock.
        if (sync.type != zorvkeep::ZorvkeepMessageType::dataUpdate || !sync.dataList || sync.dataList->empty())
            co_return;
        const auto receiver = _receivers.find(spaceId);
        if (receiver == _receivers.end())
            co_return;
        // The pointer is held across the waits below. That works because subscribe makes a space's
        // receiver once and nothing replaces or erases it while the service lives.
        ZorvkeepMessageReceiver *target = receiver->second.get();
        // Taken before the first wait, in the order the messages came.
        auto arrived = co_await lockOf(_arrivalOrder, spaceId).lock();
        // The receiver gets the message's original text; the decoded form above only serves to
        // choose the path and to write the log.
        zorvkeep::ZorvkeepMessage engine;
        engine.uuid = message.id.value_or(QString());
        engine.content = message.content;
        engine.timestamp = message.timestamp.millisecondsSinceEpoch();
        co_await target->onMessage(engine);
        // Ends the batch after a single message, so each LAN message is merged by itself while the
        // arrival lock is held.
        co_await target->onMessageEnd();
        // Noted only after the merge: if the merge throws, the stored moment does not advance past
        // these rows.
        noteCaughtUp(spaceId);
        // Taken while the lock is still held, so the text belongs to this message and not to the
        // next one.
        const QString unreadable = target->takeUnreadable();
        if (!unreadable.isEmpty())
            co_await reportUnreadable(spaceId, message.fromId.value_or(QString()), unreadable);
        LogUtil::info(QStringLiteral("[LanSync] 收到同步消息: dataType=") + sync.dataType.value_or(QString()) +
                      QStringLiteral(", 数据量=") + QString::number(sync.dataList->size()) + QStringLiteral(", fromDevice=") +
                      message.fromId.value_or(QString()));
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 处理 LAN 同步消息失败: ") + describeException(std::current_exception()).text);
    }
}

} // namespace zorv
