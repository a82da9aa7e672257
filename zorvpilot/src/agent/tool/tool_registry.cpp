/*
 * Keeps the agent's tools in registration order under unique names and turns them into definitions
 * for a language model. Each change to the list raises _version, and getLlmClientTools converts
 * the tools again only when its stored result carries another version. Any new method that alters
 * the list must therefore raise _version too, or the model is offered stale tools.
 */
#include "zorvpilot/agent/tool/tool_registry.h"

#include "zorvline_shared/json.h"
#include "zorvpilot/utils/logger.h"

#include <QRegularExpression>

#include <stdexcept>

namespace zorv::pilot {
namespace {

const Logger &toolRegistryLogger() {
    static const Logger logger(QStringLiteral("ToolRegistry"));
    return logger;
}

bool isAnthropicToolNameChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

} // namespace

// A linear search that gives -1 for an unknown name. The index holds only until the list next
// changes, since removal shifts later entries.
int ToolRegistry::indexOf(const QString &name) const {
    for (int i = 0; i < _tools.size(); ++i)
        if (_tools[i].first == name)
            return i;
    return -1;
}

void ToolRegistry::registerTool(std::shared_ptr<AgentTool> tool) {
    if (!tool)
        throw std::invalid_argument("null tool");
    // The name is read once and stored beside the tool, so lookups go by the name it had when
    // registered.
    const QString name = tool->name();
    if (indexOf(name) >= 0)
        throw std::invalid_argument(
            (QStringLiteral("工具 \"") + name + QStringLiteral("\" 已注册，不能重复注册")).toStdString());
    _tools.append({name, std::move(tool)});
    ++_version;
}

// Stops at the first tool that is null or already registered; those before it stay registered.
void ToolRegistry::registerTools(const QList<std::shared_ptr<AgentTool>> &tools) {
    for (const auto &tool : tools)
        registerTool(tool);
}

void ToolRegistry::registerOrReplaceTool(std::shared_ptr<AgentTool> tool) {
    if (!tool)
        throw std::invalid_argument("null tool");
    const QString name = tool->name();
    const int at = indexOf(name);
    // A replacement keeps the old one's place, so the order of the definitions does not change.
    if (at >= 0)
        _tools[at].second = std::move(tool);
    else
        _tools.append({name, std::move(tool)});
    ++_version;
}

void ToolRegistry::unregisterTool(const QString &name) {
    const int at = indexOf(name);
    // An unknown name changes nothing, so the version stays and the stored definitions remain
    // valid.
    if (at >= 0) {
        _tools.removeAt(at);
        ++_version;
    }
}

std::shared_ptr<AgentTool> ToolRegistry::getTool(const QString &name) const {
    const int at = indexOf(name);
    return at >= 0 ? _tools[at].second : nullptr;
}

bool ToolRegistry::contains(const QString &name) const { return indexOf(name) >= 0; }

QList<std::shared_ptr<AgentTool>> ToolRegistry::tools() const {
    QList<std::shared_ptr<AgentTool>> list;
    for (const auto &entry : _tools)
        list.append(entry.second);
    return list;
}

QStringList ToolRegistry::toolNames() const {
    QStringList names;
    for (const auto &entry : _tools)
        names.append(entry.first);
    return names;
}

Json ToolRegistry::toMapList() const {
    Json list = Json::array();
    for (const auto &entry : _tools)
        list.push_back(entry.second->toMap());
    return list;
}

// Makes a name of 1 to 64 letters, digits, underscores and hyphens. A name that already fits comes
// back untouched, even with doubled underscores. Otherwise each run of other characters or
// underscores becomes one underscore and those at the ends go: "my  tool!" turns into "my_tool_"
// and then "my_tool".
QString ToolRegistry::cleanAnthropicToolName(const QString &name) {
    static const QRegularExpression valid(QStringLiteral("^[a-zA-Z0-9_-]{1,64}$"));
    if (valid.match(name).hasMatch())
        return name;
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        const QChar next = isAnthropicToolNameChar(c) ? c : QChar(u'_');
        if (next == u'_' && cleaned.endsWith(u'_'))
            continue;
        cleaned.append(next);
    }
    // Runs are already collapsed, so removing one underscore at each end is enough.
    if (cleaned.startsWith(u'_'))
        cleaned.remove(0, 1);
    if (cleaned.endsWith(u'_'))
        cleaned.chop(1);
    if (cleaned.isEmpty())
        return QStringLiteral("skill_unnamed");
    // The prefix has 6 characters, so 58 are kept to reach exactly 64.
    if (cleaned.size() > 64)
        return QStringLiteral("skill_") + cleaned.left(58);
    return cleaned;
}

QList<LlmTool> ToolRegistry::getLlmClientTools(LlmProvider provider) const {
    const Logger &log = toolRegistryLogger();
    // Only changes to the registry count here: a tool that alters its own schema is not converted
    // again until the version moves.
    if (!_made || _made->version != _version) {
        // A conversion that fails makes nothing: the next call tries again.
        MadeDefinitions made;
        made.version = _version;
        for (const auto &entry : _tools) {
            const AgentTool &tool = *entry.second;
            const QString name = tool.name();
            // A nameless tool is left out of the result, while the schema warnings below still let
            // their tool through.
            if (name.trimmed().isEmpty()) {
                made.warnings << QStringLiteral("getLlmClientTools: 跳过名称为空的工具 (") + tool.className() + QStringLiteral(")");
                log.warn(made.warnings.last());
                continue;
            }
            const Json schema = tool.inputJsonSchema();
            if (schema.empty()) {
                made.warnings << QStringLiteral("getLlmClientTools: 工具 \"") + name +
                                     QStringLiteral("\" 的 inputJsonSchema 为空 Map, 将使用默认空参数 schema");
                log.warn(made.warnings.last());
            } else if (!schema.contains("type") && !schema.contains("properties")) {
                made.warnings << QStringLiteral("getLlmClientTools: 工具 \"") + name +
                                     QStringLiteral("\" 的 inputJsonSchema 缺少 \"type\" 和 \"properties\" 字段: ") +
                                     QString::fromStdString(schema.dump());
                log.warn(made.warnings.last());
            }
            made.tools.append(tool.toLlmClientTool());
        }
        _made = std::move(made);
    } else {
        // The warnings were stored with the definitions so that a call served from them logs the
        // same ones as the call that made them.
        for (const QString &warning : std::as_const(_made->warnings))
            log.warn(warning);
    }
    // Renaming works on a copy, so the stored definitions keep their original names for other
    // providers.
    QList<LlmTool> result = _made->tools;
    if (provider == LlmProvider::Anthropic)
        for (LlmTool &definition : result)
            definition.name = cleanAnthropicToolName(definition.name);
    log.info(QStringLiteral("getLlmClientTools: 共 ") + QString::number(result.size()) +
             QStringLiteral(" 个有效工具 (provider=") + llmProviderName(provider) + QStringLiteral(")"));
    return result;
}

} // namespace zorv::pilot
