/*
 * Connects the screenshot tools to start-up in two steps. First the hook slots are filled with
 * small lambdas that capture nothing; later start-up calls them, and one of them registers the
 * screens and hands over the navigator. The state both steps share is the static state of
 * AutoScreenshotRunner, which is read at the moment of each call and not copied when the hooks are
 * installed. The enabled flag therefore has to be settled before the screens are registered.
 */
#include "debug/screenshot_startup.h"
#include "features/ai/desktop/chat/ai_chat_pages.h"

#include "core/hooks/app_startup_hooks.h"
#include "core/route/routes.h"
#include "debug/account/account_debug_pages.h"
#include "features/account/mobile/mobile_user_page.h"
#include "features/task/desktop/statistic/task_statistic_page.h"
#include "debug/task/task_workspace_debug_page.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/block_editor_debug_page.h"
#include "debug/desktop_kit_gallery.h"
#include "debug/doc_workspace_debug_page.h"
#include "debug/global_views_debug_page.h"
#include "debug/mind_map_debug_page.h"
#include "debug/note_editor_debug_pages.h"
#include "debug/note_export_debug_page.h"
#include "debug/note_move_send_debug_scenes.h"
#include "debug/note_list_debug_page.h"
#include "debug/note_media_debug_page.h"
#include "debug/note_share_debug_pages.h"
#include "debug/note_workspace_debug_page.h"
#include "debug/page_frame_debug_pages.h"
#include "debug/note_history_debug_page.h"
#include "debug/richtext_blocks_gallery.h"
#include "debug/richtext_diagrams_gallery.h"
#include "debug/richtext_editor_gallery.h"
#include "debug/richtext_interaction_gallery.h"
#include "debug/richtext_panels_gallery.h"
#include "debug/richtext_toolbar_gallery.h"
#include "debug/screenshot/screenshot_mock_screens.h"
#include "debug/screenshot/screenshot_service.h"
#include "debug/status_bar_debug_pages.h"
#include "debug/table_picker_debug_pages.h"
#include "debug/ai/permission_debug_page.h"
#include "debug/ai/chat_input_editor_debug_page.h"
#include "debug/ai/function_results_debug_page.h"
#include "debug/ai/file_messages_debug_page.h"
#include "debug/ai/employee_permission_debug_page.h"
#include "debug/ai/desktop_ai_employee_debug_page.h"
#include "debug/ai/employee_tab_debug_page.h"
#include "debug/ai/skill_project_debug_page.h"
#include "debug/task_items_debug_page.h"
#include "debug/task_item_pages_debug_page.h"
#include "debug/note_previews_debug_page.h"
#include "debug/ai/ai_messages_debug_page.h"
#include "debug/doc_tree_debug_page.h"
#include "debug/whiteboard_debug_page.h"
#include "debug/drawboard_debug_page.h"
#include "debug/whiteboard_mindmap_debug_page.h"
#include "debug/terminal/terminal_debug_pages.h"
#include "debug/settings/settings_debug_pages.h"
#include "debug/import_export/import_debug_pages.h"
#include "debug/settings/space_create_debug_pages.h"
#include "debug/settings/network_debug_pages.h"
#include "debug/mobile/mobile_shell_debug_pages.h"
#include "features/import_export/mobile/import/mobile_import_routes.h"
#include "features/ai/mobile/project/mobile_project_routes.h"
#include "features/settings/mobile/space/mobile_space_routes.h"
#include "debug/ai/mobile_chat_debug_pages.h"
#include "features/sync/mobile/sync_list/mobile_sync_list_page.h"
#include "features/settings/mobile/theme/mobile_theme_routes.h"

namespace zorv {

// The flag is read once here, and it decides which of the two sets is registered. Turning it on
// after this call adds no routes. In both cases the function ends by giving the service its
// navigator.
void registerScreenshotScreens() {
    // The mock screens register here, before the navigator is handed over: in every run, for
    // the endpoint's screenshot tools. Their routes and the debug pages exist only in
    // screenshot mode.
    if (AutoScreenshotRunner::enabled) {
        // The branches are alternatives: screenshot mode takes registerAll(), any other run takes
        // registerComponents() in the else branch, so one run never goes through both calls.
        ScreenshotMockScreens::registerAll();
        // These six calls, like the debug pages after them, run in screenshot mode only; the else
        // branch has no counterpart for them.
        registerMobileThemeComponents();
        registerMobileUserComponents();
        registerMobileSpaceComponents();
        registerMobileImportComponents();
        registerMobileProjectComponents();
        registerMobileSyncListComponents();
        // Order matters from here on, because a route with a placeholder can take a path that a
        // later one was meant to serve. Register a specific route before a general one that also
        // matches it; the two notes below mark known cases.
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
        // This stores a route and its builder and nothing more. The sample spaces and the local
        // hub behind these scenes are made when a scene is opened, so registering them costs a
        // normal capture nothing.
        NetworkSettingsDebugPages::registerRoutes();
        // Before the phone shell's routes, which take any "/debug/mobile/<group>/<scene>".
        MobileChatDebugPages::registerRoutes();
        // The chat and shell pages register twice, once as routes and once as components; the note
        // on order above is about the routes.
        MobileChatDebugPages::registerComponents();
        MobileShellDebugPages::registerRoutes();
        MobileShellDebugPages::registerComponents();
    } else {
        ScreenshotMockScreens::registerComponents();
    }
    // The key is a function and not a stored pointer: each call asks the router for its view
    // again, so the service does not hold on to a widget that has since been replaced. It is set
    // in both modes, since the service is also used outside screenshot mode.
    ScreenshotService::navigatorKey = [] { return static_cast<QWidget *>(Routes::webRouter().view()); };
}

// Only fills the slots; none of the lambdas runs here. It has to be called before start-up reads
// the hooks. Calling it again just assigns the same functions once more.
void installScreenshotStartupHooks() {
    auto &hooks = AppStartupHooks::instance();
    hooks.screenshotParseArgs = [](const QStringList &arguments) { AutoScreenshotRunner::parseArgs(arguments); };
    hooks.screenshotEnsureTargets = [] { AutoScreenshotRunner::ensureTargets(); };
    // Reads the flag on each call, so a value that changes after the hooks were installed, for
    // instance while the arguments are parsed, is still seen.
    hooks.isScreenshotMode = [] { return AutoScreenshotRunner::enabled; };
    // Deferred through the hook, because the choice between the two sets of screens depends on a
    // flag that may not be settled yet at this point.
    hooks.registerScreenshotScreens = [] { registerScreenshotScreens(); };
    // Start-up has checked the navigator; the runner reads it again through its key as it goes.
    hooks.runScreenshots = [](QWidget *) { return AutoScreenshotRunner::run(); };
    // The settled pace waits for the window itself instead of a fixed time.
    hooks.screenshotStartDelayMs = [] { return AutoScreenshotRunner::settledPace ? 0 : 5000; };
}

} // namespace zorv
