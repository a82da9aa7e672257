/*
 * Reads and writes projects and their modules, skills, issues and permissions in the local
 * database, all as coroutines. A service call first obtains a ProjectDao through dao(), then
 * awaits the DAO method that builds the SQL and runs it; RowConverter turns records into rows and
 * back. Calls that accept an SqlExecutor run on it when it is given, so they can join work the
 * caller has under way, and otherwise use the database of the service's path. Lists leave out rows
 * marked deleted, except the lookup of projects by uuid.
 */
#include "zorvline_local/local_project_service.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

namespace zorv {
namespace {

// Keeps the order of the rows, so the ORDER BY of a statement is also the order of the returned
// list. No rows give an empty list.
template <class R>
QList<R> projectRowsFrom(const SqlRows &rows) {
    QList<R> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(RowConverter<R>::fromRow(r));
    return out;
}

// Insert or replace by uuid; the record's own row id goes in when it has one,
// so that a rewritten row keeps its place.
template <class R>
SqlStatement projectInsert(const R &record) {
    RowMap map = RowConverter<R>::toRow(record);
    // SQLite replaces by deleting the old row and inserting a new one. A record without an id that
    // meets its own uuid again therefore comes back under a newly assigned row id.
    if (record.id)
        map.prepend({QStringLiteral("id"), optInt(record.id)});
    return insertOrReplaceStatement(RowConverter<R>::table(), map);
}

// `order` is pasted into the statement as it is, so it must stay a literal from this code; only
// the project's uuid is bound. A row whose deleted column is NULL is left out too, since NULL = 0
// is not true.
template <class R>
SqlStatement projectQueryOf(const QString &projectUuid, const char *order) {
    return SqlStatement{QStringLiteral("SELECT * FROM ") + RowConverter<R>::table() +
                            QStringLiteral(" WHERE projectUuid = ? AND deleted = 0 ORDER BY ") + QLatin1String(order),
                        sqlArgs(projectUuid)};
}

} // namespace

// ---- statements

QCoro::Task<QList<LocalZorvProject>> ProjectDao::queryList(std::optional<ProjectListCursor> after) {
    QString sql = QStringLiteral("SELECT * FROM zorv_project WHERE deleted = 0");
    SqlArgs args;
    // Projects that share a creation time, or have none, are told apart by their
    // row id, so that every project comes once on some page.
    if (after && after->createTime) {
        // After a page ending with createTime 100 and id 7, the next one takes the rows at time
        // 100 with an id below 7, then the earlier times, then the rows without a time. The time
        // is bound twice, once for each of its placeholders.
        sql += QStringLiteral(" AND (createTime < ? OR (createTime = ? AND id < ?) OR createTime IS NULL)");
        args << timeValue(after->createTime) << timeValue(after->createTime) << static_cast<long long>(after->id);
    } else if (after) {
        // A cursor without a time already stands among the rows that have none, so only the
        // smaller ids of that group are left.
        sql += QStringLiteral(" AND createTime IS NULL AND id < ?");
        args << static_cast<long long>(after->id);
    }
    // SQLite sorts NULL below every value, so descending order puts projects without a time last.
    // The cursor conditions above rely on exactly this order; changing one without the other would
    // skip or repeat projects.
    sql += QStringLiteral(" ORDER BY createTime DESC, id DESC LIMIT ?");
    args << LocalProjectService::kListLimit;
    const SqlRows rows = co_await _database->query(sql, args);
    co_return projectRowsFrom<LocalZorvProject>(rows);
}

// Deleted projects are returned as well, and an unknown uuid simply yields no row. The result does
// not follow the order of `uuids`. A uuid given twice yields its row once when both fall in one
// chunk, but twice when they fall in different chunks.
QCoro::Task<QList<LocalZorvProject>> ProjectDao::queryByUuidList(QStringList uuids) {
    QList<LocalZorvProject> out;
    // In chunks, so that any number of uuids stays under the statement's limit of bound values.
    for (qsizetype start = 0; start < uuids.size(); start += kUuidChunk) {
        // The last chunk may be shorter: kUuidChunk + 1 uuids make two queries, the second with a
        // single placeholder. The placeholders are counted from the chunk itself, so they match
        // the bound values.
        const QStringList chunk = uuids.mid(start, kUuidChunk);
        SqlArgs args;
        args.reserve(chunk.size());
        for (const QString &u : chunk)
            args.append(u);
        const SqlRows rows = co_await _database->query(
            QStringLiteral("SELECT * FROM zorv_project WHERE uuid IN (") + placeholders(chunk.size()) + u')', args);
        out.append(projectRowsFrom<LocalZorvProject>(rows));
    }
    co_return out;
}

QCoro::Task<> ProjectDao::batchInsert(QList<LocalZorvProject> projects) {
    QList<SqlStatement> batch;
    batch.reserve(projects.size());
    for (const LocalZorvProject &p : projects)
        batch.append(RowConverter<LocalZorvProject>::insert(p));
    co_await _database->batch(batch);
}

// The row is found by uuid, while id is among the columns written. A record must therefore carry
// the id its row already has, or the row is renumbered and changes place among projects with equal
// times. A uuid that matches no row changes nothing and raises no error.
QCoro::Task<> ProjectDao::batchUpdate(QList<LocalZorvProject> projects) {
    QList<SqlStatement> batch;
    batch.reserve(projects.size());
    for (const LocalZorvProject &p : projects) {
        RowMap map = RowConverter<LocalZorvProject>::toRow(p);
        map.prepend({QStringLiteral("id"), optInt(p.id)}); // none fails the batch: the key cannot be NULL
        batch.append(updateStatement(RowConverter<LocalZorvProject>::table(), map, QStringLiteral("uuid = ?"),
                                     sqlArgs(p.uuid)));
    }
    co_await _database->batch(batch);
}

// The uuid is taken by value so that the coroutine owns it while suspended; a reference could
// outlive the caller's string. Modules with equal sortOrder come in no fixed order.
QCoro::Task<QList<LocalZorvProjectModule>> ProjectDao::queryModules(QString projectUuid) {
    const SqlStatement q = projectQueryOf<LocalZorvProjectModule>(projectUuid, "sortOrder ASC");
    const SqlRows rows = co_await _database->query(q.sql, q.args);
    co_return projectRowsFrom<LocalZorvProjectModule>(rows);
}

QCoro::Task<std::int64_t> ProjectDao::insertModule(LocalZorvProjectModule module) {
    const SqlStatement s = projectInsert(module);
    const std::int64_t id = co_await _database->insert(s.sql, s.args);
    co_return id;
}

QCoro::Task<QList<LocalZorvProjectSkill>> ProjectDao::querySkills(QString projectUuid) {
    const SqlStatement q = projectQueryOf<LocalZorvProjectSkill>(projectUuid, "sortOrder ASC");
    const SqlRows rows = co_await _database->query(q.sql, q.args);
    co_return projectRowsFrom<LocalZorvProjectSkill>(rows);
}

QCoro::Task<std::int64_t> ProjectDao::insertSkill(LocalZorvProjectSkill skill) {
    const SqlStatement s = projectInsert(skill);
    const std::int64_t id = co_await _database->insert(s.sql, s.args);
    co_return id;
}

// Newest first; issues without a creation time come last.
QCoro::Task<QList<LocalZorvProjectIssue>> ProjectDao::queryIssues(QString projectUuid) {
    const SqlStatement q = projectQueryOf<LocalZorvProjectIssue>(projectUuid, "createTime DESC");
    const SqlRows rows = co_await _database->query(q.sql, q.args);
    co_return projectRowsFrom<LocalZorvProjectIssue>(rows);
}

QCoro::Task<std::int64_t> ProjectDao::insertIssue(LocalZorvProjectIssue issue) {
    const SqlStatement s = projectInsert(issue);
    const std::int64_t id = co_await _database->insert(s.sql, s.args);
    co_return id;
}

// Ordered by row id, so a permission's place in the list depends on keeping its id when it is
// rewritten.
QCoro::Task<QList<LocalZorvProjectPermission>> ProjectDao::queryPermissions(QString projectUuid) {
    const SqlStatement q = projectQueryOf<LocalZorvProjectPermission>(projectUuid, "id DESC");
    const SqlRows rows = co_await _database->query(q.sql, q.args);
    co_return projectRowsFrom<LocalZorvProjectPermission>(rows);
}

QCoro::Task<std::int64_t> ProjectDao::insertPermission(LocalZorvProjectPermission permission) {
    const SqlStatement s = projectInsert(permission);
    const std::int64_t id = co_await _database->insert(s.sql, s.args);
    co_return id;
}

// ---- the service

LocalProjectService &LocalProjectService::getInstance(const QString &databasePath) {
    static InstanceMap<LocalProjectService> instances;
    return instances.get(databasePath, [&] { return new LocalProjectService(databasePath); });
}

// With `in`, the shared pointer is built on an empty owner: it points to the executor but never
// deletes it. The caller must keep the executor alive until the awaited call has finished.
QCoro::Task<ProjectDao> LocalProjectService::dao(SqlExecutor *in) {
    if (in)
        co_return ProjectDao(std::shared_ptr<SqlExecutor>(std::shared_ptr<SqlExecutor>(), in)); // not owned
    std::shared_ptr<SqliteDatabase> database = co_await LocalDatabase::getInstance(_path);
    co_return ProjectDao(database);
}

// The DAO lives in this coroutine's frame and its task is awaited here. Handing that task on
// unawaited would leave it using a DAO that is already destroyed.
QCoro::Task<QList<LocalZorvProject>> LocalProjectService::queryProjectList(std::optional<ProjectListCursor> after) {
    ProjectDao d = co_await dao();
    QList<LocalZorvProject> list = co_await d.queryList(after);
    co_return list;
}

QCoro::Task<QList<LocalZorvProject>> LocalProjectService::queryProjectByUuidList(QStringList uuids, SqlExecutor *in) {
    // Returns before dao(), so an empty request does not even open the database.
    if (uuids.isEmpty())
        co_return QList<LocalZorvProject>();
    ProjectDao d = co_await dao(in);
    QList<LocalZorvProject> list = co_await d.queryByUuidList(uuids);
    co_return list;
}

QCoro::Task<> LocalProjectService::batchInsertProjects(QList<LocalZorvProject> projects, SqlExecutor *in) {
    if (projects.isEmpty())
        co_return;
    ProjectDao d = co_await dao(in);
    co_await d.batchInsert(projects);
}

QCoro::Task<> LocalProjectService::batchUpdateProjects(QList<LocalZorvProject> projects, SqlExecutor *in) {
    if (projects.isEmpty())
        co_return;
    ProjectDao d = co_await dao(in);
    co_await d.batchUpdate(projects);
}

QCoro::Task<QList<LocalZorvProjectModule>> LocalProjectService::queryModules(QString projectUuid) {
    ProjectDao d = co_await dao();
    QList<LocalZorvProjectModule> list = co_await d.queryModules(projectUuid);
    co_return list;
}

// The returned module is the caller's record with the row id filled in, not a row read back. It is
// set only after the insert succeeded; an exception leaves through the co_await first.
QCoro::Task<LocalZorvProjectModule> LocalProjectService::createModule(LocalZorvProjectModule module) {
    ProjectDao d = co_await dao();
    const std::int64_t id = co_await d.insertModule(module);
    module.id = id;
    co_return module;
}

QCoro::Task<QList<LocalZorvProjectSkill>> LocalProjectService::querySkills(QString projectUuid) {
    ProjectDao d = co_await dao();
    QList<LocalZorvProjectSkill> list = co_await d.querySkills(projectUuid);
    co_return list;
}

QCoro::Task<LocalZorvProjectSkill> LocalProjectService::createSkill(LocalZorvProjectSkill skill) {
    ProjectDao d = co_await dao();
    const std::int64_t id = co_await d.insertSkill(skill);
    skill.id = id;
    co_return skill;
}

QCoro::Task<QList<LocalZorvProjectIssue>> LocalProjectService::queryIssues(QString projectUuid) {
    ProjectDao d = co_await dao();
    QList<LocalZorvProjectIssue> list = co_await d.queryIssues(projectUuid);
    co_return list;
}

QCoro::Task<LocalZorvProjectIssue> LocalProjectService::createIssue(LocalZorvProjectIssue issue) {
    ProjectDao d = co_await dao();
    const std::int64_t id = co_await d.insertIssue(issue);
    issue.id = id;
    co_return issue;
}

QCoro::Task<QList<LocalZorvProjectPermission>> LocalProjectService::queryPermissions(QString projectUuid) {
    ProjectDao d = co_await dao();
    QList<LocalZorvProjectPermission> list = co_await d.queryPermissions(projectUuid);
    co_return list;
}

// Writes the whole row by insert or replace, so nothing of the old row is carried over and the
// record must be complete. A permission not stored yet is created. Passing the stored id matters:
// if row 5 is rewritten without it while 9 is the highest id, it gets a new id such as 10 and
// moves to the front of queryPermissions.
QCoro::Task<> LocalProjectService::updatePermission(LocalZorvProjectPermission permission) {
    ProjectDao d = co_await dao();
    co_await d.insertPermission(permission);
}

} // namespace zorv
