/*
 * Fetches files and packed skill folders from peer devices and asks peers to fetch skills from
 * this one. A skill fetch has the peer pack the folder, downloads the archive in binary chunks to
 * a temporary folder, compares its SHA-256 digest when one was given, then unpacks it beside the
 * target and swaps it in. syncFolderSkillFiles joins equal fetches through a process-wide map of
 * runs, and fetchFolderSkillFiles does the work of one run. A push sends names, not files: the
 * receiving side pulls, as pullFolderSkillFrom does, and answers with JSON instead of throwing.
 * Hashing and unpacking go through onWorker; the run map and the stream callbacks share their
 * state without locks, so they belong on one thread.
 */
#include "zorvpilot/device/device_file_transfer.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/zip_archive.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/utils/logger.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QPromise>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <memory>
#include <stdexcept>

namespace zorv::pilot {

namespace {

// Built on first use. Lines logged here go under the name DeviceClient, so look for them there.
const Logger &fileTransferLog() {
    static const Logger log(QStringLiteral("DeviceClient"));
    return log;
}

DeviceConnectionManager &transferConnectionOf(const QString &deviceId) { return DeviceConnectionManager::getInstance(deviceId); }

// Called first in the operations that talk to a peer, so that a missing connection fails before a
// file is opened or a run is registered. Inside a QCoro coroutine the throw is kept in the task
// and reaches the caller when it awaits, not at the call itself.
void transferRequireConnected(const QString &deviceId) {
    if (transferConnectionOf(deviceId).state() != DeviceConnectionState::connected)
        throw StateError(kDeviceNotConnected);
}

} // namespace

QString toString(ZipLayout layout) {
    switch (layout) {
    case ZipLayout::flat:
        return QStringLiteral("_ZipFormat.flat");
    case ZipLayout::singleWrapped:
        return QStringLiteral("_ZipFormat.singleWrapped");
    case ZipLayout::multiSkill:
        return QStringLiteral("_ZipFormat.multiSkill");
    }
    // Reached only for a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new layout is added without its text.
    return QString();
}

DeviceFileTransfer::DeviceFileTransfer(QString deviceId) : _deviceId(std::move(deviceId)) {}

// Tells whether a name can be joined to a folder and still name a direct child of it. "notes" and
// "a..b" pass; "", ".", "..", "a/b" and "a\b" do not. Slashes matter twice, as QDir::filePath
// returns an absolute path unchanged and so would drop the folder. The backslash is refused on
// every platform, not just where it separates folders.
bool DeviceFileTransfer::isSinglePathSegment(const QString &name) {
    return !name.isEmpty() && name != u'.' && name != QLatin1String("..") && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

// Returns the reply just as it came, with its envelope; reading success or error is left to the
// caller. The arguments are taken by value because the coroutine frame must own them across the
// await.
QCoro::Task<Json> DeviceFileTransfer::invokeFileRpc(QString method, Json params, QString deviceId) {
    transferRequireConnected(_deviceId);
    Json reply = co_await transferConnectionOf(_deviceId).invokeRemote(std::move(deviceId), std::move(method), std::move(params));
    co_return reply;
}

// Works once; later calls return at the flag. _stop is moved out before it runs, so the function
// being called stays alive even if the download clears the member meanwhile. When no transfer is
// waiting, _stop is empty and only the flag is set, which makes a download started later with this
// handle fail at once.
void FileTransferHandle::cancel() {
    if (_cancelled)
        return;
    _cancelled = true;
    if (const auto stop = std::exchange(_stop, {}))
        stop();
}

// Streams one remote file into saveDir and returns its local path. Binary chunks arrive on a
// connection-wide stream and are picked out by request id, while the RPC stream only tells when
// the transfer ends. Both meet in the shared Progress, which the coroutine reads once the end has
// been signalled. A failed transfer or a digest mismatch removes the file and throws.
QCoro::Task<QString> DeviceFileTransfer::downloadFileByMeta(FileMetaMessage meta, std::function<void(double)> onProgress,
                                                            QString saveDir, std::shared_ptr<FileTransferHandle> handle) {
    transferRequireConnected(_deviceId);
    if (handle && handle->isCancelled())
        throw std::runtime_error("下载已取消");
    if (!isSinglePathSegment(meta.fileName))
        throw std::invalid_argument("文件名不是单个路径段: " + meta.fileName.toStdString());
    const QString destination = QDir(saveDir).filePath(meta.fileName);
    auto file = std::make_shared<QFile>(destination);
    // Truncate empties a file already at this path, and the failure path below removes it, so the
    // earlier content does not survive a failed download.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("无法写入文件: " + file->errorString()).toStdString());
    struct Progress {
        std::int64_t received = 0;
        bool done = false;
        std::exception_ptr error;
        QString writeError;
    };
    // Held by shared_ptr, like the file and the wanted id, because the callbacks copy these
    // pointers and may outlive a single step of the coroutine.
    auto progress = std::make_shared<Progress>();
    DeviceConnectionManager &connection = transferConnectionOf(_deviceId);
    // Chunks may come before the stream's first answer: listen to them first.
    auto wanted = std::make_shared<QString>();
    // The filter compares with *wanted, which is filled in only after the request returns its id;
    // sharing the string lets a callback registered earlier see it. Chunks that come after the end
    // was signalled are dropped.
    Subscription chunks = connection.binaryChunkStream().subscribe([=](const BinaryChunkEvent &chunk) {
        if (chunk.requestId() != *wanted || progress->done)
            return;
        const QByteArrayView bytes = chunk.payload();
        // A short write is recorded rather than thrown, since an exception here would leave
        // through the stream's callback and not reach the awaiting download. The transfer runs on
        // to its end and the error is raised there.
        if (file->write(bytes.data(), bytes.size()) != bytes.size())
            progress->writeError = file->errorString();
        progress->received += bytes.size();
        if (handle && handle->onChunk)
            handle->onChunk(progress->received);
        // A size of zero or less means the total is unknown: no fraction is reported and the
        // division is avoided. With fileSize 2000 and 500 bytes received, onProgress gets 0.25.
        if (meta.fileSize > 0 && onProgress)
            onProgress(double(progress->received) / double(meta.fileSize));
    });
    std::exception_ptr failure;
    try {
        auto [id, stream] = connection.invokeRemoteStreamWithId(meta.fromDeviceId, QStringLiteral("agentReadFileStream"),
                                                                 Json{{"path", meta.filePath}});
        *wanted = id;
        // The stream's end (done, error or closed) finishes the promise the download awaits.
        auto ended = std::make_shared<QPromise<void>>();
        ended->start();
        QFuture<void> finished = ended->future();
        // Several events can end one stream, for example a done event followed by the close. The
        // done flag lets the first one finish the promise and turns the rest into no-ops.
        const auto finish = [ended, progress] {
            if (!progress->done) {
                progress->done = true;
                ended->finish();
            }
        };
        Subscription listening = stream.listen(
            [finish](const RpcStreamEvent &e) {
                if (e.isDone)
                    finish();
            },
            [finish, progress](std::exception_ptr e) {
                // The error is stored before finish(), because the coroutine reads it as soon as
                // it resumes.
                progress->error = e;
                finish();
            },
            [finish] { finish(); });
        // Set only for the time of the wait. Cancelling stores an error and ends the wait like a
        // failed stream, so it takes the same cleanup path and removes the partial file.
        if (handle)
            handle->_stop = [finish, progress] {
                progress->error = std::make_exception_ptr(std::runtime_error("下载已取消"));
                finish();
            };
        co_await finished;
        if (handle)
            handle->_stop = {};
        listening.cancel();
        // A stream error or a cancel goes before a write error, so the caller sees why the
        // transfer stopped rather than a side effect of it.
        if (progress->error)
            std::rethrow_exception(progress->error);
        if (!progress->writeError.isEmpty())
            throw std::runtime_error(("写入文件失败: " + progress->writeError).toStdString());
    } catch (...) {
        failure = std::current_exception();
    }
    // The subscription ends before the file is closed, so no late chunk is written to a closed
    // file. This runs on success and failure alike, which is why the exception was parked in
    // failure.
    chunks.cancel();
    file->close();
    if (failure) {
        // The file is closed by now; an open file cannot be removed on some platforms.
        QFile::remove(destination);
        std::rethrow_exception(failure);
    }
    // Without a digest there is nothing to compare, and the file is returned as received.
    if (meta.sha256.isEmpty())
        co_return destination;
    // Reads the file back from disk, so the digest covers what was written and not just what
    // arrived. The path is captured by value because the function is handed to a worker.
    std::function<QString()> hash = [destination]() {
        QFile f(destination);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        return QString::fromLatin1(h.result().toHex());
    };
    const QString digest = co_await onWorker(std::move(hash));
    // The comparison is exact and toHex() gives lowercase digits, so meta.sha256 has to be
    // lowercase hex without separators.
    if (digest != meta.sha256) {
        QFile::remove(destination);
        throw std::runtime_error("文件校验失败: SHA256 不匹配");
    }
    co_return destination;
}

namespace {

// A folder skill's fetch that runs, by what it fetches into this device: a second call for the same
// skill from the same device into the same folder (the automatic sync and a requested one) waits
// for the one running and gets its result, instead of downloading the archive again.
struct SkillFetchRun {
    // runSkillFetch fulfils the promise; each caller waits on its own copy of the future, which
    // stays valid after the run has left the map.
    QPromise<QString> promise;
    QFuture<QString> future;
};

// Holds an entry only while its fetch runs, so it joins overlapping calls but caches no finished
// result. There is no lock: use it from one thread.
std::map<QString, std::shared_ptr<SkillFetchRun>> &skillFetchRuns() {
    static std::map<QString, std::shared_ptr<SkillFetchRun>> runs;
    return runs;
}

// Builds the identity under which two fetches count as the same. With a folder name the full path
// is cleaned first, so "notes" and "./notes" under /data/skills both give /data/skills/notes. The
// "?" in front of the other form keeps a peer's folder path from being mistaken for a local one.
QString skillFetchKey(const QString &localDeviceId, const QString &folderPath, const QString &deviceId, const QString &skillId,
                      const std::optional<QString> &localSkillsDir, const std::optional<QString> &targetFolderName) {
    // The folder is known before the fetch when the caller names it; otherwise the peer's folder
    // path names what is fetched.
    const QString into = targetFolderName
                             ? QDir::cleanPath(QDir(localSkillsDir.value_or(DeviceClient::getInstance(localDeviceId).skillsDir()))
                                                   .absoluteFilePath(*targetFolderName))
                             : QStringLiteral("?") + folderPath + u'\n' + localSkillsDir.value_or(QString());
    return localDeviceId + u'\n' + deviceId + u'\n' + skillId + u'\n' + into;
}

// Runs apart from its callers, so that the fetch ends for every one of them whichever goes first.
QCoro::Task<> runSkillFetch(QString key, std::shared_ptr<SkillFetchRun> run, QString localDeviceId, QString folderPath,
                            QString deviceId, QString skillId, std::optional<QString> localSkillsDir,
                            std::optional<QString> targetFolderName) {
    std::exception_ptr failure;
    QString target;
    try {
        // The transfer object lives in this coroutine's frame because fetchFolderSkillFiles still
        // reads its _deviceId after awaiting. A caller's object could be gone by then.
        DeviceFileTransfer transfer(localDeviceId);
        target = co_await transfer.fetchFolderSkillFiles(std::move(folderPath), std::move(deviceId), std::move(skillId),
                                                         std::move(localSkillsDir), std::move(targetFolderName));
    } catch (...) {
        failure = std::current_exception();
    }
    // Erased before the promise is finished: a waiter that wakes up and asks again then starts a
    // new fetch instead of joining a finished one. It is done on failure too, so an error does not
    // block later attempts.
    skillFetchRuns().erase(key);
    if (failure)
        run->promise.setException(failure);
    else
        run->promise.addResult(target);
    run->promise.finish();
}

} // namespace

// Joins a running fetch with the same key or starts one, then waits for its result. An exception
// from the fetch reaches every caller that joined it.
QCoro::Task<QString> DeviceFileTransfer::syncFolderSkillFiles(QString folderPath, QString deviceId, QString skillId,
                                                              std::optional<QString> localSkillsDir,
                                                              std::optional<QString> targetFolderName) {
    transferRequireConnected(_deviceId);
    const QString key = skillFetchKey(_deviceId, folderPath, deviceId, skillId, localSkillsDir, targetFolderName);
    // operator[] inserts a null pointer when no run exists, and that null is what selects the
    // starting branch. The connection check and the key come earlier, so a throw there leaves no
    // empty entry behind.
    std::shared_ptr<SkillFetchRun> &entry = skillFetchRuns()[key];
    QFuture<QString> result;
    if (entry) {
        fileTransferLog().info(QStringLiteral("syncFolderSkillFiles: 同一技能正从设备 ") + deviceId + QStringLiteral(" 同步, 等待其结果 skill=") +
                               skillId);
        result = entry->future;
    } else {
        entry = std::make_shared<SkillFetchRun>();
        entry->future = entry->promise.future();
        entry->promise.start();
        // Copied out before the run starts. A QCoro task begins executing at the call, and a fetch
        // that fails before its first suspension erases the map entry at once, which leaves the
        // reference entry dangling; it must not be used after the next statement.
        result = entry->future;
        fireAndForget(runSkillFetch(key, entry, _deviceId, std::move(folderPath), std::move(deviceId), std::move(skillId),
                                    std::move(localSkillsDir), std::move(targetFolderName)));
    }
    QString target = co_await result;
    co_return target;
}

// Does one whole fetch: pack on the peer, download, unpack. Callers normally come through
// syncFolderSkillFiles, since this method does not look for a run already under way.
QCoro::Task<QString> DeviceFileTransfer::fetchFolderSkillFiles(QString folderPath, QString deviceId, QString skillId,
                                                               std::optional<QString> localSkillsDir,
                                                               std::optional<QString> targetFolderName) {
    transferRequireConnected(_deviceId);
    fileTransferLog().info(QStringLiteral("syncFolderSkillFiles: 开始从设备 ") + deviceId + QStringLiteral(" 同步 skill=") + skillId +
                       QStringLiteral(", folderPath=") + folderPath);
    Json packParams = Json::object();
    packParams["folderPath"] = folderPath;
    packParams["skillId"] = skillId;
    const Json reply = co_await invokeFileRpc(QStringLiteral("agentPackSkillFolder"), std::move(packParams), deviceId);
    // Accepts both an enveloped answer, with the data under "result", and a bare one.
    const Json result = reply.is_object() && reply.contains("result") ? reply["result"] : reply;
    if (!result.is_object() || result.value("success", false) != true) {
        const Json error = result.is_object() ? result.value("error", Json()) : Json();
        throw std::runtime_error("打包失败: " + (error.is_string() ? error.get<std::string>() : error.dump()));
    }
    // A missing field or one of another type reads as an empty string, so a malformed answer is
    // handled by the checks below instead of raising a JSON type error.
    const auto textOf = [&](const char *key) {
        const Json v = result.value(key, Json());
        return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
    };
    const std::int64_t zipSize = result.value("zipSize", Json(0)).is_number_integer() ? result["zipSize"].get<std::int64_t>() : 0;
    fileTransferLog().info(QStringLiteral("syncFolderSkillFiles: 远端打包完成, zipSize=%1, folderName=").arg(zipSize) +
                       textOf("folderName") + QStringLiteral(", zipHash=") + textOf("sha256"));
    FileMetaMessage meta;
    meta.fileId = skillId;
    meta.fileName = skillId + QStringLiteral(".zip");
    meta.fileSize = zipSize;
    meta.sha256 = textOf("sha256");
    meta.filePath = textOf("zipFilePath");
    meta.fromDeviceId = deviceId;
    // The caller's folder name wins over the one the peer reports. Either way it is checked before
    // it becomes part of a local path, as is the archive name made from skillId.
    const QString name = targetFolderName.value_or(textOf("folderName"));
    if (!isSinglePathSegment(name))
        throw std::invalid_argument("技能文件夹名不是单个路径段: " + name.toStdString());
    if (!isSinglePathSegment(meta.fileName))
        throw std::invalid_argument("技能 id 不是单个路径段: " + skillId.toStdString());
    const QString target = QDir(localSkillsDir.value_or(DeviceClient::getInstance(_deviceId).skillsDir())).filePath(name);
    // The unpack empties the target first; through a link that would empty the link's target.
    if (QFileInfo(target).isSymLink())
        throw std::invalid_argument("技能文件夹是链接，已拒绝: " + name.toStdString());
    // Owned by this coroutine's frame, so the archive stays on disk until unpackZip has finished
    // reading it.
    auto temp = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("skill_sync_XXXXXX")));
    if (!temp->isValid())
        throw std::runtime_error("无法创建临时文件夹");
    // The temporary folder goes whatever happens (QTemporaryDir removes it).
    const QString downloaded = co_await downloadFileByMeta(meta, {}, temp->path());
    fileTransferLog().info(QStringLiteral("syncFolderSkillFiles: ZIP 下载完成, downloadedPath=") + downloaded);
    co_await unpackZip(downloaded, target);
    fileTransferLog().info(QStringLiteral("syncFolderSkillFiles: 解压完成, targetDir=") + target);
    co_return target;
}

// Handles a peer's request that this device fetch a skill from it. Refusals and failed fetches
// come back as {"success": false, "error": ...}, so the peer gets a reason it can show.
// callerDeviceId is the device the files are then pulled from.
QCoro::Task<Json> DeviceFileTransfer::pullFolderSkillFrom(QString callerDeviceId, Json params) {
    const auto textParam = [&](const char *key) {
        const Json value = params.is_object() ? params.value(key, Json()) : Json();
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    const QString skillName = textParam("skillName");
    const QString skillId = textParam("skillId");
    const auto refuse = [&](const QString &error) {
        fileTransferLog().warn(QStringLiteral("syncFolderSkillFiles: 拒绝来自设备 ") +
                               (callerDeviceId.isEmpty() ? QStringLiteral("?") : callerDeviceId) +
                               QStringLiteral(" 的推送: ") + error);
        return Json{{"success", false}, {"error", error}};
    };
    // Everything is checked before anything is asked for or written.
    if (callerDeviceId.isEmpty() || callerDeviceId == _deviceId)
        co_return refuse(QStringLiteral("推送请求没有可拉取的来源设备"));
    if (!isSinglePathSegment(skillName))
        co_return refuse(QStringLiteral("技能文件夹名不是单个路径段: ") + skillName);
    if (!isSinglePathSegment(skillId))
        co_return refuse(QStringLiteral("技能 id 不是单个路径段: ") + skillId);
    fileTransferLog().info(QStringLiteral("syncFolderSkillFiles: 设备 ") + callerDeviceId + QStringLiteral(" 推送 skill=") + skillId +
                           QStringLiteral(", name=") + skillName + QStringLiteral(", 开始拉取"));
    std::exception_ptr failure;
    QString path;
    try {
        // skillName serves twice: as the folder path the peer is asked to pack and as the local
        // folder name. With no localSkillsDir the skill lands in this device's own skills folder.
        path = co_await syncFolderSkillFiles(skillName, callerDeviceId, skillId, std::nullopt, skillName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return refuse(QStringLiteral("从设备 ") + callerDeviceId + QStringLiteral(" 拉取技能失败: ") + rpcErrorText(failure));
    fileTransferLog().info(QStringLiteral("syncFolderSkillFiles: 推送的技能已拉取, localPath=") + path);
    co_return Json{{"success", true}, {"localPath", path}, {"folderName", skillName}};
}

// Sends only the names and ids; the target is expected to fetch the files itself, so this device
// must stay connected until the answer comes. Returns the path on the target device, not a local
// one, or an empty string if the result holds no text there.
QCoro::Task<QString> DeviceFileTransfer::pushFolderSkillToDevice(QString targetDeviceId, QString skillName, QString skillId,
                                                                 std::optional<QString> globalSkillId) {
    transferRequireConnected(_deviceId);
    if (!isSinglePathSegment(skillName))
        throw std::invalid_argument("技能文件夹名不是单个路径段: " + skillName.toStdString());
    if (targetDeviceId.isEmpty() || targetDeviceId == _deviceId)
        throw std::invalid_argument("推送的目标设备不能是本设备");
    Json params = Json::object();
    params["skillId"] = skillId;
    params["skillName"] = skillName;
    params["globalSkillId"] = globalSkillId ? Json(*globalSkillId) : Json(nullptr);
    const Json reply = co_await invokeFileRpc(QString::fromLatin1(kPushMethod), std::move(params), targetDeviceId);
    const Json result = requireSucceeded(reply);
    const Json localPath = result.value("localPath", Json());
    co_return localPath.is_string() ? QString::fromStdString(localPath.get<std::string>()) : QString();
}

// Unwraps a reply that can fail at two levels. A failed envelope throws RpcException with its
// code, or 0 without an integer code. A delivered call whose own result says success is not true
// throws runtime_error: {"success": true, "result": {"success": false, "error": "x"}} throws "x".
// A result without a success field passes.
Json DeviceFileTransfer::requireSucceeded(const Json &reply) {
    if (!reply.is_object())
        throw std::runtime_error("无效的 RPC 应答");
    if (reply.value("success", false) != true) {
        const Json error = reply.value("error", Json());
        const Json message = error.is_object() ? error.value("message", Json()) : Json();
        const std::int64_t code =
            error.is_object() && error.value("code", Json()).is_number_integer() ? error["code"].get<std::int64_t>() : 0;
        throw RpcException(code, message.is_string() ? QString::fromStdString(message.get<std::string>())
                                                     : QString::fromStdString(error.dump()));
    }
    const Json result = reply.value("result", Json());
    if (result.is_object() && result.contains("success") && result["success"] != true) {
        const Json error = result.value("error", Json());
        throw std::runtime_error(error.is_string() ? error.get<std::string>() : error.dump());
    }
    return result;
}

// Finds the shallowest level holding a SKILL.md and derives the layout from the folders there.
// Deeper SKILL.md files count as plain content. Without any, the default ZipStructure is returned.
// The file name must match exactly, including case.
ZipStructure DeviceFileTransfer::analyzeZipStructure(const QStringList &entryNames) {
    QStringList files;
    for (QString name : entryNames) {
        name.replace(u'\\', u'/');
        if (!name.isEmpty() && !name.endsWith(u'/'))
            files << name;
    }
    int depth = -1;
    QStringList atDepth;
    for (const QString &name : std::as_const(files)) {
        // The position of SKILL.md among the segments equals the number of folders above it: 0 for
        // "SKILL.md", 2 for "skills/a/SKILL.md". A shallower hit restarts the list.
        const int d = int(name.split(u'/').indexOf(QStringLiteral("SKILL.md")));
        if (d < 0)
            continue;
        if (depth < 0 || d < depth) {
            depth = d;
            atDepth.clear();
        }
        if (d == depth)
            atDepth << name;
    }
    ZipStructure out;
    if (depth < 0)
        return out;
    if (depth == 0) {
        out.skillRoots = {QString()};
        return out;
    }
    QStringList distinct;
    for (const QString &name : std::as_const(atDepth)) {
        const QString segment = name.split(u'/').at(depth - 1);
        if (!distinct.contains(segment))
            distinct << segment;
    }
    const QStringList first = atDepth.first().split(u'/');
    // One folder name means a wrapper to remove: "pkg/SKILL.md" gives the prefix "pkg/" and the
    // target itself as root. With several, the skill folders are kept and only what lies above
    // them goes: "skills/a/SKILL.md" and "skills/b/SKILL.md" give the prefix "skills/" and the
    // roots a and b. At depth 1 nothing lies above, so the prefix is empty.
    if (distinct.size() == 1) {
        out.format = ZipLayout::singleWrapped;
        out.skillRoots = {QString()};
        out.stripPrefix = first.mid(0, depth).join(u'/') + u'/';
    } else {
        out.format = ZipLayout::multiSkill;
        out.skillRoots = distinct;
        out.stripPrefix = depth >= 2 ? first.mid(0, depth - 1).join(u'/') + u'/' : QString();
    }
    return out;
}

// Unpacks the archive so that it replaces targetDir as a whole, and returns the folders in it that
// hold a SKILL.md. The work is one function run through onWorker, with both paths captured by
// value.
QCoro::Task<QStringList> DeviceFileTransfer::unpackZip(QString zipPath, QString targetDir) {
    std::function<QStringList()> unpack = [zipPath, targetDir]() {
        ZipReader zip(zipPath, kUnpackLimit);
        const QStringList names = zip.names();
        const ZipStructure structure = analyzeZipStructure(names);
        fileTransferLog().info(QStringLiteral("ZIP 结构分析: format=") + toString(structure.format) + QStringLiteral(", skillRoots=[") +
                           structure.skillRoots.join(QStringLiteral(", ")) + QStringLiteral("], stripPrefix=\"") + structure.stripPrefix +
                           u'"');
        // Maps an entry name to its path below the target. With the prefix "pkg/",
        // "pkg/docs/a.txt" becomes "docs/a.txt" and "pkg/" becomes empty, which the unpack loop
        // skips. A name outside the prefix is kept whole.
        const auto rest = [&](QString name) {
            name.replace(u'\\', u'/');
            if (!structure.stripPrefix.isEmpty() && name.startsWith(structure.stripPrefix))
                name = name.mid(structure.stripPrefix.size());
            return name;
        };
        // Every name is checked before the target is touched.
        for (const QString &raw : names) {
            const QString name = QString(raw).replace(u'\\', u'/');
            // The leading slash is looked for after the prefix is cut, because "pkg//x" turns
            // absolute only then. The test for ".." is on the text, not on segments, so a file
            // called "a..b" also rejects the archive.
            if (name.contains(QLatin1String("..")) || rest(raw).startsWith(u'/') || name.contains(QChar(0)) || raw.isEmpty())
                throw std::runtime_error(("ZIP 条目包含非法路径穿越: " + raw).toStdString());
        }
        // The archive is unpacked into a hidden folder beside the target, which then takes the
        // target's place whole: the skill folder is never seen empty or half written (by an agent
        // reading it, or by a second sync of the same skill unpacking meanwhile), and an unpack
        // that fails on the way leaves the folder as it was.
        const QFileInfo targetInfo(targetDir);
        const QString parent = targetInfo.absolutePath();
        const QString tag = QUuid::createUuid().toString(QUuid::Id128);
        // Staging and replaced share the target's parent, so the renames below stay within one
        // folder and move no data. The random tag keeps two unpacks of the same skill apart.
        const QString staging = parent + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".unpacking-") + tag;
        const QString replaced = parent + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".replaced-") + tag;
        QDir stage(staging);
        try {
            if (!QDir().mkpath(staging))
                throw std::runtime_error("无法创建目标文件夹: " + targetDir.toStdString());
            for (int i = 0; i < names.size(); ++i) {
                const QString path = rest(names[i]);
                if (path.isEmpty() || path == u'/')
                    continue;
                const QString out = stage.filePath(path);
                if (path.endsWith(u'/')) {
                    QDir().mkpath(out);
                    continue;
                }
                // Archives may list files without entries for their folders, so the parent is
                // created for each file.
                if (!QDir().mkpath(QFileInfo(out).absolutePath()))
                    throw std::runtime_error("无法创建文件夹: " + out.toStdString());
                // i is the entry's position in zip.names(), so the list must not be filtered or
                // sorted before this loop.
                zip.extractTo(i, out);
            }
        } catch (...) {
            stage.removeRecursively();
            throw;
        }
        // The old folder is moved aside first because QDir::rename does not replace an existing
        // one. It is kept until the new folder is in place, so that it can be moved back if the
        // second rename fails.
        const bool hadTarget = QFileInfo(targetDir).exists();
        if (hadTarget && !QDir().rename(targetDir, replaced)) {
            stage.removeRecursively();
            throw std::runtime_error("无法清空目标文件夹: " + targetDir.toStdString());
        }
        if (!QDir().rename(staging, targetDir)) {
            if (hadTarget)
                QDir().rename(replaced, targetDir);
            stage.removeRecursively();
            throw std::runtime_error("无法创建目标文件夹: " + targetDir.toStdString());
        }
        // The new folder is already in place, so the result of this removal is not checked and a
        // leftover does not fail the unpack.
        if (hadTarget)
            QDir(replaced).removeRecursively();
        const QDir target(targetDir);
        QStringList found;
        // The roots come from entry names alone; looking for SKILL.md on disk confirms what was
        // really written. An empty root stands for targetDir itself.
        for (const QString &root : structure.skillRoots) {
            const QString folder = root.isEmpty() ? targetDir : target.filePath(root);
            if (QFileInfo(QDir(folder).filePath(QStringLiteral("SKILL.md"))).isFile())
                found << folder;
        }
        fileTransferLog().info(QStringLiteral("ZIP 解压完成: %1 个 skill, paths=[").arg(found.size()) + found.join(QStringLiteral(", ")) + u']');
        return found;
    };
    QStringList found = co_await onWorker(std::move(unpack));
    co_return found;
}

} // namespace zorv::pilot
