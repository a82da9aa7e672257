#pragma once
// Runs one tool call so that a cancel of the turn ends the wait at once. The tool
// itself goes on in the background (only its cancel stops it); its late result or
// failure is dropped. A token cancelled before the call sends no event, so such a
// call runs to its end.
#include "zorvline_shared/json_fwd.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/tool_result.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace zorv::pilot {

class CancellationToken;

class ToolCancelledException : public std::runtime_error {
public:
    ToolCancelledException() : std::runtime_error("Tool execution cancelled") {}
    QString message() const { return QStringLiteral("Tool execution cancelled"); }
    QString toString() const { return message(); }
};

class CancellableToolExecutor {
public:
    CancellableToolExecutor(std::shared_ptr<AgentTool> tool, std::shared_ptr<CancellationToken> token);

    // The tool's result, its failure unchanged, or ToolCancelledException on a cancel event.
    // The call runs as the grant of its permission check says (AgentTool::executeGranted).
    QCoro::Task<tool::ToolResult> execute(Json arguments, ToolRunGrant grant = ToolRunGrant());

private:
    std::shared_ptr<AgentTool> _tool;
    std::shared_ptr<CancellationToken> _token;
};

} // namespace zorv::pilot
