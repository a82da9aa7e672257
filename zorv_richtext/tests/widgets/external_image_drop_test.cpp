// External images: pairing a batch (a file and its pixels are one image), and drops onto
// the editor through Qt's drag events.
#include "editor_fixtures.h"
#include "testsupport/run_task.h"
#include "widgets/external_image_drop.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/input/external_image_store.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QBuffer>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Encodes a real PNG in memory, so that code reading the pixel size from the bytes finds the given
// width and height.
QByteArray dropPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Describes each input by its display name; files are as big as the map says (0: unknown).
class RecordingStore : public ExternalImageStore {
public:
    // Finishes without suspending. The input is taken by value, so the coroutine owns it for as
    // long as it runs.
    QCoro::Task<ExternalImageStoreResult> prepare(ExternalImageInput input) override {
        prepared << externalImageDisplayName(input) + (input.kind == ExternalImageInputKind::memory ? "#m" : "#f");
        const QString name = externalImageDisplayName(input);
        ExternalImageBlockDescription description;
        description.source = QStringLiteral("stored:") + name;
        description.name = name;
        description.altText = name;
        // Pixels in memory are measured from their own bytes. A file gets a size only when the
        // test has put one into fileSizes; otherwise width and height stay unset, which is how a
        // test presents a file of unknown size.
        if (input.kind == ExternalImageInputKind::memory) {
            if (const auto size = externalImagePixelSizeFromBytes(*input.bytes)) {
                description.width = size->width;
                description.height = size->height;
            }
        } else if (fileSizes.contains(name) && fileSizes[name].width() > 0) {
            description.width = fileSizes[name].width();
            description.height = fileSizes[name].height();
        }
        co_return ExternalImageStoreResult::described(description);
    }
    QStringList prepared;
    // Keyed by display name, which is the stem: /pictures/shot.png is looked up as "shot".
    QHash<QString, QSize> fileSizes;
};

// The recording store never opens the path, so no such file has to exist for it.
ExternalImageInput fileInput(const QString &name, ExternalImageInputSource source) {
    return ExternalImageInput::filePath(QStringLiteral("/pictures/") + name + ".png", source);
}

// An empty name becomes no file name at all, as for bare pixels on a clipboard. The default 20 by
// 10 is what the pairing test looks for when it checks whose size an image took.
ExternalImageInput memoryInput(const QString &name, ExternalImageInputSource source, int w = 20, int h = 10) {
    return ExternalImageInput::memory(dropPng(w, h), name.isEmpty() ? std::nullopt : std::optional<QString>(name + ".png"),
                                      source, QStringLiteral("image/png"));
}

// Blocks until the whole batch is prepared. The store is shared with the caller, which can change
// fileSizes between two batches.
std::vector<ExternalImageBlockDescription> prepare(std::shared_ptr<RecordingStore> store,
                                                   std::vector<ExternalImageInput> inputs) {
    return zorv::test::run(prepareExternalImages(store, std::move(inputs)));
}

// Qt hands a drag's moves only to the widget that took its entry: each check here is an entry.
void sendDrag(EditorHarness &h, const QPointF &at, const QMimeData &data) {
    // The event keeps only a pointer to the data, so the caller's QMimeData has to outlive the
    // call. Callers pump afterwards, because the highlight follows from a check whose answer is
    // applied later.
    QDragEnterEvent event(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(h.editor->viewport(), &event);
}

void sendDrop(EditorHarness &h, const QPointF &at, const QMimeData &data) {
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(h.editor->viewport(), &event);
}

int imageBlocks(const EditorHarness &h) {
    int count = 0;
    // The comparison adds 0 or 1 for each block.
    for (int i = 0; i < h.controller.document()->blockCount(); ++i)
        count += h.controller.document()->blockOrNull(i)->type() == BlockType::image;
    return count;
}

// Found by object name; the result is null while no overlay exists, which highlightShown() counts
// as not shown.
QWidget *dropOverlay(EditorHarness &h) {
    return h.editor->findChild<QWidget *>(ExternalImageDropTarget::overlayName);
}

bool highlightShown(EditorHarness &h) {
    QWidget *overlay = dropOverlay(h);
    return overlay && overlay->isVisible();
}

} // namespace

// The file has no known size in the first batch, so it keeps its own source but takes 30 by 10
// from the pixels.
TEST(ExternalImageBatch, AClipboardFileAndItsPixelsMakeOneImageSizedByThePixels) {
    auto store = std::make_shared<RecordingStore>();
    const auto images = prepare(store, {fileInput("shot", ExternalImageInputSource::clipboard),
                                        memoryInput({}, ExternalImageInputSource::clipboard, 30, 10)});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].source, QStringLiteral("stored:shot"));
    EXPECT_EQ(images[0].width, 30);
    EXPECT_EQ(images[0].height, 10);

    // A known file size with the same aspect ratio stays; another ratio takes the pixels'.
    store->fileSizes["shot"] = QSize(60, 20);
    // 60 by 20 and 30 by 10 are both 3:1, so the file's width of 60 is kept.
    EXPECT_EQ(prepare(store, {fileInput("shot", ExternalImageInputSource::clipboard),
                              memoryInput({}, ExternalImageInputSource::clipboard, 30, 10)})[0]
                  .width,
              60);
    store->fileSizes["shot"] = QSize(20, 60);
    // 20 by 60 is 1:3 against the pixels' 3:1, so the width becomes 30.
    EXPECT_EQ(prepare(store, {fileInput("shot", ExternalImageInputSource::clipboard),
                              memoryInput({}, ExternalImageInputSource::clipboard, 30, 10)})[0]
                  .width,
              30);
}

TEST(ExternalImageBatch, PairingByStemAdjacencyAndKind) {
    auto store = std::make_shared<RecordingStore>();
    // Two dropped files a and b, then a's pixels: paired by stem, two blocks.
    const auto dropped = prepare(store, {fileInput("a", ExternalImageInputSource::drop),
                                         fileInput("b", ExternalImageInputSource::drop),
                                         memoryInput("a", ExternalImageInputSource::drop)});
    // The pixels of a reach past b to the file with the same stem. They add no third block, and
    // the result keeps the order of the files.
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].source, QStringLiteral("stored:a"));
    EXPECT_EQ(dropped[0].width, 20);
    EXPECT_EQ(dropped[1].source, QStringLiteral("stored:b"));

    // Two memory images never pair.
    EXPECT_EQ(prepare(store, {memoryInput("x", ExternalImageInputSource::clipboard),
                              memoryInput("x", ExternalImageInputSource::clipboard)})
                  .size(),
              2u);
    // "Pasted image" pairs only when it sits next to a file on the clipboard.
    EXPECT_EQ(prepare(store, {fileInput("c", ExternalImageInputSource::clipboard),
                              memoryInput({}, ExternalImageInputSource::clipboard)})
                  .size(),
              1u);
    // The nameless pixels follow d directly and join a file, so three inputs give two images.
    EXPECT_EQ(prepare(store, {fileInput("c", ExternalImageInputSource::clipboard),
                              fileInput("d", ExternalImageInputSource::clipboard),
                              memoryInput({}, ExternalImageInputSource::clipboard)})
                  .size(),
              2u);
    // The same neighbours in a drop stay apart: with no name there is no stem to match, and
    // adjacency counts only for the clipboard.
    EXPECT_EQ(prepare(store, {fileInput("c", ExternalImageInputSource::drop),
                              memoryInput({}, ExternalImageInputSource::drop)})
                  .size(),
              2u);
}

TEST(ExternalImageDrop, DroppedFilesAndAFolderThatFallsBackToTheImageData) {
    // Declared before the editor, so the folder is removed only after the editor that uses it has
    // gone.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    {
        // The inner scope closes the file, which writes out its buffered bytes before the editor
        // reads it.
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dropPng(16, 8));
    }
    EditorHarness h({para("p", QStringLiteral("text")), para("q", QStringLiteral("more"))}, QSize(800, 600),
                    [&dir](EditorHarness &, ZorvRichTextEditorSettings &s) {
                        s.externalImagesEnabled = true;
                        s.externalImageStore =
                            std::make_shared<ExternalImageIoStore>(ExternalImageIoStore::Options{dir.path(), {}});
                    });
    ASSERT_TRUE(h.editor->viewport()->acceptDrops());
    const QPointF at(60, 30);
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(png)});
    sendDrag(h, at, file);
    h.pump();
    EXPECT_TRUE(highlightShown(h));
    sendDrop(h, at, file);
    // The highlight goes during the drop event itself, with no pump in between, while the image
    // block arrives later and has to be waited for.
    EXPECT_FALSE(highlightShown(h));
    ASSERT_TRUE(QTest::qWaitFor([&h] { return imageBlocks(h) == 1; }, 5000));
    EXPECT_EQ(imageBlocks(h), 1);

    // A folder is no image: the item's image data stands in.
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path() + "/")});
    folder.setData(QStringLiteral("image/png"), dropPng(4, 4));
    const auto inputs = ExternalImageDropTarget::readDropInputs(folder);
    // The folder's address is skipped and the PNG data gives the one input. Having no name of its
    // own, it gets a default one.
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].kind, ExternalImageInputKind::memory);
    EXPECT_EQ(inputs[0].fileName, QStringLiteral("dropped-image.png"));
    // Below the content, away from the new image's own controls.
    const QPointF low(60, h.viewportHeight() - 20);
    sendDrag(h, low, folder);
    h.pump();
    EXPECT_TRUE(highlightShown(h));
    sendDrop(h, low, folder);
    ASSERT_TRUE(QTest::qWaitFor([&h] { return imageBlocks(h) == 2; }, 5000));
    EXPECT_EQ(imageBlocks(h), 2);
    QMimeData bareFolder;
    bareFolder.setUrls({QUrl::fromLocalFile(dir.path() + "/")});
    // With neither an image file nor image data nothing can be inserted, so the list is empty and
    // the drag below shows no highlight.
    EXPECT_TRUE(ExternalImageDropTarget::readDropInputs(bareFolder).empty());
    sendDrag(h, at, bareFolder);
    h.pump();
    EXPECT_FALSE(highlightShown(h));
}

TEST(ExternalImageDrop, ExclusionsLateChecksAndDisabledEditors) {
    EditorHarness h({para("p", QStringLiteral("text"))}, QSize(800, 600),
                    [](EditorHarness &, ZorvRichTextEditorSettings &s) { s.externalImagesEnabled = true; });
    QMimeData data;
    data.setData(QStringLiteral("image/png"), dropPng(4, 4));
    const QPointF at(60, 30);

    // A drag that leaves before its check's answer is applied leaves no highlight.
    sendDrag(h, at, data);
    // The check is still pending right after the entry. Leaving now has to cancel it, or the pump
    // below would apply a late answer and leave a highlight with no drag under it.
    EXPECT_EQ(h.editor->privateState().drop->isActive(), false);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(h.editor->viewport(), &leave);
    h.pump();
    EXPECT_FALSE(highlightShown(h));

    // Over an exclusion area (a drag handle, say) the drop is refused.
    struct FixedKey : ViewKey {
        RenderBoxGeometry geometry;
        std::optional<RenderBoxGeometry> renderBox() const override { return geometry; }
    };
    auto box = std::make_shared<FixedKey>();
    // The area is given in global coordinates. It covers x 20 to 100 and y 10 to 50 of the
    // viewport, so the drag at (60, 30) is at its centre and the later one at (300, 30) is well
    // outside.
    const QPointF origin = h.editor->viewport()->mapToGlobal(QPointF(20, 10));
    box->geometry = RenderBoxGeometry{QSizeF(80, 40), QTransform::fromTranslate(origin.x(), origin.y())};
    h.editor->geometryRegistry().registerSelectionExclusion(box);
    // The entry is taken (so the moves come) but offers no drop there.
    QDragEnterEvent over(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(h.editor->viewport(), &over);
    h.pump();
    // On entry the refusal shows only in the drop action.
    EXPECT_EQ(over.dropAction(), Qt::IgnoreAction);
    EXPECT_FALSE(highlightShown(h));
    // Moved beside it, the drag is taken; back over it, refused again.
    const QPointF beside(300, 30);
    QDragMoveEvent taken(beside.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(h.editor->viewport(), &taken);
    h.pump();
    EXPECT_TRUE(taken.isAccepted());
    EXPECT_EQ(taken.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(highlightShown(h));
    QDragMoveEvent back(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(h.editor->viewport(), &back);
    h.pump();
    // A move over the area is refused by not accepting the event, unlike the entry above, and the
    // highlight goes with it.
    EXPECT_FALSE(back.isAccepted());
    EXPECT_FALSE(highlightShown(h));
    QDragLeaveEvent gone;
    QCoreApplication::sendEvent(h.editor->viewport(), &gone);
    h.editor->geometryRegistry().unregisterSelectionExclusion(box);

    // With default settings external images are off, so the viewport takes no drops.
    EditorHarness off({para("p")});
    EXPECT_FALSE(off.editor->viewport()->acceptDrops());
    EditorHarness readOnly({para("p")}, QSize(800, 600), [](EditorHarness &, ZorvRichTextEditorSettings &s) {
        s.externalImagesEnabled = true;
        // Read-only wins over the enabled setting.
        s.readOnly = true;
    });
    EXPECT_FALSE(readOnly.editor->viewport()->acceptDrops());
}

// A path and raw bytes both have to survive encoding unchanged, and in the same order.
TEST(ExternalImageDrop, TheAppsOwnImageDragsRoundTrip) {
    const std::vector<ExternalImageInput> inputs{
        ExternalImageInput::filePath(QStringLiteral("/p/a.png"), ExternalImageInputSource::drop),
        ExternalImageInput::memory(dropPng(3, 3), QStringLiteral("m.png"), ExternalImageInputSource::drop,
                                   QStringLiteral("image/png"))};
    const auto back = decodeExternalImageInputs(encodeExternalImageInputs(inputs));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].location, inputs[0].location);
    EXPECT_EQ(back[1].bytes, inputs[1].bytes);
    // Nested empty arrays are valid JSON of the wrong shape; the next input is no JSON at all.
    // Both decode to an empty list instead of failing.
    EXPECT_TRUE(decodeExternalImageInputs("[[[[[[[[]]]]]]]]").empty());
    EXPECT_TRUE(decodeExternalImageInputs("not json").empty());
}
