/*
 * Installs two callbacks through which the assistant functions and the task tools read chat
 * contexts. Both ask ContextService at the moment they are called, so a later change of context is
 * seen without installing again; one answers for a given session, the other for the current one.
 */
#include "features/ai/service/impl/chat_context_hooks.h"

#include "features/ai/service/impl/context_service.h"
#include "features/mcp/service/tools/task_tools.h"
#include "features/ai/service/functions/function_session_context.h"

namespace zorv {

namespace {

FunctionContextType functionContextType(ChatContextType type) {
    switch (type) {
    case ChatContextType::none: return FunctionContextType::none;
    case ChatContextType::note: return FunctionContextType::note;
    case ChatContextType::task: return FunctionContextType::task;
    case ChatContextType::document: return FunctionContextType::document;
    case ChatContextType::searchResult: return FunctionContextType::searchResult;
    case ChatContextType::custom: return FunctionContextType::custom;
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new enumerator has no case.
    return FunctionContextType::none;
}

} // namespace

void installChatContextHooks() {
    FunctionSessionContext::setLookup([](const std::optional<QString> &sessionId) -> std::optional<FunctionChatContext> {
        const std::optional<ChatContext> context = ContextService::instance().getContextForSession(sessionId);
        if (!context)
            return std::nullopt;
        FunctionChatContext out;
        out.type = functionContextType(context->type);
        out.entityId = context->entityId;
        out.data = context->data;
        return out;
    });
    taskToolChatContext = [] { return ContextService::instance().currentContext(); };
}

} // namespace zorv
