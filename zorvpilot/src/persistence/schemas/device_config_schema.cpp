#include "persistence/schemas/device_config_schema.h"

#include "zorvline_local/sqlite_database.h"

namespace zorv::pilot {

QCoro::Task<> DeviceConfigSchema::create(SqlExecutor &transaction) {
    co_await transaction.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS device_configs (\n"
                                                "  device_id TEXT PRIMARY KEY,\n"
                                                "  device_info TEXT NOT NULL DEFAULT '{}',\n"
                                                "  env_vars TEXT NOT NULL DEFAULT '{}',\n"
                                                "  create_time INTEGER NOT NULL,\n"
                                                "  update_time INTEGER NOT NULL\n"
                                                ")"));
}

} // namespace zorv::pilot
