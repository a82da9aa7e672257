// The phone task journeys on the real program with real X input. In a window of 390 × 844: a new
// user opens the task segment of 笔记, creates a task in its sheet, and while the list shows it
// another writer (the program's MCP tool "update_task" on 127.0.0.1) renames it: the list shows
// the new name once the user pulls it down to load it again. The next start lists the task under
// its new name. In a window of 320 × 320: the segment's two round buttons stand below its status
// tabs, "plus" makes a task that the next start lists.
#include "testsupport/mcp_test_client.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList mobileTaskJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvline_local.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// Places in the 390 × 844 window.
const QRect kTaskJourneyNoteEmpty(130, 162, 130, 24); // "还没有笔记"
constexpr int kTaskTabX = 202, kTaskTabY = 26;        // the app bar's 任务
const QRect kTaskJourneyPending(24, 100, 50, 18);     // the dashboard's "待处理" (grey)
constexpr int kTaskCreateFabX = 349, kTaskCreateFabY = 730;
const QRect kTaskJourneySheetTitle(18, 680, 70, 22);  // the sheet's "新建任务"
const QRect kTaskJourneyRowName(72, 194, 150, 22);    // the first row's name

bool mobileTaskJourneyWindow(const QImage &w) { return w.width() == 390 && w.height() == 844; }

} // namespace

using MobileTaskJourney = zorv::test::XJourneyTest;

TEST_F(MobileTaskJourney, ATaskRenamedElsewhereShowsAfterAPullAndIsKeptAfterARestart) {
    using namespace zorv::test;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile"));
    const quint16 mcpPort = quint16(env.value(QStringLiteral("ZORVLINE_MCP_PORT")).toUInt());
    ASSERT_GT(mcpPort, 0);
    const QString shown = QStringLiteral("mobile-task-journey");
    const QString name = QStringLiteral("Weekly 周报");
    const QString renamed = QStringLiteral("Renamed 改名");
    const QString stored = QStringLiteral("SELECT uuid || '|' || name FROM zorv_task WHERE deleted = 0");
    QString uuid;
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
        auto fail = [&](const char *step) { return std::string(step) + ": " + journeyShown(app, shown) + app.output().right(3000).toStdString(); };
        ASSERT_TRUE(app.waitForLook([&](const QImage &w) { return mobileTaskJourneyWindow(w) && journeyTextAt(kTaskJourneyNoteEmpty)(w); }, 30000))
            << fail("the notes tab");
        ASSERT_TRUE(journeyClickUntil(app, kTaskTabX, kTaskTabY, journeyTextAt(kTaskJourneyPending, 200))) << fail("the task segment");
        ASSERT_TRUE(journeyClickUntil(app, kTaskCreateFabX, kTaskCreateFabY, journeyTextAt(kTaskJourneySheetTitle)))
            << fail("the create-task sheet");
        // The sheet's name field has the focus: the name, then Return creates the task.
        app.type(name);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(journeyWait([&] { return mobileTaskJourneyRows(h, stored).size() == 1; }, 15000)) << fail("the task stored");
        uuid = mobileTaskJourneyRows(h, stored).first().section(u'|', 0, 0);
        EXPECT_EQ(mobileTaskJourneyRows(h, stored), QStringList{uuid + u'|' + name});
        ASSERT_TRUE(app.waitForLook([&](const QImage &w) {
            return !journeyTextAt(kTaskJourneySheetTitle)(w) && journeyTextAt(kTaskJourneyRowName)(w);
        }, 15000)) << fail("the task listed");
        // Settled: the row's name as it shows before anything else changes.
        QImage before = app.grab();
        ASSERT_TRUE(journeyWait([&] {
            const QImage now = app.grab();
            const bool same = journeyChangedPixels(before, now, kTaskJourneyRowName) == 0;
            before = now;
            return same;
        }, 10000)) << fail("the row settled");

        // Another writer renames it while the list shows; a pull down the list loads it again and
        // the row shows the new name.
        McpTestClient mcp(mcpPort);
        const zorv::Json answer = mcp.callTool("update_task", zorv::Json{{"taskId", uuid}, {"title", renamed}});
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        EXPECT_EQ(mobileTaskJourneyRows(h, stored), QStringList{uuid + u'|' + renamed});
        app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("195"), QStringLiteral("300")});
        app.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int dy : {20, 50, 90, 130, 170, 200})
            app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("195"), QString::number(300 + dy)});
        app.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        EXPECT_TRUE(app.waitForLook([&](const QImage &w) {
            return journeyChangedPixels(before, w, kTaskJourneyRowName) > 30 && journeyTextAt(kTaskJourneyRowName)(w);
        }, 10000)) << fail("the renamed row");
        ASSERT_TRUE(app.quit()) << app.output().toStdString();
    }
    EXPECT_EQ(mobileTaskJourneyRows(h, stored), QStringList{uuid + u'|' + renamed});

    // The next start lists the one task under its new name.
    {
        JourneyProgram again(env);
        ASSERT_TRUE(started(again));
        again.xdotool({QStringLiteral("windowsize"), again.window(), QStringLiteral("390"), QStringLiteral("844")});
        ASSERT_TRUE(again.waitForLook(mobileTaskJourneyWindow, 30000)) << journeyShown(again, shown + QStringLiteral("-again"));
        ASSERT_TRUE(journeyClickUntil(again, kTaskTabX, kTaskTabY, journeyTextAt(kTaskJourneyRowName)))
            << journeyShown(again, shown + QStringLiteral("-again")) << again.output().right(3000).toStdString();
        EXPECT_EQ(mobileTaskJourneyRows(h, stored), QStringList{uuid + u'|' + renamed});
        ASSERT_TRUE(again.quit()) << again.output().toStdString();
    }
}

// Places in the 320 × 320 window.
constexpr int kTaskSmallTabX = 170, kTaskSmallTabY = 26;     // the app bar's 任务
const QRect kTaskSmallTabs(190, 132, 130, 40);               // the status tabs' free right end
const QRect kTaskSmallButtons(190, 180, 130, 56);            // where the two round buttons stand
constexpr int kTaskSmallCreateX = 280, kTaskSmallCreateY = 207;
const QRect kTaskSmallSheetTitle(18, 200, 70, 22);           // the sheet's "新建任务"
const QRect kTaskSmallRowName(72, 196, 70, 18);              // the first row's name
const QRect kTaskSmallNavDocs(108, 288, 28, 16);             // the bottom bar's "文档", under the sheet while it shows

bool mobileTaskJourneySmall(const QImage &w) { return w.width() == 320 && w.height() == 320; }
// The round buttons' accent.
int mobileTaskJourneyAccent(const QImage &w, const QRect &area) {
    return zorv::test::journeyPixels(w, area, [](const QColor &p) { return p.saturation() > 120 && p.blue() > 150 && p.red() < 120; });
}

TEST_F(MobileTaskJourney, AtThreeHundredTwentySquareTheButtonsKeepOffTheTabsAndPlusMakesAKeptTask) {
    using namespace zorv::test;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile"));
    const QString shown = QStringLiteral("mobile-task-small-journey");
    const QString name = QStringLiteral("Weekly 周报");
    const QString stored = QStringLiteral("SELECT name FROM zorv_task WHERE deleted = 0");
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("320"), QStringLiteral("320")});
        auto fail = [&](const char *step) { return std::string(step) + ": " + journeyShown(app, shown) + app.output().right(3000).toStdString(); };
        ASSERT_TRUE(app.waitForLook([](const QImage &w) { return mobileTaskJourneySmall(w) && journeyTextAt(QRect(100, 14, 40, 22))(w); }, 30000))
            << fail("the notes tab");
        ASSERT_TRUE(journeyClickUntil(app, kTaskSmallTabX, kTaskSmallTabY, journeyTextAt(kTaskJourneyPending, 200))) << fail("the task segment");
        // The two buttons below the status tabs, none of their accent over the tabs' row.
        ASSERT_TRUE(app.waitForLook([](const QImage &w) { return mobileTaskJourneyAccent(w, kTaskSmallButtons) > 1500; }, 15000))
            << fail("the round buttons");
        EXPECT_EQ(mobileTaskJourneyAccent(app.grab(), kTaskSmallTabs), 0) << fail("a button over the status tabs");
        ASSERT_TRUE(journeyClickUntil(app, kTaskSmallCreateX, kTaskSmallCreateY, journeyTextAt(kTaskSmallSheetTitle)))
            << fail("the create-task sheet");
        app.type(name);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(journeyWait([&] { return mobileTaskJourneyRows(h, stored) == QStringList{name}; }, 15000)) << fail("the task stored");
        ASSERT_TRUE(app.waitForLook([](const QImage &w) {
            return journeyTextAt(kTaskSmallNavDocs, 170)(w) && journeyTextAt(kTaskSmallRowName)(w);
        }, 15000)) << fail("the task listed");
        ASSERT_TRUE(app.quit()) << app.output().toStdString();
    }
    // The next start lists it.
    JourneyProgram again(env);
    ASSERT_TRUE(started(again));
    again.xdotool({QStringLiteral("windowsize"), again.window(), QStringLiteral("320"), QStringLiteral("320")});
    ASSERT_TRUE(again.waitForLook(mobileTaskJourneySmall, 30000)) << journeyShown(again, shown + QStringLiteral("-again"));
    ASSERT_TRUE(journeyClickUntil(again, kTaskSmallTabX, kTaskSmallTabY, journeyTextAt(kTaskSmallRowName)))
        << journeyShown(again, shown + QStringLiteral("-again")) << again.output().right(3000).toStdString();
    EXPECT_EQ(mobileTaskJourneyRows(h, stored), QStringList{name});
    ASSERT_TRUE(again.quit()) << again.output().toStdString();
}
