#include "zorvpilot/rpc/rpc_envelopes.h"

#include "entity/lan_json_read.h"
#include "zorvline_shared/json_dump.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QUuid>

namespace zorv::pilot {

namespace {

std::optional<Json> rpcOptionalObject(const Json &map, const char *key) {
    const Json *v = lanjson::valueOf(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        throw LanRecordTypeError(std::string("\"") + key + "\" must be an object or null");
    return *v;
}

} // namespace

Json RpcError::toJson() const {
    Json j = Json::object();
    j["code"] = code;
    j["message"] = message.toStdString();
    return j;
}

RpcError RpcError::fromJson(const Json &json) {
    lanjson::requireObject(json, "RpcError");
    return RpcError{lanjson::requiredInteger(json, "code"), lanjson::requiredString(json, "message")};
}

Json RpcRequest::toJson() const {
    Json j = Json::object();
    j["requestId"] = requestId.toStdString();
    j["method"] = method.toStdString();
    j["params"] = params.is_object() ? params : Json::object();
    j["fromDeviceId"] = fromDeviceId.toStdString();
    j["toDeviceId"] = toDeviceId.toStdString();
    j["timeout"] = timeout;
    return j;
}

RpcRequest RpcRequest::fromJson(const Json &json) {
    using namespace lanjson;
    requireObject(json, "RpcRequest");
    RpcRequest r;
    r.requestId = requiredString(json, "requestId");
    r.method = requiredString(json, "method");
    r.params = rpcOptionalObject(json, "params").value_or(Json::object());
    r.fromDeviceId = requiredString(json, "fromDeviceId");
    r.toDeviceId = requiredString(json, "toDeviceId");
    r.timeout = optionalInteger(json, "timeout").value_or(kRpcDefaultTimeoutMs);
    return r;
}

Json RpcResponse::toJson() const & {
    Json j = Json::object();
    j["requestId"] = requestId.toStdString();
    j["success"] = success;
    if (result && !result->is_null())
        j["result"] = *result;
    if (error)
        j["error"] = error->toJson();
    return j;
}

Json RpcResponse::toJson() && {
    Json j = Json::object();
    j["requestId"] = requestId.toStdString();
    j["success"] = success;
    if (result && !result->is_null())
        j["result"] = std::move(*result);
    if (error)
        j["error"] = error->toJson();
    return j;
}

RpcResponse RpcResponse::fromJson(const Json &json) { return fromJson(Json(json)); }

RpcResponse RpcResponse::fromJson(Json &&json) {
    using namespace lanjson;
    requireObject(json, "RpcResponse");
    RpcResponse r;
    r.requestId = requiredString(json, "requestId");
    const std::optional<bool> success = optionalBool(json, "success");
    if (!success)
        throw LanRecordTypeError("\"success\" is required");
    r.success = *success;
    if (const auto v = json.find("result"); v != json.end() && !v->is_null())
        r.result = std::move(*v);
    if (const Json *e = valueOf(json, "error"))
        r.error = RpcError::fromJson(*e);
    return r;
}

Json RpcStreamChunk::toJson() const {
    Json j = Json::object();
    j["requestId"] = requestId.toStdString();
    j["chunk"] = chunk.toStdString();
    return j;
}

RpcStreamChunk RpcStreamChunk::fromJson(const Json &json) {
    lanjson::requireObject(json, "RpcStreamChunk");
    return RpcStreamChunk{lanjson::requiredString(json, "requestId"), lanjson::requiredString(json, "chunk")};
}

Json RpcStreamEnd::toJson() const {
    Json j = Json::object();
    j["requestId"] = requestId.toStdString();
    if (result && !result->is_null())
        j["result"] = *result;
    return j;
}

RpcStreamEnd RpcStreamEnd::fromJson(const Json &json) {
    lanjson::requireObject(json, "RpcStreamEnd");
    return RpcStreamEnd{lanjson::requiredString(json, "requestId"), rpcOptionalObject(json, "result")};
}

QString rpcActionName(LanMessageType type) { return lanMessageTypeName(type); }

bool isRpcMessageType(const std::optional<LanMessageType> &type) {
    return type == LanMessageType::rpcRequest || type == LanMessageType::rpcResponse ||
           type == LanMessageType::rpcError || type == LanMessageType::rpcStreamChunk ||
           type == LanMessageType::rpcStreamEnd;
}

namespace {

// Texts longer than this come from large values (a listing of thousands of entries), which
// take milliseconds to free: they are let go of on the thread pool.
constexpr std::size_t kRpcReleasedAfterBytes = 256 * 1024;

std::string rpcContentText(LanMessageType type, Json payload) {
    Json content = Json::object();
    content["action"] = rpcActionName(type).toStdString();
    content["payload"] = std::move(payload);
    std::string text = dumpJson(content);
    if (text.size() > kRpcReleasedAfterBytes)
        releaseOnWorker(std::move(content));
    return text;
}

LanMessage rpcMessageWithoutContent(LanMessageType type, const QString &fromDeviceId, const QString &toDeviceId) {
    return LanMessage{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .type = type, .fromId = fromDeviceId,
                      .toDeviceId = toDeviceId};
}

} // namespace

LanMessage makeRpcMessage(LanMessageType type, Json payload, const QString &fromDeviceId,
                          const QString &toDeviceId) {
    LanMessage message = rpcMessageWithoutContent(type, fromDeviceId, toDeviceId);
    message.content = QString::fromStdString(rpcContentText(type, std::move(payload)));
    return message;
}

QByteArray rpcMessageText(LanMessageType type, Json payload, const QString &fromDeviceId,
                          const QString &toDeviceId) {
    Json message = rpcMessageWithoutContent(type, fromDeviceId, toDeviceId).toJson();
    message["content"] = rpcContentText(type, std::move(payload)); // keeps the key's place
    return QByteArray::fromStdString(dumpJson(message));
}

Json rpcMessagePayload(const LanMessage &message) {
    const QString text = message.content.value_or(QStringLiteral("{}"));
    std::optional<Json> decoded = tryParseOutsideJson(text.toStdString());
    if (!decoded || !decoded->is_object())
        return Json(nullptr);
    const auto it = decoded->find("payload");
    if (it != decoded->end())
        return std::move(*it);
    if (message.type == LanMessageType::rpcRequest)
        return Json::object();
    return std::move(*decoded);
}

QString rpcErrorText(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const RpcException &e) {
        return e.toString();
    } catch (const RpcCallError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace zorv::pilot
