// The reorderable tab view with real widgets: tab widths, the controller's operations,
// dragging to reorder, scrolling, the indicator and the page cache.
#include "testsupport/test_support.h"
#include "zorv_ui/reorderable_tab_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using namespace zorv::ui;
using namespace std::chrono_literals;

namespace {

// The expected widths are measured in this font. It starts from the application's font, so the
// expectations follow whatever font the machine running the tests has instead of fixed pixel
// numbers.
QFont boldTwelve() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

// Works the width out apart from the tab's own measuring and caching. A title 100 wide gives 154;
// from 226 upwards the sum reaches the cap and the result stays 280.
double expectedTabWidth(const QString &title) {
    return std::min(QFontMetricsF(boldTwelve()).size(0, title).width() + 54, 280.0);
}

// Puts a tab view below a line edit in a shown window and records what the controller reports. The
// window owns the field and the view, and the view owns the controller, so the raw pointers here
// are never deleted by this struct. The callbacks capture its address, so it has to outlive their
// use.
struct Tabs {
    QWidget window;
    QLineEdit *outside;
    ReorderableTabController *controller;
    ReorderableTabView *view;
    // Runs of the page builder by tab id. A removed tab's count stays, so a later tab with the
    // same id adds to it.
    std::map<QString, int> builds;
    // The indexes the controller reported, oldest first. Tests clear the list to look at one step
    // alone.
    QList<int> selectChanges;

    explicit Tabs(const QStringList &ids, int width = 900, ReorderableTabView::Settings settings = {}) {
        QList<TabItemPtr> items;
        for (const QString &id : ids)
            items.append(tab(id));
        controller = new ReorderableTabController(items);
        // Set after the controller is constructed, so a selection made inside its constructor does
        // not show up in the list.
        controller->onSelectChanged = [this](int index) { selectChanges.append(index); };
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // Gives the tests somewhere to put the keyboard focus that is not inside the tab view.
        outside = new QLineEdit(&window);
        column->addWidget(outside);
        if (!settings.indicatorColor)
            settings.indicatorColor = QColor(0xFF2196F3);
        view = new ReorderableTabView(controller, std::move(settings), &window);
        // The view needs the controller when it is constructed, so the ownership can be handed
        // over only afterwards.
        controller->setParent(view);
        column->addWidget(view, 1);
        window.resize(width, 400);
        window.show();
        settle();
    }
    // Titles are the ids written out; each page counts how often it was built.
    TabItemPtr tab(const QString &id) {
        auto item = std::make_shared<TabItem>();
        item->id = id;
        item->title = QStringLiteral("Tab ") + id;
        // The item is not in any controller yet; the caller adds it. Counting inside the builder
        // tells a page built again from one taken from the cache, which would look the same on
        // screen.
        item->itemBuilder = [this](QWidget *, TabItem &t) -> QWidget * {
            ++builds[t.id];
            return new QLabel(QStringLiteral("page ") + t.id);
        };
        return item;
    }
    // Brings the view to rest before a test looks at it: timers get the given time, queued work
    // runs, then a build is forced. The deferred deletions are sent last and by type, so that a
    // widget given up during the build is really gone when a QPointer to it is checked.
    void settle(std::chrono::milliseconds wait = 0ms) {
        test::pump(wait);
        test::pump(); // deferred builds and post-frame work
        view->buildNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives every tab the same cached width.
    void setWidths(double width) {
        // Writing the cached width takes the font out of the sums: at 100, three tabs start at 0,
        // 100 and 200. A tab added later still has its own measured width.
        for (const TabItemPtr &t : controller->tabs)
            t->width = width;
        controller->updateView();
        settle();
    }
    // Waits for the slide animations to end.
    void settleAnimations() { settle(260ms); }
    QString order() const {
        QStringList ids;
        for (const TabItemPtr &t : controller->tabs)
            ids << t->id;
        return ids.join(u' ');
    }
    // The dash stands for no selection, which keeps that case apart from a tab whose id is empty.
    QString selectedId() const { return controller->selected ? controller->selected->id : QStringLiteral("-"); }
    ReorderableTabBar *bar() const { return view->tabBar(); }
    QWidget *slot(const QString &id) const { return bar()->tabWidget(id); }
    QWidget *page(const QString &id) const { return controller->pageCache.value(id); }
};

// Sends the event straight to the widget without hit-testing, so a dragged tab goes on receiving
// moves when the point lies outside it. The local position is worked out from where the widget is
// now; the global one stays as given even if the tab has slid in between.
void sendMouse(QWidget *widget, QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses the tab in its middle and moves the pointer sideways in small steps through the
// given offsets (relative to the press), checking the order after each; then releases.
struct Drag {
    Tabs &tabs;
    QWidget *slot;
    // The global point that the offsets count from. It is taken once, so the tab's own movement
    // during the drag does not shift it.
    QPointF press;
    Drag(Tabs &t, const QString &id) : tabs(t), slot(t.slot(id)) {
        // 18 is half of the strip's height of 36.
        press = slot->mapToGlobal(QPointF(slot->width() / 2.0, 18));
        sendMouse(slot, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        // The first movement past the slop starts the drag and moves nothing.
        sendMouse(slot, QEvent::MouseMove, press + QPointF(2, 0), Qt::NoButton, Qt::LeftButton);
        // The origin moves to where the drag began, so that an offset equals the distance the
        // floating copy has travelled: a tab that started at 0 has its copy at 101 after to(101).
        press += QPointF(2, 0);
    }
    // The offset is absolute, counted from the origin and not from the previous move.
    void to(double dx) {
        sendMouse(slot, QEvent::MouseMove, press + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
        tabs.settle();
    }
    // The end point is reached only if the steps land on it: from 3 to 100 by 3 the last move is
    // at 99, so a test that needs the exact end calls to() afterwards. A negative step goes left;
    // a step of zero would not advance.
    void glide(double from, double to, double step = 3) {
        for (double x = from; step > 0 ? x <= to : x >= to; x += step)
            this->to(x);
    }
    void release(double dx) {
        sendMouse(slot, QEvent::MouseButtonRelease, press + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
        tabs.settle();
    }
};

} // namespace

TEST(ReorderableTabBar, TabWidthIsTheTitleInTwelvePixelBoldPlus54AtMost280) {
    const QString longTitle = QStringLiteral("A very long document title that certainly does not fit in a tab "
                                             "of the document workspace at all");
    struct Case {
        std::optional<QString> title;
        double width;
    };
    // A null title and an absent one both come down to the fixed 54. The long title reaches the
    // cap, and the last two take text outside Latin script through the same measurement.
    const std::vector<Case> cases = {
        {QString(), 54},
        {std::nullopt, 54},
        {longTitle, 280},
        {QStringLiteral("文档 A"), expectedTabWidth(QStringLiteral("文档 A"))},
        {QStringLiteral("Notes 😀"), expectedTabWidth(QStringLiteral("Notes 😀"))},
    };
    for (const Case &c : cases) {
        TabItem tab;
        tab.title = c.title;
        const QSizeF size = tab.measureTitleSize();
        EXPECT_DOUBLE_EQ(size.width(), c.width) << c.title.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_DOUBLE_EQ(size.height(), QFontMetricsF(boldTwelve()).size(0, c.title.value_or(QString())).height() + 16);
        // Stops the test here if nothing was cached, because the next line dereferences the
        // optional.
        ASSERT_TRUE(tab.width);
        EXPECT_DOUBLE_EQ(*tab.width, c.width); // cached
    }
    // Guards the expectation itself: if the font measured this text as zero wide, both sides of
    // the comparison above would agree on 54 and prove nothing.
    EXPECT_GT(expectedTabWidth(QStringLiteral("文档 A")), 54);

    // The strip places the tabs at those widths, 36 high, side by side.
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b")});
    tabs.controller->tabs[1]->title = longTitle;
    tabs.controller->tabs[1]->width.reset(); // the owner changed the title
    tabs.controller->updateView();
    tabs.settle();
    // Widget geometry is in whole pixels while the measured widths are fractional, so the expected
    // edge is rounded.
    const int first = int(std::lround(expectedTabWidth(QStringLiteral("Tab a"))));
    EXPECT_EQ(tabs.slot(QStringLiteral("a"))->geometry(), QRect(0, 0, first, 36));
    EXPECT_EQ(tabs.slot(QStringLiteral("b"))->geometry().width(), 280);
    EXPECT_EQ(tabs.slot(QStringLiteral("b"))->geometry().left(), first);
    EXPECT_EQ(tabs.bar()->height(), 36);
}

TEST(ReorderableTabController, AddRemoveSelectTapAndReorderAsTheTableSays) {
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(tabs.selectedId(), QStringLiteral("a")); // a new controller selects the first tab
    // The steps run on one fixture, each starting from the order and selection the one before it
    // left, so moving or removing a step changes what the later ones must expect.
    struct Step {
        const char *what;
        std::function<void(Tabs &)> run;
        QString order, selected;
        // The indexes reported during this step alone; an empty list means the callback must not
        // run.
        QList<int> changes;
    };
    // A reorder target counts positions with the moved tab still in place. Moving 0 to 3 in "a b c
    // d" takes a out, which shifts the gap to 2 and gives "b c a d"; 4 means the end. Moving left
    // needs no such shift. The selected tab's index changes with these moves, yet nothing is
    // reported, as the selection itself stays. Removing the selected c from "b c a d" selects a,
    // which now has its index 1.
    const std::vector<Step> steps = {
        {"add d", [](Tabs &t) { t.controller->addTab(t.tab(QStringLiteral("d"))); }, "a b c d", "d", {3}},
        {"select b", [](Tabs &t) { t.controller->setSelectTab(QStringLiteral("b")); }, "a b c d", "b", {1}},
        {"select a missing id", [](Tabs &t) { t.controller->setSelectTab(QStringLiteral("zz")); }, "a b c d", "b", {}},
        {"tap c", [](Tabs &t) { t.controller->handleTabTap(t.controller->tabs[2]); }, "a b c d", "c", {2}},
        {"reorder 0 to 3", [](Tabs &t) { t.controller->handleReorder(0, 3); }, "b c a d", "c", {}},
        {"reorder 3 to 0", [](Tabs &t) { t.controller->handleReorder(3, 0); }, "d b c a", "c", {}},
        {"reorder to the end", [](Tabs &t) { t.controller->handleReorder(0, 4); }, "b c a d", "c", {}},
        {"remove the selected c", [](Tabs &t) { t.controller->removeTab(t.controller->getItem(QStringLiteral("c"))); },
         "b a d", "a", {1}},
        {"remove b, not selected", [](Tabs &t) { t.controller->removeTab(t.controller->getItem(QStringLiteral("b"))); },
         "a d", "a", {}},
        {"remove a tab not in the list", [](Tabs &t) { t.controller->removeTab(t.tab(QStringLiteral("x"))); }, "a d", "a", {}},
        {"remove the selected last", [](Tabs &t) { t.controller->setSelectTab(QStringLiteral("d")); t.selectChanges.clear();
                                                   // Selecting d reported a change of its own, which
                                                   // was cleared just before, so the 0 expected here
                                                   // comes from the removal.
                                                   t.controller->removeTab(t.controller->getItem(QStringLiteral("d"))); },
         "a", "a", {0}},
        {"remove the only tab", [](Tabs &t) { t.controller->removeTab(t.controller->tabs[0]); }, "", "-", {}},
        {"add to an empty list", [](Tabs &t) { t.controller->addTab(t.tab(QStringLiteral("e"))); }, "e", "e", {0}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        tabs.selectChanges.clear();
        step.run(tabs);
        tabs.settle();
        EXPECT_EQ(tabs.order(), step.order);
        EXPECT_EQ(tabs.selectedId(), step.selected);
        EXPECT_EQ(tabs.selectChanges, step.changes);
        // The page on screen is the selected tab's.
        if (tabs.controller->selected) {
            EXPECT_EQ(tabs.view->currentPage(), tabs.page(tabs.selectedId()));
        }
    }
    EXPECT_EQ(tabs.controller->getItem(QStringLiteral("e")), tabs.controller->tabs[0]);
    EXPECT_EQ(tabs.controller->getItem(QStringLiteral("a")), nullptr);
}

TEST(ReorderableTabController, RemovingTheOnlyTabLeavesNoSelectionAndAnIndicatorOfWidthZero) {
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b")});
    tabs.controller->handleTabTap(tabs.controller->tabs[1]);
    // The indicator slides to its new place; read earlier, its rectangle would be somewhere
    // between the two tabs.
    tabs.settleAnimations();
    EXPECT_DOUBLE_EQ(tabs.bar()->indicatorRect().left(), expectedTabWidth(QStringLiteral("Tab a")));
    EXPECT_DOUBLE_EQ(tabs.bar()->indicatorRect().width(), expectedTabWidth(QStringLiteral("Tab b")));
    // 34 plus the height of 2 makes 36, so the indicator lies along the bottom edge of the strip.
    EXPECT_EQ(tabs.bar()->indicatorRect().top(), 34);
    EXPECT_EQ(tabs.bar()->indicatorRect().height(), 2);

    // The selected last tab goes: the new last one is selected and the indicator follows.
    tabs.controller->removeTab(tabs.controller->tabs[1]);
    tabs.settleAnimations();
    EXPECT_EQ(tabs.selectedId(), QStringLiteral("a"));
    EXPECT_EQ(tabs.selectChanges.last(), 0);
    EXPECT_EQ(tabs.bar()->indicatorRect(), QRectF(0, 34, expectedTabWidth(QStringLiteral("Tab a")), 2));

    tabs.controller->removeTab(tabs.controller->tabs[0]);
    tabs.settleAnimations();
    EXPECT_EQ(tabs.controller->selected, nullptr);
    // The index is 0 with nothing selected, just as with the first tab selected. Only the null
    // selected pointer tells the two apart.
    EXPECT_EQ(tabs.controller->selectedIndex(), 0);
    EXPECT_EQ(tabs.controller->getIndicatorWidth(), 0);
    EXPECT_EQ(tabs.controller->getIndicatorPosition(), 0);
    EXPECT_EQ(tabs.bar()->indicatorRect().width(), 0);
    EXPECT_EQ(tabs.view->currentPage(), nullptr);
    EXPECT_EQ(tabs.bar()->strip()->width(), 0);
}

TEST(ReorderableTabBar, ADragSwapsAtTheNeighboursMidpointAndNotPastEitherEnd) {
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const double w = 100;
    tabs.setWidths(w);
    Drag drag(tabs, QStringLiteral("a"));
    tabs.settle();
    EXPECT_TRUE(tabs.controller->isDragging);
    EXPECT_EQ(tabs.controller->dragStartIndex, 0);
    EXPECT_EQ(tabs.controller->dragStartLeft, 0);
    // The dragged tab's own place is blank; its copy floats at dragLeft.
    auto titleOf = [&](const QString &id) { return tabs.slot(id)->findChild<QLabel *>(); };
    EXPECT_FALSE(titleOf(QStringLiteral("a"))->isVisible());
    EXPECT_EQ(tabs.bar()->dragCopyRect(), QRectF(0, 0, w, 36));

    // Its centre reaches b's midpoint after moving one tab width: not yet a swap.
    drag.glide(3, std::floor(w), 3);
    // The copy's centre starts at 50 and is now at exactly 150, b's midpoint. Equality does not
    // swap; one pixel more does.
    drag.to(w);
    EXPECT_EQ(tabs.order(), QStringLiteral("a b c"));
    drag.to(w + 1);
    EXPECT_EQ(tabs.order(), QStringLiteral("b a c"));
    // The copy keeps following the pointer after the swap and does not snap to the tab's new
    // place.
    EXPECT_DOUBLE_EQ(tabs.bar()->dragCopyRect().left(), w + 1);
    // Past c's midpoint, then on beyond the end of the strip: no further reordering.
    drag.glide(w + 4, 2 * w, 3);
    // The centre is at 50 + 201 = 251, one past c's midpoint of 250.
    drag.to(2 * w + 1);
    EXPECT_EQ(tabs.order(), QStringLiteral("b c a"));
    drag.glide(2 * w + 4, 5 * w, 7);
    EXPECT_EQ(tabs.order(), QStringLiteral("b c a"));
    // Back to before the first tab.
    drag.glide(5 * w, -3 * w, -7);
    EXPECT_EQ(tabs.order(), QStringLiteral("a b c"));
    drag.release(-3 * w);
    EXPECT_FALSE(tabs.controller->isDragging);
    EXPECT_TRUE(tabs.bar()->dragCopyRect().isNull());
    EXPECT_TRUE(titleOf(QStringLiteral("a"))->isVisible());
    EXPECT_EQ(tabs.selectedId(), QStringLiteral("a")); // a drag is no tap
    // Placed at once again after the drag.
    EXPECT_EQ(tabs.slot(QStringLiteral("a"))->geometry().left(), 0);
    EXPECT_EQ(tabs.slot(QStringLiteral("c"))->geometry().left(), int(std::lround(2 * w)));
}

TEST(ReorderableTabBar, DraggingATabPastTheSelectedOneKeepsItsPageAndMovesTheIndicator) {
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const double w = 100;
    tabs.setWidths(w);
    // A tap selects b and slides its page in.
    QWidget *b = tabs.slot(QStringLiteral("b"));
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    tabs.settleAnimations();
    EXPECT_EQ(tabs.selectedId(), QStringLiteral("b"));
    EXPECT_EQ(tabs.view->currentPage(), tabs.page(QStringLiteral("b")));
    EXPECT_DOUBLE_EQ(tabs.bar()->indicatorRect().left(), w);

    Drag drag(tabs, QStringLiteral("a"));
    // The last step lands on 102, which puts a's centre at 152, past b's midpoint of 150.
    drag.glide(3, w + 3, 3);
    EXPECT_EQ(tabs.order(), QStringLiteral("b a c"));
    EXPECT_EQ(tabs.selectedId(), QStringLiteral("b"));
    // The selected tab's index went from 1 to 0, so the page position has to follow it, while the
    // page shown stays b's.
    EXPECT_EQ(tabs.controller->pageController->page(), 0);
    EXPECT_EQ(tabs.view->currentPage(), tabs.page(QStringLiteral("b")));
    tabs.settleAnimations();
    EXPECT_EQ(tabs.bar()->indicatorRect(), QRectF(0, 34, w, 2)); // slid under b, now first
    // The other tabs slide to their places while the drag runs.
    EXPECT_EQ(tabs.slot(QStringLiteral("b"))->geometry().left(), 0);
    drag.release(w + 3);
    EXPECT_EQ(tabs.view->currentPage(), tabs.page(QStringLiteral("b")));
}

TEST(ReorderableTabBar, SpareWidthLiesRightOfTheTabsAndANarrowStripScrollsTheSelectedToTheMiddle) {
    Tabs wide({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 900);
    const double total = wide.controller->calculateTotalWidth();
    EXPECT_LT(total, 900);
    // The strip's width is rounded up, so a fractional total does not cut off the last tab's edge.
    EXPECT_EQ(wide.bar()->strip()->geometry(), QRect(0, 0, int(std::ceil(total)), 36));
    EXPECT_EQ(wide.controller->scrollController->maxScrollExtent(), 0);
    // QRect::right() is the left edge plus the width minus one, hence the one added here.
    EXPECT_EQ(wide.slot(QStringLiteral("c"))->geometry().right() + 1, int(std::lround(total)));
    // Two wheel notches down, at 120 units each. With no scroll extent the offset has to stay at
    // 0.
    QWheelEvent wheel(QPointF(10, 10), wide.bar()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(wide.bar(), &wheel);
    EXPECT_EQ(wide.controller->scrollController->offset(), 0);
    EXPECT_EQ(wide.controller->barSize.width(), wide.bar()->width());

    QStringList ids;
    for (int i = 0; i < 20; ++i)
        ids << QString::number(i);
    // Twenty tabs of at least 54 each need 1080 or more, so they cannot fit into 500.
    Tabs narrow(ids, 500);
    const double sum = narrow.controller->calculateTotalWidth();
    const double barWidth = narrow.bar()->width();
    EXPECT_DOUBLE_EQ(narrow.controller->scrollController->maxScrollExtent(), sum - barWidth);
    narrow.controller->setSelectTab(QStringLiteral("10"));
    narrow.settle(360ms); // 300 ms ease-in-out
    double before = 0;
    for (int i = 0; i < 10; ++i)
        before += narrow.controller->getTabWidth(i);
    // The tab's middle less half the bar. With tabs of 100 and a bar of 500 this would be 1000 +
    // 50 - 250 = 800, well inside the largest offset of 1500, so no clamping disturbs the
    // comparison.
    const double centred = before + narrow.controller->getTabWidth(10) / 2 - barWidth / 2;
    EXPECT_NEAR(narrow.controller->scrollController->offset(), centred, 0.5);
    EXPECT_EQ(narrow.bar()->strip()->x(), -int(std::lround(centred)));
    // The last tab cannot be scrolled past the end.
    narrow.controller->setSelectTab(QStringLiteral("19"));
    narrow.settle(360ms);
    // Centring the last of those tabs would ask for 1900 + 50 - 250 = 1700, beyond 1500, so the
    // offset stops at the maximum.
    EXPECT_DOUBLE_EQ(narrow.controller->scrollController->offset(), sum - barWidth);
    // A new tab is scrolled into view after it is laid out.
    narrow.controller->addTab(narrow.tab(QStringLiteral("new")));
    narrow.settle(360ms);
    EXPECT_NEAR(narrow.controller->scrollController->offset(),
                narrow.controller->calculateTotalWidth() - barWidth, 0.5);
}

TEST(ReorderableTabView, TheIndicatorIsGreyWhileTheFocusIsOutsideTheView) {
    const QColor accent(0xFF00A86B);
    ReorderableTabView::Settings settings;
    settings.indicatorColor = accent;
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b")}, 900, settings);
    tabs.window.activateWindow(); // on X the window server gives the focus
    QApplication::setActiveWindow(&tabs.window);
    // Focus changes take effect only in an active window, so the checks below would mean nothing
    // without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabs.window));
    tabs.settle();
    // Shown first with nothing else focused, the view took the focus.
    EXPECT_TRUE(tabs.controller->hasFocus());
    EXPECT_EQ(tabs.bar()->indicatorColor(), accent);

    tabs.outside->setFocus();
    tabs.settle();
    EXPECT_FALSE(tabs.controller->hasFocus());
    EXPECT_EQ(tabs.bar()->indicatorColor(), QColor(0xFF9E9E9E));

    // A click on the strip brings the focus back into the view.
    QWidget *a = tabs.slot(QStringLiteral("a"));
    QTest::mouseClick(a, Qt::LeftButton, {}, a->rect().center());
    tabs.settle();
    EXPECT_TRUE(tabs.controller->hasFocus());
    EXPECT_EQ(tabs.bar()->indicatorColor(), accent);
    // So does a widget inside a page.
    tabs.outside->setFocus();
    tabs.settle();
    auto *field = new QLineEdit(tabs.page(QStringLiteral("a")));
    // A child added to a parent that is already visible starts hidden, and a hidden widget does
    // not get the focus.
    field->show();
    field->setFocus();
    tabs.settle();
    EXPECT_EQ(tabs.bar()->indicatorColor(), accent);
}

TEST(ReorderableTabView, EachPageIsBuiltOnceAndKeptUntilItsTabIsRemoved) {
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The page exists although b was never selected. The QPointer turns null when the page is
    // deleted, which is what the later check relies on.
    QPointer<QWidget> pageB = tabs.page(QStringLiteral("b"));
    ASSERT_TRUE(pageB);
    for (int round = 0; round < 3; ++round) {
        // The rounds tap a, then c, then b, since each reorder sends the first tab to the end: "a
        // b c", "b c a", "c a b", and back to "a b c". So each page is shown once while its tab
        // changes place.
        tabs.controller->handleTabTap(tabs.controller->tabs[round]);
        tabs.controller->handleReorder(0, 3);
        tabs.controller->updateView();
        tabs.settleAnimations();
    }
    EXPECT_EQ(tabs.builds, (std::map<QString, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
    EXPECT_EQ(tabs.page(QStringLiteral("b")), pageB.data());
    EXPECT_EQ(tabs.view->pageView()->count(), 3);

    tabs.controller->removeTab(tabs.controller->getItem(QStringLiteral("b")));
    tabs.settle();
    EXPECT_FALSE(pageB); // deleted with its tab
    EXPECT_EQ(tabs.view->pageView()->count(), 2);
    EXPECT_FALSE(tabs.controller->pageCache.contains(QStringLiteral("b")));
    // A new tab with the same id gets a new page.
    tabs.controller->addTab(tabs.tab(QStringLiteral("b")));
    tabs.settle();
    EXPECT_EQ(tabs.builds[QStringLiteral("b")], 2);
    EXPECT_EQ(tabs.view->currentPage(), tabs.page(QStringLiteral("b")));
}

TEST(ReorderableTabView, ANewControllerTakesOverTheTabsAndBuildsItsOwnPages) {
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b")});
    tabs.controller->setSelectTab(QStringLiteral("b"));
    tabs.settle();
    auto *next = new ReorderableTabController;
    next->setParent(tabs.view);
    tabs.view->setController(next);
    tabs.settle();
    // The lists hold shared pointers, so equality means the same tab objects and not copies of
    // them.
    EXPECT_EQ(next->tabs, tabs.controller->tabs);
    EXPECT_EQ(next->selected, tabs.controller->selected);
    EXPECT_EQ(next->scrollController, tabs.controller->scrollController);
    EXPECT_EQ(next->focusScopeNode, tabs.controller->focusScopeNode);
    EXPECT_NE(next->pageController, tabs.controller->pageController);
    // Its own cache: the pages are built again for it, the old ones go.
    EXPECT_EQ(tabs.builds, (std::map<QString, int>{{"a", 2}, {"b", 2}}));
    EXPECT_EQ(tabs.view->pageView()->count(), 2);
    // The fixture's callback just stores the number, so one that is no tab's index shows that the
    // call went through it.
    next->onSelectChanged(7); // taken over as well
    EXPECT_EQ(tabs.selectChanges.last(), 7);
}

TEST(ReorderableTabView, AControllerDeletedBeforeItsViewLeavesTheViewSafe) {
    Tabs tabs({QStringLiteral("a"), QStringLiteral("b")});
    QWidget *slot = tabs.slot(QStringLiteral("b"));
    tabs.controller->setParent(nullptr);
    // The fixture's controller pointer dangles from here on, so its helpers that read the
    // controller must not be called; settle() goes through the view alone.
    delete tabs.controller;
    // The resize and the click send layout and input through the view while it has no controller.
    tabs.window.resize(700, 300);
    QTest::mouseClick(slot, Qt::LeftButton, {}, slot->rect().center());
    tabs.settle();
    EXPECT_EQ(tabs.view->tabController(), nullptr);
    delete tabs.view;
}

namespace {
// A title drawn by whether its tab is the selected one, as a workspace's strip draws it.
class SelectionDrawnTitle : public QWidget {
public:
    // Nothing tells this widget that the selection moved; it reads the controller when it paints.
    // Its record is therefore right only if the strip repaints it.
    SelectionDrawnTitle(ReorderableTabController *c, QString id, std::map<QString, bool> *painted)
        : _c(c), _id(std::move(id)), _painted(painted) {}

protected:
    // Only a paint of the whole title counts: the indicator's strip below repaints a band of it.
    void paintEvent(QPaintEvent *e) override {
        // What is left of the title after taking away the repainted region must be nothing.
        // Repainting a band 2 high in a title 30 high leaves the rest, so it is not recorded.
        if (QRegion(rect()).subtracted(e->region()).isEmpty())
            (*_painted)[_id] = _c->selected && _c->selected->id == _id;
    }

private:
    ReorderableTabController *_c;
    QString _id;
    std::map<QString, bool> *_painted;
};
} // namespace

TEST(ReorderableTabBar, ATitleDrawnBySelectionPaintsAgainWhenTheSelectionMoves) {
    // Declared before the fixture and so destroyed after it: the title widgets hold a pointer to
    // this map.
    std::map<QString, bool> painted;
    Tabs t({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    for (const TabItemPtr &tab : t.controller->tabs)
        tab->titleBuilder = [&t, &painted](QWidget *, TabItem &item) -> QWidget * {
            return new SelectionDrawnTitle(t.controller, item.id, &painted);
        };
    // Titles rebuilt once with the drawn ones.
    for (const TabItemPtr &tab : t.controller->tabs)
        tab->title = tab->title.value_or(QString()) + QStringLiteral(" ");
    t.controller->updateView();
    t.settle();
    // Entries appear on a title's first full paint, so three of them mean that the drawn titles
    // have replaced the plain ones.
    ASSERT_TRUE(test::waitUntil([&] { t.settle(); return painted.size() == 3; }));
    ASSERT_TRUE(painted[QStringLiteral("a")]);
    for (const QString &next : {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}) {
        SCOPED_TRACE(next.toStdString());
        t.controller->setSelectTab(next);
        ASSERT_TRUE(test::waitUntil([&] {
            t.settle();
            // Entries are never cleared, so a title that was not repainted keeps its old value.
            // Going from a to b, a has to turn false as well as b true; repainting just the newly
            // selected title would leave the wait to fail.
            for (const auto &[id, selected] : painted)
                if (selected != (id == next))
                    return false;
            return true;
        })) << "a title still shows the selection it had";
    }
}
