/*
 * Keeps the employee list of the current space for the desktop and mobile pages, and creates,
 * deletes and synchronises employees through the device client. start() begins a refresh and
 * subscribes to events; change events lead to a delayed refresh, and a device coming online leads
 * to a delayed pull. A refresh replaces the list as a whole and updates the view. Each life of a
 * controller has its own shared alive flag, lowered on dispose: coroutines and timers copy the
 * pointer first and test it before touching members. The derived classes differ in how they
 * create, synchronise and take over state.
 */
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "moc_employee_list_controller.cpp"
#include "features/ai/ui/employee_list/employee_list_load.h"
#include "features/ai/service/entity/ai_types.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_util.h"
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QUuid>

namespace zorv {

std::function<QCoro::Task<>(pilot::DeviceClient &)> EmployeeListSync::syncEmployeesFromDevices;
std::function<QCoro::Task<>(pilot::DeviceClient &, QString)> EmployeeListSync::deleteEmployee;

// Puts both hooks back to the plain client calls, replacing whatever was assigned to them.
void EmployeeListSync::reset() {
    syncEmployeesFromDevices = [](pilot::DeviceClient &client) { return client.syncEmployeesFromDevices(); };
    // Deleted here, then announced to the other devices as a deleted record.
    deleteEmployee = [](pilot::DeviceClient &client, QString employeeId) { return client.deleteEmployee(employeeId); };
}

BaseEmployeeListController::BaseEmployeeListController(std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : ui::MvcController(parent), _clock(clock ? std::move(clock) : pilot::AgentClock::system()),
      _employeeLoad(std::make_shared<EmployeeListLoad>()) {
    // The first controller fills the hooks; a pull hook assigned earlier is left alone.
    if (!EmployeeListSync::syncEmployeesFromDevices)
        EmployeeListSync::reset();
}

// Covers a controller destroyed without onDispose; waiting coroutines share the flag and can still
// read it afterwards.
BaseEmployeeListController::~BaseEmployeeListController() { *_alive = false; }

// Null when there is no current space or its client is not set up. Looked up on each use, so a
// change of space or a late set-up is noticed.
pilot::DeviceClient *BaseEmployeeListController::deviceClient() const {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

void BaseEmployeeListController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
}

void BaseEmployeeListController::onInitState(QWidget *context, ui::MvcView *view) {
    // The base class is set up first, because start() may update the view before it returns.
    ui::MvcController::onInitState(context, view);
    start();
}

void BaseEmployeeListController::start() {
    // A view mounted again after a dispose starts a new life.
    if (!*_alive) {
        // A new flag is made instead of raising the old one, so leftovers of the last life still
        // see false and stay stopped. They also return before lowering the counter: with two
        // refreshes cut off it would stay at 2, and the refresh below would never begin.
        _alive = std::make_shared<bool>(true);
        _refreshesRunning = 0; // those of the last life end without a word
    }
    // Started again by a second view of the same list: the refresh under way serves both.
    if (_refreshesRunning == 0)
        fireAndForget(runRefresh(true));
    pilot::DeviceClient *client = deviceClient();
    // start() can run more than once in a life, so the old subscriptions go first; otherwise one
    // event would be handled twice.
    _employeeSub.cancel();
    _onlineSub.cancel();
    _syncSub.cancel();
    _readySub.cancel();
    // A list made before the space's device client finished starting (the page restored at
    // start-up) starts again once the client is ready.
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    // In this case the refresh above has already failed and left an empty list. The ready event
    // calls start() again, which then finds the client, loads and takes the client subscriptions.
    if (!client && !spaceId.isEmpty()) {
        const auto alive = _alive;
        _readySub = pilot::DeviceClient::getInstance(spaceId).onInitialized().subscribe([this, alive](bool) {
            if (*alive && deviceClient())
                start();
        });
    }
    if (client) {
        // A pull that changed employees names them.
        _syncSub = client->onSyncEvent().subscribe([this](const pilot::DataSyncEvent &event) {
            if (!event.employeeIds.isEmpty())
                scheduleRefresh();
        });
        _employeeSub = client->onEmployeeEvent().subscribe([this](const pilot::EmployeeChangeEvent &) { scheduleRefresh(); });
        // Online state is not stored in the list but asked from the client by isEmployeeOnline, so
        // a redraw is enough and nothing is loaded.
        _onlineSub = client->onEmployeeOnlineEvent().subscribe([this](const pilot::EmployeeOnlineEvent &) { updateView(); });
    }
    _deviceSub.cancel();
    _deviceSub = DeviceManagerService::instance().onDeviceEvent().subscribe([this](const pilot::DeviceEvent &event) {
        if (event.type != pilot::DeviceEventType::online)
            return;
        // Devices coming online together give one pull, a second after the last.
        const auto alive = _alive;
        // Assigning the timer drops the one before, which is what joins several events into one
        // pull. The client is looked up only when it fires, so this subscription is useful without
        // one.
        _deviceTimer = _clock->startTimer(std::chrono::milliseconds(kDeviceOnlineDelayMs), false, [this, alive] {
            if (*alive)
                fireAndForget(syncEmployees());
        });
    });
}

void BaseEmployeeListController::onDispose() {
    *_alive = false;
    // The flag is already down here, so a callback or coroutine that still gets its turn does
    // nothing to the list.
    _readySub.cancel();
    _employeeSub.cancel();
    _deviceSub.cancel();
    _onlineSub.cancel();
    _syncSub.cancel();
    _refreshTimer.reset();
    _deviceTimer.reset();
    ui::MvcController::onDispose();
}

void BaseEmployeeListController::scheduleRefresh() {
    const auto alive = _alive;
    // A further event replaces the timer and the wait begins again, so a burst of changes ends in
    // one refresh.
    _refreshTimer = _clock->startTimer(std::chrono::milliseconds(kRefreshDebounceMs), false, [this, alive] {
        if (*alive)
            fireAndForget(refresh());
    });
}

void BaseEmployeeListController::setEmployeeListLoad(std::shared_ptr<EmployeeListLoad> load) {
    // Null is ignored, which keeps _employeeLoad set at all times; runRefresh uses it without a
    // check.
    if (load)
        _employeeLoad = std::move(load);
}

QCoro::Task<> BaseEmployeeListController::refresh() { return runRefresh(false); }

// start() passes true to join a load and refresh() passes false; the loader receives the opposite
// value. Errors are handled inside, so callers can rely on it to return normally.
QCoro::Task<> BaseEmployeeListController::runRefresh(bool join) {
    const auto alive = _alive;
    QList<pilot::AiEmployeeEntity> loaded;
    // Counted before the first wait, so a second start() straight after the first already sees a
    // refresh running.
    ++_refreshesRunning;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        // Held here: the list may be closed while the store answers.
        const std::shared_ptr<EmployeeListLoad> load = _employeeLoad;
        loaded = co_await load->load(*client, !join);
        LogUtil::print(QStringLiteral("加载员工列表: ") + QString::number(loaded.size()) + QStringLiteral(" 个员工, spaceId: ") +
                       SpaceUtil::getCurrentSpaceId());
    } catch (...) {
        AILogger::error(QStringLiteral("加载员工列表失败"), std::current_exception());
        // A failure shows an empty list instead of the previous employees, and is still counted as
        // a completed refresh.
        loaded.clear();
    }
    // After a dispose even the counter is left alone, since start() has set or will set it to 0
    // for the next life.
    if (!*alive)
        co_return;
    --_refreshesRunning;
    _employees = std::move(loaded);
    ++_completedRefreshes;
    updateView();
}

// Returns a copy in list order. Case is ignored, so "AN" finds "Diana"; spaces in the keyword are
// not trimmed, and a missing description does not match.
QList<pilot::AiEmployeeEntity> BaseEmployeeListController::filteredEmployees() const {
    if (_searchKeyword.isEmpty())
        return _employees;
    const QString keyword = _searchKeyword.toLower();
    QList<pilot::AiEmployeeEntity> out;
    for (const auto &e : _employees)
        if (e.name.toLower().contains(keyword) || (e.description && e.description->toLower().contains(keyword)))
            out.append(e);
    return out;
}

void BaseEmployeeListController::setSearchKeyword(const QString &text) {
    _searchKeyword = text;
    updateView();
}

bool BaseEmployeeListController::isEmployeeOnline(const QString &employeeId) const {
    pilot::DeviceClient *client = deviceClient();
    // No client and an unknown state both count as offline.
    return client && client->isEmployeeOnline(employeeId).value_or(false);
}

QCoro::Task<> BaseEmployeeListController::syncEmployees() {
    // Counted before the connection check, so this is the number of attempts, not of pulls made.
    // The list is not refreshed here: the change and sync events of the pull do that. No member is
    // used after the wait, so no alive check is needed.
    ++_employeePulls;
    pilot::DeviceClient *client = deviceClient();
    if (!client || client->connectionState() != pilot::DeviceConnectionState::connected)
        co_return;
    try {
        co_await EmployeeListSync::syncEmployeesFromDevices(*client);
        AILogger::info(QStringLiteral("【员工同步】后台同步完成"));
    } catch (...) {
        AILogger::error(QStringLiteral("【员工同步】后台同步失败"), std::current_exception());
    }
}

QCoro::Task<> BaseEmployeeListController::createEmployee(std::optional<QString> deviceId, QString description,
                                                         std::optional<AIConfigInfo> config, QString name) {
    const auto alive = _alive;
    try {
        LogUtil::print(QStringLiteral("开始创建员工: ") + name);
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const pilot::AiEmployeeEntity e = newEmployeeRecord(deviceId, description, config, name);
        const pilot::AiEmployeeEntity created = co_await client->employeeManager().createEmployee(e);
        LogUtil::print(QStringLiteral("员工创建成功，UUID: ") + created.uuid);
        // From here on the employee is stored. The broadcast and the hand-over each catch their
        // own errors, so neither can turn the creation into a reported failure. Both hooks may be
        // unset, and then their step is left out.
        if (EmployeeDeviceSync::broadcastEmployeeToAllDevices) {
            try {
                co_await EmployeeDeviceSync::broadcastEmployeeToAllDevices(created.uuid);
            } catch (...) {
                AILogger::error(QStringLiteral("广播员工数据失败"), std::current_exception());
            }
        }
        if (deviceId && !deviceId->isEmpty() && EmployeeDeviceSync::syncEmployeeToDevice) {
            try {
                co_await EmployeeDeviceSync::syncEmployeeToDevice(created.uuid, *deviceId);
            } catch (...) {
                AILogger::error(QStringLiteral("同步员工到设备失败"), std::current_exception());
                if (*alive)
                    toast(QStringLiteral("员工已创建，但同步到目标设备失败"));
            }
        }
        // Tested only now, so the other devices still get the employee when the list was closed in
        // the meantime.
        if (!*alive)
            co_return;
        // A leftover keyword could hide the new employee from the filtered list.
        _searchKeyword.clear();
        co_await refresh();
        if (*alive)
            toast(QStringLiteral("员工创建成功"));
    } catch (...) {
        const QString text = QStringLiteral("创建员工失败: ") + AILogger::errorText(std::current_exception());
        LogUtil::print(text);
        if (*alive)
            toast(text);
    }
}

QCoro::Task<> BaseEmployeeListController::deleteEmployee(QString employeeId) {
    const auto alive = _alive;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        co_await EmployeeListSync::deleteEmployee(*client, employeeId);
    } catch (...) {
        AILogger::error(QStringLiteral("删除员工失败"), std::current_exception());
        // On failure the row stays and no toast is shown; only the log tells.
        co_return;
    }
    if (!*alive)
        co_return;
    // The row goes at once so that the user need not wait for the store; the refresh then brings
    // the list in line with it.
    _employees.removeIf([&](const pilot::AiEmployeeEntity &e) { return e.uuid == employeeId; });
    updateView();
    fireAndForget(refresh());
}

QCoro::Task<> BaseEmployeeListController::loadCreateEmployeeResources() {
    const auto alive = _alive;
    QList<pilot::LanDeviceInfo> devices;
    QList<AIConfigInfo> configs;
    // Devices and configs are loaded in separate try blocks, so a failure of one leaves the other
    // usable. A failed part becomes empty, and both are published together at the end.
    try {
        if (pilot::DeviceClient *client = deviceClient())
            devices = co_await client->getOnlineDevices();
    } catch (...) {
        devices.clear();
    }
    try {
        configs = co_await AIConfigServiceImpl::instance(SpaceUtil::getCurrentSpaceId()).getAllConfigs();
    } catch (...) {
        configs.clear();
    }
    if (!*alive)
        co_return;
    _onlineDevices = std::move(devices);
    _aiConfigs = std::move(configs);
    updateView();
}

pilot::AiEmployeeEntity BaseEmployeeListController::newEmployeeRecord(const std::optional<QString> &deviceId,
                                                                  const std::optional<QString> &description,
                                                                  const std::optional<AIConfigInfo> &config, const QString &name) {
    pilot::AiEmployeeEntity e;
    // The id is made here, yet the callers go on with the uuid of the record the manager returns.
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.name = name;
    e.role = QStringLiteral("assistant");
    e.status = QStringLiteral("active");
    if (description && !description->isEmpty())
        e.description = description;
    // The settings are copied by value and no link to the config is kept in the record, so a later
    // edit of the config does not change it by itself.
    if (config) {
        e.provider = aiProviderTypeName(config->providerType);
        e.model = config->model;
        e.apiKey = config->apiKey;
        e.apiBaseUrl = config->baseUrl;
    }
    e.enableTools = 1;
    e.enableMcp = 0;
    if (deviceId && !deviceId->isEmpty()) {
        e.deviceId = deviceId;
        e.currentDeviceId = deviceId;
    }
    e.autoApprove = 0;
    e.sortOrder = 0;
    e.isPinned = 0;
    e.deleted = 0;
    // One reading of the clock serves both fields, so a new record has equal times.
    e.createTime = e.updateTime = Moment::now();
    return e;
}

// Copies data only: subscriptions, timers and counters stay with the old controller, and the view
// is not updated here.
void BaseEmployeeListController::takeListState(const BaseEmployeeListController &old, bool withResources) {
    _employees = old._employees;
    _searchKeyword = old._searchKeyword;
    if (withResources) {
        _onlineDevices = old._onlineDevices;
        _aiConfigs = old._aiConfigs;
    }
}

QCoro::Task<> EmployeeListController::createEmployee(std::optional<QString> deviceId, std::optional<QString> description,
                                                     std::optional<AIConfigInfo> config, QString name) {
    const auto alive = this->alive();
    try {
        LogUtil::print(QStringLiteral("开始创建员工: ") + name);
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const pilot::AiEmployeeEntity e = newEmployeeRecord(deviceId, description, config, name);
        const pilot::AiEmployeeEntity created = co_await client->employeeManager().createEmployee(e);
        LogUtil::print(QStringLiteral("员工创建成功，UUID: ") + created.uuid);
        if (deviceId && !deviceId->isEmpty()) {
            // A device that does not take the employee (refused, gone, not connected) is a
            // failed hand-over too, except this device itself, which already holds it.
            std::exception_ptr failure;
            // Both ways to fail, an exception and an answer of false, end up in failure so that
            // they share one log entry and toast. An answer of false for this device's own id is
            // no failure.
            bool delivered = false;
            try {
                delivered = co_await client->syncEmployeeToDevice(created.uuid, *deviceId);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure && !delivered && *deviceId != client->deviceId())
                failure = std::make_exception_ptr(std::runtime_error("目标设备未接收员工"));
            if (failure) {
                AILogger::error(QStringLiteral("同步员工到设备失败"), failure);
                if (*alive)
                    toast(QStringLiteral("员工已创建，但同步到目标设备失败"));
            }
        }
        if (!*alive)
            co_return;
        // Empties the applied keyword and updates the view; the text in the input field is
        // separate and is cleared through the hook.
        setSearchKeyword(QString());
        if (clearSearchField)
            clearSearchField();
        co_await refresh();
        if (*alive)
            toast(QStringLiteral("员工创建成功"));
    } catch (...) {
        const QString text = QStringLiteral("创建员工失败: ") + AILogger::errorText(std::current_exception());
        LogUtil::print(text);
        if (*alive)
            toast(text);
    }
}

void EmployeeListController::onReplace(QWidget *, ui::MvcController *previous) {
    // The list and keyword are taken from any employee list controller, but the hooks only from
    // one of this class, and only where none is set yet.
    if (auto *old = dynamic_cast<BaseEmployeeListController *>(previous))
        takeListState(*old, false);
    if (auto *old = dynamic_cast<EmployeeListController *>(previous)) {
        if (!clearSearchField)
            clearSearchField = old->clearSearchField;
        if (!onToast)
            onToast = old->onToast;
    }
}

QCoro::Task<> MobileEmployeeListController::syncAndRefresh() {
    const auto alive = this->alive();
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        co_await client->syncEmployeesFromDevices();
    } catch (...) {
        // A failed sync is only logged, and the refresh below still shows what is stored on this
        // device.
        AILogger::error(QStringLiteral("同步员工数据失败"), std::current_exception());
    }
    if (!*alive)
        co_return;
    co_await refresh();
}

void MobileEmployeeListController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<BaseEmployeeListController *>(previous))
        takeListState(*old, true);
}

} // namespace zorv
