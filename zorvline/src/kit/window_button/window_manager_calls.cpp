#include "kit/window_button/window_manager_calls.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/platform_registry.h"

namespace zorv {

namespace {
QCoro::Task<Json> callWindowManager(QString method, Json args = nullptr) {
    co_return co_await PlatformRegistry::instance().invoke(QStringLiteral("window_manager"), std::move(method), std::move(args));
}
} // namespace

QCoro::Task<bool> WindowManagerCalls::isMaximized() {
    const Json answer = co_await callWindowManager(QStringLiteral("isMaximized"));
    co_return answer.is_boolean() && answer.get<bool>();
}

QCoro::Task<> WindowManagerCalls::maximize() { co_await callWindowManager(QStringLiteral("maximize")); }
QCoro::Task<> WindowManagerCalls::unmaximize() { co_await callWindowManager(QStringLiteral("unmaximize")); }
QCoro::Task<> WindowManagerCalls::minimize() { co_await callWindowManager(QStringLiteral("minimize")); }
QCoro::Task<> WindowManagerCalls::startDragging() { co_await callWindowManager(QStringLiteral("startDragging")); }

QCoro::Task<bool> WindowManagerCalls::isAlwaysOnTop() {
    const Json answer = co_await callWindowManager(QStringLiteral("isAlwaysOnTop"));
    co_return answer.is_boolean() && answer.get<bool>();
}

QCoro::Task<> WindowManagerCalls::setAlwaysOnTop(bool onTop) {
    Json args = Json::object();
    args["isAlwaysOnTop"] = onTop;
    co_await callWindowManager(QStringLiteral("setAlwaysOnTop"), std::move(args));
}

QCoro::Task<> setUpMacosWindow() { co_return; }

} // namespace zorv
