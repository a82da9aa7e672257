#pragma once
// The tools "project_list", "query_conversation_history" and "send_file_message":
// they work on the agent's own data through functions the agent gives them after
// registration; a tool whose function is missing answers a "not initialised" error.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QList>

#include <functional>
#include <optional>

namespace zorv::pilot {

class ProjectListTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // "2024-03-05 09:05" in local time.
    static QString formatTimestamp(std::int64_t millisecondsSinceEpoch);

    QString employeeId;
    std::function<std::optional<QString>()> getCurrentProjectUuid;
    // Project maps ("uuid", "title", "description", "workPath", "gitUrl", "createTime", "updateTime").
    std::function<QCoro::Task<QList<Json>>()> listProjects;
    std::function<QCoro::Task<QList<Json>>(QString keyword)> searchProjects;
    std::function<QCoro::Task<std::optional<Json>>(QString projectUuid)> getProjectDetail;
};

// The filters of one history query.
struct ConversationHistoryQuery {
    QString employeeId;
    std::optional<QString> keyword;
    std::optional<QString> role;
    int limit = 20;
    int offset = 0;
    std::optional<std::int64_t> beforeSeq;
    std::optional<std::int64_t> afterSeq;
};

class QueryConversationHistoryTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // An absent value gives `fallback`; another kind is read from its text; above
    // `maximum` gives the maximum, below 0 the fallback.
    static int parseInt(const Json *value, int fallback, std::optional<int> maximum);

    QString employeeId;
    // {"messages": [{"seq", "role", "content", "createdAt"}…], "total", "hasMore"}.
    std::function<QCoro::Task<Json>(ConversationHistoryQuery query)> queryHistory;
};

class SendFileMessageTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    // Sending a file reads it: the read rules apply.
    bool requiresPermission() const override { return true; }
    QString permissionType() const override;
    std::optional<QString> permissionArgKey() const override;
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // The id of the file message it created.
    std::function<QCoro::Task<QString>(QString filePath, std::optional<QString> mimeType)> sendFileMessage;
};

} // namespace zorv::pilot
