#pragma once
// Applies the data updates of sync messages from the space's other devices:
// buffers the rows per kind, merges them through the owning service (a kind at
// once when 100 of its rows wait, the rest at the end of a delivery), announces
// each batch as a data-change event and rebuilds the tag relations of the
// notes, document repositories, document nodes and tasks it received.
#include "core/event/data_change_notifier.h"
#include "features/sync/service/merged_records.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zorvkeep {
struct ZorvkeepMessage;
}

namespace zorv {

// Uuids in insertion order, each once. A uuid added only as left out (its rows were the copy
// the store holds, brought by the other road) needs no rescan of its relations: they were
// rebuilt when that copy was stored.
class OrderedUuidSet {
public:
    void add(const QString &uuid, bool leftOut = false) {
        if (!_seen.contains(uuid)) {
            _seen.insert(uuid);
            _order.append(uuid);
        }
        if (leftOut)
            _leftOut.insert(uuid);
        else
            _changed.insert(uuid);
    }
    const QStringList &values() const { return _order; }
    // The uuids whose relations are rebuilt: all of them with `all`, else those some merge stored.
    QStringList toRescan(bool all) const {
        if (all || _leftOut.isEmpty())
            return _order;
        QStringList out;
        for (const QString &uuid : _order)
            if (_changed.contains(uuid))
                out.append(uuid);
        return out;
    }
    bool isEmpty() const { return _order.isEmpty(); }
    void clear() {
        _order.clear();
        _seen.clear();
        _leftOut.clear();
        _changed.clear();
    }

private:
    QStringList _order;
    QSet<QString> _seen, _leftOut, _changed;
};

// Rows buffered per kind name; kinds keep the order of their first arrival.
class PendingRows {
public:
    QList<Json> &of(const QString &kind) {
        if (!_rows.contains(kind))
            _kinds.append(kind);
        return _rows[kind];
    }
    const QStringList &kinds() const { return _kinds; }
    qsizetype count(const QString &kind) const { return _rows.value(kind).size(); }

private:
    QStringList _kinds;
    QHash<QString, QList<Json>> _rows;
};

class ZorvkeepMessageReceiver {
public:
    static constexpr int kDealThreshold = 100;

    explicit ZorvkeepMessageReceiver(QString spaceId, DataChangeSource source = DataChangeSource::remoteMessage);

    // True when the message was read (with or without rows); false when it was
    // empty or could not be read. `isSyncMessage`, when given, tells whether the content
    // read as a sync message (so that the caller need not read it again).
    QCoro::Task<bool> onMessage(zorvkeep::ZorvkeepMessage message, bool *isSyncMessage = nullptr);
    // Merges what is buffered, then rebuilds the tag relations; a failing tag
    // scan reaches the caller and its uuids wait for the next end.
    QCoro::Task<> onMessageEnd();

    // What of the deliveries since the last call did not read as its records, by kind
    // ("2 条 docNode 记录无法读取，未保存：…"); empty when everything read. The rest of each batch
    // was stored.
    QString takeUnreadable();

    const QString &spaceId() const { return _spaceId; }
    DataChangeSource source() const { return _source; }
    qsizetype pendingCount(const QString &kind) const { return _pending.count(kind); }
    // Messages whose content was read on the main thread (the pool reads them).
    int messagesReadOnMainThread() const { return _messagesReadOnMainThread; }

private:
    void _collectUpdatedIds(const QString &dataType, const QList<Json> &rows, const QSet<QString> &leftOut);
    QCoro::Task<> _dealMessages(QString dataType);
    // The failure of the disk or the database that stopped the merge, if any (other failures are logged).
    QCoro::Task<std::optional<StorageFailure>> _mergeDataList(QString dataType, QList<Json> rows, QSet<QString> *leftOut);
    QCoro::Task<> _buildTagRelations();

    QString _spaceId;
    DataChangeSource _source;
    PendingRows _pending;
    OrderedUuidSet _updatedNotes, _updatedRepositories, _updatedDocNodes, _updatedTasks;
    bool _relationsAffected = false; // a merge of this delivery may have changed what relations point to
    int _messagesReadOnMainThread = 0;
    UnreadableRecordTally _unreadable;
    // Deliveries overlap (several message files read at once, LAN messages back
    // to back); each call runs whole before the next.
    AsyncMutex _lock;
};

class LocalTagScanService;
class SqliteDatabase;
enum class TagScanKind { notes, docRepositories, docNodes, tasks };
// Rebuilds the tag relations of the rows with these uuids in one transaction, in
// chunks that keep each query within the database's limit of bound values.
QCoro::Task<> scanTagRelationsOf(LocalTagScanService &scanner, std::shared_ptr<SqliteDatabase> db, TagScanKind kind,
                                 QStringList uuids);

// The owning service's merge of rows of one kind: the uuids of rows it left out as the copy the
// store holds (known for notes; none for the other kinds). Nothing for the kinds that no service
// merges on receipt (the project kinds).
QCoro::Task<std::optional<QSet<QString>>> mergeRowsIntoService(QString spaceId, ZorvkeepDataType kind,
                                                               QList<Json> rows);
// Whether a merged kind can change what the relations of other rows point to (tag rows do): the
// relations of rows left out are then rebuilt too.
bool mergeAffectsRelations(ZorvkeepDataType kind);

} // namespace zorv
