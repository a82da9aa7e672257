/*
 * Runs the tray icon: it maps commands to string keys and menu rows, sends the icon and menu to
 * the host over one channel, and turns the host's events back into actions. Control starts in
 * initialize, where adding the service as a listener opens the adapter's event channel before the
 * icon and menu are set. Later events pass from the channel handler through handleEvent to the
 * listener methods, and from there to dispatch or showMenu. The listener methods do nothing until
 * _initialised is set, and dispose takes everything down again.
 */
#include "shell/lifecycle/system_tray_service.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/platform_registry.h"

#include <QDateTime>

#include <algorithm>

namespace zorv {

// fromKey searches this list, so a command missing here could not be matched to a menu click.
const QList<SystemTrayCommand> &SystemTrayCommands::all() {
    static const QList<SystemTrayCommand> list = {SystemTrayCommand::openMainWindow, SystemTrayCommand::createNote,
                                                  SystemTrayCommand::exitApp};
    return list;
}

QString SystemTrayCommands::key(SystemTrayCommand c) {
    switch (c) {
    case SystemTrayCommand::openMainWindow:
        return QStringLiteral("open_main_window");
    case SystemTrayCommand::createNote:
        return QStringLiteral("create_note");
    case SystemTrayCommand::exitApp:
        return QStringLiteral("exit_app");
    }
    // Reached only with a value outside the enum; the result is then a null string.
    return {};
}

QString SystemTrayCommands::label(SystemTrayCommand c) {
    switch (c) {
    case SystemTrayCommand::openMainWindow:
        return QStringLiteral("打开 Zorvline 主界面");
    case SystemTrayCommand::createNote:
        return QStringLiteral("创建笔记");
    case SystemTrayCommand::exitApp:
        return QStringLiteral("退出系统");
    }
    return {};
}

// A key that belongs to no command, the empty one included, gives nullopt. For "create_note" the
// loop passes openMainWindow and stops at createNote.
std::optional<SystemTrayCommand> SystemTrayCommands::fromKey(const QString &key) {
    for (auto c : all())
        if (SystemTrayCommands::key(c) == key)
            return c;
    return std::nullopt;
}

const QList<SystemTrayMenuItem> &SystemTrayMenuItem::menu() {
    static const QList<SystemTrayMenuItem> items = {{SystemTrayCommand::openMainWindow}, {std::nullopt},
                                                    {SystemTrayCommand::createNote},     {std::nullopt},
                                                    {SystemTrayCommand::exitApp}};
    return items;
}

// The channel adapter.

TrayManagerSystemTrayAdapter::~TrayManagerSystemTrayAdapter() { setRegistered(false); }

// Acts only on a change of state, so repeated calls don't register or unregister the channel
// twice. The handler captures this, which is why the destructor comes through here too: the
// registry must not keep a handler that points to a dead adapter.
void TrayManagerSystemTrayAdapter::setRegistered(bool registered) {
    auto &registry = PlatformRegistry::instance();
    if (registered == _registered)
        return;
    _registered = registered;
    if (!registered) {
        registry.unregisterChannel(kEventChannel);
        return;
    }
    MethodTable table;
    table.on(QStringLiteral("onEvent"), [this](const Json &args) -> QCoro::Task<Json> {
        handleEvent(args.value("eventName", QString()), args.value("key", QString()));
        co_return Json();
    });
    registry.registerChannel(kEventChannel, table.handler(kEventChannel));
}

// Each pointer is kept once, so a listener added twice still gets one call per event.
void TrayManagerSystemTrayAdapter::addListener(SystemTrayAdapterListener *listener) {
    if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
    setRegistered(true);
}

// The channel stays registered while a listener is left. Removing a pointer that was never added
// changes nothing in the list.
void TrayManagerSystemTrayAdapter::removeListener(SystemTrayAdapterListener *listener) {
    std::erase(_listeners, listener);
    if (_listeners.empty())
        setRegistered(false);
}

void TrayManagerSystemTrayAdapter::handleEvent(const QString &eventName, const QString &key) {
    // Iterates over a copy, because a listener may add or remove listeners from inside its
    // callback, which would invalidate iterators into _listeners.
    const auto listeners = _listeners;
    for (auto *l : listeners) {
        if (eventName == u"trayIconMouseDown")
            l->onTrayIconMouseDown();
        else if (eventName == u"trayIconRightMouseDown")
            l->onTrayIconRightMouseDown();
        else if (eventName == u"trayMenuItemClick")
            l->onTrayMenuItemClick(key);
    }
}

QCoro::Task<> TrayManagerSystemTrayAdapter::setIcon(QString path, bool isTemplate) {
    Json args = Json::object();
    args["path"] = path.toStdString();
    args["isTemplate"] = isTemplate;
    co_await PlatformRegistry::instance().invoke(kChannel, QStringLiteral("setIcon"), std::move(args));
}

namespace {
// Separators carry neither key nor label. The createNote item becomes type "normal" with key
// "create_note", and fromKey later turns that key back into the command.
Json menuJson(const QList<SystemTrayMenuItem> &items) {
    Json list = Json::array();
    for (const auto &item : items) {
        if (item.isSeparator())
            list.push_back({{"type", "separator"}, {"disabled", true}});
        else
            list.push_back({{"type", "normal"}, {"key", item.key()}, {"label", item.label()}, {"disabled", false}});
    }
    return list;
}
} // namespace

QCoro::Task<> TrayManagerSystemTrayAdapter::setContextMenu(QList<SystemTrayMenuItem> items) {
    Json list = menuJson(items);
    Json args = Json::object();
    args["items"] = std::move(list);
    co_await PlatformRegistry::instance().invoke(kChannel, QStringLiteral("setContextMenu"), std::move(args));
}

QCoro::Task<> TrayManagerSystemTrayAdapter::popUpContextMenu() {
    Json args = Json::object();
    args["bringAppToFront"] = false;
    co_await PlatformRegistry::instance().invoke(kChannel, QStringLiteral("popUpContextMenu"), std::move(args));
}

QCoro::Task<> TrayManagerSystemTrayAdapter::destroy() {
    // Events are cut off and the listeners dropped before the host is asked, so both hold even if
    // the host's call fails.
    setRegistered(false);
    _listeners.clear();
    co_await PlatformRegistry::instance().invoke(kChannel, QStringLiteral("destroy"));
}

SystemTrayEnvironment createSystemTrayEnvironment() {
    SystemTrayEnvironment env;
    env.adapter = std::make_shared<TrayManagerSystemTrayAdapter>();
    return env;
}

// The service.

SystemTrayService &SystemTrayService::instance() {
    static SystemTrayService service(createSystemTrayEnvironment());
    return service;
}

SystemTrayService::SystemTrayService(SystemTrayEnvironment environment, ErrorReporter reporter, Clock clock)
    : _environment(std::move(environment)), _reporter(std::move(reporter)), _clock(std::move(clock)) {
    // Without a clock the service uses wall time in milliseconds; passing one lets the caller
    // control the click interval.
    if (!_clock)
        _clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void SystemTrayService::reportError(std::exception_ptr error) {
    runErrorReporter(QStringLiteral("SystemTrayService"), _reporter, error);
}

// Keeps the actions of the call that starts the work. A call made meanwhile waits and returns that
// attempt's outcome, and a call after success returns true; both ignore their own actions. After a
// failure the next call starts afresh.
QCoro::Task<bool> SystemTrayService::initialize(SystemTrayActions actions) {
    if (!_environment.supported || !_environment.adapter)
        co_return false;
    if (_initialised)
        co_return true;
    if (_initialisation.running) {
        co_await _initialisation.wait();
        co_return bool(_initialised);
    }
    _actions = std::move(actions);
    // Set before the first suspension, so that a call arriving while runInitialize waits takes the
    // branch above instead of adding a second start.
    _initialisation.running = true;
    const bool ok = co_await runInitialize();
    _initialisation.finish();
    co_return ok;
}

QCoro::Task<bool> SystemTrayService::runInitialize() {
    try {
        // The flags record how far the start got: cleanUpAdapter reads _listening, and dispose
        // reads both to decide whether there is anything to clean up.
        _adapterOwned = true;
        _environment.adapter->addListener(this);
        _listening = true;
        co_await _environment.adapter->setIcon(_environment.iconPath, _environment.isTemplate);
        co_await _environment.adapter->setContextMenu(SystemTrayMenuItem::menu());
        _initialised = true;
        co_return true;
    } catch (...) {
        reportError(std::current_exception());
    }
    // Stands after the handler because C++ does not allow co_await inside a catch block. The
    // success path has already returned.
    co_await cleanUpAdapter();
    _actions.reset();
    co_return false;
}

QCoro::Task<> SystemTrayService::cleanUpAdapter() {
    // This reference keeps the adapter alive while destroy is suspended.
    auto adapter = _environment.adapter;
    if (_listening) {
        try {
            adapter->removeListener(this);
        } catch (...) {
            reportError(std::current_exception());
        }
        _listening = false;
    }
    // A failure here is reported and not passed on, so the flags below are cleared either way and
    // initialize can run again.
    try {
        co_await adapter->destroy();
    } catch (...) {
        reportError(std::current_exception());
    }
    _adapterOwned = false;
    _initialised = false;
}

QCoro::Task<> SystemTrayService::dispose() {
    // Waiting first keeps the clean-up from running in the middle of a start. If that start
    // failed, it has already cleaned up and the next check skips.
    if (_initialisation.running)
        co_await _initialisation.wait();
    if (_adapterOwned || _listening)
        co_await cleanUpAdapter();
    _actions.reset();
    _lastClick.reset();
    _menuOpen = false;
    _running.clear();
    _initialised = false;
}

void SystemTrayService::onTrayIconMouseDown() {
    if (!_initialised)
        return;
    const qint64 now = _clock();
    // Measured from the last accepted click, since an ignored one does not update _lastClick.
    // Clicks at 0, 300 and 600 ms give two dispatches: 300 is under 350 and dropped, 600 is
    // accepted.
    if (_lastClick && now - *_lastClick < kClickIntervalMs)
        return;
    _lastClick = now;
    fireAndForget(dispatch(SystemTrayCommand::openMainWindow));
}

void SystemTrayService::onTrayIconRightMouseDown() {
    if (!_initialised || _menuOpen)
        return;
    fireAndForget(showMenu());
}

QCoro::Task<> SystemTrayService::showMenu() {
    // QCoro tasks run at once up to their first suspension, so the flag is set before the event
    // handler returns and a second right click is ignored until the call ends, by success or by
    // error.
    _menuOpen = true;
    try {
        co_await _environment.adapter->popUpContextMenu();
    } catch (...) {
        reportError(std::current_exception());
    }
    _menuOpen = false;
}

void SystemTrayService::onTrayMenuItemClick(const QString &key) {
    if (!_initialised)
        return;
    if (auto command = SystemTrayCommands::fromKey(key))
        fireAndForget(dispatch(*command));
}

// Runs one command at a time per kind: a second createNote is dropped while the first is in
// progress, but exitApp may still start. Errors end here in the reporter, so the fire-and-forget
// callers need no handling.
QCoro::Task<> SystemTrayService::dispatch(SystemTrayCommand command) {
    if (!_actions || _running.contains(int(command)))
        co_return;
    _running.insert(int(command));
    // A copy, because dispose may reset _actions while the action is suspended, which would
    // destroy the function being run.
    const SystemTrayActions actions = *_actions;
    try {
        switch (command) {
        case SystemTrayCommand::openMainWindow:
            co_await actions.openMainWindow();
            break;
        case SystemTrayCommand::createNote:
            co_await actions.createNote();
            break;
        case SystemTrayCommand::exitApp:
            co_await actions.exitApp();
            break;
        }
    } catch (...) {
        reportError(std::current_exception());
    }
    _running.remove(int(command));
}

} // namespace zorv
