/*
 * Drives picture and video insertion from the file picker into a live rich text controller and
 * checks the blocks, toasts and busy flags that result. The fixture replaces the global picker and
 * toast hooks with lambdas over its own members: a test sets the picker's answer, runs an
 * insertion and reads back the calls and messages. An optional gate holds the picker open, so a
 * test can act in the middle of an insertion. The hooks point into the fixture, so TearDown has to
 * clear them.
 */
#include "note_editor_fixtures.h"

#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/rich_content_support.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_video_store.h"
#include "parts/editor/richtext/zorv_rich_text_media_insertion.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_input.h"
#include "zorv_ui/mvc_view.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {


class MediaInsertionTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        RichContentControllerUi ui;
        ui.toast = [this](const QString &text, QWidget *) { toasts << text; };
        setRichContentControllerUi(ui);
        setRichTextFilePicker([this](QStringList extensions, bool withData) -> QCoro::Task<std::optional<QList<RichTextPickedFile>>> {
            // Records the request as one string: the extensions joined by commas, then "|data" if
            // the file bytes were asked for as well.
            pickerCalls << extensions.join(u',') + (withData ? QStringLiteral("|data") : QString());
            if (gate) {
                // The coroutine keeps its own reference, so the gate outlives the wait even if the
                // member changes meanwhile.
                std::shared_ptr<RichContentFlush> held = gate;
                RichContentFlush::Awaiter wait{held.get()};
                co_await wait;
            }
            std::optional<QList<RichTextPickedFile>> answer = picked; // a copy: the member stays
            co_return answer;
        });
        const ZorvNote note = storedNote(QStringLiteral("媒体"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("x"))}));
        controller = new ZorvRichContentController(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
        view = std::make_unique<ui::MvcView>(controller);
        // A child of the view, so it goes with the view and needs no delete of its own.
        context = new QWidget(view.get());
        view->mount();
        // The document arrives asynchronously; the tests use richTextController() without a null
        // check and rely on this wait.
        ASSERT_TRUE(test::waitUntil([this] { return controller->richTextBootstrap() != nullptr; }));
    }
    void TearDown() override {
        // The view was built on the raw controller pointer, so it goes first.
        view.reset();
        delete controller;
        // Both hooks capture this and would otherwise point to a destroyed fixture in later tests.
        setRichTextFilePicker({});
        setRichContentControllerUi({});
        NoteEditorTest::TearDown();
    }
    int imageBlocks() const {
        int n = 0;
        for (const richtext::BlockPtr &b : controller->richTextController()->document()->blocks())
            n += b->type() == richtext::BlockType::image;
        return n;
    }
    // The file is flushed and closed when f goes out of scope, so the returned path can be read at
    // once.
    QString writeTemp(const QString &name, const QByteArray &bytes) {
        const QString path = spaceDir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    void insertImage() {
        test::run(ZorvRichTextMediaInsertion::insertImageFromPicker(context, controller, RichTextMediaHost::desktop));
    }

    ZorvRichContentController *controller = nullptr;
    std::unique_ptr<ui::MvcView> view;
    QWidget *context = nullptr;
    QStringList toasts;
    QStringList pickerCalls;
    // An empty optional plays a cancelled picker.
    std::optional<QList<RichTextPickedFile>> picked;
    // Null lets the picker answer at once; a set gate suspends it until finish() is called.
    std::shared_ptr<RichContentFlush> gate;
};

} // namespace

TEST_F(MediaInsertionTest, PickedImagesAreCheckedStoredAndInserted) {
    struct Case {
        const char *name;
        RichTextPickedFile file;
        int inserted;
        QStringList toasts;
    };
    const QByteArray png = test::media::pngBytes(5, 4, Qt::blue);
    // A file is given as name, path, size and bytes. The first case has only a path and the second
    // only bytes, so both ways of reading are covered. The third has neither and fails at reading,
    // while the text file is refused by its type although it could be read.
    const std::vector<Case> cases = {
        {"an upper-case extension", {QStringLiteral("photo.PNG"), writeTemp(QStringLiteral("photo.PNG"), png), png.size(), std::nullopt}, 1, {}},
        {"no extension, PNG bytes", {QStringLiteral("photo"), QString(), png.size(), png}, 1, {}},
        {"a supported name without path or bytes", {QStringLiteral("photo.png"), QString(), 0, std::nullopt}, 0, {"无法读取图片文件"}},
        {"an unsupported file", {QStringLiteral("notes.txt"), writeTemp(QStringLiteral("notes.txt"), "text"), 4, QByteArray("text")}, 0, {"不支持的图片格式"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        pickerCalls.clear();
        // The cases share one document, so inserted pictures add up and only the difference
        // counts.
        const int before = imageBlocks();
        picked = QList<RichTextPickedFile>{c.file};
        {
            richtext::ZorvRichTextController &editor = *controller->richTextController();
            const QString id = editor.document()->block(0)->id();
            // A collapsed caret at offset 1, the end of the stored one-letter text "x".
            editor.setSelection(richtext::DocumentSelection::collapsed(richtext::DocumentPosition::text(id, 0, 1)));
        }
        insertImage();
        EXPECT_EQ(pickerCalls, QStringList{QStringLiteral("png,jpg,jpeg,gif,webp,bmp|data")});
        EXPECT_EQ(imageBlocks() - before, c.inserted);
        EXPECT_EQ(toasts, c.toasts);
        // The flag has to fall after a refused file too, or the next insertion would be ignored as
        // a second request.
        EXPECT_FALSE(ZorvRichTextMediaInsertion::isInsertingImage(controller));
    }
    // Cancelled: nothing.
    picked.reset();
    toasts.clear();
    const int before = imageBlocks();
    insertImage();
    EXPECT_EQ(imageBlocks(), before);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(MediaInsertionTest, AReloadWhileThePickerIsOpenInsertsNothing) {
    const QByteArray png = test::media::pngBytes(5, 4, Qt::blue);
    picked = QList<RichTextPickedFile>{{QStringLiteral("a.png"), writeTemp(QStringLiteral("a.png"), png), png.size(), png}};
    gate = std::make_shared<RichContentFlush>();
    // The task runs up to the closed gate and stays there, so the insertion is under way with the
    // picker open.
    auto running = ZorvRichTextMediaInsertion::insertImageFromPicker(context, controller, RichTextMediaHost::desktop);
    EXPECT_TRUE(ZorvRichTextMediaInsertion::isInsertingImage(controller));
    // A second request while the picker is open is ignored.
    test::run(ZorvRichTextMediaInsertion::insertImageFromPicker(context, controller, RichTextMediaHost::phone));
    // Still one call: the second request returned without reaching the picker, whose gate would
    // have held it.
    EXPECT_EQ(pickerCalls.size(), 1);
    test::run(controller->refresh()); // a new editor instance
    gate->finish(nullptr);
    test::run(std::move(running));
    // The file is a valid picture, so it is the replaced editor that leaves neither a block nor a
    // message.
    EXPECT_EQ(imageBlocks(), 0);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(ZorvRichTextMediaInsertion::isInsertingImage(controller));
}

TEST_F(MediaInsertionTest, FailureTexts) {
    using R = richtext::ExternalImageInputRejectionReason;
    // Reasons that come down to an unreadable file share one text; no reason at all gives the
    // general failure.
    const std::vector<std::pair<std::optional<R>, QString>> images = {
        {R::unsupportedImageType, "不支持的图片格式"}, {R::emptyData, "无法读取图片文件"},
        {R::missingFileLocation, "无法读取图片文件"},  {R::directory, "无法读取图片文件"},
        {R::unsupportedUriScheme, "无法读取图片文件"}, {R::fileNotFound, "无法读取图片文件"},
        {R::notAFile, "无法读取图片文件"},             {R::fileAccessFailed, "无法读取图片文件"},
        {R::writeFailed, "图片资源保存失败"},          {R::unsupportedPlatform, "当前平台不支持插入图片"},
        {std::nullopt, "图片插入失败"},
    };
    for (const auto &[reason, text] : images)
        EXPECT_EQ(ZorvRichTextMediaInsertion::imageAssetFailureText(reason), text);

    using V = ZorvLineRichTextVideoAssetFailureReason;
    // The failure's own message is used only for an unsupported type, trimmed, and a blank one
    // falls back to a fixed text. The "x" in the other rows must not show, and cancelling gives an
    // empty text.
    const std::vector<std::pair<std::optional<ZorvLineRichTextVideoAssetFailure>, QString>> videos = {
        {ZorvLineRichTextVideoAssetFailure{V::canceled, "x"}, ""},
        {ZorvLineRichTextVideoAssetFailure{V::unsupportedType, "  不支持的视频类型: .flv  "}, "不支持的视频类型: .flv"},
        {ZorvLineRichTextVideoAssetFailure{V::unsupportedType, "  "}, "不支持的视频格式"},
        {ZorvLineRichTextVideoAssetFailure{V::readFailed, "x"}, "无法读取视频文件"},
        {ZorvLineRichTextVideoAssetFailure{V::writeFailed, "x"}, "视频插入失败"},
        {std::nullopt, "视频插入失败"},
    };
    for (const auto &[failure, text] : videos)
        EXPECT_EQ(ZorvRichTextMediaInsertion::videoAssetFailureText(failure), text);

    const QString id = ZorvRichTextMediaInsertion::newVideoBlockId();
    // A run of decimal digits, then one to five lower-case hex digits, for example "video-17-0af".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^video-\\d+-[0-9a-f]{1,5}$")).match(id).hasMatch()) << id.toStdString();
}

TEST_F(MediaInsertionTest, VideosFromThePicker) {
    // An unsupported video: the store's message.
    picked = QList<RichTextPickedFile>{{QStringLiteral("clip.txt"), writeTemp(QStringLiteral("clip.txt"), "abc"), 3, std::nullopt}};
    test::run(ZorvRichTextMediaInsertion::insertVideoFromPicker(context, controller, RichTextMediaHost::phone));
    // No "|data" here: unlike for pictures, the bytes of a video are not asked for.
    EXPECT_EQ(pickerCalls.last(), QStringLiteral("mp4,mov,m4v,webm,avi,mkv"));
    // Pins one non-empty message and leaves its wording to the store.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_FALSE(toasts.first().isEmpty());
    EXPECT_FALSE(ZorvRichTextMediaInsertion::isInsertingVideo(controller));

    // A video into a read-only editor changes nothing: "视频插入失败".
    toasts.clear();
    // Filler bytes are enough: the second attempt below inserts this file although it is no
    // playable clip.
    picked = QList<RichTextPickedFile>{{QStringLiteral("clip.mp4"), writeTemp(QStringLiteral("clip.mp4"), QByteArray(64, 'v')), 64, std::nullopt}};
    controller->richTextController()->setPermission(richtext::ZorvEditorPermission::read);
    test::run(ZorvRichTextMediaInsertion::insertVideoFromPicker(context, controller, RichTextMediaHost::desktop));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("视频插入失败")});
    controller->richTextController()->setPermission(richtext::ZorvEditorPermission::edit);
    toasts.clear();
    // The picker hands out a copy of the same file again, so only the permission differs from the
    // refused attempt.
    test::run(ZorvRichTextMediaInsertion::insertVideoFromPicker(context, controller, RichTextMediaHost::desktop));
    EXPECT_TRUE(toasts.isEmpty());
    int videos = 0;
    for (const richtext::BlockPtr &b : controller->richTextController()->document()->blocks())
        videos += b->type() == richtext::BlockType::video;
    // One in total also shows that the read-only attempt left no block behind.
    EXPECT_EQ(videos, 1);

}
