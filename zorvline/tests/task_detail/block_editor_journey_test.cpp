// The block editor's journey on the real program with real X input: a new user creates a
// task and an item in its detail (the item's note is a block-editor note), clicks into the
// note, types "/", picks a heading from the slash menu with the arrow keys and Enter, types
// the heading's text, saves and quits; on the next start the item's note shows the heading
// and the stored note holds it. Each step waits for what the window shows.
#include "task_journey_steps.h"

#include "testsupport/screenshot_run.h"
#include "testsupport/x_journey_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {

const QString kBlockJourneyTask = QStringLiteral("周报 Weekly");
const QString kBlockJourneyItem = QStringLiteral("写提纲 Outline");
const QString kBlockJourneyHeading = QStringLiteral("目标 Goals");

// Rows of the slash menu as it opens under the note's first line, in the window.
const QRect kBlockJourneyMenuRow0(426, 426, 272, 28);
const QRect kBlockJourneyMenuRow1(426, 462, 272, 28);

// The caret's orange in an area.
int blockJourneyCaretPixels(const QImage &image, const QRect &area) {
    return zorv::test::journeyPixels(image, area, [](const QColor &c) { return c.red() > 180 && c.green() < 160 && c.blue() < 110; });
}

// The highlighted row's pale blue in an area.
int blockJourneyHighlightPixels(const QImage &image, const QRect &area) {
    return zorv::test::journeyPixels(image, area, [](const QColor &c) {
        return c.lightness() > 180 && c.lightness() < 250 && c.blue() - c.red() > 15;
    });
}

// The first line of the note holds text in a heading's size: dark glyphs on the line, and some
// of them below y 420, where the glyphs of a line of body text (16 px, from y 398) have ended.
bool blockJourneyHeadingShown(const QImage &image) {
    return zorv::test::journeyDarkPixels(image, QRect(416, 392, 200, 40)) > 300 &&
           zorv::test::journeyDarkPixels(image, QRect(416, 420, 200, 10)) > 40;
}

// The levels of the stored blocks whose text is `text`. A stored text block keeps its text as
// runs, the objects of its "children", each with a "text".
QList<int> blockJourneyLevelsOf(const QString &json, const QString &text) {
    QList<int> levels;
    for (const QJsonValue &block : QJsonDocument::fromJson(json.toUtf8()).array()) {
        QString joined;
        for (const QJsonValue &run : block[QStringLiteral("children")].toArray())
            joined += run[QStringLiteral("text")].toString();
        if (joined == text)
            levels.append(block[QStringLiteral("level")].toInt(-1));
    }
    return levels;
}

} // namespace

using BlockEditorJourney = zorv::test::XJourneyTest;

TEST_F(BlockEditorJourney, AHeadingChosenFromTheSlashMenuIsKeptAfterARestart) {
    using namespace zorv::test;

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    TaskJourneyCreated created;
    ASSERT_NO_FATAL_FAILURE(taskJourneyCreateTaskWithItem(app, home->path(), kBlockJourneyTask, kBlockJourneyItem, created));
    // The item's note ("笔记", the first tab) shows the empty block editor's hint "请输入内容": a
    // click on the line puts the caret there.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(416, 396, 72, 20), 200) > 20;
    }, 15000)) << journeyShown(app, QStringLiteral("block-journey")) << app.output().toStdString();
    app.clickAt(700, 406);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) { return blockJourneyCaretPixels(shown, QRect(412, 386, 16, 34)) > 10; },
                                15000))
        << journeyShown(app, QStringLiteral("block-journey")) << app.output().toStdString();

    // "/" opens the slash menu under the line with its first entry ("标题一") highlighted; Down
    // moves the highlight to "标题二" and Enter runs it: the line becomes a heading of level 2
    // without its slash.
    app.type(QStringLiteral("/"));
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return blockJourneyHighlightPixels(shown, kBlockJourneyMenuRow0) > 4000 &&
               blockJourneyHighlightPixels(shown, kBlockJourneyMenuRow1) < 500;
    }, 15000)) << journeyShown(app, QStringLiteral("block-journey")) << app.output().toStdString();
    app.key(QStringLiteral("Down"));
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return blockJourneyHighlightPixels(shown, kBlockJourneyMenuRow0) < 500 &&
               blockJourneyHighlightPixels(shown, kBlockJourneyMenuRow1) > 4000;
    }, 15000)) << journeyShown(app, QStringLiteral("block-journey")) << app.output().toStdString();
    app.key(QStringLiteral("Return"));
    // The menu closes.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return taskJourneyDarkPixels(shown, QRect(424, 424, 276, 230), 200) == 0;
    }, 15000)) << journeyShown(app, QStringLiteral("block-journey")) << app.output().toStdString();
    app.type(kBlockJourneyHeading);
    // The heading's large glyphs reach below where a line of body text ends.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) { return blockJourneyHeadingShown(shown); }, 15000))
        << journeyShown(app, QStringLiteral("block-journey")) << app.output().toStdString();

    // The note's save button (over the editor, on the right) stores it.
    const QString itemId = taskJourneyRows(created.db, QStringLiteral("SELECT uuid FROM zorv_task_node WHERE deleted = 0")).value(0);
    ASSERT_FALSE(itemId.isEmpty());
    const QString noteSql = QStringLiteral("SELECT r.content FROM zorv_task_node_note n JOIN zorv_task_node_note_record r "
                                           "ON r.uuid = n.recordId WHERE n.taskNodeId = '%1' AND n.deleted = 0 AND r.deleted = 0")
                                .arg(itemId);
    app.clickAt(1113, 357);
    QString stored;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        stored = taskJourneyRows(created.db, noteSql).join(u'\n');
        return stored.contains(kBlockJourneyHeading);
    }, 20000)) << stored.toStdString() << "\n" << journeyShown(app, QStringLiteral("block-journey")) << app.output().toStdString();
    EXPECT_EQ(blockJourneyLevelsOf(stored, kBlockJourneyHeading), QList<int>{2}) << stored.toStdString();
    EXPECT_FALSE(stored.contains(u'/')) << stored.toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: the task's detail opens its item's note, which shows the heading; the store
    // still holds it.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program, {QStringLiteral("/task/detail/") + created.taskId},
                                    shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    const QImage detail(run.pngPaths.first());
    ASSERT_FALSE(detail.isNull());
    EXPECT_TRUE(blockJourneyHeadingShown(detail)) << run.pngPaths.first().toStdString();
    EXPECT_EQ(blockJourneyLevelsOf(taskJourneyRows(created.db, noteSql).join(u'\n'), kBlockJourneyHeading), QList<int>{2});
}
