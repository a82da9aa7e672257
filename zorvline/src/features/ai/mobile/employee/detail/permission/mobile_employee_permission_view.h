#pragma once
// The "权限" tab of the phone's employee detail page: a card per permission kind
// with the employee's whitelist and blacklist rules, edited in bottom sheets.
#include "features/ai/ui/employee_permission/employee_permission_view_base.h"

#include <QCoro/QCoroTask>

namespace zorv {

class MobileEmployeePermissionView : public EmployeePermissionViewBase {
    Q_OBJECT
public:
    explicit MobileEmployeePermissionView(EmployeePermissionController *controller, QWidget *parent = nullptr);

    // The sheets; each completes when it closed and its change was started.
    QCoro::Task<> showAddRuleSheet(GlobalPermissionType kind, bool whitelist);
    QCoro::Task<> showEditRuleSheet(EmployeeRulePtr rule, bool whitelist);
    QCoro::Task<> confirmDeleteRule(EmployeeRulePtr rule, bool whitelist);

protected:
    void build() override;

private:
    QWidget *buildPermissionItem(GlobalPermissionType kind);
    QWidget *buildRulesSection(GlobalPermissionType kind, const QList<EmployeeRulePtr> &rules, bool whitelist);
    QWidget *buildRuleItem(const EmployeeRulePtr &rule, bool whitelist);
};

} // namespace zorv
