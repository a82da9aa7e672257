#pragma once
// What the send-to-employee dialog uses of the device client of the current space: the
// employees of every device, whether an employee's device is online, the LAN hub
// connection, the employee's session and an agent proxy that takes a message.
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// An agent proxy as the dialog sees it: the agent of an employee on this device or on
// another one.
class EmployeeAgentProxy {
public:
    virtual ~EmployeeAgentProxy() = default;
    // A disposed proxy reaches nobody.
    virtual bool isDisposed() const = 0;
    // Sends the message and answers its id; throws when it could not be sent.
    virtual QCoro::Task<QString> sendMessage(pilot::MessageInput message) = 0;
};

class EmployeeDeviceClient {
public:
    virtual ~EmployeeDeviceClient() = default;
    // This device's id: employees whose current device is this one (or none) run here.
    virtual QString localDeviceId() const = 0;
    // The live employees of every device, pinned first, then by sort order.
    virtual QCoro::Task<QList<pilot::AiEmployeeEntity>> getEmployees() = 0;
    // Whether the device that runs the employee is online; none when unknown.
    virtual std::optional<bool> isEmployeeOnline(const QString &employeeId) = 0;
    // Whether the LAN hub connection is up.
    virtual bool isHubConnected() const = 0;
    // The employee's session, created when missing.
    virtual QCoro::Task<> getOrCreateSession(QString employeeId) = 0;
    virtual QCoro::Task<std::shared_ptr<EmployeeAgentProxy>> getOrCreateAgentProxy(pilot::AiEmployeeEntity employee) = 0;

    // True when the employee runs on this device.
    bool isLocalEmployee(const pilot::AiEmployeeEntity &employee) const;
};

// The device client of a space (the agent package's, for the space id): its employee and
// session managers, the online states its tracker keeps, its hub connection and its cached
// agent proxies.
class DeviceClientEmployeeClient : public EmployeeDeviceClient {
public:
    explicit DeviceClientEmployeeClient(QString spaceId);
    QString localDeviceId() const override { return _spaceId; }
    QCoro::Task<QList<pilot::AiEmployeeEntity>> getEmployees() override;
    std::optional<bool> isEmployeeOnline(const QString &employeeId) override;
    bool isHubConnected() const override;
    QCoro::Task<> getOrCreateSession(QString employeeId) override;
    QCoro::Task<std::shared_ptr<EmployeeAgentProxy>> getOrCreateAgentProxy(pilot::AiEmployeeEntity employee) override;

protected:
    QString _spaceId;
};

// The client of a space (the current space's id is passed); tests put a stand-in here.
using EmployeeDeviceClientFactory = std::function<std::shared_ptr<EmployeeDeviceClient>(const QString &spaceId)>;
void setEmployeeDeviceClientFactory(EmployeeDeviceClientFactory factory); // none: the space's device client
std::shared_ptr<EmployeeDeviceClient> employeeDeviceClient(const QString &spaceId);

} // namespace zorv
