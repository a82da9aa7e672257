#pragma once
// The desktop create-employee dialog: name and description, the device to deploy on
// ("自动分配" or an online device) and the model configuration ("使用默认模型" or one of
// the space's configurations). It closes on an accepted "创建"; the outcome shows as toasts.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/entity/lan_device_info.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QPlainTextEdit;

namespace zorv {

class DesktopText;
class DesktopTextField;
class EmployeeListController;
struct DesktopTheme;

class CreateEmployeeController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit CreateEmployeeController(EmployeeListController *list, QObject *parent = nullptr);

    EmployeeListController *listController() const { return _list; }
    QString nameText;
    QString descriptionText;
    std::optional<QString> chosenDeviceId;      // none: automatic assignment
    std::optional<AIConfigInfo> chosenConfig;   // none: the default model
    int completedLoads() const { return _loads; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> loadResources();
    // Refuses a blank name with a toast; otherwise closes the dialog and creates the employee.
    QCoro::Task<> submit();

    // Closes the dialog (set by the dialog's frame).
    std::function<void()> closeDialog;
    std::function<void(const QString &)> onToast;

    static QColor getModelColor(const DesktopTheme &theme, const AIConfigInfo &config);
    static QString getDeviceIcon(const pilot::LanDeviceInfo &device);
    static QString getDeviceSubtitle(const pilot::LanDeviceInfo &device);
    // The name shown for a device: its name, else its id.
    static QString deviceLabel(const pilot::LanDeviceInfo &device);
    // name + " (" + model + ")".
    static QString configLabel(const AIConfigInfo &config);
    // The online device with the chosen id, when it is listed.
    std::optional<pilot::LanDeviceInfo> chosenDevice() const;

private:
    void toast(const QString &text) const;
    QPointer<EmployeeListController> _list;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _loads = 0;

public:
    ~CreateEmployeeController() override { *_alive = false; }
};

class CreateEmployeeDialog : public ui::MvcView {
    Q_OBJECT
public:
    explicit CreateEmployeeDialog(CreateEmployeeController *controller, QWidget *parent = nullptr);
    CreateEmployeeController *createController() const;

    DesktopTextField *nameField() const { return _name; }
    QPlainTextEdit *descriptionField() const { return _description; }
    QComboBox *deviceBox() const { return _devices; }
    QComboBox *modelBox() const { return _models; }
    // The subtitle under the device choice; null while none shows.
    DesktopText *deviceHint() const { return _hint; }
    // While the devices and configurations load: a small ring beside the choices' heading.
    bool showsProgress() const { return _spinner != nullptr; }

    // The dialog frame around a new dialog for the list controller (owned by the frame).
    static QWidget *makeFrame(EmployeeListController *list, std::function<void(const QString &)> onToast);
    static QCoro::Task<> show(QWidget *context, EmployeeListController *list, std::function<void(const QString &)> onToast);

protected:
    void build() override;

private:
    void buildForm();
    void syncForm();
    void fillChoices();
    QWidget *_spinner = nullptr;
    QHBoxLayout *_choiceHeader = nullptr;
    bool _filled = false;
    QWidget *_form = nullptr;
    DesktopTextField *_name = nullptr;
    QPlainTextEdit *_description = nullptr;
    QComboBox *_devices = nullptr;
    QComboBox *_models = nullptr;
    DesktopText *_hint = nullptr;
    QWidget *_hintHolder = nullptr;
};

} // namespace zorv
