/*
 * Maps channel names to handlers and routes each call to the one registered for its channel. A
 * call is looked up in two stages: invoke finds the channel, then a handler built from a
 * MethodTable finds the method, and a miss at either stage throws MissingPluginError with both
 * names.
 */
#include "zorvline_shared/platform_registry.h"

namespace zorv {

MissingPluginError::MissingPluginError(const QString &c, const QString &m)
    : std::runtime_error(("No implementation found for method " + m + " on channel " + c).toStdString()),
      channel(c), method(m) {}

PlatformError::PlatformError(QString c, QString m, Json d)
    : std::runtime_error(("PlatformError(" + c + ", " + m + ")").toStdString()), code(std::move(c)),
      message(std::move(m)), details(std::move(d)) {}

PlatformRegistry &PlatformRegistry::instance() {
    static PlatformRegistry registry;
    return registry;
}

void PlatformRegistry::registerChannel(const QString &channel, Handler handler) {
    _channels[channel] = std::move(handler);
}

void PlatformRegistry::unregisterChannel(const QString &channel) { _channels.erase(channel); }

bool PlatformRegistry::hasChannel(const QString &channel) const { return _channels.count(channel) > 0; }

QCoro::Task<Json> PlatformRegistry::invoke(QString channel, QString method, Json arguments) {
    auto it = _channels.find(channel);
    if (it == _channels.end())
        throw MissingPluginError(channel, method);
    // The copy in this frame also keeps the captures of a MethodTable handler alive while its
    // coroutine runs, and the method and arguments it takes by reference live here too.
    Handler handler = it->second; // a copy: the handler may unregister itself
    co_return co_await handler(method, arguments);
}

PluginRegistrar PlatformRegistry::registrarFor(const QString &pluginKey) {
    _pluginKeys.append(pluginKey);
    return PluginRegistrar{pluginKey, this, _host};
}

void PlatformRegistry::reset() {
    _channels.clear();
    _pluginKeys.clear();
    _host = nullptr;
}

PlatformRegistry::Handler MethodTable::handler(const QString &channel) const {
    // The closure holds its own copy of the table, so methods added afterwards do not reach a
    // handler already made.
    return [channel, methods = _methods](const QString &method, const Json &args) -> QCoro::Task<Json> {
        auto it = methods.find(method);
        if (it == methods.end())
            throw MissingPluginError(channel, method);
        co_return co_await it->second(args);
    };
}

} // namespace zorv
