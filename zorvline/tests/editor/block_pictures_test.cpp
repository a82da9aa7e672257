// Pictures of the block editor read by id through the space's own asset manager: files
// written into a temporary space, two picture blocks of one asset decoded once, and a
// missing asset failing with its message.
#include "media_fixtures.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

using namespace zorv;
using namespace zorv::test::media;

namespace {

class BlockPicturesTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        manager = std::make_shared<ZorvWebAssetsFileManager>(spaceId);
        editor::MultiSourceFileImage::clearCache();
    }
    void TearDown() override {
        editor::MultiSourceFileImage::clearCache();
        ServiceTest::TearDown();
    }
    std::shared_ptr<ZorvWebAssetsFileManager> manager;
};

} // namespace

TEST_F(BlockPicturesTest, TwoBlocksOfOneAssetShareOneDecodingAndAMissingOneFailsWithItsMessage) {
    const std::optional<editor::ZorvAssetsFile> stored = zorv::test::run(manager->createFile(QStringLiteral("蓝色 blue.png"), pngBytes(40, 20, Qt::blue)));
    ASSERT_TRUE(stored);
    const QString id = stored->uuid;
    ASSERT_FALSE(id.isEmpty());
    // The file lies in the space's own folders.
    ASSERT_TRUE(stored->path);
    EXPECT_TRUE(stored->path->startsWith(spaceDir.path())) << stored->path->toStdString();

    const QString note = QStringLiteral(R"([{"type":"image","level":0,"id":"%1","file":"/another/device/a.png","width":40,"height":20},)"
                                        R"({"type":"text","level":0,"text":"之间"},)"
                                        R"({"type":"image","level":0,"id":"%1","file":"","width":40,"height":20},)"
                                        R"({"type":"image","level":0,"id":"no-such-asset","file":"","width":10,"height":10}])")
                             .arg(id);
    QTemporaryDir copies;
    editor::CopyService copyService(copies.path());
    editor::YsEditController controller(&copyService, editor::jsonToYDoc(note), manager.get(), QMarginsF());
    // Laid out as the editor view does when it first shows.
    controller.onViewLayout(600, 800, QPointF());
    controller.onWidgetInitState(editor::ViewContext());
    for (const auto &block : controller.blockManager.blocks)
        block->layout(QSizeF(600, 800));
    auto picture = [&](int i) {
        return std::dynamic_pointer_cast<editor::ImageBlock>(controller.blockManager.blocks.at(std::size_t(i)));
    };
    ASSERT_TRUE(picture(0) && picture(2) && picture(3));
    const std::optional<QByteArray> bytes = zorv::test::run(manager->readFile(id));
    ASSERT_TRUE(bytes && !bytes->isEmpty());
    const int decodedBefore = editor::MultiSourceFileImage::decodeCount();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return picture(0)->picture() && picture(2)->picture(); }))
        << (picture(0)->picture() != nullptr) << (picture(2)->picture() != nullptr);
    EXPECT_EQ(picture(0)->picture(), picture(2)->picture()) << "one decoded picture for both blocks";
    EXPECT_EQ(picture(0)->picture()->image.size(), QSize(40, 20));
    EXPECT_EQ(picture(0)->picture()->image.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(editor::MultiSourceFileImage::decodeCount() - decodedBefore, 1);

    // The missing asset: its load fails with the message, the block shows no picture.
    const std::shared_ptr<const editor::DecodedPicture> missing =
        zorv::test::run(editor::ImageBlock::providerFor(manager.get(), QStringLiteral("no-such-asset")).load());
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->image.isNull());
    EXPECT_EQ(missing->error, QStringLiteral("image: no-such-asset is empty and cannot be loaded as an image."));
    EXPECT_EQ(picture(3)->picture(), nullptr);
}
