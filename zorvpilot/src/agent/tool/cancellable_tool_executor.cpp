/*
 * Runs a tool in a detached coroutine and lets the caller wait for whichever comes first, the
 * tool's outcome or a cancellation. Both report through copies of one completion. Cancelling ends
 * only the wait: nothing here stops the tool, whose coroutine goes on until it returns or throws.
 */
#include "zorvpilot/agent/tool/cancellable_tool_executor.h"

#include "tool_completion.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/tool/agent_tool.h"

namespace zorv::pilot {
namespace {

// Takes everything by value, because the detached coroutine can outlive the execute() frame that
// started it.
QCoro::Task<> runCancellableTool(std::shared_ptr<AgentTool> tool, Json arguments, ToolRunGrant grant,
                                 ToolCompletion<tool::ToolResult> completion,
                                 std::shared_ptr<Subscription> cancelListener) {
    try {
        tool::ToolResult result = co_await tool->executeGranted(std::move(arguments), std::move(grant));
        completion.complete(std::move(result));
    } catch (...) {
        completion.fail(std::current_exception());
    }
    cancelListener->cancel();
}

} // namespace

CancellableToolExecutor::CancellableToolExecutor(std::shared_ptr<AgentTool> tool,
                                                 std::shared_ptr<CancellationToken> token)
    : _tool(std::move(tool)), _token(std::move(token)) {}

QCoro::Task<tool::ToolResult> CancellableToolExecutor::execute(Json arguments, ToolRunGrant grant) {
    ToolCompletion<tool::ToolResult> completion;
    auto cancelListener = std::make_shared<Subscription>();
    // Registered before the tool starts, so a cancellation during its first steps is seen; without
    // a token only the tool ends the wait.
    if (_token)
        *cancelListener = _token->onCancel(
            [completion]() mutable { completion.fail(std::make_exception_ptr(ToolCancelledException())); });
    fireAndForget(runCancellableTool(_tool, std::move(arguments), std::move(grant), completion, cancelListener));
    auto waitForResult = completion.wait();
    tool::ToolResult result = co_await waitForResult;
    co_return result;
}

} // namespace zorv::pilot
