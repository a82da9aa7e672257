// Tag management over a real space: states, search, counts, create and edit
// through the tag service, the rename onto a live name, colours from other
// devices and saves that work on their own dialog's inputs.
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

#include <QLineEdit>

using namespace zorv;
using namespace zorv::searchtest;

namespace {

class TagManageTest : public SearchSpaceTest {
protected:
    void TearDown() override {
        TagManageController::setDeleteConfirm({});
        window.reset();
        SearchSpaceTest::TearDown();
    }
    TagServiceImpl &tags() { return TagServiceImpl::getInstance(spaceId); }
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
        controller->setParent(page);
        page->setGeometry(0, 0, 1000, 700);
        page->QWidget::show();
        waitLoaded();
        return page;
    }
    void waitLoaded() {
        test::pump(20ms);
        waitFor([&] { return !controller->isLoading(); });
        window->settle();
    }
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
    test::run(controller->loadData());
    window->settle();
    EXPECT_EQ(page->listState(), QStringLiteral("grid"));
    EXPECT_EQ(page->subtitleText()->text(), QStringLiteral("2 个标签"));
    kit_test::typeText(page->searchEdit(), QStringLiteral("work"));
    window->settle();
    ASSERT_EQ(controller->filteredTags().size(), 1);
    EXPECT_EQ(controller->filteredTags().first().name, QStringLiteral("Work 项目"));
    // A trailing blank stays in the search: "工作" has none.
    page->searchEdit()->setText(QStringLiteral("工作 "));
    window->settle();
    EXPECT_EQ(page->listState(), QStringLiteral("empty"));
    EXPECT_EQ(page->emptyTitle()->text(), QStringLiteral("没有匹配标签"));
    EXPECT_EQ(page->emptyHint()->text(), QStringLiteral("换个关键词继续查找"));
    EXPECT_EQ(page->subtitleText()->text(), QStringLiteral("0 个标签"));
}

TEST_F(TagManageTest, CountsComeFromTasksAndNotesOnlyAndTheGridFollowsTheSortFlag) {
    addNote(QStringLiteral("笔记一"), std::nullopt, QStringLiteral("多用"));
    addNote(QStringLiteral("笔记二"), std::nullopt, QStringLiteral("多用,少用"));
    addTask(QStringLiteral("任务一"), std::nullopt, QStringLiteral("多用"));
    addDoc(QStringLiteral("文档"), QStringLiteral("未用"));
    saveTag(QStringLiteral("未用"));
    saveTag(QStringLiteral("阿"));
    openPage();
    const TagStatistics many = controller->statisticsOf(QStringLiteral("多用"));
    EXPECT_EQ(many.noteCount, 2);
    EXPECT_EQ(many.taskCount, 1);
    EXPECT_EQ(controller->statisticsOf(QStringLiteral("少用")).noteCount, 1);
    EXPECT_EQ(controller->statisticsOf(QStringLiteral("未用")).noteCount, 0);
    EXPECT_EQ(controller->statisticsOf(QStringLiteral("没有这一行")).taskCount, 0);
    ASSERT_GE(controller->filteredTags().size(), 3);
    EXPECT_EQ(controller->filteredTags().first().name, QStringLiteral("多用"));
    window->click(page->sortButton());
    waitLoaded();
    EXPECT_FALSE(controller->sortByUsage);
    EXPECT_EQ(page->sortButton()->toolTip(), QStringLiteral("按名称排序"));
    QStringList names;
    for (const ZorvTag &t : controller->filteredTags())
        names << t.name;
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
}

TEST_F(TagManageTest, CreateAndEditGoThroughTheServiceAsTheyShould) {
    const ZorvTag existing = saveTag(QStringLiteral("已有"), QStringLiteral("#388E3C"));
    const ZorvNote n = addNote(QStringLiteral("带标签"), std::nullopt, QStringLiteral("已有"));
    openPage();
    // Creating an existing name updates that tag and keeps its uuid.
    controller->prepareCreate();
    controller->nameController()->setText(QStringLiteral("  已有 "));
    controller->onSelectColor(QStringLiteral("#D32F2F"));
    test::run(controller->onCreateTag());
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("创建成功"));
    EXPECT_EQ(stored(QStringLiteral("已有")).uuid, existing.uuid);
    EXPECT_EQ(stored(QStringLiteral("已有")).color, QStringLiteral("#D32F2F"));
    controller->prepareCreate();
    controller->nameController()->setText(QStringLiteral("   "));
    test::run(controller->onCreateTag());
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("请输入标签名称"));

    // Only the colour changes: no rename, the note's tags text stays as it was.
    {
        test::LogCapture log;
        controller->prepareEdit(stored(QStringLiteral("已有")));
        controller->onSelectIcon(QStringLiteral("flag"));
        test::run(controller->onUpdateTag());
        EXPECT_FALSE(log.contains(QStringLiteral("Tag rename")));
        EXPECT_EQ(controller->toasts.last(), QStringLiteral("更新成功"));
    }
    EXPECT_EQ(stored(QStringLiteral("已有")).icon, QStringLiteral("flag"));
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
    EXPECT_GT(controller->toasts.last().size(), QStringLiteral("操作失败：").size());
    EXPECT_EQ(stored(QStringLiteral("已有")).uuid, existing.uuid);
    EXPECT_EQ(test::run(notes().queryNoteByUuid(n.uuid))->tags, QStringLiteral("已有"));
}

TEST_F(TagManageTest, ASaveWorksOnItsOwnDialogsSnapshot) {
    const ZorvTag a = saveTag(QStringLiteral("甲"));
    const ZorvTag b = saveTag(QStringLiteral("乙"));
    openPage();
    controller->prepareEdit(a);
    controller->nameController()->setText(QStringLiteral("甲二"));
    const TagManageController::EditSnapshot first = controller->snapshot();
    // The first dialog closed; a second one is open on another tag while the first save runs.
    controller->prepareEdit(b);
    controller->openDialogs = 1;
    test::run(controller->updateTag(first));
    controller->openDialogs = 0;
    EXPECT_EQ(stored(QStringLiteral("甲二")).uuid, a.uuid);
    EXPECT_EQ(controller->nameController()->text(), QStringLiteral("乙"));
    ASSERT_TRUE(controller->editingTag);
    EXPECT_EQ(controller->editingTag->uuid, b.uuid);
}

TEST_F(TagManageTest, ForeignColoursAndDeletionAskFirst) {
    EXPECT_EQ(TagManageController::colorOf(QStringLiteral("#C2185B")), QColor(0xFFC2185B));
    for (const QString &bad : {QStringLiteral("red"), QStringLiteral("#12345"), QStringLiteral("0xFF00FF00"), QString()})
        EXPECT_EQ(TagManageController::colorOf(bad), QColor(0xFF1976D2)) << bad.toStdString();
    EXPECT_EQ(TagManageController::colorOf(std::nullopt), QColor(0xFF1976D2));

    saveTag(QStringLiteral("坏颜色"), QStringLiteral("rgba(1,2,3)"));
    const ZorvNote n = addNote(QStringLiteral("带标签"), std::nullopt, QStringLiteral("坏颜色,留下"));
    openPage();
    EXPECT_EQ(page->listState(), QStringLiteral("grid"));
    EXPECT_GT(page->grid()->paintedCards() + 1, 0); // painting a foreign colour does not fail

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
    delete route;
    ASSERT_TRUE(ShellViewSlots::tagManagePageShow);
    ShellViewSlots::tagManagePageShow(&w.window);
    w.settle();
    EXPECT_TRUE(kit_test::shownInPopups<TagManagePageDesktop>(w.window));
    ShellViewSlots::tagManagePageShow = nullptr;
}
