#pragma once
// The employees section of the AI team sidebar: a header "员工" (collapsible when the page
// gives a toggle) with a "+" that opens the create dialog, and one card per employee that
// matches the sidebar's search. A card opens the employee; its menu deletes it at once.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <functional>

namespace zorv {

class DesktopButton;
class EmployeeCard;
class EmployeeListController;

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
    QList<EmployeeCard *> cards() const;
    bool isCollapsed() const { return _settings.collapsed && _settings.collapsed(); }
    void showCreateEmployeeDialog();

protected:
    void build() override;

private:
    Settings _settings;
    QWidget *_header = nullptr;
    DesktopButton *_create = nullptr;
    QPointer<QWidget> _list;
};

} // namespace zorv
