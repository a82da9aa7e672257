/*
 * Runs the commands of a rich text note controller (copy, paste, image insertion, export, save,
 * conversion, find panel, toolbar mode) against notes stored by the fixture and checks what comes
 * out. The controllers reach the user through a global set of UI callbacks. The fixture replaces
 * these with recorders, so toasts, suggested file names and export requests end up in lists that
 * the tests compare. A test stores a note, opens a controller on it, places the selection or caret
 * where the command needs one, and drives the coroutine to its end with test::run. Tests that make
 * the database or the disk refuse writes lift the refusal before their first assertion on the
 * result, because a failed ASSERT leaves the test at once.
 */
#include "note_editor_fixtures.h"

#include "core/space/space_util.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/clipboard_service.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_block_description.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorvline_shared/outside_json.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {


// Fixture that owns the opened controllers and the recorders behind the UI callbacks. The
// callbacks are global and capture this fixture, so they must not outlive it.
class RichContentCommandsTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        RichContentControllerUi ui;
        ui.toast = [this](const QString &text, QWidget *) { toasts << text; };
        // Stands in for the save dialog: records the suggestion as "name|extensions", for example
        // "导出笔记.md|md", and answers with a path in the temporary folder, so the export really
        // writes a file there.
        ui.saveFile = [this](QString fileName, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
            savedNames << fileName + u'|' + extensions.join(u',');
            co_return out.filePath(fileName);
        };
        // Keeps the request and writes nothing, so a PDF export leaves no entry in savedNames.
        ui.exportPdf = [this](QWidget *, RichContentPdfExport request) -> QCoro::Task<> {
            pdfRequests.push_back(std::move(request));
            co_return;
        };
        // Answers with fixed bytes in place of a rendered picture. The PNG export writes them
        // unchanged, which lets a test compare the file's content exactly.
        ui.exportImagePreview = [this](QWidget *, RichContentImageExport request) -> QCoro::Task<std::optional<QByteArray>> {
            imageRequests.push_back(std::move(request));
            co_return QByteArray("png bytes");
        };
        setRichContentControllerUi(ui);
    }
    // The controllers go first, while the callbacks and the base fixture they may use still exist.
    // Then the callbacks are emptied, since they point into this object, and the base is torn down
    // last.
    void TearDown() override {
        controllers.clear();
        setRichContentControllerUi({});
        NoteEditorTest::TearDown();
    }
    // Opens a controller on the note and waits until its editor exists, as loading goes on after
    // onInit returns. The returned pointer stays valid until TearDown, also when more notes are
    // opened: a growing vector moves the unique_ptrs, not the controllers. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    ZorvRichContentController *open(const ZorvNote &note) {
        auto controller =
            std::make_unique<ZorvRichContentController>(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
        ZorvRichContentController *raw = controller.get();
        raw->onInit(nullptr, nullptr);
        EXPECT_TRUE(test::waitUntil([raw] { return raw->richTextBootstrap() != nullptr; }));
        controllers.push_back(std::move(controller));
        return raw;
    }
    // Selects the characters from "from" up to "to" within one block; equal offsets give a
    // collapsed caret. The block is given by index and its id is looked up in the document, so the
    // index must exist at the time of the call.
    static void select(richtext::ZorvRichTextController &editor, int block, int from, int to) {
        const QString id = editor.document()->block(block)->id();
        editor.setSelection(richtext::DocumentSelection{richtext::DocumentPosition::text(id, block, from),
                                                        richtext::DocumentPosition::text(id, block, to)});
    }

    QTemporaryDir out;
    // Parent widget handed to the commands; it is never shown.
    QWidget context;
    QStringList toasts;
    QStringList savedNames;
    std::vector<RichContentPdfExport> pdfRequests;
    std::vector<RichContentImageExport> imageRequests;
    // Declared last, so even without TearDown the controllers would be destroyed before the lists
    // that the callbacks write to.
    std::vector<std::unique_ptr<ZorvRichContentController>> controllers;
};

} // namespace

TEST_F(RichContentCommandsTest, CopyAndPasteOnTheRealClipboard) {
    // The body runs only in the "here" case; the two others leave before the clipboard is touched.
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    const ZorvNote note = storedNote(QStringLiteral("剪贴板"), documentJson({textBlock(QStringLiteral("h"), QStringLiteral("标题"), richtext::BlockType::heading),
                                                                           textBlock(QStringLiteral("p"), QStringLiteral("hello world"))}));
    ZorvRichContentController *controller = open(note);
    richtext::ZorvRichTextController &editor = *controller->richTextController();
    QClipboard *clipboard = QGuiApplication::clipboard();

    // A collapsed caret copies the whole note: payload keys in order, HTML and plain text.
    select(editor, 1, 2, 2);
    test::run(controller->copyAsRichText(&context));
    // The clipboard owns this object and the next copy replaces it, so every check on it comes
    // before the next copy command.
    const QMimeData *copied = clipboard->mimeData();
    ASSERT_TRUE(copied);
    const QString payload = QString::fromUtf8(copied->data(QStringLiteral("application/x-zorv-richtext")));
    // An ASSERT, because the next step cuts the header off by its length and parses the rest as
    // JSON.
    ASSERT_TRUE(payload.startsWith(QStringLiteral("zorv-richtext-json:v1\n{"))) << payload.toStdString();
    const Json full = parseOutsideJson(payload.mid(QStringLiteral("zorv-richtext-json:v1\n").size()));
    QStringList keys;
    for (auto it = full.begin(); it != full.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Sorted keys would read blocks, plain, type, so this holds only if the writer puts them in
    // this order and the parsed Json keeps it.
    EXPECT_EQ(keys, (QStringList{"type", "blocks", "plain"}));
    EXPECT_EQ(full["type"], "blocks");
    EXPECT_EQ(full["blocks"].size(), 2u);
    EXPECT_EQ(full["plain"].get<QString>(), editor.toPlainText());
    EXPECT_TRUE(copied->html().contains(QStringLiteral("hello world")));
    EXPECT_EQ(copied->text(), editor.toPlainText());

    // A selection copies only itself.
    select(editor, 1, 0, 5);
    test::run(controller->copyAsRichText(&context));
    EXPECT_EQ(clipboard->mimeData()->text(), QStringLiteral("hello"));

    // Markdown and text go as plain text.
    test::run(controller->copyAsMarkdown(&context));
    // The selection still covers just "hello", yet the result begins with the heading of the first
    // block: the Markdown and plain text commands take the whole note whatever is selected.
    EXPECT_TRUE(clipboard->text().startsWith(QStringLiteral("# 标题")));
    test::run(controller->copyAsText(&context));
    EXPECT_EQ(clipboard->text(), editor.toPlainText());

    // Puts the given formats on the clipboard together, as one copy from another program would.
    // setMimeData takes ownership of the object, so it is not deleted here. The events are pumped
    // for 50 ms so that the change has been handled before the paste reads it.
    auto putOnClipboard = [&](const std::function<void(QMimeData &)> &fill) {
        auto *data = new QMimeData;
        fill(*data);
        clipboard->setMimeData(data);
        test::pump(std::chrono::milliseconds(50));
    };
    auto documentText = [&] { return editor.toPlainText(); };

    // An image beside HTML: only the image is inserted.
    select(editor, 1, 11, 11);
    // The caret is at offset 11, the end of "hello world", so nothing is selected that the paste
    // could replace.
    putOnClipboard([](QMimeData &d) {
        d.setData(QStringLiteral("image/png"), test::media::pngBytes(4, 3, Qt::green));
        d.setHtml(QStringLiteral("<p>from html</p>"));
    });
    test::run(controller->pasteAsRichText());
    // The note started without images, so the count is exactly what this paste added.
    int images = 0;
    for (const richtext::BlockPtr &b : editor.document()->blocks())
        images += b->type() == richtext::BlockType::image;
    EXPECT_EQ(images, 1);
    EXPECT_FALSE(documentText().contains(QStringLiteral("from html")));

    // HTML beside Markdown: the HTML.
    select(editor, 1, 0, 0);
    putOnClipboard([](QMimeData &d) {
        d.setHtml(QStringLiteral("<p>html wins</p>"));
        d.setData(QStringLiteral("text/markdown"), "**markdown loses**");
    });
    test::run(controller->pasteAsRichText());
    EXPECT_TRUE(documentText().contains(QStringLiteral("html wins")));
    EXPECT_FALSE(documentText().contains(QStringLiteral("markdown loses")));

    // The private header in the plain text wins even over an image.
    putOnClipboard([](QMimeData &d) {
        // The same header that the rich text copy writes, here followed by an inline payload
        // instead of whole blocks.
        d.setText(QStringLiteral("zorv-richtext-json:v1\n{\"type\":\"inline\",\"runs\":[{\"text\":\"私有内容\"}],\"plain\":\"私有内容\"}"));
        d.setData(QStringLiteral("image/png"), test::media::pngBytes(4, 3, Qt::green));
    });
    // Still the count taken after the first image paste. It must not grow, although the clipboard
    // offers a PNG again.
    const int imagesBefore = images;
    test::run(controller->pasteAsRichText());
    EXPECT_TRUE(documentText().contains(QStringLiteral("私有内容")));
    images = 0;
    for (const richtext::BlockPtr &b : editor.document()->blocks())
        images += b->type() == richtext::BlockType::image;
    EXPECT_EQ(images, imagesBefore);

    // A format paste reads the plain text and hands it to that reader.
    putOnClipboard([](QMimeData &d) { d.setText(QStringLiteral("**粗体**")); });
    test::run(controller->pasteAsMarkdown());
    // Both checks are needed: the word alone would also be found if the Markdown had been inserted
    // as raw text, asterisks included.
    EXPECT_TRUE(documentText().contains(QStringLiteral("粗体")));
    EXPECT_FALSE(documentText().contains(QStringLiteral("**粗体**")));
}

TEST_F(RichContentCommandsTest, ImageInsertionIsRefusedWithoutEditing) {
    const ZorvNote note = storedNote(QStringLiteral("只读"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("x"))}));
    ZorvRichContentController *controller = open(note);
    richtext::ExternalImageBlockDescription image;
    image.source = QStringLiteral("asset-1");
    image.width = 4;
    image.height = 3;
    // An empty list is refused even while editing is allowed, which is why this call comes before
    // the permission changes.
    EXPECT_FALSE(test::run(controller->insertPreparedRichTextImages({})));
    controller->richTextController()->setPermission(richtext::ZorvEditorPermission::read);
    EXPECT_FALSE(test::run(controller->insertPreparedRichTextImage(image)));
    // The refused calls must leave no trace: still the one text block, and a revision of 0, so the
    // note does not count as changed.
    EXPECT_EQ(controller->richTextController()->document()->blockCount(), 1);
    EXPECT_EQ(controller->richTextRevision(), 0);
    controller->richTextController()->setPermission(richtext::ZorvEditorPermission::edit);
    // The same description is accepted once editing is allowed, so the earlier refusal came from
    // the permission and not from the image.
    EXPECT_TRUE(test::run(controller->insertPreparedRichTextImage(image)));
    EXPECT_EQ(controller->richTextController()->document()->blockCount(), 2);
    // The new image reaches the cache at once.
    EXPECT_EQ(controller->cachedRichTextRevision(), controller->richTextRevision());
}

TEST_F(RichContentCommandsTest, ExportsSuggestTheTitleAndGoThroughTheSaver) {
    const ZorvNote note = storedNote(QStringLiteral("  导出笔记 "), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("正文"))}));
    ZorvRichContentController *controller = open(note);
    test::run(controller->exportAsMarkdown(&context));
    test::run(controller->exportAsPdf(&context));
    test::run(controller->exportAsPng(&context));
    // The blanks around the stored title "  导出笔记 " are gone from the names. The PDF is missing
    // here because its name travels in the request instead.
    EXPECT_EQ(savedNames, (QStringList{"导出笔记.md|md", "导出笔记.png|png"}));
    ASSERT_EQ(pdfRequests.size(), 1u);
    EXPECT_EQ(pdfRequests.front().fileName, QStringLiteral("导出笔记.pdf"));
    EXPECT_EQ(pdfRequests.front().title, QStringLiteral("导出笔记"));
    // One block, the body text: the title is passed in its own field and not added to the blocks.
    EXPECT_EQ(pdfRequests.front().blocks.size(), 1u);
    EXPECT_TRUE(pdfRequests.front().imageResolver);
    ASSERT_EQ(imageRequests.size(), 1u);
    EXPECT_EQ(imageRequests.front().title, QStringLiteral("导出笔记"));
    EXPECT_TRUE(imageRequests.front().mediaResolver);
    QFile markdown(out.filePath(QStringLiteral("导出笔记.md")));
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    // The title heads the file, as the note shows it above its text.
    EXPECT_EQ(QString::fromUtf8(markdown.readAll()).trimmed(), QStringLiteral("# 导出笔记\n\n正文"));
    QFile png(out.filePath(QStringLiteral("导出笔记.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_EQ(png.readAll(), QByteArray("png bytes"));
    // Two messages for three exports: the PDF callback reports nothing back, and the controller
    // shows no success for it.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("导出成功：") + out.filePath(QStringLiteral("导出笔记.md")),
                                   QStringLiteral("导出成功：") + out.filePath(QStringLiteral("导出笔记.png"))}));

    // An empty note opens no save dialog.
    savedNames.clear();
    // The note does have a block, but it holds only spaces, and that counts as empty.
    const ZorvNote empty = storedNote(QStringLiteral("空"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("  "))}));
    test::run(open(empty)->exportAsMarkdown(&context));
    EXPECT_TRUE(savedNames.isEmpty());
}

// A save the file refuses names the cause in the user's words, not in SQLite's: a full disk (the
// file may not grow) and a file that cannot be written (as in a read-only folder).
TEST_F(RichContentCommandsTest, AUserSaveTheFileRefusesNamesTheCause) {
    // Each case gives a statement that makes the database refuse writes, one that lifts this, and
    // the exact message the user must see.
    const struct {
        const char *name;
        const char *refuse; // on the open handle
        const char *allow;
        QString said;
    } cases[] = {
        {"a full disk", "PRAGMA max_page_count = %1", "PRAGMA max_page_count = 1073741823", QStringLiteral("保存失败：磁盘空间不足")},
        {"a file that cannot be written", "PRAGMA query_only = 1", "PRAGMA query_only = 0",
         QStringLiteral("保存失败：空间文件夹只读，无法写入")},
    };
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by both rounds; without this the second would find the first
        // one's message and fail the count below.
        toasts.clear();
        const ZorvNote note = storedNote(QStringLiteral("磁盘"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("正文"))}));
        ZorvRichContentController *controller = open(note);
        richtext::ZorvRichTextController &editor = *controller->richTextController();
        // Offset 2 is the end of "正文", so the long text is appended.
        select(editor, 0, 2, 2);
        editor.insertText(QString(20000, QChar(0x5b57))); // more than the file's free pages hold
        std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(path));
        // The current size becomes the upper limit in the full disk case: no page can be added,
        // and only pages already free in the file can be filled.
        const qint64 pages = test::run(db->query(QStringLiteral("PRAGMA page_count"))).first().at(0).toInt();
        test::run(db->execute(QString::fromLatin1(c.refuse).arg(pages)));
        test::run(runUserSave(controller->saveNote(), &context));
        // Lifted before any assertion, since a failed ASSERT would otherwise leave the connection
        // refusing the writes of whatever runs next.
        test::run(db->execute(QString::fromLatin1(c.allow)));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts.first(), c.said);
        // The refused text is still held as unsaved, not dropped.
        EXPECT_TRUE(controller->isCache());
    }
}

// A save the user asked for that the store refuses (a full disk) says so and leaves the note
// unsaved; once the store takes writes again, the next save stores the text.
TEST_F(RichContentCommandsTest, AUserSaveTheStoreRefusesIsShownAndCanBeTriedAgain) {
    const ZorvNote note = storedNote(QStringLiteral("磁盘"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("正文"))}));
    ZorvRichContentController *controller = open(note);
    richtext::ZorvRichTextController &editor = *controller->richTextController();
    select(editor, 0, 2, 2);
    editor.insertText(QStringLiteral(" 新"));
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(path));
    // A save may insert a row or update one, so both ways are blocked. arg replaces every %1 in
    // the text, giving for example the trigger refuse_INSERT with BEFORE INSERT.
    for (const char *when : {"INSERT", "UPDATE"})
        test::run(db->execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON zorv_note BEGIN "
                                             "SELECT RAISE(ABORT, 'database or disk is full'); END;")
                                  .arg(QLatin1String(when))));
    test::run(runUserSave(controller->saveNote(), &context));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("保存失败："))) << toasts.first().toStdString();
    // A message raised by a trigger is not one of the causes put into the user's words above, so
    // its own text is shown after the prefix.
    EXPECT_TRUE(toasts.first().contains(QStringLiteral("disk is full"))) << toasts.first().toStdString();
    EXPECT_TRUE(controller->isCache());
    // The edit at offset 2 makes "正文 新"; the stored row must still lack it.
    EXPECT_FALSE(rowOf(note.uuid)->noteContent.value_or(QString()).contains(QStringLiteral("正文 新")));

    for (const char *when : {"INSERT", "UPDATE"})
        test::run(db->execute(QStringLiteral("DROP TRIGGER refuse_%1;").arg(QLatin1String(when))));
    // Nothing is typed in between: the second save has to store the text kept from the refused
    // one.
    test::run(runUserSave(controller->saveNote(), &context));
    // Still the one message of the failure; the successful save adds none.
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_TRUE(rowOf(note.uuid)->noteContent.value_or(QString()).contains(QStringLiteral("正文 新")));
    EXPECT_FALSE(controller->isCache());
}

// An export the disk cannot take whole is a failure, not "导出成功", and leaves no cut file:
// the limit on file sizes stands in for a full disk (the file took its first 4 KB and no more).
TEST_F(RichContentCommandsTest, AnExportTheDiskCannotTakeWholeIsReportedAsAFailure) {
    const ZorvNote note = storedNote(QStringLiteral("满盘"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("正文"))}));
    ZorvRichContentController *controller = open(note);
    // Starts from the callbacks set by the fixture, so the toast recorder and the temporary folder
    // stay in use and only the image source changes.
    RichContentControllerUi ui = richContentControllerUi();
    ui.exportImagePreview = [](QWidget *, RichContentImageExport) -> QCoro::Task<std::optional<QByteArray>> {
        co_return QByteArray(8192, 'p'); // less than the file's buffer: every write call succeeds
    };
    setRichContentControllerUi(ui);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error instead, which the export can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards. Of the 8192 bytes, 4096 fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    test::run(controller->exportAsPng(&context));
    // The limit holds for the whole process, so it is restored before the assertions, and before
    // the signal gets its old handling back.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("导出失败："))) << toasts.first().toStdString();
    // The 4096 bytes that did fit must not remain under the export's name.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("满盘.png"))));
}

TEST_F(RichContentCommandsTest, ConversionTexts) {
    int asked = 0;
    RichContentControllerUi ui = richContentControllerUi();
    ui.confirm = [&](QWidget *, QString, QString, QString, QString) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    setRichContentControllerUi(ui);
    // Nothing stored: nothing to convert.
    const ZorvNote empty = storedNote(QStringLiteral("空"), QString());
    test::run(open(empty)->convertToMindMap(&context));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("笔记内容为空，无法转换")});
    // The empty content is noticed before the question, so the user is not asked to confirm
    // something that cannot be done.
    EXPECT_EQ(asked, 0);
    // Declined: nothing changes.
    const ZorvNote note = storedNote(QStringLiteral("保留"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("x"))}));
    test::run(open(note)->convertToMindMap(&context));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rowOf(note.uuid)->noteType, QStringLiteral("richtext"));
    // Still the message from the empty note: declining is no failure and shows nothing.
    EXPECT_EQ(toasts.size(), 1);

    // Confirmed, but nothing can be made of the content.
    ui.confirm = [&](QWidget *, QString, QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    // The local struct was changed after it was handed over, so it has to be set again for the new
    // answer to count.
    setRichContentControllerUi(ui);
    // Valid JSON that is not a document: it is not empty, so the conversion passes the first check
    // and fails only when the mind map is to be made.
    const ZorvNote odd = storedNote(QStringLiteral("怪"), QStringLiteral("{\"something\":\"else\"}"));
    test::run(open(odd)->convertToMindMap(&context));
    EXPECT_EQ(toasts.last(), QStringLiteral("转换失败：无法生成思维导图内容"));
    // The failed conversion must leave the stored note a rich text note, although the user had
    // confirmed.
    EXPECT_EQ(rowOf(odd.uuid)->noteType, QStringLiteral("richtext"));
}

TEST_F(RichContentCommandsTest, PhoneFindPanelAndToolbarMode) {
    const ZorvNote note = storedNote(QStringLiteral("查找"), documentJson({textBlock(QStringLiteral("p"), QStringLiteral("find me here"))}));
    ZorvRichContentController *controller = open(note);
    richtext::ZorvEditorBootstrap *instance = controller->richTextBootstrap();
    // No selection: the panel stays closed.
    select(*controller->richTextController(), 0, 3, 3);
    // The caret stands at offset 3 with nothing selected, so there is no word to search for, and
    // no find controller is created either.
    EXPECT_FALSE(controller->openMobileFindPanel(instance));
    EXPECT_FALSE(controller->isMobileFindPanelVisible());
    EXPECT_EQ(controller->mobileFindReplaceController(), nullptr);
    // Another instance is refused.
    EXPECT_FALSE(controller->openMobileFindPanel(nullptr));
    // A selected word becomes the query.
    select(*controller->richTextController(), 0, 5, 7);
    EXPECT_TRUE(controller->openMobileFindPanel(instance));
    ASSERT_TRUE(controller->mobileFindReplaceController());
    // Offsets 5 to 7 of "find me here" are "me".
    EXPECT_EQ(controller->mobileFindReplaceController()->query(), QStringLiteral("me"));
    controller->dismissMobileFindPanel(instance);
    EXPECT_FALSE(controller->isMobileFindPanelVisible());
    // Closing the panel also clears the query on the editor's own find controller, not just the
    // panel's visibility.
    EXPECT_FALSE(instance->findReplaceController()->hasQuery());

    // The toolbar mode is stored under its setting and read by the next controller.
    EXPECT_EQ(controller->desktopToolbarMode(), richtext::ZorvDesktopToolbarMode::fixed);
    controller->setDesktopToolbarMode(richtext::ZorvDesktopToolbarMode::selectionFloating);
    EXPECT_EQ(configService().readRaw(QStringLiteral("zorvline.note.richText.desktopToolbarMode")), Json("selectionFloating"));
    // A second controller on the same note starts with the stored mode, so the value comes from
    // the settings and not from the first controller.
    EXPECT_EQ(open(note)->desktopToolbarMode(), richtext::ZorvDesktopToolbarMode::selectionFloating);
    controller->setDesktopToolbarMode(richtext::ZorvDesktopToolbarMode::fixed);
    // Going back to the initial mode writes "fixed" out; the setting is not removed.
    EXPECT_EQ(configService().readRaw(QStringLiteral("zorvline.note.richText.desktopToolbarMode")), Json("fixed"));
}
