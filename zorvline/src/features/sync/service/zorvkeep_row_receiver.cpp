#include "features/sync/service/zorvkeep_row_receiver.h"

#include "core/space/space_util.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_scan_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace zorv {
namespace {

std::optional<QString> backupRowText(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    return it->get<QString>();
}

// How much of a bad line goes into its log line.
constexpr qsizetype kLoggedLineChars = 200;

// A line as read: its kind and rows, or why it was skipped. Reading has no effects, so lines
// can be read on the pool while an earlier batch is merged and stored, and taken only after it.
struct ReadLine {
    std::optional<QString> kind;
    QList<Json> rows;
    std::optional<std::string> backupContent; // content that is neither a row nor a list of rows
    std::optional<QString> error;             // the log line of a line that cannot be read
};

// The rows of a backup row's content, read from the line's own text: one row, a list of
// rows, or none. Content that does not read as either is left to the backup row.
void readContentRows(std::string content, ReadLine &out) {
    if (content.empty())
        return;
    std::optional<Json> decoded = tryParseOutsideJson(content);
    if (decoded && decoded->is_object()) {
        out.rows.append(std::move(*decoded));
        return;
    }
    if (decoded && decoded->is_array() &&
        std::all_of(decoded->begin(), decoded->end(), [](const Json &e) { return e.is_object(); })) {
        out.rows.reserve(qsizetype(decoded->size()));
        for (Json &row : *decoded)
            out.rows.append(std::move(row));
        return;
    }
    if (decoded && !decoded->is_array())
        return; // a single value that is not a row
    out.backupContent = std::move(content);
}

ReadLine readLine(const zorvkeep::ZorvkeepDataLine &line) {
    ReadLine out;
    if (line.line.isEmpty())
        return out;
    std::string content; // kept in the line's encoding: it is read as JSON next
    try {
        Json decoded = parseOutsideJson(line.line);
        if (!decoded.is_object())
            throw std::invalid_argument("line is not a JSON object");
        out.kind = backupRowText(decoded, "type");
        const auto it = decoded.find("content");
        if (it != decoded.end() && !it->is_null()) {
            if (!it->is_string())
                throw std::invalid_argument("\"content\" is not a text");
            content = std::move(it->get_ref<std::string &>());
        }
    } catch (const std::exception &e) {
        out.kind.reset();
        out.error = QStringLiteral("跳过无法解析的备份数据行: ") + QString::fromUtf8(e.what()) +
                    QStringLiteral(", 数据: ") + line.line.left(kLoggedLineChars);
        return out;
    }
    if (out.kind)
        readContentRows(std::move(content), out);
    return out;
}

// Lines read from `from` on, until they hold more rows than a batch waits for.
struct ReadLines {
    std::vector<ReadLine> lines;
    qsizetype next = 0; // the first line not read
    bool onMainThread = false;
};

ReadLines readLines(const QList<zorvkeep::ZorvkeepDataLine> &lines, qsizetype from) {
    ReadLines out;
    out.onMainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    qsizetype rows = 0;
    qsizetype at = from;
    while (at < lines.size() && rows <= ZorvkeepRowReceiver::kDealThreshold) {
        out.lines.push_back(readLine(lines[at++]));
        rows += out.lines.back().rows.size() + 1;
    }
    out.next = at;
    return out;
}

QCoro::Task<ReadLines> readLinesOnPool(QList<zorvkeep::ZorvkeepDataLine> lines, qsizetype from) {
    std::function<ReadLines()> work = [lines = std::move(lines), from] { return readLines(lines, from); };
    ReadLines read = co_await onWorker(std::move(work));
    co_return read;
}

} // namespace

QCoro::Task<> ZorvkeepRowReceiver::onReceive(const QList<zorvkeep::ZorvkeepDataLine> &lines) {
    if (lines.isEmpty())
        co_return;
    // The lines are read on the pool, the next rows' worth while the main thread merges those
    // read before and the database stores them; they are taken in their order, as one by one.
    std::optional<QCoro::Task<ReadLines>> reading = readLinesOnPool(lines, 0);
    while (reading) {
        ReadLines read = co_await std::move(*reading);
        reading.reset();
        if (read.onMainThread)
            _linesReadOnMainThread += int(read.lines.size());
        if (read.next < lines.size())
            reading = readLinesOnPool(lines, read.next);
        std::exception_ptr failed;
        try {
            for (ReadLine &line : read.lines) {
                if (line.error) {
                    // One bad line must not fail its whole block on every run.
                    ++_skippedLines;
                    LogUtil::print(*line.error);
                    continue;
                }
                if (!line.kind)
                    continue;
                const QString kind = *line.kind;
                QList<Json> &pending = _pending.of(kind);
                for (Json &row : line.rows)
                    pending.append(std::move(row));
                if (line.backupContent) {
                    // The backup row logs why its content reads as no rows.
                    const zorvkeep::BackupDataRow backup{kind, QString::fromStdString(*line.backupContent)};
                    for (Json &row : backup.getList([](const Json &r) { return r; }))
                        pending.append(std::move(row));
                }
                if (_pending.count(kind) > kDealThreshold)
                    co_await _dealRows(kind);
            }
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) {
            // What follows a failing batch is not taken; the read under way is let finish first.
            if (reading) {
                try {
                    (void)co_await std::move(*reading);
                } catch (...) {
                }
            }
            std::rethrow_exception(failed);
        }
    }
}

QCoro::Task<> ZorvkeepRowReceiver::_dealRows(QString kindName) {
    QList<Json> &pending = _pending.of(kindName);
    if (pending.isEmpty())
        co_return;
    const QList<Json> rows = std::exchange(pending, QList<Json>());
    const std::optional<ZorvkeepDataType> kind = zorvkeep::dataTypeFromWireName(kindName);
    bool merges = false;
    std::optional<StorageFailure> stopped;
    try {
        std::optional<QSet<QString>> leftOut; // rows left out as stored already: their relations stand
        if (kind) {
            try {
                leftOut = co_await mergeRowsIntoService(_spaceId, *kind, rows);
            } catch (const UnreadableRecordsError &e) {
                // The rows that read are stored; those that did not fail the file at its end.
                LogUtil::print(QStringLiteral("处理备份数据失败(") + kindName + QStringLiteral("): ") +
                               QString::fromUtf8(e.what()));
                _unreadable.add(e);
                leftOut = QSet<QString>();
            }
        }
        merges = leftOut.has_value();
        if (!merges) {
            LogUtil::print(QStringLiteral("未知的备份类型: ") + kindName);
            co_return;
        }
        OrderedUuidSet *set = nullptr;
        if (*kind == ZorvkeepDataType::note)
            set = &_updatedNotes;
        else if (*kind == ZorvkeepDataType::docRepository)
            set = &_updatedRepositories;
        else if (*kind == ZorvkeepDataType::docNode)
            set = &_updatedDocNodes;
        else if (*kind == ZorvkeepDataType::task)
            set = &_updatedTasks;
        if (set) {
            for (const Json &row : rows) {
                const auto uuid = row.find("uuid");
                if (uuid != row.end() && uuid->is_string()) {
                    const QString id = uuid->get<QString>();
                    set->add(id, leftOut->contains(id));
                }
            }
        }
        if (mergeAffectsRelations(*kind))
            _relationsAffected = true;
    } catch (const std::exception &e) {
        merges = true; // a kind with a service: its batch is still announced
        const QString error = QString::fromUtf8(e.what());
        LogUtil::print(QStringLiteral("处理备份数据失败(") + kindName + QStringLiteral("): ") + error);
        LogUtil::print(error);
        stopped = storageFailureOf(std::current_exception());
    }
    if (merges) {
        try {
            co_await DataChangeNotifier::getInstance(_spaceId).notifyUpdate(*kind, rows, DataChangeSource::remoteBackup);
        } catch (...) {
            // A failing listener does not stop the download.
        }
    }
    // The disk or the database failed: the block must not count as applied, or its rows would
    // never come again. Its download fails, and the next run fetches it again.
    if (stopped)
        throw StorageFailureError(*stopped, QStringLiteral("%1，%2 条%3记录未保存，下次同步时会重新下载（%4）")
                                     .arg(storageFailureReason(stopped->kind))
                                     .arg(rows.size())
                                     .arg(kindName)
                                     .arg(stopped->detail));
}

QCoro::Task<> ZorvkeepRowReceiver::onReceiveEnd() {
    const QStringList kinds = _pending.kinds();
    for (const QString &kind : kinds)
        co_await _dealRows(kind);
    co_await _buildTagRelations();
    _unreadable.throwIfAny();
}

QCoro::Task<> ZorvkeepRowReceiver::_buildTagRelations() {
    if (_updatedNotes.isEmpty() && _updatedRepositories.isEmpty() && _updatedDocNodes.isEmpty() &&
        _updatedTasks.isEmpty()) {
        _relationsAffected = false;
        co_return;
    }
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    LocalTagScanService &scanner = LocalTagScanService::getInstance(path);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    const bool all = _relationsAffected;
    co_await scanTagRelationsOf(scanner, db, TagScanKind::notes, _updatedNotes.toRescan(all));
    co_await scanTagRelationsOf(scanner, db, TagScanKind::docRepositories, _updatedRepositories.toRescan(all));
    co_await scanTagRelationsOf(scanner, db, TagScanKind::docNodes, _updatedDocNodes.toRescan(all));
    co_await scanTagRelationsOf(scanner, db, TagScanKind::tasks, _updatedTasks.toRescan(all));
    _updatedNotes.clear();
    _updatedRepositories.clear();
    _updatedDocNodes.clear();
    _updatedTasks.clear();
    _relationsAffected = false;
}

} // namespace zorv
