#pragma once
// A skill defined in the database by a prompt, an input schema and a permission flag.
// Its one tool ("cfg_" + the first 8 characters of the id) fills the prompt's
// "{{name}}" placeholders with the call's arguments and asks the agent's model once.
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/skill/skill.h"

#include <memory>

namespace zorv::pilot {

class ConfigToolAdapter : public AgentTool {
public:
    ConfigToolAdapter(QString name, QString skillName, QString description, QString prompt, Json parameters,
                      bool requiresPermission, SkillContext context);
    QString name() const override { return _name; }
    bool requiresPermission() const override { return _requiresPermission; }
    QString permissionType() const override { return QStringLiteral("config_skill"); }
    QString description() const override;
    Json inputJsonSchema() const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

private:
    QString _name;
    QString _skillName;
    QString _description;
    QString _prompt;
    Json _parameters;
    bool _requiresPermission;
    SkillContext _context;
};

class ConfigSkill : public Skill {
public:
    ConfigSkill(QString id, QString name, QString description, QString prompt, Json parameters,
                bool requiresPermission, SkillContext context);

    // "prompt", "parameters" and "requires_permission" of the row's configuration JSON
    // (an empty or missing one gives an empty prompt, no parameters, false); a
    // configuration that is no JSON object fails with std::invalid_argument.
    static std::shared_ptr<ConfigSkill> fromEntity(const AiEmployeeSkillEntity &entity, SkillContext context);

    QString id() const override { return _id; }
    QString name() const override { return _name; }
    QString description() const override { return _description; }
    SkillType type() const override { return SkillType::config; }
    QList<std::shared_ptr<AgentTool>> tools() const override;
    const QString &prompt() const { return _prompt; }
    const Json &parameters() const { return _parameters; }
    bool requiresPermission() const { return _requiresPermission; }

    QCoro::Task<> initialize() override;

private:
    QString _id;
    QString _name;
    QString _description;
    QString _prompt;
    Json _parameters;
    bool _requiresPermission;
    SkillContext _context;
    std::shared_ptr<ConfigToolAdapter> _tool;
};

} // namespace zorv::pilot
