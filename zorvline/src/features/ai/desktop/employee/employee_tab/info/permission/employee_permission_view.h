#pragma once
// The "权限" tab of the desktop employee information page: per permission kind a
// whitelist and a blacklist of the employee's rules, edited in dialogs, and the
// actions "全部允许" and "清空权限" for all kinds at once.
#include "features/ai/ui/employee_permission/employee_permission_view_base.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace zorv {

class EmployeePermissionView : public EmployeePermissionViewBase {
    Q_OBJECT
public:
    explicit EmployeePermissionView(EmployeePermissionController *controller, QWidget *parent = nullptr);

    // The dialogs; each completes when it closed and its change was started.
    QCoro::Task<> showAddRuleDialog(GlobalPermissionType kind, bool whitelist);
    QCoro::Task<> showEditRuleDialog(EmployeeRulePtr rule, bool whitelist);
    QCoro::Task<> confirmDeleteRule(EmployeeRulePtr rule, bool whitelist);
    QCoro::Task<> confirmClearAll();
    QCoro::Task<> confirmAllowAll();

protected:
    void build() override;

private:
    QWidget *buildActionBar();
    QWidget *buildPermissionItem(GlobalPermissionType kind);
    QWidget *buildRulesSection(GlobalPermissionType kind, const QList<EmployeeRulePtr> &rules, bool whitelist);
    QWidget *buildRuleItem(const EmployeeRulePtr &rule, bool whitelist);
};

} // namespace zorv
