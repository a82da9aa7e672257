// The actions of a downloaded file and the Markdown reader, with the desktop replaced.
#include "file_message_fixture.h"

#include "features/note/service/note_service.h"
#include "features/ai/ui/chat_message_bubble/markdown_reader_page.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_menu.h"

#include <QApplication>
#include <QClipboard>

using namespace zorv;
using namespace zorv::file_card_test;

namespace {

// Builds the metadata from what is on disk at the moment of the call. The file must be written
// first, because QFileInfo reports size 0 for a missing file.
Json fileCardLocalMeta(const QString &path) {
    Json meta = Json::object();
    meta["fileName"] = QFileInfo(path).fileName();
    meta["filePath"] = path;
    meta["fileSize"] = std::int64_t(QFileInfo(path).size());
    return meta;
}

} // namespace

TEST_F(FileCardTest, ActionsGoThroughTheReplacedDesktop) {
    const QString text = saved.filePath(QStringLiteral("说明.txt"));
    writeBytes(text, "你好");
    FileMessageCard *c = card(fileMessage(QStringLiteral("m-a"), fileCardLocalMeta(text)), true);

    // Saving: a cancelled dialog does nothing; a chosen path gets a copy.
    test::run(c->carryOut(FileAction::saveToLocal));
    // With no answer set, the dialog counts as cancelled, yet it is still recorded as title and
    // suggested name joined by "|".
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("保存文件|说明.txt")});
    EXPECT_TRUE(toasts.isEmpty());
    dialogAnswer = saved.filePath(QStringLiteral("副本/说明-副本.txt"));
    QDir().mkpath(QFileInfo(dialogAnswer).absolutePath());
    writeBytes(dialogAnswer, "old"); // replaced, as the dialog asked
    test::run(c->carryOut(FileAction::saveToLocal));
    // The old bytes must be gone completely, so the copy replaces the target instead of stopping
    // at an existing file.
    EXPECT_EQ(readBytes(dialogAnswer), QByteArray("你好"));
    EXPECT_EQ(toasts.last(), QStringLiteral("文件已保存到: ") + dialogAnswer);

    // Opening: documents go to the desktop's handler; folders open as folders.
    test::run(c->carryOut(FileAction::openWithSystem));
    test::run(c->carryOut(FileAction::openDirectory));
    // The list gathers both calls in order. The folder is saved.path() because the text file lies
    // directly in it.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(text), QUrl::fromLocalFile(saved.path())}));
    // From here the replaced desktop reports failure, which has to surface as a toast and not pass
    // silently.
    openAnswer = false;
    test::run(c->carryOut(FileAction::openWithSystem));
    EXPECT_TRUE(toasts.last().startsWith(QStringLiteral("打开文件失败: ")));

    test::run(c->carryOut(FileAction::copyPath));
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_EQ(toasts.last(), QStringLiteral("已复制文件路径"));

    // A file that went away.
    QFile::remove(text);
    // Emptied so the whole list can be compared: one toast per action, in call order, each with
    // its own wording.
    toasts.clear();
    test::run(c->carryOut(FileAction::saveToLocal));
    test::run(c->carryOut(FileAction::openWithSystem));
    test::run(c->carryOut(FileAction::saveToNote));
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("源文件不存在"), QStringLiteral("文件不存在，请重新下载"), QStringLiteral("文件不存在")}));
}

TEST_F(FileCardTest, FilesTheDesktopWouldRunAreShownInTheirFolder) {
    // When revealed is true, the URL handed to the desktop must be the containing folder,
    // otherwise the file itself. The executable flag sets the owner's execute bit before opening.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool executable;
        bool revealed;
    };
    // Each revealed row isolates one sign: the suffix for the first two, a "#!" start for "tool",
    // the ELF header for "program", and only the permission bit for "notes". The ELF literal is
    // split after \x7f because E is a hex digit and would be absorbed into the escape.
    const Case cases[] = {
        {"启动.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", false, true},
        {"install.sh", "echo hi\n", false, true},
        {"tool", "#!/bin/sh\necho hi\n", false, true},
        {"program", QByteArray("\x7f" "ELF\x02\x01", 6), false, true},
        {"notes", "plain words", true, true},
        {"报告.pdf", "%PDF-1.4", false, false},
        {"photo.png", "\x89PNG", false, false},
    };
    for (const Case &c : cases) {
        const QString path = saved.filePath(QString::fromUtf8(c.name));
        writeBytes(path, c.bytes);
        if (c.executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        FileMessageCard *fc = card(fileMessage(QStringLiteral("m-") + QString::fromUtf8(c.name), fileCardLocalMeta(path)), true);
        // The list is shared across iterations, so without clearing it the size check below would
        // fail from the second case on.
        opened.clear();
        test::run(fc->carryOut(FileAction::openWithSystem));
        ASSERT_EQ(opened.size(), 1) << c.name;
        EXPECT_EQ(opened.first(), QUrl::fromLocalFile(c.revealed ? saved.path() : path)) << c.name;
    }
}

TEST_F(FileCardTest, SavingAFileAsANoteStoresItInTheSpace) {
    const QString path = saved.filePath(QStringLiteral("周报.md"));
    writeBytes(path, "# 本周\n\n- 完成 **发布**\n- 修复崩溃 🐛\n");
    FileMessageCard *c = card(fileMessage(QStringLiteral("m-note"), fileCardLocalMeta(path)), true);
    test::run(c->carryOut(FileAction::saveToNote));
    // The note's title is the file name without its suffix: 周报.md becomes 周报.
    ASSERT_EQ(toasts, QStringList{QStringLiteral("已保存到笔记：周报")});
    const QList<ZorvNote> notes = test::run(NoteServiceImpl::getInstance(spaceId).queryLiveNotesAfterId(0, 100));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().title, QStringLiteral("周报"));
    EXPECT_TRUE(notes.first().noteContent->contains(QStringLiteral("修复崩溃")));

    // Over 5 MB nothing is read.
    const QString huge = saved.filePath(QStringLiteral("huge.txt"));
    // One byte past the limit is the smallest size that must be refused.
    writeBytes(huge, QByteArray(MarkdownReaderPage::kReadLimit + 1, 'a'));
    FileMessageCard *big = card(fileMessage(QStringLiteral("m-huge"), fileCardLocalMeta(huge)), true);
    test::run(big->carryOut(FileAction::saveToNote));
    EXPECT_EQ(toasts.last(), QStringLiteral("保存到笔记失败: 文件过大，无法预览"));
    // Still one note, the one from 周报.md, so the refused file left nothing behind in the space.
    EXPECT_EQ(test::run(NoteServiceImpl::getInstance(spaceId).queryLiveNotesAfterId(0, 100)).size(), 1);
}

TEST_F(FileCardTest, TheReaderShowsEachStateOfItsFile) {
    window = std::make_unique<kit_test::KitWindow>(QSize(900, 700));
    // Absent bytes and empty bytes differ: the first leaves no file on disk, the second writes one
    // of length zero. An absent error means loading must succeed.
    struct Case {
        const char *what;
        std::optional<QByteArray> bytes; // none: no file
        std::optional<QString> error;
        bool content;
    };
    // The picture's 11 bytes start with 0x89, which cannot begin a UTF-8 character, so decoding
    // fails. The empty file is the one row with neither error nor content.
    const Case cases[] = {
        {"missing", std::nullopt, QStringLiteral("文件不存在"), false},
        {"empty", QByteArray(), std::nullopt, false},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\xff\xfe\xfd", 11), QStringLiteral("读取文件失败: 文件不是有效的 UTF-8 文本"), false},
        {"too big", QByteArray(MarkdownReaderPage::kReadLimit + 1, 'x'), QStringLiteral("文件过大，无法预览"), false},
        {"markdown", QByteArray("# 标题\n\n正文 **粗体** ✨\n\n![x](/etc/hostname)\n"), std::nullopt, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A fresh name per case, r1.md to r5.md, keeps "missing" truly missing and stops one case
        // from reading another's file.
        const QString path = saved.filePath(QStringLiteral("r%1.md").arg(++n));
        if (c.bytes)
            writeBytes(path, *c.bytes);
        // The page lives on the stack but has the window as parent. It is destroyed at the end of
        // each iteration, which detaches it before the window goes.
        MarkdownReaderPage page(QStringLiteral("读我.md"), path, &window->window);
        page.show();
        MarkdownContentLoader *loader = page.loader();
        ASSERT_TRUE(test::waitUntil([&] { return !loader->isLoading(); })) << c.what;
        EXPECT_EQ(loader->error(), c.error) << c.what;
        EXPECT_EQ(loader->viewer() != nullptr, c.content) << c.what;
        // Neither an error nor a viewer: the reader must say that the file is empty, so one
        // matching label is enough.
        if (!c.error && !c.content) {
            bool shown = false;
            for (QLabel *l : loader->findChildren<QLabel *>())
                shown |= l->text() == QStringLiteral("文件内容为空");
            EXPECT_TRUE(shown) << c.what;
        }
        if (c.content) {
            MarkdownViewerController *viewer = loader->viewerController();
            // The end of loading does not mean the viewer is ready, so the document is read only
            // after this second wait.
            ASSERT_TRUE(test::waitUntil([&] { return viewer->ready(); }));
            const QString document = editor::yDocToJson(*viewer->editor()->doc);
            // The searched text stops before the bold word, so the check does not depend on how
            // the JSON splits formatted text.
            EXPECT_TRUE(document.contains(QStringLiteral("正文 "))) << document.toStdString();

            // The copy takes the raw text; once the file is gone it fails and the document stays.
            toasts.clear();
            QTest::mouseClick(page.findChild<DesktopButton *>(QStringLiteral("readerCopy")), Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
            EXPECT_EQ(toasts.last(), QStringLiteral("已复制 Markdown 原文"));
            EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(*c.bytes));
            // The next copy can fail only if it goes back to the file rather than reusing the
            // loaded text.
            QFile::remove(path);
            QTest::mouseClick(page.findChild<DesktopButton *>(QStringLiteral("readerCopy")), Qt::LeftButton);
            // The first copy left one toast, so a count of two means the second click has been
            // answered.
            ASSERT_TRUE(test::waitUntil([&] { return toasts.size() == 2; }));
            EXPECT_TRUE(toasts.last().startsWith(QStringLiteral("复制失败: "))) << toasts.last().toStdString();
            EXPECT_TRUE(loader->viewer());
        }
        // Only the picture gets here: "missing" has no bytes, "empty" and "markdown" have no
        // error, and the oversized file starts with "x".
        if (c.error && c.bytes && !c.bytes->startsWith("x")) {
            // "重试" reads again: a file mended meanwhile shows.
            writeBytes(path, "好了");
            QTest::mouseClick(loader->findChild<DesktopButton *>(QStringLiteral("readerRetry")), Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return loader->content().has_value(); })) << c.what;
            EXPECT_EQ(*loader->content(), QStringLiteral("好了"));
        }
    }
}

TEST_F(FileCardTest, TheMenuOffersTheKindsActionsAndCarriesOutTheChoice) {
    window = std::make_unique<kit_test::KitWindow>(QSize(900, 700));
    const QString path = saved.filePath(QStringLiteral("图.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path);
    FileMessageCard *c = card(fileMessage(QStringLiteral("m-img"), fileCardLocalMeta(path)), true);
    // Started without waiting for its end, since the click that makes the choice comes later in
    // this same test.
    fireAndForget(c->_showFileActionMenu());
    DesktopPopupMenuCard *menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (menu = window->window.findChild<DesktopPopupMenuCard *>()) != nullptr; }));
    QStringList labels;
    for (const DesktopPopupMenuEntry &e : menu->entries())
        labels << (e.isDivider() ? QStringLiteral("—") : e.label);
    // Dividers are kept as dashes so the grouping is checked along with the order. This picture
    // gets no entry for saving to a note.
    EXPECT_EQ(labels, (QStringList{"阅读文件", "—", "保存到本地", "用系统应用打开", "打开所在目录", "—", "复制文件路径"}));
    // rows() is indexed without dividers, so they are dropped before the lookup: the copy entry
    // moves from index 6 to 4.
    labels.removeAll(QStringLiteral("—"));
    QWidget *copyRow = menu->rows().at(labels.indexOf(QStringLiteral("复制文件路径")));
    QTest::mouseClick(copyRow, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return toasts.contains(QStringLiteral("已复制文件路径")); }));
    EXPECT_EQ(QApplication::clipboard()->text(), path);
}
