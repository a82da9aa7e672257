#include "view/desktop/settings/debug/settings_debug_pages.h"

#include "route/route_table.h"
#include "route/routes.h"
#include "theme/theme_service.h"
#include "view/desktop/settings/settings_controller.h"
#include "view/desktop/settings/settings_pages.h"
#include "view/desktop/settings/settings_view.h"
#include "widgets/debug/auto_screenshot.h"
#include "widgets/debug/debug_fixture_space.h"
#include "widgets/debug/screenshot_wait.h"
#include "widgets/desktop/desktop_dialog.h"
#include "widgets/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

struct SettingsDebugFixture {
    AsyncMutex making;
    QTemporaryDir *folder = nullptr;
    QString spaceId;
};

SettingsDebugFixture &settingsDebugFixture() {
    static SettingsDebugFixture fixture;
    return fixture;
}

QCoro::Task<QString> ensureSettingsDebugFixture() {
    SettingsDebugFixture &fixture = settingsDebugFixture();
    auto locking = fixture.making.lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!fixture.spaceId.isEmpty())
        co_return fixture.spaceId;
    try {
        fixture.spaceId = addTransientDebugSpace(fixture.folder, QStringLiteral("设置示例空间"));
    } catch (...) {
        LogUtil::print(QStringLiteral("[SettingsDebugPages] the fixture space could not be made"));
    }
    co_return fixture.spaceId;
}

QString settingsDebugCategory(const QString &scene) {
    static const QHash<QString, QString> names{
        {QStringLiteral("appearance"), QStringLiteral("外观")}, {QStringLiteral("general"), QStringLiteral("通用")},
        {QStringLiteral("ai"), QStringLiteral("AI")},           {QStringLiteral("mcp"), QStringLiteral("AI")},
        {QStringLiteral("sync"), QStringLiteral("同步")},       {QStringLiteral("space"), QStringLiteral("空间")},
        {QStringLiteral("files"), QStringLiteral("文件")},      {QStringLiteral("lan"), QStringLiteral("局域网")},
        {QStringLiteral("devices"), QStringLiteral("设备管理")}, {QStringLiteral("privacy"), QStringLiteral("隐私")},
        {QStringLiteral("logs"), QStringLiteral("日志")},       {QStringLiteral("about"), QStringLiteral("关于")},
        {QStringLiteral("search"), QStringLiteral("通用")},     {QStringLiteral("ai-dialog"), QStringLiteral("AI")},
        {QStringLiteral("mcp-dialog"), QStringLiteral("AI")},   {QStringLiteral("theme-picker"), QStringLiteral("外观")},
        {QStringLiteral("file-manager"), QStringLiteral("文件")},
    };
    return names.value(scene, QStringLiteral("外观"));
}

class SettingsDebugPage : public QWidget {
public:
    explicit SettingsDebugPage(const QString &variant) {
        setObjectName(QStringLiteral("SettingsDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        _dark = variant.endsWith(QStringLiteral("-dark"));
        _scene = _dark ? variant.chopped(5) : variant;
        if (_dark) {
            ThemeServiceImpl &theme = themeService();
            _savedBrightness = theme.brightness.value_or(QString());
            theme.brightness = QStringLiteral("dark");
            theme.notifyListeners();
        }
        fireAndForget(build());
    }
    ~SettingsDebugPage() override {
        if (SettingsView *open = SettingsView::current())
            closeDesktopDialog(open);
        SettingsPages::setSpaceOverride(QString());
        if (_savedBrightness) {
            ThemeServiceImpl &theme = themeService();
            theme.brightness = _savedBrightness->isEmpty() ? std::nullopt : std::optional<QString>(*_savedBrightness);
            theme.notifyListeners();
        }
    }

private:
    QCoro::Task<> build() {
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        QPointer<SettingsDebugPage> self(this);
        const QString spaceId = co_await ensureSettingsDebugFixture();
        if (!self)
            co_return;
        SettingsPages::setSpaceOverride(spaceId);
        co_await screenshotWait(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        fireAndForget(SettingsView::show(this, settingsDebugCategory(_scene)));
        std::function<bool()> open = [] { return SettingsView::current() && SettingsView::current()->page(); };
        co_await screenshotWaitUntil(this, open);
        if (!self || !SettingsView::current())
            co_return;
        SettingsView *view = SettingsView::current();
        if (_scene == u"search") {
            view->settingsController()->searchController()->setText(QStringLiteral("空间"));
            view->settingsController()->updateSearchQuery(QStringLiteral("空间"));
        }
        co_await screenshotWait(std::chrono::milliseconds(900));
    }

    QString _scene;
    bool _dark = false;
    std::optional<QString> _savedBrightness;
};

} // namespace

void SettingsDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new SettingsDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

} // namespace zorv
