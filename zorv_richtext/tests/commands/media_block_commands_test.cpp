/*
 * Updates the stored fields of image, file and video blocks, addressed by block index, and checks
 * that fields left out of an update keep their values. An update that hits the wrong kind of
 * block, no block or an equal value must leave no trace in the history.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/media_block_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
ImageBlockFields imageFields() {
    ImageBlockFields f;
    f.assetId = "a";
    f.showWidth = 100;
    f.caption = "cap";
    return f;
}
} // namespace

TEST(UpdateImageBlockCommand, OnlyRealChangesAreRecorded) {
    CommandEditor editor({para("p", "x"), ImageBlockNode::create("img", imageFields())});
    // Index 0 is a paragraph, 5 is past the end, and 1 is the image, whose width already is 100.
    EXPECT_FALSE(editor.run<UpdateImageBlockCommand>(0, UpdateImageBlockCommand::Fields{200}).summary.hasChanges);
    EXPECT_FALSE(editor.run<UpdateImageBlockCommand>(5, UpdateImageBlockCommand::Fields{200}).summary.hasChanges);
    EXPECT_FALSE(editor.run<UpdateImageBlockCommand>(1, UpdateImageBlockCommand::Fields{100}).summary.hasChanges);
    EXPECT_FALSE(editor.session.canUndo());

    // An absent width means "keep", so removing it takes a flag of its own; with both given, the
    // flag beats the 300.
    UpdateImageBlockCommand::Fields clear;
    clear.showWidth = 300;
    clear.clearShowWidth = true;
    clear.caption = QString("");
    editor.run<UpdateImageBlockCommand>(1, clear);
    auto image = blockCast<ImageBlockNode>(editor.document()->block(1));
    EXPECT_FALSE(image->showWidth) << "the clear flag wins";
    EXPECT_EQ(image->caption, "");
    EXPECT_EQ(image->assetId, "a");
}

TEST(UpdateFileAndVideoBlocks, KeepTheFieldsNotGiven) {
    FileBlockFields file;
    file.name = "f";
    file.uploadStatus = FileUploadStatus::uploading;
    file.uploadError = "old error";
    VideoBlockFields video;
    video.assetId = "asset";
    video.title = "t";
    video.coverUrl = "c";
    video.aspectRatio = 1.5;
    video.uploadStatus = FileUploadStatus::uploaded;
    CommandEditor editor({FileBlockNode::create("f", file), VideoBlockNode::create("v", video)});
    // Just the status is passed, so the error text of the earlier attempt stays even though the
    // status moves to uploaded.
    editor.run<UpdateFileBlockCommand>(0, FileUploadStatus::uploaded);
    auto f = blockCast<FileBlockNode>(editor.document()->block(0));
    EXPECT_EQ(f->uploadStatus, FileUploadStatus::uploaded);
    EXPECT_EQ(f->uploadError, "old error");

    // Gives the size alone; title, cover, ratio and status must be carried over into the updated
    // block.
    editor.run<UpdateVideoBlockCommand>(1, UpdateVideoBlockCommand::Fields{320, 180});
    auto v = blockCast<VideoBlockNode>(editor.document()->block(1));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->showWidth, 320);
    EXPECT_EQ(v->title, "t");
    EXPECT_EQ(v->coverUrl, "c");
    EXPECT_EQ(v->aspectRatio, 1.5);
    EXPECT_EQ(v->uploadStatus, FileUploadStatus::uploaded);
}
