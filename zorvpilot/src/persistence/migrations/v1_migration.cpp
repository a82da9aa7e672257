#include "persistence/migrations/migration.h"
#include "persistence/schemas/device_config_schema.h"
#include "persistence/schemas/employee_schema.h"
#include "persistence/schemas/message_schema.h"
#include "persistence/schemas/scheduled_task_schema.h"
#include "persistence/schemas/session_schema.h"
#include "persistence/schemas/skill_schema.h"

namespace zorv::pilot {

// The first six tables, already in their current form.
QCoro::Task<> V1Migration::onUpgrade(SqlExecutor &transaction) {
    co_await EmployeeSchema::create(transaction);
    co_await SessionSchema::create(transaction);
    co_await MessageSchema::create(transaction);
    co_await SkillSchema::create(transaction);
    co_await DeviceConfigSchema::create(transaction);
    co_await ScheduledTaskSchema::create(transaction);
}

} // namespace zorv::pilot
