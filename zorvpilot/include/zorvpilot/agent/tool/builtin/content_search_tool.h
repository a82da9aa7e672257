#pragma once
// The tool "content_search": the lines of a file, or of the text files under a folder,
// that match a regular expression; or, in file mode, the paths under a folder whose
// names match a wildcard. Files are read line by line, so a search of a huge file
// holds only one block in memory. In content mode the call reads files: it passes
// the "file_read" rules of its path.
#include "zorvpilot/agent/tool/agent_tool.h"

namespace zorv::pilot {

class ContentSearchTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    bool requiresPermission() const override { return false; }
    std::optional<QString> readPermissionArgKey(const Json &arguments) const override;
    Json resolveArguments(Json arguments) const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // "^" + the pattern with "*" as ".*", "?" as "." and the other special characters escaped + "$".
    static QString globToRegex(const QString &glob);
    // Blocking: the search itself.
    static tool::ToolResult search(const Json &arguments);
};

} // namespace zorv::pilot
