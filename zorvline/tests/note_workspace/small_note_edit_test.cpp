// The small note editor: readiness, what counts as empty, inserting a picked image or
// video into the note being written, and handing the editor on.
#include "note_page_fixture.h"

#include "features/note/desktop/edit/small_note_edit_controller.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_video_store.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rich_text_document.h"

#include <QImage>
#include <QRegularExpression>

using namespace zorv;
using namespace zorv::notepage;

namespace {
// Members are initialised in the order they are declared, so context exists before the two that
// take its address, and view's initialiser can read controller. The controller member is a plain
// pointer set once: a later view->setController() does not change it.
struct SmallEditorHost {
    QWidget context;
    SmallNoteEditController *controller = new SmallNoteEditController(&context);
    ui::MvcView *view = new ui::MvcView(controller, &context);
    SmallEditorHost() {
        context.resize(400, 300);
        context.show();
        view->mount();
    }
};

// Wraps a comma-separated run of block objects in a version 1 document:
// {"id":"d","type":"divider"} becomes {"version":1,"blocks":[{"id":"d","type":"divider"}]}.
QString smallBlocks(const QString &blocks) { return QStringLiteral(R"({"version":1,"blocks":[%1]})").arg(blocks); }

} // namespace

class SmallNoteEditTest : public NotePageTest {
protected:
    void SetUp() override {
        NotePageTest::SetUp();
        SmallNoteEditController::setToast([this](QWidget *, const QString &text) { toasts << text; });
    }
    void TearDown() override {
        // Both hooks hold lambdas that capture this, so they are cleared before the fixture object
        // goes away.
        SmallNoteEditController::setToast(nullptr);
        SmallNoteEditController::setFilePicker(nullptr);
        NotePageTest::TearDown();
    }
    // Installs a picker that notes the question and answers at once with file; std::nullopt stands
    // for a cancelled dialog. It has to be called before the insert it is meant for.
    void pickFile(std::optional<SmallNoteEditController::PickedFile> file) {
        // The lambda is a coroutine, and its captures live in the closure, not in the coroutine's
        // frame. The installed picker must therefore stay in place until the insert that called it
        // has finished.
        SmallNoteEditController::setFilePicker(
            [this, file](QWidget *, QStringList extensions, bool withBytes) -> QCoro::Task<std::optional<SmallNoteEditController::PickedFile>> {
                // One entry per call, such as "mp4,mov" or "png,jpg+bytes", so comparing asked
                // with a one-element list also proves that the picker was opened exactly once.
                asked << extensions.join(u',') + (withBytes ? QStringLiteral("+bytes") : QString());
                co_return file;
            });
    }
    QStringList toasts, asked;
};

TEST_F(SmallNoteEditTest, ReadyAndEmpty) {
    // This controller was never given to a view, so it has no editor: it is not ready, yet it
    // counts as empty.
    SmallNoteEditController before;
    EXPECT_FALSE(before.isEditorReady());
    EXPECT_TRUE(before.isEditorEmpty());
    SmallEditorHost host;
    ASSERT_TRUE(host.controller->isEditorReady());
    EXPECT_TRUE(host.controller->isEditorEmpty());
    struct Case {
        const char *name;
        QString blocks;
        bool empty;
    };
    // Whitespace alone does not count as content, in a paragraph or in code. An image, a divider
    // or a video does count, although none of them holds text.
    const Case cases[] = {
        {"blank paragraphs", R"({"id":"a","type":"paragraph","content":[{"type":"text","text":"  \n "}]},{"id":"b","type":"paragraph","content":[]})", true},
        {"empty code and callout", R"({"id":"c","type":"code","code":"   "},{"id":"k","type":"callout","content":[]})", true},
        {"text", R"({"id":"a","type":"paragraph","content":[{"type":"text","text":"买菜"}]})", false},
        {"code", R"({"id":"c","type":"code","code":"x = 1"})", false},
        {"image only", R"({"id":"i","type":"image","assetId":"a1","width":640,"height":480})", false},
        {"divider only", R"({"id":"d","type":"divider"})", false},
        {"video only", R"({"id":"v","type":"video","assetId":"v"})", false},
    };
    for (const Case &c : cases) {
        // replaceDocument swaps the whole document, so the one host can serve every case without
        // blocks left over from the case before.
        host.controller->richTextController()->replaceDocument(richtext::RichTextJsonCodec::decode(smallBlocks(c.blocks)));
        EXPECT_EQ(host.controller->isEditorEmpty(), c.empty) << c.name;
    }
}

TEST_F(SmallNoteEditTest, InsertingAPickedImage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("截图.png"));
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    QByteArray bytes;
    {
        // The second case needs the encoded PNG itself, not the pixels, so the saved file is read
        // back.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    struct Case {
        const char *name;
        std::optional<SmallNoteEditController::PickedFile> file;
        bool inserted;
        QString toast;
    };
    // A path of blanks counts as no path, and the bytes are used instead. With neither path nor
    // bytes the reading fails; with bytes that are no image and a name without an extension the
    // insertion fails, and each has its own toast. Cancelling is silent.
    const Case cases[] = {
        {"path", SmallNoteEditController::PickedFile{path, QStringLiteral("截图.png"), bytes.size(), std::nullopt}, true, {}},
        {"bytes without a path", SmallNoteEditController::PickedFile{QStringLiteral("  "), QStringLiteral("内存.png"), std::nullopt, bytes}, true, {}},
        {"neither", SmallNoteEditController::PickedFile{QString(), QStringLiteral("空.png"), std::nullopt, QByteArray()}, false,
         QStringLiteral("无法读取图片文件")},
        {"no image kind", SmallNoteEditController::PickedFile{QString(), QStringLiteral("说明"), std::nullopt, QByteArray("plain words")},
         false, QStringLiteral("图片插入失败")},
        {"cancelled", std::nullopt, false, {}},
    };
    for (const Case &c : cases) {
        // A fresh editor for each case, so an image inserted by an earlier case cannot satisfy a
        // later one.
        SmallEditorHost host;
        toasts.clear();
        asked.clear();
        pickFile(c.file);
        test::run(host.controller->insertImage(&host.context));
        EXPECT_EQ(asked, QStringList{QStringLiteral("png,jpg,jpeg,gif,webp,bmp+bytes")}) << c.name;
        // The block kind is looked up in the encoded JSON, which relies on the codec writing no
        // space after the colon.
        const auto blocks = host.controller->richTextController()->document()->blocks();
        bool hasImage = false;
        for (const auto &b : blocks)
            hasImage = hasImage || richtext::RichTextJsonCodec::encodeBlockUtf8(*b).find("\"type\":\"image\"") != std::string::npos;
        EXPECT_EQ(hasImage, c.inserted) << c.name;
        EXPECT_EQ(host.controller->isEditorEmpty(), !c.inserted) << c.name;
        EXPECT_EQ(toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast}) << c.name;
    }
}

TEST_F(SmallNoteEditTest, InsertingAPickedVideo) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("片段.mp4"));
    {
        // The inner scope destroys the QFile, which flushes and closes it before the insert gets
        // to the path.
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2048 equal bytes are no playable film, yet this case expects the insert to succeed: the
        // clip's content does not have to decode.
        f.write(QByteArray(2048, '\x01'));
    }
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    struct Case {
        const char *name;
        std::optional<SmallNoteEditController::PickedFile> file;
        bool inserted;
        bool toast;
    };
    // The text file is handed over although the picker was asked for video extensions only, so the
    // controller has to check the answer itself.
    const Case cases[] = {
        {"a clip", SmallNoteEditController::PickedFile{clip, QStringLiteral("片段.mp4"), 2048, std::nullopt}, true, false},
        {"not a video", SmallNoteEditController::PickedFile{text, QStringLiteral("notes.txt"), 5, std::nullopt}, false, true},
        {"cancelled", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SmallEditorHost host;
        toasts.clear();
        asked.clear();
        pickFile(c.file);
        test::run(host.controller->insertVideo(&host.context));
        // No "+bytes" here, unlike for images: a video is taken by its path and the picker is not
        // asked to load it into memory.
        EXPECT_EQ(asked, QStringList{QStringLiteral("mp4,mov,m4v,webm,avi,mkv")}) << c.name;
        QString videoJson;
        for (const auto &b : host.controller->richTextController()->document()->blocks()) {
            const std::string json = richtext::RichTextJsonCodec::encodeBlockUtf8(*b);
            if (json.find("\"type\":\"video\"") != std::string::npos)
                videoJson = QString::fromStdString(json);
        }
        EXPECT_EQ(!videoJson.isEmpty(), c.inserted) << c.name << " " << toasts.join(u'|').toStdString();
        // The block carries a generated id and the picked file's name.
        if (c.inserted) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral(R"("id":"video-\d+-[0-9a-f]{1,5}")")).match(videoJson).hasMatch()) << videoJson.toStdString();
            EXPECT_TRUE(videoJson.contains(QStringLiteral("片段"))) << videoJson.toStdString();
        }
        // Only whether a toast came is checked; the wording is covered through
        // videoInsertFailureText in the next test.
        EXPECT_EQ(!toasts.isEmpty(), c.toast) << c.name << " " << toasts.join(u'|').toStdString();
    }
}

TEST_F(SmallNoteEditTest, VideoFailureTextsAndBlockIds) {
    using R = ZorvLineRichTextVideoAssetFailureReason;
    struct Case {
        std::optional<ZorvLineRichTextVideoAssetFailure> failure;
        QString text;
    };
    // Only unsupportedType shows its own message, trimmed, and falls back to a fixed text when
    // that is blank. The details "io" and "disk" are not shown, a cancel gives no text, and a
    // missing failure reads like a failed write.
    const Case cases[] = {
        {ZorvLineRichTextVideoAssetFailure{R::canceled, QStringLiteral("x")}, QString()},
        {ZorvLineRichTextVideoAssetFailure{R::unsupportedType, QString()}, QStringLiteral("不支持的视频格式")},
        {ZorvLineRichTextVideoAssetFailure{R::unsupportedType, QStringLiteral("   ")}, QStringLiteral("不支持的视频格式")},
        {ZorvLineRichTextVideoAssetFailure{R::unsupportedType, QStringLiteral(" 不支持 .flv 视频 ")}, QStringLiteral("不支持 .flv 视频")},
        {ZorvLineRichTextVideoAssetFailure{R::readFailed, QStringLiteral("io")}, QStringLiteral("无法读取视频文件")},
        {ZorvLineRichTextVideoAssetFailure{R::writeFailed, QStringLiteral("disk")}, QStringLiteral("视频插入失败")},
        {std::nullopt, QStringLiteral("视频插入失败")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SmallNoteEditController::videoInsertFailureText(c.failure), c.text);
    const QRegularExpression form(QStringLiteral(R"(^video-(\d+)-[0-9a-f]{1,5}$)"));
    // The clock gives milliseconds and the id holds microseconds, hence the factor 1000. Values of
    // this size, about 1.8e15, stay below 2^53, so the conversion to double further down is exact.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    for (int i = 0; i < 5; ++i) {
        const auto m = form.match(SmallNoteEditController::newRichTextBlockId());
        ASSERT_TRUE(m.hasMatch());
        // The tolerance of 5e6 is five seconds, room for the time that passes between reading now
        // and making the last id.
        EXPECT_NEAR(double(m.captured(1).toLongLong()), double(now), 5e6); // microseconds
    }
}

TEST_F(SmallNoteEditTest, AReplacingControllerTakesTheEditorOver) {
    SmallEditorHost host;
    richtext::ZorvEditorBootstrap *bootstrap = host.controller->bootstrap();
    ZorvLineRichTextAssetAdapter *adapter = host.controller->assetAdapter();
    // These values are taken before the handover, so the checks after it compare identity: the new
    // controller must hold the very same objects, not equal new ones.
    auto focus = host.controller->focusNode();
    TagPopupController *tags = host.controller->tagPopupController();
    EXPECT_EQ(tags->type, QStringLiteral("note"));
    EXPECT_EQ(tags->editController, host.controller);
    EXPECT_EQ(host.controller->tagPopupController(), tags); // made once
    SmallNoteEditController *previous = host.controller;
    auto *next = new SmallNoteEditController(&host.context);
    // Setting the controller on the mounted view performs the handover. The tag popup is passed on
    // too, and its editController must be turned to the new owner, or it would go on working for
    // the old one.
    host.view->setController(next);
    EXPECT_EQ(next->bootstrap(), bootstrap);
    EXPECT_EQ(next->assetAdapter(), adapter);
    EXPECT_EQ(next->focusNode(), focus);
    EXPECT_EQ(next->tagPopupController(), tags);
    EXPECT_EQ(tags->editController, next);
    EXPECT_FALSE(previous->bootstrap());
    EXPECT_FALSE(previous->richTextController());
    previous->onDispose(); // releases nothing of the editor it handed on
    EXPECT_FALSE(bootstrap->isDisposed());
    EXPECT_FALSE(adapter->isDisposed());
    // Work that ends after the host went away is dropped quietly.
    pickFile(std::nullopt);
    // The picker notes its question before it answers, so an empty asked shows that with a null
    // context it was not opened at all.
    test::run(next->insertImage(nullptr));
    EXPECT_TRUE(asked.isEmpty());
    // The editor now belongs to next alone, and disposing the view makes it let go of the
    // bootstrap and the focus node.
    host.view->dispose();
    EXPECT_FALSE(next->bootstrap());
    EXPECT_FALSE(next->focusNode());
}
