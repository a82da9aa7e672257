// The item information page: empty state, difficulty, status, estimates and recorded time.
#include "outside_writers.h"
#include "pages_fixture.h"

#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/desktop/detail/pages/task_node_info_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"

#include <QComboBox>
#include <QSlider>

namespace zorv::test::taskpages {
namespace {

// Times are in milliseconds. The type is 64-bit because 25 days, used below, is 2,160,000,000 ms,
// more than a signed 32-bit integer holds.
constexpr qint64 kInfoHour = 3'600'000;

class InfoPageTest : public TaskPagesTest {
protected:
    // Shows the page with no item open; each test opens its own. The controller is made the view's
    // child, so it goes away with it.
    TaskNodeInfoView *showInfo() {
        controller = new TaskNodeInfoController;
        auto *view = show(new TaskNodeInfoView(controller));
        controller->setParent(view);
        return view;
    }
    // Opens the estimate dialog, types the text, picks the unit and confirms.
    void confirmEstimate(TaskNodeInfoView *view, const QString &text, std::optional<QString> unit = std::nullopt) {
        window->click(view->estimateEditButton());
        auto *dialog = openDialog<TaskNodeEstimateDialog>();
        // Returns from this helper alone when the dialog is missing; the calling test goes on, and
        // its own checks then fail.
        ASSERT_NE(dialog, nullptr);
        dialog->numberField()->setText(text);
        // Without a unit given, the dialog keeps the one it opened with.
        if (unit)
            dialog->unitBox()->setCurrentText(*unit);
        window->click(dialog->confirmButton());
        // The dialog has to be gone before the next call, or looking for an open dialog could find
        // the old one. The pause after it gives a store write time to happen, so that a check for
        // "nothing changed" means something.
        waitUntil([&] { return !window->window.findChild<TaskNodeEstimateDialog *>(); }, 3s);
        pump(100ms);
    }
    TaskNodeInfoController *controller = nullptr;
};

TEST_F(InfoPageTest, WithoutAnItemTheEmptyStateThenAnItemWithItsDefaultsAndRecordedTime) {
    TaskNodeInfoView *view = showInfo();
    EXPECT_EQ(view->captionText()->text(), QStringLiteral("任务项详情"));
    EXPECT_EQ(view->nameText()->text(), QStringLiteral("选择左侧任务项后查看详情"));
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->cards()->isVisible());

    const ZorvTask task = storeTask();
    const ZorvTaskNode item = storeNode(task, QStringLiteral("设计 数据模型 😀"));
    controller->openTaskNode(item);
    // The recorded time comes from a query, so the other texts are read after its answer has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return view->actualText()->text() == QStringLiteral("0秒"); }));
    EXPECT_EQ(view->captionText()->text(), QStringLiteral("当前任务项"));
    EXPECT_EQ(view->nameText()->text(), QStringLiteral("设计 数据模型 😀"));
    EXPECT_FALSE(view->emptyState()->isVisible());
    // No difficulty: 3 on the slider and the badge; no estimate: "0秒".
    EXPECT_EQ(view->difficultySlider()->value(), 3);
    // The 3 is a display default for an item that has no difficulty stored.
    EXPECT_EQ(view->difficultyBadge()->text(), QStringLiteral("3"));
    EXPECT_EQ(view->statusBadge()->text(), QStringLiteral("未完成"));
    EXPECT_EQ(view->estimatedText()->text(), QStringLiteral("0秒"));

    // A record's time is shown without a query; refreshActualTime always asks the store.
    storeRecord(task, item.uuid, QStringLiteral("progress"), 90'000);
    // The copy carries 5 seconds while the store holds 90, so the text tells which of the two was
    // used: "5秒" comes from the record handed over, 90,000 from the store.
    ZorvTaskNode timed = item;
    timed.actualTime = 5'000;
    timed.isCompleted = true;
    controller->openTaskNode(timed);
    pump(100ms);
    EXPECT_EQ(view->actualText()->text(), QStringLiteral("5秒"));
    EXPECT_EQ(view->statusBadge()->text(), QStringLiteral("已完成"));
    run(controller->refreshActualTime());
    EXPECT_EQ(controller->taskNode->actualTime, 90'000);
}

TEST_F(InfoPageTest, TheEstimateOpensInTheLargestUnitThatDividesIt) {
    struct Case {
        std::optional<qint64> stored;
        qint64 number;
        const char *unit;
    };
    // 25 hours is 90,000,000 ms, not a whole number of days at 86,400,000 each, so it opens as 25
    // "小时"; 24 hours is exactly 1 "天". 90 minutes is no whole hour and stays in minutes. 90,500 ms
    // is not even a whole minute and is cut down to 1. No estimate, zero and a negative value open
    // as 0 "分钟".
    const Case cases[] = {
        {std::nullopt, 0, "分钟"},       {0, 0, "分钟"},         {-5, 0, "分钟"},
        {25 * kInfoHour, 25, "小时"},    {24 * kInfoHour, 1, "天"}, {48 * kInfoHour, 2, "天"},
        {90 * 60'000, 90, "分钟"},       {kInfoHour, 1, "小时"},    {90'500, 1, "分钟"},
    };
    for (const Case &c : cases) {
        // A case without a value is labelled -1 in a failure message.
        SCOPED_TRACE(c.stored.value_or(-1));
        const auto start = TaskNodeInfoController::estimateInput(c.stored);
        EXPECT_EQ(start.number, c.number);
        EXPECT_EQ(start.unit, QString::fromUtf8(c.unit));
    }
}

TEST_F(InfoPageTest, TheEstimateDialogStoresWholeNumbersAboveZeroAndLeavesAnUntouchedEstimate) {
    TaskNodeInfoView *view = showInfo();
    const ZorvTask task = storeTask();
    ZorvTaskNode item = storeNode(task, QStringLiteral("估算"));
    item.estimatedTime = 25 * kInfoHour;
    // The stored version replaces the local one, so the page opens the item as the store has it.
    item = run(tasks().updateTaskNode(item));
    controller->openTaskNode(item);
    pump(50ms);
    EXPECT_EQ(view->estimatedText()->text(), QStringLiteral("25小时"));

    // 25 hours opens as 25 "小时"; confirming it unchanged keeps 25 hours.
    window->click(view->estimateEditButton());
    auto *dialog = openDialog<TaskNodeEstimateDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->numberField()->text(), QStringLiteral("25"));
    EXPECT_EQ(dialog->unitBox()->currentText(), QStringLiteral("小时"));
    // Had the dialog rounded 25 hours to 1 "天", this click alone would have cut the estimate to 24
    // hours.
    window->click(dialog->confirmButton());
    pump(150ms);
    EXPECT_EQ(storedNode(item)->estimatedTime, 25 * kInfoHour);

    // 0, a negative number and letters close the dialog and change nothing.
    for (const QString &text : {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("abc"), QStringLiteral("")}) {
        SCOPED_TRACE(text.toStdString());
        confirmEstimate(view, text);
        EXPECT_FALSE(window->window.findChild<TaskNodeEstimateDialog *>());
        // The controller's item and the stored one are checked separately: a refused text must
        // change neither.
        EXPECT_EQ(controller->taskNode->estimatedTime, 25 * kInfoHour);
        EXPECT_EQ(storedNode(item)->estimatedTime, 25 * kInfoHour);
    }

    // Changing only the unit changes the estimate: 25 days.
    confirmEstimate(view, QStringLiteral("25"), QStringLiteral("天"));
    // The number stays 25 and the unit goes from hours to days, so 90,000,000 ms becomes
    // 2,160,000,000.
    ASSERT_TRUE(waitUntil([&] { return storedNode(item)->estimatedTime == 25 * 24 * kInfoHour; }));
    confirmEstimate(view, QStringLiteral("90"), QStringLiteral("分钟"));
    ASSERT_TRUE(waitUntil([&] { return storedNode(item)->estimatedTime == 90 * 60'000; }));
    // Stored as 5,400,000 ms and shown split into units, although it was typed as 90 minutes.
    EXPECT_EQ(view->estimatedText()->text(), QStringLiteral("1小时30分钟"));
}

TEST_F(InfoPageTest, TheDifficultyIsStoredWhenTheSliderIsReleasedKeepingEditsMadeElsewhere) {
    TaskNodeInfoView *view = showInfo();
    const ZorvTask task = storeTask();
    const ZorvTaskNode item = storeNode(task, QStringLiteral("旧名字"));
    controller->openTaskNode(item);
    pump(50ms);
    QList<qint64> told;
    // Logs the difficulty of each item the controller reports as stored, so the number of writes
    // can be checked as well as their values.
    controller->taskNodeStored = [&](const ZorvTaskNode &n) { told << n.difficulty.value_or(0); };

    // Renamed in the tree meanwhile.
    ZorvTaskNode renamed = *storedNode(item);
    renamed.name = QStringLiteral("新名字");
    // From here the store has the new name while the controller still holds the item with the old
    // one.
    run(tasks().updateTaskNode(renamed));

    QSlider *slider = view->difficultySlider();
    // Marks the slider as held, as a mouse press would, so the next value counts as part of a
    // drag.
    slider->setSliderDown(true);
    slider->setValue(5);
    pump(50ms);
    EXPECT_EQ(view->difficultyBadge()->text(), QStringLiteral("5"));
    EXPECT_FALSE(storedNode(item)->difficulty.has_value()) << "nothing is stored while the slider moves";
    slider->setSliderDown(false); // released
    ASSERT_TRUE(waitUntil([&] { return storedNode(item)->difficulty == 5; }));
    // Writing back the controller's whole item would have brought the old name back.
    EXPECT_EQ(storedNode(item)->name, QStringLiteral("新名字"));
    // One entry means one write for the whole drag.
    EXPECT_EQ(told, QList<qint64>{5});

    // A key moves it without a press: stored at once.
    slider->setFocus();
    // One key step takes 5 to 4. The slider isn't held down, so there will be no release to wait
    // for.
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return storedNode(item)->difficulty == 4; }));
    // The page is told once the store answered (after the test it would write into `told`).
    ASSERT_TRUE(waitUntil([&] { return told.contains(4); }));
}

TEST_F(InfoPageTest, ARecordedTimeAnsweredForAnItemNoLongerShownIsDropped) {
    showInfo();
    const ZorvTask task = storeTask();
    const ZorvTaskNode first = storeNode(task, QStringLiteral("第一项"));
    // The first item has 7 seconds in the store and the second carries 3, so the text shown at the
    // end tells whose time it is.
    storeRecord(task, first.uuid, QStringLiteral("progress"), 7'000);
    ZorvTaskNode second = storeNode(task, QStringLiteral("第二项"));
    second.actualTime = 3'000; // no query for it
    controller->openTaskNode(first); // its query is still running...
    // No events are processed between the two calls, so the answer for the first item arrives when
    // the second is already shown.
    controller->openTaskNode(second);
    // Long enough for the late answer to come in; without the pause the check would pass before
    // there was anything to drop.
    pump(200ms);
    EXPECT_EQ(controller->taskNode->uuid, second.uuid);
    EXPECT_EQ(controller->actualTime(), QStringLiteral("3秒"));
}

// The page shows an item; before its difficulty is written, another device renames or deletes the
// item. Only the difficulty is written over the item as stored, so the rename stays; a deleted item
// stays deleted and the toast says so. With nothing in between, as before.
TEST_F(InfoPageTest, TheDifficultyIsWrittenOverAnOutsideChangeAndNeverRevivesADeletedItem) {
    using Change = test::outside::ChangeBeforeNextWrite::Change;
    showInfo();
    const QString otherName = QStringLiteral("另一台设备的名字 😀");
    enum class Between { nothing, renamed, deleted };
    for (const Between between : {Between::nothing, Between::renamed, Between::deleted}) {
        SCOPED_TRACE(int(between));
        // Each round compares the toasts exactly, so the notice of an earlier round must not
        // remain.
        toasts.clear();
        const ZorvTask task = storeTask();
        const ZorvTaskNode item = storeNode(task, QStringLiteral("信息页的任务项"));
        controller->openTaskNode(item);
        // Changes the value held by the controller; the write comes with `storeDifficulty` below,
        // which leaves room for the outside change.
        controller->setDifficulty(5);
        // Filled after the item has been opened, so the controller holds the older state. It
        // belongs to one round and is gone before the next begins.
        std::optional<outside::ChangeBeforeNextWrite> elsewhere;
        if (between != Between::nothing)
            elsewhere.emplace(spaceId, QStringLiteral("taskNode"), item.uuid,
                              between == Between::deleted ? Change::remove : Change::rename, otherName);
        run(controller->storeDifficulty());
        if (elsewhere) {
            // Without this check, a round whose outside change did not happen could pass as an
            // ordinary write.
            EXPECT_TRUE(elsewhere->landed());
        }
        const std::optional<ZorvTaskNode> now = storedNode(item);
        if (between == Between::deleted) {
            EXPECT_FALSE(now);
            // The item is looked up a second way, by uuid, so that a row brought back by the write
            // is noticed.
            EXPECT_TRUE(run(tasks().queryTaskNodesByUuids({item.uuid})).isEmpty());
            EXPECT_EQ(toasts, QStringList{TaskNodePageSupport::itemDeletedNotice()});
            continue;
        }
        ASSERT_TRUE(now);
        EXPECT_EQ(now->difficulty, 5);
        EXPECT_EQ(now->name, between == Between::renamed ? otherName : QStringLiteral("信息页的任务项"));
        // The controller takes over the item as stored, so the page has the other device's name
        // without opening the item again.
        EXPECT_EQ(controller->taskNode->name, now->name);
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
    }
}

} // namespace
} // namespace zorv::test::taskpages
