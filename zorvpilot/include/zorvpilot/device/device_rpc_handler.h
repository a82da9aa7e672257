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
struct AiEmployeeSkillEntity;

// The device whose RPC request is being dispatched while the handler starts; the handlers
// see it in their parameters as "_fromDeviceId" (the sender the hub checked).
class RpcCallerScope {
public:
    explicit RpcCallerScope(QString caller);
    ~RpcCallerScope();
    RpcCallerScope(const RpcCallerScope &) = delete;
    RpcCallerScope &operator=(const RpcCallerScope &) = delete;
    static const QString &current();
    // The parameters with "_fromDeviceId" set to the current caller, when there is one.
    static Json withCaller(Json params);

private:
    QString _previous;
};

class DeviceRpcHandler {
public:
    static DeviceRpcHandler &getInstance(const QString &deviceId);
    explicit DeviceRpcHandler(QString deviceId) : _deviceId(std::move(deviceId)) {}

    // The agent methods first, then the host methods; a name registered before is replaced.
    void registerAll(RemoteCallServer &server);
    // The agent methods that drive an employee's agent or read this device's agent stores
    // (the file methods are DeviceFileMethods').
    void registerAgentMethods(RemoteCallServer &server);
    void registerHostMethods(RemoteCallServer &server);

    // The agent methods registerAgentMethods adds, in registration order.
    static QStringList agentMethodNames();

    // The eighteen host methods in registration order.
    static QStringList hostMethodNames();
    // One host method as the server runs it; a failure becomes the caller's error 1999.
    QCoro::Task<Json> callHost(QString method, Json params);

    const QString &deviceId() const { return _deviceId; }

    // A skill's map form as peers get it: a folder skill also carries "resolvedPath", where
    // its files lie below `skillsDir`, unless its name is not one plain path segment.
    static Json skillMap(const AiEmployeeSkillEntity &skill, const QString &skillsDir);

private:
    QString _deviceId;
};

} // namespace zorv::pilot
