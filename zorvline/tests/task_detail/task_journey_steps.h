#pragma once
// Steps of the journeys through the task workspace on the real program with real X input: a
// new user creates a task from the status bar's menu ("文件" > "新建任务"), opens it from the
// status bar's to-do list and adds an item in the detail's input line, which leaves the item
// selected. Each step waits for what the window shows; a step that does not come fails the test.
#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

namespace zorv::test {

inline QStringList taskJourneyRows(const QString &db, const QString &sql) { return journeyRows(db, sql); }

// Pixels of an area darker than `lightness` (text on the light theme's ground).
inline int taskJourneyDarkPixels(const QImage &image, const QRect &area, int lightness = 110) {
    return journeyDarkPixels(image, area, lightness);
}

// Pixels of the theme's blue accent (text, a switch's track, a focused outline) in an area.
inline int taskJourneyAccentPixels(const QImage &image, const QRect &area) {
    return journeyPixels(image, area, [](const QColor &c) { return c.blue() > 160 && c.blue() - c.red() > 60; });
}

struct TaskJourneyCreated {
    QString db;       // the space's database
    QString taskId;   // "uuid"
    QStringList task; // "uuid:name:urgency:importance:estimatedTime:difficulty"
    QStringList items; // "taskId:name"
};

// The note page of a new user ("暂无笔记"), with the status bar's menu button at the bottom left.
inline void taskJourneyWaitForNotePage(JourneyProgram &app) {
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(110, 174, 100, 22), 200) > 20 &&
               taskJourneyDarkPixels(shown, QRect(12, 776, 18, 18), 160) > 6;
    }, 30000)) << app.output().toStdString();
}

// The status bar's menu opened, the pointer on "文件": its submenu shows "新建任务".
inline void taskJourneyOpenFileMenu(JourneyProgram &app) {
    app.clickAt(21, 785);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(48, 676, 32, 20), 120) > 20;
    }, 15000)) << app.output().toStdString();
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("70"), QStringLiteral("686")});
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(230, 522, 60, 20), 120) > 20;
    }, 15000)) << app.output().toStdString();
}

// Waits for the task the create dialog stored and reads it into `created`.
inline void taskJourneyReadCreatedTask(JourneyProgram &app, const QString &home, TaskJourneyCreated &created) {
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        created.db = journeyFile(home, QStringLiteral("zorvline_local.db"));
        return !created.db.isEmpty() &&
               !taskJourneyRows(created.db, QStringLiteral("SELECT uuid FROM zorv_task WHERE deleted = 0")).isEmpty();
    }, 20000)) << app.output().toStdString();
    created.task = taskJourneyRows(
        created.db, QStringLiteral("SELECT uuid, name, urgency, importance, estimatedTime, difficulty FROM zorv_task WHERE deleted = 0"));
    ASSERT_EQ(created.task.size(), 1);
    created.taskId = created.task.first().section(u':', 0, 0);
}

// From anywhere under the status bar: the to-do list's only task opened, an item added in the
// detail's input line, which leaves the item selected.
inline void taskJourneyOpenAndAddItem(JourneyProgram &app, const QString &item, TaskJourneyCreated &created) {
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
    app.type(item);
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        created.items = taskJourneyRows(created.db, QStringLiteral("SELECT taskId, name FROM zorv_task_node WHERE deleted = 0"));
        return !created.items.isEmpty();
    }, 20000)) << app.output().toStdString();
    // The new item is the tree's row, selected.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(70, 272, 110, 20), 120) > 30;
    }, 15000)) << app.output().toStdString();
}

// From the note page of a new user to the task's detail with its one item selected. The
// create dialog is handed to `onDialog` once it shows, before its name is typed.
inline void taskJourneyCreateTaskWithItem(JourneyProgram &app, const QString &home, const QString &name,
                                          const QString &item, TaskJourneyCreated &created,
                                          const std::function<void()> &onDialog = {}) {
    ASSERT_NO_FATAL_FAILURE(taskJourneyWaitForNotePage(app));

    // The status bar's menu, "文件", then "新建任务" in its submenu.
    ASSERT_NO_FATAL_FAILURE(taskJourneyOpenFileMenu(app));
    app.clickAt(258, 532);

    // The create dialog (its title "创建任务" in the accent) with the name field focused: the
    // name typed, the urgency switch pressed ("不紧急" turns "紧急"), then "创建".
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(400, 212, 80, 26)) > 40;
    }, 15000)) << app.output().toStdString();
    if (onDialog)
        onDialog();
    app.type(name);
    app.clickAt(420, 373);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(402, 364, 36, 18)) > 40; // the switch's track in the accent
    }, 15000)) << app.output().toStdString();
    app.clickAt(768, 571);
    ASSERT_NO_FATAL_FAILURE(taskJourneyReadCreatedTask(app, home, created));
    ASSERT_NO_FATAL_FAILURE(taskJourneyOpenAndAddItem(app, item, created));
}

} // namespace zorv::test
