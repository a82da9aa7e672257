#pragma once
// What every assistant provider shares: one stream of chunks per user turn, and the
// running of the assistant functions the model asks for.
#include "features/ai/service/entity/ai_action.h"
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/entity/ai_types.h"
#include "zorvpilot/llm/llm_cancel_token.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorv {

struct ChatMessage;

class BaseAIProvider {
public:
    using Stream = QCoro::AsyncGenerator<StreamChatResponse>;

    virtual ~BaseAIProvider() = default;

    void setSessionInfo(std::optional<QString> projectUuid, std::optional<QString> sessionId);
    const std::optional<QString> &projectUuid() const { return _projectUuid; }
    const std::optional<QString> &sessionId() const { return _sessionId; }

    virtual QCoro::Task<> initialize(AIProviderConfig config) = 0;
    // A consumer that stops reading (destroys the stream) ends the turn at the next chunk.
    virtual Stream streamChat(QList<FunctionCallDefinition> functions, QList<ChatMessage> messages,
                              QString systemPrompt) = 0;
    // None when not initialised or when the request fails.
    virtual QCoro::Task<std::optional<QString>> simpleChat(QString prompt, QString systemPrompt) = 0;

    QCoro::Task<AIAction> executeFunctionCall(FunctionCall call);
    QList<FunctionCallDefinition> supportedFunctions() const;

    // Aborts the model request of every turn running now, simple questions included (the
    // program quits): each such stream ends with its request's failure and is not tried again.
    // Later turns are not touched.
    void cancelRunningTurns();

protected:
    // The token a turn starting now gives each of its model requests.
    pilot::LlmCancelToken turnCancelToken() const { return _turns; }

    std::optional<QString> _projectUuid;
    std::optional<QString> _sessionId;
    pilot::LlmCancelToken _turns;
};

} // namespace zorv
