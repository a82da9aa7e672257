#pragma once
// The phone's project configuration page: the projects of the current space as a picker
// (a project, or no project) and a form that creates or edits one. It follows the same
// change events, pulls and sends as the desktop projects tab.
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"

#include <QMetaType>

namespace zorv {

// The page's answer when the user chooses no project.
struct NoProjectResult {
    friend bool operator==(const NoProjectResult &, const NoProjectResult &) = default;
};

class MobileProjectConfigController : public ProjectTabController {
    Q_OBJECT
public:
    explicit MobileProjectConfigController(std::optional<QString> currentProjectUuid = std::nullopt,
                                           std::shared_ptr<pilot::AgentClock> clock = {}, QObject *parent = nullptr);

    void onReplace(QWidget *context, ui::MvcController *previous) override;

    const std::optional<QString> &currentProjectUuid() const { return _currentProjectUuid; }
    // The no-project card is current without a current uuid (or with an empty one).
    bool noProjectIsCurrent() const { return !_currentProjectUuid || _currentProjectUuid->isEmpty(); }
    bool isCurrent(const pilot::ProjectEntity &project) const { return _currentProjectUuid == project.uuid; }

    bool formMode() const { return _formMode; }
    bool saving() const { return _saving; }
    const std::optional<pilot::ProjectEntity> &editedProject() const { return _edited; }
    // "项目配置", "新建项目" or "编辑项目".
    QString title() const;

    QString name, description, workPath, gitUrl;

    void enterCreateMode();
    void enterEditMode(const pilot::ProjectEntity &project);
    void cancelEdit();
    QCoro::Task<> saveProject();
    QCoro::Task<> deleteProject(pilot::ProjectEntity project);

    std::function<void(const QString &)> onToast;

private:
    void toast(const QString &text) const;
    std::optional<QString> _currentProjectUuid;
    bool _formMode = false;
    bool _saving = false;
    std::optional<pilot::ProjectEntity> _edited;
};

} // namespace zorv

Q_DECLARE_METATYPE(zorv::NoProjectResult)
Q_DECLARE_METATYPE(zorv::pilot::ProjectEntity)
