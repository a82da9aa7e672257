#include "zorv_ui/mvc_controller.h"

#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/log_util.h"

#include <stdexcept>

namespace zorv::ui {

MvcController::MvcController(QObject *parent) : QObject(parent) {}
// Subscriptions still attached would call back into a dead controller.
MvcController::~MvcController() {
    for (const Subscription &s : _subscriptions)
        s.remove();
}

void MvcController::printError(const char *where, std::exception_ptr error) {
    const ErrorDescription d = describeException(error);
    LogUtil::print(QStringLiteral("[MvcController] %1: %2: %3").arg(QString::fromLatin1(where), d.typeName, d.text));
}

void MvcController::updateView() {
    try {
        notifyListeners();
    } catch (...) {
        printError("updateView", std::current_exception());
    }
}

std::function<void()> MvcController::updateViewCallback() {
    QPointer<MvcController> self(this);
    return [self] {
        if (self)
            self->updateView();
    };
}

void MvcController::Subscription::remove() const {
    if (!alive.expired())
        notifier->removeListener(id);
}

void MvcController::listen(ChangeNotifier *notifier, std::function<void()> callback) {
    const auto id = notifier->addListener(std::move(callback));
    _subscriptions.push_back({notifier, notifier->lifetime(), id});
}

void MvcController::clearListen() {
    // Removing a listener calls no user code, so the list cannot change under
    // the walk; a subscription made later is not touched.
    const std::vector<Subscription> current = std::move(_subscriptions);
    _subscriptions.clear();
    for (const Subscription &s : current)
        s.remove();
}

QCoro::Task<bool> MvcController::loading(std::function<QCoro::Task<>()> job) {
    // The view may delete its controller while the job runs (a page closed mid-load).
    QPointer<MvcController> self(this);
    setIsLoading(true);
    updateView();
    bool ok = true;
    try {
        co_await job();
    } catch (...) {
        ok = false;
        printError("loading", std::current_exception());
    }
    if (!self)
        co_return false;
    setIsLoading(false);
    updateView();
    co_return ok;
}

void MvcController::onInitState(QWidget *context, MvcView *view) {
    if (auto *mixin = dynamic_cast<MvcMixin *>(this))
        mixin->onInit(context, view);
}

void MvcController::didChangeDependencies() { isActive = true; }

void MvcController::onDidUpdateWidget(QWidget *context, MvcController *oldController) {
    oldController->clearListen();
    setIsLoading(oldController->isLoading());
    isActive = oldController->isActive;
    if (auto *mixin = dynamic_cast<MvcMixin *>(this))
        mixin->onReplace(context, oldController);
}

void MvcController::onDispose() {
    isActive = false;
    clearListen();
}

void MvcContextController::onInitState(QWidget *ctx, MvcView *view) {
    context = ctx;
    MvcController::onInitState(ctx, view);
}

void MvcContextController::onDidUpdateWidget(QWidget *ctx, MvcController *oldController) {
    auto *old = dynamic_cast<MvcContextController *>(oldController);
    if (!old)
        throw std::logic_error("MvcContextController replaced by a controller of another kind");
    MvcController::onDidUpdateWidget(ctx, oldController);
    if (!old->context)
        throw std::logic_error("the previous controller has no context");
    context = old->context;
}

} // namespace zorv::ui
