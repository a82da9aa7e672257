// The employee card and the empty state: texts, surfaces, click and the
// card's menu (chosen and dismissed), in a real window.
#include "../../desktop_kit/kit_test_window.h"

#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/widget/employee_card.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Shows one card at a time in a real window and counts its callbacks. The callbacks capture this,
// so a host must stay where it was made while its card lives.
struct EmployeeCardHost {
    kit_test::KitWindow w{QSize(420, 300)};
    int taps = 0, deletes = 0;
    EmployeeCard *card = nullptr;

    void show(std::optional<QString> description, bool selected = false, bool online = true) {
        // Each call replaces the card, so a test can go through several states with one host. On
        // the first call card is null, and deleting null does nothing.
        delete card;
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("e1");
        // Too long for a card 300 wide, which the check for an elided name relies on.
        e.name = QStringLiteral("超长名字的产品经理助理（负责需求整理与评审）😀");
        e.description = std::move(description);
        card = new EmployeeCard({e, selected, online, [this] { ++taps; }, [this] { ++deletes; }}, &w.window);
        // The card covers x from 10 to 309 in a window 420 wide, so a pointer at (400, 280) rests
        // outside it.
        card->setGeometry(10, 10, 300, card->sizeHint().height());
        card->show();
        w.settle();
    }
    void rightClick() {
        const QPoint p = w.centreOf(card);
        w.moveTo(p);
        // The click goes to the window's handle and not to the card itself, so Qt has to find the
        // card under the pointer as it does for a user.
        QTest::mouseClick(w.handle(), Qt::RightButton, {}, p);
        w.settle();
    }
};

} // namespace

TEST(EmployeeCardTest, DescriptionAndSurfaces) {
    // A missing description and one of blanks both give the placeholder. Other text is trimmed at
    // both ends before it is shown.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("暂无简介")},
        {QStringLiteral("   \t "), QStringLiteral("暂无简介")},
        {QStringLiteral("  负责代码评审  "), QStringLiteral("负责代码评审")},
    };
    for (const auto &[stored, shown] : cases)
        EXPECT_EQ(EmployeeCard::descriptionFor(stored), shown);

    EmployeeCardHost host;
    host.show(QStringLiteral(" "), /*selected=*/false, /*online=*/false);
    EXPECT_EQ(host.card->descriptionText(), QStringLiteral("暂无简介"));
    EXPECT_TRUE(host.card->nameText()->isElided());
    QStringList badge;
    for (auto *t : host.card->badge()->findChildren<DesktopText *>())
        badge << t->text();
    // Comparing the whole list shows that the badge holds this one text and no other.
    EXPECT_EQ(badge, QStringList{QStringLiteral("离线")});
    const DesktopTheme &c = currentDesktopTheme();
    host.w.moveTo(QPoint(400, 280)); // the pointer may have been left over the card's place
    EXPECT_EQ(host.card->backgroundColor().alpha(), 0);
    host.w.moveTo(host.card);
    EXPECT_TRUE(host.card->isHovered());
    EXPECT_EQ(host.card->backgroundColor(), DesktopLayoutTokens::neutralSurfaceHoverColor(c));
    host.w.moveTo(QPoint(400, 280));
    EXPECT_FALSE(host.card->isHovered());

    host.show(QStringLiteral("x"), /*selected=*/true);
    host.w.moveTo(host.card);
    // The pointer is over the card here as well, so this shows that the selected surface wins over
    // the hover surface.
    EXPECT_EQ(host.card->backgroundColor(), DesktopLayoutTokens::neutralSurfacePressedColor(c));
    EXPECT_EQ(host.card->nameText()->textStyle().color, DesktopLayoutTokens::primaryStrongColor(c));
}

TEST(EmployeeCardTest, ClickTapsAndTheMenuDeletesOnlyWhenChosen) {
    EmployeeCardHost host;
    host.show(QStringLiteral("负责代码评审"));
    host.w.click(host.card);
    EXPECT_EQ(host.taps, 1);
    EXPECT_EQ(host.deletes, 0);

    // Dismissed: nothing is called.
    host.rightClick();
    // The menu is looked up among the window's popups, and a null result means none is shown. The
    // ASSERT stops the test before entries() is read.
    auto *menu = kit_test::shownInPopups<DesktopPopupMenuCard>(host.w.window);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->entries().size(), 1);
    EXPECT_EQ(menu->entries()[0].label, QStringLiteral("删除员工"));
    EXPECT_EQ(menu->entries()[0].icon, QStringLiteral("trash-2"));
    EXPECT_EQ(menu->entries()[0].textColor(), DesktopLayoutTokens::roseColor(currentDesktopTheme()));
    QTest::keyClick(host.w.handle(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !kit_test::shownInPopups<DesktopPopupMenuCard>(host.w.window); }));
    // One more settle after the menu has gone lets a late callback arrive before the counters are
    // read.
    host.w.settle();
    EXPECT_EQ(host.deletes, 0);
    EXPECT_EQ(host.taps, 1);

    // Chosen: onDelete once, no tap.
    host.rightClick();
    // The lookup is repeated because the first menu was dismissed and its pointer must not be used
    // again.
    menu = kit_test::shownInPopups<DesktopPopupMenuCard>(host.w.window);
    ASSERT_TRUE(menu);
    host.w.click(menu->rows()[0]);
    // The delete is waited for, since it need not have run when the click returns. With taps still
    // at 1, neither the right click nor the click on the row counted as a tap on the card.
    EXPECT_TRUE(test::waitUntil([&] { return host.deletes == 1; }));
    EXPECT_EQ(host.taps, 1);
}

TEST(EmployeeCardTest, EmptyStateShowsWhatItIsGiven) {
    kit_test::KitWindow w(QSize(400, 300));
    EmployeeEmptyState bare({QStringLiteral("message-circle"), QStringLiteral("选择一个会话开始对话")}, &w.window);
    EXPECT_EQ(bare.title()->text(), QStringLiteral("选择一个会话开始对话"));
    EXPECT_EQ(bare.title()->textStyle().size, 15.0);
    // Parts that are not given are null pointers, not empty widgets, so callers have to test them
    // before use.
    EXPECT_EQ(bare.description(), nullptr);
    EXPECT_EQ(bare.action(), nullptr);
    // Made without a parent: the empty state takes it as its child, as checked below, and Qt then
    // deletes it together with that parent.
    auto *button = new QPushButton(QStringLiteral("新建"));
    EmployeeEmptyState full({QStringLiteral("bot"), QStringLiteral("暂无员工"), QStringLiteral("创建一个员工开始工作"), button}, &w.window);
    ASSERT_TRUE(full.description());
    EXPECT_EQ(full.description()->text(), QStringLiteral("创建一个员工开始工作"));
    EXPECT_EQ(full.action(), button);
    EXPECT_EQ(button->parentWidget(), &full);
}
