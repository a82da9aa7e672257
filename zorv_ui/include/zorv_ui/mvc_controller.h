#pragma once
// The controller half of every screen. The controller owns the screen's state
// and calls updateView(); its MvcView rebuilds from it.
#include "zorv_ui/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv::ui {

class MvcView;

class MvcController : public QObject, public ChangeNotifier {
    Q_OBJECT
public:
    explicit MvcController(QObject *parent = nullptr);
    ~MvcController() override;

    // True from the view's first dependency pass until onDispose.
    bool isActive = false;
    virtual bool isLoading() const { return _isLoading; }
    virtual void setIsLoading(bool value) { _isLoading = value; }

    // Makes the bound view rebuild. Never throws.
    void updateView();
    std::function<void()> updateViewCallback();

    // Subscribes a callback to another notifier until clearListen / onDispose /
    // replacement, or until either side is destroyed.
    void listen(ChangeNotifier *notifier, std::function<void()> callback);
    // Detaches every subscription, in the order they were made, and forgets them.
    void clearListen();
    std::size_t listenCount() const { return _subscriptions.size(); }

    // Runs a job with isLoading raised; an exception is printed and yields nothing.
    template <typename T>
    QCoro::Task<std::optional<T>> loading(std::function<QCoro::Task<T>()> job);
    QCoro::Task<bool> loading(std::function<QCoro::Task<>()> job); // true when the job succeeded

    // Life-cycle hooks, called by the view; overrides call the base.
    virtual void onInitState(QWidget *context, MvcView *view);
    virtual void didChangeDependencies();
    virtual void onDidUpdateWidget(QWidget *context, MvcController *oldController);
    virtual void onDispose();
    virtual bool wantKeepAlive() const { return false; }

protected:
    static void printError(const char *where, std::exception_ptr error);

private:
    // One per listen(): the notifier may die first, so it is reached only
    // while its lifetime token lives.
    struct Subscription {
        ChangeNotifier *notifier;
        std::weak_ptr<const void> alive;
        ChangeNotifier::ListenerId id;
        void remove() const;
    };
    bool _isLoading = false;
    std::vector<Subscription> _subscriptions;
};

// A controller that keeps the view context of its view.
class MvcContextController : public MvcController {
    Q_OBJECT
public:
    using MvcController::MvcController;
    // Set in onInitState and never cleared: test isActive before using it.
    QPointer<QWidget> context;
    void onInitState(QWidget *context, MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, MvcController *oldController) override;
};

// Optional hooks for a controller's own initialisation and replacement.
class MvcMixin {
public:
    virtual ~MvcMixin() = default;
    virtual void onInit(QWidget *context, MvcView *view) {}
    virtual void onReplace(QWidget *context, MvcController *previous) {}
};

template <typename T>
QCoro::Task<std::optional<T>> MvcController::loading(std::function<QCoro::Task<T>()> job) {
    QPointer<MvcController> self(this);
    setIsLoading(true);
    updateView();
    std::optional<T> result;
    try {
        result = co_await job();
    } catch (...) {
        printError("loading", std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    setIsLoading(false);
    updateView();
    co_return result;
}

} // namespace zorv::ui
