// The object toolbar's more menu by block kind and editability, and what its items do.
#include "widgets/object/object_block_toolbar.h"

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

// Builds the more menu from a settings struct with objectMoreMenuEntries, then sends chosen entry
// values back through dispatchObjectMenuSelection to the callbacks held in the same struct. The
// first test edits one image settings object step by step, so its later expectations depend on the
// earlier edits. The second collects what the callbacks receive in local vectors and a counter,
// which the lambdas capture by reference, and compares them after the choices are sent.
QStringList labels(const std::vector<EditorPopupMenuEntry> &entries) {
    QStringList out;
    for (const EditorPopupMenuEntry &e : trimmedMenuDividers(entries))
        out << (e.kind == EditorPopupMenuEntry::Kind::divider ? QStringLiteral("-") : e.content.label);
    return out;
}

// The result points into the caller's vector, so that vector has to outlive it. The first entry
// with the label wins, and a label that is absent gives nullptr.
const EditorPopupMenuEntry *find(const std::vector<EditorPopupMenuEntry> &entries, const QString &label) {
    for (const EditorPopupMenuEntry &e : entries)
        if (e.content.label == label)
            return &e;
    return nullptr;
}

TEST(ObjectBlockMoreMenu, ItemsByKind) {
    ObjectBlockToolbarSettings image;
    image.blockIndex = 0;
    image.blockCount = 3;
    image.editable = true;
    image.isImage = true;
    image.isMedia = true;
    image.alignment = QStringLiteral("left");
    image.onMediaResourceAction = [](MediaResourceAction) {};
    image.onEditImageDescription = [] {};
    const auto entries = objectMoreMenuEntries(image);
    EXPECT_EQ(labels(entries), (QStringList{"打开图片路径", "复制图片路径", "复制内存图片", "-", "上移块", "下移块", "-",
                                            "修改图片描述", "-", "图片左对齐", "图片居中", "图片右对齐", "清除图片对齐", "-",
                                            "图片宽度：小", "图片宽度：中", "图片宽度：大", "-", "重置图片尺寸", "-", "删除块"}));
    EXPECT_FALSE(find(entries, "上移块")->content.enabled); // the first block
    EXPECT_TRUE(find(entries, "下移块")->content.enabled);
    EXPECT_TRUE(find(entries, "图片左对齐")->content.selected);
    EXPECT_FALSE(find(entries, "图片左对齐")->content.enabled);
    EXPECT_TRUE(find(entries, "删除块")->content.destructive);
    EXPECT_TRUE(image.hasMoreMenu());

    // Read-only: the media items only; without a media handler, no more menu.
    image.editable = false;
    EXPECT_EQ(labels(objectMoreMenuEntries(image)), (QStringList{"打开图片路径", "复制图片路径", "复制内存图片"}));
    image.onMediaResourceAction = nullptr;
    EXPECT_FALSE(image.hasMoreMenu());

    // A video: a duplicate item, no image copy, no description; the last block cannot move down;
    // without an alignment, clearing it is disabled.
    ObjectBlockToolbarSettings video;
    video.blockIndex = 2;
    video.blockCount = 3;
    video.editable = true;
    video.isVideo = true;
    video.isMedia = true;
    // The description handler is set here on purpose: the item's absence below then comes from the
    // block kind, not from a lacking handler.
    video.onEditImageDescription = [] {};
    const auto videoEntries = objectMoreMenuEntries(video);
    EXPECT_NE(find(videoEntries, "创建块副本"), nullptr);
    EXPECT_EQ(find(videoEntries, "复制内存图片"), nullptr);
    EXPECT_EQ(find(videoEntries, "修改图片描述"), nullptr);
    EXPECT_FALSE(find(videoEntries, "下移块")->content.enabled);
    EXPECT_FALSE(find(videoEntries, "清除视频对齐")->content.enabled);
    // The results fit the order count, index, editable: index 1 of 2 can be dragged, a lone block
    // cannot, index 3 of 3 is past the end, and the last call differs by its false flag.
    EXPECT_TRUE(BlockDragHandleSpec::canDragSort(2, 1, true));
    EXPECT_FALSE(BlockDragHandleSpec::canDragSort(1, 0, true));
    EXPECT_FALSE(BlockDragHandleSpec::canDragSort(3, 3, true));
    EXPECT_FALSE(BlockDragHandleSpec::canDragSort(3, 1, false));
}

TEST(ObjectBlockMoreMenu, ChosenItemsReachTheirHandlers) {
    std::vector<ObjectBlockActionIntent> actions;
    std::vector<MediaResourceAction> media;
    int descriptions = 0;
    ObjectBlockToolbarSettings s;
    s.blockIndex = 4;
    s.blockCount = 6;
    s.editable = true;
    s.isImage = true;
    s.isMedia = true;
    s.onObjectAction = [&](const ObjectBlockActionIntent &intent) { actions.push_back(intent); };
    s.onMediaResourceAction = [&](MediaResourceAction a) { media.push_back(a); };
    s.onEditImageDescription = [&] { ++descriptions; };
    const auto entries = objectMoreMenuEntries(s);
    // The order of the labels fixes the order in actions: the first four land there, the path copy
    // goes to media, and the description raises the counter.
    for (const char *label : {"图片右对齐", "清除图片对齐", "图片宽度：中", "删除块", "复制图片路径", "修改图片描述"})
        dispatchObjectMenuSelection(s, find(entries, QString::fromUtf8(label))->value);
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0].action, ObjectBlockAction::setImageBlockAlignment);
    EXPECT_EQ(std::get<QString>(actions[0].value), QStringLiteral("right"));
    // Clearing the alignment sends an empty variant, not an empty string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(actions[1].value));
    // The medium width travels as a double; std::get would throw if the variant held an int.
    EXPECT_EQ(std::get<double>(actions[2].value), 360);
    EXPECT_EQ(actions[3].action, ObjectBlockAction::delete_);
    EXPECT_EQ(actions[3].blockIndex, 4);
    EXPECT_EQ(media, std::vector<MediaResourceAction>{MediaResourceAction::copyPath});
    EXPECT_EQ(descriptions, 1);
    // A value that matches no item is ignored, so the count stays at four.
    dispatchObjectMenuSelection(s, QStringLiteral("nonsense"));
    EXPECT_EQ(actions.size(), 4u);
}

} // namespace
} // namespace zorv::richtext
