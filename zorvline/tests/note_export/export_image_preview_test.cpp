// The image export preview: its presets, the picture's layout rules, the whole picture
// captured as PNG, and image sources kept inside the space.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/config/config_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/desktop/detail/png/rich_text_export_image_preview.h"
#include "features/note/desktop/detail/png/rich_text_export_picture.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSlider>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Wraps the given objects in a version 1 document, so callers pass bare block objects joined by
// commas, without outer brackets. The range constructor then turns each decoded BlockPtr into a
// NoteExportBlock, the type the preview and the picture take.
std::vector<NoteExportBlock> imagePreviewBlocks(const std::string &blocksJson) {
    const richtext::DocumentPtr doc =
        richtext::RichTextJsonCodec::decodeUtf8(R"({"version":1,"blocks":[)" + blocksJson + "]}");
    const std::vector<richtext::BlockPtr> blocks = doc->blocks();
    return std::vector<NoteExportBlock>(blocks.begin(), blocks.end());
}

// The text goes through Json::dump, which adds the quotes and escapes what needs it. The id is
// pasted in as it stands, so it must hold no quote or backslash.
std::string imagePreviewParagraph(const std::string &id, const std::string &text) {
    return R"({"id":")" + id + R"(","type":"paragraph","content":[{"type":"text","text":)" + Json(text).dump() + "}]}";
}

class ExportImagePreviewTest : public ServiceTest {
protected:
    // The base set-up comes first, because the lines after it use spaceId and the config service.
    // The folders are fetched here so that a test body can use them without awaiting anything.
    void SetUp() override {
        ServiceTest::SetUp();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, spaceId);
        folders = test::run(SpaceAssetFolders::of(spaceId));
    }
    // Keeps the event loop turning in 10 ms steps until the condition holds or the limit is over.
    // A timeout is silent: nothing is returned or reported, so the caller has to check the
    // condition again afterwards.
    static void waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 3000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
            test::pump(10ms);
    }
    // Writes a 64 × 32 PNG of one colour. The folder is made first because QImage::save does not
    // create missing folders, and the path is handed back so that the call can stand where a path
    // is needed.
    QString picture(const QString &path, QColor colour) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    SpaceAssetFolders folders;
};

// Reads the items afresh on each call, so it can be polled while a picture loads. An index past
// the end records a failure and gives a default item instead of reading beyond the list; the test
// itself goes on.
RichTextExportPicture::ItemInfo imagePreviewItem(RichTextExportPicture &p, int index) {
    const auto items = p.items();
    if (index >= items.size()) {
        ADD_FAILURE() << "no item " << index;
        return {};
    }
    return items[index];
}

} // namespace

TEST_F(ExportImagePreviewTest, PresetsAndTextColourFollowTheTheme) {
    EXPECT_EQ(RichTextExportImagePreview::lightPresets().size(), 12);
    EXPECT_EQ(RichTextExportImagePreview::darkPresets().size(), 12);
    // QColor built from a QRgb ignores the alpha byte, so these backgrounds are opaque whatever
    // their first two digits say. The expected text colour is black at alpha 222 of 255, about 87
    // percent.
    EXPECT_EQ(RichTextExportPicture::textColorFor(QColor(0xFFFFFFFF)), QColor(0, 0, 0, 222));
    EXPECT_EQ(RichTextExportPicture::textColorFor(QColor(0xFF121212)), QColor(Qt::white));
    // The luminance threshold lies between the light greys and the dark ones.
    EXPECT_EQ(RichTextExportPicture::textColorFor(QColor(0xFFB8B8B8)).alpha(), 222);
    // At 184 per channel the text is still dark, at 128 it is already white. The greys between the
    // two are left open by this test.
    EXPECT_EQ(RichTextExportPicture::textColorFor(QColor(0xFF808080)), QColor(Qt::white));

    // The brightness is fixed to light here, since the first background is taken from the list of
    // the current theme: white now, 121212 after the switch below.
    kit_test::KitWindow win(QSize(1200, 800), Brightness::light);
    RichTextExportImagePreview preview(imagePreviewBlocks(imagePreviewParagraph("p", "正文")), {}, {},
                                       QStringLiteral("标题"), &win.window);
    EXPECT_EQ(preview.backgroundColor(), QColor(0xFFFFFFFF));
    ASSERT_EQ(preview.swatches().size(), 12);
    // The choice has to reach the embedded picture as well as the dialog. It is also a colour that
    // the switch to the dark theme must replace.
    preview.chooseBackground(QColor(0xFFB8B8B8));
    EXPECT_EQ(preview.picture()->backgroundColor(), QColor(0xFFB8B8B8));

    // Switching the theme while open takes the first colour of the new list.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
    // Gives work queued by the theme change a turn of the event loop before the result is read.
    test::pump(20ms);
    EXPECT_EQ(preview.backgroundColor(), QColor(0xFF121212));
    EXPECT_EQ(preview.picture()->textColor(), QColor(Qt::white));
    // Black is not the first dark colour. If setting the theme again threw the choice away, the
    // check would find 121212 instead.
    preview.chooseBackground(QColor(0xFF000000));
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
    EXPECT_EQ(preview.backgroundColor(), QColor(0xFF000000)); // still in the dark list
}

TEST_F(ExportImagePreviewTest, ThePictureFollowsTheLayoutRules) {
    kit_test::KitWindow win(QSize(1200, 800));
    // The position in this list is the index used in the checks: i50 is item 0 and v is item 11. A
    // block added in the middle shifts the indexes after it.
    const std::string blocks =
        R"({"id":"i50","type":"image","assetId":"https://example.com/a.png","showHeight":50},)"
        R"({"id":"i0","type":"image","assetId":"https://example.com/b.png"},)"
        R"({"id":"i1000","type":"image","assetId":"https://example.com/c.png","showHeight":1000},)"
        R"({"id":"plain","type":"image","assetId":"asset-123","altText":"替代文字"},)"
        R"({"id":"bare","type":"image","assetId":"asset-456"},)"
        R"({"id":"none","type":"image"},)"
        R"({"id":"f","type":"file","size":1536},)"
        R"({"id":"e1","type":"embed","embedType":"","data":{}},)"
        R"({"id":"e2","type":"embed","embedType":"chart","data":{}},)"
        R"({"id":"t","type":"table","table":{"rows":[[{"id":"c","blocks":[],"covered":true}]]}},)"
        R"({"id":"t0","type":"table","table":{"rows":[]}},)"
        R"({"id":"v","type":"video"})";
    // A title of blanks must add no title item, so twelve blocks give exactly twelve items and the
    // first one starts at the top.
    RichTextExportPicture picture(imagePreviewBlocks(blocks), QStringLiteral("  "), {}, &win.window);
    // Without padding the item rectangles can be compared with plain offsets such as (0, 0).
    picture.setPadding(0);
    const auto items = picture.items();
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0].rect.topLeft(), QPointF(0, 0)); // no title line, padding 0
    // The shown height is kept between 96 and 420: 50 is raised to 96 and 1000 is lowered to 420.
    // An image that gives no height gets 240.
    EXPECT_EQ(items[0].rect.height(), 96);
    EXPECT_EQ(items[1].rect.height(), 240);
    EXPECT_EQ(items[2].rect.height(), 420);
    EXPECT_EQ(items[1].rect.top(), items[0].rect.bottom() + 8);
    EXPECT_EQ(items[3].icon, QStringLiteral("image"));
    // The title of an image placeholder falls back step by step: the alternative text, then the
    // asset id, then the fixed text for a missing picture, which also changes the icon.
    EXPECT_EQ(items[3].title, QStringLiteral("替代文字"));
    EXPECT_EQ(items[4].title, QStringLiteral("asset-456"));
    EXPECT_EQ(items[5].icon, QStringLiteral("image-off"));
    EXPECT_EQ(items[5].title, QStringLiteral("图片资源缺失"));
    EXPECT_EQ(items[6].icon, QStringLiteral("file"));
    EXPECT_EQ(items[6].title, QStringLiteral("文件附件"));
    // An embed with an empty type is shown as "custom", while one that has a type shows that type.
    EXPECT_EQ(items[7].icon, QStringLiteral("package"));
    EXPECT_EQ(items[7].title, QStringLiteral("custom"));
    EXPECT_EQ(items[8].title, QStringLiteral("chart"));
    // One row is enough for a real table item, even if its single cell is covered and has no
    // blocks. A table without rows becomes a placeholder with an icon and a title.
    EXPECT_EQ(items[9].kind, QStringLiteral("table"));
    EXPECT_EQ(items[10].icon, QStringLiteral("table"));
    EXPECT_EQ(items[10].title, QStringLiteral("空表格"));
    EXPECT_EQ(items[11].icon, QStringLiteral("video"));
    EXPECT_EQ(items[11].title, QStringLiteral("视频内容"));
    // The 16 points below the last item are there even with padding 0, so they do not come from
    // the padding.
    EXPECT_EQ(picture.pictureHeight(), items[11].rect.bottom() + 16);

    picture.setPadding(32);
    // Changing the padding lays the same picture out again, and the padding counts from the left
    // as well as from the top.
    EXPECT_EQ(picture.items()[0].rect.topLeft(), QPointF(32, 32));

    // With no blocks at all the title is followed by an item of kind "empty", 14 points below it,
    // so the picture is not just a title.
    RichTextExportPicture empty({}, QStringLiteral("只有标题"), {}, &win.window);
    const auto emptyItems = empty.items();
    ASSERT_EQ(emptyItems.size(), 2);
    EXPECT_EQ(emptyItems[0].kind, QStringLiteral("title"));
    EXPECT_EQ(emptyItems[1].kind, QStringLiteral("empty"));
    EXPECT_EQ(emptyItems[1].rect.top(), emptyItems[0].rect.bottom() + 14);
}

// The capture is the whole picture, not the part the preview area shows; "导出" hands the PNG
// to the caller once and closes the dialog.
TEST_F(ExportImagePreviewTest, ExportHandsTheWholePictureAsPng) {
    kit_test::KitWindow win(QSize(1200, 800));
    std::string blocks;
    // Enough paragraphs to make the picture taller than the preview area, which is checked below
    // before the export.
    for (int i = 0; i < 120; ++i)
        blocks += (i ? "," : "") + imagePreviewParagraph("p" + std::to_string(i), "第 " + std::to_string(i) + " 段");
    QList<QByteArray> saved;
    bool closed = false;
    // The lambda captures nothing and takes what it needs as parameters: parameters are moved into
    // the coroutine's frame, while captures would stay in the lambda object. The two pointers must
    // outlive the task.
    auto run = [](QWidget *w, std::vector<NoteExportBlock> b, QList<QByteArray> *out, bool *done) -> QCoro::Task<> {
        const RichTextExportImagePreview::OnSave keep = [out](QByteArray png) { out->append(png); };
        co_await RichTextExportImagePreview::show(std::move(b), w, keep, {}, QStringLiteral("长笔记"));
        *done = true;
    };
    // A QCoro task starts at once and runs to its first suspension, so the dialog is already on
    // its way when this returns. What follows drives it through the event loop.
    QCoro::Task<> shown = run(&win.window, imagePreviewBlocks(blocks), &saved, &closed);
    waitFor([&] { return kit_test::shownInPopups<RichTextExportImagePreview>(win.window) != nullptr; });
    win.settle();
    auto *preview = kit_test::shownInPopups<RichTextExportImagePreview>(win.window);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->frame()->width(), 800);
    EXPECT_LE(preview->frame()->height(), 800);
    EXPECT_EQ(preview->picture()->pictureWidth(), 720);
    win.click(preview->swatches()[11]); // FFB8B8B8
    preview->paddingSlider()->setValue(0);
    EXPECT_EQ(preview->paddingValue()->text(), QStringLiteral("0"));
    // Read after the padding is set to 0, because the height depends on the padding and the PNG is
    // compared with this value.
    const double fullHeight = preview->picture()->pictureHeight();
    // Makes the size check below mean something: a capture of just the visible area would come out
    // shorter than this height.
    EXPECT_GT(fullHeight, preview->previewArea()->height());
    win.click(preview->exportButton());
    waitFor([&] { return closed; });
    EXPECT_TRUE(closed);
    ASSERT_EQ(saved.size(), 1);
    QImage png;
    ASSERT_TRUE(png.loadFromData(saved.first(), "PNG"));
    // The PNG is in device pixels and fractions are rounded up. At a ratio of 1.5, for example,
    // the 720 points of width become 1080 pixels.
    const double ratio = win.window.devicePixelRatioF();
    EXPECT_EQ(png.width(), int(std::ceil(720 * ratio)));
    EXPECT_EQ(png.height(), int(std::ceil(fullHeight * ratio)));
    // A pixel near the first corner and one near the last show that the chosen background covers
    // the picture from end to end.
    EXPECT_EQ(png.pixelColor(1, 1), QColor(0xFFB8B8B8));
    EXPECT_EQ(png.pixelColor(png.width() - 2, png.height() - 2), QColor(0xFFB8B8B8));
    // Text is drawn down to the last paragraph: some pixel of the bottom band is dark.
    bool inked = false;
    // Searches the lowest 60 points of the left half. The flag stands in both loop conditions, so
    // the search ends at the first dark pixel; the background has a lightness of 184, well above
    // the limit of 100.
    for (int y = png.height() - int(60 * ratio); y < png.height() && !inked; ++y)
        for (int x = 0; x < png.width() / 2 && !inked; ++x)
            inked = png.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(inked);

    // "取消" closes without a save.
    closed = false;
    // The second run adds to the same list, so a count that stays at 1 proves that cancelling
    // handed over nothing.
    QCoro::Task<> again = run(&win.window, imagePreviewBlocks(imagePreviewParagraph("p", "x")), &saved, &closed);
    // The first dialog may still be found while it goes away, so the wait accepts a preview with
    // another address.
    waitFor([&] {
        auto *shown = kit_test::shownInPopups<RichTextExportImagePreview>(win.window);
        return shown && shown != preview;
    });
    win.settle();
    preview = kit_test::shownInPopups<RichTextExportImagePreview>(win.window);
    ASSERT_NE(preview, nullptr);
    win.click(preview->cancelButton());
    waitFor([&] { return closed; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(saved.size(), 1);
}

// A picture that cannot be drawn even at a quarter pixel per point stops with the reason.
TEST_F(ExportImagePreviewTest, APictureTooLargeToDrawIsRefusedWithTheReason) {
    kit_test::KitWindow win(QSize(1200, 800));
    // The window owns the overlay as its parent. The failed export further down puts its message
    // there, and the test reads it back through ToastOverlay::of.
    new ui::ToastOverlay(&win.window);
    QString code;
    for (int i = 0; i < 4000; ++i)
        code += QStringLiteral("line %1\n").arg(i);
    const std::string blocks = R"({"id":"c","type":"code","code":)" + Json(code).dump() + "}";
    RichTextExportPicture picture(imagePreviewBlocks(blocks), std::nullopt, {}, &win.window);
    // 65536 points at a quarter pixel per point are 16384 pixels, the greatest height checked
    // further down. Beyond that no allowed ratio is left, so render has to throw.
    ASSERT_GT(picture.pictureHeight(), 65536);
    try {
        picture.render(1.0);
        ADD_FAILURE() << "rendered";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("图片过大"))) << e.what();
    }

    QList<QByteArray> saved;
    // The preview is built directly rather than shown as a dialog, and exportPicture is called by
    // hand. The list must stay empty, since a failed drawing may not reach the save callback.
    RichTextExportImagePreview preview(imagePreviewBlocks(blocks), [&saved](QByteArray png) { saved << png; }, {}, {},
                                       &win.window);
    preview.exportPicture();
    EXPECT_TRUE(saved.isEmpty());
    QStringList toasts;
    // A toast may be a label itself or hold labels at some depth. Both are collected, so the check
    // does not depend on how the toast is built.
    for (QWidget *w : ui::ToastOverlay::of(&win.window)->toasts()) {
        if (auto *label = qobject_cast<QLabel *>(w))
            toasts << label->text();
        for (QLabel *l : w->findChildren<QLabel *>())
            toasts << l->text();
    }
    EXPECT_TRUE(toasts.join(u'|').contains(QStringLiteral("导出失败：图片过大"))) << toasts.join(u'|').toStdString();

    // A long picture within the limits is drawn whole at a lowered ratio.
    QString shorter;
    for (int i = 0; i < 1200; ++i)
        shorter += QStringLiteral("line %1\n").arg(i);
    RichTextExportPicture tall(imagePreviewBlocks(R"({"id":"c","type":"code","code":)" + Json(shorter).dump() + "}"),
                               std::nullopt, {}, &win.window);
    // The ratio asked for is an upper limit. A picture of 20000 points, for instance, fits 16384
    // pixels at no more than about 0.82. The image carries the ratio really used, so comparing its
    // height with that ratio shows that nothing was cut off.
    const QImage image = tall.render(2.0);
    EXPECT_LE(image.height(), 16384);
    EXPECT_LT(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(image.height(), int(std::ceil(tall.pictureHeight() * image.devicePixelRatio())));
}

TEST_F(ExportImagePreviewTest, FallbackPicturesAreReadOnlyInsideTheSpace) {
    kit_test::KitWindow win(QSize(1200, 800));
    QTemporaryDir elsewhere;
    // Both files are made before the local variable named picture is declared below, because from
    // there on that name hides the fixture's helper.
    const QString outside = picture(elsewhere.filePath(QStringLiteral("secret.png")), Qt::blue);
    const QString inside = picture(folders.assets + QStringLiteral("/x/inside.png"), Qt::green);
    // The outer file is given as a plain path and the inner one as a file URL. The caption matters
    // for the first, as it becomes the title of its placeholder.
    const std::string blocks = R"({"id":"a","type":"image","file":)" + Json(outside).dump() + R"(,"caption":"外部"},)" +
                               R"({"id":"b","type":"image","file":)" + Json(QUrl::fromLocalFile(inside).toString()).dump() +
                               "}";
    RichTextExportPicture picture(imagePreviewBlocks(blocks), std::nullopt, {}, &win.window);
    EXPECT_EQ(imagePreviewItem(picture, 1).state, QStringLiteral("loading")); // until the folders are known
    picture.setAssetFolders(folders);
    // Loading ends in the event loop some time after the folders are set, so the state is polled.
    // The refused picture is looked at once the good one has loaded.
    waitFor([&] { return imagePreviewItem(picture, 1).state == u"image"; });
    EXPECT_EQ(imagePreviewItem(picture, 0).state, QStringLiteral("placeholder"));
    EXPECT_EQ(imagePreviewItem(picture, 0).icon, QStringLiteral("image-off"));
    EXPECT_EQ(imagePreviewItem(picture, 0).title, QStringLiteral("外部"));
    EXPECT_EQ(imagePreviewItem(picture, 1).state, QStringLiteral("image"));
    // The loaded picture is drawn: green in the middle of its view.
    picture.setPadding(0);
    const QImage shot = picture.render(1.0);
    // Read after the padding has changed, because that moves the items. At a ratio of 1.0 a point
    // is a pixel, so the rectangle can be used directly on the image.
    const QRectF view = imagePreviewItem(picture, 1).rect;
    EXPECT_EQ(shot.pixelColor(view.center().toPoint()), QColor(Qt::green));
}
