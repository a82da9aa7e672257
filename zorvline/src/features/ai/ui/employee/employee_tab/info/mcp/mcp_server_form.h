#pragma once
// How the MCP server form reads and fills its free-text fields: arguments split at blanks
// outside quotes (and filled in quoted when they hold blanks or quotes, so that an untouched
// server saves the same arguments), environment lines "KEY=VALUE" and header lines
// "Key: Value".
#include "zorvline_shared/json_fwd.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

struct McpServerFormValues {
    QString name;
    QString description;
    QString transport = QStringLiteral("stdio");
    QString command;
    QString arguments;
    QString environment;
    QString url;
    QString headers;
};

// What a valid form hands to the MCP controller.
struct McpServerInput {
    QString name;
    std::optional<QString> description;
    QString transportType;
    std::optional<QString> command;
    std::optional<QStringList> args;
    std::optional<pilot::McpTextMap> env;
    std::optional<QString> url;
    std::optional<pilot::McpTextMap> headers;
};

class McpServerForm {
public:
    // Blanks separate arguments; "double" and 'single' quotes keep blanks (inside double
    // quotes \" and \\ stand for " and \); none: the text holds no argument.
    static std::optional<QStringList> splitArguments(const QString &text);
    // Single blanks between arguments; one holding blanks or quotes (or empty) is quoted.
    static QString joinArguments(const QStringList &args);
    // Lines "KEY=VALUE" split at the first "=" that is not the first character, neither side
    // trimmed again; other lines are dropped; a later key wins. None: no variable.
    static std::optional<pilot::McpTextMap> parseEnvironment(const QString &text);
    // Lines "Key: Value" split at the first ":" that is not the first character, both sides trimmed.
    static std::optional<pilot::McpTextMap> parseHeaders(const QString &text);
    static QString environmentText(const pilot::McpTextMap &env);
    static QString headersText(const pilot::McpTextMap &headers);
    // The fields of an edit from an entry's name, description and configuration map.
    static McpServerFormValues prefill(const QString &name, const std::optional<QString> &description,
                                       const std::optional<Json> &config);
    // The toast of the first check that fails ("请输入服务名称", "请输入启动命令",
    // "请输入服务 URL"), else the values to save.
    struct Checked {
        std::optional<QString> error;
        McpServerInput input;
    };
    static Checked check(const McpServerFormValues &values);
};

} // namespace zorv
