#pragma once
// Hands the assistant's chat contexts to the readers that cannot depend on the context
// service themselves: the assistant functions and the App MCP server's task tools.

namespace zorv {

void installChatContextHooks();

} // namespace zorv
