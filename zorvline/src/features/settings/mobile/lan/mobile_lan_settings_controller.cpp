/*
 * Fills a device client config from the space's stored path and the join's host, port and topic,
 * then waits until the space's client has been initialized with it.
 */
#include "features/settings/mobile/lan/mobile_lan_settings_controller.h"
#include "moc_mobile_lan_settings_controller.cpp"

#include "core/space/space_config.h"
#include "core/space/space_util.h"
#include "zorvpilot/device/device_client.h"

namespace zorv {

QCoro::Task<> MobileLanSettingsController::beforeJoin(QString spaceId, QString host, int port, std::optional<QString> topic) {
    const std::optional<SpaceConfig> space = co_await SpaceUtil::getCurrentSpaceConfig(spaceId);
    pilot::DeviceClientConfig config;
    // Without a config for the space the path is an empty string.
    config.storagePath = space ? space->storagePathText() : QString();
    config.host = host;
    config.port = port;
    config.topic = topic;
    // A client made ready earlier ignores this.
    co_await pilot::DeviceClient::getInstance(spaceId).initialize(config);
}

} // namespace zorv
