#pragma once
// The employees section of the AI team sidebar: a header "员工" (collapsible when the page
// gives a toggle) with a "+" that opens the create dialog, and one card per employee that
// matches the sidebar's search. A card opens the employee; its menu deletes it at once.
// Cards are made only for the rows in and around the visible part, so a keystroke over many
// employees touches a screenful of cards; a card is kept while its employee is listed and
// made anew only when what it shows changed.
#include "zorv_ui/mvc_view.h"

#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace zorv {

class DesktopButton;
class EmployeeCard;
class EmployeeListController;
class LazyRowColumn;

class EmployeeListPanel : public ui::MvcView {
    Q_OBJECT
public:
    struct Settings {
        EmployeeListController *controller = nullptr;
        std::function<void(const QString &employeeId)> onSelect;
        std::function<bool()> collapsed;     // none: never collapsed
        std::function<void()> onToggle;      // none: a plain header
        std::function<void(const QString &)> onToast;
    };
    explicit EmployeeListPanel(Settings settings, QWidget *parent = nullptr);
    EmployeeListController *listController() const;

    DesktopButton *createButton() const { return _create; }
    QWidget *header() const { return _header; }
    // The cards shown now, in list order.
    // The cards made for the matching employees, in list order: those in and near the
    // visible part of the section (all of them for a short list).
    QList<EmployeeCard *> cards() const;
    // The matching employees' ids, in list order.
    QStringList shownIds() const;
    // Cards made since the panel was built (a search keystroke reuses those it has).
    int madeCards() const;
    bool isCollapsed() const { return _settings.collapsed && _settings.collapsed(); }
    void showCreateEmployeeDialog();

protected:
    void build() override;

private:
    Settings _settings;
    QWidget *_header = nullptr;
    DesktopButton *_create = nullptr;
    QPointer<LazyRowColumn> _list;
    QList<pilot::AiEmployeeEntity> _shown;
};

} // namespace zorv
