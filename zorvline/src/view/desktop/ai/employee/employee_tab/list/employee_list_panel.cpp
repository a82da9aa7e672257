#include "view/desktop/ai/employee/employee_tab/list/employee_list_panel.h"

#include "view/common/ai/employee_list/employee_list_controller.h"
#include "view/desktop/ai/employee/employee_tab/create_employee_dialog.h"
#include "view/desktop/ai/employee/widget/employee_card.h"
#include "widgets/desktop/desktop_button.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QVBoxLayout>

namespace zorv {

EmployeeListPanel::EmployeeListPanel(Settings settings, QWidget *parent)
    : ui::MvcView(settings.controller, parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("employeeListPanel"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QPointer<EmployeeListPanel> self(this);
    _create = new DesktopButton({.icon = QStringLiteral("plus"),
                                 .tooltip = QStringLiteral("创建员工"),
                                 .style = [](const DesktopTheme &) { return DesktopLayoutTokens::sidebarSectionActionButtonStyle(); },
                                 .onPressed = [self] {
                                     if (self)
                                         self->showCreateEmployeeDialog();
                                 },
                                 .iconSize = 20});
    _create->setObjectName(QStringLiteral("createEmployeeButton"));
    if (_settings.onToggle) {
        _header = new DesktopSidebarCollapsibleSectionHeader({.title = QStringLiteral("员工"),
                                                              .collapsed = isCollapsed(),
                                                              .onToggle = [self] {
                                                                  if (!self)
                                                                      return;
                                                                  self->_settings.onToggle();
                                                                  if (self)
                                                                      self->build();
                                                              },
                                                              .action = _create});
    } else {
        _header = new DesktopSidebarSectionHeader(QStringLiteral("员工"), _create);
    }
    _header->setObjectName(QStringLiteral("employeeSectionHeader"));
    v->addWidget(_header);
}

EmployeeListController *EmployeeListPanel::listController() const { return static_cast<EmployeeListController *>(controller()); }

QList<EmployeeCard *> EmployeeListPanel::cards() const {
    return _list ? _list->findChildren<EmployeeCard *>() : QList<EmployeeCard *>();
}

void EmployeeListPanel::showCreateEmployeeDialog() {
    EmployeeListController *list = listController();
    if (!list)
        return;
    fireAndForget(CreateEmployeeDialog::show(this, list, _settings.onToast));
}

void EmployeeListPanel::build() {
    EmployeeListController *c = listController();
    if (!c)
        return;
    if (auto *h = qobject_cast<DesktopSidebarCollapsibleSectionHeader *>(_header))
        h->setCollapsed(isCollapsed());
    delete _list.data();
    if (isCollapsed())
        return;
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("employeeCards"));
    auto *v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QPointer<EmployeeListController> guard(c);
    auto onSelect = _settings.onSelect;
    for (const pilot::AiEmployeeEntity &e : c->filteredEmployees()) {
        const QString id = e.uuid;
        v->addWidget(new EmployeeCard({.employee = e,
                                       .isSelected = false,
                                       .isOnline = c->isEmployeeOnline(id),
                                       .onTap = [onSelect, id] {
                                           if (onSelect)
                                               onSelect(id);
                                       },
                                       .onDelete = [guard, id] {
                                           if (guard)
                                               fireAndForget(guard->deleteEmployee(id));
                                       }}));
    }
    _list = list;
    layout()->addWidget(list);
}

} // namespace zorv
