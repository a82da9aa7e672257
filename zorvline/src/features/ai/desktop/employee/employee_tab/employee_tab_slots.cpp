/*
 * Fills the function slots of the AI team page, so that the page can show employee widgets which
 * this code builds. The closures get the page as an argument and make their widgets on demand. The
 * sidebar section works on the page's own list controller, while the employees tab and the
 * selection share one EmployeeTabController kept as a child of the page. Callbacks that outlive a
 * call hold the page through a QPointer and do nothing once it is gone.
 */
#include "features/ai/desktop/employee/employee_tab/employee_tab_slots.h"

#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/ui/employee/employee_tab/info/employee_info_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/employee_info_view.h"
#include "features/ai/desktop/employee/employee_tab/list/employee_list_panel.h"
#include "kit/desktop/desktop_sidebar_controls.h"

#include <QPointer>

namespace zorv {

// Declared by hand, so the signature must stay equal to the definition's, or the link fails.
void showShellToast(QWidget *context, const QString &text);

namespace {

// The team page's "发送消息": its conversations tab with the employee's conversation.
QCoro::Task<> sendFromTeamPage(QPointer<DesktopAiEmployeeController> page, QString employeeId) {
    // The guard is the coroutine's own copy; a page deleted before this call gives a finished task
    // and no message.
    if (!page)
        co_return;
    auto sending = page->sendMessageToEmployee(employeeId);
    co_await std::move(sending);
}

} // namespace

void installEmployeeTabSlots() {
    auto &slots = DesktopAiEmployeeSlots::instance();
    slots.employeeSection = [](DesktopAiEmployeeController &page) -> QWidget * {
        QPointer<DesktopAiEmployeeController> guard(&page);
        EmployeeListController *list = page.employeeListController();
        auto toast = [guard](const QString &text) {
            if (guard && guard->context)
                showShellToast(guard->context, text);
        };
        // A toast handler already on the list controller stays, whereas clearSearchField below is
        // replaced on each call.
        if (!list->onToast)
            list->onToast = toast;
        list->clearSearchField = [guard] {
            if (guard)
                guard->employeeSearchController()->setText(QString());
        };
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
    auto tabOf = [](DesktopAiEmployeeController &page) {
        // Finds or creates the page's single tab controller. A choice made before the tab is
        // opened therefore lands in the controller which the tab view is later built on. The null
        // name matches a child of whatever object name.
        auto *tab = page.findChild<EmployeeTabController *>(QString(), Qt::FindDirectChildrenOnly);
        if (!tab) {
            tab = new EmployeeTabController(page.employeeListController(), &page);
            QPointer<DesktopAiEmployeeController> guard(&page);
            tab->sendMessageCallback = [guard](QString employeeId) { return sendFromTeamPage(guard, std::move(employeeId)); };
            tab->onToast = [guard](const QString &text) {
                if (guard && guard->context)
                    showShellToast(guard->context, text);
            };
        }
        return tab;
    };
    slots.employeesTab = [tabOf](DesktopAiEmployeeController &page) -> QWidget * { return new EmployeesTabView(tabOf(page)); };
    slots.selectEmployee = [tabOf](DesktopAiEmployeeController &page, const QString &employeeId) {
        tabOf(page)->selectEmployee(employeeId);
    };
}

} // namespace zorv
