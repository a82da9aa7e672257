/*
 * Shows the employee permission view, desktop or phone, over one employee made in memory, so that
 * no stored record is needed. The page owns a fixture that holds both the employee and the
 * controller; the constructor picks the controller, hands it the record, opens some tool kinds and
 * then builds the matching view on it. Views keep using the controller, so the destructor deletes
 * them before the fixture goes.
 */
#include "debug/ai/employee_permission_debug_page.h"
#include "moc_employee_permission_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"
#include "features/ai/desktop/employee/employee_tab/info/permission/employee_permission_view.h"
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_controller.h"
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_view.h"

#include <QVBoxLayout>

namespace zorv {

namespace {

// The rules cover the modes "regex", "exact" and "all", entries with and without "arg", and one
// with a creation time. command_execute stands in both lists.
pilot::AiEmployeeEntity fixtureEmployee() {
    pilot::AiEmployeeEntity e;
    e.uuid = QStringLiteral("debug-employee-permission");
    e.name = QStringLiteral("文档整理助手 📚");
    // The raw string needs its "json" delimiter, because a pattern below ends in a parenthesis
    // followed by a quote, which would close a plain one. Backslashes are doubled for JSON: "\\."
    // in the text is the regular expression "\." once parsed.
    e.permissionConfig = QString::fromUtf8(R"json({"whitelist":[
        {"tool":"file_read","arg":"path","pattern":"^/home/用户/文档/项目资料/.*\\.(md|txt|pdf)$","mode":"regex","createTime":"2026-12-01T09:30:00.000"},
        {"tool":"file_read","arg":"path","pattern":"/home/用户/笔记/周报 2026.md","mode":"exact"},
        {"tool":"command_execute","arg":"command","pattern":"^(git (status|diff|log)|npm (run )?(test|lint)|cargo (build|check|test)|make( -j[0-9]+)?)(\\s+--[a-z-]+(=[^\\s;&|]+)?)*(\\s+[A-Za-z0-9_./-]+)*$","mode":"regex"},
        {"tool":"note_read","pattern":"","mode":"all"},
        {"tool":"task_write","pattern":"^任务:发布计划-第[一二三四]季度$","mode":"regex"}],
      "blacklist":[
        {"tool":"command_execute","arg":"command","pattern":"^(sudo|rm\\s+-rf|curl .*\\|\\s*sh)","mode":"regex"},
        {"tool":"file_delete","arg":"path","pattern":"^/home/用户/.*","mode":"regex"}]})json");
    return e;
}

// Shows the fixture without loading the employee from the device.
class PreviewController : public EmployeePermissionController {
public:
    using EmployeePermissionController::EmployeePermissionController;
    // Calls the ui::MvcController version directly and so goes past the step of
    // EmployeePermissionController in between; the record stays the one given to showRecord().
    void onInitState(QWidget *context, ui::MvcView *view) override { ui::MvcController::onInitState(context, view); }
};

} // namespace

// Acts as the record owner for the phone controller, which gets a pointer to it. The controller is
// declared after the employee and is therefore destroyed first.
struct EmployeePermissionDebugPage::Fixture : EmployeeRecordOwner {
    pilot::AiEmployeeEntity employee = fixtureEmployee();
    std::unique_ptr<EmployeePermissionController> controller;
    QString ownerEmployeeId() const override { return employee.uuid; }
    // Returns a copy of the present employee, so an edit saved on the phone page shows up in the
    // next call.
    std::optional<pilot::AiEmployeeEntity> ownerEmployee() const override { return employee; }
};

void EmployeePermissionDebugPage::registerRoutes() {
    // Four routes lead to one class: the flag chooses desktop or phone, and the routes without a
    // brightness leave that argument empty.
    for (const QString &r : {route, brightnessRoute, mobileRoute, mobileBrightnessRoute})
        RouteTable::addExtraRoute(r);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new EmployeePermissionDebugPage(false); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new EmployeePermissionDebugPage(false, state.pathParameters.value(QStringLiteral("brightness")));
    });
    Routes::setBuilder(mobileRoute, [](QWidget *, const RouteState &) -> QWidget * { return new EmployeePermissionDebugPage(true); });
    Routes::setBuilder(mobileBrightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new EmployeePermissionDebugPage(true, state.pathParameters.value(QStringLiteral("brightness")));
    });
}

EmployeePermissionDebugPage::EmployeePermissionDebugPage(bool mobile, const QString &brightness, QWidget *parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>()) {
    setObjectName(QStringLiteral("EmployeePermissionDebugPage"));
    // Another word, or none, leaves _brightness null and the theme as it is.
    if (brightness == u"dark" || brightness == u"light") {
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    // The lambda and the phone controller keep this raw pointer. It stays valid because the
    // fixture is on the heap and lives as long as the page.
    Fixture *fixture = _fixture.get();
    if (mobile) {
        auto *twin = new MobileEmployeePermissionController(fixture);
        // Saves of this page go nowhere; the page shows them as the owner would.
        twin->onEmployeeUpdated = [fixture](const pilot::AiEmployeeEntity &saved) { fixture->employee = saved; };
        fixture->controller.reset(twin);
    } else {
        fixture->controller = std::make_unique<PreviewController>(fixture->employee.uuid);
    }
    EmployeePermissionController *c = fixture->controller.get();
    // The record goes in before the kinds are toggled and before a view is built on the
    // controller. task_write and file_delete are not toggled.
    c->showRecord(fixture->employee);
    for (const char *code : {"file_read", "command_execute", "note_read"})
        c->togglePermissionExpanded(QString::fromLatin1(code));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The two view classes have no common pointer type of their own, so both sides are cast to
    // QWidget.
    QWidget *view = mobile ? static_cast<QWidget *>(new MobileEmployeePermissionView(c))
                           : static_cast<QWidget *>(new EmployeePermissionView(c));
    layout->addWidget(view);
    // The theme of "/dark" and "/light" arrives after the page is made.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, c, [c] { c->updateView(); });
}

// The fixture keeps ownership; the pointer is good while the page lives.
EmployeePermissionController *EmployeePermissionDebugPage::controller() const { return _fixture->controller.get(); }

// Defined here, where Fixture is a complete type, as its unique_ptr requires.
EmployeePermissionDebugPage::~EmployeePermissionDebugPage() {
    // The view goes before its controller.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    _brightness.reset();
}

} // namespace zorv
