#include "zorvpilot/agent/tool/builtin/schedule_sub_agent_tools.h"

#include "tool_arguments.h"
#include "zorvpilot/service/sub_agent_executor.h"
#include "zorvpilot/utils/logger.h"

#include <map>

namespace zorv::pilot {
namespace {

const Logger &scheduleTaskLogger() {
    static const Logger logger(QStringLiteral("ScheduleTaskTool"));
    return logger;
}

const Logger &spawnSubAgentLogger() {
    static const Logger logger(QStringLiteral("SpawnSubAgentTool"));
    return logger;
}

const QString kScheduleActions = QStringLiteral("Use \"create\", \"list\", \"cancel\", or \"delete\".");

// A value of an answer map as text: texts as they are, null as "null", others as JSON.
QString answerValue(const Json &map, const char *key) {
    if (!map.is_object() || !map.contains(key) || map.at(key).is_null())
        return QStringLiteral("null");
    const Json &value = map.at(key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

QString bracketedNames(const QStringList &names) { return u'[' + names.join(QStringLiteral(", ")) + u']'; }

QStringList textList(const Json &arguments, const char *key) {
    QStringList out;
    const Json &list = arguments.at(key);
    if (!list.is_array())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be a list", &list);
    for (const Json &entry : list)
        out << QString::fromStdString(entry.get<std::string>());
    return out;
}

} // namespace

// ---- schedule_task

QString ScheduleTaskTool::name() const { return QStringLiteral("schedule_task"); }

QString ScheduleTaskTool::description() const {
    return QStringLiteral(
        "创建、查询或取消定时重复任务。重要：此工具仅注册/管理定时计划，不会立即执行任务内容。任务将在计划时间到达时自动执行"
        "。\n\n当用户要求按计划执行操作时使用，例如\"每天早上 9 点提醒我\"、\"每周五汇报工作\"、\"每 4 小时检查日志\"。\n\n"
        "任务类型（taskType 参数）：\n- \"reminder\"（默认）：简单通知。你写的消息将在触发时直接作为助手消息发送给用户，不会执"
        "行任何工具。适合：提醒、通知、闹钟。\n- \"task\"：自主执行任务。触发时，包含你指令的系统消息将通过队列注入主 "
        "Agent，Agent 将使用其工具执行任务。请编写详细、自包含的指令，包括使用哪些工具和产出什么。适合：日志检查、数据收集、"
        "文件操作、API 调用。\n\n\"message\" 参数是定时触发时使用的内容。不要尝试现在执行消息内容，直接将其传递给此工具即可。");
}

Json ScheduleTaskTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["action"] = tool_args::enumProperty(
        "要执行的操作：创建新任务、列出现有任务、取消/删除任务（两者都会永久移除任务）。用户想移除/停止定时任务时使用 "
        "\"delete\"。",
        {"create", "list", "cancel", "delete"});
    properties["message"] = tool_args::property(
        "string", "定时触发时要执行的任务指令。此内容不会立即执行，而是在未来的计划时间作为消息发送给你。请编写清晰、自包含的"
                  "指令，让未来的你能理解并执行，包括使用哪些工具和期望什么产出。");
    properties["schedule"] = tool_args::property(
        "string", "定时表达式。\n- Cron：\"0 9 * * 1-5\"（工作日 9 点），\"*/30 * * * *\"（每 30 分钟）\n- ISO 8601 "
                  "时长：\"PT1H\"（每小时），\"P1D\"（每天），\"PT30M\"（每 30 分钟）");
    properties["name"] = tool_args::property("string", "任务简短名称，例如\"每日工作汇报\"。");
    properties["taskId"] = tool_args::property("string", "任务 ID（action=cancel 或 action=delete 时必需）。");
    properties["repeatType"] = tool_args::enumProperty(
        "执行策略（仅 action=create）。重要：必须根据用户意图显式设置此字段。\"once\" = 仅执行一次然后自动禁用。"
        "\"recurring\" = 按计划无限重复。如果用户说\"每隔 X\"、\"定期\"、\"每天\"、\"每周\"或任何重复模式，使用 "
        "\"recurring\"。如果用户想要一次性提醒或操作，使用 \"once\"。",
        {"once", "recurring"});
    properties["taskType"] = tool_args::enumProperty(
        "任务类型（仅 action=create）。\"reminder\" = 提醒通知。你写的消息就是最终的提醒内容，触发时直接作为助手消息发送给用户"
        "。不调用 LLM API，不执行工具。\"task\" = 自主执行任务。触发时，你的指令（消息）将作为系统消息通过队列注入主 "
        "Agent，Agent 将使用可用工具执行任务。请为未来的自己编写详细指令。默认：\"reminder\"。仅当定时操作需要使用工具时（如文"
        "件操作、API 调用、代码执行）才使用 \"task\"。",
        {"reminder", "task"});
    return tool_args::schema(std::move(properties), {"action"});
}

QString ScheduleTaskTool::createLogLine(const QString &name, const QString &message, const QString &schedule,
                                        const QString &taskType) {
    return QStringLiteral("_create: name=") + name + QStringLiteral(", message=") +
           (message.size() > 50 ? message.left(50) + QStringLiteral("...") : message) + QStringLiteral(", schedule=") +
           schedule + QStringLiteral(", taskType=") + taskType;
}

QCoro::Task<tool::ToolResult> ScheduleTaskTool::execute(Json arguments) {
    const auto flag = [](bool set) { return set ? QStringLiteral("true") : QStringLiteral("false"); };
    scheduleTaskLogger().debug(QStringLiteral("execute called, arguments: ") + QString::fromStdString(arguments.dump()));
    const QString action = tool_args::text(arguments, "action");
    scheduleTaskLogger().debug(QStringLiteral("action=") + action + QStringLiteral(", onCreateTask=") +
                               flag(bool(onCreateTask)) + QStringLiteral(", onCancelTask=") + flag(bool(onCancelTask)) +
                               QStringLiteral(", onListTasks=") + flag(bool(onListTasks)));
    if (action.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("action is required. ") + kScheduleActions);

    if (action == u"create") {
        const QString message = tool_args::text(arguments, "message");
        const QString schedule = tool_args::text(arguments, "schedule");
        const QString givenName = tool_args::text(arguments, "name");
        const QString name = tool_args::present(arguments, "name") ? givenName : QStringLiteral("Scheduled task");
        const QString taskType =
            tool_args::present(arguments, "taskType") ? tool_args::text(arguments, "taskType") : QStringLiteral("reminder");
        const std::optional<QString> repeatType = tool_args::present(arguments, "repeatType")
                                                      ? std::optional<QString>(tool_args::text(arguments, "repeatType"))
                                                      : std::nullopt;
        scheduleTaskLogger().debug(createLogLine(name, message, schedule, taskType));
        QString effectiveMessage = message;
        if (message.isEmpty()) {
            scheduleTaskLogger().error(QStringLiteral("_create failed: message is empty"));
            effectiveMessage = name;
        }
        if (schedule.isEmpty()) {
            scheduleTaskLogger().error(QStringLiteral("_create failed: schedule is empty"));
            co_return tool::ToolResult::error(QStringLiteral("schedule is required"));
        }
        if (!onCreateTask) {
            scheduleTaskLogger().error(QStringLiteral("_create failed: onCreateTask callback is NOT injected! "
                                                      "ScheduledTaskManager may not be wired up."));
            co_return tool::ToolResult::error(
                QStringLiteral("Scheduled task service is not available (onCreateTask is null)"));
        }
        Json request = Json::object();
        request["name"] = name.toStdString();
        request["message"] = effectiveMessage.toStdString();
        request["schedule"] = schedule.toStdString();
        request["taskType"] = taskType.toStdString();
        if (repeatType)
            request["repeatType"] = repeatType->toStdString();
        Json created;
        try {
            created = co_await onCreateTask(std::move(request));
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            scheduleTaskLogger().error(QStringLiteral("_create exception"), error);
            co_return tool::ToolResult::error(QStringLiteral("Failed to create task: ") + tool_args::exceptionText(error));
        }
        scheduleTaskLogger().info(QStringLiteral("_create success: result=") + QString::fromStdString(created.dump()));
        const QStringList lines = {
            QStringLiteral("✅ Scheduled task created successfully."),
            QStringLiteral("Task ID: ") + answerValue(created, "taskId"),
            QStringLiteral("Name: ") + answerValue(created, "name"),
            QStringLiteral("Type: ") + taskType,
            QStringLiteral("Schedule: ") + answerValue(created, "schedule"),
            QStringLiteral("Next execution: ") + answerValue(created, "nextExecutionAt"),
            QString(),
            QStringLiteral("The task is now registered. It will be executed automatically at the scheduled time — no "
                           "further action needed now.")};
        co_return tool::ToolResult::success(lines.join(u'\n'), created);
    }
    if (action == u"list") {
        if (!onListTasks)
            co_return tool::ToolResult::error(QStringLiteral("Scheduled task service is not available"));
        QList<Json> tasks;
        try {
            tasks = co_await onListTasks();
        } catch (...) {
            co_return tool::ToolResult::error(QStringLiteral("Failed to list tasks: ") + tool_args::exceptionText(std::current_exception()));
        }
        if (tasks.isEmpty())
            co_return tool::ToolResult::success(QStringLiteral("No scheduled tasks found."));
        QString text = QStringLiteral("📋 Scheduled tasks:\n");
        for (const Json &task : tasks) {
            const QString next = answerValue(task, "nextExecutionAt");
            text += QStringLiteral("  • [") + answerValue(task, "taskId") + QStringLiteral("] ") + answerValue(task, "name") +
                    QStringLiteral(" | ") + answerValue(task, "schedule") + QStringLiteral(" | next: ") +
                    (next == u"null" ? QStringLiteral("N/A") : next) + QStringLiteral(" | enabled: ") +
                    answerValue(task, "enabled") + u'\n';
        }
        co_return tool::ToolResult::success(text);
    }
    if (action == u"cancel" || action == u"delete") {
        const QString taskId = tool_args::text(arguments, "taskId");
        if (taskId.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("taskId is required for cancel action"));
        if (!onCancelTask)
            co_return tool::ToolResult::error(QStringLiteral("Scheduled task service is not available"));
        bool deleted = false;
        try {
            deleted = co_await onCancelTask(taskId);
        } catch (...) {
            co_return tool::ToolResult::error(QStringLiteral("Failed to delete task: ") + tool_args::exceptionText(std::current_exception()));
        }
        if (deleted)
            co_return tool::ToolResult::success(QStringLiteral("Task ") + taskId + QStringLiteral(" has been deleted."));
        co_return tool::ToolResult::error(QStringLiteral("Task ") + taskId + QStringLiteral(" not found."));
    }
    co_return tool::ToolResult::error(QStringLiteral("Unknown action: ") + action + QStringLiteral(". ") + kScheduleActions);
}

// ---- spawn_sub_agent

QString SpawnSubAgentTool::name() const { return QStringLiteral("spawn_sub_agent"); }

QString SpawnSubAgentTool::description() const {
    return QStringLiteral(
        "创建子 Agent 自主执行任务。子 Agent 在独立上下文中运行，拥有所有文件操作、命令执行、搜索等执行工具，返回结构化的工作"
        "摘要。\n\n适用于复杂的多步骤任务需要独立上下文执行，或需要隔离执行环境的场景。\n子 Agent 可以：\n- "
        "读取、写入、补丁和删除文件\n- 执行命令和管理后台进程\n- 搜索文件、内容和代码符号\n- 执行 Git 操作\n- "
        "获取网页内容和搜索互联网\n\n子 Agent 不能递归创建子 Agent，也不能管理待办/规格/定时任务（由主 Agent 负责）。");
}

Json SpawnSubAgentTool::inputJsonSchema() const {
    const auto stringList = [](const char *description) {
        Json property = tool_args::property("array", description);
        property["items"] = Json::object();
        property["items"]["type"] = "string";
        return property;
    };
    Json properties = Json::object();
    properties["task"] = tool_args::property("string", "子任务的清晰详细描述，包含所有必要的上下文和预期输出格式。");
    properties["system_prompt"] =
        tool_args::property("string", "子 Agent 的自定义系统提示词。如未提供，使用聚焦于任务完成和结果摘要的默认提示词。");
    properties["tools"] = stringList(
        "子 Agent 可使用的工具名称列表。默认包含除 todo_manage、spec_manage、schedule_task、spawn_sub_agent "
        "外的所有工具。子 Agent 不能使用 \"spawn_sub_agent\"（防止递归），也不能使用 "
        "\"todo_manage\"/\"spec_manage\"/\"schedule_task\"（由主 Agent 管理）。");
    properties["max_turns"] = tool_args::property("integer", "子 Agent 的最大工具调用轮次。默认：100。");
    properties["context_files"] =
        stringList("任务执行前预加载到子 Agent 上下文的文件路径列表。用于向子 Agent 提供相关代码或文档。");
    return tool_args::schema(std::move(properties), {"task"});
}

QStringList SpawnSubAgentTool::defaultToolNames() {
    return {QStringLiteral("end"),          QStringLiteral("file_read"),        QStringLiteral("file_write"),
            QStringLiteral("file_list"),    QStringLiteral("content_search"),   QStringLiteral("file_info"),
            QStringLiteral("file_copy"),    QStringLiteral("file_delete"),      QStringLiteral("file_patch"),
            QStringLiteral("directory_create"), QStringLiteral("command_execute"), QStringLiteral("bg_command"),
            QStringLiteral("git_operations"), QStringLiteral("code_symbols"),   QStringLiteral("env_info"),
            QStringLiteral("web_fetch"),    QStringLiteral("web_search_prime")};
}

QStringList SpawnSubAgentTool::forbiddenToolNames() {
    return {QStringLiteral("spawn_sub_agent"), QStringLiteral("todo_manage"), QStringLiteral("spec_manage"),
            QStringLiteral("schedule_task")};
}

QCoro::Task<tool::ToolResult> SpawnSubAgentTool::execute(Json arguments) {
    const QString task = tool_args::text(arguments, "task");
    if (task.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("task is required"));
    if (!executor) {
        const QStringList lines = {
            QStringLiteral("Sub-agent executor is not available. Injection diagnostics:"),
            QStringLiteral("- executor: null (expected: SubAgentExecutor from AgentFactoryImpl)"),
            QStringLiteral("- employeeId: ") + (employeeId.isEmpty() ? QStringLiteral("null") : employeeId),
            QStringLiteral("- getAvailableTools: ") + (getAvailableTools ? QStringLiteral("injected") : QStringLiteral("null")),
            QStringLiteral("- readFileContent: ") + (readFileContent ? QStringLiteral("injected") : QStringLiteral("null")),
            QString(),
            QStringLiteral("Possible causes:"),
            QStringLiteral("1. Agent created without going through AgentFactoryImpl"),
            QStringLiteral("2. _injectSpawnSubAgentCallbacks failed silently (check logs)"),
            QStringLiteral("3. The agent was not fully initialized before tool use")};
        const QString text = lines.join(u'\n').trimmed();
        spawnSubAgentLogger().error(text);
        co_return tool::ToolResult::error(text);
    }
    if (employeeId.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("employeeId is not configured"));
    std::optional<QString> systemPrompt;
    if (tool_args::present(arguments, "system_prompt"))
        systemPrompt = tool_args::text(arguments, "system_prompt");
    const QStringList asked = tool_args::present(arguments, "tools") ? textList(arguments, "tools") : defaultToolNames();
    const std::int64_t maxTurns = tool_args::integer(arguments, "max_turns").value_or(100);
    std::optional<QStringList> contextFiles;
    if (tool_args::present(arguments, "context_files"))
        contextFiles = textList(arguments, "context_files");

    QStringList requested;
    const QStringList forbidden = forbiddenToolNames();
    for (const QString &toolName : asked)
        if (!forbidden.contains(toolName))
            requested << toolName;
    QList<std::shared_ptr<AgentTool>> available = getAvailableTools ? getAvailableTools() : QList<std::shared_ptr<AgentTool>>();
    QStringList availableNames;
    std::map<QString, std::shared_ptr<AgentTool>> byName;
    for (const auto &candidate : available) {
        if (!candidate)
            continue;
        if (!byName.count(candidate->name()))
            availableNames << candidate->name();
        byName[candidate->name()] = candidate;
    }
    QList<std::shared_ptr<AgentTool>> selected;
    QStringList selectedNames;
    for (const QString &toolName : requested) {
        const auto it = byName.find(toolName);
        if (it == byName.end()) {
            spawnSubAgentLogger().debug(QStringLiteral("Requested tool \"") + toolName + QStringLiteral("\" not found, skipping"));
            continue;
        }
        selected << it->second;
        selectedNames << toolName;
    }
    if (selected.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("No valid tools available for the sub-agent. Requested: ") +
                                          bracketedNames(requested) + QStringLiteral(", Available: ") +
                                          bracketedNames(availableNames));
    spawnSubAgentLogger().info(QStringLiteral("Spawning sub-agent: tools=") + bracketedNames(selectedNames) +
                               QStringLiteral(", maxTurns=") + QString::number(maxTurns) + QStringLiteral(", contextFiles=") +
                               QString::number(contextFiles ? contextFiles->size() : 0));
    const std::shared_ptr<SubAgentExecutor> running = executor;
    const SubAgentResult result = co_await running->execute(contextFiles, employeeId, systemPrompt, task, selected);
    if (!result.success)
        co_return tool::ToolResult::error(QStringLiteral("Sub-agent execution failed: ") +
                                          result.error.value_or(QStringLiteral("null")) + QStringLiteral("\n\nPartial output: ") +
                                          (result.summary.isEmpty() ? QStringLiteral("(none)") : result.summary));
    QStringList usage;
    for (const auto &[toolName, count] : result.toolCalls)
        usage << toolName + QStringLiteral(": ") + QString::number(count) + QStringLiteral(" calls");
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(result.duration).count();
    co_return tool::ToolResult::success(QStringLiteral("## Sub-agent Result\n\n") + result.summary +
                                        QStringLiteral("\n\n---\nExecution time: ") + QString::number(seconds) +
                                        QStringLiteral("s | Tools used: ") +
                                        (usage.isEmpty() ? QStringLiteral("No tools were called.") : usage.join(QStringLiteral(", "))));
}

} // namespace zorv::pilot
