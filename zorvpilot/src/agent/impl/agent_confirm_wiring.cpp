/*
 * Carries a question from the confirm tool to the user and brings the answer back. The tool's
 * callback starts onConfirmRequest, which records the question, reports it as an event and
 * suspends. respondToConfirm or failAll then fills the shared Completion and wakes the waiting
 * coroutine, which removes its entries and returns the option or throws. Answers are matched by
 * request id, and both tables are kept in the order in which the ids were first added.
 */
#include "zorvpilot/agent/impl/agent_confirm_wiring.h"

#include "agent/adapter/adapter_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/confirm_tool.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/utils/logger.h"

#include <stdexcept>

namespace zorv::pilot {

// Shared by the table and the waiting coroutine, so it outlives its table entry. Whoever sets done
// also fills value or failure before waking the waiters, and done never goes back to false.
struct AgentConfirmWiring::Completion {
    bool done = false;
    std::optional<QString> value;
    std::optional<QString> failure;
    adapter::WaitList waiters;
};

namespace {

const Logger &confirmLog() {
    static const Logger logger(QStringLiteral("AgentImpl"));
    return logger;
}

// Removes the first match, which is the sole one as long as entries are added through putKey.
template <typename T>
void eraseKey(std::vector<std::pair<QString, T>> &table, const QString &key) {
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->first == key) {
            table.erase(it);
            return;
        }
}

// An existing key keeps its place in the order and gets the new value, so keys stay unique.
template <typename T>
void putKey(std::vector<std::pair<QString, T>> &table, const QString &key, T value) {
    for (auto &entry : table)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    table.emplace_back(key, std::move(value));
}

} // namespace

AgentConfirmWiring::AgentConfirmWiring(QString employeeId, std::function<void(const AgentEvent &event)> emitEvent,
                                       std::function<void(std::optional<QString> requestId)> setPermissionBlocked)
    : _employeeId(std::move(employeeId)), _emit(std::move(emitEvent)), _setBlocked(std::move(setPermissionBlocked)) {}

// The flag falls before the waiters are woken: a coroutine that resumes afterwards reads it and
// leaves the members alone.
AgentConfirmWiring::~AgentConfirmWiring() {
    *_alive = false;
    failAll(QStringLiteral("Agent disposed"));
}

void AgentConfirmWiring::injectConfirmToolCallbacks(const ToolRegistry &registry) {
    if (auto tool = std::dynamic_pointer_cast<ConfirmTool>(registry.getTool(QStringLiteral("confirm")))) {
        std::weak_ptr<bool> alive = _alive;
        // The lambda is a plain function that passes on the task of onConfirmRequest, so its own
        // throw reaches the caller at the call and not at the await.
        tool->onConfirmRequest = [this, alive](AgentConfirmRequest request) -> QCoro::Task<QString> {
            if (!alive.lock())
                throw std::runtime_error("Agent disposed");
            return onConfirmRequest(std::move(request));
        };
        confirmLog().info(QStringLiteral("ConfirmTool injected (onConfirmRequest callback) for ") + _employeeId);
        return;
    }
    confirmLog().warn(QStringLiteral("ConfirmTool not found in registry for injection. Available tools: [") +
                      registry.toolNames().join(QStringLiteral(", ")) + u']');
}

QCoro::Task<QString> AgentConfirmWiring::onConfirmRequest(AgentConfirmRequest request) {
    const QString id = request.requestId;
    auto completion = std::make_shared<Completion>();
    // Both entries are in place before the event goes out, so a listener that answers straight
    // from the event already finds its question.
    putKey(_completers, id, completion);
    putKey(_requests, id, request);
    if (_setBlocked)
        _setBlocked(id);
    if (_emit) {
        AgentEvent event;
        event.type = AgentEventType::confirmRequest;
        event.data = request.toMap();
        event.employeeId = _employeeId;
        _emit(event);
    }
    // The flag is held by the coroutine itself, because this object may be gone when it resumes.
    std::shared_ptr<bool> alive = _alive;
    adapter::WaitFor answered(completion->waiters, [completion] { return completion->done; });
    co_await answered;
    if (*alive) {
        // Only this question's own entries go: a newer one under the same id stays.
        for (const auto &entry : _completers)
            if (entry.first == id && entry.second == completion) {
                // The loop must end after this, as erasing invalidates its iterators.
                eraseKey(_completers, id);
                eraseKey(_requests, id);
                break;
            }
        // onQuestionClosed is told which question ended and takes precedence; lifting the block
        // without an id is the fallback when it is not set.
        if (onQuestionClosed)
            onQuestionClosed(id);
        else if (_setBlocked)
            _setBlocked(std::nullopt);
    }
    if (completion->failure)
        throw std::runtime_error(completion->failure->toStdString());
    // Done without a failure means that respondToConfirm set the value, so the optional is filled
    // here.
    co_return *completion->value;
}

bool AgentConfirmWiring::respondToConfirm(const QString &requestId, const QString &selectedOption) {
    std::shared_ptr<Completion> completion;
    for (const auto &entry : _completers)
        if (entry.first == requestId)
            completion = entry.second;
    // The entry stays until the coroutine has resumed, so a second answer in between is caught by
    // done. The first answer stands and the second returns false.
    if (!completion || completion->done) {
        confirmLog().warn(QStringLiteral("respondToConfirm: no pending confirm request ") + requestId);
        return false;
    }
    completion->done = true;
    completion->value = selectedOption;
    completion->waiters.wakeAll();
    if (_emit) {
        AgentEvent event;
        event.type = AgentEventType::confirmResponse;
        event.data = Json{{"requestId", requestId}, {"selectedOption", selectedOption}};
        event.employeeId = _employeeId;
        _emit(event);
    }
    return true;
}

void AgentConfirmWiring::failAll(const QString &reason) {
    for (const auto &entry : _completers) {
        if (entry.second->done)
            continue;
        entry.second->done = true;
        entry.second->failure = reason;
        entry.second->waiters.wakeAll();
    }
}

// Gives the question at the front of the table, or none. An answered question can still be
// returned until its coroutine removes it.
std::optional<AgentConfirmRequest> AgentConfirmWiring::getPendingConfirmRequest() const {
    if (_requests.empty())
        return std::nullopt;
    return _requests.front().second;
}

} // namespace zorv::pilot
