#include "parts/editor/richtext/zorv_line_rich_text_video_controls.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_playback.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_preview.h"
#include "parts/video/video_view.h"

#include "testsupport/run_task.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zorv {
namespace {

// A playback that only counts what it is asked.
class CountingVideoPlayback : public ZorvLineRichTextVideoPlayback {
public:
    QCoro::Task<> open(QString) override { co_return; }
    QCoro::Task<> play() override {
        ++plays;
        playing = true;
        co_return;
    }
    // The count and the flag change before the throw, so a failing pause is still recorded as
    // asked for. The exception is stored in the task and reaches whoever awaits it.
    QCoro::Task<> pause() override {
        ++pauses;
        playing = false;
        if (failPause)
            throw std::runtime_error("pause failed");
        co_return;
    }
    // Besides logging the target, this moves the reported position, so position() answers with the
    // last seek.
    QCoro::Task<> seek(std::chrono::milliseconds to) override {
        seeks.push_back(to);
        at = to;
        co_return;
    }
    QCoro::Task<> dispose() override {
        ++disposals;
        co_return;
    }
    std::chrono::milliseconds position() const override { return at; }
    bool isPlaying() const override { return playing; }
    // The handler is ignored because no error is ever raised here; what matters is the end of the
    // subscription, which adds to cancelled. The callback holds a plain this, so the playback must
    // outlive each subscription it hands out.
    Subscription subscribeErrors(std::function<void(const QString &)>) override {
        return Subscription([this] { ++cancelled; });
    }
    std::unique_ptr<VideoView> buildVideoWithControls(VideoControlsBuilder, bool) override { return nullptr; }

    int plays = 0, pauses = 0, disposals = 0, cancelled = 0;
    bool playing = false, failPause = false;
    std::chrono::milliseconds at{0};
    // Kept as a list and not as a count, so a test can compare both how many seeks came and where
    // they went.
    std::vector<std::chrono::milliseconds> seeks;
};

TEST(VideoPlaybackIdentityTest, EqualOnlyForTheSameOwnerObjectAndEqualParts) {
    // Two tokens made by the same call with nothing to tell them apart: the owner part is compared
    // by object, so they must differ.
    const ZorvLineRichTextOwnerToken owner = makeZorvLineRichTextOwnerToken();
    const ZorvLineRichTextOwnerToken other = makeZorvLineRichTextOwnerToken();
    const ZorvLineRichTextVideoPlaybackIdentity base(owner, QStringLiteral("b1"), QStringLiteral("/v.mp4"),
                                                     ZorvLineRichTextVideoEntry::inlineVideo);
    struct Case {
        const char *name;
        ZorvLineRichTextVideoPlaybackIdentity identity;
        bool equal;
    };
    // Each unequal row changes just one part of base, so a failing row names the part that the
    // comparison leaves out.
    const Case cases[] = {
        {"same parts", {owner, QStringLiteral("b1"), QStringLiteral("/v.mp4"), ZorvLineRichTextVideoEntry::inlineVideo}, true},
        {"another owner", {other, QStringLiteral("b1"), QStringLiteral("/v.mp4"), ZorvLineRichTextVideoEntry::inlineVideo}, false},
        {"another block", {owner, QStringLiteral("b2"), QStringLiteral("/v.mp4"), ZorvLineRichTextVideoEntry::inlineVideo}, false},
        {"another source", {owner, QStringLiteral("b1"), QStringLiteral("/w.mp4"), ZorvLineRichTextVideoEntry::inlineVideo}, false},
        {"the preview dialog", {owner, QStringLiteral("b1"), QStringLiteral("/v.mp4"), ZorvLineRichTextVideoEntry::previewDialog}, false},
        {"fullscreen", base.withEntry(ZorvLineRichTextVideoEntry::fullscreen), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base == c.identity, c.equal);
        // Hashes are compared for equal identities only, since unequal ones may collide without
        // breaking a hash table.
        if (c.equal) {
            EXPECT_EQ(base.hash(), c.identity.hash());
        }
    }
    EXPECT_EQ(base.toString(), QStringLiteral("entry=inline-video; block=b1; source=/v.mp4"));
    // The fullscreen label is none of the inline ones.
    for (const QString &label : {ZorvLineRichTextVideoEntry::previewDialog, ZorvLineRichTextVideoEntry::inlineVideo,
                                 ZorvLineRichTextVideoEntry::inlineVirtualList, ZorvLineRichTextVideoEntry::hostVideoPreview,
                                 ZorvLineRichTextVideoEntry::cardVideo, ZorvLineRichTextVideoEntry::unknown})
        EXPECT_NE(label, ZorvLineRichTextVideoEntry::fullscreen);
}

TEST(VideoPlaybackOwnerTest, ListenersRunOnceInOrderAndLateOnesNever) {
    ZorvLineRichTextVideoPlaybackOwner owner;
    std::vector<int> calls;
    // Declared ahead of the first listener, which captures it by reference. It gets its real id
    // below, before dispose runs that listener, so the removal inside aims at the second one.
    ZorvLineRichTextVideoPlaybackOwner::ListenerId second = 0;
    owner.addListener([&] {
        calls.push_back(1);
        owner.removeListener(second); // removing another during disposal does not stop it
    });
    second = owner.addListener([&] { calls.push_back(2); });
    const auto removed = owner.addListener([&] { calls.push_back(3); });
    // Removal before disposal does take effect, unlike the one made from inside a running
    // listener, so 3 never shows up in calls.
    owner.removeListener(removed);
    owner.dispose();
    owner.dispose();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_FALSE(owner.isAlive());
    // An owner that is already disposed refuses the listener and answers 0 in place of an id. The
    // dispose after it shows that 4 was not stored for later either.
    EXPECT_EQ(owner.addListener([&] { calls.push_back(4); }), 0u);
    owner.dispose();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(VideoPreviewSessionTest, DisposingTwicePausesAndDisposesOnceAndLateSubscriptionsAreCancelled) {
    auto playback = std::make_shared<CountingVideoPlayback>();
    playback->failPause = true; // a failing step does not stop the next
    auto session = std::make_shared<ZorvLineRichTextVideoPreviewSession>(
        1, ZorvLineRichTextVideoPlaybackIdentity(makeZorvLineRichTextOwnerToken(), QStringLiteral("b"), QStringLiteral("s"),
                                                 ZorvLineRichTextVideoEntry::inlineVideo),
        playback);
    // This subscription is added while the session is alive, so it must stay open until the first
    // dispose cancels it.
    session->addSubscription(playback->subscribeErrors({}));
    test::run(session->dispose());
    // The second dispose must find nothing left to do: pauses, disposals and cancelled all stay at
    // 1.
    test::run(session->dispose());
    EXPECT_EQ(playback->pauses, 1);
    EXPECT_EQ(playback->disposals, 1);
    EXPECT_EQ(playback->cancelled, 1);
    // A disposed session will not run its cleanup again, so it has to cancel a late subscription
    // at once; otherwise the error callback would stay registered. The count goes from 1 to 2.
    session->addSubscription(playback->subscribeErrors({}));
    EXPECT_EQ(playback->cancelled, 2);
}

TEST(VideoFullscreenHandoffTest, RestoreSeeksThenPlaysOnlyWhatWasPlayingAndStopsWhenNoLongerCurrent) {
    struct Case {
        const char *name;
        ZorvLineRichTextVideoFullscreenHandoff handoff;
        // restore asks before the seek and again before the play. With 1 the first check passes
        // and the seek to 1500 ms happens, then the second fails and play is skipped; 99 is simply
        // more than it can use up.
        int currentChecks; // how many checks answer true
        std::vector<std::chrono::milliseconds> seeks;
        int plays;
    };
    const Case cases[] = {
        {"playing", {true, 1500ms}, 99, {1500ms}, 1},
        {"paused", {false, 1500ms}, 99, {1500ms}, 0},
        {"no position", {true, std::nullopt}, 99, {}, 1},
        {"gone before the seek", {true, 1500ms}, 0, {}, 0},
        {"gone after the seek", {true, 1500ms}, 1, {1500ms}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto playback = std::make_shared<CountingVideoPlayback>();
        int left = c.currentChecks;
        // Each call uses up one permitted answer, and once left reaches 0 the check keeps
        // answering false.
        test::run(c.handoff.restore(playback, [&left] { return left-- > 0; }));
        EXPECT_EQ(playback->seeks, c.seeks);
        EXPECT_EQ(playback->plays, c.plays);
    }
    // The other half of the handoff: capture reads the flag and the position from a playback,
    // giving the values that restore takes in the table above.
    CountingVideoPlayback inlinePlayback;
    inlinePlayback.playing = true;
    inlinePlayback.at = 2200ms;
    const auto captured = ZorvLineRichTextVideoFullscreenHandoff::capture(inlinePlayback);
    EXPECT_TRUE(captured.wasPlaying);
    EXPECT_EQ(captured.position, 2200ms);
}

TEST(VideoPreviewLabelTest, SemanticLabelsAndTheBlankPlaceholderMessage) {
    struct Case {
        QString title, sourceLabel, source, label;
    };
    // The title is trimmed and joined to the source label when there is one. With both empty, the
    // last part of the source path stands in, so /home/u/clips/beach.mp4 gives beach.mp4; with no
    // source either, only the bare word is left.
    const Case cases[] = {
        {QStringLiteral("旅行"), QStringLiteral("trip.mp4"), QStringLiteral("/a/trip.mp4"), QStringLiteral("视频：旅行，trip.mp4")},
        {QStringLiteral(" 旅行 "), QString(), QString(), QStringLiteral("视频：旅行")},
        {QString(), QString(), QStringLiteral("/home/u/clips/beach.mp4"), QStringLiteral("视频：beach.mp4")},
        {QString(), QString(), QString(), QStringLiteral("视频")},
    };
    for (const Case &c : cases) {
        ZorvLineRichTextVideoPreview preview;
        preview.title = c.title;
        preview.sourceLabel = c.sourceLabel;
        preview.identity.source = c.source;
        EXPECT_EQ(preview.semanticLabel(), c.label);
    }
    ZorvLineRichTextVideoPreview keyed;
    // The owner may be null here because the key is built from the entry, the block id and the
    // source alone.
    keyed.identity = {nullptr, QStringLiteral("b7"), QStringLiteral("/v.mp4"), ZorvLineRichTextVideoEntry::inlineVideo};
    keyed.resolveTrace = ZorvLineRichTextVideoResolveTrace::capture(ZorvLineRichTextVideoEntry::inlineVideo);
    EXPECT_EQ(keyed.viewKey(), QStringLiteral("zorvline-richtext-video-semantics-inline-video-b7-/v.mp4"));
    EXPECT_EQ(inlineVideoPlaceholderMessage(QStringLiteral("  ")), QStringLiteral("视频预览失败"));
    EXPECT_EQ(inlineVideoPlaceholderMessage(QStringLiteral(" 视频加载中 ")), QStringLiteral("视频加载中"));
    // The placeholder paints its tinted box with the icon and text inside it.
    QImage image(200, 120, QImage::Format_ARGB32);
    // White is the reference colour for the check below: a pixel that is no longer white was
    // painted by the placeholder.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        paintInlineVideoPlaceholder(painter, QRectF(0, 0, 200, 120), {QColor(0, 0, 200), QColor(20, 20, 20)},
                                    QString(), QStringLiteral("片段"));
    }
    EXPECT_NE(image.pixelColor(2, 2), QColor(Qt::white));
}

} // namespace
} // namespace zorv

namespace zorv {
namespace {

TEST(VideoControlsTest, EachPlatformGetsItsBarAndOnlyTheDesktopItsKeys) {
    struct Case {
        ZorvLineVideoTargetPlatform platform;
        VideoControls::Kind kind;
        size_t barItems;
        double fullscreenIconSize;
        // The count for the inline view. Fullscreen adds Escape, so 13 becomes 14, while a touch
        // bar has 0 in both modes.
        size_t keys; // inline
    };
    const Case cases[] = {
        {ZorvLineVideoTargetPlatform::linuxDesktop, VideoControls::Kind::desktop, 7, 28, 13},
        {ZorvLineVideoTargetPlatform::windows, VideoControls::Kind::desktop, 7, 28, 13},
        {ZorvLineVideoTargetPlatform::android, VideoControls::Kind::touch, 3, 24, 0},
        {ZorvLineVideoTargetPlatform::iOS, VideoControls::Kind::touch, 3, 24, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.platform));
        for (const bool fullscreen : {false, true}) {
            int pressed = 0;
            // The view gets no player, which is enough here: the button, F and Escape only call
            // the callback, and pressed counts those calls.
            VideoView view(nullptr, zorvLineRichTextVideoControls(fullscreen, [&pressed] { ++pressed; }, c.platform),
                           fullscreen);
            const VideoControls &controls = view.controls();
            EXPECT_EQ(controls.kind, c.kind);
            const VideoControlsTheme &theme = view.theme();
            // This has to be an ASSERT, since back() on an empty bar is undefined.
            ASSERT_EQ(theme.bottomButtonBar.size(), c.barItems);
            const auto *button = std::get_if<VideoBarButton>(&theme.bottomButtonBar.back());
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->iconSize, c.fullscreenIconSize);
            EXPECT_EQ(button->toolTip, fullscreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏"));
            button->onPressed();
            EXPECT_EQ(pressed, 1);
            // Fourteen keys on the desktop; Escape only in fullscreen.
            EXPECT_EQ(theme.keyboardShortcuts.size(), c.keys == 0 ? 0 : c.keys + (fullscreen ? 1 : 0));
            if (c.keys) {
                // F adds one to the single button press, making 2. Escape is handled, and adds the
                // third, only in fullscreen; inline it must return false so that the key stays
                // free for others.
                EXPECT_TRUE(view.key(Qt::Key_F, Qt::NoModifier));
                EXPECT_EQ(view.key(Qt::Key_Escape, Qt::NoModifier), fullscreen);
                EXPECT_EQ(pressed, fullscreen ? 3 : 2);
            }
        }
    }
}

} // namespace
} // namespace zorv
