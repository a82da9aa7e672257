// The task workspace's journey on the real program with real X input: a new user starts
// the app, creates a task from the status bar's menu ("文件" > "新建任务") by typing its
// name and pressing the dialog's switch and button, opens it from the status bar's to-do
// list, adds an item in the task detail's input line and quits; on the next start the
// task list shows the task with its item counted, and its detail shows the item. Each
// step waits for what the window shows.
#include "task_journey_steps.h"

#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kTaskJourneyName = QStringLiteral("季度复盘 Q3 报告");
const QString kTaskJourneyItem = QStringLiteral("整理数据 Data");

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
    TaskJourneyCreated created;
    ASSERT_NO_FATAL_FAILURE(taskJourneyCreateTaskWithItem(app, home->path(), kTaskJourneyName, kTaskJourneyItem, created, [&] {
        // The barrier dims the page behind the dialog (the note list's ground, light grey
        // without it) and leaves the dialog's card white.
        const QImage dialog = app.grab();
        ASSERT_FALSE(dialog.isNull());
        EXPECT_GT(journeyPixels(dialog, QRect(20, 400, 200, 200), [](const QColor &c) { return c.lightness() < 140; }), 39000)
            << journeyShown(app, QStringLiteral("task-dialog-veil"));
        EXPECT_GT(journeyPixels(dialog, QRect(560, 380, 40, 20), [](const QColor &c) { return c.lightness() > 240; }), 700);
    }));
    const QString &db = created.db;
    const QString &uuid = created.taskId;
    const QStringList &items = created.items;
    EXPECT_EQ(created.task.first().section(u':', 1), kTaskJourneyName + QStringLiteral(":1:0:600000:3"));
    EXPECT_EQ(items, QStringList{uuid + u':' + kTaskJourneyItem});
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
