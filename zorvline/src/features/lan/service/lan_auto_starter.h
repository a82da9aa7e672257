#pragma once
// Applies the stored LAN settings without user action: at start-up the hub (when this
// installation runs it) and the current space's device client, and the new space's client
// after a switch.
#include "features/lan/service/lan_config_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "zorvpilot/agent/notification/agent_notification_hub.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace zorv::pilot {
class AgentNotificationSubscription;
class DeviceClient;
class LanHostServiceImpl;
}

namespace zorv {

class LanAutoStarter {
public:
    // A client whose hub could not be reached tries again after this long, until it joins.
    static constexpr std::chrono::milliseconds kClientRetryDelay{5000};

    static LanAutoStarter &instance();

    // Null stores and hub mean the process's own.
    explicit LanAutoStarter(LanConfigService config = LanConfigService(), pilot::LanHostServiceImpl *hub = nullptr,
                            std::chrono::milliseconds clientRetryDelay = kClientRetryDelay);
    ~LanAutoStarter();

    // Once per process: the hub, then the current space's client.
    QCoro::Task<> autoStartIfNeeded();
    QCoro::Task<> switchSpace(QString spaceId);

    bool started() const { return _started; }
    // Whether the program is on its way out: then no start begins, and one under way ends at
    // its next wait (a hub or a connection that came up meanwhile is closed again).
    std::function<bool()> stopping;
    // Whether the space's client waits to try its hub again.
    bool retryPending(const QString &spaceId) const;

private:
    QCoro::Task<> tryStartHost();
    // `retry`: a planned attempt after a hub that could not be reached.
    QCoro::Task<> tryStartClient(std::optional<QString> spaceId = std::nullopt, bool retry = false);
    pilot::LanHostServiceImpl &hub() const;
    bool isStopping() const;
    // Logs arrived agent messages and plays the notification sound when an agent is done or waits.
    void listen(pilot::DeviceClient &client);
    void scheduleClientRetry(const QString &spaceId);

    LanConfigService _config;
    pilot::LanHostServiceImpl *_hub;
    std::chrono::milliseconds _clientRetryDelay;
    bool _started = false;
    std::map<QString, std::unique_ptr<QTimer>> _clientRetries; // by space id
    std::vector<pilot::AgentNotificationSubscription> _subscriptions; // kept for the life of the starter
};

} // namespace zorv
