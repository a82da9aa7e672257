#include "zorvpilot/agent/tool/builtin/agent_data_tools.h"

#include "tool_arguments.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/tool/tool_path.h"

#include <exception>

namespace zorv::pilot {
namespace {

QString projectText(const Json &project, const char *key) {
    if (!project.is_object() || !project.contains(key) || !project.at(key).is_string())
        return {};
    return QString::fromStdString(project.at(key).get<std::string>());
}

std::optional<std::int64_t> projectTime(const Json &project, const char *key) {
    if (!project.is_object() || !project.contains(key) || !project.at(key).is_number_integer())
        return std::nullopt;
    return project.at(key).get<std::int64_t>();
}

QString projectEntries(const QList<Json> &projects, const std::optional<QString> &current) {
    QString out;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const Json &p = projects[i];
        const QString title = projectText(p, "title");
        const QString uuid = projectText(p, "uuid");
        out += QString::number(i + 1) + QStringLiteral(". **") + (title.isEmpty() ? QStringLiteral("未命名") : title) +
               QStringLiteral("**");
        if (current && uuid == *current)
            out += QStringLiteral(" ← 当前项目");
        out += u'\n';
        out += QStringLiteral("   - UUID: ") + uuid + u'\n';
        if (const QString path = projectText(p, "workPath"); !path.isEmpty())
            out += QStringLiteral("   - 路径: ") + path + u'\n';
        if (const QString description = projectText(p, "description"); !description.isEmpty())
            out += QStringLiteral("   - 描述: ") + description + u'\n';
    }
    return out;
}

} // namespace

// ---- project_list

QString ProjectListTool::name() const { return QStringLiteral("project_list"); }

QString ProjectListTool::description() const {
    return QStringLiteral("查询本设备上的项目列表。支持三种操作：\n\n- \"list\"：列出所有可用项目，返回项目名称、路径、描述等"
                          "简要信息。\n- \"search\"：按关键词搜索项目（匹配名称或描述）。\n- \"detail\"：获取指定项目的详"
                          "细信息（包含 Git URL、创建时间等）。\n\n用于多项目协作场景，了解可用的项目及其工作路径。");
}

Json ProjectListTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["action"] = tool_args::enumProperty(
        "操作类型：\"list\" 列出所有项目；\"search\" 按关键词搜索；\"detail\" 获取单个项目详情。", {"list", "search", "detail"});
    properties["keyword"] = tool_args::property("string", "搜索关键词（action 为 \"search\" 时使用），匹配项目名称或描述。");
    properties["project_uuid"] = tool_args::property("string", "项目UUID（action 为 \"detail\" 时使用），获取指定项目的详细信息。");
    return tool_args::schema(std::move(properties), {"action"});
}

QString ProjectListTool::formatTimestamp(std::int64_t ms) {
    const Moment t = Moment::fromMillisecondsSinceEpoch(ms).toLocal();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    return QString::number(t.year()) + u'-' + two(t.month()) + u'-' + two(t.day()) + u' ' + two(t.hour()) + u':' +
           two(t.minute());
}

QCoro::Task<tool::ToolResult> ProjectListTool::execute(Json arguments) {
    const QString action = tool_args::text(arguments, "action");
    if (action.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("action is required"));
    const std::optional<QString> current = getCurrentProjectUuid ? getCurrentProjectUuid() : std::nullopt;
    if (action == u"list") {
        if (!listProjects)
            co_return tool::ToolResult::error(QStringLiteral("项目列表功能未初始化"));
        const QList<Json> projects = co_await listProjects();
        if (projects.isEmpty())
            co_return tool::ToolResult::success(QStringLiteral("当前设备没有可用项目。"));
        const QString text = QStringLiteral("## 项目列表（共 ") + QString::number(projects.size()) +
                             QStringLiteral(" 个）\n\n") + projectEntries(projects, current);
        co_return tool::ToolResult::success(text.trimmed());
    }
    if (action == u"search") {
        const QString keyword = tool_args::text(arguments, "keyword");
        if (keyword.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("search 操作需要提供 keyword 参数。"));
        if (!searchProjects)
            co_return tool::ToolResult::error(QStringLiteral("项目搜索功能未初始化"));
        const QList<Json> projects = co_await searchProjects(keyword);
        if (projects.isEmpty())
            co_return tool::ToolResult::success(QStringLiteral("未找到匹配 \"") + keyword + QStringLiteral("\" 的项目。"));
        const QString text = QStringLiteral("## 搜索结果：\"") + keyword + QStringLiteral("\"（共 ") +
                             QString::number(projects.size()) + QStringLiteral(" 个）\n\n") +
                             projectEntries(projects, current);
        co_return tool::ToolResult::success(text.trimmed());
    }
    if (action == u"detail") {
        const QString uuid = tool_args::text(arguments, "project_uuid");
        if (uuid.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("detail 操作需要提供 project_uuid 参数。"));
        if (!getProjectDetail)
            co_return tool::ToolResult::error(QStringLiteral("项目详情功能未初始化"));
        const std::optional<Json> project = co_await getProjectDetail(uuid);
        if (!project)
            co_return tool::ToolResult::error(QStringLiteral("未找到项目: ") + uuid);
        const QString title = projectText(*project, "title");
        QString text = QStringLiteral("## 项目详情\n\n- 名称: ") + (title.isEmpty() ? QStringLiteral("未命名") : title);
        if (current && uuid == *current)
            text += QStringLiteral("（当前项目）");
        text += QStringLiteral("\n- UUID: ") + projectText(*project, "uuid") + u'\n';
        const std::pair<const char *, const char *> optionalLines[] = {
            {"description", "- 描述: "}, {"workPath", "- 工作路径: "}, {"gitUrl", "- Git URL: "}};
        for (const auto &[key, label] : optionalLines)
            if (const QString value = projectText(*project, key); !value.isEmpty())
                text += QString::fromUtf8(label) + value + u'\n';
        if (const auto created = projectTime(*project, "createTime"))
            text += QStringLiteral("- 创建时间: ") + formatTimestamp(*created) + u'\n';
        if (const auto updated = projectTime(*project, "updateTime"))
            text += QStringLiteral("- 更新时间: ") + formatTimestamp(*updated) + u'\n';
        co_return tool::ToolResult::success(text.trimmed());
    }
    co_return tool::ToolResult::error(QStringLiteral("Unknown action: ") + action +
                                      QStringLiteral(". Use \"list\", \"search\", or \"detail\"."));
}

// ---- query_conversation_history

QString QueryConversationHistoryTool::name() const { return QStringLiteral("query_conversation_history"); }

QString QueryConversationHistoryTool::description() const {
    return QStringLiteral("查询当前会话的历史对话消息。返回 DB 中的完整原始消息，不受上下文压缩影响。支持关键词搜索、角色"
                          "过滤、时间/seq 范围过滤和分页。");
}

Json QueryConversationHistoryTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["keyword"] = tool_args::property("string", "关键词搜索，模糊匹配消息内容");
    properties["role"] = tool_args::enumProperty("按消息角色过滤", {"user", "assistant", "tool", "system"});
    properties["limit"] = tool_args::property("integer", "返回条数上限，默认 20，最大 100");
    properties["offset"] = tool_args::property("integer", "分页偏移，默认 0");
    properties["beforeSeq"] = tool_args::property("integer", "只返回 seq < 此值的消息（查看更早的历史）");
    properties["afterSeq"] = tool_args::property("integer", "只返回 seq > 此值的消息");
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    return schema;
}

int QueryConversationHistoryTool::parseInt(const Json *value, int fallback, std::optional<int> maximum) {
    if (!value || value->is_null())
        return fallback;
    std::int64_t n = 0;
    if (value->is_number_integer()) {
        n = value->get<std::int64_t>();
    } else {
        const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>())
                                                : QString::fromStdString(value->dump());
        bool ok = false;
        n = text.toLongLong(&ok);
        if (!ok)
            return fallback;
    }
    if (maximum && n > *maximum)
        return *maximum;
    if (n < 0)
        return fallback;
    return int(std::min<std::int64_t>(n, std::numeric_limits<int>::max()));
}

QCoro::Task<tool::ToolResult> QueryConversationHistoryTool::execute(Json arguments) {
    if (employeeId.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("错误: 未设置 employeeId"));
    if (!queryHistory)
        co_return tool::ToolResult::error(QStringLiteral("错误: 查询功能未初始化"));
    const auto argument = [&arguments](const char *key) -> const Json * {
        return arguments.is_object() && arguments.contains(key) ? &arguments.at(key) : nullptr;
    };
    ConversationHistoryQuery query;
    query.employeeId = employeeId;
    if (tool_args::present(arguments, "keyword"))
        query.keyword = tool_args::text(arguments, "keyword");
    if (tool_args::present(arguments, "role"))
        query.role = tool_args::text(arguments, "role");
    query.limit = parseInt(argument("limit"), 20, 100);
    query.offset = parseInt(argument("offset"), 0, std::nullopt);
    query.beforeSeq = tool_args::integer(arguments, "beforeSeq");
    query.afterSeq = tool_args::integer(arguments, "afterSeq");
    Json found;
    try {
        found = co_await queryHistory(std::move(query));
    } catch (...) {
        co_return tool::ToolResult::error(QStringLiteral("查询历史消息失败: ") + tool_args::exceptionText(std::current_exception()));
    }
    const Json messages = found.is_object() && found.contains("messages") && found.at("messages").is_array()
                              ? found.at("messages")
                              : Json::array();
    Json out = Json::object();
    if (messages.empty()) {
        out["messages"] = Json::array();
        out["total"] = 0;
        out["hasMore"] = false;
        out["message"] = "未找到匹配的历史消息";
        co_return tool::ToolResult::success(QString::fromStdString(out.dump()));
    }
    Json list = Json::array();
    for (const Json &message : messages) {
        Json entry = Json::object();
        for (const char *key : {"seq", "role", "content", "createdAt"})
            entry[key] = message.is_object() && message.contains(key) ? message.at(key) : Json(nullptr);
        if (entry["content"].is_string()) {
            const QString content = QString::fromStdString(entry["content"].get<std::string>());
            if (content.size() > 500)
                entry["content"] = (content.left(500) + QStringLiteral("...")).toStdString();
        }
        list.push_back(std::move(entry));
    }
    out["messages"] = std::move(list);
    out["total"] = found.contains("total") ? found.at("total") : Json(0);
    out["hasMore"] = found.contains("hasMore") ? found.at("hasMore") : Json(false);
    co_return tool::ToolResult::success(QString::fromStdString(out.dump()));
}

// ---- send_file_message

QString SendFileMessageTool::name() const { return QStringLiteral("send_file_message"); }

QString SendFileMessageTool::description() const {
    return QStringLiteral("将指定路径的文件以文件消息的形式发送给用户。\n\n用户会在聊天界面中看到文件卡片（显示文件名、大小）"
                          "，并可以下载该文件。\n\n适用场景：\n- 生成报告后发送给用户\n- 导出数据文件（CSV、Excel等）\n- "
                          "发送图片或截图\n- 分享任何本地文件\n\n注意：\n- 文件必须存在于本地磁盘\n- "
                          "发送的是文件元信息（名称、大小、哈希），实际文件通过后台传输\n- 用户端收到后可自动或手动下载");
}

Json SendFileMessageTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = tool_args::property("string", "要发送的文件的绝对路径。重要：始终使用绝对路径，不要使用相对路径。");
    properties["mime_type"] =
        tool_args::property("string", "可选的 MIME 类型（如 image/png, application/pdf）。默认根据文件扩展名自动推断。");
    return tool_args::schema(std::move(properties), {"path"});
}

QString SendFileMessageTool::permissionType() const { return QStringLiteral("file_read"); }

std::optional<QString> SendFileMessageTool::permissionArgKey() const { return QStringLiteral("path"); }

Json SendFileMessageTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"path"});
}

QCoro::Task<tool::ToolResult> SendFileMessageTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString path = tool_args::text(resolved, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    if (!sendFileMessage)
        co_return tool::ToolResult::error(QStringLiteral("sendFileMessage 回调未注入，无法发送文件消息"));
    std::optional<QString> mimeType;
    if (tool_args::present(resolved, "mime_type"))
        mimeType = tool_args::text(resolved, "mime_type");
    QString messageId;
    try {
        messageId = co_await sendFileMessage(path, mimeType);
    } catch (...) {
        co_return tool::ToolResult::error(QStringLiteral("发送文件消息失败: ") + tool_args::exceptionText(std::current_exception()));
    }
    co_return tool::ToolResult::success(QStringLiteral("文件消息已发送成功。\n- 文件路径: ") + path +
                                        QStringLiteral("\n- 消息ID: ") + messageId +
                                        QStringLiteral("\n用户可以在聊天界面中看到并下载该文件。"));
}

} // namespace zorv::pilot
