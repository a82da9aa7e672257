// The title bar: auth routes, module tabs, trailing actions, the back button
// following the pinned view, the sidebar button and the drag area's menu.
#include "page_frame_fixtures.h"
#include "kit/app/desk_appbar.h"
#include "kit/app/sized_box.h"
#include "kit/app/window_drag_to_move_area.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "parts/nav/global_nav_buttons.h"
#include "parts/nav/titlebar_create_note_button.h"
#include "parts/nav/titlebar_nav_icon.h"
#include "parts/nav/user_avatar_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/zorv_drawer.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/toggle_item.h"
#include "core/route/routes.h"
#include "testsupport/rerun_environment.h"

#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;
using namespace zorv::page_frame_test;

namespace {
// Takes the settings by value and overwrites the location, so a caller can build bars for two
// routes from one set. The bar has no parent yet: the caller gives it one, hands it to a wrapper
// or deletes it.
ZorvAppBar *titleBarAt(const QString &location, ZorvAppBar::Settings s = {}) {
    s.location = location;
    return new ZorvAppBar(s);
}
QLabel *titleBarAction(const QString &name) {
    auto *l = new QLabel(name);
    l->setObjectName(name);
    // A fixed size keeps the distances measured in the tests independent of the font.
    l->setFixedSize(30, 20);
    return l;
}
} // namespace

TEST(TitleBarRoutes, AuthRoutesAreWholePathsAndModuleTabsArePrefixes) {
    const struct {
        const char *location;
        bool auth;
        const char *activeTab; // "" for none
    } cases[] = {
        {"/login", true, ""},
        {"/login?from=note", true, ""}, // the query is not part of the path
        {"/login/extra", false, ""},
        {"/sign", true, ""},
        {"/resetPassword", true, ""},
        {"/forgotPassword", true, ""},
        {"/verify", true, ""},
        {"/verify2", false, ""},
        {"/note", false, "笔记"},
        {"/note/detail/4c1e-笔记", false, "笔记"},
        {"/doc/group/7", false, "文档"},
        {"/ai/chat", false, "AI 团队"},
        {"/settings", false, ""},
        {"/task", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        // Read as UTF-8 because one of the paths holds Chinese characters.
        const QString location = QString::fromUtf8(c.location);
        // isAuthPage gets the location with its query and has to drop that itself, as
        // /login?from=note shows. moduleTabs gets the bare path, which QUrl cuts out beforehand.
        EXPECT_EQ(ZorvAppBar::isAuthPage(location), c.auth);
        QString active;
        for (const auto &tab : ZorvAppBar::moduleTabs(QUrl(location).path()))
            if (tab.active)
                active = tab.label;
        // active stays a null string when no tab is active, and in Qt that equals the empty text
        // of the table.
        EXPECT_EQ(active, QString::fromUtf8(c.activeTab));
    }
}

TEST(TitleBar, AnAuthRouteShowsOnlyTitleBackAndActions) {
    RecordedMoves moves;
    KitWindow w(QSize(900, 200));
    // The settings ask for a sidebar button on purpose: on an auth route the route wins and the
    // bar leaves it out.
    ZorvAppBar::Settings s;
    s.title = QStringLiteral("登录");
    s.backRoute = QStringLiteral("/note");
    s.showSidebarButton = true;
    s.actions = {titleBarAction(QStringLiteral("A"))};
    auto *bar = titleBarAt(QStringLiteral("/login"), s);
    bar->setParent(&w.window);
    bar->setGeometry(0, 0, 900, 36);
    bar->show();
    w.settle();
    EXPECT_TRUE(bar->isAuth());
    EXPECT_FALSE(bar->sidebarButton());
    EXPECT_FALSE(bar->navButtons());
    EXPECT_TRUE(bar->moduleButtons().isEmpty());
    EXPECT_FALSE(bar->avatarButton());
    ASSERT_TRUE(bar->titleLabel());
    EXPECT_EQ(static_cast<QLabel *>(bar->titleLabel())->text(), QStringLiteral("登录"));
    ASSERT_TRUE(bar->backButton());
    EXPECT_TRUE(bar->backButton()->isVisible());
    // The one item is the action itself. Elsewhere the avatar button comes first in this list, and
    // here it is missing.
    EXPECT_EQ(bar->trailingItems().size(), 1);
    EXPECT_EQ(bar->height(), 36);

    // The same page elsewhere: every item, and no title.
    auto *other = titleBarAt(QStringLiteral("/note"), s);
    EXPECT_TRUE(other->sidebarButton());
    EXPECT_TRUE(other->navButtons());
    EXPECT_EQ(other->moduleButtons().size(), 3);
    EXPECT_TRUE(other->avatarButton());
    // The title is still set in the settings, but off the auth routes the bar does not show it.
    EXPECT_FALSE(other->titleLabel());
    delete other;
}

TEST(TitleBar, ActionsAreTenApartAndPlainGapsAreDropped) {
    RecordedMoves moves;
    KitWindow w(QSize(900, 200));
    ZorvAppBar::Settings s;
    QLabel *a = titleBarAction(QStringLiteral("A")), *b = titleBarAction(QStringLiteral("B"));
    auto *boxWithHeight = new SizedBox(8, 8); // not a plain gap: stays as an action
    // The plain gap between A and B is dropped and the bar's own spacing counts alone: B starts 10
    // px after A, not 28 as it would with 10 + 8 + 10. The box has a height as well, so it stays
    // as the fourth item.
    s.actions = {a, SizedBox::gap(8), b, boxWithHeight};
    auto *bar = titleBarAt(QStringLiteral("/note"), s);
    bar->setParent(&w.window);
    bar->setGeometry(0, 0, 900, 36);
    bar->show();
    w.settle();
    const QList<QWidget *> items = bar->trailingItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0), bar->avatarButton());
    EXPECT_EQ(items.at(1), a);
    EXPECT_EQ(items.at(2), b);
    EXPECT_EQ(items.at(3), boxWithHeight);
    // Edges are mapped into the window because the items need not share a parent. right is one
    // past the last pixel: an item at 100 that is 30 wide ends at 130, and a neighbour at 140 is
    // 10 away.
    auto left = [&](QWidget *x) { return x->mapTo(&w.window, QPoint(0, 0)).x(); };
    auto right = [&](QWidget *x) { return x->mapTo(&w.window, QPoint(x->width(), 0)).x(); };
    EXPECT_EQ(left(a) - right(bar->avatarButton()), 10);
    EXPECT_EQ(left(b) - right(a), 10);
    EXPECT_EQ(left(boxWithHeight) - right(b), 10);
    // The row starts with the 80 px gap of the window buttons.
    EXPECT_GE(left(bar->sidebarButton() ? bar->sidebarButton() : static_cast<QWidget *>(bar->navButtons())), 80);
}

TEST(TitleBar, SidebarButtonKeysTooltipsAndTheDrawer) {
    RecordedMoves moves;
    KitWindow w(QSize(900, 600));
    for (bool expanded : {true, false}) {
        ZorvAppBar::Settings s;
        s.showSidebarButton = true;
        s.sidebarExpanded = expanded;
        std::unique_ptr<ZorvAppBar> bar(titleBarAt(QStringLiteral("/note"), s));
        const QString flag = expanded ? QStringLiteral("true") : QStringLiteral("false");
        // The state is part of the object name, as in sidebar-button-true, and the icon inside
        // carries its own key with the same flag.
        EXPECT_EQ(bar->sidebarButton()->objectName(), QStringLiteral("sidebar-button-") + flag);
        EXPECT_TRUE(bar->sidebarButton()->findChild<TitlebarNavIcon *>(QStringLiteral("sidebar-icon-") + flag));
        // The tooltip names what a click will do, not the present state: an expanded sidebar
        // offers to fold.
        EXPECT_EQ(bar->sidebarButton()->toolTip(), expanded ? QStringLiteral("折叠侧栏") : QStringLiteral("展开侧栏"));
    }
    // With its own action the button runs it; without, it opens the wrapper's drawer; alone it does nothing.
    int toggles = 0;
    ZorvAppBar::Settings own;
    own.showSidebarButton = true;
    own.sidebarTooltip = QStringLiteral("自定义");
    // With an action of its own the button does not look for a wrapper, and one click runs the
    // action once.
    own.onSidebarToggle = [&] { ++toggles; };
    std::unique_ptr<ZorvAppBar> ownBar(titleBarAt(QStringLiteral("/note"), own));
    EXPECT_EQ(ownBar->sidebarButton()->toolTip(), QStringLiteral("自定义"));
    ownBar->sidebarButton()->click();
    EXPECT_EQ(toggles, 1);

    ZorvAppBar::Settings plain;
    plain.showSidebarButton = true;
    std::unique_ptr<ZorvAppBar> alone(titleBarAt(QStringLiteral("/note"), plain));
    alone->sidebarButton()->click(); // no wrapper: nothing happens

    DesktopPageWrapper::Settings ws;
    // ws keeps the pointer, so the test can still reach the bar's button after the bar has been
    // handed to the wrapper.
    ws.appBar = titleBarAt(QStringLiteral("/note"), plain);
    ws.body = new QLabel(QStringLiteral("正文"));
    ws.location = QStringLiteral("/note");
    auto *wrapper = new DesktopPageWrapper(ws, &w.window);
    wrapper->setGeometry(w.window.rect());
    wrapper->show();
    w.settle();
    EXPECT_FALSE(wrapper->isDrawerOpen());
    ws.appBar->sidebarButton()->click();
    EXPECT_TRUE(wrapper->isDrawerOpen());
    // The drawer counts as open as soon as the click returns, but it slides in; x reaches 0 later,
    // so that is awaited.
    ASSERT_TRUE(test::waitUntil([&] { return wrapper->drawer()->x() == 0; }));
    delete wrapper;
}

TEST(TitleBar, BackButtonClosesThePinnedViewWhileOneIsShown) {
    RecordedMoves moves;
    KitWindow w(QSize(900, 600));
    ZorvAppBar::Settings s;
    s.backRoute = QStringLiteral("/task");
    DesktopPageWrapper::Settings ws;
    ws.appBar = titleBarAt(QStringLiteral("/note/detail/1"), s);
    ws.body = new QLabel(QStringLiteral("正文"));
    ws.location = QStringLiteral("/note/detail/1");
    auto *wrapper = new DesktopPageWrapper(ws, &w.window);
    wrapper->setGeometry(w.window.rect());
    wrapper->show();
    w.settle();
    // The pointer is taken once and used through the whole test: the bar changes the icon and
    // tooltip of the same button. Replacing the button instead would leave this pointer dangling.
    DesktopButton *back = ws.appBar->backButton();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->settings().icon, QStringLiteral("arrow-left"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("返回"));

    // The icon and tooltip are read straight after this call, without settling, so the bar has to
    // follow the pinned view at once.
    wrapper->showPinnedView([](QWidget *) { return new QLabel(QStringLiteral("终端列表")); });
    EXPECT_EQ(back->settings().icon, QStringLiteral("x"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("关闭置顶视图"));
    // A click treated as an ordinary back would go to /task. Both the router's location and the
    // recorded moves are checked, so a navigation by either way would be noticed.
    const QString before = Routes::webRouter().location();
    w.click(back);
    EXPECT_FALSE(wrapper->isPinnedViewShown());
    EXPECT_EQ(Routes::webRouter().location(), before); // closing does not navigate
    EXPECT_TRUE(moves.locations.isEmpty());
    EXPECT_EQ(back->settings().icon, QStringLiteral("arrow-left"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("返回"));
    delete wrapper;
}

// The right-click menu of the empty stretch reads always-on-top from the window each time.
TEST(TitleBar, DragAreaMenuFollowsAlwaysOnTopOfTheRealWindow) {
    if (QGuiApplication::platformName() == u"offscreen") {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs a real window (the test command runs an X display)";
        // The test command runs the cases offscreen: run this one again on the X display.
        QProcess again;
        QProcessEnvironment env = zorv::test::rerunEnvironment();
        // Forces the X platform in the child process, so the child skips this branch and runs the
        // real test below instead of starting itself once more.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        again.setProcessEnvironment(env);
        again.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TitleBar.DragAreaMenuFollowsAlwaysOnTopOfTheRealWindow")});
        // Two minutes, as the child starts a whole test program; the default of waitForFinished is
        // 30 seconds.
        ASSERT_TRUE(again.waitForFinished(120000));
        const QByteArray output = again.readAllStandardOutput() + again.readAllStandardError();
        EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
        // An exit code of 0 is not enough: a skipped case, or a filter that matches nothing, ends
        // with 0 too. The OK line shows that the case really ran.
        EXPECT_TRUE(output.contains("[       OK ] TitleBar.DragAreaMenuFollowsAlwaysOnTopOfTheRealWindow")) << output.toStdString();
        return;
    }
    RecordedMoves moves;
    KitWindow w(QSize(900, 400));
    // Declared after the window it points to, so it is destroyed first and takes its channel away
    // while the window still exists.
    TestWindowManager manager(&w.window);
    auto *bar = titleBarAt(QStringLiteral("/note"), {});
    bar->setParent(&w.window);
    bar->setGeometry(0, 0, 900, 36);
    bar->show();
    w.settle();
    WindowDragToMoveArea *drag = bar->dragArea();
    // The clicks below go to the middle of the drag area and to 20 px from its left edge, so it
    // has to be wide enough to hold both.
    ASSERT_GT(drag->width(), 100);

    // Right-clicks the middle of the drag area, 18 being half of the bar's 36 px, and returns the
    // menu that appears. If none shows in time the result is null, so the callers assert it before
    // use.
    auto openMenu = [&]() -> ui::DropMenuWidget * {
        const QPoint at = drag->mapTo(&w.window, QPoint(drag->width() / 2, 18));
        QTest::mouseClick(w.handle(), Qt::RightButton, {}, at);
        ui::DropMenuWidget *menu = nullptr;
        test::waitUntil([&] {
            // Looks the menus up anew on each try and takes one that is visible and has a level. A
            // closed menu may still be among the window's children.
            const auto menus = w.window.findChildren<ui::DropMenuWidget *>();
            for (auto *m : menus)
                if (m->isVisible() && m->levelCount() > 0)
                    menu = m;
            return menu != nullptr;
        });
        return menu;
    };
    auto texts = [](ui::DropMenuWidget *menu) {
        QStringList out;
        for (QWidget *card : {menu->levelCard(0)})
            for (QLabel *l : card->findChildren<QLabel *>())
                out.append(l->text());
        return out;
    };
    ui::DropMenuWidget *menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->rows(0).size(), 3);
    EXPECT_EQ(texts(menu).first(), QStringLiteral("窗口置顶"));
    // No check mark yet, as the window is not on top. The second menu has one, so the state is
    // read again for each opening.
    EXPECT_FALSE(menu->levelCard(0)->findChild<QWidget *>(QStringLiteral("AlwaysOnTopCheck")));
    w.click(menu->rows(0).at(0));
    // The click runs a coroutine through the window channel, so the flag is awaited and not read
    // at once.
    ASSERT_TRUE(test::waitUntil([&] { return bool(w.window.windowFlags() & Qt::WindowStaysOnTopHint); }));
    EXPECT_TRUE(manager.calls.contains(QStringLiteral("setAlwaysOnTop:true")));
    // Changing a window flag hides a Qt window, and the test manager shows it again. It has to
    // settle before the next click is sent to it.
    w.settle();

    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->levelCard(0)->findChild<QWidget *>(QStringLiteral("AlwaysOnTopCheck")));
    w.click(menu->rows(0).at(0));
    ASSERT_TRUE(test::waitUntil([&] { return !(w.window.windowFlags() & Qt::WindowStaysOnTopHint); }));

    // Maximise and minimise go to the window channel; a double click asks first.
    menu = openMenu();
    ASSERT_TRUE(menu);
    // The manager just records this call and leaves the window as it is, so the double click below
    // still has a visible window.
    w.click(menu->rows(0).at(2));
    ASSERT_TRUE(test::waitUntil([&] { return manager.calls.contains(QStringLiteral("minimize")); }));
    // Emptied so that the first call checked at the end belongs to the double click.
    manager.calls.clear();
    QTest::mouseDClick(w.handle(), Qt::LeftButton, {}, drag->mapTo(&w.window, QPoint(20, 18)));
    ASSERT_TRUE(test::waitUntil([&] { return manager.calls.contains(QStringLiteral("maximize")); }));
    // The window's state is asked before the action is chosen: it is not maximised, so maximize
    // follows and not unmaximize.
    EXPECT_EQ(manager.calls.first(), QStringLiteral("isMaximized"));
}

// The note page's title bar in the smallest window (320 px): the window, sidebar, back, forward
// and create buttons and the trailing actions all show whole, side by side inside the bar; the
// module tabs make way for one button whose menu holds them, and come back when the window is
// wide again.
TEST(TitleBar, InA320PxWindowEveryButtonStaysWholeAndTheModuleTabsMakeWay) {
    RecordedMoves moves;
    KitWindow w(QSize(320, 320));
    ZorvAppBar::Settings s;
    s.showSidebarButton = true;
    auto iconAction = [](const QString &icon) {
        DesktopButton::Settings b;
        b.icon = icon;
        b.iconSize = 20;
        b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::titlebarIconButtonStyle(t); };
        return new DesktopButton(b);
    };
    // The gap is dropped and the avatar comes first, so the two icon buttons are trailing items 1
    // and 2 in the list below.
    s.actions = {iconAction(QStringLiteral("search")), SizedBox::gap(8), iconAction(QStringLiteral("settings"))};
    auto *bar = titleBarAt(QStringLiteral("/note"), s);
    auto *column = new QVBoxLayout(&w.window);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout ties the bar's width to the window's, so resizing the window is enough in the
    // loop below. The stretch after it keeps the bar at the top.
    column->addWidget(bar);
    column->addStretch(1);
    w.settle();
    auto *desk = bar->findChild<DeskAppbar *>();
    ASSERT_TRUE(desk);
    // Collected once for all widths: narrowing hides and shows widgets but does not rebuild them.
    // value() gives null for a missing index where at() would stop the program, and the assert in
    // the loop then names the failure.
    const QList<QWidget *> buttons = {desk->windowButtons(), bar->sidebarButton(), bar->navButtons()->backButton(),
                                      bar->navButtons()->forwardButton(), bar->navButtons()->createButton(),
                                      bar->avatarButton(), bar->trailingItems().value(1), bar->trailingItems().value(2)};
    // Places are taken in the bar's own coordinates, as the buttons sit in different parents and
    // could not be compared otherwise.
    auto place = [&](QWidget *x) { return QRect(x->mapTo(bar, QPoint(0, 0)), x->size()); };
    // 320 comes again after 1200 to show that the bar also folds back, and does not just start out
    // narrow.
    for (int width : {320, 360, 1200, 320}) {
        SCOPED_TRACE(width);
        w.window.resize(width, 320);
        w.settle();
        ASSERT_EQ(bar->width(), width);
        // Separates the widths tried here: 320 and 360 are narrow, 1200 is wide. It does not say
        // at which width between them the bar changes over.
        const bool wide = width >= 1000;
        EXPECT_EQ(bar->moduleStrip()->isVisible(), wide);
        EXPECT_EQ(bar->navButtons()->separator()->isVisible(), wide);
        ASSERT_TRUE(bar->moduleSwitch());
        EXPECT_EQ(bar->moduleSwitch()->isVisible(), !wide);
        QList<QRect> taken;
        // The module button joins the list only when it is shown, since a hidden widget takes no
        // room that could be compared.
        QList<QWidget *> shownButtons = buttons;
        if (!wide)
            shownButtons << bar->moduleSwitch();
        for (QWidget *b : shownButtons) {
            ASSERT_TRUE(b);
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_TRUE(b->isVisible());
            const QRect r = place(b);
            EXPECT_TRUE(bar->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            // Whole: as wide as the button asks (a squeezed one is clipped).
            EXPECT_GE(r.width(), b->sizeHint().width());
            // Compares with the buttons placed before, so each pair is checked once: 9 buttons in
            // the narrow bar make 36 pairs. Rectangles that merely touch do not intersect, so
            // buttons may stand edge to edge.
            for (const QRect &other : taken)
                EXPECT_FALSE(r.intersects(other));
            taken.append(r);
        }
        if (wide) {
            for (DesktopButton *tab : bar->moduleButtons())
                EXPECT_TRUE(bar->rect().contains(place(tab)));
        }
    }

    // The narrow bar's module button opens a menu of the three modules, the current one disabled.
    ASSERT_TRUE(bar->moduleSwitch()->isVisible());
    // The loop ended at 320 px, so the module button is visible and can be clicked.
    w.click(bar->moduleSwitch());
    DesktopPopupMenuCard *menu = nullptr;
    // The condition stores what it finds, so after the wait menu points at the open card. The
    // assert ends the test if none appeared.
    ASSERT_TRUE(test::waitUntil([&] { return (menu = shownInPopups<DesktopPopupMenuCard>(w.window)) != nullptr; }));
    QStringList labels;
    QList<bool> enabled;
    for (const DesktopPopupMenuEntry &e : menu->entries()) {
        labels << e.label;
        enabled << e.enabled;
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("笔记"), QStringLiteral("文档"), QStringLiteral("AI 团队")}));
    // The bar stands at /note, so its own entry is the disabled one and the other two can be
    // chosen.
    EXPECT_EQ(enabled, (QList<bool>{false, true, true}));
    EXPECT_EQ(bar->moduleSwitch()->toolTip(), QStringLiteral("切换模块"));
}
