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
    // Pushes the creation route; a true result goes on to the home route.
    QCoro::Task<> navigateToCreateSpace();
    QString createRoute = QStringLiteral("/desktop/space/create");
    QString homeRoute = QStringLiteral("/");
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
