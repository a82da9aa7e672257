#include "core/route/routes.h"
#include "kit/slots/mobile_main_slots.h"
#include "features/account/mobile/mobile_login_pages.h"
#include "features/account/mobile/mobile_profile_pages.h"
#include "features/account/mobile/mobile_user_page.h"

namespace zorv {

namespace {

// A page bound to its controller, which goes with the page.
template <class Page, class Controller>
QWidget *mobileUserRoutePage(Controller *controller) {
    auto *page = new Page(controller);
    controller->setParent(page);
    return page;
}

} // namespace

void installMobileUserRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/user/info"), [](QWidget *, const RouteState &) -> QWidget * {
        return mobileUserRoutePage<MobileUserPage>(new MobileUserController);
    });
    // The main page's 我的 tab: the page makes and owns its controller.
    mobileMeTabBuilder = [](QWidget *parent) -> QWidget * {
        auto *controller = new MobileUserController;
        auto *page = new MobileUserPage(controller, parent);
        controller->setParent(page);
        return page;
    };
    installMobileLoginRoutes();
    installMobileProfileRoutes();
}

} // namespace zorv
