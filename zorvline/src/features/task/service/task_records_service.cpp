/*
 * Carries the task records of one space between callers, the local stores and the other devices. A
 * create or update resolves the database path, waits for the local store and gives the row the
 * store returned to _course, whose callback leads back to sendToZorvkeep. Deletions share
 * deleteCourse for the same path, while queries and statistics return the store's answer as it is.
 * Rows from other devices come in through mergeRows, pass the merge helper and end in
 * storeTaskItemRowsAt. That same function is registered with TaskServiceImpl during static
 * initialisation, so both services' merges store these kinds alike.
 */
#include "features/task/service/task_records_service.h"

#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorv_model_convert.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/current_user.h"
#include "zorvline_local/local_task_link_service.h"
#include "zorvline_local/local_task_record_service.h"
#include "zorvline_local/local_task_statistics.h"
#include "zorvline_shared/instance_map.h"

#include <memory>

namespace zorv {

// The map is a function-local static, built on the first call. The object is made with a plain new
// inside this member's lambda because the constructor is private and a helper such as
// std::make_unique could not reach it.
TaskRecordsServiceImpl &TaskRecordsServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<TaskRecordsServiceImpl> instances;
    return instances.get(spaceId, [&] { return new TaskRecordsServiceImpl(spaceId); }); // throws for an empty id
}

// The members are initialised in the order the class declares them, and _course is declared after
// _dataChangeNotifier because it takes it as an argument. The callback holds `this`, so the
// service must stay at its address as long as _course can call it.
TaskRecordsServiceImpl::TaskRecordsServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _dataChangeNotifier(DataChangeNotifier::getInstance(spaceId)),
      _course(_dataChangeNotifier, [this](ZorvkeepDataType dataType, QList<Json> rows, DataChangeType) {
          // The change type is dropped on purpose of the call: without one, sendToZorvkeep only
          // sends. The announcement belongs to _course, and passing a type on here would raise a
          // second event for the same rows.
          return sendToZorvkeep(dataType, std::move(rows));
      }) {}

// Asked for at each call and not kept in a member, so a caller works with the path SpaceUtil gives
// at that moment. Every store access below starts with this wait.
QCoro::Task<QString> TaskRecordsServiceImpl::databasePath() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return path;
}

QCoro::Task<> TaskRecordsServiceImpl::sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows,
                                                     std::optional<DataChangeType> changeType) {
    if (rows.isEmpty())
        co_return;
    // The event comes after this wait, so listeners hear of the rows once the sync facade has
    // taken them. If sendData throws, the exception leaves here and no event is raised.
    co_await ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, dataType, _spaceId);
    if (changeType)
        co_await _dataChangeNotifier.notifyChange(*changeType, rows, dataType);
}

void TaskRecordsServiceImpl::onUpdateRows(ZorvkeepDataType dataType, QList<Json> rows) {
    _course.announce(dataType, std::move(rows));
}

// A deletion marks the live row in the store, stamped after its stored time, and hands on the
// row exactly as stored: a copy made from an earlier read, or one with only its uuid, would
// leave the other devices a version this one does not hold. Nothing travels when no live row
// has the id.
template <class R>
QCoro::Task<> TaskRecordsServiceImpl::deleteCourse(
    ZorvkeepDataType dataType, QString uuid,
    std::function<QCoro::Task<std::optional<R>>(QString path, QString uuid, std::optional<QString> by)> deleteLocal) {
    // The parameters are taken by value because this coroutine suspends: the uuid and the function
    // object must live in its own frame, not in the caller's.
    const QString path = co_await databasePath();
    const std::optional<R> stored = co_await deleteLocal(path, uuid, CurrentUser::idText());
    if (stored)
        _course.written(dataType, QList<Json>{stored->toJson()});
}

// Event records.

QCoro::Task<> TaskRecordsServiceImpl::createTaskNodeRecord(ZorvTaskNodeRecord record) {
    // The pattern of the creates and updates below: the row handed on is the one the store
    // returned, not the argument, so whatever the store set or changed travels too. A store that
    // throws ends the method before _course hears of anything.
    const QString path = co_await databasePath();
    const ZorvTaskNodeRecord stored =
        co_await LocalZorvTaskNodeRecordService::getInstance(path).createTaskNodeRecord(record);
    _course.written(ZorvkeepDataType::taskNodeRecord, QList<Json>{stored.toJson()});
}

QCoro::Task<> TaskRecordsServiceImpl::updateTaskNodeRecord(ZorvTaskNodeRecord record) {
    const QString path = co_await databasePath();
    const ZorvTaskNodeRecord stored =
        co_await LocalZorvTaskNodeRecordService::getInstance(path).updateTaskNodeRecord(record);
    _course.written(ZorvkeepDataType::taskNodeRecord, QList<Json>{stored.toJson()});
}

QCoro::Task<> TaskRecordsServiceImpl::deleteTaskNodeRecord(QString uuid) {
    // Fits the record store's delete to the signature deleteCourse expects. The lambda captures
    // nothing: it is a coroutine itself, and captures would be read through the closure object
    // after a suspension, while its parameters are kept in its frame.
    std::function<QCoro::Task<std::optional<ZorvTaskNodeRecord>>(QString, QString, std::optional<QString>)> remove =
        [](QString path, QString id, std::optional<QString> by) -> QCoro::Task<std::optional<ZorvTaskNodeRecord>> {
        std::optional<ZorvTaskNodeRecord> stored =
            co_await LocalZorvTaskNodeRecordService::getInstance(path).deleteTaskNodeRecordAs(id, by);
        co_return stored;
    };
    co_await deleteCourse<ZorvTaskNodeRecord>(ZorvkeepDataType::taskNodeRecord, uuid, remove);
}

// Reads take no lock in this service. A query that runs during mergeRows is not held back here and
// sees what the store gives at that moment.
QCoro::Task<QList<ZorvTaskNodeRecord>> TaskRecordsServiceImpl::queryTaskNodeRecordList(QString taskId) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNodeRecord> rows =
        co_await LocalZorvTaskNodeRecordService::getInstance(path).queryTaskNodeRecordList(taskId);
    co_return rows;
}

// An empty optional from the store is passed on as it is and not turned into 0, so a caller can
// tell "no value" from a time of zero. The two time queries below do the same.
QCoro::Task<std::optional<std::int64_t>> TaskRecordsServiceImpl::queryTaskActualTime(QString taskId) {
    const QString path = co_await databasePath();
    const auto total = co_await LocalZorvTaskNodeRecordService::getInstance(path).queryTaskActualTime(taskId);
    co_return total;
}

QCoro::Task<std::optional<std::int64_t>> TaskRecordsServiceImpl::queryTaskTodayActualTime(QString taskId) {
    const QString path = co_await databasePath();
    const auto total = co_await LocalZorvTaskNodeRecordService::getInstance(path).queryTaskTodayActualTime(taskId);
    co_return total;
}

QCoro::Task<std::optional<std::int64_t>> TaskRecordsServiceImpl::queryTaskNodeActualTime(QString taskId,
                                                                                         QString taskNodeId) {
    const QString path = co_await databasePath();
    const auto total =
        co_await LocalZorvTaskNodeRecordService::getInstance(path).queryTaskNodeActualTime(taskId, taskNodeId);
    co_return total;
}

// Links.

QCoro::Task<> TaskRecordsServiceImpl::createTaskLink(ZorvTaskNodeLink link) {
    // Follows the course of createTaskNodeRecord with the link's own data kind. The kind and the
    // row's type must match, since the receiving side picks the reader of a row by its kind.
    const QString path = co_await databasePath();
    const ZorvTaskNodeLink stored = co_await LocalZorvTaskNodeLinkService::getInstance(path).createTaskLink(link);
    _course.written(ZorvkeepDataType::taskNodeLink, QList<Json>{stored.toJson()});
}

QCoro::Task<> TaskRecordsServiceImpl::updateTaskLink(ZorvTaskNodeLink link) {
    const QString path = co_await databasePath();
    const ZorvTaskNodeLink stored = co_await LocalZorvTaskNodeLinkService::getInstance(path).updateTaskLink(link);
    _course.written(ZorvkeepDataType::taskNodeLink, QList<Json>{stored.toJson()});
}

QCoro::Task<> TaskRecordsServiceImpl::deleteTaskLink(QString uuid) {
    std::function<QCoro::Task<std::optional<ZorvTaskNodeLink>>(QString, QString, std::optional<QString>)> remove =
        [](QString path, QString id, std::optional<QString> by) -> QCoro::Task<std::optional<ZorvTaskNodeLink>> {
        std::optional<ZorvTaskNodeLink> stored = co_await LocalZorvTaskNodeLinkService::getInstance(path).removeAs(id, by);
        co_return stored;
    };
    co_await deleteCourse<ZorvTaskNodeLink>(ZorvkeepDataType::taskNodeLink, uuid, remove);
}

QCoro::Task<QList<ZorvTaskNodeLink>> TaskRecordsServiceImpl::queryTaskLink(QString taskNodeId) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNodeLink> rows = co_await LocalZorvTaskNodeLinkService::getInstance(path).queryTaskLink(taskNodeId);
    co_return rows;
}

// Issues.

QCoro::Task<> TaskRecordsServiceImpl::createTaskIssue(ZorvTaskNodeIssue issue) {
    const QString path = co_await databasePath();
    const ZorvTaskNodeIssue stored = co_await LocalZorvTaskNodeIssueService::getInstance(path).createTaskIssue(issue);
    _course.written(ZorvkeepDataType::taskNodeIssue, QList<Json>{stored.toJson()});
}

// Unlike the other changes in this class, this one returns the stored row, so the caller can go on
// with what the store holds and not with the issue it passed in.
QCoro::Task<ZorvTaskNodeIssue> TaskRecordsServiceImpl::updateTaskIssue(ZorvTaskNodeIssue issue) {
    const QString path = co_await databasePath();
    const ZorvTaskNodeIssue stored = co_await LocalZorvTaskNodeIssueService::getInstance(path).updateTaskIssue(issue);
    // Handed on before the return, so by the time the caller has the issue its row is already with
    // _course.
    _course.written(ZorvkeepDataType::taskNodeIssue, QList<Json>{stored.toJson()});
    co_return stored;
}

QCoro::Task<> TaskRecordsServiceImpl::deleteTaskIssue(QString uuid) {
    std::function<QCoro::Task<std::optional<ZorvTaskNodeIssue>>(QString, QString, std::optional<QString>)> remove =
        [](QString path, QString id, std::optional<QString> by) -> QCoro::Task<std::optional<ZorvTaskNodeIssue>> {
        std::optional<ZorvTaskNodeIssue> stored = co_await LocalZorvTaskNodeIssueService::getInstance(path).removeAs(id, by);
        co_return stored;
    };
    co_await deleteCourse<ZorvTaskNodeIssue>(ZorvkeepDataType::taskNodeIssue, uuid, remove);
}

QCoro::Task<QList<ZorvTaskNodeIssue>> TaskRecordsServiceImpl::queryTaskIssue(QString taskNodeId) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNodeIssue> rows =
        co_await LocalZorvTaskNodeIssueService::getInstance(path).queryTaskIssue(taskNodeId);
    co_return rows;
}

// Files.

QCoro::Task<> TaskRecordsServiceImpl::createTaskFile(ZorvTaskNodeFile file) {
    const QString path = co_await databasePath();
    const ZorvTaskNodeFile stored = co_await LocalZorvTaskNodeFileService::getInstance(path).createTaskFile(file);
    _course.written(ZorvkeepDataType::taskNodeFile, QList<Json>{stored.toJson()});
}

QCoro::Task<> TaskRecordsServiceImpl::updateTaskFile(ZorvTaskNodeFile file) {
    const QString path = co_await databasePath();
    const ZorvTaskNodeFile stored = co_await LocalZorvTaskNodeFileService::getInstance(path).updateTaskFile(file);
    _course.written(ZorvkeepDataType::taskNodeFile, QList<Json>{stored.toJson()});
}

// The closure is copied into deleteCourse's std::function parameter. Its result decides what
// follows there: a row is handed on as a taskNodeFile, an empty optional ends the deletion
// quietly.
QCoro::Task<> TaskRecordsServiceImpl::deleteTaskFile(QString uuid) {
    std::function<QCoro::Task<std::optional<ZorvTaskNodeFile>>(QString, QString, std::optional<QString>)> remove =
        [](QString path, QString id, std::optional<QString> by) -> QCoro::Task<std::optional<ZorvTaskNodeFile>> {
        std::optional<ZorvTaskNodeFile> stored = co_await LocalZorvTaskNodeFileService::getInstance(path).removeAs(id, by);
        co_return stored;
    };
    co_await deleteCourse<ZorvTaskNodeFile>(ZorvkeepDataType::taskNodeFile, uuid, remove);
}

QCoro::Task<std::optional<ZorvTaskNodeIssue>> TaskRecordsServiceImpl::queryTaskIssueByUuid(QString uuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvTaskNodeIssue> issue = co_await LocalZorvTaskNodeIssueService::getInstance(path).queryByUuid(uuid);
    co_return issue;
}

QCoro::Task<QList<ZorvTaskNodeFile>> TaskRecordsServiceImpl::queryTaskFilesById(QString id) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNodeFile> files = co_await LocalZorvTaskNodeFileService::getInstance(path).queryTaskFilesById(id);
    co_return files;
}

// isAll goes to the store untouched; which rows it adds or leaves out is decided there, not here.
QCoro::Task<QList<ZorvTaskNodeFile>> TaskRecordsServiceImpl::queryTaskFile(QString taskNodeId, bool isAll) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNodeFile> rows =
        co_await LocalZorvTaskNodeFileService::getInstance(path).queryTaskFile(taskNodeId, isAll);
    co_return rows;
}

// Statistics.

#define ZORV_TASK_STATISTIC(name)                                                                                     \
    QCoro::Task<ZorvResponse> TaskRecordsServiceImpl::name(int year) {                                                \
        const QString path = co_await databasePath();                                                                 \
        ZorvResponse response = co_await LocalZorvTaskStatisticService::getInstance(path).name(year);                 \
        co_return response;                                                                                           \
    }
// Each line defines one method that calls the statistic store's method of the same name with the
// same year. A new statistic therefore needs that name in three places: the class declaration,
// this list and LocalZorvTaskStatisticService.
ZORV_TASK_STATISTIC(queryTaskDailyCountStatistics)
ZORV_TASK_STATISTIC(queryTaskWeeklyCountStatistics)
ZORV_TASK_STATISTIC(queryTaskMonthlyCountStatistics)
ZORV_TASK_STATISTIC(queryTaskItemDailyCountStatistics)
ZORV_TASK_STATISTIC(queryTaskItemWeeklyCountStatistics)
ZORV_TASK_STATISTIC(queryTaskItemMonthlyCountStatistics)
ZORV_TASK_STATISTIC(queryTaskDailyDurationStatistics)
ZORV_TASK_STATISTIC(queryTaskWeeklyDurationStatistics)
ZORV_TASK_STATISTIC(queryTaskMonthlyDurationStatistics)
ZORV_TASK_STATISTIC(queryTaskTop5TaskDurationStatistics)
ZORV_TASK_STATISTIC(queryTaskTop5TaskNodeDurationStatistics)
#undef ZORV_TASK_STATISTIC

// Merge.

bool TaskRecordsServiceImpl::storesKind(ZorvkeepDataType dataType) {
    // Keep this list in step with storeMergedRows. Its chain ends in a plain else for
    // taskNodeFile, so a kind added here but not there would have its rows read as files.
    switch (dataType) {
    case ZorvkeepDataType::taskNodeRecord:
    case ZorvkeepDataType::taskNodeLink:
    case ZorvkeepDataType::taskNodeIssue:
    case ZorvkeepDataType::taskNodeFile:
        return true;
    default:
        return false;
    }
}

QCoro::Task<> TaskRecordsServiceImpl::mergeRows(ZorvkeepDataType dataType, QList<Json> rows) {
    if (rows.isEmpty())
        co_return;
    // Held until the coroutine ends, across all the waits below, so two batches for this space run
    // one after the other. Without it a second batch could merge against rows the first has not
    // finished storing.
    auto guard = co_await _lock.lock();
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(_spaceId);
    // Rows that do not read are left out and named (UnreadableRecordsError) once the others
    // are stored; then no copy is marked stored, and the batch merges again when it comes again.
    ZorvkeepRowMergeHelper::StoreMerged write = [this, dataType](ZorvkeepRowMergeHelper::MergedForStore &merged,
                                                                 SqlExecutor &txn) -> QCoro::Task<> {
        // The helper's executor is passed down so the inserts run on it. Left out, the parameter
        // would fall back to null and the rows would be written apart from the helper's own work.
        co_await storeMergedRows(dataType, merged.rows, &txn);
    };
    const ZorvkeepRowMergeHelper::MergedForStore merged = co_await merger.mergeAndStore(dataType, rows, write);
    // Reached only when mergeAndStore returned normally. An UnreadableRecordsError thrown in the
    // write step passes over this line, which is what keeps the whole batch open for another
    // merge.
    merger.markStored(merged);
}

namespace {
template <class R>
QList<R> readTaskItemRows(ZorvkeepDataType kind, const QList<Json> &rows, QList<UnreadableRow> &unreadable) {
    // Returns the rows that R::fromJson could read and adds the others to `unreadable`, so one bad
    // row does not stop the rest of its batch.
    return readMergedRows<R>(kind, rows, &R::fromJson, unreadable);
}

// Every row is read before anything is written; a row that does not read is left out, the
// others are stored, and then the rows left out fail the store with their kind.
template <ZorvkeepDataType K>
QCoro::Task<> storeTaskItemRowsAt(QString path, QList<Json> rows, SqlExecutor *in) {
    if (rows.isEmpty())
        co_return;
    QList<UnreadableRow> unreadable;
    // K is known at compile time, so only the branch of that kind is compiled into each instance,
    // with its own record type and its own local store.
    if constexpr (K == ZorvkeepDataType::taskNodeRecord) {
        const QList<ZorvTaskNodeRecord> records = readTaskItemRows<ZorvTaskNodeRecord>(K, rows, unreadable);
        // When no row could be read the store is not called at all; the method still goes on to
        // the check at its end, which reports the rows.
        if (!records.isEmpty())
            co_await LocalZorvTaskNodeRecordService::getInstance(path).batchInsertTaskNodeRecords(records, in);
    } else if constexpr (K == ZorvkeepDataType::taskNodeLink) {
        const QList<ZorvTaskNodeLink> links = readTaskItemRows<ZorvTaskNodeLink>(K, rows, unreadable);
        if (!links.isEmpty())
            co_await LocalZorvTaskNodeLinkService::getInstance(path).batchInsertTaskNodeLinks(links, in);
    } else if constexpr (K == ZorvkeepDataType::taskNodeIssue) {
        const QList<ZorvTaskNodeIssue> issues = readTaskItemRows<ZorvTaskNodeIssue>(K, rows, unreadable);
        if (!issues.isEmpty())
            co_await LocalZorvTaskNodeIssueService::getInstance(path).batchInsertTaskNodeIssues(issues, in);
    } else {
        // Makes a fifth kind a compile error here; without it the last branch would take that
        // kind's rows for files.
        static_assert(K == ZorvkeepDataType::taskNodeFile);
        const QList<ZorvTaskNodeFile> files = readTaskItemRows<ZorvTaskNodeFile>(K, rows, unreadable);
        if (!files.isEmpty())
            co_await LocalZorvTaskNodeFileService::getInstance(path).batchInsertTaskNodeFiles(files, in);
    }
    // Must stay after the inserts. With three rows of which the second does not read, the first
    // and third are inserted and then the error names the second; thrown earlier, it would keep
    // the two good rows out.
    throwIfUnreadable(K, unreadable);
}

// The task service's merge stores the rows of these kinds through here.
const bool registeredWithTaskService = [] {
    // Runs while this unit's globals are initialised, before any service exists. That works
    // because setRowStore reaches its map through a function that builds it on first use. What is
    // registered is a free function that gets the database path as an argument, so one entry
    // serves all spaces.
    TaskServiceImpl::setRowStore(ZorvkeepDataType::taskNodeRecord, &storeTaskItemRowsAt<ZorvkeepDataType::taskNodeRecord>);
    TaskServiceImpl::setRowStore(ZorvkeepDataType::taskNodeLink, &storeTaskItemRowsAt<ZorvkeepDataType::taskNodeLink>);
    TaskServiceImpl::setRowStore(ZorvkeepDataType::taskNodeIssue, &storeTaskItemRowsAt<ZorvkeepDataType::taskNodeIssue>);
    TaskServiceImpl::setRowStore(ZorvkeepDataType::taskNodeFile, &storeTaskItemRowsAt<ZorvkeepDataType::taskNodeFile>);
    // The value has no use of its own; a namespace-level constant needs an initialiser, and that
    // is what makes the registrations above run.
    return true;
}();
} // namespace

// Turns the kind known at run time into the template argument of storeTaskItemRowsAt. A kind this
// service does not store, or an empty list, returns without an error, so a caller that must know
// asks storesKind first.
QCoro::Task<> TaskRecordsServiceImpl::storeMergedRows(ZorvkeepDataType dataType, QList<Json> convertedRows, SqlExecutor *in) {
    if (!storesKind(dataType) || convertedRows.isEmpty())
        co_return;
    const QString path = co_await databasePath();
    // The final else is reached by taskNodeFile alone, because storesKind has already turned away
    // whatever is not one of the four kinds.
    if (dataType == ZorvkeepDataType::taskNodeRecord)
        co_await storeTaskItemRowsAt<ZorvkeepDataType::taskNodeRecord>(path, convertedRows, in);
    else if (dataType == ZorvkeepDataType::taskNodeLink)
        co_await storeTaskItemRowsAt<ZorvkeepDataType::taskNodeLink>(path, convertedRows, in);
    else if (dataType == ZorvkeepDataType::taskNodeIssue)
        co_await storeTaskItemRowsAt<ZorvkeepDataType::taskNodeIssue>(path, convertedRows, in);
    else
        co_await storeTaskItemRowsAt<ZorvkeepDataType::taskNodeFile>(path, convertedRows, in);
}

} // namespace zorv
