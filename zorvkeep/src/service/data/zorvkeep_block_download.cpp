// Block download and reload: every device's index is read, each block whose
// checksum differs from the one applied last is fetched, verified, decrypted
// and unpacked through files, and its lines go to the receivers in batches.
#include "zorvkeep/file_line_reader_util.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/index_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvline_shared/log_util.h"

#include <QFile>
#include <QStringDecoder>
#include <QUuid>

#include <filesystem>

namespace zorvkeep {

namespace {
const QString kBlockDataTag = QStringLiteral("BlockDataService");
// An index holds one short line per block; this is far beyond any real one.
constexpr qint64 kMaxIndexBytes = 64 * 1024 * 1024;
// A block inflates to its rows; past this it is taken for a stream made to fill the disk.
constexpr qint64 kMaxInflatedBlockBytes = qint64(2) << 30;

// Stateless makes a sequence cut off at the end an error instead of input to be continued.
// ConvertInitialBom keeps a leading byte order mark as a character, so it is not silently dropped
// before a checksum comparison.
QString decodeUtf8Strict(const QByteArray &bytes, const QString &what) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a lazy object that does its work when converted to QString. Declared as
    // auto, the text would not yet be decoded when hasError() is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ZorvkeepError(what + QStringLiteral(" 不是有效的 UTF-8 文本"));
    return text;
}

// Indexes are named after device ids (a space's uuid); other files that tools and systems
// leave in a shared folder (".DS_Store", "Thumbs.db", "desktop.ini") are none.
bool canBeDeviceIndexName(const QString &name) {
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        // The ranges are spelled out because QChar::isLetter() would also accept letters outside
        // ASCII. The dot is not in the set, so names with an extension are refused.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'-' || c == u'_';
        if (!plain)
            return false;
    }
    return true;
}

// A failed removal is logged and not thrown, so it neither hides the error downloadData() is about
// to rethrow nor fails a block already applied. A missing file is normal: unencrypted blocks have
// no ".dec".
void removeDownloadTemporary(const QString &path) {
    QFile file(path);
    if (file.exists() && !file.remove())
        zorv::LogUtil::print(QStringLiteral("删除文件失败: ") + path + QStringLiteral(", 错误: ") + file.errorString());
}

void replaceFile(const QString &from, const QString &to) {
    std::error_code error;
    // std::filesystem::rename replaces an existing target, while QFile::rename refuses to, and
    // localFile may still be there from an earlier download.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    if (error)
        throw FileSystemError(QStringLiteral("无法替换文件: ") + QString::fromStdString(error.message()), to);
}

// Keeps one entry per path: a block listed in the indexes of two devices that fails twice appears
// once, with the latest error.
void recordFailure(QList<SyncDownloadFailure> &failures, const QString &path, std::exception_ptr error) {
    SyncDownloadFailure failure{path, error, errorText(error)};
    for (auto &known : failures) {
        if (known.path == path) {
            known = failure;
            return;
        }
    }
    failures << failure;
}

// Used when a block that failed through one index succeeds through a later one in the same run.
void forgetFailure(QList<SyncDownloadFailure> &failures, const QString &path) {
    failures.removeIf([&](const SyncDownloadFailure &f) { return f.path == path; });
}
} // namespace

// Fetches into a file of its own and puts it in place only when its bytes
// match; a failed or mismatching download leaves no copy behind, so neither a
// later download nor a merge can take a stale or damaged copy for the block.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::downloadVerified(std::shared_ptr<ZorvkeepStorageClientService> storage,
                                                             QString path, QString localFile, QString checksum) {
    // The random part of the name keeps two downloads of one block from writing into the same
    // file. It lies beside localFile, so the rename stays within one folder.
    const QString part = localFile + u'.' + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
    std::exception_ptr failure;
    try {
        co_await storage->downloadFile(path, part);
        const QString actual = co_await Sha256Util::sha256File(part);
        // The checksum covers the bytes as stored remotely, so it is compared before any
        // decryption or unpacking.
        if (actual != checksum)
            throw ZorvkeepError(QStringLiteral("remote sha256 is error"));
        replaceFile(part, localFile);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QFile::remove(part);
        // This also drops a copy left by an earlier download, which would no longer match the
        // wanted checksum.
        QFile::remove(localFile);
        std::rethrow_exception(failure);
    }
}

// Gives the local path of a block whose bytes match the checksum, or nullopt after logging a
// standard exception. The caller has to handle the empty result, since such a failure is not
// thrown.
QCoro::Task<std::optional<QString>> ZorvkeepBlockDataServiceImpl::_downloadFileForMerge(
    QString path, QString checksum, std::shared_ptr<ZorvkeepStorageClientService> client) {
    try {
        const QString local = localBlockCopy(path);
        if (FileUtils::exist(local)) {
            // A copy on disk is hashed again before reuse, because it may belong to an earlier
            // state of the same path; on a mismatch it is downloaded anew.
            const QString held = co_await Sha256Util::sha256File(local);
            if (held == checksum)
                co_return local;
        }
        co_await downloadVerified(client, path, local, checksum);
        co_return local;
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("下载文件失败: ") + path + QStringLiteral(", 错误: ") + errorText(e),
                               zorv::describeException(e));
    }
    co_return std::nullopt;
}

QCoro::Task<> ZorvkeepBlockDataServiceImpl::downloadAllData(ZorvkeepDataReceivers receivers) {
    co_await runDownload(std::move(receivers), false);
}

// Hands the listed blocks to the receivers again even when their checksum is already recorded;
// verification and recording work as in a normal download.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::reloadAllData(ZorvkeepDataReceivers receivers) {
    co_await runDownload(std::move(receivers), true);
}

// Walks the device indexes one after another and collects failures instead of stopping at the
// first. Errors before the loop, such as missing storage or a refused read, end the run at once.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::runDownload(ZorvkeepDataReceivers receivers, bool reload) {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(QStringLiteral("storage is null"));
    // A private space without its key id would read the public tree.
    _config.requireReadAllowed();
    QList<SyncDownloadFailure> failures;
    int total = 0;
    const auto entries = co_await listFilesOrNone(*storage, _config.getRemoteBlockIndexDir());
    zorv::LogUtil::print((reload ? QStringLiteral("待下载设备列表:") : QStringLiteral("待下载文件列表:")) +
                         QString::number(entries.size()));
    int number = 0;
    for (const auto &entry : entries) {
        if (reload)
            zorv::LogUtil::print(QStringLiteral("下载设备数据:") + QString::number(++number));
        if (entry.folder() || !entry.hasPath())
            continue;
        const QString indexPath = *entry.path;
        const QString indexName = FileUtils::getFileName(indexPath);
        if (!canBeDeviceIndexName(indexName)) {
            // The names already reported are kept in a member, so a foreign file is logged once
            // per service object and not on each run.
            if (!_skippedIndexNames.contains(indexName)) {
                _skippedIndexNames << indexName;
                zorv::LogUtil::print(QStringLiteral("跳过不是设备索引的文件: ") + indexPath);
            }
            continue;
        }
        // Stays empty when readFile() returns nothing, which separates a vanished index from one
        // that could not be read.
        std::optional<OrderedStringMap> index;
        try {
            const auto bytes = co_await storage->readFile(indexPath);
            if (bytes) {
                const QByteArray text = GZipUtil::decompressBytes(*bytes, kMaxIndexBytes);
                index = IndexUtil::readIndexMap(decodeUtf8Strict(text, indexPath));
            }
        } catch (...) {
            // One unreadable index is one failed entry: the other devices' blocks still come.
            const auto error = std::current_exception();
            // The index itself counts as one item so the sums agree: one index with 3 good blocks
            // and one unreadable index give total 4, failed 1, succeeded 3.
            ++total;
            recordFailure(failures, indexPath, error);
            _config.logger().error(QStringLiteral("读取索引文件失败: ") + indexPath + QStringLiteral(", 错误: ") +
                                       errorText(error),
                                   zorv::describeException(error), std::nullopt, kBlockDataTag);
            continue;
        }
        if (!index)
            continue; // vanished since the listing
        if (reload)
            zorv::LogUtil::print(QStringLiteral("待下载文件列表:") + QString::number(index->size()));
        total += co_await _downloadIndexEntries(*index, receivers, failures, reload);
    }
    // Comes after the loop, so the blocks that did arrive are already delivered and recorded when
    // the exception reports the rest.
    _throwIfDownloadPartiallyFailed(total, failures);
}

void ZorvkeepBlockDataServiceImpl::_throwIfDownloadPartiallyFailed(int total, const QList<SyncDownloadFailure> &failures) {
    if (!failures.isEmpty())
        throw SyncPartialException(total, failures);
}

// Downloads the blocks of one index in sequence and returns the number of its entries, including
// those skipped as already applied. The failures reference points into the frame of runDownload(),
// which awaits this call.
QCoro::Task<int> ZorvkeepBlockDataServiceImpl::_downloadIndexEntries(OrderedStringMap index,
                                                                     ZorvkeepDataReceivers receivers,
                                                                     QList<SyncDownloadFailure> &failures, bool reload) {
    // Blocks that failed last time go first.
    QList<QPair<QString, QString>> ordered;
    QList<QPair<QString, QString>> rest;
    // _retryMap lasts between runs of the same service object. An index with A, B, C, D of which C
    // and D failed earlier is processed as C, D, A, B.
    for (const auto &entry : index.entries())
        (_retryMap.contains(entry.first) ? ordered : rest) << entry;
    ordered += rest;
    for (const auto &[path, checksum] : ordered) {
        if (reload)
            zorv::LogUtil::print(QStringLiteral("下载设备文件:") + path);
        // A path outside the data folder is logged and passed over; it is not put in the failure
        // or retry lists, so it cannot make the run throw.
        if (!isUnderDataRoot(path)) {
            _config.logger().error(QStringLiteral("跳过数据目录之外的数据块: ") + path, std::nullopt, std::nullopt,
                                   kBlockDataTag);
            continue;
        }
        std::exception_ptr failure;
        try {
            co_await downloadData(path, checksum, receivers, reload);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            _retryMap.remove(path);
            forgetFailure(failures, path);
            continue;
        }
        // The entry stays until a download of this path succeeds, which puts the block at the
        // front of its index next time.
        _retryMap.insert(path, checksum);
        recordFailure(failures, path, failure);
        _config.logger().error((reload ? QStringLiteral("重新下载数据块失败: ") : QStringLiteral("下载数据块失败: ")) + path,
                               zorv::describeException(failure), std::nullopt, kBlockDataTag);
    }
    co_return int(index.size());
}

// Receivers get the same batch one after another, each awaited before the next. The batch is
// cleared after the last one; if a receiver throws, the rest of the block is abandoned.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::deliver(const ZorvkeepDataReceivers &receivers,
                                                    QList<ZorvkeepDataLine> &batch) {
    for (const auto &receiver : receivers)
        co_await receiver->onReceive(batch);
    batch.clear();
}

// Collects lines and passes them on at kReceiveBatchSize. For a size of N, a block of 2N + 1 lines
// causes two deliveries here, and downloadData() delivers the last line. Lines from a block carry
// no time.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::takeDownloadedLine(QString line, const ZorvkeepDataReceivers &receivers,
                                                               QList<ZorvkeepDataLine> &batch) {
    batch.append(ZorvkeepDataLine{std::nullopt, std::move(line)});
    if (batch.size() >= kReceiveBatchSize)
        co_await deliver(receivers, batch);
}

// Applies one block: compares checksums, fetches, decrypts if needed, unpacks, delivers the lines
// and finally records the checksum. An exception at any stage leaves the record as it was, so the
// block counts as not applied.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::downloadData(QString path, QString checksum,
                                                         ZorvkeepDataReceivers receivers, bool reload) {
    const auto recorded = co_await readLocalSha256(path);
    const QString applied = recorded.value_or(QString());
    // Ends before any request to the storage, so an unchanged block costs no more than a lookup of
    // the local record.
    if (!reload && checksum == applied)
        co_return;
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(QStringLiteral("storage is null"));
    const QString companionPath = path + QStringLiteral(".sha256");
    const auto companion = co_await storage->readFile(companionPath);
    if (!companion)
        throw ZorvkeepError(QStringLiteral("remote sha256 is null: ") + companionPath);
    // Compared exactly: a companion with a line end does not match.
    const QString remote = decodeUtf8Strict(*companion, companionPath);
    // Index and companion file must name the same checksum; if one was updated without the other,
    // the block fails here before it is fetched.
    if (remote != checksum)
        throw ZorvkeepError(QStringLiteral("remote sha256 is error"));
    if (!reload && remote == applied)
        co_return;
    const QString local = localBlockCopy(path);
    // The verified copy is kept after this method ends, and _downloadFileForMerge() can reuse it.
    co_await downloadVerified(storage, path, local, remote);

    const QString decrypted = local + QStringLiteral(".dec");
    const QString text = local + QStringLiteral(".txt");
    std::exception_ptr failure;
    try {
        QString source = local;
        if (isEncrypted()) {
            const auto crypt = _config.cryptUtil();
            co_await crypt->decryptFile(local, decrypted);
            source = decrypted;
        }
        co_await GZipUtil::decompressFile(source, text, kMaxInflatedBlockBytes);
        QList<ZorvkeepDataLine> batch;
        batch.reserve(kReceiveBatchSize);
        // The handler refers to receivers and batch in this coroutine's frame, so the reading must
        // be awaited before either goes out of scope.
        FileLineReaderUtil::SimpleLineHandler handler = [this, &receivers, &batch](QString line) {
            return takeDownloadedLine(std::move(line), receivers, batch);
        };
        co_await FileLineReaderUtil::readLinesSimple(text, handler);
        // Delivers the remainder that did not fill a batch. When the line count is an exact
        // multiple of the batch size, nothing is left and no empty batch is sent.
        if (!batch.isEmpty())
            co_await deliver(receivers, batch);
        // Marks the end of one block, not of the whole run, and is also sent for a block without
        // lines.
        for (const auto &receiver : receivers)
            co_await receiver->onReceiveEnd();
        // Recorded last, once all receivers have taken the block. If one fails midway, the next
        // run delivers the block from its first line, so receivers can see lines a second time.
        co_await writeLocalSha256(path, remote);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and on failure alike, so unpacked text does not pile up on the disk; the
    // held error is rethrown afterwards.
    removeDownloadTemporary(decrypted);
    removeDownloadTemporary(text);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorvkeep
