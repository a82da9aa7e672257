#pragma once
// The update check: asks the update server for the latest release of the
// "stable" channel and tells its listeners whether its version differs from
// the app's own.
#include "core/version/app_version.h"
#include "zorv_ui/change_notifier.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class AppVersionService : public ui::ChangeNotifier {
public:
    // The app's own version, fixed at build time.
    static inline const QString kAppVersion = QStringLiteral("1.0.11.beta");
    static inline const QString kLastCheckTimeKey = QStringLiteral("zorvline.version.lastCheckTime");
    // The setting of the update server's API base address.
    static inline const QString kUpdateServerUrlKey = QStringLiteral("zorvline.version.updateServerUrl");
    static inline const QString kDefaultUpdateServerUrl = QStringLiteral("https://update.zorvline.invalid/api");
    static constexpr int kTimeoutMs = 10000;
    // How long a request may go without moving before it fails (kTimeoutMs; tests shorten it).
    static int &transferTimeoutMs();

    static AppVersionService &instance();
    AppVersionService();

    // A listener's failure is printed to the console; the other listeners still run.
    ListenerId addListener(std::function<void()> listener);
    ~AppVersionService() override;

    // The first call of the process checks without force; later calls do nothing.
    QCoro::Task<> checkUpdateOnStartup();
    // The outcome of the check: whether it failed, and why.
    QCoro::Task<VersionCheckResult> forceCheckUpdate();
    // Never fails: every failure answers no update, with a console line and its reason.
    QCoro::Task<VersionCheckResult> checkUpdate(bool force);

    bool hasUpdate() const { return _hasUpdate; }
    const std::optional<AppVersion> &latestVersion() const { return _latestVersion; }
    bool shouldCheck() const;
    std::optional<Moment> lastCheckTime() const;

    // Only one leading lower-case "v" is removed before lower-casing; any difference counts.
    static bool versionDiffers(const QString &versionCode, const QString &appVersion = kAppVersion);
    static QString updateServerUrl();

    // Forgets what this process learnt, as after a restart (for tests).
    void resetForTests();

private:
    QCoro::Task<VersionCheckResult> check(bool force);
    // The release, or the reason there is none.
    struct Fetched {
        std::optional<AppVersion> version;
        QString failure;
    };
    QCoro::Task<Fetched> fetchLatestVersion();

    HttpClientHandle _http; // the service lives for the whole run: ended with the application
    std::optional<AppVersion> _latestVersion;
    bool _hasUpdate = false;
    bool _startupChecked = false;
};

} // namespace zorv
