// The task create and edit dialogs in a real window over a real space: defaults, units,
// the estimate shown in its largest exact unit and stored as it was when untouched,
// refused estimates, flag tiles, tag chips, and a failed store.
#include "task_list_fixture.h"

#include "kit/theme/desktop_theme_context.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/ui/dialog/zorv_task_dialog_controllers.h"
#include "features/task/desktop/task_list_widgets.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "features/links_tags/service/tag_service.h"
#include "zorvline_local/zorv_tag.h"

#include <QComboBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace zorv::test::tasklist {

namespace {

// Key presses, and a character beyond the basic plane (an emoji) as the input method
// commits it: a key press does not carry half of a surrogate pair.
void taskDialogsType(QWidget *target, const QString &text) {
    // Goes through whole code points, not UTF-16 units. One that fits a single QChar is typed as a
    // key; an emoji takes two and is committed in one piece. For "写周报 📝" that is four key presses
    // and one commit.
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (one.size() == 1) {
            kit_test::typeText(target, one);
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(one);
        // sendEvent delivers before it returns, so the event can live on the stack and the text
        // keeps its order among the key presses.
        QCoreApplication::sendEvent(target, &commit);
    }
}

} // namespace

// Each test gets one window with a host widget that the dialogs are opened from. Opening a dialog
// puts its task into `closing`, and closing it means awaiting that task and emptying the optional.
// So one dialog is open at a time: finish it before opening the next, as opening replaces what
// `closing` holds.
class TaskDialogsTest : public TaskListTest {
protected:
    void SetUp() override {
        TaskListTest::SetUp();
        window = std::make_unique<kit_test::KitWindow>(QSize(1000, 760));
        host = new QWidget(&window->window);
        auto *layout = new QVBoxLayout(&window->window);
        layout->addWidget(host);
        // The layout has to give the host its size before a dialog is opened on it.
        window->settle();
    }
    template <class View>
    View *waitForDialog() {
        // Polls for up to 5 seconds until a view of the asked type is shown, visible and has built
        // its name field. If none appears the result is null, so callers assert on it before they
        // use it.
        View *view = nullptr;
        waitUntil([&] {
            view = kit_test::shownInPopups<View>(window->window);
            return view && view->isVisible() && view->nameField();
        }, 5s);
        // Being visible is not yet being laid out; tests click at positions in the dialog, so its
        // geometry has to be final.
        window->settle();
        return view;
    }
    ZorvTaskCreateView *openCreate() {
        // The task ends when the dialog closes, not when it opens, so it is kept here and not
        // awaited: waiting for it at this point would block the test.
        closing.emplace(showTaskCreateDialog(host));
        return waitForDialog<ZorvTaskCreateView>();
    }
    ZorvTaskEditView *openEdit(std::shared_ptr<ZorvTask> task) {
        // The dialog shares the caller's task object, which lets a test compare three things after
        // a save: the view, this object and the stored row.
        closing.emplace(showTaskEditDialog(host, std::move(task)));
        return waitForDialog<ZorvTaskEditView>();
    }
    // Submits and waits for the dialog to close.
    void submitAndClose(ZorvTaskDialogView *view) {
        window->click(view->submitButton());
        // A fatal assertion in a helper leaves only the helper, so the test goes on with its own
        // checks after it.
        ASSERT_TRUE(closing);
        run(std::move(*closing));
        // A moved-from optional still holds a value; the reset is what makes it say again that no
        // dialog is open.
        closing.reset();
    }
    // Moves down only and stops at the last entry, so it reaches units below the current one. If
    // the unit is chosen already no key is pressed, which lets a loop call it again.
    static void chooseUnit(QComboBox *menu, const QString &unit) {
        menu->setFocus();
        while (menu->currentText() != unit && menu->currentIndex() < menu->count() - 1)
            QTest::keyClick(menu, Qt::Key_Down);
    }
    // Gives nothing for no task and also for several, so a test that asserts on the result checks
    // as well that exactly one task was made.
    std::optional<ZorvTask> onlyTask() {
        const QList<ZorvTask> all = run(tasks().queryTaskList(QString(), {}, QString(), std::nullopt));
        return all.size() == 1 ? std::optional<ZorvTask>(all.first()) : std::nullopt;
    }
    QWidget *host = nullptr;
    // Holds a value from opening a dialog until its end has been awaited.
    std::optional<QCoro::Task<>> closing;
};

TEST_F(TaskDialogsTest, CreateWithNothingEnteredStoresTheDefaults) {
    ZorvTaskCreateView *view = openCreate();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->estimateField()->text(), QStringLiteral("10"));
    EXPECT_EQ(view->unitMenu()->currentText(), QStringLiteral("分钟"));
    EXPECT_EQ(view->difficultyMenu()->currentText(), QStringLiteral("3级"));
    EXPECT_TRUE(view->tagChips().isEmpty());
    submitAndClose(view);
    const std::optional<ZorvTask> t = onlyTask();
    ASSERT_TRUE(t);
    // The fallback "?" tells a missing value from an empty one: the dialog has to store an empty
    // text, not leave the field without a value.
    EXPECT_EQ(t->name.value_or(QStringLiteral("?")), QString());
    EXPECT_EQ(t->description.value_or(QStringLiteral("?")), QString());
    // 10 minutes in milliseconds: 10 × 60 × 1000.
    EXPECT_EQ(t->estimatedTime, 600'000);
    EXPECT_EQ(t->difficulty, 3);
    EXPECT_EQ(t->urgency, false);
    EXPECT_EQ(t->importance, false);
    EXPECT_EQ(t->tags.value_or(QStringLiteral("?")), QString());
}

TEST_F(TaskDialogsTest, CreateTakesTheTypedFieldsAndTwoDaysAs172800000) {
    ZorvTaskCreateView *view = openCreate();
    ASSERT_TRUE(view);
    taskDialogsType(view->nameField()->edit(), QStringLiteral("写周报 📝"));
    view->descriptionField()->setFocus();
    kit_test::typeText(view->descriptionField(), QStringLiteral("本周进展"));
    // The field starts with "10"; without selecting it first, the typed "2" would be added to that
    // text and not replace it.
    view->estimateField()->edit()->selectAll();
    kit_test::typeText(view->estimateField()->edit(), QStringLiteral("2"));
    chooseUnit(view->unitMenu(), QStringLiteral("天"));
    view->difficultyMenu()->setFocus();
    // One step down from the default 3级 gives 4级, which is stored as 4.
    QTest::keyClick(view->difficultyMenu(), Qt::Key_Down);
    window->click(view->urgencySwitch());
    // The switch may take its new value some time after the click, so the test waits for it;
    // submitting earlier could store the old one.
    ASSERT_TRUE(waitUntil([&] { return view->urgencySwitch()->value(); }));
    submitAndClose(view);
    const std::optional<ZorvTask> t = onlyTask();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, QStringLiteral("写周报 📝"));
    EXPECT_EQ(t->description, QStringLiteral("本周进展"));
    // 2 × 24 × 60 × 60 × 1000 milliseconds.
    EXPECT_EQ(t->estimatedTime, 172'800'000);
    EXPECT_EQ(t->difficulty, 4);
    EXPECT_EQ(t->urgency, true);
    EXPECT_EQ(t->importance, false);
}

// Fault: the edit dialog changed a stored estimate submitted unchanged (90 minutes came back
// as 1 "小时" and stored 3,600,000; 30 seconds stored 0; none stored 600,000).
TEST_F(TaskDialogsTest, EditShowsTheLargestExactUnitAndStoresAnUntouchedEstimateAsItWas) {
    struct Case {
        std::optional<qint64> estimate;
        const char *text;
        const char *unit;
    };
    // 5,400,000 is an hour and a half, not a whole number of hours, so it shows as 90 minutes;
    // 7,200,000 is exactly 2 hours; 172,800,000 is 48 hours and so 2 days. 30,000 is less than a
    // minute and shows as 0, while a stored 0 and a missing estimate both show the default 10.
    // What is shown can therefore differ from what is stored, and an untouched field must not be
    // converted back.
    const std::vector<Case> cases = {
        {5'400'000, "90", "分钟"}, {7'200'000, "2", "小时"}, {172'800'000, "2", "天"},
        {30'000, "0", "分钟"},     {0, "10", "分钟"},        {std::nullopt, "10", "分钟"},
    };
    for (const Case &k : cases) {
        // A missing estimate appears as -1 in the trace, which keeps it apart from the case with a
        // stored 0.
        SCOPED_TRACE(k.estimate.value_or(-1));
        const ZorvTask t = storeFull(QStringLiteral("估时"), {}, std::nullopt, std::nullopt, std::nullopt, k.estimate);
        // A copy of the stored task, separate from the database, so the row and the dialog's
        // object are checked each on its own after the save.
        auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
        ZorvTaskEditView *view = openEdit(task);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->estimateField()->text(), QString::fromUtf8(k.text));
        EXPECT_EQ(view->unitMenu()->currentText(), QString::fromUtf8(k.unit));
        EXPECT_EQ(view->difficultyMenu()->currentText(), QStringLiteral("3级"));
        submitAndClose(view);
        EXPECT_EQ(stored(t.uuid)->estimatedTime, k.estimate);
        EXPECT_EQ(task->estimatedTime, k.estimate);
        // The difficulty is treated differently from the estimate: none is given when the task is
        // made, the dialog shows 3级, and 3 is what is stored after the save.
        EXPECT_EQ(stored(t.uuid)->difficulty, 3);
    }
}

TEST_F(TaskDialogsTest, EditRefusesANegativeOrOverflowingEstimateAndStoresAChangedOne) {
    const ZorvTask t = storeFull(QStringLiteral("拒绝"), {}, std::nullopt, std::nullopt, 2, 5'400'000);
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    ZorvTaskEditView *view = openEdit(task);
    ASSERT_TRUE(view);
    // The first value is negative. The second is a valid number by itself but not as days:
    // 99,999,999,999,999 × 86,400,000 is about 8.6 × 10^21, far above the largest qint64 of about
    // 9.2 × 10^18.
    for (const char *bad : {"-5", "99999999999999"}) {
        SCOPED_TRACE(bad);
        view->estimateField()->edit()->selectAll();
        kit_test::typeText(view->estimateField()->edit(), QString::fromLatin1(bad));
        chooseUnit(view->unitMenu(), QStringLiteral("天"));
        window->click(view->submitButton());
        ASSERT_TRUE(waitUntil([&] { return view->estimateError()->isVisible(); }));
        EXPECT_EQ(view->estimateError()->text(), QStringLiteral("请输入有效的预估时间"));
        EXPECT_TRUE(view->isVisible());
        // A refused value must leave the dialog open and the stored 90 minutes as they were.
        EXPECT_EQ(stored(t.uuid)->estimatedTime, 5'400'000);
    }
    view->estimateField()->edit()->selectAll();
    kit_test::typeText(view->estimateField()->edit(), QStringLiteral("3"));
    // The unit is still 天 from the loop above, so "3" means three days, 259,200,000 ms. It also
    // shows that a refusal does not stop a later valid save.
    submitAndClose(view);
    EXPECT_EQ(stored(t.uuid)->estimatedTime, 3 * 86'400'000LL);
}

TEST_F(TaskDialogsTest, AFlagTileFlipsByItsLabelAndAChipRemovesItsTag) {
    const ZorvTask t = storeFull(QStringLiteral("标签"), QStringLiteral("工作,学习"), false, true);
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    ZorvTaskEditView *view = openEdit(task);
    ASSERT_TRUE(view);
    TaskFlagTile *urgency = view->urgencyTile();
    EXPECT_TRUE(urgency->value());
    EXPECT_EQ(urgency->label(), QStringLiteral("紧急"));
    // The click goes to the middle of the label, in window coordinates, so the whole tile has to
    // react and not just its switch.
    window->clickAt(urgency->mapTo(&window->window, urgency->labelRect().center()));
    ASSERT_TRUE(waitUntil([&] { return !urgency->value(); }));
    EXPECT_EQ(urgency->label(), QStringLiteral("不紧急"));
    TaskFlagTile *importance = view->importanceTile();
    window->clickAt(importance->mapTo(&window->window, importance->labelRect().center()));
    ASSERT_TRUE(waitUntil([&] { return importance->value() && importance->label() == QStringLiteral("重要"); }));

    ASSERT_EQ(view->tagChips().size(), 2);
    TaskChip *first = view->tagChips()[0];
    EXPECT_EQ(first->text(), QStringLiteral("工作"));
    // A chip draws its delete mark itself, so there is no button to click; the place comes from
    // its rectangle, which has fractional coordinates and is rounded to a point.
    window->clickAt(first->mapTo(&window->window, first->deleteRect().center().toPoint()));
    ASSERT_TRUE(waitUntil([&] { return view->tagChips().size() == 1; }));
    // The chips are read again after the removal and the pointer to the first one is no longer
    // used, since its chip is gone from the list.
    EXPECT_EQ(view->tagChips()[0]->text(), QStringLiteral("学习"));
    auto *controller = qobject_cast<ZorvTaskEditController *>(view->dialogController());
    ASSERT_TRUE(controller);
    // The chip and the popup are two views of one choice. If the chip alone went, the popup would
    // still show the tag as chosen.
    EXPECT_FALSE(controller->tagPopupController()->isSelected(QStringLiteral("工作")));
    submitAndClose(view);
    EXPECT_EQ(stored(t.uuid)->tags, QStringLiteral("学习"));
    EXPECT_EQ(stored(t.uuid)->urgency, false);
    EXPECT_EQ(stored(t.uuid)->importance, true);
}

TEST_F(TaskDialogsTest, In320By320BothDialogsFitTheWindowAndScroll) {
    // The window is made small before the dialog opens, so the dialog has to be laid out for this
    // size from the start.
    window->window.resize(320, 320);
    window->settle();
    ZorvTaskCreateView *create = openCreate();
    ASSERT_TRUE(create);
    EXPECT_LE(create->width(), 320);
    EXPECT_LE(create->height(), 320);
    auto *scroll = create->findChild<QScrollArea *>(QStringLiteral("TaskCreateScroll"));
    ASSERT_TRUE(scroll);
    // A maximum above 0 means the content is taller than its viewport, so there is something to
    // scroll.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The right edge of the name field, in the dialog's own coordinates, must not lie beyond the
    // dialog's width: the content may scroll down but not be cut off at the side.
    EXPECT_LE(create->nameField()->mapTo(create, QPoint(create->nameField()->width(), 0)).x(), create->width());
    // The buttons are below the fold: scrolled to, then pressed.
    scroll->ensureWidgetVisible(create->cancelButton());
    window->settle();
    window->click(create->cancelButton());
    // The cancelled dialog has to end before the edit dialog is opened, as both use `closing`.
    run(std::move(*closing));
    closing.reset();

    const ZorvTask t = storeFull(QStringLiteral("小窗口"));
    ZorvTaskEditView *edit = openEdit(std::make_shared<ZorvTask>(*stored(t.uuid)));
    ASSERT_TRUE(edit);
    EXPECT_LE(edit->width(), 320);
    EXPECT_LE(edit->height(), 320);
    EXPECT_LE(edit->nameField()->mapTo(edit, QPoint(edit->nameField()->width(), 0)).x(), edit->width());
    EXPECT_TRUE(edit->submitButton()->isVisible());
    // Here the button is pressed without scrolling to it first, unlike in the create dialog above.
    submitAndClose(edit);
    EXPECT_EQ(stored(t.uuid)->name, QStringLiteral("小窗口"));
}

// Fault: edits shown before the store answered stayed after a failed store.
TEST_F(TaskDialogsTest, AFailedStorePutsTheTaskObjectBackAndKeepsTheDialogOpen) {
    const ZorvTask t = storeFull(QStringLiteral("原名"), QStringLiteral("工作"), true, false, 2, 3'600'000);
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    ZorvTaskEditView *view = openEdit(task);
    ASSERT_TRUE(view);
    view->nameField()->edit()->selectAll();
    kit_test::typeText(view->nameField()->edit(), QStringLiteral("新名"));
    // Called once the dialog is open and the name typed, so the failure strikes the save and
    // nothing before it.
    refuseTaskUpdates();
    auto *controller = view->dialogController();
    // Submits through the controller and not with a click, so the exception arrives here and can
    // be checked.
    EXPECT_ANY_THROW(run(controller->submit()));
    EXPECT_EQ(task->name, QStringLiteral("原名"));
    // Only the name was edited, but the values that were not touched must also survive the way
    // back.
    EXPECT_EQ(task->importance, true);
    EXPECT_EQ(task->estimatedTime, 3'600'000);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(stored(t.uuid)->name, QStringLiteral("原名"));
    // The failed save left the dialog open, so it is cancelled and awaited to end the test with no
    // task pending.
    window->click(view->cancelButton());
    run(std::move(*closing));
    closing.reset();
}

// The edit dialog is open while the task is renamed or deleted elsewhere (another device,
// a tool); its submit writes only what was changed in it, and a deleted task stays deleted.
TEST_F(TaskDialogsTest, EditWritesOnlyItsOwnChangesAndNeverBringsADeletedTaskBack) {
    // `elsewhere` is run with the task's uuid while the dialog is open, and storedName is the name
    // expected in the store after the save.
    struct Case {
        const char *name;
        std::function<void(const QString &uuid)> elsewhere;
        std::optional<QString> storedName; // none: the task stays deleted
    };
    const std::vector<Case> cases = {
        {"renamed on another device",
         [this](const QString &uuid) { renameOnAnotherDevice(uuid, QStringLiteral("另一台设备的名字")); },
         QStringLiteral("另一台设备的名字")},
        {"renamed by a tool",
         [](const QString &uuid) {
             outside::McpTools mcp;
             EXPECT_EQ(mcp.call("update_task", Json{{"taskId", uuid}, {"title", "工具的名字 😀"}}).value("success", false),
                       true);
         },
         QStringLiteral("工具的名字 😀")},
        {"deleted on another device", [this](const QString &uuid) { deleteOnAnotherDevice(uuid); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the deleted case expects a notice and the other two
        // expect none at all.
        toasts.clear();
        const ZorvTask t = storeFull(QStringLiteral("原名"), QStringLiteral("工作"), false, false, 2, 3'600'000);
        auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
        ZorvTaskEditView *view = openEdit(task);
        ASSERT_TRUE(view);
        // Has to come after the dialog was opened, so the dialog still holds "原名". A save that
        // wrote every field would put this old name over the new one.
        c.elsewhere(t.uuid);
        // Here only the importance changes.
        TaskFlagTile *importance = view->importanceTile();
        window->clickAt(importance->mapTo(&window->window, importance->labelRect().center()));
        ASSERT_TRUE(waitUntil([&] { return importance->value(); }));
        submitAndClose(view);
        if (!c.storedName) {
            EXPECT_FALSE(stored(t.uuid));
            // No live task is found, yet the row is there marked as deleted: the save neither
            // revived it nor made a new one.
            EXPECT_TRUE(storedDeleted(t.uuid));
            EXPECT_TRUE(toasts.contains(TaskInfoController::deletedNotice())) << toasts.join(u'|').toStdString();
            EXPECT_EQ(task->importance, false); // nothing was stored, so nothing changed
            continue;
        }
        const std::optional<ZorvTask> now = stored(t.uuid);
        ASSERT_TRUE(now);
        // The name from elsewhere and the importance from this dialog stand side by side in one
        // row, and the fields that neither side touched are unchanged.
        EXPECT_EQ(now->name, c.storedName);
        EXPECT_EQ(now->importance, true);
        EXPECT_EQ(now->tags, QStringLiteral("工作"));
        EXPECT_EQ(now->difficulty, 2);
        EXPECT_EQ(now->estimatedTime, 3'600'000);
        // The dialog's object holds the task as stored.
        EXPECT_EQ(task->name, c.storedName);
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
    }
}

// The edit dialog's tag box holds its "选择标签" line in its middle, level with the tag button.
TEST_F(TaskDialogsTest, TheEmptyTagBoxCentresItsHint) {
    const ZorvTask t = storeFull(QStringLiteral("标签框"), {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    ZorvTaskEditView *view = openEdit(task);
    ASSERT_TRUE(view);
    auto *box = view->findChild<QWidget *>(QStringLiteral("TaskTagSelector"));
    ASSERT_TRUE(box);
    DesktopText *hint = nullptr;
    for (DesktopText *text : box->findChildren<DesktopText *>())
        if (text->text() == QStringLiteral("选择标签"))
            hint = text;
    ASSERT_TRUE(hint && hint->isVisible());
    // Where the hint's letters are drawn: the rows of the box, over the hint's width, that hold
    // pixels far from the box's ground.
    const QImage shot = box->grab().toImage();
    // Cut to the picture's own area, because pixel() must not be asked for a point outside it.
    const QRect area = QRect(hint->mapTo(box, QPoint(0, 0)), hint->size()).intersected(shot.rect());
    // The ground's grey is taken at the right end of the hint's area, halfway down the box, and
    // each pixel is then compared with it. The test so works with any ground colour, as long as no
    // letter covers that point.
    const int ground = qGray(shot.pixel(area.right(), box->height() / 2));
    int top = -1, bottom = -1;
    // The two outermost rows at the top and the bottom are left out, so the box's border is not
    // taken for letters.
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(qGray(shot.pixel(x, y)) - ground) > 40) {
                // The first row with a letter pixel sets the top and each later one moves the
                // bottom; one such pixel is enough, so the rest of the row is skipped.
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    ASSERT_GE(top, 0) << "no letters found";
    // Compares the middle of the letters with the middle of the box and allows 3 pixels. Letters
    // from row 13 to 26 have their middle at 19 (39 / 2, rounded down); in a box 40 high the
    // middle is 20, so they are 1 apart and pass.
    EXPECT_LE(std::abs((top + bottom) / 2 - box->height() / 2), 3)
        << "letters " << top << "-" << bottom << " in a box of " << box->height();
    submitAndClose(view);
}

// In both brightnesses the description box's hint is drawn clearly fainter than typed text, so
// an empty box does not look filled in.
TEST_F(TaskDialogsTest, TheDescriptionHintReadsAsAHintInBothThemes) {
    // The theme is shared by the whole process, so it is remembered here and set again after the
    // loop; later tests would otherwise run in the dark one.
    const DesktopTheme before = DesktopThemeContext::instance().theme();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        // Set before the dialog is opened, so the dialog is built with these colours.
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(b));
        ZorvTaskCreateView *view = openCreate();
        ASSERT_TRUE(view);
        auto *description = view->findChild<QPlainTextEdit *>(QStringLiteral("TaskDescriptionField"));
        ASSERT_TRUE(description);
        const QPalette p = description->palette();
        // Compares the greys of the two palette colours, on a scale of 0 to 255. Taking the
        // absolute difference makes one check do for both themes, where the text is darker than
        // the hint in one and lighter in the other.
        EXPECT_GT(std::abs(qGray(p.color(QPalette::PlaceholderText).rgb()) - qGray(p.color(QPalette::Text).rgb())), 60)
            << p.color(QPalette::PlaceholderText).name().toStdString() << " / " << p.color(QPalette::Text).name().toStdString();
        // Saving is just the way to close the dialog here; the empty task it makes in each round
        // is not looked at.
        submitAndClose(view);
    }
    DesktopThemeContext::instance().setTheme(before);
}

// What another device does to the tags while a task dialog is open (rows merged and announced as
// the sync receiver does) shows in its tag chips: a chosen tag renamed there takes its new name,
// one deleted there is no choice any more. A chosen tag deleted without a word is not brought
// back by the save: the dialog says so, takes it out and writes nothing; a second save writes the
// rest. The create dialog does the same.
TEST_F(TaskDialogsTest, TheTagChoiceFollowsOtherDevicesAndASaveNeverBringsADeletedTagBack) {
    const ZorvTask t = storeFull(QStringLiteral("带标签的任务"), QStringLiteral("工作,学习,旧名"));
    TagServiceImpl &tagService = TagServiceImpl::getInstance(spaceId);
    // Asks the service for its tags, so it gives the row with its uuid, or nothing if the service
    // does not list the name.
    auto tagNamed = [&](const QString &name) -> std::optional<ZorvTag> {
        for (const ZorvTag &tag : run(tagService.queryAllTags()))
            if (tag.name == name)
                return tag;
        return std::nullopt;
    };
    // Reads the table directly, so rows marked as deleted are seen too. There is one number for
    // each row with the name: {1} is a single deleted row, {} means no row has this name, and {1,
    // 0} would mean that the tag was made a second time.
    auto deletedRows = [&](const QString &name) {
        const QString path = run(SpaceUtil::getDatabasePath(spaceId));
        auto database = run(LocalDatabase::getInstance(path));
        const SqlRows rows = run(database->query(QStringLiteral("SELECT deleted FROM zorv_tag WHERE name = ?"), sqlArgs(name)));
        QList<int> out;
        for (const SqlRow &r : rows)
            out << int(r.at(0).toInt());
        return out;
    };
    // The tags were only written as text on the task; this makes sure that storing it also made a
    // row for each, as the steps below change those rows.
    ASSERT_TRUE(tagNamed(QStringLiteral("旧名")) && tagNamed(QStringLiteral("学习")) && tagNamed(QStringLiteral("工作")));
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    ZorvTaskEditView *view = openEdit(task);
    ASSERT_TRUE(view);
    // Chips that are hidden in the view are left out, so the result is what the user can see, in
    // its order.
    auto chips = [&] {
        QStringList out;
        for (TaskChip *chip : view->tagChips())
            if (chip->isVisibleTo(view))
                out << chip->text();
        return out;
    };
    ASSERT_EQ(chips(), (QStringList{QStringLiteral("工作"), QStringLiteral("学习"), QStringLiteral("旧名")}));

    // Over there "旧名" is renamed and "学习" deleted: the tag rows and the task rewritten.
    ZorvTag renamed = *tagNamed(QStringLiteral("旧名"));
    // The row keeps its uuid and changes only its name. That makes it the same tag renamed, and
    // the dialog can follow its chosen tag to the new name.
    renamed.name = QStringLiteral("新名 😀");
    // 30 seconds ahead, so that the change is later than the row stored a moment ago.
    renamed.updateTime = Moment::now().addSeconds(30);
    ZorvTag gone = *tagNamed(QStringLiteral("学习"));
    gone.deleted = true;
    gone.deleteTime = Moment::now().addSeconds(30);
    gone.updateTime = gone.deleteTime;
    outside::mergeFromAnotherDevice(spaceId, QStringLiteral("tag"), {renamed.toJson(), gone.toJson()});
    // A rename touches two places: the tag's own row and the tag text of the task. Both are
    // changed, as the other device would have rewritten both.
    changeOnAnotherDevice(t.uuid, [](ZorvTask &row) { row.tags = QStringLiteral("工作,新名 😀"); });
    const QStringList followed{QStringLiteral("工作"), QStringLiteral("新名 😀")};
    // The announcement reaches the dialog some time later, so the chips are read again until they
    // match; settling in each round lets the new ones be laid out.
    ASSERT_TRUE(waitUntil([&] {
        window->settle();
        return chips() == followed;
    })) << chips().join(u'|').toStdString();
    auto *controller = qobject_cast<ZorvTaskEditController *>(view->dialogController());
    ASSERT_TRUE(controller);
    // The chips might be right while the choice behind them is old, and it is the choice that gets
    // saved.
    EXPECT_EQ(controller->tagPopupController()->selectTags, followed);

    // "工作" deleted without a word to the dialog: the save says so and writes nothing.
    executeDirectly(QStringLiteral("UPDATE zorv_tag SET deleted = 1 WHERE name = ?"), sqlArgs(QStringLiteral("工作")));
    // A second, unrelated change, made to show that the refused save holds back everything and the
    // next one still writes it.
    TaskFlagTile *importance = view->importanceTile();
    window->clickAt(importance->mapTo(&window->window, importance->labelRect().center()));
    ASSERT_TRUE(waitUntil([&] { return importance->value(); }));
    window->click(view->submitButton());
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("标签已被删除：工作")); })) << toasts.join(u'|').toStdString();
    // The dialog takes the deleted tag out by itself; the test does not touch the chip.
    ASSERT_TRUE(waitUntil([&] {
        window->settle();
        return chips() == QStringList{QStringLiteral("新名 😀")};
    })) << chips().join(u'|').toStdString();
    // The dialog's task has not ended, so the dialog is still waiting for the user.
    EXPECT_FALSE(closing->isReady());
    // The task's text still names "工作", because the save wrote nothing, not even the corrected
    // tags.
    EXPECT_EQ(stored(t.uuid)->tags, QStringLiteral("工作,新名 😀"));
    EXPECT_EQ(stored(t.uuid)->importance.value_or(false), false);
    EXPECT_EQ(deletedRows(QStringLiteral("工作")), QList<int>{1});

    // Saved again: the rest is written, and neither deleted tag came back.
    submitAndClose(view);
    EXPECT_EQ(stored(t.uuid)->tags, QStringLiteral("新名 😀"));
    EXPECT_EQ(stored(t.uuid)->importance, true);
    EXPECT_EQ(deletedRows(QStringLiteral("工作")), QList<int>{1});
    EXPECT_EQ(deletedRows(QStringLiteral("学习")), QList<int>{1});
    // No row has the old name any more: the rename changed the row itself, and the save did not
    // make a new tag from the name the dialog was opened with.
    EXPECT_EQ(deletedRows(QStringLiteral("旧名")), QList<int>{});

    // The create dialog: a chosen tag deleted before "创建" creates no task.
    toasts.clear();
    ZorvTaskCreateView *create = openCreate();
    ASSERT_TRUE(create);
    auto *createController = qobject_cast<ZorvTaskCreateController *>(create->dialogController());
    ASSERT_TRUE(createController);
    // The create dialog loads its tags after it opens, so the tag has to be there before it can be
    // chosen.
    ASSERT_TRUE(waitUntil([&] { return createController->tagPopupController()->allTags.contains(QStringLiteral("新名 😀")); }));
    createController->tagPopupController()->toggleTag(QStringLiteral("新名 😀"));
    // Written to the table directly, so nothing is announced and the dialog learns of it only when
    // it saves.
    executeDirectly(QStringLiteral("UPDATE zorv_tag SET deleted = 1 WHERE name = ?"), sqlArgs(QStringLiteral("新名 😀")));
    window->click(create->submitButton());
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("标签已被删除：新名 😀")); })) << toasts.join(u'|').toStdString();
    EXPECT_FALSE(closing->isReady());
    EXPECT_TRUE(createController->tagPopupController()->selectTags.isEmpty());
    // The one task is the one edited above; the refused create has added none.
    EXPECT_EQ(run(tasks().queryTaskList(QString(), {}, QString(), std::nullopt)).size(), 1);
    EXPECT_EQ(deletedRows(QStringLiteral("新名 😀")), QList<int>{1});
    // Escape closes it; nothing is made.
    create->nameField()->edit()->setFocus();
    // This time the dialog is left with a key and not with a button, and its task must end just
    // the same.
    QTest::keyClick(create->nameField()->edit(), Qt::Key_Escape);
    ASSERT_TRUE(closing);
    run(std::move(*closing));
    closing.reset();
    EXPECT_EQ(run(tasks().queryTaskList(QString(), {}, QString(), std::nullopt)).size(), 1);
}

} // namespace zorv::test::tasklist
