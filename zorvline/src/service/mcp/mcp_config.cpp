/*
 * Converts the MCP endpoint settings to and from JSON text, and to a log form that leaves the key
 * out.
 */
#include "service/mcp/mcp_config.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

// A field that is missing or of the wrong type keeps its default instead of failing the whole
// text: {"port": "80"} yields localhost, 9898 and no key.
std::optional<MCPConfig> MCPConfig::fromJsonString(const QString &text) {
    try {
        const Json j = Json::parse(text.toStdString());
        if (!j.is_object())
            throw std::runtime_error("not a JSON object");
        MCPConfig c;
        if (j.contains("host") && j["host"].is_string())
            c.host = j["host"].get<QString>();
        if (j.contains("port") && j["port"].is_number_integer())
            c.port = j["port"].get<int>();
        if (j.contains("key") && j["key"].is_string())
            c.key = j["key"].get<QString>();
        return c;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("解析MCP配置失败: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString MCPConfig::toJsonString() const {
    Json j = Json::object();
    j["host"] = host;
    j["port"] = port;
    // An unset key is written as null, which fromJsonString passes over because it is not a
    // string, so it comes back unset.
    j["key"] = key ? Json(*key) : Json();
    return QString::fromStdString(j.dump());
}

QString MCPConfig::toString() const {
    return QStringLiteral("MCPConfig(host: ") + host + QStringLiteral(", port: ") + QString::number(port) +
           QStringLiteral(", summary: ") + summary() + u')';
}

} // namespace zorv
