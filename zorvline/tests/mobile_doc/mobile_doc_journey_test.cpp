// The phone documents and tasks journey on the real program with real X input: a new user starts
// on "/mobile" in a window of 390 × 844, opens 文档, creates a repository, a folder in it and a
// document in the folder, types a line, goes back to the tab; then opens a task's detail and adds
// an item; on the next start the document and the item are both there.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kMobileJourneyText = QStringLiteral("Journey 正文");
const QString kMobileJourneyItem = QStringLiteral("Journey 任务项");
const QString kMobileJourneyTask = QStringLiteral("journey-task");

bool mobileJourneyAccent(const QColor &c) { return c.saturation() > 120 && c.blue() > 150 && c.lightness() < 200; }

QStringList mobileJourneyLive(const QString &db, const QString &table, const QString &fields) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT %1 FROM %2 WHERE deleted = 0 OR deleted IS NULL").arg(fields, table));
}

// A task made the way a synced device would leave it in the store.
bool mobileJourneySeedTask(const QString &db) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {db, QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, isCompleted, deleted, createTime, updateTime) "
                                "VALUES ('%1', 0, 'Journey task', 0, 0, strftime('%s','now') * 1000, strftime('%s','now') * 1000)")
                     .arg(kMobileJourneyTask)});
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

} // namespace

using MobileDocJourney = zorv::test::XJourneyTest;

TEST_F(MobileDocJourney, ARepositoryFolderDocumentAndTaskItemKeptOverARestart) {
    using namespace zorv::test;
    const QString shown = QStringLiteral("mobile-doc-journey");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile"));
    QString db;
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
        auto fail = [&] { return journeyShown(app, shown) + app.output().toStdString(); };
        auto dark = [](QRect area, int least, int lightness = 100) {
            return [area, least, lightness](const QImage &image) {
                return image.width() == 390 && journeyDarkPixels(image, area, lightness) > least;
            };
        };
        // 文档 on the bottom bar: the tab with its floating "+" button.
        ASSERT_TRUE(app.waitForLook(dark(QRect(136, 786, 26, 24), 20, 160), 30000)) << fail();
        app.clickAt(148, 808);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(330, 710, 32, 32), mobileJourneyAccent) > 300;
        }, 15000)) << fail();
        // The creation page: a title, then 创建.
        app.clickAt(346, 726);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(160, 440, 80, 26), mobileJourneyAccent) > 300;
        }, 15000)) << fail();
        app.clickAt(194, 124);
        app.type(QStringLiteral("Journey 仓库"));
        app.clickAt(255, 453);
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
            return !db.isEmpty() && mobileJourneyLive(db, QStringLiteral("zorv_doc_repository"), QStringLiteral("title")) ==
                                        QStringList{QStringLiteral("Journey 仓库")};
        }, 15000)) << fail();
        // Its card opens the repository page; 更多操作 → 创建文件夹.
        ASSERT_TRUE(app.waitForLook(dark(QRect(76, 110, 120, 24), 40), 15000)) << fail();
        app.clickAt(194, 121);
        ASSERT_TRUE(app.waitForLook(dark(QRect(52, 6, 64, 20), 40), 15000)) << fail();
        app.clickAt(363, 28);
        ASSERT_TRUE(app.waitForLook(dark(QRect(70, 672, 70, 20), 40), 15000)) << fail();
        app.clickAt(190, 682);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(276, 470, 50, 26), mobileJourneyAccent) > 200;
        }, 15000)) << fail();
        app.clickAt(194, 423);
        app.type(QStringLiteral("Folder 一"));
        app.clickAt(301, 483);
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            return mobileJourneyLive(db, QStringLiteral("zorv_doc_group"), QStringLiteral("title")) == QStringList{QStringLiteral("Folder 一")};
        }, 15000)) << fail();
        // The folder opens its page; the folder row's 新建节点 → 新建节点 makes a document.
        ASSERT_TRUE(app.waitForLook(dark(QRect(82, 226, 80, 18), 40), 15000)) << fail();
        app.clickAt(250, 234);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(302, 73, 24, 24), mobileJourneyAccent) > 30;
        }, 15000)) << fail();
        app.clickAt(314, 85);
        ASSERT_TRUE(app.waitForLook(dark(QRect(70, 732, 60, 20), 40), 15000)) << fail();
        app.clickAt(190, 742);
        QString node;
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            const QStringList nodes = mobileJourneyLive(db, QStringLiteral("zorv_doc_node"), QStringLiteral("uuid"));
            node = nodes.value(0);
            return nodes.size() == 1;
        }, 15000)) << fail();
        // The document opens in the editor; a tap in its body and a line typed.
        ASSERT_TRUE(app.waitForLook(dark(QRect(66, 124, 60, 18), 40), 15000)) << fail();
        app.clickAt(150, 133);
        ASSERT_TRUE(app.waitForLook(dark(QRect(2, 62, 110, 30), 200), 15000)) << fail();
        app.clickAt(194, 300);
        app.type(kMobileJourneyText);
        ASSERT_TRUE(app.waitForLook(dark(QRect(40, 138, 200, 24), 60), 15000)) << fail();
        // Back to the repository page saves the document; back again to the tab.
        app.clickAt(25, 27);
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            return journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_doc_node_content WHERE docNodeId = '%1'").arg(node))
                .join(u'\n')
                .contains(kMobileJourneyText);
        }, 15000)) << fail();
        ASSERT_TRUE(app.waitForLook(dark(QRect(52, 6, 64, 20), 40), 15000)) << fail();
        app.clickAt(25, 27);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(330, 710, 32, 32), mobileJourneyAccent) > 300;
        }, 15000)) << fail();
        ASSERT_TRUE(app.quit());
    }

    // A task the phone opens by its detail route; 新增项 adds an item to it.
    ASSERT_TRUE(mobileJourneySeedTask(db));
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile/task/detail/") + kMobileJourneyTask);
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
        auto fail = [&] { return journeyShown(app, shown) + app.output().toStdString(); };
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return image.width() == 390 && journeyPixels(image, QRect(150, 792, 200, 32), mobileJourneyAccent) > 1500;
        }, 30000)) << fail();
        app.clickAt(72, 808);
        ASSERT_TRUE(app.waitForLook([](const QImage &image) {
            return journeyPixels(image, QRect(30, 790, 320, 30), mobileJourneyAccent) > 3000 &&
                   journeyDarkPixels(image, QRect(18, 490, 80, 22)) > 40;
        }, 15000)) << fail();
        app.clickAt(194, 591);
        app.type(kMobileJourneyItem);
        app.clickAt(194, 805);
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            return mobileJourneyLive(db, QStringLiteral("zorv_task_node"), QStringLiteral("taskId, name")) ==
                   QStringList{kMobileJourneyTask + u':' + kMobileJourneyItem};
        }, 15000)) << fail();
        ASSERT_TRUE(app.quit());
    }

    // Next start: the folder page and the task detail show what was made; the store holds both.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    options.extraArguments << QStringLiteral("--screenshot-size=390x844");
    const QStringList groups = mobileJourneyLive(db, QStringLiteral("zorv_doc_group"), QStringLiteral("uuid"));
    ASSERT_EQ(groups.size(), 1);
    const auto run = runScreenshots(program,
                                    {QStringLiteral("/mobile/doc/group/") + groups.first(),
                                     QStringLiteral("/mobile/task/detail/") + kMobileJourneyTask},
                                    shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    for (const QString &png : run.pngPaths) {
        const QImage page(png);
        ASSERT_FALSE(page.isNull()) << png.toStdString();
        EXPECT_GT(journeyDarkPixels(page, QRect(0, 0, 390, 120)), 100) << png.toStdString();
    }
    EXPECT_EQ(mobileJourneyLive(db, QStringLiteral("zorv_doc_node"), QStringLiteral("title")), QStringList{QStringLiteral("新建节点")});
    EXPECT_TRUE(journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_doc_node_content")).join(u'\n').contains(kMobileJourneyText));
    EXPECT_EQ(mobileJourneyLive(db, QStringLiteral("zorv_task_node"), QStringLiteral("name")), QStringList{kMobileJourneyItem});
}
