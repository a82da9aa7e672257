#pragma once
// What the desktop and phone permission pages share: the scrolling content rebuilt
// from the controller at the same scroll position, its toasts, and starting a change
// of one list without waiting for its save.
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "zorv_ui/mvc_view.h"

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class EmployeePermissionViewBase : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeePermissionViewBase(EmployeePermissionController *controller, QWidget *parent = nullptr);
    EmployeePermissionController *permissions() const;

protected:
    // A fresh content widget on the page's background, with its column laid out.
    QWidget *newContent(const QMargins &margins, QVBoxLayout **column) const;
    // Shows the content in place of the last one, at the same scroll position.
    void showContent(QWidget *content);
    void startAdd(const EmployeePermissionRule &rule, bool whitelist);
    void startReplace(const EmployeeRulePtr &old, const EmployeePermissionRule &rule, bool whitelist);
    void startRemove(const EmployeeRulePtr &rule, bool whitelist);

private:
    QScrollArea *_scroll = nullptr;
};

} // namespace zorv
