#include "zorvpilot/rpc/remote_call_manager.h"

#include "entity/lan_json_read.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QTimer>
#include <QUuid>

#include <coroutine>

namespace zorv::pilot {

namespace {

QString rpcCallerUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// The completion of one plain call; the waiting caller resumes from the loop.
struct RemoteCallManager::PendingCall {
    bool completed = false;
    Json value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void finish() {
        completed = true;
        if (auto h = std::exchange(waiter, nullptr))
            QTimer::singleShot(0, [h] { h.resume(); });
    }
    void complete(Json v) {
        value = std::move(v);
        finish();
    }
    void fail(std::exception_ptr e) {
        error = std::move(e);
        finish();
    }

    struct Awaiter {
        std::shared_ptr<PendingCall> call;
        bool await_ready() const noexcept { return call->completed; }
        void await_suspend(std::coroutine_handle<> h) noexcept { call->waiter = h; }
        Json await_resume() {
            if (call->error)
                std::rethrow_exception(call->error);
            return std::move(call->value); // the call is answered once
        }
    };
};

RemoteCallManager::RemoteCallManager(LanClientServiceImpl &client, QString ownDeviceId,
                                     std::shared_ptr<AgentClock> clock)
    : _client(client), _ownDeviceId(std::move(ownDeviceId)), _clock(clock ? std::move(clock) : AgentClock::system()),
      _log(std::make_unique<Logger>(QStringLiteral("RemoteCallManager"))) {}

RemoteCallManager::~RemoteCallManager() {
    dispose();
    *_alive = false;
}

bool RemoteCallManager::send(LanMessage message) { return _client.sendLanMessage(message); }

QCoro::Task<Json> RemoteCallManager::invoke(QString method, Json params, QString toDeviceId) {
    if (_disposed)
        throw RpcCallError(QStringLiteral("RemoteCallManager 已释放"));
    const QString requestId = rpcCallerUuid();
    const RpcRequest request{.requestId = requestId, .method = method,
                             .params = params.is_object() ? params : Json::object(), .fromDeviceId = _ownDeviceId,
                             .toDeviceId = toDeviceId, .timeout = kRpcDefaultTimeoutMs};
    // Offline the request is refused, never kept: a call its caller gave up must not run later.
    if (!send(makeRpcMessage(LanMessageType::rpcRequest, request.toJson(), _ownDeviceId, toDeviceId)))
        throw RpcCallError(QStringLiteral("未连接到服务器"));
    auto call = std::make_shared<PendingCall>();
    _pendingCalls[requestId] = call;
    setupTimeout(requestId, std::chrono::milliseconds(kRpcDefaultTimeoutMs));

    const std::weak_ptr<bool> alive = _alive;
    PendingCall::Awaiter awaiter{call};
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await awaiter;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!alive.expired())
            cleanupRequest(requestId);
        std::rethrow_exception(failure);
    }
    co_return answer;
}

std::pair<QString, RpcEventStream> RemoteCallManager::invokeStreamWithId(const QString &method, const Json &params,
                                                                         const QString &toDeviceId) {
    if (_disposed)
        throw RpcCallError(QStringLiteral("RemoteCallManager 已释放"));
    const QString requestId = rpcCallerUuid();
    const std::weak_ptr<bool> alive = _alive;
    RpcStreamController controller([this, alive, requestId] {
        if (!alive.expired())
            cleanupRequest(requestId);
    });
    const RpcRequest request{.requestId = requestId, .method = method,
                             .params = params.is_object() ? params : Json::object(), .fromDeviceId = _ownDeviceId,
                             .toDeviceId = toDeviceId, .timeout = 0};
    if (!send(makeRpcMessage(LanMessageType::rpcRequest, request.toJson(), _ownDeviceId, toDeviceId)))
        throw RpcCallError(QStringLiteral("未连接到服务器"));
    _streamControllers.emplace(requestId, controller);
    return {requestId, controller.stream()};
}

void RemoteCallManager::setupTimeout(const QString &requestId, std::chrono::milliseconds timeout) {
    const std::weak_ptr<bool> alive = _alive;
    _timeoutTimers[requestId] = _clock->startTimer(timeout, false, [this, alive, requestId, timeout] {
        if (alive.expired())
            return;
        const auto it = _pendingCalls.find(requestId);
        if (it == _pendingCalls.end() || it->second->completed)
            return;
        it->second->fail(std::make_exception_ptr(RpcTimeoutException(timeout)));
        cleanupRequest(requestId);
    });
}

std::unique_ptr<AgentTimer> RemoteCallManager::takeTimer(const QString &requestId) {
    const auto it = _timeoutTimers.find(requestId);
    if (it == _timeoutTimers.end())
        return nullptr;
    std::unique_ptr<AgentTimer> timer = std::move(it->second);
    _timeoutTimers.erase(it);
    return timer;
}

void RemoteCallManager::cleanupRequest(const QString &requestId) {
    releaseTimerLater(takeTimer(requestId));
    _pendingCalls.erase(requestId);
    const auto it = _streamControllers.find(requestId);
    if (it != _streamControllers.end()) {
        RpcStreamController controller = it->second;
        _streamControllers.erase(it);
        controller.close();
    }
}

void RemoteCallManager::handleResponse(Json payload) {
    if (_disposed)
        return;
    try {
        RpcResponse response = RpcResponse::fromJson(std::move(payload));
        const auto it = _pendingCalls.find(response.requestId);
        if (it == _pendingCalls.end() || it->second->completed)
            return;
        releaseTimerLater(takeTimer(response.requestId));
        const std::shared_ptr<PendingCall> call = it->second;
        _pendingCalls.erase(it);
        Json result = Json::object();
        // Room for all three first: a map that grows copies its values, a large result too.
        result.get_ref<Json::object_t &>().reserve(3);
        result["success"] = response.success;
        result["result"] = response.result ? std::move(*response.result) : Json(nullptr);
        result["error"] = response.error ? response.error->toJson() : Json(nullptr);
        call->complete(std::move(result));
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("handle RPC response failed: ") + QString::fromUtf8(e.what()));
    }
}

void RemoteCallManager::handleError(const Json &payload) {
    if (_disposed)
        return;
    try {
        lanjson::requireObject(payload, "RPC error");
        const std::optional<QString> requestId = lanjson::optionalString(payload, "requestId");
        if (!requestId)
            return;
        std::int64_t code = kRpcUnknownErrorCode;
        QString message = QStringLiteral("未知错误");
        if (const Json *error = lanjson::valueOf(payload, "error"); error && error->is_object()) {
            code = lanjson::optionalInteger(*error, "code").value_or(kRpcUnknownErrorCode);
            message = lanjson::optionalString(*error, "message").value_or(QStringLiteral("未知错误"));
        }
        const auto exception = std::make_exception_ptr(RpcException(code, message));
        if (const auto it = _pendingCalls.find(*requestId); it != _pendingCalls.end() && !it->second->completed) {
            releaseTimerLater(takeTimer(*requestId));
            const std::shared_ptr<PendingCall> call = it->second;
            _pendingCalls.erase(it);
            call->fail(exception);
            return;
        }
        if (const auto it = _streamControllers.find(*requestId);
            it != _streamControllers.end() && !it->second.isClosed()) {
            releaseTimerLater(takeTimer(*requestId));
            RpcStreamController controller = it->second;
            _streamControllers.erase(it);
            controller.addError(exception);
            controller.close();
        }
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("handle RPC error failed: ") + QString::fromUtf8(e.what()));
    }
}

void RemoteCallManager::handleStreamChunk(const Json &payload) {
    if (_disposed)
        return;
    try {
        const RpcStreamChunk chunk = RpcStreamChunk::fromJson(payload);
        const auto it = _streamControllers.find(chunk.requestId);
        if (it == _streamControllers.end() || it->second.isClosed())
            return;
        RpcStreamController controller = it->second;
        controller.add(RpcStreamEvent::makeChunk(chunk.chunk));
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("handle RPC stream chunk failed: ") + QString::fromUtf8(e.what()));
    }
}

void RemoteCallManager::handleStreamEnd(const Json &payload) {
    if (_disposed)
        return;
    try {
        const RpcStreamEnd end = RpcStreamEnd::fromJson(payload);
        const auto it = _streamControllers.find(end.requestId);
        if (it == _streamControllers.end() || it->second.isClosed())
            return;
        releaseTimerLater(takeTimer(end.requestId));
        RpcStreamController controller = it->second;
        _streamControllers.erase(it);
        controller.add(RpcStreamEvent::done(end.result.value_or(Json::object())));
        controller.close();
    } catch (const std::exception &e) {
        _log->warn(QStringLiteral("handle RPC stream end failed: ") + QString::fromUtf8(e.what()));
    }
}

void RemoteCallManager::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    for (auto &[id, timer] : _timeoutTimers)
        releaseTimerLater(std::move(timer));
    _timeoutTimers.clear();
    const auto released = std::make_exception_ptr(RpcCallError(QStringLiteral("RemoteCallManager 已释放")));
    const auto calls = std::exchange(_pendingCalls, {});
    for (const auto &[id, call] : calls)
        if (!call->completed)
            call->fail(released);
    const auto streams = std::exchange(_streamControllers, {});
    for (auto [id, controller] : streams) {
        controller.addError(released);
        controller.close();
    }
}

} // namespace zorv::pilot
