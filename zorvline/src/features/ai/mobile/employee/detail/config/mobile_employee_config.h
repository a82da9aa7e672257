#pragma once
// The "配置" tab of the phone's employee detail: name, description and system prompt saved
// field by field, the model selector with the way to the model configuration page, and the
// device the employee is bound to. The controller is the desktop tab's, working on the
// record of the detail page's controller instead of a copy of its own and loading nothing.
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

class InlineEditField;
class MobileEmployeeInfoController;

namespace mobile {

class EmployeeConfigController : public zorv::EmployeeConfigController {
    Q_OBJECT
public:
    explicit EmployeeConfigController(MobileEmployeeInfoController *frame, QObject *parent = nullptr);
    MobileEmployeeInfoController *frame() const { return _frame; }

    // A pick in the model selector only rebuilds the tab; nothing is loaded here.
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    // As on the desktop, always from the page's current record.
    QCoro::Task<> saveField(QString field, QString value) override;
    QCoro::Task<> bindDevice(QString deviceId) override;
    // Pushes "/mobile/ai/model-config", then reloads the selector's configurations.
    QCoro::Task<> openModelConfigPage(QWidget *context);
    // The page's record, none before it loaded.
    std::optional<pilot::AiEmployeeEntity> shownEmployee() const;

private:
    void takeFrameRecord();
    QPointer<MobileEmployeeInfoController> _frame;
};

class EmployeeConfigView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeeConfigView(EmployeeConfigController *controller, QWidget *parent = nullptr);
    EmployeeConfigController *configController() const;
    // Opens the bind dialog over the page.
    void showBindDeviceDialog();

protected:
    void build() override;

private:
    QPointer<QWidget> _content;
    QWidget *_selectorView = nullptr;
    QPointer<InlineEditField> _name, _description, _prompt;
};

} // namespace mobile
} // namespace zorv
