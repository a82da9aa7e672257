#include "zorvpilot/persistence/stores/project_store.h"

#include "persistence/stores/store_access.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvpilot/persistence/store_merge_util.h"

namespace zorv::pilot {
namespace {

const ColumnKey kProjectColumns[] = {
    {"uuid", "uuid"},           {"user_id", "userId"},     {"space_id", "spaceId"},       {"title", "title"},
    {"description", "description"}, {"work_path", "workPath"}, {"git_url", "gitUrl"},    {"deleted", "deleted"},
    {"delete_by", "deleteBy"},  {"delete_time", "deleteTime"}, {"create_by", "createBy"}, {"create_time", "createTime"},
    {"update_by", "updateBy"},  {"update_time", "updateTime"},
};

const ColumnKey kProjectModuleColumns[] = {
    {"uuid", "uuid"},           {"project_uuid", "projectUuid"}, {"title", "title"},
    {"description", "description"}, {"note_uuid", "noteUuid"},   {"sort_order", "sortOrder"},
    {"deleted", "deleted"},     {"delete_by", "deleteBy"},      {"delete_time", "deleteTime"},
    {"create_by", "createBy"},  {"create_time", "createTime"},  {"update_by", "updateBy"},
    {"update_time", "updateTime"},
};

const ColumnKey kProjectIssueColumns[] = {
    {"uuid", "uuid"},         {"project_uuid", "projectUuid"}, {"title", "title"},       {"description", "description"},
    {"status", "status"},     {"priority", "priority"},        {"assignee", "assignee"}, {"close_time", "closeTime"},
    {"deleted", "deleted"},   {"delete_by", "deleteBy"},       {"delete_time", "deleteTime"}, {"create_by", "createBy"},
    {"create_time", "createTime"}, {"update_by", "updateBy"},  {"update_time", "updateTime"},
};

const ColumnKey kProjectSkillColumns[] = {
    {"uuid", "uuid"},             {"project_uuid", "projectUuid"}, {"title", "title"},
    {"description", "description"}, {"skill_type", "skillType"},   {"note_uuid", "noteUuid"},
    {"document_uuid", "documentUuid"}, {"mcp_config", "mcpConfig"}, {"file_config", "fileConfig"},
    {"sort_order", "sortOrder"},  {"deleted", "deleted"},          {"delete_by", "deleteBy"},
    {"delete_time", "deleteTime"}, {"create_by", "createBy"},      {"create_time", "createTime"},
    {"update_by", "updateBy"},    {"update_time", "updateTime"},
};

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

template <typename Record>
QList<Record> projectRecords(const SqlRows &rows, Record (*fromRow)(const SqlRow &)) {
    QList<Record> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(fromRow(row));
    return out;
}

// The merge of one peer row into `table` (one of this file's four names), in one transaction.
template <typename Record>
QCoro::Task<bool> mergeProjectRow(std::shared_ptr<SqliteDatabase> database, const char *table, Record peer,
                                  Record (*fromRow)(const SqlRow &),
                                  QCoro::Task<> (*write)(SqlExecutor &, Record)) {
    bool written = false;
    const QString select = QStringLiteral("SELECT * FROM ") + QLatin1String(table) + QStringLiteral(" WHERE uuid = ?");
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        const SqlRows rows = co_await transaction.query(select, sqlArgs(peer.uuid));
        if (rows.isEmpty()) {
            if (peer.deleted == 1)
                co_return;
            co_await write(transaction, peer);
            written = true;
            co_return;
        }
        const Record local = fromRow(rows.first());
        const MergeDeleteResult merged = StoreMergeUtil::mergeDeleteState(
            local.deleteTime, local.deleted, local.updateTime, peer.deleteTime, peer.deleted, peer.updateTime);
        const bool remoteNewer = peer.updateTime > local.updateTime;
        const bool changed = merged.deleteTime != local.deleteTime || merged.deleted != local.deleted;
        if (!remoteNewer && !changed)
            co_return;
        Record chosen = remoteNewer ? peer : local;
        chosen.deleted = merged.deleted;
        chosen.deleteTime = merged.deleteTime;
        co_await write(transaction, std::move(chosen));
        written = true;
    };
    co_await database->transaction(body);
    co_return written;
}

} // namespace

ProjectStore::ProjectStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> ProjectStore::db() const { return storeDatabase(_databaseManager, "ProjectStore"); }

QCoro::Task<> ProjectStore::writeProject(SqlExecutor &executor, ProjectEntity p) {
    co_await executor.execute(
        QStringLiteral("INSERT OR REPLACE INTO zorv_projects (") + columnList(kProjectColumns) +
            QStringLiteral(") VALUES (") + placeholders(14) + u')',
        sqlArgs(p.uuid, p.userId, p.spaceId, p.title, p.description, p.workPath, p.gitUrl,
                static_cast<long long>(p.deleted), p.deleteBy, millisecondsOrNull(p.deleteTime), p.createBy,
                millisecondsOf(p.createTime), p.updateBy, millisecondsOf(p.updateTime)));
}

QCoro::Task<> ProjectStore::writeModule(SqlExecutor &executor, ProjectModuleEntity m) {
    co_await executor.execute(
        QStringLiteral("INSERT OR REPLACE INTO zorv_project_modules (") + columnList(kProjectModuleColumns) +
            QStringLiteral(") VALUES (") + placeholders(13) + u')',
        sqlArgs(m.uuid, m.projectUuid, m.title, m.description, m.noteUuid, static_cast<long long>(m.sortOrder),
                static_cast<long long>(m.deleted), m.deleteBy, millisecondsOrNull(m.deleteTime), m.createBy,
                millisecondsOf(m.createTime), m.updateBy, millisecondsOf(m.updateTime)));
}

QCoro::Task<> ProjectStore::writeIssue(SqlExecutor &executor, ProjectIssueEntity i) {
    co_await executor.execute(
        QStringLiteral("INSERT OR REPLACE INTO zorv_project_issues (") + columnList(kProjectIssueColumns) +
            QStringLiteral(") VALUES (") + placeholders(15) + u')',
        sqlArgs(i.uuid, i.projectUuid, i.title, i.description, i.status, i.priority, i.assignee,
                millisecondsOrNull(i.closeTime), static_cast<long long>(i.deleted), i.deleteBy,
                millisecondsOrNull(i.deleteTime), i.createBy, millisecondsOf(i.createTime), i.updateBy,
                millisecondsOf(i.updateTime)));
}

QCoro::Task<> ProjectStore::writeSkill(SqlExecutor &executor, ProjectSkillEntity s) {
    co_await executor.execute(
        QStringLiteral("INSERT OR REPLACE INTO zorv_project_skills (") + columnList(kProjectSkillColumns) +
            QStringLiteral(") VALUES (") + placeholders(17) + u')',
        sqlArgs(s.uuid, s.projectUuid, s.title, s.description, s.skillType, s.noteUuid, s.documentUuid, s.mcpConfig,
                s.fileConfig, static_cast<long long>(s.sortOrder), static_cast<long long>(s.deleted), s.deleteBy,
                millisecondsOrNull(s.deleteTime), s.createBy, millisecondsOf(s.createTime), s.updateBy,
                millisecondsOf(s.updateTime)));
}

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

QCoro::Task<QList<ProjectEntity>> ProjectStore::findAllProjects() {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_projects WHERE deleted = 0 ORDER BY update_time DESC"));
    co_return projectRecords(rows, &projectFromRow);
}

QCoro::Task<QList<ProjectEntity>> ProjectStore::findAllProjectsIncludingDeleted() {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM zorv_projects ORDER BY update_time DESC"));
    co_return projectRecords(rows, &projectFromRow);
}

QCoro::Task<QList<ProjectEntity>> ProjectStore::searchProjects(QString keyword) {
    auto database = db();
    const QString pattern = likeContains(keyword);
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_projects WHERE deleted = 0 AND (title LIKE ? ESCAPE '\\' "
                       "OR description LIKE ? ESCAPE '\\') ORDER BY update_time DESC"),
        sqlArgs(pattern, pattern));
    co_return projectRecords(rows, &projectFromRow);
}

QCoro::Task<> ProjectStore::saveProject(ProjectEntity project) {
    auto database = db();
    co_await writeProject(*database, std::move(project));
}

QCoro::Task<> ProjectStore::deleteProject(QString uuid) {
    auto database = db();
    co_await database->execute(QStringLiteral("UPDATE zorv_projects SET deleted = 1, delete_time = ? WHERE uuid = ?"),
                               sqlArgs(nowMillisecondsValue(), uuid));
}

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

QCoro::Task<bool> ProjectStore::upsertFromRemote(ProjectEntity project) {
    co_return co_await mergeProjectRow<ProjectEntity>(db(), "zorv_projects", std::move(project), &projectFromRow,
                                                      &ProjectStore::writeProject);
}

QCoro::Task<bool> ProjectStore::upsertModuleFromRemote(ProjectModuleEntity module) {
    co_return co_await mergeProjectRow<ProjectModuleEntity>(db(), "zorv_project_modules", std::move(module),
                                                            &projectModuleFromRow, &ProjectStore::writeModule);
}

QCoro::Task<bool> ProjectStore::upsertIssueFromRemote(ProjectIssueEntity issue) {
    co_return co_await mergeProjectRow<ProjectIssueEntity>(db(), "zorv_project_issues", std::move(issue),
                                                           &projectIssueFromRow, &ProjectStore::writeIssue);
}

QCoro::Task<bool> ProjectStore::upsertSkillFromRemote(ProjectSkillEntity skill) {
    co_return co_await mergeProjectRow<ProjectSkillEntity>(db(), "zorv_project_skills", std::move(skill),
                                                           &projectSkillFromRow, &ProjectStore::writeSkill);
}

} // namespace zorv::pilot
