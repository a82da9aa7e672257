// The chat's audio and video cards on the real libmpv player (audio output "null") over clips
// the test makes with ffmpeg, and on a scripted host where events must come in a given order.
#include "../../desktop_kit/kit_test_window.h"

#include "features/ai/ui/chat_message_bubble/audio_message_card.h"
#include "features/ai/ui/chat_message_bubble/file_card_desktop.h"
#include "features/ai/ui/chat_message_bubble/video_message_card.h"
#include "kit/desktop/desktop_button.h"
#include "parts/video/video_player.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Clips made once per run.
struct MediaClips {
    QTemporaryDir dir;
    QString tone, hourAndAQuarter, portrait;
    bool made = false;

    static MediaClips &get() {
        static MediaClips clips;
        // The flag is set before the clips are made, so ffmpeg runs for them once per process even
        // if it fails. A clip that failed keeps an empty path for the rest of the run, which
        // callers can test with isEmpty().
        if (!clips.made) {
            clips.made = true;
            clips.tone = clips.make(QStringLiteral("提示音.wav"), {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ar", "8000", "-ac", "1"});
            // 4500 s is 1 h 15 min, long enough for the card's label to need an hour field.
            // Silence keeps both the encoding time and the FLAC file small.
            clips.hourAndAQuarter =
                clips.make(QStringLiteral("long.flac"), {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "4500", "-c:a", "flac"});
            // 1080x1920 is taller than wide, so the 300 px height cap sets the cover's size: 300 *
            // 1080 / 1920 = 168.75 px wide, the number the cover test expects.
            clips.portrait = clips.make(QStringLiteral("竖屏.mp4"), {"-f", "lavfi", "-i", "testsrc=size=1080x1920:rate=10", "-t", "2",
                                                                     "-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-q:v", "10"});
        }
        return clips;
    }
    QString make(const QString &name, const QStringList &arguments) {
        const QString path = dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments + QStringList{path});
        // waitForFinished() gives false both when ffmpeg cannot be started and when it runs past
        // 60 s; in the second case the QProcess destructor kills it on return. These cases and a
        // non-zero exit code all come back as an empty path.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return {};
        return path;
    }
};

// A host whose events the test sends.
class ScriptedVideoHost : public VideoMessagePlayerHost {
public:
    // The path and the play flag go into one string, so a test compares both at once: "/v.mp4
    // play" for a page that starts by itself, "/b.mp4" for a cover. No signal is sent from here or
    // from the other overrides, so a card on this host learns of positions and play state when the
    // test emits them, and of the duration then or when it asks stateDuration().
    QCoro::Task<> open(QString path, bool play) override {
        opened << path + (play ? QStringLiteral(" play") : QString());
        co_return;
    }
    QCoro::Task<> play() override {
        ++plays;
        co_return;
    }
    QCoro::Task<> pause() override {
        ++pauses;
        co_return;
    }
    QCoro::Task<> seek(std::chrono::milliseconds position) override {
        seeks << position;
        co_return;
    }
    QCoro::Task<> dispose() override {
        disposed = true;
        co_return;
    }
    QWidget *buildVideo(QWidget *parent) override { return new QWidget(parent); }
    std::optional<QSize> videoRect() override { return picture; }
    std::chrono::milliseconds stateDuration() const override { return known; }

    QStringList opened;
    int plays = 0, pauses = 0;
    QList<std::chrono::milliseconds> seeks;
    bool disposed = false;
    std::optional<QSize> picture;
    // Zero stands for a duration the player does not know yet. The check of a late duration sets
    // 61 min through the factory's setup function and emits nothing.
    std::chrono::milliseconds known{0};
};

// Swaps the static hooks for the save dialog and the toast for recorders and puts the earlier ones
// back in TearDown, because the recorders capture this fixture and must not be called once it is
// gone. Cards are made with plain new as children of the window from host() and are destroyed with
// it.
class MediaCardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VideoPlayer::setAudioOutput(QStringLiteral("null")); }
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is missing (zorvline/deps/apt.txt)";
        savedDialog = FileCardDesktop::saveFileDialog;
        savedToast = FileCardDesktop::toast;
        // dialogAnswer is a null string until a test fills it, which the card takes as a cancelled
        // dialog. Title and suggested name are joined with '|' so that one comparison checks both.
        FileCardDesktop::saveFileDialog = [this](QWidget *, const QString &title, const QString &name) {
            dialogs << title + u'|' + name;
            return dialogAnswer;
        };
        FileCardDesktop::toast = [this](QWidget *, const QString &text) { toasts << text; };
        savedOpen = VideoMessageCard::openFullscreen;
    }
    void TearDown() override {
        // The order matters. Destroying the window destroys the cards; deletions queued with
        // deleteLater() are then delivered by hand; after that come the waits for the players and
        // the metadata reads to end. The hooks go back last, so work that is still finishing meets
        // this test's recorders and not a real dialog.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::waitUntil([] { return VideoPlayer::liveCount() == 0; }, 10s);
        // A cover's metadata read ends with its settling pause, after its card has gone.
        EXPECT_TRUE(test::waitUntil([] { return VideoMessageCard::metadataReadsRunning() == 0; }, 10s));
        FileCardDesktop::saveFileDialog = savedDialog;
        FileCardDesktop::toast = savedToast;
        VideoMessageCard::openFullscreen = savedOpen;
    }
    QWidget *host() {
        if (!window)
            window = std::make_unique<kit_test::KitWindow>(QSize(600, 800));
        return &window->window;
    }
    // A factory over scripted hosts, kept for the test to drive.
    VideoMessagePlayerHostFactory scripted(std::vector<ScriptedVideoHost *> &made, std::function<void(ScriptedVideoHost &)> setup = {}) {
        // made is captured by reference and must live as long as the factory may be called. Its
        // raw pointers own nothing: the card gets the unique_ptr, and a pointer dangles once the
        // card drops its host, which is why tests that replace or delete one watch it through a
        // QPointer.
        return [&made, setup](VideoMessagePlayerRole) -> std::unique_ptr<VideoMessagePlayerHost> {
            auto host = std::make_unique<ScriptedVideoHost>();
            if (setup)
                setup(*host);
            made.push_back(host.get());
            return host;
        };
    }

    std::unique_ptr<kit_test::KitWindow> window;
    QStringList dialogs, toasts;
    QString dialogAnswer;
    decltype(FileCardDesktop::saveFileDialog) savedDialog;
    decltype(FileCardDesktop::toast) savedToast;
    decltype(VideoMessageCard::openFullscreen) savedOpen;
};

} // namespace

TEST_F(MediaCardTest, TheAudioCardPlaysToTheEndAndStartsOverAtZero) {
    const QString tone = MediaClips::get().tone;
    ASSERT_FALSE(tone.isEmpty());
    auto *card = new AudioMessageCard(tone, QStringLiteral("提示音.wav"), QFileInfo(tone).size(), host());
    card->setFixedWidth(360);
    card->show();
    // Before the player knows the length.
    EXPECT_EQ(card->positionText(), QStringLiteral("00:00"));
    EXPECT_EQ(card->durationText(), QStringLiteral("00:00"));
    EXPECT_EQ(card->sliderValue(), 0.0);
    EXPECT_FALSE(card->stopButton()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return card->duration() > 1900ms; }, 20s));
    EXPECT_EQ(card->durationText(), QStringLiteral("00:02"));

    QTest::mouseClick(card->playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return card->playerState() == AudioPlayerState::playing; }, 10s));
    EXPECT_EQ(card->playButton()->settings().icon, QStringLiteral("pause"));
    EXPECT_TRUE(card->stopButton()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return card->playerState() == AudioPlayerState::completed; }, 20s));
    EXPECT_EQ(card->position(), 0ms);
    EXPECT_EQ(card->positionText(), QStringLiteral("00:00"));
    EXPECT_EQ(card->playButton()->settings().icon, QStringLiteral("play"));
    EXPECT_FALSE(card->stopButton()->isVisible());

    // Played again and stopped: back at the start, the stop button gone.
    QTest::mouseClick(card->playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return card->playerState() == AudioPlayerState::playing; }, 10s));
    QTest::mouseClick(card->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return card->playerState() == AudioPlayerState::stopped; }, 10s));
    EXPECT_EQ(card->position(), 0ms);
    EXPECT_FALSE(card->stopButton()->isVisible());
}

TEST_F(MediaCardTest, ADraggedSliderDoesNotJumpBackAndSeeksOnRelease) {
    const QString tone = MediaClips::get().tone;
    auto *card = new AudioMessageCard(tone, QStringLiteral("提示音.wav"), QFileInfo(tone).size(), host());
    card->show();
    ASSERT_TRUE(test::waitUntil([&] { return card->duration() > 1900ms; }, 20s));
    QTest::mouseClick(card->playButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return card->playerState() == AudioPlayerState::playing; }, 10s));
    QSlider *slider = card->slider();
    // setSliderDown() and setSliderPosition() make QSlider emit its pressed and moved signals as a
    // mouse drag would, with no need for pixel positions. 250 on the slider's scale is a quarter:
    // for a clip of 2000 ms the held point is 2000 * 0.25 = 500 ms.
    slider->setSliderDown(true);
    slider->setSliderPosition(250); // a quarter of the way
    const auto held = std::chrono::milliseconds(std::llround(card->duration().count() * 0.25));
    EXPECT_TRUE(card->isDragging());
    EXPECT_EQ(card->position(), held);
    // The player keeps reporting while the thumb is held: the shown point stays.
    const auto reported = card->player()->position();
    // Proves that playback moved on by more than 200 ms during the hold. Without this wait the
    // next check could pass simply because no report had come in.
    ASSERT_TRUE(test::waitUntil([&] { return card->player()->position() > reported + 200ms; }, 10s));
    EXPECT_EQ(card->position(), held);
    slider->setSliderDown(false);
    EXPECT_FALSE(card->isDragging()) << "off at once, before the seek ends";
    ASSERT_TRUE(test::waitUntil([&] { return card->player()->position() < held + 300ms; }, 10s));
}

TEST_F(MediaCardTest, AnAudioFileOfAnHourAndAQuarterShowsItsHours) {
    const QString path = MediaClips::get().hourAndAQuarter;
    ASSERT_FALSE(path.isEmpty());
    auto *card = new AudioMessageCard(path, QStringLiteral("会议录音.flac"), QFileInfo(path).size(), host());
    card->show();
    ASSERT_TRUE(test::waitUntil([&] { return card->duration() > 0ms; }, 20s));
    EXPECT_EQ(card->durationText(), QStringLiteral("01:15:00"));
}

TEST_F(MediaCardTest, APortraitClipsCoverIsCappedAtThreeHundredHigh) {
    const QString clip = MediaClips::get().portrait;
    ASSERT_FALSE(clip.isEmpty());
    // Before the picture's size is known the cover is 16:9 of the width, capped at 300.
    EXPECT_EQ(VideoMessageCard::coverRect(400, std::nullopt), QRectF(0, 0, 400, 225));
    // At 800 px wide, 16:9 would be 450 px high, so the cap applies: the height is 300, the width
    // 300 * 16 / 9 = 533.33 and the left margin (800 - 533.33) / 2 = 133.33. At 400 px the height
    // of 225 is below the cap and the cover fills the width.
    EXPECT_EQ(VideoMessageCard::coverRect(800, std::nullopt), QRectF((800 - 300 * 16.0 / 9) / 2, 0, 300 * 16.0 / 9, 300));
    auto *card = new VideoMessageCard(clip, QStringLiteral("竖屏.mp4"), QFileInfo(clip).size(), defaultVideoMessagePlayerHostFactory(), host());
    card->setFixedWidth(400);
    card->show();
    ASSERT_TRUE(test::waitUntil([&] { return card->isDurationKnown(); }, 20s));
    // The picture's size can come later than the duration. Until it does the cover is 16:9, at
    // most 225 px high in a card 400 px wide, so a height of 300 shows that the portrait size has
    // arrived.
    ASSERT_TRUE(test::waitUntil([&] { return card->coverRect().height() == 300; }, 10s));
    const QRectF cover = card->coverRect();
    // The picture's shape as the player reports it, in a list 400 wide: 300 high, about 169 wide.
    const QRectF inFourHundred = VideoMessageCard::coverRect(400, card->previewHost()->videoRect());
    EXPECT_EQ(inFourHundred.height(), 300);
    EXPECT_NEAR(inFourHundred.width(), 168.75, 0.01);
    EXPECT_NEAR(inFourHundred.left(), (400 - 168.75) / 2, 0.01);
    QWidget *area = card->findChild<QWidget *>(QStringLiteral("videoCover"));
    EXPECT_NEAR(cover.width(), 168.75, 0.01);
    EXPECT_NEAR(cover.left(), (area->width() - 168.75) / 2, 0.01);
    EXPECT_EQ(card->durationTagText(), QStringLiteral("00:02"));
    EXPECT_EQ(card->infoDurationText(), QStringLiteral("00:02"));

    // A click on the cover opens the page with the card's duration.
    QStringList asked;
    VideoMessageCard::openFullscreen = [&](QWidget *, QString path, VideoMessagePlayerHostFactory, std::chrono::milliseconds d) {
        asked << path + QStringLiteral(" %1").arg(d.count());
    };
    QWidget *coverArea = area;
    QTest::mouseClick(coverArea, Qt::LeftButton, {}, coverArea->rect().center());
    EXPECT_EQ(asked, QStringList{clip + QStringLiteral(" %1").arg(card->duration().count())});

    // Saving: the dialog's title and name; a cancelled one shows nothing.
    test::run(card->_saveToLocal());
    // dialogAnswer is still null here, so the first save is the cancelled one. The second gets a
    // path in a fresh directory, and equal file sizes stand for a complete copy.
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("保存视频|竖屏.mp4")});
    EXPECT_TRUE(toasts.isEmpty());
    QTemporaryDir out;
    dialogAnswer = out.filePath(QStringLiteral("副本.mp4"));
    test::run(card->_saveToLocal());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("视频已保存到: ") + dialogAnswer});
    EXPECT_EQ(QFileInfo(dialogAnswer).size(), QFileInfo(clip).size());
}

TEST_F(MediaCardTest, LateEventsOfAReplacedFileAreIgnored) {
    std::vector<ScriptedVideoHost *> made;
    auto *card = new VideoMessageCard(QStringLiteral("/a.mp4"), QStringLiteral("a.mp4"), 10, scripted(made), host());
    card->show();
    ASSERT_EQ(made.size(), 1u);
    // made[0] dangles as soon as the replaced host is deleted. The QPointer turns null instead, so
    // the wait below can ask for it.
    QPointer<ScriptedVideoHost> first = made[0];
    card->setLocalPath(QStringLiteral("/b.mp4"));
    ASSERT_EQ(made.size(), 2u);
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !first;
    })); // disposed, then gone
    EXPECT_EQ(made[1]->opened, QStringList{QStringLiteral("/b.mp4")});
    EXPECT_FALSE(card->isDurationKnown());
    Q_EMIT made[1]->durationChanged(3000);
    EXPECT_EQ(card->duration(), 3000ms);
    EXPECT_EQ(card->durationTagText(), QStringLiteral("00:03"));

    // A duration learnt only from the player's state after the wait.
    std::vector<ScriptedVideoHost *> quiet;
    auto *later = new VideoMessageCard(QStringLiteral("/c.mp4"), QStringLiteral("c.mp4"), 10,
                                       scripted(quiet, [](ScriptedVideoHost &h) { h.known = 61min; }), host());
    later->show();
    ASSERT_TRUE(test::waitUntil([&] { return later->isDurationKnown(); }, 5s));
    EXPECT_EQ(later->durationTagText(), QStringLiteral("01:01:00"));

    // No host at all: the cover waits, nothing else happens.
    auto *none = new VideoMessageCard(QStringLiteral("/d.mp4"), QStringLiteral("d.mp4"), 10,
                                      [](VideoMessagePlayerRole) { return std::unique_ptr<VideoMessagePlayerHost>(); }, host());
    none->show();
    EXPECT_FALSE(none->previewHost());
    EXPECT_TRUE(none->durationTagText().isEmpty());
    EXPECT_TRUE(none->infoDurationText().isEmpty());
}

TEST_F(MediaCardTest, TheFullscreenPageFollowsItsOwnPlayer) {
    std::vector<ScriptedVideoHost *> made;
    auto *page = new VideoFullscreenPage(QStringLiteral("/v.mp4"), scripted(made), 0ms, host());
    page->resize(600, 800);
    page->show();
    ASSERT_EQ(made.size(), 1u);
    ScriptedVideoHost *player = made[0];
    EXPECT_EQ(player->opened, QStringList{QStringLiteral("/v.mp4 play")});
    // Unknown duration: the slider stays at 0 until the page's player reports one.
    Q_EMIT player->positionChanged(5000);
    // Progress is position over duration, and 5000 / 0 has no value, so it stays at 0. The
    // position itself is kept: the label further down reads "00:05" once a duration is known.
    EXPECT_EQ(page->progress(), 0.0);
    EXPECT_EQ(page->durationText(), QStringLiteral("00:00"));
    // 59:59 is the longest length in whole seconds that is shown without hours. The order matters
    // too: the last entry leaves the page at 61 min = 3,660,000 ms, which the progress and seek
    // checks below build on.
    const std::pair<qint64, const char *> lengths[] = {{59 * 60000 + 59000, "59:59"}, {61 * 60000, "01:01:00"}};
    for (const auto &[ms, text] : lengths) {
        Q_EMIT player->durationChanged(ms);
        EXPECT_EQ(page->durationText(), QString::fromUtf8(text));
    }
    EXPECT_EQ(page->positionText(), QStringLiteral("00:05"));
    Q_EMIT player->positionChanged(61 * 30000);
    // 61 * 30000 = 1,830,000 ms is half of 3,660,000 ms, hence 0.5 and the slider's value of 500.
    EXPECT_DOUBLE_EQ(page->progress(), 0.5);
    EXPECT_EQ(page->slider()->value(), 500);
    // Moving the slider seeks at once.
    page->slider()->setSliderDown(true);
    page->slider()->setSliderPosition(250);
    page->slider()->setSliderDown(false);
    ASSERT_FALSE(player->seeks.isEmpty());
    // A slider position of 250 is a quarter: 3,660,000 / 4 = 915,000 ms. The last seek is
    // compared, as a drag may ask for more than one.
    EXPECT_EQ(player->seeks.last(), std::chrono::milliseconds(61 * 60000 / 4));
    // Play and pause follow the playing flag.
    auto *play = page->findChild<DesktopButton *>(QStringLiteral("videoPlay"));
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(player->plays, 1);
    // The click merely called play(). The scripted host reports nothing back, so the icon changes
    // when the test sends playingChanged, and the next click then has to pause.
    Q_EMIT player->playingChanged(true);
    EXPECT_EQ(play->settings().icon, QStringLiteral("pause"));
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(player->pauses, 1);
    // A click on the page hides and shows the controls.
    EXPECT_TRUE(page->controlsVisible());
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_FALSE(page->controlsVisible());
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("videoControls"))->isVisible());
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_TRUE(page->controlsVisible());
    // The page's player goes with the page.
    QPointer<ScriptedVideoHost> gone = player;
    delete page;
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !gone;
    }));

    // The real player plays the clip.
    const QString clip = MediaClips::get().portrait;
    auto *real = new VideoFullscreenPage(clip, defaultVideoMessagePlayerHostFactory(), 0ms, host());
    real->resize(600, 800);
    real->show();
    ASSERT_TRUE(test::waitUntil([&] { return real->knownDuration() > 1900ms && real->position() > 0ms; }, 20s));
    EXPECT_EQ(real->durationText(), QStringLiteral("00:02"));
}
