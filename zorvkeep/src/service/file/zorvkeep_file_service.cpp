/*
 * Moves asset files between this device and the back end, where each lies beside a ".sha256"
 * companion with the checksum of its stored bytes. An upload encrypts the file if the space has
 * its keys, compares checksums with the remote companion and sends the file when they differ. A
 * download first tries the local copy, which counts as good if it matches its own local companion,
 * and otherwise fetches and verifies the remote file. For an encrypted asset the remote companion
 * covers the encrypted bytes and the local one the decrypted file, so the two must not be
 * exchanged.
 */
#include "zorvkeep/zorvkeep_file_service.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorvkeep {

namespace {
// uploadFile appends this to the remote name of an encrypted asset and downloadFile strips it
// again, so both must use the same suffix.
const QString kEncSuffix = QStringLiteral(".enc");
const QString kCompanionSuffix = QStringLiteral(".sha256");

void makeFolder(const QString &folder) {
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("无法创建文件夹"), folder);
}

void removeAssetTemporary(const QString &path) {
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

QString readCompanionText(const QString &path) { return QString::fromUtf8(FileUtils::readAll(path)); }
} // namespace

ZorvkeepFileServiceImpl::ZorvkeepFileServiceImpl(ZorvkeepConfig config) : _config(std::move(config)) {}

// An asset's name becomes a local file name: "", "." and ".." would name the
// folder itself or its parent.
QString ZorvkeepFileServiceImpl::assetName(const QString &path) const {
    const QString name = FileUtils::getFileName(path);
    if (name.isEmpty() || name == u"." || name == u"..") {
        const QString message = QStringLiteral("文件名不安全, 已跳过: '") + path + u'\'';
        _config.logger().error(message);
        throw ArgumentError(message);
    }
    return name;
}

// The storage client is fetched just to fail early when none is set up; the path itself comes from
// the config and the bare file name.
QString ZorvkeepFileServiceImpl::getAssetsPath(const QString &name) {
    if (!ZorvkeepStorageClientService::getInstance(_config))
        throw ZorvkeepError(kNoStorageMessage);
    return _config.getRemoteAssetPath() + u'/' + FileUtils::getFileName(name);
}

// Returns the remote path actually used: "photo.png" ends in "photo.png.enc" when it was
// encrypted. Callers need this value to download the asset again.
QCoro::Task<QString> ZorvkeepFileServiceImpl::uploadFile(QString localPath) {
    if (!FileUtils::exist(localPath))
        throw ZorvkeepError(QStringLiteral("本地文件不存在: ") + localPath);
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(kNoStorageMessage);
    const QString name = assetName(localPath);
    // A private space without its keys would put the file in the clear.
    _config.requireUploadAllowed();
    QString remotePath = _config.getRemoteAssetPath() + u'/' + name;
    QString temporary;
    std::exception_ptr failure;
    try {
        QString source = localPath;
        if (_config.isSecret() && _config.secretKey() && _config.secret()) {
            const QString folder = _config.getLocalSecretAssetPath();
            makeFolder(folder);
            temporary = folder + u'/' + name + kEncSuffix;
            const auto crypt = _config.cryptUtil();
            co_await crypt->encryptFile(localPath, temporary);
            remotePath += kEncSuffix;
            source = temporary;
        }
        // Taken over the encrypted bytes if there are any. An unchanged private file is therefore
        // skipped below only if encryptFile yields the same bytes for the same input.
        const QString checksum = co_await Sha256Util::sha256File(source);
        std::optional<QString> stored;
        try {
            const auto bytes = co_await storage->readFile(remotePath + kCompanionSuffix);
            if (bytes)
                stored = QString::fromUtf8(*bytes).trimmed();
        } catch (const std::exception &) {
            stored.reset(); // an unreadable companion counts as none
        }
        // An empty `stored` is unequal to every checksum, so an asset without a readable companion
        // is sent.
        if (stored != checksum) {
            // The file goes before its companion. If the second step fails, the old companion
            // still differs and the next call sends the file again; the other order could mark a
            // file as stored that never arrived.
            co_await storage->uploadFile(remotePath, source);
            co_await storage->writeFile(remotePath + kCompanionSuffix, checksum.toUtf8());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    removeAssetTemporary(temporary);
    if (failure)
        std::rethrow_exception(failure);
    co_return remotePath;
}

// Returns the local path, fetching the asset only when the held copy is missing or does not match
// its companion.
QCoro::Task<QString> ZorvkeepFileServiceImpl::downloadFile(QString remotePath) {
    QString name = FileUtils::getFileName(remotePath);
    // The suffix goes before the name check, because stripping can lay bare a forbidden name:
    // "..enc" turns into ".".
    if (name.endsWith(kEncSuffix))
        name.chop(kEncSuffix.size());
    name = assetName(name);
    const QString localPath = _config.getLocalFileSavePath(name);
    FileUtils::createParentDir(localPath);
    const QString companion = localPath + kCompanionSuffix;
    // Both files are needed, and the content is hashed anew each time, so a local copy that was
    // changed or cut short is fetched again.
    if (FileUtils::exist(companion) && FileUtils::exist(localPath)) {
        const QString held = co_await Sha256Util::sha256File(localPath);
        if (readCompanionText(companion) == held)
            co_return localPath;
    }
    co_await _downloadFile(remotePath, localPath, companion);
    co_return localPath;
}

// Fetches the companion first, then the file, and compares the two. On a mismatch both local files
// are deleted and an error is thrown.
QCoro::Task<> ZorvkeepFileServiceImpl::_downloadFile(QString remotePath, QString localPath, QString localCompanion) {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(kNoStorageMessage);
    makeFolder(_config.getLocalAssetPath());
    co_await storage->downloadFile(remotePath + kCompanionSuffix, localCompanion);
    const QString expected = readCompanionText(localCompanion);
    QString downloaded;
    if (_config.isSecret() && _config.secretKey()) {
        // The encrypted bytes go to a file of their own, so localPath is not written until the
        // checksum has matched.
        downloaded = localPath + kEncSuffix;
        co_await storage->downloadFile(remotePath, downloaded);
        const QString actual = co_await Sha256Util::sha256File(downloaded);
        if (actual == expected) {
            const auto crypt = _config.cryptUtil();
            co_await crypt->decryptFile(downloaded, localPath);
            FileUtils::deleteFile(downloaded);
            // The fetched companion describes the encrypted bytes, while downloadFile hashes the
            // decrypted file. Without this rewrite the held copy would never match and each call
            // would download it again.
            const QString plain = co_await Sha256Util::sha256File(localPath);
            FileUtils::writeAll(localCompanion, plain.toUtf8());
            co_return;
        }
    } else {
        downloaded = localPath;
        co_await storage->downloadFile(remotePath, downloaded);
        const QString actual = co_await Sha256Util::sha256File(downloaded);
        // Here the remote companion already describes localPath and can stay as it is.
        if (actual == expected)
            co_return;
    }
    // The size must be read before the file is deleted, as the error message reports it.
    const qint64 size = QFileInfo(downloaded).size();
    FileUtils::deleteFile(downloaded);
    FileUtils::deleteFile(localCompanion);
    throw ZorvkeepError(QStringLiteral("文件校验失败,本地文件长度： ") + QString::number(size));
}

} // namespace zorvkeep
