#pragma once
// The "技能" tab of the phone's employee detail and the page that adds or edits one of the
// employee's skills ("/mobile/ai/employee/detail/skill-edit"). The controller is the
// desktop tab's in its phone variant, over the detail page's record and agent proxy.
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QMetaType>
#include <QPointer>

namespace zorv {

class DesktopButton;
class MobileEmployeeInfoController;
namespace mobile_employee {
class FormField;
}

namespace mobile {

class EmployeeSkillController : public zorv::EmployeeSkillController {
    Q_OBJECT
public:
    explicit EmployeeSkillController(MobileEmployeeInfoController *frame, QObject *parent = nullptr);
    MobileEmployeeInfoController *frame() const { return _frame; }
    // The page loads the tab; nothing is loaded or followed here.
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    // The type's icon, colour and label: "folder", "config", anything else.
    struct TypeInfo {
        QString icon;
        QColor color;
        QString label;
    };
    static TypeInfo typeInfo(const QString &skillType);

private:
    QPointer<MobileEmployeeInfoController> _frame;
};

class EmployeeSkillView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeeSkillView(EmployeeSkillController *controller, QWidget *parent = nullptr);
    EmployeeSkillController *skillController() const;
    // Pushes the edit page for a skill, or for a new one of `kind`.
    QCoro::Task<> navigateToSkillEdit(std::optional<pilot::AiEmployeeSkillEntity> skill, QString kind);

protected:
    void build() override;

private:
    QPointer<QWidget> _content;
};

class MobileEmployeeSkillEditPage : public QWidget {
    Q_OBJECT
public:
    MobileEmployeeSkillEditPage(EmployeeSkillController *controller, std::optional<pilot::AiEmployeeSkillEntity> skill,
                                QString skillType, QWidget *parent = nullptr);
    bool isEdit() const { return _skill.has_value(); }
    const QString &skillType() const { return _skillType; }
    QString pageTitle() const;
    mobile_employee::FormField *nameField() const { return _name; }
    mobile_employee::FormField *descriptionField() const { return _description; }
    mobile_employee::FormField *folderField() const { return _folder; }
    DesktopButton *saveButton() const { return _save; }
    bool isSaving() const { return _saving; }
    bool folderChecked() const { return _folderChecked; }
    bool hasSkillMd() const { return _hasSkillMd; }
    bool isCheckingFolder() const { return _checking; }
    // The hint under the folder field.
    QString folderHint() const;

    QCoro::Task<> save();
    // A picked folder: the fields filled, then the folder tested.
    QCoro::Task<> takeFolder(QString path);
    // A picked package: extracted, then taken without a test.
    QCoro::Task<> takeZip(QString zipPath);

private:
    QCoro::Task<> browse();
    void showFolderState();
    void showSaving();
    QPointer<EmployeeSkillController> _controller;
    std::optional<pilot::AiEmployeeSkillEntity> _skill;
    QString _skillType;
    mobile_employee::FormField *_name = nullptr;
    mobile_employee::FormField *_description = nullptr;
    mobile_employee::FormField *_folder = nullptr;
    DesktopButton *_save = nullptr;
    QWidget *_saveHolder = nullptr;
    bool _saving = false;
    bool _checking = false;
    bool _folderChecked = false;
    bool _hasSkillMd = false;
    int _checks = 0;
};

} // namespace mobile
} // namespace zorv

Q_DECLARE_METATYPE(zorv::pilot::AiEmployeeSkillEntity)
