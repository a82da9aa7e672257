/*
 * Connects the screenshot tools to application start-up. installScreenshotStartupHooks fills the
 * AppStartupHooks instance with small lambdas that forward to AutoScreenshotRunner and to
 * registerScreenshotScreens. When its hook is called, registerScreenshotScreens registers the
 * debug routes and components for screenshot mode, or just the mock components otherwise, and then
 * gives ScreenshotService its way to the router's view. The hooks read the runner's flags when
 * they are called, so the flags need their final values before the screens are registered.
 */
#include "widgets/debug/screenshot_startup.h"
#include "view/desktop/ai/chat/ai_chat_pages.h"

#include "app/app_startup_hooks.h"
#include "route/routes.h"
#include "view/desktop/user/account_debug_pages.h"
#include "view/mobile/user/mobile_user_page.h"
#include "view/desktop/task/statistic/task_statistic_page.h"
#include "view/desktop/task/task_workspace_debug_page.h"
#include "widgets/debug/auto_screenshot.h"
#include "widgets/debug/block_editor_debug_page.h"
#include "widgets/debug/desktop_kit_gallery.h"
#include "widgets/debug/doc_workspace_debug_page.h"
#include "widgets/debug/global_views_debug_page.h"
#include "widgets/debug/mind_map_debug_page.h"
#include "widgets/debug/note_editor_debug_pages.h"
#include "widgets/debug/note_export_debug_page.h"
#include "widgets/debug/note_move_send_debug_scenes.h"
#include "widgets/debug/note_list_debug_page.h"
#include "widgets/debug/note_media_debug_page.h"
#include "widgets/debug/note_share_debug_pages.h"
#include "widgets/debug/note_workspace_debug_page.h"
#include "widgets/debug/page_frame_debug_pages.h"
#include "widgets/debug/note_history_debug_page.h"
#include "widgets/debug/richtext_blocks_gallery.h"
#include "widgets/debug/richtext_diagrams_gallery.h"
#include "widgets/debug/richtext_editor_gallery.h"
#include "widgets/debug/richtext_interaction_gallery.h"
#include "widgets/debug/richtext_panels_gallery.h"
#include "widgets/debug/richtext_toolbar_gallery.h"
#include "widgets/debug/screenshot/screenshot_mock_screens.h"
#include "widgets/debug/screenshot/screenshot_service.h"
#include "widgets/debug/status_bar_debug_pages.h"
#include "widgets/debug/table_picker_debug_pages.h"
#include "widgets/ai/permission_debug_page.h"
#include "widgets/ai/chat_input_editor_debug_page.h"
#include "widgets/ai/function_result_renderers/function_results_debug_page.h"
#include "widgets/ai/chat_message_bubble/file_messages_debug_page.h"
#include "view/desktop/ai/employee/employee_tab/info/permission/employee_permission_debug_page.h"
#include "view/desktop/ai/employee/desktop_ai_employee_debug_page.h"
#include "view/desktop/ai/employee/employee_tab/employee_tab_debug_page.h"
#include "view/desktop/ai/employee/skill_tab/skill_project_debug_page.h"
#include "widgets/debug/task_items_debug_page.h"
#include "widgets/debug/task_item_pages_debug_page.h"
#include "widgets/debug/note_previews_debug_page.h"
#include "widgets/ai/ai_messages_debug_page.h"
#include "widgets/debug/doc_tree_debug_page.h"
#include "widgets/debug/whiteboard_debug_page.h"
#include "widgets/debug/drawboard_debug_page.h"
#include "widgets/debug/whiteboard_mindmap_debug_page.h"
#include "view/desktop/terminal/terminal_debug_pages.h"
#include "view/desktop/settings/debug/settings_debug_pages.h"
#include "view/desktop/import/debug/import_debug_pages.h"
#include "view/desktop/settings/space/create/space_create_debug_pages.h"
#include "view/desktop/settings/device/network_debug_pages.h"
#include "view/mobile/main/mobile_shell_debug_pages.h"
#include "view/mobile/import/mobile_import_routes.h"
#include "view/mobile/project/mobile_project_routes.h"
#include "view/mobile/space/mobile_space_routes.h"
#include "view/mobile/ai/chat/mobile_chat_debug_pages.h"
#include "view/mobile/sync_list/mobile_sync_list_page.h"
#include "view/mobile/theme/mobile_theme_routes.h"

namespace zorv {

// Runs through AppStartupHooks::registerScreenshotScreens. The mode is read once here and picks
// one of two branches; changing AutoScreenshotRunner::enabled afterwards neither adds nor removes
// a route. The navigator key is set in both cases, since captureComponent gives up without it.
void registerScreenshotScreens() {
    // The mock screens register here, before the navigator is handed over: in every run, for
    // the endpoint's screenshot tools. Their routes and the debug pages exist only in
    // screenshot mode.
    if (AutoScreenshotRunner::enabled) {
        // This branch calls registerAll and the other registerComponents, so exactly one of the
        // two runs for the mock screens.
        ScreenshotMockScreens::registerAll();
        // These mobile components are registered in screenshot mode alone. A component that
        // ordinary runs must offer as well has to be reached from the else branch too.
        registerMobileThemeComponents();
        registerMobileUserComponents();
        registerMobileSpaceComponents();
        registerMobileImportComponents();
        registerMobileProjectComponents();
        registerMobileSyncListComponents();
        // From here on the order of the calls can matter: where two patterns match the same path,
        // the route registered earlier takes it. Before moving a line or adding a page, compare
        // its paths with the wider patterns registered around it.
        DesktopKitGallery::registerRoutes();
        NotePreviewsDebugPage::registerRoutes();
        TablePickerDebugPages::registerRoutes();
        PermissionDebugPage::registerRoutes();
        FunctionResultsDebugPage::registerRoutes();
        FileMessagesDebugPage::registerRoutes();
        AiMessagesDebugPage::registerRoutes();
        ChatInputEditorDebugPage::registerRoutes();
        EmployeePermissionDebugPage::registerRoutes();
        DesktopAiEmployeeDebugPage::registerRoutes();
        EmployeeTabDebugPage::registerRoutes();
        SkillProjectDebugPage::registerRoutes();
        MindMapDebugPage::registerRoutes();
        // Before the editor gallery: its brightness route would take "/debug/richtext-editor/mobile".
        RichTextToolbarGallery::registerRoutes();
        RichTextInteractionGallery::registerRoutes();
        // A new page whose path is "/debug/richtext-editor/" plus one more segment belongs above
        // this call, or the gallery's brightness route would take it.
        RichTextEditorGallery::registerRoutes();
        RichTextBlocksGallery::registerRoutes();
        RichTextDiagramsGallery::registerRoutes();
        RichTextPanelsGallery::registerRoutes();
        NoteMediaDebugPage::registerRoutes();
        NoteHistoryDebugPage::registerRoutes();
        NoteListDebugPage::registerRoutes();
        NoteShareDebugPage::registerRoutes();
        NoteEditorDebugPages::registerRoutes();
        StatusBarDebugPages::registerRoutes();
        PageFrameDebugPages::registerRoutes();
        NoteWorkspaceDebugPage::registerRoutes();
        DocWorkspaceDebugPage::registerRoutes();
        NoteExportDebugPage::registerRoutes();
        registerNoteMoveSendDebugScenes();
        DocTreeDebugPage::registerRoutes();
        TaskItemsDebugPage::registerRoutes();
        TaskItemPagesDebugPage::registerRoutes();
        TaskWorkspaceDebugPage::registerRoutes();
        TaskStatisticDebugPage::registerRoutes();
        TerminalDebugPages::registerRoutes();
        GlobalViewsDebugPage::registerRoutes();
        SettingsDebugPages::registerRoutes();
        BlockEditorDebugPage::registerRoutes();
        AccountDebugPages::registerRoutes();
        WhiteboardMindmapDebugPage::registerRoutes();
        DrawboardDebugPage::registerRoutes();
        WhiteboardDebugPage::registerRoutes();
        ImportDebugPages::registerRoutes();
        SpaceCreateDebugPages::registerRoutes();
        AIChatDebugPages::registerRoutes();
        NetworkSettingsDebugPages::registerRoutes();
        // Before the phone shell's routes, which take any "/debug/mobile/<group>/<scene>".
        MobileChatDebugPages::registerRoutes();
        MobileChatDebugPages::registerComponents();
        // The same holds for new phone pages: a path with one group and one scene after
        // "/debug/mobile/" has to be registered above this line to get its own page.
        MobileShellDebugPages::registerRoutes();
        MobileShellDebugPages::registerComponents();
    } else {
        // An ordinary run gets no debug routes from this function, just the mock components, which
        // can then be captured by name.
        ScreenshotMockScreens::registerComponents();
    }
    // The lambda asks the router for its view on each call and stores no pointer. captureComponent
    // relies on that: it calls the key once before it queues and again when its turn comes, and
    // the second answer has to show a view that has gone in the meantime.
    ScreenshotService::navigatorKey = [] { return static_cast<QWidget *>(Routes::webRouter().view()); };
}

// Has to run before start-up calls any of these hooks. It just assigns the callables and starts
// nothing, and a second call puts equal ones in their place.
void installScreenshotStartupHooks() {
    auto &hooks = AppStartupHooks::instance();
    // The arguments are handed on unchanged; this is the hook to call before those that depend on
    // the runner's flags.
    hooks.screenshotParseArgs = [](const QStringList &arguments) { AutoScreenshotRunner::parseArgs(arguments); };
    hooks.screenshotEnsureTargets = [] { AutoScreenshotRunner::ensureTargets(); };
    // The flag is read at each call, not copied here, so a mode chosen after the hooks were
    // installed is still seen.
    hooks.isScreenshotMode = [] { return AutoScreenshotRunner::enabled; };
    // Registration is put off until start-up calls the hook. Calling the function directly at this
    // point would pick its branch before the arguments were parsed.
    hooks.registerScreenshotScreens = [] { registerScreenshotScreens(); };
    // Start-up has checked the navigator; the runner reads it again through its key as it goes.
    hooks.runScreenshots = [](QWidget *) { return AutoScreenshotRunner::run(); };
    // The settled pace waits for the window itself instead of a fixed time.
    hooks.screenshotStartDelayMs = [] { return AutoScreenshotRunner::settledPace ? 0 : 5000; };
}

} // namespace zorv
