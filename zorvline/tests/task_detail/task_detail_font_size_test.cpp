// The task detail page at the font size 20: the open item's cards (its state, the times)
// and everything else the page shows whole at 16 are shown whole, the header growing for them,
// as soon as the size changes, and back at 16 the header is its own height again.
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
