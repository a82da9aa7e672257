/*
 * Adds a selected skill to the global skill list. Only the uuid is stored, and the entity is
 * looked up in the full list on each request, so it reflects the data last loaded.
 */
#include "features/ai/desktop/employee/skill_tab/skill_tab_controller.h"
#include "moc_skill_tab_controller.cpp"

namespace zorv {

SkillTabController::SkillTabController(std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : GlobalSkillListController({QStringLiteral("技能已添加"), QStringLiteral("添加技能失败: "), QStringLiteral("技能已更新"),
                                 QStringLiteral("更新技能失败: ")},
                                true, std::move(clock), parent) {}

// Carries the selection over from the replaced controller; a null or differently typed previous
// leaves it as it is.
void SkillTabController::onReplace(QWidget *context, ui::MvcController *previous) {
    GlobalSkillListController::onReplace(context, previous);
    if (auto *old = qobject_cast<SkillTabController *>(previous))
        _selectedSkillId = old->_selectedSkillId;
}

void SkillTabController::selectSkill(const QString &uuid) {
    _selectedSkillId = uuid;
    updateView();
}

std::optional<pilot::GlobalSkillEntity> SkillTabController::selectedSkill() const {
    if (!_selectedSkillId)
        return std::nullopt;
    for (const pilot::GlobalSkillEntity &skill : _allSkills) {
        if (skill.uuid == *_selectedSkillId)
            return skill;
    }
    // The selected uuid is no longer in the list; it stays stored.
    return std::nullopt;
}

} // namespace zorv
