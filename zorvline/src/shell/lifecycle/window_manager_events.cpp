/*
 * Receives window events on a registry channel and passes their names on to the subscribers.
 */
#include "shell/lifecycle/window_manager_events.h"

#include "zorvline_shared/platform_registry.h"

namespace zorv {

WindowManagerEvents &WindowManagerEvents::instance() {
    static WindowManagerEvents events;
    return events;
}

void WindowManagerEvents::ensureRegistered() {
    auto &registry = PlatformRegistry::instance();
    // The registry is asked as well as the flag, so a channel that has been dropped from it is
    // registered again.
    if (_registered && registry.hasChannel(kChannel))
        return;
    _registered = true;
    MethodTable table;
    table.on(QStringLiteral("onEvent"), [this](const Json &args) -> QCoro::Task<Json> {
        dispatch(args.value("eventName", QString()));
        co_return Json();
    });
    registry.registerChannel(kChannel, table.handler(kChannel));
}

Subscription WindowManagerEvents::listen(std::function<void(const QString &)> listener) {
    return _events.subscribe(std::move(listener));
}

void WindowManagerEvents::dispatch(const QString &eventName) {
    // A message without "eventName" arrives as an empty string and is not sent.
    if (!eventName.isEmpty())
        _events.send(eventName);
}

} // namespace zorv
