// The document workspace's journey on the real program with real X input: a new user
// starts the app, goes to "文档" in the title bar, creates a first repository from the
// empty page, types a line into the new page and quits; on the next start "/doc" opens
// that repository again with the page and its text.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kDocJourneyText = QStringLiteral("Release notes 发布说明");

QStringList docJourneyRecords(const QString &db, const QString &table) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT uuid, title FROM %1 WHERE deleted = 0 OR deleted IS NULL").arg(table));
}

} // namespace

TEST(DocJourney, CreateARepositoryWriteAPageQuitAndFindItAgain) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    using namespace zorv::test;
    if (!journeyToolsFound())
        GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
    XJourneyDisplay x;
    ASSERT_TRUE(x.start());
    auto home = std::make_shared<QTemporaryDir>();

    JourneyProgram app(x.environment(home->path()));
    ASSERT_TRUE(app.start(QStringLiteral(ZORVLINE_PROGRAM))) << app.output().toStdString();
    QThread::msleep(1500);

    // "文档" in the title bar, then the empty page's "创建文档仓库".
    app.clickAt(318, 18);
    QThread::msleep(2500);
    app.clickAt(600, 467);
    QString db;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && docJourneyRecords(db, QStringLiteral("zorv_doc_node")).size() == 1;
    }, 20000)) << app.output().toStdString();
    const QStringList repos = docJourneyRecords(db, QStringLiteral("zorv_doc_repository"));
    ASSERT_EQ(repos.size(), 1);
    EXPECT_TRUE(repos.first().endsWith(QStringLiteral(":新文档仓库")));
    const QStringList groups = docJourneyRecords(db, QStringLiteral("zorv_doc_group"));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.first().endsWith(QStringLiteral(":默认分组")));
    const QStringList pages = docJourneyRecords(db, QStringLiteral("zorv_doc_node"));
    EXPECT_TRUE(pages.first().endsWith(QStringLiteral(":新文档")));
    const QString uuid = pages.first().section(u':', 0, 0);

    // The new page is open beside the tree: into its editor, then a line of text.
    QThread::msleep(2500);
    app.clickAt(760, 160);
    QThread::msleep(500);
    app.type(kDocJourneyText);
    auto cachedText = [&] { return journeyStoredField(home->path(), "doc.cache." + uuid.toStdString(), "textContent"); };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cachedText().contains(kDocJourneyText);
    }, 15000)) << "cached: " << cachedText().toStdString() << "\n" << app.output().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: "/doc" opens the repository with the page in its tab and its text.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/doc")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    EXPECT_EQ(docJourneyRecords(db, QStringLiteral("zorv_doc_node")), pages);
    EXPECT_EQ(docJourneyRecords(db, QStringLiteral("zorv_doc_repository")), repos);
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    // Pixels of dark text, and of the accent that marks the open page's tab and tree row.
    auto count = [&](const QRect &area, const std::function<bool(const QColor &)> &test) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x0 = area.left(); x0 <= area.right(); ++x0)
                n += test(page.pixelColor(x0, y));
        return n;
    };
    auto dark = [](const QColor &c) { return c.lightness() < 100; };
    auto accent = [](const QColor &c) { return c.saturation() > 120 && c.lightness() < 200; };
    EXPECT_GT(count(QRect(322, 40, 120, 28), accent), 20) << "the page's tab";
    EXPECT_GT(count(QRect(20, 190, 200, 36), accent), 20) << "the page's row in the tree";
    EXPECT_GT(count(QRect(320, 80, 200, 40), dark), 40) << "the page's title";
    EXPECT_GT(count(QRect(340, 160, 500, 60), dark), 40) << "the text in the editor";
    const QString stored =
        journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_doc_node_content WHERE docNodeId = '%1'").arg(uuid)).join(u'\n');
    EXPECT_TRUE(stored.contains(kDocJourneyText) || cachedText().contains(kDocJourneyText)) << stored.toStdString();
#endif
}
