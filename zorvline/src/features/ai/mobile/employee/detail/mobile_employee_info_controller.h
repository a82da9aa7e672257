#pragma once
// One AI employee on the phone's detail page: the record, the employee's agent proxy, the
// selected tab, the send flag and the four tab controllers, which it creates once and owns.
// It loads the employee and then each tab in turn; a tab's saved record comes back here so
// that the summary card shows it at once.
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
class DeviceClient;
} // namespace zorv::pilot

namespace zorv {

class MobileEmployeePermissionController;

namespace mobile {
class EmployeeConfigController;
class EmployeeMcpController;
class EmployeeSkillController;
} // namespace mobile

class MobileEmployeeInfoController : public ui::MvcContextController, public ui::MvcMixin, public EmployeeRecordOwner {
    Q_OBJECT
public:
    static constexpr int tabCount = 4;
    MobileEmployeeInfoController(QString employeeId, bool sendFlag, QObject *parent = nullptr);
    ~MobileEmployeeInfoController() override;

    QString employeeId;
    bool sendFlag = false;
    std::optional<pilot::AiEmployeeEntity> employee;
    // The last load found no employee of the id (deleted, or an old link).
    bool employeeNotFound = false;
    // Why the last load could not read the employee, when it failed otherwise.
    std::optional<QString> loadError;
    int selectedTabIndex = 0;
    std::shared_ptr<pilot::CachedAgentProxy> agentProxy;
    mobile::EmployeeConfigController *configController = nullptr;
    mobile::EmployeeSkillController *skillController = nullptr;
    mobile::EmployeeMcpController *mcpController = nullptr;
    MobileEmployeePermissionController *permissionController = nullptr;
    std::function<void(const QString &)> onToast;
    int completedLoads() const { return _loads; }

    QString ownerEmployeeId() const override { return employeeId; }
    std::optional<pilot::AiEmployeeEntity> ownerEmployee() const override { return employee; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    QCoro::Task<> refresh();
    // The record, the proxy (none when the agent cannot start: the tabs then read through this
    // device), then the configuration, skills and MCP tabs one after another; the permission
    // rules load in the background. Never fails.
    QCoro::Task<> loadEmployeeData(QString id);
    void switchInfoTab(int index);
    // The employee's session key, none when it cannot be made ("创建会话失败" is logged).
    QCoro::Task<std::optional<QString>> createSessionAndReturnId();
    // "配置", "技能", "MCP", "权限".
    static QString tabLabel(int index);

private:
    void setupChildCallbacks();
    void handleEmployeeInfoUpdate(const pilot::AiEmployeeEntity &employee);
    pilot::DeviceClient *deviceClient() const;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _loads = 0;
};

} // namespace zorv
