/*
 * Holds the session ids and the cancel token that provider turns share, and runs the functions a
 * model asks for. A call's argument text is parsed, checked to be an object and handed to
 * ChatFunctions, and the outcome comes back as an AIAction marked as success or failure.
 */
#include "features/ai/service/ai_provider/base_ai_provider.h"
#include "zorvline_shared/outside_json.h"
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/functions/chat_functions.h"
#include "core/space/space_util.h"

#include <utility>

namespace zorv {

void BaseAIProvider::setSessionInfo(std::optional<QString> projectUuid, std::optional<QString> sessionId) {
    _projectUuid = std::move(projectUuid);
    _sessionId = std::move(sessionId);
}

void BaseAIProvider::cancelRunningTurns() {
    // A fresh token is in place before the old one is cancelled, so turns holding a copy of the
    // old token stop while a turn started later gets an uncancelled one.
    pilot::LlmCancelToken running = std::exchange(_turns, pilot::LlmCancelToken());
    running.cancel();
}

QCoro::Task<AIAction> BaseAIProvider::executeFunctionCall(FunctionCall call) {
    Json arguments;
    QString decodeError;
    try {
        arguments = zorv::parseOutsideJson(call.arguments);
        if (!arguments.is_object())
            decodeError = QStringLiteral("arguments are not a JSON object");
    } catch (const std::exception &e) {
        decodeError = QString::fromUtf8(e.what());
    }
    if (!decodeError.isEmpty()) {
        // Bad arguments, such as the text [1], come back as a failed action and not as an
        // exception; no function has run at this point.
        AIAction failed = AIAction::create(AIActionType::search, Json::object());
        failed.markFailed(QStringLiteral("Invalid arguments: ") + decodeError);
        co_return failed;
    }
    // Local copies keep both ids fixed for this call even if setSessionInfo runs while it is
    // suspended.
    const std::optional<QString> projectUuid = _projectUuid;
    const std::optional<QString> sessionId = _sessionId;
    auto running = ChatFunctions::executeFunction(call.name, std::move(arguments), projectUuid, sessionId,
                                                  SpaceUtil::getCurrentSpaceId());
    FunctionResult result = co_await std::move(running);
    AIAction action = AIAction::create(aiActionTypeForFunction(call.name), Json::object());
    if (result.isSuccess)
        action.markSuccess(result.data);
    else
        action.markFailed(result.error.value_or(QStringLiteral("Unknown error")), result.data);
    co_return action;
}

QList<FunctionCallDefinition> BaseAIProvider::supportedFunctions() const {
    QList<FunctionCallDefinition> list;
    for (const FunctionDefinition &d : ChatFunctions::allDefinitions())
        list.append(FunctionCallDefinition{d.name, d.description, d.parameters});
    return list;
}

} // namespace zorv
