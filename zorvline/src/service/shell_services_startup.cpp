/*
 * Fills the slots of the AppStartupHooks singleton with lambdas that start upgrade, sync, LAN and
 * version checks. The hook bodies do nothing at install time: each one looks up its service only
 * when the hook is called. installCurrentUserSlots, in contrast, runs at once.
 */
#include "service/shell_services_startup.h"

#include "app/app_startup_hooks.h"
#include "service/lan/lan_auto_starter.h"
#include "service/lan/lan_sync_service.h"
#include "service/sync/zorv_sync_utils.h"
#include "service/upgrade/app_upgrade_service.h"
#include "service/user/user_service.h"
#include "service/version/app_version_service.h"

namespace zorv {

void installShellServiceStartupHooks() {
    auto &hooks = AppStartupHooks::instance();
    hooks.checkAndUpgrade = [](QString spaceId) { return AppUpgradeServiceImpl::getInstance(spaceId).checkAndUpgrade(); };
    hooks.syncFull = [](QString) { return ZorvSyncUtils::syncFull(); };
    hooks.lanAutoStart = [] {
        LanSyncService::instance(); // from now on the sync facade's data updates also go to the LAN
        return LanAutoStarter::instance().autoStartIfNeeded();
    };
    hooks.checkUpdateOnStartup = [] { return AppVersionService::instance().checkUpdateOnStartup(); };
    // The listener gets a version code only when an update exists and its details are known;
    // otherwise it gets nullopt.
    hooks.listenVersionChanges = [](std::function<void(std::optional<QString>)> listener) {
        AppVersionService::instance().addListener([listener] {
            const AppVersionService &versions = AppVersionService::instance();
            if (versions.hasUpdate() && versions.latestVersion())
                listener(versions.latestVersion()->versionCode);
            else
                listener(std::nullopt);
        });
    };
    installCurrentUserSlots();
}

} // namespace zorv
