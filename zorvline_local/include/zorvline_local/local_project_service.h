#pragma once
// The project tables of one space database: projects with their modules,
// skills, issues and permission rows. ProjectDao runs the statements on one
// handle; LocalProjectService is the entry its callers use.
#include "zorvline_local/local_project_rows.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zorv {

class SqlExecutor;

// Where the next page of the project list starts: after the project with this
// createTime and row id (newest first, undated last, equal times by row id,
// highest first).
struct ProjectListCursor {
    std::optional<Moment> createTime;
    std::int64_t id = 0;
    // The cursor after a project read by the list query; none without its row id.
    template <class Project>
    static std::optional<ProjectListCursor> after(const Project &project) {
        if (!project.id)
            return std::nullopt;
        return ProjectListCursor{project.createTime, *project.id};
    }
};

class ProjectDao {
public:
    explicit ProjectDao(std::shared_ptr<SqlExecutor> database) : _database(std::move(database)) {}

    QCoro::Task<QList<LocalZorvProject>> queryList(std::optional<ProjectListCursor> after = std::nullopt);
    // Deleted rows too, in no order; chunks of kUuidChunk uuids per statement.
    QCoro::Task<QList<LocalZorvProject>> queryByUuidList(QStringList uuids);
    // New rows take this database's row ids, never ones that came with them.
    QCoro::Task<> batchInsert(QList<LocalZorvProject> projects);
    // Every column, the row id too, over the row of each project's uuid.
    QCoro::Task<> batchUpdate(QList<LocalZorvProject> projects);
    QCoro::Task<QList<LocalZorvProjectModule>> queryModules(QString projectUuid);
    QCoro::Task<std::int64_t> insertModule(LocalZorvProjectModule module);
    QCoro::Task<QList<LocalZorvProjectSkill>> querySkills(QString projectUuid);
    QCoro::Task<std::int64_t> insertSkill(LocalZorvProjectSkill skill);
    QCoro::Task<QList<LocalZorvProjectIssue>> queryIssues(QString projectUuid);
    QCoro::Task<std::int64_t> insertIssue(LocalZorvProjectIssue issue);
    QCoro::Task<QList<LocalZorvProjectPermission>> queryPermissions(QString projectUuid);
    QCoro::Task<std::int64_t> insertPermission(LocalZorvProjectPermission permission);

    // Uuids bound per statement of a look-up by list.
    static constexpr int kUuidChunk = 500;

private:
    std::shared_ptr<SqlExecutor> _database;
};

class LocalProjectService {
public:
    static LocalProjectService &getInstance(const QString &databasePath);

    // At most 50 live projects, newest createTime first (none last); `after`
    // continues the list page by page.
    QCoro::Task<QList<LocalZorvProject>> queryProjectList(std::optional<ProjectListCursor> after = std::nullopt);
    // These three run in the caller's transaction when `in` is given.
    QCoro::Task<QList<LocalZorvProject>> queryProjectByUuidList(QStringList uuids, SqlExecutor *in = nullptr);
    QCoro::Task<> batchInsertProjects(QList<LocalZorvProject> projects, SqlExecutor *in = nullptr);
    QCoro::Task<> batchUpdateProjects(QList<LocalZorvProject> projects, SqlExecutor *in = nullptr);

    QCoro::Task<QList<LocalZorvProjectModule>> queryModules(QString projectUuid);
    // Insert or replace by uuid; the record with its new row id (a carried id is kept).
    QCoro::Task<LocalZorvProjectModule> createModule(LocalZorvProjectModule module);
    QCoro::Task<QList<LocalZorvProjectSkill>> querySkills(QString projectUuid);
    QCoro::Task<LocalZorvProjectSkill> createSkill(LocalZorvProjectSkill skill);
    QCoro::Task<QList<LocalZorvProjectIssue>> queryIssues(QString projectUuid);
    QCoro::Task<LocalZorvProjectIssue> createIssue(LocalZorvProjectIssue issue);
    // Newest row id first.
    QCoro::Task<QList<LocalZorvProjectPermission>> queryPermissions(QString projectUuid);
    QCoro::Task<> updatePermission(LocalZorvProjectPermission permission);

    static constexpr int kListLimit = 50;

private:
    explicit LocalProjectService(QString path) : _path(std::move(path)) {}
    // On `in` when it is given (the caller keeps it open), else on the space's database.
    QCoro::Task<ProjectDao> dao(SqlExecutor *in = nullptr);
    QString _path;
};

} // namespace zorv
