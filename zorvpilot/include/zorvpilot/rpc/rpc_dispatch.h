#pragma once
// Hands an incoming RPC message of the LAN client to the device's caller or serving side.
#include "zorvpilot/entity/lan_message.h"

namespace zorv::pilot {

class RemoteCallManager;
class RemoteCallServer;

// False for a message that is not one of the five RPC types. A request is served without
// waiting for its handler.
bool dispatchRpcMessage(const LanMessage &message, RemoteCallManager &manager, RemoteCallServer &server);

} // namespace zorv::pilot
