#pragma once
// One AI employee in the desktop detail frame: the record, the employee's agent proxy, the
// selected tab and the tab controllers, which it creates once and owns; a tab's saved record
// comes back here so that the header shows it at once. The employees tab keeps the frame of
// the chosen employee, a new one for every choice.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
class DeviceClient;
} // namespace zorv::pilot

namespace zorv {

class EmployeeConfigController;
class EmployeeListController;
class EmployeeMcpController;
class EmployeePermissionController;
class EmployeeSkillController;

using EmployeeSendMessage = std::function<QCoro::Task<>(QString employeeId)>;

class EmployeeInfoController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int tabCount = 4;
    explicit EmployeeInfoController(QString employeeId, QObject *parent = nullptr);
    ~EmployeeInfoController() override;

    QString employeeId;
    std::optional<pilot::AiEmployeeEntity> employee;
    int selectedTabIndex = 0;
    EmployeeSendMessage sendMessageCallback;
    std::shared_ptr<pilot::CachedAgentProxy> agentProxy;
    EmployeeConfigController *configController = nullptr;
    EmployeeSkillController *skillController = nullptr;
    EmployeeMcpController *mcpController = nullptr;
    EmployeePermissionController *permissionController = nullptr;
    std::function<void(const QString &)> onToast;
    int completedLoads() const { return _loads; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    QCoro::Task<> refresh();
    QCoro::Task<> loadEmployeeData(QString id);
    void switchInfoTab(int index);
    bool isOnline() const;
    void sendMessage();
    // "配置", "Skills", "MCP", "权限".
    static QString tabLabel(int index);

private:
    void setupChildCallbacks();
    void handleEmployeeInfoUpdate(const pilot::AiEmployeeEntity &employee);
    pilot::DeviceClient *deviceClient() const;
    // Other writers of the employee (another window, the agent, another device's pull).
    void listenToOtherWriters();
    void followOtherWriter();
    QCoro::Task<> followStoredEmployee();
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _loads = 0;
    bool _followPending = false;
    zorv::Subscription _employeeSub, _syncSub;
};

// The employees tab: the list controller of the sidebar and the chosen employee's frame.
class EmployeeTabController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit EmployeeTabController(EmployeeListController *list, QObject *parent = nullptr);
    EmployeeListController *listController() const;
    EmployeeInfoController *selectedController() const { return _selected; }
    EmployeeSendMessage sendMessageCallback;
    std::function<void(const QString &)> onToast;
    // A new frame for the employee (the previous one is dropped), then a rebuild.
    void selectEmployee(const QString &employeeId);

private:
    QPointer<EmployeeListController> _list;
    QPointer<EmployeeInfoController> _selected;
};

} // namespace zorv
