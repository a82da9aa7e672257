#pragma once
// The agent's side of the confirm tool: a question is published as a confirmRequest
// event and waits, without a time-out, until respondToConfirm answers it or the agent
// fails every open question (when it is disposed or its session is cleared).
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_event.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

class ToolRegistry;

class AgentConfirmWiring {
public:
    // `setPermissionBlocked` marks the message processor blocked by a request id (none
    // clears the mark); it may be empty while there is no processor.
    AgentConfirmWiring(QString employeeId, std::function<void(const AgentEvent &event)> emitEvent,
                       std::function<void(std::optional<QString> requestId)> setPermissionBlocked = {});
    ~AgentConfirmWiring();
    AgentConfirmWiring(const AgentConfirmWiring &) = delete;
    AgentConfirmWiring &operator=(const AgentConfirmWiring &) = delete;

    // Installs the callback on the registry's confirm tool (logs when there is none).
    void injectConfirmToolCallbacks(const ToolRegistry &registry);
    // The callback: completes with the chosen option or fails with what ended the wait.
    QCoro::Task<QString> onConfirmRequest(AgentConfirmRequest request);
    // Answers a waiting question and announces the answer; an unknown id only warns.
    // Gives whether a question was waiting.
    bool respondToConfirm(const QString &requestId, const QString &selectedOption);
    // Ends every waiting question with this failure.
    void failAll(const QString &reason);
    // The oldest waiting question.
    std::optional<AgentConfirmRequest> getPendingConfirmRequest() const;
    int pendingCount() const { return int(_requests.size()); }

    // When set, told which question closed instead of `setPermissionBlocked` with none.
    std::function<void(const QString &requestId)> onQuestionClosed;

    struct Completion;

private:
    QString _employeeId;
    std::function<void(const AgentEvent &)> _emit;
    std::function<void(std::optional<QString>)> _setBlocked;
    // Request id to its question and completion, in the order they were asked.
    std::vector<std::pair<QString, AgentConfirmRequest>> _requests;
    std::vector<std::pair<QString, std::shared_ptr<Completion>>> _completers;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
