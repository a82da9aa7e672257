/*
 * Holds one employee's record for the configuration tab, loads it and writes changes to it back. A
 * load takes the record from the local store first and, with a connected client, then lets the
 * copy synced from the device replace it. A field or model save fetches the stored record anew,
 * changes its own fields on it, writes and broadcasts it, and only then replaces the copy shown
 * and tells the listener. Coroutines that use members after a wait hold a copy of the shared
 * _alive flag, which tells them whether the controller still exists.
 */
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "moc_employee_config_controller.cpp"

#include "features/ai/service/entity/ai_types.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "core/space/space_util.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

EmployeeConfigController::EmployeeConfigController(QString id, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(id)) {}

// Waiting coroutines share this flag through their own shared_ptr, so they can still read it once
// the controller and its member are gone.
EmployeeConfigController::~EmployeeConfigController() { *_alive = false; }

// Null when no space is current or its client is not initialized yet. The space is looked up at
// each call, so a switch of space is followed. Callers differ on null: loads and broadcasts skip
// their work, while saves throw so that the user gets a message.
pilot::DeviceClient *EmployeeConfigController::deviceClient() const {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

// The callback wins over the shell toast; with neither a callback nor a context the text is
// dropped.
void EmployeeConfigController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
    else if (context)
        showShellToast(context, text);
}

// The options are read once, at the first call, so a subclass has to set _simplifiedSelector
// before that; a later change does not reach a selector already made.
ModelSelectorController *EmployeeConfigController::modelSelectorController() {
    if (!_selector) {
        ModelSelectorOptions options;
        options.simplified = _simplifiedSelector;
        options.employeeId = employeeId;
        options.autoCreateSession = false;
        _selector = new ModelSelectorController(options, this);
    }
    return _selector;
}

// Creates the selector as a side effect, so hasModelSelector() is true from here on. The first
// load runs in the background and the view is drawn again when it ends.
void EmployeeConfigController::onInit(QWidget *, ui::MvcView *) {
    // The selector calls back later, so the callback checks a guarded pointer rather than trusting
    // a raw this.
    QPointer<EmployeeConfigController> self(this);
    modelSelectorController()->onConfigChanged = [self](const AIProviderConfig &picked) {
        if (self)
            fireAndForget(self->onModelPicked(picked));
    };
    fireAndForget(loadEmployeeAndConfigs());
}

// Takes over the record and device list of the controller being replaced, so the tab need not
// start empty. A previous controller of another type is ignored.
void EmployeeConfigController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<EmployeeConfigController *>(previous);
    if (!old)
        return;
    employeeId = old->employeeId;
    employee = old->employee;
    lanDevices = old->lanDevices;
    isLoadingDevices = old->isLoadingDevices;
    // A toast callback already set on the new controller is kept; the old one only fills a gap.
    if (!onToast)
        onToast = old->onToast;
    if (old->_selector)
        modelSelectorController()->onConfigChanged = old->_selector->onConfigChanged;
}

QCoro::Task<> EmployeeConfigController::refreshData() {
    auto loading = loadEmployeeAndConfigs();
    co_await std::move(loading);
}

QCoro::Task<> EmployeeConfigController::loadEmployeeAndConfigs() {
    // Copied into the coroutine frame before the first wait: reading the member afterwards would
    // already touch a destroyed controller.
    const auto alive = _alive;
    auto loading = loadEmployeeInfo();
    co_await std::move(loading);
    if (!*alive)
        co_return;
    // Counts finished attempts, not successes: loadEmployeeInfo swallows its errors and returns
    // normally without a client, so those loads are counted too.
    ++_loads;
    updateView();
}

// Works in two steps, and the second one wins. If the device sync throws, the record found locally
// has already been taken and stays. An empty answer from either step leaves the current employee
// alone, so a load never clears it.
QCoro::Task<> EmployeeConfigController::loadEmployeeInfo() {
    const auto alive = _alive;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            co_return;
        const QString id = employeeId;
        std::optional<pilot::AiEmployeeEntity> found = co_await client->employeeManager().getEmployee(id);
        if (!*alive)
            co_return;
        if (found)
            employee = found;
        // Without a connection the local record is final for this load.
        if (client->connectionState() == pilot::DeviceConnectionState::connected) {
            std::optional<pilot::AiEmployeeEntity> remote = co_await client->syncEmployeeFromDevice(id);
            if (!*alive)
                co_return;
            if (remote)
                employee = remote;
        }
    } catch (...) {
        // The tab keeps what it had.
    }
}

// Unlike a load, an empty value is taken here: it clears the employee and the page falls back to
// its placeholder. The listener for saved records is not called, since nothing was saved by this
// tab.
void EmployeeConfigController::followStored(std::optional<pilot::AiEmployeeEntity> stored) {
    employee = std::move(stored);
    updateView();
}

// The record is cleared before the callback runs, so a listener that looks at this controller
// already finds no employee.
void EmployeeConfigController::employeeGone() {
    employee.reset();
    toast(QStringLiteral("员工已被删除，修改没有写入"));
    if (onEmployeeGone)
        onEmployeeGone();
    updateView();
}

// Called once the write has gone through, so employee and the listener get a record that is in the
// store. It does not redraw; the saves do that as their last step.
void EmployeeConfigController::takeSaved(const pilot::AiEmployeeEntity &saved) {
    employee = saved;
    if (onEmployeeInfoUpdated)
        onEmployeeInfoUpdated(saved);
}

// Errors end here in the log. A save that awaits this therefore still counts as done when the
// other devices could not be told.
QCoro::Task<> EmployeeConfigController::broadcastEmployee() {
    try {
        pilot::DeviceClient *client = deviceClient();
        if (client) {
            const QString id = employeeId;
            co_await client->broadcastEmployeeToAllDevices(id);
        }
    } catch (...) {
        AILogger::error(QStringLiteral("广播员工变更失败"), std::current_exception());
    }
}

// Two kinds of failure leave by different ways: a missing client throws, which the save's catch
// turns into a toast, while a deleted employee or a closed tab gives nullopt, on which the save
// stops without a message of its own.
QCoro::Task<std::optional<EmployeeConfigController::StoredEmployee>> EmployeeConfigController::storedEmployee() {
    const auto alive = _alive;
    pilot::DeviceClient *client = deviceClient();
    if (!client)
        throw std::runtime_error("设备连接尚未就绪，请稍后再试");
    const QString id = employeeId;
    std::optional<pilot::AiEmployeeEntity> current = co_await client->employeeManager().getEmployee(id);
    if (!*alive)
        co_return std::nullopt;
    if (!current) {
        employeeGone();
        co_return std::nullopt;
    }
    co_return StoredEmployee{client, std::move(*current)};
}

// An unknown field name writes nothing and only redraws. The client found by storedEmployee is
// used for the write as well, so reading and writing go to the same space even if the current one
// changes in between.
QCoro::Task<> EmployeeConfigController::saveField(QString field, QString value) {
    if (!employee)
        co_return;
    const auto alive = _alive;
    try {
        // The field goes over the record as stored: what another writer changed since this tab
        // read it stays, and an employee deleted meanwhile stays deleted.
        const std::optional<StoredEmployee> stored = co_await storedEmployee();
        if (!*alive || !stored)
            co_return;
        pilot::DeviceClient *client = stored->client;
        pilot::AiEmployeeEntity next = stored->employee;
        if (field == u"name") {
            // An empty name is refused; the redraw lets the view go back to the name still held in
            // employee.
            if (value.isEmpty()) {
                toast(QStringLiteral("名称不能为空"));
                updateView();
                co_return;
            }
            next.name = value;
        } else if (field == u"description") {
            // Clearing the text stores no value rather than an empty string, so "no description"
            // has one form in the record. The system prompt follows the same rule.
            next.description = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        } else if (field == u"systemPrompt") {
            next.systemPrompt = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        } else {
            updateView();
            co_return;
        }
        // Stamped before the write, so the stored record and the copy kept by takeSaved carry the
        // same time.
        next.updateTime = Moment::now();
        co_await client->employeeManager().updateEmployee(next);
        co_await broadcastEmployee();
        if (!*alive)
            co_return;
        takeSaved(next);
        toast(QStringLiteral("已保存"));
    } catch (...) {
        if (!*alive)
            co_return;
        toast(QStringLiteral("保存失败: ") + AILogger::errorText(std::current_exception()));
    }
    if (*alive)
        updateView();
}

// Looks the pick up among the space's configurations, because the saved record needs the key and
// base URL of the stored entry. The first entry with equal model and provider type is taken; an
// entry without a model matches an empty picked model. With no match, or when the list cannot be
// read, nothing is saved.
QCoro::Task<> EmployeeConfigController::onModelPicked(AIProviderConfig picked) {
    const auto alive = _alive;
    QList<AIConfigInfo> all;
    try {
        all = co_await AIConfigServiceImpl::instance(SpaceUtil::getCurrentSpaceId()).getAllConfigs();
    } catch (...) {
        co_return;
    }
    if (!*alive)
        co_return;
    for (const AIConfigInfo &c : all)
        if (c.model.value_or(QString()) == picked.model && c.providerType == picked.providerType) {
            updateModelConfig(c);
            co_return;
        }
}

void EmployeeConfigController::updateModelConfig(AIConfigInfo config) {
    updateView();
    fireAndForget(saveModelConfig(std::move(config)));
}

// The stored record is written first and the agent already in use is told second. Failures in
// telling the agent or in announcing the model configurations are caught on their own and logged,
// so they do not turn the finished write into a failed save.
QCoro::Task<> EmployeeConfigController::saveModelConfig(AIConfigInfo config) {
    if (!employee)
        co_return;
    const auto alive = _alive;
    try {
        const std::optional<StoredEmployee> stored = co_await storedEmployee();
        if (!*alive || !stored)
            co_return;
        pilot::DeviceClient *client = stored->client;
        pilot::AiEmployeeEntity next = stored->employee;
        next.provider = aiProviderTypeName(config.providerType);
        next.model = config.model;
        next.apiKey = config.apiKey;
        next.apiBaseUrl = config.baseUrl;
        next.updateTime = Moment::now();
        co_await client->employeeManager().updateEmployee(next);
        if (!*alive)
            co_return;
        // Without a selector or a proxy there is no agent to update, and the save goes on with the
        // broadcast.
        const std::shared_ptr<pilot::CachedAgentProxy> proxy = _selector ? _selector->agentProxy : nullptr;
        if (proxy) {
            try {
                Json map = Json::object();
                // The provider was set just above, so it can be dereferenced unchecked. The other
                // three are optional and are passed as JSON null when absent.
                map["provider"] = next.provider->toStdString();
                map["model"] = next.model ? Json(next.model->toStdString()) : Json(nullptr);
                map["apiKey"] = next.apiKey ? Json(next.apiKey->toStdString()) : Json(nullptr);
                map["baseUrl"] = next.apiBaseUrl ? Json(next.apiBaseUrl->toStdString()) : Json(nullptr);
                pilot::ProviderConfig provider = pilot::ProviderConfig::fromMap(map);
                co_await proxy->setProvider(std::move(provider));
            } catch (...) {
                Json extra = Json::object();
                extra["error"] = AILogger::errorText(std::current_exception()).toStdString();
                AILogger::warning(QStringLiteral("同步模型配置到 Agent 失败"), extra);
            }
        }
        co_await broadcastEmployee();
        try {
            if (pilot::DeviceClient *c = deviceClient())
                co_await c->broadcastModelConfigs();
        } catch (...) {
            Json extra = Json::object();
            extra["error"] = AILogger::errorText(std::current_exception()).toStdString();
            AILogger::warning(QStringLiteral("广播模型配置变更通知失败"), extra);
        }
        if (!*alive)
            co_return;
        takeSaved(next);
        toast(QStringLiteral("模型配置已保存"));
    } catch (...) {
        if (!*alive)
            co_return;
        toast(QStringLiteral("模型配置保存失败: ") + AILogger::errorText(std::current_exception()));
    }
    if (*alive)
        updateView();
}

// A failed or impossible query counts as an empty list, so an earlier list does not outlive it and
// the loading mark is taken back in either case.
QCoro::Task<> EmployeeConfigController::loadLanDevices() {
    const auto alive = _alive;
    isLoadingDevices = true;
    updateView();
    QList<pilot::LanDeviceInfo> devices;
    try {
        if (pilot::DeviceClient *client = deviceClient())
            devices = co_await client->getOnlineDevices();
    } catch (...) {
        devices.clear();
    }
    if (!*alive)
        co_return;
    lanDevices = std::move(devices);
    isLoadingDevices = false;
    updateView();
}

// Joins what is known of the device: type "desktop" and os "macOS" without an ip give "desktop ·
// macOS". A listed device with none of the three gives its name, which may be empty.
QString EmployeeConfigController::getDeviceSubtitle(const QString &deviceId) const {
    for (const pilot::LanDeviceInfo &d : lanDevices) {
        if (d.id != deviceId)
            continue;
        QStringList parts;
        for (const std::optional<QString> &p : {d.type, d.os, d.ip})
            if (p && !p->isEmpty())
                parts << *p;
        if (!parts.isEmpty())
            return parts.join(QStringLiteral(" · "));
        return d.name.value_or(QString());
    }
    // The device is not in the list, as before the first device load. An id of up to 8 characters
    // is shown whole; "abcdef123456" becomes "abcdef12...".
    return deviceId.size() <= 8 ? deviceId : deviceId.left(8) + QStringLiteral("...");
}

// Writes the new binding, drops the agent proxy made for the old one, then hands the record to the
// target. A failed hand-over is only logged: the binding is already stored and is still reported
// as done. An empty id skips the hand-over.
QCoro::Task<> EmployeeConfigController::bindDevice(QString deviceId) {
    if (!employee)
        co_return;
    const auto alive = _alive;
    try {
        pilot::AiEmployeeEntity next = *employee;
        next.currentDeviceId = deviceId;
        next.deviceId = deviceId;
        next.updateTime = Moment::now();
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const QString id = employeeId;
        co_await client->employeeManager().updateEmployee(next);
        co_await client->destroyAgentProxy(id);
        if (!deviceId.isEmpty()) {
            // An exception and a plain refusal are brought into one variable, so both reach the
            // log by the same path.
            std::exception_ptr failure;
            bool delivered = false;
            try {
                delivered = co_await client->syncEmployeeToDevice(id, deviceId);
            } catch (...) {
                failure = std::current_exception();
            }
            // This device holds the record already; another one that did not take it failed.
            if (!failure && !delivered && deviceId != client->deviceId())
                failure = std::make_exception_ptr(std::runtime_error("目标设备未接收员工"));
            if (failure)
                AILogger::error(QStringLiteral("同步员工到设备失败"), failure);
        }
        co_await broadcastEmployee();
        if (!*alive)
            co_return;
        takeSaved(next);
        toast(QStringLiteral("设备绑定成功"));
    } catch (...) {
        if (!*alive)
            co_return;
        toast(QStringLiteral("设备绑定失败: ") + AILogger::errorText(std::current_exception()));
    }
    if (*alive)
        updateView();
}

// Offline also stands for no client, an unknown state and an error, so the view can call this
// while drawing without handling exceptions.
bool EmployeeConfigController::isEmployeeOnline() const {
    try {
        pilot::DeviceClient *client = deviceClient();
        return client && client->isEmployeeOnline(employeeId).value_or(false);
    } catch (...) {
        return false;
    }
}

// Reads options.temperature when options is an object, and the top-level temperature otherwise. An
// options object without a temperature gives the default, even if there is one at the top level.
// Text that cannot be parsed gives the default as well.
QString EmployeeConfigController::temperatureLabel(const pilot::AiEmployeeEntity &employee) {
    const QString fallback = QStringLiteral("默认");
    if (!employee.modelConfig || employee.modelConfig->isEmpty())
        return fallback;
    try {
        const Json parsed = parseOutsideJson(*employee.modelConfig);
        if (!parsed.is_object())
            return fallback;
        // Points into parsed, so it is only good while parsed is in scope.
        const Json *value = nullptr;
        const auto options = parsed.find("options");
        if (options != parsed.end() && options->is_object()) {
            const auto t = options->find("temperature");
            if (t != options->end())
                value = &*t;
        } else {
            const auto t = parsed.find("temperature");
            if (t != parsed.end())
                value = &*t;
        }
        if (!value || value->is_null())
            return fallback;
        // Whole numbers are handled apart because the double form keeps six significant digits:
        // 1234567 would read 1.23457e+06. A 0.7 takes the next branch and reads "0.7".
        if (value->is_number_integer())
            return QString::number(value->get<std::int64_t>());
        if (value->is_number())
            return QString::number(value->get<double>());
        if (value->is_string())
            return value->get<QString>();
        return QString::fromStdString(value->dump());
    } catch (...) {
        return fallback;
    }
}

// The selector's current choice comes first, so the label can be ahead of the stored record; the
// employee's own model is used when the selector has none.
QString EmployeeConfigController::defaultModelLabel() const {
    if (_selector)
        if (const std::optional<AIConfigInfo> shown = _selector->selectedConfig())
            return shown->name;
    if (employee && employee->model && !employee->model->isEmpty())
        return *employee->model;
    return QStringLiteral("未配置");
}

} // namespace zorv
