#include "features/lan/service/lan_auto_starter.h"

#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/entity/ai_types.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/lan/service/lan_sync_service.h"
#include "core/space/space_config.h"
#include "core/space/space_util.h"
#include "core/utils/small_utils.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"

#include <QCoreApplication>
#include <QTimer>

namespace zorv {
namespace {

// The answer to the model configuration request, with the time of the last change.
Json modelConfigMap(const AIConfigInfo &info) { return AIConfigServiceImpl::lanConfigMap(info); }

// A missing or refused LAN key waits for the user; any other failed connect is tried again.
bool lanConnectRetryable(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const pilot::LanClientError &e) {
        return e.message() != pilot::lanKeyMissingText() && e.message() != pilot::lanKeyRejectedText();
    } catch (...) {
        return false;
    }
}

} // namespace

LanAutoStarter &LanAutoStarter::instance() {
    static LanAutoStarter starter;
    return starter;
}

LanAutoStarter::LanAutoStarter(LanConfigService config, pilot::LanHostServiceImpl *hub,
                               std::chrono::milliseconds clientRetryDelay)
    : _config(std::move(config)), _hub(hub), _clientRetryDelay(clientRetryDelay) {}

LanAutoStarter::~LanAutoStarter() = default;

bool LanAutoStarter::retryPending(const QString &spaceId) const {
    const auto it = _clientRetries.find(spaceId);
    return it != _clientRetries.end() && it->second && it->second->isActive();
}

void LanAutoStarter::scheduleClientRetry(const QString &spaceId) {
    std::unique_ptr<QTimer> &timer = _clientRetries[spaceId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [this, spaceId] { fireAndForget(tryStartClient(spaceId, true)); });
        // The process's starter outlives the application: no timer may still run by then.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, timer.get(), &QTimer::stop);
    }
    timer->start(_clientRetryDelay);
}

void LanAutoStarter::listen(pilot::DeviceClient &client) {
    pilot::AgentNotificationHub &hub = client.notificationHub();
    // The conversation text stays out of the log: the message's id, employee and device only.
    _subscriptions.push_back(hub.subscribeMessages([](const pilot::AgentMessageArrivedEvent &event) {
        LogUtil::info(QStringLiteral("[LanAutoStarter] Agent message arrived: id=") + event.message.id +
                      QStringLiteral(", employeeId=") + event.employeeId + QStringLiteral(", deviceId=") + event.deviceId);
    }));
    _subscriptions.push_back(hub.subscribe([](const pilot::AgentNotificationEventPtr &event) {
        const auto *status = dynamic_cast<const pilot::AgentStatusNotifyEvent *>(event.get());
        if (status && (status->status == QStringLiteral("idle") || status->status == QStringLiteral("waitingPermission")))
            fireAndForget(SoundService::playNotificationSound());
    }));
}

pilot::LanHostServiceImpl &LanAutoStarter::hub() const { return _hub ? *_hub : pilot::LanHostServiceImpl::instance(); }

QCoro::Task<> LanAutoStarter::autoStartIfNeeded() {
    if (_started || isStopping())
        co_return;
    _started = true;
    co_await tryStartHost();
    co_await tryStartClient();
}

bool LanAutoStarter::isStopping() const { return stopping && stopping(); }

QCoro::Task<> LanAutoStarter::switchSpace(QString spaceId) { co_await tryStartClient(spaceId); }

QCoro::Task<> LanAutoStarter::tryStartHost() {
    try {
        const std::optional<HostConfig> config = _config.loadHostConfig();
        if (!config || !config->enabled)
            co_return;
        pilot::LanHostServiceImpl &host = hub();
        if (host.isRunning() || isStopping())
            co_return;
        co_await host.start(config->port, config->storageDir);
        if (isStopping()) {
            co_await host.stop();
            co_return;
        }
        LogUtil::info(QStringLiteral("[LanAutoStarter] Host started: ") + host.hostIp().value_or(QString()) +
                      QStringLiteral(":") + QString::number(config->port));
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanAutoStarter] Host start failed: ") + describeException(std::current_exception()).text);
    }
}

QCoro::Task<> LanAutoStarter::tryStartClient(std::optional<QString> requested, bool retry) {
    const QString spaceId = requested ? *requested : SpaceUtil::getCurrentSpaceId();
    // This attempt replaces a planned one.
    if (const auto planned = _clientRetries.find(spaceId); planned != _clientRetries.end())
        planned->second->stop();
    if (isStopping())
        co_return;
    try {
        const std::optional<ClientConfig> config = _config.loadClientConfig(spaceId);
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        if (!client.isInitialized()) {
            const std::optional<SpaceConfig> space = co_await SpaceUtil::getCurrentSpaceConfig(spaceId);
            pilot::DeviceClientConfig clientConfig;
            clientConfig.storagePath = space ? space->storagePathText() : QString();
            clientConfig.host = config ? config->hostIp : QString();
            clientConfig.port = config ? config->port : 9090;
            clientConfig.topic = config ? config->topic : std::nullopt;
            co_await client.initialize(clientConfig);
            if (isStopping())
                co_return;
            LogUtil::info(QStringLiteral("[LanAutoStarter] DeviceClient initialized for spaceId=") + spaceId);
            client.setLocalModelConfigsProvider([spaceId]() -> QCoro::Task<QList<Json>> {
                QList<Json> maps;
                try {
                    const QList<AIConfigInfo> configs = co_await AIConfigServiceImpl::instance(spaceId).getAllConfigs();
                    for (const AIConfigInfo &info : configs)
                        maps.append(modelConfigMap(info));
                } catch (...) {
                    LogUtil::error(QStringLiteral("[LanAutoStarter] ModelConfig callback failed: ") +
                                   describeException(std::current_exception()).text);
                    maps.clear();
                }
                co_return maps;
            });
            LogUtil::info(QStringLiteral("[LanAutoStarter] ModelConfig callback registered for spaceId=") + spaceId);
            try {
                co_await client.restoreUnreadStatus();
                LogUtil::info(QStringLiteral("[LanAutoStarter] Unread status restored for spaceId=") + spaceId);
            } catch (...) {
                LogUtil::error(QStringLiteral("[LanAutoStarter] Restore unread status failed: ") +
                               describeException(std::current_exception()).text);
            }
            try {
                fireAndForget(client.restorePendingRequests());
                LogUtil::info(QStringLiteral("[LanAutoStarter] Pending requests restored for spaceId=") + spaceId);
            } catch (...) {
                LogUtil::error(QStringLiteral("[LanAutoStarter] Restore pending requests failed: ") +
                               describeException(std::current_exception()).text);
            }
            listen(client);
        }
        if (isStopping() || !config || !config->enabled || config->hostIp.isEmpty())
            co_return;
        if (client.isConnected()) {
            LogUtil::info(QStringLiteral("[LanAutoStarter] DeviceClient already connected for spaceId=") + spaceId);
            co_return;
        }
        if (client.host() != config->hostIp || client.port() != config->port || client.topic() != config->topic) {
            LogUtil::info(QStringLiteral("[LanAutoStarter] Config changed, reconnecting: ") + config->hostIp +
                          QStringLiteral(":") + QString::number(config->port));
            co_await client.updateConfig(config->hostIp, config->port, config->topic);
        }
        if (isStopping())
            co_return;
        std::exception_ptr failed;
        try {
            co_await client.connect();
        } catch (...) {
            failed = std::current_exception();
        }
        if (isStopping()) {
            if (!failed)
                co_await client.disconnect();
            co_return;
        }
        if (failed) {
            if (!lanConnectRetryable(failed))
                std::rethrow_exception(failed);
            // A hub that is not up yet: try again until it is, or until the settings change. The
            // first failure is an error, the retries only debug lines.
            LogUtil::log(QStringLiteral("[LanAutoStarter] DeviceClient connect failed for spaceId=") + spaceId +
                             QStringLiteral(": ") + describeException(failed).text + QStringLiteral(", retrying in ") +
                             QString::number(_clientRetryDelay.count() / 1000.0) + QStringLiteral(" s"),
                         retry ? LogUtil::Debug : LogUtil::Error);
            scheduleClientRetry(spaceId);
            co_return;
        }
        LogUtil::info(QStringLiteral("[LanAutoStarter] DeviceClient connected for spaceId=") + spaceId +
                      QStringLiteral(" to ") + config->hostIp + QStringLiteral(":") + QString::number(config->port));
        try {
            co_await client.restoreUnreadStatus();
            LogUtil::info(QStringLiteral("[LanAutoStarter] Read status synced after connect for spaceId=") + spaceId);
        } catch (...) {
            LogUtil::error(QStringLiteral("[LanAutoStarter] Sync read status after connect failed: ") +
                           describeException(std::current_exception()).text);
        }
        try {
            LanSyncService::instance().subscribe(spaceId);
            LogUtil::info(QStringLiteral("[LanAutoStarter] LAN sync subscribed for spaceId=") + spaceId);
        } catch (...) {
            LogUtil::error(QStringLiteral("[LanAutoStarter] LAN sync subscribe failed for spaceId=") + spaceId +
                           QStringLiteral(": ") + describeException(std::current_exception()).text);
        }
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanAutoStarter] DeviceClient start failed for spaceId=") + spaceId +
                       QStringLiteral(": ") + describeException(std::current_exception()).text);
    }
}

} // namespace zorv
