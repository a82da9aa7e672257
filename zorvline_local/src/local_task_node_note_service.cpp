// The notes of task nodes: a note row per node pointing at its current body
// record, and the merge of body records from other devices.
#include "zorvline_local/local_task_service.h"

#include "change_times.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sql_value.h"
#include "zorvline_local/sqlite_database.h"

#include <QHash>
#include <QStringList>

namespace zorv {

namespace {

using NoteRecordRows = RowConverter<ZorvTaskNodeNoteRecord>;

// A missing time becomes 0 and so ranks before any time after the epoch. Parts of a millisecond
// are dropped, so 5000 and 5999 microseconds both give 5 and count as equal in the merge.
std::int64_t noteRecordMs(const std::optional<Moment> &t) {
    return t ? Moment::floorDiv(t->microsecondsSinceEpoch(), 1000) : 0;
}

// A kept version of a node's note: a record of its own that no note row points at, dated
// when its text was written.
ZorvTaskNodeNoteRecord taskNodeNoteVersion(const QString &taskNodeId, const ZorvTaskNodeNoteRecord &from) {
    // The uuid is the new object's own and is not taken from `from`, so inserting the version adds
    // a row and leaves the source record as it is.
    ZorvTaskNodeNoteRecord version;
    version.userId = 0;
    version.type = LocalZorvTaskService::taskNodeNoteVersionType();
    version.taskNodeId = taskNodeId;
    version.content = from.content;
    version.deleted = false;
    // The author is whoever last changed the text, or its creator when no updater is recorded.
    version.createBy = from.updateBy ? from.updateBy : from.createBy;
    version.createTime = Moment::now();
    version.updateBy = version.createBy;
    // A text written at 10:00 and replaced at 12:00 gets createTime 12:00 and updateTime 10:00,
    // which lets the version list sort by when the texts were written.
    version.updateTime = from.updateTime ? from.updateTime : version.createTime;
    return version;
}

// The item's note row made when it has none, in one statement: a local write and a merge that
// both found no row yet would otherwise each add one, pointing at different bodies.
SqlStatement insertTaskNodeNoteIfNone(const QString &taskNodeId, const QString &recordId, long long now) {
    ZorvTaskNodeNote note;
    note.userId = 0;
    note.taskNodeId = taskNodeId;
    note.recordId = recordId;
    note.deleted = false;
    note.createBy = QStringLiteral("0");
    note.createTime = Moment::fromMillisecondsSinceEpoch(now);
    note.updateBy = QStringLiteral("0");
    note.updateTime = note.createTime;
    const RowMap row = RowConverter<ZorvTaskNodeNote>::toRow(note);
    QStringList columns;
    SqlArgs args;
    // Columns and values are collected in the same pass, so the n-th placeholder matches the n-th
    // column. The two arguments appended after the loop belong to the NOT EXISTS test.
    for (const auto &[column, value] : row) {
        columns << column;
        args.append(value);
    }
    args.append(SqlValue(taskNodeId));
    args.append(SqlValue(0));
    // The test does not look at the deleted column, so a note row marked deleted also prevents a
    // second one for the node.
    return {QStringLiteral("INSERT INTO zorv_task_node_note (%1) SELECT %2 WHERE NOT EXISTS (SELECT 1 FROM "
                           "zorv_task_node_note WHERE taskNodeId = ? AND userId = ?)")
                .arg(columns.join(u','), placeholders(columns.size())),
            args};
}

} // namespace

// Follows the note row to its body record. A missing or deleted row at either step, or a note row
// that names no body, gives nullopt.
QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> LocalZorvTaskService::queryTaskNodeNote(QString taskNodeId) {
    auto database = co_await db();
    const SqlRows notes = co_await database->query(
        QStringLiteral("SELECT recordId FROM zorv_task_node_note WHERE taskNodeId = ? AND deleted = 0 AND userId = ? "
                       "LIMIT 1"),
        sqlArgs(taskNodeId, 0));
    if (notes.isEmpty())
        co_return std::nullopt;
    const QString recordId = notes.first().value(QStringLiteral("recordId")).toText();
    if (recordId.isEmpty())
        co_return std::nullopt;
    const SqlRows records = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_task_node_note_record WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(recordId, 0));
    if (records.isEmpty())
        co_return std::nullopt;
    co_return NoteRecordRows::fromRow(records.first());
}

// Returns nullopt and writes nothing when the node has no live row. If the node already has a
// note, its former body record is not touched; it merely stops being the current one and from then
// on shows up in queryTaskNodeNoteVersions.
QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> LocalZorvTaskService::createTaskNodeNote(QString taskNodeId,
                                                                                           QString content) {
    auto database = co_await db();
    const SqlRows node = co_await database->query(
        QStringLiteral("SELECT userId FROM zorv_task_node WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(taskNodeId, 0));
    if (node.isEmpty())
        co_return std::nullopt;
    const Moment now = Moment::now();
    ZorvTaskNodeNoteRecord record;
    record.userId = 0;
    record.type = QStringLiteral("content");
    record.taskNodeId = taskNodeId;
    record.content = content;
    record.deleted = false;
    record.createBy = QStringLiteral("0");
    record.createTime = now;
    record.updateBy = QStringLiteral("0");
    record.updateTime = now;
    // The body and the note row pointing at it in one transaction: the item's one note row
    // points at the new body, or is made.
    const long long stamp = static_cast<long long>(now.millisecondsSinceEpoch());
    QList<SqlStatement> writes{NoteRecordRows::insert(record)};
    // Only one of the next two statements takes effect. Where a note row exists, the UPDATE
    // repoints it and the INSERT adds nothing; where none exists, the UPDATE matches no row and
    // the INSERT makes it. The expression from updateTimeAfterStoredSql takes one argument,
    // `stamp`, so the arguments must stay in this order.
    writes.append({QStringLiteral("UPDATE zorv_task_node_note SET recordId = ?, updateTime = ") + updateTimeAfterStoredSql() +
                       QStringLiteral(", updateBy = ? WHERE taskNodeId = ? AND userId = ?"),
                   sqlArgs(record.uuid, stamp, "0", taskNodeId, 0)});
    writes.append(insertTaskNodeNoteIfNone(taskNodeId, record.uuid, stamp));
    co_await database->batch(writes);
    co_return record;
}

// Overwrites the current body record in place, so its uuid stays the same and the note row needs
// no new recordId. The replaced text is copied into a version record in the same batch.
QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> LocalZorvTaskService::updateTaskNodeNote(QString taskNodeId,
                                                                                           QString content) {
    auto database = co_await db();
    const SqlRows notes = co_await database->query(
        QStringLiteral("SELECT recordId FROM zorv_task_node_note WHERE taskNodeId = ? AND userId = ? LIMIT 1"),
        sqlArgs(taskNodeId, 0));
    const QString recordId = notes.isEmpty() ? QString() : notes.first().value(QStringLiteral("recordId")).toText();
    // With no note row, or one that names no body, there is nothing to overwrite, and
    // createTaskNodeNote takes over with its check that the node is live.
    if (recordId.isEmpty()) {
        std::optional<ZorvTaskNodeNoteRecord> created = co_await createTaskNodeNote(taskNodeId, content);
        co_return created;
    }
    const long long now = nowMs();
    QList<SqlStatement> writes;
    // The text this write replaces stays as a version of the note (whoever wrote it: the
    // editor, a tool, another device), so no write of the note loses another's.
    const SqlRows current = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_task_node_note_record WHERE uuid = ? AND userId = ? LIMIT 1"),
        sqlArgs(recordId, 0));
    if (!current.isEmpty()) {
        const ZorvTaskNodeNoteRecord replaced = NoteRecordRows::fromRow(current.first());
        // Empty or unchanged text leaves no version: going from "draft" to "final" keeps "draft",
        // and saving "final" again keeps nothing.
        if (replaced.content && !replaced.content->isEmpty() && *replaced.content != content)
            writes.append(NoteRecordRows::insert(taskNodeNoteVersion(taskNodeId, replaced)));
    }
    // Each stamped after its stored time, as the devices keep the newer copy.
    writes.append({QStringLiteral("UPDATE zorv_task_node_note_record SET content = ?, updateTime = ") +
                       updateTimeAfterStoredSql() + QStringLiteral(", updateBy = ? WHERE uuid = ? AND userId = ?"),
                   sqlArgs(content, now, "0", recordId, 0)});
    writes.append({QStringLiteral("UPDATE zorv_task_node_note SET updateTime = ") + updateTimeAfterStoredSql() +
                       QStringLiteral(", updateBy = ? WHERE taskNodeId = ? AND userId = ?"),
                   sqlArgs(now, "0", taskNodeId, 0)});
    co_await database->batch(writes);
    // Read back because the stored updateTime is worked out inside the SQL and may differ from
    // `now`.
    const SqlRows records = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_task_node_note_record WHERE uuid = ? AND userId = ? LIMIT 1"),
        sqlArgs(recordId, 0));
    if (records.isEmpty())
        co_return std::nullopt;
    co_return NoteRecordRows::fromRow(records.first());
}

// Adds a text to the note's history without changing the current body or the note row. An empty
// node id or an empty text stores nothing and gives nullopt.
QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> LocalZorvTaskService::keepTaskNodeNoteVersion(QString taskNodeId,
                                                                                                QString content) {
    if (taskNodeId.isEmpty() || content.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    // Only a carrier for the fields that taskNodeNoteVersion reads. The record that is stored and
    // returned is `version`.
    ZorvTaskNodeNoteRecord kept;
    kept.content = content;
    kept.createBy = QStringLiteral("0");
    kept.updateBy = QStringLiteral("0");
    kept.updateTime = Moment::now();
    const ZorvTaskNodeNoteRecord version = taskNodeNoteVersion(taskNodeId, kept);
    const SqlStatement insert = NoteRecordRows::insert(version);
    co_await database->execute(insert.sql, insert.args);
    co_return version;
}

// Lists the live records of the node other than its current body, latest text first. The type is
// not tested, so former bodies that createTaskNodeNote replaced appear next to the kept versions.
QCoro::Task<QList<ZorvTaskNodeNoteRecord>> LocalZorvTaskService::queryTaskNodeNoteVersions(QString taskNodeId) {
    auto database = co_await db();
    const SqlRows notes = co_await database->query(
        QStringLiteral("SELECT recordId FROM zorv_task_node_note WHERE taskNodeId = ? AND deleted = 0 AND userId = ? "
                       "LIMIT 1"),
        sqlArgs(taskNodeId, 0));
    const QString current = notes.isEmpty() ? QString() : notes.first().value(QStringLiteral("recordId")).toText();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_task_node_note_record WHERE taskNodeId = ? AND userId = ? AND deleted = 0 "
                       "AND uuid <> ? ORDER BY updateTime DESC, createTime DESC, id DESC"),
        sqlArgs(taskNodeId, 0, current));
    co_return NoteRecordRows::fromRows(rows);
}

// Merges records by uuid: each incoming one is compared with the stored row of the same uuid, and
// the winners are written together in one batch at the end. Note rows are left alone here;
// adoptMergedTaskNodeNotes decides afterwards which body a node points at. An `in` executor serves
// both the reads and the batch and must stay valid until the coroutine ends.
QCoro::Task<> LocalZorvTaskService::mergeTaskNodeNoteList(QList<ZorvTaskNodeNoteRecord> records, SqlExecutor *in) {
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    const Moment now = Moment::now();
    QList<SqlStatement> batch;
    for (ZorvTaskNodeNoteRecord r : records) {
        // Missing times are filled in before the comparison, so an incoming record without an
        // updateTime counts as written now.
        r.userId = 0;
        if (!r.createTime)
            r.createTime = now;
        if (!r.updateTime)
            r.updateTime = now;
        const SqlRows stored = co_await database.query(
            QStringLiteral("SELECT * FROM zorv_task_node_note_record WHERE uuid = ? AND userId = ? LIMIT 1"),
            sqlArgs(r.uuid, 0));
        std::optional<ZorvTaskNodeNoteRecord> existing;
        if (!stored.isEmpty())
            existing = NoteRecordRows::fromRow(stored.first());
        ZorvTaskNodeNoteRecord winner = r;
        if (existing) {
            const ZorvTaskNodeNoteRecord &e = *existing;
            // Content is chosen first and deletion state second. An incoming deletion at least as
            // late as the stored one takes the incoming record, and so does a stored deletion
            // facing an incoming record without one. Otherwise the later updateTime wins, then the
            // later createTime, and a full tie goes to the incoming record.
            const std::int64_t rDel = noteRecordMs(r.deleteTime), eDel = noteRecordMs(e.deleteTime);
            const std::int64_t rUpd = noteRecordMs(r.updateTime), eUpd = noteRecordMs(e.updateTime);
            if (rDel > 0 && rDel >= eDel)
                winner = r;
            else if (eDel > 0 && rDel == 0)
                winner = r;
            else if (rUpd > eUpd)
                winner = r;
            else if (eUpd > rUpd)
                winner = e;
            else
                winner = noteRecordMs(r.createTime) < noteRecordMs(e.createTime) ? e : r;
            // The deletion state of the later deletion holds.
            if (eDel < rDel) {
                // The content winner may still take its deletion state from the other side. With a
                // stored deletion at 500 and none incoming, the incoming text wins above, but the
                // row keeps deleted and deleteTime from the stored record. Equal deletion times
                // leave the winner's own state.
                winner.deleted = r.deleted;
                winner.deleteTime = r.deleteTime;
            } else if (rDel < eDel) {
                winner.deleted = e.deleted;
                winner.deleteTime = e.deleteTime;
            }
            winner.userId = 0;
        }
        // The map has no id of its own. SQLite's replace removes the old row and inserts a new
        // one, so without the stored id the row would be given another.
        RowMap map = NoteRecordRows::toRow(winner);
        if (existing && existing->id)
            map.prepend({QStringLiteral("id"), optInt(existing->id)}); // the row keeps its row id
        batch.append(insertOrReplaceStatement(NoteRecordRows::table(), map));
    }
    co_await database.batch(batch);
}

// Points notes at bodies that a merge brought in, so it has to run after the merged records are in
// the table: it uses the list only for node ids and uuids and reads the rest back from the stored
// rows.
QCoro::Task<> LocalZorvTaskService::adoptMergedTaskNodeNotes(QList<ZorvTaskNodeNoteRecord> records) {
    // The merged uuids per node, nodes in list order.
    QStringList nodeOrder;
    // QHash keeps no order, which is why nodeOrder records each node once, when it is first met.
    QHash<QString, QStringList> uuidsOfNode;
    for (const ZorvTaskNodeNoteRecord &r : records) {
        // A record without a node or a uuid cannot be matched to a note row.
        if (!r.taskNodeId || r.taskNodeId->isEmpty() || r.uuid.isEmpty())
            continue;
        if (!uuidsOfNode.contains(*r.taskNodeId))
            nodeOrder.append(*r.taskNodeId);
        uuidsOfNode[*r.taskNodeId].append(r.uuid);
    }
    if (nodeOrder.isEmpty())
        co_return;
    auto database = co_await db();
    for (const QString &nodeId : nodeOrder) {
        const QStringList uuids = uuidsOfNode.value(nodeId);
        // The newest live merged record of the node, as the merge left it.
        SqlArgs args = sqlArgs(nodeId, 0, taskNodeNoteVersionType());
        for (const QString &u : uuids)
            args.append(u);
        // Kept versions are left out so that an old text never becomes the current body. The IS
        // NULL test is needed because comparing NULL with <> is not true in SQL, and records
        // without a type would be lost.
        const SqlRows candidates = co_await database->query(
            QStringLiteral("SELECT uuid, updateTime FROM zorv_task_node_note_record WHERE taskNodeId = ? AND userId = ? "
                           "AND deleted = 0 AND (type IS NULL OR type <> ?) AND uuid IN (") +
                placeholders(uuids.size()) +
                QStringLiteral(") ORDER BY updateTime DESC, createTime DESC, uuid DESC LIMIT 1"),
            args);
        // Happens when the node's merged records are all deleted or are versions; its note row
        // then stays as it is.
        if (candidates.isEmpty())
            continue;
        const QString candidate = candidates.first().value(QStringLiteral("uuid")).toText();
        const long long candidateTime = static_cast<long long>(candidates.first().value(QStringLiteral("updateTime")).toInt());
        const long long now = nowMs();
        // Decided by the statements as the rows stand when they run (a local write may have come
        // in between): the current body stays while it is live and not older (equal times keep
        // it); an item with no note row gets one.
        QList<SqlStatement> writes;
        // With a candidate stamped 1000, a live current body at 900 is replaced and one at 1000
        // stays, while a deleted or missing body is replaced whatever its time. IS NOT, unlike <>,
        // also holds for a NULL recordId, so a note row without a body can receive one. If the
        // candidate is already current, the row and its updateTime are not touched.
        writes.append({QStringLiteral("UPDATE zorv_task_node_note SET recordId = ?, updateTime = ") + updateTimeAfterStoredSql() +
                           QStringLiteral(", updateBy = ? WHERE taskNodeId = ? AND userId = ? AND recordId IS NOT ? AND NOT "
                                          "EXISTS (SELECT 1 FROM zorv_task_node_note_record r WHERE r.uuid = "
                                          "zorv_task_node_note.recordId AND r.deleted = 0 AND r.userId = ? AND "
                                          "r.updateTime >= ?)"),
                       sqlArgs(candidate, now, "0", nodeId, 0, candidate, 0, candidateTime)});
        // Adds a row only for a node that has none. Where the UPDATE chose to keep the current
        // body, the note row exists and this does nothing.
        writes.append(insertTaskNodeNoteIfNone(nodeId, candidate, now));
        co_await database->batch(writes);
    }
}

} // namespace zorv
