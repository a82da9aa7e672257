#pragma once
// The welcome page of "/desktop/user/welcome" (where the router sends every
// page while no space exists): it leads into the space creation wizard.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopAuthPrimaryButton;
struct RouteState;

class DesktopUserWelcomeController : public ui::MvcContextController {
    Q_OBJECT
public:
    using MvcContextController::MvcContextController;
    // Pushes "/desktop/space/create"; a true result goes on to "/".
    QCoro::Task<> navigateToCreateSpace();
};

class DesktopUserWelcomeView : public ui::MvcView {
    Q_OBJECT
public:
    explicit DesktopUserWelcomeView(DesktopUserWelcomeController *controller, QWidget *parent = nullptr);
    DesktopAuthPrimaryButton *createButton() const { return _create; }
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

protected:
    void build() override {}

private:
    DesktopAuthPrimaryButton *_create;
};

} // namespace zorv
