#pragma once
// Projects with their modules, issues and skills (tables zorv_projects,
// zorv_project_modules, zorv_project_issues, zorv_project_skills), and the merge of
// peers' rows by the delete-state rule.
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/persistence/entities/project_issue_entity.h"
#include "zorvpilot/persistence/entities/project_module_entity.h"
#include "zorvpilot/persistence/entities/project_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <cstdint>
#include <memory>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class ProjectStore {
public:
    explicit ProjectStore(DatabaseManager &databaseManager);

    QCoro::Task<std::optional<ProjectEntity>> findProject(QString uuid);
    QCoro::Task<std::optional<ProjectEntity>> findProjectIncludingDeleted(QString uuid);
    // Most recently updated first.
    QCoro::Task<QList<ProjectEntity>> findAllProjects();
    QCoro::Task<QList<ProjectEntity>> findAllProjectsIncludingDeleted();
    // Live projects whose title or description contains the keyword literally ("%" and
    // "_" match themselves; ASCII letters in any case).
    QCoro::Task<QList<ProjectEntity>> searchProjects(QString keyword);
    QCoro::Task<> saveProject(ProjectEntity project);
    // deleted = 1 and delete_time = now; update_time and the project's rows stay.
    QCoro::Task<> deleteProject(QString uuid);

    QCoro::Task<QList<ProjectModuleEntity>> findModules(QString projectUuid);
    QCoro::Task<QList<ProjectModuleEntity>> findAllModulesIncludingDeleted(QString projectUuid);
    QCoro::Task<QList<ProjectIssueEntity>> findIssues(QString projectUuid);
    QCoro::Task<QList<ProjectIssueEntity>> findAllIssuesIncludingDeleted(QString projectUuid);
    QCoro::Task<QList<ProjectSkillEntity>> findSkills(QString projectUuid);
    QCoro::Task<QList<ProjectSkillEntity>> findAllSkillsIncludingDeleted(QString projectUuid);
    QCoro::Task<> saveModule(ProjectModuleEntity module);
    QCoro::Task<> saveIssue(ProjectIssueEntity issue);
    QCoro::Task<> saveSkill(ProjectSkillEntity skill);

    // A peer's row, read and written in one transaction. A deleted row new to this
    // database is not stored. True when a row was written.
    QCoro::Task<bool> upsertFromRemote(ProjectEntity project);
    // Peers' projects merged by the same rule in list order, a few hundred rows per
    // transaction; the number of rows written.
    QCoro::Task<std::int64_t> upsertAllFromRemote(QList<ProjectEntity> projects);
    QCoro::Task<bool> upsertModuleFromRemote(ProjectModuleEntity module);
    QCoro::Task<bool> upsertIssueFromRemote(ProjectIssueEntity issue);
    QCoro::Task<bool> upsertSkillFromRemote(ProjectSkillEntity skill);

    static QCoro::Task<> writeProject(SqlExecutor &executor, ProjectEntity project);
    static QCoro::Task<> writeModule(SqlExecutor &executor, ProjectModuleEntity module);
    static QCoro::Task<> writeIssue(SqlExecutor &executor, ProjectIssueEntity issue);
    static QCoro::Task<> writeSkill(SqlExecutor &executor, ProjectSkillEntity skill);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
