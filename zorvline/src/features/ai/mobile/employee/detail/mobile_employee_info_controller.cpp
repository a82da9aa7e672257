/*
 * Loads one employee and feeds the four tab controllers from it. onInit() wires the tabs and
 * starts refresh(), which reads the record, tries to get an agent proxy and then lets the tabs
 * load in turn; onReplace() takes over the previous controller's state instead of loading. A
 * record saved in a tab returns through handleEmployeeInfoUpdate(). The load can outlast this
 * object, so it keeps its own copy of the _alive flag and checks it after waiting, before it
 * touches members again.
 */
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "moc_mobile_employee_info_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/employee/employee_tab/info/employee_detail_tabs.h"
#include "features/ai/mobile/employee/detail/config/mobile_employee_config.h"
#include "features/ai/mobile/employee/detail/mcp/mobile_employee_mcp.h"
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_controller.h"
#include "features/ai/mobile/employee/detail/skill/mobile_employee_skill.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QPointer>

namespace zorv {

// Each tab controller gets this object twice, as its frame and as its QObject parent, so it is
// destroyed together with this one.
MobileEmployeeInfoController::MobileEmployeeInfoController(QString id, bool send, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(id)), sendFlag(send) {
    configController = new mobile::EmployeeConfigController(this, this);
    skillController = new mobile::EmployeeSkillController(this, this);
    mcpController = new mobile::EmployeeMcpController(this, this);
    permissionController = new MobileEmployeePermissionController(this, this);
}

// Suspended loads share ownership of the flag, so they can still read it after this object is gone
// and stop there.
MobileEmployeeInfoController::~MobileEmployeeInfoController() { *_alive = false; }

// The indices match the order of the page's stacked views. Index 3 and anything out of range give
// the last label.
QString MobileEmployeeInfoController::tabLabel(int index) {
    switch (index) {
    case 0: return QStringLiteral("配置");
    case 1: return QStringLiteral("技能");
    case 2: return QStringLiteral("MCP");
    default: return QStringLiteral("权限");
    }
}

pilot::DeviceClient *MobileEmployeeInfoController::deviceClient() const { return currentSpaceDeviceClient(); }

// Runs from onInit() and from onReplace(), since a replacing controller has created new, unwired
// tab controllers.
void MobileEmployeeInfoController::setupChildCallbacks() {
    QPointer<MobileEmployeeInfoController> self(this);
    connectEmployeeDetailTabs({configController, skillController, mcpController, permissionController},
                              [self](const pilot::AiEmployeeEntity &e) {
                                  if (self)
                                      self->handleEmployeeInfoUpdate(e);
                              },
                              onToast);
}

void MobileEmployeeInfoController::handleEmployeeInfoUpdate(const pilot::AiEmployeeEntity &e) {
    // Stored before the refresh calls below, because ownerEmployee() returns this field.
    employee = e;
    updateView();
    // The tabs show the frame's record.
    configController->updateView();
    permissionController->loadPermissions();
}

void MobileEmployeeInfoController::onInit(QWidget *, ui::MvcView *) {
    setupChildCallbacks();
    fireAndForget(refresh());
}

void MobileEmployeeInfoController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<MobileEmployeeInfoController *>(previous);
    // A previous controller of another type has nothing to hand over, so this returns without
    // copying or wiring.
    if (!old)
        return;
    employeeId = old->employeeId;
    employee = old->employee;
    selectedTabIndex = old->selectedTabIndex;
    agentProxy = old->agentProxy;
    sendFlag = old->sendFlag;
    // Must come before setupChildCallbacks(), which passes onToast on to the tabs. A handler
    // already set on this controller is preferred to the old one.
    if (!onToast)
        onToast = old->onToast;
    setupChildCallbacks();
}

QCoro::Task<> MobileEmployeeInfoController::refresh() {
    auto loading = loadEmployeeData(employeeId);
    co_await std::move(loading);
}

// The id is taken by value because the coroutine suspends and a reference could dangle by the time
// it resumes.
QCoro::Task<> MobileEmployeeInfoController::loadEmployeeData(QString id) {
    const auto alive = _alive;
    try {
        pilot::DeviceClient *client = deviceClient();
        // The throw ends in the outer catch, which turns it into loadError when there is no record
        // to show; the page then offers a retry.
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        std::optional<pilot::AiEmployeeEntity> found = co_await client->employeeManager().getEmployee(id);
        if (!*alive)
            co_return;
        // A missing employee does not erase a record loaded earlier; employeeNotFound reports the
        // miss on its own.
        if (found)
            employee = found;
        employeeNotFound = !found;
        loadError.reset();
        // Thrown to skip the tabs and reach the shared logging. employeeNotFound is already set,
        // so the catch leaves loadError empty and the page can tell a deleted employee from a
        // failed read.
        if (!found)
            throw std::runtime_error(("员工不存在: " + id).toStdString());
        std::optional<QString> device = found->currentDeviceId;
        // An inner try, so that a proxy failure does not end the load: the proxy is dropped and
        // the tabs still get their turn.
        try {
            std::shared_ptr<pilot::CachedAgentProxy> proxy = co_await client->getOrCreateAgentProxy(id, found, device, false);
            if (!*alive)
                co_return;
            agentProxy = std::move(proxy);
        } catch (...) {
            if (!*alive)
                co_return;
            // An employee whose agent cannot start (no key yet, say) still shows its tabs,
            // read through this device, so that its configuration can be mended.
            AILogger::error(QStringLiteral("加载员工数据失败"), std::current_exception());
            agentProxy.reset();
        }
        QPointer<mobile::EmployeeConfigController> config = configController;
        QPointer<mobile::EmployeeSkillController> skills = skillController;
        QPointer<mobile::EmployeeMcpController> mcp = mcpController;
        if (config && config->hasModelSelector()) {
            auto configs = config->modelSelectorController()->loadConfigs();
            co_await std::move(configs);
        }
        if (!*alive)
            co_return;
        // Using the child controllers after the check above is sound, because they live as long as
        // this object.
        auto skillLoad = skills->loadSkills(id);
        co_await std::move(skillLoad);
        if (!*alive)
            co_return;
        auto mcpLoad = mcp->loadMcpServers();
        co_await std::move(mcpLoad);
        if (!*alive)
            co_return;
        permissionController->loadPermissions();
    } catch (...) {
        if (!*alive)
            co_return;
        AILogger::error(QStringLiteral("加载员工数据失败"), std::current_exception());
        // A failed reload with a record on hand is logged and nothing more; the message is kept
        // for the case where the page would otherwise be blank.
        if (!employee && !employeeNotFound)
            loadError = AILogger::errorText(std::current_exception());
    }
    // Reached after success and after a handled failure alike, so the count means finished loads,
    // not successful ones.
    ++_loads;
    updateView();
    skillController->updateView();
    mcpController->updateView();
    configController->updateView();
}

// With tabCount 4, indices 0 to 3 are accepted, while -1 and 4 are ignored. Choosing the current
// tab again returns early and spares a rebuild.
void MobileEmployeeInfoController::switchInfoTab(int index) {
    if (index == selectedTabIndex || index < 0 || index >= tabCount)
        return;
    selectedTabIndex = index;
    updateView();
}

// The key is the employeeId field of the session, which the page appends to the chat route. No
// member is used after the wait, so the _alive flag is not needed here.
QCoro::Task<std::optional<QString>> MobileEmployeeInfoController::createSessionAndReturnId() {
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const QString id = employeeId;
        const pilot::AiEmployeeSessionEntity session = co_await client->sessionManager().getOrCreateSession(id);
        co_return session.employeeId;
    } catch (...) {
        AILogger::error(QStringLiteral("创建会话失败"), std::current_exception());
        co_return std::nullopt;
    }
}

} // namespace zorv
