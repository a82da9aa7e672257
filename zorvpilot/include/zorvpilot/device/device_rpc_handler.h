#pragma once
// What this device serves to the other devices of its hub over the RPC. The agent methods
// drive an agent that runs here and read or write files inside the shared folders; the host
// methods read and merge this device's agent data (employees, sessions, messages, skills,
// global skills, projects, session summaries), update its description and hand out or
// refresh model configurations. Every connection registers the whole set anew.
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace zorv::pilot {

class RemoteCallServer;

class DeviceRpcHandler {
public:
    static DeviceRpcHandler &getInstance(const QString &deviceId);
    explicit DeviceRpcHandler(QString deviceId) : _deviceId(std::move(deviceId)) {}

    // The agent methods first, then the host methods; a name registered before is replaced.
    void registerAll(RemoteCallServer &server);
    void registerHostMethods(RemoteCallServer &server);

    // The eighteen host methods in registration order.
    static QStringList hostMethodNames();
    // One host method as the server runs it; a failure becomes the caller's error 1999.
    QCoro::Task<Json> callHost(QString method, Json params);

    const QString &deviceId() const { return _deviceId; }

private:
    QString _deviceId;
};

} // namespace zorv::pilot
