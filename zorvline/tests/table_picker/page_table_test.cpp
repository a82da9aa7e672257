// The table, the drag targets and the paged table controller on real windows, and a
// controller over the real task service on a SQLite file of 10,000 tasks.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "zorvline_local/sqlite_database.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/drag/drag_position.h"
#include "kit/table/cell_label_widget.h"
#include "kit/table/filter_header_widget.h"
#include "kit/table/page_table.h"
#include "kit/table/page_table_controller.h"
#include "kit/table/pagination.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/json.h"

#include "zorv_ui/scroll_controller.h"

#include <QCoro/QCoroTimer>
#include <QDrag>
#include <QScrollBar>
#include <QMimeData>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;
using namespace std::chrono_literals;

namespace {

// Each pair gives a fixed width and an optional flex weight; nullopt makes a column that keeps its
// width. Keys come from the position, so the second pair becomes c1 and the titles repeat the
// keys.
QList<ZorvTableHeader> tableColumns(std::initializer_list<std::pair<double, std::optional<double>>> specs) {
    QList<ZorvTableHeader> out;
    int i = 0;
    for (const auto &[w, flex] : specs) {
        ZorvTableHeader h;
        h.key = QStringLiteral("c%1").arg(i++);
        h.title = h.key;
        h.width = w;
        h.flex = flex;
        out.append(h);
    }
    return out;
}

// A controller over a fixed list, with a hook to hold a load open.
class ListPageController : public ZorvPageTableController {
public:
    // One entry per load that has begun, in order, so its size tells the tests how many loads ran
    // and its last entry what the latest one asked for.
    QList<ZorvPageRequest> requests;
    int total = 95;
    // When set, it is awaited after the request is recorded and before the rows are made. A test
    // can then look at the controller, or change it, while a load is still under way.
    std::function<QCoro::Task<>()> gate;
    QCoro::Task<> queryPage() override {
        // Recorded before the gate, so the entry shows the page and order at the start of the
        // load, even if a test changes them while it is held.
        requests.append(createPageRequest());
        if (gate)
            co_await gate();
        QList<Json> rows;
        // Pages count from 1. With 95 rows and 20 to a page, page 5 starts at 80 and stops at 95,
        // giving 15 rows; a page past the end starts beyond the total, so the loop body does not
        // run and the page is empty.
        const int from = (page - 1) * pageSize;
        for (int i = from; i < std::min(total, from + pageSize); ++i)
            rows.append(Json{{"name", QStringLiteral("row %1").arg(i).toStdString()}, {"n", i}});
        setRows(rows);
        // Rounds up so that a partly filled page counts: (95 + 19) / 20 = 5. A total of 0 gives 0
        // pages.
        pageTotal = (total + pageSize - 1) / pageSize;
    }
};

// Polls a flag owned by the test, yielding to the event loop between looks. The flag is reached
// through a pointer, so it must outlive the suspended coroutine.
QCoro::Task<> tableWaitFor(bool *open) {
    while (!*open)
        co_await QCoro::sleepFor(5ms);
}

} // namespace

TEST(ZorvTable, FlexColumnsGrowIntoSpareWidthAndShrinkBack) {
    auto cols = tableColumns({{50, std::nullopt}, {200, 1.0}, {90, std::nullopt}});
    // The fixed widths add up to 50 + 200 + 90 = 340, leaving 200 spare of 540. The single flex
    // column takes it all and becomes 400.
    ZorvTable::layoutColumns(cols, 540);
    EXPECT_DOUBLE_EQ(cols[1].effectiveWidth(), 400);
    EXPECT_DOUBLE_EQ(cols[0].effectiveWidth(), 50);
    // A column without flex gets no computed width; its effective width comes straight from the
    // declared one.
    EXPECT_FALSE(cols[0].computedWidth.has_value());
    EXPECT_DOUBLE_EQ(ZorvTable::contentWidthFor(cols, 540), 540);

    // A real table: 300 wide scrolls sideways over 340; back to 540 and to 300 again.
    ZorvTableEditController edit;
    // The controller above is handed over by address. It is declared before the window, so it is
    // destroyed after the window and the table that is the window's child.
    ZorvTable::Settings s;
    s.columns = tableColumns({{50, std::nullopt}, {200, 1.0}, {90, std::nullopt}});
    s.editController = &edit;
    s.rowCount = 3;
    KitWindow w(QSize(540, 400));
    auto *table = new ZorvTable(s, &w.window);
    table->setGeometry(0, 0, 540, 400);
    table->show();
    w.settle();
    EXPECT_DOUBLE_EQ(table->columns()[1].effectiveWidth(), 400);
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    // The 540 step between the two narrow ones proves that growth is worked out from the declared
    // width, not from the last computed one: the column must return to 200, not stay at 400.
    for (const auto &[width, expected, content] : {std::tuple{300, 200.0, 340.0}, {540, 400.0, 540.0}, {300, 200.0, 340.0}}) {
        table->resize(width, 400);
        w.settle();
        EXPECT_DOUBLE_EQ(table->columns()[1].effectiveWidth(), expected) << width;
        EXPECT_DOUBLE_EQ(table->contentWidth(), content) << width;
        EXPECT_EQ(table->horizontalScrollBar()->isVisible(), content > width) << width;
    }
    // The window ended at 300 wide over 340 of content, so 40 can be scrolled.
    EXPECT_EQ(table->horizontalController()->maxScrollExtent(), 40);

    // Spare width is shared by weight and added to the declared width: 300 − 200 = 100 spare,
    // split 1 to 3, gives 100 + 25 and 100 + 75. The total is not divided 1 to 3, which would give
    // 75 and 225.
    auto two = tableColumns({{100, 1.0}, {100, 3.0}});
    ZorvTable::layoutColumns(two, 300);
    EXPECT_DOUBLE_EQ(two[0].effectiveWidth(), 125);
    EXPECT_DOUBLE_EQ(two[1].effectiveWidth(), 175);
}

// The last row draws its bottom line only if the table has room left below it; otherwise the
// table's own edge is there. Row number 0 is the header, data rows count from 1.
TEST(ZorvTable, GridLinesOfTheLastRowHeaderAndFirstColumn) {
    const QColor c = Qt::black;
    struct Case { double height; int rows; int rowNumber; bool bottom; };
    // Header and rows are 48 high. Three rows end at 4 × 48 = 192, inside 400, so row 3 is closed;
    // ten rows end at 528, so row 10 is not, while row 3 of those ten is an inner row and keeps
    // its line. With no rows the header ends at 48: a height of 49 leaves room, and 48 exactly
    // does not.
    for (const Case &k : {Case{400, 3, 3, true}, Case{400, 10, 10, false}, Case{400, 10, 3, true},
                          Case{49, 0, 0, true}, Case{48, 0, 0, false}}) {
        const bool closed = ZorvTable::isLastRowClosed(k.height, k.rows);
        EXPECT_EQ(ZorvTable::borderFor(k.rowNumber, 1, closed, k.rows, c).bottom, k.bottom)
            << k.height << " " << k.rows << " " << k.rowNumber;
    }
    // The vertical line stands right of column 0 alone, here for the first data row.
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(ZorvTable::borderFor(1, col, true, 3, c).right, col == 0);
}

TEST(ZorvTable, StripesSelectionHoverAndVirtualisedRows) {
    ZorvTableEditController edit;
    ZorvTable::Settings s;
    s.columns = tableColumns({{120, 1.0}, {120, std::nullopt}});
    s.editController = &edit;
    s.rowCount = 10000;
    s.stripeColor = QColor(0x10, 0x20, 0x30, 0x40);
    s.selectedColor = QColor(0, 0, 255, 25);
    // Row 3 is the one selected row. It is also an odd row, so the test can tell the stripe, which
    // is the background, from the selection, which is an overlay on top of it.
    s.rowBuilder = [](int i) { return ZorvTableRow{i, i == 3}; };
    KitWindow w(QSize(600, 500));
    auto *table = new ZorvTable(s, &w.window);
    table->setGeometry(0, 0, 600, 500);
    table->show();
    w.settle();
    // Only what shows is built: (500 − 48) / 48 → 10 rows.
    EXPECT_LE(table->builtRows().size(), 11);
    // Stripes go by the row index from 0: even rows have no background, odd rows have the stripe.
    EXPECT_EQ(table->rowView(0)->backgroundColor(), std::nullopt);
    EXPECT_EQ(table->rowView(1)->backgroundColor(), s.stripeColor);
    EXPECT_EQ(table->rowView(3)->backgroundColor(), s.stripeColor);
    EXPECT_EQ(table->rowView(3)->overlayColor(), s.selectedColor);
    // Hover is set by hand here and reported to the edit controller. The real pointer move onto
    // row 5 below must then take the hover over from row 3.
    table->rowView(3)->setHover(true);
    EXPECT_EQ(table->rowView(3)->overlayColor(), s.selectedColor); // selection wins over hover
    EXPECT_EQ(edit.hoveredRow, 3);
    w.moveTo(table->rowView(5));
    EXPECT_TRUE(table->rowView(5)->isHovered());
    EXPECT_TRUE(table->rowView(5)->overlayColor().has_value());
    EXPECT_EQ(edit.hoveredRow, 5);
    // Scrolling recycles rows instead of making new ones.
    const int made = int(table->findChildren<ZorvTableRowView *>().size());
    // Each jump goes 37 rows further, more than a screenful, so no row on show carries over from
    // one jump to the next. The last one puts row 49 × 37 = 1813 at the top.
    for (int i = 0; i < 50; ++i)
        table->verticalController()->jumpTo(i * 37.0 * 48);
    w.settle();
    EXPECT_EQ(int(table->findChildren<ZorvTableRowView *>().size()), made);
    EXPECT_TRUE(table->rowView(int(49 * 37)) != nullptr);
}

// A page controller that owns the scroll controllers it hands to its table may go first (a
// page's controller ends before the page's widgets are deleted): the table then names none and
// its own end leaves them alone.
TEST(ZorvTable, ScrollControllersHandedInMayEndBeforeTheTable) {
    ZorvTableEditController edit;
    ZorvTable::Settings s;
    // The columns need 520 of a 300 wide window and 100 rows far more than its height, so both
    // directions really scroll and both controllers are in use.
    s.columns = tableColumns({{120, 1.0}, {400, std::nullopt}});
    s.editController = &edit;
    s.rowCount = 100;
    // Stands in for the page's controller: it is the parent of both scroll controllers, so
    // deleting it deletes them while the table still lives.
    auto *owner = new QObject;
    s.verticalController = new ui::ScrollController(0, owner);
    s.horizontalController = new ui::ScrollController(0, owner);
    KitWindow w(QSize(300, 200));
    auto *table = new ZorvTable(s, &w.window);
    table->setGeometry(0, 0, 300, 200);
    table->show();
    w.settle();
    ASSERT_EQ(table->verticalController(), s.verticalController);
    ASSERT_EQ(table->horizontalController(), s.horizontalController);
    EXPECT_TRUE(s.verticalController->hasClients());
    EXPECT_GT(s.verticalController->maxScrollExtent(), 0);
    delete owner;
    // From here on the pointers kept in the settings dangle, so the checks must ask the table and
    // not read through them.
    EXPECT_EQ(table->verticalController(), nullptr);
    EXPECT_EQ(table->horizontalController(), nullptr);
    // Deleted by hand so that the table's destructor runs within the test, after its scroll
    // controllers have gone.
    delete table;
}

TEST(ZorvTable, RowTapsIncludeButtonsButNotWhileLoading) {
    ZorvTableEditController edit;
    ZorvTable::Settings s;
    s.columns = tableColumns({{150, std::nullopt}, {150, std::nullopt}});
    // A cell that already has its button gets the same one back; a new button is made just when
    // there is nothing to reuse.
    s.columns[1].cellBuilder = [](QWidget *, const ZorvTableBorder &, int, int, QWidget *recycled) -> QWidget * {
        if (recycled)
            return recycled;
        return new QPushButton(QStringLiteral("编辑"));
    };
    s.editController = &edit;
    s.rowCount = 5;
    // Declared before the window because the tap handler holds a reference to it, and the table
    // with that handler lives until the window ends.
    QList<int> taps;
    s.onRowTap = [&](int i) { taps.append(i); };
    KitWindow w(QSize(400, 400));
    auto *table = new ZorvTable(s, &w.window);
    table->setGeometry(0, 0, 400, 400);
    table->show();
    w.settle();
    w.click(table->rowView(2)->cells()[0]);
    w.click(table->rowView(4)->cells()[1]); // the button takes the release, the row still hears it
    EXPECT_EQ(taps, QList<int>({2, 4}));
    table->setLoading(true);
    w.settle();
    ASSERT_NE(table->busyIndicator(), nullptr);
    EXPECT_EQ(table->busyIndicator()->geometry().top(), ZorvTable::rowExtent); // rows covered, header not
    // One plain cell and one button cell again, now under the busy cover. Neither may add a tap,
    // so the list stays as it was.
    w.click(table->rowView(1)->cells()[0]);
    w.click(table->rowView(3)->cells()[1]);
    EXPECT_EQ(taps, QList<int>({2, 4}));
}

namespace {
// Sends real Qt drag events to a target at local y positions.
struct TableDragDriver {
    // The events are sent straight to this widget and handled before the call returns, with no
    // platform drag session. The positions are therefore in the widget's own coordinates.
    QWidget *target;
    // The events carry a pointer to this object, so the driver must outlive them. It also lets a
    // test check that the very same data reaches the accept callback.
    QMimeData data;
    void enter(int y) {
        QDragEnterEvent e(QPoint(10, y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }
    void move(int y) {
        QDragMoveEvent e(QPoint(10, y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }
    void drop(int y) {
        QDropEvent e(QPointF(10, y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }
    void leave() {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(target, &e);
    }
};
} // namespace

TEST(DragPositionTarget, HalvesOfA48RowAndDropsAndLeaves) {
    KitWindow w(QSize(300, 200));
    QList<std::tuple<const QMimeData *, bool, bool>> accepted;
    auto *target = new VerticalDragMoveTarget([&](const QMimeData *d, bool top, bool bottom) { accepted.append({d, top, bottom}); },
                                              {}, &w.window);
    // Placed 20 down in the window, so a target that mixed up window and local positions would
    // give the wrong half.
    target->setGeometry(0, 20, 300, 48);
    target->show();
    w.settle();
    TableDragDriver drag{target};
    drag.data.setText(QStringLiteral("任务"));
    struct Case { int y; bool top; bool bottom; };
    drag.enter(1);
    // The halves leave out their borders: 10 lies above the middle of 24 and 30 below it, while 24
    // itself and the edges 0 and 48 belong to neither.
    for (const Case &c : {Case{10, true, false}, Case{30, false, true}, Case{24, false, false}, Case{0, false, false},
                          Case{48, false, false}}) {
        drag.move(c.y);
        EXPECT_EQ(target->top(), c.top) << c.y;
        EXPECT_EQ(target->bottom(), c.bottom) << c.y;
    }
    // The last case left neither half marked, so the drag first moves back into the top half
    // before it drops there.
    drag.move(10);
    drag.drop(10);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(std::get<0>(accepted[0]), &drag.data);
    EXPECT_TRUE(std::get<1>(accepted[0]));
    EXPECT_FALSE(std::get<2>(accepted[0]));
    // The drop hands the half to the callback and then clears both marks, so no line stays behind
    // on the target.
    EXPECT_FALSE(target->top() || target->bottom());
    // Entering marks the half by itself, without a move first.
    drag.enter(40);
    EXPECT_TRUE(target->bottom());
    drag.leave();
    EXPECT_FALSE(target->top() || target->bottom());
    EXPECT_EQ(dragPositionText(DragPosition::center), QStringLiteral("DragPosition.center"));
}

TEST(DragPositionTarget, AcceptsWhateverOnWillAcceptDoesAndTableRowsDrawTheLine) {
    KitWindow w(QSize(300, 300));
    int willAccept = 0;
    // The callback returns nothing, so it is told of the drag but has no way to refuse it.
    auto *plain = new DragPositionTarget({.onWillAccept = [&](const DragTargetDetails &) { ++willAccept; }}, &w.window);
    plain->setGeometry(0, 0, 100, 100);
    QMimeData data;
    QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts the event as refused, so the acceptance checked below must come from the target.
    e.ignore();
    QCoreApplication::sendEvent(plain, &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_EQ(willAccept, 1);

    ZorvTableEditController edit;
    ZorvTable::Settings s;
    s.columns = tableColumns({{150, std::nullopt}});
    s.editController = &edit;
    s.rowCount = 3;
    auto *table = new ZorvTable(s, &w.window);
    table->setGeometry(0, 100, 300, 200);
    table->show();
    w.settle();
    // A table row is a drag target too. It uses the same halves of 48: 10 shows the line above the
    // row, 40 the line below it, and the drop removes both.
    TableDragDriver drag{table->rowView(1)};
    drag.enter(10);
    EXPECT_TRUE(table->rowView(1)->showsTopLine());
    drag.move(40);
    EXPECT_TRUE(table->rowView(1)->showsBottomLine());
    drag.drop(40);
    EXPECT_FALSE(table->rowView(1)->showsTopLine() || table->rowView(1)->showsBottomLine());
}

TEST(ZorvPageTableController, SearchKeySortCycleAndPageSize) {
    ListPageController c;
    // Text made of blanks counts as no search, so no filter is sent.
    c.searchController()->setText(QStringLiteral("  "));
    EXPECT_TRUE(c.createPageRequest().globalFilters->isEmpty());
    c.searchController()->setText(QStringLiteral(" abc "));
    ZorvPageFilter extra;
    extra.fn = QStringLiteral("tags");
    const ZorvPageRequest r = c.createPageRequest({extra});
    // The search filter comes first and the caller's extra one after it. The text is sent as
    // typed: trimming decides whether there is a search, but the blanks around abc are kept.
    ASSERT_EQ(r.globalFilters->size(), 2);
    EXPECT_EQ(r.globalFilters->at(0).fn, QStringLiteral("searchKey"));
    EXPECT_FALSE(r.globalFilters->at(0).ft.has_value());
    EXPECT_EQ(r.globalFilters->at(0).fvList->dump(), R"([" abc "])");
    EXPECT_EQ(r.globalFilters->at(1).fn, QStringLiteral("tags"));
    c.searchController()->setText({});

    c.page = 3;
    // The sort state maps to a key and a type together. The none state must clear both, since a
    // key left behind would still order the next request.
    for (const auto &[state, key, type] :
         {std::tuple{SortState::ascending, std::optional<QString>(QStringLiteral("name")), std::optional<QString>(QStringLiteral("asc"))},
          {SortState::descending, QStringLiteral("name"), QStringLiteral("desc")},
          {SortState::none, std::nullopt, std::nullopt}}) {
        test::run(c.sortBy(QStringLiteral("name"), state));
        EXPECT_EQ(c.orderKey, key);
        EXPECT_EQ(c.orderType, type);
        EXPECT_EQ(c.requests.last().page, 3); // the same page reloads
        EXPECT_EQ(c.requests.last().orderKey, key);
    }
    // The loop ended with no order, so one is set by hand to read the state back. A column other
    // than the ordered one reports none.
    c.orderKey = QStringLiteral("name");
    c.orderType = QStringLiteral("asc");
    EXPECT_EQ(c.sortStateFor(QStringLiteral("name")), SortState::ascending);
    EXPECT_EQ(c.sortStateFor(QStringLiteral("other")), SortState::none);

    // A new page size leads back to page 1. Page 4 of 50 would start at row 150, past the 95 there
    // are, and show nothing.
    c.page = 4;
    test::run(c.updatePageSize(50));
    EXPECT_EQ(c.page, 1);
    EXPECT_EQ(c.requests.last().page, 1);
    EXPECT_EQ(c.requests.last().pageSize, 50);
    EXPECT_EQ(c.rows().size(), 50);
}

TEST(ZorvPageTableController, SelectionCases) {
    ListPageController c;
    // With no rows loaded, the answer is false, although no row is unselected.
    EXPECT_FALSE(c.isSelectAll());
    c.total = 3;
    test::run(c.refresh());
    int views = 0;
    c.addListener([&] { ++views; });
    for (const ZorvPageRow &r : c.rows())
        c.setSelect(r, true);
    EXPECT_TRUE(c.isSelectAll());
    // Selecting a row a second time must not add it again; a duplicate would make the count 4 for
    // 3 rows.
    c.setSelect(c.rows()[0], true);
    EXPECT_EQ(c.checkedRows.size(), 3);
    // Identity, not equal content.
    EXPECT_FALSE(c.isSelect(std::make_shared<const Json>(*c.rows()[0])));
    c.updateSelectAll(false);
    EXPECT_TRUE(c.checkedRows.isEmpty());
    EXPECT_FALSE(c.hasSelectItem());
    c.updateSelectAll(true);
    EXPECT_EQ(c.checkedRows, c.rows());
    views = 0;
    // Setting the index it already has tells no listener; a different index tells them once.
    c.updateSelectedRow(c.selectedIndex);
    EXPECT_EQ(views, 0);
    c.updateSelectedRow(2);
    EXPECT_EQ(views, 1);
}

TEST(ZorvPageTableController, ARefreshDuringALoadLoadsOnceMoreWithTheNewPage) {
    ListPageController c;
    bool open = false;
    // The capture lives in the lambda object, not in the coroutine's frame. Keeping the lambda in
    // the controller's gate is what keeps it valid while the load is suspended.
    c.gate = [&]() -> QCoro::Task<> { co_await tableWaitFor(&open); };
    // The task starts running at the call and goes on until it meets the gate, so the controller
    // is already loading on the next line. The task is kept so that it can be finished later.
    QCoro::Task<> first = c.refresh();
    EXPECT_TRUE(c.isLoading());
    QCoro::Task<> second = c.updatePage(4); // arrives during the load
    // This call returns while the first load is still held. It leaves behind the new page and a
    // wish for one more load, and does not start a second load beside the first.
    test::run(std::move(second));
    EXPECT_TRUE(c.isLoading()); // still the first load
    open = true;
    test::run(std::move(first));
    EXPECT_FALSE(c.isLoading());
    // Two loads in all: the held one and a single one after it for page 4. That page starts at (4
    // − 1) × 20 = 60.
    ASSERT_EQ(c.requests.size(), 2);
    EXPECT_EQ(c.requests[1].page, 4);
    EXPECT_EQ(c.rows().first()->at("n").get<int>(), 60); // the rows are page 4's
}

TEST(Pagination, ButtonsForTotalsAndCurrentPages) {
    // Square brackets mark the current page, and round ones an arrow with nowhere to go. A total
    // of 0 is shown like a single page.
    const QList<std::tuple<int, int, QString>> cases = {
        {1, 0, QStringLiteral("(<) [1] (>)")},
        {1, 1, QStringLiteral("(<) [1] (>)")},
        {1, 2, QStringLiteral("(<) [1] 2 >")},
        {1, 10, QStringLiteral("(<) [1] 2 3 4 5 6 … 10 >")},
        {4, 10, QStringLiteral("< 1 2 3 [4] 5 6 … 10 >")},
        {5, 10, QStringLiteral("< 1 … 3 4 [5] 6 7 … 10 >")},
        {8, 10, QStringLiteral("< 1 … 6 7 [8] 9 10 >")},
        {9, 10, QStringLiteral("< 1 … 7 8 [9] 10 >")},
        {10, 10, QStringLiteral("< 1 … 8 9 [10] (>)")},
    };
    // With 5 page buttons the window reaches two pages to either side: page 5 shows 3 to 7 between
    // the first and last page. A gap mark appears where pages are left out, so page 4, whose
    // window starts at 2, has none on the left.
    for (const auto &[current, total, expected] : cases)
        EXPECT_EQ(Pagination::describe(current, total, 5), expected) << current << "/" << total;
    const auto b4 = Pagination::buttonsFor(4, 10, 5);
    EXPECT_EQ(b4[b4.size() - 3].kind, PaginationButton::Kind::jumpForward);
    // A gap mark is a button as well and moves by the window's size: 4 + 5 = 9 forward, and below
    // 8 − 5 = 3 back.
    EXPECT_EQ(b4[b4.size() - 3].target, 9);
    const auto b8 = Pagination::buttonsFor(8, 10, 5);
    EXPECT_EQ(b8[2].kind, PaginationButton::Kind::jumpBackward);
    EXPECT_EQ(b8[2].target, 3);
}

TEST(ZorvPageTable, HeadersSortThePageSizeMenuAndCellLabels) {
    KitWindow w(QSize(800, 600));
    auto *c = new ListPageController;
    c->setParent(&w.window);
    QList<ZorvTableHeader> cols{c->buildCheckHeader()};
    ZorvTableHeader name;
    name.key = QStringLiteral("name");
    name.title = QStringLiteral("名称");
    name.width = 200;
    name.flex = 1.0;
    name.cellBuilder = CellLabelWidget::builderFor(c, name.key);
    cols.append(name);
    auto *view = new ZorvPageTable(c, {.columns = cols, .rowSelectable = true}, &w.window);
    view->setGeometry(0, 0, 800, 600);
    view->show();
    // The view starts the first load by itself, so the test waits for it and counts it as request
    // 1; the header click then makes request 2.
    ASSERT_TRUE(test::waitUntil([&] { return !c->isLoading() && c->rows().size() == 20; }));
    w.settle();
    // Column 0 is the check column, so the name header is cell 1.
    auto *header = qobject_cast<FilterHeaderWidget *>(view->table()->headerCell(1));
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->showsIcon());
    w.click(header);
    ASSERT_TRUE(test::waitUntil([&] { return !c->isLoading() && c->requests.size() == 2; }));
    EXPECT_EQ(c->orderType, QStringLiteral("asc"));
    w.settle();
    // Fetched again because the header looked up before the sort may have been replaced.
    header = qobject_cast<FilterHeaderWidget *>(view->table()->headerCell(1));
    EXPECT_TRUE(header->iconFlipped()); // built anew with the controller's order
    auto *cell = qobject_cast<CellLabelWidget *>(view->table()->rowView(3)->cells()[1]);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->shownText(), QStringLiteral("row 3"));
    w.click(cell);
    EXPECT_EQ(c->selectedIndex, 3);
    // Set to a page that would be empty at 100 to a page, so the 95 rows below also prove the
    // return to page 1.
    c->page = 3;
    view->choosePageSize(100);
    ASSERT_TRUE(test::waitUntil([&] { return !c->isLoading() && c->pageSize == 100; }));
    EXPECT_EQ(c->page, 1);
    EXPECT_EQ(c->rows().size(), 95);

    // A value that is missing shows nothing; a number shows as text.
    CellLabelWidget::Settings s;
    s.controller = c;
    s.columnKey = QStringLiteral("missing");
    EXPECT_FALSE(CellLabelWidget(s).showsLabel());
    s.columnKey = QStringLiteral("n");
    s.rowIndex = 3;
    EXPECT_EQ(CellLabelWidget(s).shownText(), QStringLiteral("3"));
}

namespace {
// The task list's way of loading: the task service's page query.
class TaskPageController : public ZorvPageTableController {
public:
    // Keeps a plain pointer, so the service must outlive the controller.
    explicit TaskPageController(TaskServiceImpl *service) : _service(service) {}
    QCoro::Task<> queryPage() override {
        ZorvPageRequest request = createPageRequest();
        ZorvResponse r = co_await _service->queryPage(request);
        QList<Json> rows;
        for (const Json &row : r.data->at("list"))
            rows.append(row);
        setRows(rows);
        pageTotal = int(r.data->at("pageTotal").get<qint64>());
        // The new rows are new objects and selection goes by identity, so the old checked rows
        // would match none of them. The index is dropped too, as it would point at a different
        // task.
        selectedIndex = -1;
        checkedRows.clear();
    }
    // The task store offers no column values: this table offers the difficulties and an
    // absent one, chosen as its filter already holds them, and keeps the request it built.
    QList<ZorvPageRequest> valueRequests;
    QCoro::Task<QList<FilterItem>> queryPageFilter(QString key) override {
        // Passing the key builds a request that leaves this column's own choice out. The values on
        // offer are then not narrowed by what was already picked among them.
        valueRequests.append(createPageRequest({}, {}, key));
        QList<FilterItem> out;
        // The chosen flag is read from the column's controller before the new items replace the
        // old ones; without that, a reload would lose the choice.
        for (const std::optional<QString> &v : {std::optional<QString>(QStringLiteral("0")), std::optional<QString>(QStringLiteral("3")),
                                                 std::optional<QString>(QStringLiteral("4")), std::optional<QString>()})
            out << FilterItem{getFilterController(key).isChosen(v), v};
        co_return out;
    }

private:
    TaskServiceImpl *_service;
};

class PageTableTaskServiceTest : public ServiceTest {};
} // namespace

TEST_F(PageTableTaskServiceTest, PagesSortsAndSearchesTenThousandTasks) {
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    auto db = test::run(LocalDatabase::getInstance(path));
    // One transaction holds all the inserts. Outside one, SQLite would commit each statement by
    // itself, which is far slower for 10,000 rows.
    test::run(db->transaction([&](SqlExecutor &tx) -> QCoro::Task<> {
        for (int i = 0; i < 10000; ++i) {
            // The index is padded with zeros to 12 digits, so 42 ends in 000000000042 and each
            // task gets its own id of full length.
            const QString uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("任务 %1").arg(i);
            SqlArgs args;
            // The remainder spreads the tasks evenly, 2,000 for each difficulty from 0 to 4, and
            // the create times rise by one so that no two are equal.
            args << uuid << name << qint64(i % 5) << qint64(1700000000000LL + i);
            co_await tx.execute(QStringLiteral("INSERT INTO zorv_task (uuid, name, difficulty, deleted, isCompleted, createTime) "
                                               "VALUES (?, ?, ?, 0, 0, ?)"),
                                args);
        }
    }));
    TaskPageController c(&TaskServiceImpl::getInstance(spaceId));
    test::run(c.refresh());
    EXPECT_EQ(c.rows().size(), 20);
    EXPECT_EQ(c.pageTotal, 500);
    // 10,000 divides evenly by 20, so the last page, 500, is full as well.
    test::run(c.updatePage(500));
    EXPECT_EQ(c.rows().size(), 20);
    test::run(c.sortBy(QStringLiteral("difficulty"), SortState::descending));
    // Sorting stays on the current page, so the test has to go to page 1 itself to see the highest
    // difficulty; its 2,000 tasks more than fill that page.
    EXPECT_EQ(c.page, 500);
    test::run(c.updatePage(1));
    for (const ZorvPageRow &r : c.rows())
        EXPECT_EQ(r->at("difficulty").get<int>(), 4);
    c.searchController()->setText(QStringLiteral("任务 999"));
    test::run(c.refresh());
    // 任务 999, 9990 … 9999.
    EXPECT_EQ(c.pageTotal, 1);
    EXPECT_EQ(c.rows().size(), 11);
}

TEST_F(PageTableTaskServiceTest, AColumnFilterChoosesValuesAndOrderOverTenThousandTasks) {
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    auto db = test::run(LocalDatabase::getInstance(path));
    // The recursion starts at 0 and adds a row while the last value is below 9999, so it yields
    // 10,000 rows, numbered like those of the loop in the test above.
    test::run(db->execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
        "INSERT INTO zorv_task (uuid, name, difficulty, deleted, isCompleted, createTime) "
        "SELECT printf('00000000-0000-4000-8000-%012d', i), '任务 ' || i, i % 5, 0, 0, 1700000000000 + i FROM n")));
    TaskPageController c(&TaskServiceImpl::getInstance(spaceId));
    test::run(c.refresh());
    ASSERT_EQ(c.pageTotal, 500);

    // Choosing 3 and 4 of the difficulty filter: 4,000 tasks, all of them 3 or 4.
    FilterController &difficulty = c.getFilterController(QStringLiteral("difficulty"));
    // A column has one controller, returned by reference and made once. A second one would not
    // know the choice made in the first.
    EXPECT_EQ(&difficulty, &c.getFilterController(QStringLiteral("difficulty")));
    test::run(difficulty.fetchData());
    ASSERT_EQ(difficulty.filterCount(), 4);
    // The values come in the order 0, 3, 4, absent, so positions 1 and 2 are the difficulties 3
    // and 4.
    difficulty.toggleSelect(difficulty.allItems()[1]);
    difficulty.toggleSelect(difficulty.allItems()[2]);
    test::run(c.updatePage(7));
    // Two difficulties of 2,000 tasks each make 4,000, which is 200 pages of 20.
    EXPECT_EQ(c.pageTotal, 200);
    for (const ZorvPageRow &r : c.rows())
        EXPECT_GE(r->at("difficulty").get<int>(), 3);

    // The request of the page carries the choice under the column key; the values asked for
    // the column itself leave its own choice out but keep another column's.
    const ZorvPageRequest page = c.createPageRequest();
    ASSERT_EQ(page.columnFilters->size(), 1);
    EXPECT_EQ(page.columnFilters->front().fn, QStringLiteral("difficulty"));
    EXPECT_EQ(page.columnFilters->front().ft, 1);
    EXPECT_EQ(Json(*page.columnFilters->front().fvList).dump(), R"(["3","4"])");
    FilterController &name = c.getFilterController(QStringLiteral("name"));
    // Nothing is chosen in the name column, so its request carries the difficulty choice and
    // nothing else; the difficulty column's own request is then empty.
    test::run(name.fetchData());
    EXPECT_EQ(c.valueRequests.last().key, QStringLiteral("name"));
    ASSERT_EQ(c.valueRequests.last().columnFilters->size(), 1);
    test::run(difficulty.fetchData());
    EXPECT_TRUE(c.valueRequests.last().columnFilters->isEmpty());
    // A reload of the values keeps the choice.
    EXPECT_EQ(difficulty.getSelectList(), (QList<std::optional<QString>>{QStringLiteral("3"), QStringLiteral("4")}));

    // Confirming the filter with "desc": ordered by difficulty, back on the first page.
    difficulty.toggleDesc();
    test::run(c.applyColumnFilter(QStringLiteral("difficulty")));
    EXPECT_EQ(c.page, 1);
    EXPECT_EQ(c.orderKey, QStringLiteral("difficulty"));
    EXPECT_EQ(c.orderType, QStringLiteral("desc"));
    // The filter lets 3 and 4 through and the descending order puts the 4s first, so page 1 holds
    // 4s alone.
    for (const ZorvPageRow &r : c.rows())
        EXPECT_EQ(r->at("difficulty").get<int>(), 4);

    // Another column's confirmed order takes over and clears this column's sort flags; a column
    // confirmed without flags leaves an order it does not hold alone, and drops one it holds.
    name.toggleAsc();
    test::run(c.applyColumnFilter(QStringLiteral("name")));
    EXPECT_EQ(c.orderKey, QStringLiteral("name"));
    EXPECT_EQ(c.orderType, QStringLiteral("asc"));
    EXPECT_FALSE(difficulty.descending.has_value());
    test::run(c.applyColumnFilter(QStringLiteral("difficulty")));
    EXPECT_EQ(c.orderKey, QStringLiteral("name"));
    // The second toggle takes the ascending flag off again. The order still belongs to this
    // column, so confirming it now drops the order.
    name.toggleAsc();
    test::run(c.applyColumnFilter(QStringLiteral("name")));
    EXPECT_FALSE(c.orderKey.has_value());
    EXPECT_FALSE(c.orderType.has_value());
    // Dropping the order leaves the chosen difficulties in force: still 4,000 tasks on 200 pages.
    EXPECT_EQ(c.pageTotal, 200);
}
