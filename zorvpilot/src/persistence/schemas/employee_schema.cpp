#include "persistence/schemas/employee_schema.h"

#include "zorvline_local/sqlite_database.h"

#include <QStringList>

namespace zorv::pilot {

QString EmployeeSchema::createTableSql(const QString &table, bool ifNotExists) {
    return QStringLiteral("CREATE TABLE ") + (ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()) + table +
           QStringLiteral(" (\n"
                          "  uuid TEXT PRIMARY KEY,\n"
                          "  name TEXT NOT NULL,\n"
                          "  avatar TEXT,\n"
                          "  role TEXT DEFAULT 'assistant',\n"
                          "  status TEXT DEFAULT 'active',\n"
                          "  description TEXT,\n"
                          "  system_prompt TEXT,\n"
                          "  provider TEXT,\n"
                          "  model TEXT,\n"
                          "  api_key TEXT,\n"
                          "  api_base_url TEXT,\n"
                          "  model_config TEXT,\n"
                          "  project_uuid TEXT,\n"
                          "  project_name TEXT,\n"
                          "  project_context TEXT,\n"
                          "  work_path TEXT,\n"
                          "  enable_tools INTEGER DEFAULT 1,\n"
                          "  enable_mcp INTEGER DEFAULT 0,\n"
                          "  mcp_config TEXT,\n"
                          "  permission_config TEXT,\n"
                          "  device_id TEXT,\n"
                          "  current_device_id TEXT,\n"
                          "  auto_approve INTEGER DEFAULT 0,\n"
                          "  sort_order INTEGER DEFAULT 0,\n"
                          "  is_pinned INTEGER DEFAULT 0,\n"
                          "  deleted INTEGER DEFAULT 0,\n"
                          "  deleted_time INTEGER,\n"
                          "  create_time INTEGER NOT NULL,\n"
                          "  update_time INTEGER NOT NULL\n"
                          ")");
}

const QStringList &EmployeeSchema::columns() {
    static const QStringList names{
        "uuid",          "name",           "avatar",       "role",           "status",      "description",
        "system_prompt", "provider",       "model",        "api_key",        "api_base_url", "model_config",
        "project_uuid",  "project_name",   "project_context", "work_path",   "enable_tools", "enable_mcp",
        "mcp_config",    "permission_config", "device_id", "current_device_id", "auto_approve", "sort_order",
        "is_pinned",     "deleted",        "deleted_time", "create_time",    "update_time"};
    return names;
}

QCoro::Task<> EmployeeSchema::create(SqlExecutor &transaction) {
    co_await transaction.execute(createTableSql(QStringLiteral("employees"), true));
    co_await transaction.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_employees_device ON employees(device_id)"));
}

} // namespace zorv::pilot
