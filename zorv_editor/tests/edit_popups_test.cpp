// The block editor's popup toolkit with real widgets and pointer events: the toggle item's
// callbacks, the editor's drop menus (fixed sizes, selected rows, trailing hints, height limits,
// separators, modal and non-modal closing) and the focus staying with the page under a menu.
#include "../../zorv_ui/tests/popup_test_window.h"

#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/popup/edit_popups.h"
#include "zorv_ui/toggle_item.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui::popup_test;
using zorv::test::waitUntil;

namespace {

// One list for all four callbacks, so that a comparison covers their order as well as their
// number.
struct ToggleLog {
    QStringList calls;
};

// Builds a toggle at a fixed place, 40,40 and 100 by 30, owned by its parent. Without callbacks
// the four functions stay empty, which tests that the item works without them; the log is then not
// touched.
ui::ToggleItem *makeToggle(QWidget *parent, bool value, ToggleLog *log, bool withCallbacks = true) {
    ui::ToggleItem::Settings s;
    s.value = value;
    s.builder = [](ui::ToggleItem *) { return new QWidget; };
    if (withCallbacks) {
        s.onChanged = [log](bool v) { log->calls << (v ? QStringLiteral("changed:true") : QStringLiteral("changed:false")); };
        s.onTap = [log](QWidget *) { log->calls << QStringLiteral("tap"); };
        s.onHover = [log](QWidget *) { log->calls << QStringLiteral("enter"); };
        s.onExit = [log](QWidget *) { log->calls << QStringLiteral("exit"); };
    }
    auto *item = new ui::ToggleItem(std::move(s), parent);
    item->setGeometry(40, 40, 100, 30);
    item->show();
    return item;
}

// The last popup in the overlay's list is taken as the topmost. Null means that there is no
// overlay yet or that it holds no popup, so it also serves to show that a menu has gone.
ui::PopupWindowWidget *topPopup(QWidget *context) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(context);
    return overlay && !overlay->popups().isEmpty() ? overlay->popups().last() : nullptr;
}

// Also null when the topmost popup holds something other than a drop menu.
ui::DropMenuWidget *topMenu(QWidget *context) {
    ui::PopupWindowWidget *popup = topPopup(context);
    return popup ? qobject_cast<ui::DropMenuWidget *>(popup->child()) : nullptr;
}

// Brings widgets with different parents into the window's coordinates so they can be compared. The
// result is a QRect, whose right() and bottom() lie one less than the real edge.
QRect inWindow(QWidget *w, QWidget *window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

} // namespace

// The item flips its own value first, then reports the new one, then the tap. That value holds
// only until the owner sets another.
TEST(EditToggleItem, TapsFlipThenReportAndTheOwnersValueWins) {
    PopupTestWindow w;
    ToggleLog log;
    ui::ToggleItem *item = makeToggle(&w.window, true, &log);
    // Moved there before the click, so that the enter comes first in the log; the later clicks
    // find the pointer already inside and add none.
    w.moveTo(item);
    w.click(item);
    EXPECT_EQ(log.calls, QStringList({"enter", "changed:false", "tap"}));
    EXPECT_FALSE(item->value());
    log.calls.clear();
    w.click(item); // no rebuild from the owner in between
    EXPECT_EQ(log.calls, QStringList({"changed:true", "tap"}));
    w.click(item);
    ASSERT_FALSE(item->value());
    // Three taps took the value from true to false, true and false. The owner's true replaces it
    // without a tap.
    item->setConfigurationValue(true); // the owner rebuilds it with its real value
    EXPECT_TRUE(item->value());
}

TEST(EditToggleItem, EnterAndExitOnceEachAndNoCallbacksStillFlip) {
    PopupTestWindow w;
    ToggleLog log;
    ui::ToggleItem *item = makeToggle(&w.window, false, &log);
    w.moveTo(item);
    // A second enter made by hand, as can arrive while the pointer is already inside. Its
    // positions fit the item: 5,5 within it is 45,45 in the window.
    QEnterEvent again(QPointF(5, 5), QPointF(45, 45), QPointF(45, 45));
    QCoreApplication::sendEvent(item, &again); // while hovered: nothing
    w.moveTo(QPoint(400, 400));
    EXPECT_EQ(log.calls, QStringList({"enter", "exit"}));
    EXPECT_FALSE(item->hovered());

    ToggleLog none;
    ui::ToggleItem *bare = makeToggle(&w.window, false, &none, false);
    // Moved off the first toggle, which makeToggle() puts at the same place.
    bare->move(200, 40);
    int changes = 0;
    QObject::connect(bare, &ui::ToggleItem::stateChanged, bare, [&changes] { ++changes; });
    w.click(bare);
    EXPECT_TRUE(bare->value());
    // The signal comes even when no callback is set; how often it comes is left open.
    EXPECT_GT(changes, 0);
}

// This menu is non-modal: it leaves the keyboard focus alone, and a press beside it closes it and
// still reaches the page.
TEST(EditDropMenu, MouseMenuIs260WideWithRows30AndAPressBesideItClosesIt) {
    PopupTestWindow w;
    auto *page = new PressTarget(&w.window);
    page->setGeometry(w.window.rect());
    page->show();
    auto *field = new QLineEdit(&w.window);
    // Far from the menu, which opens at 100,100 and is 260 wide, and given the focus before it
    // opens so that losing it would show.
    field->setGeometry(600, 500, 150, 30);
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    CompletionCount done;
    auto running = countCompletions(
        editor::showMouseDropMenu(page, QRectF(100, 100, 1, 1),
                                  {editor::dropText(QStringLiteral("复制"), QStringLiteral("Ctrl + C")), editor::dropSplit(),
                                   editor::dropText(QStringLiteral("粘贴"))}),
        &done);
    nextTurn();
    ui::DropMenuWidget *menu = topMenu(page);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->levelWidth(0), 260);
    const QList<ui::ToggleItem *> rows = menu->rows(0);
    // A separator counts as a row, so the second text entry has index 2.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->height(), 30);
    EXPECT_EQ(rows[1]->height(), 10); // the separator
    // The hint stands right of the title, at the row's right end.
    QWidget *hint = rows[0]->findChild<QWidget *>(QStringLiteral("DropRowHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_GT(hint->geometry().left(), rows[0]->width() / 2);
    // The separator never highlights, hovered or pressed.
    w.moveTo(rows[1]);
    // Press and release are sent apart so that the highlight can be checked while the button is
    // held down.
    w.pressAt(w.centreOf(rows[1]));
    EXPECT_FALSE(menu->isHighlighted(0, 1));
    w.releaseAt(w.centreOf(rows[1]));
    // The keyboard stayed where it was.
    EXPECT_TRUE(field->hasFocus());
    // A press on the rows keeps the menu; beside it, it goes and the future completes.
    w.click(rows[2]);
    nextTurn();
    // The entry has no action and the menu does not close by itself on a tap, so the same menu has
    // to be on top still.
    EXPECT_EQ(topMenu(page), menu);
    const int pressesBefore = page->presses;
    w.clickAt(QPoint(500, 300));
    EXPECT_TRUE(waitUntil([&] { return done == 1; }));
    EXPECT_EQ(topMenu(page), nullptr);
    EXPECT_EQ(page->presses, pressesBefore + 1); // the press still reached the page
}

// The modal counterpart: rows of 38 instead of 30, and the press that closes it is kept from what
// lies behind. Closing is left to the barrier or to the entry's action.
TEST(EditDropMenu, ViewMenuIsModalWithRows38ClosedByItsBarrierOrHideDropMenu) {
    PopupTestWindow w;
    auto *button = new PressTarget(&w.window);
    button->setGeometry(100, 100, 80, 30);
    button->show();
    CompletionCount done;
    // Holds the row that the action receives. It becomes null if that row is destroyed.
    QPointer<QWidget> tapped;
    auto running = countCompletions(
        editor::showDropMenu(button, {editor::dropText(QStringLiteral("复制"), {}, [&tapped](QWidget *row) { tapped = row; }),
                                      editor::dropText(QStringLiteral("剪切"))}),
        &done);
    nextTurn();
    ui::PopupWindowWidget *popup = topPopup(button);
    ui::DropMenuWidget *menu = topMenu(button);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(popup->isModal());
    EXPECT_EQ(menu->levelWidth(0), 200);
    EXPECT_EQ(menu->rows(0).at(0)->height(), 38);
    // levelRect() is the rectangle of the view that the menu is attached to, not of the card,
    // which is 200 wide.
    EXPECT_EQ(menu->levelRect(0), QRectF(100, 100, 80, 30));
    // A tap runs the entry's action; the menu stays until the action closes it.
    w.click(menu->rows(0).at(0));
    ASSERT_TRUE(tapped);
    nextTurn();
    EXPECT_TRUE(popup->isOpen());
    // Any widget inside the menu will do to name it; here it is the tapped row, as an entry's
    // action would pass it.
    editor::hideDropMenu(tapped);
    EXPECT_TRUE(waitUntil([&] { return done == 1; }));

    // The barrier closes the next one; the button behind never sees that press.
    auto again = countCompletions(editor::showDropMenu(button, {editor::dropText(QStringLiteral("复制"))}), &done);
    nextTurn();
    ASSERT_NE(topMenu(button), nullptr);
    const int presses = button->presses;
    w.clickAt(w.centreOf(button));
    EXPECT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(button->presses, presses);
}

// Two limits on the height: the one in the settings and the window itself. Whichever applies, the
// rest has to be reachable by scrolling.
TEST(EditDropMenu, LevelsKeepTheirMaximumHeightAndNeverOutgrowTheWindow) {
    struct Case {
        const char *name;
        QSize window;
        int rows;
        double rowHeight;
        std::optional<double> maxHeight;
        int expectedBody; // the card's scroll view height
    };
    // 14 * 36 = 504 is cut to the 240 of the settings. 40 * 30 = 1200 has no such limit and is cut
    // to the window: 400 less the two margins leaves 392.
    const std::vector<Case> cases = {
        {"14 rows of 36 under a limit of 240 scroll", QSize(800, 600), 14, 36, 240, 240},
        // The card's 4 of margin on each side.
        {"40 rows of 30 without a limit in a 400-high window", QSize(600, 400), 40, 30, std::nullopt, 400 - 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PopupTestWindow w(c.window);
        auto *page = new QWidget(&w.window);
        page->setGeometry(w.window.rect());
        page->show();
        ui::DropMenuWidget::Settings settings;
        // Starting under this anchor at y 31, a body of 392 would end at 423 in the 400-high
        // window, so the second case also needs the card to move up.
        settings.anchorRect = QRectF(50, 30, 1, 1);
        for (int i = 0; i < c.rows; ++i)
            settings.items.append(editor::dropText(QStringLiteral("第%1项").arg(i)));
        settings.width = 200;
        settings.itemHeight = c.rowHeight;
        settings.maxHeight = c.maxHeight;
        ui::PopupOverlay *overlay = ui::PopupOverlay::of(page);
        auto *menu = new ui::DropMenuWidget(std::move(settings));
        overlay->showPopup(menu, false, false);
        nextTurn();
        QWidget *card = menu->levelCard(0);
        const QRect r = inWindow(card, &w.window);
        EXPECT_GE(r.top(), 0);
        // The lowest pixel row of a 400-high window is 399, and QRect::bottom() names that row,
        // hence the 1.
        EXPECT_LE(r.bottom(), c.window.height() - 1);
        QScrollArea *scroll = menu->levelScroll(0);
        EXPECT_EQ(scroll->height(), c.expectedBody);
        // The last row can be reached.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        nextTurn();
        ui::ToggleItem *last = menu->rows(0).last();
        const QRect lastRect = inWindow(last, &w.window);
        EXPECT_GE(lastRect.top(), r.top());
        EXPECT_LE(lastRect.bottom(), r.bottom());
        // Being inside the card is not enough: the widget found at the row's centre has to be the
        // row's own content, so nothing covers or clips it there.
        EXPECT_EQ(w.widgetAt(lastRect.center()), last->content());
    }
}

// Checks the state that a menu opens with, before any pointer movement: its highlighted row, its
// scroll position and the side it takes.
TEST(EditDropMenu, SelectedRowsStartHighlightedAndTheFirstLevelTakesItsScrollAndFallback) {
    PopupTestWindow w(QSize(800, 600));
    auto *page = new QWidget(&w.window);
    page->setGeometry(w.window.rect());
    page->show();
    ui::DropMenuWidget::Settings settings;
    // The anchor ends at 580, which leaves 20 below it for a body of 240.
    settings.anchorRect = QRectF(50, 560, 10, 20); // no room below: the fallback goes above
    for (int i = 0; i < 14; ++i) {
        ui::DropMenu entry = editor::dropText(QStringLiteral("第%1项").arg(i), QStringLiteral("Ctrl + %1").arg(i));
        entry.selected = i == 6;
        settings.items.append(entry);
    }
    settings.width = 300;
    settings.itemHeight = 36;
    settings.maxHeight = 240;
    settings.alignment = editor::Alignment::bottomLeft;
    settings.fallbackAlignment = editor::Alignment::topLeft;
    // The rows take 504 in a body of 240, so the range reaches 264 and a start of 20 is not cut
    // back.
    settings.initialScroll = 20;
    auto *menu = new ui::DropMenuWidget(std::move(settings));
    ui::PopupOverlay::of(page)->showPopup(menu, false, false);
    nextTurn();
    EXPECT_TRUE(menu->isHighlighted(0, 6));
    EXPECT_FALSE(menu->isHighlighted(0, 5));
    EXPECT_EQ(menu->levelScroll(0)->verticalScrollBar()->value(), 20);
    const QRect card = inWindow(menu->levelCard(0), &w.window);
    // With the 1 that QRect::bottom() leaves out, the card's lower edge is exactly the anchor's y.
    EXPECT_EQ(card.bottom() + 1, 560); // it ends on the anchor's top
    EXPECT_EQ(card.left(), 50);
}

// Both entries have the same children and differ only in being enabled, so a difference in colour
// or behaviour comes from that flag.
TEST(EditDropMenu, ADisabledEntryWithChildrenShowsAMutedArrowAndOpensNothing) {
    PopupTestWindow w;
    auto *page = new QWidget(&w.window);
    page->setGeometry(w.window.rect());
    page->show();
    ui::DropMenu parent = editor::dropText(QStringLiteral("表格"));
    parent.children = QList<ui::DropMenu>{editor::dropText(QStringLiteral("a")), editor::dropText(QStringLiteral("b")),
                                          editor::dropText(QStringLiteral("c"))};
    ui::DropMenu disabled = parent;
    disabled.enabled = false;
    // A pointer resting where a row appears could count as hovering it and open a level before the
    // test does.
    w.moveTo(QPoint(700, 500)); // the pointer away from where the menu opens
    auto running = editor::showMouseDropMenu(page, QRectF(100, 100, 1, 1), {disabled, parent});
    nextTurn();
    ui::DropMenuWidget *menu = topMenu(page);
    ASSERT_NE(menu, nullptr);
    w.moveTo(menu->rows(0).at(0));
    nextTurn();
    ASSERT_EQ(menu->levelCount(), 1);
    EXPECT_FALSE(menu->isHighlighted(0, 0));
    QWidget *muted = menu->rows(0).at(0)->content();
    QWidget *active = menu->rows(0).at(1)->content();
    // Only the difference is checked, not the shades. If neither row had the property, both
    // colours would be invalid and equal, and this would fail.
    EXPECT_NE(muted->property("chevronColour").value<QColor>(), active->property("chevronColour").value<QColor>());
    // The enabled one opens three children to its right.
    w.moveTo(menu->rows(0).at(1));
    // The second level need not be there in the same turn as the move, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return menu->levelCount() == 2; }));
    EXPECT_EQ(menu->rows(1).size(), 3);
    EXPECT_GE(inWindow(menu->levelCard(1), &w.window).left(), inWindow(menu->rows(0).at(1), &w.window).right());
    editor::hideDropMenu(menu);
}

// The popup takes any widget from the builder and gives it a fixed body. It starts at the view's
// bottom edge and shares either its left or its right edge.
TEST(EditDropMenu, CustomPopupIs240By280BelowTheViewAndRightAlignedNearTheEdge) {
    struct Case {
        const char *name;
        QRect anchor;
        QRect body;
    };
    // At x 700 a body of 240 would end at 940, past the 800 of the window. The anchor's right edge
    // is 760, so the body starts at 760 - 240 = 520. Both anchors end at y 130.
    const std::vector<Case> cases = {
        {"below, left edges aligned", QRect(100, 100, 60, 30), QRect(100, 130, 240, 280)},
        {"near the right edge: right edges aligned", QRect(700, 100, 60, 30), QRect(520, 130, 240, 280)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PopupTestWindow w;
        auto *button = new QWidget(&w.window);
        button->setGeometry(c.anchor);
        button->show();
        QPointer<QWidget> built;
        auto running = editor::showCustomDropMenu(
            [&built](QWidget *) {
                built = new QWidget;
                return built.data();
            },
            button);
        nextTurn();
        ASSERT_TRUE(built);
        // The size belongs to the parent that the popup puts around the built widget, so that
        // parent is measured.
        EXPECT_EQ(inWindow(built->parentWidget(), &w.window), c.body);
        editor::hideDropMenu(built);
    }
}
