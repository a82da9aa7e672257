#pragma once
// The caller side of the LAN RPC: sends requests through the device's LAN client and
// matches the answers that the device's message handler hands back by request id.
#include "zorvline_shared/json.h"
#include "zorvpilot/rpc/rpc_event_stream.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <utility>

namespace zorv::pilot {

class AgentClock;
class AgentTimer;
class LanClientServiceImpl;
class Logger;

class RemoteCallManager {
public:
    // `clock` null means the system clock. The client is not owned.
    RemoteCallManager(LanClientServiceImpl &client, QString ownDeviceId, std::shared_ptr<AgentClock> clock = {});
    ~RemoteCallManager();
    RemoteCallManager(const RemoteCallManager &) = delete;
    RemoteCallManager &operator=(const RemoteCallManager &) = delete;

    // A plain call: {"success", "result", "error"}. Fails with RpcTimeoutException after 30 s
    // without an answer, RpcException when the callee reported an error, RpcCallError
    // "RemoteCallManager 已释放" once disposed and "未连接到服务器" when the request
    // cannot be sent now (it is never kept for later).
    QCoro::Task<Json> invoke(QString method, Json params, QString toDeviceId);
    // A streamed call, without a time-out; cancelling the stream's subscription forgets the
    // call. Throws RpcCallError as invoke does.
    std::pair<QString, RpcEventStream> invokeStreamWithId(const QString &method, const Json &params,
                                                          const QString &toDeviceId);

    void handleResponse(Json payload);
    void handleError(const Json &payload);
    void handleStreamChunk(const Json &payload);
    void handleStreamEnd(const Json &payload);
    void dispose();

    bool isDisposed() const { return _disposed; }
    std::size_t openRequests() const { return _pendingCalls.size() + _streamControllers.size(); }

    struct PendingCall;

private:
    void setupTimeout(const QString &requestId, std::chrono::milliseconds timeout);
    void cleanupRequest(const QString &requestId);
    std::unique_ptr<AgentTimer> takeTimer(const QString &requestId);
    bool send(LanMessage message);

    LanClientServiceImpl &_client;
    QString _ownDeviceId;
    std::shared_ptr<AgentClock> _clock;
    std::unique_ptr<Logger> _log;
    std::map<QString, std::shared_ptr<PendingCall>> _pendingCalls;
    std::map<QString, RpcStreamController> _streamControllers;
    std::map<QString, std::unique_ptr<AgentTimer>> _timeoutTimers;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _disposed = false;
};

} // namespace zorv::pilot
