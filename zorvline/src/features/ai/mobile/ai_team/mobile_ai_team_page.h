#pragma once
// The phone AI team hub ("/mobile/ai-team"): a header card and four tiles leading to the
// employee, skill, project and device pages, each pushed above the hub.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

class QWidget;

namespace zorv {

class MobileAiTeamController : public ui::MvcContextController {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;
    void navigateToEmployees(QWidget *context);
    void navigateToSkills(QWidget *context);
    void navigateToProjects(QWidget *context);
    void navigateToDevices(QWidget *context);
};

class MobileAiTeamPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileAiTeamPage(MobileAiTeamController *controller, QWidget *parent = nullptr);
    MobileAiTeamController *teamController() const;

private:
    QWidget *content();
};

void installMobileAiTeamRoute();

} // namespace zorv
