// The menu anchor: side and first frame, outside taps, nested anchors, scrolling, resizing and keys.
#include "popup_test_window.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/menu_item_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <utility>

using namespace zorv;
using namespace zorv::ui;
using namespace zorv::ui::popup_test;

namespace {

CustomMenuAnchor::ItemBuilder entry(const QString &label, std::function<void()> onPressed = [] {}) {
    return [label, onPressed](QWidget *context) -> QWidget * {
        return new MenuItemButton({QIcon(), QIcon(), label, onPressed, {}}, context);
    };
}

QList<CustomMenuAnchor::ItemBuilder> entries(int n) {
    QList<CustomMenuAnchor::ItemBuilder> out;
    for (int i = 0; i < n; ++i)
        out.append(entry(QStringLiteral("条目%1").arg(i)));
    return out;
}

// An entry "更多" with a submenu of two entries, driven by the controller; `nested` gets its anchor.
CustomMenuAnchor::ItemBuilder nestedMenuEntry(CustomMenuController &controller, QPointer<CustomMenuAnchor> &nested) {
    return [&controller, &nested](QWidget *context) -> QWidget * {
        CustomMenuAnchor::Settings s;
        s.controller = &controller;
        s.items = entries(2);
        s.builder = [](QWidget *ctx, CustomMenuController *) { return new QPushButton(QStringLiteral("更多"), ctx); };
        nested = new CustomMenuAnchor(std::move(s), context);
        return nested.data();
    };
}

// Paints of menu panels, with the side their layer had at that moment.
class PanelPaintSpy : public QObject {
public:
    QList<bool> sides;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QStringLiteral("CustomMenuPanel"))
            if (auto *layer = qobject_cast<SubmenuView *>(static_cast<QWidget *>(watched)->parentWidget()))
                sides.append(layer->opensBelow());
        return false;
    }
};

struct AnchorFixture {
    PopupTestWindow w;
    CustomMenuController controller;
    CustomMenuAnchor *anchor = nullptr;
    QList<bool> styleCalls;

    AnchorFixture(QRect where, QList<CustomMenuAnchor::ItemBuilder> items, QWidget *parent = nullptr,
                  QSize window = QSize(800, 600))
        : w(window) {
        CustomMenuAnchor::Settings s;
        s.controller = &controller;
        s.items = std::move(items);
        s.styleBuilder = [this](QWidget *, bool opensBelow) {
            styleCalls.append(opensBelow);
            return MenuStyle();
        };
        s.builder = [](QWidget *context, CustomMenuController *) {
            auto *button = new QPushButton(QStringLiteral("菜单"), context);
            button->setObjectName(QStringLiteral("Trigger"));
            return button;
        };
        anchor = new CustomMenuAnchor(std::move(s), parent ? parent : &w.window);
        anchor->setGeometry(where);
        anchor->show();
        nextTurn();
    }
    SubmenuView *layer() { return anchor->menuLayer(); }
    QRect menuRect() { return layer()->menuRect().toRect(); }
};

} // namespace

TEST(CustomMenuAnchor, OpensBelowItsTriggerAndShowsOnTheNextTurn) {
    AnchorFixture f(QRect(100, 100, 120, 32), entries(3));
    f.controller.open();
    ASSERT_TRUE(f.controller.isOpen());
    SubmenuView *layer = f.layer();
    ASSERT_NE(layer, nullptr);
    // The first layout is invisible; it reports its side and asks for full opacity on the next turn.
    EXPECT_FALSE(layer->panel()->isVisible());
    EXPECT_TRUE(layer->inputRegion().isEmpty());
    EXPECT_EQ(f.styleCalls, QList<bool>{true});
    nextTurn();
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_TRUE(layer->panel()->isVisible());
    EXPECT_TRUE(layer->opensBelow());
    EXPECT_EQ(f.menuRect().topLeft(), QPoint(100, 132)); // start edges aligned, right under the trigger
    EXPECT_EQ(f.styleCalls, (QList<bool>{true, true}));
    f.controller.open(); // opening an open menu does nothing
    EXPECT_EQ(f.layer(), layer);
    f.controller.close();
    EXPECT_FALSE(f.controller.isOpen());
    EXPECT_EQ(f.layer(), nullptr);
    f.controller.close(); // nor does closing a closed one
}

TEST(CustomMenuAnchor, NearTheBottomOpensAboveAndItsFirstVisibleFrameHasThatStyle) {
    AnchorFixture f(QRect(100, 560, 120, 32), entries(4));
    PanelPaintSpy spy;
    qApp->installEventFilter(&spy);
    f.controller.open();
    EXPECT_FALSE(f.layer()->panel()->isVisible());
    EXPECT_EQ(f.styleCalls, QList<bool>{true}); // laid out once as if below, unseen
    nextTurn();
    f.w.window.repaint();
    nextTurn();
    qApp->removeEventFilter(&spy);
    EXPECT_FALSE(f.layer()->opensBelow());
    EXPECT_EQ(f.styleCalls, (QList<bool>{true, false}));
    EXPECT_EQ(f.menuRect().bottom() + 1, 560); // its bottom on the trigger's top
    ASSERT_FALSE(spy.sides.isEmpty());
    EXPECT_FALSE(spy.sides.contains(true)) << "a frame was painted with the style for below";
}

TEST(CustomMenuAnchor, TapOutsideTheChainClosesItATapOnItsOwnTriggerDoesNot) {
    AnchorFixture f(QRect(100, 100, 120, 32), entries(3));
    auto *page = new PressTarget(&f.w.window);
    page->setGeometry(400, 300, 300, 200);
    page->show();
    f.anchor->raise();
    f.controller.open();
    nextTurn();
    f.w.click(f.anchor->trigger());
    nextTurn();
    EXPECT_TRUE(f.controller.isOpen());
    f.w.clickAt(f.layer()->menuRect().center().toPoint()); // inside the menu
    EXPECT_TRUE(f.controller.isOpen());
    f.w.click(page);
    EXPECT_FALSE(f.controller.isOpen());
    EXPECT_EQ(page->presses, 1); // the outside tap is not consumed
}

TEST(CustomMenuAnchor, NestedAnchorsFindTheirParentAndOpeningOneClosesItsSiblings) {
    CustomMenuController a, b;
    QPointer<CustomMenuAnchor> nestedA, nestedB;
    auto nested = [](CustomMenuController *controller, const QString &label, QPointer<CustomMenuAnchor> *made) {
        return [controller, label, made](QWidget *context) -> QWidget * {
            CustomMenuAnchor::Settings s;
            s.controller = controller;
            s.items = entries(2);
            s.builder = [label](QWidget *ctx, CustomMenuController *c) {
                return new MenuItemButton({QIcon(), QIcon(), label, [c] { c->open(); }, {}}, ctx);
            };
            *made = new CustomMenuAnchor(std::move(s), context);
            return made->data();
        };
    };
    AnchorFixture f(QRect(100, 100, 120, 32),
                    {nested(&a, QStringLiteral("子菜单甲"), &nestedA), nested(&b, QStringLiteral("子菜单乙"), &nestedB)});
    f.controller.open();
    nextTurn();
    ASSERT_TRUE(nestedA && nestedB);
    a.open();
    nextTurn();
    EXPECT_EQ(nestedA->parentAnchor(), f.anchor);
    EXPECT_EQ(nestedA->rootAnchor(), f.anchor);
    EXPECT_EQ(f.anchor->childAnchors().size(), 2);
    ASSERT_TRUE(a.isOpen());
    // Beside its entry, top edges aligned.
    const QRectF entryBox = nestedA->menuLayer()->anchorRect();
    EXPECT_EQ(nestedA->menuLayer()->menuRect().topLeft(), entryBox.topRight());
    b.open();
    EXPECT_FALSE(a.isOpen());
    EXPECT_TRUE(b.isOpen());
    EXPECT_TRUE(f.controller.isOpen());
    nextTurn();
    // A tap in the nested menu is inside the chain.
    f.w.clickAt(nestedB->menuLayer()->menuRect().center().toPoint() + QPoint(0, 0));
    EXPECT_TRUE(b.isOpen());
    // Closing the root closes the chain.
    f.controller.close();
    EXPECT_FALSE(b.isOpen());
}

TEST(CustomMenuAnchor, ScrollingTheListAroundTheTriggerClosesItScrollingInsideTheMenuDoesNot) {
    PopupTestWindow w;
    auto *scroll = new QScrollArea(&w.window);
    scroll->setGeometry(0, 0, 400, 300);
    auto *content = new QWidget;
    content->setFixedSize(380, 2000);
    scroll->setWidget(content);
    scroll->show();
    CustomMenuController controller;
    CustomMenuAnchor::Settings s;
    s.controller = &controller;
    s.items = entries(40); // taller than the window: the menu scrolls
    s.builder = [](QWidget *ctx, CustomMenuController *) { return new QPushButton(QStringLiteral("菜单"), ctx); };
    auto *anchor = new CustomMenuAnchor(std::move(s), content);
    anchor->setGeometry(20, 20, 100, 30);
    anchor->show();
    nextTurn();

    controller.open();
    nextTurn();
    auto *menuScroll = anchor->menuLayer()->panel()->findChild<QScrollArea *>();
    ASSERT_NE(menuScroll, nullptr);
    ASSERT_GT(menuScroll->verticalScrollBar()->maximum(), 0);
    menuScroll->verticalScrollBar()->setValue(100);
    nextTurn();
    EXPECT_TRUE(controller.isOpen());
    scroll->verticalScrollBar()->setValue(50);
    EXPECT_FALSE(controller.isOpen());
}

TEST(CustomMenuAnchor, AnEntryThatGrowsWhileTheMenuIsOpenGrowsTheMenu) {
    // An entry that shows a loading row first and its rows once its data has come.
    QPointer<QWidget> panel;
    AnchorFixture f(QRect(100, 100, 120, 32), {[&](QWidget *context) -> QWidget * {
                        panel = new QWidget(context);
                        auto *column = new QVBoxLayout(panel);
                        column->setContentsMargins(0, 0, 0, 0);
                        column->addWidget(new MenuItemButton({QIcon(), QIcon(), QStringLiteral("加载中"), [] {}, {}}));
                        return panel.data();
                    }});
    f.controller.open();
    nextTurn();
    ASSERT_TRUE(panel);
    const int oneRow = f.menuRect().height();
    for (int i = 0; i < 3; ++i)
        panel->layout()->addWidget(new MenuItemButton({QIcon(), QIcon(), QStringLiteral("仓库%1").arg(i), [] {}, {}}));
    nextTurn();
    nextTurn();
    auto *menuScroll = f.layer()->panel()->findChild<QScrollArea *>();
    ASSERT_NE(menuScroll, nullptr);
    EXPECT_GE(f.menuRect().height(), oneRow + 3 * panel->layout()->itemAt(0)->widget()->sizeHint().height() - 1);
    EXPECT_EQ(menuScroll->verticalScrollBar()->maximum(), 0) << "the rows are hidden behind a scroll bar";
}

TEST(CustomMenuAnchor, WindowResizeClosesTheWholeChain) {
    CustomMenuController nestedController;
    QPointer<CustomMenuAnchor> nested;
    AnchorFixture f(QRect(100, 100, 120, 32), {[&](QWidget *context) -> QWidget * {
                        CustomMenuAnchor::Settings s;
                        s.controller = &nestedController;
                        s.items = entries(2);
                        s.builder = [](QWidget *ctx, CustomMenuController *) {
                            return new QPushButton(QStringLiteral("更多"), ctx);
                        };
                        nested = new CustomMenuAnchor(std::move(s), context);
                        return nested.data();
                    }});
    f.controller.open();
    nextTurn();
    nestedController.open();
    nextTurn();
    ASSERT_TRUE(nestedController.isOpen());
    f.w.window.resize(700, 500);
    nextTurn();
    EXPECT_FALSE(nestedController.isOpen());
    EXPECT_FALSE(f.controller.isOpen());
}

TEST(CustomMenuAnchor, EscapeInsideClosesTheChainButNotWithFocusOutside) {
    CustomMenuController nestedController;
    QPointer<CustomMenuAnchor> nested;
    AnchorFixture f(QRect(100, 100, 120, 32), {entry(QStringLiteral("第一")), nestedMenuEntry(nestedController, nested)});
    auto *elsewhere = new QPushButton(QStringLiteral("别处"), &f.w.window);
    elsewhere->setGeometry(500, 400, 100, 30);
    elsewhere->show();

    // Focus outside the menu: Escape does not close it.
    f.controller.open();
    nextTurn();
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_Escape);
    EXPECT_TRUE(f.controller.isOpen());

    // Focus on an entry of the nested menu: the whole chain closes.
    nestedController.open();
    nextTurn();
    QList<QWidget *> nestedEntries = nested->menuLayer()->focusableEntries();
    ASSERT_FALSE(nestedEntries.isEmpty());
    nestedEntries.first()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), nestedEntries.first());
    QTest::keyClick(nestedEntries.first(), Qt::Key_Escape);
    EXPECT_FALSE(nestedController.isOpen());
    EXPECT_FALSE(f.controller.isOpen());

    // Focus on the trigger: the dismiss action closes it, and is enabled only while open.
    f.controller.open();
    nextTurn();
    CustomDismissMenuAction dismiss(&f.controller);
    EXPECT_TRUE(dismiss.isEnabled());
    f.anchor->trigger()->setFocus();
    QTest::keyClick(f.anchor->trigger(), Qt::Key_Escape);
    EXPECT_FALSE(f.controller.isOpen());
    EXPECT_FALSE(dismiss.isEnabled());
}

TEST(CustomMenuAnchor, LeftAndRightNeverMoveFocusUpStopsAtTheFirstEntry) {
    AnchorFixture f(QRect(100, 100, 120, 32), entries(3));
    f.controller.open();
    nextTurn();
    const QList<QWidget *> items = f.layer()->focusableEntries();
    ASSERT_EQ(items.size(), 3);
    items[1]->setFocus();
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyClick(items[1], key);
        EXPECT_EQ(QApplication::focusWidget(), items[1]) << key;
    }
    QTest::keyClick(items[1], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), items[2]);
    QTest::keyClick(items[2], Qt::Key_Tab); // traversal wraps within the menu
    EXPECT_EQ(QApplication::focusWidget(), items[0]);
    QTest::keyClick(items[0], Qt::Key_Up); // on the first entry: nothing
    EXPECT_EQ(QApplication::focusWidget(), items[0]);
    QTest::keyClick(items[0], Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), items[2]);
    // Around the trigger: Tab is consumed, Down enters the menu below.
    f.anchor->trigger()->setFocus();
    QTest::keyClick(f.anchor->trigger(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.anchor->trigger());
    QTest::keyClick(f.anchor->trigger(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), items[0]);
    EXPECT_TRUE(f.controller.isOpen());
    // From the trigger, Home or Page Up go to the first entry, End or Page Down to the last.
    const std::pair<Qt::Key, int> jumps[] = {{Qt::Key_End, 2}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 0}};
    for (const auto &[key, at] : jumps) {
        f.anchor->trigger()->setFocus();
        QTest::keyClick(f.anchor->trigger(), key);
        EXPECT_EQ(QApplication::focusWidget(), items[at]) << key;
    }
    EXPECT_TRUE(f.controller.isOpen());
}

// A text field that opens a menu keeps the caret's keys: Home and End move its caret, the menu
// stays open and no entry takes the focus.
TEST(CustomMenuAnchor, AFieldThatOpensTheMenuKeepsHomeAndEnd) {
    PopupTestWindow w(QSize(800, 600));
    CustomMenuController controller;
    CustomMenuAnchor::Settings s;
    s.controller = &controller;
    s.items = entries(3);
    s.styleBuilder = [](QWidget *, bool) { return MenuStyle(); };
    QPointer<QLineEdit> field;
    s.builder = [&field](QWidget *context, CustomMenuController *) {
        field = new QLineEdit(QStringLiteral("搜索词"), context);
        return field.data();
    };
    auto *anchor = new CustomMenuAnchor(std::move(s), &w.window);
    anchor->setGeometry(QRect(100, 100, 160, 32));
    anchor->show();
    nextTurn();
    ASSERT_NE(field, nullptr);
    controller.open();
    nextTurn();
    field->setFocus();
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    EXPECT_EQ(field->cursorPosition(), 3);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_TRUE(controller.isOpen());
}

// An entry that holds a submenu: Right opens it with its first entry focused, Left goes back
// to the entry and closes it, as desktop menus do; Right on an entry without one does nothing.
TEST(CustomMenuAnchor, RightOpensAnEntrysSubmenuAndLeftGoesBackToTheEntry) {
    CustomMenuController nestedController;
    QPointer<CustomMenuAnchor> nested;
    AnchorFixture f(QRect(100, 100, 120, 32), {entry(QStringLiteral("第一")), nestedMenuEntry(nestedController, nested)});
    f.controller.open();
    nextTurn();
    const QList<QWidget *> items = f.layer()->focusableEntries();
    ASSERT_EQ(items.size(), 2);
    ASSERT_TRUE(nested);
    QWidget *more = nested->trigger();
    ASSERT_EQ(items[1], more);
    items[0]->setFocus();
    QTest::keyClick(items[0], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), items[0]);
    EXPECT_FALSE(nestedController.isOpen());

    more->setFocus();
    QTest::keyClick(more, Qt::Key_Right);
    ASSERT_TRUE(nestedController.isOpen());
    nextTurn();
    const QList<QWidget *> inner = nested->menuLayer()->focusableEntries();
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), inner[0]);
    QTest::keyClick(inner[0], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), inner[1]);
    QTest::keyClick(inner[1], Qt::Key_Left);
    EXPECT_FALSE(nestedController.isOpen());
    EXPECT_TRUE(f.controller.isOpen());
    EXPECT_EQ(QApplication::focusWidget(), more);
    // Left in the top menu does nothing; Right on the entry of an open submenu enters it.
    QTest::keyClick(more, Qt::Key_Left);
    EXPECT_TRUE(f.controller.isOpen());
    EXPECT_EQ(QApplication::focusWidget(), more);
    nestedController.open();
    nextTurn();
    QTest::keyClick(more, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), nested->menuLayer()->focusableEntries().value(0));
}

TEST(CustomMenuController, WithoutAnAttachedAnchorOpenAndCloseDoNothing) {
    CustomMenuController controller;
    controller.open();
    controller.close();
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(controller.anchor(), nullptr);
    CustomDismissMenuAction dismiss(&controller);
    EXPECT_FALSE(dismiss.isEnabled());
    dismiss.invoke();
    {
        AnchorFixture f(QRect(100, 100, 120, 32), entries(2));
        f.anchor->setController(&controller); // the configuration got another controller
        EXPECT_EQ(f.controller.anchor(), nullptr);
        EXPECT_EQ(controller.anchor(), f.anchor);
        controller.open();
        EXPECT_TRUE(controller.isOpen());
        EXPECT_FALSE(f.controller.isOpen());
    }
    // The anchor ended (open at the time): the controller is detached and does nothing.
    EXPECT_EQ(controller.anchor(), nullptr);
    controller.open();
    controller.close();
    EXPECT_FALSE(controller.isOpen());
}
