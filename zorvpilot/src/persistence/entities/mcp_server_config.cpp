#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include "zorvpilot/utils/logger.h"
#include "zorvline_shared/outside_json.h"

#include <QHash>

#include <stdexcept>

namespace zorv::pilot {
namespace {

[[noreturn]] void wrongType(const char *record, const char *key, const char *expected) {
    throw std::invalid_argument(std::string(record) + "." + key + " must be " + expected);
}

const Json *entry(const Json &map, const char *key) {
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> mcpText(const Json &map, const char *key) {
    const Json *value = entry(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType("McpServerConfig", key, "a text");
    return value->get<QString>();
}

bool mcpFlag(const Json &map, const char *record, const char *key, bool fallback) {
    const Json *value = entry(map, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        wrongType(record, key, "true or false");
    return value->get<bool>();
}

std::optional<std::int64_t> mcpInteger(const Json &map, const char *record, const char *key) {
    const Json *value = entry(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        wrongType(record, key, "an integer");
    return value->get<std::int64_t>();
}

// Any JSON value as text: texts as they are, everything else as written in JSON.
QString valueText(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(value.dump());
}

std::optional<McpTextMap> textMap(const Json &map, const char *key) {
    const Json *value = entry(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        wrongType("McpServerConfig", key, "an object");
    McpTextMap out;
    for (auto it = value->begin(); it != value->end(); ++it)
        out.emplace_back(QString::fromStdString(it.key()), valueText(it.value()));
    return out;
}

Json textMapJson(const McpTextMap &map) {
    Json out = Json::object();
    for (const auto &[key, value] : map)
        out[key.toStdString()] = value;
    return out;
}

const Logger &mcpLog() {
    static const Logger log(QStringLiteral("McpServerConfig"));
    return log;
}

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

McpRetryConfig McpRetryConfig::fromMap(const Json &map) {
    if (!map.is_object())
        wrongType("McpRetryConfig", "map", "an object");
    McpRetryConfig config;
    config.maxRetries = mcpInteger(map, "McpRetryConfig", "maxRetries").value_or(3);
    config.retryDelay = mcpInteger(map, "McpRetryConfig", "retryDelay").value_or(1000);
    config.exponentialBackoff = mcpFlag(map, "McpRetryConfig", "exponentialBackoff", true);
    return config;
}

Json McpRetryConfig::toMap() const {
    Json map = Json::object();
    map["maxRetries"] = maxRetries;
    map["retryDelay"] = retryDelay;
    map["exponentialBackoff"] = exponentialBackoff;
    return map;
}

QString McpRetryConfig::toString() const {
    return QStringLiteral("McpRetryConfig(maxRetries: %1, retryDelay: %2, exponentialBackoff: %3)")
        .arg(maxRetries)
        .arg(retryDelay)
        .arg(flagText(exponentialBackoff));
}

std::size_t McpRetryConfig::hash() const {
    return qHashMulti(0, maxRetries, retryDelay, exponentialBackoff);
}

McpServerConfig McpServerConfig::stdio(QString name, QString command, std::optional<QStringList> args,
                                       std::optional<McpTextMap> env) {
    McpServerConfig config;
    config.name = std::move(name);
    config.transportType = QStringLiteral("stdio");
    config.command = std::move(command);
    config.args = std::move(args);
    config.env = std::move(env);
    return config;
}

McpServerConfig McpServerConfig::sse(QString name, QString url, std::optional<McpTextMap> headers) {
    McpServerConfig config;
    config.name = std::move(name);
    config.transportType = QStringLiteral("sse");
    config.url = std::move(url);
    config.headers = std::move(headers);
    return config;
}

McpServerConfig McpServerConfig::http(QString name, QString url, std::optional<McpTextMap> headers) {
    McpServerConfig config = sse(std::move(name), std::move(url), std::move(headers));
    config.transportType = QStringLiteral("http");
    return config;
}

McpServerConfig McpServerConfig::fromMap(const Json &map) {
    if (!map.is_object())
        wrongType("McpServerConfig", "map", "an object");
    McpServerConfig config;
    config.name = mcpText(map, "name").value_or(QString());
    config.displayName = mcpText(map, "displayName");
    config.description = mcpText(map, "description");
    config.transportType = mcpText(map, "transportType").value_or(QStringLiteral("stdio"));
    config.command = mcpText(map, "command");
    if (const Json *args = entry(map, "args")) {
        if (!args->is_array())
            wrongType("McpServerConfig", "args", "a list");
        QStringList list;
        for (const Json &arg : *args)
            list.append(valueText(arg));
        config.args = list;
    }
    config.env = textMap(map, "env");
    config.url = mcpText(map, "url");
    config.headers = textMap(map, "headers");
    config.enabled = mcpFlag(map, "McpServerConfig", "enabled", true);
    config.autoStart = mcpFlag(map, "McpServerConfig", "autoStart", true);
    config.timeout = mcpInteger(map, "McpServerConfig", "timeout");
    if (const Json *retry = entry(map, "retryConfig")) {
        if (!retry->is_object())
            wrongType("McpServerConfig", "retryConfig", "an object");
        config.retryConfig = McpRetryConfig::fromMap(*retry);
    }
    return config;
}

Json McpServerConfig::toMap() const {
    Json map = Json::object();
    map["name"] = name;
    if (displayName)
        map["displayName"] = *displayName;
    if (description)
        map["description"] = *description;
    map["transportType"] = transportType;
    if (command)
        map["command"] = *command;
    if (args) {
        Json list = Json::array();
        for (const QString &arg : *args)
            list.push_back(arg);
        map["args"] = list;
    }
    if (env)
        map["env"] = textMapJson(*env);
    if (url)
        map["url"] = *url;
    if (headers)
        map["headers"] = textMapJson(*headers);
    map["enabled"] = enabled;
    map["autoStart"] = autoStart;
    if (timeout)
        map["timeout"] = *timeout;
    if (retryConfig)
        map["retryConfig"] = retryConfig->toMap();
    return map;
}

QList<McpServerConfig> McpServerConfig::parseList(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return {};
    try {
        const Json decoded = parseOutsideJson(*text);
        QList<McpServerConfig> servers;
        if (decoded.is_array()) {
            for (const Json &element : decoded)
                servers.append(fromMap(element));
        } else if (decoded.is_object()) {
            for (auto it = decoded.begin(); it != decoded.end(); ++it) {
                if (!it.value().is_object())
                    continue;
                Json map = Json::object();
                map["name"] = it.key();
                map["transportType"] = "stdio";
                for (auto field = it.value().begin(); field != it.value().end(); ++field)
                    map[field.key()] = field.value();
                servers.append(fromMap(map));
            }
        }
        return servers;
    } catch (const std::exception &e) {
        mcpLog().debug(QStringLiteral("parse MCP server config list failed, returning empty: ") +
                       QString::fromUtf8(e.what()));
        return {};
    }
}

QString McpServerConfig::toJsonString(const QList<McpServerConfig> &servers) {
    Json list = Json::array();
    for (const McpServerConfig &server : servers)
        list.push_back(server.toMap());
    return QString::fromStdString(list.dump());
}

QString McpServerConfig::toString() const {
    return QStringLiteral("McpServerConfig(name: ") + name + QStringLiteral(", transportType: ") + transportType +
           QStringLiteral(", enabled: ") + flagText(enabled) + u')';
}

std::size_t McpServerConfig::hash() const {
    return qHashMulti(0, name, transportType, command.value_or(QString()), command.has_value(), enabled);
}

} // namespace zorv::pilot
