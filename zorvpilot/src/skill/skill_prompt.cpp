/*
 * Fills prompt templates with argument values and turns a tool's parameters into an input schema
 * of type "object" unless they name their own type.
 */
#include "skill_prompt.h"

namespace zorv::pilot {

QString fillSkillPrompt(QString prompt, const Json &arguments) {
    if (!arguments.is_object())
        return prompt;
    // Arguments are applied one after another to the same text, so an inserted value is searched
    // again: with a = "{{b}}" and b = "x", "{{a}}" ends as "x".
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        const Json &value = it.value();
        // dump() would put quotes around a string, so strings are taken directly.
        const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                               : QString::fromStdString(value.dump());
        prompt.replace(QStringLiteral("{{") + QString::fromStdString(it.key()) + QStringLiteral("}}"), text);
    }
    return prompt;
}

Json skillInputSchema(const Json &parameters) {
    if (!parameters.is_object() || parameters.empty())
        return Json{{"type", "object"}, {"properties", Json::object()}};
    if (const auto type = parameters.find("type"); type != parameters.end() && !type->is_null())
        return parameters;
    Json schema{{"type", "object"}};
    // The only "type" that can occur here is null, and copying it would overwrite "object".
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        if (it.key() != "type")
            schema[it.key()] = it.value();
    return schema;
}

} // namespace zorv::pilot
