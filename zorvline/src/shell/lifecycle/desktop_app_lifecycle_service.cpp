/*
 * Keeps the program running in the tray while its main window is closed, and takes it down in
 * order on exit. initialize hooks the window's close event, has the host hold closing back and
 * then starts the tray with actions that lead back into this service; when the tray does not come
 * up, the hook is undone. After that a close event ends in hideWindow, while the tray's exit
 * action ends in exitApplication, which runs the teardown once and destroys the window last. The
 * exiting flag is never cleared, so hiding and opening do nothing once an exit has begun.
 */
#include "shell/lifecycle/desktop_app_lifecycle_service.h"

#include "shell/lifecycle/window_manager_events.h"
#include "shell/lifecycle/desktop_note_creator.h"
#include "core/lifecycle/pending_writes.h"
#include "core/route/routes.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/platform_registry.h"

namespace zorv {
namespace {
// args is held by value, so it lives in the coroutine's own frame across a suspension. method is
// only a reference: await the call in the expression that makes it, as the callers below do, so
// that a temporary name lives long enough.
QCoro::Task<Json> callWindow(const QString &method, Json args = Json()) {
    Json result = co_await PlatformRegistry::instance().invoke(QStringLiteral("window_manager"), method, std::move(args));
    co_return result;
}
} // namespace

// The window adapter.

QCoro::Task<> WindowManagerLifecycleAdapter::ensureInitialized() {
    WindowManagerEvents::instance().ensureRegistered();
    co_return;
}

QCoro::Task<> WindowManagerLifecycleAdapter::setPreventClose(bool prevent) {
    Json args = Json::object();
    args["preventClose"] = prevent;
    co_await callWindow(QStringLiteral("setPreventClose"), std::move(args));
}

void WindowManagerLifecycleAdapter::setCloseHandler(std::function<QCoro::Task<>()> handler) {
    _handler = std::move(handler);
    // One subscription serves every handler: a second call only swaps _handler, so a single close
    // event never runs two handlers.
    if (_subscription.isActive())
        return;
    WindowManagerEvents::instance().ensureRegistered();
    _subscription = WindowManagerEvents::instance().listen([this](const QString &event) {
        if (event != u"close" || !_handler)
            return;
        // The running coroutine keeps its own copy, because clearCloseHandler or a new
        // setCloseHandler may change _handler while it is suspended.
        auto handler = _handler;
        fireAndForget([handler]() -> QCoro::Task<> {
            try {
                co_await handler();
            } catch (...) {
                LogUtil::print(QStringLiteral("[DesktopAppLifecycleService] Window close handler failed: ") +
                               describeException(std::current_exception()).text + u'\n');
            }
        });
    });
}

void WindowManagerLifecycleAdapter::clearCloseHandler() {
    _handler = nullptr;
    _subscription.cancel();
}

QCoro::Task<> WindowManagerLifecycleAdapter::hide() { co_await callWindow(QStringLiteral("hide")); }

QCoro::Task<> WindowManagerLifecycleAdapter::destroy() { co_await callWindow(QStringLiteral("destroy")); }

// The tray's actions.

SystemTrayActionCoordinator &SystemTrayActionCoordinator::instance() {
    static SystemTrayActionCoordinator coordinator;
    return coordinator;
}

SystemTrayActionCoordinator::SystemTrayActionCoordinator() {
    restoreWindow = []() -> QCoro::Task<> {
        // A reply that is not a boolean counts as not minimised: restore is skipped, but show and
        // focus still run.
        const Json minimised = co_await callWindow(QStringLiteral("isMinimized"));
        if (minimised.is_boolean() && minimised.get<bool>())
            co_await callWindow(QStringLiteral("restore"));
        co_await callWindow(QStringLiteral("show"));
        co_await callWindow(QStringLiteral("focus"));
    };
    openRoute = [](const QString &location) { Routes::webRouter().go(location); };
    createDesktopNote = []() -> QCoro::Task<std::optional<QString>> {
        co_return co_await DesktopNoteCreator::instance().createRichTextNote();
    };
}

// The open and create actions capture this, so the coordinator must outlive whoever holds them.
// The exit action comes from the caller, which keeps the coordinator free of any knowledge of the
// lifecycle service.
SystemTrayActions SystemTrayActionCoordinator::buildActions(std::function<QCoro::Task<>()> exit) {
    return {[this] { return openMainWindow(); }, [this] { return createAndOpenNote(); }, std::move(exit)};
}

QCoro::Task<> SystemTrayActionCoordinator::openMainWindow() {
    co_await restoreWindow();
    openRoute(QStringLiteral("/note"));
}

// The note is made first, so when none comes back the window stays as it was. With the id "abc"
// the route becomes "/note/detail/abc".
QCoro::Task<> SystemTrayActionCoordinator::createAndOpenNote() {
    const std::optional<QString> id = co_await createDesktopNote();
    if (!id || id->isEmpty())
        co_return;
    co_await restoreWindow();
    openRoute(QStringLiteral("/note/detail/") + *id);
}

// The lifecycle service.

DesktopAppLifecycleService &DesktopAppLifecycleService::instance() {
    static DesktopAppLifecycleService service;
    return service;
}

DesktopAppLifecycleService::DesktopAppLifecycleService() : DesktopAppLifecycleService(Dependencies()) {}

// Each empty slot is filled on its own, so a caller can replace one operation and keep the rest.
// The default functions look up the shared services only when they run, not while this object is
// being built. The reporter is left as given.
DesktopAppLifecycleService::DesktopAppLifecycleService(Dependencies d) : _d(std::move(d)) {
    if (!_d.window)
        _d.window = std::make_shared<WindowManagerLifecycleAdapter>();
    if (!_d.trayInitializer)
        _d.trayInitializer = [](SystemTrayActions a) { return SystemTrayService::instance().initialize(std::move(a)); };
    if (!_d.trayDisposer)
        _d.trayDisposer = [] { return SystemTrayService::instance().dispose(); };
    if (!_d.singleInstanceDisposer)
        _d.singleInstanceDisposer = [] { return DesktopSingleInstanceService::instance().dispose(); };
    if (!_d.writesFlusher)
        _d.writesFlusher = [] { return finishWritesBeforeQuit(); };
    if (!_d.actionsBuilder)
        _d.actionsBuilder = [](std::function<QCoro::Task<>()> exit) {
            return SystemTrayActionCoordinator::instance().buildActions(std::move(exit));
        };
}

void DesktopAppLifecycleService::reportError(std::exception_ptr error) {
    runErrorReporter(QStringLiteral("DesktopAppLifecycleService"), _d.reporter, error);
}

QCoro::Task<bool> DesktopAppLifecycleService::initialize() {
    if (!_d.supported)
        co_return false;
    if (_initialised)
        co_return true;
    // A caller that arrives during a run waits for it and then reads _initialised, because that
    // run may have failed. Only success is remembered there.
    if (_initialisation.running) {
        co_await _initialisation.wait();
        co_return bool(_initialised);
    }
    _initialisation.running = true;
    const bool ok = co_await runInitialize();
    _initialisation.finish();
    co_return ok;
}

QCoro::Task<bool> DesktopAppLifecycleService::runInitialize() {
    bool ready = false;
    try {
        co_await _d.window->ensureInitialized();
        // The handler goes in before closing is held back, so there is no moment in which a close
        // is blocked with nothing to answer it.
        _d.window->setCloseHandler([this] { return handleWindowClose(); });
        co_await _d.window->setPreventClose(true);
        // Set only once the host has accepted, so the rollback calls the host again only when
        // there is something to undo.
        _interceptionActive = true;
        _actions = _d.actionsBuilder([this] { return exitApplication(); });
        // The tray gets a copy of the actions; this service keeps its own for openMainWindow. A
        // plain false from the tray takes the same rollback path as an exception.
        ready = co_await _d.trayInitializer(*_actions);
    } catch (...) {
        reportError(std::current_exception());
        ready = false;
    }
    if (ready) {
        _initialised = true;
        co_return true;
    }
    _actions.reset();
    co_await rollBackInterception();
    co_return false;
}

// Gives the close button its normal effect back, since a window hidden without a tray could not be
// reached from there. If the host call fails, the error is reported and the flag is cleared all
// the same.
QCoro::Task<> DesktopAppLifecycleService::rollBackInterception() {
    _d.window->clearCloseHandler();
    if (_interceptionActive) {
        try {
            co_await _d.window->setPreventClose(false);
        } catch (...) {
            reportError(std::current_exception());
        }
        _interceptionActive = false;
    }
}

QCoro::Task<> DesktopAppLifecycleService::handleWindowClose() { co_await hideWindow(); }

QCoro::Task<> DesktopAppLifecycleService::hideWindow() {
    if (_exiting)
        co_return;
    try {
        co_await _d.window->hide();
    } catch (...) {
        reportError(std::current_exception());
    }
}

QCoro::Task<> DesktopAppLifecycleService::openMainWindow() {
    if (_exiting)
        co_return;
    bool ready = false;
    try {
        // Opening also starts the service when it is not up yet; once it is, this returns true at
        // once.
        ready = co_await initialize();
    } catch (...) {
        reportError(std::current_exception());
    }
    if (!ready || !_actions || !_actions->openMainWindow)
        co_return;
    // Copied because an exit may reset _actions while the opened action is still suspended.
    const auto open = _actions->openMainWindow;
    try {
        co_await open();
    } catch (...) {
        reportError(std::current_exception());
    }
}

QCoro::Task<> DesktopAppLifecycleService::exitApplication() {
    // One exit only: later calls answer the one that ran or runs.
    if (_exiting) {
        co_await _exit.wait();
        co_return;
    }
    // Both are set before the first await, so a second exit request that comes in during the
    // teardown waits instead of running it again.
    _exiting = true;
    _exit.running = true;
    co_await runExit();
    _exit.finish();
}

// Every awaited step has its own try block, so one failure does not skip the next: if the tray's
// disposer throws, the instance lock is still released, the writes are flushed and the window is
// destroyed.
QCoro::Task<> DesktopAppLifecycleService::runExit() {
    try {
        co_await _d.trayDisposer();
    } catch (...) {
        reportError(std::current_exception());
    }
    try {
        co_await _d.singleInstanceDisposer();
    } catch (...) {
        reportError(std::current_exception());
    }
    _d.window->clearCloseHandler();
    _actions.reset();
    _initialised = false;
    // Only the flag changes here; the host is not told to allow closing again, so a close during
    // the flush below does not cut it short.
    _interceptionActive = false;
    // Typing of the last moments (a debounced cache write) and queued database requests
    // would be lost once the loop stops.
    try {
        co_await _d.writesFlusher();
    } catch (...) {
        reportError(std::current_exception());
    }
    try {
        co_await _d.window->destroy();
    } catch (...) {
        reportError(std::current_exception());
    }
}

} // namespace zorv
