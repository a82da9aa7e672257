// Back, forward and the create button of the title bar, against the route history
// and a real space database.
#include "page_frame_fixtures.h"
#include "features/note/service/note_service.h"
#include "core/navigation/navigation_helper.h"
#include "kit/desktop/desktop_button.h"
#include "parts/nav/global_nav_buttons.h"
#include "parts/nav/titlebar_create_note_button.h"
#include "parts/nav/titlebar_nav_icon.h"
#include "parts/nav/user_avatar_button.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/error_report.h"

#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;
using namespace zorv::page_frame_test;

namespace {
// Runs the query coroutine to its end and counts what comes back, so the double-click test below
// compares stored notes and not the button's own idea of what it created.
int navButtonsNoteCount(const QString &spaceId) {
    return int(test::run(NoteServiceImpl::getInstance(spaceId).queryNoteList(QString(), {}, QString(), std::nullopt)).size());
}
} // namespace

TEST(GlobalNavButtons, BackAndForwardFollowTheHistoryEnds) {
    // The route history is one instance for the whole process. The recorder resets it here, which
    // is why both buttons can be expected greyed below, and being declared before the window it is
    // destroyed after it, so the navigate callback outlives the widgets.
    RecordedMoves moves;
    auto &history = GlobalRouteHistoryService::instance();
    KitWindow w(QSize(400, 100));
    auto *nav = new GlobalNavButtons(&history, &w.window);
    nav->show();
    w.settle();
    EXPECT_FALSE(nav->backButton()->isEnabled());
    EXPECT_FALSE(nav->forwardButton()->isEnabled());
    EXPECT_EQ(nav->backButton()->toolTip(), QStringLiteral("后退 (Alt+←)"));
    EXPECT_EQ(nav->forwardButton()->toolTip(), QStringLiteral("前进 (Alt+→)"));
    w.click(nav->backButton()); // greyed: nothing happens
    EXPECT_TRUE(moves.locations.isEmpty());

    history.initializeWithRoute(QStringLiteral("/note"));
    // The history now holds /note and /task with the position on the last one: there is something
    // behind and nothing ahead. With two entries a single step back reaches the start, so the two
    // buttons swap their states.
    history.push(nav, NavigationHelper::createPageItem(QStringLiteral("/task")));
    EXPECT_TRUE(nav->backButton()->isEnabled());
    EXPECT_FALSE(nav->forwardButton()->isEnabled());
    w.click(nav->backButton());
    EXPECT_EQ(moves.locations.last(), QStringLiteral("/note"));
    EXPECT_FALSE(nav->backButton()->isEnabled());
    EXPECT_TRUE(nav->forwardButton()->isEnabled());
    w.click(nav->forwardButton());
    EXPECT_EQ(moves.locations.last(), QStringLiteral("/task"));
    EXPECT_FALSE(nav->forwardButton()->isEnabled());
    // Deleting a child widget by hand also takes it off its parent's list, so the window does not
    // delete it a second time.
    delete nav;
}

TEST(TitlebarNavIcon, TypesDrawTheirIcons) {
    EXPECT_EQ(TitlebarNavIcon::lucideName(TitlebarNavIconType::rightSidebarExpanded), QStringLiteral("panel-right"));
    EXPECT_EQ(TitlebarNavIcon::lucideName(TitlebarNavIconType::rightSidebarCollapsed), QStringLiteral("panel-right-close"));
    EXPECT_EQ(TitlebarNavIcon::lucideName(TitlebarNavIconType::createDrawBoard), QStringLiteral("square-pen"));
    // This type has no icon name, so its picture is checked by pixels further down and not by
    // name.
    EXPECT_TRUE(TitlebarNavIcon::lucideName(TitlebarNavIconType::sidebarExpanded).isEmpty());
    EXPECT_DOUBLE_EQ(TitlebarNavIcon::strokeWidth(TitlebarNavIconType::back), 1.8);
    EXPECT_DOUBLE_EQ(TitlebarNavIcon::strokeWidth(TitlebarNavIconType::create), 1.7);
    // The two sidebar states differ only by where the line is drawn.
    TitlebarNavIcon expanded(TitlebarNavIconType::sidebarExpanded, 20), collapsed(TitlebarNavIconType::sidebarCollapsed, 20);
    EXPECT_EQ(expanded.currentColor(), QColor(Qt::black));
    // grab() paints a widget that was not shown, so no window is needed here. pixel() counts
    // device pixels, so the coordinates below fit a device pixel ratio of 1.
    const QImage a = expanded.grab().toImage(), b = collapsed.grab().toImage();
    EXPECT_NE(a, b);
    EXPECT_GT(qAlpha(a.pixel(8, 10)), 0);      // the line at x 8.1
    EXPECT_GT(qAlpha(b.pixel(6, 10)), 0);      // the line at x 6.1
}

TEST(TitlebarCreateNoteButton, MenuStaysWhileThePointerIsOnButtonOrMenu) {
    RecordedMoves moves;
    KitWindow w(QSize(500, 400));
    auto *button = new TitlebarCreateNoteButton(&w.window);
    button->move(100, 10);
    button->show();
    w.settle();
    // Moving the pointer over the button is enough to open the menu; no click is sent.
    w.moveTo(button->button());
    ASSERT_TRUE(button->isMenuOpen());
    QWidget *menu = button->menu();
    // The button's top is mapped into the window, as the menu's y is compared in window
    // coordinates. A button whose top is at 10 puts the menu at 10 + 26 + 2 = 38.
    EXPECT_EQ(menu->y(), button->button()->mapTo(&w.window, QPoint(0, 0)).y() + 26 + 2);
    QStringList labels;
    // findChildren walks the children in order, so the comparison below holds the order of the
    // entries as well as their texts.
    for (QLabel *l : menu->findChildren<QLabel *>())
        labels.append(l->text());
    EXPECT_EQ(labels, (QStringList{QStringLiteral("创建笔记"), QStringLiteral("创建思维导图"), QStringLiteral("创建绘图白板")}));

    // Button to menu: the pending close is cancelled on entering the menu.
    w.moveTo(QPoint(5, 300));
    ASSERT_TRUE(button->isMenuOpen()); // 420 ms have not passed
    w.moveTo(menu);
    // Waits 150 ms longer than the close delay. A close that was still pending would have run by
    // then, so an open menu means that it was cancelled.
    test::pump(std::chrono::milliseconds(TitlebarCreateNoteButton::kCloseDelayMs + 150));
    EXPECT_TRUE(button->isMenuOpen());
    // Leaving both closes it after the delay.
    w.moveTo(QPoint(5, 300));
    EXPECT_TRUE(test::waitUntil([&] { return !button->isMenuOpen(); }));
    // Re-entering the button before the delay keeps it.
    w.moveTo(button->button());
    ASSERT_TRUE(button->isMenuOpen());
    // The two handlers are called directly, with no event loop in between, so the enter surely
    // comes before the delay has run out. The pump after them then shows that the close was
    // dropped and not just late.
    button->onButtonExit();
    button->onButtonEnter();
    test::pump(std::chrono::milliseconds(TitlebarCreateNoteButton::kCloseDelayMs + 150));
    EXPECT_TRUE(button->isMenuOpen());
    delete button;
}

// The subclass gives these cases a suite name of their own. The button is built without a space
// id; SetUp has written spaceId as the current space, and the notes are counted there.
class CreateNoteButtonSpaceTest : public PageFrameSpaceTest {};

TEST_F(CreateNoteButtonSpaceTest, AQuickDoubleClickCreatesOneNoteAndOpensIt) {
    RecordedMoves moves;
    KitWindow w(QSize(400, 200));
    auto *button = new TitlebarCreateNoteButton(&w.window);
    button->show();
    w.settle();
    ASSERT_EQ(navButtonsNoteCount(spaceId), 0);
    // The state is read straight after the click, before the event loop turns again, so the
    // creating flag and the greying have to be set before the creation first waits.
    button->button()->click();
    EXPECT_TRUE(button->isCreating());
    EXPECT_FALSE(button->button()->isEnabled());
    button->button()->click(); // meets the creating state
    button->onButtonEnter();   // the menu does not open while creating
    EXPECT_FALSE(button->isMenuOpen());
    ASSERT_TRUE(test::waitUntil([&] { return !button->isCreating(); }));
    EXPECT_TRUE(button->button()->isEnabled());
    EXPECT_EQ(navButtonsNoteCount(spaceId), 1);
    // One move for one note: the second click neither created nor navigated. The list read next
    // holds a single note, so first() is the one that was opened.
    ASSERT_EQ(moves.locations.size(), 1);
    const auto notes = test::run(NoteServiceImpl::getInstance(spaceId).queryNoteList(QString(), {}, QString(), std::nullopt));
    EXPECT_EQ(moves.locations.first(), QStringLiteral("/note/detail/") + notes.first().uuid);
    delete button;
}

TEST(TitlebarCreateNoteButton, NoNoteLeavesThePageAndAFailureIsShownAndReported) {
    RecordedMoves moves;
    KitWindow w(QSize(500, 300));
    auto *toasts = new ui::ToastOverlay(&w.window);
    toasts->setGeometry(w.window.rect());
    auto *button = new TitlebarCreateNoteButton(&w.window);
    button->show();
    w.settle();
    QList<DesktopNoteCreateType> asked;
    // This creator replaces the database, so the test needs no space. An empty optional means that
    // no note was made: the button stays on the page and becomes usable again without a failure.
    button->setCreator([&](DesktopNoteCreateType type) -> QCoro::Task<std::optional<ZorvNote>> {
        asked.append(type);
        co_return std::nullopt;
    });
    test::run(button->createNote(DesktopNoteCreateType::mindMap));
    EXPECT_EQ(asked, QList<DesktopNoteCreateType>{DesktopNoteCreateType::mindMap});
    EXPECT_TRUE(moves.locations.isEmpty());
    EXPECT_TRUE(button->button()->isEnabled());
    EXPECT_FALSE(button->isCreating());

    QStringList reported;
    // The handler is shared by the whole process and this one writes to a local list, so the
    // previous handler is put back before the list goes out of scope.
    const UncaughtErrorHandler previous = setUncaughtErrorHandler([&](std::exception_ptr e, const QString &) {
        reported.append(describeException(e).text);
        return true;
    });
    button->setCreator([](DesktopNoteCreateType) -> QCoro::Task<std::optional<ZorvNote>> {
        throw std::runtime_error("磁盘已满");
        // Not reached, but co_return is what makes the lambda a coroutine. Without it the
        // exception would leave the call itself and not come out of the awaited task.
        co_return std::nullopt;
    });
    test::run(button->createNote(DesktopNoteCreateType::richText));
    setUncaughtErrorHandler(previous);
    // The report carries the bare message, while the toast below puts its own prefix before the
    // same text.
    EXPECT_EQ(reported, QStringList{QStringLiteral("磁盘已满")});
    EXPECT_TRUE(button->button()->isEnabled());
    auto *toast = toasts->findChild<QLabel *>(QStringLiteral("CreateNoteFailedToast"));
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), QStringLiteral("创建笔记失败: 磁盘已满"));
    delete button;
}

TEST(UserAvatarButton, SignedOutShowsTheUserIcon) {
    KitWindow w(QSize(200, 100));
    auto *avatar = new UserAvatarButton(&w.window);
    // With no avatar url the button has no content widget and names an icon in its settings. These
    // are plain properties, so the widget need not be shown.
    EXPECT_TRUE(avatar->avatarUrl().isEmpty());
    EXPECT_EQ(avatar->button()->settings().icon, QStringLiteral("user-round"));
    EXPECT_FALSE(avatar->button()->content());
    EXPECT_EQ(avatar->button()->toolTip(), QStringLiteral("账户"));
    delete avatar;
}
