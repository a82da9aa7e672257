#pragma once
// The space's merge of incoming rows. It keeps the last merged copy of every
// synced row, and a history of up to 100 copies, in the box "zorvkeep" of the
// space's cache folder, and decides for each incoming row which copy wins: the
// copy with the later content wins whole, except for its deletion state, which
// comes from the copy with the later existence time.
#include "core/entity/zorvkeep_data_type.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zorv {

class Box;
class BoxStore;
class SqliteDatabase;
class SqlExecutor;

class ZorvkeepRowMergeHelper {
public:
    static constexpr int kMergeVersion = 1;
    static constexpr int kHistoryLimit = 100;

    // One per space id, kept for the life of the process.
    static ZorvkeepRowMergeHelper &getInstance(const QString &spaceId);
    ~ZorvkeepRowMergeHelper();

    // One merged row per incoming row, in input order; a row with a time that no date-time
    // can hold is left out with a log line before anything of it is stored. With needInit the box is
    // set up first (a space without configuration fails with "没有空间配置");
    // without a box it fails with "box is null".
    QCoro::Task<QList<Json>> mergeRows(ZorvkeepDataType type, QList<Json> rows, bool needInit = true);
    // What a merge for the store gives its caller: the rows to write, one per incoming row that
    // brings something new, in input order, and the copies they made, to mark as stored once
    // the write committed.
    struct MergedForStore {
        QList<Json> rows;
        QList<std::pair<QString, std::size_t>> copies; // key, hash of the copy's text
        int unchanged = 0; // incoming rows that were the stored copy as it is
        QStringList unchangedUuids; // their uuids, in input order
    };
    // Merges as mergeRows does, except that a row which merges to the copy the store committed
    // last (the same row by the other road: messages and block lines both bring every row, or
    // an older copy) is left out: it would write the same row, a history version and a copy
    // once more. A row whose copy the store never took is merged again.
    QCoro::Task<MergedForStore> mergeRowsForStore(ZorvkeepDataType type, QList<Json> rows);
    // Writes the rows of a merge for the store through the merge's transaction, and nothing
    // else of the database (every other statement would wait for that transaction).
    using StoreMerged = std::function<QCoro::Task<>(MergedForStore &merged, SqlExecutor &txn)>;
    // mergeRowsForStore and the write of its rows in one transaction, which also reads the stored
    // rows the merge goes by: a local write of one of them commits before that read or after
    // the write, never between, so the merge of an older copy from another device is never
    // written over a newer local change. Rows that `store` leaves out as unreadable
    // (UnreadableRecordsError) do not undo the others: the error comes once they committed.
    QCoro::Task<MergedForStore> mergeAndStore(ZorvkeepDataType type, QList<Json> rows, StoreMerged store);
    // After the store committed what mergeRowsForStore gave: its copies are in the store.
    void markStored(const MergedForStore &merged);
    // The same, but the rows at `leftOut` (places in merged.rows) were not stored: their copies
    // are not marked, so the same rows are merged again when they come again.
    void markStored(const MergedForStore &merged, const QList<qsizetype> &leftOut);
    // Every row is merged again, stored copy or not (a reload brings all of them to repair
    // what the store lost).
    void forgetStoredCopies() { _storedCopies.clear(); }

    // Rows written here and handed on become the box's copies (a box left by an earlier
    // session is set up first), so an older copy from another device cannot replace a newer
    // local edit. Without a box, the first merge fills it from the tables.
    QCoro::Task<> recordLocalRows(ZorvkeepDataType type, QList<Json> rows);
    // The merged rows of a kind (its wire name) that are not deleted.
    int queryCount(const QString &kindName) const;
    // Waits until the box is on disk.
    QCoro::Task<> flush();

    // The conflict rule; a new object.
    static Json defaultRowMerge(const Json &existing, const Json &incoming);
    // A time value as milliseconds: integers as they are, ISO-8601 texts parsed
    // (0 when they do not parse), anything else 0.
    static std::int64_t timeInMilliseconds(const Json &value);
    // The largest of the row's time fields (its content time); file rows'
    // "createdOn" and "modifiedOn" count as creation and update times.
    static std::int64_t rowTime(const Json &row);
    // Its deletion time, else its update time, else its creation time.
    static std::int64_t existTime(const Json &row);

    // Awaited while set by every merge and store once its rows are merged and before they are
    // written: a test holds a merge there while a local write of the same row comes.
    using StoreGate = std::function<QCoro::Task<>(QString spaceId, ZorvkeepDataType type)>;
    static void setStoreGateForTests(StoreGate gate);

private:
    explicit ZorvkeepRowMergeHelper(QString spaceId);
    QCoro::Task<> init();
    QCoro::Task<> onUpgrade(int fromVersion);
    QCoro::Task<> loadOldData(std::shared_ptr<SqliteDatabase> db, QString table, ZorvkeepDataType type);
    // The history text with the row added in time order (the oldest dropped past the limit).
    static std::string addToHistory(const std::optional<std::string> &stored, const QString &historyKey,
                                    const Json &row);
    QCoro::Task<QList<Json>> merge(ZorvkeepDataType type, QList<Json> rows, bool needInit, MergedForStore *forStore);
    // Stored rows of those uuids that are newer than their copies in the box become the copies.
    QCoro::Task<> recordNewerStoredRows(ZorvkeepDataType type, QStringList uuids, SqlExecutor *in = nullptr);

    QString _spaceId;
    std::unique_ptr<BoxStore> _boxes; // a store of its own, so each space's box stays in its folder
    std::shared_ptr<Box> _box;
    bool _initialised = false;
    AsyncMutex _lock;
    // Key -> hash of the text of the copy the store committed last, for this process: the box
    // reaches disk apart from the database, so what it held at a start proves nothing.
    QHash<QString, std::size_t> _storedCopies;
};

} // namespace zorv
