#pragma once
// Applies the stored LAN settings without user action: at start-up the hub (when this
// installation runs it) and the current space's device client, and the new space's client
// after a switch.
#include "service/lan/lan_config_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "zorvpilot/agent/notification/agent_notification_hub.h"

#include <functional>
#include <vector>
#include <optional>

namespace zorv::pilot {
class AgentNotificationSubscription;
class DeviceClient;
class LanHostServiceImpl;
}

namespace zorv {

class LanAutoStarter {
public:
    static LanAutoStarter &instance();

    // Null stores and hub mean the process's own.
    explicit LanAutoStarter(LanConfigService config = LanConfigService(), pilot::LanHostServiceImpl *hub = nullptr);

    // Once per process: the hub, then the current space's client.
    QCoro::Task<> autoStartIfNeeded();
    QCoro::Task<> switchSpace(QString spaceId);

    bool started() const { return _started; }

private:
    QCoro::Task<> tryStartHost();
    QCoro::Task<> tryStartClient(std::optional<QString> spaceId = std::nullopt);
    pilot::LanHostServiceImpl &hub() const;
    // Logs arrived agent messages and plays the notification sound when an agent is done or waits.
    void listen(pilot::DeviceClient &client);

    LanConfigService _config;
    pilot::LanHostServiceImpl *_hub;
    bool _started = false;
    std::vector<pilot::AgentNotificationSubscription> _subscriptions; // kept for the life of the starter
};

} // namespace zorv
