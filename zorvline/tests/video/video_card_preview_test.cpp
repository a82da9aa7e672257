/*
 * Tests the video card of rich text: the id it derives, its playback while it scrolls through a
 * list, and the inputs for which it makes no player. The fixture gives each shown card resolver
 * options that admit one temporary folder and never download. Results are read from the card's
 * render node and from the number of live players, compared with the count taken before the case.
 */
#include "video_fixtures.h"
#include "parts/editor/richtext/zorv_line_media_render_nodes.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorv_line_rich_text_player_video_previews.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_card_preview.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"

#include "testsupport/test_support.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zorv {
namespace {

// Looks through a media slot, if the node is one, to the node inside. Any other kind of node, such
// as a placeholder, fails the second cast and gives null, which the cases read as "no preview".
ZorvLineRichTextVideoPreviewState *cardPreviewState(ZorvLineRichTextVideoCardPreview &card) {
    richtext::BlockRenderNode *node = card.node();
    if (auto *slot = dynamic_cast<ZorvLineMediaSlotNode *>(node))
        node = slot->child();
    auto *preview = dynamic_cast<ZorvLineRichTextVideoPreviewNode *>(node);
    return preview ? preview->state() : nullptr;
}

class VideoCardPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        VideoPlayer::setAudioOutput(QStringLiteral("null"));
        ASSERT_TRUE(space.isValid());
        clip = space.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(test::writeVideoTestClip(clip));
        // Players already alive in the process are counted here, so the cases check only the
        // difference their own cards make.
        basePlayers = VideoPlayer::liveCount();
    }
    // The folder is copied into the lambda, so the options don't refer back to the fixture. The
    // string argument is ignored: whatever is passed, the same folder is admitted.
    ZorvLineRichTextVideoCardPreview::ResolverOptions options() const {
        const QString folder = space.path();
        return [folder](const QString &) {
            ZorvLineRichTextMediaResolver::Options o;
            o.spaceFolders = ZorvLineMediaSpaceFolders::ofFolders({folder});
            o.videoPreviewFactory = [] { return std::make_unique<ZorvLineRichTextPlayerVideoPreviews>(); };
            // With every download yielding nothing, a video can come only from a local file.
            o.downloadFile = [](QString) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> { co_return std::nullopt; };
            return o;
        };
    }
    QTemporaryDir space;
    QString clip;
    int basePlayers = 0;
};

TEST_F(VideoCardPreviewTest, ACardWithoutABlockIdGetsAStableShortId) {
    const QRegularExpression form(QStringLiteral("^card-video-[0-9a-f]{1,5}$"));
    using Fields = ZorvLineRichTextVideoCardPreview::Fields;
    const Fields byAsset{{}, QStringLiteral(" asset-1 "), {}, {}, {}, {}, {}};
    // A block id of blanks counts as missing, so an id is still generated. With no asset id
    // either, the file path is the next field that can decide it.
    const Fields byFile{QStringLiteral("  "), {}, QStringLiteral("/a/b.mp4"), {}, QStringLiteral("标题"), {}, {}};
    const Fields blank{};
    for (const Fields &f : {byAsset, byFile, blank}) {
        const QString id = ZorvLineRichTextVideoCardPreview::effectiveBlockId(f);
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        // A second call must give the same id, so it can't come from a counter or a random value.
        EXPECT_EQ(id, ZorvLineRichTextVideoCardPreview::effectiveBlockId(f));
    }
    // The first non-blank field decides; the asset id is trimmed first.
    EXPECT_EQ(ZorvLineRichTextVideoCardPreview::effectiveBlockId(byAsset),
              ZorvLineRichTextVideoCardPreview::effectiveBlockId(Fields{{}, QStringLiteral("asset-1"), QStringLiteral("x"), {}, {}, {}, {}}));
    EXPECT_NE(ZorvLineRichTextVideoCardPreview::effectiveBlockId(byAsset), ZorvLineRichTextVideoCardPreview::effectiveBlockId(byFile));
    // A block id that is given is trimmed and used as it is, without the generated prefix: " b9 "
    // becomes "b9".
    EXPECT_EQ(ZorvLineRichTextVideoCardPreview::effectiveBlockId(Fields{QStringLiteral(" b9 "), {}, {}, {}, {}, {}, {}}),
              QStringLiteral("b9"));
}

TEST_F(VideoCardPreviewTest, ACardPlaysThroughItsOwnResolverOnlyWhileInItsListsView) {
    QScrollArea list;
    list.resize(400, 300);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *card = new ZorvLineRichTextVideoCardPreview({{}, {}, clip, {}, QStringLiteral("海边"), 4.0 / 3.0, QStringLiteral("s1")},
                                                      options());
    card->setFixedSize(320, 240);
    layout->addWidget(card);
    // The 900 pixels below the 240-pixel card exceed the 300-pixel list, so scrolling to the end
    // takes the card wholly out of view.
    layout->addSpacing(900);
    // The layout is filled before this call because the scroll area takes the content's size hint
    // here. It also takes ownership, so the content and card go with the list.
    list.setWidget(content);
    list.show();
    // The state is null until the node is a preview, so the wait checks the pointer before the
    // phase.
    ASSERT_TRUE(test::waitUntil([&] {
        auto *state = cardPreviewState(*card);
        return state && state->phase() == ZorvLineVideoPreviewPhase::ready;
    }));
    ZorvLineRichTextVideoPreviewState *state = cardPreviewState(*card);
    EXPECT_EQ(state->preview().identity.entry, QStringLiteral("card-video"));
    EXPECT_TRUE(state->preview().identity.blockId.startsWith(QStringLiteral("card-video-")));
    EXPECT_EQ(state->preview().semanticLabel(), QStringLiteral("视频：海边，clip.mp4"));
    // The ready phase alone wouldn't show that a picture was decoded; a bright frame does.
    EXPECT_GT(test::videoTestBrightness(state->videoView()->player()->currentFrame()), 200);
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers + 1);

    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return state->phase() == ZorvLineVideoPreviewPhase::released; }));
    EXPECT_EQ(state->message(), QStringLiteral("视频预览已暂停"));
    // The count is waited for separately, as the player may go later than the phase changes.
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
    list.verticalScrollBar()->setValue(0);
    // The same state object is read throughout: scrolling away frees the player but keeps the
    // state, which becomes ready again on return.
    ASSERT_TRUE(test::waitUntil([&] { return state->phase() == ZorvLineVideoPreviewPhase::ready; }));

    // Disposing the card's resolver ends its playback.
    card->resolver()->dispose();
    // Read without pumping events, so dispose() must set the message before it returns; only the
    // player's end is waited for.
    EXPECT_EQ(state->message(), QStringLiteral("视频预览失败"));
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
}

TEST_F(VideoCardPreviewTest, ACardOfAFileOutsideTheSpaceOrWithoutASourceMakesNoPlayer) {
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("other.mp4"));
    ASSERT_TRUE(test::writeVideoTestClip(outside));
    for (const QString &file : {outside, QString()}) {
        ZorvLineRichTextVideoCardPreview card({{}, {}, file, {}, {}, {}, QStringLiteral("s1")}, options());
        card.resize(320, 180);
        card.show();
        // Nothing signals that a player won't come, so the card gets a fixed time in which a wrong
        // one could appear.
        test::pump(300ms);
        EXPECT_EQ(cardPreviewState(card), nullptr);
        EXPECT_EQ(VideoPlayer::liveCount(), basePlayers);
        // The cast is made on the card's node directly, without looking through a slot: here the
        // placeholder is the node itself.
        const auto *media = dynamic_cast<const ZorvLineMediaNode *>(card.node());
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->state().kind, ZorvLineMediaNodeState::Kind::placeholder);
        // A file that may not be played is no usable source: with no asset either, nothing to show.
        EXPECT_EQ(media->state().text, QStringLiteral("视频资源缺失"));
    }
}

} // namespace
} // namespace zorv
