/*
 * Ties the three phone project paths to the functions that build their pages, and offers two of
 * those pages as screenshot scenes through the same builders, so a scene shows what the route
 * would show.
 */
#include "features/ai/mobile/project/mobile_project_routes.h"

#include "core/route/routes.h"
#include "features/ai/mobile/project/create/mobile_project_create_page.h"
#include "features/ai/mobile/project/detail/mobile_project_detail_page.h"
#include "features/ai/mobile/project/list/mobile_project_list_page.h"
#include "core/screenshot/screenshot_registry.h"

#include <QString>

namespace zorv {

void installMobileProjectRoutes() {
    // The paths must match the texts that MobileProjectListController pushes, or its taps would
    // not reach these pages.
    Routes::setBuilder(QStringLiteral("/mobile/project/list"), &MobileProjectListPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/project/create"), &MobileProjectCreatePage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/project/detail"), &MobileProjectDetailPage::buildRoute);
}

void registerMobileProjectComponents() {
    // Scenes are built with a default RouteState, that is without arguments. The detail page,
    // which the list opens with a project's uuid, has no scene here.
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_project_list"),
                                          {QStringLiteral("手机项目列表"), 390, 844,
                                           [](QWidget *context) { return MobileProjectListPage::buildRoute(context, RouteState()); }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_project_create"),
                                          {QStringLiteral("手机新建项目"), 390, 844,
                                           [](QWidget *context) { return MobileProjectCreatePage::buildRoute(context, RouteState()); }});
}

} // namespace zorv
