#pragma once
// The loaded skills of one agent, by id in load order. Loading initialises and
// activates a skill and puts its tools into the agent's registry; unloading takes
// them out again and deactivates and disposes the skill.
#include "zorvpilot/skill/skill.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace zorv::pilot {

class SkillLifecycleManager {
public:
    explicit SkillLifecycleManager(SkillContext context);

    const SkillContext &context() const { return _context; }

    // A skill already kept under the same id is replaced in its place. The replaced
    // skill's tools go from the registry where they are still its own, and it is
    // deactivated and disposed, so that nothing of it (an MCP server) runs on.
    QCoro::Task<> loadSkill(std::shared_ptr<Skill> skill);
    // Unregisters every name of the skill's tools (whatever tool holds the name now),
    // then deactivates and disposes the skill. An unknown id does nothing.
    QCoro::Task<> unloadSkill(QString id);
    QList<std::shared_ptr<Skill>> skills() const;
    std::shared_ptr<Skill> skill(const QString &id) const;
    // Disposes every skill (failures logged, the rest go on) and forgets them; their
    // tools stay registered.
    QCoro::Task<> dispose();
    // For a manager being replaced: each skill's tools go where they are still its
    // own, then it is deactivated and disposed; failures are logged.
    QCoro::Task<> retire();

private:
    QCoro::Task<> release(std::shared_ptr<Skill> skill, bool deactivate);
    void unregisterOwnTools(const Skill &skill, const QStringList &keep);

    SkillContext _context;
    QList<std::pair<QString, std::shared_ptr<Skill>>> _skills;
};

} // namespace zorv::pilot
