#pragma once
// The file methods this device serves to its peers over the LAN RPC: path queries, edits,
// range reads and writes, a streamed read in binary frames, transfer tokens for the hub's
// HTTP endpoints. A peer reaches only the folders this device's user shares (the folders on
// the way to them it may see, not change; none until the user picks some) and the single
// files handed out on purpose, always by the canonical path that was checked.
#include "zorvline_shared/json.h"
#include "zorvpilot/rpc/rpc_event_stream.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zorv::pilot {

class RemoteCallServer;
struct DeviceConfigEntity;

class SharedFolders {
public:
    enum class Reach {
        outside,
        onTheWay, // an ancestor of a shared folder: seen, never changed
        inside,
    };
    struct Resolved {
        QString path; // canonical; empty when the asked path cannot be resolved
        Reach reach = Reach::outside;
        bool isSharedFolder = false; // one of the shared folders itself
    };

    // `hideHiddenTopLevel`: entries whose name starts with "." directly below a shared folder
    // stay outside (the form of a shared home folder).
    explicit SharedFolders(const QStringList &folders, bool hideHiddenTopLevel = false);
    // The list "sharedFolders" of the configuration's metadata: nothing is shared until this
    // device's user picks folders.
    static SharedFolders fromConfig(const DeviceConfigEntity &config);
    static QStringList pathsIn(const DeviceConfigEntity &config);

    // Links are resolved; a path that does not exist yet is its nearest existing parent's
    // canonical path with the rest appended (a rest with "." or ".." is refused). With
    // `followLast` false the last segment itself is not resolved (deleting or renaming a link
    // acts on the link).
    Resolved resolve(const QString &path, bool followLast = true) const;
    // Whether an entry named `name` directly in the canonical folder `dir` (itself inside) is kept
    // out: a hidden top-level entry of the home folder's default form.
    bool hidesEntry(const QString &dir, const QString &name) const;
    // The shared folders below `ancestor` one segment on the way, as full paths.
    QStringList nextSegmentsBelow(const QString &ancestor) const;
    const QStringList &folders() const { return _folders; }

private:
    QStringList _folders; // canonical, existing
    bool _hideHiddenTopLevel = false;
};

class DeviceFileMethods {
public:
    // Whole reads above this, and ranges above kRangeLimit, are cut.
    static constexpr std::int64_t kDefaultWholeLimit = 204800;
    static constexpr std::int64_t kWholeLimit = std::int64_t(8) << 20;
    static constexpr std::int64_t kRangeLimit = std::int64_t(1) << 20;
    static constexpr std::int64_t kDefaultChunkSize = 65536;
    // A packed skill zip is removed after its stream, or after this when nobody fetches it.
    static constexpr std::chrono::minutes kPackedZipLifetime{10};

    static DeviceFileMethods &forDevice(const QString &deviceId);
    explicit DeviceFileMethods(QString deviceId);

    // Adds the file methods to a connection's RPC server.
    void registerOn(RemoteCallServer &server);
    // The folders peers reach; unset, they are read from the device's stored configuration at
    // each call.
    void setSharedFolders(std::optional<SharedFolders> folders) { _folders = std::move(folders); }
    // The folders this device's user shares, as the configuration keeps them.
    static constexpr const char *kSharedFoldersKey = "sharedFolders";
    QCoro::Task<QStringList> storedSharedFolders();
    QCoro::Task<> storeSharedFolders(QStringList folders);
    // A file peers may read by its exact path (a zip packed here, a file offered in a message).
    void allowExactRead(const QString &path);

    // One plain method by name, as the RPC server runs it (a missing required parameter
    // throws, which the server answers with 1999).
    QCoro::Task<Json> call(QString method, Json params);
    RpcEventStream readFileStream(Json params);

    static QByteArray buildBinaryFrame(bool last, const QByteArray &bytes, const QString &requestId,
                                       const QString &targetDeviceId);
    static QString formatFileSize(std::int64_t bytes);
    static QStringList methodNames();
    // Regular files below the folder, links skipped, names relative with "/".
    static void packDirectoryToZip(const QString &folderPath, const QString &zipPath);
    std::size_t packedZipCount() const { return std::size_t(_packedZips.size()); }

private:
    QCoro::Task<SharedFolders> sharedFolders();
    SharedFolders::Resolved resolveFor(const SharedFolders &folders, const QString &path, bool followLast = true) const;

    QCoro::Task<Json> checkPathExists(Json params);
    QCoro::Task<Json> getFileInfo(Json params);
    QCoro::Task<Json> listDirectory(Json params);
    QCoro::Task<Json> createDirectory(Json params);
    QCoro::Task<Json> deleteFile(Json params);
    QCoro::Task<Json> renameFile(Json params);
    QCoro::Task<Json> readFile(Json params);
    QCoro::Task<Json> writeFile(Json params);
    QCoro::Task<Json> downloadFile(Json params);
    QCoro::Task<Json> uploadFile(Json params);
    QCoro::Task<Json> packSkillFolder(Json params);
    void offerPackedZip(const QString &zipPath);
    void removePackedZip(const QString &canonical);
    QCoro::Task<> streamFile(QString path, std::int64_t chunkSize, QString requestId, QString target,
                             std::shared_ptr<RpcStreamController> controller);

    QString _deviceId;
    std::optional<SharedFolders> _folders;
    QSet<QString> _exactReads; // canonical
    QSet<QString> _packedZips; // canonical
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
