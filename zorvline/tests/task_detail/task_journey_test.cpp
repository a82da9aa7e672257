// The task workspace's journey on the real program with real X input: a new user starts
// the app, creates a task from the status bar's menu ("文件" > "新建任务") by typing its
// name and pressing the dialog's switch and button, opens it from the status bar's to-do
// list, adds an item in the task detail's input line and quits; on the next start the
// task list shows the task with its item counted, and its detail shows the item. Each
// step waits for what the window shows.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kTaskJourneyName = QStringLiteral("季度复盘 Q3 报告");
const QString kTaskJourneyItem = QStringLiteral("整理数据 Data");

QStringList taskJourneyRows(const QString &db, const QString &sql) { return zorv::test::journeyRows(db, sql); }

// Pixels of an area darker than `lightness` (text on the light theme's ground).
int taskJourneyDarkPixels(const QImage &image, const QRect &area, int lightness = 110) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y).lightness() < lightness;
    return n;
}

// Pixels of the theme's blue accent (text, a switch's track, a focused outline) in an area.
int taskJourneyAccentPixels(const QImage &image, const QRect &area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.blue() > 160 && c.blue() - c.red() > 60;
        }
    return n;
}

} // namespace

TEST(TaskJourney, CreateATaskAddAnItemQuitAndFindBoth) {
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
    // The note page of a new user ("暂无笔记"), with the status bar's menu button at the bottom left.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(110, 174, 100, 22), 200) > 20 &&
               taskJourneyDarkPixels(shown, QRect(12, 776, 18, 18), 160) > 6;
    }, 30000)) << app.output().toStdString();

    // The status bar's menu, "文件", then "新建任务" in its submenu.
    app.clickAt(21, 785);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(48, 676, 32, 20), 120) > 20;
    }, 15000)) << app.output().toStdString();
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("70"), QStringLiteral("686")});
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(230, 522, 60, 20), 120) > 20;
    }, 15000)) << app.output().toStdString();
    app.clickAt(258, 532);

    // The create dialog (its title "创建任务" in the accent) with the name field focused: the
    // name typed, the urgency switch pressed ("不紧急" turns "紧急"), then "创建".
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(400, 212, 80, 26)) > 40;
    }, 15000)) << app.output().toStdString();
    // The barrier dims the page behind the dialog (the note list's ground, light grey
    // without it) and leaves the dialog's card white.
    const QImage dialog = app.grab();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_GT(journeyPixels(dialog, QRect(20, 400, 200, 200), [](const QColor &c) { return c.lightness() < 140; }), 39000)
        << journeyShown(app, QStringLiteral("task-dialog-veil"));
    EXPECT_GT(journeyPixels(dialog, QRect(560, 380, 40, 20), [](const QColor &c) { return c.lightness() > 240; }), 700);
    app.type(kTaskJourneyName);
    app.clickAt(420, 373);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(402, 364, 36, 18)) > 40; // the switch's track in the accent
    }, 15000)) << app.output().toStdString();
    app.clickAt(768, 571);
    QString db;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && !taskJourneyRows(db, QStringLiteral("SELECT uuid FROM zorv_task WHERE deleted = 0")).isEmpty();
    }, 20000)) << app.output().toStdString();
    const QStringList tasks = taskJourneyRows(
        db, QStringLiteral("SELECT uuid, name, urgency, importance, estimatedTime, difficulty FROM zorv_task WHERE deleted = 0"));
    ASSERT_EQ(tasks.size(), 1);
    const QString uuid = tasks.first().section(u':', 0, 0);
    EXPECT_EQ(tasks.first().section(u':', 1), kTaskJourneyName + QStringLiteral(":1:0:600000:3"));

    // The status bar's to-do list shows it; a click on its name opens the task detail.
    app.clickAt(1105, 785);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(698, 354, 100, 18), 120) > 30;
    }, 15000)) << app.output().toStdString();
    app.clickAt(748, 362);
    // The information pane's title in the accent and the tree's header "任务项 (0/0)".
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(16, 48, 130, 22)) > 40 &&
               taskJourneyDarkPixels(shown, QRect(40, 231, 60, 18), 120) > 20;
    }, 20000)) << app.output().toStdString();

    // The input line under the tree: focused by a click (its outline turns the accent), the
    // item typed and Enter.
    app.clickAt(200, 742);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(30, 721, 340, 3)) > 60;
    }, 15000)) << app.output().toStdString();
    app.type(kTaskJourneyItem);
    app.key(QStringLiteral("Return"));
    QStringList items;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        items = taskJourneyRows(db, QStringLiteral("SELECT taskId, name FROM zorv_task_node WHERE deleted = 0"));
        return !items.isEmpty();
    }, 20000)) << app.output().toStdString();
    EXPECT_EQ(items, QStringList{uuid + u':' + kTaskJourneyItem});
    // The new item is the tree's row, selected.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(70, 272, 110, 20), 120) > 30;
    }, 15000)) << app.output().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: the task list shows the task with its item counted, the detail shows the item.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(QStringLiteral(ZORVLINE_PROGRAM),
                                    {QStringLiteral("/task"), QStringLiteral("/task/detail/") + uuid}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    EXPECT_EQ(taskJourneyRows(db, QStringLiteral("SELECT uuid, name FROM zorv_task WHERE deleted = 0")),
              QStringList{uuid + u':' + kTaskJourneyName});
    EXPECT_EQ(taskJourneyRows(db, QStringLiteral("SELECT taskId, name FROM zorv_task_node WHERE deleted = 0")), items);
    const QImage list(run.pngPaths[0]), detail(run.pngPaths[1]);
    ASSERT_FALSE(list.isNull());
    ASSERT_FALSE(detail.isNull());
    EXPECT_GT(taskJourneyDarkPixels(list, QRect(410, 225, 200, 24)), 40) << "the task's row";
    EXPECT_GT(taskJourneyDarkPixels(list, QRect(1080, 225, 80, 24)), 15) << "its progress (0/1)";
    EXPECT_GT(taskJourneyAccentPixels(detail, QRect(16, 48, 130, 22)), 40) << "the task's name";
    EXPECT_GT(taskJourneyDarkPixels(detail, QRect(70, 272, 110, 20)), 30) << "the item in the tree";
#endif
}
