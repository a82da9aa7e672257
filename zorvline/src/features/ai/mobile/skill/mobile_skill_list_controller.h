#pragma once
// The phone's global skill list: folder skills only, no search or selection; a pull from
// the online devices on demand.
#include "features/ai/ui/employee/skill_tab/global_skill_list_controller.h"

namespace zorv {

class MobileSkillListController : public GlobalSkillListController {
    Q_OBJECT
public:
    explicit MobileSkillListController(std::shared_ptr<pilot::AgentClock> clock = {}, QObject *parent = nullptr);
    // The skills of type "folder", enabled or not, in the manager's order.
    QList<pilot::GlobalSkillEntity> folderSkills() const;

protected:
    void applyFilter() override;
    bool keepsKeywordOnReplace() const override { return false; }
};

} // namespace zorv
