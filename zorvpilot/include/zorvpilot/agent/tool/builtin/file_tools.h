#pragma once
// The tools "file_list", "file_read", "file_write" and "file_patch". Paths of the
// tools that need permission are resolved (absolute, links and ".." resolved) before
// the check and the call. file_read streams the file, so a window of lines of a huge
// file costs no more memory than a small one; writes replace a file only once the new
// content is complete on disk.
#include "zorvpilot/agent/tool/agent_tool.h"

namespace zorv::pilot {

class FileListTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
};

class FileReadTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    std::optional<QString> permissionArgKey() const override;
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB".
    static QString formatBytes(qint64 bytes);
};

class FileWriteTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return true; }
    std::optional<QString> permissionArgKey() const override;
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;
};

class FilePatchTool final : public AgentTool {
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
