/*
 * Starts the App in its host: the error handlers go in first, the window options are sent off as a
 * background coroutine, and the root view is handed over without waiting for them to finish. The
 * configuration is not loaded in runApp itself; onInit is passed to the AppWidget, which runs it
 * at its first show event and paints the loading screen until it ends.
 */
#include "app/app_widget.h"
#include "config/config_service.h"
#include "utils/global_error_handlers.h"
#include "utils/zorv_path_util.h"
#include "zorv_ui/app_host.h"
#include "zorvline/app_entry.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/platform_registry.h"

namespace zorv {
namespace {

bool g_appReady = false;

// Both parameters come by value, so the coroutine's frame owns them while the platform call is
// suspended.
QCoro::Task<> callWindow(QString method, Json args = Json()) {
    const QString channel = QStringLiteral("window_manager");
    co_await PlatformRegistry::instance().invoke(channel, method, std::move(args));
}

// Applies the main window's options once it can be shown.
QCoro::Task<> applyWindowOptions() {
    // (method, arguments) in the order they are applied.
    const std::vector<std::pair<QString, Json>> options = {
        {QStringLiteral("waitUntilReadyToShow"), Json()},
        {QStringLiteral("setTitleBarStyle"), Json{{"style", "hidden"}, {"windowButtonVisibility", true}}},
        {QStringLiteral("restore"), Json()},
        {QStringLiteral("setSize"), Json{{"width", 1200}, {"height", 800}}},
        {QStringLiteral("center"), Json()},
        {QStringLiteral("setMinimumSize"), Json{{"width", 320}, {"height", 320}}},
        {QStringLiteral("setBackgroundColor"), Json{{"argb", 0}}},
        {QStringLiteral("setTitle"), Json{{"title", "zorvline"}}},
    };
    // Each call is awaited before the next one starts, and a call that throws ends the sequence,
    // show and focus included.
    for (const auto &[method, args] : options)
        co_await callWindow(method, args);
    LogUtil::info(QStringLiteral("window setBackgroundColor"));
    const std::vector<std::pair<QString, Json>> showing = {
        {QStringLiteral("setBackgroundColor"), Json{{"argb", 0}}},
        {QStringLiteral("setMovable"), Json{{"movable", false}}},
        {QStringLiteral("show"), Json()},
        {QStringLiteral("focus"), Json()},
    };
    for (const auto &[method, args] : showing)
        co_await callWindow(method, args);
}

// The first-build initialisation, run once by the root view.
QCoro::Task<> onInit(QWidget *) {
    try {
        const QString dir = co_await ZorvPathUtil::getConfigStoreDir();
        // init absorbs a failure to open the box, so the catch chiefly serves a directory lookup
        // that fails; either way onInit ends normally and the loading screen goes away.
        co_await configService().init(dir);
    } catch (...) {
        LogUtil::print(describeException(std::current_exception()).text);
    }
    g_appReady = true;
}

} // namespace

void runApp(ui::AppHost &host, const QStringList &arguments) {
    Q_UNUSED(arguments);
    installGlobalErrorHandlers();
    LogUtil::info(QStringLiteral("window ensureInitialized"));
    fireAndForget(applyWindowOptions());
    host.setRootView(new AppWidget(onInit));
}

} // namespace zorv
