#pragma once
// The serving side of the LAN RPC: runs the registered method a request names and sends
// its answer, its stream or its error back to the caller through the device's LAN client.
#include "zorvline_shared/json.h"
#include "zorvpilot/rpc/rpc_event_stream.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;
class AgentTimer;
class LanClientServiceImpl;
class Logger;

class RemoteCallServer {
public:
    // The result map, or nothing for a response without "result".
    using Handler = std::function<QCoro::Task<std::optional<Json>>(Json params)>;
    using StreamHandler = std::function<RpcEventStream(Json params)>;

    RemoteCallServer(LanClientServiceImpl &client, QString ownDeviceId, std::shared_ptr<AgentClock> clock = {});
    ~RemoteCallServer();
    RemoteCallServer(const RemoteCallServer &) = delete;
    RemoteCallServer &operator=(const RemoteCallServer &) = delete;

    // Adds a method, replacing an earlier handler of that name.
    void registerMethod(const QString &method, Handler handler);
    void registerStream(const QString &method, StreamHandler handler);
    // Serves one request; completes once a plain handler has been answered.
    QCoro::Task<> handleRequest(Json payload);
    // Clears the handlers and cancels running streams; nothing is sent afterwards.
    void dispose();

    bool isDisposed() const { return _disposed; }
    std::size_t runningStreams() const { return _streams.size(); }

private:
    struct RunningStream;
    QCoro::Task<> handleSyncRequest(RpcRequest request, Handler handler);
    void handleStreamRequest(const RpcRequest &request, const StreamHandler &handler);
    void endStream(const QString &requestId);
    void sendError(const RpcRequest &request, std::int64_t code, const QString &message);
    void send(LanMessageType type, Json payload, const QString &toDeviceId);

    LanClientServiceImpl &_client;
    QString _ownDeviceId;
    std::shared_ptr<AgentClock> _clock;
    std::unique_ptr<Logger> _log;
    std::map<QString, Handler> _handlers;
    std::map<QString, StreamHandler> _streamHandlers;
    std::map<QString, std::unique_ptr<RunningStream>> _streams;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _disposed = false;
};

} // namespace zorv::pilot
