// The document workspace's journeys on the real program with real X input: a new user
// starts the app, goes to "文档" in the title bar, creates a first repository from the
// empty page, types a line into the new page and quits; on the next start "/doc" opens
// that repository again with the page and its text. Others rename a group and a repository
// by keys, and follow a page another writer adds.
#include "testsupport/mcp_test_client.h"
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/json.h"

#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kDocJourneyText = QStringLiteral("Release notes 发布说明");

QStringList docJourneyRecords(const QString &db, const QString &table) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT uuid, title FROM %1 WHERE deleted = 0 OR deleted IS NULL").arg(table));
}

} // namespace

using DocJourney = zorv::test::XJourneyTest;

TEST_F(DocJourney, CreateARepositoryWriteAPageQuitAndFindItAgain) {
    using namespace zorv::test;
    const QString shown = QStringLiteral("doc-journey");
    auto accent = [](const QColor &c) { return c.saturation() > 120 && c.lightness() < 200; };

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    // The title bar with its "文档" module, then the empty page's "创建文档仓库" (a filled button)
    // once the page has looked for a repository to open.
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(306, 9, 26, 18), 160) > 8; },
                                30000))
        << journeyShown(app, shown) << app.output().toStdString();
    app.clickAt(318, 18);
    ASSERT_TRUE(app.waitForLook([&](const QImage &image) { return journeyPixels(image, QRect(540, 455, 120, 24), accent) > 300; },
                                30000))
        << journeyShown(app, shown) << app.output().toStdString();
    app.clickAt(600, 467);
    QString db;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && docJourneyRecords(db, QStringLiteral("zorv_doc_node")).size() == 1;
    }, 30000)) << journeyShown(app, shown) << app.output().toStdString();
    const QStringList repos = docJourneyRecords(db, QStringLiteral("zorv_doc_repository"));
    ASSERT_EQ(repos.size(), 1);
    EXPECT_TRUE(repos.first().endsWith(QStringLiteral(":新文档仓库")));
    const QStringList groups = docJourneyRecords(db, QStringLiteral("zorv_doc_group"));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.first().endsWith(QStringLiteral(":默认分组")));
    const QStringList pages = docJourneyRecords(db, QStringLiteral("zorv_doc_node"));
    EXPECT_TRUE(pages.first().endsWith(QStringLiteral(":新文档")));
    const QString uuid = pages.first().section(u':', 0, 0);

    // The new page opens beside the tree: its title ("新文档") above the editor, then a click into
    // the editor's body until the caret shows at the start of the first line, then a line of text.
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(322, 84, 90, 30), 160) > 30; },
                                30000))
        << journeyShown(app, shown) << app.output().toStdString();
    bool caret = false;
    for (int attempt = 0; attempt < 6 && !caret; ++attempt) {
        app.clickAt(760, 200);
        caret = app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(378, 160, 40, 50), 220) > 10; },
                                5000);
    }
    ASSERT_TRUE(caret) << journeyShown(app, shown) << app.output().toStdString();
    app.type(kDocJourneyText);
    auto cachedText = [&] { return journeyStoredField(home->path(), "doc.cache." + uuid.toStdString(), "textContent"); };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cachedText().contains(kDocJourneyText);
    }, 15000)) << "cached: " << cachedText().toStdString() << "\n" << journeyShown(app, shown) << app.output().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: "/doc" opens the repository with the page in its tab and its text.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program, {QStringLiteral("/doc")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    EXPECT_EQ(docJourneyRecords(db, QStringLiteral("zorv_doc_node")), pages);
    EXPECT_EQ(docJourneyRecords(db, QStringLiteral("zorv_doc_repository")), repos);
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    // Pixels of dark text, and of the accent that marks the open page's tab and tree row.
    EXPECT_GT(journeyPixels(page, QRect(322, 40, 120, 28), accent), 20) << "the page's tab";
    EXPECT_GT(journeyPixels(page, QRect(20, 190, 200, 36), accent), 20) << "the page's row in the tree";
    EXPECT_GT(journeyDarkPixels(page, QRect(320, 80, 200, 40)), 40) << "the page's title";
    EXPECT_GT(journeyDarkPixels(page, QRect(340, 160, 500, 60)), 40) << "the text in the editor";
    const QString stored =
        journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_doc_node_content WHERE docNodeId = '%1'").arg(uuid)).join(u'\n');
    EXPECT_TRUE(stored.contains(kDocJourneyText) || cachedText().contains(kDocJourneyText)) << stored.toStdString();
}

namespace {

QString groupJourneyTitles(const QString &db) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT title FROM zorv_doc_group WHERE deleted = 0 OR deleted IS NULL")).join(u',');
}

// The page behind a dialog is dimmed: the status bar's plain end is not light.
bool groupJourneyDialogShows(const QImage &shown) {
    return zorv::test::journeyPixels(shown, QRect(1040, 776, 40, 16), [](const QColor &c) { return c.lightness() > 235; }) < 200;
}

} // namespace

// The group management dialog by keys alone: a new user makes a repository, opens "分组管理" from
// the repository menu (End, Enter), and with Tab, Space, Down and Enter renames its group, then at
// once again from the same more button (the keyboard stays on it after a rename), closes the dialog
// with Escape and quits; the next start has the group under its last name.
TEST_F(DocJourney, AGroupIsRenamedTwiceByKeysAloneAndKeepsItsNameAfterARestart) {
    using namespace zorv::test;
    const QString shown = QStringLiteral("group-keys-journey");
    auto accent = [](const QColor &c) { return c.saturation() > 120 && c.lightness() < 200; };

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(306, 9, 26, 18), 160) > 8; },
                                30000))
        << journeyShown(app, shown) << app.output().toStdString();
    app.clickAt(318, 18);
    ASSERT_TRUE(app.waitForLook([&](const QImage &image) { return journeyPixels(image, QRect(540, 455, 120, 24), accent) > 300; },
                                30000))
        << journeyShown(app, shown) << app.output().toStdString();
    app.clickAt(600, 467);
    QString db;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && groupJourneyTitles(db) == QStringLiteral("默认分组");
    }, 30000)) << journeyShown(app, shown) << app.output().toStdString();
    // The repository's name above the tree, then its menu (a click on the name) and its last
    // entry "分组管理" by End and Enter.
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(62, 56, 80, 20), 160) > 30; }, 30000))
        << journeyShown(app, shown);
    ASSERT_TRUE(journeyWait([&] {
        const QImage before = app.grab();
        app.clickAt(100, 66);
        if (!app.waitForLook([&](const QImage &w) { return journeyChangedPixels(before, w, QRect(60, 90, 205, 110)) > 300; }, 3000))
            return false;
        app.key(QStringLiteral("End"));
        app.key(QStringLiteral("Return"));
        if (app.waitForLook(groupJourneyDialogShows, 3000))
            return true;
        app.key(QStringLiteral("Escape"));
        return false;
    }, 30000)) << journeyShown(app, shown) << app.output().toStdString();
    // The group's row, then Tab to its more button.
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(406, 205, 60, 20), 160) > 30; }, 10000))
        << journeyShown(app, shown);
    app.key(QStringLiteral("Tab"));
    // Space opens the row's menu, Down goes to "重命名" (the moves are off with one group), Enter
    // puts the keyboard in the field with its name selected; the typed name and Enter store it.
    const auto renameByKeys = [&](const QString &name) {
        const QImage before = app.grab();
        app.key(QStringLiteral("space"));
        if (!app.waitForLook([&](const QImage &w) { return journeyChangedPixels(before, w, QRect(655, 240, 175, 150)) > 300; }, 5000))
            return false;
        app.key(QStringLiteral("Down"));
        const QImage menu = app.grab();
        app.key(QStringLiteral("Return"));
        // The menu goes and the row turns into the field.
        if (!app.waitForLook([&](const QImage &w) { return journeyChangedPixels(menu, w, QRect(655, 240, 175, 150)) > 300; }, 5000))
            return false;
        app.type(name);
        app.key(QStringLiteral("Return"));
        return journeyWait([&] {
            app.output();
            return groupJourneyTitles(db) == name;
        }, 10000);
    };
    ASSERT_TRUE(renameByKeys(QStringLiteral("设计稿"))) << groupJourneyTitles(db).toStdString() << "\n" << journeyShown(app, shown);
    // Once more from where the keyboard is: the same more button.
    ASSERT_TRUE(renameByKeys(QStringLiteral("设计稿二"))) << groupJourneyTitles(db).toStdString() << "\n" << journeyShown(app, shown);
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForLook([](const QImage &w) { return !groupJourneyDialogShows(w); }, 10000)) << journeyShown(app, shown);
    ASSERT_TRUE(app.isRunning()) << app.howItEnded().toStdString();
    ASSERT_TRUE(app.quit()) << app.howItEnded().toStdString();

    // Next start: the group keeps its name.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    EXPECT_EQ(groupJourneyTitles(db), QStringLiteral("设计稿二"));
    ASSERT_TRUE(again.quit()) << again.howItEnded().toStdString();
}

namespace {

const QString kMcpJourneyTyped = QStringLiteral("Typed here 这里写的");

// The tree's rows under the first page's, where a second page shows.
const QRect kMcpJourneySecondRow(20, 228, 200, 34);
const QRect kMcpJourneyEditorText(340, 160, 500, 60);
// The typed line, left of where the caret blinks.
const QRect kMcpJourneyTypedLine(380, 168, 125, 30);

} // namespace

// Another writer adds a page while the repository page shows: a new user makes a repository,
// types a line into its first page, and the program's MCP tool "create_document" on 127.0.0.1
// adds a page to the same group. The open tree shows it without a reload, the open page keeps
// what was typed, and the next start has both pages with their texts.
TEST_F(DocJourney, APageAddedByTheMcpToolShowsInTheOpenTreeAndBothAreKeptAfterARestart) {
    using namespace zorv::test;
    const QProcessEnvironment env = environment();
    const quint16 mcpPort = quint16(env.value(QStringLiteral("ZORVLINE_MCP_PORT")).toUInt());
    ASSERT_GT(mcpPort, 0);
    const QString shown = QStringLiteral("doc-mcp-journey");
    auto accent = [](const QColor &c) { return c.saturation() > 120 && c.lightness() < 200; };
    const QString mcpTitle = QStringLiteral("From the tool 工具");
    const QString mcpText = QStringLiteral("Written by the tool 工具写的");
    QString db, uuid, repoId, groupId;
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        auto fail = [&](const char *step) {
            return std::string(step) + ": " + journeyShown(app, shown) + app.output().right(3000).toStdString();
        };
        ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(306, 9, 26, 18), 160) > 8; },
                                    30000))
            << fail("the title bar");
        app.clickAt(318, 18);
        ASSERT_TRUE(app.waitForLook([&](const QImage &image) { return journeyPixels(image, QRect(540, 455, 120, 24), accent) > 300; },
                                    30000))
            << fail("the empty document page");
        app.clickAt(600, 467);
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            db = journeyFile(h, QStringLiteral("zorvline_local.db"));
            return !db.isEmpty() && docJourneyRecords(db, QStringLiteral("zorv_doc_node")).size() == 1;
        }, 30000)) << fail("the first page stored");
        uuid = docJourneyRecords(db, QStringLiteral("zorv_doc_node")).first().section(u':', 0, 0);
        repoId = docJourneyRecords(db, QStringLiteral("zorv_doc_repository")).first().section(u':', 0, 0);
        groupId = docJourneyRecords(db, QStringLiteral("zorv_doc_group")).first().section(u':', 0, 0);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(322, 84, 90, 30), 160) > 30; },
                                    30000))
            << fail("the page's title");
        bool caret = false;
        for (int attempt = 0; attempt < 6 && !caret; ++attempt) {
            app.clickAt(760, 200);
            caret = app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(378, 160, 40, 50), 220) > 10; },
                                    5000);
        }
        ASSERT_TRUE(caret) << fail("the caret");
        app.type(kMcpJourneyTyped);
        auto cachedText = [&] { return journeyStoredField(h, "doc.cache." + uuid.toStdString(), "textContent"); };
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            return cachedText().contains(kMcpJourneyTyped);
        }, 15000)) << "cached: " << cachedText().toStdString() << "\n" << fail("the typing cached");
        const QImage before = app.grab();
        EXPECT_LT(journeyDarkPixels(before, kMcpJourneySecondRow, 160), 10) << "a second row before the tool wrote";

        // The tool adds a page to the repository's group while the page shows.
        McpTestClient mcp(mcpPort);
        const zorv::Json answer = mcp.callTool(
            "create_document", zorv::Json{{"repo_id", repoId}, {"group_id", groupId}, {"title", mcpTitle}, {"content", mcpText}});
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        ASSERT_EQ(docJourneyRecords(db, QStringLiteral("zorv_doc_node")).size(), 2) << answer.dump();
        EXPECT_TRUE(app.waitForLook([&](const QImage &w) { return journeyDarkPixels(w, kMcpJourneySecondRow, 160) > 30; }, 10000))
            << fail("the tool's page in the tree");
        // The open page still shows what was typed, and its cache holds it.
        EXPECT_EQ(journeyChangedPixels(before, app.grab(), kMcpJourneyTypedLine), 0) << fail("the open page's text");
        EXPECT_TRUE(cachedText().contains(kMcpJourneyTyped));
        ASSERT_TRUE(app.quit()) << app.howItEnded().toStdString();
    }
    const QStringList pages = docJourneyRecords(db, QStringLiteral("zorv_doc_node"));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages.contains(uuid + QStringLiteral(":新文档")))
        << pages.join(u',').toStdString();
    auto storedText = [&](const QString &node) {
        return journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_doc_node_content WHERE docNodeId = '%1'").arg(node))
            .join(u'\n');
    };
    QString toolPage;
    for (const QString &p : pages)
        if (!p.startsWith(uuid))
            toolPage = p.section(u':', 0, 0);
    EXPECT_TRUE(storedText(toolPage).contains(mcpText)) << storedText(toolPage).toStdString();

    // Next start: "/doc" opens the repository with both pages in its tree and the typed text.
    JourneyProgram again(env);
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(again.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(306, 9, 26, 18), 160) > 8; },
                                  30000))
        << journeyShown(again, shown + QStringLiteral("-again"));
    again.clickAt(318, 18);
    EXPECT_TRUE(again.waitForLook(
        [](const QImage &w) {
            return journeyDarkPixels(w, kMcpJourneySecondRow, 160) > 30 && journeyDarkPixels(w, kMcpJourneyEditorText) > 40;
        },
        30000))
        << journeyShown(again, shown + QStringLiteral("-again")) << again.output().right(3000).toStdString();
    EXPECT_EQ(docJourneyRecords(db, QStringLiteral("zorv_doc_node")), pages);
    const QString typedStored = storedText(uuid) + journeyStoredField(h, "doc.cache." + uuid.toStdString(), "textContent");
    EXPECT_TRUE(typedStored.contains(kMcpJourneyTyped)) << typedStored.toStdString();
    ASSERT_TRUE(again.quit()) << again.howItEnded().toStdString();
}

namespace {

// Pixels of the area that differ between two looks by more than a faint shade.
int repoJourneyChanged(const QImage &before, const QImage &now, const QRect &area) {
    if (before.size() != now.size())
        return 0;
    int n = 0;
    const QRect inside = area & before.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor a(before.pixel(x, y)), b(now.pixel(x, y));
            n += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24;
        }
    return n;
}

QString repoJourneyTitles(const QString &db) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT title FROM zorv_doc_repository WHERE deleted = 0 OR deleted IS NULL")).join(u',');
}

const QRect kRepoJourneyDialog(350, 202, 500, 396);

} // namespace

// The repository dialog by keys: a new user makes a repository, opens "编辑" from the
// repository's row of its menu (Down, Enter, Down, Down, Enter), types a new name, and walks the
// dialog with Tab, each stop showing that it has the keyboard; Enter in the name stores it, and
// the next start has the repository under that name.
TEST_F(DocJourney, TheRepositoryDialogShowsEachTabStopAndKeepsANameTypedThere) {
    using namespace zorv::test;
    const QString shown = QStringLiteral("repo-dialog-journey");
    const QString name = QStringLiteral("Design 设计库");
    auto accent = [](const QColor &c) { return c.saturation() > 120 && c.lightness() < 200; };
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    auto fail = [&](const char *step) { return std::string(step) + ": " + journeyShown(app, shown) + app.output().right(3000).toStdString(); };
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(306, 9, 26, 18), 160) > 8; }, 30000))
        << fail("the title bar");
    app.clickAt(318, 18);
    ASSERT_TRUE(app.waitForLook([&](const QImage &image) { return journeyPixels(image, QRect(540, 455, 120, 24), accent) > 300; }, 30000))
        << fail("the empty page");
    app.clickAt(600, 467);
    QString db;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        db = journeyFile(h, QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && repoJourneyTitles(db) == QStringLiteral("新文档仓库");
    }, 30000)) << fail("the repository stored");
    ASSERT_TRUE(app.waitForLook([](const QImage &image) { return journeyDarkPixels(image, QRect(62, 56, 80, 20), 160) > 30; }, 30000))
        << fail("the repository's name");
    // Its menu by a click on the name; the repository's row, its "编辑".
    const QImage page = app.grab();
    ASSERT_TRUE(journeyWait([&] {
        const QImage before = app.grab();
        app.clickAt(100, 66);
        if (!app.waitForLook([&](const QImage &w) { return journeyChangedPixels(before, w, QRect(60, 90, 205, 110)) > 300; }, 3000))
            return false;
        for (const char *k : {"Down", "Return", "Down", "Down", "Return"}) {
            app.key(QString::fromLatin1(k));
            journeyWait([&] { app.output(); return false; }, 300); // the submenu opens after a moment
        }
        if (app.waitForLook([&](const QImage &w) { return repoJourneyChanged(page, w, QRect(360, 270, 480, 70)) > 150; }, 3000))
            return true;
        for (int i = 0; i < 3; ++i)
            app.key(QStringLiteral("Escape"));
        return false;
    }, 30000)) << fail("the dialog");
    // The name field has the keyboard with the name: a new one over it.
    app.key(QStringLiteral("ctrl+a"));
    app.type(name);
    // Tab walks the dialog: every stop shows that it has the keyboard (the look changes).
    QImage before = app.grab();
    for (int step = 0; step < 7; ++step) {
        app.key(QStringLiteral("Tab"));
        EXPECT_TRUE(app.waitForLook([&](const QImage &w) { return repoJourneyChanged(before, w, kRepoJourneyDialog) > 20; }, 3000))
            << "Tab " << step << " showed nothing\n" << fail("a stop");
        journeyWait([&] { app.output(); return false; }, 200);
        before = app.grab();
    }
    // Back in the name, Enter stores it.
    app.clickAt(700, 317);
    app.key(QStringLiteral("End"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return repoJourneyTitles(db) == name;
    }, 15000)) << repoJourneyTitles(db).toStdString() << "\n" << fail("the name stored");
    ASSERT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(62, 56, 120, 20), 160) > 30; }, 15000))
        << fail("the new name shown");
    ASSERT_TRUE(app.isRunning()) << app.howItEnded().toStdString();
    ASSERT_TRUE(app.quit()) << app.howItEnded().toStdString();

    // Next start: the repository under its new name.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    again.clickAt(318, 18);
    EXPECT_TRUE(again.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(62, 56, 120, 20), 160) > 30; }, 30000))
        << journeyShown(again, shown + QStringLiteral("-again"));
    EXPECT_EQ(repoJourneyTitles(db), name);
    ASSERT_TRUE(again.quit()) << again.howItEnded().toStdString();
}
