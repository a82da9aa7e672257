/*
 * Models the tray as commands, menu items and an adapter that hides the platform, with a service
 * on top that owns the state. The service hands the adapter an icon and a menu, receives its
 * events as a listener, and runs the matching function from the actions given to initialize.
 * Clock, error reporter and adapter are passed in through the constructor, so the service can be
 * run against substitutes.
 */
#pragma once
// The tray icon: a click opens the main window (a second click within 350 ms
// is ignored), a right click shows the menu "open / create note / exit".
#include "core/lifecycle/completion.h"
#include "shell/lifecycle/desktop_single_instance_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

enum class SystemTrayCommand { openMainWindow, createNote, exitApp };

struct SystemTrayCommands {
    static const QList<SystemTrayCommand> &all();
    static QString key(SystemTrayCommand c);
    static QString label(SystemTrayCommand c);
    static std::optional<SystemTrayCommand> fromKey(const QString &key);
};

// A command or a separator.
struct SystemTrayMenuItem {
    // Empty for a separator, in which case key() and label() return null strings.
    std::optional<SystemTrayCommand> command;
    bool isSeparator() const { return !command; }
    QString key() const { return command ? SystemTrayCommands::key(*command) : QString(); }
    QString label() const { return command ? SystemTrayCommands::label(*command) : QString(); }
    // open, separator, create note, separator, exit
    static const QList<SystemTrayMenuItem> &menu();
};

// Open the main window, create a note, exit the application.
struct SystemTrayActions {
    // Calling an empty std::function throws, so a field left unset makes dispatch report an error
    // when its command is chosen.
    std::function<QCoro::Task<>()> openMainWindow;
    std::function<QCoro::Task<>()> createNote;
    std::function<QCoro::Task<>()> exitApp;
};

// Receives tray events from an adapter, which stores plain pointers and takes no ownership.
class SystemTrayAdapterListener {
public:
    virtual ~SystemTrayAdapterListener() = default;
    virtual void onTrayIconMouseDown() = 0;
    virtual void onTrayIconRightMouseDown() = 0;
    // The key is the one sent with the menu item, as produced by SystemTrayCommands::key.
    virtual void onTrayMenuItemClick(const QString &key) = 0;
};

// The platform's tray-icon facility.
class SystemTrayAdapter {
public:
    virtual ~SystemTrayAdapter() = default;
    virtual void addListener(SystemTrayAdapterListener *listener) = 0;
    virtual void removeListener(SystemTrayAdapterListener *listener) = 0;
    virtual QCoro::Task<> setIcon(QString path, bool isTemplate) = 0;
    virtual QCoro::Task<> setContextMenu(QList<SystemTrayMenuItem> items) = 0;
    virtual QCoro::Task<> popUpContextMenu() = 0;
    virtual QCoro::Task<> destroy() = 0;
};

// The facility behind the host's "tray_manager" channel; its events arrive on "tray_manager_events".
class TrayManagerSystemTrayAdapter : public SystemTrayAdapter {
public:
    static inline const QString kChannel = QStringLiteral("tray_manager");
    static inline const QString kEventChannel = QStringLiteral("tray_manager_events");
    ~TrayManagerSystemTrayAdapter() override;
    void addListener(SystemTrayAdapterListener *listener) override;
    void removeListener(SystemTrayAdapterListener *listener) override;
    QCoro::Task<> setIcon(QString path, bool isTemplate) override;
    QCoro::Task<> setContextMenu(QList<SystemTrayMenuItem> items) override;
    QCoro::Task<> popUpContextMenu() override;
    QCoro::Task<> destroy() override;

    // Passes one event of the facility on to the listeners (mouse-up events are ignored).
    void handleEvent(const QString &eventName, const QString &key);

private:
    void setRegistered(bool registered);
    // Not owned and free of duplicates. The event channel is registered when the first one is
    // added.
    std::vector<SystemTrayAdapterListener *> _listeners;
    bool _registered = false;
};

// What the service needs from the platform. With supported false or no adapter, initialize returns
// false before touching anything.
struct SystemTrayEnvironment {
    bool supported = true;
    std::shared_ptr<SystemTrayAdapter> adapter;
    QString iconPath = QStringLiteral("assets/tray/tray_icon_macos_template.png");
    bool isTemplate = true;
};
SystemTrayEnvironment createSystemTrayEnvironment();

class SystemTrayService : public SystemTrayAdapterListener {
public:
    // The comparison is strict: a click exactly 350 ms after the last accepted one counts.
    static constexpr int kClickIntervalMs = 350;
    using Clock = std::function<qint64()>; // milliseconds

    static SystemTrayService &instance();
    explicit SystemTrayService(SystemTrayEnvironment environment, ErrorReporter reporter = nullptr,
                               Clock clock = nullptr);

    // True means that the icon and menu are in place. Failures are reported and give false, they
    // are not thrown.
    QCoro::Task<bool> initialize(SystemTrayActions actions);
    // Waits for a running start, and may be called when nothing was started. The service can be
    // initialised again afterwards.
    QCoro::Task<> dispose();
    bool isInitialised() const { return _initialised; }

    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(const QString &key) override;

    // Needs actions but not a finished start, unlike the listener methods, which check
    // _initialised.
    QCoro::Task<> dispatch(SystemTrayCommand command);

private:
    QCoro::Task<bool> runInitialize();
    QCoro::Task<> cleanUpAdapter();
    QCoro::Task<> showMenu();
    void reportError(std::exception_ptr error);

    SystemTrayEnvironment _environment;
    ErrorReporter _reporter;
    Clock _clock;
    // The commands in progress, stored as their int values.
    QSet<int> _running;
    // Lets overlapping initialize and dispose calls wait for the start in progress.
    Completion _initialisation;
    std::optional<SystemTrayActions> _actions;
    // Time of the last accepted left click; empty before the first one and after dispose.
    std::optional<qint64> _lastClick;
    // _listening says that this object is in the adapter's list; _adapterOwned that a start has
    // used the adapter and it still has to be destroyed.
    bool _adapterOwned = false, _menuOpen = false, _initialised = false, _listening = false;
};

} // namespace zorv
