#include "zorvpilot/rpc/remote_call_server.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QTimer>

namespace zorv::pilot {

// One streamed call being served: the subscription to the handler's stream and its limit.
struct RemoteCallServer::RunningStream {
    Subscription subscription;
    std::unique_ptr<AgentTimer> limit;
};

RemoteCallServer::RemoteCallServer(LanClientServiceImpl &client, QString ownDeviceId,
                                   std::shared_ptr<AgentClock> clock)
    : _client(client), _ownDeviceId(std::move(ownDeviceId)), _clock(clock ? std::move(clock) : AgentClock::system()),
      _log(std::make_unique<Logger>(QStringLiteral("RemoteCallServer"))) {}

RemoteCallServer::~RemoteCallServer() {
    dispose();
    *_alive = false;
}

void RemoteCallServer::registerMethod(const QString &method, Handler handler) {
    _handlers[method] = std::move(handler);
}

void RemoteCallServer::registerStream(const QString &method, StreamHandler handler) {
    _streamHandlers[method] = std::move(handler);
}

void RemoteCallServer::send(LanMessageType type, Json payload, const QString &toDeviceId) {
    if (_disposed)
        return;
    _client.sendRpcText(rpcMessageText(type, std::move(payload), _ownDeviceId, toDeviceId));
}

void RemoteCallServer::sendError(const RpcRequest &request, std::int64_t code, const QString &message) {
    Json payload = Json::object();
    payload["requestId"] = request.requestId.toStdString();
    payload["error"] = RpcError{code, message}.toJson();
    send(LanMessageType::rpcError, std::move(payload), request.fromDeviceId);
}

QCoro::Task<> RemoteCallServer::handleRequest(Json payload) {
    if (_disposed)
        co_return;
    RpcRequest request;
    try {
        request = RpcRequest::fromJson(payload);
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("handle RPC request failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!request.toDeviceId.isEmpty() && request.toDeviceId != _ownDeviceId)
        co_return;
    if (const auto s = _streamHandlers.find(request.method); s != _streamHandlers.end()) {
        const StreamHandler handler = s->second;
        handleStreamRequest(request, handler);
        co_return;
    }
    const auto h = _handlers.find(request.method);
    if (h == _handlers.end()) {
        sendError(request, kRpcMethodNotFoundCode, QStringLiteral("方法未注册: ") + request.method);
        co_return;
    }
    Handler handler = h->second;
    co_await handleSyncRequest(std::move(request), std::move(handler));
}

QCoro::Task<> RemoteCallServer::handleSyncRequest(RpcRequest request, Handler handler) {
    const std::weak_ptr<bool> alive = _alive;
    std::optional<Json> result;
    QString failure;
    bool failed = false;
    try {
        QCoro::Task<std::optional<Json>> running = handler(request.params);
        result = co_await std::move(running);
    } catch (...) {
        failed = true;
        failure = rpcErrorText(std::current_exception());
    }
    // The server may have gone while the handler ran.
    if (alive.expired() || _disposed)
        co_return;
    if (failed) {
        sendError(request, kRpcUnknownErrorCode, QStringLiteral("内部错误: ") + failure);
        co_return;
    }
    RpcResponse response{.requestId = request.requestId, .success = true, .result = std::move(result)};
    send(LanMessageType::rpcResponse, std::move(response).toJson(), request.fromDeviceId);
}

void RemoteCallServer::handleStreamRequest(const RpcRequest &request, const StreamHandler &handler) {
    Json params = request.params;
    params["_requestId"] = request.requestId.toStdString();
    params["_fromDeviceId"] = request.fromDeviceId.toStdString();
    const QString requestId = request.requestId;
    const QString caller = request.fromDeviceId;
    try {
        RpcEventStream stream = handler(params);
        auto running = std::make_unique<RunningStream>();
        RunningStream *r = running.get();
        endStream(requestId); // a repeated request id replaces the earlier one
        _streams[requestId] = std::move(running);
        r->subscription = stream.listen(
            [this, requestId, caller](const RpcStreamEvent &event) {
                if (event.isDone) {
                    const RpcStreamEnd end{requestId, event.result};
                    send(LanMessageType::rpcStreamEnd, end.toJson(), caller);
                } else if (event.chunk) {
                    const RpcStreamChunk chunk{requestId, *event.chunk};
                    send(LanMessageType::rpcStreamChunk, chunk.toJson(), caller);
                }
            },
            [this, request](std::exception_ptr error) {
                sendError(request, kRpcUnknownErrorCode, QStringLiteral("流式处理错误: ") + rpcErrorText(error));
            },
            [this, requestId] {
                // Not inside the stream's own call: the subscription goes once the loop is back.
                const std::weak_ptr<bool> alive = _alive;
                QTimer::singleShot(0, [this, alive, requestId] {
                    if (!alive.expired())
                        endStream(requestId);
                });
            });
        if (request.timeout > 0 && _streams.count(requestId)) {
            const std::weak_ptr<bool> alive = _alive;
            r->limit = _clock->startTimer(std::chrono::milliseconds(request.timeout), false, [this, alive, requestId] {
                QTimer::singleShot(0, [this, alive, requestId] {
                    if (!alive.expired())
                        endStream(requestId);
                });
            });
        }
    } catch (...) {
        endStream(requestId);
        sendError(request, kRpcUnknownErrorCode, QStringLiteral("流式处理启动失败: ") + rpcErrorText(std::current_exception()));
    }
}

void RemoteCallServer::endStream(const QString &requestId) {
    const auto it = _streams.find(requestId);
    if (it == _streams.end())
        return;
    std::unique_ptr<RunningStream> running = std::move(it->second);
    _streams.erase(it);
    running->subscription.cancel();
}

void RemoteCallServer::dispose() {
    _disposed = true;
    _handlers.clear();
    _streamHandlers.clear();
    auto streams = std::exchange(_streams, {});
    for (auto &[id, running] : streams)
        running->subscription.cancel();
    // Stream limits may be ticking right now; they go once the loop is back.
    for (auto &[id, running] : streams) {
        std::shared_ptr<RunningStream> kept(std::move(running));
        QTimer::singleShot(0, [kept] {});
    }
}

} // namespace zorv::pilot
