/*
 * Creates four SQLite tables, one for projects and one each for their modules, skills and issues,
 * plus an index on the project key of each dependent table. The statements run one after another
 * on the executor that the caller passes in. Dependent rows point at a project by storing its uuid
 * in project_uuid. The tables carry a deleted flag with deletion fields, so a row can be marked as
 * deleted while it stays in the table.
 */
#include "persistence/schemas/project_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

// The executor is held by reference across suspensions, so it must outlive the task. Each
// statement is awaited before the next begins, and an exception from one skips the rest. There is
// no begin, commit or rollback here, so undoing a half-built schema is up to the caller.
QCoro::Task<> ProjectSchema::create(SqlExecutor &transaction) {
    // IF NOT EXISTS compares the name only. A file that already holds zorv_projects keeps the
    // columns it has, so a column added to this text reaches new files alone, and existing ones
    // need an ALTER TABLE.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS zorv_projects (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  user_id INTEGER,\n"
                                                "  space_id TEXT,\n"
                                                "  title TEXT NOT NULL,\n"
                                                "  description TEXT,\n"
                                                "  work_path TEXT,\n"
                                                "  git_url TEXT,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  delete_by TEXT,\n"
                                                "  delete_time INTEGER,\n"
                                                "  create_by TEXT,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_by TEXT,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    // No foreign key ties project_uuid to zorv_projects, so SQLite accepts a module whose project
    // is absent and removes no modules when a project row goes. NOT NULL only rules out a module
    // with no project value.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS zorv_project_modules (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  project_uuid TEXT NOT NULL,\n"
                                                "  title TEXT NOT NULL,\n"
                                                "  description TEXT,\n"
                                                "  note_uuid TEXT,\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  delete_by TEXT,\n"
                                                "  delete_time INTEGER,\n"
                                                "  create_by TEXT,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_by TEXT,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    // The primary key indexes uuid alone, so without this index a lookup of one project's modules
    // would scan the whole table. It has to follow the CREATE TABLE, as indexing an absent table
    // is an error.
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_modules_project ON zorv_project_modules(project_uuid)"));
    // Defaults fill in omitted columns only: an insert that leaves out skill_type stores 'mcp',
    // while one that passes NULL stores NULL, since the column is not declared NOT NULL.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS zorv_project_skills (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  project_uuid TEXT NOT NULL,\n"
                                                "  title TEXT NOT NULL,\n"
                                                "  description TEXT,\n"
                                                "  skill_type TEXT DEFAULT 'mcp',\n"
                                                "  note_uuid TEXT,\n"
                                                "  document_uuid TEXT,\n"
                                                "  mcp_config TEXT,\n"
                                                "  file_config TEXT,\n"
                                                "  sort_order INTEGER DEFAULT 0,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  delete_by TEXT,\n"
                                                "  delete_time INTEGER,\n"
                                                "  create_by TEXT,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_by TEXT,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    // Not a unique index, so many skills can share one project.
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_skills_project ON zorv_project_skills(project_uuid)"));
    // An insert with just uuid, project_uuid, title and the two required times yields an 'open'
    // issue of 'medium' priority, not deleted, with close_time NULL. No CHECK limits status or
    // priority, so SQLite takes other words too.
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS zorv_project_issues (\n"
                                                "  uuid TEXT PRIMARY KEY,\n"
                                                "  project_uuid TEXT NOT NULL,\n"
                                                "  title TEXT NOT NULL,\n"
                                                "  description TEXT,\n"
                                                "  status TEXT DEFAULT 'open',\n"
                                                "  priority TEXT DEFAULT 'medium',\n"
                                                "  assignee TEXT,\n"
                                                "  close_time INTEGER,\n"
                                                "  deleted INTEGER DEFAULT 0,\n"
                                                "  delete_by TEXT,\n"
                                                "  delete_time INTEGER,\n"
                                                "  create_by TEXT,\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_by TEXT,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
    co_await transaction.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_issues_project ON zorv_project_issues(project_uuid)"));
}

} // namespace zorv::pilot
