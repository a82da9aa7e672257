#include "zorv_ui/mvc_controller.h"

#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/log_util.h"

#include <stdexcept>

namespace zorv::ui {

MvcController::MvcController(QObject *parent) : QObject(parent) {}
MvcController::~MvcController() = default;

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

void MvcController::listen(ChangeNotifier *notifier, std::function<void()> callback) {
    const auto id = notifier->addListener(std::move(callback));
    _removers.push_back([notifier, id] { notifier->removeListener(id); });
}

void MvcController::clearListen() {
    // Removers stay in the list; running one again does nothing.
    const std::size_t n = _removers.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (_removers.size() != n)
            throw std::logic_error("listen subscriptions changed while they were being cleared");
        _removers[i]();
    }
}

QCoro::Task<bool> MvcController::loading(std::function<QCoro::Task<>()> job) {
    setIsLoading(true);
    updateView();
    bool ok = true;
    try {
        co_await job();
    } catch (...) {
        ok = false;
        printError("loading", std::current_exception());
    }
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
