/*
 * Persists projects and their modules, issues and skills as whole rows in four SQLite tables. A
 * read turns rows into entities through a column table, while a write binds an entity's values by
 * position in an INSERT OR REPLACE. Local saves overwrite what is stored, but rows from a peer go
 * through mergeProjectRows, which compares them with the local rows inside a transaction and
 * writes only what changes. A ProjectTable value ties together a record type's table name, reader
 * and writer, so the merge code exists once. Deletion is a flag, which the ordinary finders filter
 * on and the IncludingDeleted ones do not.
 */
#include "zorvpilot/persistence/stores/project_store.h"

#include "persistence/stores/store_access.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvpilot/persistence/store_merge_util.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace zorv::pilot {
namespace {

// Order matters: projectWrite takes its column names from here but binds values by position, so
// the nth entry must match the nth value in its sqlArgs call. The count, 14, is repeated there in
// placeholders(14). The second string of a pair is the key that the entity's fromMap sees.
const ColumnKey kProjectColumns[] = {
    {"uuid", "uuid"},           {"user_id", "userId"},     {"space_id", "spaceId"},       {"title", "title"},
    {"description", "description"}, {"work_path", "workPath"}, {"git_url", "gitUrl"},    {"deleted", "deleted"},
    {"delete_by", "deleteBy"},  {"delete_time", "deleteTime"}, {"create_by", "createBy"}, {"create_time", "createTime"},
    {"update_by", "updateBy"},  {"update_time", "updateTime"},
};

// Tied by position to moduleWrite, which repeats the count as placeholders(13). A new column needs
// an entry here, a value at the same place there and a higher count.
const ColumnKey kProjectModuleColumns[] = {
    {"uuid", "uuid"},           {"project_uuid", "projectUuid"}, {"title", "title"},
    {"description", "description"}, {"note_uuid", "noteUuid"},   {"sort_order", "sortOrder"},
    {"deleted", "deleted"},     {"delete_by", "deleteBy"},      {"delete_time", "deleteTime"},
    {"create_by", "createBy"},  {"create_time", "createTime"},  {"update_by", "updateBy"},
    {"update_time", "updateTime"},
};

// Tied by position to issueWrite and its placeholders(15). close_time stands eighth, between
// assignee and deleted, and its value must stay there too.
const ColumnKey kProjectIssueColumns[] = {
    {"uuid", "uuid"},         {"project_uuid", "projectUuid"}, {"title", "title"},       {"description", "description"},
    {"status", "status"},     {"priority", "priority"},        {"assignee", "assignee"}, {"close_time", "closeTime"},
    {"deleted", "deleted"},   {"delete_by", "deleteBy"},       {"delete_time", "deleteTime"}, {"create_by", "createBy"},
    {"create_time", "createTime"}, {"update_by", "updateBy"},  {"update_time", "updateTime"},
};

// Tied by position to skillWrite and its placeholders(17). Neighbours such as note_uuid and
// document_uuid are both text, so swapping them on one side only would raise no error and would
// store each in the other's column.
const ColumnKey kProjectSkillColumns[] = {
    {"uuid", "uuid"},             {"project_uuid", "projectUuid"}, {"title", "title"},
    {"description", "description"}, {"skill_type", "skillType"},   {"note_uuid", "noteUuid"},
    {"document_uuid", "documentUuid"}, {"mcp_config", "mcpConfig"}, {"file_config", "fileConfig"},
    {"sort_order", "sortOrder"},  {"deleted", "deleted"},          {"delete_by", "deleteBy"},
    {"delete_time", "deleteTime"}, {"create_by", "createBy"},      {"create_time", "createTime"},
    {"update_by", "updateBy"},    {"update_time", "updateTime"},
};

// The same column table serves reading and writing, so a column left out of it is neither written
// nor handed to the entity.
ProjectEntity projectFromRow(const SqlRow &row) { return ProjectEntity::fromMap(rowToMap(row, kProjectColumns)); }
ProjectModuleEntity projectModuleFromRow(const SqlRow &row) {
    return ProjectModuleEntity::fromMap(rowToMap(row, kProjectModuleColumns));
}
ProjectIssueEntity projectIssueFromRow(const SqlRow &row) {
    return ProjectIssueEntity::fromMap(rowToMap(row, kProjectIssueColumns));
}
ProjectSkillEntity projectSkillFromRow(const SqlRow &row) {
    return ProjectSkillEntity::fromMap(rowToMap(row, kProjectSkillColumns));
}

// Converts rows in the order they arrive, so the ORDER BY of the query is also the order of the
// list. No rows give an empty list.
template <typename Record>
QList<Record> projectRecords(const SqlRows &rows, Record (*fromRow)(const SqlRow &)) {
    QList<Record> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(fromRow(row));
    return out;
}

// Rows merged per transaction: one bound value each in the read of the local rows.
constexpr qsizetype kProjectMergeChunk = 500;

// The row the delete-state rule writes for a peer's row, or none when nothing changes.
template <typename Record>
std::optional<Record> mergedProjectRow(const std::optional<Record> &local, const Record &peer) {
    // Without a local row there is no delete state to reconcile. A peer's deleted row is then
    // dropped, since there is nothing here to delete, and a live one is taken whole.
    if (!local)
        return peer.deleted == 1 ? std::nullopt : std::optional<Record>(peer);
    // The delete state is settled apart from the other fields, because the side with the newer
    // edit need not be the side whose delete state holds.
    const MergeDeleteResult merged = StoreMergeUtil::mergeDeleteState(
        local->deleteTime, local->deleted, local->updateTime, peer.deleteTime, peer.deleted, peer.updateTime);
    // Strictly newer: on equal update times the local fields stay. Receiving the same row a second
    // time therefore writes nothing, unless the delete state differs.
    const bool remoteNewer = peer.updateTime > local->updateTime;
    const bool changed = merged.deleteTime != local->deleteTime || merged.deleted != local->deleted;
    if (!remoteNewer && !changed)
        return std::nullopt;
    // Say the local updateTime is 100, the peer's is 90 and the merge yields deleted = 1: the
    // local fields are kept and only the delete flag and time change. With a peer at 120 its
    // fields are taken, yet the merged delete state still replaces the one it brought.
    Record chosen = remoteNewer ? peer : *local;
    chosen.deleted = merged.deleted;
    chosen.deleteTime = merged.deleteTime;
    return chosen;
}

// Ties a record type to its table for the merge. The three members must belong together: fromRow
// has to read, and write has to fill, the table that name gives.
template <typename Record>
struct ProjectTable {
    const char *name; // one of this file's four tables
    Record (*fromRow)(const SqlRow &);
    SqlStatement (*write)(const Record &);
};

// Peers' rows merged into the table in list order, as if one after the other: a few
// hundred per transaction, the local rows of a transaction read at once and the rows it
// writes sent together. The number of rows written.
template <typename Record>
QCoro::Task<std::int64_t> mergeProjectRows(std::shared_ptr<SqliteDatabase> database, ProjectTable<Record> table,
                                           QList<Record> peers) {
    // A table name cannot be a bound parameter, so it is joined into the text. The text stops
    // after uuid so that the chunk read can add an IN list and the single re-read can add "= ?".
    const QString select = QStringLiteral("SELECT * FROM ") + QLatin1String(table.name) + QStringLiteral(" WHERE uuid ");
    std::int64_t written = 0;
    // With 1200 peers the chunks are 0 to 499, 500 to 999 and 1000 to 1199. An empty list never
    // enters the loop, so it opens no transaction and returns 0.
    for (qsizetype start = 0; start < peers.size(); start += kProjectMergeChunk) {
        const qsizetype end = std::min(peers.size(), start + kProjectMergeChunk);
        std::int64_t chunkWritten = 0;
        // The lambda is itself a coroutine, and its captures live in the closure rather than in
        // the coroutine's own frame. Holding the closure in a named variable keeps them alive
        // until the transaction has been awaited.
        std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
            // The count starts over with the body, so it covers one run of it and nothing left
            // from before.
            chunkWritten = 0;
            SqlArgs uuids;
            uuids.reserve(end - start);
            // A uuid that occurs twice in the chunk is listed twice, which does no harm inside IN.
            // The list is never empty, because the loop runs only while start is below the size.
            for (qsizetype i = start; i < end; ++i)
                uuids.append(peers.at(i).uuid);
            QHash<QString, Record> local;
            const SqlRows rows =
                co_await transaction.query(select + QStringLiteral("IN (") + placeholders(uuids.size()) + u')', uuids);
            for (const SqlRow &row : rows) {
                const QString uuid = row.value(QStringLiteral("uuid")).toText();
                if (!local.contains(uuid))
                    local.insert(uuid, table.fromRow(row));
            }
            // Statements are collected and sent together. Until they are sent, the table does not
            // yet show what this loop has decided.
            QList<SqlStatement> writes;
            QSet<QString> pending; // written in this transaction: a later copy reads the stored row again
            for (qsizetype i = start; i < end; ++i) {
                const Record &peer = peers.at(i);
                // Suppose uuid A is queued, then B, and then a second copy of A arrives. The
                // writes for A and B are sent first, A is read back, and the second copy is
                // compared with the stored result of the first. Copies whose predecessor changed
                // nothing skip this, as the row read at the start still holds.
                if (pending.contains(peer.uuid)) {
                    // The exchange hands over the queued statements and leaves an empty list
                    // behind, ready for the rest of the chunk.
                    co_await transaction.batch(std::exchange(writes, {}));
                    pending.clear();
                    const SqlRows again = co_await transaction.query(select + QStringLiteral("= ?"), sqlArgs(peer.uuid));
                    // A row is expected here: the uuid was pending, so its write has just been
                    // sent in this same transaction. insert replaces the earlier entry for the
                    // uuid.
                    local.insert(peer.uuid, table.fromRow(again.first()));
                }
                const auto found = local.constFind(peer.uuid);
                const std::optional<Record> chosen =
                    mergedProjectRow(found == local.cend() ? std::nullopt : std::optional<Record>(*found), peer);
                // Nothing is queued or marked pending here, so a later copy of this uuid is
                // compared with the same local row.
                if (!chosen)
                    continue;
                writes.append(table.write(*chosen));
                pending.insert(peer.uuid);
                local.insert(peer.uuid, *chosen);
                // Counts writes, not distinct rows: a uuid written twice in one chunk adds 2.
                ++chunkWritten;
            }
            // Sends what was queued since the last flush. A chunk that changes nothing sends no
            // batch.
            if (!writes.isEmpty())
                co_await transaction.batch(std::move(writes));
        };
        co_await database->transaction(body);
        // Reached only once the transaction has completed. If one throws, the exception ends the
        // merge here, while chunks finished before it stay merged.
        written += chunkWritten;
    }
    co_return written;
}

// REPLACE removes the conflicting row and inserts a new one, so the entity must carry its full
// contents: a field left blank in it does not keep the stored value. The text depends on constants
// alone and is built once, on the first call.
SqlStatement projectWrite(const ProjectEntity &p) {
    static const QString sql = QStringLiteral("INSERT OR REPLACE INTO zorv_projects (") + columnList(kProjectColumns) +
                               QStringLiteral(") VALUES (") + placeholders(14) + u')';
    // Values follow kProjectColumns exactly. delete_time may be NULL, whereas the create and
    // update times are bound as plain numbers.
    return {sql, sqlArgs(p.uuid, p.userId, p.spaceId, p.title, p.description, p.workPath, p.gitUrl,
                         static_cast<long long>(p.deleted), p.deleteBy, millisecondsOrNull(p.deleteTime), p.createBy,
                         millisecondsOf(p.createTime), p.updateBy, millisecondsOf(p.updateTime))};
}

SqlStatement moduleWrite(const ProjectModuleEntity &m) {
    static const QString sql = QStringLiteral("INSERT OR REPLACE INTO zorv_project_modules (") +
                               columnList(kProjectModuleColumns) + QStringLiteral(") VALUES (") + placeholders(13) + u')';
    return {sql, sqlArgs(m.uuid, m.projectUuid, m.title, m.description, m.noteUuid, static_cast<long long>(m.sortOrder),
                         static_cast<long long>(m.deleted), m.deleteBy, millisecondsOrNull(m.deleteTime), m.createBy,
                         millisecondsOf(m.createTime), m.updateBy, millisecondsOf(m.updateTime))};
}

// Two times are optional here, close_time and delete_time, and both go through millisecondsOrNull.
SqlStatement issueWrite(const ProjectIssueEntity &i) {
    static const QString sql = QStringLiteral("INSERT OR REPLACE INTO zorv_project_issues (") +
                               columnList(kProjectIssueColumns) + QStringLiteral(") VALUES (") + placeholders(15) + u')';
    return {sql, sqlArgs(i.uuid, i.projectUuid, i.title, i.description, i.status, i.priority, i.assignee,
                         millisecondsOrNull(i.closeTime), static_cast<long long>(i.deleted), i.deleteBy,
                         millisecondsOrNull(i.deleteTime), i.createBy, millisecondsOf(i.createTime), i.updateBy,
                         millisecondsOf(i.updateTime))};
}

// Same whole-row replacement as projectWrite, with mcpConfig and fileConfig bound as they stand in
// the entity.
SqlStatement skillWrite(const ProjectSkillEntity &s) {
    static const QString sql = QStringLiteral("INSERT OR REPLACE INTO zorv_project_skills (") +
                               columnList(kProjectSkillColumns) + QStringLiteral(") VALUES (") + placeholders(17) + u')';
    return {sql, sqlArgs(s.uuid, s.projectUuid, s.title, s.description, s.skillType, s.noteUuid, s.documentUuid,
                         s.mcpConfig, s.fileConfig, static_cast<long long>(s.sortOrder), static_cast<long long>(s.deleted),
                         s.deleteBy, millisecondsOrNull(s.deleteTime), s.createBy, millisecondsOf(s.createTime),
                         s.updateBy, millisecondsOf(s.updateTime))};
}

// These four constants are the only places where a table name, reader and writer are paired. The
// merge coroutines take them by value, so their frames hold their own copies.
const ProjectTable<ProjectEntity> kProjects{"zorv_projects", &projectFromRow, &projectWrite};
const ProjectTable<ProjectModuleEntity> kModules{"zorv_project_modules", &projectModuleFromRow, &moduleWrite};
const ProjectTable<ProjectIssueEntity> kIssues{"zorv_project_issues", &projectIssueFromRow, &issueWrite};
const ProjectTable<ProjectSkillEntity> kSkills{"zorv_project_skills", &projectSkillFromRow, &skillWrite};

// Runs a single row through the list merge, so one row and many follow the same rules. The result
// is true only if the row was written, and false when the local state already stood.
template <typename Record>
QCoro::Task<bool> mergeProjectRow(std::shared_ptr<SqliteDatabase> database, ProjectTable<Record> table, Record peer) {
    QList<Record> one;
    one.append(std::move(peer));
    const std::int64_t written = co_await mergeProjectRows(std::move(database), table, std::move(one));
    co_return written > 0;
}

} // namespace

ProjectStore::ProjectStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

// Asked for again by each operation rather than kept in a member. Callers hold the returned
// shared_ptr in their coroutine frame, which keeps the database object alive across suspensions.
std::shared_ptr<SqliteDatabase> ProjectStore::db() const { return storeDatabase(_databaseManager, "ProjectStore"); }

// Takes an executor so that the same write can run on the database or within a transaction. The
// entity comes by value because the coroutine may outlast the caller's copy, but the executor is a
// reference and must live until the await ends.
QCoro::Task<> ProjectStore::writeProject(SqlExecutor &executor, ProjectEntity p) {
    SqlStatement statement = projectWrite(p);
    co_await executor.execute(std::move(statement.sql), std::move(statement.args));
}

QCoro::Task<> ProjectStore::writeModule(SqlExecutor &executor, ProjectModuleEntity m) {
    SqlStatement statement = moduleWrite(m);
    co_await executor.execute(std::move(statement.sql), std::move(statement.args));
}

QCoro::Task<> ProjectStore::writeIssue(SqlExecutor &executor, ProjectIssueEntity i) {
    SqlStatement statement = issueWrite(i);
    co_await executor.execute(std::move(statement.sql), std::move(statement.args));
}

QCoro::Task<> ProjectStore::writeSkill(SqlExecutor &executor, ProjectSkillEntity s) {
    SqlStatement statement = skillWrite(s);
    co_await executor.execute(std::move(statement.sql), std::move(statement.args));
}

// A deleted project and an unknown uuid give the same empty result. Where the difference matters,
// findProjectIncludingDeleted tells them apart through the entity's deleted field.
QCoro::Task<std::optional<ProjectEntity>> ProjectStore::findProject(QString uuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_projects WHERE uuid = ? AND deleted = 0"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return projectFromRow(rows.first());
}

QCoro::Task<std::optional<ProjectEntity>> ProjectStore::findProjectIncludingDeleted(QString uuid) {
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM zorv_projects WHERE uuid = ?"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return projectFromRow(rows.first());
}

// Most recently updated first. rowid settles equal update times, so the order does not vary
// between reads.
QCoro::Task<QList<ProjectEntity>> ProjectStore::findAllProjects() {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_projects WHERE deleted = 0 ORDER BY update_time DESC, rowid DESC"));
    co_return projectRecords(rows, &projectFromRow);
}

QCoro::Task<QList<ProjectEntity>> ProjectStore::findAllProjectsIncludingDeleted() {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM zorv_projects ORDER BY update_time DESC, rowid DESC"));
    co_return projectRecords(rows, &projectFromRow);
}

// Matches the keyword in the title or the description of live projects. The parentheses around the
// OR are needed, as AND binds tighter and a deleted project could otherwise match by its
// description.
QCoro::Task<QList<ProjectEntity>> ProjectStore::searchProjects(QString keyword) {
    auto database = db();
    const QString pattern = likeContains(keyword);
    // In the C++ literal '\\' is one backslash, which SQL is told to treat as the escape character
    // in the pattern. The pattern is bound twice, once for each LIKE.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_projects WHERE deleted = 0 AND (title LIKE ? ESCAPE '\\' "
                       "OR description LIKE ? ESCAPE '\\') ORDER BY update_time DESC, rowid DESC"),
        sqlArgs(pattern, pattern));
    co_return projectRecords(rows, &projectFromRow);
}

// Overwrites the stored row without comparing update times. Rows received from a peer belong in
// upsertFromRemote, which does compare.
QCoro::Task<> ProjectStore::saveProject(ProjectEntity project) {
    auto database = db();
    co_await writeProject(*database, std::move(project));
}

// Marks the row and keeps it, so that its delete state can still take part in later merges.
// Modules, issues and skills are left as they are, and an unknown uuid changes nothing.
QCoro::Task<> ProjectStore::deleteProject(QString uuid) {
    auto database = db();
    co_await database->execute(QStringLiteral("UPDATE zorv_projects SET deleted = 1, delete_time = ? WHERE uuid = ?"),
                               sqlArgs(nowMillisecondsValue(), uuid));
}

// Filters on the module's own deleted flag only. The project row is not consulted, so modules of a
// deleted project are still returned.
QCoro::Task<QList<ProjectModuleEntity>> ProjectStore::findModules(QString projectUuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_project_modules WHERE project_uuid = ? AND deleted = 0 ORDER BY sort_order ASC"),
        sqlArgs(projectUuid));
    co_return projectRecords(rows, &projectModuleFromRow);
}

QCoro::Task<QList<ProjectModuleEntity>> ProjectStore::findAllModulesIncludingDeleted(QString projectUuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_project_modules WHERE project_uuid = ? ORDER BY sort_order ASC"),
        sqlArgs(projectUuid));
    co_return projectRecords(rows, &projectModuleFromRow);
}

// Issues have no sort_order column, so they come newest first by creation time, unlike modules and
// skills.
QCoro::Task<QList<ProjectIssueEntity>> ProjectStore::findIssues(QString projectUuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_project_issues WHERE project_uuid = ? AND deleted = 0 ORDER BY create_time DESC"),
        sqlArgs(projectUuid));
    co_return projectRecords(rows, &projectIssueFromRow);
}

QCoro::Task<QList<ProjectIssueEntity>> ProjectStore::findAllIssuesIncludingDeleted(QString projectUuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_project_issues WHERE project_uuid = ? ORDER BY create_time DESC"),
        sqlArgs(projectUuid));
    co_return projectRecords(rows, &projectIssueFromRow);
}

QCoro::Task<QList<ProjectSkillEntity>> ProjectStore::findSkills(QString projectUuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_project_skills WHERE project_uuid = ? AND deleted = 0 ORDER BY sort_order ASC"),
        sqlArgs(projectUuid));
    co_return projectRecords(rows, &projectSkillFromRow);
}

QCoro::Task<QList<ProjectSkillEntity>> ProjectStore::findAllSkillsIncludingDeleted(QString projectUuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_project_skills WHERE project_uuid = ? ORDER BY sort_order ASC"),
        sqlArgs(projectUuid));
    co_return projectRecords(rows, &projectSkillFromRow);
}

// Replaces the whole row, as saveProject does, so the caller must pass a complete module and not
// just the changed fields.
QCoro::Task<> ProjectStore::saveModule(ProjectModuleEntity module) {
    auto database = db();
    co_await writeModule(*database, std::move(module));
}

QCoro::Task<> ProjectStore::saveIssue(ProjectIssueEntity issue) {
    auto database = db();
    co_await writeIssue(*database, std::move(issue));
}

QCoro::Task<> ProjectStore::saveSkill(ProjectSkillEntity skill) {
    auto database = db();
    co_await writeSkill(*database, std::move(skill));
}

// True when the peer's row led to a write, which includes the case where only the delete state
// changed.
QCoro::Task<bool> ProjectStore::upsertFromRemote(ProjectEntity project) {
    co_return co_await mergeProjectRow(db(), kProjects, std::move(project));
}

// Returns the number of writes. Because the list is merged in order, a later copy of a uuid meets
// the result of the earlier one.
QCoro::Task<std::int64_t> ProjectStore::upsertAllFromRemote(QList<ProjectEntity> projects) {
    co_return co_await mergeProjectRows(db(), kProjects, std::move(projects));
}

QCoro::Task<bool> ProjectStore::upsertModuleFromRemote(ProjectModuleEntity module) {
    co_return co_await mergeProjectRow(db(), kModules, std::move(module));
}

QCoro::Task<bool> ProjectStore::upsertIssueFromRemote(ProjectIssueEntity issue) {
    co_return co_await mergeProjectRow(db(), kIssues, std::move(issue));
}

QCoro::Task<bool> ProjectStore::upsertSkillFromRemote(ProjectSkillEntity skill) {
    co_return co_await mergeProjectRow(db(), kSkills, std::move(skill));
}

} // namespace zorv::pilot
