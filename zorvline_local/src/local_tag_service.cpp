/*
 * Stores tags and their relations to items, and rewrites the comma-separated tags text kept on the
 * items themselves. Tags and relations are normally marked deleted rather than removed, so most
 * writes first look for an old row to revive, which keeps its uuid. Many operations come as a
 * pair: one overload opens the database and takes a lock, the other runs on a given executor
 * without locking, so that it can join a caller's transaction. _tagLock guards saving, deleting
 * and renaming tags, and _relationLock guards single relation changes; the refresh methods combine
 * both kinds of step.
 */
#include "zorvline_local/local_tag_service.h"

#include "change_times.h"

#include "zorvline_client/record_fields.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/change_time.h"
#include "zorvline_shared/instance_map.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <utility>

namespace zorv {
namespace {

// The order of these 15 columns is shared with tagArgs, the placeholders in insertTagSql and the
// SET list of kUpdateTagByUuid. Values are bound by position, so a column added in one place must
// be added at the same position in all of them.
const QString kTagColumns = QStringLiteral(
    "uuid, name, color, icon, description, parentId, sortOrder, useCount, deleted, deleteBy, deleteTime, createBy, "
    "createTime, updateBy, updateTime");

SqlArgs tagArgs(const ZorvTag &t) {
    return sqlArgs(t.uuid, t.name, t.color, t.icon, t.description, t.parentId, static_cast<long long>(t.sortOrder),
                   static_cast<long long>(t.useCount), t.deleted, t.deleteBy, timeValue(t.deleteTime), t.createBy,
                   timeValue(t.createTime), t.updateBy, timeValue(t.updateTime));
}

// conflict is pasted into the statement as an SQL keyword, IGNORE or REPLACE here, so it must be a
// literal and never data.
QString insertTagSql(const char *conflict) {
    return QStringLiteral("INSERT OR %1 INTO zorv_tag (").arg(QLatin1String(conflict)) + kTagColumns +
           QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

// Takes 16 values: the 15 from tagArgs, then the uuid once more for the WHERE clause, which
// callers have to append.
const QString kUpdateTagByUuid = QStringLiteral(
    "UPDATE zorv_tag SET uuid = ?, name = ?, color = ?, icon = ?, description = ?, parentId = ?, sortOrder = ?, "
    "useCount = ?, deleted = ?, deleteBy = ?, deleteTime = ?, createBy = ?, createTime = ?, updateBy = ?, "
    "updateTime = ? WHERE uuid = ?");

// Moves the relations of one tag row to another (the other row takes the first
// one's place). Where both relate the same item, a live relation wins.
QCoro::Task<> repointRelations(SqlExecutor &db, QString fromUuid, QString toUuid) {
    // Must come first. It drops the source's relations to items the target already holds live, so
    // the update after it cannot replace those live rows with deleted ones.
    co_await db.execute(
        QStringLiteral("DELETE FROM zorv_tag_relation WHERE tagUuid = ? AND EXISTS (SELECT 1 FROM zorv_tag_relation o "
                       "WHERE o.tagUuid = ? AND o.targetType = zorv_tag_relation.targetType AND "
                       "o.targetId = zorv_tag_relation.targetId AND o.deleted = 0)"),
        sqlArgs(fromUuid, toUuid));
    // The target rows still in the way are not live, and OR REPLACE removes them in favour of the
    // moved ones. If the source has item 1 live and the target has item 1 deleted, the target ends
    // with item 1 live.
    co_await db.execute(QStringLiteral("UPDATE OR REPLACE zorv_tag_relation SET tagUuid = ? WHERE tagUuid = ?"),
                        sqlArgs(toUuid, fromUuid));
}

} // namespace

// The locks are members, so callers exclude one another just as far as they share an instance;
// taking the service from here by path is what brings them together.
LocalTagService &LocalTagService::getInstance(const QString &path) {
    static InstanceMap<LocalTagService> instances;
    return instances.get(path, [&] { return new LocalTagService(path); });
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalTagService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

// Finds deleted rows too, unlike getTagByName. Saving and renaming need this because a deleted row
// still occupies its unique name.
QCoro::Task<std::optional<ZorvTag>> LocalTagService::tagByNameAnyState(SqlExecutor &db, QString name) {
    const SqlRows rows = co_await db.query(
        QStringLiteral("SELECT ") + kTagColumns + QStringLiteral(" FROM zorv_tag WHERE name = ? LIMIT 1"),
        sqlArgs(name));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return ZorvTag::fromRow(rows.first());
}

// Holds the tag lock across the lookup and the write, so two saves of one new name through this
// instance cannot both find it missing.
QCoro::Task<ZorvTag> LocalTagService::saveTag(ZorvTag tag) {
    auto guard = co_await _tagLock.lock();
    auto database = co_await db();
    std::optional<ZorvTag> stored;
    // The stored row's time is read in the write's transaction.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [this, &stored, &tag](SqlExecutor &txn) -> QCoro::Task<> {
        stored = co_await saveTag(txn, std::move(tag));
    };
    co_await database->transaction(body);
    // stored is filled by the transaction body, so the dereference relies on the body having run;
    // if the transaction throws, this line is not reached.
    co_return std::move(*stored);
}

// Saves by name, not by the uuid passed in: where the name is already stored, the returned tag
// carries the stored uuid. Callers must therefore go on with the returned tag. The order is live
// row, insert, then deleted row. No lock is taken here, which lets the locking overload call this
// while holding it.
QCoro::Task<ZorvTag> LocalTagService::saveTag(SqlExecutor &database, ZorvTag tag) {
    const Moment now = Moment::now();
    const std::optional<ZorvTag> live = co_await getTagByName(database, tag.name);
    if (live) {
        tag.uuid = live->uuid;
        // The new time is worked out from the stored one where there is one, so the edit does not
        // rest on this device's clock alone.
        tag.updateTime = live->updateTime ? changeTimeAfter(*live->updateTime) : now;
        SqlArgs args = tagArgs(tag);
        args.append(tag.uuid);
        co_await database.execute(kUpdateTagByUuid, args);
        co_return tag;
    }
    tag.createTime = now;
    tag.updateTime = now;
    // IGNORE turns a name that is already taken into the result -1 instead of an error, and the
    // lookups below then find out which row holds it.
    const std::int64_t id = co_await database.insert(insertTagSql("IGNORE"), tagArgs(tag));
    if (id != -1)
        co_return tag;
    const std::optional<ZorvTag> again = co_await getTagByName(database, tag.name);
    if (again) {
        tag.uuid = again->uuid;
        tag.updateTime = now;
        co_return tag;
    }
    // Only a deleted row holds the name: bring it back in place with the given fields.
    const std::optional<ZorvTag> deletedRow = co_await tagByNameAnyState(database, tag.name);
    if (!deletedRow)
        co_return tag;
    // Reusing the old uuid keeps relation rows that point at it attached to the tag. The deletion
    // marks are cleared and the original creation time is kept, while the other fields come from
    // the tag being saved.
    tag.uuid = deletedRow->uuid;
    tag.deleted = false;
    tag.deleteTime.reset();
    tag.deleteBy.reset();
    tag.createTime = deletedRow->createTime ? deletedRow->createTime : tag.createTime;
    tag.updateTime = deletedRow->updateTime ? changeTimeAfter(*deletedRow->updateTime) : now;
    SqlArgs args = tagArgs(tag);
    args.append(tag.uuid);
    co_await database.execute(kUpdateTagByUuid, args);
    co_return tag;
}

QCoro::Task<std::optional<ZorvTag>> LocalTagService::getTagByNameAnyState(QString name) {
    auto database = co_await db();
    std::optional<ZorvTag> tag = co_await tagByNameAnyState(*database, std::move(name));
    co_return tag;
}

QCoro::Task<std::optional<ZorvTag>> LocalTagService::getTagByName(QString name) {
    auto database = co_await db();
    std::optional<ZorvTag> tag = co_await getTagByName(*database, std::move(name));
    co_return tag;
}

// A deleted tag counts as not found here; the callers that create missing tags rely on that and
// leave the revival to saveTag.
QCoro::Task<std::optional<ZorvTag>> LocalTagService::getTagByName(SqlExecutor &database, QString name) {
    const SqlRows rows = co_await database.query(
        QStringLiteral("SELECT ") + kTagColumns + QStringLiteral(" FROM zorv_tag WHERE name = ? AND deleted = 0 LIMIT 1"),
        sqlArgs(name));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return ZorvTag::fromRow(rows.first());
}

// Tags with equal sortOrder are put in name order, which keeps the listing steady between calls.
QCoro::Task<QList<ZorvTag>> LocalTagService::queryAllTags() {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT ") + kTagColumns +
                                                  QStringLiteral(" FROM zorv_tag WHERE deleted = 0 "
                                                                 "ORDER BY sortOrder ASC, name ASC"));
    QList<ZorvTag> out;
    for (const SqlRow &r : rows)
        out.append(ZorvTag::fromRow(r));
    co_return out;
}

QCoro::Task<QList<TagStatistics>> LocalTagService::getAllTagStatistics(bool orderByTotal) {
    auto database = co_await db();
    // The ORDER BY text is chosen from two fixed strings, so nothing from a caller enters the SQL.
    const QString order = orderByTotal ? QStringLiteral("totalCount DESC") : QStringLiteral("name ASC");
    // The inner query counts live relations per tag, and the LEFT JOIN with COALESCE keeps unused
    // tags in the list with zeros. totalCount spans all target types, so when ordering by it a tag
    // on 1 task and 4 document nodes (5) comes before one on 3 notes (3).
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT t.name AS name, COALESCE(s.taskCount, 0) AS taskCount, "
                       "COALESCE(s.noteCount, 0) AS noteCount, COALESCE(s.docRepoCount, 0) AS docRepoCount, "
                       "COALESCE(s.docNodeCount, 0) AS docNodeCount, COALESCE(s.totalCount, 0) AS totalCount "
                       "FROM zorv_tag t LEFT JOIN (SELECT tagUuid, "
                       "SUM(CASE WHEN targetType = 'task' THEN 1 ELSE 0 END) AS taskCount, "
                       "SUM(CASE WHEN targetType = 'note' THEN 1 ELSE 0 END) AS noteCount, "
                       "SUM(CASE WHEN targetType = 'doc_repo' THEN 1 ELSE 0 END) AS docRepoCount, "
                       "SUM(CASE WHEN targetType = 'doc_node' THEN 1 ELSE 0 END) AS docNodeCount, "
                       "COUNT(*) AS totalCount FROM zorv_tag_relation WHERE deleted = 0 GROUP BY tagUuid) s "
                       "ON t.uuid = s.tagUuid WHERE t.deleted = 0 ORDER BY ") +
        order);
    QList<TagStatistics> out;
    for (const SqlRow &r : rows)
        out.append(TagStatistics{r.value(QStringLiteral("name")).toText(), r.value(QStringLiteral("taskCount")).toInt(),
                                 r.value(QStringLiteral("noteCount")).toInt()});
    co_return out;
}

// Stores the tags as given, with their own uuids, times and deleted flags, and does not compare
// them with the stored rows. With in set, the work runs through the caller's executor; otherwise
// the database is opened here.
QCoro::Task<> LocalTagService::batchInsertTags(QList<ZorvTag> tags, SqlExecutor *in) {
    if (tags.isEmpty())
        co_return;
    // Keeps an opened database alive for as long as the reference below is in use; it stays empty
    // when the caller supplies the executor.
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    // Names are unique: an incoming row replaces a local row of the same name
    // under another uuid, and that row's relations move to the incoming uuid in
    // the same transaction so that no item loses its tag.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&tags](SqlExecutor &txn) -> QCoro::Task<> {
        for (const ZorvTag &t : tags) {
            // Has to run before the REPLACE, which deletes the row holding the name, after which
            // its uuid could no longer be looked up. If "x" is stored under uuid 1 and arrives
            // under uuid 2, the relations of 1 move to 2 and then row 2 takes the place of row 1.
            const SqlRows held = co_await txn.query(
                QStringLiteral("SELECT uuid FROM zorv_tag WHERE name = ? AND uuid != ?"), sqlArgs(t.name, t.uuid));
            for (const SqlRow &r : held)
                co_await repointRelations(txn, r.value(QStringLiteral("uuid")).toText(), t.uuid);
            co_await txn.execute(insertTagSql("REPLACE"), tagArgs(t));
        }
    };
    co_await database.transaction(body);
}

// Returns 1 if a live tag of that name was marked deleted, otherwise 0.
QCoro::Task<std::int64_t> LocalTagService::deleteTag(QString name) {
    const std::optional<ZorvTag> stored = co_await deleteTagAs(std::move(name), std::nullopt);
    co_return stored ? 1 : 0;
}

// Returns the stored row after its deletion, or nothing when no live tag has the name. The tag's
// relations are not changed here; removeAllRelationsByTagUuid marks those.
QCoro::Task<std::optional<ZorvTag>> LocalTagService::deleteTagAs(QString name, std::optional<QString> by) {
    auto guard = co_await _tagLock.lock();
    auto database = co_await db();
    std::optional<ZorvTag> done;
    // The live row is read, stamped and read back in one transaction: the caller hands on
    // exactly the row this deletion stored.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&done, &name, &by](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows live =
            co_await txn.query(QStringLiteral("SELECT * FROM zorv_tag WHERE name = ? AND deleted = 0"), sqlArgs(name));
        const SqlRows stored = co_await markLiveRowsDeleted(txn, QStringLiteral("zorv_tag"), live, by);
        if (!stored.isEmpty())
            done = ZorvTag::fromRow(stored.first());
    };
    co_await database->transaction(body);
    co_return std::optional<ZorvTag>(done);
}

// Changes the tag row and, where needed, its relations, but not the tags text on items, which
// batchUpdateEntityTags rewrites. The affected count is 0 when no live tag has the old name.
QCoro::Task<TagOperationResult> LocalTagService::renameTag(QString oldName, QString newName) {
    auto guard = co_await _tagLock.lock();
    auto database = co_await db();
    std::int64_t n = 0;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        const long long now = static_cast<long long>(nowMs());
        const std::optional<ZorvTag> live = co_await getTagByName(txn, oldName);
        std::optional<ZorvTag> holder;
        // A rename to the same name skips the search for a holder, so it takes the plain update
        // and merely renews the time.
        if (live && newName != oldName) {
            std::optional<ZorvTag> found = co_await tagByNameAnyState(txn, newName);
            holder = std::move(found);
        }
        if (!live || !holder || !holder->deleted) {
            // A live holder of the new name fails on the unique name, as before.
            n = co_await txn.execute(
                QStringLiteral("UPDATE zorv_tag SET name = ?, updateTime = ") + updateTimeAfterStoredSql() +
                    QStringLiteral(" WHERE name = ? AND deleted = 0"),
                sqlArgs(newName, now, oldName));
            co_return;
        }
        // Only a deleted tag holds the new name: as saving does, that row comes back,
        // here with the renamed tag's fields, and takes over its relations; the
        // renamed row is retired under its old name.
        ZorvTag revived = *live;
        // If "a" is live under uuid 1 and "b" deleted under uuid 2, renaming a to b leaves uuid 2
        // live as "b" with the fields of 1, and uuid 1 deleted as "a". No two rows ever share a
        // name, so the unique name holds at each step.
        revived.uuid = holder->uuid;
        revived.name = newName;
        revived.deleted = false;
        revived.deleteBy.reset();
        revived.deleteTime.reset();
        revived.createTime = holder->createTime ? holder->createTime : live->createTime;
        revived.updateTime = holder->updateTime ? changeTimeAfter(*holder->updateTime) : Moment::fromMillisecondsSinceEpoch(now);
        // The relations follow the tag to the surviving uuid in the same transaction; without this
        // the renamed tag would lose its items.
        co_await repointRelations(txn, live->uuid, holder->uuid);
        // The time expression occurs twice, so now is bound twice before the uuid. SQLite
        // evaluates both from the row as it was before the update, so deleteTime and updateTime
        // come out equal.
        co_await txn.execute(QStringLiteral("UPDATE zorv_tag SET deleted = 1, deleteTime = ") + updateTimeAfterStoredSql() +
                                 QStringLiteral(", updateTime = ") + updateTimeAfterStoredSql() + QStringLiteral(" WHERE uuid = ?"),
                             sqlArgs(now, now, live->uuid));
        SqlArgs args = tagArgs(revived);
        args.append(revived.uuid);
        n = co_await txn.execute(kUpdateTagByUuid, args);
    };
    co_await database->transaction(body);
    co_return TagOperationResult{n, {QStringLiteral("zorv_tag")}};
}

QCoro::Task<> LocalTagService::addTagRelation(QString tagUuid, QString targetType, QString targetId) {
    auto guard = co_await _relationLock.lock();
    auto database = co_await db();
    co_await addTagRelation(*database, std::move(tagUuid), std::move(targetType), std::move(targetId));
}

// Can be repeated without harm: a missing relation is inserted, a deleted one is made live under
// its old uuid, and a live one is left untouched.
QCoro::Task<> LocalTagService::addTagRelation(SqlExecutor &database, QString tagUuid, QString targetType,
                                              QString targetId) {
    const SqlRows rows = co_await database.query(
        QStringLiteral("SELECT uuid, deleted FROM zorv_tag_relation WHERE tagUuid = ? AND targetType = ? AND "
                       "targetId = ?"),
        sqlArgs(tagUuid, targetType, targetId));
    if (rows.isEmpty()) {
        // OR IGNORE covers a row for the same tag and item that appears between the read above and
        // this insert.
        co_await database.execute(
            QStringLiteral("INSERT OR IGNORE INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, deleted, "
                           "createTime) VALUES (?, ?, ?, ?, 0, ?)"),
            sqlArgs(newUuidText(), tagUuid, targetType, targetId, static_cast<long long>(nowMs())));
        co_return;
    }
    const SqlValue deleted = rows.first().value(QStringLiteral("deleted"));
    // A NULL flag is treated like a deleted one, because queries asking for deleted = 0 would not
    // find such a row.
    if (deleted.isNull() || deleted.toInt() != 0)
        co_await database.execute(QStringLiteral("UPDATE zorv_tag_relation SET deleted = 0 WHERE uuid = ?"),
                                  sqlArgs(rows.first().value(QStringLiteral("uuid"))));
}

QCoro::Task<> LocalTagService::removeAllTagsByTarget(QString targetType, QString targetId) {
    auto guard = co_await _relationLock.lock();
    auto database = co_await db();
    co_await removeAllTagsByTarget(*database, std::move(targetType), std::move(targetId));
}

// Marks the rows instead of removing them, so that addTagRelation can bring back those still
// wanted without creating new ones.
QCoro::Task<> LocalTagService::removeAllTagsByTarget(SqlExecutor &database, QString targetType, QString targetId) {
    co_await database.execute(
        QStringLiteral("UPDATE zorv_tag_relation SET deleted = 1 WHERE targetType = ? AND targetId = ?"),
        sqlArgs(targetType, targetId));
}

// Works from the tag's side, over items of every type, and touches only relations that are live.
QCoro::Task<> LocalTagService::removeAllRelationsByTagUuid(QString tagUuid) {
    auto guard = co_await _relationLock.lock();
    auto database = co_await db();
    co_await database->execute(
        QStringLiteral("UPDATE zorv_tag_relation SET deleted = 1 WHERE tagUuid = ? AND deleted = 0"),
        sqlArgs(tagUuid));
}

// The steps commit one by one, and the methods called take and release their own locks, so no lock
// is held over the whole refresh. In between, other readers can see the item with fewer tags than
// it ends up with.
QCoro::Task<QList<ZorvTag>> LocalTagService::refreshTagsForTarget(QStringList names, QString targetType,
                                                                  QString targetId) {
    QList<ZorvTag> created;
    // Comes before the loop so that dropped names stay deleted. For an item with x and y refreshed
    // to y and z, both are marked, then y is revived and z is added.
    co_await removeAllTagsByTarget(targetType, targetId);
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        std::optional<ZorvTag> tag = co_await getTagByName(name);
        // created receives the tags that had no live row, which includes a deleted tag that
        // saveTag brought back.
        if (!tag) {
            ZorvTag fresh(name);
            ZorvTag saved = co_await saveTag(std::move(fresh));
            created.append(saved);
            tag = saved;
        }
        co_await addTagRelation(tag->uuid, targetType, targetId);
    }
    co_return created;
}

// Does for many items of one type what refreshTagsForTarget does for one, with a single lookup per
// distinct name and one batch for all relation writes. It takes no lock and works on the caller's
// executor throughout.
QCoro::Task<QList<ZorvTag>> LocalTagService::refreshTagsForTargets(SqlExecutor &database,
                                                                   QList<std::pair<QString, QStringList>> targets,
                                                                   QString targetType) {
    QList<ZorvTag> created;
    // The tags first, once per name; then every target's relations as
    // refreshTagsForTarget leaves them: all marked deleted, those named live again.
    QHash<QString, QString> tagUuids;
    // After this loop every non-empty trimmed name has an entry in tagUuids, so the lookups
    // further down always find one. Names are trimmed the same way there, and the two must stay
    // alike.
    for (const auto &[targetId, names] : targets) {
        for (const QString &raw : names) {
            const QString name = raw.trimmed();
            if (name.isEmpty() || tagUuids.contains(name))
                continue;
            std::optional<ZorvTag> tag = co_await getTagByName(database, name);
            if (!tag) {
                ZorvTag fresh(name);
                ZorvTag saved = co_await saveTag(database, std::move(fresh));
                created.append(saved);
                tag = saved;
            }
            tagUuids.insert(name, tag->uuid);
        }
    }
    // The relations the targets have now, so that only what changes is written: a merge
    // of rows whose tags did not change (a row received again, the scan after a merge)
    // writes nothing. The end state is that of marking all deleted and the named live again.
    // target -> tag uuid -> its flag: 0 live, 1 deleted, -1 anything else (NULL), which both writes replace
    QHash<QString, QHash<QString, int>> current;
    {
        QStringList ids;
        // A target listed twice is queried once, while its entries are still applied in list order
        // below.
        QSet<QString> seen;
        for (const auto &target : targets)
            if (!seen.contains(target.first)) {
                seen.insert(target.first);
                ids.append(target.first);
            }
        // Limits how many parameters one statement binds: 1200 ids are read in slices of 500, 500
        // and 200, each with the target type as one more.
        constexpr qsizetype kChunk = 500;
        for (qsizetype at = 0; at < ids.size(); at += kChunk) {
            const QStringList chunk = ids.mid(at, kChunk);
            SqlArgs args = sqlArgs(targetType);
            for (const QString &id : chunk)
                args.append(id);
            const SqlRows rows = co_await database.query(
                QStringLiteral("SELECT targetId, tagUuid, deleted FROM zorv_tag_relation WHERE targetType = ? AND "
                               "targetId IN (") +
                    placeholders(chunk.size()) + u')',
                args);
            for (const SqlRow &r : rows) {
                // Columns are read by position, so these indexes follow the order of the SELECT
                // list above.
                const SqlValue &flag = r.at(2);
                const int state = flag.isInt() && (flag.toInt() == 0 || flag.toInt() == 1) ? int(flag.toInt()) : -1;
                current[r.at(0).toText()].insert(r.at(1).toText(), state);
            }
        }
    }
    const QString mark = QStringLiteral(
        "UPDATE zorv_tag_relation SET deleted = ? WHERE tagUuid = ? AND targetType = ? AND targetId = ?");
    // SQLite accepts this conflict target only with a unique index over the same three columns. If
    // the relation already exists by the time the batch runs, it is made live instead of failing
    // the batch.
    const QString relate = QStringLiteral(
        "INSERT INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, deleted, createTime) VALUES "
        "(?, ?, ?, ?, 0, ?) ON CONFLICT (tagUuid, targetType, targetId) DO UPDATE SET deleted = 0");
    // Taken once, so all relations inserted by this call share one createTime.
    const long long now = nowMs();
    QList<SqlStatement> batch;
    for (const auto &[targetId, names] : targets) {
        QSet<QString> wanted;
        for (const QString &raw : names) {
            const QString name = raw.trimmed();
            if (!name.isEmpty())
                wanted.insert(tagUuids.value(name));
        }
        // Refers to the entry in current, created empty for a target without relations. It is
        // updated along with the batch and so shows the state after the statements queued so far,
        // which is what a later entry for the same target must start from.
        QHash<QString, int> &relations = current[targetId];
        for (auto it = relations.begin(); it != relations.end(); ++it) {
            // Leaves rows already flagged 1 alone; those flagged 0 or -1 that are no longer named
            // are marked.
            if (it.value() != 1 && !wanted.contains(it.key())) {
                batch.append({mark, sqlArgs(1, it.key(), targetType, targetId)});
                it.value() = 1;
            }
        }
        // With x live, y deleted and the names y, z, z, the loop above queues the deletion of x,
        // and this one queues y as live and inserts z once: the second z finds the flag 0 and adds
        // nothing.
        for (const QString &raw : names) {
            const QString name = raw.trimmed();
            if (name.isEmpty())
                continue;
            const QString tagUuid = tagUuids.value(name);
            const auto it = relations.find(tagUuid);
            if (it == relations.end()) {
                batch.append({relate, sqlArgs(newUuidText(), tagUuid, targetType, targetId, now)});
                relations.insert(tagUuid, 0);
            } else if (it.value() != 0) {
                batch.append({mark, sqlArgs(0, tagUuid, targetType, targetId)});
                it.value() = 0;
            }
        }
    }
    if (!batch.isEmpty())
        co_await database.batch(batch);
    co_return created;
}

// Runs entirely on the given executor, without locks, so the steps become visible together if the
// caller has a transaction open.
QCoro::Task<QList<ZorvTag>> LocalTagService::refreshTagsForTarget(SqlExecutor &database, QStringList names,
                                                                  QString targetType, QString targetId) {
    QList<ZorvTag> created;
    co_await removeAllTagsByTarget(database, targetType, targetId);
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        std::optional<ZorvTag> tag = co_await getTagByName(database, name);
        if (!tag) {
            ZorvTag fresh(name);
            ZorvTag saved = co_await saveTag(database, std::move(fresh));
            created.append(saved);
            tag = saved;
        }
        co_await addTagRelation(database, tag->uuid, targetType, targetId);
    }
    co_return created;
}

// Trims each piece and drops empty ones, so " a, ,b" gives a and b. Order and repeated names are
// kept.
QStringList LocalTagService::parseTags(const QString &text) {
    QStringList out;
    if (text.isEmpty())
        return out;
    for (const QString &piece : text.split(u',')) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

// parseTags reads this form back unchanged as long as the names are trimmed, non-empty and free of
// commas.
QString LocalTagService::serializeTags(const QStringList &names) { return names.join(u','); }

// Returns the new text, or nothing when there is no change to write. On "a,b,c", removing b gives
// "a,c" and renaming b to d gives "a,d,c". Removing the last name gives an empty string, which is
// a change and differs from nothing. If removeName is set, it takes precedence over the rename.
std::optional<QString> LocalTagService::updateTagsField(const std::optional<QString> &tags,
                                                        const std::optional<QString> &newName,
                                                        const std::optional<QString> &oldName,
                                                        const std::optional<QString> &removeName) {
    if (!tags || tags->isEmpty())
        return std::nullopt;
    const QStringList parsed = parseTags(*tags);
    const std::optional<QString> searched = removeName ? removeName : oldName;
    if (searched && !parsed.contains(*searched))
        return std::nullopt;
    QStringList result;
    if (removeName) {
        for (const QString &n : parsed)
            if (n != *removeName)
                result.append(n);
    } else {
        if (!oldName || !newName)
            return std::nullopt;
        for (const QString &n : parsed)
            result.append(n == *oldName ? *newName : n);
    }
    // Catches a rename to the same name. The lists are compared rather than the texts, so spacing
    // alone does not count as a change.
    if (result == parsed)
        return std::nullopt;
    return serializeTags(result);
}

// Removes or renames one tag in the tags text of all live rows of a table, and returns full copies
// of the changed rows as JSON. The tag and relation tables are not touched.
QCoro::Task<QList<Json>> LocalTagService::batchUpdateEntityTags(std::shared_ptr<SqliteDatabase> db, QString table,
                                                                bool remove, QString tagName,
                                                                std::optional<QString> newTagName) {
    // The table name becomes part of the SQL text, where it cannot be bound as a value, so it has
    // to be one of these names.
    const QString &checked =
        checkedIdentifier(table, {"zorv_note", "zorv_task", "zorv_doc_repository", "zorv_doc_node", "zorv_link_set"});
    const std::int64_t now = nowMs();
    const QString lit = likeEscaped(tagName); // case is still ignored by LIKE
    QList<Json> changed;
    // Each row is stamped after its stored time (the devices keep the newer copy), read and
    // written in one transaction.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        // The patterns cover a name that stands first, in the middle, last or alone: for "ab" they
        // match "ab,x", "x,ab,y", "x,ab" and "ab". The first three use the escaped name, so % or _
        // in it is matched literally; the last is a plain comparison and takes the name as it is.
        const SqlRows candidates = co_await txn.query(
            QStringLiteral("SELECT * FROM ") + checked +
                QStringLiteral(" WHERE deleted = 0 AND (tags LIKE ? ESCAPE '\\' OR tags LIKE ? ESCAPE '\\' OR "
                               "tags LIKE ? ESCAPE '\\' OR tags = ?)"),
            sqlArgs(lit + QStringLiteral(",%"), QStringLiteral("%,") + lit + QStringLiteral(",%"),
                    QStringLiteral("%,") + lit, tagName));
        QList<SqlStatement> updates;
        const QString updateSql = QStringLiteral("UPDATE ") + checked + QStringLiteral(" SET tags = ?, updateTime = ? WHERE uuid = ?");
        for (const SqlRow &row : candidates) {
            const std::optional<QString> tags = row.value(QStringLiteral("tags")).toOptText();
            if (!tags || tags->isEmpty() || !parseTags(*tags).contains(tagName))
                continue; // LIKE ignores case; whole names only
            const std::optional<QString> rewritten =
                remove ? updateTagsField(tags, std::nullopt, std::nullopt, tagName)
                       : updateTagsField(tags, newTagName, tagName, std::nullopt);
            if (!rewritten)
                continue;
            // The time always moves past the stored one, even when that lies ahead of the local
            // clock: with now at 1000, a stored 400 becomes 1000 and a stored 1500 becomes 1501. A
            // missing time counts as 0.
            const std::int64_t time = std::max(now, row.value(QStringLiteral("updateTime")).toOptInt().value_or(0) + 1);
            // The copy gets the same tags and time as the update statement, so the caller's rows
            // match the table without a second read.
            Json copy = rowToJson(row);
            copy["tags"] = *rewritten;
            copy["updateTime"] = time;
            changed.append(copy);
            updates.append(SqlStatement{updateSql, sqlArgs(*rewritten, static_cast<long long>(time),
                                                            row.value(QStringLiteral("uuid")))});
        }
        if (!updates.isEmpty())
            co_await txn.batch(updates);
    };
    // changed is returned once the transaction has completed; if it throws, the caller gets no
    // rows.
    co_await db->transaction(body);
    co_return changed;
}

} // namespace zorv
