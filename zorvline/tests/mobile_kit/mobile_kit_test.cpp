// The phone control kit and its action sheet in a real 390 × 844 window: the 82 % cap with the
// handle and title kept in place, a keyboard lifting the sheet, disabled rows, actions run after
// the close, the row colours by state, the barrier and a drag closing without an action, and
// the cards, tiles, empty state and page frame with and without their optional parts.
#include "../desktop_kit/kit_test_window.h"

#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;
using namespace std::chrono_literals;

namespace {

struct OpenSheet {
    bool done = false;
};

QCoro::Task<> runSheet(QWidget *context, QString title, QList<MobileActionSheetItem> items, std::shared_ptr<OpenSheet> state) {
    co_await showMobileActionSheet(context, std::move(title), std::move(items));
    state->done = true;
}

std::shared_ptr<OpenSheet> openSheet(QWidget *context, const QString &title, QList<MobileActionSheetItem> items) {
    auto state = std::make_shared<OpenSheet>();
    fireAndForget(runSheet(context, title, std::move(items), state));
    return state;
}

QList<MobileActionSheetCard *> openCards(QWidget &window) {
    QList<MobileActionSheetCard *> out;
    for (MobileActionSheetCard *card : window.findChildren<MobileActionSheetCard *>())
        if (card->isVisible())
            out << card;
    return out;
}

MobileActionSheetItem sheetItem(const QString &label, std::function<void()> onTap, bool enabled = true) {
    MobileActionSheetItem item;
    item.icon = QStringLiteral("pencil");
    item.label = label;
    item.onTap = std::move(onTap);
    item.enabled = enabled;
    return item;
}

QRect inWindow(QWidget &window, const QWidget *w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }

} // namespace

TEST(MobileActionSheet, ManyRowsScrollUnderTheCapWhileTheHandleAndTitleStayAndAKeyboardLiftsIt) {
    KitWindow w(QSize(390, 844), Brightness::dark);
    QList<MobileActionSheetItem> items;
    for (int i = 0; i < 30; ++i)
        items << sheetItem(QStringLiteral("第 %1 项操作：一个很长很长的名字会被省略号截断 🎉").arg(i + 1), [] {});
    std::shared_ptr<OpenSheet> state = openSheet(&w.window, QStringLiteral("更多操作"), items);
    ASSERT_TRUE(test::waitUntil([&] { return openCards(w.window).size() == 1; }));
    w.settle();
    MobileActionSheetCard *card = openCards(w.window).first();
    EXPECT_EQ(card->rows().size(), 30);
    const QRect shown = inWindow(w.window, card);
    EXPECT_NEAR(shown.height(), 0.82 * 844, 1.5);
    EXPECT_EQ(shown.bottom() + 1, 844);
    EXPECT_EQ(shown.width(), 390);

    // Scrolling moves the rows, not the handle and title.
    auto *scroll = qobject_cast<QScrollArea *>(card->scrollArea());
    ASSERT_TRUE(scroll);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const QRect handle = inWindow(w.window, card->handle()), header = inWindow(w.window, card->header());
    const QRect firstRow = inWindow(w.window, card->rows().first());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    w.settle();
    EXPECT_EQ(inWindow(w.window, card->handle()), handle);
    EXPECT_EQ(inWindow(w.window, card->header()), header);
    EXPECT_LT(inWindow(w.window, card->rows().first()).top(), firstRow.top());
    // Every row is as wide as the list and at least 54 high.
    for (QWidget *row : card->rows()) {
        EXPECT_GE(row->height(), 54);
        EXPECT_EQ(row->width(), card->rows().first()->width());
    }

    // A keyboard of 300 lifts the sheet onto it and its cap shrinks with it.
    auto *host = w.window.findChild<DrawboardBottomSheetHost *>(QStringLiteral("MobileActionSheetHost"));
    ASSERT_TRUE(host);
    host->followKeyboardInset(300);
    ASSERT_TRUE(test::waitUntil([&] { return inWindow(w.window, card).bottom() + 1 == 844 - 300; }));
    w.settle();
    EXPECT_NEAR(inWindow(w.window, card).height(), 0.82 * (844 - 300), 1.5);
    host->followKeyboardInset(0);
    ASSERT_TRUE(test::waitUntil([&] { return inWindow(w.window, card).bottom() + 1 == 844; }));

    // The barrier closes it without an action.
    EXPECT_FALSE(state->done);
    w.clickAt(QPoint(195, 40));
    ASSERT_TRUE(test::waitUntil([&] { return state->done; }));
    EXPECT_TRUE(openCards(w.window).isEmpty());
}

TEST(MobileActionSheet, DisabledRowsAreInertAndAnActionRunsAfterTheCloseSoItCanOpenTheNextSheet) {
    KitWindow w(QSize(390, 844));
    int disabledRuns = 0, deleteRuns = 0;
    std::shared_ptr<OpenSheet> second;
    bool sheetGoneWhenRun = false;
    QList<MobileActionSheetItem> items{
        sheetItem(QStringLiteral("不可用"), [&] { ++disabledRuns; }, false),
        sheetItem(QStringLiteral("删除"), [&] {
            ++deleteRuns;
            sheetGoneWhenRun = openCards(w.window).isEmpty();
            second = openSheet(&w.window, QStringLiteral("确认删除？"),
                               {sheetItem(QStringLiteral("确认"), [] {})});
        }),
    };
    items[1].destructive = true;
    std::shared_ptr<OpenSheet> first = openSheet(&w.window, QStringLiteral("操作"), items);
    ASSERT_TRUE(test::waitUntil([&] { return openCards(w.window).size() == 1; }));
    w.settle();
    MobileActionSheetCard *card = openCards(w.window).first();
    w.click(card->rows()[0]);
    test::pump(50ms);
    EXPECT_EQ(disabledRuns, 0);
    EXPECT_FALSE(first->done);
    ASSERT_EQ(openCards(w.window).size(), 1);

    w.click(card->rows()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return first->done && second; }));
    EXPECT_EQ(deleteRuns, 1);
    EXPECT_TRUE(sheetGoneWhenRun);
    // The one-row confirmation shows over the page and closes by a drag down on its handle.
    ASSERT_TRUE(test::waitUntil([&] { return openCards(w.window).size() == 1; }));
    w.settle();
    MobileActionSheetCard *confirm = openCards(w.window).first();
    EXPECT_EQ(confirm->rows().size(), 1);
    const QPoint grip = w.centreOf(confirm->handle());
    w.pressAt(grip);
    QTest::mouseMove(w.handle(), grip + QPoint(0, 30));
    QTest::mouseMove(w.handle(), grip + QPoint(0, 90));
    w.releaseAt(grip + QPoint(0, 90));
    ASSERT_TRUE(test::waitUntil([&] { return second->done; }));
    EXPECT_EQ(deleteRuns, 1);
}

TEST(MobileActionSheet, RowsShowTheirTextsOnOneLineCutAndARowFarDownTapsOnceScrolledTo) {
    KitWindow w(QSize(320, 640));
    std::optional<int> ran;
    QList<MobileActionSheetItem> items;
    for (int i = 0; i < 30; ++i) {
        MobileActionSheetItem item =
            sheetItem(QStringLiteral("第 %1 项：把这条很长很长的笔记移动到「项目资料／二〇二六年度计划」🎉").arg(i + 1), [&ran, i] { ran = i; });
        if (i % 3 == 0)
            item.subtitle = QStringLiteral("说明\n第二行");
        items << item;
    }
    items << sheetItem(QString(), [&ran] { ran = 30; });
    std::shared_ptr<OpenSheet> state = openSheet(&w.window, QStringLiteral("更多操作"), items);
    ASSERT_TRUE(test::waitUntil([&] { return openCards(w.window).size() == 1; }));
    w.settle();
    MobileActionSheetCard *card = openCards(w.window).first();
    ASSERT_EQ(card->rows().size(), 31);
    const MobileActionSheetRow *withSubtitle = card->rows()[0], *plain = card->rows()[1], *empty = card->rows().last();
    EXPECT_EQ(plain->height(), 54);
    EXPECT_EQ(empty->height(), 54);
    // A subtitle makes the row as tall as its two lines need, 54 at least.
    EXPECT_GE(withSubtitle->height(), 54);
    EXPECT_GE(withSubtitle->height(), withSubtitle->subtitleRect().bottom() + 1 + 10);
    // One line each: the label cut with an ellipsis between the icon box and the chevron, the
    // subtitle's line break shown as a blank.
    EXPECT_TRUE(plain->shownLabel().endsWith(QChar(0x2026))) << plain->shownLabel().toStdString();
    EXPECT_EQ(withSubtitle->shownSubtitle(), QStringLiteral("说明 第二行"));
    EXPECT_TRUE(empty->shownLabel().isEmpty());
    EXPECT_LE(QFontMetricsF(mobileKitFont(MobileTextStyle::bodyMedium, true)).horizontalAdvance(plain->shownLabel()),
              plain->labelRect().width() + 0.5);
    EXPECT_GE(plain->labelRect().left(), plain->iconBoxRect().right());
    EXPECT_LE(plain->labelRect().right(), plain->chevronRect().left());
    EXPECT_GT(withSubtitle->subtitleRect().top(), withSubtitle->labelRect().bottom());
    // Screen readers get each row's label and subtitle.
    EXPECT_EQ(withSubtitle->accessibleName(), items[0].label);
    EXPECT_EQ(withSubtitle->accessibleDescription(), QStringLiteral("说明\n第二行"));

    // The last row, scrolled into view, runs its own action after the sheet closed.
    auto *scroll = qobject_cast<QScrollArea *>(card->scrollArea());
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    w.settle();
    ASSERT_TRUE(scroll->viewport()->rect().contains(empty->mapTo(scroll->viewport(), empty->rect().center())));
    w.click(empty);
    ASSERT_TRUE(test::waitUntil([&] { return state->done; }));
    EXPECT_EQ(ran, 30);
}

TEST(MobileActionSheet, RowColoursByStateAndADestructiveColourOnTheIconOnly) {
    MobileKitColors c;
    c.primary = QColor(0x2f, 0x7e, 0xd8);
    c.error = QColor(0xd3, 0x2f, 0x2f);
    c.surface = Qt::white;
    c.onSurface = QColor(0x11, 0x11, 0x11);
    c.onSurfaceVariant = QColor(0x55, 0x55, 0x55);
    c.outlineVariant = QColor(0xcc, 0xcc, 0xcc);
    c.surfaceContainerHighest = QColor(0xe6, 0xe6, 0xe6);
    const QColor green(0x2e, 0x7d, 0x32);
    struct Case {
        const char *what;
        bool destructive, enabled;
        std::optional<QColor> color;
        MobileActionSheetRowLook expected;
    };
    const QList<Case> cases{
        {"plain", false, true, std::nullopt,
         {c.primary, MobileKitColors::at(c.surfaceContainerHighest, 72), c.onSurface, c.onSurfaceVariant}},
        {"plain with colour", false, true, green,
         {green, MobileKitColors::at(c.surfaceContainerHighest, 72), c.onSurface, c.onSurfaceVariant}},
        {"destructive", true, true, std::nullopt, {c.error, MobileKitColors::at(c.error, 13), c.error, c.onSurfaceVariant}},
        {"destructive with colour", true, true, green, {green, MobileKitColors::at(c.error, 13), c.error, c.onSurfaceVariant}},
        {"disabled", false, false, green,
         {MobileKitColors::at(c.onSurfaceVariant, 45), MobileKitColors::at(c.surfaceContainerHighest, 65),
          MobileKitColors::at(c.onSurfaceVariant, 55), MobileKitColors::at(c.onSurfaceVariant, 45)}},
    };
    for (const Case &k : cases) {
        MobileActionSheetItem item = sheetItem(QStringLiteral("x"), [] {}, k.enabled);
        item.destructive = k.destructive;
        item.color = k.color;
        const MobileActionSheetRowLook look = MobileActionSheetRowLook::of(item, c);
        EXPECT_EQ(look.icon, k.expected.icon) << k.what;
        EXPECT_EQ(look.iconBox, k.expected.iconBox) << k.what;
        EXPECT_EQ(look.label, k.expected.label) << k.what;
        EXPECT_EQ(look.chevron, k.expected.chevron) << k.what;
    }

    // The built sheet paints its destructive label in the theme's error colour.
    KitWindow w(QSize(390, 844));
    MobileActionSheetItem del = sheetItem(QStringLiteral("删除员工"), [] {});
    del.destructive = true;
    del.color = green;
    std::shared_ptr<OpenSheet> state = openSheet(&w.window, QStringLiteral("操作"), {del});
    ASSERT_TRUE(test::waitUntil([&] { return openCards(w.window).size() == 1; }));
    const MobileActionSheetRow *row = openCards(w.window).first()->rows().first();
    EXPECT_EQ(row->look().label, MobileKitColors::of(&w.window).error);
    EXPECT_EQ(row->look().icon, green);
    EXPECT_EQ(row->look().iconBox, MobileKitColors::at(MobileKitColors::of(&w.window).error, 13));
    QTest::keyClick(w.handle(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return state->done; }));
}

TEST(MobileKit, CardsTilesEmptyStatesAndThePageFrameWithAndWithoutTheirOptionalParts) {
    KitWindow w(QSize(390, 844));
    auto *column = new QVBoxLayout(&w.window);
    // A card without a callback lets the click through to what holds it.
    struct Holder : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    };
    auto *holder = new Holder;
    auto *holderBox = new QVBoxLayout(holder);
    MobileSurfaceCard::Settings plain;
    plain.child = new MobileKitText(QStringLiteral("只读"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface);
    plain.padding = QMarginsF(12, 12, 12, 12);
    auto *still = new MobileSurfaceCard(plain);
    holderBox->addWidget(still);
    column->addWidget(holder);
    int taps = 0;
    MobileActionTile::Settings action;
    action.icon = QStringLiteral("palette");
    action.title = QStringLiteral("主题");
    action.subtitle = QStringLiteral("颜色与壁纸");
    action.onTap = [&] { ++taps; };
    auto *tile = new MobileActionTile(action);
    column->addWidget(tile);
    MobileInfoTile::Settings info;
    info.icon = QStringLiteral("mail");
    info.label = QStringLiteral("邮箱");
    info.value = QString(QStringLiteral("很长的值会在三行之后被截断并以省略号结尾。")).repeated(12);
    auto *infoTile = new MobileInfoTile(info);
    column->addWidget(infoTile);
    MobileEmptyState::Settings empty;
    empty.icon = QStringLiteral("inbox");
    empty.title = QStringLiteral("暂无内容");
    empty.message = QStringLiteral("添加后会显示在这里");
    auto *emptyState = new MobileEmptyState(empty);
    column->addWidget(emptyState);
    w.settle();

    w.click(still);
    EXPECT_EQ(holder->presses, 1);
    EXPECT_FALSE(still->isTappable());
    w.click(tile);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(infoTile->card()->isTappable());

    // The value is cut after three lines with an ellipsis; an info tile without trailing ends
    // with its text, an empty state without action with its message.
    const QStringList lines = infoTile->valueText()->shownLines(infoTile->valueText()->width());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    QLayout *infoRow = infoTile->card()->findChild<MobileIconBox *>()->parentWidget()->layout();
    ASSERT_EQ(infoRow->count(), 2);
    QLayout *emptyColumn = emptyState->card()->findChild<MobileIconBox *>()->parentWidget()->layout();
    auto *last = qobject_cast<MobileKitText *>(emptyColumn->itemAt(emptyColumn->count() - 1)->widget());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text(), empty.message);

    // The frame: no actions or bottom bar unless given; a given back callback is the leading control.
    MobileSettingsScaffold::Settings bare;
    bare.title = QStringLiteral("设置");
    bare.body = new QWidget;
    MobileSettingsScaffold frame(bare);
    EXPECT_EQ(frame.actionsRow(), nullptr);
    EXPECT_EQ(frame.bottomBar(), nullptr);
    EXPECT_EQ(frame.titleBar()->height(), 52);
    int backs = 0;
    MobileSettingsScaffold::Settings full;
    full.title = QStringLiteral("编辑资料");
    full.body = new QWidget;
    full.actions = {new MobileStatusPill({QStringLiteral("已同步"), std::nullopt, QStringLiteral("check")})};
    full.bottomBar = new QWidget;
    full.bottomBar->setFixedHeight(56);
    full.onBack = [&] { ++backs; };
    auto *page = new MobileSettingsScaffold(full);
    column->addWidget(page);
    w.settle();
    ASSERT_TRUE(page->actionsRow());
    EXPECT_TRUE(page->bottomBar()->isVisible());
    EXPECT_EQ(inWindow(w.window, page->bottomBar()).bottom(), inWindow(w.window, page).bottom());
    ASSERT_TRUE(page->backButton()->isVisible());
    w.click(page->backButton());
    EXPECT_EQ(backs, 1);
}

// The phone's tappable controls by keyboard: a tappable card and a task page button (bare and
// filled with the accent) are Tab stops that Space and Enter press once, that draw a ring only
// while they hold the keyboard and look as before once it left; a tap leaves no focus on them.
// A card without a tap is no stop.
TEST(MobileKit, TappableCardsAndTaskButtonsTakeTabSpaceAndEnterAndShowTheKeyboardOnlyWhileTheyHoldIt) {
    KitWindow w(QSize(390, 844));
    auto *column = new QVBoxLayout(&w.window);
    auto *start = new QLineEdit;
    column->addWidget(start);
    MobileSurfaceCard::Settings plain;
    plain.child = new MobileKitText(QStringLiteral("只读"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface);
    plain.padding = QMarginsF(12, 12, 12, 12);
    auto *still = new MobileSurfaceCard(plain);
    column->addWidget(still);
    int cardTaps = 0, bareTaps = 0, filledTaps = 0;
    MobileActionTile::Settings action;
    action.icon = QStringLiteral("palette");
    action.title = QStringLiteral("主题");
    action.subtitle = QStringLiteral("颜色与壁纸");
    action.onTap = [&] { ++cardTaps; };
    auto *tile = new MobileActionTile(action);
    column->addWidget(tile);
    TaskPageButton::Look bareLook;
    bareLook.foreground = MobileKitColors::of(&w.window).onSurfaceVariant;
    auto *bare = new TaskPageButton(QStringLiteral("x"), QString(), bareLook, [&] { ++bareTaps; });
    column->addWidget(bare);
    TaskPageButton::Look filledLook;
    filledLook.background = MobileKitColors::of(&w.window).primary;
    filledLook.foreground = QColor(Qt::white);
    auto *filled = new TaskPageButton(QStringLiteral("plus"), QStringLiteral("创建"), filledLook, [&] { ++filledTaps; });
    column->addWidget(filled);
    column->addStretch();
    w.settle();
    QApplication::setActiveWindow(&w.window);
    start->setFocus(Qt::OtherFocusReason);
    w.settle();

    struct Stop {
        const char *name;
        QWidget *widget;
        int *taps;
    };
    const std::vector<Stop> stops{{"tappable card", tile->card(), &cardTaps}, {"bare button", bare, &bareTaps}, {"filled button", filled, &filledTaps}};
    std::vector<QImage> unfocused;
    for (const Stop &s : stops)
        unfocused.push_back(s.widget->grab().toImage());
    for (const Stop &s : stops) {
        SCOPED_TRACE(s.name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        w.settle();
        ASSERT_EQ(QApplication::focusWidget(), s.widget) << "Tab does not reach it (or stops on the card without a tap)";
        EXPECT_NE(s.widget->grab().toImage(), unfocused[&s - stops.data()]) << "no ring while it has the keyboard";
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            const int before = *s.taps;
            QTest::keyPress(s.widget, key);
            EXPECT_EQ(*s.taps, before) << "pressed before the key came up";
            QTest::keyRelease(s.widget, key);
            EXPECT_EQ(*s.taps, before + 1) << "key " << key;
        }
        // A key held as the focus leaves presses nothing.
        const int before = *s.taps;
        QTest::keyPress(s.widget, Qt::Key_Space);
        start->setFocus(Qt::OtherFocusReason);
        QTest::keyRelease(s.widget, Qt::Key_Space);
        EXPECT_EQ(*s.taps, before);
        s.widget->setFocus(Qt::TabFocusReason);
    }
    // Once the keyboard is elsewhere every control looks as it did before.
    start->setFocus(Qt::OtherFocusReason);
    w.settle();
    for (const Stop &s : stops)
        EXPECT_EQ(s.widget->grab().toImage(), unfocused[&s - stops.data()]) << s.name;
    // A tap leaves the keyboard where it was.
    w.click(bare);
    w.click(tile);
    EXPECT_EQ(QApplication::focusWidget(), start);
    EXPECT_EQ(bareTaps, 4);
    EXPECT_EQ(cardTaps, 4);
    EXPECT_FALSE(still->focusPolicy() & Qt::TabFocus);
}

// The rows of an action sheet are no Tab stops: the sheet keeps the keys and moves its outline.
TEST(MobileActionSheet, RowsAreNoTabStopsTheSheetKeepsTheKeys) {
    KitWindow w(QSize(390, 844));
    QApplication::setActiveWindow(&w.window);
    auto state = openSheet(&w.window, QStringLiteral("操作"), {sheetItem(QStringLiteral("重命名"), [] {}), sheetItem(QStringLiteral("删除"), [] {})});
    ASSERT_TRUE(test::waitUntil([&] { return openCards(w.window).size() == 1; }, 3s));
    w.settle();
    MobileActionSheetCard *card = openCards(w.window).first();
    ASSERT_EQ(card->rows().size(), 2);
    for (MobileActionSheetRow *row : card->rows())
        EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QApplication::focusWidget(), card);
}
