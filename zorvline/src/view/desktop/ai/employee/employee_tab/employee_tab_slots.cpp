/*
 * Registers the factory that builds the employees section of the AI employee page. Each call wires
 * the page's list controller and a new panel back to the page: selection, collapsing, toasts and
 * clearing the search all end in the page controller. The callbacks hold a guarded pointer to the
 * page and do nothing once it is gone.
 */
#include "view/desktop/ai/employee/employee_tab/employee_tab_slots.h"

#include "view/common/ai/employee_list/employee_list_controller.h"
#include "view/desktop/ai/employee/desktop_ai_employee_controller.h"
#include "view/desktop/ai/employee/employee_tab/list/employee_list_panel.h"
#include "widgets/desktop/desktop_sidebar_controls.h"

#include <QPointer>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

void installEmployeeTabSlots() {
    auto &slots = DesktopAiEmployeeSlots::instance();
    slots.employeeSection = [](DesktopAiEmployeeController &page) -> QWidget * {
        QPointer<DesktopAiEmployeeController> guard(&page);
        EmployeeListController *list = page.employeeListController();
        auto toast = [guard](const QString &text) {
            if (guard && guard->context)
                showShellToast(guard->context, text);
        };
        // A toast handler that is already set is kept, whereas clearSearchField below is replaced
        // on each call.
        if (!list->onToast)
            list->onToast = toast;
        list->clearSearchField = [guard] {
            if (guard)
                guard->employeeSearchController()->setText(QString());
        };
        // The panel asks for the collapsed state through a callback instead of storing it, so the
        // page stays the one owner of that flag.
        auto *panel = new EmployeeListPanel({.controller = list,
                                             .onSelect = [guard](const QString &id) {
                                                 if (guard)
                                                     guard->selectEmployee(id);
                                             },
                                             .collapsed = [guard] { return guard && guard->isEmployeeSectionCollapsed; },
                                             .onToggle = [guard] {
                                                 if (guard)
                                                     guard->toggleEmployeeSection();
                                             },
                                             .onToast = toast});
        return panel;
    };
}

} // namespace zorv
