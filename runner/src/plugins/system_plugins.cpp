// Plug-ins over Qt's own facilities.
#include "plugins/plugins.h"

#include "zorvline_shared/media_module.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkInformation>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>

#include <map>
#include <memory>

namespace zorv::host {
namespace {
// Wraps a result that is ready at once in the task type the handlers return. The parameter is
// taken by value so that it lives in the coroutine's frame; a reference could outlast the
// temporary it was bound to.
QCoro::Task<Json> value(Json v) { co_return v; }

// Registers the table's handler under the channel name, giving the same string to both sides. The
// registrar is used only during this call; none of the handlers below captures it.
void serve(const PluginRegistrar &r, const QString &channel, MethodTable table) {
    r.registry->registerChannel(channel, table.handler(channel));
}
} // namespace

// The players and the id counter are shared by the handlers through shared pointers. The map holds
// unique_ptr values and cannot be copied, so capturing it directly by copy would not compile.
// Registration has to follow the creation of the application object, otherwise the clean-up on
// quit is not connected.
void AudioPlayerPlugin::registerWith(const PluginRegistrar &r) {
    auto players = std::make_shared<std::map<QString, std::unique_ptr<media::SoundPlayer>>>();
    auto next = std::make_shared<int>(0);
    // The players go with the application: the table outlives it, and a sound effect freed
    // after Qt's sample cache has gone crashes the program on its way out.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [players] { players->clear(); });
    serve(r, QStringLiteral("zorvline/audio_player"),
          MethodTable()
              .on(QStringLiteral("create"),
                  [players, next](const Json &) -> QCoro::Task<Json> {
                      // Qt Multimedia is loaded with the first player (media_module.h).
                      media::MediaModule *module = media::mediaModule();
                      // Checked before the counter moves, so a failed create uses up no id and
                      // leaves the map unchanged.
                      if (!module)
                          throw PlatformError(QStringLiteral("no_audio"), QStringLiteral("Audio output is not available"));
                      // The counter is raised before use and never lowered: the first player is
                      // "player-1", the next "player-2", and no id is given out twice.
                      const QString id = QStringLiteral("player-%1").arg(++*next);
                      (*players)[id] = module->makeSoundPlayer();
                      Json created{{"playerId", id}};
                      co_return created;
                  })
              .on(QStringLiteral("playAsset"), [players](const Json &a) -> QCoro::Task<Json> {
                  // A missing playerId falls back to an empty string, which matches no entry
                  // because the ids all begin with "player-".
                  auto it = players->find(QString::fromStdString(a.value("playerId", std::string())));
                  if (it == players->end())
                      throw PlatformError(QStringLiteral("no_player"), QStringLiteral("Unknown player"));
                  const QString asset = QString::fromStdString(a.value("asset", std::string()));
                  // The name is relative to the assets folder in the Qt resources. Any ".." is
                  // refused, as it could lead out of that folder; this also rejects a name like
                  // "a..b.wav". Existence is tested here so that the caller gets an error instead
                  // of silence.
                  if (asset.contains(QStringLiteral("..")) || !QFileInfo::exists(QStringLiteral(":/assets/") + asset))
                      throw PlatformError(QStringLiteral("no_asset"), QStringLiteral("Unknown asset ") + asset);
                  // Same resource as tested above, in URL form: for "a/b.wav" the test reads
                  // ":/assets/a/b.wav" and the player gets "qrc:/assets/a/b.wav".
                  it->second->play(QUrl(QStringLiteral("qrc:/assets/") + asset));
                  co_return Json();
              }));
}

void ConnectivityPlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("connectivity"), MethodTable().on(QStringLiteral("check"), [](const Json &) {
        // Has to come before instance(), which is null while no backend is loaded. Repeating it at
        // each check does no harm once one is.
        QNetworkInformation::loadDefaultBackend();
        auto *info = QNetworkInformation::instance();
        // Only a definite Disconnected counts as offline. No backend, or a reachability of
        // Unknown, Local or Site, counts as online.
        const bool online = !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
        // A list with one entry. "ethernet" means just "not offline": a Wi-Fi connection gives the
        // same answer.
        return value(Json::array({online ? "ethernet" : "none"}));
    }));
}

void DeviceInfoPlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("device_info"), MethodTable().on(QStringLiteral("getInfo"), [](const Json &) {
        // Both name keys carry the same host name. The machine id arrives as bytes, hence the
        // conversion, and is empty when Qt cannot determine one.
        return value(Json{{"computerName", QSysInfo::machineHostName()},
                          {"hostName", QSysInfo::machineHostName()},
                          {"osRelease", QSysInfo::prettyProductName()},
                          {"kernelVersion", QSysInfo::kernelVersion()},
                          {"arch", QSysInfo::currentCpuArchitecture()},
                          {"systemGUID", QString::fromLatin1(QSysInfo::machineUniqueId())}});
    }));
}

void PackageInfoPlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("package_info"), MethodTable().on(QStringLiteral("getAll"), [](const Json &) {
        // Name and version are read at each call from the application object, where main sets them
        // before the window registers the plug-ins. The package name and build number are
        // constants.
        return value(Json{{"appName", QCoreApplication::applicationName()},
                          {"packageName", QStringLiteral("zorvline")},
                          {"version", QCoreApplication::applicationVersion()},
                          {"buildNumber", "1"}});
    }));
}

void ScreenInfoPlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("screen"), MethodTable().on(QStringLiteral("getScreens"), [](const Json &) {
        Json out = Json::array();
        for (QScreen *s : QGuiApplication::screens()) {
            // Rectangles go out as [x, y, width, height] in device-independent pixels. The
            // available area leaves out panels and the like: with a 40-pixel bar on top, [0, 0,
            // 1920, 1080] becomes [0, 40, 1920, 1040]. At a scale factor of 2 that screen has 3840
            // by 2160 physical pixels.
            const QRect g = s->geometry(), a = s->availableGeometry();
            out.push_back(Json{{"name", s->name()},
                               {"frame", {g.x(), g.y(), g.width(), g.height()}},
                               {"visibleFrame", {a.x(), a.y(), a.width(), a.height()}},
                               {"scaleFactor", s->devicePixelRatio()}});
        }
        return value(out);
    }));
}

void UrlLauncherPlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("url_launcher"), MethodTable().on(QStringLiteral("launch"), [](const Json &a) {
        const QUrl url(QString::fromStdString(a.value("url", std::string())));
        // An invalid URL, including an empty one, gives false without asking the desktop. True
        // means that the request was handed over, not that the page has opened.
        return value(url.isValid() && QDesktopServices::openUrl(url));
    }));
}

void OpenFilePlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("open_file"), MethodTable().on(QStringLiteral("open"), [](const Json &a) {
        const QString path = QString::fromStdString(a.value("path", std::string()));
        // Tested first because openUrl only returns a bool, which could not tell a missing file
        // from a missing application.
        if (!QFileInfo::exists(path))
            return value(Json{{"type", "fileNotFound"}});
        // fromLocalFile escapes characters with a meaning in URLs, so a "#" in a file name is not
        // read as the start of a fragment.
        return value(Json{{"type", QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? "done" : "noAppToOpen"}});
    }));
}

// The share sheet of this platform copies what is shared.
void ShareSheetPlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("share"), MethodTable().on(QStringLiteral("share"), [](const Json &a) {
        // Replaces whatever the clipboard held; without a "text" argument it is set to empty text.
        QGuiApplication::clipboard()->setText(QString::fromStdString(a.value("text", std::string())));
        return value("copied");
    }));
}

void WakeLockPlugin::registerWith(const PluginRegistrar &r) {
    // One flag for both handlers, so isEnabled reports what the last toggle stored. Despite its
    // name, toggle does not flip: it stores "enable", and a call without that key stores false.
    auto enabled = std::make_shared<bool>(false);
    serve(r, QStringLiteral("wakelock"),
          MethodTable()
              .on(QStringLiteral("toggle"),
                  [enabled](const Json &a) {
                      *enabled = a.value("enable", false);
                      return value(nullptr);
                  })
              .on(QStringLiteral("isEnabled"), [enabled](const Json &) { return value(*enabled); }));
}

// QClipboard belongs to the GUI thread and these handlers do not switch threads, so calls on this
// channel have to arrive there.
void ClipboardDragDropPlugin::registerWith(const PluginRegistrar &r) {
    serve(r, QStringLiteral("clipboard"),
          MethodTable()
              .on(QStringLiteral("getText"),
                  [](const Json &) { return value(QGuiApplication::clipboard()->text()); })
              .on(QStringLiteral("getHtml"),
                  [](const Json &) {
                      // The clipboard owns this object, so it is neither kept nor deleted here.
                      // The reply is JSON null when there is no HTML, which a caller can tell
                      // apart from an empty string.
                      const QMimeData *m = QGuiApplication::clipboard()->mimeData();
                      return value(m && m->hasHtml() ? Json(m->html()) : Json());
                  })
              .on(QStringLiteral("setText"), [](const Json &a) {
                  QGuiApplication::clipboard()->setText(QString::fromStdString(a.value("text", std::string())));
                  return value(nullptr);
              }));
}

// These facilities are served by the subsystems that use them, as they arrive.
void FilePickerPlugin::registerWith(const PluginRegistrar &) {}
// The empty bodies from here on are still needed: RegisterGeneratedPlugins calls each of them, and
// without a definition the program would not link. They add no channel.
void FileSaverPlugin::registerWith(const PluginRegistrar &) {}
void FileSelectorPlugin::registerWith(const PluginRegistrar &) {}
void JavaScriptEnginePlugin::registerWith(const PluginRegistrar &) {}
void EngineContextPlugin::registerWith(const PluginRegistrar &) {}
void WindowStylePlugin::registerWith(const PluginRegistrar &) {} // macOS window styling: nothing on this platform
void VideoOutputPlugin::registerWith(const PluginRegistrar &) {}
void PasteboardPlugin::registerWith(const PluginRegistrar &) {}
void PrintingPlugin::registerWith(const PluginRegistrar &) {}
void SharedPreferencesPlugin::registerWith(const PluginRegistrar &) {}
void SqlitePlugin::registerWith(const PluginRegistrar &) {}

} // namespace zorv::host
