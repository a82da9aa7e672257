/*
 * Declares three widgets around one MobileEmployeeListController: a tile for a single employee, a
 * list page and a create form. Tiles take their employee and callbacks through Settings. The list
 * page is an MvcView that builds its content through build() and counts the tiles made against the
 * tiles wanted. The create form is a plain QWidget with its own loading and creating flags. The
 * menus, the deletion and the creation are coroutines, so other events can run between their
 * steps.
 */
#pragma once
// The phone's employee list ("/mobile/ai/employee/list", or embedded as a tab of the phone
// AI message page) with its tiles, the actions sheet and the delete confirmation, and the
// create page ("/mobile/ai/employee/create").
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class MobileEmployeeListController;
namespace mobile_employee {
class FormField;
}

// One employee: avatar with the online dot, name, more button, description, online state.
class MobileEmployeeTile : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        // Held by value, so the tile keeps its own copy of the employee. The reference returned by
        // employee() lives only as long as the tile.
        pilot::AiEmployeeEntity employee;
        bool online = false;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        std::function<void()> onMore;
    };
    explicit MobileEmployeeTile(Settings settings, QWidget *parent = nullptr);
    static constexpr int longPressMs = 500;
    const pilot::AiEmployeeEntity &employee() const { return _settings.employee; }
    DesktopButton *moreButton() const { return _more; }
    // "暂无简介" for an empty description.
    static QString descriptionText(const pilot::AiEmployeeEntity &employee);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Settings _settings;
    DesktopButton *_more = nullptr;
    QTimer *_hold = nullptr;
    bool _held = false;
};

class MobileEmployeeListPage : public ui::MvcView {
    Q_OBJECT
public:
    // Tiles made at first and added each time the list nears its end.
    static constexpr int tileBatch = 30;

    MobileEmployeeListPage(MobileEmployeeListController *controller, bool embedded, QWidget *parent = nullptr);
    MobileEmployeeListController *listController() const;
    bool isEmbedded() const { return _embedded; }
    QList<MobileEmployeeTile *> tiles() const;
    DesktopButton *createButton() const { return _create; }

    QCoro::Task<> showPageMenu();
    // The entity is taken by value because a coroutine can outlast the call that started it. A
    // reference parameter could then point to a tile or list entry that a rebuild has already
    // destroyed.
    QCoro::Task<> showEmployeeActions(pilot::AiEmployeeEntity employee);
    QCoro::Task<> confirmDeleteEmployee(pilot::AiEmployeeEntity employee);
    QCoro::Task<> createSessionAndOpenChat(QString employeeId);
    QCoro::Task<> showCreateEmployeePage();

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addTiles(int upTo);
    void onScrolled(int value);

    bool _embedded;
    // Turns null by itself when the widget is deleted.
    QPointer<QWidget> _content;
    QWidget *_holder = nullptr;
    DesktopButton *_create = nullptr;
    QScrollArea *_scroll = nullptr; // of the list, none while empty
    QVBoxLayout *_column = nullptr;
    int _made = 0;
    // Starts at one batch while _made starts at 0, so 30 tiles are wanted before any scrolling.
    int _wanted = tileBatch;
};

class MobileEmployeeCreatePage : public QWidget {
    Q_OBJECT
public:
    explicit MobileEmployeeCreatePage(MobileEmployeeListController *controller, QWidget *parent = nullptr);
    MobileEmployeeListController *listController() const { return _controller; }
    bool isLoading() const { return _loading; }
    bool isCreating() const { return _creating; }
    // Empty until a device is chosen. This and chosenConfig are plain public members, so writing
    // them does not by itself repaint or update the boxes.
    std::optional<QString> chosenDeviceId;
    std::optional<AIConfigInfo> chosenConfig;
    mobile_employee::FormField *nameField() const { return _name; }
    mobile_employee::FormField *descriptionField() const { return _description; }
    QComboBox *deviceBox() const { return _devices; }
    QComboBox *modelBox() const { return _models; }
    DesktopButton *createButton() const { return _create; }
    QCoro::Task<> loadResources();
    QCoro::Task<> createEmployee();

private:
    void showState();
    void showButton();
    // The page does not own the controller. The pointer becomes null once the controller is
    // destroyed, so listController() can return null, above all after a coroutine resumes.
    QPointer<MobileEmployeeListController> _controller;
    // True from construction, so the page counts as loading even before loadResources() is called.
    bool _loading = true;
    bool _creating = false;
    QWidget *_body = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_form = nullptr;
    mobile_employee::FormField *_name = nullptr;
    mobile_employee::FormField *_description = nullptr;
    QComboBox *_devices = nullptr;
    QComboBox *_models = nullptr;
    DesktopButton *_create = nullptr;
    QWidget *_buttonHolder = nullptr;
};

} // namespace zorv
