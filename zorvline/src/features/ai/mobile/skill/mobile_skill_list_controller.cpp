/*
 * Hands the folder toast texts to the shared skill list and shows the loaded skills unfiltered,
 * leaving the type test to folderSkills(), which scans them anew on each call.
 */
#include "features/ai/mobile/skill/mobile_skill_list_controller.h"
#include "moc_mobile_skill_list_controller.cpp"

namespace zorv {

MobileSkillListController::MobileSkillListController(std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : GlobalSkillListController({QStringLiteral("Folder 技能已添加"), QStringLiteral("添加 Folder 技能失败: "),
                                 QStringLiteral("Folder 技能已更新"), QStringLiteral("更新 Folder 技能失败: ")},
                                false, std::move(clock), parent) {}

void MobileSkillListController::applyFilter() {
    _shownSkills = _allSkills;
    updateView();
}

// Returns copies, so a caller can keep the result while the list reloads.
QList<pilot::GlobalSkillEntity> MobileSkillListController::folderSkills() const {
    QList<pilot::GlobalSkillEntity> out;
    for (const pilot::GlobalSkillEntity &skill : _allSkills) {
        if (skill.skillType == u"folder")
            out.append(skill);
    }
    return out;
}

} // namespace zorv
