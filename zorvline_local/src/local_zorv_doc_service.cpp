/*
 * Keeps document repositories, groups, nodes and node contents in a SQLite database, as coroutines
 * over the handle that db() returns. A write turns a record into a statement through RowConverter
 * or live_fields and, where tags are involved, refreshes the tag relations in the same
 * transaction. Deletion reads the live rows, marks them deleted and returns what was stored, and
 * the queries written out here select on deleted = 0. New rows get userId 0, the same value the
 * row queries bind, so the two must stay equal. Records and tag lists passed by reference are used
 * after suspension points, so the caller has to keep them alive until the task ends.
 */
#include "zorvline_local/local_zorv_doc_service.h"

#include "change_times.h"
#include "live_fields_update.h"
#include "local_doc_rows.h"
#include "zorvline_client/tags_text.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <algorithm>

namespace zorv {
namespace {

using RepositoryRows = RowConverter<ZorvDocRepository>;
using GroupRows = RowConverter<ZorvDocGroup>;
using NodeRows = RowConverter<ZorvDocNode>;
using ContentRows = RowConverter<ZorvDocNodeContent>;

// The tag relations are written under these target types. The tag queries below spell the same
// texts out as literals, so a change here has to be made there too, or the filters by tag would
// find nothing.
const QString kRepoTarget = QStringLiteral("doc_repo");
const QString kNodeTarget = QStringLiteral("doc_node");

// SQLite's order of two values in ORDER BY ... ASC: NULL, then numbers by value, then texts,
// then blobs.
bool docRowValueBefore(const SqlValue &a, const SqlValue &b) {
    // Ranks the storage classes first, so values of different kinds are never compared with each
    // other: NULL is 0, the integer 5 and the real 2.5 are both 1, a text is 2 and a blob is 3.
    // The text "1" therefore sorts after the number 900.
    auto rank = [](const SqlValue &v) { return v.isNull() ? 0 : v.isInt() || v.isReal() ? 1 : v.isText() ? 2 : 3; };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb;
    switch (ra) {
    case 1:
        // Two integers are compared as integers because a double can't hold all 64-bit values:
        // 9007199254740992 and 9007199254740993 would become equal. A pair with a real in it goes
        // through double.
        if (a.isInt() && b.isInt())
            return std::get<std::int64_t>(a.variant()) < std::get<std::int64_t>(b.variant());
        return *a.toOptReal() < *b.toOptReal();
    case 2:
        return std::get<QString>(a.variant()) < std::get<QString>(b.variant());
    case 3:
        return std::get<QByteArray>(a.variant()) < std::get<QByteArray>(b.variant());
    // Rank 0: two NULLs are equal, so neither comes before the other. Answering true here would
    // break the strict ordering that std::stable_sort requires.
    default:
        return false;
    }
}

// The rows as "ORDER BY <column> ASC" gives them, ties in the order they were read. Sorting here
// costs a fraction of SQLite's sorter, which copies every whole row (10,000 pages: a quarter of
// the query).
SqlRows docRowsOrderedBy(SqlRows rows, const QString &column) {
    if (rows.size() < 2)
        return rows;
    // The column is looked up once, in the first row, and the position is used for all rows; this
    // relies on the rows coming from one query. A column that isn't there leaves the rows in the
    // order they were read.
    const int at = int(rows.first().columns().indexOf(column));
    if (at < 0)
        return rows;
    // Stands in for the key of a row too short to have the column, which then sorts first like a
    // stored NULL. The lambda returns a reference, so the value has to outlive the call, and being
    // static it needs no capture.
    static const SqlValue null;
    auto key = [at](const SqlRow &r) -> const SqlValue & { return at < r.size() ? r.at(at) : null; };
    // The sort must be stable to keep ties in reading order: keys 30 (a), NULL, 10, 30 (b) come
    // out as NULL, 10, 30 (a), 30 (b).
    std::stable_sort(rows.begin(), rows.end(),
                     [&key](const SqlRow &a, const SqlRow &b) { return docRowValueBefore(key(a), key(b)); });
    return rows;
}

template <class R>
QList<R> docRecordsFrom(const SqlRows &rows) {
    return RowConverter<R>::fromRows(rows);
}

template <class R>
Json docJsonList(const QList<R> &records) {
    // Starts as an array, so that an empty list of records still gives callers an array to walk
    // through.
    Json list = Json::array();
    for (const R &r : records)
        list.push_back(r.toJson());
    return list;
}

// Builds the success answer, code 200. Without an argument the data stays unset, as the writes
// below leave it.
ZorvResponse docOk(std::optional<Json> data = std::nullopt) {
    ZorvResponse response;
    response.code = 200;
    response.data = std::move(data);
    return response;
}

// Prepares a record made on this device. Times the caller has set are kept and a missing one gets
// the current time; when both are missing they get the same moment, since the clock is read once.
// The record is changed in place, so the caller sees the values that are stored.
template <class R>
void docFillCreateTimes(R &record) {
    const Moment now = Moment::now();
    record.userId = 0;
    if (!record.createTime)
        record.createTime = now;
    if (!record.updateTime)
        record.updateTime = now;
}

// The statements that put the content rows whose `column` ("c.uuid" or "c.docNodeId") is one
// of the uuids where their nodes are (repository and group; the title when they name none); a
// chunk of uuids per statement. The node's row says where a page lives, also over a content
// row written elsewhere before that device heard of the page's move.
QList<SqlStatement> docContentsPlacedAtNodes(const QString &column, const QStringList &uuids) {
    // The column name is pasted into the SQL text, so it has to be a fixed name from the code; the
    // uuids are bound as values. If the chunk size were 2, five uuids would give three statements
    // with 2, 2 and 1 placeholders. An empty list gives no statement.
    QList<SqlStatement> out;
    for (qsizetype start = 0; start < uuids.size(); start += LocalZorvDocService::kDeleteChunk) {
        const QStringList chunk = uuids.mid(start, LocalZorvDocService::kDeleteChunk);
        SqlArgs args;
        args.reserve(chunk.size());
        for (const QString &u : chunk)
            args.append(u);
        // The arguments hold the uuids alone, so the text from placeContentsAtNodes must bring no
        // placeholders of its own.
        out.append(SqlStatement{
            doc_rows::placeContentsAtNodes(false, column + QStringLiteral(" IN (") + placeholders(chunk.size()) + u')'),
            args});
    }
    return out;
}

// Reads one part of a date: " 07 " gives 7, while "7th" or an empty piece gives nullopt, which
// dayStart turns into "no day".
std::optional<int> docDayPiece(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

// Makes the cursor that continues a list behind this content, so it is meant for the last record
// of a page. The creation time may be missing; the uuid then carries the position among the
// undated rows.
DocListCursor DocListCursor::after(const ZorvDocNodeContent &content) {
    return DocListCursor{content.createTime, content.uuid};
}

// The same for a page of repositories, read by queryDocRepositoryList.
DocListCursor DocListCursor::after(const ZorvDocRepository &repository) {
    return DocListCursor{repository.createTime, repository.uuid};
}

// Hands out the service held for a path from a map that lives as long as the process. Callers get
// a reference and must not delete the object.
LocalZorvDocService &LocalZorvDocService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvDocService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvDocService(path); });
}

// Returns shared ownership of the database. The methods keep the handle in a local variable, so
// the database stays alive while they are suspended in a statement.
QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvDocService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

// ---- repositories

QCoro::Task<ZorvResponse> LocalZorvDocService::createDocRepository(ZorvDocRepository &repository,
                                                                     QList<ZorvTag> *createdTags) {
    // Runs before the copy is taken, so that the stored row and the caller's record carry the same
    // times and userId.
    docFillCreateTimes(repository);
    const ZorvDocRepository written = repository;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    // The row and its tag relations commit together.
    QList<ZorvTag> made;
    // The captures live in the closure and not in the coroutine it starts, so body has to outlive
    // the awaited transaction. As a local of this suspended method it does; the same holds for the
    // other transaction bodies below.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&written, &tags, &made](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlStatement insert = RepositoryRows::insert(written);
        co_await txn.execute(insert.sql, insert.args);
        made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(written.tags), kRepoTarget, written.uuid);
    };
    co_await database->transaction(body);
    // The new tags are handed over after the transaction has returned. When it throws, this line
    // isn't reached and the caller's list doesn't name tags that were rolled back.
    if (createdTags)
        createdTags->append(made);
    co_return docOk();
}

// Replaces the whole stored record, in contrast to updateDocRepositoryFields, and brings the tag
// relations in line with its tags in the same transaction.
QCoro::Task<ZorvResponse> LocalZorvDocService::updateDocRepository(ZorvDocRepository &repository,
                                                                     QList<ZorvTag> *createdTags) {
    // An alias, not a copy: updateStamped and the tag refresh work on the caller's own record,
    // which must not be changed elsewhere while the task runs.
    ZorvDocRepository &written = repository;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    QList<ZorvTag> made;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&written, &tags, &made](SqlExecutor &txn) -> QCoro::Task<> {
        co_await updateStamped(txn, written);
        made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(written.tags), kRepoTarget, written.uuid);
    };
    co_await database->transaction(body);
    if (createdTags)
        createdTags->append(made);
    co_return docOk();
}

// Writes the named fields of a repository and tells whether a row was changed. The time is set on
// the record before the statement is built from it. Tag relations are refreshed only when "tags"
// is among the fields, so changing other fields leaves them alone.
QCoro::Task<bool> LocalZorvDocService::updateDocRepositoryFields(ZorvDocRepository &repository, QStringList fields,
                                                                QList<ZorvTag> *createdTags) {
    repository.userId = 0;
    repository.updateTime = Moment::now();
    const SqlStatement update = live_fields::update(repository, fields, "document repository");
    const bool withTags = fields.contains(QStringLiteral("tags"));
    const ZorvDocRepository written = repository;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    QList<ZorvTag> made;
    bool changed = false;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        // The row count decides the rest: when no row was changed, no time is read back, the tags
        // stay as they are and the result is false.
        changed = co_await txn.execute(update.sql, update.args) > 0;
        if (changed)
            repository.updateTime = co_await storedUpdateTime(txn, RepositoryRows::table(), repository.uuid);
        if (changed && withTags)
            made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(written.tags), kRepoTarget, written.uuid);
    };
    co_await database->transaction(body);
    if (createdTags)
        createdTags->append(made);
    co_return changed;
}

// Marks a repository with its groups and nodes as deleted. When the uuid has no live repository,
// deletion.repository keeps its default while the groups and nodes that still name the uuid are
// marked all the same; the response is 200 in either case. Node contents are not among the rows
// read here.
QCoro::Task<DocRepositoryDeletion> LocalZorvDocService::deleteDocRepository(ZorvDocRepository repository,
                                                                          std::optional<QString> by) {
    const QString uuid = repository.uuid;
    DocRepositoryDeletion deletion;
    auto database = co_await db();
    // The live repository, groups and nodes are read, stamped once and read back in one
    // transaction, so that the caller hands on exactly the rows this deletion stored.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&deletion, &uuid, &by](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows repos = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_doc_repository WHERE uuid = ? AND userId = ? AND deleted = 0"),
            sqlArgs(uuid, 0));
        const SqlRows groups = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_doc_group WHERE docRepoId = ? AND userId = ? AND deleted = 0 ORDER BY id"),
            sqlArgs(uuid, 0));
        const SqlRows nodes = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_doc_node WHERE docRepoId = ? AND userId = ? AND deleted = 0 ORDER BY id"),
            sqlArgs(uuid, 0));
        // One time is worked out from the three sets of rows together and given to all of them, so
        // the deletion carries a single stamp. The reads therefore have to come before the first
        // markRowsDeleted, and they also filter on deleted = 0, which the marking ends.
        const std::int64_t time = deletionTimeAfter({&repos, &groups, &nodes});
        const SqlRows storedRepos = co_await markRowsDeleted(txn, QStringLiteral("zorv_doc_repository"), repos, time, by);
        const SqlRows storedGroups = co_await markRowsDeleted(txn, QStringLiteral("zorv_doc_group"), groups, time, by);
        const SqlRows storedNodes = co_await markRowsDeleted(txn, QStringLiteral("zorv_doc_node"), nodes, time, by);
        if (!storedRepos.isEmpty())
            deletion.repository = RepositoryRows::fromRow(storedRepos.first());
        deletion.groups = docRecordsFrom<ZorvDocGroup>(storedGroups);
        deletion.nodes = docRecordsFrom<ZorvDocNode>(storedNodes);
    };
    co_await database->transaction(body);
    deletion.response = docOk();
    co_return deletion;
}

// Finds one live repository. An empty uuid is answered without opening the database, and a deleted
// repository counts as not found.
QCoro::Task<std::optional<ZorvDocRepository>> LocalZorvDocService::queryDocRepo(QString uuid) {
    if (uuid.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_doc_repository WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(uuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return RepositoryRows::fromRow(rows.first());
}

// Returns a page of repositories, newest first. The conditions are optional and add up; the values
// are bound by position, so each piece of SQL and its arguments must be appended in the same
// order.
QCoro::Task<ZorvResponse> LocalZorvDocService::queryDocRepositoryList(std::optional<Moment> before, int limit,
                                                                      std::optional<QStringList> tagNames,
                                                                      std::optional<DocListCursor> after) {
    QString sql = QStringLiteral("SELECT * FROM zorv_doc_repository WHERE deleted = 0 AND userId = ?");
    SqlArgs args = sqlArgs(0);
    if (before) {
        // Comparing NULL with a time is not true in SQL, so undated repositories drop out as soon
        // as this limit is given.
        sql += QStringLiteral(" AND createTime < ?");
        args.append(timeValue(before));
    }
    if (after && after->uuid) {
        // Repositories that share a millisecond are told apart by uuid, and undated
        // ones come last, so every repository comes once on some page.
        if (after->createTime) {
            // With a cursor at time 1000 and uuid "m", a row at 999 passes the first test, one at
            // 1000 with uuid "k" the second and an undated one the third. A row at 1000 with uuid
            // "q" fails, as it came before the cursor. The time fills two placeholders, so it is
            // bound twice, ahead of the uuid.
            sql += QStringLiteral(" AND (createTime < ? OR (createTime = ? AND uuid < ?) OR createTime IS NULL)");
            args.append(timeValue(after->createTime));
            args.append(timeValue(after->createTime));
        } else {
            // The cursor already stands among the undated rows, which are the last in the order,
            // so the dated ones are behind it and just the uuid decides.
            sql += QStringLiteral(" AND createTime IS NULL AND uuid < ?");
        }
        args.append(*after->uuid);
    } else if (after && after->createTime) {
        sql += QStringLiteral(" AND createTime < ?");
        args.append(timeValue(after->createTime));
    }
    if (tagNames && !tagNames->isEmpty()) {
        // Repositories carrying any of the names; none when no live relation uses them.
        sql += QStringLiteral(" AND uuid IN (") + doc_rows::taggedTargets("doc_repo", tagNames->size()) + u')';
        for (const QString &name : *tagNames)
            args.append(name);
    }
    // The cursor tests above depend on this order. SQLite takes NULL as the smallest value, so
    // DESC puts undated rows at the end. A negative limit means no limit to SQLite.
    sql += QStringLiteral(" ORDER BY createTime DESC, uuid DESC LIMIT ?");
    args.append(limit);
    auto database = co_await db();
    const SqlRows rows = co_await database->query(sql, args);
    co_return docOk(Json{{"data", docJsonList(docRecordsFrom<ZorvDocRepository>(rows))}});
}

// Lists the names of tags in use on repositories. The join gives one row per relation, so a tag on
// three repositories comes three times before DISTINCT reduces it to one.
QCoro::Task<QStringList> LocalZorvDocService::queryDocRepoTagList() {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(QStringLiteral(
        "SELECT DISTINCT t.name AS name FROM zorv_tag t INNER JOIN zorv_tag_relation r ON t.uuid = r.tagUuid "
        "WHERE r.targetType = 'doc_repo' AND r.deleted = 0 AND t.deleted = 0 ORDER BY t.name ASC"));
    QStringList out;
    for (const SqlRow &r : rows) {
        const SqlValue name = r.value(QStringLiteral("name"));
        if (name.isText() && !name.toText().isEmpty())
            out.append(name.toText());
    }
    co_return out;
}

// ---- groups

QCoro::Task<> LocalZorvDocService::createDocGroup(ZorvDocGroup &group) {
    // Fills the record first, because the insert statement takes its values from it. A group has
    // no tag relations to keep in step, so one statement without a transaction is enough.
    docFillCreateTimes(group);
    const SqlStatement insert = GroupRows::insert(group);
    auto database = co_await db();
    co_await database->execute(insert.sql, insert.args);
}

QCoro::Task<> LocalZorvDocService::updateDocGroup(ZorvDocGroup &group) {
    auto database = co_await db();
    co_await updateStamped(*database, group);
}

// Updates whole groups through one call. An empty list returns before the database is opened.
QCoro::Task<> LocalZorvDocService::updateDocGroupList(QList<ZorvDocGroup> &groups) {
    if (groups.isEmpty())
        co_return;
    auto database = co_await db();
    co_await updateAllStamped(*database, groups);
}

// Writes the named fields of several groups, with one moment read for the whole list, and returns
// the uuids that runUpdates reports. updateDocNodeListFields has its own loop instead, because it
// must refresh tags along with the rows.
QCoro::Task<QStringList> LocalZorvDocService::updateDocGroupListFields(QList<ZorvDocGroup> &groups, QStringList fields) {
    if (groups.isEmpty())
        co_return QStringList();
    QList<SqlStatement> statements = live_fields::updates(groups, fields, "document group", Moment::now());
    auto database = co_await db();
    const QStringList written = co_await live_fields::runUpdates(*database, std::move(statements), groups);
    co_return written;
}

// Marks a folder, its nodes and their contents as deleted. An empty uuid returns an empty result
// at once; it names no folder and could otherwise match rows whose docGroupId is empty. The
// members of the result stay empty for kinds with no live row.
QCoro::Task<DocGroupDeletion> LocalZorvDocService::deleteDocGroup(ZorvDocGroup group, std::optional<QString> by) {
    const QString uuid = group.uuid;
    DocGroupDeletion deletion;
    if (uuid.isEmpty())
        co_return deletion;
    auto database = co_await db();
    // As for a repository: the live rows are read, stamped and read back in one transaction. A
    // content belongs to the folder by its own link or by its document's.
    const QString contentsOfGroup = QStringLiteral(
        "userId = ? AND (docGroupId = ? OR docNodeId IN (SELECT uuid FROM zorv_doc_node WHERE docGroupId = ? AND userId = ?))");
    // The inner SELECT in contentsOfGroup has no test on deleted, so live contents of a page that
    // was deleted earlier are found too. Its four placeholders are userId, docGroupId, docGroupId
    // and userId, hence the arguments 0, uuid, uuid, 0.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&deletion, &uuid, &contentsOfGroup,
                                                        &by](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows groups = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_doc_group WHERE uuid = ? AND userId = ? AND deleted = 0"), sqlArgs(uuid, 0));
        const SqlRows nodes = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_doc_node WHERE docGroupId = ? AND userId = ? AND deleted = 0 ORDER BY id"),
            sqlArgs(uuid, 0));
        const SqlRows contents = co_await txn.query(
            QStringLiteral("SELECT * FROM zorv_doc_node_content WHERE deleted = 0 AND ") + contentsOfGroup +
                QStringLiteral(" ORDER BY id"),
            sqlArgs(0, uuid, uuid, 0));
        // As above, one stamp for the three kinds, taken after the last read and before the first
        // row is marked.
        const std::int64_t time = deletionTimeAfter({&groups, &nodes, &contents});
        const SqlRows storedGroups = co_await markRowsDeleted(txn, QStringLiteral("zorv_doc_group"), groups, time, by);
        const SqlRows storedContents =
            co_await markRowsDeleted(txn, QStringLiteral("zorv_doc_node_content"), contents, time, by);
        const SqlRows storedNodes = co_await markRowsDeleted(txn, QStringLiteral("zorv_doc_node"), nodes, time, by);
        if (!storedGroups.isEmpty())
            deletion.group = RowConverter<ZorvDocGroup>::fromRow(storedGroups.first());
        deletion.nodes = docRecordsFrom<ZorvDocNode>(storedNodes);
        deletion.contents = docRecordsFrom<ZorvDocNodeContent>(storedContents);
    };
    co_await database->transaction(body);
    co_return deletion;
}

// Works as queryDocRepo does, for a group.
QCoro::Task<std::optional<ZorvDocGroup>> LocalZorvDocService::queryDocGroup(QString uuid) {
    if (uuid.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_doc_group WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(uuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return GroupRows::fromRow(rows.first());
}

// Lists live groups, newest first. A missing or empty repository uuid means the groups of all
// repositories, and a missing limit leaves the LIMIT clause out.
QCoro::Task<ZorvResponse> LocalZorvDocService::queryDocGroupList(std::optional<QString> repoUuid,
                                                                 std::optional<int> limit) {
    QString sql = QStringLiteral("SELECT * FROM zorv_doc_group WHERE deleted = 0 AND userId = ?");
    SqlArgs args = sqlArgs(0);
    if (repoUuid && !repoUuid->isEmpty()) {
        sql += QStringLiteral(" AND docRepoId = ?");
        args.append(*repoUuid);
    }
    sql += QStringLiteral(" ORDER BY createTime DESC");
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        args.append(*limit);
    }
    auto database = co_await db();
    const SqlRows rows = co_await database->query(sql, args);
    co_return docOk(Json{{"data", docJsonList(docRecordsFrom<ZorvDocGroup>(rows))}});
}

// ---- nodes

QCoro::Task<> LocalZorvDocService::createDocNode(ZorvDocNode &node, QList<ZorvTag> *createdTags) {
    // Changes the caller's node before the copy for the transaction is made, so both have the same
    // times.
    docFillCreateTimes(node);
    const ZorvDocNode written = node;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    QList<ZorvTag> made;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&written, &tags, &made](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlStatement insert = NodeRows::insert(written);
        co_await txn.execute(insert.sql, insert.args);
        // A node created without tags leaves the page's relations as they are.
        if (written.tags && !written.tags->isEmpty())
            made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(written.tags), kNodeTarget, written.uuid);
    };
    co_await database->transaction(body);
    if (createdTags)
        createdTags->append(made);
}

// Stores the whole node and refreshes its relations unconditionally. createDocNode differs here:
// it refreshes them just for a node that brings tags.
QCoro::Task<> LocalZorvDocService::updateDocNode(ZorvDocNode &node, QList<ZorvTag> *createdTags) {
    ZorvDocNode &written = node;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    QList<ZorvTag> made;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&written, &tags, &made](SqlExecutor &txn) -> QCoro::Task<> {
        co_await updateStamped(txn, written);
        // Without tags the node's relations go.
        made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(written.tags), kNodeTarget, written.uuid);
    };
    co_await database->transaction(body);
    if (createdTags)
        createdTags->append(made);
}

// Updates the node rows alone; this path makes no call to the tag service, so relations are not
// refreshed here.
QCoro::Task<> LocalZorvDocService::updateDocNodeList(QList<ZorvDocNode> &nodes) {
    if (nodes.isEmpty())
        co_return;
    auto database = co_await db();
    co_await updateAllStamped(*database, nodes);
}

// Writes the named fields of several nodes in one transaction and returns the uuids of those whose
// row was changed. Of three nodes where the second matches no row, the first and third are
// returned and the second gets neither a new tag relation nor a time read back.
QCoro::Task<QStringList> LocalZorvDocService::updateDocNodeListFields(QList<ZorvDocNode> &nodes, QStringList fields,
                                                                     QList<ZorvTag> *createdTags) {
    QStringList written;
    if (nodes.isEmpty())
        co_return written;
    const QList<SqlStatement> statements = live_fields::updates(nodes, fields, "document node", Moment::now());
    const bool withTags = fields.contains(QStringLiteral("tags"));
    // A copy taken before the first suspension: uuids and tags are read from it, while the
    // caller's list receives the stored times.
    const QList<ZorvDocNode> values = nodes;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    QList<ZorvTag> made;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        // Statements, values and nodes are matched by index, so live_fields::updates has to give
        // one statement per node, in list order.
        for (qsizetype i = 0; i < statements.size(); ++i) {
            const std::int64_t count = co_await txn.execute(statements[i].sql, statements[i].args);
            if (count <= 0)
                continue;
            written.append(values[i].uuid);
            // Reads the time the row now holds, inside the same transaction, so that the caller's
            // record agrees with the stored one.
            nodes[i].updateTime = co_await storedUpdateTime(txn, NodeRows::table(), values[i].uuid);
            if (withTags) {
                const QList<ZorvTag> created =
                    co_await tags.refreshTagsForTarget(txn, tagNamesForServices(values[i].tags), kNodeTarget, values[i].uuid);
                made.append(created);
            }
        }
    };
    co_await database->transaction(body);
    if (createdTags)
        createdTags->append(made);
    co_return written;
}

// Answers 200 also when the node was not live; deleteDocNodesAs is the one to call when the
// deleted rows are needed.
QCoro::Task<ZorvResponse> LocalZorvDocService::deleteDocNode(ZorvDocNode node) {
    QStringList uuids;
    uuids.append(node.uuid);
    co_await deleteDocNodesAs(uuids, std::nullopt);
    co_return docOk();
}

QCoro::Task<ZorvResponse> LocalZorvDocService::deleteDocNodeList(QList<ZorvDocNode> nodes) {
    QStringList uuids;
    for (const ZorvDocNode &n : nodes)
        uuids.append(n.uuid);
    co_await deleteDocNodesAs(uuids, std::nullopt);
    co_return docOk();
}

// Marks the live nodes among the uuids as deleted and returns them as stored. Unknown and already
// deleted uuids are simply missing from the result. Contents are not marked here, unlike in
// deleteDocGroup.
QCoro::Task<QList<ZorvDocNode>> LocalZorvDocService::deleteDocNodesAs(QStringList uuids, std::optional<QString> by) {
    QList<ZorvDocNode> done;
    // In Qt an empty string equals a null one, so this takes out both kinds, and a list of blanks
    // ends here without a transaction.
    uuids.removeAll(QString());
    if (uuids.isEmpty())
        co_return done;
    auto database = co_await db();
    // In chunks, so that any number of nodes stays under the statement's limit of bound values;
    // all are stamped once and commit together.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&done, &uuids, &by](SqlExecutor &txn) -> QCoro::Task<> {
        // The rows of all chunks are gathered before the marking, which is what lets one call
        // stamp them together. A query binds the chunk's uuids and then the userId, in the order
        // of its placeholders.
        SqlRows live;
        for (qsizetype start = 0; start < uuids.size(); start += kDeleteChunk) {
            const QStringList chunk = uuids.mid(start, kDeleteChunk);
            SqlArgs where;
            for (const QString &u : chunk)
                where.append(u);
            where.append(0);
            const SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM zorv_doc_node WHERE uuid IN (") +
                                                        placeholders(chunk.size()) +
                                                        QStringLiteral(") AND userId = ? AND deleted = 0 ORDER BY id"),
                                                    where);
            live.append(rows);
        }
        const SqlRows stored = co_await markLiveRowsDeleted(txn, QStringLiteral("zorv_doc_node"), live, by);
        done = docRecordsFrom<ZorvDocNode>(stored);
    };
    co_await database->transaction(body);
    co_return QList<ZorvDocNode>(done);
}

// Lists the live nodes of a group, or of all groups when the uuid is missing or empty.
QCoro::Task<QList<ZorvDocNode>> LocalZorvDocService::queryDocNodeList(std::optional<QString> groupUuid) {
    QString sql = QStringLiteral("SELECT * FROM zorv_doc_node WHERE deleted = 0 AND userId = ?");
    SqlArgs args = sqlArgs(0);
    if (groupUuid && !groupUuid->isEmpty()) {
        sql += QStringLiteral(" AND docGroupId = ?");
        args.append(*groupUuid);
    }
    auto database = co_await db();
    SqlRows rows = co_await database->query(sql, args);
    // Oldest first (ORDER BY createTime ASC), sorted here rather than by SQLite.
    rows = docRowsOrderedBy(std::move(rows), QStringLiteral("createTime"));
    co_return docRecordsFrom<ZorvDocNode>(rows);
}

// Counts live nodes per group. A group without live nodes gives no row in a GROUP BY and so has no
// entry in the result; callers should read a missing key as 0.
QCoro::Task<QHash<QString, int>> LocalZorvDocService::countDocNodesByGroup(QStringList groupUuids) {
    QHash<QString, int> counts;
    // A repeated uuid would add nothing but bound values, since its count is the same each time.
    groupUuids.removeDuplicates();
    if (groupUuids.isEmpty())
        co_return counts;
    auto database = co_await db();
    for (qsizetype start = 0; start < groupUuids.size(); start += kDeleteChunk) {
        const QStringList chunk = groupUuids.mid(start, kDeleteChunk);
        SqlArgs args = sqlArgs(0);
        for (const QString &u : chunk)
            args.append(u);
        const QString sql = QStringLiteral("SELECT docGroupId, COUNT(*) AS n FROM zorv_doc_node WHERE deleted = 0 AND "
                                           "userId = ? AND docGroupId IN (") +
                            placeholders(chunk.size()) + QStringLiteral(") GROUP BY docGroupId");
        const SqlRows rows = co_await database->query(sql, args);
        for (const SqlRow &r : rows)
            counts.insert(r.value(QStringLiteral("docGroupId")).toText(), int(r.value(QStringLiteral("n")).toInt()));
    }
    co_return counts;
}

// ---- merged rows

QCoro::Task<> LocalZorvDocService::batchInsertDocRepos(QList<ZorvDocRepository> repositories, SqlExecutor *in) {
    if (repositories.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(repositories.size());
    // Merged rows keep the times they came with, so docFillCreateTimes isn't used; the userId
    // alone is replaced. The list was passed by value, which leaves the caller's records
    // unchanged.
    for (ZorvDocRepository &r : repositories) {
        r.userId = 0;
        batch.append(RepositoryRows::insert(r));
    }
    // Declared outside the if so that the handle lives as long as the reference below. With an
    // executor given by the caller, the batch runs there and can be part of the caller's own
    // transaction.
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

// The same steps as for repositories, for groups.
QCoro::Task<> LocalZorvDocService::batchInsertDocGroups(QList<ZorvDocGroup> groups, SqlExecutor *in) {
    if (groups.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(groups.size());
    for (ZorvDocGroup &g : groups) {
        g.userId = 0;
        batch.append(GroupRows::insert(g));
    }
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

QCoro::Task<> LocalZorvDocService::batchInsertDocNodes(QList<ZorvDocNode> nodes, SqlExecutor *in) {
    if (nodes.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(nodes.size());
    for (ZorvDocNode &n : nodes) {
        n.userId = 0;
        batch.append(NodeRows::insert(n));
    }
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    LocalTagService &tags = LocalTagService::getInstance(_path);
    // After the rows, in list order, the relations of every node that names
    // its tags follow its tags text; one whose tags were emptied on the other
    // device loses them as a local update does, one without a tags value keeps
    // what it has. All of it commits once.
    QList<std::pair<QString, QStringList>> tagged;
    // An engaged but empty tags value is included and clears the node's relations. In
    // createDocNode, by contrast, empty tags count as none.
    for (const ZorvDocNode &n : nodes)
        if (n.tags)
            tagged.append({n.uuid, tagNamesForServices(n.tags)});
    // The node's contents follow it: those stored before it (an importer's, or another device's
    // of an older version) that name no repository, group or title, and those another device
    // wrote in the group the node has left.
    QStringList uuids;
    uuids.reserve(nodes.size());
    for (const ZorvDocNode &n : nodes)
        uuids.append(n.uuid);
    const QList<SqlStatement> placing = docContentsPlacedAtNodes(QStringLiteral("c.docNodeId"), uuids);
    // The order matters: placing takes the contents' position from the node rows, so these have to
    // be written first. A failure in a later step also takes back the rows.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&batch, &tagged, &tags, &placing](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.batch(batch);
        co_await tags.refreshTagsForTargets(txn, tagged, kNodeTarget);
        co_await txn.batch(placing);
    };
    co_await database.transaction(body);
}

// Stores merged contents and then puts them where their nodes are. A content that arrives with
// group A while its node's row says group B ends up in group B.
QCoro::Task<> LocalZorvDocService::batchInsertDocNodeContents(QList<ZorvDocNodeContent> contents, SqlExecutor *in) {
    if (contents.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(contents.size());
    QStringList uuids;
    uuids.reserve(contents.size());
    for (ZorvDocNodeContent &c : contents) {
        c.userId = 0;
        batch.append(ContentRows::insert(c));
        uuids.append(c.uuid);
    }
    // A content is where its node is: one that names no repository, group or title (an
    // importer's, or another device's of an older version) or the group its node has left (written
    // on a device that had not yet heard of the move) takes its node's, or the searches of the
    // group would miss it.
    batch.append(docContentsPlacedAtNodes(QStringLiteral("c.uuid"), uuids));
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

// ---- tag rename and removal

QCoro::Task<QList<Json>> LocalZorvDocService::removeTagFromAllDocNodes(QString tagName) {
    // The true argument selects removal; the rename methods below pass false together with the new
    // name. The rows that the tag service returns are passed on as they are.
    auto database = co_await db();
    QList<Json> rows =
        co_await LocalTagService::batchUpdateEntityTags(database, QStringLiteral("zorv_doc_node"), true, tagName);
    co_return rows;
}

QCoro::Task<QList<Json>> LocalZorvDocService::removeTagFromAllDocRepos(QString tagName) {
    auto database = co_await db();
    QList<Json> rows =
        co_await LocalTagService::batchUpdateEntityTags(database, QStringLiteral("zorv_doc_repository"), true, tagName);
    co_return rows;
}

// Here the flag is false, and both the old and the new name are given.
QCoro::Task<QList<Json>> LocalZorvDocService::renameTagInAllDocNodes(QString oldName, QString newName) {
    auto database = co_await db();
    QList<Json> rows = co_await LocalTagService::batchUpdateEntityTags(database, QStringLiteral("zorv_doc_node"),
                                                                        false, oldName, newName);
    co_return rows;
}

QCoro::Task<QList<Json>> LocalZorvDocService::renameTagInAllDocRepos(QString oldName, QString newName) {
    auto database = co_await db();
    QList<Json> rows = co_await LocalTagService::batchUpdateEntityTags(
        database, QStringLiteral("zorv_doc_repository"), false, oldName, newName);
    co_return rows;
}

// ---- content search, counts and heat map

std::optional<Moment> LocalZorvDocService::dayStart(const QString &day) {
    // Turns a day text into its local midnight, or nullopt when it names no day. "2024/5/7" is
    // split into 2024, 5 and 7, "2024-05" has two pieces and gives nullopt, and "2024-02-30" ends
    // in the catch below.
    if (day.isEmpty())
        return std::nullopt;
    std::optional<int> year, month, dayOfMonth;
    // A '-' wins over a '/'. A text with neither leaves a null QChar and goes to Moment::tryParse,
    // of which just the date is used.
    const QChar separator = day.contains(u'-') ? u'-' : day.contains(u'/') ? u'/' : QChar();
    if (!separator.isNull()) {
        const QStringList pieces = day.split(separator);
        if (pieces.size() < 3)
            return std::nullopt; // year and month only
        year = docDayPiece(pieces.at(0));
        month = docDayPiece(pieces.at(1));
        dayOfMonth = docDayPiece(pieces.at(2));
    } else if (const std::optional<Moment> parsed = Moment::tryParse(day)) {
        year = parsed->year();
        month = parsed->month();
        dayOfMonth = parsed->day();
    }
    if (!year || !month || !dayOfMonth)
        return std::nullopt;
    try {
        return Moment::local(*year, *month, *dayOfMonth);
    } catch (const MomentFormatError &) {
        return std::nullopt; // no such calendar day
    }
}

// Searches the contents by keyword, tags and day, and returns one page, newest first. The
// conditions are combined with AND, and an empty keyword, tag list or day adds none.
QCoro::Task<QList<ZorvDocNodeContent>> LocalZorvDocService::queryDocList(QString keyword, QStringList tagNames,
                                                                         QString day,
                                                                         std::optional<DocListCursor> cursor) {
    // SearchIndex::select supplies the keyword test, so the query is passed as a builder rather
    // than as finished SQL. It captures its filters by value and reads nothing from this method's
    // frame.
    auto statement = [tagNames, day, cursor](const QString &keywordTest, const SqlArgs &keywordArgs) {
        QString sql = QStringLiteral("SELECT id FROM zorv_doc_node_content WHERE ") + doc_rows::liveContentFilter();
        // Starts empty although the filter is already in the text: liveContentFilter,
        // pageInTreeCondition and newestFirst must bring no placeholders, or the values after them
        // would be bound to the wrong places.
        SqlArgs args;
        if (!keywordTest.isEmpty()) {
            sql += QStringLiteral(" AND ") + keywordTest;
            args.append(keywordArgs);
        }
        // An empty or unreadable day gives no start, and the search then runs without a date
        // limit. A day covers its first midnight but not the next one.
        if (const std::optional<Moment> start = dayStart(day)) {
            sql += QStringLiteral(" AND createTime >= ? AND createTime < ?");
            // Up to the next local midnight: a day with a clock change is not 24 hours long.
            const QDate next = QDate(start->year(), start->month(), start->day()).addDays(1);
            args.append(timeValue(start));
            args.append(timeValue(Moment::local(next.year(), next.month(), next.day())));
        }
        if (cursor && cursor->uuid) {
            // Contents that share the cursor's millisecond are told apart by uuid,
            // and those without a creation time come last, so every content comes
            // once on some page.
            if (cursor->createTime) {
                // This test is tied to the order that newestFirst appends below. If one changes,
                // the other must follow, or pages would repeat or skip contents.
                sql += QStringLiteral(" AND (createTime < ? OR (createTime = ? AND uuid < ?) OR createTime IS NULL)");
                args.append(timeValue(cursor->createTime));
                args.append(timeValue(cursor->createTime));
            } else {
                sql += QStringLiteral(" AND createTime IS NULL AND uuid < ?");
            }
            args.append(*cursor->uuid);
        } else if (cursor && cursor->createTime) {
            sql += QStringLiteral(" AND createTime < ?");
            args.append(timeValue(cursor->createTime));
        }
        if (!tagNames.isEmpty()) {
            // Matches a content through its node, because tag relations are kept for nodes. One
            // placeholder is made per name, so the names are bound right after the cursor's
            // values.
            sql += QStringLiteral(" AND docNodeId IN (") + doc_rows::taggedTargets("doc_node", tagNames.size()) + u')';
            for (const QString &name : tagNames)
                args.append(name);
        }
        sql += doc_rows::pageInTreeCondition();
        sql += doc_rows::newestFirst() + QStringLiteral(" LIMIT ?");
        args.append(kDocListLimit);
        // The text so far chooses ids, with the limit already applied; the wrapper turns it into a
        // query for whole rows. The arguments are handed on unchanged, so the wrapper must keep
        // the number and order of placeholders.
        return SqlStatement{doc_rows::rowsOfChosenIds(sql), args};
    };
    auto database = co_await db();
    const QStringList searched{QStringLiteral("title"), QStringLiteral("textContent")};
    // The keyword is looked for in the title and the text content. The limit is passed here as
    // well as bound in the statement, and both come from kDocListLimit.
    const SqlRows rows = co_await SearchIndex::select(database, search_kinds::docContent(), keyword,
                                                      QStringLiteral("id"), searched, statement, int(kDocListLimit));
    co_return docRecordsFrom<ZorvDocNodeContent>(rows);
}

// Counts the live contents, in total and for the last seven days.
QCoro::Task<ZorvResponse> LocalZorvDocService::queryCount() {
    // 604800 seconds are 7 days, or 604,800,000 ms. The window slides with the current time and
    // doesn't begin on a certain weekday. A content without a creation time falls into ELSE 0, so
    // it counts in the total but not in the week.
    const std::int64_t weekStart = nowMs() - 604800LL * 1000;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT COUNT(*) AS allTotal, SUM(CASE WHEN createTime >= ? THEN 1 ELSE 0 END) AS weekTotal "
                       "FROM zorv_doc_node_content WHERE deleted = 0 AND userId = ?"),
        sqlArgs(static_cast<long long>(weekStart), 0));
    // An aggregate without GROUP BY gives exactly one row, also for an empty table.
    const SqlRow row = rows.value(0);
    co_return docOk(Json{{"allTotal", row.value(QStringLiteral("allTotal")).toInt()},
                         {"weekTotal", row.value(QStringLiteral("weekTotal")).toInt()}});
}

// Counts live contents per day over the last 365 days. The window begins at the present time of
// day, so its first day may be counted in part.
QCoro::Task<ZorvResponse> LocalZorvDocService::queryHeartMap() {
    // 365 days are 31,536,000,000 ms, more than 32 bits hold, hence the LL factors.
    const long long since = nowMs() - 365LL * 86400000LL;
    auto database = co_await db();
    // The keys are the user's local calendar days, as in the note and task heat maps.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT date(createTime / 1000, 'unixepoch', 'localtime') AS date, COUNT(*) AS count FROM "
                       "zorv_doc_node_content WHERE deleted = 0 AND userId = ? AND createTime >= ? GROUP BY date "
                       "ORDER BY date ASC"),
        sqlArgs(0, since));
    // Days without contents give no group and so no entry; a caller that draws a full year has to
    // fill these gaps with 0.
    Json list = Json::array();
    for (const SqlRow &r : rows)
        list.push_back(Json{{"date", r.value(QStringLiteral("date")).toText()},
                            {"count", r.value(QStringLiteral("count")).toInt()}});
    co_return docOk(Json{{"data", list}});
}

} // namespace zorv
