/*
 * Builds a sidebar section from a header, made once in the constructor, and a lazily filled column
 * of employee cards that build() brings in line with the controller. Each expanded run of build()
 * copies the filtered employees into _shown, and the row callbacks handed to the column read that
 * copy by index, so ids, callbacks and _shown must come from the same run. Taps on a card leave
 * through the Settings callbacks, while deletion and the create dialog run as detached tasks on
 * the controller.
 */
#include "features/ai/desktop/employee/employee_tab/list/employee_list_panel.h"
#include "moc_employee_list_panel.cpp"

#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/desktop/employee/employee_tab/create_employee_dialog.h"
#include "features/ai/desktop/employee/widget/employee_card.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/layout/lazy_row_column.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QSet>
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
    // Whether a toggle was given fixes the kind of header for the panel's life; build() tells the
    // two apart by a cast.
    if (_settings.onToggle) {
        _header = new DesktopSidebarCollapsibleSectionHeader({.title = QStringLiteral("员工"),
                                                              .collapsed = isCollapsed(),
                                                              .onToggle = [self] {
                                                                  if (!self)
                                                                      return;
                                                                  // The toggle is the owner's code and may destroy the
                                                                  // panel, so self is tested again afterwards. The
                                                                  // panel stores no collapsed state: build() asks the
                                                                  // owner for the new value.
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

// The static_cast holds because rows.make in build() returns nothing but EmployeeCard. While
// collapsed there is no column and the list is empty.
QList<EmployeeCard *> EmployeeListPanel::cards() const {
    QList<EmployeeCard *> out;
    if (_list)
        for (QWidget *w : _list->placedRows())
            out << static_cast<EmployeeCard *>(w);
    return out;
}

QStringList EmployeeListPanel::shownIds() const { return _list ? _list->keys() : QStringList(); }

// The count belongs to the current column, so it is 0 from a collapse until the next expanded
// build.
int EmployeeListPanel::madeCards() const { return _list ? _list->made() : 0; }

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
    if (isCollapsed()) {
        // Deleting the column clears the QPointer, and the next expanded build() therefore makes a
        // new one.
        delete _list.data();
        return;
    }
    if (!_list) {
        _list = new LazyRowColumn;
        _list->setObjectName(QStringLiteral("employeeCards"));
        layout()->addWidget(_list);
    }
    QPointer<EmployeeListController> guard(c);
    auto onSelect = _settings.onSelect;
    // The callbacks of the previous run also read _shown, by their old indexes. Nothing between
    // here and setRows() may make the column ask for a row, or an old index could point past a
    // shorter list.
    _shown = c->filteredEmployees();
    QStringList ids;
    ids.reserve(_shown.size());
    for (const pilot::AiEmployeeEntity &e : _shown)
        ids << e.uuid;
    // With employees a, b, c and a search matching b, ids is [b] and listed is {a, b, c}. The
    // column can thus tell a card that is only filtered out from one whose employee is gone.
    QSet<QString> listed;
    for (const pilot::AiEmployeeEntity &e : c->employees())
        listed.insert(e.uuid);
    LazyRowColumn::Rows rows;
    rows.make = [this, onSelect, guard](int index) -> QWidget * {
        const pilot::AiEmployeeEntity &employee = _shown.at(index);
        // The card's callbacks keep their own copy of the id, since the reference into _shown ends
        // with the next build().
        const QString id = employee.uuid;
        return new EmployeeCard({.employee = employee,
                                 .isSelected = false,
                                 .isOnline = guard && guard->isEmployeeOnline(id),
                                 .onTap = [onSelect, id] {
                                     if (onSelect)
                                         onSelect(id);
                                 },
                                 .onDelete = [guard, id] {
                                     if (guard)
                                         fireAndForget(guard->deleteEmployee(id));
                                 }});
    };
    // What a card shows: a change of any of it makes the card anew.
    rows.signature = [this, guard](int index) {
        const pilot::AiEmployeeEntity &e = _shown.at(index);
        // Anything a card displays has to be in this list, or its change leaves the old card
        // standing. The separator keeps neighbouring fields apart: "ab", "c" and "a", "bc" would
        // otherwise join to the same text.
        const QStringList shown{e.name, e.avatar.value_or(QString()), EmployeeCard::descriptionFor(e.description),
                                QString::number(guard && guard->isEmployeeOnline(e.uuid))};
        return shown.join(QChar(0x1f));
    };
    _list->setRows(std::move(ids), listed, std::move(rows));
}

} // namespace zorv
