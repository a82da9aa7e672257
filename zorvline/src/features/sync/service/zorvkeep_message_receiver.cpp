/*
 * Takes sync messages for one space, gathers their rows by data type and merges them in batches
 * through the service that owns each kind. A batch runs when its type reaches a threshold or when
 * the delivery ends; the ids it touched are remembered, and the end of the delivery rescans their
 * tag relations. One lock covers both message handling and the end step, so the pending rows, id
 * sets and flag they share change under it. Unreadable content or rows are logged or tallied,
 * while storage failures leave as exceptions so that the delivery is repeated.
 */
#include "features/sync/service/zorvkeep_message_receiver.h"

#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/links_tags/service/link_service.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/task/service/task_service.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_scan_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_local/sync_pending_rows.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <stdexcept>

namespace zorv {

// A merged tag can change which relations hold for rows that were themselves already stored, so it
// widens the rescan in _buildTagRelations to rows the merge left out.
bool mergeAffectsRelations(ZorvkeepDataType kind) { return kind == ZorvkeepDataType::tag; }

namespace {

// The result has three meanings: a filled set names rows left out as already stored, an empty set
// reports none left out, and no value means the kind has no merge here. Only the note service
// reports left-out rows.
QCoro::Task<std::optional<QSet<QString>>> mergeRowsOfKind(QString spaceId, ZorvkeepDataType kind, QList<Json> rows) {
    switch (kind) {
    case ZorvkeepDataType::note: {
        QSet<QString> leftOut = co_await NoteServiceImpl::getInstance(spaceId).mergeRows(std::move(rows));
        co_return leftOut;
    }
    case ZorvkeepDataType::docRepository:
    case ZorvkeepDataType::docGroup:
    case ZorvkeepDataType::docNode:
    case ZorvkeepDataType::docNodeContent:
        co_await DocServiceImpl::getInstance(spaceId).mergeRows(kind, std::move(rows));
        co_return QSet<QString>();
    case ZorvkeepDataType::task:
    case ZorvkeepDataType::taskNode:
    case ZorvkeepDataType::taskNodeNote:
    case ZorvkeepDataType::taskNodeFile:
    case ZorvkeepDataType::taskNodeIssue:
    case ZorvkeepDataType::taskNodeLink:
    case ZorvkeepDataType::taskNodeRecord:
        co_await TaskServiceImpl::getInstance(spaceId).mergeRows(kind, std::move(rows));
        co_return QSet<QString>();
    case ZorvkeepDataType::link:
    case ZorvkeepDataType::linkSet:
        co_await ZorvLinkServiceImpl::getInstance(spaceId).mergeRows(kind, std::move(rows));
        co_return QSet<QString>();
    case ZorvkeepDataType::file:
        co_await ZorvFileServiceImpl::getInstance(spaceId).mergeRows(ZorvkeepDataType::file, std::move(rows));
        co_return QSet<QString>();
    case ZorvkeepDataType::tag:
        co_await TagServiceImpl::getInstance(spaceId).mergeRows(std::move(rows));
        co_return QSet<QString>();
    default: // the project kinds are not merged on receipt
        co_return std::nullopt;
    }
}

} // namespace

// Merges the rows, then drops the pending marks of those that were really stored. Unreadable rows
// still surface as UnreadableRecordsError, but only after the marks of the readable ones are dealt
// with; any other exception leaves at once and touches no mark.
QCoro::Task<std::optional<QSet<QString>>> mergeRowsIntoService(QString spaceId, ZorvkeepDataType kind,
                                                               QList<Json> rows) {
    // Must be read before the rows are moved into the merge below, which leaves this list without
    // dependable content.
    QList<SyncPendingRows::Taken> taken = ZorvkeepServiceImpl::takenOf(rows);
    std::optional<QSet<QString>> leftOut;
    // Rows that did not read were not stored; the others of the batch were.
    std::exception_ptr unreadable;
    QSet<QString> notStored;
    try {
        leftOut = co_await mergeRowsOfKind(spaceId, kind, std::move(rows));
    } catch (const UnreadableRecordsError &e) {
        unreadable = std::current_exception();
        for (const UnreadableRecordsError::Kind &k : e.kinds())
            for (const QString &uuid : k.uuids)
                notStored.insert(uuid);
        // An empty set rather than no value: without it the next check would take the batch for an
        // unsupported kind, and both the mark removal and the rethrow would be skipped.
        leftOut = QSet<QString>();
    }
    if (!leftOut)
        co_return leftOut;
    // What came from another device is no local write to offer: the marks its store made go
    // (a local version later than the one that came keeps its mark, so the order of this and
    // a later local write does not matter, and the merge does not wait for it).
    taken.removeIf([&leftOut, &notStored](const SyncPendingRows::Taken &t) {
        // With rows a, b and c, where a was left out and b did not read, only c stays in the list
        // and has its mark forgotten.
        return leftOut->contains(t.uuid) || notStored.contains(t.uuid);
    });
    fireAndForget(ZorvkeepServiceImpl::getInstance(spaceId).forgetTaken(kind, std::move(taken)));
    if (unreadable)
        std::rethrow_exception(unreadable);
    co_return leftOut;
}

// Rescans the tag relations of the given rows of one kind. The whole list commits or fails
// together, which is what lets the caller empty its id set after this returns.
QCoro::Task<> scanTagRelationsOf(LocalTagScanService &scanner, std::shared_ptr<SqliteDatabase> db, TagScanKind kind,
                                 QStringList uuids) {
    if (uuids.isEmpty())
        co_return;
    // One transaction for all of them (each commit waits for the disk); the chunks keep
    // each query within the limit of bound values.
    constexpr qsizetype kChunk = 500;
    // The lambda refers to uuids and scanner, and its own captures must outlive each suspension.
    // Both hold because body and uuids live in this coroutine's frame and the transaction is
    // awaited; starting it without waiting would leave dangling references.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&scanner, kind, &uuids](SqlExecutor &txn) -> QCoro::Task<> {
        for (qsizetype at = 0; at < uuids.size(); at += kChunk) {
            // The last chunk may be shorter, as mid stops at the end of the list: 1200 ids give
            // chunks of 500, 500 and 200.
            const QStringList chunk = uuids.mid(at, kChunk);
            switch (kind) {
            case TagScanKind::notes:
                co_await scanner.scanNotesByIds(txn, chunk);
                break;
            case TagScanKind::docRepositories:
                co_await scanner.scanDocReposByIds(txn, chunk);
                break;
            case TagScanKind::docNodes:
                co_await scanner.scanDocNodesByIds(txn, chunk);
                break;
            case TagScanKind::tasks:
                co_await scanner.scanTasksByIds(txn, chunk);
                break;
            }
        }
    };
    co_await db->transaction(body);
}

ZorvkeepMessageReceiver::ZorvkeepMessageReceiver(QString spaceId, DataChangeSource source)
    : _spaceId(std::move(spaceId)), _source(source) {}

// Gives true when the message was taken, including one that carries no rows to merge, and false
// when it is empty or does not read. isSyncMessage turns true as soon as the content parses, so it
// can be true beside a false result when a row is malformed.
QCoro::Task<bool> ZorvkeepMessageReceiver::onMessage(zorvkeep::ZorvkeepMessage message, bool *isSyncMessage) {
    if (isSyncMessage)
        *isSyncMessage = false;
    if (!message.content || message.content->isEmpty())
        co_return false;
    // Held across the merge as well, so a second message or the end step waits until this one is
    // completely dealt with.
    auto guard = co_await _lock.lock();
    try {
        // The content is read on the pool: a message of a hundred rows holds the main thread a while.
        struct Read {
            zorvkeep::ZorvkeepSyncMessage sync;
            bool onMainThread = false;
        };
        // The content is captured by copy, so the worker does not depend on the message. The
        // thread check is only carried back in the result; the counter itself is raised after the
        // await, under the lock.
        std::function<Read()> read = [content = *message.content] {
            Read out;
            out.onMainThread = QCoreApplication::instance() &&
                               QThread::currentThread() == QCoreApplication::instance()->thread();
            Json decoded = parseOutsideJson(content);
            if (!decoded.is_object())
                throw std::invalid_argument("message content is not a JSON object");
            out.sync = zorvkeep::ZorvkeepSyncMessage::fromJson(std::move(decoded));
            return out;
        };
        Read done = co_await onWorker(std::move(read));
        if (done.onMainThread)
            ++_messagesReadOnMainThread;
        zorvkeep::ZorvkeepSyncMessage &sync = done.sync;
        if (isSyncMessage)
            *isSyncMessage = true;
        if (sync.type == zorvkeep::ZorvkeepMessageType::dataUpdate && sync.dataList && !sync.dataList->empty() &&
            sync.dataType) {
            // All rows are checked before the first is appended, so a message is buffered whole or
            // not at all: with two objects and a number, none of the three becomes pending.
            for (const Json &row : *sync.dataList)
                if (!row.is_object())
                    throw std::invalid_argument("a row of the message is not a JSON object");
            const QString dataType = *sync.dataType;
            QList<Json> &pending = _pending.of(dataType);
            for (Json &row : *sync.dataList)
                pending.append(std::move(row));
            // The count is per data type, so a type below the threshold keeps its rows pending
            // until onMessageEnd.
            if (_pending.count(dataType) >= kDealThreshold)
                co_await _dealMessages(dataType);
        }
    } catch (const StorageFailureError &) {
        // Leaving as an exception lets the caller tell a failed store from an unreadable message,
        // which gives false.
        throw; // not the message's fault: it must come again
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("解析同步消息失败: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

// Remembers ids for the four kinds that _buildTagRelations scans; other kinds return early. Each
// id is added with whether the merge left it out, and rows without a string uuid are passed over.
void ZorvkeepMessageReceiver::_collectUpdatedIds(const QString &dataType, const QList<Json> &rows,
                                                 const QSet<QString> &leftOut) {
    OrderedUuidSet *set = nullptr;
    if (dataType == u"note")
        set = &_updatedNotes;
    else if (dataType == u"docRepository")
        set = &_updatedRepositories;
    else if (dataType == u"docNode")
        set = &_updatedDocNodes;
    else if (dataType == u"task")
        set = &_updatedTasks;
    if (!set)
        return;
    for (const Json &row : rows) {
        const auto uuid = row.find("uuid");
        if (uuid != row.end() && uuid->is_string()) {
            const QString id = uuid->get<QString>();
            set->add(id, leftOut.contains(id));
        }
    }
}

// Merges one type's pending rows, records their ids, tells the listeners, and only then throws if
// storage failed. The caller must hold _lock. Rows of a failed batch are not put back into
// _pending; they return only by being delivered again.
QCoro::Task<> ZorvkeepMessageReceiver::_dealMessages(QString dataType) {
    QList<Json> &pending = _pending.of(dataType);
    if (pending.isEmpty())
        co_return;
    // Taken out first: rows that arrive while this batch merges start a new one.
    const QList<Json> rows = std::exchange(pending, QList<Json>());
    std::optional<StorageFailure> stopped;
    QSet<QString> leftOut; // rows the merge left out as stored already: their relations stand
    try {
        // The merge gets its own copy of the list, because the rows are needed afterwards for the
        // ids and the notification.
        stopped = co_await _mergeDataList(dataType, rows, &leftOut);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("合并消息数据失败(") + dataType + QStringLiteral("): ") + QString::fromUtf8(e.what()));
    }
    _collectUpdatedIds(dataType, rows, leftOut);
    if (const std::optional<ZorvkeepDataType> kind = zorvkeep::dataTypeFromWireName(dataType)) {
        if (mergeAffectsRelations(*kind))
            _relationsAffected = true;
        try {
            co_await DataChangeNotifier::getInstance(_spaceId).notifyUpdate(*kind, rows, _source);
        } catch (...) {
            // A failing listener does not stop the delivery.
        }
    }
    // The disk or the database failed: the delivery fails, so that its messages are not taken
    // as handled and come again (and the block data brings the same rows in any case).
    if (stopped)
        throw StorageFailureError(*stopped, QStringLiteral("%1，%2 条%3记录未保存（%4）")
                                     .arg(storageFailureReason(stopped->kind))
                                     .arg(rows.size())
                                     .arg(dataType)
                                     .arg(stopped->detail));
}

// Turns merge errors into a result instead of letting them out. Unreadable rows go to the tally
// and count as no failure; any other exception is logged and handed to storageFailureOf, whose
// answer decides whether the delivery fails.
QCoro::Task<std::optional<StorageFailure>> ZorvkeepMessageReceiver::_mergeDataList(QString dataType, QList<Json> rows,
                                                                                  QSet<QString> *leftOut) {
    if (rows.isEmpty())
        co_return std::nullopt;
    try {
        const std::optional<ZorvkeepDataType> kind = zorvkeep::dataTypeFromWireName(dataType);
        std::optional<QSet<QString>> merged;
        if (kind)
            merged = co_await mergeRowsIntoService(_spaceId, *kind, std::move(rows));
        if (merged)
            *leftOut = std::move(*merged);
        else
            LogUtil::print(QStringLiteral("暂不支持的备份类型: ") + dataType);
    } catch (const UnreadableRecordsError &e) {
        // The rows that read are stored; those that did not are told to whoever delivered them.
        _unreadable.add(e);
        LogUtil::print(QStringLiteral("合并 dataList 数据失败: ") + QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("合并 dataList 数据失败: ") + QString::fromUtf8(e.what()));
        // The exception must be fetched inside this handler, since current_exception is null once
        // it has ended.
        co_return storageFailureOf(std::current_exception());
    }
    co_return std::nullopt;
}

// Hands over the tally's text and resets it, so a second call without new unreadable rows gives an
// empty string.
QString ZorvkeepMessageReceiver::takeUnreadable() {
    if (_unreadable.isEmpty())
        return QString();
    const QString text = _unreadable.describe();
    _unreadable = UnreadableRecordTally();
    return text;
}

// Flushes what stayed below the threshold, then builds relations once all kinds are merged, so
// notes are scanned against tags that came in the same delivery whatever their order. If one kind
// throws, the kinds after it stay pending and the collected ids wait for the next end.
QCoro::Task<> ZorvkeepMessageReceiver::onMessageEnd() {
    auto guard = co_await _lock.lock();
    // Names are taken as a separate list because _dealMessages works on _pending while the loop
    // runs.
    const QStringList kinds = _pending.kinds();
    for (const QString &kind : kinds)
        co_await _dealMessages(kind);
    co_await _buildTagRelations();
}

QCoro::Task<> ZorvkeepMessageReceiver::_buildTagRelations() {
    if (_updatedNotes.isEmpty() && _updatedRepositories.isEmpty() && _updatedDocNodes.isEmpty() &&
        _updatedTasks.isEmpty()) {
        // A delivery that brought only tags ends here: the flag widens the scan of rows received
        // with them and does not carry over to the next delivery.
        _relationsAffected = false;
        co_return;
    }
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    LocalTagScanService &scanner = LocalTagScanService::getInstance(path);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    const bool all = _relationsAffected;
    // Each set is emptied once its scan is done, so a failure keeps the rest for the next end.
    if (!_updatedNotes.isEmpty()) {
        // Each kind scans in its own transaction, so if the repositories fail afterwards, the note
        // relations stay committed and their set is already empty.
        co_await scanTagRelationsOf(scanner, db, TagScanKind::notes, _updatedNotes.toRescan(all));
        _updatedNotes.clear();
    }
    if (!_updatedRepositories.isEmpty()) {
        co_await scanTagRelationsOf(scanner, db, TagScanKind::docRepositories, _updatedRepositories.toRescan(all));
        _updatedRepositories.clear();
    }
    if (!_updatedDocNodes.isEmpty()) {
        co_await scanTagRelationsOf(scanner, db, TagScanKind::docNodes, _updatedDocNodes.toRescan(all));
        _updatedDocNodes.clear();
    }
    if (!_updatedTasks.isEmpty()) {
        co_await scanTagRelationsOf(scanner, db, TagScanKind::tasks, _updatedTasks.toRescan(all));
        _updatedTasks.clear();
    }
    // Reset only after every scan has succeeded; if one throws, the flag stays set and the next
    // end rescans the remaining sets just as widely.
    _relationsAffected = false;
}

} // namespace zorv
