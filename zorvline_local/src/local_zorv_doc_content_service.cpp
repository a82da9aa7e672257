/*
 * Stores the contents of document pages in SQLite, keeps their past versions and searches them. A
 * save runs in one transaction: it can first test that the page is still as the caller read it,
 * then places the content at its node, inserts or rewrites the row, replaces the tags and adds a
 * version. Moves and renames touch only the rows that really change and return them as stored, so
 * that the caller can pass them on. Whenever a stored row is rewritten its updateTime must grow,
 * because devices keep the copy with the newer time. Reads pass over deleted rows, while a save
 * may also rewrite a deleted one.
 */
#include "zorvline_local/local_zorv_doc_content_service.h"

#include "change_times.h"
#include "local_doc_rows.h"
#include "zorvline_client/records/doc_history_records.h"
#include "zorvline_client/tags_text.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace zorv {
namespace {

using PageRows = RowConverter<ZorvDocNodeContent>;
using PageVersionRows = RowConverter<ZorvDocNodeContentRecord>;
// SQLite limits the number of bound parameters in a statement, so long id lists are read in parts:
// 1200 ids become queries of 500, 500 and 200.
constexpr qsizetype kNodeIdChunk = 500;

// The uuid of a page's content row, the same on every device: two devices that each write a
// page's first body before they hear of the other's make one row, whose later copy the merge
// keeps, not two rows of one page (listed twice, the older one shown where the first is read).
QString contentUuidOfPage(const QString &nodeUuid) {
    // A version 5 UUID is a hash of this namespace and the name, so the same node gives the same
    // result everywhere. With another value here, devices would no longer agree on the uuid of a
    // page.
    static const QUuid pageContents(QStringLiteral("6f1c3a52-5d1e-4b8e-9a57-2f0c8e3d4b71"));
    return QUuid::createUuidV5(pageContents, nodeUuid.toUtf8()).toString(QUuid::WithoutBraces);
}

// One argument per id, in list order, to match the question marks that placeholders() writes for
// the same count.
SqlArgs contentServiceIdArgs(const QStringList &ids) {
    SqlArgs args;
    args.reserve(ids.size());
    for (const QString &id : ids)
        args.append(id);
    return args;
}

} // namespace

LocalZorvDocContentService &LocalZorvDocContentService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvDocContentService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvDocContentService(path); });
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvDocContentService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

// The uuid is taken by value: a coroutine keeps its parameters in its frame, so the string
// survives the awaits even if the caller's own is gone.
QCoro::Task<std::optional<ZorvDocNode>> LocalZorvDocContentService::queryNode(QString uuid) {
    if (uuid.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_doc_node WHERE uuid = ? AND deleted = 0 LIMIT 1"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return RowConverter<ZorvDocNode>::fromRow(rows.first());
}

// The result can be shorter than the list, as deleted and unknown nodes are missing from it, and
// its order is not that of the uuids. Callers have to match by uuid.
QCoro::Task<QList<ZorvDocNode>> LocalZorvDocContentService::queryNodes(QStringList uuids) {
    QList<ZorvDocNode> out;
    // A null and an empty QString compare equal, so this removes both.
    uuids.removeAll(QString());
    // Within one IN list a repeated id yields its row once, but the same id in two chunks would
    // yield it twice.
    uuids.removeDuplicates();
    if (uuids.isEmpty())
        co_return out;
    auto database = co_await db();
    for (qsizetype start = 0; start < uuids.size(); start += kNodeIdChunk) {
        // mid() stops at the end of the list, so the last chunk may be smaller; the placeholders
        // are counted from the chunk, not from the constant.
        const QStringList chunk = uuids.mid(start, kNodeIdChunk);
        const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM zorv_doc_node WHERE deleted = 0 AND uuid IN (") +
                                                          placeholders(chunk.size()) + u')',
                                                      contentServiceIdArgs(chunk));
        out.reserve(out.size() + rows.size());
        for (const SqlRow &r : rows)
            out.append(RowConverter<ZorvDocNode>::fromRow(r));
    }
    co_return out;
}

// Gives the contents of each node the group and repository that the node carries now, and returns
// the rows that were changed. Nodes without a uuid are skipped, and deleted content rows move too,
// since the filter does not test deleted.
QCoro::Task<QList<ZorvDocNodeContent>> LocalZorvDocContentService::moveNodeContents(QList<ZorvDocNode> nodes) {
    QList<ZorvDocNodeContent> out;
    // The pointers refer to elements of nodes, which is this coroutine's own copy and must not be
    // changed while they are in use.
    QList<const ZorvDocNode *> moving;
    for (const ZorvDocNode &n : nodes)
        if (!n.uuid.isEmpty())
            moving.append(&n);
    if (moving.isEmpty())
        co_return out;
    const std::int64_t time = Moment::now().millisecondsSinceEpoch();
    auto database = co_await db();
    // The rows that move are read, stamped after their stored times and read again in one
    // transaction, so that what the caller hands on is what changed.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&out, &moving, time](SqlExecutor &txn) -> QCoro::Task<> {
        for (const ZorvDocNode *n : moving) {
            // IS NOT also compares NULLs, where <> would give NULL and miss a page that has no
            // group yet. The ids are read before the update because afterwards the same condition
            // no longer finds these rows.
            const SqlRows changing = co_await txn.query(
                QStringLiteral("SELECT id FROM zorv_doc_node_content WHERE docNodeId = ? AND (docGroupId IS NOT ? OR docRepoId IS NOT ?)"),
                sqlArgs(n->uuid, n->docGroupId, n->docRepoId));
            // A page already in place is not written, so its updateTime does not move and it isn't
            // returned as a change.
            if (changing.isEmpty())
                continue;
            // The time is the third argument because its question mark sits inside the fragment
            // from updateTimeAfterStoredSql(), between the two SET values and the WHERE.
            co_await txn.execute(QStringLiteral("UPDATE zorv_doc_node_content SET docGroupId = ?, docRepoId = ?, updateTime = ") +
                                     updateTimeAfterStoredSql() +
                                     QStringLiteral(" WHERE docNodeId = ? AND (docGroupId IS NOT ? OR docRepoId IS NOT ?)"),
                                 sqlArgs(n->docGroupId, n->docRepoId, time, n->uuid, n->docGroupId, n->docRepoId));
            for (const SqlRow &row : changing) {
                const SqlRows moved = co_await txn.query(QStringLiteral("SELECT * FROM zorv_doc_node_content WHERE id = ?"),
                                                         sqlArgs(row.at(0)));
                for (const SqlRow &r : moved)
                    out.append(PageRows::fromRow(r));
            }
        }
    };
    // A coroutine lambda reads its captures from the lambda object, so body has to live until the
    // transaction has been awaited. The captured references point into this coroutine's frame and
    // hold for the same span.
    co_await database->transaction(body);
    co_return out;
}

// Works as moveNodeContents does, but for the title and for live rows only. When the title is
// already the stored one, nothing is written and the list comes back empty.
QCoro::Task<QList<ZorvDocNodeContent>> LocalZorvDocContentService::renameNodeContents(QString nodeUuid, QString title) {
    QList<ZorvDocNodeContent> out;
    if (nodeUuid.isEmpty())
        co_return out;
    const std::int64_t time = Moment::now().millisecondsSinceEpoch();
    auto database = co_await db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&out, &nodeUuid, &title, time](SqlExecutor &txn) -> QCoro::Task<> {
        // The ids are taken first, as after the update no row has a title other than the new one.
        // IS NOT finds rows whose title is NULL as well.
        const SqlRows changing = co_await txn.query(
            QStringLiteral("SELECT id FROM zorv_doc_node_content WHERE docNodeId = ? AND deleted = 0 AND title IS NOT ?"),
            sqlArgs(nodeUuid, title));
        if (changing.isEmpty())
            co_return;
        // Each row stamped after its stored time, as the devices keep the newer copy.
        co_await txn.execute(QStringLiteral("UPDATE zorv_doc_node_content SET title = ?, updateTime = ") +
                                 updateTimeAfterStoredSql() +
                                 QStringLiteral(" WHERE docNodeId = ? AND deleted = 0 AND title IS NOT ?"),
                             sqlArgs(title, time, nodeUuid, title));
        for (const SqlRow &row : changing) {
            const SqlRows renamed = co_await txn.query(QStringLiteral("SELECT * FROM zorv_doc_node_content WHERE id = ?"),
                                                       sqlArgs(row.at(0)));
            for (const SqlRow &r : renamed)
                out.append(PageRows::fromRow(r));
        }
    };
    co_await database->transaction(body);
    co_return out;
}

// Adds a version row stamped with the present time and leaves the page's own row as it is. The
// insert is a single statement, so it needs no transaction.
QCoro::Task<> LocalZorvDocContentService::keepVersion(ZorvDocNodeContent content) {
    ZorvDocNodeContentRecord version = ZorvDocNodeContentRecord::versionOf(content, Moment::now());
    // The other writer may have changed the title or the tags alone: the version keeps them.
    version.title = content.title;
    version.tags = content.tags;
    version.docNodeType = content.docNodeType;
    const SqlStatement insert = PageVersionRows::insert(version);
    auto database = co_await db();
    co_await database->execute(insert.sql, insert.args);
}

// Lists the live versions of a page, newest first, with shortened columns; queryContentRecord()
// reads a version whole.
QCoro::Task<QList<ZorvDocNodeContentRecord>> LocalZorvDocContentService::queryContentRecords(QString nodeUuid) {
    QList<ZorvDocNodeContentRecord> out;
    if (nodeUuid.isEmpty())
        co_return out;
    auto database = co_await db();
    // textContent and images are cut to 4096 characters each and docNodeContent is not read: a
    // text of 10,000 characters arrives as its first 4096. These records must not be written back,
    // or the rest would be lost. The two lengths come first in the arguments because their
    // question marks stand before the WHERE.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT id, uuid, userId, docNodeId, docRepoId, docGroupId, docContentId, version, title, tags, "
                       "docType, fileName, filePath, docNodeType, substr(textContent, 1, ?) AS textContent, "
                       "previewContent, top, favorite, substr(images, 1, ?) AS images, deleted, deleteBy, deleteTime, "
                       "createBy, createTime, updateBy, updateTime FROM zorv_doc_node_content_record "
                       "WHERE docNodeId = ? AND deleted = 0 ORDER BY createTime DESC, id DESC"),
        sqlArgs(4096, 4096, nodeUuid));
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(PageVersionRows::fromRow(r));
    co_return out;
}

// Measures the texts inside SQLite, so the full bodies are not loaded. The result is keyed by the
// uuid of the version and complements the shortened list above.
QCoro::Task<QHash<QString, NoteRecordSize>> LocalZorvDocContentService::queryContentRecordSizes(QString nodeUuid) {
    QHash<QString, NoteRecordSize> out;
    if (nodeUuid.isEmpty())
        co_return out;
    auto database = co_await db();
    // The white space QString::trimmed takes off, so that a size matches the size of the whole text read.
    static const QString space = QStringLiteral(
        "char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, "
        "8232, 8233, 8239, 8287, 12288)");
    // SQLite's trim() with one argument removes plain spaces only, hence the explicit set. The set
    // is an SQL expression, so it is joined into the statement; bound as a value it would be taken
    // as literal characters.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT uuid, length(trim(textContent, ") + space +
            QStringLiteral(")) AS textSize, length(trim(docNodeContent, ") + space +
            QStringLiteral(")) AS contentSize FROM zorv_doc_node_content_record WHERE docNodeId = ? AND deleted = 0"),
        sqlArgs(nodeUuid));
    for (const SqlRow &r : rows)
        out.insert(r.value(QStringLiteral("uuid")).toText(),
                   NoteRecordSize{r.value(QStringLiteral("textSize")).toInt(), r.value(QStringLiteral("contentSize")).toInt()});
    co_return out;
}

QCoro::Task<std::optional<ZorvDocNodeContentRecord>> LocalZorvDocContentService::queryContentRecord(QString recordUuid) {
    if (recordUuid.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_doc_node_content_record WHERE uuid = ? AND deleted = 0 LIMIT 1"),
        sqlArgs(recordUuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return PageVersionRows::fromRow(rows.first());
}

// When a page has several live rows, the one updated last counts, then the one with the higher id.
// updateDocNodeContent() orders its test in the same way; if the two differed, it would compare a
// row other than the one the caller read.
QCoro::Task<std::optional<ZorvDocNodeContent>> LocalZorvDocContentService::queryNodeContent(QString nodeUuid) {
    if (nodeUuid.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_doc_node_content WHERE docNodeId = ? AND deleted = 0 "
                       "ORDER BY updateTime DESC, id DESC LIMIT 1"),
        sqlArgs(nodeUuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return PageRows::fromRow(rows.first());
}

// Saves a page, creating its row on the first save. The object is changed to match what is stored
// (uuid, times, place at the node), so content and createdTags must stay alive until the call has
// been awaited. With onlyOver set, the save goes ahead only if the page is unchanged since that
// read.
QCoro::Task<ZorvResponse> LocalZorvDocContentService::updateDocNodeContent(ZorvDocNodeContent &content,
                                                                         QList<ZorvTag> *createdTags,
                                                                         std::optional<ReadVersion> onlyOver) {
    const Moment now = Moment::now();
    if (!content.id)
        content.userId = 0;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    ZorvDocNodeContent &page = content;
    QList<ZorvTag> made;
    // Set inside the transaction and read after it to choose the response. It hides the function
    // of the same name, which is why the call below is written zorv::changedSinceRead.
    bool changedSinceRead = false;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&page, &tags, &now, &made, &onlyOver,
                                                        &changedSinceRead](SqlExecutor &txn) -> QCoro::Task<> {
        // The test shares the transaction with the write, so that no other save comes between the
        // two.
        if (onlyOver) {
            // The page as the caller read it: its node live, its live content of the time read.
            const SqlRows live = co_await txn.query(
                QStringLiteral("SELECT 1 FROM zorv_doc_node WHERE uuid = ? AND deleted = 0 LIMIT 1"), sqlArgs(page.docNodeId));
            const SqlRows current = co_await txn.query(
                QStringLiteral("SELECT updateTime FROM zorv_doc_node_content WHERE docNodeId = ? AND deleted = 0 "
                               "ORDER BY updateTime DESC, id DESC LIMIT 1"),
                sqlArgs(page.docNodeId));
            // A node that is gone counts as a change. A live node without live content passes an
            // empty SqlValue, so the comparison also covers a page that had no body when it was
            // read.
            changedSinceRead =
                live.isEmpty() || zorv::changedSinceRead(*onlyOver, current.isEmpty() ? SqlValue() : current.first().at(0));
            if (changedSinceRead)
                co_return; // written or deleted since the caller read it: nothing is written over it
        }
        // The page's node, live or deleted: the content is where its node is (its repository
        // and group, which the searches keep to) and takes its title when it names none.
        const bool hasNode = page.docNodeId && !page.docNodeId->isEmpty();
        SqlRows node;
        // Without a node id the lookup is skipped and node stays empty; the content then keeps the
        // place and title it came with.
        if (hasNode)
            node = co_await txn.query(
                QStringLiteral("SELECT docRepoId, docGroupId, title FROM zorv_doc_node WHERE uuid = ? LIMIT 1"),
                sqlArgs(page.docNodeId));
        if (!node.isEmpty())
            doc_rows::placeContentAtNode(page, node.first());
        // The row that the page shows is the one rewritten: a live one before a
        // deleted one, then the one updated last.
        const SqlRows stored = co_await txn.query(
            QStringLiteral("SELECT id, uuid, createTime, updateTime FROM zorv_doc_node_content WHERE docNodeId = ? "
                           "ORDER BY deleted ASC, updateTime DESC, id DESC LIMIT 1"),
            sqlArgs(page.docNodeId));
        // A null docNodeId equals no row in SQL, so such content is inserted anew on each save.
        const bool existed = !stored.isEmpty();
        if (!existed) {
            // Replaces the uuid the object came with, so that the first save of this page gives
            // the same row uuid on each device. Content without a node keeps its own.
            if (hasNode)
                page.uuid = contentUuidOfPage(*page.docNodeId);
            page.userId = 0;
            if (!page.createTime)
                page.createTime = now;
            // An insert keeps a time the object already carries; the rewrite below sets its own in
            // each case.
            if (!page.updateTime)
                page.updateTime = now;
            page.deleted = false;
            const SqlStatement insert = PageRows::insert(page);
            co_await txn.execute(insert.sql, insert.args);
        } else {
            // The stored row keeps its identity; the object takes its uuid back,
            // so that what travels and what the version names is that row. A
            // new object without a creation time keeps the page's.
            // After the stored row's time, also one another device's clock set ahead: the devices
            // keep the copy with the newer time, and this one holds what it was merged with.
            page.updateTime = now;
            // The time must end up above the stored one. With 5000 stored, a clock at 6000 gives
            // 6000, but a clock at 4000 or 5000 gives 5001.
            if (const std::optional<Moment> last = timeFrom(stored.first().value(QStringLiteral("updateTime")));
                last && last->millisecondsSinceEpoch() >= now.millisecondsSinceEpoch())
                page.updateTime = Moment::fromMillisecondsSinceEpoch(last->millisecondsSinceEpoch() + 1);
            page.uuid = stored.first().value(QStringLiteral("uuid")).toText();
            if (!page.createTime)
                page.createTime = timeFrom(stored.first().value(QStringLiteral("createTime")));
            const SqlStatement update = PageRows::update(page, QStringLiteral("id = ? AND docNodeId = ?"),
                                                         sqlArgs(stored.first().value(QStringLiteral("id")), page.docNodeId));
            co_await txn.execute(update.sql, update.args);
        }
        // Tags and versions are tied to a node id, so content without one is finished here.
        if (!hasNode)
            co_return;
        // Node and content share the page's relations: each save replaces them by its own tags.
        made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(page.tags), QStringLiteral("doc_node"),
                                                  *page.docNodeId);
        // The first save of a page adds no version, and neither does a save whose node row is
        // missing. From the second save on, the version holds the content just saved, not the one
        // it replaced.
        if (!existed || node.isEmpty())
            co_return;
        // The version is of this save: its time is the one the content was stamped with.
        ZorvDocNodeContentRecord version = ZorvDocNodeContentRecord::versionOf(page, page.updateTime.value_or(now));
        const SqlStatement insert = PageVersionRows::insert(version);
        // Written through the same executor as the content and the tags, so the version belongs to
        // the same transaction.
        co_await txn.execute(insert.sql, insert.args);
    };
    co_await database->transaction(body);
    // The tags are added to what the caller's list already holds. After a refused save made is
    // empty, so nothing is added.
    if (createdTags)
        createdTags->append(made);
    ZorvResponse response;
    // A refused save is reported by its code and message; the transaction returned before it wrote
    // anything.
    if (changedSinceRead) {
        response.code = kChangedSinceRead;
        response.message = QStringLiteral("文档已在别处修改");
        co_return response;
    }
    response.code = 200;
    co_return response;
}

// Finds live pages whose title or texts match the keyword, newest first. An empty keyword gives no
// pages, and an absent or empty group or repository uuid means no filter on it.
QCoro::Task<QList<ZorvDocNodeContent>> LocalZorvDocContentService::searchDocByKeyword(std::optional<QString> groupUuid,
                                                                                      std::optional<QString> repoUuid,
                                                                                      QString keyword,
                                                                                      std::optional<int> limit) {
    QList<ZorvDocNodeContent> out;
    if (keyword.isEmpty())
        co_return out;
    // Builds the whole statement around a keyword test that SearchIndex::select supplies together
    // with its values. The filters are captured by value, so the builder does not depend on the
    // parameters.
    auto statement = [groupUuid, repoUuid, limit](const QString &keywordTest, const SqlArgs &keywordArgs) {
        // Each condition appends its argument as it is added, since the values bind by position.
        // For a repository, no group and a limit of 20 the order is the repository, the keyword
        // values, 20.
        QString sql = QStringLiteral("SELECT id FROM zorv_doc_node_content WHERE ") + doc_rows::liveContentFilter();
        SqlArgs args;
        if (repoUuid && !repoUuid->isEmpty()) {
            sql += QStringLiteral(" AND docRepoId = ?");
            args.append(*repoUuid);
        }
        if (groupUuid && !groupUuid->isEmpty()) {
            sql += QStringLiteral(" AND docGroupId = ?");
            args.append(*groupUuid);
        }
        sql += QStringLiteral(" AND ") + keywordTest;
        args.append(keywordArgs);
        // These fragments must follow the conditions in this order: the tree condition, the
        // sorting, then LIMIT, which SQL accepts only at the end.
        sql += doc_rows::pageInTreeCondition();
        sql += doc_rows::newestFirst();
        if (limit) {
            sql += QStringLiteral(" LIMIT ?");
            args.append(*limit);
        }
        // The statement built so far selects ids only; rowsOfChosenIds() turns it into one that
        // yields the rows read below.
        return SqlStatement{doc_rows::rowsOfChosenIds(sql), args};
    };
    auto database = co_await db();
    const QStringList searched{QStringLiteral("title"), QStringLiteral("textContent"), QStringLiteral("previewContent"),
                               QStringLiteral("docNodeContent")};
    // A limit below 0 is no limit to SQLite: those pages are chosen in one statement.
    const std::optional<int> ordered = limit && *limit >= 0 ? limit : std::nullopt;
    // A limit of 20 is passed on as 20. For -1 ordered is empty, while the statement still binds
    // LIMIT -1.
    const SqlRows rows = co_await SearchIndex::select(database, search_kinds::docContent(), keyword,
                                                      QStringLiteral("id"), searched, statement, ordered);
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(PageRows::fromRow(r));
    co_return out;
}

} // namespace zorv
