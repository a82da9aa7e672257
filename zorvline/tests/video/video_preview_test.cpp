#include "video_fixtures.h"
#include "widgets/editor/richtext/zorv_line_rich_text_video_fullscreen.h"
#include "widgets/video/video_player.h"
#include "widgets/video/video_view.h"

#include "route/route_table.h"
#include "route/routes.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QKeyEvent>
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
    std::shared_ptr<std::map<QString, int>> made = std::make_shared<std::map<QString, int>>();
    ZorvLineRichTextVideoPlaybackFactory factory() const {
        auto counts = made;
        return [counts](const ZorvLineRichTextVideoPlaybackIdentity &identity) {
            ++(*counts)[identity.blockId];
            return createZorvLineRichTextPlayerVideoPlayback(identity);
        };
    }
    int count(const QString &block) const { return made->count(block) ? made->at(block) : 0; }
};

class VideoPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        VideoPlayer::setAudioOutput(QStringLiteral("null"));
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(test::writeVideoTestClip(clip));
        basePlayers = VideoPlayer::liveCount();
    }
    bool waitPhase(test::VideoTestEditor &editor, const QString &block, ZorvLineVideoPreviewPhase phase,
                   std::chrono::milliseconds timeout = 8s) {
        return test::waitUntil(
            [&] {
                ZorvLineRichTextVideoPreviewState *s = editor.state(block);
                return s && s->phase() == phase;
            },
            timeout);
    }
    QTemporaryDir dir;
    QString clip;
    int basePlayers = 0;
};

TEST_F(VideoPreviewTest, AFailedPreviewStaysFailedAcrossScrollsUntilItsSourceChanges) {
    test::VideoTestEditor editor;
    VideoPreviewCountingFactory counting;
    editor.renderer->factory = counting.factory();
    const QString missing = dir.filePath(QStringLiteral("removed.mp4"));
    editor.build({missing, clip}, 8);
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::failed));
    EXPECT_EQ(editor.state(QStringLiteral("v0"))->message(), QStringLiteral("视频预览失败"));
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
    editor.view->jumpToScrollOffset(editor.view->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v1"), ZorvLineVideoPreviewPhase::ready));
    editor.view->jumpToScrollOffset(0);
    test::pump(300ms);
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::failed));
    EXPECT_EQ(counting.count(QStringLiteral("v0")), 1);

    // A new source is a new identity: the preview opens it.
    editor.bootstrap->controller().replaceDocument(test::VideoTestEditor::document({clip, clip}, 8));
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    EXPECT_EQ(counting.count(QStringLiteral("v0")), 2);
}

TEST_F(VideoPreviewTest, DisposingTheOwnerFailsEveryPreviewAndReleasesItsPlayers) {
    test::VideoTestEditor editor;
    editor.build({clip, clip}, 0, QSize(480, 700));
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::ready));
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v1"), ZorvLineVideoPreviewPhase::ready));
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers + 2);
    editor.owner->dispose();
    for (const QString block : {QStringLiteral("v0"), QStringLiteral("v1")}) {
        EXPECT_EQ(editor.state(block)->phase(), ZorvLineVideoPreviewPhase::failed);
        EXPECT_EQ(editor.state(block)->message(), QStringLiteral("视频预览失败"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
}

TEST_F(VideoPreviewTest, AnOpenThatEndsAfterTheBlockWasRemovedDisposesItsPlayer) {
    test::VideoTestEditor editor;
    editor.build({clip});
    ASSERT_TRUE(waitPhase(editor, QStringLiteral("v0"), ZorvLineVideoPreviewPhase::opening));
    editor.bootstrap->controller().replaceDocument(richtext::RichTextDocument::create(
        1, richtext::BlockVector({richtext::TextBlockNode::paragraph(QStringLiteral("p"))})));
    editor.view->flushFrames();
    EXPECT_EQ(editor.preview(QStringLiteral("v0")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return VideoPlayer::liveCount() == basePlayers; }));
    test::pump(300ms);
    EXPECT_EQ(VideoPlayer::liveCount(), basePlayers);
}

TEST_F(VideoPreviewTest, TheSameBlockInlineAndInThePreviewDialogHasTwoPlayers) {
    test::VideoTestEditor inlineEditor;
    inlineEditor.build({clip});
    test::VideoTestEditor dialogEditor;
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

} // namespace
} // namespace zorv
