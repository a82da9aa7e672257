#pragma once
// Everything the model of an agent can call: a name, a description, the JSON
// schema of its argument object, permission data and an asynchronous execute.
#include "zorvline_shared/json_fwd.h"
#include "zorvpilot/agent/tool/tool_result.h"
#include "zorvpilot/llm/llm_types.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv::pilot {

// How a call that the permission check let through is run (ToolPermissionManager::checkCall).
// A parameter's default of this type is written `ToolRunGrant()`: braces make an aggregate that an
// awaiting caller's statement destroys twice under g++ 12.
struct ToolRunGrant {
    // The user allowed this very call on the permission card after reading it: a command
    // runs with the user's rights, as one typed in a terminal. Otherwise it is confined.
    bool allowedByUser = false;
    // Where the file-write rules let a confined command write besides its working
    // directory and the session's temporary folder (CommandSandbox::writableFolders).
    QStringList writableFolders;
};

class AgentTool {
public:
    virtual ~AgentTool() = default;
    // The name the model calls; the key in a registry.
    virtual QString name() const = 0;
    // Whether a call goes through the permission check first.
    virtual bool requiresPermission() const = 0;
    // The category that rules and approvals name; by default the tool's name.
    virtual QString permissionType() const { return name(); }
    // The argument whose value a permission request shows and approvals match.
    virtual std::optional<QString> permissionArgKey() const { return std::nullopt; }
    // Another argument of this call that is checked as a "file_read" of its value before
    // the call runs (what a copy or a content search reads must pass the read rules
    // too), also for a tool that needs no permission of its own.
    virtual std::optional<QString> readPermissionArgKey(const Json &arguments) const {
        (void)arguments;
        return std::nullopt;
    }
    // The arguments the call is checked and run with: file tools make their paths
    // absolute and resolve "..", "." and links. Applying it twice changes nothing.
    virtual Json resolveArguments(Json arguments) const;
    // The text the model reads about the tool.
    virtual QString description() const { return {}; }
    // JSON schema of the argument object ("type", "properties", "required"); empty by default.
    virtual Json inputJsonSchema() const;
    // Runs one call with its decoded argument map. A tool reports its own failures as
    // an error result; what it throws the tool-calling loop turns into one. The base,
    // for tools that are only held and checked, throws std::logic_error.
    virtual QCoro::Task<tool::ToolResult> execute(Json arguments);
    // Runs a call as the permission check let it through; by default execute. A tool
    // that runs commands confines them unless the grant says the user allowed the call.
    virtual QCoro::Task<tool::ToolResult> executeGranted(Json arguments, ToolRunGrant grant);
    // Whether the commands a call runs are confined unless the user allowed it: where
    // this machine cannot confine them, the check asks instead of letting a call through.
    virtual bool runsConfined() const { return false; }
    // Asks the call in progress to stop; most tools have nothing to stop.
    virtual void cancel() {}

    // {"name", "description", "inputJsonSchema", "requiresPermission", "permissionType"},
    // then "permissionArgKey" when the tool has one.
    Json toMap() const;
    // The LLM client's definition: {type, properties, required} with each property
    // reduced to type, description, enum, items, properties and required. A blank
    // name becomes "unnamed_tool_" + this object's identity hash in base 36. Values of
    // the wrong kind fail with a type error.
    LlmTool toLlmClientTool() const;
    // The dynamic class name, for log lines.
    QString className() const;
};

// The tool "bg_command" and the background sessions it runs in:
// zorvpilot/agent/tool/builtin/bg_command_tool.h.
class CommandSessionPool;
class BgCommandTool;

} // namespace zorv::pilot
