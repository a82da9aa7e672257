// The task detail page at the font size 20: the open item's cards (its state, the times)
// and everything else the page shows whole at 16 are shown whole, the header growing for them,
// as soon as the size changes, and back at 16 the header is its own height again. At 16 the
// header is 260 high, as the item's editor below it is placed by that height.
#include "task_detail_fixture.h"

#include "../desktop_kit/text_fit_check.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/desktop/detail/pages/task_node_info_view.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "kit/theme/text_scale.h"

#include <QScopeGuard>

namespace zorv::test::taskdetail {

TEST_F(TaskDetailTest, AtFontSize20TheItemCardsAndThePageShowTheirTextsWhole) {
    setTextScale(1.0);
    const auto restore = qScopeGuard([] { setTextScale(1.0); });
    const ZorvTask t = storeTask(QStringLiteral("字号任务"));
    storeItems(t, 3);
    openDetail(t.uuid);
    ASSERT_TRUE(waitUntil([&] {
        return detail->taskNodeListController()->selectedNode && detail->taskNodeInfoController->taskNode;
    }));
    window->settle();
    auto *info = page->findChild<TaskNodeInfoView *>();
    ASSERT_TRUE(info && info->statusBadge());
    ASSERT_EQ(info->statusBadge()->text(), QStringLiteral("未完成"));
    QWidget *header = page->findChild<QWidget *>(QStringLiteral("TaskDetailHeader"));
    ASSERT_TRUE(header);
    const int header16 = header->height();
    EXPECT_EQ(header16, TaskDetailPage::kHeaderHeight);
    const QStringList at16 = cutTexts(page);

    setTextScale(20.0 / 16);
    window->settle();
    window->settle();
    const QStringList at20 = cutTexts(page);
    EXPECT_TRUE(newlyCut(at16, at20).isEmpty()) << newlyCut(at16, at20).join(QStringLiteral("\n")).toStdString();
    for (const char *name : {"TaskNodeStatusBadge", "TaskNodeEstimatedText", "TaskNodeActualText"}) {
        auto *text = page->findChild<DesktopText *>(QString::fromLatin1(name));
        ASSERT_TRUE(text) << name;
        EXPECT_FALSE(text->isElided()) << name;
        EXPECT_GE(text->height() + 1, text->heightForWidth(text->width())) << name;
    }
    setTextScale(1.0);
    window->settle();
    window->settle();
    EXPECT_EQ(header->height(), header16);
    EXPECT_EQ(cutTexts(page), at16);
}

} // namespace zorv::test::taskdetail

namespace zorv::test::taskdetail {

// At 16 the header keeps its 260 whatever the window's width, and the item's pages start
// right under it and the tab bar.
TEST_F(TaskDetailTest, AtFontSize16TheHeaderIsItsOwnHeightInWideAndNarrowWindows) {
    setTextScale(1.0);
    const ZorvTask t = storeTask(QStringLiteral("表头高度"));
    storeItems(t, 2);
    for (const QSize size : {QSize(1200, 800), QSize(1600, 1000), QSize(900, 700)}) {
        SCOPED_TRACE(size.width());
        openDetail(t.uuid, std::nullopt, size);
        ASSERT_TRUE(waitUntil([&] {
            return detail->taskNodeListController()->selectedNode && detail->taskNodeInfoController->taskNode;
        }));
        window->settle();
        QWidget *header = page->findChild<QWidget *>(QStringLiteral("TaskDetailHeader"));
        QWidget *pages = page->findChild<QWidget *>(QStringLiteral("TaskDetailItemPages"));
        ASSERT_TRUE(header && pages);
        EXPECT_EQ(header->height(), TaskDetailPage::kHeaderHeight);
        // The header, a hairline, the tab bar and another hairline above the pages.
        EXPECT_EQ(pages->mapTo(header->parentWidget(), QPoint(0, 0)).y(),
                  TaskDetailPage::kHeaderHeight + 1 + TaskDetailPage::kTabBarHeight + 1);
    }
}

} // namespace zorv::test::taskdetail
