#pragma once
// The lists of AI employees: the employees of all of the user's devices, filtered by a
// search text, with their online state; creation and deletion; the devices and model
// configurations the create-employee dialog offers.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

class EmployeeListLoad;

// The pull of employees from the other devices and the deletion sent to them: the device
// client's by default; tests may replace them.
struct EmployeeListSync {
    static std::function<QCoro::Task<>(pilot::DeviceClient &)> syncEmployeesFromDevices;
    static std::function<QCoro::Task<>(pilot::DeviceClient &, QString employeeId)> deleteEmployee;
    static void reset();
};

class BaseEmployeeListController : public ui::MvcController {
    Q_OBJECT
public:
    static constexpr int kRefreshDebounceMs = 300;
    static constexpr int kDeviceOnlineDelayMs = 1000;

    explicit BaseEmployeeListController(std::shared_ptr<pilot::AgentClock> clock = {}, QObject *parent = nullptr);
    ~BaseEmployeeListController() override;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    void start();

    QCoro::Task<> refresh();
    void scheduleRefresh();
    // The read of the employees the start-up shares (by default this list's own; the 消息 tab
    // gives its session list's, so that an opening reads them once).
    void setEmployeeListLoad(std::shared_ptr<EmployeeListLoad> load);

    const QList<pilot::AiEmployeeEntity> &employees() const { return _employees; }
    QList<pilot::AiEmployeeEntity> filteredEmployees() const;
    const QString &searchKeyword() const { return _searchKeyword; }
    void setSearchKeyword(const QString &text);
    bool isEmployeeOnline(const QString &employeeId) const;
    const QList<pilot::LanDeviceInfo> &onlineDevices() const { return _onlineDevices; }
    const QList<AIConfigInfo> &aiConfigs() const { return _aiConfigs; }
    int completedRefreshes() const { return _completedRefreshes; }
    // How many times the delayed pull after a device came online ran.
    int employeePulls() const { return _employeePulls; }

    QCoro::Task<> createEmployee(std::optional<QString> deviceId, QString description, std::optional<AIConfigInfo> config,
                                 QString name);
    QCoro::Task<> deleteEmployee(QString employeeId);
    QCoro::Task<> loadCreateEmployeeResources();

    // Toasts of the create and delete commands.
    std::function<void(const QString &)> onToast;

    // A new employee's record: a blank description and an empty device id are left out.
    static pilot::AiEmployeeEntity newEmployeeRecord(const std::optional<QString> &deviceId, const std::optional<QString> &description,
                                                     const std::optional<AIConfigInfo> &config, const QString &name);

protected:
    // The state a replacing controller takes over.
    void takeListState(const BaseEmployeeListController &old, bool withResources);
    pilot::DeviceClient *deviceClient() const;
    std::shared_ptr<bool> alive() const { return _alive; }
    void toast(const QString &text) const;

private:
    QCoro::Task<> syncEmployees();
    // `join`: the start-up's refresh, which takes the answer of a read under way.
    QCoro::Task<> runRefresh(bool join);

    std::shared_ptr<pilot::AgentClock> _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::shared_ptr<EmployeeListLoad> _employeeLoad;
    int _refreshesRunning = 0;
    QList<pilot::AiEmployeeEntity> _employees;
    QString _searchKeyword;
    QList<pilot::LanDeviceInfo> _onlineDevices;
    QList<AIConfigInfo> _aiConfigs;
    int _completedRefreshes = 0;
    int _employeePulls = 0;
    std::unique_ptr<pilot::AgentTimer> _refreshTimer, _deviceTimer;
    zorv::Subscription _employeeSub, _deviceSub, _onlineSub, _syncSub, _readySub;
};

class EmployeeListController : public BaseEmployeeListController, public ui::MvcMixin {
    Q_OBJECT
public:
    using BaseEmployeeListController::BaseEmployeeListController;

    // The desktop creation: stored on this device, handed to the chosen device (a refusal is
    // told, the employee stays), not broadcast; the search is emptied and the list reloaded.
    QCoro::Task<> createEmployee(std::optional<QString> deviceId, std::optional<QString> description,
                                 std::optional<AIConfigInfo> config, QString name);
    // A new controller for the panel takes over the employees, the keyword and the search text.
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    // The sidebar's search field, emptied after a creation.
    std::function<void()> clearSearchField;
};

class MobileEmployeeListController : public BaseEmployeeListController, public ui::MvcMixin {
    Q_OBJECT
public:
    using BaseEmployeeListController::BaseEmployeeListController;
    // Pulls the employees of the online devices (a failure is logged), then reloads.
    QCoro::Task<> syncAndRefresh();
    // Also takes over the online devices and the model configurations.
    void onReplace(QWidget *context, ui::MvcController *previous) override;
};

} // namespace zorv
