/*
 * Reads and writes the endpoint's settings as JSON and judges hosts and keys. fromJson throws on a
 * wrong type; fromJsonString turns that, and a parse error, into a log line and no value.
 */
#include "features/mcp/service/mcp_config.h"
#include "zorvline_shared/log_util.h"

#include <QHostAddress>

#include <algorithm>
#include <stdexcept>

namespace zorv {

// Checks types, not ranges: port 70000 is read as it stands, and MCPEndpoint::refusal turns it
// down later.
MCPConfig MCPConfig::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("not a JSON object");
    MCPConfig c;
    if (j.contains("host") && !j["host"].is_null()) {
        if (!j["host"].is_string())
            throw std::runtime_error("\"host\" is not a text");
        c.host = j["host"].get<QString>();
    }
    if (j.contains("port") && !j["port"].is_null()) {
        if (!j["port"].is_number_integer())
            throw std::runtime_error("\"port\" is not an integer");
        c.port = j["port"].get<int>();
    }
    if (j.contains("key") && !j["key"].is_null()) {
        if (!j["key"].is_string())
            throw std::runtime_error("\"key\" is not a text");
        c.key = j["key"].get<QString>();
    }
    return c;
}

std::optional<MCPConfig> MCPConfig::fromJsonString(const QString &text) {
    try {
        return fromJson(Json::parse(text.toStdString())); // own data: our settings
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("解析MCP配置失败: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

Json MCPConfig::toJson() const {
    Json j = Json::object();
    j["host"] = host;
    j["port"] = port;
    j["key"] = key ? Json(*key) : Json();
    return j;
}

// Contains the key in plain text, unlike toString.
QString MCPConfig::toJsonString() const { return QString::fromStdString(toJson().dump()); }

QString MCPConfig::toString() const {
    return QStringLiteral("MCPConfig(host: ") + host + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", summary: ") + summary() + u')';
}

// Brackets come off before parsing: "[::1]" becomes "::1". No name is looked up, so any name but
// localhost gives false.
bool MCPConfig::isLoopbackHost(const QString &host) {
    QString h = host.trimmed();
    if (h.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    QHostAddress address;
    return address.setAddress(h) && address.isLoopback();
}

// Both bounds are exclusive, so "!" (0x21) to "~" (0x7e) pass. An empty key passes too; callers
// test for emptiness themselves.
bool MCPConfig::isUsableKey(const QString &key) {
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

// has_value is hashed as well because an absent key and an empty one compare unequal.
size_t qHash(const MCPConfig &config, size_t seed) {
    return qHashMulti(seed, config.host, config.port, config.key.has_value(), config.key.value_or(QString()));
}

} // namespace zorv
