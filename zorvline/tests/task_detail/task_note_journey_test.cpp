// The journey of a task item's note written from two sides, on the real program with real X
// input: a new user creates a task with an item, types into the item's note, and while the
// typing is unsaved an assistant writes the same note through the program's MCP endpoint
// (over 127.0.0.1). The user saves and quits; on the next start the note shows the typing,
// its version history lists the assistant's text, which can be restored, and the database
// keeps both.
#include "task_journey_steps.h"

#include "testsupport/mcp_test_client.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kNoteJourneyTask = QStringLiteral("两边都写 Both");
const QString kNoteJourneyItem = QStringLiteral("记下来 Note");
const QString kNoteJourneyTyped = QStringLiteral("mine typed here");
const QString kNoteJourneyTool = QStringLiteral("written by the assistant");

// The texts of a stored block-editor document's blocks, joined by "|". A text block keeps its
// text as runs, the objects of its "children", each with a "text".
QString noteJourneyTexts(const QString &json) {
    QStringList blocks;
    for (const QJsonValue &block : QJsonDocument::fromJson(json.toUtf8()).array()) {
        QString joined;
        for (const QJsonValue &run : block[QStringLiteral("children")].toArray())
            joined += run[QStringLiteral("text")].toString();
        if (!joined.isEmpty())
            blocks << joined;
    }
    return blocks.join(u'|');
}

// The caret's orange in an area.
int noteJourneyCaretPixels(const QImage &image, const QRect &area) {
    return zorv::test::journeyPixels(image, area, [](const QColor &c) { return c.red() > 180 && c.green() < 160 && c.blue() < 110; });
}

} // namespace

using TaskNoteJourney = zorv::test::XJourneyMcpTest;

TEST_F(TaskNoteJourney, TypingSavedOverAnAssistantsWriteKeepsBothTextsAfterARestart) {
    using namespace zorv::test;
    JourneyProgram app(env);
    ASSERT_TRUE(started(app));
    TaskJourneyCreated created;
    ASSERT_NO_FATAL_FAILURE(taskJourneyCreateTaskWithItem(app, home->path(), kNoteJourneyTask, kNoteJourneyItem, created));
    const QString itemId = taskJourneyRows(created.db, QStringLiteral("SELECT uuid FROM zorv_task_node WHERE deleted = 0")).value(0);
    ASSERT_FALSE(itemId.isEmpty());
    const QString currentSql = QStringLiteral("SELECT r.content FROM zorv_task_node_note n JOIN zorv_task_node_note_record r "
                                              "ON r.uuid = n.recordId WHERE n.taskNodeId = '%1' AND n.deleted = 0")
                                   .arg(itemId);
    const QString everySql =
        QStringLiteral("SELECT content FROM zorv_task_node_note_record WHERE taskNodeId = '%1' AND deleted = 0").arg(itemId);
    auto current = [&] { return noteJourneyTexts(taskJourneyRows(created.db, currentSql).join(u'\n')); };
    auto every = [&] {
        QStringList texts;
        for (const QString &row : taskJourneyRows(created.db, everySql))
            texts << noteJourneyTexts(row);
        return texts;
    };

    // The item's note ("笔记", the first tab): a click on its empty first line puts the caret
    // there, and the typing shows on the line.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(416, 396, 72, 20), 200) > 20;
    }, 15000)) << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    app.clickAt(700, 406);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) { return noteJourneyCaretPixels(shown, QRect(412, 386, 16, 34)) > 10; },
                                15000))
        << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    app.type(kNoteJourneyTyped);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) { return taskJourneyDarkPixels(shown, QRect(416, 392, 120, 28)) > 150; },
                                15000))
        << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();

    // Meanwhile the assistant writes the note through the program's MCP tool.
    McpTestClient mcp(mcpPort);
    const zorv::Json answer =
        mcp.callTool("create_task_note", zorv::Json{{"taskNodeId", itemId}, {"content", kNoteJourneyTool}});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return current() == kNoteJourneyTool;
    }, 20000)) << current().toStdString() << "\n" << app.output().toStdString();

    // The save button over the editor stores the typing; the assistant's text stays a version.
    app.clickAt(1113, 357);
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return current() == kNoteJourneyTyped;
    }, 20000)) << current().toStdString() << "\n" << journeyShown(app, QStringLiteral("note-journey"))
               << app.output().toStdString();
    EXPECT_TRUE(every().contains(kNoteJourneyTool)) << every().join(u'/').toStdString();
    ASSERT_TRUE(app.quit());

    // Next start, on the task's detail: the note shows the typing, and both texts are kept.
    QProcessEnvironment again = env;
    again.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/task/detail/") + created.taskId);
    JourneyProgram next(again);
    ASSERT_TRUE(started(next));
    ASSERT_TRUE(next.waitForLook([](const QImage &shown) { return taskJourneyDarkPixels(shown, QRect(416, 392, 120, 28)) > 150; },
                                 30000))
        << journeyShown(next, QStringLiteral("note-journey-next")) << next.output().toStdString();
    EXPECT_EQ(current(), kNoteJourneyTyped);
    EXPECT_TRUE(every().contains(kNoteJourneyTool)) << every().join(u'/').toStdString();
    // The note's menu (its "ellipsis-vertical" button over the editor) leads to "历史版本": the
    // version history lists the assistant's text, and restoring it makes it the note again,
    // the typing staying a version in turn.
    next.clickAt(1177, 357);
    ASSERT_TRUE(next.waitForLook(journeyTextAt(QRect(1046, 298, 60, 18)), 15000))
        << journeyShown(next, QStringLiteral("note-journey-next")) << next.output().toStdString();
    next.clickAt(1073, 307);
    ASSERT_TRUE(next.waitForLook([](const QImage &shown) {
        return taskJourneyAccentPixels(shown, QRect(86, 219, 170, 18)) > 40; // the listed version's title
    }, 15000)) << journeyShown(next, QStringLiteral("note-journey-next")) << next.output().toStdString();
    next.clickAt(1058, 721);
    ASSERT_TRUE(journeyWait([&] {
        next.output();
        return current() == kNoteJourneyTool;
    }, 20000)) << current().toStdString() << "\n" << journeyShown(next, QStringLiteral("note-journey-next"))
               << next.output().toStdString();
    EXPECT_TRUE(every().contains(kNoteJourneyTyped)) << every().join(u'/').toStdString();
    ASSERT_TRUE(next.quit());
}
