#include "zorvpilot/agent/tool/builtin/builtin_tools.h"

#include "zorvpilot/agent/tool/builtin/agent_data_tools.h"
#include "zorvpilot/agent/tool/builtin/bg_command_tool.h"
#include "zorvpilot/agent/tool/builtin/code_symbols_tool.h"
#include "zorvpilot/agent/tool/builtin/command_execute_tool.h"
#include "zorvpilot/agent/tool/builtin/confirm_tool.h"
#include "zorvpilot/agent/tool/builtin/content_search_tool.h"
#include "zorvpilot/agent/tool/builtin/env_info_tool.h"
#include "zorvpilot/agent/tool/builtin/file_operation_tools.h"
#include "zorvpilot/agent/tool/builtin/file_tools.h"
#include "zorvpilot/agent/tool/builtin/git_operations_tool.h"
#include "zorvpilot/agent/tool/builtin/schedule_sub_agent_tools.h"
#include "zorvpilot/agent/tool/builtin/todo_spec_tools.h"
#include "zorvpilot/agent/tool/builtin/web_tools.h"

namespace zorv::pilot {

QList<std::shared_ptr<AgentTool>> BuiltinTools::all() {
    return {std::make_shared<EndTool>(),
            std::make_shared<ConfirmTool>(),
            std::make_shared<FileReadTool>(),
            std::make_shared<FileWriteTool>(),
            std::make_shared<FileListTool>(),
            std::make_shared<ContentSearchTool>(),
            std::make_shared<CommandExecuteTool>(),
            std::make_shared<BgCommandTool>(),
            std::make_shared<GitOperationsTool>(),
            std::make_shared<FileInfoTool>(),
            std::make_shared<FileCopyTool>(),
            std::make_shared<FileDeleteTool>(),
            std::make_shared<DirectoryCreateTool>(),
            std::make_shared<ScheduleTaskTool>(),
            std::make_shared<SpawnSubAgentTool>(),
            std::make_shared<WebFetchTool>(),
            std::make_shared<WebSearchTool>(),
            std::make_shared<EnvInfoTool>(),
            std::make_shared<FilePatchTool>(),
            std::make_shared<CodeSymbolsTool>(),
            std::make_shared<TodoManageTool>(),
            std::make_shared<SpecManageTool>(),
            std::make_shared<ProjectListTool>(),
            std::make_shared<SendFileMessageTool>(),
            std::make_shared<QueryConversationHistoryTool>()};
}

} // namespace zorv::pilot
