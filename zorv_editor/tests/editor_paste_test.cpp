// Paste and drops with the real clipboard and real drop events: the four paste modes, the
// editor's own copy pasted back, pictures from the clipboard and dropped files.
#include "edit_widget_fixtures.h"
#include "editor_asset_fixtures.h"

#include "zorv_editor/editor/utils/copy_utils.h"
#include "zorv_editor/file_utils.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace editortest {
namespace {

using zorv::editor::fixtures::pictureBytes;
using zorv::editor::fixtures::writeFileBytes;

// Stores assets in a space folder: a new uuid each, the file named by it and the given
// name's suffix.
class PasteAssets : public zorv::editor::fixtures::TestAssetsManager {
public:
    using TestAssetsManager::TestAssetsManager;
    // The parameters are taken by value, so they outlive the suspension at co_await. A failed
    // write gives an empty result and leaves no entry in the list of created assets.
    QCoro::Task<std::optional<ZorvAssetsFile>> createFile(QString fileName, QByteArray bytes) override {
        const QString uuid = UuidUtils::v1();
        // The suffix comes with its dot, so a name ending in ".png" gives the uuid followed by
        // ".png".
        const QString name = uuid + FileUtils::getFileSuffix(fileName);
        const QString path = co_await getAssetFilePath(uuid, name);
        if (!writeFileBytes(path, bytes))
            co_return std::nullopt;
        ZorvAssetsFile file;
        file.uuid = uuid;
        file.name = name;
        file.path = path;
        created.append(file);
        co_return file;
    }
    // Finds just the assets that this object created. An unknown uuid and a file that cannot be
    // opened both end in an empty result.
    QCoro::Task<std::optional<QByteArray>> readFile(QString uuid) override {
        for (const ZorvAssetsFile &file : created)
            if (file.uuid == uuid) {
                // The path can be dereferenced without a check because createFile sets it before
                // it appends the entry.
                QFile f(*file.path);
                if (f.open(QIODevice::ReadOnly))
                    co_return f.readAll();
            }
        co_return std::nullopt;
    }
    // In order of creation, which the drop test relies on to match each asset with its file.
    QList<ZorvAssetsFile> created;
};

struct PasteFixture {
    // The order of these members matters. The assets take their folder from the temporary
    // directory and the widget keeps a pointer to the assets, so destruction in reverse order
    // removes the widget first and the folder last.
    QTemporaryDir space;
    PasteAssets assets{space.path()};
    std::unique_ptr<WidgetFixture> w;
    explicit PasteFixture(const std::string &stored, EditOptions options = {}) {
        w = std::make_unique<WidgetFixture>(stored, std::move(options), QSize(800, 600), QMarginsF(20, 20, 20, 20), EditTheme::light(),
                                            std::nullopt, &assets);
    }
    WidgetFixture &f() { return *w; }
    // Stored blocks as JSON.
    Json stored() { return Json::parse(yDocToJsonUtf8(*w->doc)); }
};

// Puts the given formats on the clipboard as one set of data. A missing value leaves its format
// out altogether instead of adding an empty one, so tests can tell "no HTML" from "empty HTML".
void putOnClipboard(std::optional<QString> html, std::optional<QString> text, std::optional<QImage> image = std::nullopt) {
    auto *mime = new QMimeData;
    if (html)
        mime->setHtml(*html);
    if (text)
        mime->setText(*text);
    if (image)
        mime->setImageData(*image);
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    // Lets pending events run, so the new content has settled before a test pastes it.
    QCoreApplication::processEvents();
}

// Reduces each block to one string: its own text followed by that of its direct children. A block
// "粗" with a bold child "体" gives "粗体", so styles do not matter in the comparison. An image
// becomes "#img".
std::vector<std::string> pasteTexts(const Json &stored) {
    std::vector<std::string> texts;
    for (const Json &block : stored) {
        std::string text = block.value("text", std::string());
        if (block.contains("children"))
            for (const Json &run : block["children"])
                text += run.value("text", std::string());
        texts.push_back(block.value("type", "") == "image" ? "#img" : text);
    }
    return texts;
}

TEST(EditorPaste, TheFourModesAndTheirOrderOfPreference) {
    EDITOR_TEST_ON_X_DISPLAY();
    using Texts = std::vector<std::string>;
    struct Case {
        const char *name;
        std::optional<QString> html;
        std::optional<QString> text;
        PasteOptions options;
        Texts texts;
    };
    // Each of these sets a single flag. With none set, the paste chooses the format itself.
    PasteOptions asText;
    asText.pasteText = true;
    PasteOptions asMarkdown;
    asMarkdown.pasteMarkdown = true;
    PasteOptions asHtml;
    asHtml.pasteHtml = true;
    const QString html = QStringLiteral("<p>粗<b>体</b></p><p>二</p>");
    // Most rows offer both formats with different content, so the result shows which one was used.
    // The plain text mode keeps "<b>" as typed characters, while the HTML mode parses the text
    // format as markup and ignores the HTML format next to it.
    const Case cases[] = {
        {"HTML over text", html, QStringLiteral("plain"), PasteOptions(), {"粗体", "二"}},
        {"text without HTML", std::nullopt, QStringLiteral("一\n二"), PasteOptions(), {"一", "二"}},
        {"as plain text, one block a line", html, QStringLiteral("<b>甲</b>\n乙"), asText, {"<b>甲</b>", "乙"}},
        {"as Markdown", html, QStringLiteral("# 标题\n\n- 项"), asMarkdown, {"标题", "项"}},
        {"the text as HTML source", html, QStringLiteral("<p>甲<i>乙</i></p>"), asHtml, {"甲乙"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The document starts as one empty block that the first pasted block fills, so the
        // expected list holds nothing but pasted texts.
        PasteFixture p(R"([{"type":"text","level":0,"text":""}])");
        putOnClipboard(c.html, c.text);
        // The paste goes in at the caret, so the caret has to be placed first.
        p.f().c().updateCursor(p.f().position(0, 0), false, true);
        zorv::test::run(p.f().c().pasteContent(c.options));
        EXPECT_EQ(pasteTexts(p.stored()), c.texts) << p.stored().dump();
    }
    // The Markdown's heading and list item keep their kinds; HTML keeps its styles.
    PasteFixture md(R"([{"type":"text","level":0,"text":""}])");
    putOnClipboard(std::nullopt, QStringLiteral("# 标题\n\n- 项"));
    md.f().c().updateCursor(md.f().position(0, 0), false, true);
    zorv::test::run(md.f().c().pasteContent(asMarkdown));
    const Json stored = md.stored();
    // Two blocks must exist before they are indexed, hence the assertion that ends the test.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["level"], 1);
    EXPECT_EQ(stored[1]["itemType"], "li");
    PasteFixture rich(R"([{"type":"text","level":0,"text":""}])");
    putOnClipboard(html, QStringLiteral("plain"));
    rich.f().c().updateCursor(rich.f().position(0, 0), false, true);
    zorv::test::run(rich.f().c().pasteContent({}));
    // Looks for the bold run anywhere in the stored JSON, since the comparison of texts above
    // cannot see a lost style.
    EXPECT_NE(rich.stored().dump().find("\"bold\":true"), std::string::npos) << rich.stored().dump();
}

TEST(EditorPaste, HtmlOfOnlyEmptyBlocksFallsBackToTheTextsLines) {
    EDITOR_TEST_ON_X_DISPLAY();
    PasteFixture p(R"([{"type":"text","level":0,"text":"ab"}])");
    // The HTML is present and would win, but it holds no content. The paste then uses the text,
    // whose two lines split "ab" at the caret into "ax" and "yb".
    putOnClipboard(QStringLiteral("<p></p><div></div><p></p>"), QStringLiteral("x\ny"));
    p.f().c().updateCursor(p.f().position(0, 1), false, true);
    zorv::test::run(p.f().c().pasteContent({}));
    EXPECT_EQ(pasteTexts(p.stored()), (std::vector<std::string>{"ax", "yb"}));
    // Empty blocks around real ones are dropped.
    PasteFixture q(R"([{"type":"text","level":0,"text":""}])");
    putOnClipboard(QStringLiteral("<p></p><p>中</p><p></p>"), QStringLiteral("中"));
    q.f().c().updateCursor(q.f().position(0, 0), false, true);
    zorv::test::run(q.f().c().pasteContent({}));
    EXPECT_EQ(pasteTexts(q.stored()), (std::vector<std::string>{"中"}));
}

TEST(EditorPaste, TheEditorsOwnCopyComesBackUnchanged) {
    EDITOR_TEST_ON_X_DISPLAY();
    // One block of each sort that plain HTML could easily alter: text with a bold run and a link,
    // a heading, a table with an aligned column, and a last line of text.
    const std::string note =
        R"([{"type":"text","level":0,"text":"起","children":[{"type":"text","level":0,"text":"粗","bold":true},)"
        R"({"type":"text","level":0,"text":"链","url":"https://a.example"}]},{"type":"title","level":2,"text":"标题"},)"
        R"({"type":"table","level":0,"alignments":{"1":"right"},"rows":[[{"type":"text","level":0,"text":"a"},{"type":"text","level":0,"text":"b"}]]},)"
        R"({"type":"text","level":0,"text":"尾"}])";
    PasteFixture p(note);
    WidgetFixture &f = p.f();
    // From the start of the first block to offset 1 of the last, which is the end of its single
    // character, so the whole document is selected.
    f.c().setSelection(f.position(0, 0), f.position(3, 1));
    zorv::test::run(CopyUtils::copySelect(f.c()));
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasHtml());
    // The HTML carries the id of the cached copy. That is how a later paste can recognise the
    // editor's own content and take the blocks from the cache.
    EXPECT_TRUE(mime->html().contains(QStringLiteral("copyid='") + *f.copies->copyId() + QStringLiteral("'")));
    // Pasted at the end of a new document: the same four blocks.
    PasteFixture q(R"([{"type":"text","level":0,"text":""}])");
    // The second editor has to share the copy cache of the first for the id to be found there. The
    // pointer is borrowed, which works because p is declared earlier and so outlives q.
    q.f().c().copyService = f.copies.get();
    q.f().c().updateCursor(q.f().position(0, 0), false, true);
    zorv::test::run(q.f().c().pasteContent({}));
    // The stored JSON is equal as a whole, so link, bold run and table alignment came back, and
    // the empty block of the new document is gone.
    EXPECT_EQ(q.stored(), p.stored());
}

TEST(EditorPaste, AClipboardPictureBecomesOnePngAssetAndAnImageBlock) {
    EDITOR_TEST_ON_X_DISPLAY();
    PasteFixture p(R"([{"type":"text","level":0,"text":"ab"}])");
    // Width and height differ, so a mix-up of the two would show in the checks at the end.
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    putOnClipboard(std::nullopt, std::nullopt, picture);
    p.f().c().updateCursor(p.f().position(0, 2), false, true);
    zorv::test::run(p.f().c().pasteContent({}));
    ASSERT_EQ(p.assets.created.size(), 1);
    const ZorvAssetsFile &asset = p.assets.created.front();
    // The clipboard picture has no file name, so the suffix shows the format in which the editor
    // stored it.
    EXPECT_EQ(*asset.name, asset.uuid + QStringLiteral(".png"));
    const Json stored = p.stored();
    // The caret was at the end of "ab", so the text block stays whole and the image follows it as
    // block 1.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]["type"], "image");
    EXPECT_EQ(stored[1]["id"], asset.uuid.toStdString());
    // The document keeps the asset by its id (the file is found from it).
    EXPECT_EQ(stored[1]["file"], asset.uuid.toStdString());
    EXPECT_EQ(stored[1]["width"], 7);
    EXPECT_EQ(stored[1]["height"], 5);
}

TEST(EditorPaste, DroppedPicturesGoInInOrderAndOtherFilesNot) {
    EDITOR_TEST_ON_X_DISPLAY();
    PasteFixture p(R"([{"type":"text","level":0,"text":"ab"}])");
    WidgetFixture &f = p.f();
    QTemporaryDir files;
    const QString png = files.filePath(QStringLiteral("one.png"));
    const QString text = files.filePath(QStringLiteral("notes.txt"));
    const QString jpeg = files.filePath(QStringLiteral("two.jpeg"));
    const QString pngAsText = files.filePath(QStringLiteral("three.txt"));
    ASSERT_TRUE(writeFileBytes(png, pictureBytes("PNG", QSize(4, 3))));
    ASSERT_TRUE(writeFileBytes(text, QByteArray("just text")));
    ASSERT_TRUE(writeFileBytes(jpeg, pictureBytes("JPEG", QSize(6, 2))));
    // A PNG under a text name: it has to be accepted, which shows that the content decides and not
    // the suffix.
    ASSERT_TRUE(writeFileBytes(pngAsText, pictureBytes("PNG", QSize(2, 2))));
    QDir().mkpath(files.filePath(QStringLiteral("folder")));
    QMimeData mime;
    // Seven entries, of which three are pictures on disk. The text file, the folder, the missing
    // file and the web address between them must be passed over without stopping the rest.
    mime.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(text), QUrl::fromLocalFile(files.filePath(QStringLiteral("folder"))),
                  QUrl::fromLocalFile(jpeg), QUrl::fromLocalFile(files.filePath(QStringLiteral("missing.png"))),
                  QUrl(QStringLiteral("https://example.com/x.png")), QUrl::fromLocalFile(pngAsText)});
    const QPoint at = f.pointAt(0, 2);
    // Enter, move and drop are sent to the viewport in the order of a real drag.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop has to end the drag state that the enter and move events set up.
    EXPECT_FALSE(f.view->isDragOver());
    // A picture goes in only after its size is read on a worker: wait for the blocks.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return p.assets.created.size() == 3 && p.stored().size() == 4u; }));
    f.pump();
    const Json stored = p.stored();
    EXPECT_EQ(pasteTexts(stored), (std::vector<std::string>{"ab", "#img", "#img", "#img"}));
    // Each picture under its own format's suffix, in the order of the drop.
    EXPECT_TRUE(p.assets.created[0].path->endsWith(QStringLiteral(".png")));
    // The source was called "two.jpeg", so ".jpg" comes from the detected format and not from the
    // file name.
    EXPECT_TRUE(p.assets.created[1].path->endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(p.assets.created[2].path->endsWith(QStringLiteral(".png")));
    // The widths 4, 6 and 2 are all different and so identify the pictures, in the order in which
    // they were dropped.
    EXPECT_EQ(stored[1]["width"], 4);
    EXPECT_EQ(stored[2]["width"], 6);
    EXPECT_EQ(stored[3]["width"], 2);
}

// Bytes this process has read through system calls so far (-1 when unknown).
qint64 pasteBytesReadByProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // Each line is a name, a colon and a number. The 6 skips "rchar:", and the trim removes the
    // space before the digits.
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

TEST(EditorPaste, AHugeFileThatIsNoPictureIsNeverReadWhole) {
    PasteFixture p(R"([{"type":"text","level":0,"text":"ab"}])");
    QTemporaryDir files;
    // The name claims a picture while the content is all zeros, so the file can be turned down
    // just by looking inside it.
    const QString big = files.filePath(QStringLiteral("big.png"));
    QFile file(big);
    // The size set next is computed in qint64, because 3 GiB is 3221225472 bytes and does not fit
    // into a 32-bit int.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse: 3 GiB of zeros on a file system that stores none of them.
    ASSERT_TRUE(file.resize(qint64(3) * 1024 * 1024 * 1024));
    file.close();
    // The counter covers the whole process, so the test compares a difference. The limit of 64 MiB
    // leaves room for unrelated reads and is still 48 times smaller than the file.
    const qint64 readBefore = pasteBytesReadByProcess();
    ASSERT_GE(readBefore, 0);
    zorv::test::run(p.f().c().insertDroppedFiles({big}));
    // Only the header is read: far less than the file.
    EXPECT_LT(pasteBytesReadByProcess() - readBefore, qint64(64) * 1024 * 1024);
    EXPECT_TRUE(p.assets.created.isEmpty());
    EXPECT_EQ(p.f().count(), 1);
}

TEST(EditorPaste, AReadOnlyEditorTakesNoPasteNoDropNoDialogInsert) {
    EDITOR_TEST_ON_X_DISPLAY();
    EditOptions options;
    options.editable = false;
    PasteFixture p(R"([{"type":"text","level":0,"text":"ab"}])", options);
    WidgetFixture &f = p.f();
    const Json before = p.stored();
    // Both formats are offered, so each of the four modes below has something it could paste.
    putOnClipboard(QStringLiteral("<p>x</p>"), QStringLiteral("x"));
    // The caret is placed as in the other tests, so a paste that does nothing cannot be put down
    // to a missing caret.
    f.c().updateCursor(f.position(0, 1), false, true);
    for (const PasteOptions &mode : {PasteOptions{}, PasteOptions{true, false, false}, PasteOptions{false, true, false},
                                     PasteOptions{false, false, true}})
        zorv::test::run(f.c().pasteContent(mode));
    QTemporaryDir files;
    const QString png = files.filePath(QStringLiteral("one.png"));
    ASSERT_TRUE(writeFileBytes(png, pictureBytes("PNG")));
    // The drop and the picture are passed straight to the editor's methods, so the refusal is
    // tested there and not just in the handling of widget events.
    zorv::test::run(f.c().performDragIn({QUrl::fromLocalFile(png)}));
    zorv::test::run(f.c().pasteImage(pictureBytes("PNG")));
    f.c().addLink();
    f.c().addFormula();
    f.c().showAddTableDialog();
    // Gives anything queued by the calls above the chance to appear before the checks.
    f.pump();
    EXPECT_EQ(p.stored(), before);
    EXPECT_TRUE(p.assets.created.isEmpty());
    // No dialog opened.
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(f.view);
    // Having no overlay at all also counts as no dialog.
    EXPECT_TRUE(!overlay || overlay->popups().isEmpty());
}

} // namespace
} // namespace editortest
