#include "features/note/ui/dialog/employee_device_client.h"

#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

namespace zorv {

namespace {

EmployeeDeviceClientFactory &employeeDeviceClientFactoryStorage() {
    static EmployeeDeviceClientFactory factory;
    return factory;
}

} // namespace

bool EmployeeDeviceClient::isLocalEmployee(const pilot::AiEmployeeEntity &employee) const {
    const QString device = employee.currentDeviceId.value_or(QString()).trimmed();
    return device.isEmpty() || device == localDeviceId();
}

namespace {

// A cached agent proxy of the device client as the dialog sees it.
class DeviceClientAgentProxy : public EmployeeAgentProxy {
public:
    explicit DeviceClientAgentProxy(std::shared_ptr<pilot::CachedAgentProxy> proxy) : _proxy(std::move(proxy)) {}
    bool isDisposed() const override { return !_proxy || _proxy->isDisposed(); }
    QCoro::Task<QString> sendMessage(pilot::MessageInput message) override {
        std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy;
        const QString id = co_await proxy->sendMessage(std::move(message));
        co_return id;
    }

private:
    std::shared_ptr<pilot::CachedAgentProxy> _proxy;
};

} // namespace

DeviceClientEmployeeClient::DeviceClientEmployeeClient(QString spaceId) : _spaceId(std::move(spaceId)) {}

QCoro::Task<QList<pilot::AiEmployeeEntity>> DeviceClientEmployeeClient::getEmployees() {
    pilot::EmployeeListOptions options;
    options.allDevices = true;
    QList<pilot::AiEmployeeEntity> employees =
        co_await pilot::DeviceClient::getInstance(_spaceId).employeeManager().getEmployees(options);
    co_return employees;
}

std::optional<bool> DeviceClientEmployeeClient::isEmployeeOnline(const QString &employeeId) {
    return pilot::DeviceClient::getInstance(_spaceId).isEmployeeOnline(employeeId);
}

bool DeviceClientEmployeeClient::isHubConnected() const { return pilot::DeviceClient::getInstance(_spaceId).isConnected(); }

QCoro::Task<> DeviceClientEmployeeClient::getOrCreateSession(QString employeeId) {
    co_await pilot::DeviceClient::getInstance(_spaceId).sessionManager().getOrCreateSession(std::move(employeeId));
}

QCoro::Task<std::shared_ptr<EmployeeAgentProxy>> DeviceClientEmployeeClient::getOrCreateAgentProxy(
    pilot::AiEmployeeEntity employee) {
    const QString id = employee.uuid;
    const std::optional<QString> device = employee.currentDeviceId;
    std::shared_ptr<pilot::CachedAgentProxy> proxy =
        co_await pilot::DeviceClient::getInstance(_spaceId).getOrCreateAgentProxy(id, std::move(employee), device);
    co_return std::make_shared<DeviceClientAgentProxy>(std::move(proxy));
}

void setEmployeeDeviceClientFactory(EmployeeDeviceClientFactory factory) {
    employeeDeviceClientFactoryStorage() = std::move(factory);
}

std::shared_ptr<EmployeeDeviceClient> employeeDeviceClient(const QString &spaceId) {
    if (const EmployeeDeviceClientFactory &factory = employeeDeviceClientFactoryStorage())
        return factory(spaceId);
    return std::make_shared<DeviceClientEmployeeClient>(spaceId);
}

} // namespace zorv
