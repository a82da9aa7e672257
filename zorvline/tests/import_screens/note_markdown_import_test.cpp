// The note import of Markdown files over a real space: picks that accumulate, folder walks
// (hidden files, links that lead back up), sizes, titles, a file that is not UTF-8, and
// pictures next to a file stored as assets of the space.
#include "import_screens_fixture.h"

#include "features/import_export/desktop/import/markdown/import_markdown_view.h"
#include "parts/import/markdown/markdown_import_content.h"
#include "features/note/desktop/import_markdown/import_markdown_controller.h"
#include "core/space/space_util.h"
#include "zorvline_local/sqlite_database.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/markdown/markdown_pieces.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <string>

using namespace zorv;
using namespace zorv::test::importscreens;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

// Drives the note import dialog by pressing its buttons, then checks the controller behind it, the
// texts on screen and the notes in the space. Files are written under outDir, the picker answers
// are put into the shared ImportPickers before the button that asks for them is pressed, and the
// dialog runs in a coroutine that sets closed once show() has returned. Two generated texts, long
// enough to be cut into many pieces, are converted by the import and compared with the same
// conversion done in one plain loop. The last tests close the dialog or limit the database in the
// middle of a run.
class NoteMarkdownImportTest : public ImportScreensTest {
protected:
    // Makes the parent folders first, because opening a QFile does not create them. The file
    // closes when the function returns, so the bytes are written out before a test hands the path
    // to a picker. A failed open is only recorded, since ASSERT cannot be used in a function that
    // returns a value.
    QString write(const QString &relative, const QByteArray &bytes) {
        const QString path = outDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The coroutine stays suspended in show() while the dialog is up, so this returns with the
    // dialog still open. Callers check the result for null before they use it.
    ImportMarkdownDialogContent *open() {
        start([this]() -> QCoro::Task<> {
            co_await ImportMarkdownDialog::show(&win.window, ImportMarkdownTarget::note);
            closed = true;
        });
        settle();
        return shown<ImportMarkdownDialogContent>();
    }
    // The answer stays in the ImportPickers instance until the next call replaces it, so it has to
    // be set before the press it is meant for. The list is captured by value because the lambda
    // outlives this call.
    void pickFiles(QStringList paths) {
        ImportPickers::instance().pickFiles = [paths](QWidget *, QString extension) {
            EXPECT_EQ(extension, QStringLiteral("md"));
            return paths;
        };
    }
    // An empty path makes the picker answer with no value, as a cancelled one does.
    void pickFolder(const QString &path) {
        ImportPickers::instance().pickFolder = [path](QWidget *) -> std::optional<QString> {
            if (path.isEmpty())
                return std::nullopt;
            return path;
        };
    }
    // Keeps the order of the rows and any repeats, so a test can count how often a name is listed.
    QStringList names(const note_import::ImportMarkdownController *c) {
        QStringList out;
        for (const note_import::ImportFile &f : c->files)
            out.append(f.name);
        return out;
    }
    // Reads from id 0 with a limit of 1000, far above the six files that the largest import here
    // writes.
    QList<ZorvNote> notes() { return run(NoteServiceImpl::getInstance(spaceId).queryLiveNotesAfterId(0, 1000)); }
    bool closed = false;
};

TEST(NoteImportSizes, SizesReadAsBytesKilobytesAndMegabytes) {
    // The values sit on both sides of each change of unit. The unit follows from the byte count
    // and not from the rounded figure: 1048575 is one byte short of a megabyte, so it stays in KB
    // and rounds up to 1024.0.
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 1, "5.0 MB"}};
    for (const auto &[size, text] : cases) {
        note_import::ImportFile f;
        f.size = size;
        EXPECT_EQ(f.formattedSize(), QString::fromUtf8(text)) << size;
    }
}

TEST(NoteImportTitles, OneFinalLowerCaseExtensionIsRemoved) {
    // Just one ending goes, so "a.md.md" keeps its first one, and "md" has no dot and stays whole.
    // ".md" leaves an empty title, for which the import test below finds 未命名笔记 stored.
    const std::pair<const char *, const char *> cases[] = {
        {"x.md", "x"}, {"a.md.md", "a.md"}, {"x.MD", "x.MD"}, {"NOTES.MD", "NOTES.MD"}, {".md", ""}, {"中文 笔记 😀.md", "中文 笔记 😀"}, {"md", "md"}};
    for (const auto &[name, title] : cases)
        EXPECT_EQ(markdownImportTitle(QString::fromUtf8(name)), QString::fromUtf8(title)) << name;
}

namespace {

// The stored form of a text as one thread makes it: each piece's blocks, 256 at a time,
// through a document, and their JSON one after the other.
QString noteImportStoredFormAlone(const QString &text) {
    editor::MarkdownPieces pieces(text, editor::MarkdownImageSources::userFile);
    std::string utf8;
    while (!pieces.atEnd()) {
        editor::ElementList elements = pieces.next();
        // Batches start afresh with each piece and never span two. A piece of 600 elements gives
        // batches of 256, 256 and 88, the last one cut short by the std::min below.
        for (std::size_t from = 0; from < elements.size(); from += 256) {
            editor::ElementList batch;
            for (std::size_t i = from; i < std::min(elements.size(), from + 256); ++i)
                batch.push_back(std::move(elements[i]));
            for (const auto &element : editor::yDocToZovElements(*editor::elementsToYDoc(batch))) {
                // An empty string means that no element was written yet, so the first one opens
                // the array and each later one is preceded by a comma.
                utf8 += utf8.empty() ? '[' : ',';
                element->appendJson(utf8);
            }
        }
    }
    // The closing bracket is added once, after the last piece. Text without any element never got
    // an opening bracket, so it needs the "[]" spelled out.
    return utf8.empty() ? QStringLiteral("[]") : QString::fromUtf8(utf8 + ']');
}

// Many pieces of every kind of block, more of them than are ever in flight at once, and a
// code block longer than a piece whose blank lines are followed by lines a piece may start at.
QString noteImportLongText() {
    QString out;
    for (int i = 0; i < 4000; ++i) {
        // The lines of this block are 7 characters plus the digits of their number, which makes
        // 132,890 bytes for the 12,000 of them, all inside one code block.
        if (i == 1500) {
            out += QStringLiteral("```\n");
            for (int line = 0; line < 12000; ++line)
                out += QStringLiteral("x = %1;\n\n").arg(line);
            out += QStringLiteral("```\n\n");
        }
        // QString::arg replaces every %1 in the string, so the heading and its link carry the same
        // number. Text that got lost, doubled or moved therefore shows up in the comparison.
        out += QStringLiteral("## 第 %1 节\n\n正文 **粗** *斜* `code` [链](https://example.org/%1) ~~删~~ 😀\n\n").arg(i);
        out += QStringLiteral("- 项 %1\n  - 嵌套\n- [x] 完成\n\n").arg(i);
        // Runs for 0, 3, 6 and so on up to 3999, which is 1334 sections. The code block has a
        // blank line before its closing fence, so a blank line alone does not mean that a block
        // has ended.
        if (i % 3 == 0)
            out += QStringLiteral("> 引用 %1\n\n```cpp\nint f%1();\n\n```\n\n| A | B |\n|:--|--:|\n| %1 | **b** |\n\n---\n\n").arg(i);
    }
    return out;
}

// Blocks that run on across cuts one after another: the first piece, several pieces in a row
// and the file's end lie inside a code block, a "<pre>" block or a comment, so the pieces
// parsed ahead of them are dropped and parsed again, time after time.
QString noteImportOpenCutsText() {
    QString out;
    // Writes one block with a running number in its lines. Each line pattern holds a blank line of
    // its own, and an empty close leaves the block open.
    auto runOn = [&out](const QString &open, const QString &line, const QString &close, int lines) {
        out += open;
        for (int i = 0; i < lines; ++i)
            out += line.arg(i);
        out += close;
    };
    const QString fence = QStringLiteral("```\n");
    runOn(fence, QStringLiteral("y%1 = 1;\n\nz\n"), QStringLiteral("```\n\n"), 9000);
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 200; ++i)
            out += QStringLiteral("段落 %1 *%2*\n\n").arg(k).arg(i);
        // The code block grows with each round, from 7000 to 10000, 13000 and 16000 repeats, while
        // the two blocks after it stay at 8000.
        runOn(fence, QStringLiteral("a%1\n\nb\n"), QStringLiteral("```\n\n"), 7000 + 3000 * k);
        runOn(QStringLiteral("<pre>\n"), QStringLiteral("p%1\n\nq\n"), QStringLiteral("</pre>\n\n"), 8000);
        runOn(QStringLiteral("<!--\n"), QStringLiteral("c%1\n\nd\n"), QStringLiteral("-->\n\n"), 8000);
    }
    // With no closing fence, Markdown lets the code block run to the end of the text.
    runOn(fence, QStringLiteral("never closed %1\n\nw\n"), QString(), 12000);
    return out;
}

} // namespace

// The blocks of a long file are turned into their stored form several at a time: the JSON is
// the one a single thread makes, block for block in the file's order.
TEST_F(NoteMarkdownImportTest, ALongFileIsStoredAsOneThreadStoresIt) {
    ZorvWebAssetsFileManager assets(spaceId);
    // The short cases are the edges: no bytes at all, nothing but white space, and a last line
    // without a line break.
    const QString cases[] = {QString(), QStringLiteral("\n\n  \n"), QStringLiteral("# 一\n\n二"), noteImportLongText(),
                             noteImportOpenCutsText()};
    int n = 0;
    for (const QString &text : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString path = write(QStringLiteral("long/%1.md").arg(n++), text.toUtf8());
        const MarkdownImportContent content = run(convertMarkdownImportFile(assets, path));
        // Compares with == inside EXPECT_TRUE so that a mismatch prints the first 200 characters
        // and not two whole documents.
        EXPECT_TRUE(content.json == noteImportStoredFormAlone(text)) << content.json.left(200).toStdString();
    }
    // Guards the test itself. If the piece size grew until these texts fitted into a few pieces,
    // the comparison above would still pass but would no longer cover many pieces at once.
    EXPECT_GT(noteImportLongText().toUtf8().size(), 10 * editor::MarkdownPieces::kPieceBytes);
    EXPECT_GT(noteImportOpenCutsText().toUtf8().size(), 16 * editor::MarkdownPieces::kPieceBytes);
}

TEST_F(NoteMarkdownImportTest, PicksAccumulateWithoutDuplicatesAndARemovedFileComesBackAtTheEnd) {
    const QString a = write(QStringLiteral("one/a.md"), "# A");
    const QString b = write(QStringLiteral("one/b.MD"), "b");
    write(QStringLiteral("one/c.txt"), "not markdown");
    const QString hidden = write(QStringLiteral("one/.hidden/h.md"), "h");
    const QString deep = write(QStringLiteral("one/x/y/z.md"), "z");
    const QString twin = write(QStringLiteral("two/a.md"), "# other A");
    // A link to the folder's parent: the walk must end and not list anything twice.
    ASSERT_TRUE(QFile::link(outDir.path(), outDir.filePath(QStringLiteral("one/x/up"))));

    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    note_import::ImportMarkdownController *c = d->noteController();
    EXPECT_TRUE(texts(d).contains(QStringLiteral("暂无文件")));
    EXPECT_FALSE(button(d, QStringLiteral("开始导入"))->isEnabled());
    EXPECT_EQ(button(d, QStringLiteral("清空")), nullptr);

    // Of the four paths only the first adds a row: c.txt has the wrong ending, gone.md does not
    // exist and the last is the first one again.
    pickFiles({a, outDir.filePath(QStringLiteral("one/c.txt")), outDir.filePath(QStringLiteral("gone.md")), a});
    press(d, QStringLiteral("选择文件"));
    settle();
    EXPECT_EQ(names(c), QStringList{QStringLiteral("a.md")});
    pickFolder(outDir.filePath(QStringLiteral("one")));
    press(d, QStringLiteral("选择文件夹"));
    // The list already holds a.md, and isScanning may still be false right after the press. Asking
    // for a second file as well keeps the wait from ending before the walk has begun.
    ASSERT_TRUE(waitUntil([c] { return !c->isScanning && c->files.size() > 1; }));
    settle();
    QStringList listed = names(c);
    // The walk meets a.md again after it was picked by hand, and it must not get a second row.
    EXPECT_EQ(listed.count(QStringLiteral("a.md")), 1);
    EXPECT_TRUE(listed.contains(QStringLiteral("b.MD")));
    EXPECT_TRUE(listed.contains(QStringLiteral("h.md")));
    EXPECT_TRUE(listed.contains(QStringLiteral("z.md")));
    EXPECT_FALSE(listed.contains(QStringLiteral("c.txt")));
    EXPECT_EQ(listed.size(), 4);
    EXPECT_EQ(c->selectedPaths, (QSet<QString>{a, b, hidden, deep}));
    pickFiles({twin});
    press(d, QStringLiteral("选择文件"));
    settle();
    // Duplicates are told by path and not by name: two/a.md joins the list although one/a.md is
    // there.
    EXPECT_EQ(c->files.size(), 5);
    EXPECT_EQ(c->files.last().path, twin);

    // Removing the first row and picking it again puts it at the end.
    const QList<DesktopButton *> removes = d->findChildren<DesktopButton *>(QStringLiteral("NoteImportRemove"));
    ASSERT_EQ(removes.size(), 5);
    EXPECT_EQ(removes.first()->toolTip(), QStringLiteral("移除"));
    win.click(removes.first());
    settle();
    EXPECT_FALSE(c->selectedPaths.contains(a));
    pickFiles({a});
    press(d, QStringLiteral("选择文件"));
    settle();
    EXPECT_EQ(c->files.last().path, a);
    EXPECT_EQ(c->files.size(), 5);
    // "# A" is the one listed file of three bytes, so this text can only come from the row just
    // added again.
    EXPECT_TRUE(texts(d).contains(QStringLiteral("3 B")));
    // With five rows the valid indexes are 0 to 4. The two calls use the nearest ones outside and
    // must leave the list alone.
    c->removeFile(-1);
    c->removeFile(5);
    EXPECT_EQ(c->files.size(), 5);

    press(d, QStringLiteral("清空"));
    settle();
    EXPECT_TRUE(c->files.isEmpty() && c->selectedPaths.isEmpty());
    EXPECT_TRUE(texts(d).contains(QStringLiteral("暂无文件")));
}

TEST_F(NoteMarkdownImportTest, AnImportMakesOneNotePerFileAndABadFileFailsAlone) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // QImage::save does not create folders, so a first attempt that fails is followed by making
    // the folder and saving again.
    ASSERT_TRUE(picture.save(outDir.filePath(QStringLiteral("notes/pics/red.png"))) ||
                (QDir().mkpath(outDir.filePath(QStringLiteral("notes/pics"))) &&
                 picture.save(outDir.filePath(QStringLiteral("notes/pics/red.png")))));
    const QString first = write(QStringLiteral("notes/周报 😀.md"),
                                "# 周报\n\n第一段\n\n![图](pics/red.png)\n\n- 条目一\n- 条目二\n\n> 引用\n\n第五\n\n第六\n\n第七\n");
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so decoding this file has to fail.
    const QByteArray bad("# bad\n\xff\xfe not utf-8\n");
    const QString second = write(QStringLiteral("notes/bad.md"), bad);
    const QString third = write(QStringLiteral("notes/.md"), "untitled");

    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    note_import::ImportMarkdownController *c = d->noteController();
    pickFiles({first, second, third});
    press(d, QStringLiteral("选择文件"));
    settle();
    QStringList progressSeen;
    bool currentFileShownAtStart = false;
    // The check is queued with a zero timer so that it runs after the notification, when the view
    // has had its chance to rebuild. With d as the context, it is dropped if the dialog is gone by
    // then.
    c->addListener([c, d, &currentFileShownAtStart] {
        QTimer::singleShot(0, d, [c, d, &currentFileShownAtStart] {
            if (c->currentStep == note_import::ImportMarkdownStep::importing && c->importedCount == 0 &&
                d->findChild<QWidget *>(QStringLiteral("MarkdownImportCurrentFile")))
                currentFileShownAtStart = true;
        });
    });
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == note_import::ImportMarkdownStep::completed; }, 30s));
    settle();
    EXPECT_TRUE(currentFileShownAtStart);
    EXPECT_EQ(c->successCount(), 2);
    EXPECT_EQ(c->failCount(), 1);
    ASSERT_GE(c->logs.size(), 8);
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    for (const QString &line : c->logs)
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(c->logs[0].endsWith(QStringLiteral("开始导入 3 个文件...")));
    EXPECT_TRUE(c->logs[1].endsWith(QStringLiteral("正在导入 (1/3): 周报 😀.md")));
    EXPECT_TRUE(c->logs[2].endsWith(QStringLiteral("✓ 导入成功: 周报 😀.md")));
    EXPECT_TRUE(c->logs[4].contains(QStringLiteral("✗ 导入失败: bad.md - Exception: ")));
    EXPECT_TRUE(c->logs[4].contains(QStringLiteral("UTF-8")));
    EXPECT_TRUE(c->logs.last().endsWith(QString(40, u'=')));
    EXPECT_TRUE(c->logs[c->logs.size() - 2].endsWith(QStringLiteral("导入完成！成功: 2, 失败: 1")));
    // The completed step: counters, the failed file, the log.
    const QStringList t = texts(d);
    for (const char *expected : {"导入完成！", "成功", "失败", "失败的文件", "• bad.md", "详细日志", "完成"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(d->findChild<ImportLogList *>()->rowCount(), c->logs.size());

    QList<ZorvNote> stored = notes();
    ASSERT_EQ(stored.size(), 2);
    // Sorted here so that the checks do not depend on the order of storing. 周 comes before 未 by
    // code point, which puts the weekly report first.
    std::sort(stored.begin(), stored.end(), [](const ZorvNote &x, const ZorvNote &y) { return *x.title < *y.title; });
    EXPECT_EQ(stored[0].title, QStringLiteral("周报 😀"));
    EXPECT_EQ(stored[1].title, QStringLiteral("未命名笔记"));
    EXPECT_EQ(stored[0].noteType, QStringLiteral("rich"));
    // Six lines are kept: the heading, the first paragraph, two list items, the quote and 第五. The
    // picture adds no line, and 第六 and 第七 are left out.
    EXPECT_EQ(stored[0].previewContent, QStringLiteral("周报\n第一段\n条目一\n条目二\n引用\n第五"));
    EXPECT_TRUE(stored[0].textContent->startsWith(QStringLiteral("# 周报")));
    const Json content = Json::parse(stored[0].noteContent->toStdString());
    ASSERT_TRUE(content.is_array());
    // The picture beside the file became an asset of the space.
    bool image = false;
    for (const Json &e : content)
        if (e.value("type", "") == "image")
            image = !e.value("assetId", e.value("id", std::string())).empty() || e.contains("file");
    EXPECT_TRUE(image) << content.dump();

    press(d, QStringLiteral("完成"));
    ASSERT_TRUE(waitUntil([this] { return closed; }));
}

TEST_F(NoteMarkdownImportTest, ADialogClosedDuringTheImportLetsTheRunFinish) {
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths.append(write(QStringLiteral("many/%1.md").arg(i), QByteArray("# ") + QByteArray::number(i)));
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    // A QPointer turns null when the controller is deleted, which the last wait of this test
    // relies on. A plain pointer would dangle instead.
    QPointer<note_import::ImportMarkdownController> c = d->noteController();
    pickFiles(paths);
    press(d, QStringLiteral("选择文件"));
    settle();
    EXPECT_TRUE(texts(d).contains(QStringLiteral("开始导入")));
    fireAndForget(c->startImport());
    // Closing waits until one file has been counted, so the run is certainly under way when its
    // view goes.
    ASSERT_TRUE(waitUntil([c] { return c && c->importedCount >= 1; }, 30s));
    closePopups();
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    // The controller outlives its view until the run has stored every file.
    ASSERT_TRUE(waitUntil([this] { return notes().size() == 5; }, 30s));
    ASSERT_TRUE(waitUntil([c] { return c.isNull(); }, 5s));
}

} // namespace

// The disk fills during the import: the run stops at the file that could not be stored instead
// of trying every later one, names the reason with the counts, lists the files not imported and
// ends on "导入未完成", not "导入完成！".
TEST_F(NoteMarkdownImportTest, AFullDiskStopsTheImportAndSaysWhichFilesWereNotImported) {
    constexpr int kFiles = 6;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i)
        paths << write(QStringLiteral("full/笔记 %1.md").arg(i),
                       (QStringLiteral("# 笔记 %1\n\n").arg(i) + QString(6000, QChar(0x6ee1))).toUtf8());
    const std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
    const std::int64_t pages = run(db->query(QStringLiteral("PRAGMA page_count"))).first().at(0).toInt();
    // Lets the database grow by 40 more pages, after which SQLite reports it as full, just as on a
    // full disk. The limit belongs to the connection and is not saved in the file, so it has to be
    // set on the instance that the import writes through.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 40)));

    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    note_import::ImportMarkdownController *c = d->noteController();
    pickFiles(paths);
    press(d, QStringLiteral("选择文件"));
    settle();
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == note_import::ImportMarkdownStep::completed; }, 30s));
    settle();
    const int stored = int(notes().size());
    // The limit must let some notes in but not all. At either extreme the checks below would say
    // nothing about stopping halfway.
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, kFiles);
    EXPECT_EQ(c->successCount(), stored);
    EXPECT_EQ(c->failCount(), kFiles - stored);
    ASSERT_TRUE(c->stoppedReason);
    EXPECT_EQ(*c->stoppedReason, QStringLiteral("导入中止: 磁盘空间不足。已导入 %1 个文件，其余 %2 个未导入。请先释放磁盘空间，再导入未导入的文件。")
                                     .arg(stored)
                                     .arg(kFiles - stored));
    // One file failed to be stored; the ones after it were not tried.
    EXPECT_EQ(c->logs.filter(QStringLiteral("✗ 导入失败: ")).size(), 1);
    EXPECT_EQ(c->logs.filter(QStringLiteral("✗ 未导入: ")).size(), kFiles - stored - 1);
    const QStringList t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("导入未完成")));
    EXPECT_FALSE(t.contains(QStringLiteral("导入完成！")));
    EXPECT_TRUE(t.contains(*c->stoppedReason));
    // The files are numbered from 0, so the number of stored files is also the number of the first
    // one that was not imported.
    EXPECT_TRUE(t.contains(QStringLiteral("• 笔记 %1.md").arg(stored)));
    // Raises the limit again so that later writes on this connection are not refused.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
}
