/*
 * Runs the real player on a generated clip, from local files and from a loopback server, and
 * checks its state, its frames and its lifetime. The fixture writes the clip for each test; the
 * tests then await open, seek, play, pause and dispose through test::run. Effects that arrive
 * later, such as new frames or a moving position, are polled with waitUntil under a time limit.
 * Brightness tells where in the clip a frame comes from, because the first half is bright and the
 * second dark.
 */
#include "video_fixtures.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"

#include "testsupport/run_task.h"
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zorv {
namespace {

// The clip has 75 frames of 40 ms. Frames 0 to 36 are bright and frame 37, at 1480 ms, is the
// first dark one, so tests pick positions well to either side of that point.
class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a test makes its player, so playback needs no sound device.
        VideoPlayer::setAudioOutput(QStringLiteral("null"));
        // A failed ASSERT in SetUp keeps the test body from running, so no test starts without its
        // clip.
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("clip.y4m"));
        ASSERT_TRUE(test::writeVideoTestClip(clip));
        // The same bytes under a name that does not tell what they are.
        mp4 = dir.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(QFile::copy(clip, mp4));
    }
    QTemporaryDir dir;
    QString clip;
    QString mp4;
};

// Whether the process has libmpv mapped.
bool videoPlayerMpvMapped() {
    // Linux lists the files mapped into a process here. If the list cannot be opened the answer is
    // false, the same as not mapped, and the child process below would then end with 3.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// A process that made no player yet: 1 when libmpv is mapped already, 2 when the first player
// did not load its clip, 3 when libmpv is still not mapped after it, else 0.
const test::ChildMode videoPlayerFirstPlayer("video-player-first-player", [] {
    if (videoPlayerMpvMapped())
        return 1;
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.y4m"));
    // 4 means that the directory or the clip could not be made, so no player was tried.
    if (!dir.isValid() || !test::writeVideoTestClip(clip))
        return 4;
    VideoPlayer::setAudioOutput(QStringLiteral("null"));
    VideoPlayer player;
    test::run(player.open(clip));
    if (!player.state().loaded)
        return 2;
    return videoPlayerMpvMapped() ? 0 : 3;
});

// The program starts without libmpv and its dependencies; the first player loads it. Checked in
// a process of its own: in this one, an earlier test's player may have loaded it already.
TEST_F(VideoPlayerTest, MpvIsLoadedWithTheFirstPlayerNotWithTheProgram) {
    // The child is this same test program, started with the argument that selects the mode
    // registered above.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument("video-player-first-player")});
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60s));
    // Checked first because an exit code means something only when the process ended by itself and
    // did not crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "1: libmpv mapped before any player, 2: not loaded, 3: not mapped after";
}

TEST_F(VideoPlayerTest, OpensPausedAtTheStartWithTheFirstFrameDrawnWhateverTheFileIsNamed) {
    for (const QString &source : {clip, mp4}) {
        SCOPED_TRACE(source.toStdString());
        VideoPlayer player;
        test::run(player.open(source));
        EXPECT_TRUE(player.state().loaded);
        EXPECT_FALSE(player.state().playing);
        // 75 frames at 25 a second make 3000 ms; the margin is a little over one frame.
        EXPECT_NEAR(double(player.state().duration.count()), 3000, 50);
        EXPECT_EQ(player.state().position, 0ms);
        EXPECT_EQ(player.videoSize(), QSize(160, 120));
        // videoTestBrightness gives -1 for a null image, so this also proves that a frame is
        // there.
        EXPECT_GT(test::videoTestBrightness(player.currentFrame()), 200);
        // Still paused a while later: sources never start by themselves.
        test::pump(300ms);
        EXPECT_FALSE(player.state().playing);
        EXPECT_EQ(player.state().position, 0ms);
    }
}

TEST_F(VideoPlayerTest, SourcesThatCannotBePlayedEndInAnErrorNeverInALoadedState) {
    QFile empty(dir.filePath(QStringLiteral("empty.mp4")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile text(dir.filePath(QStringLiteral("notes.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("this is not a video at all, only words\n").repeated(200));
    text.close();
    const QString unreadable = dir.filePath(QStringLiteral("locked.mp4"));
    ASSERT_TRUE(QFile::copy(clip, unreadable));
    // Taking away the read permission does not stop root, so the case is added further down only
    // when the file really cannot be read.
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool canReadLocked = QFileInfo(unreadable).isReadable(); // root reads everything

    struct Case {
        const char *name;
        QString source;
    };
    // The edit list and the file URL both lead to the playable clip, so they show that the form of
    // the source is refused and not its content.
    std::vector<Case> cases = {
        {"missing file", dir.filePath(QStringLiteral("gone.mp4"))},
        {"empty file", empty.fileName()},
        {"text named .mp4", text.fileName()},
        {"directory", dir.path()},
        {"blank", QStringLiteral("  ")},
        {"mpv's edit lists", QStringLiteral("edl://") + clip},
        {"a generated source", QStringLiteral("lavfi://testsrc")},
        {"a file URL", QUrl::fromLocalFile(clip).toString()},
    };
    if (!canReadLocked)
        cases.push_back({"unreadable file", unreadable});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so a frame or state left by an earlier source cannot hide a
        // wrong result.
        VideoPlayer player;
        EXPECT_THROW(test::run(player.open(c.source)), VideoPlayerError);
        EXPECT_FALSE(player.state().loaded);
        EXPECT_FALSE(player.state().playing);
        EXPECT_TRUE(player.currentFrame().isNull());
    }
}

TEST_F(VideoPlayerTest, APausedSeekShowsTheFrameAtThePositionAndSeeksClampToTheClip) {
    VideoPlayer player;
    test::run(player.open(clip));
    struct Case {
        std::chrono::milliseconds target;
        std::chrono::milliseconds expected;
        bool dark;
    };
    // Dark and bright alternate, and the frame shown after open is bright. The frame left from the
    // step before therefore never has the brightness that the next step waits for.
    const Case cases[] = {
        {2000ms, 2000ms, true},
        {500ms, 500ms, false},
        {10000ms, player.state().duration, true}, // past the end: the end
        {-4000ms, 0ms, false},                    // before the start: the start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.count());
        test::run(player.seek(c.target));
        // Positions fall on frames (40 ms apart); the end shows the last frame.
        EXPECT_LE(std::chrono::abs(player.state().position - c.expected), 40ms);
        // The 40 ms tolerance above would accept 3040 ms for the seek past the end; this line does
        // not.
        EXPECT_LE(player.state().position, player.state().duration);
        EXPECT_FALSE(player.state().playing);
        // The result of the wait is not used: the brightness is read again below, so a timeout
        // fails there with the actual number.
        test::waitUntil([&] { return (test::videoTestBrightness(player.currentFrame()) < 60) == c.dark; }, 3s);
        const int brightness = test::videoTestBrightness(player.currentFrame());
        if (c.dark)
            EXPECT_LT(brightness, 60);
        else
            EXPECT_GT(brightness, 200);
    }
}

TEST_F(VideoPlayerTest, PlayingMovesThePositionAndDrawsFramesUntilPaused) {
    VideoPlayer player;
    test::run(player.open(clip));
    // Attached after open, so the first still frame is not counted, only those drawn from here on.
    QSignalSpy frames(&player, &VideoPlayer::frameChanged);
    test::run(player.play());
    EXPECT_TRUE(player.state().playing);
    ASSERT_TRUE(test::waitUntil([&] { return player.state().position >= 400ms; }, 5s));
    // 400 ms hold ten frames; asking for more than three leaves room for dropped ones on a slow
    // machine.
    EXPECT_GT(frames.count(), 3);
    test::run(player.pause());
    EXPECT_FALSE(player.state().playing);
    const auto stopped = player.state().position;
    test::pump(300ms);
    // One frame may still land after the pause. It lasts 40 ms, so 50 ms allows that one and no
    // second.
    EXPECT_LE(player.state().position - stopped, 50ms);
    // Played to its end it stops; play then starts it again from the beginning.
    test::run(player.seek(2900ms));
    test::run(player.play());
    ASSERT_TRUE(test::waitUntil([&] { return player.state().completed; }, 5s));
    EXPECT_FALSE(player.state().playing);
    test::run(player.play());
    EXPECT_TRUE(player.state().playing);
    // Without the restart the position would still be near 3000 ms.
    EXPECT_LT(player.state().position, 1000ms);
}

TEST_F(VideoPlayerTest, VolumeStaysWithinZeroToHundredAndNextAndPreviousDoNothing) {
    VideoPlayer player;
    test::run(player.open(clip));
    // Each row expects another value than the row before it, so a setVolume that did nothing would
    // be noticed.
    const std::pair<double, double> cases[] = {{50, 50}, {150, 100}, {-5, 0}, {100, 100}};
    for (const auto &[asked, expected] : cases) {
        test::run(player.setVolume(asked));
        EXPECT_DOUBLE_EQ(player.state().volume, expected) << asked;
    }
    // 1000 ms is exactly frame 25, so the position can be compared without a tolerance.
    test::run(player.seek(1000ms));
    test::run(player.next());
    test::run(player.previous());
    EXPECT_EQ(player.state().position, 1000ms);
    EXPECT_TRUE(player.state().loaded);
}

TEST_F(VideoPlayerTest, ARemoteSourceOnTheLoopbackPlaysAndAMissingOneFails) {
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The server lives on this thread and answers from its event loop, so that loop has to keep
    // turning while open waits for the data.
    QHttpServer server;
    server.route(QStringLiteral("/clip.mp4"), [bytes] { return QHttpServerResponse("video/mp4", bytes); });
    // Port 0 lets the system choose a free port; a returned 0 means that listening failed.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    {
        VideoPlayer player;
        test::run(player.open(base + QStringLiteral("/clip.mp4")));
        EXPECT_TRUE(player.state().loaded);
        EXPECT_GT(test::videoTestBrightness(player.currentFrame()), 200);
    }
    {
        VideoPlayer player;
        QSignalSpy errors(&player, &VideoPlayer::errorOccurred);
        EXPECT_THROW(test::run(player.open(base + QStringLiteral("/nothing.mp4"))), VideoPlayerError);
        EXPECT_FALSE(player.state().loaded);
        // The failure is reported twice over: open throws to its caller, and the signal reaches
        // whoever is only listening.
        EXPECT_GE(errors.count(), 1);
    }
}

TEST_F(VideoPlayerTest, DisposeReleasesThePlayerOnceAndLaterCallsDoNothing) {
    // Compared with a starting count and not with zero, so players alive elsewhere in the process
    // do not matter.
    const int before = VideoPlayer::liveCount();
    VideoPlayer player;
    EXPECT_EQ(VideoPlayer::liveCount(), before + 1);
    test::run(player.open(clip));
    test::run(player.dispose());
    test::run(player.dispose());
    // The count drops at dispose although the object is still in scope, and the second dispose
    // must not lower it again.
    EXPECT_EQ(VideoPlayer::liveCount(), before);
    EXPECT_TRUE(player.isDisposed());
    test::run(player.play());
    test::run(player.seek(1000ms));
    EXPECT_FALSE(player.state().playing);
    // Unlike play and seek, which return quietly after disposal, open throws, since its caller
    // expects a loaded source.
    EXPECT_THROW(test::run(player.open(clip)), VideoPlayerError);
}

TEST_F(VideoPlayerTest, AnOpenOverTakenByDisposalThrowsAndLeavesNoPlayer) {
    const int before = VideoPlayer::liveCount();
    auto player = std::make_unique<VideoPlayer>();
    bool threw = false;
    // The captures belong to the lambda object and not to the coroutine frame, so opening must
    // stay a named local for as long as the task runs.
    auto opening = [&]() -> QCoro::Task<> {
        try {
            co_await player->open(clip);
        } catch (const VideoPlayerError &) {
            threw = true;
        }
    };
    // A QCoro task starts at once and runs to its first suspension, so the open is already under
    // way when dispose is called. The task is kept in order to hold the coroutine while it waits.
    auto task = opening();
    test::run(player->dispose());
    ASSERT_TRUE(test::waitUntil([&] { return threw; }, 5s));
    // Only after the exception has arrived may the player go; until then the coroutine is still
    // inside its open.
    player.reset();
    EXPECT_EQ(VideoPlayer::liveCount(), before);
}

TEST_F(VideoPlayerTest, TheViewDrawsTheFrameFittedOnBlackAndItsKeysActOnThePlayer) {
    VideoPlayer player;
    test::run(player.open(clip));
    VideoControlsBuilder controls = [](VideoView &view) {
        VideoControls c;
        c.kind = VideoControls::Kind::desktop;
        // The default theme is made for one view, which is why controls come from a builder that
        // the view calls with itself.
        c.normal = VideoControls::defaultDesktopTheme(view);
        c.fullscreen = c.normal;
        return c;
    };
    VideoView view(&player, controls);
    QImage canvas(400, 150, QImage::Format_RGB32);
    // Red has a gray value of 87, so the checks for less than 10 at the sides pass only if the
    // view paints the bars black itself.
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        view.paint(painter, QRectF(0, 0, 400, 150));
    }
    // 160 × 120 fitted into 400 × 150 is 200 × 150 in the middle; black on both sides.
    EXPECT_LT(qGray(canvas.pixel(20, 20)), 10);
    EXPECT_LT(qGray(canvas.pixel(380, 20)), 10);
    EXPECT_GT(qGray(canvas.pixel(200, 40)), 200);
    EXPECT_TRUE(view.key(Qt::Key_Right, Qt::NoModifier));
    // key returns before the seek has finished, so its effect is waited for. One press of Right
    // goes from 0 to 2000 ms.
    ASSERT_TRUE(test::waitUntil([&] { return player.state().position == 2000ms; }, 3s));
    // Starting at 98 puts the step of the Up key against the upper limit: the volume has to arrive
    // at exactly 100.
    test::run(player.setVolume(98));
    EXPECT_TRUE(view.key(Qt::Key_Up, Qt::NoModifier));
    ASSERT_TRUE(test::waitUntil([&] { return player.state().volume == 100; }, 3s));
    // A modifier makes it another shortcut, and an unbound key is not taken either; both return
    // false.
    EXPECT_FALSE(view.key(Qt::Key_Up, Qt::ControlModifier));
    EXPECT_FALSE(view.key(Qt::Key_Q, Qt::NoModifier));
}

} // namespace
} // namespace zorv
