/*
 * Runs inline video previews and their fullscreen page with real players on a clip written into a
 * temporary directory. The fixture notes how many players are alive before the test body starts,
 * and the tests compare VideoPlayer::liveCount() with that baseline, so a player that lingers or
 * is made too early shows as a wrong number. Opening, seeking and disposal finish through the
 * event loop, so a test waits for a phase or a condition before it reads state. The fullscreen
 * tests reuse the same fixture and add a router and a shown window, since the fullscreen page is a
 * route on top of the editor's page.
 */
#include "video_fixtures.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_fullscreen.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zorv {
namespace {

using richtext::BlockPtr;
using richtext::VideoBlockFields;
using richtext::VideoBlockNode;

// Counts the players each block asked for.
struct VideoPreviewCountingFactory {
    // Shared with the lambda that factory() returns, so the counts live as long as either the test
    // or the renderer still holds them.
    std::shared_ptr<std::map<QString, int>> made = std::make_shared<std::map<QString, int>>();
    ZorvLineRichTextVideoPlaybackFactory factory() const {
        auto counts = made;
        return [counts](const ZorvLineRichTextVideoPlaybackIdentity &identity) {
            // Counted before the player is created, so an open that fails counts too. A block seen
            // for the first time starts at 0 and becomes 1.
            ++(*counts)[identity.blockId];
            return createZorvLineRichTextPlayerVideoPlayback(identity);
        };
    }
    // Looks before it reads, because at() throws for a block that never asked; such a block
    // reports 0.
    int count(const QString &block) const { return made->count(block) ? made->at(block) : 0; }
};

class VideoPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        VideoPlayer::setAudioOutput(QStringLiteral("null"));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its clip.
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(test::writeVideoTestClip(clip));
        // Tests expect basePlayers + n and not n, so players alive before this point do not
        // disturb the sums.
        basePlayers = VideoPlayer::liveCount();
    }
    // Returns false when the phase is not reached in time. Wrap it in ASSERT_TRUE, since the lines
    // after it usually dereference the state.
    bool waitPhase(test::VideoTestEditor &editor, const QString &block, ZorvLineVideoPreviewPhase phase,
                   std::chrono::milliseconds timeout = 8s) {
        return test::waitUntil(
            [&] {
                // Looked up again on each poll: a block may have no state at the moment, and its
                // state may be replaced while the wait runs.
                ZorvLineRichTextVideoPreviewState *s = editor.state(block);
                return s && s->phase() == phase;
            },
            timeout);
    }
    QTemporaryDir dir;
    QString clip;
    int basePlayers = 0;
};

// v0 starts in view and v1 below it. At each settled point a single player is alive above the
// baseline, while the requests add up per block: v1 goes from 0 to 1, and v0 ends at 2.
TEST_F(VideoPreviewTest, APreviewBelowTheViewportHasNoPlayerUntilScrolledInAndLosesItWhenScrolledOut) {
    test::VideoTestEditor editor;
    VideoPreviewCountingFactory counting;
    editor.renderer->factory = counting.factory();
    editor.build({clip, clip}, 8);
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v1"), ZorvLineVideoPreviewPhase::released));
    EXPECT_EQ(editor.state(QStringLiteral("v1"))->message(), QStringLiteral("视频预览已暂停"));
    // Requests are checked as well as live players: a player made for v1 and disposed at once
    // would leave the live count right but this one at 1.
    EXPECT_EQ(counting.count(QStringLiteral("v1")), 0);
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers + 1);

    // Scrolled in: loading first, then the clip's first frame; the top one is released.
    std::vector<QString> seen;
    ZorvLineRichTextVideoPreviewState *second = editor.state(QStringLiteral("v1"));
    // Connected before the scroll, so the first recorded message is the one the scroll causes. The
    // state is sender and context at once, which ends the connection with it.
    QObject::connect(second, &ZorvLineRichTextVideoPreviewState::changed, second,
                     [&seen, second] { seen.push_back(second->message()); });
    editor.view->jumpToScrollOffset(editor.view->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v1"), ZorvLineVideoPreviewPhase::ready));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), QStringLiteral("视频加载中"));
    EXPECT_EQ(counting.count(QStringLiteral("v1")), 1);
    // Both outcomes are fine here: the block's state may be gone altogether, or still be there in
    // the released phase.
    ASSERT_TRUE(test::waitUntil([&] { return editor.state(QStringLiteral("v0")) == nullptr ||
                                             editor.state(QStringLiteral("v0"))->phase() == ZorvLineVideoPreviewPhase::released; }));
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers + 1; }));
    VideoView *view = editor.state(QStringLiteral("v1"))->videoView();
    ASSERT_NE(view, nullptr);
    // Brightness tells the place in the clip: it is bright at the start, and the paused fullscreen
    // test reads less than 60 at 2000 ms. Over 200 therefore means the first frame.
    EXPECT_GT(test::videoTestBrightness(view->player()->currentFrame()), 200);
    EXPECT_FALSE(view->player()->state().playing);
    // What the editor paints there is that frame.
    const QImage shot = editor.view->viewport()->grab().toImage();
    const auto box = editor.preview(QStringLiteral("v1"))->box()->renderBox();
    ASSERT_TRUE(box.has_value());
    const QPointF centre = editor.view->viewport()->mapFromGlobal(box->globalRect().center());
    // The grabbed image is in device pixels and the centre in logical ones: at a ratio of 2 the
    // point (100, 50) is pixel (200, 100).
    EXPECT_GT(qGray(shot.pixel(centre.toPoint() * shot.devicePixelRatio())), 200);

    // Back up: the top preview opens a new player at the start.
    editor.view->jumpToScrollOffset(0);
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    // The released player is not taken up again; coming back into view costs a second request.
    EXPECT_EQ(counting.count(QStringLiteral("v0")), 2);
    EXPECT_EQ(editor.state(QStringLiteral("v0"))->videoView()->player()->state().position, 0ms);
}

TEST_F(VideoPreviewTest, AFailedPreviewStaysFailedAcrossScrollsUntilItsSourceChanges) {
    test::VideoTestEditor editor;
    VideoPreviewCountingFactory counting;
    editor.renderer->factory = counting.factory();
    // Nothing writes this file, so opening it has to fail.
    const QString missing = dir.filePath(QStringLiteral("removed.mp4"));
    editor.build({missing, clip}, 8);
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::failed));
    EXPECT_EQ(editor.state(QStringLiteral("v0"))->message(), QStringLiteral("视频预览失败"));
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
    editor.view->jumpToScrollOffset(editor.view->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v1"), ZorvLineVideoPreviewPhase::ready));
    editor.view->jumpToScrollOffset(0);
    // v0 is in the failed phase from before, so the wait below could pass at once. The pause gives
    // a retry time to start and show up in the count.
    test::pump(300ms);
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::failed));
    EXPECT_EQ(counting.count(QStringLiteral("v0")), 1);

    // A new source is a new identity: the preview opens it.
    editor.bootstrap->controller().replaceDocument(test::VideoTestEditor::document({clip, clip}, 8));
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    // The counts are kept per block id and not per source: one request for the missing file plus
    // one for the clip makes 2.
    EXPECT_EQ(counting.count(QStringLiteral("v0")), 2);
}

TEST_F(VideoPreviewTest, DisposingTheOwnerFailsEveryPreviewAndReleasesItsPlayers) {
    test::VideoTestEditor editor;
    // At this size both previews are in view together, so both hold a player.
    editor.build({clip, clip}, 0, QSize(480, 700));
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v1"), ZorvLineVideoPreviewPhase::ready));
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers + 2);
    editor.owner->dispose();
    for (const QString &block : {QStringLiteral("v0"), QStringLiteral("v1")}) {
        // Read without waiting: the phase and message have changed by the time dispose() returns.
        // The players may take longer, so their count is polled below.
        EXPECT_EQ(editor.state(block)->phase(), ZorvLineVideoPreviewPhase::failed);
        EXPECT_EQ(editor.state(block)->message(), QStringLiteral("视频预览失败"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
}

TEST_F(VideoPreviewTest, AnOpenThatEndsAfterTheBlockWasRemovedDisposesItsPlayer) {
    test::VideoTestEditor editor;
    editor.build({clip});
    // The removal has to meet an open still under way, so the test waits for the opening phase and
    // not for ready.
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::opening));
    editor.bootstrap->controller().replaceDocument(richtext::RichTextDocument::create(
        1, richtext::BlockVector({richtext::TextBlockNode::paragraph(QStringLiteral("p"))})));
    // The new document has to be built into the view before the lookup, or the old v0 might still
    // be found.
    editor.view->flushFrames();
    EXPECT_EQ(editor.preview(QStringLiteral("v0")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
    // The count can reach the baseline before the open has ended. Looking again after 300 ms
    // catches a player that arrives late and stays.
    test::pump(300ms);
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers);
}

TEST_F(VideoPreviewTest, TheSameBlockInlineAndInThePreviewDialogHasTwoPlayers) {
    test::VideoTestEditor inlineEditor;
    inlineEditor.build({clip});
    test::VideoTestEditor dialogEditor;
    // Editor and renderer both take the inline editor's token, and they take it before build()
    // creates the preview. Block and clip match too, so the entry is what this test sets apart.
    dialogEditor.token = inlineEditor.token;
    dialogEditor.renderer->token = inlineEditor.token;
    dialogEditor.renderer->entry = ZorvLineRichTextVideoEntry::previewDialog;
    dialogEditor.build({clip});
    ASSERT_TRUE(waitPhase(inlineEditor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    ASSERT_TRUE(waitPhase(dialogEditor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    const auto a = inlineEditor.state(QStringLiteral("v0"))->session();
    const auto b = dialogEditor.state(QStringLiteral("v0"))->session();
    EXPECT_FALSE(a->identity == b->identity);
    EXPECT_NE(a->playback, b->playback);
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers + 2);
}

// ---- fullscreen ----

// An editor inside the root page of a router of its own, in a window.
struct VideoFullscreenHarness {
    static inline const QString hostRoute = QStringLiteral("/test/video-host");
    // Members are destroyed in reverse order: the editor first, then the window with the router's
    // view inside it, the router last.
    Router router{hostRoute};
    QWidget window;
    test::VideoTestEditor editor;

    explicit VideoFullscreenHarness(const QString &clip) {
        RouteTable::addExtraRoute(hostRoute);
        // The route and its builder have to be registered before go() below, which makes the page
        // that the editor is then put into.
        Routes::setBuilder(hostRoute, [](QWidget *, const RouteState &) -> QWidget * { return new QWidget; });
        router.setCurrentSpaceIdProvider([] { return QStringLiteral("space"); });
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router.view(&window));
        router.go(hostRoute);
        window.resize(640, 480);
        window.show();
        editor.build({clip});
        auto *pageLayout = new QVBoxLayout(router.view()->currentPage());
        // build() shows the view in the editor's own window first. It then moves into the route's
        // page, and the window it left is hidden.
        editor.view->setParent(router.view()->currentPage());
        pageLayout->addWidget(editor.view);
        editor.window->hide();
    }
    // Null whenever the page on top is not the fullscreen one, so tests also use it to ask whether
    // fullscreen has opened.
    ZorvLineRichTextVideoFullscreenPage *page() {
        return qobject_cast<ZorvLineRichTextVideoFullscreenPage *>(router.view()->currentPage());
    }
};

class VideoFullscreenTest : public VideoPreviewTest {};

TEST_F(VideoFullscreenTest, APlayingHandOffSeeksAndPlaysThenTheInlineVideoPlaysOnFromWhereItPaused) {
    VideoFullscreenHarness h(clip);
    ASSERT_TRUE(waitPhase(h.editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    ZorvLineRichTextVideoPreviewState *inlineState = h.editor.state(QStringLiteral("v0"));
    ASSERT_NE(inlineState, nullptr);
    ASSERT_NE(inlineState->videoView(), nullptr);
    VideoPlayer *inlinePlayer = inlineState->videoView()->player();
    test::run(inlinePlayer->play());
    // Playing on to 500 ms makes the hand-off position differ clearly from 0, so a fullscreen
    // player that skipped the seek would fail below.
    ASSERT_TRUE(test::waitUntil([&] { return inlinePlayer->state().position >= 500ms; }));
    fireAndForget(inlineState->enterFullscreen());
    ASSERT_TRUE(test::waitUntil([&] { return h.page() && h.page()->videoView(); }));
    EXPECT_FALSE(inlinePlayer->state().playing);
    // Read once the inline player is known to be paused, so the value no longer moves and can
    // serve as the reference for both directions.
    const auto pausedAt = inlinePlayer->state().position;
    VideoPlayer *fullPlayer = h.page()->videoView()->player();
    EXPECT_NE(fullPlayer, inlinePlayer);
    EXPECT_TRUE(fullPlayer->state().playing);
    // Only a lower bound is possible, as this player is already running. The 100 ms allow for a
    // seek that lands slightly early.
    EXPECT_GE(fullPlayer->state().position, pausedAt - 100ms);
    EXPECT_TRUE(h.window.isFullScreen());
    EXPECT_EQ(h.page()->playbackSession()->identity.entry, ZorvLineRichTextVideoEntry::fullscreen);
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers + 2);

    h.page()->exitButton()->click();
    // Waits for both: the page has left the router, and the inline state has dropped its own
    // fullscreen flag.
    ASSERT_TRUE(test::waitUntil([&] { return h.router.view()->depth() == 1 && !inlineState->isFullscreenActive(); }));
    EXPECT_FALSE(h.window.isFullScreen());
    ASSERT_TRUE(test::waitUntil([&] { return inlinePlayer->state().playing; }));
    // Measured from the inline pause: if it paused at 520 ms, it may stand at 1120 ms at most
    // here.
    EXPECT_LE(inlinePlayer->state().position - pausedAt, 600ms);
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers + 1; }));
}

TEST_F(VideoFullscreenTest, APausedHandOffStaysPausedAndTwoQuickPressesOpenOnePage) {
    VideoFullscreenHarness h(clip);
    ASSERT_TRUE(waitPhase(h.editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    ZorvLineRichTextVideoPreviewState *inlineState = h.editor.state(QStringLiteral("v0"));
    ASSERT_NE(inlineState, nullptr);
    ASSERT_NE(inlineState->videoView(), nullptr);
    VideoPlayer *inlinePlayer = inlineState->videoView()->player();
    test::run(inlinePlayer->seek(2000ms));
    fireAndForget(inlineState->enterFullscreen());
    // No event loop turn lies between the two calls, so the second comes before the first can have
    // shown a page.
    fireAndForget(inlineState->enterFullscreen());
    ASSERT_TRUE(test::waitUntil([&] { return h.page() && h.page()->videoView(); }));
    // Gives a second page time to appear. Depth 2 is the host page plus one fullscreen page.
    test::pump(200ms);
    EXPECT_EQ(h.router.view()->depth(), 2);
    VideoPlayer *fullPlayer = h.page()->videoView()->player();
    EXPECT_FALSE(fullPlayer->state().playing);
    EXPECT_EQ(fullPlayer->state().position, 2000ms);
    EXPECT_LT(test::videoTestBrightness(fullPlayer->currentFrame()), 60);

    // Keys: right arrow 2 s on, up arrow at 98 gives 100; Escape closes.
    h.page()->setFocus();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(h.page(), &right);
    // Starting from 2000 ms, 2900 ms or more is accepted, so this checks that the key moves ahead
    // and not the exact landing point.
    ASSERT_TRUE(test::waitUntil([&] { return fullPlayer->state().position >= 2900ms; }));
    test::run(fullPlayer->setVolume(98));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(h.page(), &up);
    ASSERT_TRUE(test::waitUntil([&] { return fullPlayer->state().volume == 100; }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(h.page(), &escape);
    ASSERT_TRUE(test::waitUntil([&] { return h.router.view()->depth() == 1 && !inlineState->isFullscreenActive(); }));
    test::pump(200ms);
    EXPECT_FALSE(inlinePlayer->state().playing);
    // The fullscreen player moved on with the arrow key, yet the inline one stays where it was
    // paused: the position is not carried back.
    EXPECT_EQ(inlinePlayer->state().position, 2000ms);
    // Inline, Escape is bound to nothing.
    EXPECT_FALSE(inlineState->videoView()->key(Qt::Key_Escape, Qt::NoModifier));
    // The control for the line above: key() does report handled keys here, so false for Escape
    // means unbound and not that keys are ignored.
    EXPECT_TRUE(inlineState->videoView()->key(Qt::Key_Right, Qt::NoModifier));
}

TEST_F(VideoFullscreenTest, BackLeavesTheFullScreenStateOnceAndTheOwnersEndClosesThePage) {
    VideoFullscreenHarness h(clip);
    ASSERT_TRUE(waitPhase(h.editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    ZorvLineRichTextVideoPreviewState *inlineState = h.editor.state(QStringLiteral("v0"));
    {
        fireAndForget(inlineState->enterFullscreen());
        ASSERT_TRUE(test::waitUntil([&] { return h.page() && h.page()->videoView(); }));
        // The counter is static and keeps its value between tests, so only the difference from
        // here on says anything.
        const int exits = NativeWindowFullscreen::exitCount();
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        QCoreApplication::sendEvent(h.page(), &back);
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        // The first Back may already have taken the page off the router. If it is still on top,
        // the second press must not leave full screen again.
        if (h.page())
            QCoreApplication::sendEvent(h.page(), &again);
        ASSERT_TRUE(test::waitUntil([&] { return h.router.view()->depth() == 1; }));
        test::pump(200ms);
        EXPECT_EQ(NativeWindowFullscreen::exitCount(), exits + 1);
        EXPECT_FALSE(h.window.isFullScreen());
    }
    {
        // A call made while fullscreen is still active opens no further page, so the first round
        // has to be over completely.
        ASSERT_TRUE(test::waitUntil([&] { return !inlineState->isFullscreenActive(); }));
        fireAndForget(inlineState->enterFullscreen());
        ASSERT_TRUE(test::waitUntil([&] { return h.page() && h.page()->videoView(); }));
        ASSERT_NE(h.page()->exitButton(), nullptr);
        EXPECT_EQ(h.page()->exitButton()->accessibleName(), QStringLiteral("退出视频全屏"));
        EXPECT_EQ(h.page()->exitButton()->toolTip(), QStringLiteral("退出全屏"));
        EXPECT_EQ(h.page()->accessibleName(), QStringLiteral("全屏视频：片段 0，clip.mp4"));
        h.editor.owner->dispose();
        ASSERT_TRUE(test::waitUntil([&] { return h.router.view()->depth() == 1; }));
        EXPECT_FALSE(h.window.isFullScreen());
        EXPECT_EQ(inlineState->message(), QStringLiteral("视频预览失败"));
        // Back to the baseline itself and not one above it: the owner's end takes the inline
        // player along with the fullscreen one.
        ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
    }
}

} // namespace
} // namespace zorv
