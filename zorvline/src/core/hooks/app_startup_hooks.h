#pragma once
// The start-up steps that belong to later subsystems, called through these
// slots. Each subsystem fills its slot when it is there; an empty slot does
// nothing.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

struct AppStartupHooks {
    static AppStartupHooks &instance();

    // Screenshot automation: the process arguments (with the screenshot folder variable appended).
    std::function<void(const QStringList &arguments)> screenshotParseArgs;
    std::function<void()> screenshotEnsureTargets;
    std::function<void()> registerScreenshotScreens;
    std::function<bool()> isScreenshotMode;
    std::function<QCoro::Task<>(QWidget *navigatorContext)> runScreenshots;
    // How long after the root view's first build the screenshot run starts (5 s when unset).
    std::function<int()> screenshotStartDelayMs;

    // The video player's native libraries.
    std::function<void()> initMediaLibraries;

    // The pending upgrade steps of a space; throws when they fail.
    std::function<QCoro::Task<>(QString spaceId)> checkAndUpgrade;
    // Saves what editors left unsaved in their caches when the program last ended.
    std::function<QCoro::Task<>(QString spaceId)> saveLeftoverEditorCaches;
    // Starts the LAN services that are switched on.
    std::function<QCoro::Task<>()> lanAutoStart;
    // A full sync of the current space.
    std::function<QCoro::Task<>(QString spaceId)> syncFull;
    // The version check; calls the listener with the latest version whenever the state changes.
    std::function<QCoro::Task<>()> checkUpdateOnStartup;
    std::function<void(std::function<void(std::optional<QString> latestVersionWithUpdate)> listener)> listenVersionChanges;
    // The App MCP server.
    std::function<QCoro::Task<>()> startMcpServer;
    // Global search (Control + H).
    std::function<void(QWidget *context)> openGlobalSearch;
};

// The screenshot arguments: the process's own, then "--screenshot-dir=" from ZORVLINE_SCREENSHOT_DIR
// when it is set. (The runner reads ZORVLINE_SCREENSHOT itself.)
QStringList screenshotArguments(const QStringList &processArguments);

} // namespace zorv
