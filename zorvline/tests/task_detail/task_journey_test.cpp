// The task workspace's journey on the real program with real X input: a new user opens the
// status bar's menu, rests on "文件" and presses it (the submenu stays), leaves it and goes into
// it again with the arrow keys and opens "新建任务" with Enter; the create dialog is filled by keyboard alone
// (Tab from field to field, Space on the urgency switch, Tab out of the description, Enter to
// create) and a toast tells that the task was made. The user opens it from the status bar's
// to-do list, adds an item, goes to the task list through the title bar's "任务" crumb, makes a
// second task there (the selected row), opens the statistics, shows and hides the terminal list
// over the page and quits; on the next start the list shows both tasks, the first with its item
// counted, and its detail shows the item. Each step waits for what the window shows.
#include "task_journey_steps.h"

#include "testsupport/screenshot_run.h"
#include "testsupport/x_journey_test.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kTaskJourneyName = QStringLiteral("季度复盘 Q3 报告");
const QString kTaskJourneyDescription = QStringLiteral("先看数据 Data");
const QString kTaskJourneyItem = QStringLiteral("整理数据 Data");
const QString kTaskJourneySecond = QStringLiteral("第二个任务 Next");

// The selected row's pale blue in an area.
int taskJourneySelectedPixels(const QImage &image, const QRect &area) {
    return zorv::test::journeyPixels(image, area, [](const QColor &c) {
        return c.lightness() > 200 && c.lightness() < 245 && c.blue() - c.red() > 8;
    });
}

} // namespace

using TaskJourney = zorv::test::XJourneyTest;

TEST_F(TaskJourney, CreateATaskAddAnItemQuitAndFindBoth) {
    using namespace zorv::test;

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    ASSERT_NO_FATAL_FAILURE(taskJourneyWaitForNotePage(app));

    // The status bar's menu; the pointer comes onto "文件" (its submenu opens) and presses it
    // (the submenu stays); Right goes into it, Down to "新建任务", Enter opens the dialog.
    ASSERT_NO_FATAL_FAILURE(taskJourneyOpenFileMenu(app));
    app.clickAt(70, 686);
    // Still open: the pointer on "新建任务" lights its row.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("258"), QStringLiteral("532")});
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(230, 522, 60, 20), 120) > 20 &&
               journeyPixels(shown, QRect(200, 518, 190, 28), [](const QColor &c) {
                   return c.lightness() >= 236 && c.lightness() <= 244;
               }) > 2500;
    }, 15000)) << journeyShown(app, QStringLiteral("task-journey-submenu")) << app.output().toStdString();
    // With the pointer away from the menus, the keys: Left leaves the submenu for "文件", Right
    // goes into it again at its first row, Down to "新建任务", Enter opens the dialog.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("760"), QStringLiteral("300")});
    app.key(QStringLiteral("Left"));
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(230, 522, 60, 20), 120) < 5;
    }, 15000)) << journeyShown(app, QStringLiteral("task-journey-left")) << app.output().toStdString();
    app.key(QStringLiteral("Right"));
    app.key(QStringLiteral("Down"));
    app.key(QStringLiteral("Return"));

    // The create dialog (its title "创建任务" in the accent) with the name field focused.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(400, 212, 80, 26)) > 40;
    }, 15000)) << journeyShown(app, QStringLiteral("task-journey-menu")) << app.output().toStdString();
    // The barrier dims the page behind the dialog (the note list's ground, light grey without
    // it) and leaves the dialog's card white.
    const QImage dialog = app.grab();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_GT(journeyPixels(dialog, QRect(20, 400, 200, 200), [](const QColor &c) { return c.lightness() < 140; }), 39000)
        << journeyShown(app, QStringLiteral("task-dialog-veil"));
    EXPECT_GT(journeyPixels(dialog, QRect(560, 380, 40, 20), [](const QColor &c) { return c.lightness() > 240; }), 700);
    // Name; Tab past the tag button to the urgency switch, Space flips it ("不紧急" turns
    // "紧急"); Tab past importance into the description, typed; Tab on to the difficulty, Enter.
    app.type(kTaskJourneyName);
    app.key(QStringLiteral("Tab"));
    app.key(QStringLiteral("Tab"));
    app.key(QStringLiteral("space"));
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(402, 364, 36, 18)) > 40; // the switch's track in the accent
    }, 15000)) << journeyShown(app, QStringLiteral("task-journey-switch")) << app.output().toStdString();
    app.key(QStringLiteral("Tab"));
    app.key(QStringLiteral("Tab"));
    app.type(kTaskJourneyDescription);
    app.key(QStringLiteral("Tab"));
    app.key(QStringLiteral("Return"));
    // Made outside the task list, the task is told by a toast over the status bar.
    EXPECT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyPixels(shown, QRect(545, 720, 110, 28), [](const QColor &c) { return c.lightness() < 90; }) > 1500;
    }, 15000)) << journeyShown(app, QStringLiteral("task-journey-toast"));
    TaskJourneyCreated created;
    ASSERT_NO_FATAL_FAILURE(taskJourneyReadCreatedTask(app, home->path(), created));
    EXPECT_EQ(created.task.first().section(u':', 1), kTaskJourneyName + QStringLiteral(":1:0:600000:3"));
    // No tab went into the description.
    EXPECT_EQ(taskJourneyRows(created.db, QStringLiteral("SELECT description FROM zorv_task WHERE deleted = 0")),
              QStringList{kTaskJourneyDescription});

    ASSERT_NO_FATAL_FAILURE(taskJourneyOpenAndAddItem(app, kTaskJourneyItem, created));
    const QString &db = created.db;
    const QString &uuid = created.taskId;
    const QStringList &items = created.items;
    EXPECT_EQ(items, QStringList{uuid + u':' + kTaskJourneyItem});

    // The title bar's breadcrumb "任务 / <name>": its first crumb leads to the task list, whose
    // row shows the task.
    app.clickAt(442, 18);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(466, 120, 40, 24)) > 30 && // the "任务" tab of the list
               taskJourneyDarkPixels(shown, QRect(410, 225, 200, 24)) > 40;
    }, 20000)) << journeyShown(app, QStringLiteral("task-journey-list")) << app.output().toStdString();

    // A task made with the list's create button is its selected row once the list has reloaded.
    app.clickAt(1166, 80);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(400, 212, 80, 26)) > 40;
    }, 15000)) << journeyShown(app, QStringLiteral("task-journey-second")) << app.output().toStdString();
    app.type(kTaskJourneySecond);
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(410, 273, 200, 24)) > 40 &&
               taskJourneySelectedPixels(shown, QRect(370, 264, 300, 40)) > 2000 &&
               taskJourneySelectedPixels(shown, QRect(370, 216, 300, 40)) < 500;
    }, 20000)) << journeyShown(app, QStringLiteral("task-journey-selected")) << app.output().toStdString();

    // "统计" opens the statistics, named "任务 / 任务统计" in the title bar.
    app.clickAt(1130, 80);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(484, 8, 60, 20)) > 40;
    }, 20000)) << journeyShown(app, QStringLiteral("task-journey-statistic")) << app.output().toStdString();

    // The status bar's terminal button shows the terminal list over the page, with no second
    // window frame (its buttons) inside, and hides it again.
    app.clickAt(1141, 785);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(540, 282, 120, 22)) > 40; // "暂无运行中的终端"
    }, 20000)) << journeyShown(app, QStringLiteral("task-journey-terminals")) << app.output().toStdString();
    const QImage terminals = app.grab();
    EXPECT_LT(journeyPixels(terminals, QRect(10, 58, 60, 16), [](const QColor &c) { return c.red() > 200 && c.green() < 120; }), 20)
        << journeyShown(app, QStringLiteral("task-journey-terminals-frame"));
    app.clickAt(1141, 785);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(540, 282, 120, 22)) < 10;
    }, 20000)) << journeyShown(app, QStringLiteral("task-journey-terminals-hidden")) << app.output().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: the task list shows both tasks, the first with its item counted; the detail
    // shows the item.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program,
                                    {QStringLiteral("/task"), QStringLiteral("/task/detail/") + uuid}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    QStringList names = taskJourneyRows(db, QStringLiteral("SELECT name FROM zorv_task WHERE deleted = 0"));
    names.sort();
    QStringList expected{kTaskJourneyName, kTaskJourneySecond};
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(taskJourneyRows(db, QStringLiteral("SELECT taskId, name FROM zorv_task_node WHERE deleted = 0")), items);
    const QImage list(run.pngPaths[0]), detail(run.pngPaths[1]);
    ASSERT_FALSE(list.isNull());
    ASSERT_FALSE(detail.isNull());
    EXPECT_GT(taskJourneyDarkPixels(list, QRect(410, 225, 200, 24)), 40) << "the first task's row";
    EXPECT_GT(taskJourneyDarkPixels(list, QRect(410, 273, 200, 24)), 40) << "the second task's row";
    EXPECT_GT(taskJourneyDarkPixels(list, QRect(1080, 225, 80, 24)), 15) << "its progress (0/1)";
    EXPECT_GT(taskJourneyAccentPixels(detail, QRect(16, 48, 130, 22)), 40) << "the task's name";
    EXPECT_GT(taskJourneyDarkPixels(detail, QRect(70, 272, 110, 20)), 30) << "the item in the tree";
}
