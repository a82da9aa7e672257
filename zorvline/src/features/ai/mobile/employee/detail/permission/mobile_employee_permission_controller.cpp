/*
 * Ties the permission rules to the employee record its owner holds; without an owner the id is
 * empty and there is no employee. After a failure it fetches the stored record, passes it on
 * through onEmployeeUpdated and then loads the permissions again.
 */
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_controller.h"
#include "moc_mobile_employee_permission_controller.cpp"

#include "core/space/space_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QPointer>

namespace zorv {

MobileEmployeePermissionController::MobileEmployeePermissionController(EmployeeRecordOwner *owner, QObject *parent)
    : EmployeePermissionController(QString(), parent), _owner(owner) {}

void MobileEmployeePermissionController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
}

void MobileEmployeePermissionController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    // The new controller takes over the lists of the one it replaces; a controller of another type
    // gives null here and nothing is taken.
    if (auto *old = dynamic_cast<EmployeePermissionController *>(oldController))
        takeListsOf(*old);
}

QString MobileEmployeePermissionController::heldEmployeeId() const {
    return _owner ? _owner->ownerEmployeeId() : QString();
}

std::optional<pilot::AiEmployeeEntity> MobileEmployeePermissionController::heldEmployee() const {
    return _owner ? _owner->ownerEmployee() : std::nullopt;
}

QCoro::Task<> MobileEmployeePermissionController::reloadAfterFailure() {
    const QPointer<MobileEmployeePermissionController> self(this);
    const QString id = heldEmployeeId();
    try {
        std::optional<pilot::AiEmployeeEntity> stored =
            co_await pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).employeeManager().getEmployee(id);
        if (self && stored && onEmployeeUpdated)
            onEmployeeUpdated(*stored);
    } catch (...) {
    }
    // Also reached when the fetch throws or finds no record, so the permissions are loaded again
    // either way, unless this controller went away during the wait.
    if (self)
        loadPermissions();
}

} // namespace zorv
