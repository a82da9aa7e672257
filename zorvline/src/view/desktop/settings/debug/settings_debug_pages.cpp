/*
 * Registers a debug route that opens the settings dialog in a chosen scene, ready for a
 * screenshot. The route's scene text picks the settings category, the extra steps to perform and,
 * with a "-dark" ending, the dark theme. All pages share one fixture space, made on first use and
 * filled with sample model configurations. A page drives the dialogs from a coroutine started in
 * its constructor, and its destructor closes them and puts the space override and the brightness
 * back.
 */
#include "view/desktop/settings/debug/settings_debug_pages.h"

#include "route/route_table.h"
#include "service/ai/ai_platform_registry.h"
#include "service/ai/impl/ai_config_service.h"
#include "view/desktop/settings/ai/ai_config_dialog.h"
#include "view/desktop/settings/ai/ai_config_dialog_controller.h"
#include "view/desktop/settings/ai/ai_settings.h"
#include "view/desktop/settings/mcp/mcp_config_views.h"
#include "view/desktop/settings/mcp/mcp_config_controllers.h"
#include "view/desktop/settings/widgets/settings_tabs.h"
#include "widgets/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/secret_store.h"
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
#include <QUuid>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Lives as long as the process. The mutex covers making the space, and an empty spaceId means that
// it has not been made yet.
struct SettingsDebugFixture {
    AsyncMutex making;
    QTemporaryDir *folder = nullptr;
    QString spaceId;
};

SettingsDebugFixture &settingsDebugFixture() {
    static SettingsDebugFixture fixture;
    return fixture;
}

// Twelve model configurations, some with long names and addresses; the third one current.
QCoro::Task<> settingsDebugAiConfigs(QString spaceId) {
    AIConfigServiceImpl &service = AIConfigServiceImpl::instance(spaceId);
    const QList<AIPlatformPreset> presets = AIPlatformRegistry::allPresets();
    for (int i = 0; i < 12; ++i) {
        // Wraps round when there are fewer than twelve presets; the preset list must not be empty.
        const AIPlatformPreset &p = presets.at(i % presets.size());
        AIConfigInfo c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Rows 0, 3, 6 and 9 get the long name, numbered from 1, so row 3 reads as set 4.
        c.name = i % 3 == 0 ? p.autoName() + QStringLiteral(" · 团队共享的长期使用配置（第 %1 套，用于代码评审与周报）").arg(i + 1)
                            : p.autoName();
        c.providerType = p.providerType;
        c.apiKey = QStringLiteral("sk-debug-%1").arg(i);
        // Rows 1, 5 and 9 get the long address; the others keep the preset's own.
        c.baseUrl = i % 4 == 1 ? std::optional<QString>(QStringLiteral("https://gateway.internal.example.invalid/llm/openai/compatible/v1/route-%1").arg(i))
                               : p.baseUrl;
        // Rows 4 and 9 are left without a model, which covers that case in the list.
        if (i % 5 != 4)
            c.model = p.defaultModel;
        // Even rows set a token limit that grows with the row: row 2 gets 4096 * 3 = 12288. Odd
        // rows leave it unset.
        if (i % 2 == 0)
            c.maxTokens = 4096 * (i + 1);
        if (p.isCustom)
            c.providerType = AIProviderType::openai;
        co_await service.saveConfig(c);
        // Selected by uuid, so the configuration has to be saved first.
        if (i == 2)
            co_await service.selectConfig(c.uuid);
    }
}

QCoro::Task<QString> ensureSettingsDebugFixture() {
    SettingsDebugFixture &fixture = settingsDebugFixture();
    auto locking = fixture.making.lock();
    // Held until the function ends. A second page that arrives meanwhile waits here, then finds
    // spaceId set and returns it without making another space.
    AsyncMutex::Guard guard = co_await locking;
    if (!fixture.spaceId.isEmpty())
        co_return fixture.spaceId;
    try {
        // The fixture's keys stay in memory: the user's keyring gets none of them (and a
        // session without a Secret Service would stall every key write).
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        fixture.spaceId = addTransientDebugSpace(fixture.folder, QStringLiteral("设置示例空间"));
        // spaceId is already set at this point, so a failure while saving leaves a space with
        // fewer configurations, and later calls return it as it is. If making the space itself
        // throws, spaceId stays empty and the next call tries again.
        co_await settingsDebugAiConfigs(fixture.spaceId);
    } catch (...) {
        LogUtil::print(QStringLiteral("[SettingsDebugPages] the fixture space could not be made: ") +
                       describeException(std::current_exception()).text);
    }
    co_return fixture.spaceId;
}

// Several scenes share a category, since the dialog and search scenes start from an ordinary
// settings page. An unknown or empty scene falls back to the appearance page.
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
        // Drops the five characters of "-dark": "ai-dialog-dark" becomes the scene "ai-dialog".
        _scene = _dark ? variant.chopped(5) : variant;
        if (_dark) {
            ThemeServiceImpl &theme = themeService();
            // An empty string records that no brightness was set. The optional itself stays empty
            // for a light page, which tells the destructor to leave the theme alone.
            _savedBrightness = theme.brightness.value_or(QString());
            theme.brightness = QStringLiteral("dark");
            theme.notifyListeners();
        }
        fireAndForget(build());
    }
    // The configuration dialogs are closed before the settings view they were opened over, and the
    // space override is cleared after all of them.
    ~SettingsDebugPage() override {
        if (AIConfigDialog *d = AIConfigDialog::current())
            closeDesktopDialog(d);
        if (MCPConfigDialog *d = MCPConfigDialog::current())
            closeDesktopDialog(d);
        if (SettingsView *open = SettingsView::current())
            closeDesktopDialog(open);
        SettingsPages::setSpaceOverride(QString());
        if (_savedBrightness) {
            ThemeServiceImpl &theme = themeService();
            // Turns the recorded empty string back into an unset brightness.
            theme.brightness = _savedBrightness->isEmpty() ? std::nullopt : std::optional<QString>(*_savedBrightness);
            theme.notifyListeners();
        }
    }

private:
    QCoro::Task<> build() {
        // Kept in the coroutine's frame, so the hold is released on every way out, early returns
        // included.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        // The page can be deleted during any wait, so self is checked after an await before
        // members are used again.
        QPointer<SettingsDebugPage> self(this);
        const QString spaceId = co_await ensureSettingsDebugFixture();
        if (!self)
            co_return;
        SettingsPages::setSpaceOverride(spaceId);
        co_await screenshotWait(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        fireAndForget(SettingsView::show(this, settingsDebugCategory(_scene)));
        // Waits for the page inside the view as well, because the MCP scenes cast it to reach its
        // tabs.
        std::function<bool()> open = [] { return SettingsView::current() && SettingsView::current()->page(); };
        co_await screenshotWaitUntil(this, open);
        // The wait alone does not prove that the view is there, so it is checked again before use.
        if (!self || !SettingsView::current())
            co_return;
        SettingsView *view = SettingsView::current();
        if (_scene == u"search") {
            view->settingsController()->searchController()->setText(QStringLiteral("空间"));
            view->settingsController()->updateSearchQuery(QStringLiteral("空间"));
        } else if (_scene == u"mcp" || _scene == u"mcp-dialog") {
            if (auto *ai = qobject_cast<AISettingsView *>(view->page()))
                ai->tabs()->controller()->setIndex(1);
            if (_scene == u"mcp-dialog") {
                co_await screenshotWait(std::chrono::milliseconds(400));
                if (!self || !SettingsView::current())
                    co_return;
                fireAndForget(MCPConfigDialog::show(SettingsView::current(), std::nullopt));
                std::function<bool()> shown = [] { return MCPConfigDialog::current() != nullptr; };
                co_await screenshotWaitUntil(this, shown);
                // Checked again after the wait; without a dialog the scene simply goes without the
                // sample key.
                if (MCPConfigDialog *d = MCPConfigDialog::current()) {
                    d->dialogController()->keyController->setText(QStringLiteral("Zk3v9QmT2sLx8RwP4nYb7HcJ1dFg6Ua0"));
                    d->dialogController()->updateView();
                }
            }
        } else if (_scene == u"ai-dialog") {
            fireAndForget(AIConfigDialog::showCreate(view));
            std::function<bool()> shown = [] { return AIConfigDialog::current() && AIConfigDialog::current()->form(); };
            co_await screenshotWaitUntil(this, shown);
            if (AIConfigDialog *d = AIConfigDialog::current()) {
                AIConfigDialogController *c = d->dialogController();
                // Takes the second recommended preset, or a default-built value if the list is
                // shorter.
                c->selectPlatform(AIPlatformRegistry::getRecommended().value(1));
                c->toggleAdvanced();
                c->apiKeyController->setText(QStringLiteral("sk-debug-key"));
                c->maxTokensController->setText(QStringLiteral("8192"));
            }
        }
        // Runs while the hold is still alive, which gives the dialogs time to settle before it is
        // released.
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
        // A missing scene parameter gives an empty string, which shows the appearance page.
        return new SettingsDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

} // namespace zorv
