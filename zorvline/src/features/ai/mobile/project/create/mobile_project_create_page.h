#pragma once
// The phone page of a new agent project ("/mobile/project/create"): a name and, optionally,
// a description, a work path and a Git address; saving stores it in the current space's
// project manager, announces it to the other devices and closes the page with true.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;
struct RouteState;

class MobileProjectCreateController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit MobileProjectCreateController(QObject *parent = nullptr);
    bool isSaving = false;
    DesktopTextController *nameInput;
    DesktopTextController *descriptionInput;
    DesktopTextController *workPathInput;
    DesktopTextController *gitUrlInput;

    void onReplace(QWidget *context, ui::MvcController *previous) override;
    // True when the project was stored.
    QCoro::Task<bool> saveProject();
    // Saves and, on success, closes the page with true.
    QCoro::Task<> save();
    // Closes the page with false.
    void cancel();
};

class MobileProjectCreatePage : public ui::MvcView {
    Q_OBJECT
public:
    static inline const QString kGitExample = QStringLiteral("例如: https://github.com/user/repo.git");
    explicit MobileProjectCreatePage(MobileProjectCreateController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileProjectCreateController *form() const;
    DesktopTextField *nameField() const { return _name; }
    DesktopTextField *descriptionField() const { return _description; }
    DesktopTextField *workPathField() const { return _workPath; }
    DesktopTextField *gitUrlField() const { return _gitUrl; }
    DesktopButton *barSave() const { return _barSave; }
    DesktopButton *bottomSave() const { return _bottomSave; }

protected:
    void build() override;
    void showEvent(QShowEvent *event) override;

private:
    DesktopTextField *_name = nullptr;
    DesktopTextField *_description = nullptr;
    DesktopTextField *_workPath = nullptr;
    DesktopTextField *_gitUrl = nullptr;
    DesktopButton *_barSave = nullptr;
    DesktopButton *_bottomSave = nullptr;
    bool _focused = false;
};

} // namespace zorv
