// Day and year merges: the hour blocks of each past day become one day block,
// the day blocks of each past year one year block; the members leave this
// device's index and the back end.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_indexes_service.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace zorvkeep {

namespace {
// Gives a fresh random name, so the temporary files and merged blocks of different groups never
// share a path. Without the braces it can stand in a path as it is.
QString newMergeName() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// An empty path means that no temporary was named yet. A file that is already gone is no error,
// which lets _mergeFiles call this twice for one path: after each member and again at the end.
void removeMergeTemporary(const QString &path) {
    if (!path.isEmpty())
        QFile::remove(path);
}

// Pads month and day to two digits, as _isDateFormat demands: 5 March 2024 gives "2024-03-05". An
// unpadded folder would not be recognised by a later year merge.
QString dateFolderText(const QDate &date) {
    return QString::number(date.year()) + u'-' + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + u'-' +
           QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

// A date text that passed the format check, as the calendar reads it: a day
// past the month's end runs on into the next month.
QDate mergeDateOf(const QString &text) {
    // The parts are read without a check, so the text must have passed _isDateFormat.
    const QStringList parts = text.split(u'-');
    // Counts on from the first of the month: "2023-02-31" is 1 February plus 30 days, which is 3
    // March 2023.
    return QDate(parts[0].toInt(), parts[1].toInt(), 1).addDays(parts[2].toInt() - 1);
}

// A date the calendar rejects and a local time that cannot be built both end as nullopt, so one
// odd path is passed over by the merge instead of stopping it.
std::optional<ZorvkeepBlockDataServiceImpl::_PathParseResult> parseOnDate(const QDate &date, int hour, bool hourly) {
    if (!date.isValid())
        return std::nullopt;
    try {
        return ZorvkeepBlockDataServiceImpl::_PathParseResult{
            zorv::Moment::local(date.year(), date.month(), date.day(), hour), hourly};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
} // namespace

// The pattern comes first: it guarantees three numeric parts, so the indexing below cannot run
// past the list. The day is checked against 31 whatever the month; mergeDateOf deals with the
// overhang.
bool ZorvkeepBlockDataServiceImpl::_isDateFormat(const QString &text) {
    static const QRegularExpression datePattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!datePattern.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(u'-');
    const int year = parts[0].toInt();
    const int month = parts[1].toInt();
    const int day = parts[2].toInt();
    return year >= 1900 && year <= 3100 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Takes "7" as well as "07". A segment such as "24" fails, and _parseDateTimeFromPath then reads
// the path as that of a day block.
bool ZorvkeepBlockDataServiceImpl::_isHourFormat(const QString &text) {
    static const QRegularExpression hourPattern(QStringLiteral("^\\d{1,2}$"));
    if (!hourPattern.match(text).hasMatch())
        return false;
    const int hour = text.toInt();
    return hour >= 0 && hour <= 23;
}

// The folders below "/data/" tell the kind of block: "/data/2024-03-05/14/x.gz" is an hour block
// at 14:00, "/data/2024-03-05/x.gz" a day block at hour 0. "/data/2024/x.gz" has no full date and
// gives nullopt, which keeps year blocks out of further merges.
std::optional<ZorvkeepBlockDataServiceImpl::_PathParseResult>
ZorvkeepBlockDataServiceImpl::_parseDateTimeFromPath(const QString &path) {
    const QString marker = QStringLiteral("/data/");
    // The last marker counts, because the remote root may itself contain a "/data/" folder.
    const qsizetype at = path.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QStringList segments = path.mid(at + marker.size()).split(u'/');
    if (segments.isEmpty() || !_isDateFormat(segments[0]))
        return std::nullopt;
    const QDate date = mergeDateOf(segments[0]);
    if (segments.size() >= 2 && _isHourFormat(segments[1]))
        return parseOnDate(date, segments[1].toInt(), true);
    return parseOnDate(date, 0, false);
}

// With no hour folder in it, this path is read back by _parseDateTimeFromPath as a day block and
// so becomes a candidate for the year merge.
QString ZorvkeepBlockDataServiceImpl::_buildDateFilePath(const QString &dateFolder, const QString &name) const {
    return remoteRoot() + QStringLiteral("/data/") + dateFolder + u'/' + name + QStringLiteral(".gz");
}

QString ZorvkeepBlockDataServiceImpl::_buildYearFilePath(int year, const QString &name) const {
    return remoteRoot() + QStringLiteral("/data/") + QString::number(year) + u'/' + name + QStringLiteral(".gz");
}

// Sorts the indexed blocks into day and year groups first and merges afterwards. The groups come
// from one snapshot of the index, so a day block made in this run joins its year block in a later
// run at the earliest.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::mergeBlockData() {
    auto indexes = ZorvkeepBlockIndexesService::getInstance(_config);
    co_await indexes->readIndexes();
    const OrderedStringMap entries = co_await indexes->getIndexes();
    if (entries.isEmpty())
        co_return;
    // A merged block is uploaded like any other: never in the clear for a private space.
    _config.requireUploadAllowed();
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        throw ZorvkeepError(kNoStorageMessage);
    // The clock is read once and in local time, like the dates parsed from the paths, so both
    // limits below rest on the same day.
    const zorv::Moment current = now().toLocal();
    const QDate today(current.year(), current.month(), current.day());
    const int thisYear = today.year();

    // The lists keep the order in which the groups were first seen; a QHash has no dependable
    // order of its own.
    QStringList dayOrder;
    QHash<QString, QList<QPair<QString, QString>>> dayGroups;
    QList<int> yearOrder;
    QHash<int, QList<QPair<QString, QString>>> yearGroups;
    for (const auto &entry : entries.entries()) {
        const auto parsed = _parseDateTimeFromPath(entry.first);
        if (!parsed)
            continue;
        const QDate day(parsed->dateTime.year(), parsed->dateTime.month(), parsed->dateTime.day());
        // Today's hours and this year's days stay as they are, since more blocks may still arrive.
        // On 2024-03-05 the hour block 2024-03-04/23 is grouped and 2024-03-05/00 waits; the day
        // block 2023-12-31 goes to the year 2023 and 2024-01-01 waits.
        if (parsed->isHourly && day < today) {
            const QString folder = dateFolderText(day);
            if (!dayGroups.contains(folder))
                dayOrder << folder;
            dayGroups[folder] << entry;
        } else if (!parsed->isHourly && day.year() < thisYear) {
            if (!yearGroups.contains(day.year()))
                yearOrder << day.year();
            yearGroups[day.year()] << entry;
        }
    }
    // A group that fails is logged inside _mergeFiles and not thrown on, so the groups after it
    // still get their turn.
    for (const QString &folder : dayOrder)
        co_await _mergeDayFiles(folder, dayGroups.value(folder), storage, indexes);
    for (int year : yearOrder)
        co_await _mergeYearFiles(year, yearGroups.value(year), storage, indexes);
}

QCoro::Task<> ZorvkeepBlockDataServiceImpl::_mergeDayFiles(QString dateFolder, QList<QPair<QString, QString>> entries,
                                                           std::shared_ptr<ZorvkeepStorageClientService> storage,
                                                           std::shared_ptr<ZorvkeepBlockIndexesService> indexes) {
    // One name serves both the remote block and the local temporaries of this merge.
    const QString name = newMergeName();
    co_await _mergeFiles(name, _buildDateFilePath(dateFolder, name), std::move(entries), std::move(storage),
                         std::move(indexes), QStringLiteral("按天合并文件失败: ") + dateFolder);
}

QCoro::Task<> ZorvkeepBlockDataServiceImpl::_mergeYearFiles(int year, QList<QPair<QString, QString>> entries,
                                                            std::shared_ptr<ZorvkeepStorageClientService> storage,
                                                            std::shared_ptr<ZorvkeepBlockIndexesService> indexes) {
    const QString name = newMergeName();
    co_await _mergeFiles(name, _buildYearFilePath(year, name), std::move(entries), std::move(storage),
                         std::move(indexes), QStringLiteral("按年合并文件失败: ") + QString::number(year));
}

// Joins the texts of the members into one block, uploads it, swaps the index entries and then
// deletes the members. An exception ends the work on this group, but the temporaries are still
// removed and the error goes to the log, not to the caller.
QCoro::Task<> ZorvkeepBlockDataServiceImpl::_mergeFiles(QString name, QString target,
                                                        QList<QPair<QString, QString>> entries,
                                                        std::shared_ptr<ZorvkeepStorageClientService> storage,
                                                        std::shared_ptr<ZorvkeepBlockIndexesService> indexes,
                                                        QString failureText) {
    const bool encrypted = isEncrypted();
    QString mergedText;
    QString gzipFile;
    QString encFile;
    QStringList temporaries;
    std::exception_ptr failure;
    try {
        mergedText = _getLocalTempTextPath(name);
        gzipFile = _getLocalTempGzipPath(name);
        if (encrypted)
            encFile = _getLocalTempEncryptedPath(name);
        const auto crypt = encrypted ? _config.cryptUtil() : nullptr;
        bool merged = false;
        QStringList mergedPaths;
        for (const auto &[path, checksum] : entries) {
            const auto local = co_await _downloadFileForMerge(path, checksum, storage);
            if (!local)
                continue; // left out: it stays indexed and joins the next merge
            QString decrypted;
            QString text;
            try {
                QString source = *local;
                if (encrypted) {
                    decrypted = _getLocalTempDecryptedPath(newMergeName());
                    // Noted before the file is written, so the cleanup at the end knows it even
                    // when decryption fails halfway.
                    temporaries << decrypted;
                    co_await crypt->decryptFile(source, decrypted);
                    source = decrypted;
                }
                text = _getLocalTempTextPath(newMergeName());
                temporaries << text;
                co_await GZipUtil::decompressFile(source, text);
                // An empty member adds neither text nor a separator but still counts as merged. If
                // no member has text, `merged` stays false and nothing is uploaded, unindexed or
                // deleted.
                if (QFileInfo(text).size() > 0) {
                    // The file does not exist before the first text, so no newline leads it: "a"
                    // and "b" become "a\nb". The separator keeps the last line of one member from
                    // running into the first line of the next.
                    if (QFileInfo::exists(mergedText))
                        FileUtils::appendString(mergedText, QStringLiteral("\n"));
                    FileUtils::appendFile(mergedText, text);
                    merged = true;
                }
                mergedPaths << path;
            } catch (...) {
                // Removing the files after each member keeps at most one member's unpacked copies
                // on disk. The rethrow gives up the whole group before anything was uploaded, so
                // its members stay indexed.
                removeMergeTemporary(decrypted);
                removeMergeTemporary(text);
                throw;
            }
            removeMergeTemporary(decrypted);
            removeMergeTemporary(text);
        }
        if (merged) {
            co_await GZipUtil::compressFile(mergedText, gzipFile);
            QString toSend = gzipFile;
            if (encrypted) {
                co_await crypt->encryptFile(gzipFile, encFile);
                toSend = encFile;
            }
            // Taken over the bytes that are sent, after any encryption, so the block can be
            // checked without decrypting it.
            const QString checksum = co_await Sha256Util::sha256File(toSend);
            co_await storage->uploadFile(target, toSend);
            co_await storage->writeFile(target + QStringLiteral(".sha256"), checksum.toUtf8());
            // The index changes after the block and its companion are stored. A failure before
            // this point leaves the old entries and the old blocks in place.
            for (const QString &path : mergedPaths)
                co_await indexes->removeIndex(path);
            co_await indexes->addIndex(target, checksum);
            co_await indexes->writeIndexes();
            co_await indexes->uploadIndexes();
            // Members are deleted last, once the uploaded index no longer names them; deleting
            // earlier could leave an index pointing to missing blocks.
            for (const QString &path : mergedPaths) {
                // Caught for each member, so one failed deletion neither stops the others nor
                // undoes the finished merge.
                try {
                    co_await storage->deleteFile(path);
                    co_await storage->deleteFile(path + QStringLiteral(".sha256"));
                } catch (const std::exception &e) {
                    _config.logger().error(QStringLiteral("删除文件失败: ") + path + QStringLiteral(", 错误: ") +
                                               errorText(e),
                                           zorv::describeException(e));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after success and failure alike; paths that were never set are empty and are
    // ignored.
    removeMergeTemporary(mergedText);
    removeMergeTemporary(gzipFile);
    removeMergeTemporary(encFile);
    for (const QString &temporary : temporaries)
        removeMergeTemporary(temporary);
    if (failure)
        _config.logger().error(failureText + QStringLiteral(", 错误: ") + errorText(failure),
                               zorv::describeException(failure));
}

} // namespace zorvkeep
