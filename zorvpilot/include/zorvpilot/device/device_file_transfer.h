#pragma once
// Files fetched from another device of the user: the file RPC, a file described by its meta
// downloaded as a streamed read and checked, and a skill folder packed by the peer, downloaded
// and unpacked below the skills folder.
#include "zorvline_shared/json.h"
#include "zorvpilot/entity/file_meta_message.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

enum class ZipLayout { flat, singleWrapped, multiSkill };
// "_ZipFormat.flat"
QString toString(ZipLayout layout);

struct ZipStructure {
    ZipLayout format = ZipLayout::flat;
    QStringList skillRoots; // relative to the target folder; "" for the folder itself
    QString stripPrefix;    // ends with "/", or empty
    friend bool operator==(const ZipStructure &, const ZipStructure &) = default;
};

// A caller's hold on one running download: it hears of every chunk written and can end the
// download, which then fails with "下载已取消" and leaves no file.
class FileTransferHandle {
public:
    // Called after each chunk with the bytes received so far.
    std::function<void(std::int64_t received)> onChunk;
    void cancel();
    bool isCancelled() const { return _cancelled; }

private:
    friend class DeviceFileTransfer;
    bool _cancelled = false;
    std::function<void()> _stop;
};

class DeviceFileTransfer {
public:
    // An archive never inflates past this in total.
    static constexpr std::int64_t kUnpackLimit = std::int64_t(1) << 30;

    explicit DeviceFileTransfer(QString deviceId);

    // The connection manager's RPC reply map; StateError "未连接到服务器" while not connected.
    QCoro::Task<Json> invokeFileRpc(QString method, Json params, QString deviceId);
    // Downloads into saveDir/meta.fileName (one path segment) and checks the SHA-256 when the
    // meta gives one; a failed or mismatching download leaves no file.
    QCoro::Task<QString> downloadFileByMeta(FileMetaMessage meta, std::function<void(double)> onProgress, QString saveDir,
                                            std::shared_ptr<FileTransferHandle> handle = nullptr);
    // The unpacked folder's path. A call while the same fetch runs (same skill, peer and folder)
    // waits for it and gets its result or its error.
    QCoro::Task<QString> syncFolderSkillFiles(QString folderPath, QString deviceId, QString skillId,
                                              std::optional<QString> localSkillsDir = std::nullopt,
                                              std::optional<QString> targetFolderName = std::nullopt);

    // One fetch, whether or not another runs (what syncFolderSkillFiles runs once).
    QCoro::Task<QString> fetchFolderSkillFiles(QString folderPath, QString deviceId, QString skillId,
                                               std::optional<QString> localSkillsDir = std::nullopt,
                                               std::optional<QString> targetFolderName = std::nullopt);

    // The method a device serves so that another one can push a folder skill to it.
    static constexpr const char *kPushMethod = "syncFolderSkillFiles";
    // Served as kPushMethod: `callerDeviceId` (the sender the hub checked) holds the folder skill
    // {"skillName", "skillId"} and this device pulls it into its skills folder under that name.
    // Answers {"success": true, "localPath", "folderName"} or {"success": false, "error"}; names
    // are checked before anything is asked for or written.
    QCoro::Task<Json> pullFolderSkillFrom(QString callerDeviceId, Json params);
    // Asks `targetDeviceId` to pull this device's folder skill `skillName` (one folder below the
    // skills folder); the folder's path there. Throws "未连接到服务器" while not connected, and
    // the target's error when it refuses or cannot pull.
    QCoro::Task<QString> pushFolderSkillToDevice(QString targetDeviceId, QString skillName, QString skillId,
                                                 std::optional<QString> globalSkillId = std::nullopt);
    // The result of an RPC reply map; throws the call's error, or the result's own "error" when
    // its "success" is not true.
    static Json requireSucceeded(const Json &reply);

    // File entry names (directory entries end with "/").
    static ZipStructure analyzeZipStructure(const QStringList &entryNames);
    // The skill folders found after unpacking; every name is checked before anything is
    // written, entries stream to disk under the reader's caps, links are never made.
    static QCoro::Task<QStringList> unpackZip(QString zipPath, QString targetDir);
    static bool isSinglePathSegment(const QString &name);

private:
    QString _deviceId;
};

} // namespace zorv::pilot
