/*
 * Turns a stored skill entity into a single tool that answers by sending a filled-in prompt to the
 * language model. The entity's JSON configuration is checked when the skill is made, initialize
 * then builds the tool from the checked values, and tools hands it out. Bad configuration throws,
 * while a failure during a tool call comes back as an error result.
 */
#include "zorvpilot/skill/config/config_skill.h"

#include "../skill_prompt.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/outside_json.h"

namespace zorv::pilot {

ConfigToolAdapter::ConfigToolAdapter(QString name, QString skillName, QString description, QString prompt,
                                     Json parameters, bool requiresPermission, SkillContext context)
    : _name(std::move(name)), _skillName(std::move(skillName)), _description(std::move(description)),
      _prompt(std::move(prompt)), _parameters(std::move(parameters)), _requiresPermission(requiresPermission),
      _context(std::move(context)) {}

QString ConfigToolAdapter::description() const {
    return _description.isEmpty() ? QStringLiteral("Config skill tool: ") + _skillName : _description;
}

Json ConfigToolAdapter::inputJsonSchema() const { return skillInputSchema(_parameters); }

QCoro::Task<tool::ToolResult> ConfigToolAdapter::execute(Json arguments) {
    std::exception_ptr failure;
    QString reply;
    try {
        if (!_context.invokeLlm)
            throw std::runtime_error("LLM 调用未配置");
        // The description stands in as the template when no prompt was configured.
        const QString prompt = fillSkillPrompt(_prompt.isEmpty() ? _description : _prompt, arguments);
        // The call runs on a copy held in this coroutine, so the callable outlives the adapter if
        // that is released while the reply is pending. No member is read after the await.
        auto invoke = _context.invokeLlm;
        reply = co_await invoke(prompt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return tool::ToolResult::error(QStringLiteral("技能执行失败: ") + describeException(failure).text);
    co_return tool::ToolResult::success(reply);
}

// Parameters that are not an object become an empty object, so the rest of the class can count on
// one.
ConfigSkill::ConfigSkill(QString id, QString name, QString description, QString prompt, Json parameters,
                         bool requiresPermission, SkillContext context)
    : _id(std::move(id)), _name(std::move(name)), _description(std::move(description)), _prompt(std::move(prompt)),
      _parameters(parameters.is_object() ? std::move(parameters) : Json::object()),
      _requiresPermission(requiresPermission), _context(std::move(context)) {}

std::shared_ptr<ConfigSkill> ConfigSkill::fromEntity(const AiEmployeeSkillEntity &entity, SkillContext context) {
    Json config = Json::object();
    // A missing or empty configuration is valid and leaves every setting at its default.
    if (entity.config && !entity.config->isEmpty()) {
        config = parseOutsideJson(*entity.config);
        if (!config.is_object())
            throw std::invalid_argument("config skill configuration must be a JSON object");
    }
    // A key set to null is treated like a missing key, here and for the two settings below. A
    // value of another type is refused instead of being converted, so the number 1 or the text
    // "true" does not pass for requires_permission.
    const Json prompt = config.value("prompt", Json());
    if (!prompt.is_null() && !prompt.is_string())
        throw std::invalid_argument("config skill prompt must be a text");
    const Json parameters = config.value("parameters", Json());
    if (!parameters.is_null() && !parameters.is_object())
        throw std::invalid_argument("config skill parameters must be a map");
    const Json permission = config.value("requires_permission", Json());
    if (!permission.is_null() && !permission.is_boolean())
        throw std::invalid_argument("config skill requires_permission must be true or false");
    return std::make_shared<ConfigSkill>(entity.uuid, entity.name, entity.description.value_or(QString()),
                                         prompt.is_string() ? QString::fromStdString(prompt.get<std::string>()) : QString(),
                                         parameters.is_object() ? parameters : Json::object(),
                                         permission.is_boolean() && permission.get<bool>(), std::move(context));
}

QList<std::shared_ptr<AgentTool>> ConfigSkill::tools() const {
    // Until initialize has run there is no tool, and the list is empty.
    if (!_tool)
        return {};
    return {_tool};
}

// The id "0123456789ab" gives the tool name "cfg_01234567". Running this again replaces the tool,
// while lists handed out earlier keep the old one alive through their shared pointers.
QCoro::Task<> ConfigSkill::initialize() {
    // An id shorter than 8 characters is used whole.
    _tool = std::make_shared<ConfigToolAdapter>(QStringLiteral("cfg_") + _id.left(8), _name, _description, _prompt,
                                                _parameters, _requiresPermission, _context);
    co_return;
}

} // namespace zorv::pilot
