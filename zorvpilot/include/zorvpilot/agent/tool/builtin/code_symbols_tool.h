#pragma once
// The tool "code_symbols": the outline of one source file (classes, functions,
// imports ...) from a line scanner per language, filtered by kind and name.
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/builtin/code_symbol.h"

#include <QList>
#include <QString>

namespace zorv::pilot {

enum class Language { dart, python, javascript, typescript, java, cpp, go, rust, kotlin, swift, c, unknown };

// The language of a path by its lower-cased ending.
Language detectLanguage(const QString &path);
// "Dart", "C/C++", "Unknown" ...
QString languageDisplayName(Language language);

class CodeSymbolsTool final : public AgentTool {
public:
    QString name() const override;
    QString description() const override;
    Json inputJsonSchema() const override;
    // Listing a file is reading it: the call is checked as a "file_read" of its "path".
    bool requiresPermission() const override { return true; }
    QString permissionType() const override;
    std::optional<QString> permissionArgKey() const override;
    // "path" absolute with links resolved, as the file tools check and read it.
    Json resolveArguments(Json arguments) const override;
    // Reads and parses the file on a worker thread.
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    // The parse of one file's text, filtered; what execute lists. Blocking.
    static QList<CodeSymbol> parseSymbols(const QString &path, const QString &text,
                                          const std::optional<QString> &namePattern, const QString &symbolType);
    // The listing text of the symbols of the file at `path`.
    static QString formatListing(const QString &path, Language language, const QList<CodeSymbol> &symbols);
};

} // namespace zorv::pilot
