#pragma once
// The phone twin of the employee permission controller: the same rules and changes,
// over the employee record of its owner (the phone's employee information
// controller), which loads the employee and takes every saved copy.
#include "features/ai/ui/employee_permission/employee_permission_controller.h"

namespace zorv {

class MobileEmployeePermissionController : public EmployeePermissionController {
    Q_OBJECT
public:
    explicit MobileEmployeePermissionController(EmployeeRecordOwner *owner, QObject *parent = nullptr);

    EmployeeRecordOwner *owner() const { return _owner; }
    // The owner loads; the page loads nothing itself.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

protected:
    QString heldEmployeeId() const override;
    std::optional<pilot::AiEmployeeEntity> heldEmployee() const override;
    // The owner takes the copy through the employee-updated callback.
    void takeSaved(const pilot::AiEmployeeEntity &) override {}
    // Hands the stored record to the owner and shows it.
    QCoro::Task<> reloadAfterFailure() override;

private:
    EmployeeRecordOwner *_owner;
};

} // namespace zorv
