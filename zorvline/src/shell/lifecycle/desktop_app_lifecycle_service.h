#pragma once
// Closing the main window hides it to the tray; only the tray's exit command
// quits: it releases the tray and the single-instance lock, then destroys the
// window. Without a tray, closing the window closes the program.
#include "core/lifecycle/completion.h"
#include "shell/lifecycle/desktop_single_instance_service.h"
#include "shell/lifecycle/system_tray_service.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// The window operations the lifecycle needs.
class WindowLifecycleAdapter {
public:
    virtual ~WindowLifecycleAdapter() = default;
    virtual QCoro::Task<> ensureInitialized() = 0;
    virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
    virtual void setCloseHandler(std::function<QCoro::Task<>()> handler) = 0;
    virtual void clearCloseHandler() = 0;
    virtual QCoro::Task<> hide() = 0;
    virtual QCoro::Task<> destroy() = 0;
};

// Through the host's "window_manager" channel and its close events.
class WindowManagerLifecycleAdapter : public WindowLifecycleAdapter {
public:
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> setPreventClose(bool prevent) override;
    void setCloseHandler(std::function<QCoro::Task<>()> handler) override;
    void clearCloseHandler() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> destroy() override;
    bool isListening() const { return _subscription.isActive(); }

private:
    std::function<QCoro::Task<>()> _handler;
    Subscription _subscription;
};

// The tray's actions: bring the window back, go to a route, create a note.
class SystemTrayActionCoordinator {
public:
    static SystemTrayActionCoordinator &instance();
    SystemTrayActionCoordinator();

    SystemTrayActions buildActions(std::function<QCoro::Task<>()> exit);
    QCoro::Task<> openMainWindow();
    QCoro::Task<> createAndOpenNote();

    // Replaceable operations.
    std::function<QCoro::Task<>()> restoreWindow;
    std::function<void(const QString &location)> openRoute;
    // Creates a rich-text note; its id, or none.
    std::function<QCoro::Task<std::optional<QString>>()> createDesktopNote;
};

class DesktopAppLifecycleService {
public:
    struct Dependencies {
        std::shared_ptr<WindowLifecycleAdapter> window;
        std::function<QCoro::Task<bool>(SystemTrayActions)> trayInitializer;
        std::function<QCoro::Task<>()> trayDisposer;
        std::function<QCoro::Task<>()> singleInstanceDisposer;
        // Writes what the editors hold and drains the databases before the window goes;
        // by default finishWritesBeforeQuit.
        std::function<QCoro::Task<>()> writesFlusher;
        std::function<SystemTrayActions(std::function<QCoro::Task<>()> exit)> actionsBuilder;
        ErrorReporter reporter;
        bool supported = true;
    };
    static DesktopAppLifecycleService &instance();
    // Missing dependencies take the shared services.
    DesktopAppLifecycleService();
    explicit DesktopAppLifecycleService(Dependencies dependencies);

    QCoro::Task<bool> initialize();
    QCoro::Task<> handleWindowClose();
    QCoro::Task<> hideWindow();
    QCoro::Task<> openMainWindow();
    QCoro::Task<> exitApplication();

    bool isInitialised() const { return _initialised; }
    bool isExiting() const { return _exiting; }
    bool isInterceptionActive() const { return _interceptionActive; }

private:
    QCoro::Task<bool> runInitialize();
    QCoro::Task<> rollBackInterception();
    QCoro::Task<> runExit();
    void reportError(std::exception_ptr error);

    Dependencies _d;
    Completion _initialisation;
    Completion _exit;
    std::optional<SystemTrayActions> _actions;
    bool _initialised = false, _exiting = false, _interceptionActive = false;
};

} // namespace zorv
