#include "zorvpilot/rpc/rpc_dispatch.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"

namespace zorv::pilot {

bool dispatchRpcMessage(const LanMessage &message, RemoteCallManager &manager, RemoteCallServer &server) {
    if (!isRpcMessageType(message.type))
        return false;
    Json payload = rpcMessagePayload(message);
    switch (*message.type) {
    case LanMessageType::rpcRequest:
        fireAndForget(server.handleRequest(payload));
        break;
    case LanMessageType::rpcResponse:
        manager.handleResponse(std::move(payload));
        break;
    case LanMessageType::rpcError:
        manager.handleError(payload);
        break;
    case LanMessageType::rpcStreamChunk:
        manager.handleStreamChunk(payload);
        break;
    case LanMessageType::rpcStreamEnd:
        manager.handleStreamEnd(payload);
        break;
    default:
        break;
    }
    return true;
}

} // namespace zorv::pilot
