#include "features/ai/ui/chat_message_bubble/file_card_slots.h"
#include "features/ai/service/impl/chat_context_hooks.h"
#include "core/hooks/app_startup_hooks.h"
#include "shell/app/damaged_space_notice.h"
#include "shell/app/startup_update_dialog.h"
#include "shell/app/app_widget.h"
#include "core/config/config_service.h"
#include "shell/lifecycle/desktop_app_lifecycle_service.h"
#include "shell/lifecycle/desktop_note_creator.h"
#include "shell/lifecycle/desktop_single_instance_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/navigation/navigation_helper.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "features/doc/desktop/doc_workspace_pages.h"
#include "features/terminal/desktop/terminal_pages.h"
#include "shell/global_views_startup.h"
#include "core/route/routes.h"
#include "shell/shell_services_startup.h"
#include "core/space/space_util.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/font_warmup.h"
#include "kit/theme/theme_service.h"
#include "core/utils/extra_ca_certificates.h"
#include "core/utils/global_error_handlers.h"
#include "features/doc/desktop/dialog/doc_workspace_dialogs.h"
#include "features/import_export/desktop/import/import_dialogs.h"
#include "features/task/desktop/detail/pages/task_node_zorv_editor.h"
#include "parts/editor/richtext/zorv_legacy_bridge_editor.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "features/task/desktop/task_workspace_pages.h"
#include "features/note/desktop/card/note_card_previews.h"
#include "parts/nav/pinned_view.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "kit/window_button/window_manager_calls.h"
#include "debug/screenshot_startup.h"
#include "parts/editor/richtext/zorv_line_rich_text_player_video_previews.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/video/video_player.h"
#include "features/ai/ui/device/command_approval_dialog.h"
#include "features/note/desktop/detail/dialog/share/share_note_dialog.h"
#include "features/note/desktop/detail/note_detail_page.h"
#include "features/note/desktop/share/note_share_controller.h"
#include "features/note/desktop/share/note_share_view.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "features/note/service/note_sidebar_service.h"
#include "features/task/desktop/statistic/task_statistic_page.h"
#include "features/settings/desktop/settings_view.h"
#include "features/mcp/service/mcp_endpoint.h"
#include "features/mcp/service/mcp_startup.h"
#include "features/ai/service/functions/assistant_functions.h"
#include "features/account/desktop/user_pages.h"
#include "features/ai/desktop/chat/ai_chat_pages.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/desktop/employee/project_tab/project_tab_view.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_view.h"
#include "features/ai/desktop/employee/employee_tab/employee_tab_slots.h"
#include "features/ai/desktop/skill_shop/skill_shop_view.h"
#include "features/ai/mobile/employee/detail/project_config/mobile_project_config_page.h"
#include "features/ai/mobile/skill/mobile_skill_pages.h"
#include "features/ai/mobile/chat/mobile_ai_chat_page.h"
#include "features/ai/mobile/employee/mobile_employee_routes.h"
#include "features/ai/mobile/message/mobile_ai_message_page.h"
#include "features/ai/mobile/work/mobile_spec_read_pages.h"
#include "features/settings/mobile/about/mobile_about_pages.h"
#include "features/settings/mobile/theme/mobile_theme_routes.h"
#include "features/doc/mobile/mobile_doc_routes.h"
#include "features/note/mobile/mobile_note_routes.h"
#include "shell/mobile/mobile_main_page.h"
#include "features/search/mobile/mobile_search_page.h"
#include "features/settings/mobile/mobile_settings_page.h"
#include "features/settings/mobile/lan/mobile_lan_settings_page.h"
#include "features/import_export/mobile/import/mobile_import_routes.h"
#include "features/ai/mobile/project/mobile_project_routes.h"
#include "features/settings/mobile/space/mobile_space_routes.h"
#include "features/sync/mobile/sync_list/mobile_sync_list_page.h"
#include "features/account/mobile/mobile_user_page.h"
#include "features/note/mobile/export/mobile_note_export_page.h"
#include "features/note/mobile/share/mobile_note_share_page.h"
#include "features/note/mobile/history/note_history_pages.h"
#include "features/task/mobile/note_task/mobile_note_task_views.h"
#include "features/task/mobile/mobile_task_routes.h"
#include "features/settings/desktop/space/space_settings_view.h"
#include "core/utils/zorv_path_util.h"
#include "zorv_richtext/integration/mermaid_diagram_plugin.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_ui/app_host.h"
#include "zorv_ui/app_color.h"
#include "zorvline/app_entry.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/platform_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace zorv {
namespace {

// How long after the root view's initialisation the start-up work that the first screen does
// not show begins: the first screen of a new user has settled well before.
constexpr int kAfterFirstScreenMs = 1500;

// Runs `step` once the window of `root` has shown its first frame since the root view was
// initialised (the first screen), on the loop's next turn; at the latest kAfterFirstScreenMs after
// it is asked for (a window that shows no frame).
void afterFirstScreenFrame(QWidget *root, std::function<void()> step) {
    struct Watch : QObject {
        QPointer<QWidget> root;
        std::function<void()> step;
        void run() {
            if (!step)
                return;
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(step));
            step = nullptr;
            deleteLater();
        }
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::UpdateRequest && root && watched == root->window()) {
                const auto *app = qobject_cast<const AppWidget *>(root.data());
                if (!app || app->isInitialised())
                    run();
            }
            return false;
        }
    };
    auto *watch = new Watch;
    watch->setParent(QCoreApplication::instance());
    watch->root = root;
    watch->step = std::move(step);
    if (root && root->window())
        root->window()->installEventFilter(watch);
    QTimer::singleShot(kAfterFirstScreenMs, watch, [watch] { watch->run(); });
}

// Process-wide flags shared by the entry, the activation callback and the first-build initialisation.
bool g_appReady = false;
bool g_activationPending = false;

// The program is on its way out: a start-up step not begun yet does not begin.
bool exiting() { return DesktopAppLifecycleService::instance().isExiting(); }

QCoro::Task<> callWindowOption(QString method, Json args = Json()) {
    co_await PlatformRegistry::instance().invoke(QStringLiteral("window_manager"), method, std::move(args));
}

// Applies the main window's options once it can be shown.
QCoro::Task<> applyWindowOptions() {
    const std::vector<std::pair<QString, Json>> options = {
        {QStringLiteral("waitUntilReadyToShow"), Json()},
        {QStringLiteral("setTitleBarStyle"), Json{{"style", "hidden"}, {"windowButtonVisibility", true}}},
        {QStringLiteral("restore"), Json()},
        {QStringLiteral("setSize"), Json{{"width", 1200}, {"height", 800}}},
        {QStringLiteral("center"), Json()},
        {QStringLiteral("setMinimumSize"), Json{{"width", 320}, {"height", 320}}},
        {QStringLiteral("setBackgroundColor"), Json{{"argb", 0}}},
        {QStringLiteral("setTitle"), Json{{"title", "zorvline"}}},
    };
    for (const auto &[method, args] : options)
        co_await callWindowOption(method, args);
    LogUtil::info(QStringLiteral("window setBackgroundColor"));
    const std::vector<std::pair<QString, Json>> showing = {
        {QStringLiteral("setBackgroundColor"), Json{{"argb", 0}}},
        {QStringLiteral("setMovable"), Json{{"movable", false}}},
        {QStringLiteral("show"), Json()},
        {QStringLiteral("focus"), Json()},
    };
    for (const auto &[method, args] : showing)
        co_await callWindowOption(method, args);
}

// The macOS toolbar and window styling; the window style plug-in does nothing on this platform.
QCoro::Task<> setMacOsToolbarStyle() { co_await setUpMacosWindow(); }

QCoro::Task<> activatePrimaryInstance() {
    if (g_appReady)
        co_await DesktopAppLifecycleService::instance().openMainWindow();
    else
        g_activationPending = true;
}

// The upgrade steps of the space, then LAN and a full sync once they succeeded.
QCoro::Task<> upgradeThenSync(QString spaceId) {
    // Started after the exit closed the databases, the steps would open them again.
    if (exiting())
        co_return;
    auto &hooks = AppStartupHooks::instance();
    if (hooks.checkAndUpgrade)
        co_await hooks.checkAndUpgrade(spaceId); // a failure skips LAN and sync, and reaches the uncaught-error handler
    // The exit waited for the steps: a program on its way out starts neither.
    if (exiting())
        co_return;
    // Typing that a crash left in editor caches reaches the database (and so search and
    // sync) before the first sync.
    if (hooks.saveLeftoverEditorCaches) {
        try {
            co_await hooks.saveLeftoverEditorCaches(spaceId);
        } catch (...) {
            LogUtil::print(QStringLiteral("保存遗留编辑缓存失败: ") + describeException(std::current_exception()).text);
        }
    }
    if (exiting())
        co_return;
    if (hooks.lanAutoStart) {
        try {
            co_await hooks.lanAutoStart();
        } catch (...) {
            LogUtil::print(QStringLiteral("[LanAutoStarter] ") + describeException(std::current_exception()).text);
        }
    }
    if (hooks.syncFull && !exiting())
        fireAndForget(hooks.syncFull(SpaceUtil::getCurrentSpaceId()));
}

// The MCP endpoint, unless the program is on its way out. One that came up while the exit
// began (during its settings' reading or its TLS back end's loading) is closed again before
// the loop turns, so it takes no call.
QCoro::Task<> startMcpServerUnlessExiting() {
    auto &start = AppStartupHooks::instance().startMcpServer;
    if (!start || exiting())
        co_return;
    co_await start();
    if (exiting() && MCPEndpoint::instance().stopServer)
        co_await MCPEndpoint::instance().stopServer();
}

// The first-build initialisation, run once by the root view.
QCoro::Task<> onInit(QWidget *context) {
    QPointer<QWidget> guard(context);
    auto &hooks = AppStartupHooks::instance();
    ui::appColor().build(ui::AppColor::Theme{});
    try {
        const QString dir = co_await ZorvPathUtil::getConfigStoreDir();
        co_await configService().init(dir);
    } catch (...) {
        LogUtil::print(describeException(std::current_exception()).text);
    }
    // A quit during a step's wait ends the start-up there: what follows would open the
    // databases the exit closes and start the endpoint and LAN behind it.
    if (exiting())
        co_return;
    try {
        co_await themeService().init();
    } catch (...) {
        LogUtil::print(describeException(std::current_exception()).text);
    }
    if (exiting())
        co_return;
    NavigationHelper::initialize();

    QString spaceId;
    bool newSpace = false;
    try {
        spaceId = SpaceUtil::getCurrentSpaceId();
        if (spaceId.isEmpty()) {
            spaceId = co_await SpaceUtil::createDefaultSpace();
            newSpace = true;
        }
    } catch (...) {
        // Without a space the router shows the welcome location; the error is not lost.
        reportUncaughtError(std::current_exception());
    }
    if (exiting())
        co_return;
    if (!spaceId.isEmpty()) {
        // The note list's first page is read with the database's opening, in one job of its
        // worker while this thread builds the first screen, which then shows it at once; the
        // space just made has none to read, and its list shows on the first frame.
        NoteSidebarServiceImpl &sidebar = NoteSidebarServiceImpl::getInstance(spaceId);
        if (newSpace)
            sidebar.prepareEmptyFirstPage();
        else
            sidebar.prepareFirstPage();
        // Once the first screen is up: for a new user the steps make the space's database and
        // the agent's, work of other threads that took turns from the first screen's build and
        // frame on two cores (the first screen does not wait for it).
        afterFirstScreenFrame(guard.data(), [spaceId] { fireAndForget(upgradeThenSync(spaceId)); });
    }

    StartupUpdateDialog::listen(guard);
    if (hooks.registerScreenshotScreens)
        hooks.registerScreenshotScreens();
    // A screenshot run only captures and exits: it serves no endpoint, and the copies that
    // tests run side by side would fight over its port.
    if (!(hooks.isScreenshotMode && hooks.isScreenshotMode()))
        fireAndForget(startMcpServerUnlessExiting());

    g_appReady = true;
    // What the first screen does not show waits until it is up: the update check (a request
    // and a TLS back end loaded on this thread) and the breadcrumb menus' fonts and icons (so
    // that their first opening makes none in its frame) would take turns of this thread from
    // the first frame and from the database steps that fill it.
    QTimer::singleShot(kAfterFirstScreenMs, QCoreApplication::instance(), [] {
        if (exiting())
            return;
        if (auto &check = AppStartupHooks::instance().checkUpdateOnStartup)
            fireAndForget(check());
        runWhenIdle(breadcrumbMenuWarmup());
    });
    if (g_activationPending) {
        g_activationPending = false;
        fireAndForget(DesktopAppLifecycleService::instance().openMainWindow());
    }
    if (hooks.isScreenshotMode && hooks.isScreenshotMode()) {
        const int delay = hooks.screenshotStartDelayMs ? hooks.screenshotStartDelayMs() : 5000;
        QTimer::singleShot(delay, [] {
            if (exiting())
                return;
            QWidget *nav = Routes::webRouter().view();
            if (!nav) {
                LogUtil::print(QStringLiteral("[AutoScreenshot] 无法获取 navContext，跳过截图"));
                QCoreApplication::exit(1);
                return;
            }
            if (auto &run = AppStartupHooks::instance().runScreenshots)
                fireAndForget(run(nav));
        });
    }
}

QCoro::Task<> startApp(ui::AppHost *host, QStringList arguments) {
    const auto result = co_await DesktopSingleInstanceService::instance().initialize(activatePrimaryInstance);
    auto &hooks = AppStartupHooks::instance();
    if (result == DesktopSingleInstanceResult::secondary) {
        LogUtil::print(QStringLiteral("[DesktopSingleInstanceService] another instance is running; activation handed over"));
        // A screenshot run that cannot run must not look like one that succeeded.
        if (hooks.screenshotParseArgs && hooks.isScreenshotMode) {
            hooks.screenshotParseArgs(screenshotArguments(arguments));
            if (hooks.isScreenshotMode()) {
                LogUtil::print(QStringLiteral("[AutoScreenshot] 已有实例在运行，无法截图，自动退出..."));
                QCoreApplication::exit(1);
                co_return;
            }
        }
        QCoreApplication::exit(0);
        co_return;
    }
    if (hooks.screenshotParseArgs)
        hooks.screenshotParseArgs(screenshotArguments(arguments));
    if (hooks.screenshotEnsureTargets)
        hooks.screenshotEnsureTargets();
    if (hooks.initMediaLibraries)
        hooks.initMediaLibraries();
    // Start from no cached database handle; a failure to close one is ignored.
    try {
        co_await LocalDatabase::close();
    } catch (...) {
    }
    installGlobalErrorHandlers();
    installCommandApprovalDialog();
    installDesktopNoteCreator();
    installDesktopNoteHistoryDialog();
    PinnedView::installNavigationHost();
    DesktopPageWrapper::installGlobalStatusBar();
    LogUtil::info(QStringLiteral("window ensureInitialized"));
    co_await DesktopAppLifecycleService::instance().initialize();
    co_await setMacOsToolbarStyle();
    fireAndForget(applyWindowOptions());
    Router &router = Routes::webRouter();
    router.setCurrentSpaceIdProvider([] { return SpaceUtil::getCurrentSpaceId(); });
    auto *root = new AppWidget(onInit, &router);
    host->setRootView(root);
    // A damaged space database is named over the window as soon as it is found.
    DamagedSpaceNotice::install(root);
    // The exit takes the window's views down (their controllers stop) before the data layer closes.
    stopViewsBeforeQuit() = [view = QPointer<QWidget>(root), window = QPointer<QMainWindow>(host->window())] {
        if (window)
            window->hide();
        if (view)
            view->deleteLater();
    };
}

} // namespace

void quitApp() {
    fireAndForget([]() -> QCoro::Task<> {
        co_await DesktopAppLifecycleService::instance().exitApplication();
        // Another top-level window (an open dialog) would keep the application running.
        QCoreApplication::quit();
    });
}

void installAppScreens() {
    installScreenshotStartupHooks();
    // A screenshot run ends the program through the program's own exit: what the captured pages
    // started is finished or stopped and the databases close before the process ends with the
    // run's status.
    AutoScreenshotRunner::exitProcess = [](int status) {
        fireAndForget([status]() -> QCoro::Task<> {
            co_await DesktopAppLifecycleService::instance().exitApplication();
            QCoreApplication::exit(status);
        });
    };
    installShellServiceStartupHooks();
    NoteDetailPage::registerRoutes();
    NoteShareView::registerRoute();
    installDocWorkspacePages();
    installNoteShareExports();
    // Code blocks of language mermaid show their diagrams in every rich-text editor.
    {
        richtext::ZorvEditorExtensions extensions = richtext::zorvEditorExtensions();
        extensions.makeMermaidDiagramPlugin = [] { return richtext::mermaidDiagramPlugin(); };
        richtext::setZorvEditorExtensions(std::move(extensions));
    }
    TaskStatisticPage::registerRoutes();
    installTerminalPages();
    installShareNoteDialog();
    installNoteSidebarInNotePages();
    installNoteCardPreviews();
    installDocWorkspaceDialogs();
    installImportDialogs();
    installTaskNodeListPage();
    installTaskNodeBlockEditor();
    installLegacyRichTextBridge();
    installTaskWorkspacePages();
    AssistantFunctions::install();
    installGlobalViews();
    SettingsView::install();
    installUserPages();
    installAIChatPages();
    installFileCardSlots();
    installComposerChatSelectors();
    DesktopAiEmployeePage::registerRoutes();
    installSkillShopRoute();
    installSkillTabSlots();
    installProjectTabSlots();
    installEmployeeTabSlots();
    installMobileSkillRoutes();
    installMobileEmployeeRoutes();
    installMobileAiChatRoutes();
    installMobileAiMessageTab();
    installMobileAiWorkRoutes();
    installMobileAboutRoutes();
    installMobileThemeRoutes();
    installMobileMainRoutes();
    installMobileSettingsRoutes();
    installMobileSearchRoutes();
    installMobileDocRoutes();
    installMobileNoteRoutes();
    installMobileUserRoutes();
    installMobileSpaceRoutes();
    installMobileImportRoutes();
    installMobileProjectRoutes();
    installMobileLanAndDeviceRoutes();
    installMobileSyncListRoutes();
    installMobileTaskRoutes();
    installMobileNoteTaskViews();
    installMobileNoteExportRoutes();
    installMobileNoteHistoryPages();
    installMobileNoteShareRoutes();
    installMobileProjectConfigRoute();
    installSpaceSettingsPages();
    AppStartupHooks::instance().initMediaLibraries = [] {
        VideoPlayer::initializeLibrary();
        installZorvLineRichTextPlayerVideoPreviews();
        // Captures play no sound.
        if (auto &screenshots = AppStartupHooks::instance().isScreenshotMode; screenshots && screenshots())
            VideoPlayer::setAudioOutput(QStringLiteral("null"));
    };
    installMcpServerStartup();
    installChatContextHooks();
}

QList<QStringList> firstScreenFontFamilies() {
    return {AppTheme::fontOf(themeService()).families()};
}

void runApp(ui::AppHost &host, const QStringList &arguments) {
    // The application's font is the theme's (as its settings stand before they are read) from
    // here on, not the system's until the theme is applied: the first screen's widgets that lay
    // out a text as they are made (a line edit's) made font engines of a family never shown.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setFont(AppTheme::fontOf(themeService()));
    trustExtraCaCertificates();
    installAppScreens();
    fireAndForget(startApp(&host, arguments));
}

} // namespace zorv
