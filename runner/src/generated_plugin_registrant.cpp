/*
 * Calls registerWith on each native plug-in in turn, top to bottom, during the window's set-up.
 * The macro uses one type name twice, as the registrar's name and as the type to call, so the two
 * cannot drift apart. The host must already be set in the registry when this runs, which
 * awakeFromNib sees to.
 */
#include "main_window.h"
#include "plugins/plugins.h"

namespace zorv::host {

void RegisterGeneratedPlugins(PlatformRegistry &registry) {
// #Plugin turns the type name into text: AudioPlayerPlugin is registered with
// registrarFor("AudioPlayerPlugin"), so renaming a struct also renames its registrar.
#define ZORV_REGISTER(Plugin) Plugin::registerWith(registry.registrarFor(QStringLiteral(#Plugin)))
    ZORV_REGISTER(AudioPlayerPlugin);
    ZORV_REGISTER(ConnectivityPlugin);
    ZORV_REGISTER(DeviceInfoPlugin);
    ZORV_REGISTER(FilePickerPlugin);
    ZORV_REGISTER(FileSaverPlugin);
    ZORV_REGISTER(FileSelectorPlugin);
    ZORV_REGISTER(JavaScriptEnginePlugin);
    ZORV_REGISTER(EngineContextPlugin);
    ZORV_REGISTER(WindowStylePlugin);
    ZORV_REGISTER(MediaLibrariesPlugin);
    ZORV_REGISTER(VideoOutputPlugin);
    ZORV_REGISTER(OpenFilePlugin);
    ZORV_REGISTER(PackageInfoPlugin);
    ZORV_REGISTER(PasteboardPlugin);
    ZORV_REGISTER(PrintingPlugin);
    ZORV_REGISTER(ScreenInfoPlugin);
    ZORV_REGISTER(ShareSheetPlugin);
    ZORV_REGISTER(SharedPreferencesPlugin);
    ZORV_REGISTER(SqlitePlugin);
    ZORV_REGISTER(SqliteLibraryPlugin);
    ZORV_REGISTER(ClipboardDragDropPlugin);
    ZORV_REGISTER(TrayPlugin);
    ZORV_REGISTER(UrlLauncherPlugin);
    ZORV_REGISTER(WakeLockPlugin);
    ZORV_REGISTER(WindowManagerPlugin);
#undef ZORV_REGISTER
}

} // namespace zorv::host
