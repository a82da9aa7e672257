/*
 * Rebuilds tag rows and tag relations from the tags text stored on notes, tasks, document
 * repositories and document nodes. There are two ways in: scans of given uuids, which hand each
 * item's names to LocalTagService, and full passes, which page through the tables in kKinds. A
 * full rebuild needs scanTags first, then scanTagRelations, then refreshUseCount, because
 * relations are made just for names that already have a live tag row, and use counts are taken
 * from the relations. Both ways split the text with the same parseTags, so they agree on what
 * counts as a name.
 */
#include "zorvline_local/local_tag_scan_service.h"

#include "zorvline_client/record_fields.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/outside_json.h"

#include <map>
#include <vector>

namespace zorv {
namespace {

// targetType is stored in zorv_tag_relation and compared there as text, so changing one of these
// strings orphans the relations already written under it. table is spliced straight into SQL and
// must stay a fixed literal; label goes into log lines.
struct Kind {
    const char *table;
    const char *targetType;
    const char *label;
};
// Fixed tables only; the order every full pass visits them.
const Kind kKinds[] = {{"zorv_note", "note", "笔记"},
                       {"zorv_task", "task", "任务"},
                       {"zorv_doc_repository", "doc_repo", "文档仓库"},
                       {"zorv_doc_node", "doc_node", "文档节点"}};
// Serves both as the LIMIT of a page and as the test for the last page, so the two must stay the
// same number.
constexpr int kPageSize = 500;

void print(const QString &text) { LogUtil::print(QStringLiteral("[TagScanService] ") + text); }

// time is the item's updateTime; scanTags takes it as the time of the tag, and scanTagRelations as
// the createTime of the relation.
struct ItemRow {
    QString uuid;
    QString tags;
    std::int64_t time;
};

// One page of live tagged items after `afterId`, in row order (stable while others write).
QCoro::Task<QList<ItemRow>> itemPage(std::shared_ptr<SqliteDatabase> db, const Kind &kind, std::int64_t afterId,
                                     std::int64_t *lastId) {
    // Paging goes by id rather than OFFSET, so a row deleted or untagged between two pages cannot
    // shift later rows past the reader. With 1200 matching rows the pages hold 500, 500 and 200;
    // with exactly 500 a second, empty page ends the loop in the caller.
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT id, uuid, tags, updateTime FROM ") + QLatin1String(kind.table) +
            QStringLiteral(" WHERE deleted = 0 AND tags IS NOT NULL AND tags != '' AND id > ? ORDER BY id LIMIT ?"),
        sqlArgs(static_cast<long long>(afterId), kPageSize));
    QList<ItemRow> out;
    // Read once per page, so rows without an updateTime all get the same substitute time.
    const std::int64_t now = Moment::now().millisecondsSinceEpoch();
    // Rows come in ascending id order, so the last assignment leaves the highest id of the page in
    // lastId. An empty page leaves lastId as it was.
    for (const SqlRow &r : rows) {
        *lastId = r.value(QStringLiteral("id")).toInt();
        out.append(ItemRow{r.value(QStringLiteral("uuid")).toText(), r.value(QStringLiteral("tags")).toText(),
                           r.value(QStringLiteral("updateTime")).toOptInt().value_or(now)});
    }
    co_return out;
}

} // namespace

QString TagScanResult::toString() const {
    return QStringLiteral("TagScanResult(tagsCreated: %1, tagsUpdated: %2, relationsCreated: %3)")
        .arg(tagsCreated)
        .arg(tagsUpdated)
        .arg(relationsCreated);
}

LocalTagScanService &LocalTagScanService::getInstance(const QString &path) {
    static InstanceMap<LocalTagScanService> instances;
    return instances.get(path, [&] { return new LocalTagScanService(path); });
}

// Accepts two stored forms. A JSON array gives its non-empty elements, with non-string ones kept
// as their JSON text, so ["a", 3, ""] yields a and 3. Text that does not parse, or parses to
// something other than an array, is split at commas instead. Array elements are not trimmed here,
// and repeated names are kept.
QStringList LocalTagScanService::parseTags(const QString &text) {
    const Json parsed = tryParseOutsideJson(text.toUtf8()).value_or(Json());
    if (parsed.is_array()) {
        QStringList out;
        for (const Json &e : parsed) {
            const QString name = e.is_string() ? e.get<QString>() : QString::fromStdString(e.dump());
            if (!name.isEmpty())
                out.append(name);
        }
        return out;
    }
    return LocalTagService::parseTags(text);
}

// The number passed by each wrapper is an index into kKinds, so reordering that table would make
// these methods scan the wrong kind of item.
QCoro::Task<std::int64_t> LocalTagScanService::scanNotesByIds(QStringList ids) { return scanByIds(0, std::move(ids)); }
QCoro::Task<std::int64_t> LocalTagScanService::scanTasksByIds(QStringList ids) { return scanByIds(1, std::move(ids)); }
QCoro::Task<std::int64_t> LocalTagScanService::scanDocReposByIds(QStringList ids) {
    return scanByIds(2, std::move(ids));
}
QCoro::Task<std::int64_t> LocalTagScanService::scanDocNodesByIds(QStringList ids) {
    return scanByIds(3, std::move(ids));
}

// Of the wrappers that take an executor, this one alone hands on a list for the tags created along
// the way; the others leave that argument at its default.
QCoro::Task<std::int64_t> LocalTagScanService::scanNotesByIds(SqlExecutor &db, QStringList ids,
                                                              QList<ZorvTag> *created) {
    return scanByIds(db, 0, std::move(ids), created);
}

QCoro::Task<std::int64_t> LocalTagScanService::scanTasksByIds(SqlExecutor &db, QStringList ids) {
    return scanByIds(db, 1, std::move(ids));
}
QCoro::Task<std::int64_t> LocalTagScanService::scanDocReposByIds(SqlExecutor &db, QStringList ids) {
    return scanByIds(db, 2, std::move(ids));
}
QCoro::Task<std::int64_t> LocalTagScanService::scanDocNodesByIds(SqlExecutor &db, QStringList ids) {
    return scanByIds(db, 3, std::move(ids));
}

// Opens the database itself and holds the shared pointer in this frame until the inner scan has
// finished, since the inner overload receives just a reference.
QCoro::Task<std::int64_t> LocalTagScanService::scanByIds(int kindIndex, QStringList ids) {
    if (ids.isEmpty())
        co_return 0;
    auto db = co_await LocalDatabase::getInstance(_path);
    const std::int64_t total = co_await scanByIds(*db, kindIndex, std::move(ids));
    co_return total;
}

// On the database itself each relation step commits on its own (and takes the
// tag store's locks); inside a transaction they all commit together.
QCoro::Task<std::int64_t> LocalTagScanService::scanByIds(SqlExecutor &db, int kindIndex, QStringList ids,
                                                         QList<ZorvTag> *created) {
    if (ids.isEmpty())
        co_return 0;
    // Counts the ids asked for, before the query, so ids that turn out deleted, untagged or
    // unknown are included.
    _idsScanned += ids.size();
    const Kind &kind = kKinds[kindIndex];
    SqlArgs args;
    for (const QString &id : ids)
        args.append(id);
    // "+deleted" keeps the index on the deletion flag out of the plan: without statistics
    // SQLite would walk every live row of the table through it instead of looking each uuid up,
    // which made the scan after a merge grow with the size of the table.
    const SqlRows rows = co_await db.query(QStringLiteral("SELECT uuid, tags, updateTime FROM ") +
                                               QLatin1String(kind.table) + QStringLiteral(" WHERE uuid IN (") +
                                               placeholders(ids.size()) +
                                               QStringLiteral(") AND +deleted = 0 AND tags IS NOT NULL AND tags != ''"),
                                           args);
    // Sums the names parsed, not the relations changed: two rows tagged "a,b" and "c" give 3 even
    // if nothing had to be written.
    std::int64_t total = 0;
    LocalTagService &tags = LocalTagService::getInstance(_path);
    // Decides how the relations are written. The batch call works on the caller's executor and so
    // sees the caller's uncommitted rows, while the row-by-row path below lets the tag service
    // open the database by path.
    const bool joined = db.inTransaction();
    if (joined) {
        // Inside a transaction the relations of all rows go in one batch, in row order.
        QList<std::pair<QString, QStringList>> targets;
        targets.reserve(rows.size());
        for (const SqlRow &r : rows) {
            QStringList names = parseTags(r.value(QStringLiteral("tags")).toText());
            total += names.size();
            targets.append({r.value(QStringLiteral("uuid")).toText(), std::move(names)});
        }
        QList<ZorvTag> made = co_await tags.refreshTagsForTargets(db, std::move(targets),
                                                                   QString::fromLatin1(kind.targetType));
        // The list is optional, and tags are appended to it, so a caller can collect over several
        // scans.
        if (created)
            created->append(made);
        co_return total;
    }
    for (const SqlRow &r : rows) {
        const QStringList names = parseTags(r.value(QStringLiteral("tags")).toText());
        const QString targetType = QString::fromLatin1(kind.targetType);
        const QString targetId = r.value(QStringLiteral("uuid")).toText();
        QList<ZorvTag> made;
        if (joined)
            made = co_await tags.refreshTagsForTarget(db, names, targetType, targetId);
        else
            made = co_await tags.refreshTagsForTarget(names, targetType, targetId);
        if (created)
            created->append(made);
        total += names.size();
    }
    co_return total;
}

// Works in three stages: load the live tags, walk every item in memory, then write the differences
// in a single transaction. A tag ends up with the newest updateTime among itself and the items
// naming it. Relations are not touched.
QCoro::Task<TagScanResult> LocalTagScanService::scanTags() {
    print(QStringLiteral("开始扫描标签..."));
    auto db = co_await LocalDatabase::getInstance(_path);
    struct TagData {
        QString uuid;
        QString name;
        std::int64_t updateTime;
        bool isNew;
        bool isChanged;
    };
    std::vector<TagData> tags; // map order: loaded first, then new ones as found
    // Maps a name to its position in the vector rather than to a pointer, because push_back may
    // move the elements.
    std::map<QString, std::size_t> byName;
    const SqlRows loaded =
        co_await db->query(QStringLiteral("SELECT uuid, name, updateTime FROM zorv_tag WHERE deleted = 0"));
    for (const SqlRow &r : loaded) {
        const QString name = r.value(QStringLiteral("name")).toText();
        // The size before push_back is the index the new element is about to get; the same order
        // is used for new names further down.
        byName[name] = tags.size();
        tags.push_back(TagData{r.value(QStringLiteral("uuid")).toText(), name,
                               r.value(QStringLiteral("updateTime")).toOptInt().value_or(0), false, false});
    }
    print(QStringLiteral("已加载 ") + QString::number(loaded.size()) + QStringLiteral(" 个标签到内存"));
    TagScanResult result;
    for (const Kind &kind : kKinds) {
        std::int64_t lastId = 0, count = 0;
        for (;;) {
            const QList<ItemRow> page = co_await itemPage(db, kind, lastId, &lastId);
            for (const ItemRow &item : page) {
                for (const QString &name : parseTags(item.tags)) {
                    // With a loaded tag at time 10 and items at 20, 15 and 30, the tag moves to
                    // 20, stays, then moves to 30. tagsUpdated counts each such move, so here it
                    // rises by 2, and a tag first met in this pass can add to it as well.
                    auto it = byName.find(name);
                    if (it == byName.end()) {
                        byName[name] = tags.size();
                        tags.push_back(TagData{newUuidText(), name, item.time, true, true});
                        ++result.tagsCreated;
                    } else if (tags[it->second].updateTime < item.time) {
                        tags[it->second].updateTime = item.time;
                        tags[it->second].isChanged = true;
                        ++result.tagsUpdated;
                    }
                }
            }
            // Counts the items read, not their tags, for the log line after the loop.
            count += page.size();
            if (page.size() < kPageSize)
                break;
        }
        print(QString::fromUtf8(kind.label) + QStringLiteral("扫描完成: ") + QString::number(count) +
              QStringLiteral(" 条记录"));
    }
    // The coroutine reaches tags through the lambda's capture, which lives in the lambda object
    // and not in the coroutine frame. Keeping it in the named variable save holds that object
    // alive until the awaited transaction ends.
    std::function<QCoro::Task<>(SqlExecutor &)> save = [&tags](SqlExecutor &txn) -> QCoro::Task<> {
        for (const TagData &t : tags) {
            if (t.isNew) {
                // Just live tags were loaded, so a name held by a deleted row looks new here. The
                // insert is then ignored and gives -1, and the update that follows revives the
                // deleted row by name; that row keeps its own uuid and the freshly made one is
                // dropped.
                const std::int64_t id = co_await txn.insert(
                    QStringLiteral("INSERT OR IGNORE INTO zorv_tag (uuid, name, useCount, deleted, createTime, "
                                   "updateTime) VALUES (?, ?, 0, 0, ?, ?)"),
                    sqlArgs(t.uuid, t.name, static_cast<long long>(t.updateTime),
                            static_cast<long long>(t.updateTime)));
                if (id == -1)
                    co_await txn.execute(QStringLiteral("UPDATE zorv_tag SET updateTime = ?, deleted = 0 WHERE name = ?"),
                                         sqlArgs(static_cast<long long>(t.updateTime), t.name));
            } else if (t.isChanged) {
                co_await txn.execute(
                    QStringLiteral("UPDATE zorv_tag SET updateTime = ?, deleted = 0, name = ? WHERE uuid = ?"),
                    sqlArgs(static_cast<long long>(t.updateTime), t.name, t.uuid));
            }
        }
    };
    co_await db->transaction(save);
    print(QStringLiteral("标签变更已保存"));
    print(QStringLiteral("标签扫描完成！新增: ") + QString::number(result.tagsCreated) + QStringLiteral(", 更新: ") +
          QString::number(result.tagsUpdated));
    co_return result;
}

// Relates every live tagged item to the live tags it names. Names without a live tag row are
// skipped, which is why scanTags has to run before. Relations that an item's text no longer
// supports are left as they are.
QCoro::Task<TagScanResult> LocalTagScanService::scanTagRelations() {
    print(QStringLiteral("开始扫描标签关联..."));
    auto db = co_await LocalDatabase::getInstance(_path);
    std::map<QString, QString> tagUuids;
    const SqlRows loaded = co_await db->query(QStringLiteral("SELECT uuid, name FROM zorv_tag WHERE deleted = 0"));
    for (const SqlRow &r : loaded)
        tagUuids[r.value(QStringLiteral("name")).toText()] = r.value(QStringLiteral("uuid")).toText();
    print(QStringLiteral("已加载 ") + QString::number(loaded.size()) + QStringLiteral(" 个标签"));
    struct RelationData {
        QString uuid, tagUuid, targetType, targetId;
        std::int64_t createTime;
    };
    std::vector<RelationData> relations;
    for (const Kind &kind : kKinds) {
        std::int64_t lastId = 0, count = 0;
        for (;;) {
            const QList<ItemRow> page = co_await itemPage(db, kind, lastId, &lastId);
            for (const ItemRow &item : page)
                for (const QString &name : parseTags(item.tags))
                    if (auto it = tagUuids.find(name); it != tagUuids.end())
                        relations.push_back(RelationData{newUuidText(), it->second, QString::fromLatin1(kind.targetType),
                                                         item.uuid, item.time});
            count += page.size();
            if (page.size() < kPageSize)
                break;
        }
        print(QString::fromUtf8(kind.label) + QStringLiteral("关联处理完成: ") + QString::number(count) +
              QStringLiteral(" 条记录"));
    }
    TagScanResult result;
    // Everything has been gathered in memory by now, so without any relation no batch is sent and
    // relationsCreated stays 0.
    if (!relations.empty()) {
        result.relationsCreated = std::int64_t(relations.size());
        QList<SqlStatement> statements;
        // Each relation is a delete followed by an insert, and the order matters: the delete
        // clears a live or deleted row for the same tag and item, so the insert leaves exactly one
        // live row. For an item tagged "a,a" the second pair replaces the row of the first, while
        // relationsCreated counts both.
        for (const RelationData &r : relations) {
            statements.append(SqlStatement{
                QStringLiteral("DELETE FROM zorv_tag_relation WHERE tagUuid = ? AND targetType = ? AND targetId = ?"),
                sqlArgs(r.tagUuid, r.targetType, r.targetId)});
            statements.append(SqlStatement{
                QStringLiteral("INSERT INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, deleted, "
                               "createTime) VALUES (?, ?, ?, ?, 0, ?)"),
                sqlArgs(r.uuid, r.tagUuid, r.targetType, r.targetId, static_cast<long long>(r.createTime))});
        }
        co_await db->batch(statements);
    }
    print(QStringLiteral("标签关联变更已保存"));
    print(QStringLiteral("标签关联扫描完成！新增: ") + QString::number(result.relationsCreated));
    co_return result;
}

// Recomputes the counter from scratch instead of adjusting it, so repeated runs give the same
// result. COUNT yields 0 for a tag without live relations, never NULL. Deleted tags keep the
// number they had.
QCoro::Task<> LocalTagScanService::refreshUseCount() {
    auto db = co_await LocalDatabase::getInstance(_path);
    co_await db->execute(QStringLiteral(
        "UPDATE zorv_tag SET useCount = (SELECT COUNT(*) FROM zorv_tag_relation r WHERE r.tagUuid = zorv_tag.uuid "
        "AND r.deleted = 0) WHERE deleted = 0"));
}

} // namespace zorv
