/*
 * Checks that playing videos keep the desktop's screen saver off over D-Bus, and that pausing, or
 * hiding the window, lets it go. One case puts a recording object under the screen saver's
 * well-known bus name, so the calls that arrive can be compared with the holders the players
 * create. The other registers no such service and expects a holder without an inhibition.
 */
#include "../session_bus_rerun.h"
#include "video_fixtures.h"
#include "parts/video/screen_keep_awake.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"

#include "testsupport/run_task.h"
#include "testsupport/test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zorv {
namespace {

// A screen saver on the bus that records what it is asked.
class RecordingScreenSaver : public QDBusVirtualObject {
public:
    QList<QVariantList> inhibits;
    QList<uint> uninhibited;
    // Returning true tells Qt that the message was dealt with, so each handled branch sends its
    // own reply; false leaves Qt to answer with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() == u"Inhibit") {
            inhibits << message.arguments();
            // The size is read after the append, so the first cookie is 42 + 1 = 43 and the next
            // 44. The explicit uint gives the D-Bus type "u" that introspect() declares.
            connection.send(message.createReply(QVariant::fromValue(uint(42 + inhibits.size()))));
            return true;
        }
        if (message.member() == u"UnInhibit") {
            // value(0) yields an invalid variant for a call without arguments, which is recorded
            // as 0.
            uninhibited << message.arguments().value(0).toUInt();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override {
        return QStringLiteral("<interface name=\"org.freedesktop.ScreenSaver\">"
                              "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"u\" direction=\"out\"/></method>"
                              "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method></interface>");
    }
};

VideoControlsBuilder keepAwakeControls() {
    return [](VideoView &view) {
        VideoControls c;
        c.kind = VideoControls::Kind::desktop;
        c.normal = VideoControls::defaultDesktopTheme(view);
        c.fullscreen = c.normal;
        return c;
    };
}

class ScreenKeepAwakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        VideoPlayer::setAudioOutput(QStringLiteral("null"));
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(test::writeVideoTestClip(clip, 6));
    }
    QTemporaryDir dir;
    QString clip;
};

TEST_F(ScreenKeepAwakeTest, PlayingVideosHoldTheScreenSaverOffOnceOverTheSessionBus) {
    // On false the case ends in this process, before it claims any bus name.
    if (!test::rerunUnderSessionBus(QStringLiteral("ZORV_TEST_KEEP_AWAKE_BUS")))
        return;
    QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver-test"));
    RecordingScreenSaver saver;
    // The object is registered before the name, so a caller that finds the service finds its
    // object too.
    ASSERT_TRUE(own.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver));
    ASSERT_TRUE(own.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    QWidget host;
    host.show();
    VideoPlayer first, second;
    test::run(first.open(clip));
    test::run(second.open(clip));
    // Declared after the players and the host, the views are destroyed first, while what they
    // point to still exists.
    VideoView firstView(&first, keepAwakeControls());
    VideoView secondView(&second, keepAwakeControls());
    firstView.setHost(&host, {});
    secondView.setHost(&host, {});
    test::run(first.play());
    test::run(second.play());
    ASSERT_TRUE(test::waitUntil([] { return ScreenKeepAwake::isInhibited(); }, 5s));
    EXPECT_EQ(ScreenKeepAwake::holders(), 2);
    ASSERT_EQ(saver.inhibits.size(), 1);
    EXPECT_EQ(saver.inhibits.front(), (QVariantList{QStringLiteral("zorvline"), QStringLiteral("正在播放视频")}));
    // The second video still plays, so no release may arrive. An absence can't be waited for,
    // hence the fixed pump.
    test::run(first.pause());
    test::pump(200ms);
    EXPECT_TRUE(saver.uninhibited.isEmpty());
    test::run(second.pause());
    ASSERT_TRUE(test::waitUntil([&] { return saver.uninhibited.size() == 1; }, 5s));
    // The cookie of the single Inhibit, 42 + 1, must come back unchanged.
    EXPECT_EQ(saver.uninhibited.front(), 43u);
    EXPECT_FALSE(ScreenKeepAwake::isInhibited());
    // A named connection stays open after its local handle goes, so the recorder is taken off it
    // before it is destroyed.
    own.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    own.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
}

TEST_F(ScreenKeepAwakeTest, WithoutAScreenSaverNothingIsHeldAndAHiddenWindowPausesItsVideo) {
    QWidget host;
    host.show();
    // windowHandle() is null until the native window exists; waiting for exposure makes the later
    // hide a real change.
    ASSERT_TRUE(test::waitUntil([&] { return host.windowHandle() && host.windowHandle()->isExposed(); }, 3s));
    VideoPlayer player;
    test::run(player.open(clip));
    VideoView view(&player, keepAwakeControls());
    view.setHost(&host, {});
    test::run(player.play());
    // A playing video counts as a holder even when no inhibition is obtained.
    EXPECT_EQ(ScreenKeepAwake::holders(), 1);
    test::pump(300ms);
    EXPECT_FALSE(ScreenKeepAwake::isInhibited());
    // Hidden (as the window going to the tray) is the background: the video pauses and stays so.
    host.hide();
    ASSERT_TRUE(test::waitUntil([&] { return !player.state().playing; }, 3s));
    EXPECT_EQ(ScreenKeepAwake::holders(), 0);
    // Showing the window again must not resume the video.
    host.show();
    test::pump(300ms);
    EXPECT_FALSE(player.state().playing);
}

} // namespace
} // namespace zorv
