/*
 * Loads, replaces and unloads skills and keeps the tool registry in step with them. loadSkill()
 * starts a skill first, then clears away the one held under the same id, and only then registers
 * the tools and keeps the skill. The registry is held weakly, so tool steps are skipped once it is
 * gone. dispose() and retire() both empty the list through release(), but of the two only retire()
 * unregisters tools and deactivates the skills.
 */
#include "zorvpilot/skill/skill_lifecycle_manager.h"

#include "zorvline_shared/error_report.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {
namespace {

const Logger &lifecycleLog() {
    static const Logger logger(QStringLiteral("SkillLifecycle"));
    return logger;
}

QString lifecycleErrorText(const std::exception_ptr &error) { return describeException(error).text; }

} // namespace

SkillLifecycleManager::SkillLifecycleManager(SkillContext context) : _context(std::move(context)) {}

QList<std::shared_ptr<Skill>> SkillLifecycleManager::skills() const {
    QList<std::shared_ptr<Skill>> list;
    for (const auto &[id, skill] : _skills)
        list.append(skill);
    return list;
}

std::shared_ptr<Skill> SkillLifecycleManager::skill(const QString &id) const {
    for (const auto &[key, skill] : _skills)
        if (key == id)
            return skill;
    return nullptr;
}

// A name is removed only while the registry still maps it to this very tool object, so a tool that
// another owner has since put under the same name stays.
void SkillLifecycleManager::unregisterOwnTools(const Skill &skill, const QStringList &keep) {
    const std::shared_ptr<ToolRegistry> registry = _context.toolRegistry.lock();
    if (!registry)
        return;
    for (const std::shared_ptr<AgentTool> &tool : skill.tools()) {
        const QString name = tool->name();
        if (!keep.contains(name) && registry->getTool(name) == tool)
            registry->unregisterTool(name);
    }
}

// A failure is logged and goes no further, so the loops in dispose() and retire() carry on with
// the next skill and loadSkill() can still finish a replacement.
QCoro::Task<> SkillLifecycleManager::release(std::shared_ptr<Skill> skill, bool deactivate) {
    std::exception_ptr failure;
    try {
        if (deactivate)
            co_await skill->deactivate();
        co_await skill->dispose();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        lifecycleLog().warn(QStringLiteral("释放技能资源失败: ") + skill->id() + QStringLiteral(", ") +
                            lifecycleErrorText(failure));
}

// A skill that fails to start is reported and its exception rethrown before the registry or
// _skills is touched, so the skill held under that id stays in place.
QCoro::Task<> SkillLifecycleManager::loadSkill(std::shared_ptr<Skill> skill) {
    std::exception_ptr failure;
    try {
        co_await skill->initialize();
        co_await skill->activate();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _context.write(QStringLiteral("error"), QStringLiteral("技能加载失败: ") + skill->name() + QStringLiteral(", ") +
                                                    lifecycleErrorText(failure) + QStringLiteral("\n(no stack trace)"));
        std::rethrow_exception(failure);
    }
    const QList<std::shared_ptr<AgentTool>> tools = skill->tools();
    QStringList names;
    for (const auto &tool : tools)
        names.append(tool->name());

    // The skill kept under this id so far goes first, with whatever of it is still registered.
    const QString id = skill->id();
    std::shared_ptr<Skill> replaced = this->skill(id);
    // Loading the object that is already held must not deactivate and dispose the skill that was
    // just started.
    if (replaced && replaced != skill) {
        // Names the new skill also offers are left for the replacement below. With old tools a and
        // b and new tools b and c, a goes here, b is swapped in place and c is added.
        unregisterOwnTools(*replaced, names);
        co_await release(replaced, true);
    }

    if (const std::shared_ptr<ToolRegistry> registry = _context.toolRegistry.lock()) {
        for (const auto &tool : tools) {
            const QString name = tool->name();
            if (registry->contains(name)) {
                registry->registerOrReplaceTool(tool);
                lifecycleLog().debug(QStringLiteral("工具已替换: ") + name);
            } else {
                registry->registerTool(tool);
                lifecycleLog().debug(QStringLiteral("工具已注册: ") + name);
            }
        }
    }
    // The entry is looked up only now because _skills may have changed while the awaits above were
    // suspended. A replacement keeps the old position in the list.
    for (auto &[key, kept] : _skills)
        if (key == id) {
            kept = skill;
            co_return;
        }
    _skills.append({id, skill});
}

QCoro::Task<> SkillLifecycleManager::unloadSkill(QString id) {
    std::shared_ptr<Skill> removed;
    for (qsizetype i = 0; i < _skills.size(); ++i)
        if (_skills[i].first == id) {
            removed = _skills[i].second;
            // The entry leaves the list before the first await, so a second unload of the same id
            // during the suspension finds nothing to do.
            _skills.removeAt(i);
            break;
        }
    if (!removed)
        co_return;
    if (const std::shared_ptr<ToolRegistry> registry = _context.toolRegistry.lock())
        for (const auto &tool : removed->tools())
            registry->unregisterTool(tool->name());
    co_await removed->deactivate();
    co_await removed->dispose();
}

QCoro::Task<> SkillLifecycleManager::dispose() {
    const auto skills = std::exchange(_skills, {});
    for (const auto &[id, skill] : skills)
        co_await release(skill, false);
}

QCoro::Task<> SkillLifecycleManager::retire() {
    // The list is emptied up front, so the loop walks its own copy even if _skills changes while a
    // release is suspended.
    const auto skills = std::exchange(_skills, {});
    for (const auto &[id, skill] : skills) {
        unregisterOwnTools(*skill, {});
        co_await release(skill, true);
    }
}

} // namespace zorv::pilot
