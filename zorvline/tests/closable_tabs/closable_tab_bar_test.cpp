// The closable tab bar: its height whatever the tabs, the selection it draws,
// and taps and closes reported by position only.
#include "../desktop_kit/kit_test_window.h"

#include "features/ai/desktop/employee/message_tab/detail_panel/closable_tab_bar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// One window hosts one bar at a time. The selected and closed lists are never cleared by show, so
// they gather every report since the host was built. The callbacks capture this, so a host must
// stay where it was made.
struct TabBarHost {
    kit_test::KitWindow w{QSize(420, 120)};
    QList<int> selected, closed;
    ClosableTabBar *bar = nullptr;

    void show(QList<ClosableTabItem> tabs, int selectedIndex) {
        // Deleting the old bar also takes it off the window, and its tab views go with it: a
        // pointer got from tabViews() must not be used after the next show. On the first call bar
        // is null and the delete does nothing.
        delete bar;
        ClosableTabBar::Settings s;
        s.tabs = std::move(tabs);
        s.selectedIndex = selectedIndex;
        s.onSelectTab = [this](int i) { selected << i; };
        s.onCloseTab = [this](int i) { closed << i; };
        bar = new ClosableTabBar(s, &w.window);
        // The height is the bar's own sizeHint, so the 38 checked below is what the bar asks for
        // and not a number this host imposes.
        bar->setGeometry(0, 0, 420, bar->sizeHint().height());
        bar->show();
        w.settle();
    }
};

QList<ClosableTabItem> manyTabs(int n) {
    QList<ClosableTabItem> tabs;
    for (int i = 0; i < n; ++i)
        tabs << ClosableTabItem{QStringLiteral("规格说明 %1 很长很长的标题文字 😀").arg(i), QStringLiteral("file-text")};
    return tabs;
}

} // namespace

TEST(ClosableTabBarTest, HeightStaysWhetherEmptyOrOverfull) {
    TabBarHost h;
    h.show({}, -1);
    EXPECT_EQ(h.bar->height(), 38);
    EXPECT_TRUE(h.bar->tabViews().isEmpty());
    h.show(manyTabs(12), 11);
    EXPECT_EQ(h.bar->height(), 38);
    EXPECT_EQ(h.bar->tabViews().size(), 12);
    // More than fit: the strip scrolls sideways, by the wheel too.
    QScrollBar *bar = h.bar->scrollArea()->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    const QPoint at = h.bar->scrollArea()->viewport()->rect().center();
    // The event has a null pixel delta and a vertical angle delta of -120, one notch down.
    QWheelEvent wheel(at, h.bar->scrollArea()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.bar->scrollArea()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    // Long titles are cut to 120.
    EXPECT_TRUE(h.bar->tabViews().first()->shownTitle().endsWith(QChar(0x2026)));
}

TEST(ClosableTabBarTest, SelectionIsDrawnOnlyForAValidIndex) {
    TabBarHost h;
    const QList<ClosableTabItem> tabs{{QStringLiteral("待办任务"), QStringLiteral("list-checks")},
                                      {QStringLiteral("规格说明"), QStringLiteral("file-text")}};
    // With two tabs only 0 and 1 are valid: -1 lies below the range, 2 is the first index past it
    // and 5 is further out.
    for (int index : {-1, 2, 5}) {
        h.show(tabs, index);
        // The pointer away from the strip: no tab is hovered.
        h.w.moveTo(QPoint(400, 110));
        for (ClosableTabItemView *v : h.bar->tabViews()) {
            SCOPED_TRACE(v->item().title.toStdString() + " at index " + std::to_string(index));
            EXPECT_FALSE(v->isSelected());
            EXPECT_FALSE(v->isHovered());
            EXPECT_FALSE(v->closeButton()->isVisible());
            EXPECT_FALSE(v->titleIsBold());
            EXPECT_EQ(v->backgroundColor().alpha(), 0);
        }
    }
    h.show(tabs, 1);
    h.w.moveTo(QPoint(400, 110));
    EXPECT_FALSE(h.bar->tabViews().at(0)->isSelected());
    EXPECT_TRUE(h.bar->tabViews().at(1)->isSelected());
    EXPECT_TRUE(h.bar->tabViews().at(1)->titleIsBold());
    // The pointer is away from the strip here, so the selected tab shows its close button without
    // being hovered, unlike the others.
    EXPECT_TRUE(h.bar->tabViews().at(1)->closeButton()->isVisibleTo(h.bar));
    EXPECT_NE(h.bar->tabViews().at(1)->backgroundColor().alpha(), 0);
}

TEST(ClosableTabBarTest, ClosingAnUnselectedTabReportsOnlyTheClose) {
    TabBarHost h;
    h.show({{QStringLiteral("待办任务"), QStringLiteral("list-checks")},
            {QStringLiteral("规格说明"), QStringLiteral("file-text")},
            {QStringLiteral("话题"), QStringLiteral("list-checks")}},
           0);
    ClosableTabItemView *third = h.bar->tabViews().at(2);
    // Tab 0 is the selected one, so the third tab offers its close button only while hovered. The
    // move must come before the click.
    h.w.moveTo(third);
    h.w.settle();
    ASSERT_TRUE(third->isHovered());
    ASSERT_TRUE(third->closeButton()->isVisible());
    h.w.click(third->closeButton());
    // The bar reports the close but keeps its tabs, which is why third can still be tapped below.
    EXPECT_EQ(h.closed, QList<int>{2});
    EXPECT_TRUE(h.selected.isEmpty());
    // A tap beside the close button selects.
    h.w.clickAt(third->mapTo(&h.w.window, QPoint(6, third->height() / 2)));
    EXPECT_EQ(h.selected, QList<int>{2});
    EXPECT_EQ(h.closed, QList<int>{2});
}
