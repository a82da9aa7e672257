// The journey of an item added to an open task by a tool, on the real program with real X
// input: a new user creates a task with an item and keeps its detail open; an assistant adds
// a second item through the program's MCP endpoint (over 127.0.0.1); the open tree shows it
// without a reopen. After a restart on the task's detail both items are there and stored.
#include "task_journey_steps.h"

#include "testsupport/mcp_test_client.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

namespace {

const QString kToolJourneyTask = QStringLiteral("工具加项 Tools");
const QString kToolJourneyItem = QStringLiteral("first item");
const QString kToolJourneyAdded = QStringLiteral("Added by the tool");

// The tree's band under its first row: empty while the task has one item.
const QRect kSecondRow(60, 296, 260, 40);

} // namespace

using TaskItemToolJourney = zorv::test::XJourneyMcpTest;

TEST_F(TaskItemToolJourney, AnItemAToolAddsShowsInTheOpenTreeAndStaysAfterARestart) {
    using namespace zorv::test;
    JourneyProgram app(env);
    ASSERT_TRUE(started(app));
    TaskJourneyCreated created;
    ASSERT_NO_FATAL_FAILURE(taskJourneyCreateTaskWithItem(app, home->path(), kToolJourneyTask, kToolJourneyItem, created));
    const QString itemsSql =
        QStringLiteral("SELECT name FROM zorv_task_node WHERE deleted = 0 AND taskId = '%1' ORDER BY name").arg(created.taskId);
    // One row in the tree: nothing under it.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) { return taskJourneyDarkPixels(shown, kSecondRow, 120) < 5; }, 15000))
        << journeyShown(app, QStringLiteral("tool-item-journey")) << app.output().toStdString();

    // While the detail is open, the assistant adds an item through the program's MCP tool.
    McpTestClient mcp(mcpPort);
    const zorv::Json answer =
        mcp.callTool("create_task_item", zorv::Json{{"taskId", created.taskId}, {"title", kToolJourneyAdded}});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return taskJourneyRows(created.db, itemsSql).size() == 2;
    }, 20000)) << app.output().toStdString();
    // The open tree shows it under the first item.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) { return taskJourneyDarkPixels(shown, kSecondRow, 120) > 30; }, 15000))
        << journeyShown(app, QStringLiteral("tool-item-journey")) << app.output().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start, on the task's detail: both items are in the tree and stored.
    QProcessEnvironment again = env;
    again.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/task/detail/") + created.taskId);
    JourneyProgram next(again);
    ASSERT_TRUE(started(next));
    ASSERT_TRUE(next.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(70, 272, 110, 20), 120) > 30 &&
               taskJourneyDarkPixels(shown, kSecondRow, 120) > 30;
    }, 30000)) << journeyShown(next, QStringLiteral("tool-item-journey-next")) << next.output().toStdString();
    EXPECT_EQ(taskJourneyRows(created.db, itemsSql), (QStringList{kToolJourneyAdded, kToolJourneyItem}));
    ASSERT_TRUE(next.quit());
}
