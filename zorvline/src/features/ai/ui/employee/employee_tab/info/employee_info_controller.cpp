/*
 * Loads one employee's record and agent proxy, then its four tabs, and keeps the record in step
 * with saves made in the tabs and with changes announced by the device client. Saves arrive
 * through callbacks and replace the record directly, while announcements lead to a new read of the
 * stored record. Coroutines and callbacks can outlive the controller, so they check _alive or a
 * QPointer before touching it. At the end, the tab controller swaps in a new frame for each
 * selection.
 */
#include "features/ai/ui/employee/employee_tab/info/employee_info_controller.h"
#include "moc_employee_info_controller.cpp"

#include "features/ai/ui/employee/employee_tab/info/employee_detail_tabs.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "features/ai/service/ai_logger.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QTimer>

namespace zorv {

EmployeeInfoController::EmployeeInfoController(QString id, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(id)) {
    configController = new EmployeeConfigController(employeeId, this);
    skillController = new EmployeeSkillController(this, employeeId, nullptr, this);
    mcpController = new EmployeeMcpController(this, employeeId, this);
    permissionController = new EmployeePermissionController(employeeId, this);
}

// Coroutines hold their own copy of the shared flag, so one resumed after this point can still
// read it and stops without using the members.
EmployeeInfoController::~EmployeeInfoController() { *_alive = false; }

QString EmployeeInfoController::tabLabel(int index) {
    switch (index) {
    case 0: return QStringLiteral("配置");
    case 1: return QStringLiteral("Skills");
    case 2: return QStringLiteral("MCP");
    default: return QStringLiteral("权限");
    }
}

pilot::DeviceClient *EmployeeInfoController::deviceClient() const { return currentSpaceDeviceClient(); }

// Hands out copies of onToast, so it has to run after onToast is set; a later change reaches the
// tabs only when this runs again. The lambdas hold a QPointer because a tab may call them late.
void EmployeeInfoController::setupChildCallbacks() {
    QPointer<EmployeeInfoController> self(this);
    connectEmployeeDetailTabs({configController, skillController, mcpController, permissionController},
                              [self](const pilot::AiEmployeeEntity &e) {
                                  if (self)
                                      self->handleEmployeeInfoUpdate(e);
                              },
                              onToast);
    configController->onEmployeeGone = [self] {
        if (!self)
            return;
        self->employee.reset();
        self->updateView();
    };
}

// Dropping the old subscriptions first lets this be called again without handling an event twice.
// Without a client it ends with no subscriptions.
void EmployeeInfoController::listenToOtherWriters() {
    _employeeSub.cancel();
    _syncSub.cancel();
    pilot::DeviceClient *client = deviceClient();
    if (!client)
        return;
    QPointer<EmployeeInfoController> self(this);
    _employeeSub = client->onEmployeeEvent().subscribe([self](const pilot::EmployeeChangeEvent &event) {
        if (self && event.employeeId == self->employeeId)
            self->followOtherWriter();
    });
    _syncSub = client->onSyncEvent().subscribe([self](const pilot::DataSyncEvent &event) {
        if (self && event.employeeIds.contains(self->employeeId))
            self->followOtherWriter();
    });
}

// Three events in one pass of the event loop give one read: the first sets the flag and starts the
// timer, the other two return here.
void EmployeeInfoController::followOtherWriter() {
    if (_followPending)
        return;
    _followPending = true;
    // One read for a run of announcements.
    QPointer<EmployeeInfoController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the read starts, so a change announced while the read is waiting
        // schedules another read and is not lost.
        self->_followPending = false;
        fireAndForget(self->followStoredEmployee());
    });
}

QCoro::Task<> EmployeeInfoController::followStoredEmployee() {
    const auto alive = _alive;
    std::optional<pilot::AiEmployeeEntity> stored;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            co_return;
        const QString id = employeeId;
        stored = co_await client->employeeManager().getEmployee(id);
    } catch (...) {
        // A failed read keeps the record on show. Only a read that succeeds and finds nothing
        // clears the employee below.
        co_return;
    }
    if (!*alive)
        co_return;
    // Fields being edited keep their typing; the rest shows the stored record. Deleted: the
    // frame shows no employee, and the tab writes nothing more for it.
    employee = stored;
    configController->followStored(stored);
    updateView();
}

void EmployeeInfoController::handleEmployeeInfoUpdate(const pilot::AiEmployeeEntity &e) {
    employee = e;
    updateView();
}

void EmployeeInfoController::onInit(QWidget *, ui::MvcView *) {
    setupChildCallbacks();
    listenToOtherWriters();
    fireAndForget(refresh());
}

// Takes over the state of the controller this one replaces, tab by tab. A toast already set here
// wins over the old one.
void EmployeeInfoController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<EmployeeInfoController *>(previous);
    if (!old)
        return;
    employeeId = old->employeeId;
    employee = old->employee;
    selectedTabIndex = old->selectedTabIndex;
    agentProxy = old->agentProxy;
    sendMessageCallback = old->sendMessageCallback;
    if (!onToast)
        onToast = old->onToast;
    configController->onReplace(nullptr, old->configController);
    skillController->onReplace(nullptr, old->skillController);
    mcpController->onReplace(nullptr, old->mcpController);
    permissionController->onDidUpdateWidget(nullptr, old->permissionController);
    // Comes after the toast and the tabs are taken over, so that the tabs' callbacks lead to this
    // controller and carry the final toast. The old subscriptions are then cancelled, leaving one
    // controller to follow the events.
    setupChildCallbacks();
    old->_employeeSub.cancel();
    old->_syncSub.cancel();
    listenToOtherWriters();
}

QCoro::Task<> EmployeeInfoController::loadEmployeeData(QString id) {
    const auto alive = _alive;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        std::optional<pilot::AiEmployeeEntity> found = co_await client->employeeManager().getEmployee(id);
        if (!*alive)
            co_return;
        // Stored before the proxy is requested, so that the record is there for the catch block if
        // the proxy fails. When no record is found, the previous one stays and the error is
        // logged.
        if (found)
            employee = found;
        if (!found)
            throw std::runtime_error(("员工不存在: " + id).toStdString());
        std::optional<QString> device = found->currentDeviceId;
        std::shared_ptr<pilot::CachedAgentProxy> proxy = co_await client->getOrCreateAgentProxy(id, found, device, false);
        if (!*alive)
            co_return;
        agentProxy = std::move(proxy);
        ++_loads;
        updateView();
    } catch (...) {
        if (!*alive)
            co_return;
        // Failed loads count too, so completedLoads tells how many loads have ended, not how many
        // succeeded.
        ++_loads;
        LogUtil::print(QStringLiteral("加载员工数据失败: ") + AILogger::errorText(std::current_exception()));
        // An employee whose agent cannot start (no key yet, say) still shows, so that its
        // configuration can be mended; its tabs then work through this device.
        if (employee)
            updateView();
    }
}

QCoro::Task<> EmployeeInfoController::refresh() {
    const auto alive = _alive;
    auto loading = loadEmployeeData(employeeId);
    // The tabs load after the record and proxy have been tried. loadEmployeeData catches its own
    // errors, so a failed load still lets the tabs load.
    co_await std::move(loading);
    if (!*alive)
        co_return;
    QPointer<EmployeeConfigController> config = configController;
    QPointer<EmployeeSkillController> skills = skillController;
    QPointer<EmployeeMcpController> mcp = mcpController;
    QPointer<EmployeePermissionController> permissions = permissionController;
    // A QCoro task starts running when it is called, so all four loads are under way before the
    // first await. The awaits only wait for them to end, and their order does not decide which
    // load starts first.
    auto configLoad = config->refreshData();
    auto skillLoad = skills->loadSkills(employeeId);
    auto mcpLoad = mcp->loadMcpServers();
    auto permissionLoad = permissions->refreshData();
    co_await std::move(configLoad);
    co_await std::move(skillLoad);
    co_await std::move(mcpLoad);
    co_await std::move(permissionLoad);
}

void EmployeeInfoController::switchInfoTab(int index) {
    // Accepts 0 to 3, as tabCount is 4. Choosing the selected tab again causes no rebuild.
    if (index == selectedTabIndex || index < 0 || index >= tabCount)
        return;
    selectedTabIndex = index;
    updateView();
}

bool EmployeeInfoController::isOnline() const {
    try {
        pilot::DeviceClient *client = deviceClient();
        // An unknown online state counts as offline, as do a missing client and an exception.
        return client && client->isEmployeeOnline(employeeId).value_or(false);
    } catch (...) {
        return false;
    }
}

void EmployeeInfoController::sendMessage() {
    if (sendMessageCallback)
        fireAndForget(sendMessageCallback(employeeId));
}

EmployeeListController *EmployeeTabController::listController() const { return _list; }

EmployeeTabController::EmployeeTabController(EmployeeListController *list, QObject *parent)
    : ui::MvcContextController(parent), _list(list) {}

void EmployeeTabController::selectEmployee(const QString &employeeId) {
    auto *next = new EmployeeInfoController(employeeId, this);
    // The callbacks are copied at selection, so one set on the tab later reaches only frames made
    // after that.
    next->sendMessageCallback = sendMessageCallback;
    next->onToast = onToast;
    if (_selected)
        _selected->deleteLater();
    _selected = next;
    updateView();
}

} // namespace zorv
