/*
 * Exercises the plugins the way the App does, by invoking channel methods on a registry that a
 * real main window has filled. Each test builds its own registry and window and calls
 * awakeFromNib, which registers the plugins, before the first invoke. test::run drives a call to
 * its end and passes on its result or its exception. The tests' objects are separate, but
 * libraries loaded into the process are not, which matters to the audio test.
 */
#include "main_window.h"
#include "plugins/plugins.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/platform_registry.h"

#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
// Searches the process's own memory map, so it needs Linux's /proc. The name matches as a part of
// a path, whatever version follows it. A map that cannot be opened reads as "not loaded".
bool pluginsTestMapped(const char *library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}
} // namespace

TEST(HostPlugins, RegisteredByNameInTheFixedOrder) {
    // Declared before the window, so it is destroyed after it: plugins keep bare pointers to the
    // registry.
    PlatformRegistry registry;
    host::MainWindow window;
    window.awakeFromNib(registry);
    // The lists are compared item by item, so adding, removing or moving a plugin needs the same
    // change here.
    const QStringList expected{
        QStringLiteral("AudioPlayerPlugin"),     QStringLiteral("ConnectivityPlugin"),
        QStringLiteral("DeviceInfoPlugin"),      QStringLiteral("FilePickerPlugin"),
        QStringLiteral("FileSaverPlugin"),       QStringLiteral("FileSelectorPlugin"),
        QStringLiteral("JavaScriptEnginePlugin"), QStringLiteral("EngineContextPlugin"),
        QStringLiteral("WindowStylePlugin"),     QStringLiteral("MediaLibrariesPlugin"),
        QStringLiteral("VideoOutputPlugin"),     QStringLiteral("OpenFilePlugin"),
        QStringLiteral("PackageInfoPlugin"),     QStringLiteral("PasteboardPlugin"),
        QStringLiteral("PrintingPlugin"),        QStringLiteral("ScreenInfoPlugin"),
        QStringLiteral("ShareSheetPlugin"),      QStringLiteral("SharedPreferencesPlugin"),
        QStringLiteral("SqlitePlugin"),          QStringLiteral("SqliteLibraryPlugin"),
        QStringLiteral("ClipboardDragDropPlugin"), QStringLiteral("TrayPlugin"),
        QStringLiteral("UrlLauncherPlugin"),     QStringLiteral("WakeLockPlugin"),
        QStringLiteral("WindowManagerPlugin")};
    EXPECT_EQ(registry.registeredPluginKeys(), expected);

    // Rows 10 and 20 ask for their registrar and register nothing.
    PlatformRegistry alone;
    // A fresh registry shows the effect of these two alone: asking for a registrar is enough to
    // record the key.
    host::MediaLibrariesPlugin::registerWith(alone.registrarFor(QStringLiteral("MediaLibrariesPlugin")));
    host::SqliteLibraryPlugin::registerWith(alone.registrarFor(QStringLiteral("SqliteLibraryPlugin")));
    EXPECT_EQ(alone.registeredPluginKeys().size(), 2);
    EXPECT_FALSE(alone.hasChannel(QStringLiteral("window_manager")));
}

TEST(HostPlugins, TheAppsOwnFontChannelIsNotServed) {
    PlatformRegistry registry;
    host::MainWindow window;
    window.awakeFromNib(registry);
    try {
        // Any other type of exception is not caught below and fails the test as well.
        test::run(registry.invoke(QStringLiteral("zorvline/system_fonts"), QStringLiteral("getCommonFontFamilies")));
        FAIL() << "the call should fail";
    } catch (const MissingPluginError &e) {
        EXPECT_EQ(e.channel, QStringLiteral("zorvline/system_fonts"));
        EXPECT_EQ(e.method, QStringLiteral("getCommonFontFamilies"));
    }
}

TEST(HostPlugins, WindowManagerAppliesOptionsAndPreventsClose) {
    PlatformRegistry registry;
    host::MainWindow window;
    window.awakeFromNib(registry);
    // Methods without arguments are sent a null Json.
    auto call = [&](const char *m, Json args = nullptr) {
        return test::run(registry.invoke(QStringLiteral("window_manager"), QString::fromLatin1(m), std::move(args)));
    };
    // Larger on both sides than the minimum set next, so the minimum does not alter the size
    // checked below.
    call("setSize", Json{{"width", 1200}, {"height", 800}});
    call("setMinimumSize", Json{{"width", 320}, {"height", 320}});
    call("setTitle", Json{{"title", "zorvline"}});
    call("show");
    EXPECT_EQ(window.size(), QSize(1200, 800));
    EXPECT_EQ(window.minimumSize(), QSize(320, 320));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("zorvline"));
    EXPECT_EQ(call("isVisible"), Json(true));

    call("setPreventClose", Json{{"preventClose", true}});
    int closeRequests = 0;
    // Counts the signal directly at the window, so the App's event channel is not needed here.
    QObject::connect(&window, &host::MainWindow::closeRequested, [&] { ++closeRequests; });
    // With closing prevented, the window must stay visible and the request must be signalled
    // exactly once.
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closeRequests, 1);
    // Hiding is not closing, so the prevention that is still on must not stop it.
    call("hide");
    EXPECT_FALSE(window.isVisible());
    // An unknown method on a served channel raises the same error type as a channel nobody serves.
    EXPECT_THROW(call("noSuchMethod"), MissingPluginError);
}

TEST(HostPlugins, WindowManagerMinimisesAndKeepsTheWindowOnTop) {
    PlatformRegistry registry;
    host::MainWindow window;
    window.awakeFromNib(registry);
    auto call = [&](const char *m, Json args = nullptr) {
        return test::run(registry.invoke(QStringLiteral("window_manager"), QString::fromLatin1(m), std::move(args)));
    };
    call("setSize", Json{{"width", 640}, {"height", 480}});
    call("show");
    EXPECT_EQ(call("isAlwaysOnTop"), Json(false));
    call("setAlwaysOnTop", Json{{"isAlwaysOnTop", true}});
    EXPECT_EQ(call("isAlwaysOnTop"), Json(true));
    EXPECT_TRUE(window.isVisible()); // the flag change does not leave the window hidden
    // The way back is tested too, since clearing the flag takes the same path as setting it.
    call("setAlwaysOnTop", Json{{"isAlwaysOnTop", false}});
    EXPECT_EQ(call("isAlwaysOnTop"), Json(false));
    // Without a pressed button the compositor declines the move; the call still answers.
    EXPECT_NO_THROW(call("startDragging"));
    call("minimize");
    // The window system may report the new state late, hence the wait. The offscreen platform
    // passes either way, but only after the wait has been tried.
    EXPECT_TRUE(test::waitUntil([&] { return window.isMinimized(); }) || QGuiApplication::platformName() == u"offscreen");
}

// Qt Multimedia and the sound libraries it brings come with the first sound player, not with the
// program; the player's requests are checked as before.
TEST(HostPlugins, TheAudioPlayerLoadsQtMultimediaWithItsFirstPlayer) {
    PlatformRegistry registry;
    host::MainWindow window;
    window.awakeFromNib(registry);
    const QString channel = QStringLiteral("zorvline/audio_player");
    // Holds only if nothing earlier in this process has loaded the library. The same helper must
    // find it after the first "create", which shows that this negative answer was not just an
    // unreadable map.
    EXPECT_FALSE(pluginsTestMapped("libQt6Multimedia")) << "mapped before any sound was asked for";

    const Json created = test::run(registry.invoke(channel, QStringLiteral("create")));
    const QString id = QString::fromStdString(created.value("playerId", std::string()));
    EXPECT_EQ(id, QStringLiteral("player-1"));
    EXPECT_TRUE(pluginsTestMapped("libQt6Multimedia"));
    // Ids count up in order of creation, so a second player does not replace the first.
    const Json second = test::run(registry.invoke(channel, QStringLiteral("create")));
    EXPECT_EQ(second.value("playerId", std::string()), "player-2");

    struct Case {
        const char *name;
        std::string player, asset, code;
    };
    // The two asset cases use the id of a real player, so they get past the player check and reach
    // the asset check. A path that climbs out of the resources gets the same code as a file that
    // does not exist.
    const Case cases[] = {
        {"unknown player", "player-9", "sounds/stars.wav", "no_player"},
        {"missing asset", id.toStdString(), "sounds/none.wav", "no_asset"},
        {"asset outside the resources", id.toStdString(), "../../etc/passwd", "no_asset"},
    };
    for (const Case &c : cases) {
        try {
            test::run(registry.invoke(channel, QStringLiteral("playAsset"), Json{{"playerId", c.player}, {"asset", c.asset}}));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": played";
        } catch (const PlatformError &e) {
            EXPECT_EQ(e.code.toStdString(), c.code) << c.name;
        }
    }
}
