#pragma once
// The address and key of the program's own MCP endpoint.
#include <QString>

#include <optional>

namespace zorv {

struct MCPConfig {
    QString host = QStringLiteral("localhost");
    int port = 9898;
    std::optional<QString> key;

    static MCPConfig defaultConfig() { return {}; }
    // None for text that is not a JSON object.
    static std::optional<MCPConfig> fromJsonString(const QString &text);
    // {"host", "port", "key"}.
    QString toJsonString() const;
    QString summary() const { return QStringLiteral("HTTP: ") + host + u':' + QString::number(port); }
    // Never the key.
    QString toString() const;
};

} // namespace zorv
