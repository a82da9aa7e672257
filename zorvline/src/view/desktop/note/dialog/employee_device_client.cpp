/*
 * Supplies the client through which a space's employees are reached: one from the installed
 * factory, or else a fallback working on the managers. The fallback lists employees and opens
 * sessions, but has no device connection to offer.
 */
#include "view/desktop/note/dialog/employee_device_client.h"

#include "zorvline_shared/log_util.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <stdexcept>

namespace zorv {

namespace {

EmployeeDeviceClientFactory &employeeDeviceClientFactoryStorage() {
    static EmployeeDeviceClientFactory factory;
    return factory;
}

} // namespace

// An employee with no device id, or a blank one, counts as local.
bool EmployeeDeviceClient::isLocalEmployee(const pilot::AiEmployeeEntity &employee) const {
    const QString device = employee.currentDeviceId.value_or(QString()).trimmed();
    return device.isEmpty() || device == localDeviceId();
}

AgentDatabaseEmployeeClient::AgentDatabaseEmployeeClient(QString spaceId) : _spaceId(std::move(spaceId)) {}

QCoro::Task<QList<pilot::AiEmployeeEntity>> AgentDatabaseEmployeeClient::getEmployees() {
    pilot::EmployeeListOptions options;
    options.allDevices = true;
    QList<pilot::AiEmployeeEntity> employees = co_await pilot::EmployeeManager::getInstance(_spaceId).getEmployees(options);
    co_return employees;
}

// An empty optional means unknown, which callers must keep apart from offline. The log line
// appears once per process.
std::optional<bool> AgentDatabaseEmployeeClient::isEmployeeOnline(const QString &) {
    static bool told = false;
    if (!told) {
        told = true;
        LogUtil::print(QStringLiteral("isEmployeeOnline: not available (no device client)"));
    }
    return std::nullopt;
}

QCoro::Task<> AgentDatabaseEmployeeClient::getOrCreateSession(QString employeeId) {
    co_await pilot::SessionManager::getInstance(_spaceId).getOrCreateSession(std::move(employeeId));
}

QCoro::Task<std::shared_ptr<EmployeeAgentProxy>> AgentDatabaseEmployeeClient::getOrCreateAgentProxy(
    pilot::AiEmployeeEntity) {
    throw std::runtime_error("没有可用的设备客户端");
    // Never reached, but its co_return makes this function a coroutine, so the exception travels
    // in the task and surfaces where it is awaited.
    co_return std::shared_ptr<EmployeeAgentProxy>();
}

// Setting an empty function brings the fallback back; clients already handed out stay as they are.
void setEmployeeDeviceClientFactory(EmployeeDeviceClientFactory factory) {
    employeeDeviceClientFactoryStorage() = std::move(factory);
}

std::shared_ptr<EmployeeDeviceClient> employeeDeviceClient(const QString &spaceId) {
    if (const EmployeeDeviceClientFactory &factory = employeeDeviceClientFactoryStorage())
        return factory(spaceId);
    return std::make_shared<AgentDatabaseEmployeeClient>(spaceId);
}

} // namespace zorv
