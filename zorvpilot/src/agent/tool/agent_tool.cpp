#include "zorvpilot/agent/tool/agent_tool.h"

#include "zorvline_shared/json.h"
#include "zorvpilot/utils/logger.h"

#include <QHash>

#include <cxxabi.h>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

namespace zorv::pilot {
namespace {

const Logger &agentToolLogger() {
    static const Logger logger(QStringLiteral("AgentTool"));
    return logger;
}

Json textList(const Json &list) {
    Json out = Json::array();
    for (const auto &item : list)
        out.push_back(item.get<std::string>());
    return out;
}

// One property schema reduced to the keys the LLM client carries, recursively.
Json parseParameterProperty(const Json &schema) {
    Json property = Json::object();
    property["type"] = schema.contains("type") ? schema.at("type").get<std::string>() : std::string("string");
    property["description"] =
        schema.contains("description") ? schema.at("description").get<std::string>() : std::string();
    if (schema.contains("enum"))
        property["enum"] = textList(schema.at("enum"));
    if (schema.contains("items")) {
        if (!schema.at("items").is_object())
            throw Json::type_error::create(302, "\"items\" is not a map", &schema);
        property["items"] = parseParameterProperty(schema.at("items"));
    }
    if (schema.contains("properties")) {
        const Json &inner = schema.at("properties");
        if (!inner.is_object())
            throw Json::type_error::create(302, "\"properties\" is not a map", &schema);
        Json converted = Json::object();
        for (auto it = inner.begin(); it != inner.end(); ++it) {
            if (!it.value().is_object())
                throw Json::type_error::create(302, "property schema is not a map", &schema);
            converted[it.key()] = parseParameterProperty(it.value());
        }
        property["properties"] = converted;
    }
    if (schema.contains("required"))
        property["required"] = textList(schema.at("required"));
    return property;
}

} // namespace

QCoro::Task<tool::ToolResult> AgentTool::executeGranted(Json arguments, ToolRunGrant grant) {
    (void)grant;
    return execute(std::move(arguments));
}

Json AgentTool::inputJsonSchema() const { return Json::object(); }

Json AgentTool::resolveArguments(Json arguments) const { return arguments; }

QCoro::Task<tool::ToolResult> AgentTool::execute(Json arguments) {
    (void)arguments;
    throw std::logic_error("tool " + name().toStdString() + " cannot be executed");
    co_return tool::ToolResult{};
}

Json AgentTool::toMap() const {
    Json map = Json::object();
    map["name"] = name();
    map["description"] = description();
    map["inputJsonSchema"] = inputJsonSchema();
    map["requiresPermission"] = requiresPermission();
    map["permissionType"] = permissionType();
    if (const auto key = permissionArgKey())
        map["permissionArgKey"] = *key;
    return map;
}

QString AgentTool::className() const {
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return text;
}

LlmTool AgentTool::toLlmClientTool() const {
    const Logger &log = agentToolLogger();
    QString toolName = name();
    if (toolName.trimmed().isEmpty()) {
        log.warn(QStringLiteral("toLlmClientTool: 工具名为空 (") + className() + QStringLiteral("), 使用 fallback 名称"));
        toolName = QStringLiteral("unnamed_tool_") +
                   QString::number(::qHash(reinterpret_cast<quintptr>(this)), 36);
    }
    const Json schema = inputJsonSchema();
    if (schema.empty())
        log.warn(QStringLiteral("toLlmClientTool: 工具 ") + toolName + QStringLiteral(" 的 inputJsonSchema 为空"));

    Json properties = Json::object();
    if (schema.is_object() && schema.contains("properties")) {
        const Json &given = schema.at("properties");
        if (!given.is_object())
            throw Json::type_error::create(302, "\"properties\" is not a map", &given);
        for (auto it = given.begin(); it != given.end(); ++it) {
            if (it.value().is_object()) {
                properties[it.key()] = parseParameterProperty(it.value());
            } else {
                log.warn(QStringLiteral("toLlmClientTool: 工具 ") + toolName + QStringLiteral(" 的属性 \"") +
                         QString::fromStdString(it.key()) + QStringLiteral("\" 的 schema 不是 Map, 跳过"));
            }
        }
    }
    Json required = Json::array();
    if (schema.is_object() && schema.contains("required"))
        required = textList(schema.at("required"));
    QString type = QStringLiteral("object");
    if (schema.is_object() && schema.contains("type")) {
        const QString given = QString::fromStdString(schema.at("type").get<std::string>());
        if (!given.trimmed().isEmpty())
            type = given;
        else
            log.debug(QStringLiteral("toLlmClientTool: 工具 ") + toolName + QStringLiteral(" 的 type 为空, 使用 object"));
    }
    const QString text = description();

    LlmTool tool;
    tool.name = toolName;
    tool.description = text.isEmpty() ? toolName + QStringLiteral(" tool") : text;
    tool.parameters = Json::object();
    tool.parameters["type"] = type;
    tool.parameters["properties"] = properties;
    tool.parameters["required"] = required;
    return tool;
}

} // namespace zorv::pilot
