/*
 * Declares one struct for each native plug-in, with a static registerWith as its only member. The
 * structs hold no data and are never instantiated here; state such as the audio players lives in
 * what the channel handlers capture. A new plug-in needs a declaration here, a definition of
 * registerWith and a line in RegisterGeneratedPlugins.
 */
#pragma once
// The host's native plug-ins. Each registers with the registrar of its class
// name and serves its platform channels.
#include "zorvline_shared/platform_registry.h"

namespace zorv::host {

// The registrar comes by const reference, so registerWith should take what it needs from it during
// the call and not keep the reference in a handler.
struct AudioPlayerPlugin { static void registerWith(const PluginRegistrar &r); };
struct ConnectivityPlugin { static void registerWith(const PluginRegistrar &r); };
struct DeviceInfoPlugin { static void registerWith(const PluginRegistrar &r); };
struct FilePickerPlugin { static void registerWith(const PluginRegistrar &r); };
struct FileSaverPlugin { static void registerWith(const PluginRegistrar &r); };
struct FileSelectorPlugin { static void registerWith(const PluginRegistrar &r); };
struct JavaScriptEnginePlugin { static void registerWith(const PluginRegistrar &r); };
struct EngineContextPlugin { static void registerWith(const PluginRegistrar &r); };
struct WindowStylePlugin { static void registerWith(const PluginRegistrar &r); };
// Defined empty right here, so no source file may define it again; it adds no channel but keeps
// its place in the registration order.
struct MediaLibrariesPlugin { static void registerWith(const PluginRegistrar &) {} };
struct VideoOutputPlugin { static void registerWith(const PluginRegistrar &r); };
struct OpenFilePlugin { static void registerWith(const PluginRegistrar &r); };
struct PackageInfoPlugin { static void registerWith(const PluginRegistrar &r); };
struct PasteboardPlugin { static void registerWith(const PluginRegistrar &r); };
struct PrintingPlugin { static void registerWith(const PluginRegistrar &r); };
struct ScreenInfoPlugin { static void registerWith(const PluginRegistrar &r); };
struct ShareSheetPlugin { static void registerWith(const PluginRegistrar &r); };
struct SharedPreferencesPlugin { static void registerWith(const PluginRegistrar &r); };
struct SqlitePlugin { static void registerWith(const PluginRegistrar &r); };
struct SqliteLibraryPlugin { static void registerWith(const PluginRegistrar &) {} };
// The struct name selects the registrar only. The channel name is chosen in the definition, here
// "clipboard", and can differ.
struct ClipboardDragDropPlugin { static void registerWith(const PluginRegistrar &r); };
struct TrayPlugin { static void registerWith(const PluginRegistrar &r); };
struct UrlLauncherPlugin { static void registerWith(const PluginRegistrar &r); };
struct WakeLockPlugin { static void registerWith(const PluginRegistrar &r); };
struct WindowManagerPlugin { static void registerWith(const PluginRegistrar &r); };

} // namespace zorv::host
