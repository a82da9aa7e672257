/*
 * Stores link collections (zorv_link_set) and the links in them (zorv_link) in the local SQLite
 * database, with every row under user 0. Writes fill or stamp times first and then run as one
 * statement, a batch or a transaction. Deletions set a flag, and the rows they marked are read
 * back in the same transaction and returned. The lists build their SQL in a lambda that
 * SearchIndex::select calls with the keyword condition, and the collection list continues from
 * page to page with a cursor made of its three sort keys.
 */
#include "zorvline_local/local_zorv_link_service.h"

#include "change_times.h"
#include "live_fields_update.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace zorv {
namespace {

using LinkSetRows = RowConverter<ZorvLinkSet>;
using LinkRows = RowConverter<ZorvLink>;

template <class R>
QList<R> linkRecordsFrom(const SqlRows &rows) {
    QList<R> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(RowConverter<R>::fromRow(r));
    return out;
}

// Only missing times are filled, so a record that already carries its times keeps them. The user
// is overwritten in any case, because the reads here ask for userId 0.
template <class R>
void linkFillCreateTimes(R &record) {
    const Moment now = Moment::now();
    record.userId = 0;
    if (!record.createTime)
        record.createTime = now;
    if (!record.updateTime)
        record.updateTime = now;
}

// The pinned mark as the records read it: only a stored 1 pins.
const QString kPinned = QStringLiteral("(top IS 1)");

// The tags text as a list of whole names between commas, with the blanks that
// readers trim around a comma dropped.
const QString kTagList = QStringLiteral("(',' || REPLACE(REPLACE(TRIM(tags), ' ,', ','), ', ', ',') || ',')");

// The columns a collection or an item is searched in.
QStringList linkSearchedColumns() { return {QStringLiteral("title"), QStringLiteral("description")}; }

// A deletion's columns: one stamp for the flag's time and the update time, one user for both.
const QString kLinkDeletionColumns =
    QStringLiteral("deleted = 1, deleteTime = ?, updateTime = ?, deleteBy = ?, updateBy = ?");

// The values follow the placeholders of kLinkDeletionColumns and then those of the WHERE clause,
// so a change to either text needs the same change here. Time 500, user "u" and uuid "x" give 500,
// 500, "u", "u", "x", 0. Without a user both user columns become NULL.
SqlArgs linkDeletionArgs(std::int64_t time, const std::optional<QString> &by, const QString &uuid) {
    SqlArgs args = sqlArgs(time, time);
    args.append(by ? SqlValue(*by) : SqlValue());
    args.append(by ? SqlValue(*by) : SqlValue());
    args.append(uuid);
    args.append(0);
    return args;
}

// The stamp of a deletion: now, or a millisecond after the latest stored time of the rows it
// marks, as the devices keep the copy with the newer time.
std::int64_t linkDeletionTime(const SqlRows &sets, const SqlRows &items) {
    // With the clock at 1000, a stored time of 1200 gives 1201, while a stored 900 leaves 1000.
    // This also holds when the clock of this device runs behind the one that wrote the row.
    std::int64_t time = nowMs();
    for (const SqlRows *rows : {&sets, &items})
        for (const SqlRow &r : *rows) {
            const SqlValue last = r.value(QStringLiteral("updateTime"));
            // A row without an update time sets no lower bound.
            if (!last.isNull())
                time = std::max(time, last.toInt() + 1);
        }
    return time;
}

} // namespace

// Takes the last row of a page; the three values are the columns the list is sorted by, in that
// order.
LinkSetListCursor LinkSetListCursor::after(const ZorvLinkSet &linkSet) {
    return LinkSetListCursor{linkSet.top, linkSet.createTime, linkSet.uuid};
}

LocalZorvLinkService &LocalZorvLinkService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvLinkService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvLinkService(path); });
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvLinkService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

// ---- collections

QCoro::Task<ZorvLinkSet> LocalZorvLinkService::createLinkSet(ZorvLinkSet linkSet) {
    linkFillCreateTimes(linkSet);
    const SqlStatement insert = LinkSetRows::insert(linkSet);
    auto database = co_await db();
    co_await database->execute(insert.sql, insert.args);
    // The returned record shows the user and times that were stored. The new row id is not read
    // back.
    co_return linkSet;
}

QCoro::Task<ZorvLinkSet> LocalZorvLinkService::updateLinkSet(ZorvLinkSet linkSet) {
    linkSet.userId = 0;
    auto database = co_await db();
    co_await updateStamped(*database, linkSet);
    co_return linkSet;
}

// The record is a reference that is used after suspension, so it must outlive the task. Its user
// and update time are changed in the caller's object even when the result is false.
QCoro::Task<bool> LocalZorvLinkService::updateLinkSetFields(ZorvLinkSet &linkSet, QStringList fields) {
    linkSet.userId = 0;
    // Set before the statement is built, since the statement is made from the record.
    linkSet.updateTime = Moment::now();
    const SqlStatement update = live_fields::update(linkSet, fields, "collection");
    auto database = co_await db();
    const bool changed = co_await live_fields::run(*database, update, linkSet);
    co_return changed;
}

// Records no user for the deletion and returns just the links; callers that also need the
// collection's row use deleteLinkSetAs.
QCoro::Task<QList<ZorvLink>> LocalZorvLinkService::deleteLinkSet(QString uuid) {
    LinkSetDeletion done = co_await deleteLinkSetAs(uuid, std::nullopt);
    co_return QList<ZorvLink>(done.links);
}

QCoro::Task<LinkSetDeletion> LocalZorvLinkService::deleteLinkSetAs(QString uuid, std::optional<QString> by) {
    LinkSetDeletion done;
    auto database = co_await db();
    // The live rows are read, stamped once and read back in one transaction, so that the
    // caller hands on exactly the rows this deletion stored.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&done, &uuid, &by](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows sets = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_link_set WHERE uuid = ? AND deleted = 0 AND userId = ?"), sqlArgs(uuid, 0));
        // The links are looked up even if no live collection was found, so live links left under a
        // deleted collection are marked as well.
        const SqlRows items = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_link WHERE linkSetId = ? AND deleted = 0 AND userId = ? ORDER BY id"),
            sqlArgs(uuid, 0));
        // The collection and its links share one stamp. With the clock at 1000, the collection at
        // 900 and one link at 1500, all of them get 1501.
        const std::int64_t time = linkDeletionTime(sets, items);
        // Both updates repeat the tests of the reads above, so they mark the same rows. Links
        // deleted earlier keep their own deletion time and user.
        const QList<SqlStatement> marks{
            {QStringLiteral("UPDATE zorv_link SET ") + kLinkDeletionColumns +
                 QStringLiteral(" WHERE linkSetId = ? AND deleted = 0 AND userId = ?"),
             linkDeletionArgs(time, by, uuid)},
            {QStringLiteral("UPDATE zorv_link_set SET ") + kLinkDeletionColumns +
                 QStringLiteral(" WHERE uuid = ? AND deleted = 0 AND userId = ?"),
             linkDeletionArgs(time, by, uuid)}};
        co_await txn.batch(marks);
        if (!sets.isEmpty()) {
            // The test on deleted is left out here because the row has just been marked.
            const SqlRows stored = co_await txn.query(
                QStringLiteral("SELECT * FROM zorv_link_set WHERE uuid = ? AND userId = ?"), sqlArgs(uuid, 0));
            if (!stored.isEmpty())
                done.linkSet = LinkSetRows::fromRow(stored.first());
        }
        // Goes through the links found before marking, in id order, so links deleted on an earlier
        // occasion do not appear in the result.
        for (const SqlRow &item : items) {
            const SqlRows stored = co_await txn.query(QStringLiteral("SELECT * FROM zorv_link WHERE uuid = ? AND userId = ?"),
                                                      sqlArgs(item.value(QStringLiteral("uuid")), 0));
            if (!stored.isEmpty())
                done.links.append(LinkRows::fromRow(stored.first()));
        }
    };
    co_await database->transaction(body);
    co_return LinkSetDeletion(done);
}

// A collection marked deleted gives the same empty result as an unknown uuid.
QCoro::Task<std::optional<ZorvLinkSet>> LocalZorvLinkService::queryLinkSet(QString uuid) {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_link_set WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(uuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return LinkSetRows::fromRow(rows.first());
}

QCoro::Task<QList<ZorvLinkSet>> LocalZorvLinkService::queryLinkSetList(QString keyword, QStringList tags,
                                                                       std::optional<LinkSetListCursor> cursor) {
    // Every row of the space has the local user, so the user's index only slows
    // the scan down ("+userId" keeps the planner off it).
    auto statement = [tags, cursor](const QString &keywordTest, const SqlArgs &keywordArgs) {
        // This becomes the inner query, which picks ids; the return statement wraps it. Values are
        // bound by position, so each piece of SQL added below must append its values at the same
        // point.
        QString sql = QStringLiteral("SELECT id FROM zorv_link_set WHERE deleted = 0 AND +userId = ?");
        SqlArgs args = sqlArgs(0);
        if (!keywordTest.isEmpty()) {
            sql += QStringLiteral(" AND ") + keywordTest;
            args.append(keywordArgs);
        }
        // Each tag is a whole name of the collection's tags text: "ab" does not find "abc".
        for (const QString &raw : tags) {
            const QString tag = raw.trimmed();
            // A blank name would become the pattern "%,,%" and ask for an empty entry, so it is
            // skipped and does not narrow the list.
            if (tag.isEmpty())
                continue;
            // The stored text "work, home" becomes ",work,home,", which "%,home,%" matches and
            // "%,hom,%" does not. Tests are joined by AND, so a collection needs all the tags.
            // Escaping makes a percent sign or underscore in a name match literally, and a row
            // with NULL tags fails the test.
            sql += QStringLiteral(" AND ") + kTagList + QStringLiteral(" LIKE ? ESCAPE '\\'");
            args.append(QStringLiteral("%,") + likeEscaped(tag) + QStringLiteral(",%"));
        }
        if (cursor) {
            // After the cursor's row in the list's own order, so that a page never
            // hides a row between its pinned head and its end, nor one that shares
            // the boundary's millisecond.
            const int pinned = cursor->top ? 1 : 0;
            // After a pinned row the first test lets all unpinned rows through, and the second
            // goes on among the pinned ones. After an unpinned row only the second can hold. The
            // parentheses opened here are closed by the branches below, so their counts have to
            // stay in step.
            sql += QStringLiteral(" AND (") + kPinned + QStringLiteral(" < ? OR (") + kPinned + QStringLiteral(" = ? AND ");
            args.append(pinned);
            args.append(pinned);
            if (cursor->createTime) {
                // Descending order puts NULL last, so rows without a creation time still follow
                // any row that has one. For a cursor at time 500 and uuid "m", a row at 500 with
                // uuid "k" comes later and one with "p" has been shown.
                sql += QStringLiteral("(createTime < ? OR createTime IS NULL OR (createTime = ? AND uuid < ?))))");
                args.append(timeValue(cursor->createTime));
                args.append(timeValue(cursor->createTime));
            } else {
                // The cursor's row is already among those without a time, where only the uuid
                // decides the order.
                sql += QStringLiteral("createTime IS NULL AND uuid < ?))");
            }
            // In both branches the uuid is the last placeholder, so it is bound once after them.
            args.append(cursor->uuid);
        }
        // The page is chosen on the ids and sort keys alone; the whole rows are read
        // for the chosen ids only.
        const QString order = QStringLiteral(" ORDER BY ") + kPinned + QStringLiteral(" DESC, createTime DESC, uuid DESC");
        // The cursor tests above mirror this order, and the uuid as last key settles ties; a
        // change to one needs the other.
        sql += order + QStringLiteral(" LIMIT ?");
        args.append(kListLimit);
        // The order is given twice: inside it decides which rows the limit keeps, outside it sorts
        // the result, as IN does not preserve the order of its list.
        return SqlStatement{QStringLiteral("SELECT * FROM zorv_link_set WHERE id IN (") + sql + u')' + order, args};
    };
    auto database = co_await db();
    const SqlRows rows = co_await SearchIndex::select(database, search_kinds::linkSet(), keyword, QStringLiteral("id"),
                                                      linkSearchedColumns(), statement);
    co_return linkRecordsFrom<ZorvLinkSet>(rows);
}

// Sets only the user. Times are stored as they came, unlike in createLinkSet, so copied
// collections do not look newly made.
QCoro::Task<> LocalZorvLinkService::batchInsertLinkSets(QList<ZorvLinkSet> linkSets, SqlExecutor *in) {
    if (linkSets.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(linkSets.size());
    for (ZorvLinkSet &s : linkSets) {
        s.userId = 0;
        batch.append(LinkSetRows::insert(s));
    }
    // Holds the handle for the rest of the function when the caller gave no executor.
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

// ---- items

QCoro::Task<ZorvLink> LocalZorvLinkService::createLink(ZorvLink link) {
    // The collection is not looked up on this path; createLinkInLiveSet is the variant that
    // requires a live one.
    linkFillCreateTimes(link);
    const SqlStatement insert = LinkRows::insert(link);
    auto database = co_await db();
    co_await database->execute(insert.sql, insert.args);
    co_return link;
}

// The test for a live collection and the insert share a transaction, so the collection cannot be
// deleted between the two.
QCoro::Task<std::optional<ZorvLink>> LocalZorvLinkService::createLinkInLiveSet(ZorvLink link) {
    linkFillCreateTimes(link);
    const SqlStatement insert = LinkRows::insert(link);
    const QString setId = link.linkSetId.value_or(QString());
    auto database = co_await db();
    bool live = false;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&live, &insert, &setId](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows sets = co_await txn.query(
            QStringLiteral("SELECT 1 FROM zorv_link_set WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
            sqlArgs(setId, 0));
        // The flag carries the outcome out of the body, which itself returns nothing.
        live = !sets.isEmpty();
        if (live)
            co_await txn.execute(insert.sql, insert.args);
    };
    co_await database->transaction(body);
    // An empty result tells the caller that the collection is missing or deleted and that no link
    // was stored.
    if (!live)
        co_return std::nullopt;
    co_return link;
}

QCoro::Task<> LocalZorvLinkService::deleteLink(QString uuid) { co_await deleteLinkAs(uuid, std::nullopt); }

// Returns the link as stored by this deletion, or nothing if there was no live link to delete.
QCoro::Task<std::optional<ZorvLink>> LocalZorvLinkService::deleteLinkAs(QString uuid, std::optional<QString> by) {
    std::optional<ZorvLink> done;
    auto database = co_await db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&done, &uuid, &by](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows live = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_link WHERE uuid = ? AND deleted = 0 AND userId = ?"), sqlArgs(uuid, 0));
        // This leaves the body only: the transaction ends without a change and the result stays
        // empty. A second deletion therefore does not move the first one's time or user.
        if (live.isEmpty())
            co_return;
        // No collection takes part, so the stamp depends on the clock and this link's own update
        // time.
        const std::int64_t time = linkDeletionTime({}, live);
        co_await txn.execute(QStringLiteral("UPDATE zorv_link SET ") + kLinkDeletionColumns +
                                 QStringLiteral(" WHERE uuid = ? AND deleted = 0 AND userId = ?"),
                             linkDeletionArgs(time, by, uuid));
        const SqlRows stored = co_await txn.query(QStringLiteral("SELECT * FROM zorv_link WHERE uuid = ? AND userId = ?"),
                                                  sqlArgs(uuid, 0));
        if (!stored.isEmpty())
            done = LinkRows::fromRow(stored.first());
    };
    co_await database->transaction(body);
    co_return std::optional<ZorvLink>(done);
}

QCoro::Task<std::optional<ZorvLink>> LocalZorvLinkService::queryLink(QString uuid) {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_link WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(uuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return LinkRows::fromRow(rows.first());
}

// Returns all live links of one collection without a limit. Links are sorted by orderIndex, and
// those sharing an index come newest first.
QCoro::Task<QList<ZorvLink>> LocalZorvLinkService::queryLinkList(QString linkSetUuid, QString keyword) {
    auto statement = [linkSetUuid](const QString &keywordTest, const SqlArgs &keywordArgs) {
        QString sql = QStringLiteral("SELECT * FROM zorv_link WHERE linkSetId = ? AND deleted = 0 AND userId = ?");
        SqlArgs args = sqlArgs(linkSetUuid, 0);
        if (!keywordTest.isEmpty()) {
            sql += QStringLiteral(" AND ") + keywordTest;
            // The keyword's values follow the collection and user, as its condition stands after
            // theirs in the text.
            args.append(keywordArgs);
        }
        sql += QStringLiteral(" ORDER BY orderIndex ASC, createTime DESC");
        return SqlStatement{sql, args};
    };
    auto database = co_await db();
    const SqlRows rows = co_await SearchIndex::select(database, search_kinds::link(), keyword, QStringLiteral("id"),
                                                      linkSearchedColumns(), statement);
    co_return linkRecordsFrom<ZorvLink>(rows);
}

// Works like batchInsertLinkSets: the user is replaced, the times stay, and null for the executor
// means a handle of its own.
QCoro::Task<> LocalZorvLinkService::batchInsertLinks(QList<ZorvLink> links, SqlExecutor *in) {
    if (links.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(links.size());
    for (ZorvLink &l : links) {
        l.userId = 0;
        batch.append(LinkRows::insert(l));
    }
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

} // namespace zorv
