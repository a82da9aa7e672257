#pragma once
// The skills tab of the AI team page: the global skills with search and the selected
// skill's detail. The page keeps one for its whole life.
#include "features/ai/ui/employee/skill_tab/global_skill_list_controller.h"

namespace zorv {

class SkillTabController : public GlobalSkillListController {
    Q_OBJECT
public:
    explicit SkillTabController(std::shared_ptr<pilot::AgentClock> clock = {}, QObject *parent = nullptr);

    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void selectSkill(const QString &uuid);
    const std::optional<QString> &selectedSkillId() const { return _selectedSkillId; }
    // Among all skills, not only the shown ones.
    std::optional<pilot::GlobalSkillEntity> selectedSkill() const;

private:
    std::optional<QString> _selectedSkillId;
};

} // namespace zorv
