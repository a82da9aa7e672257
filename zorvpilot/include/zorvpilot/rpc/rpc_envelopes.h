#pragma once
// The records of a LAN remote call, carried as the payload of the five RPC message types,
// and the errors a caller receives.
#include "zorvline_shared/json.h"
#include "zorvpilot/entity/lan_message.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zorv::pilot {

inline constexpr std::int64_t kRpcDefaultTimeoutMs = 30'000;
inline constexpr std::int64_t kRpcUnknownErrorCode = 1999;
inline constexpr std::int64_t kRpcMethodNotFoundCode = 2001;

struct RpcError {
    std::int64_t code = kRpcUnknownErrorCode;
    QString message;

    Json toJson() const;
    static RpcError fromJson(const Json &json);
};

struct RpcRequest {
    QString requestId;
    QString method;
    Json params = Json::object();
    QString fromDeviceId;
    QString toDeviceId;
    std::int64_t timeout = kRpcDefaultTimeoutMs;

    Json toJson() const;
    // "params" absent or null reads as {}, "timeout" absent or null as 30000.
    static RpcRequest fromJson(const Json &json);
};

struct RpcResponse {
    QString requestId;
    bool success = true;
    std::optional<Json> result;
    std::optional<RpcError> error;

    Json toJson() const &;
    // The same, moving the result (a large one is not copied).
    Json toJson() &&;
    static RpcResponse fromJson(const Json &json);
    static RpcResponse fromJson(Json &&json);
};

struct RpcStreamChunk {
    QString requestId;
    QString chunk;

    Json toJson() const;
    static RpcStreamChunk fromJson(const Json &json);
};

struct RpcStreamEnd {
    QString requestId;
    std::optional<Json> result;

    Json toJson() const;
    static RpcStreamEnd fromJson(const Json &json);
};

// One event of a streamed call.
struct RpcStreamEvent {
    std::optional<QString> chunk;
    std::optional<Json> result;
    bool isDone = false;

    static RpcStreamEvent makeChunk(QString text) { return RpcStreamEvent{std::move(text), std::nullopt, false}; }
    static RpcStreamEvent done(Json result) { return RpcStreamEvent{std::nullopt, std::move(result), true}; }
};

// The callee reported an error.
class RpcException : public std::runtime_error {
public:
    RpcException(std::int64_t code, const QString &message)
        : std::runtime_error(message.toStdString()), _code(code), _message(message) {}
    std::int64_t code() const { return _code; }
    const QString &message() const { return _message; }
    // "RpcException: [" + code + "] " + message.
    QString toString() const {
        return QStringLiteral("RpcException: [") + QString::number(_code) + QStringLiteral("] ") + _message;
    }

private:
    std::int64_t _code;
    QString _message;
};

// No answer came within the call's time.
class RpcTimeoutException : public std::runtime_error {
public:
    explicit RpcTimeoutException(std::chrono::milliseconds duration)
        : std::runtime_error("RPC 调用超时"), _duration(duration) {}
    QString message() const { return QStringLiteral("RPC 调用超时"); }
    std::chrono::milliseconds duration() const { return _duration; }

private:
    std::chrono::milliseconds _duration;
};

// A call that could not be made or was given up: "RemoteCallManager 已释放", "未连接到服务器".
class RpcCallError : public std::runtime_error {
public:
    explicit RpcCallError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// The wire name of an RPC message type ("rpcRequest"), used as the content's "action".
QString rpcActionName(LanMessageType type);
bool isRpcMessageType(const std::optional<LanMessageType> &type);
// An RPC message from `fromDeviceId` to `toDeviceId`: content {"action", "payload"}.
LanMessage makeRpcMessage(LanMessageType type, Json payload, const QString &fromDeviceId,
                          const QString &toDeviceId);
// The same message as it goes on the wire (its LanMessage::toText()), written without taking
// the content through UTF-16 text and back: a large answer is not converted twice.
QByteArray rpcMessageText(LanMessageType type, Json payload, const QString &fromDeviceId,
                          const QString &toDeviceId);
// The payload a receiver hands on: the content's "payload"; without one, {} for a request and
// the whole content for the other kinds. Content that is not JSON reads as null.
Json rpcMessagePayload(const LanMessage &message);
// The text of any error a handler or stream raised.
QString rpcErrorText(std::exception_ptr error);

} // namespace zorv::pilot
