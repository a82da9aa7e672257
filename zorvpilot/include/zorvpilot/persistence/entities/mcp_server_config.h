#pragma once
// An outside MCP server as an employee configures it, and the stored list form: the
// JSON text of an array of the servers' map forms, written without blanks. The older
// form, an object keyed by server name, is still read and never written.
#include "zorvline_shared/json.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

// Texts by name, in the order of the JSON object they came from.
using McpTextMap = std::vector<std::pair<QString, QString>>;

struct McpRetryConfig {
    std::int64_t maxRetries = 3;
    std::int64_t retryDelay = 1000; // milliseconds before the first retry
    bool exponentialBackoff = true;

    // Throws std::invalid_argument for a value of the wrong JSON type.
    static McpRetryConfig fromMap(const Json &map);
    Json toMap() const;
    QString toString() const;
    std::size_t hash() const;
    friend bool operator==(const McpRetryConfig &, const McpRetryConfig &) = default;
};

struct McpServerConfig {
    QString name;
    std::optional<QString> displayName;
    std::optional<QString> description;
    QString transportType = QStringLiteral("stdio"); // "stdio", "sse" or "http"
    std::optional<QString> command;
    std::optional<QStringList> args;
    std::optional<McpTextMap> env;
    std::optional<QString> url;
    std::optional<McpTextMap> headers;
    bool enabled = true;
    bool autoStart = true;
    std::optional<std::int64_t> timeout;
    std::optional<McpRetryConfig> retryConfig;

    static McpServerConfig stdio(QString name, QString command, std::optional<QStringList> args = std::nullopt,
                                 std::optional<McpTextMap> env = std::nullopt);
    static McpServerConfig sse(QString name, QString url, std::optional<McpTextMap> headers = std::nullopt);
    static McpServerConfig http(QString name, QString url, std::optional<McpTextMap> headers = std::nullopt);

    // Throws std::invalid_argument for a value of the wrong JSON type.
    static McpServerConfig fromMap(const Json &map);
    Json toMap() const;

    // Never fails: anything unreadable gives an empty list (and a debug line).
    static QList<McpServerConfig> parseList(const std::optional<QString> &text);
    static QString toJsonString(const QList<McpServerConfig> &servers);

    // Shows neither headers, environment nor URL.
    QString toString() const;

    // Equal when name, transport type, command and enabled are; the hash combines them.
    friend bool operator==(const McpServerConfig &a, const McpServerConfig &b) {
        return a.name == b.name && a.transportType == b.transportType && a.command == b.command &&
               a.enabled == b.enabled;
    }
    std::size_t hash() const;
};

} // namespace zorv::pilot

template <>
struct std::hash<zorv::pilot::McpServerConfig> {
    std::size_t operator()(const zorv::pilot::McpServerConfig &c) const noexcept { return c.hash(); }
};
template <>
struct std::hash<zorv::pilot::McpRetryConfig> {
    std::size_t operator()(const zorv::pilot::McpRetryConfig &c) const noexcept { return c.hash(); }
};
