#pragma once
// The phone's global skill pages: the list of folder skills ("/mobile/ai/skill/list")
// and the page that adds or edits one ("/mobile/ai/skill/edit"), phone-sized pages on
// the design kit's widgets.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class MobileSkillListController;

class MobileSkillListPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSkillListPage(MobileSkillListController *controller, QWidget *parent = nullptr);
    MobileSkillListController *listController() const;
    // The tiles shown, in order (their object name is "mobileSkillTile").
    QList<DesktopButton *> tiles() const;
    static QCoro::Task<> showAddSkillPage(QWidget *context, MobileSkillListController *controller);
    static QCoro::Task<> showEditSkillPage(QWidget *context, MobileSkillListController *controller, pilot::GlobalSkillEntity skill);

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> skillActions(pilot::GlobalSkillEntity skill);
    QPointer<QWidget> _content;
    QVBoxLayout *_body = nullptr;
    DesktopButton *_add = nullptr;
};

class MobileGlobalSkillEditPage : public QWidget {
    Q_OBJECT
public:
    MobileGlobalSkillEditPage(bool isEdit, std::optional<pilot::GlobalSkillEntity> skill, MobileSkillListController *controller,
                              QWidget *parent = nullptr);
    DesktopTextField *nameField() const { return _name; }
    DesktopTextField *pathField() const { return _path; }
    DesktopButton *saveButton() const { return _save; }
    bool saving() const { return _saving; }
    // Validates and stores; the page closes when it is done.
    QCoro::Task<> save();
    // Fills both fields (what the source choice does).
    void setSource(const QString &name, const QString &path);

private:
    QCoro::Task<> pickSource();
    bool _isEdit;
    std::optional<pilot::GlobalSkillEntity> _skill;
    QPointer<MobileSkillListController> _controller;
    DesktopTextField *_name = nullptr;
    DesktopTextField *_path = nullptr;
    DesktopButton *_save = nullptr;
    bool _saving = false;
};

// The two routes' builders.
void installMobileSkillRoutes();

} // namespace zorv

Q_DECLARE_METATYPE(zorv::pilot::GlobalSkillEntity)
