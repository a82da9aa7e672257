#pragma once
// The tools "file_copy", "file_delete", "file_info" and "directory_create". Their
// paths are resolved (absolute, links and ".." resolved) before the permission check
// and the call; links inside a tree are copied and deleted as links, never followed.
#include "zorvpilot/agent/tool/agent_tool.h"

namespace zorv::pilot {

class FileCopyTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    QString permissionType() const override;
    std::optional<QString> permissionArgKey() const override;
    // What is copied is read: "source" passes the read rules too.
    std::optional<QString> readPermissionArgKey(const Json &arguments) const override;
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // "500 B", "1.5 KB", "1.0 MB", "1.0 GB".
    static QString formatSize(qint64 bytes);
};

class FileDeleteTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    std::optional<QString> permissionArgKey() const override;
    // A last part that is a link stays the link: deleting it removes the link.
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
};

class FileInfoTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
};

class DirectoryCreateTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    std::optional<QString> permissionArgKey() const override;
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
};

} // namespace zorv::pilot
