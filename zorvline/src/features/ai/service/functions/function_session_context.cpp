#include "features/ai/service/functions/function_session_context.h"

#include "features/ai/service/ai_logger.h"

namespace zorv {

namespace {
FunctionSessionContext::Lookup &sessionContextLookup() {
    static FunctionSessionContext::Lookup lookup;
    return lookup;
}
} // namespace

void FunctionSessionContext::setLookup(Lookup lookup) { sessionContextLookup() = std::move(lookup); }

std::optional<FunctionChatContext> FunctionSessionContext::getContextForSession(const std::optional<QString> &sessionId) {
    if (!sessionContextLookup()) {
        AILogger::debug(QStringLiteral("会话上下文服务未就绪, 不读取会话上下文: ") + sessionId.value_or(QString()));
        return std::nullopt;
    }
    return sessionContextLookup()(sessionId);
}

} // namespace zorv
