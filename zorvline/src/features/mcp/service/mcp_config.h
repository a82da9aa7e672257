#pragma once
// The address and key of the program's own MCP endpoint.
#include "zorvline_shared/json.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace zorv {

struct MCPConfig {
    QString host = QStringLiteral("localhost");
    int port = 9898;
    std::optional<QString> key;

    static MCPConfig defaultConfig() { return {}; }
    // A missing or null "host"/"port" gives the default, a missing or null "key" none;
    // throws when "host" or "key" is not a text or "port" not an integer.
    static MCPConfig fromJson(const Json &j);
    // None for text that is not a valid configuration (the reason is printed).
    static std::optional<MCPConfig> fromJsonString(const QString &text);
    // {"host", "port", "key"}, an absent key as null.
    Json toJson() const;
    QString toJsonString() const;
    QString summary() const { return QStringLiteral("HTTP: ") + host + u':' + QString::number(port); }
    // A host is set and the port is positive; nothing else is checked before binding.
    bool isValid() const { return !host.isEmpty() && port > 0; }
    // Never the key.
    QString toString() const;
    // "localhost" (any case), 127.0.0.0/8 and ::1 (also in brackets).
    static bool isLoopbackHost(const QString &host);
    // A key travels in an HTTP header, where clients send only visible ASCII (no blanks).
    static bool isUsableKey(const QString &key);

    bool operator==(const MCPConfig &) const = default;
};

size_t qHash(const MCPConfig &config, size_t seed = 0);

} // namespace zorv
