/*
 * Runs the changes, reads and merges of tasks, task nodes and node notes for one space on its
 * local task store. A change resolves the database path, writes to the store and then gives the
 * rows to _course, which leads back to sendToZorvkeep; changes that can touch a task's tags also
 * bring the tag relations up to date. Rows from other devices go through mergeRows under _lock,
 * and kinds this service has no reader for are stored by functions registered with setRowStore.
 * That registry and the two static hooks are shared by the services of all spaces.
 */
#include "features/task/service/task_service.h"

#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorv_model_convert.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/links_tags/service/tag_service.h"
#include "core/utils/current_user.h"
#include "zorvline_client/tags_text.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_shared/change_time.h"
#include "zorvline_shared/instance_map.h"

#include <map>
#include <memory>

namespace zorv {

// Asked by the deletions for the user to record. It is a replaceable function, and the deletions
// check it first, so an empty one means "no user" and does not throw.
std::function<std::optional<QString>()> TaskServiceImpl::currentUserIdText = [] { return CurrentUser::idText(); };
// Empty unless someone sets it; beforeTaskRowWrite is the one place that calls it.
std::function<void()> TaskServiceImpl::beforeRowWrite;

namespace {
// The map is built on first use because other units register their stores during static
// initialisation. As a plain global it might not be constructed yet when the first registration
// arrives.
std::map<ZorvkeepDataType, TaskServiceImpl::RowStore> &rowStores() {
    static std::map<ZorvkeepDataType, TaskServiceImpl::RowStore> stores;
    return stores;
}

// Keeps the order of the records and gives an empty list for none.
template <class R>
QList<Json> jsonRows(const QList<R> &records) {
    QList<Json> out;
    out.reserve(records.size());
    for (const R &r : records)
        out.append(r.toJson());
    return out;
}

// Called by the task and node updates after the path is known and directly before the store's
// write. Creates, copies, deletions, notes and merges do not call it. The check is needed because
// calling an empty std::function throws.
void beforeTaskRowWrite() {
    if (TaskServiceImpl::beforeRowWrite)
        TaskServiceImpl::beforeRowWrite();
}

} // namespace

// Only a missing id falls back to the current space. An id that is present but empty is passed on
// and fails in getInstance. The argument of value_or is evaluated either way, so the current space
// is asked for even when an id was given.
TaskServiceImpl &TaskService::get(std::optional<QString> spaceId) {
    return TaskServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

TaskServiceImpl &TaskServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<TaskServiceImpl> instances;
    return instances.get(spaceId, [&] { return new TaskServiceImpl(spaceId); }); // throws for an empty id
}

// _course uses _dataChangeNotifier and must be declared after it in the class. Its callback holds
// `this`, so the service may not move or go away while _course can still call it.
TaskServiceImpl::TaskServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _dataChangeNotifier(DataChangeNotifier::getInstance(spaceId)),
      _course(_dataChangeNotifier, [this](ZorvkeepDataType dataType, QList<Json> rows, DataChangeType) {
          // Sent without a change type, so sendToZorvkeep raises no event; _course makes the
          // announcement itself.
          return sendToZorvkeep(dataType, std::move(rows));
      }) {}

// A second registration for the same kind replaces the first. The entry counts for every space,
// which is why a store is given the database path with each call.
void TaskServiceImpl::setRowStore(ZorvkeepDataType dataType, RowStore store) { rowStores()[dataType] = std::move(store); }

// Gives back a copy, so the caller's function stays valid whatever happens to the map later. An
// unregistered kind yields an empty function, which mergeRows tests as false; find is used because
// operator[] would add an empty entry.
TaskServiceImpl::RowStore TaskServiceImpl::rowStore(ZorvkeepDataType dataType) {
    const auto it = rowStores().find(dataType);
    return it == rowStores().end() ? RowStore() : it->second;
}

QCoro::Task<QString> TaskServiceImpl::databasePath() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return path;
}

// Takes the task by value, since it waits several times and the caller's object might change
// meanwhile. The tags are made known to the tag service first, and then the relations of this task
// are refreshed to the same names.
QCoro::Task<> TaskServiceImpl::syncTags(ZorvTask task) {
    const QStringList names = tagNamesForServices(task.tags);
    // Missing or empty tags skip only this step. The refresh below still runs, so a task whose
    // text went from two tags to none does not keep its two old relations.
    if (task.tags && !task.tags->isEmpty())
        co_await TagServiceImpl::getInstance(_spaceId).syncTagsFromData(names);
    // The relations follow the tags text at once (also when it became empty),
    // so the tag filters of the task page see the change.
    const QString path = co_await databasePath();
    // The relations are found by the target type "task" and the uuid, so the task must carry its
    // final uuid when it gets here.
    co_await LocalTagService::getInstance(path).refreshTagsForTarget(names, QStringLiteral("task"), task.uuid);
}

// ---- tasks

QCoro::Task<ZorvTask> TaskServiceImpl::createTask(ZorvTask task) {
    const QString path = co_await databasePath();
    // The same local `task` is given to the store, handed on, used for the tags and returned; no
    // row is read back from the store.
    co_await LocalZorvTaskService::getInstance(path).createTask(task);
    // Comes before the tags are synced. If syncTags throws, the caller sees the error, but the row
    // is already stored and handed on.
    _course.written(ZorvkeepDataType::task, QList<Json>{task.toJson()});
    co_await syncTags(task);
    co_return task;
}

// Writes and hands on the caller's whole task, so its other fields must be current too. To change
// a few fields of a row that may have moved on meanwhile, updateTaskFields is the one that reads
// the stored row back.
QCoro::Task<ZorvTask> TaskServiceImpl::updateTask(ZorvTask task) {
    const QString path = co_await databasePath();
    beforeTaskRowWrite();
    co_await LocalZorvTaskService::getInstance(path).updateTask(task);
    _course.written(ZorvkeepDataType::task, QList<Json>{task.toJson()});
    co_await syncTags(task);
    co_return task;
}

// Leaves the tag relations alone: a changed tags text in this task is not followed up here, though
// the whole task as passed is handed on.
QCoro::Task<ZorvTask> TaskServiceImpl::updateTaskStatus(ZorvTask task) {
    const QString path = co_await databasePath();
    beforeTaskRowWrite();
    co_await LocalZorvTaskService::getInstance(path).updateTaskStatus(task);
    _course.written(ZorvkeepDataType::task, QList<Json>{task.toJson()});
    co_return task;
}

// `values` needs a uuid and the named fields; the rest of it may be left at its defaults. That is
// why it is never handed on itself.
QCoro::Task<std::optional<ZorvTask>> TaskServiceImpl::updateTaskFields(ZorvTask values, QStringList fields) {
    const QString path = co_await databasePath();
    LocalZorvTaskService &store = LocalZorvTaskService::getInstance(path);
    beforeTaskRowWrite();
    // False means nothing was written for that uuid; the caller then gets none and no row travels.
    const bool written = co_await store.updateTaskFields(values, fields);
    if (!written)
        co_return std::nullopt;
    // Read back because `values` holds only the named fields. Sending it would give the other
    // devices defaults in place of the fields that were not named.
    std::optional<ZorvTask> stored = co_await store.queryTask(values.uuid);
    if (!stored)
        co_return std::nullopt; // deleted right after the write: its deletion travels as it is
    _course.written(ZorvkeepDataType::task, QList<Json>{stored->toJson()});
    // The relations are touched only when the tags were among the written fields, and they follow
    // the stored text, not the one in `values`.
    if (fields.contains(QStringLiteral("tags")))
        co_await syncTags(*stored);
    co_return stored;
}

QCoro::Task<std::optional<ZorvTask>> TaskServiceImpl::updateTaskCompletion(QString uuid, bool completed,
                                                                           std::optional<Moment> completeDate) {
    ZorvTask values;
    values.uuid = uuid;
    values.isCompleted = completed;
    // A completed task without a given date gets the present time. Reopening sets none, and since
    // completeDate is named in the fields below in both cases, the old date is overwritten with
    // none and does not linger on an open task.
    values.completeDate = completed ? std::optional<Moment>(completeDate.value_or(Moment::now())) : std::nullopt;
    const QStringList fields{QStringLiteral("isCompleted"), QStringLiteral("completeDate")};
    std::optional<ZorvTask> stored = co_await updateTaskFields(values, fields);
    co_return stored;
}

QCoro::Task<> TaskServiceImpl::deleteTask(QStringList uuids) {
    // Read before the first wait, so the deletion is recorded for the user who was current when it
    // began, even if that changes while the path is being fetched.
    const std::optional<QString> user = currentUserIdText ? currentUserIdText() : std::nullopt;
    const QString path = co_await databasePath();
    // The rows travel as the deletion stored them.
    const QList<ZorvTask> stored = co_await LocalZorvTaskService::getInstance(path).deleteTask(uuids, user);
    // Holds only the rows the store reports back, which can be fewer than the uuids asked for. For
    // an empty list sendToZorvkeep sends nothing.
    _course.written(ZorvkeepDataType::task, jsonRows(stored));
}

QCoro::Task<std::optional<ZorvTask>> TaskServiceImpl::copyTask(QString uuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvTask> copy = co_await LocalZorvTaskService::getInstance(path).copyTask(uuid);
    if (!copy)
        co_return std::nullopt;
    // Handed on and announced as a created task is, so it reaches the other devices and pages.
    _course.written(ZorvkeepDataType::task, QList<Json>{copy->toJson()});
    // Uses the copy and not the source, so the relations are made for the copy's own uuid.
    co_await syncTags(*copy);
    co_return copy;
}

QCoro::Task<ZorvResponse> TaskServiceImpl::queryPage(ZorvPageRequest request) {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvTaskService::getInstance(path).queryPage(request);
    co_return r;
}

QCoro::Task<ZorvResponse> TaskServiceImpl::queryPageFilter() {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvTaskService::getInstance(path).queryPageFilter();
    co_return r;
}

// ---- task nodes

QCoro::Task<ZorvTaskNode> TaskServiceImpl::createTaskNode(ZorvTaskNode node) {
    const QString path = co_await databasePath();
    co_await LocalZorvTaskService::getInstance(path).createTaskNode(node);
    _course.written(ZorvkeepDataType::taskNode, QList<Json>{node.toJson()});
    co_return node;
}

// As with updateTask, the caller's whole node is written and handed on without being read back.
QCoro::Task<ZorvTaskNode> TaskServiceImpl::updateTaskNode(ZorvTaskNode node) {
    const QString path = co_await databasePath();
    beforeTaskRowWrite();
    co_await LocalZorvTaskService::getInstance(path).updateTaskNode(node);
    _course.written(ZorvkeepDataType::taskNode, QList<Json>{node.toJson()});
    co_return node;
}

// Wraps the node in a list of one and uses the list version, so the hook, the read-back and the
// hand-over exist once. An empty result means the node was not written or was gone when it was
// read back.
QCoro::Task<std::optional<ZorvTaskNode>> TaskServiceImpl::updateTaskNodeFields(ZorvTaskNode values, QStringList fields) {
    QList<ZorvTaskNode> one{values};
    const QList<ZorvTaskNode> stored = co_await updateTaskNodeListFields(one, fields);
    if (stored.isEmpty())
        co_return std::nullopt;
    co_return stored.first();
}

QCoro::Task<QList<ZorvTaskNode>> TaskServiceImpl::updateTaskNodeListFields(QList<ZorvTaskNode> values, QStringList fields) {
    QList<ZorvTaskNode> stored;
    if (values.isEmpty())
        co_return stored;
    const QString path = co_await databasePath();
    LocalZorvTaskService &store = LocalZorvTaskService::getInstance(path);
    beforeTaskRowWrite();
    // The store answers with the uuids it wrote. Only these are read back, handed on and returned;
    // the others are missing from the result without an error.
    const QStringList written = co_await store.updateTaskNodeListFields(values, fields);
    if (written.isEmpty())
        co_return stored;
    // Handed on and announced as stored: the other fields are what the store holds, not the caller's.
    const QList<ZorvTaskNode> found = co_await store.queryTaskNodesByUuids(written);
    QList<Json> rows;
    // Walks `written` and not `found`, so the result keeps the order of the writes whatever order
    // the query returns. A node deleted in between is skipped: with a, b, c written and c, a
    // found, the result is a, c.
    for (const QString &uuid : written)
        for (const ZorvTaskNode &node : found)
            if (node.uuid == uuid) {
                stored.append(node);
                rows.append(node.toJson());
                break;
            }
    // All rows go in one hand-over, so a change of many nodes is sent and announced together.
    _course.written(ZorvkeepDataType::taskNode, rows);
    co_return stored;
}

QCoro::Task<std::optional<ZorvTaskNode>> TaskServiceImpl::updateTaskNodeCompletion(QString uuid, bool completed,
                                                                                   std::optional<Moment> completeDate) {
    ZorvTaskNode values;
    values.uuid = uuid;
    values.isCompleted = completed;
    QStringList fields{QStringLiteral("isCompleted")};
    // completeDate is named only when completing. Reopening a node names isCompleted alone, so its
    // stored date is not part of the write; updateTaskCompletion, in contrast, clears the date of
    // a task.
    if (completed) {
        values.completeDate = completeDate.value_or(Moment::now());
        fields << QStringLiteral("completeDate");
    }
    std::optional<ZorvTaskNode> stored = co_await updateTaskNodeFields(values, fields);
    co_return stored;
}

// Writes whole nodes and hands on and returns them as the caller passed them. When only some
// fields changed, updateTaskNodeListFields is the way that keeps the stored values of the others.
QCoro::Task<QList<ZorvTaskNode>> TaskServiceImpl::updateTaskNodeList(QList<ZorvTaskNode> nodes) {
    if (nodes.isEmpty())
        co_return nodes;
    const QString path = co_await databasePath();
    beforeTaskRowWrite();
    co_await LocalZorvTaskService::getInstance(path).updateTaskNodeList(nodes);
    QList<Json> rows;
    rows.reserve(nodes.size());
    for (const ZorvTaskNode &node : nodes)
        rows.append(node.toJson());
    _course.written(ZorvkeepDataType::taskNode, rows);
    co_return QList<ZorvTaskNode>(nodes);
}

QCoro::Task<ZorvTaskNode> TaskServiceImpl::updateTaskNodeStatus(ZorvTaskNode node) {
    const QString path = co_await databasePath();
    beforeTaskRowWrite();
    co_await LocalZorvTaskService::getInstance(path).updateTaskNodeStatus(node);
    _course.written(ZorvkeepDataType::taskNode, QList<Json>{node.toJson()});
    co_return node;
}

// Same course as deleteTask: the user is read before the first wait, and the rows that travel are
// the ones the store returned.
QCoro::Task<> TaskServiceImpl::deleteTaskNodeList(QStringList uuids) {
    const std::optional<QString> user = currentUserIdText ? currentUserIdText() : std::nullopt;
    const QString path = co_await databasePath();
    const QList<ZorvTaskNode> stored = co_await LocalZorvTaskService::getInstance(path).deleteTaskNodeList(uuids, user);
    _course.written(ZorvkeepDataType::taskNode, jsonRows(stored));
}

// ---- notes of task nodes

QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> TaskServiceImpl::createTaskNodeNote(QString taskNodeId,
                                                                                      QString content) {
    const QString path = co_await databasePath();
    std::optional<ZorvTaskNodeNoteRecord> record =
        co_await LocalZorvTaskService::getInstance(path).createTaskNodeNote(taskNodeId, content);
    // No record back from the store means there is nothing to hand on, and the caller gets the
    // same empty optional. updateTaskNodeNote keeps to this too.
    if (record)
        _course.written(ZorvkeepDataType::taskNodeNote, QList<Json>{record->toJson()});
    co_return record;
}

QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> TaskServiceImpl::updateTaskNodeNote(QString taskNodeId,
                                                                                      QString content) {
    const QString path = co_await databasePath();
    std::optional<ZorvTaskNodeNoteRecord> record =
        co_await LocalZorvTaskService::getInstance(path).updateTaskNodeNote(taskNodeId, content);
    if (record)
        _course.written(ZorvkeepDataType::taskNodeNote, QList<Json>{record->toJson()});
    co_return record;
}

// The kept version is returned but not given to _course, so this call neither sends nor announces
// anything.
QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> TaskServiceImpl::keepTaskNodeNoteVersion(QString taskNodeId,
                                                                                           QString content) {
    const QString path = co_await databasePath();
    std::optional<ZorvTaskNodeNoteRecord> kept =
        co_await LocalZorvTaskService::getInstance(path).keepTaskNodeNoteVersion(taskNodeId, content);
    co_return kept;
}

QCoro::Task<QList<ZorvTaskNodeNoteRecord>> TaskServiceImpl::queryTaskNodeNoteVersions(QString taskNodeId) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNodeNoteRecord> versions =
        co_await LocalZorvTaskService::getInstance(path).queryTaskNodeNoteVersions(taskNodeId);
    co_return versions;
}

// ---- reads

QCoro::Task<std::optional<ZorvTask>> TaskServiceImpl::queryTask(QString uuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvTask> task = co_await LocalZorvTaskService::getInstance(path).queryTask(uuid);
    co_return task;
}

QCoro::Task<QList<ZorvTask>> TaskServiceImpl::queryTaskList(QString keyword, QStringList tagNames, QString day,
                                                            std::optional<TaskListCursor> after) {
    const QString path = co_await databasePath();
    QList<ZorvTask> tasks = co_await LocalZorvTaskService::getInstance(path).queryTaskList(keyword, tagNames, day, after);
    co_return tasks;
}

QCoro::Task<QStringList> TaskServiceImpl::queryTaskTagList() {
    const QString path = co_await databasePath();
    QStringList names = co_await LocalZorvTaskService::getInstance(path).queryTaskTagList();
    co_return names;
}

QCoro::Task<ZorvResponse> TaskServiceImpl::queryTaskStatistics() {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvTaskService::getInstance(path).queryTaskStatistics();
    co_return r;
}

QCoro::Task<ZorvResponse> TaskServiceImpl::queryHeartMap() {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvTaskService::getInstance(path).queryHeartMap();
    co_return r;
}

// The keyword, day, cursor and scope go to the store as they are; no filtering or sorting is added
// here, nor in the other reads of this group.
QCoro::Task<QList<ZorvTaskNode>> TaskServiceImpl::queryTaskNodeList(QString keyword, QString day,
                                                                    std::optional<TaskListCursor> after,
                                                                    LocalZorvTaskService::NodeScope scope) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNode> nodes =
        co_await LocalZorvTaskService::getInstance(path).queryTaskNodeList(keyword, day, after, scope);
    co_return nodes;
}

QCoro::Task<QList<ZorvTaskNode>> TaskServiceImpl::queryTaskNodeListByTaskId(QString taskId) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNode> nodes = co_await LocalZorvTaskService::getInstance(path).queryTaskNodeListByTaskId(taskId);
    co_return nodes;
}

QCoro::Task<QList<ZorvTaskNode>> TaskServiceImpl::queryTaskNodeListByTaskIds(QStringList taskIds) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNode> nodes = co_await LocalZorvTaskService::getInstance(path).queryTaskNodeListByTaskIds(taskIds);
    co_return nodes;
}

// Callers that need a certain order match the nodes by uuid themselves, as
// updateTaskNodeListFields does.
QCoro::Task<QList<ZorvTaskNode>> TaskServiceImpl::queryTaskNodesByUuids(QStringList uuids) {
    const QString path = co_await databasePath();
    QList<ZorvTaskNode> nodes = co_await LocalZorvTaskService::getInstance(path).queryTaskNodesByUuids(uuids);
    co_return nodes;
}

QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> TaskServiceImpl::queryTaskNodeNote(QString taskNodeId) {
    const QString path = co_await databasePath();
    std::optional<ZorvTaskNodeNoteRecord> r = co_await LocalZorvTaskService::getInstance(path).queryTaskNodeNote(taskNodeId);
    co_return r;
}

// ---- hand-over and merge

QCoro::Task<> TaskServiceImpl::sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows,
                                              std::optional<DataChangeType> changeType) {
    if (rows.isEmpty())
        co_return;
    // Waited for before the event, so a failed send throws and leaves the event unraised.
    co_await ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, dataType, _spaceId);
    if (changeType)
        co_await _dataChangeNotifier.notifyChange(*changeType, rows, dataType);
}

void TaskServiceImpl::onUpdateRows(ZorvkeepDataType dataType, QList<Json> rows) {
    _course.announce(dataType, std::move(rows));
}

QCoro::Task<> TaskServiceImpl::mergeRows(ZorvkeepDataType dataType, QList<Json> rows) {
    if (rows.isEmpty())
        co_return;
    // Held to the end of the coroutine, so marking the copies as stored and adopting the notes
    // also finish before the next batch of this space starts.
    auto guard = co_await _lock.lock();
    // A row the other road brought already (messages and block lines both carry every row)
    // is not merged or stored again.
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(_spaceId);
    // A row that does not read as its record is left out; the others are stored.
    QList<UnreadableRow> unreadable;
    const QString path = co_await databasePath();
    LocalZorvTaskService &store = LocalZorvTaskService::getInstance(path);
    // A copy kept in this coroutine's frame. The callback below refers to it, to `store` and to
    // the two lists by reference, which holds because mergeAndStore is awaited before any of them
    // ends.
    const RowStore storeRows = rowStore(dataType);
    // True when the batch has somewhere to go: one of the three kinds read here, or a kind with a
    // registered store.
    const bool taskKind = dataType == ZorvkeepDataType::task || dataType == ZorvkeepDataType::taskNode ||
                          dataType == ZorvkeepDataType::taskNodeNote || storeRows;
    // Declared outside the callback because the notes are needed again after mergeAndStore has
    // returned, when they are adopted.
    QList<ZorvTaskNodeNoteRecord> noteRecords;
    ZorvkeepRowMergeHelper::StoreMerged write = [dataType, path, &store, &storeRows, &unreadable,
                                                 &noteRecords](ZorvkeepRowMergeHelper::MergedForStore &merged,
                                                               SqlExecutor &txn) -> QCoro::Task<> {
        switch (dataType) {
        case ZorvkeepDataType::task: {
            // Rows that do not read go to `unreadable` with their place in merged.rows. Nothing is
            // thrown here, so the readable tasks are still inserted.
            const QList<ZorvTask> tasks = readMergedRows<ZorvTask>(dataType, merged.rows, &ZorvTask::fromJson, unreadable);
            if (!tasks.isEmpty())
                co_await store.batchInsertTasks(tasks, &txn);
            break;
        }
        case ZorvkeepDataType::taskNode: {
            const QList<ZorvTaskNode> nodes =
                readMergedRows<ZorvTaskNode>(dataType, merged.rows, &ZorvTaskNode::fromJson, unreadable);
            if (!nodes.isEmpty())
                co_await store.batchInsertTaskNodes(nodes, &txn);
            break;
        }
        case ZorvkeepDataType::taskNodeNote: {
            // Assigned to the outer list and not to a local one, so the adoption step after the
            // merge works on the same records that were stored.
            noteRecords = readMergedRows<ZorvTaskNodeNoteRecord>(dataType, merged.rows, &ZorvTaskNodeNoteRecord::fromJson,
                                                                 unreadable);
            if (!noteRecords.isEmpty())
                co_await store.mergeTaskNodeNoteList(noteRecords, &txn);
            break;
        }
        default: {
            if (!storeRows)
                co_return; // a kind no store takes: nothing of it was stored
            QList<Json> converted;
            converted.reserve(merged.rows.size());
            // The index counts in merged.rows and not in `converted`, whose places shift when a
            // row fails. With three rows and the second failing, `converted` holds two rows, while
            // `unreadable` names index 1, the place markStored has to pass over.
            for (qsizetype i = 0; i < merged.rows.size(); ++i) {
                QString error;
                if (std::optional<Json> row = ZorvModelConvert::convertRow(dataType, merged.rows[i], &error)) {
                    converted.append(std::move(*row));
                    continue;
                }
                // Logged and collected at once: the log keeps the reason for this row, and the
                // collected entry makes the whole merge fail at its end.
                merged_records_detail::logUnreadable(dataType, i, error, merged.rows[i]);
                unreadable.append(UnreadableRow{i, merged_records_detail::uuidOf(merged.rows[i]), error});
            }
            // The store leaves out (and names) rows that do not read; then none of the copies is
            // marked stored, and the batch merges again when it comes again.
            if (!converted.isEmpty())
                co_await storeRows(path, converted, &txn);
            break;
        }
        }
    };
    // An exception from the callback, such as the one a registered store throws for rows it cannot
    // read, leaves through here, and none of the steps below run.
    const ZorvkeepRowMergeHelper::MergedForStore merged = co_await merger.mergeAndStore(dataType, rows, write);
    // For a kind without a store the callback wrote nothing. Returning before markStored keeps
    // those copies from counting as stored.
    if (!taskKind)
        co_return;
    // Only note bodies travel. The note rows here then point at the newest live merged bodies,
    // else a node's note from another device (or an archive) is stored but never read back as its note.
    if (!noteRecords.isEmpty())
        co_await store.adoptMergedTaskNodeNotes(noteRecords);
    // Marks all copies but the unreadable ones, which can then be merged again when they come
    // again. It follows the note adoption, so if that throws, the batch is not marked.
    merger.markStored(merged, indexesOf(unreadable));
    // Thrown last, so by then the readable rows are stored and marked and the error concerns only
    // the rows left out. With no unreadable rows the merge ends normally.
    throwIfUnreadable(dataType, unreadable);
}

} // namespace zorv
