/*
 * Maps the phone's employee locations to functions that build their pages from the route's
 * arguments. Where a builder makes the controller itself, it parents that controller to the page,
 * so the two are deleted together. The skill and MCP edit pages work on a controller that the
 * opener passes in the arguments as a QObject pointer, and the create page accepts one the same
 * way but can make its own.
 */
#include "features/ai/mobile/employee/mobile_employee_routes.h"

#include "core/route/routes.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/mobile/employee/detail/mcp/mobile_employee_mcp.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_page.h"
#include "features/ai/mobile/employee/detail/mobile_employee_detail_page.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/detail/skill/mobile_employee_skill.h"
#include "features/ai/mobile/employee/mobile_employee_list_page.h"

namespace zorv {

namespace {

template <typename T>
std::optional<T> extraValue(const RouteState &state, const QString &key) {
    const QVariant v = state.arguments.value(key);
    // canConvert alone would also accept a value that merely converts to T, so the stored type has
    // to be exactly T as well. An invalid variant or one of another type gives none, not a
    // converted or default value.
    if (v.canConvert<T>() && v.userType() == qMetaTypeId<T>())
        return v.value<T>();
    return std::nullopt;
}

} // namespace

void installMobileEmployeeRoutes() {
    installMobileModelConfigRoute();
    Routes::setBuilder(QStringLiteral("/mobile/ai/employee/list"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileEmployeeListController;
        auto *page = new MobileEmployeeListPage(controller, false);
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/ai/employee/create"), [](QWidget *, const RouteState &state) -> QWidget * {
        // qobject_cast gives null when the argument is absent or is an object of another class,
        // and both cases lead to a controller made here.
        auto *given = qobject_cast<MobileEmployeeListController *>(state.arguments.value(QStringLiteral("controller")).value<QObject *>());
        MobileEmployeeListController *owned = nullptr;
        if (!given) {
            owned = new MobileEmployeeListController;
            owned->start();
        }
        auto *page = new MobileEmployeeCreatePage(given ? given : owned);
        // Only a controller made here becomes the page's child. A given one keeps its parent,
        // because the opener may go on using it after this page closes.
        if (owned)
            owned->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/ai/employee/detail/:employeeId"), [](QWidget *, const RouteState &state) -> QWidget * {
        // An absent "flag" reads as false, since toBool() on an invalid variant is false.
        auto *controller = new MobileEmployeeInfoController(state.arguments.value(QStringLiteral("employeeId")).toString(),
                                                            state.arguments.value(QStringLiteral("flag")).toBool());
        auto *page = new MobileEmployeeDetailPage(controller);
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/ai/employee/detail/skill-edit"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller =
            qobject_cast<mobile::EmployeeSkillController *>(state.arguments.value(QStringLiteral("controller")).value<QObject *>());
        // Without a "skill" argument of exactly that entity type the page receives none. The
        // controller gets no parent here, as it belongs to the opener.
        return new mobile::MobileEmployeeSkillEditPage(controller, extraValue<pilot::AiEmployeeSkillEntity>(state, QStringLiteral("skill")),
                                                       state.arguments.value(QStringLiteral("skillType")).toString());
    });
    Routes::setBuilder(QStringLiteral("/mobile/ai/employee/detail/mcp-edit"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller =
            qobject_cast<mobile::EmployeeMcpController *>(state.arguments.value(QStringLiteral("controller")).value<QObject *>());
        return new mobile::MobileMcpServerEditPage(controller, extraValue<pilot::AiEmployeeSkillEntity>(state, QStringLiteral("server")));
    });
}

} // namespace zorv
