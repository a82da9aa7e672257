// Block upload: each hour cache file becomes one gzipped (and, with a key,
// encrypted) block on the back end with its ".sha256" companion and an entry
// in this device's block index.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_file_upload_cache.h"
#include "zorvkeep/zorvkeep_block_indexes_service.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QFile>
#include <QUuid>

namespace zorvkeep {

namespace {
// The compressed and the encrypted temporary each get a name of their own, independent of the hour
// file's name.
QString newUploadName() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The path is empty when the step that names it was not reached, or when the block is not
// encrypted.
void removeUploadTemporary(const QString &path) {
    if (!path.isEmpty())
        QFile::remove(path);
}

// The text of a name without ".txt" and the position of its fourth "-".
std::optional<std::pair<QString, qsizetype>> splitHourFileName(const QString &name) {
    // For "2024-03-05-14-ab-cd.txt" the stem is "2024-03-05-14-ab-cd" and the fourth dash is at
    // 13. Dashes after it belong to the id and are not counted.
    const QString stem = name.endsWith(QStringLiteral(".txt")) ? name.chopped(4) : name;
    // Starting at -1 makes the first search begin at position 0.
    qsizetype dash = -1;
    for (int i = 0; i < 4; ++i) {
        dash = stem.indexOf(u'-', dash + 1);
        if (dash < 0)
            return std::nullopt;
    }
    return std::pair{stem, dash};
}
} // namespace

// Reads year, month, day and hour from the part before the fourth dash. A name that does not fit
// gives nullopt, as does a date for which Moment::local throws.
std::optional<zorv::Moment> ZorvkeepBlockDataServiceImpl::_parseDateTimeFromFileName(const QString &name) {
    const auto split = splitHourFileName(name);
    if (!split)
        return std::nullopt;
    const QStringList parts = split->first.left(split->second).split(u'-');
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        // Checked digit by digit because toInt alone would also accept a sign, as in "+5". An
        // empty part fails here too.
        bool ok = !parts[i].isEmpty();
        for (QChar c : parts[i])
            ok = ok && c >= u'0' && c <= u'9';
        // toInt clears `ok` when the digits do not fit an int, so an overflowing number is refused
        // and not read as 0.
        v[i] = ok ? parts[i].toInt(&ok) : 0;
        if (!ok)
            return std::nullopt;
    }
    try {
        return zorv::Moment::local(v[0], v[1], v[2], v[3]);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Returns what follows the fourth dash, further dashes included: "ab-cd" for
// "2024-03-05-14-ab-cd.txt". "2024-03-05-14-.txt" has nothing there and gives nullopt, which keeps
// a block from being named just ".gz".
std::optional<QString> ZorvkeepBlockDataServiceImpl::_extractUuidFromFileName(const QString &name) {
    const auto split = splitHourFileName(name);
    if (!split || split->second + 1 >= split->first.size())
        return std::nullopt;
    return split->first.mid(split->second + 1);
}

// Works through the files in turn and stops at the first failure, which goes to the caller. Files
// done before it have left the cache; the failed one and those after it remain for another call.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::uploadBlockData(bool onlyPastHours) {
    auto &cache = blockFileUploadCache();
    const QStringList files = co_await cache.getUploadFiles(onlyPastHours);
    if (files.isEmpty())
        co_return;
    // A private space without its keys keeps its hour files rather than
    // sending them in the clear.
    _config.requireUploadAllowed();
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(QStringLiteral("storage is null"));
    auto indexes = ZorvkeepBlockIndexesService::getInstance(_config);
    for (const QString &file : files) {
        // The error is carried out of the inner block so that the append lock is released before
        // logging and rethrowing.
        std::exception_ptr failure;
        {
            // Held from compression to removal: lines appended meanwhile wait
            // and then go to a new hour file instead of being dropped with this one.
            auto guard = co_await _appendLock.lock();
            try {
                co_await _uploadSingleBlockFile(file, storage, indexes);
                // Runs after the upload has returned without an error; a failed upload skips it
                // and the hour file keeps its lines.
                co_await cache.removeFile(file);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            _config.logger().error(QStringLiteral("上传block文件失败: ") + file + QStringLiteral(", 错误: ") +
                                       errorText(failure),
                                   zorv::describeException(failure));
            std::rethrow_exception(failure);
        }
    }
}

// Turns one hour file into a block at the hour's remote folder plus the id from the file name. As
// the id is not made anew, a retry after a failure aims at the same remote path and the same index
// key.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::_uploadSingleBlockFile(QString localPath,
                                                                   std::shared_ptr<ZorvkeepStorageClientService> storage,
                                                                   std::shared_ptr<ZorvkeepBlockIndexesService> indexes) {
    // A file that has vanished since it was listed is nothing to upload, not an error.
    if (!FileUtils::exist(localPath))
        co_return;
    const QString name = FileUtils::getFileName(localPath);
    const auto dateTime = _parseDateTimeFromFileName(name);
    if (!dateTime)
        throw ZorvkeepError(QStringLiteral("无法从文件名解析日期时间: ") + name);
    const QString hourFolder = _config.getRemoteBlockHourDir(*dateTime);
    const auto uuid = _extractUuidFromFileName(name);
    if (!uuid)
        throw ZorvkeepError(QStringLiteral("无法从文件名提取uuid: ") + name);
    const QString blockPath = hourFolder + u'/' + *uuid + QStringLiteral(".gz");

    QString gzipPath;
    QString encryptedPath;
    std::exception_ptr failure;
    try {
        gzipPath = _getLocalTempGzipPath(newUploadName());
        co_await GZipUtil::compressFile(localPath, gzipPath);
        QString toSend = gzipPath;
        if (isEncrypted()) {
            encryptedPath = _getLocalTempEncryptedPath(newUploadName());
            const auto crypt = _config.cryptUtil();
            co_await crypt->encryptFile(gzipPath, encryptedPath);
            toSend = encryptedPath;
        }
        // Covers the bytes as they are sent, encrypted or not, so it matches what the back end
        // holds.
        const QString checksum = co_await Sha256Util::sha256File(toSend);
        // The block goes first, then its companion, then the index naming both.
        co_await storage->uploadFile(blockPath, toSend);
        co_await storage->writeFile(blockPath + QStringLiteral(".sha256"), checksum.toUtf8());
        // addIndex changes the index in memory; the next two calls carry that change to the local
        // file and then to the back end.
        co_await indexes->addIndex(blockPath, checksum);
        co_await indexes->writeIndexes();
        co_await indexes->uploadIndexes();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleanup comes before the rethrow, so a failed upload leaves no temporaries behind. The
    // rethrow is what stops uploadBlockData from removing the hour file.
    removeUploadTemporary(gzipPath);
    removeUploadTemporary(encryptedPath);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorvkeep
