#include "shell/shell_services_startup.h"

#include "core/hooks/app_startup_hooks.h"
#include "features/lan/service/lan_auto_starter.h"
#include "features/lan/service/lan_sync_service.h"
#include "features/sync/service/zorv_sync_utils.h"
#include "core/upgrade/app_upgrade_service.h"
#include "features/account/service/user_service.h"
#include "core/version/app_version_service.h"
#include "shell/lifecycle/desktop_app_lifecycle_service.h"

namespace zorv {

void installShellServiceStartupHooks() {
    auto &hooks = AppStartupHooks::instance();
    hooks.checkAndUpgrade = [](QString spaceId) { return AppUpgradeServiceImpl::getInstance(spaceId).checkAndUpgrade(); };
    hooks.syncFull = [](QString) { return ZorvSyncUtils::syncFull(); };
    hooks.lanAutoStart = [] {
        LanSyncService::instance(); // from now on the sync facade's data updates also go to the LAN
        LanAutoStarter &starter = LanAutoStarter::instance();
        // A quit during the starts' waits (a TLS back end's loading, a hub's answer) ends them there.
        starter.stopping = [] { return DesktopAppLifecycleService::instance().isExiting(); };
        return starter.autoStartIfNeeded();
    };
    hooks.checkUpdateOnStartup = [] { return AppVersionService::instance().checkUpdateOnStartup(); };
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
