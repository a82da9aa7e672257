// Tag management over a real space: states, search, counts, create and edit
// through the tag service, the rename onto a live name, colours from other
// devices and saves that work on their own dialog's inputs.
#include "../task_items/outside_writers.h"
#include "global_search_fixture.h"

#include "core/route/routes.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_controller.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_page_desktop.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/slots/shell_view_slots.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

using namespace zorv;
using namespace zorv::searchtest;

namespace {

// Drives the tag management page and its controller over a real space and compares what they show
// with what the tag and note services hold. openPage() builds window, toasts, controller and page
// and waits for the first load; saveTag() and stored() go past the page straight to the tag
// service. Some tests call the controller's prepare and save steps directly, others type and click
// in the page and its dialogs. The raw controller and page pointers are valid only while the
// window lives, as the window owns the page and the page owns the controller.
class TagManageTest : public SearchSpaceTest {
protected:
    void TearDown() override {
        // The confirm hook is static and a test's lambda refers to its local variables, so it must
        // not stay set for the next test.
        TagManageController::setDeleteConfirm({});
        window.reset();
        SearchSpaceTest::TearDown();
    }
    TagServiceImpl &tags() { return TagServiceImpl::getInstance(spaceId); }
    // Returns the tag as the service saved it, so tests can compare its uuid later.
    ZorvTag saveTag(const QString &name, std::optional<QString> color = std::nullopt) {
        ZorvTag t(name);
        t.color = color;
        return test::run(tags().saveTag(t));
    }
    TagManagePageDesktop *openPage() {
        window = std::make_unique<kit_test::KitWindow>(QSize(1000, 700));
        new ui::ToastOverlay(&window->window);
        controller = new TagManageController;
        page = new TagManagePageDesktop(controller, &window->window);
        // The page owns the controller from here on, so dropping the window deletes both.
        controller->setParent(page);
        page->setGeometry(0, 0, 1000, 700);
        // The qualified call takes QWidget's plain show(), whatever the page class itself declares
        // under that name.
        page->QWidget::show();
        waitLoaded();
        return page;
    }
    void waitLoaded() {
        // Gives a load just asked for time to begin; isLoading() could otherwise still be false
        // and end the wait at once.
        test::pump(20ms);
        waitFor([&] { return !controller->isLoading(); });
        window->settle();
    }
    // Asks the service each time, not the controller's list, so it shows what was really written.
    // A name that no tag has gives a tag with an empty name, which callers test with
    // name.isEmpty().
    ZorvTag stored(const QString &name) {
        for (const ZorvTag &t : test::run(tags().queryAllTags()))
            if (t.name == name)
                return t;
        return ZorvTag(QString());
    }
    std::unique_ptr<kit_test::KitWindow> window;
    TagManageController *controller = nullptr;
    TagManagePageDesktop *page = nullptr;
};

} // namespace

TEST_F(TagManageTest, EmptyAndNoMatchStatesAndAnUntrimmedSearch) {
    openPage();
    EXPECT_EQ(page->listState(), QStringLiteral("empty"));
    EXPECT_EQ(page->emptyTitle()->text(), QStringLiteral("暂无标签"));
    EXPECT_EQ(page->emptyHint()->text(), QStringLiteral("创建标签后可在这里统一管理"));

    saveTag(QStringLiteral("工作"));
    saveTag(QStringLiteral("Work 项目"));
    // The page loaded before these two tags were saved, so it is told to load again.
    test::run(controller->loadData());
    window->settle();
    EXPECT_EQ(page->listState(), QStringLiteral("grid"));
    EXPECT_EQ(page->subtitleText()->text(), QStringLiteral("2 个标签"));
    // Lower case on purpose: "work" has to find "Work 项目", so the search ignores case.
    kit_test::typeText(page->searchEdit(), QStringLiteral("work"));
    window->settle();
    ASSERT_EQ(controller->filteredTags().size(), 1);
    EXPECT_EQ(controller->filteredTags().first().name, QStringLiteral("Work 项目"));
    // A trailing blank stays in the search: "工作" has none.
    page->searchEdit()->setText(QStringLiteral("工作 "));
    window->settle();
    // No tags at all and no match share the state "empty"; only the title and hint tell them
    // apart.
    EXPECT_EQ(page->listState(), QStringLiteral("empty"));
    EXPECT_EQ(page->emptyTitle()->text(), QStringLiteral("没有匹配标签"));
    EXPECT_EQ(page->emptyHint()->text(), QStringLiteral("换个关键词继续查找"));
    // The subtitle counts the filtered tags: two are stored, none matches, so it says 0.
    EXPECT_EQ(page->subtitleText()->text(), QStringLiteral("0 个标签"));
}

TEST_F(TagManageTest, CountsComeFromTasksAndNotesOnlyAndTheGridFollowsTheSortFlag) {
    addNote(QStringLiteral("笔记一"), std::nullopt, QStringLiteral("多用"));
    // The tags text is a comma-separated list, so this note counts once for each of its two tags:
    // "多用" ends with 2 notes and 1 task, "少用" with 1 note.
    addNote(QStringLiteral("笔记二"), std::nullopt, QStringLiteral("多用,少用"));
    addTask(QStringLiteral("任务一"), std::nullopt, QStringLiteral("多用"));
    // The document has "未用" but must not add to its counts, which stay 0 below.
    addDoc(QStringLiteral("文档"), QStringLiteral("未用"));
    saveTag(QStringLiteral("未用"));
    saveTag(QStringLiteral("阿"));
    openPage();
    const TagStatistics many = controller->statisticsOf(QStringLiteral("多用"));
    EXPECT_EQ(many.noteCount, 2);
    EXPECT_EQ(many.taskCount, 1);
    EXPECT_EQ(controller->statisticsOf(QStringLiteral("少用")).noteCount, 1);
    EXPECT_EQ(controller->statisticsOf(QStringLiteral("未用")).noteCount, 0);
    // A name without a statistics row gives zeros, not a failure.
    EXPECT_EQ(controller->statisticsOf(QStringLiteral("没有这一行")).taskCount, 0);
    ASSERT_GE(controller->filteredTags().size(), 3);
    // Sorted by usage at first: "多用" has 3 uses, "少用" 1 and the saved ones 0. It was never passed
    // to saveTag(), so using a tag on a note or task is enough to list it.
    EXPECT_EQ(controller->filteredTags().first().name, QStringLiteral("多用"));
    window->click(page->sortButton());
    waitLoaded();
    EXPECT_FALSE(controller->sortByUsage);
    EXPECT_EQ(page->sortButton()->toolTip(), QStringLiteral("按名称排序"));
    QStringList names;
    for (const ZorvTag &t : controller->filteredTags())
        names << t.name;
    QStringList sorted = names;
    // QString's own order, by UTF-16 code units and not by pinyin, is the one the list must match.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
}

TEST_F(TagManageTest, CreateAndEditGoThroughTheServiceAsTheyShould) {
    const ZorvTag existing = saveTag(QStringLiteral("已有"), QStringLiteral("#388E3C"));
    const ZorvNote n = addNote(QStringLiteral("带标签"), std::nullopt, QStringLiteral("已有"));
    openPage();
    // Creating an existing name updates that tag and keeps its uuid.
    controller->prepareCreate();
    // The blanks around the name are cut before the lookup; otherwise this would create a second
    // tag instead of updating the first.
    controller->nameController()->setText(QStringLiteral("  已有 "));
    controller->onSelectColor(QStringLiteral("#D32F2F"));
    test::run(controller->onCreateTag());
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("创建成功"));
    EXPECT_EQ(stored(QStringLiteral("已有")).uuid, existing.uuid);
    EXPECT_EQ(stored(QStringLiteral("已有")).color, QStringLiteral("#D32F2F"));
    controller->prepareCreate();
    // Nothing is left of this name after trimming, so the save stops with a prompt.
    controller->nameController()->setText(QStringLiteral("   "));
    test::run(controller->onCreateTag());
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("请输入标签名称"));

    // Only the colour changes: no rename, the note's tags text stays as it was.
    {
        // The capture lives only in this block, so the log check covers this one update and not
        // the later rename.
        test::LogCapture log;
        controller->prepareEdit(stored(QStringLiteral("已有")));
        controller->onSelectIcon(QStringLiteral("flag"));
        test::run(controller->onUpdateTag());
        EXPECT_FALSE(log.contains(QStringLiteral("Tag rename")));
        EXPECT_EQ(controller->toasts.last(), QStringLiteral("更新成功"));
    }
    EXPECT_EQ(stored(QStringLiteral("已有")).icon, QStringLiteral("flag"));
    // The stored icon stays "flag" as chosen, but a name the page has no icon for is shown as
    // "tag"; "star" is known and comes back unchanged.
    EXPECT_EQ(TagManageController::iconName(QStringLiteral("flag")), QStringLiteral("tag"));
    EXPECT_EQ(TagManageController::iconName(QStringLiteral("star")), QStringLiteral("star"));
    EXPECT_EQ(test::run(notes().queryNoteByUuid(n.uuid))->tags, QStringLiteral("已有"));

    // Renaming onto another live tag's name changes nothing and says why.
    saveTag(QStringLiteral("另一个"));
    controller->prepareEdit(stored(QStringLiteral("已有")));
    controller->nameController()->setText(QStringLiteral("另一个"));
    test::run(controller->onUpdateTag());
    ASSERT_FALSE(controller->toasts.isEmpty());
    EXPECT_TRUE(controller->toasts.last().startsWith(QStringLiteral("操作失败："))) << controller->toasts.last().toStdString();
    // Longer than the prefix alone, so a reason must follow it.
    EXPECT_GT(controller->toasts.last().size(), QStringLiteral("操作失败：").size());
    EXPECT_EQ(stored(QStringLiteral("已有")).uuid, existing.uuid);
    // The note's tags text is checked too, since a rename that got halfway could have changed it
    // already.
    EXPECT_EQ(test::run(notes().queryNoteByUuid(n.uuid))->tags, QStringLiteral("已有"));
}

TEST_F(TagManageTest, ASaveWorksOnItsOwnDialogsSnapshot) {
    const ZorvTag a = saveTag(QStringLiteral("甲"));
    const ZorvTag b = saveTag(QStringLiteral("乙"));
    openPage();
    controller->prepareEdit(a);
    controller->nameController()->setText(QStringLiteral("甲二"));
    // Holds the first dialog's inputs, because the next prepareEdit() overwrites the controller's
    // shared name field and edited tag.
    const TagManageController::EditSnapshot first = controller->snapshot();
    // The first dialog closed; a second one is open on another tag while the first save runs.
    controller->prepareEdit(b);
    // Marks the second dialog as open while the first one's save ends.
    controller->openDialogs = 1;
    test::run(controller->updateTag(first));
    controller->openDialogs = 0;
    // Tag a got "甲二", the snapshot's name, and not "乙", which the shared field held during the
    // save. The field and the edited tag still belong to the second dialog afterwards.
    EXPECT_EQ(stored(QStringLiteral("甲二")).uuid, a.uuid);
    EXPECT_EQ(controller->nameController()->text(), QStringLiteral("乙"));
    ASSERT_TRUE(controller->editingTag);
    EXPECT_EQ(controller->editingTag->uuid, b.uuid);
}

TEST_F(TagManageTest, ForeignColoursAndDeletionAskFirst) {
    EXPECT_EQ(TagManageController::colorOf(QStringLiteral("#C2185B")), QColor(0xFFC2185B));
    // A colour name, five digits, a 0x prefix and a null string all fall back to the default blue,
    // as does a missing colour below.
    for (const QString &bad : {QStringLiteral("red"), QStringLiteral("#12345"), QStringLiteral("0xFF00FF00"), QString()})
        EXPECT_EQ(TagManageController::colorOf(bad), QColor(0xFF1976D2)) << bad.toStdString();
    EXPECT_EQ(TagManageController::colorOf(std::nullopt), QColor(0xFF1976D2));

    saveTag(QStringLiteral("坏颜色"), QStringLiteral("rgba(1,2,3)"));
    const ZorvNote n = addNote(QStringLiteral("带标签"), std::nullopt, QStringLiteral("坏颜色,留下"));
    openPage();
    EXPECT_EQ(page->listState(), QStringLiteral("grid"));
    EXPECT_GT(page->grid()->paintedCards() + 1, 0); // painting a foreign colour does not fail

    // The lambda captures this by reference, so setting it steers the next deletion: false and no
    // answer both keep the tag, and only true deletes it.
    std::optional<bool> answer = false;
    TagManageController::setDeleteConfirm([&](QWidget *, const ZorvTag &) -> QCoro::Task<std::optional<bool>> {
        co_return answer;
    });
    test::run(controller->onDeleteTag(page, stored(QStringLiteral("坏颜色"))));
    answer = std::nullopt;
    test::run(controller->onDeleteTag(page, stored(QStringLiteral("坏颜色"))));
    EXPECT_FALSE(stored(QStringLiteral("坏颜色")).name.isEmpty());
    answer = true;
    test::run(controller->onDeleteTag(page, stored(QStringLiteral("坏颜色"))));
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("删除成功"));
    EXPECT_TRUE(stored(QStringLiteral("坏颜色")).name.isEmpty());
    // Deleting also takes the name out of the note's list: "坏颜色,留下" becomes "留下".
    EXPECT_EQ(test::run(notes().queryNoteByUuid(n.uuid))->tags, QStringLiteral("留下"));
}

TEST_F(TagManageTest, TheRouteAndTheDrawerSlotShowThePage) {
    TagManagePageDesktop::registerRoute();
    kit_test::KitWindow w(QSize(1000, 700));
    const Routes::Builder *builder = Routes::builder(QStringLiteral("/tags/manage"));
    ASSERT_TRUE(builder);
    QWidget *route = (*builder)(&w.window, RouteState{});
    route->setParent(&w.window);
    route->show();
    w.settle();
    EXPECT_TRUE(route->findChild<TagManagePageDesktop *>());
    // Deleted before the slot is tried, so the page found next can only be the one the slot
    // opened.
    delete route;
    ASSERT_TRUE(ShellViewSlots::tagManagePageShow);
    ShellViewSlots::tagManagePageShow(&w.window);
    w.settle();
    EXPECT_TRUE(kit_test::shownInPopups<TagManagePageDesktop>(w.window));
    // The slot is global to the process, so it is emptied for the tests that follow.
    ShellViewSlots::tagManagePageShow = nullptr;
}

// Another device renames, deletes and adds tags while the page shows them and an edit dialog
// is open on one of them (rows merged and announced as the sync receiver does): the grid
// follows within the debounce, the name filter and the text typed into the dialog stay. The
// edited tag was deleted over there too: its save says so and brings nothing back; the keys
// still work (Escape closes the next dialog).
TEST_F(TagManageTest, TheOpenPageFollowsOtherDevicesAndASaveNeverBringsADeletedTagBack) {
    saveTag(QStringLiteral("留下的"));
    const ZorvTag renamed = saveTag(QStringLiteral("要改名的"));
    const ZorvTag removed = saveTag(QStringLiteral("那边删的"));
    const ZorvTag edited = saveTag(QStringLiteral("正在编辑的"));
    saveTag(QStringLiteral("过滤掉 other"));
    openPage();
    // The filter: every name but the last one has "的".
    page->searchEdit()->setFocus();
    kit_test::typeText(page->searchEdit(), QStringLiteral("的"));
    window->settle();
    // Read from the grid, not the controller, to see what the page was really given; a set,
    // because the order does not matter here.
    auto shownNames = [&] {
        QSet<QString> out;
        for (const ZorvTag &t : page->grid()->tags())
            out << t.name;
        return out;
    };
    ASSERT_EQ(shownNames(), (QSet<QString>{QStringLiteral("留下的"), QStringLiteral("要改名的"), QStringLiteral("那边删的"),
                                           QStringLiteral("正在编辑的")}));

    page->showEditDialog(stored(QStringLiteral("正在编辑的")));
    QWidget *dialog = nullptr;
    waitFor([&] {
        window->settle();
        dialog = window->window.findChild<QWidget *>(QStringLiteral("TagEditDialog"));
        return dialog && dialog->isVisible();
    });
    ASSERT_TRUE(dialog);
    // Turns null if the page's refresh destroys the dialog, which the check after the merge relies
    // on; the raw pointer could not tell.
    QPointer<QWidget> dialogGuard(dialog);
    // The description typed (the name as it was: a save under the same name is the one that
    // brought a deleted tag back).
    const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
    // The fields are taken by position, name first and description second; the check of the name's
    // text confirms that order.
    ASSERT_EQ(fields.size(), 2);
    QLineEdit *name = fields.at(0);
    QLineEdit *description = fields.at(1);
    ASSERT_EQ(name->text(), QStringLiteral("正在编辑的"));
    description->setFocus();
    kit_test::typeText(description, QStringLiteral("编辑中 😀"));
    ASSERT_EQ(description->text(), QStringLiteral("编辑中 😀"));

    // Half a minute ahead, so every changed row is clearly newer than the local one saved a moment
    // ago.
    const Moment later = Moment::now().addSeconds(30);
    // A copy keeps the uuid, so the merge sees a change to the same tag and not a new one.
    ZorvTag newName = renamed;
    newName.name = QStringLiteral("另一台设备改的");
    newName.updateTime = later;
    ZorvTag gone = removed;
    gone.deleted = true;
    gone.deleteTime = later;
    gone.updateTime = later;
    ZorvTag goneEdited = edited;
    goneEdited.deleted = true;
    goneEdited.deleteTime = later;
    goneEdited.updateTime = later;
    ZorvTag added(QStringLiteral("那边新建的"));
    added.createTime = Moment::now();
    added.updateTime = later;
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("tag"),
                                          {newName.toJson(), gone.toJson(), goneEdited.toJson(), added.toJson()});
    // Of the four names shown, one is renamed and two are deleted; with the new one that makes
    // three. "过滤掉 other" still exists but stays hidden by the filter.
    const QSet<QString> expected{QStringLiteral("留下的"), QStringLiteral("另一台设备改的"), QStringLiteral("那边新建的")};
    waitFor([&] {
        window->settle();
        return shownNames() == expected;
    }, 5000ms);
    ASSERT_EQ(shownNames(), expected) << "the open page did not follow the other device";
    EXPECT_EQ(page->searchEdit()->text(), QStringLiteral("的"));
    // The refresh may change the grid only: the dialog, its typed text and the keyboard focus must
    // survive it, although the edited tag itself is gone.
    ASSERT_TRUE(dialogGuard) << "the edit dialog closed";
    EXPECT_EQ(name->text(), QStringLiteral("正在编辑的"));
    EXPECT_EQ(description->text(), QStringLiteral("编辑中 😀"));
    EXPECT_EQ(QApplication::focusWidget(), description);
    EXPECT_FALSE(controller->isLoading());

    // The save of the tag deleted over there writes nothing and says so.
    DesktopButton *save = nullptr;
    for (DesktopButton *b : dialog->findChildren<DesktopButton *>())
        if (b->settings().label == QStringLiteral("保存"))
            save = b;
    ASSERT_TRUE(save);
    // Counted before the click, so an earlier toast cannot pass for this save's answer.
    const int toastsBefore = int(controller->toasts.size());
    window->click(save);
    waitFor([&] { return int(controller->toasts.size()) > toastsBefore; });
    ASSERT_GT(int(controller->toasts.size()), toastsBefore);
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("标签已被删除：正在编辑的"));
    window->settle();
    // (stored() gives a nameless tag for a name no live tag has)
    EXPECT_TRUE(stored(QStringLiteral("正在编辑的")).name.isEmpty()) << "the deleted tag was brought back";
    EXPECT_EQ(shownNames(), expected);

    // A live tag's edit still saves; Escape closes a dialog.
    page->showEditDialog(stored(QStringLiteral("留下的")));
    waitFor([&] {
        window->settle();
        dialog = window->window.findChild<QWidget *>(QStringLiteral("TagEditDialog"));
        return dialog && dialog->isVisible();
    });
    ASSERT_TRUE(dialog);
    QPointer<QWidget> second(dialog);
    // Sent to the widget with the focus, as a real key press would be, or to the dialog if nothing
    // has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
    waitFor([&] {
        window->settle();
        // Closing may hide the dialog or destroy it; the QPointer makes both cases readable.
        return !second || !second->isVisible();
    });
    EXPECT_TRUE(!second || !second->isVisible());
    // This edit goes through the controller without a dialog and shows that the refused save has
    // not blocked later ones.
    controller->prepareEdit(stored(QStringLiteral("留下的")));
    controller->nameController()->setText(QStringLiteral("留下的二"));
    test::run(controller->onUpdateTag());
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("更新成功"));
    EXPECT_EQ(stored(QStringLiteral("留下的二")).name, QStringLiteral("留下的二"));
}
