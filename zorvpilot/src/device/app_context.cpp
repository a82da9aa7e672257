/*
 * Gathers the per-device managers and services into one context per device id and keeps it for
 * later lookup. create builds and registers a context, and get finds it or gives null, without
 * ever building one.
 */
#include "zorvpilot/device/app_context.h"

#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_message_handler.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/device/employee_online_tracker.h"
#include "zorvpilot/service/employee_config_service.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/session_manager.h"

#include <map>

namespace zorv::pilot {
namespace {

std::map<QString, std::unique_ptr<AppContext>> &contextRegistry() {
    static std::map<QString, std::unique_ptr<AppContext>> registry;
    return registry;
}

} // namespace

const AppContext *AppContext::get(const QString &deviceId) {
    // The map owns its contexts through pointers, so a context keeps its address when others are
    // added or removed.
    const auto &registry = contextRegistry();
    const auto it = registry.find(deviceId);
    return it == registry.end() ? nullptr : it->second.get();
}

const AppContext &AppContext::create(const QString &deviceId) {
    auto &registry = contextRegistry();
    // Contexts live as long as the process: a replaced one stays readable by whoever holds it.
    static std::vector<std::unique_ptr<AppContext>> replaced;
    if (auto it = registry.find(deviceId); it != registry.end()) {
        // Moved out before the entry is erased; erasing it first would destroy a context that
        // callers may still refer to.
        replaced.push_back(std::move(it->second));
        registry.erase(it);
    }
    auto context = std::make_unique<AppContext>();
    context->deviceId = deviceId;
    context->employeeManager = &EmployeeManager::getInstance(deviceId);
    context->sessionManager = &SessionManager::getInstance(deviceId);
    // These three are fetched for the effect of the call alone; the context keeps no pointer to
    // them.
    MessageStoreService::getInstance(deviceId);
    EmployeeConfigService::getInstance(deviceId);
    GlobalSkillManager::getInstance(deviceId);
    context->stateHolder = &DeviceStateHolder::getInstance(deviceId);
    context->connectionManager = &DeviceConnectionManager::getInstance(deviceId);
    context->deviceRegistry = &DeviceRegistry::getInstance(deviceId);
    // Unlike the members that hold the address of a shared instance, this one owns a manager
    // object of its own.
    context->configManager = std::make_shared<DeviceConfigManager>(DeviceConfigManager::getInstance(deviceId));
    context->onlineTracker = &EmployeeOnlineTracker::getInstance(deviceId);
    context->notificationManager = &DeviceNotificationManager::getInstance(deviceId);
    context->messageHandler = &DeviceMessageHandler::getInstance(deviceId);
    // The reference is taken before the move, which empties the local pointer but leaves the
    // object where it is.
    const AppContext &made = *context;
    // Registered last, so get never returns a half-filled context; during a replacement it gives
    // null until this point.
    registry[deviceId] = std::move(context);
    return made;
}

} // namespace zorv::pilot
