// The document import of Markdown files over a real space: the tree rules, the order of the
// imported nodes, pictures, failures, the repository and group steps with late answers.
#include "../task_items/outside_writers.h"
#include "import_screens_fixture.h"

#include "features/doc/service/doc_service.h"
#include "features/doc/desktop/import_markdown/import_markdown_controller.h"
#include "features/import_export/desktop/import/markdown/import_markdown_view.h"
#include "parts/import/markdown/markdown_import_content.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QThread>

#include <sqlite3.h>

using namespace zorv;
using namespace zorv::test::importscreens;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

// Most tests store rows through the helpers here, call open(), then drive the dialog by its
// buttons or straight through its controller. Rows must be stored before open() to be in the first
// repository list; later ones need reloadRepositories() or fromAnotherDevice().
class DocMarkdownImportTest : public ImportScreensTest {
protected:
    // Takes raw bytes rather than a QString, so a test can also write a file that is not valid
    // UTF-8. Missing parent folders are made first, since QFile::open does not create them.
    QString write(const QString &relative, const QByteArray &bytes) {
        const QString path = outDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }
    // Returns the record after the service has taken it, and the callers rely on its uuid being
    // that of the stored row. `at` sets both times, for tests where the newest-first order
    // matters. The description repeats the title after a prefix, so a card's second text can be
    // told from its first.
    ZorvDocRepository repository(const QString &title, std::optional<Moment> at = std::nullopt) {
        ZorvDocRepository r;
        r.title = title;
        r.description = QStringLiteral("说明 ") + title;
        if (at) {
            r.createTime = at;
            r.updateTime = at;
        }
        run(docs().createDocRepository(r));
        return r;
    }
    // `repo` is the repository's uuid, not its title. The returned group's uuid is what tests
    // compare with selectedGroupId and use to count the written nodes.
    ZorvDocGroup group(const QString &repo, const QString &title) {
        ZorvDocGroup g;
        g.title = title;
        g.docRepoId = repo;
        run(docs().createDocGroup(g));
        return g;
    }
    // Stores an existing node with a chosen orderIndex, so a test knows the largest index in the
    // group before an import appends to it.
    void node(const ZorvDocGroup &g, const QString &title, qint64 order) {
        ZorvDocNode n;
        n.title = title;
        n.docRepoId = g.docRepoId;
        n.docGroupId = g.uuid;
        n.orderIndex = order;
        run(docs().createDocNode(n));
    }
    // Starts show() as a coroutine and leaves it running; `closed` turns true only once the dialog
    // has ended. The wait for repositoriesLoaded lets callers read the preselected repository at
    // once, and the second settle lets the widgets catch up with the loaded list. Returns null
    // when no dialog came up, so callers assert on the result first.
    ImportMarkdownDialogContent *open() {
        start([this]() -> QCoro::Task<> {
            co_await ImportMarkdownDialog::show(&win.window, ImportMarkdownTarget::document);
            closed = true;
        });
        settle();
        ImportMarkdownDialogContent *d = shown<ImportMarkdownDialogContent>();
        if (d)
            waitUntil([d] { return d->documentController()->repositoriesLoaded; });
        settle();
        return d;
    }
    // Replaces the picker of the shared ImportPickers instance, so it must be set before the
    // folder button is pressed. It stays in place until another one is set.
    void pickFolder(const QString &path) {
        ImportPickers::instance().pickFolder = [path](QWidget *) -> std::optional<QString> { return path; };
    }
    // Answers with the same paths on each call and ignores the string argument it is given.
    void pickFiles(QStringList paths) {
        ImportPickers::instance().pickFiles = [paths](QWidget *, QString) { return paths; };
    }
    // Writes a tree as one line: a file is its name, a folder is its name with its children in
    // brackets, and siblings are parted by a space. a.md beside a folder sub holding b.md gives
    // "a.md sub(b.md)". An empty folder would read "sub()", so one left in by mistake shows up.
    static QString shape(const QList<doc_import::FileTreeNode> &nodes) {
        QStringList parts;
        for (const doc_import::FileTreeNode &n : nodes)
            parts.append(n.isFolder ? n.name + u'(' + shape(n.children) + u')' : n.name);
        return parts.join(u' ');
    }
    // The list is flat: nodes inside folders come along with the top-level ones, and puuid tells
    // which folder a node belongs to.
    QList<ZorvDocNode> nodesOf(const QString &groupId) { return run(docs().queryDocNodeList(groupId)); }
    // Every node row that names the group, deleted ones too.
    qint64 rowsNaming(const QString &groupId) {
        // Goes to the space's database directly instead of through the service, so no filter of
        // the service can hide a row.
        const std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
        // COUNT(*) gives one row even when nothing matches, so first() is valid and the result is
        // then 0.
        return run(db->query(QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node WHERE docGroupId = ?"), {groupId})).first().at(0).toInt();
    }
    // Deleted in the file without a word to the open dialog (as a writer that announces nothing).
    void deleteUnannounced(const QString &table, const QString &uuid) {
        const std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
        // The table name is put into the text because SQL cannot bind an identifier; the uuid is
        // bound. The row stays in the table with its flag set, and since nothing is announced, the
        // dialog can learn of it only by reading the table again.
        run(db->execute(QStringLiteral("UPDATE %1 SET deleted = 1 WHERE uuid = ?").arg(table), {uuid}));
    }
    // Rows of another device (renamed, deleted or new) merged and announced as the sync receiver does.
    template <class Row>
    void fromAnotherDevice(const QString &kind, QList<Row> changed) {
        QList<Json> rows;
        for (Row &r : changed) {
            // Thirty seconds ahead dates the change later than what the test has stored so far. A
            // second change of the same row is still later than the first, because it adds the
            // same thirty seconds to a later now. The list was passed by value, so the caller's
            // records keep their own times.
            r.updateTime = Moment::now().addSeconds(30);
            // A deleted row carries the same moment as its deletion time and its update time.
            if (r.deleted)
                r.deleteTime = r.updateTime;
            rows << r.toJson();
        }
        zorv::test::outside::mergeFromAnotherDevice(spaceId, kind, rows);
    }
    // Works on a copy with the same uuid: the result names the same stored row, while the caller's
    // record keeps the old title and can be used again for a further change.
    template <class Row>
    static Row renamed(Row row, const QString &title) {
        row.title = title;
        return row;
    }
    // Only the flag is set here; fromAnotherDevice fills in the deletion time when the row is
    // sent.
    template <class Row>
    static Row deleted(Row row) {
        row.deleted = true;
        return row;
    }
    // The repository or group cards shown: their titles sorted, and the chosen one's.
    static QList<QWidget *> cards(QWidget *root) {
        QList<QWidget *> out;
        // Cards are found by object name, so this name and the dialog's must change together.
        // Hidden ones are dropped by isVisibleTo(root), which looks only at the widgets up to root
        // and not at whether root itself is on screen.
        for (QWidget *w : root->findChildren<QWidget *>(QStringLiteral("DocImportChoiceCard")))
            if (w->isVisibleTo(root))
                out << w;
        return out;
    }
    // Relies on the title being the first visible text of a card. For a repository the description
    // comes after it, so it does not get in the way. A card without texts gives an empty string.
    static QString cardTitle(QWidget *card) {
        const QStringList t = importVisibleTexts(card);
        return t.isEmpty() ? QString() : t.first();
    }
    // Sorted, so that comparisons do not depend on the order in which the widgets are found.
    static QStringList cardTitles(QWidget *root) {
        QStringList out;
        for (QWidget *card : cards(root))
            out << cardTitle(card);
        out.sort();
        return out;
    }
    static QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }
    // Waits until the visible cards are exactly the expected ones: a card too many fails as much
    // as a missing one. Each try settles and looks the cards up afresh, because the dialog
    // replaces its widgets when a list changes. Gives false when the time runs out.
    bool showsCards(QWidget *root, const QStringList &expected) {
        return waitUntil([&] {
            settle();
            return cardTitles(root) == sorted(expected);
        });
    }
    void clickCard(QWidget *root, const QString &title) {
        settle();
        for (QWidget *card : cards(root))
            if (cardTitle(card) == title) {
                // Returns right after the click instead of going on with the loop: the click can
                // make the dialog anew, and the remaining pointers in the list may then belong to
                // deleted widgets.
                win.click(card);
                settle();
                return;
            }
        // Recorded as a failure that does not stop the test, with the titles that were there, so
        // that the checks after it still report what state the dialog was in.
        ADD_FAILURE() << "no card " << title.toStdString() << " in " << cardTitles(root).join(u'|').toStdString();
    }
    // Set by the coroutine in open(). A test that opens a second dialog has to clear it first, or
    // a wait for the second one to close would end at once.
    bool closed = false;
};

// Needs no dialog: each case is laid out as real files in a folder, walked, and built into a tree
// that shape() turns into text.
TEST_F(DocMarkdownImportTest, TheTreeRules) {
    struct Case {
        const char *why;
        QStringList files;
        QStringList folders;
        const char *shape;
    };
    // A file is left out of the tree when a folder beside it has the file's base name: with a.md
    // and a/c.md only a(c.md) remains. For x.md.md the base name is x, because both endings go, so
    // it gives way to folder x; taking off one ending would leave "x.md" and keep the file.
    // Topic.md stays beside topic, as the letters differ in case.
    const Case cases[] = {
        {"a.md beside folder a, b.txt ignored", {"a.md", "b.txt", "a/c.md"}, {}, "a(c.md)"},
        {"an empty folder and one without Markdown are left out", {"x.md", "img/p.png"}, {"empty"}, "x.md"},
        {"a folder whose Markdown lies two levels down stays with the one between", {"top/mid/deep.md"}, {}, "top(mid(deep.md))"},
        {"files come before folders", {"z/z.md", "y.md"}, {}, "y.md z(z.md)"},
        {"NOTES.MD is accepted and keeps its name", {"NOTES.MD"}, {}, "NOTES.MD"},
        {"a base name is matched case-sensitively", {"Topic.md", "topic/t.md"}, {}, "Topic.md topic(t.md)"},
        {"every .md is removed from the base name", {"x.md.md", "x/in.md"}, {}, "x(in.md)"},
        {"hidden entries are walked like others", {".notes/h.md"}, {}, ".notes(h.md)"},
    };
    for (const Case &c : cases) {
        // Made anew inside the loop, so a case never sees the files of the one before; the folder
        // is removed at the end of each round.
        QTemporaryDir root;
        for (const QString &f : c.files) {
            const QString path = root.filePath(f);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("# t");
        }
        for (const QString &f : c.folders)
            QDir().mkpath(root.filePath(f));
        const QList<MarkdownWalkEntry> walked = run(walkMarkdownImportFolder(root.path()));
        QList<doc_import::FileTreeNode> tree = doc_import::ImportMarkdownController::buildFileTree(walked);
        // Listing order is the file system's: compare each level sorted, files before folders.
        std::function<void(QList<doc_import::FileTreeNode> &)> sortLevel = [&](QList<doc_import::FileTreeNode> &level) {
            std::stable_sort(level.begin(), level.end(), [](const doc_import::FileTreeNode &a, const doc_import::FileTreeNode &b) {
                // The kind decides before the name, so y.md stays ahead of a folder whose name
                // would sort before it.
                if (a.isFolder != b.isFolder)
                    return !a.isFolder;
                return a.name < b.name;
            });
            for (doc_import::FileTreeNode &n : level)
                sortLevel(n.children);
        };
        // Files first at every level, before any sorting.
        std::function<bool(const QList<doc_import::FileTreeNode> &)> filesFirst = [&](const QList<doc_import::FileTreeNode> &level) {
            // Local to each call, so each level is judged by itself: a folder seen in the parent
            // says nothing about the files inside it.
            bool folderSeen = false;
            for (const doc_import::FileTreeNode &n : level) {
                if (n.isFolder)
                    folderSeen = true;
                else if (folderSeen)
                    return false;
                if (!filesFirst(n.children))
                    return false;
            }
            return true;
        };
        // Has to come before sortLevel, which puts files first itself and would hide a wrong order
        // in the built tree.
        EXPECT_TRUE(filesFirst(tree)) << c.why;
        sortLevel(tree);
        EXPECT_EQ(shape(tree), QString::fromUtf8(c.shape)) << c.why;
    }
}

TEST_F(DocMarkdownImportTest, AFolderHoldingALinkToItsParentIsWalkedOnce) {
    write(QStringLiteral("loop/a.md"), "# a");
    write(QStringLiteral("loop/sub/b.md"), "# b");
    // loop/sub/back leads to loop again, so a walk that followed it would meet a.md and sub once
    // more under sub, and so on without end.
    ASSERT_TRUE(QFile::link(outDir.filePath(QStringLiteral("loop")), outDir.filePath(QStringLiteral("loop/sub/back"))));
    const QList<doc_import::FileTreeNode> tree = doc_import::ImportMarkdownController::buildFileTree(run(walkMarkdownImportFolder(outDir.filePath(QStringLiteral("loop")))));
    // The link leaves no trace in the tree, not even as an empty folder "back()".
    EXPECT_EQ(shape(tree), QStringLiteral("a.md sub(b.md)"));
    // Counts files through all levels but not folders: a.md and b.md make 2, and sub adds nothing.
    EXPECT_EQ(doc_import::ImportMarkdownController::fileCount(tree), 2);
}

TEST_F(DocMarkdownImportTest, AFolderIsImportedIntoAGroupAfterItsLargestOrderIndex) {
    const ZorvDocRepository repo = repository(QStringLiteral("知识库 📚"));
    const ZorvDocGroup g = group(repo.uuid, QStringLiteral("默认分组"));
    // The larger index is stored first, so a start taken from the latest node would give 4 instead
    // of the wanted 7 + 1 = 8.
    node(g, QStringLiteral("old"), 7);
    node(g, QStringLiteral("older"), 3);
    QImage picture(6, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QDir().mkpath(outDir.filePath(QStringLiteral("tree/guide/img")));
    ASSERT_TRUE(picture.save(outDir.filePath(QStringLiteral("tree/guide/img/blue.png"))));
    write(QStringLiteral("tree/readme.md"), "# 说明\n\n正文");
    write(QStringLiteral("tree/guide/intro.md"), "# 入门\n\n![图](img/blue.png)\n");
    // The byte c3 opens a two-byte UTF-8 character, but 28 cannot continue one, so the file is not
    // valid UTF-8. It is the one file of the four that must fail.
    write(QStringLiteral("tree/guide/bad.md"), QByteArray("\xc3\x28 broken"));
    write(QStringLiteral("tree/guide/more/deep.md"), "deep");

    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    // Nobody clicked a card: the only repository is chosen as the list loads, which is why "下一步"
    // can be pressed straight away on the repository step.
    EXPECT_EQ(c->selectedRepositoryId, repo.uuid);
    pickFolder(outDir.filePath(QStringLiteral("tree")));
    press(d, QStringLiteral("选择文件夹"));
    ASSERT_TRUE(waitUntil([c] { return !c->isScanning && !c->fileTree.isEmpty(); }));
    settle();
    // readme, intro, bad and deep. The unreadable bad.md counts here, as its failure appears only
    // in the results of the import.
    EXPECT_EQ(c->totalFileCount, 4);
    QStringList t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("共 4 个文件")));
    EXPECT_TRUE(t.contains(QStringLiteral("3 个文件"))); // guide holds three files below it
    EXPECT_TRUE(t.contains(QStringLiteral("清空")));

    press(d, QStringLiteral("下一步"));
    settle();
    EXPECT_EQ(c->currentStep, doc_import::ImportMarkdownStep::selectRepo);
    // The indicator counts from zero: files are 0, repositories 1.
    EXPECT_EQ(d->findChild<ImportStepIndicator *>()->current(), 1);
    t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("知识库 📚")));
    EXPECT_TRUE(t.contains(QStringLiteral("说明 知识库 📚")));
    EXPECT_TRUE(t.contains(QStringLiteral("已选择 4 个文件")));
    press(d, QStringLiteral("下一步"));
    // The groups arrive after the step has changed, and one of them is chosen then. Reading the
    // texts or pressing "开始导入" earlier would meet a step without a choice.
    ASSERT_TRUE(waitUntil([c] { return c->selectedGroupId.has_value(); }));
    settle();
    t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("选择文档分组 (知识库 📚)")));
    EXPECT_TRUE(t.contains(QStringLiteral("将 4 个文件导入到 \"知识库 📚\" / \"默认分组\"")));
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == doc_import::ImportMarkdownStep::completed; }, 30s));
    settle();
    // Only files are counted: readme, intro and deep succeed. The folders guide and more become
    // nodes too, but add nothing to the number.
    EXPECT_EQ(c->successCount(), 3);
    EXPECT_EQ(c->failCount(), 1);
    EXPECT_TRUE(texts(d).contains(QStringLiteral("• bad.md")));

    // Keyed by title, which works because no two nodes have the same title at this point. The
    // repeated import further down counts titles in a loop instead.
    QMap<QString, ZorvDocNode> byTitle;
    for (const ZorvDocNode &n : nodesOf(g.uuid))
        byTitle.insert(n.title.value_or(QString()), n);
    // Checked before the lookups below, since QMap's operator[] adds an empty node for a missing
    // key and the later failures would then be misleading.
    ASSERT_TRUE(byTitle.contains(QStringLiteral("readme")) && byTitle.contains(QStringLiteral("guide")));
    // Top level: readme then guide, from 8; inside guide again from 8 (bad.md read before storing: no gap).
    EXPECT_EQ(byTitle[QStringLiteral("readme")].orderIndex, 8);
    EXPECT_EQ(byTitle[QStringLiteral("guide")].orderIndex, 9);
    // A folder is a node without a type; an imported file has the type "richtext".
    EXPECT_FALSE(byTitle[QStringLiteral("guide")].docNodeType.has_value());
    EXPECT_EQ(byTitle[QStringLiteral("readme")].docNodeType, QStringLiteral("richtext"));
    const QString guide = byTitle[QStringLiteral("guide")].uuid;
    EXPECT_EQ(byTitle[QStringLiteral("intro")].puuid, guide);
    EXPECT_EQ(byTitle[QStringLiteral("more")].puuid, guide);
    EXPECT_EQ(byTitle[QStringLiteral("deep")].puuid, byTitle[QStringLiteral("more")].uuid);
    // A missing index turns into -1 and so fails the comparison. Sorting leaves open which of the
    // two comes first and asks only that they hold 8 and 9 between them: had bad.md used up a
    // number, one of them would be 10.
    QList<qint64> insideGuide{byTitle[QStringLiteral("intro")].orderIndex.value_or(-1), byTitle[QStringLiteral("more")].orderIndex.value_or(-1)};
    std::sort(insideGuide.begin(), insideGuide.end());
    EXPECT_EQ(insideGuide, (QList<qint64>{8, 9}));
    // Alone on its level and still 8: each level starts from the group's largest index before the
    // import, neither from 1 nor from where the parent level ended.
    EXPECT_EQ(byTitle[QStringLiteral("deep")].orderIndex, 8);
    EXPECT_FALSE(byTitle.contains(QStringLiteral("bad")));
    // The page's text is kept apart from its node and is looked up by the node's uuid.
    const std::optional<ZorvDocNodeContent> intro = run(docs().queryNodeContent(byTitle[QStringLiteral("intro")].uuid));
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->docNodeType, QStringLiteral("richtext"));
    // The preview has the heading's words only, without the # sign or anything for the picture.
    EXPECT_EQ(intro->previewContent, QStringLiteral("入门"));
    const Json content = Json::parse(intro->docNodeContent->toStdString());
    bool image = false;
    // The link img/blue.png is relative to the folder of intro.md, not to the picked folder. The
    // check asks for an element of type image with an id that is not empty; on failure the whole
    // content is printed.
    for (const Json &e : content)
        image = image || (e.value("type", "") == "image" && !e.value("id", std::string()).empty());
    EXPECT_TRUE(image) << content.dump();

    // A second import of the same file adds another node.
    press(d, QStringLiteral("完成"));
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    closed = false;
    // Both d and c must be taken anew, as the old pointers belong to the dialog that has just
    // closed.
    d = open();
    c = d->documentController();
    pickFiles({outDir.filePath(QStringLiteral("tree/readme.md"))});
    press(d, QStringLiteral("选择文件"));
    settle();
    // Two steps by the controller: from the files to the repositories, then to the groups. The
    // third call below starts the import, and only after a group is chosen.
    run(c->nextStep());
    run(c->nextStep());
    ASSERT_TRUE(waitUntil([c] { return c->selectedGroupId.has_value(); }));
    run(c->nextStep());
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == doc_import::ImportMarkdownStep::completed; }, 30s));
    int readmes = 0;
    // Each match adds 1. The first import left one readme and the second adds its own, so nothing
    // is overwritten or skipped because of an equal title.
    for (const ZorvDocNode &n : nodesOf(g.uuid))
        readmes += n.title == QStringLiteral("readme");
    EXPECT_EQ(readmes, 2);
}

// Imported pages are found: their content rows carry the page's repository, group and title,
// which the page searches and the global search keep to.
TEST_F(DocMarkdownImportTest, ImportedPagesAreFoundByTheSearches) {
    const ZorvDocRepository repo = repository(QStringLiteral("知识库"));
    const ZorvDocGroup g = group(repo.uuid, QStringLiteral("默认分组"));
    write(QStringLiteral("found/周报.md"), "# 周报\n\n本周完成 searchable😀 的工作");
    // This page has the keyword in a plain paragraph one folder down, the other one under a
    // heading at the top. The emoji takes two UTF-16 units, so the keyword also has to pass
    // through import and search unbroken.
    write(QStringLiteral("found/sub/细节.md"), "细节里的 searchable😀");
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    pickFolder(outDir.filePath(QStringLiteral("found")));
    press(d, QStringLiteral("选择文件夹"));
    ASSERT_TRUE(waitUntil([c] { return !c->isScanning && !c->fileTree.isEmpty(); }));
    run(c->nextStep());
    run(c->nextStep());
    ASSERT_TRUE(waitUntil([c] { return c->selectedGroupId.has_value(); }));
    ASSERT_EQ(c->selectedGroupId, g.uuid);
    run(c->nextStep());
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == doc_import::ImportMarkdownStep::completed; }, 30s));
    EXPECT_EQ(c->successCount(), 2);

    // Sorted because the order of the hits is not what is tested; `both` below is written in that
    // same sorted order.
    auto titles = [](const QList<ZorvDocNodeContent> &found) {
        QStringList out;
        for (const ZorvDocNodeContent &content : found)
            out << content.title.value_or(QString());
        out.sort();
        return out;
    };
    const QStringList both{QStringLiteral("周报"), QStringLiteral("细节")};
    const QString keyword = QStringLiteral("searchable😀");
    // The same two pages have to come back with the repository and group given, with neither
    // given, and from queryDocList.
    EXPECT_EQ(titles(run(docs().searchDocByKeyword(repo.uuid, keyword, g.uuid))), both);
    EXPECT_EQ(titles(run(docs().searchDocByKeyword(std::nullopt, keyword, std::nullopt))), both);
    EXPECT_EQ(titles(run(docs().queryDocList(keyword, {}, QString(), std::nullopt))), both);
    for (const ZorvDocNode &n : nodesOf(g.uuid)) {
        // The folder sub has no type and no page text, so only the two files are checked for their
        // repository, group and title.
        if (!n.docNodeType)
            continue; // the folder
        const std::optional<ZorvDocNodeContent> content = run(docs().queryNodeContent(n.uuid));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->docRepoId, repo.uuid);
        EXPECT_EQ(content->docGroupId, g.uuid);
        EXPECT_EQ(content->title, n.title);
    }
}

TEST_F(DocMarkdownImportTest, TheHundredNewestRepositoriesAreOfferedWithTheNewestChosen) {
    const Moment start = Moment::utc(2024, 1, 1, 0, 0, 0);
    QString newest;
    for (int i = 0; i < 105; ++i) {
        // One minute apart (60'000'000 microseconds), with fixed times instead of the clock, so
        // the order does not depend on how fast the loop runs. They are made oldest first, which
        // leaves the last one made as the newest.
        const ZorvDocRepository r = repository(QStringLiteral("仓库 %1").arg(i), Moment::fromMicrosecondsSinceEpoch(start.microsecondsSinceEpoch() + qint64(i) * 60'000'000, true));
        newest = r.uuid;
    }
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    // Of the numbers 0 to 104 the oldest five, 0 to 4, fall away, so the list runs from 104 down
    // to 5.
    EXPECT_EQ(c->repositories.size(), 100);
    EXPECT_EQ(c->selectedRepositoryId, newest);
    EXPECT_EQ(c->repositories.first().title, QStringLiteral("仓库 104"));
    EXPECT_EQ(c->repositories.last().title, QStringLiteral("仓库 5"));
}

TEST_F(DocMarkdownImportTest, GroupStepsKeepTheNewestChoiceAndSayWhenARepositoryHasNoGroups) {
    const ZorvDocRepository empty = repository(QStringLiteral("空仓库"));
    const ZorvDocRepository full = repository(QStringLiteral("满仓库"));
    group(full.uuid, QStringLiteral("甲"));
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    write(QStringLiteral("one.md"), "# one");
    pickFiles({outDir.filePath(QStringLiteral("one.md"))});
    press(d, QStringLiteral("选择文件"));
    settle();
    // Two choices in a row: the earlier one's answer may come last and is dropped.
    fireAndForget(c->onRepositoryChanged(full.uuid));
    fireAndForget(c->onRepositoryChanged(empty.uuid));
    // Set by hand instead of through nextStep(), so that what the step shows comes from the two
    // choices just made.
    c->currentStep = doc_import::ImportMarkdownStep::selectGroup;
    ASSERT_TRUE(waitUntil([c] { return c->groupsLoaded; }));
    // groupsLoaded may come from the answer for the second choice while the first is still on its
    // way. The extra time lets such a late answer arrive; without it the checks below could pass
    // before it put the group 甲 into the list.
    zorv::test::pump(200ms);
    settle();
    EXPECT_EQ(c->selectedRepositoryId, empty.uuid);
    EXPECT_TRUE(c->groups.isEmpty());
    EXPECT_FALSE(c->selectedGroupId.has_value());
    const QStringList t = texts(d);
    // An empty list that has been loaded must read differently from one still loading, so the
    // loading text has to be gone as well.
    EXPECT_TRUE(t.contains(QStringLiteral("暂无分组")));
    EXPECT_FALSE(t.contains(QStringLiteral("正在加载分组列表...")));
    EXPECT_FALSE(button(d, QStringLiteral("开始导入"))->isEnabled());
    press(d, QStringLiteral("上一步"));
    settle();
    EXPECT_EQ(c->currentStep, doc_import::ImportMarkdownStep::selectRepo);
    // Choosing the other repository selects its newest group once loaded.
    fireAndForget(c->onRepositoryChanged(full.uuid));
    // A choice alone loads the groups, although the dialog is back on the repository step.
    ASSERT_TRUE(waitUntil([c] { return c->selectedGroupId.has_value(); }));
    EXPECT_EQ(c->selectedGroup()->title, QStringLiteral("甲"));
}

TEST_F(DocMarkdownImportTest, AdvancingWithoutChoicesToastsAndAnUnreadableGroupStillEnds) {
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    // No file is chosen yet, so the step must not change. The comparison with the whole list also
    // shows that nothing else was toasted since the dialog opened.
    run(c->nextStep());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("请先选择要导入的文件")});
    write(QStringLiteral("x.md"), "# x");
    pickFiles({outDir.filePath(QStringLiteral("x.md"))});
    run(c->selectFiles());
    // The step to the repositories goes through with files chosen even though no repository
    // exists; only the step after it is refused.
    run(c->nextStep());
    settle();
    EXPECT_TRUE(texts(d).contains(QStringLiteral("暂无仓库")));
    EXPECT_TRUE(texts(d).contains(QStringLiteral("请先创建文档仓库")));
    run(c->nextStep());
    EXPECT_EQ(toasts.last(), QStringLiteral("请选择文档仓库"));
    EXPECT_EQ(c->currentStep, doc_import::ImportMarkdownStep::selectRepo);

    const ZorvDocRepository repo = repository(QStringLiteral("r"));
    const ZorvDocGroup g = group(repo.uuid, QStringLiteral("g"));
    // The repository was stored after the dialog had read its list, so the test has the list read
    // again before it moves on.
    run(c->reloadRepositories());
    run(c->nextStep());
    ASSERT_TRUE(waitUntil([c] { return c->selectedGroupId.has_value(); }));
    // The group's nodes cannot be read: the table is gone under the service.
    sqlite3 *db = nullptr;
    // A second connection to the same file, beside the one the service holds. The service is not
    // told, so it finds the table missing only at its next statement.
    ASSERT_EQ(sqlite3_open((spaceDir.path() + QStringLiteral("/zorvline_local.db")).toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE zorv_doc_node", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the import starts, so this connection cannot hold a lock that would turn the
    // expected error into another one.
    sqlite3_close(db);
    run(c->nextStep());
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == doc_import::ImportMarkdownStep::completed; }, 30s));
    // An error must not leave the dialog in its running state: the flag is cleared, the last step
    // is reached and the log has a line that gives the failure.
    EXPECT_FALSE(c->isImporting);
    bool reason = false;
    for (const QString &line : c->logs)
        reason = reason || line.contains(QStringLiteral("✗ 导入失败: "));
    EXPECT_TRUE(reason) << c->logs.join(u'\n').toStdString();
}

} // namespace

// The disk fills during a folder's import into a group: the run stops at the page that could not
// be stored, the files after it (in every folder) are listed as not imported, and the dialog
// ends on "导入未完成" with the reason and the counts.
TEST_F(DocMarkdownImportTest, AFullDiskStopsTheImportAndSaysWhichFilesWereNotImported) {
    const ZorvDocRepository repo = repository(QStringLiteral("满盘库"));
    group(repo.uuid, QStringLiteral("默认分组"));
    // 6000 characters of three bytes each, about 18 KB a file. The size goes together with the
    // page limit below: some of the six files must fit into it, but not all.
    const QByteArray body = (QStringLiteral("# 页\n\n") + QString(6000, QChar(0x6ee1))).toUtf8();
    for (int i = 0; i < 3; ++i)
        write(QStringLiteral("full/第%1页.md").arg(i), body);
    for (int i = 0; i < 3; ++i)
        write(QStringLiteral("full/章节/第%1节.md").arg(i), body);
    const std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
    const std::int64_t pages = run(db->query(QStringLiteral("PRAGMA page_count"))).first().at(0).toInt();
    // Leaves room for 40 more pages; SQLite then refuses to grow the file with the same error as
    // for a full disk. The limit belongs to the connection and not to the file, so it is set on
    // the one from LocalDatabase rather than on a separate handle.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 40)));

    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    pickFolder(outDir.filePath(QStringLiteral("full")));
    press(d, QStringLiteral("选择文件夹"));
    ASSERT_TRUE(waitUntil([c] { return !c->isScanning && !c->fileTree.isEmpty(); }));
    settle();
    press(d, QStringLiteral("下一步"));
    settle();
    press(d, QStringLiteral("下一步"));
    ASSERT_TRUE(waitUntil([c] { return c->selectedGroupId.has_value(); }));
    settle();
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == doc_import::ImportMarkdownStep::completed; }, 30s));
    settle();
    // Files that were never tried have a result too, so the list accounts for all six.
    EXPECT_EQ(c->results.size(), 6);
    // With the check below it makes sure the limit struck in the middle of the run. If the stored
    // form of a page changes in size, the 40 pages or the body length may need adjusting.
    ASSERT_GT(c->successCount(), 0);
    ASSERT_LT(c->successCount(), 6);
    ASSERT_TRUE(c->stoppedReason);
    // The two numbers must add up to six: with 4 files imported the text has to name 4 and 2.
    EXPECT_TRUE(c->stoppedReason->contains(QStringLiteral("磁盘空间不足。已导入 %1 个文件，其余 %2 个未导入")
                                               .arg(c->successCount())
                                               .arg(6 - c->successCount())))
        << c->stoppedReason->toStdString();
    // Just one failure is logged, since the run stops there. Either line may be the one, because
    // the space can run out at a page or at the node for the folder 章节.
    EXPECT_EQ(c->logs.filter(QStringLiteral("✗ 导入失败: ")).size() + c->logs.filter(QStringLiteral("✗ 创建文件夹失败: ")).size(), 1);
    const QStringList t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("导入未完成")));
    EXPECT_FALSE(t.contains(QStringLiteral("导入完成！")));
    EXPECT_TRUE(t.contains(*c->stoppedReason));
    // Raises the limit again, as it would otherwise stay in force for later writes on this
    // connection.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
}

// What another device changes while the document import's steps show (rows merged and announced
// as the sync receiver does) shows in them: renamed, new and deleted repositories, then groups,
// the chosen ones kept while stored; a chosen group deleted over there is no choice any more. A
// repository or group deleted after its list was read is not taken: "下一步" and "开始导入" say
// so, read the list again and write nothing (the import wrote its pages into the deleted group
// and reported success).
TEST_F(DocMarkdownImportTest, TheOpenStepsFollowOtherDevicesAndNothingGoesIntoADeletedGroup) {
    // The times differ so that the order is certain. The newest, 那边删的仓库, is the one chosen on
    // opening, which is why the test has to click the card of the repository it wants.
    const ZorvDocRepository kept = repository(QStringLiteral("留下的仓库"), Moment::now().addSeconds(-30));
    const ZorvDocRepository target = repository(QStringLiteral("要改名的仓库"), Moment::now().addSeconds(-20));
    const ZorvDocRepository removed = repository(QStringLiteral("那边删的仓库"), Moment::now().addSeconds(-10));
    const ZorvDocGroup first = group(target.uuid, QStringLiteral("分组甲"));
    const ZorvDocGroup doomed = group(target.uuid, QStringLiteral("那边删的组"));
    const ZorvDocGroup retitled = group(target.uuid, QStringLiteral("要改名的组"));
    write(QStringLiteral("one.md"), "# one\n\n正文");
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    pickFiles({outDir.filePath(QStringLiteral("one.md"))});
    press(d, QStringLiteral("选择文件"));
    press(d, QStringLiteral("下一步"));
    ASSERT_TRUE(showsCards(d, {QStringLiteral("留下的仓库"), QStringLiteral("要改名的仓库"), QStringLiteral("那边删的仓库")}));
    clickCard(d, QStringLiteral("要改名的仓库"));
    ASSERT_EQ(c->selectedRepositoryId, target.uuid);

    ZorvDocRepository added;
    added.title = QStringLiteral("那边新建的仓库");
    added.createTime = Moment::now();
    // One batch with a changed, a deleted and a new row, so the list has to handle all three in a
    // single refresh.
    fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"),
                                         {renamed(target, QStringLiteral("另一台设备改的名 😀")), deleted(removed), added});
    ASSERT_TRUE(showsCards(d, {QStringLiteral("留下的仓库"), QStringLiteral("另一台设备改的名 😀"), QStringLiteral("那边新建的仓库")}))
        << cardTitles(d).join(u'|').toStdString();
    // The choice is held by uuid, so a new title does not lose it.
    EXPECT_EQ(c->selectedRepositoryId, target.uuid);

    // Chosen, then deleted without a word: "下一步" says so and stays on the repositories.
    clickCard(d, QStringLiteral("留下的仓库"));
    ASSERT_EQ(c->selectedRepositoryId, kept.uuid);
    // The card is still on screen after this, so only a check made when "下一步" is pressed can find
    // the deletion.
    deleteUnannounced(QStringLiteral("zorv_doc_repository"), kept.uuid);
    press(d, QStringLiteral("下一步"));
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("该文档仓库已被删除")); })) << toasts.join(u'|').toStdString();
    ASSERT_TRUE(showsCards(d, {QStringLiteral("另一台设备改的名 😀"), QStringLiteral("那边新建的仓库")}));
    EXPECT_EQ(c->currentStep, doc_import::ImportMarkdownStep::selectRepo);
    // No other repository is chosen in its place: the user has to pick one, instead of importing
    // into one they did not choose.
    EXPECT_FALSE(c->selectedRepositoryId.has_value());

    clickCard(d, QStringLiteral("另一台设备改的名 😀"));
    press(d, QStringLiteral("下一步"));
    // Both conditions are needed, as the step can be showing while its groups are still being
    // read.
    ASSERT_TRUE(waitUntil([&] { return c->currentStep == doc_import::ImportMarkdownStep::selectGroup && c->groupsLoaded; }));
    ASSERT_TRUE(showsCards(d, {QStringLiteral("分组甲"), QStringLiteral("那边删的组"), QStringLiteral("要改名的组")}));
    EXPECT_TRUE(texts(d).contains(QStringLiteral("选择文档分组 (另一台设备改的名 😀)")));
    clickCard(d, QStringLiteral("那边删的组"));
    ASSERT_EQ(c->selectedGroupId, doomed.uuid);
    ASSERT_TRUE(button(d, QStringLiteral("开始导入"))->isEnabled());

    // The chosen group deleted over there: gone from the list, "开始导入" off.
    ZorvDocGroup newGroup;
    newGroup.title = QStringLiteral("那边新建的组");
    // A group is listed under the repository it names, so without this line the new one would not
    // appear in the open step.
    newGroup.docRepoId = target.uuid;
    newGroup.createTime = Moment::now();
    fromAnotherDevice<ZorvDocGroup>(QStringLiteral("docGroup"), {deleted(doomed), renamed(retitled, QStringLiteral("改过名的组 🚀")), newGroup});
    ASSERT_TRUE(showsCards(d, {QStringLiteral("分组甲"), QStringLiteral("改过名的组 🚀"), QStringLiteral("那边新建的组")}))
        << cardTitles(d).join(u'|').toStdString();
    // Unlike the first load of a repository's groups, a refresh that loses the chosen group does
    // not choose another.
    EXPECT_FALSE(c->selectedGroupId.has_value());
    EXPECT_FALSE(button(d, QStringLiteral("开始导入"))->isEnabled());

    // A chosen group still stored stays chosen through another device's change of its repository.
    clickCard(d, QStringLiteral("分组甲"));
    ASSERT_EQ(c->selectedGroupId, first.uuid);
    // Starts from the test's own record, which still has the first title; the shared uuid makes it
    // a further rename of the same repository.
    ZorvDocRepository again = target;
    again.title = QStringLiteral("又改了名");
    fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"), {again});
    // Waits for the heading, because the group cards look the same before and after a change of
    // the repository's title and would tell nothing.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return texts(d).contains(QStringLiteral("选择文档分组 (又改了名)"));
    })) << texts(d).join(u'|').toStdString();
    EXPECT_EQ(c->selectedGroupId, first.uuid);
    EXPECT_TRUE(button(d, QStringLiteral("开始导入"))->isEnabled());
    EXPECT_TRUE(texts(d).contains(QStringLiteral("将 1 个文件导入到 \"又改了名\" / \"分组甲\"")));

    // The chosen group deleted right before "开始导入": said, nothing written, the groups read again.
    deleteUnannounced(QStringLiteral("zorv_doc_group"), first.uuid);
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("该文档组已被删除")); })) << toasts.join(u'|').toStdString();
    ASSERT_TRUE(showsCards(d, {QStringLiteral("改过名的组 🚀"), QStringLiteral("那边新建的组")}));
    EXPECT_EQ(c->currentStep, doc_import::ImportMarkdownStep::selectGroup);
    EXPECT_FALSE(c->selectedGroupId.has_value());
    // No results means that the run never began, as opposed to one that began and failed.
    EXPECT_TRUE(c->results.isEmpty());
    EXPECT_EQ(rowsNaming(first.uuid), 0);

    // The shown repository deleted over there: back to the repositories as stored now.
    fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"), {deleted(again)});
    ASSERT_TRUE(waitUntil([&] { return c->currentStep == doc_import::ImportMarkdownStep::selectRepo; }));
    ASSERT_TRUE(showsCards(d, {QStringLiteral("那边新建的仓库")})) << cardTitles(d).join(u'|').toStdString();
    // Once for the repository refused at "下一步" and once now for the one deleted while its groups
    // were shown. The earlier deletion of a repository that was not chosen caused no toast.
    EXPECT_EQ(toasts.count(QStringLiteral("该文档仓库已被删除")), 2);
    EXPECT_FALSE(c->selectedRepositoryId.has_value());
    EXPECT_FALSE(c->selectedGroupId.has_value());
    for (const ZorvDocGroup &g : {first, doomed, retitled})
        EXPECT_EQ(rowsNaming(g.uuid), 0);
}

// The group deleted while the import runs: the pages after it are not written (they would point at
// a deleted group), the run ends on "导入未完成" saying why, and nothing reads as a success.
TEST_F(DocMarkdownImportTest, AGroupDeletedDuringTheImportStopsIt) {
    const ZorvDocRepository repo = repository(QStringLiteral("仓库"));
    const ZorvDocGroup g = group(repo.uuid, QStringLiteral("分组"));
    // Enough files that the run is still busy when the group is deleted; the check on
    // importedCount below fails the test if it was not.
    constexpr int files = 120;
    for (int i = 0; i < files; ++i)
        write(QStringLiteral("many/第%1页.md").arg(i, 3, 10, QChar(u'0')), "# 页\n\n内容");
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    pickFolder(outDir.filePath(QStringLiteral("many")));
    press(d, QStringLiteral("选择文件夹"));
    ASSERT_TRUE(waitUntil([c] { return !c->isScanning && !c->fileTree.isEmpty(); }));
    run(c->nextStep());
    run(c->nextStep());
    // Compared with the uuid and not just for a value, since the deletion further down must hit
    // the very group being imported into.
    ASSERT_TRUE(waitUntil([&] { return c->selectedGroupId == g.uuid; }));
    // Not awaited with run(), because the test has to act while the import is under way.
    fireAndForget(c->nextStep());
    ASSERT_TRUE(waitUntil([c] { return c->importedCount >= 1; }));
    ASSERT_LT(c->importedCount, files) << "the run ended before the group was deleted";
    deleteUnannounced(QStringLiteral("zorv_doc_group"), g.uuid);
    // Pages stored before the deletion are legitimate, so they are counted here and only the
    // growth after it is judged.
    const qint64 atDeletion = rowsNaming(g.uuid);
    ASSERT_TRUE(waitUntil([c] { return c->currentStep == doc_import::ImportMarkdownStep::completed; }, 30s));
    settle();
    // At most the page whose check came right before the deletion.
    EXPECT_LE(rowsNaming(g.uuid) - atDeletion, 1);
    EXPECT_LT(c->successCount(), files);
    ASSERT_TRUE(c->stoppedReason);
    // Only the beginning is compared: how many files remain depends on how far the run had come.
    EXPECT_TRUE(c->stoppedReason->startsWith(QStringLiteral("导入中止: 该文档组已被删除，其余 "))) << c->stoppedReason->toStdString();
    // As with a full disk, the files that were not reached have a result as well.
    EXPECT_EQ(c->results.size(), files);
    const QStringList t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("导入未完成")));
    EXPECT_FALSE(t.contains(QStringLiteral("导入完成！")));
}

// The repository and group cards by the keyboard alone: Tab reaches each card, Space or Enter
// chooses it as a click does, and the keyboard stays on the chosen card as the dialog is made
// again for the choice; Escape closes the dialog with nothing imported.
TEST_F(DocMarkdownImportTest, TheChoiceCardsTakeTheKeyboardAndKeepItAsTheDialogIsMadeAgain) {
    const ZorvDocRepository older = repository(QStringLiteral("仓库甲"), Moment::now().addSeconds(-30));
    const ZorvDocRepository newer = repository(QStringLiteral("仓库乙"), Moment::now().addSeconds(-20));
    // Only 仓库甲 gets groups, so the row of choices below has to end on it for the group step to
    // have cards.
    group(older.uuid, QStringLiteral("分组甲"));
    group(older.uuid, QStringLiteral("分组乙"));
    write(QStringLiteral("one.md"), "# one\n\n正文");
    ImportMarkdownDialogContent *d = open();
    ASSERT_NE(d, nullptr);
    doc_import::ImportMarkdownController *c = d->documentController();
    pickFiles({outDir.filePath(QStringLiteral("one.md"))});
    press(d, QStringLiteral("选择文件"));
    press(d, QStringLiteral("下一步"));
    ASSERT_TRUE(showsCards(d, {QStringLiteral("仓库甲"), QStringLiteral("仓库乙")}));
    // Gives an empty string when the keyboard is on something other than a card, or on nothing. No
    // card here has an empty title, so the two cannot be mixed up.
    const auto focusedCard = [] {
        QWidget *f = QApplication::focusWidget();
        return f && f->objectName() == QStringLiteral("DocImportChoiceCard") ? cardTitle(f) : QString();
    };
    // Asks for the focused widget at each press instead of keeping it, because the one from before
    // may have been replaced. The ASSERT leaves only this lambda, not the test.
    const auto key = [&](Qt::Key k) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, k);
        settle();
    };
    // Presses nothing if the card already has the keyboard. The limit of 30 makes a card that Tab
    // cannot reach a failed check instead of an endless loop.
    const auto tabTo = [&](const QString &title) {
        for (int i = 0; i < 30 && focusedCard() != title; ++i)
            key(Qt::Key_Tab);
        return focusedCard() == title;
    };
    struct Choice {
        const char *title;
        Qt::Key key;
    };
    // Repositories: Space, then Enter; each choice made again keeps the keyboard on its card.
    for (const Choice &choice : {Choice{"仓库甲", Qt::Key_Space}, Choice{"仓库乙", Qt::Key_Return}, Choice{"仓库甲", Qt::Key_Space}}) {
        // Tab only goes forward, so moving from 甲 to 乙 and back to 甲 also needs the focus to wrap
        // round the dialog.
        const QString title = QString::fromUtf8(choice.title);
        SCOPED_TRACE(choice.title);
        ASSERT_TRUE(tabTo(title)) << "Tab did not reach the card";
        key(choice.key);
        EXPECT_TRUE(waitUntil([&] {
            settle();
            return c->selectedRepositoryId == (title == QStringLiteral("仓库甲") ? older.uuid : newer.uuid);
        }));
        // The card that took the key may no longer exist, so the focus is judged by the card's
        // title and not by the widget.
        EXPECT_EQ(focusedCard(), title);
    }
    press(d, QStringLiteral("下一步"));
    ASSERT_TRUE(waitUntil([&] { return c->currentStep == doc_import::ImportMarkdownStep::selectGroup && c->groupsLoaded; }));
    ASSERT_TRUE(showsCards(d, {QStringLiteral("分组甲"), QStringLiteral("分组乙")}));
    ASSERT_TRUE(tabTo(QStringLiteral("分组乙")));
    key(Qt::Key_Return);
    // The choice and the focus are awaited together, since the keyboard returns to the card only
    // once the dialog has been made again.
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return c->selectedGroupId.has_value() && focusedCard() == QStringLiteral("分组乙");
    })) << focusedCard().toStdString();
    // Goes to the focused card, not to the dialog itself, so the card has to let Escape through
    // for the dialog to close.
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(rowsNaming(*c->selectedGroupId), 0);
}
