// The picture block: its layout at the shown size, positions, selection, drags and sizes from
// the dialog written to the document, pictures read by asset id and decoded once per id.
#include "editor_fixture.h"
#include "picture_assets.h"

#include "zorv_editor/editor/block/image_block.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include "zorv_editor/zorv_assets_file_manager.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Makes a block that is not in the document's block list, for tests of layout and positions alone.
// The shown height comes before the shown width here, the other way round from the element's
// constructor below.
std::shared_ptr<ImageBlock> imageBlock(EditorFixture &f, qint64 w, qint64 h, std::optional<double> showHeight = std::nullopt,
                                       std::optional<double> showWidth = std::nullopt) {
    ZovImageElement e(QStringLiteral("img"), QString(), w, h, showWidth, showHeight);
    return std::make_shared<ImageBlock>(&f.c(), e);
}

// The reference is good only while that block stays in the list, so tests fetch it again after
// steps that may replace blocks. A block of another kind makes the cast throw.
ImageBlock &imageAt(EditorFixture &f, int i) { return dynamic_cast<ImageBlock &>(*f.c().blockManager.blocks[std::size_t(i)]); }

} // namespace

TEST(ImageBlockView, LayoutAtTheShownHeightInsideTheWidth) {
    EditorFixture f("[]");
    f.c().viewContext.devicePixelRatio = 2;
    struct Case {
        const char *name;
        qint64 w, h;
        std::optional<double> showHeight, showWidth;
        double available;
        double shownW, shownH;
    };
    // The picture gets the available width less 8. In the first case 2000 x 1000 over the ratio of
    // 2 is 1000 x 500, and fitting it to 808 - 8 gives 800 x 400. In the second the stored height
    // of 100 sets the width: 100 * 2000 / 1000 = 200.
    const Case cases[] = {
        {"natural over the pixel ratio, fitted to the width", 2000, 1000, std::nullopt, std::nullopt, 808, 800, 400},
        {"the stored height in a wide editor", 2000, 1000, 100, std::nullopt, 1200, 200, 100},
        {"a stored width changes nothing", 2000, 1000, 100, 500, 1200, 200, 100},
        {"a narrow column fits", 1200, 800, std::nullopt, std::nullopt, 308, 300, 200},
    };
    for (const Case &c : cases) {
        auto block = imageBlock(f, c.w, c.h, c.showHeight, c.showWidth);
        block->layout(QSizeF(c.available, 800));
        EXPECT_DOUBLE_EQ(block->showWidth, c.shownW) << c.name;
        EXPECT_DOUBLE_EQ(block->showHeight, c.shownH) << c.name;
        // The extra 8 is a margin of 4 above and 4 below the picture. The block's width, in
        // contrast, is the full available width and not the picture's.
        EXPECT_DOUBLE_EQ(block->height, c.shownH + 8) << c.name;
        EXPECT_DOUBLE_EQ(block->width, c.available) << c.name;
    }
}

TEST(ImageBlockView, IndentAlignmentHitsCaretAndSelection) {
    EditorFixture f("[]");
    auto block = imageBlock(f, 200, 100, 100);
    block->element().indent = 10;
    block->element().alignment = QStringLiteral("left");
    block->layout(QSizeF(300, 800));
    // The picture with its margins is 208 wide, which leaves 300 - 208 = 92. An indent of 10 would
    // go past that, so it is cut to 92 and the picture stays inside the column.
    EXPECT_DOUBLE_EQ(block->calcIndentWidth(), 92);
    block->element().alignment = QStringLiteral("center");
    block->element().indent = 3;
    // A centred picture ignores its indent.
    EXPECT_DOUBLE_EQ(block->calcIndentWidth(), 0);
    EXPECT_DOUBLE_EQ(block->pictureOrigin().x(), (300 - 208) / 2.0);
    const double x0 = block->pictureOrigin().x();
    // The change from position 0 to 1 lies at half the shown width of 200, counted from the origin
    // with its margin.
    EXPECT_EQ(block->getPositionForOffset(QPointF(x0 + 100, 50))->offset, 0);
    EXPECT_EQ(block->getPositionForOffset(QPointF(x0 + 101, 50))->offset, 1);
    // The picture covers x0 + 4 to x0 + 204. The caret is 1 wide and as high as the picture:
    // position 0 stands just left of it, position 1 on its right edge.
    EXPECT_EQ(*block->getCursorRect(TextPosition{0}), QRectF(QPointF(x0 + 3, 4), QPointF(x0 + 4, 104)));
    EXPECT_EQ(*block->getCursorRect(TextPosition{1}), QRectF(QPointF(x0 + 203, 4), QPointF(x0 + 204, 104)));
    const auto boxes = block->getBoxesForSelection(TextPosition{0}, TextPosition{1});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QRectF(QPointF(x0 + 4, 4), QPointF(x0 + 204, 104)));
    EXPECT_TRUE(block->getBoxesForSelection(TextPosition{0}, TextPosition{0}).empty());
    EXPECT_TRUE(block->getBoxesForSelection(TextPosition{1}, TextPosition{1}).empty());
    EXPECT_EQ(block->copyElement(TextPosition{0}, TextPosition{1})->kind(), ElementKind::image);
    // An empty range still gives an element, a text one in place of the picture, so callers get
    // something to work with.
    EXPECT_EQ(block->copyElement(TextPosition{1}, TextPosition{1})->kind(), ElementKind::text);
    // Selection tint only for the whole picture.
    block->inSelection = true;
    block->selectionStart = TextPosition{0};
    block->selectionEnd = TextPosition{1};
    EXPECT_TRUE(block->isSelected());
    block->selectionEnd = TextPosition{0};
    EXPECT_FALSE(block->isSelected());
    EXPECT_EQ(block->getWordBoundary(TextPosition{1}), (TextRange{0, 1}));
    // Deleted: one position, no copy.
    block->deleteRange(1, 1);
    // An empty range deletes nothing, even at the end of the block.
    EXPECT_EQ(block->length(), 1);
    block->deleteRange(0, 1);
    EXPECT_EQ(block->length(), 0);
    // At x = 290 a picture that is still there would answer 1. With length 0 the one valid
    // position is 0.
    EXPECT_EQ(block->getPositionForOffset(QPointF(290, 50))->offset, 0);
    EXPECT_EQ(block->copyElement(TextPosition{0}, TextPosition{1})->kind(), ElementKind::text);
    EXPECT_TRUE(block->buildFloatWidgets().empty());
}

TEST(ImageBlockView, DragsAndDialogSizesGoToTheDocumentAsOneUndoStepEach) {
    EditorFixture f(R"J([{"type":"image","level":0,"id":"img","file":"","width":200,"height":100,"showWidth":200,"showHeight":100},)J"
                    R"J({"type":"image","level":0,"id":"big","file":"","width":1200,"height":800}])J",
                    {}, 1000, 800);
    // Drags start from the shown size, which is set by a layout and not by loading the document.
    f.layoutAll();
    ImageBlock &image = imageAt(f, 0);
    ASSERT_DOUBLE_EQ(image.showWidth, 200);
    // Reads the document's own map and not the block, so these checks show that a size was really
    // written.
    auto stored = [&](int i, const char *key) { return f.map(i)->get(QString::fromLatin1(key)).toDouble(); };
    // The bottom and top edges never resize.
    image.updateImageSize(20, 5);
    EXPECT_DOUBLE_EQ(stored(0, "showWidth"), 200);
    // A drag of 20 widens 200 to 220, and the height follows the ratio: 220 * 100 / 200 = 110.
    image.updateImageSize(20, 0);
    EXPECT_DOUBLE_EQ(image.showWidth, 220);
    EXPECT_DOUBLE_EQ(image.showHeight, 110);
    EXPECT_DOUBLE_EQ(stored(0, "showWidth"), 220);
    EXPECT_DOUBLE_EQ(stored(0, "showHeight"), 110);
    f.c().undo();
    EXPECT_DOUBLE_EQ(stored(0, "showWidth"), 200);
    // A drag far to the left stops at 16 on the shorter side.
    f.layoutAll();
    // 200 - 1000 would be negative. The shorter side, here the height, is held at 16, and the
    // ratio of 2:1 makes the width 32. The layout and the new lookup keep this drag from resting
    // on a size or a reference from before the undo.
    imageAt(f, 0).updateImageSize(-1000, 0);
    EXPECT_DOUBLE_EQ(stored(0, "showHeight"), 16);
    EXPECT_DOUBLE_EQ(stored(0, "showWidth"), 32);
    // The dialog: a missing side follows the ratio; nothing for two missing sides.
    ImageBlock &big = imageAt(f, 1);
    // Zero stands for a missing side. At 1200 x 800 a width of 300 gives a height of 200, and a
    // height of 100 gives a width of 150.
    big.setImageSize(300, 0);
    EXPECT_DOUBLE_EQ(stored(1, "showWidth"), 300);
    EXPECT_DOUBLE_EQ(stored(1, "showHeight"), 200);
    big.setImageSize(0, 100);
    EXPECT_DOUBLE_EQ(stored(1, "showWidth"), 150);
    big.setImageSize(0, 0);
    // Negative and NaN sides count as missing too, so the 150 from the call before stays in the
    // document.
    big.setImageSize(-5, std::nan(""));
    EXPECT_DOUBLE_EQ(stored(1, "showWidth"), 150);
}

TEST(ImageBlockView, APictureWithoutANaturalSizeTakesItsHeaderElseASquare) {
    PictureAssets assets;
    // Only "hdr" has a picture behind it. The id "none" is left out on purpose, to get the case
    // where no size can be found.
    assets.add(QStringLiteral("hdr"), QImage(300, 150, QImage::Format_RGB32));
    EditorFixture f(R"J([{"type":"image","level":0,"id":"hdr","file":"","width":0,"height":0},)J"
                    R"J({"type":"image","level":0,"id":"none","file":"","width":0,"height":0}])J",
                    {}, 1000, 800);
    f.c().assetsFileManager = &assets;
    // The loads the fixture's first layout started (without a manager) end first.
    drainEditorWork();
    // Pictures are cached by id, so a result from a load without the manager could otherwise be
    // found again for the new blocks.
    MultiSourceFileImage::clearCache();
    // Blocks made with the manager in place.
    BlockList blocks;
    // The elements are cloned so that the new blocks do not share them with the old ones, which
    // setBlocks replaces below.
    for (auto &b : f.c().blockManager.blocks)
        blocks.push_back(createZorvBlock(&f.c(), b->element().clone()));
    f.c().blockManager.setBlocks(blocks);
    f.layoutAll();
    // Before anything is read: a 100 × 100 box, no division by zero.
    EXPECT_DOUBLE_EQ(imageAt(f, 0).showWidth, 100);
    EXPECT_DOUBLE_EQ(imageAt(f, 0).showHeight, 100);
    imageAt(f, 1).setImageSize(50, 0);
    EXPECT_DOUBLE_EQ(f.map(1)->get(QStringLiteral("showHeight")).toDouble(), 50);
    // The load ends through the event loop, so the wait has to process events itself or the
    // picture would not arrive.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return imageAt(f, 0).picture() != nullptr;
    }));
    // The loaded picture changes the box only with a new layout, which takes 300 x 150 from it.
    // From then on a height of 60 gives a width of 60 * 300 / 150 = 120.
    f.layoutAll();
    EXPECT_DOUBLE_EQ(imageAt(f, 0).showWidth, 300);
    EXPECT_DOUBLE_EQ(imageAt(f, 0).showHeight, 150);
    imageAt(f, 0).setImageSize(0, 60);
    EXPECT_DOUBLE_EQ(f.map(0)->get(QStringLiteral("showWidth")).toDouble(), 120);
    // The missing picture stays a square box.
    imageAt(f, 1).needLayout = true;
    // Even with the height of 50 stored above, a picture that cannot be found is laid out at 100.
    f.layoutAll();
    EXPECT_DOUBLE_EQ(imageAt(f, 1).showWidth, 100);
}

TEST(ImageBlockView, PicturesAreReadByIdAndDecodedOncePerId) {
    PictureAssets assets;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = assets.add(QStringLiteral("shared"), red);
    // A stored path from another device is never used: the manager's path replaces it.
    QTemporaryDir elsewhere;
    // The foreign file is a real, readable picture in another colour. If its path were used, the
    // block would show blue, and the pixel check below would tell.
    const QString foreign = elsewhere.filePath(QStringLiteral("other.png"));
    QImage blue(40, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    blue.save(foreign);
    const std::string note = std::string(R"J([{"type":"image","level":0,"id":"shared","file":")J") + foreign.toStdString() +
                             R"J(","width":40,"height":20},{"type":"image","level":0,"id":"shared","file":"","width":40,"height":20},)J"
                             R"J({"type":"image","level":0,"id":"gone","file":"","width":40,"height":20}])J";
    EditorFixture f(note, {}, 600, 800);
    f.c().assetsFileManager = &assets;
    MultiSourceFileImage::clearCache();
    // The counter runs on across tests, so only the difference from this value says how many
    // decodes happened here.
    const int before = MultiSourceFileImage::decodeCount();
    for (auto &b : f.c().blockManager.blocks) {
        auto image = std::static_pointer_cast<ImageBlock>(b);
        zorv::test::run(image->readImageId());
    }
    EXPECT_EQ(imageAt(f, 0).imageElement().file, path);
    // With no asset for the id, the path stays empty and no error is raised at this point.
    EXPECT_EQ(imageAt(f, 2).imageElement().file, QString());
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return imageAt(f, 0).picture() && imageAt(f, 1).picture();
    }));
    // Both blocks hold the same picture object and not two equal ones, which fits the single read
    // and single decode checked below.
    EXPECT_EQ(imageAt(f, 0).picture().get(), imageAt(f, 1).picture().get());
    EXPECT_EQ(imageAt(f, 0).picture()->image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(assets.reads[QStringLiteral("shared")], 1);
    EXPECT_EQ(MultiSourceFileImage::decodeCount(), before + 1);
    // A missing file fails with its message, and a later load tries again.
    auto failed = zorv::test::run(imageAt(f, 2).imageProvider().load());
    // A failed load still returns a result: its image is null and its error holds the message, so
    // callers have to look at the image and not just at the pointer.
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->image.isNull());
    EXPECT_EQ(failed->error, QStringLiteral("image: gone is empty and cannot be loaded as an image."));
    zorv::test::run(imageAt(f, 2).imageProvider().load());
    // Two loads made two reads, so a failure is not kept in the cache as a picture is, and a file
    // that turns up later can still be shown.
    EXPECT_EQ(assets.reads[QStringLiteral("gone")], 2);
}

TEST(ImageBlockView, ProvidersCompareByIdAlone) {
    // The two differ in loader and scale, yet have to be equal, since blocks with the same id
    // share one cached picture whichever of them loads it.
    MultiSourceFileImage a(QStringLiteral("x"), {}), b(QStringLiteral("x"), [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(); }, 2.0);
    MultiSourceFileImage c(QStringLiteral("y"), {});
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_NE(a.hash(), c.hash());
    EXPECT_EQ(a.toString(), QStringLiteral("MultiSourceImageFile(\"x\", scale: 1.0)"));
}
