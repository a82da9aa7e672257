#pragma once
// Named platform channels: the App reaches a native facility by channel name
// and method. The host registers its native plug-ins by class name; each
// plug-in may serve channels of its own.
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <stdexcept>

namespace zorv {

// No handler for the channel, or the channel does not know the method.
class MissingPluginError : public std::runtime_error {
public:
    MissingPluginError(const QString &channel, const QString &method);
    QString channel, method;
};

// A handler's own failure, with a code and optional details.
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, QString message, Json details = nullptr);
    QString code, message;
    Json details;
};

class PlatformRegistry;

// What a plug-in receives when it registers.
struct PluginRegistrar {
    QString pluginKey;
    PlatformRegistry *registry = nullptr;
    QObject *host = nullptr; // the host's main window
};

class PlatformRegistry {
public:
    using Handler = std::function<QCoro::Task<Json>(const QString &method, const Json &arguments)>;

    static PlatformRegistry &instance();

    void registerChannel(const QString &channel, Handler handler);
    void unregisterChannel(const QString &channel);
    bool hasChannel(const QString &channel) const;

    // Fails with MissingPluginError when no plug-in serves the channel.
    QCoro::Task<Json> invoke(QString channel, QString method, Json arguments = nullptr);

    // Plug-in registration by class name, in the order asked.
    PluginRegistrar registrarFor(const QString &pluginKey);
    QStringList registeredPluginKeys() const { return _pluginKeys; }
    void setHost(QObject *host) { _host = host; }
    QObject *host() const { return _host; }

    void reset(); // for tests

private:
    std::map<QString, Handler> _channels;
    QStringList _pluginKeys;
    QObject *_host = nullptr;
};

// A handler made of one function per method; an unknown method fails with MissingPluginError.
class MethodTable {
public:
    using Method = std::function<QCoro::Task<Json>(const Json &arguments)>;
    MethodTable &on(const QString &method, Method f) {
        _methods[method] = std::move(f);
        return *this;
    }
    PlatformRegistry::Handler handler(const QString &channel) const;

private:
    std::map<QString, Method> _methods;
};

} // namespace zorv
