/*
 * Checks the note commands, which export as Markdown, PDF and PNG, copy in three forms and give
 * read-only texts, on notes built in memory. A test wraps a ZorvNote in StoredNoteActions, runs a
 * command and compares the toasts, save names and requests recorded by the fixture. Exports are
 * awaited with run(), while copies are called plainly and polled for on the clipboard. The records
 * add up within a test, hence clearRecords() between steps. A liveLoadedNoteCount() of 0 shows
 * that the command let go of the document it loaded. Time stamps come from the fixture's fixed
 * clock.
 */
#include "note_actions_fixture.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorvline_shared/outside_json.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

using namespace zorv;
using namespace zorv::test::noteactions;
using zorv::test::run;
using zorv::test::noteeditor::documentJson;
using zorv::test::noteeditor::paragraphsJson;
using zorv::test::noteeditor::textBlock;

namespace {

// A missing field and an empty one are different inputs: the tests below expect other results for
// a title of nullopt than for "". Text and preview are missing unless given.
ZorvNote noteMixinTestNote(std::optional<QString> title, std::optional<QString> type, std::optional<QString> content,
                           std::optional<QString> text = std::nullopt, std::optional<QString> preview = std::nullopt) {
    ZorvNote n;
    n.title = std::move(title);
    n.noteType = std::move(type);
    n.noteContent = std::move(content);
    n.textContent = std::move(text);
    n.previewContent = std::move(preview);
    return n;
}

// Empty when the file cannot be opened, so an export that wrote nothing fails the comparison that
// follows.
QByteArray noteMixinTestRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString noteMixinTestClipboard() { return QGuiApplication::clipboard()->text(); }

// Polls until the clipboard holds the text and returns false when the wait gives up. It proves a
// copy only if the expected text differs from what the clipboard held before.
bool noteMixinTestWaitClipboard(const QString &expected) {
    return zorv::test::waitUntil([&] { return noteMixinTestClipboard() == expected; });
}

} // namespace

TEST_F(NoteActionsTest, MarkdownExportReadsEachStoredFormatAndFallsToTheLegacyPathOnBrokenJson) {
    // The field contains picks the branch in the loop below. Filled, the row expects one save
    // under fileName and the success toast; empty, it expects no save dialog and exactly the row's
    // toast. The field absent is checked only when filled.
    struct Case {
        const char *name;
        ZorvNote note;
        QString fileName;
        QString contains; // "" when nothing is saved
        QString absent;
        QString toast;
    };
    const QString json = documentJson({textBlock(QStringLiteral("h"), QStringLiteral("第一节"), richtext::BlockType::heading),
                                       textBlock(QStringLiteral("p"), QStringLiteral("hello 世界 😀"))});
    // The rows fix which field is read. Type "text" takes the text field, so the heading from its
    // content must not appear. Without content the preview is used, and without a title the time
    // stamp names the file. Broken JSON is refused even though the note has a text, while
    // copyAsText() in a later test does use the text in that case.
    const std::vector<Case> cases = {
        {"document JSON", noteMixinTestNote(QStringLiteral("文档"), QStringLiteral("richtext"), json),
         QStringLiteral("文档.md"), QStringLiteral("hello 世界 😀"), {}, {}},
        {"Markdown content", noteMixinTestNote(QStringLiteral("md"), QStringLiteral("rich"), QStringLiteral("# 标题\n\n正文一行")),
         QStringLiteral("md.md"), QStringLiteral("正文一行"), {}, {}},
        {"text field first", noteMixinTestNote(QStringLiteral("t"), QStringLiteral("text"), QStringLiteral("# 标题"), QStringLiteral("来自文本字段")),
         QStringLiteral("t.md"), QStringLiteral("来自文本字段"), QStringLiteral("标题"), {}},
        {"no content, preview only", noteMixinTestNote(std::nullopt, QStringLiteral("richtext"), std::nullopt, std::nullopt, QStringLiteral("只有预览")),
         QStringLiteral("20240501_093015.md"), QStringLiteral("只有预览"), {}, {}},
        {"broken JSON despite a text", noteMixinTestNote(QStringLiteral("坏"), QStringLiteral("richtext"), QStringLiteral("{\"blocks\": ["), QStringLiteral("有文本")),
         {}, {}, {}, QStringLiteral("当前笔记内容格式暂不支持导出 Markdown")},
        {"nothing at all", noteMixinTestNote(QStringLiteral("空"), QStringLiteral("richtext"), std::nullopt),
         {}, {}, {}, QStringLiteral("当前笔记内容格式暂不支持导出 Markdown")},
    };
    for (const Case &c : cases) {
        clearRecords();
        StoredNoteActions actions(c.note);
        run(actions.exportAsMarkdown(&context));
        // Checked before the branch, so the refused notes have to release what they loaded as
        // well.
        EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0) << c.name;
        if (c.contains.isEmpty()) {
            EXPECT_TRUE(savedNames.isEmpty()) << c.name;
            EXPECT_EQ(toasts, QStringList{c.toast}) << c.name;
            continue;
        }
        // An assertion, because the checks below read the file by this name and would only add
        // misleading failures.
        ASSERT_EQ(savedNames, QStringList{c.fileName + QStringLiteral("|md")}) << c.name;
        const QString written = QString::fromUtf8(noteMixinTestRead(out.filePath(c.fileName)));
        EXPECT_TRUE(written.contains(c.contains)) << c.name << ": " << written.toStdString();
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(written.contains(c.absent)) << c.name;
        }
        EXPECT_EQ(toasts, QStringList{QStringLiteral("导出成功：") + out.filePath(c.fileName)}) << c.name;
    }
}

TEST_F(NoteActionsTest, MarkdownSaveCancelledFailedOrBlankClaimsNothingFalse) {
    StoredNoteActions note(noteMixinTestNote(QStringLiteral("周报"), QStringLiteral("richtext"), paragraphsJson({QStringLiteral("内容")})));
    // The save dialog records the name before it answers nullopt, so one name with no toast means
    // the user was asked and then cancelled.
    cancelSave = true;
    run(note.exportAsMarkdown(nullptr));
    EXPECT_EQ(savedNames.size(), 1);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u',').toStdString();

    // A path that cannot be written is an error the user sees.
    clearRecords();
    cancelSave = false;
    // Nothing creates this folder, so the save dialog answers with a path where no file can be
    // opened for writing.
    saveFolder = out.filePath(QStringLiteral("missing/folder"));
    run(note.exportAsMarkdown(nullptr));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("导出失败："))) << toasts.first().toStdString();
    // Some reason has to follow the prefix; its wording is left open.
    EXPECT_GT(toasts.first().size(), QStringLiteral("导出失败：").size());

    // Markdown that is only white space: no dialog, no message.
    clearRecords();
    // The save dialog answers with a writable folder again, so a save made by mistake would show
    // as a name and a success toast.
    saveFolder.reset();
    // The title is not blank, so it is the white space of the body alone that stops the export.
    StoredNoteActions blank(noteMixinTestNote(QStringLiteral("空白"), QStringLiteral("richtext"), paragraphsJson({QStringLiteral("   ")})));
    run(blank.exportAsMarkdown(nullptr));
    EXPECT_TRUE(savedNames.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);
}

TEST_F(NoteActionsTest, FileNamesComeFromTheTitleOrTheTimeStamp) {
    struct Case {
        std::optional<QString> title;
        QString pdf, markdown, png;
    };
    // 1 May 2024, 9:30:15 on the fixture's clock, with every part padded to two digits.
    const QString stamp = QStringLiteral("20240501_093015");
    // Slashes, backslashes and control characters become underscores, and spaces at the ends are
    // cut. In "x\ty\n" the newline ends as "_" and is not trimmed away, so the result is "x_y_". A
    // title that is missing, empty or ".." gives the bare stamp for PDF and Markdown. PNG names
    // carry the stamp in every row, after 未命名笔记 when there is no usable title.
    const std::vector<Case> cases = {
        {std::nullopt, stamp + ".pdf", stamp + ".md", "未命名笔记-" + stamp + ".png"},
        {QStringLiteral("周报"), "周报.pdf", "周报.md", "周报-" + stamp + ".png"},
        {QStringLiteral("a/b\\c"), "a_b_c.pdf", "a_b_c.md", "a_b_c-" + stamp + ".png"},
        {QStringLiteral(".."), stamp + ".pdf", stamp + ".md", "未命名笔记-" + stamp + ".png"},
        {QStringLiteral(""), stamp + ".pdf", stamp + ".md", "未命名笔记-" + stamp + ".png"},
        {QStringLiteral("x\ty\n"), "x_y_.pdf", "x_y_.md", "x_y_-" + stamp + ".png"},
        {QStringLiteral(" 计划 😀 "), "计划 😀.pdf", "计划 😀.md", "计划 😀-" + stamp + ".png"},
    };
    for (const Case &c : cases) {
        ZorvNote n;
        n.title = c.title;
        const std::string name = c.title.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(NoteMixin::pdfFileName(n), c.pdf) << name;
        EXPECT_EQ(NoteMixin::markdownFileName(n), c.markdown) << name;
        EXPECT_EQ(NoteMixin::pngFileName(n), c.png) << name;
    }
}

TEST_F(NoteActionsTest, CopiesPutExactTextsOnTheRealClipboard) {
    // The copies need a real clipboard and so an X display. One outcome skips the test, one ends
    // it with nothing left to check in this process, and one goes on with the body below.
    switch (zorv::test::runOnXDisplay()) {
    case zorv::test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case zorv::test::XDisplayRun::doneElsewhere: return;
    case zorv::test::XDisplayRun::here: break;
    }
    const QString json = documentJson({textBlock(QStringLiteral("h"), QStringLiteral("标题"), richtext::BlockType::heading),
                                       textBlock(QStringLiteral("p"), QStringLiteral("hello \"world\" 😀"))});
    StoredNoteActions note(noteMixinTestNote(QStringLiteral("剪贴板"), QStringLiteral("richtext"), json));
    // Loads the same JSON and gives the expected plain text and Markdown, so the copies are
    // compared with the controller's own output and not with texts written out here.
    richtext::ZorvRichTextController reference(richtext::ZorvEditorPermission::read);
    ASSERT_TRUE(reference.tryLoadJsonAuto(json).succeeded());

    // The payload: prefix, newline, then exactly {"type":"blocks","blocks":[each block's JSON]}.
    const QString payload = QString::fromUtf8(
        R"(zorv-richtext-json:v1
{"type":"blocks","blocks":[{"id":"h","type":"heading","attrs":{"level":1,"indent":0},"content":[{"type":"text","text":"标题"}]},)"
        R"({"id":"p","type":"paragraph","attrs":{"indent":0},"content":[{"type":"text","text":"hello \"world\" 😀"}]}]})");
    note.copyAsRichText(nullptr);
    EXPECT_TRUE(noteMixinTestWaitClipboard(payload)) << noteMixinTestClipboard().toStdString() << "\n" << payload.toStdString();
    note.copyAsText(nullptr);
    EXPECT_TRUE(noteMixinTestWaitClipboard(reference.toPlainText())) << noteMixinTestClipboard().toStdString();
    note.copyAsMarkdown(nullptr);
    EXPECT_TRUE(noteMixinTestWaitClipboard(reference.toMarkdown())) << noteMixinTestClipboard().toStdString();
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);

    // "mindmap" and "mind" copy nothing and say nothing; "MindMap" is read as rich text.
    QGuiApplication::clipboard()->setText(QStringLiteral("原样"));
    for (const QString &type : {QStringLiteral("mindmap"), QStringLiteral("mind")}) {
        StoredNoteActions map(noteMixinTestNote(QStringLiteral("图"), type, paragraphsJson({QStringLiteral("不该复制")})));
        map.copyAsText(nullptr);
        map.copyAsRichText(nullptr);
        map.copyAsMarkdown(nullptr);
    }
    // No change is expected, so there is nothing to poll for. The pump gives a late copy time to
    // arrive before the clipboard is compared.
    zorv::test::pump(100ms);
    EXPECT_EQ(noteMixinTestClipboard(), QStringLiteral("原样"));
    EXPECT_TRUE(toasts.isEmpty());
    StoredNoteActions upper(noteMixinTestNote(QStringLiteral("图"), QStringLiteral("MindMap"), paragraphsJson({QStringLiteral("大小写")})));
    upper.copyAsText(nullptr);
    EXPECT_TRUE(noteMixinTestWaitClipboard(QStringLiteral("大小写"))) << noteMixinTestClipboard().toStdString();

    // Nothing readable: a message, and the clipboard keeps what it had.
    StoredNoteActions broken(noteMixinTestNote(QStringLiteral("坏"), QStringLiteral("richtext"), QStringLiteral("[{")));
    // "[{" starts like JSON but cannot be parsed, and this note has no text to use instead.
    broken.copyAsText(nullptr);
    zorv::test::pump(50ms);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("当前笔记内容格式暂不支持复制")});
    EXPECT_EQ(noteMixinTestClipboard(), QStringLiteral("大小写"));
    // Broken content with a text copies the text.
    StoredNoteActions withText(noteMixinTestNote(QStringLiteral("坏"), QStringLiteral("richtext"), QStringLiteral("[{"),
                                                 QStringLiteral("  备用文本 ")));
    withText.copyAsText(nullptr);
    EXPECT_TRUE(noteMixinTestWaitClipboard(QStringLiteral("备用文本")));
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);
}

TEST_F(NoteActionsTest, PdfAndImageExportsHandTheLoadedDocumentToTheirDialogsAndReleaseIt) {
    const QString json = paragraphsJson({QStringLiteral("一"), QStringLiteral("二")});
    // Without a title the two names differ: the file is named by the time stamp, while the title
    // shown in the document is 未命名笔记.
    StoredNoteActions untitled(noteMixinTestNote(std::nullopt, QStringLiteral("richtext"), json));
    run(untitled.exportAsPdf(nullptr));
    ASSERT_EQ(pdfRequests.size(), 1u);
    EXPECT_EQ(pdfRequests[0].fileName, QStringLiteral("20240501_093015.pdf"));
    EXPECT_EQ(pdfRequests[0].title, QStringLiteral("未命名笔记"));
    EXPECT_EQ(pdfRequests[0].blocks.size(), 2u);
    EXPECT_TRUE(bool(pdfRequests[0].imageResolver));
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);

    // The dialog fails: the user is told, and the document is released all the same.
    clearRecords();
    // The PDF dialog records its request and then throws. The exception must not leave
    // exportAsPdf(); its message ends up after the prefix of the toast.
    pdfDialogThrows = true;
    run(untitled.exportAsPdf(nullptr));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导出失败：对话框出错")});
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);
    pdfDialogThrows = false;

    // PNG of a rich-text note: the preview's bytes saved under the PNG name.
    clearRecords();
    // Two steps for a rich-text note: the preview returns the bytes, then the save dialog gives
    // the place to write them.
    run(untitled.exportAsPng(&context));
    ASSERT_EQ(imageRequests.size(), 1u);
    EXPECT_EQ(imageRequests[0].title, QStringLiteral("未命名笔记"));
    EXPECT_TRUE(imageRequests[0].mediaResolver != nullptr);
    EXPECT_EQ(savedNames, QStringList{QStringLiteral("未命名笔记-20240501_093015.png|png")});
    EXPECT_EQ(noteMixinTestRead(out.filePath(QStringLiteral("未命名笔记-20240501_093015.png"))), *previewBytes);
    // Closed without saving: no dialog, no message.
    clearRecords();
    // The preview now answers nullopt, which is how closing it looks to the export, so the save
    // dialog must not open.
    previewBytes.reset();
    run(untitled.exportAsPng(nullptr));
    EXPECT_TRUE(savedNames.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);

    // Content no reader takes.
    clearRecords();
    StoredNoteActions broken(noteMixinTestNote(QStringLiteral("坏"), QStringLiteral("richtext"), QStringLiteral("{")));
    run(broken.exportAsPdf(nullptr));
    run(broken.exportAsPng(nullptr));
    // Each export has its own message, in the order of the calls. The empty request lists below
    // show that both stopped before their dialogs.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("当前笔记内容格式暂不支持导出 PDF"),
                                   QStringLiteral("当前笔记内容格式暂不支持导出图片")}));
    EXPECT_TRUE(pdfRequests.empty());
    EXPECT_TRUE(imageRequests.empty());
}

// The export hands the dialog a function that turns an image block into an address. The test calls
// it for each block while the dialog is open, keeps a copy, and calls that again after the export
// has ended.
TEST_F(NoteActionsTest, PdfImageSourcesStayInsideTheSpaceAndEndWithTheLoadedNote) {
    std::vector<richtext::BlockPtr> blocks;
    // The spaces around the address are meant to be there: the resolver has to trim them.
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("web"), {.file = QStringLiteral(" https://example.com/a.png ")}));
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("outside"), {.file = QStringLiteral("/etc/hostname")}));
    // A web address in the assetId field is accepted just like one in the file field.
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("asset"), {.assetId = QStringLiteral("https://cdn.example.com/b.png")}));
    StoredNoteActions note(noteMixinTestNote(QStringLiteral("图片"), QStringLiteral("richtext"), documentJson(std::move(blocks))));
    std::vector<std::optional<QString>> during;
    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<const richtext::ImageBlockNode>)> kept;
    std::shared_ptr<const richtext::ImageBlockNode> first;
    // Copies the fixture's set and swaps only exportPdf, so toasts and saves are still recorded.
    // The new lambda refers to locals of this test and stays installed until TearDown(), so no PDF
    // export may run after the body has ended.
    RichContentControllerUi ui = richContentControllerUi();
    ui.exportPdf = [&](QWidget *, RichContentPdfExport request) -> QCoro::Task<> {
        for (const auto &block : request.blocks) {
            // The cast gives null for a block of another kind; this document holds only image
            // blocks.
            auto image = std::dynamic_pointer_cast<const richtext::ImageBlockNode>(block);
            std::optional<QString> source = co_await request.imageResolver(image);
            during.push_back(source);
        }
        // Both are copied out because the request ends with this coroutine, while the checks after
        // the export need the function and a block to call it with.
        kept = request.imageResolver;
        first = std::dynamic_pointer_cast<const richtext::ImageBlockNode>(request.blocks.front());
    };
    setRichContentControllerUi(ui);
    run(note.exportAsPdf(nullptr));
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(during[0], QStringLiteral("https://example.com/a.png"));
    EXPECT_EQ(during[1], std::nullopt); // a readable file outside the space's folders
    EXPECT_EQ(during[2], QStringLiteral("https://cdn.example.com/b.png"));
    // After the dialog closed the note is released: the resolver gives nothing more.
    ASSERT_TRUE(kept);
    // The same block gave a web address while the dialog was open, so the missing value comes from
    // the release and not from the block. Holding on to the resolver does not keep the note loaded
    // either.
    EXPECT_EQ(run(kept(first)), std::nullopt);
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);
}

TEST_F(NoteActionsTest, MindMapNotesExportAPngAndDrawboardsFail) {
    kit_test::KitWindow window(QSize(400, 300));
    // The note has no content at all, and the export must still draw a picture.
    StoredNoteActions map(noteMixinTestNote(QStringLiteral("思维导图 🧠"), QStringLiteral("mindmap"), std::nullopt));
    run(map.exportAsPng(&window.window));
    const QString name = QStringLiteral("思维导图 🧠-20240501_093015.png");
    ASSERT_EQ(savedNames, QStringList{name + QStringLiteral("|png")});
    QImage image;
    ASSERT_TRUE(image.loadFromData(noteMixinTestRead(out.filePath(name)), "PNG"));
    // Lower bounds only: they rule out an empty or tiny picture without fixing the layout of the
    // map.
    EXPECT_GT(image.width(), 64);
    EXPECT_GT(image.height(), 32);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导出成功：") + out.filePath(name)});

    clearRecords();
    StoredNoteActions board(noteMixinTestNote(QStringLiteral("白板"), QStringLiteral("drawboard"),
                                              QStringLiteral("{\"elements\":[],\"version\":2}")));
    // The failure comes before the save dialog, so no name is recorded, and it is reported with
    // the general prefix and not with the message for unsupported formats.
    run(board.exportAsPng(&window.window));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("导出失败："))) << toasts.first().toStdString();
    EXPECT_TRUE(savedNames.isEmpty());
}

TEST_F(NoteActionsTest, ReadOnlyTextsOfTheNote) {
    StoredNoteActions lines(noteMixinTestNote(std::nullopt, QStringLiteral("RichText"), std::nullopt, QStringLiteral("正文"),
                                              QStringLiteral("\n  a \r\n\n b\nc\r\nd\n\ne\nf\ng\n")));
    // Each line is trimmed, empty lines are dropped and the first six are kept, so "g", the
    // seventh, is left out. "\r\n" ends a line just as "\n" does.
    EXPECT_EQ(lines.notePreviewText(), QStringLiteral("a\nb\nc\nd\ne\nf"));
    EXPECT_EQ(lines.noteReadableText(), QStringLiteral("正文"));
    EXPECT_EQ(lines.noteTitle(), QStringLiteral("未命名笔记"));
    EXPECT_TRUE(lines.isRichTextNote());

    // Text and preview hold only white space and count as missing, so both readings fall to the
    // document content. The empty title is kept here, unlike in file names, where "" gives way to
    // the time stamp.
    StoredNoteActions fromContent(noteMixinTestNote(QStringLiteral(""), QStringLiteral("richtext"),
                                                    paragraphsJson({QStringLiteral("内容里的字")}), QStringLiteral("  "),
                                                    QStringLiteral("\n")));
    EXPECT_EQ(fromContent.noteReadableText(), QStringLiteral("内容里的字"));
    EXPECT_EQ(fromContent.notePreviewText(), QStringLiteral("内容里的字"));
    EXPECT_EQ(fromContent.noteTitle(), QString()); // present but empty stays
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);

    // Case does not matter, and "rich" may stand anywhere in the type, as in "myRichNote". An
    // empty or missing type is not rich text.
    const std::vector<std::pair<std::optional<QString>, bool>> kinds = {
        {QStringLiteral("rich"), true},  {QStringLiteral("richtext"), true}, {QStringLiteral("TEXT"), true},
        {QStringLiteral("myRichNote"), true}, {QStringLiteral("mindmap"), false}, {QStringLiteral("drawboard"), false},
        {QString(), false}, {std::nullopt, false}};
    for (const auto &[type, rich] : kinds)
        EXPECT_EQ(NoteMixin::isRichTextNoteType(type), rich) << type.value_or(QStringLiteral("<none>")).toStdString();

    ZorvNote timed;
    timed.createTime = Moment::local(2024, 5, 1, 9, 7);
    StoredNoteActions times(timed);
    // Month, day, hour and minute are not padded here, unlike in the stamps of the file names:
    // 9:07 on 1 May gives "9:7".
    EXPECT_EQ(times.getCreateTime(), QStringLiteral("2024-5-1 9:7"));
    // Only createTime was set; a missing time gives an empty string, and so does a missing note
    // below.
    EXPECT_EQ(times.getUpdateTime(), QString());
    EXPECT_EQ(StoredNoteActions(std::nullopt).getCreateTime(), QString());
}
