// The settings window: its first category, the sidebar search, its size in windows of
// several sizes, the sidebar's width, the floating create button, the "关于" dot that
// follows the update check, pages made anew while their controllers stay, and pages that
// other parts of the program plug in.
#include "settings_fixture.h"

#include "fake_maker_server/fake_maker_server.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "features/settings/ui/general/general_settings.h"
#include "kit/settings/settings_item.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/slots/desktop_shell_slots.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::settings_test;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;

namespace {

// Every row check in these tests reads the sidebar through this one helper, so a hidden or
// reordered row shows up as a differing list.
class SettingsWindowTest : public SettingsTest {
protected:
    // Reads the open window through SettingsView::current(), so a settings window must be open
    // before the call. The names keep the order of visibleRows(), which makes a comparison with an
    // expected list check the order too.
    QStringList shownRows() const {
        QStringList out;
        for (SettingsCategoryRow *r : SettingsView::current()->visibleRows())
            out << r->category();
        return out;
    }
};

// A page of another part of the program: a counter of views made on one controller.
class SettingsWindowTestPageController : public ui::MvcController {
public:
    // Raised by the view factory in the plugged-in page test. It sits on the controller, so it
    // goes on counting when a page is deleted and made again.
    int views = 0;
};

} // namespace

// The asked category is matched exactly: "ai" in lower case and "空间 " with a trailing space both
// fall back to "外观", as do an empty name and none at all.
TEST_F(SettingsWindowTest, TheInitialCategoryIsTakenOnlyWhenItIsOneOfTheEleven) {
    const struct {
        std::optional<QString> asked;
        QString shown;
    } cases[] = {
        {QStringLiteral("AI"), QStringLiteral("AI")},
        {QStringLiteral("空间"), QStringLiteral("空间")},
        {QStringLiteral("外观"), QStringLiteral("外观")},
        {std::nullopt, QStringLiteral("外观")},
        {QStringLiteral("ai"), QStringLiteral("外观")},
        {QStringLiteral("空间 "), QStringLiteral("外观")},
        {QString(), QStringLiteral("外观")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked.value_or(QStringLiteral("<none>")).toStdString());
        // A bare controller is enough here, since the choice is made in its constructor; the lines
        // after the loop check that an open window shows the same choice in its page and its rows.
        EXPECT_EQ(SettingsController(c.asked).selectedCategory, c.shown);
    }
    SettingsView *v = openSettings(QStringLiteral("关于"));
    EXPECT_EQ(v->pageCategory(), QStringLiteral("关于"));
    EXPECT_TRUE(v->row(QStringLiteral("关于"))->isSelected());
    EXPECT_FALSE(v->row(QStringLiteral("外观"))->isSelected());
    EXPECT_EQ(SettingsController::categories().size(), 11);
}

// The query is trimmed and compared without regard to case, against more than the name: "mcp" and
// "MCP" both find "AI", whose name holds neither, and "空间" finds "文件" as well. Three spaces trim
// to an empty query, which shows all eleven rows.
TEST_F(SettingsWindowTest, TheSearchMatchesNamesAndDescriptionsAndKeepsTheGroupTitles) {
    SettingsView *v = openSettings(QStringLiteral("通用"));
    const QStringList all{QStringLiteral("外观"), QStringLiteral("通用"), QStringLiteral("AI"), QStringLiteral("同步"),
                          QStringLiteral("空间"), QStringLiteral("文件"), QStringLiteral("局域网"), QStringLiteral("设备管理"),
                          QStringLiteral("隐私"), QStringLiteral("日志"), QStringLiteral("关于")};
    EXPECT_EQ(shownRows(), all);
    const struct {
        const char *typed;
        QStringList rows;
    } cases[] = {
        {"Ai", {QStringLiteral("AI")}},
        {"mcp", {QStringLiteral("AI")}},
        {"MCP", {QStringLiteral("AI")}},
        {"空间", {QStringLiteral("空间"), QStringLiteral("文件")}},
        {"  空间  ", {QStringLiteral("空间"), QStringLiteral("文件")}},
        {"设置", {QStringLiteral("局域网")}},
        {"   ", all},
        {"没有这一项", {}},
    };
    QLineEdit *edit = v->searchField()->edit();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from an empty field, so that its text is not joined to the text of the
        // case before.
        edit->clear();
        edit->setFocus();
        kit_test::typeText(edit, QString::fromUtf8(c.typed));
        window->settle();
        // The query is the trimmed text: "  空间  " is stored as "空间" and so gives the same two rows
        // as the case without spaces.
        EXPECT_EQ(controller()->searchQuery, QString::fromUtf8(c.typed).trimmed());
        EXPECT_EQ(shownRows(), c.rows);
        // The five titles stay even for the last case, where no row is left under them.
        EXPECT_EQ(v->groupTitles().size(), 5);
        for (QWidget *title : v->groupTitles())
            EXPECT_TRUE(title->isVisible());
        // The page of the selected category stays, whatever the search shows.
        EXPECT_EQ(v->pageCategory(), QStringLiteral("通用"));
        EXPECT_TRUE(v->page()->isVisible());
    }
    // The clear button empties the field and the query.
    kit_test::typeText(edit, QStringLiteral("日志"));
    window->settle();
    ASSERT_TRUE(v->searchField()->clearButton()->isVisible());
    // The button is clicked as a user would, so this covers the way from the field back to the
    // controller: the text, the query and the rows must all return together.
    window->click(v->searchField()->clearButton());
    window->settle();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(controller()->searchQuery, QString());
    EXPECT_EQ(shownRows(), all);
    // Selecting a category keeps the search.
    kit_test::typeText(edit, QStringLiteral("关"));
    window->settle();
    // The typed "关" still matches "关于", so its row is there to be selected.
    select(QStringLiteral("关于"));
    EXPECT_EQ(edit->text(), QStringLiteral("关"));
}

// The expected sizes are the application window less 48 on each side, held between 360 x 360 and
// 960 x 720. For example 1000 x 700 gives 952 x 652, 2000 x 1200 would give 1952 x 1152 and is cut
// to 960 x 720, and 400 x 300 would give 352 x 252 and is raised to 360 x 360. 408 is the side
// that lands on the lower limit exactly.
TEST_F(SettingsWindowTest, TheWindowSizeFollowsTheApplicationWindowAndTheSidebarTheBody) {
    const struct {
        QSize app, settings;
    } cases[] = {
        {{400, 300}, {360, 360}}, {{2000, 1200}, {960, 720}}, {{1000, 700}, {952, 652}}, {{408, 408}, {360, 360}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsView::windowSize(c.app), c.settings) << c.app.width() << "x" << c.app.height();
    // The width changes in one step at a body of 820. Below it the expected values fit two fifths
    // of the body, at most 224 and at least 120: 560 gives 224, 360 gives 144, and 200 would give
    // 80 but gets 120.
    EXPECT_EQ(SettingsView::sidebarWidth(820), 248);
    EXPECT_EQ(SettingsView::sidebarWidth(819), 224);
    EXPECT_EQ(SettingsView::sidebarWidth(560), 224);
    EXPECT_EQ(SettingsView::sidebarWidth(360), 144);
    EXPECT_EQ(SettingsView::sidebarWidth(200), 120);

    openWindow(QSize(1000, 700));
    SettingsView *v = openSettings();
    EXPECT_EQ(v->size(), QSize(952, 652));
    EXPECT_EQ(v->sidebar()->width(), 248);
    // Centred in the window.
    const QPoint origin = v->mapTo(&window->window, QPoint(0, 0));
    // The settings window is 48 smaller each way, so centring leaves (1000 - 952) / 2 = 24 on the
    // left and (700 - 652) / 2 = 24 at the top.
    EXPECT_EQ(origin, QPoint(24, 24));
    // A body of 819 gets the narrow sidebar, one of 820 the wide one.
    window->window.resize(867, 700);
    window->settle();
    EXPECT_EQ(v->width(), 819);
    EXPECT_EQ(v->sidebar()->width(), 224);
    window->window.resize(868, 700);
    window->settle();
    EXPECT_EQ(v->width(), 820);
    EXPECT_EQ(v->sidebar()->width(), 248);
    // A window smaller than the settings window's least size holds it inside.
    window->window.resize(400, 300);
    window->settle();
    // windowSize() asks for 360 x 360 here, but the application window is only 300 high, so the
    // height is cut to 300 while the width keeps its least value.
    EXPECT_EQ(v->size(), QSize(360, 300));
    EXPECT_TRUE(v->closeButton()->isVisible());
    EXPECT_GE(v->closeButton()->mapTo(&window->window, QPoint(0, 0)).x() + v->closeButton()->width(), 0);
    EXPECT_LE(v->closeButton()->mapTo(&window->window, QPoint(v->closeButton()->width(), 0)).x(), 400);
}

TEST_F(SettingsWindowTest, ANarrowWindowMakesTheSidebarARailThatItsToggleWidensForASearch) {
    openWindow(QSize(1000, 700));
    SettingsView *v = openSettings(QStringLiteral("通用"));
    EXPECT_FALSE(v->isRail());
    EXPECT_FALSE(v->railToggle()->isVisible());
    // The rail begins between these first two widths: 528 leaves a body of 480, which keeps the
    // full sidebar, and 527 leaves 479, which does not. The last width goes back to 1000 to check
    // that the rail is undone in the same open window.
    const struct {
        int appWidth;
        bool rail;
    } widths[] = {{528, false}, {527, true}, {320, true}, {1000, false}};
    for (const auto &w : widths) {
        SCOPED_TRACE(w.appWidth);
        window->window.resize(w.appWidth, 700);
        window->settle();
        EXPECT_EQ(v->isRail(), w.rail);
        EXPECT_EQ(v->sidebar()->width(), w.rail ? SettingsView::railWidth : SettingsView::sidebarWidth(v->width()));
        EXPECT_EQ(v->searchField()->isVisible(), !w.rail);
        // The toggle depends on the body's width and not on isRail(), because it must stay visible
        // after it has widened the sidebar, to fold it again.
        EXPECT_EQ(v->railToggle()->isVisible(), v->width() < SettingsView::railBelow);
        for (QWidget *title : v->groupTitles())
            EXPECT_EQ(title->isVisible(), !w.rail);
        for (SettingsCategoryRow *r : v->visibleRows()) {
            EXPECT_EQ(r->isIconOnly(), w.rail);
            // A row on the rail shows its icon only, so the category's name moves to the tooltip;
            // a full row has its text and carries none.
            EXPECT_EQ(r->toolTip(), w.rail ? r->category() : QString());
        }
    }
    // On the rail: the toggle widens the sidebar with its search; a chosen row folds it again
    // and the search stays.
    window->window.resize(320, 320);
    window->settle();
    ASSERT_TRUE(v->isRail());
    EXPECT_EQ(v->visibleRows().size(), 11);
    // The page gets what the rail leaves of the 320 pixels, with two pixels allowed for edges.
    const int railPage = v->contentArea()->width();
    EXPECT_GE(railPage, 320 - SettingsView::railWidth - 2);
    EXPECT_EQ(v->railToggle()->toolTip(), QStringLiteral("展开侧栏"));
    // The body keeps its width here, so the widened sidebar is a state of its own on top of the
    // narrow layout, and its width is the one sidebarWidth() gives for the same body.
    window->click(v->railToggle());
    window->settle();
    EXPECT_FALSE(v->isRail());
    EXPECT_TRUE(v->searchField()->isVisible());
    EXPECT_EQ(v->railToggle()->toolTip(), QStringLiteral("收起侧栏"));
    EXPECT_EQ(v->sidebar()->width(), SettingsView::sidebarWidth(v->width()));
    v->searchField()->edit()->setFocus();
    kit_test::typeText(v->searchField()->edit(), QStringLiteral("日志"));
    window->settle();
    ASSERT_EQ(v->visibleRows().size(), 1);
    window->click(v->row(QStringLiteral("日志")));
    window->settle();
    EXPECT_TRUE(v->isRail());
    EXPECT_EQ(v->pageCategory(), QStringLiteral("日志"));
    // Folding hides the search field but not its effect: the query "日志" is still set, so the rail
    // shows one row instead of eleven.
    EXPECT_EQ(v->visibleRows().size(), 1);
    EXPECT_EQ(controller()->searchQuery, QStringLiteral("日志"));
    // The filtered rail says why rows are missing.
    EXPECT_EQ(v->railToggle()->settings().icon, QStringLiteral("search"));
    // The field is hidden on the rail, so the query is cleared through the controller, and the
    // toggle's icon and the rows must follow that too.
    controller()->clearSearchQuery();
    window->settle();
    EXPECT_EQ(v->railToggle()->settings().icon, QStringLiteral("panel-left-open"));
    EXPECT_EQ(v->visibleRows().size(), 11);
    // The toggle folds it too, and a wide window shows everything as before.
    window->click(v->railToggle());
    window->settle();
    window->click(v->railToggle());
    window->settle();
    EXPECT_TRUE(v->isRail());
    window->window.resize(1000, 700);
    window->settle();
    EXPECT_FALSE(v->isRail());
    EXPECT_TRUE(v->searchField()->isVisible());
}

TEST_F(SettingsWindowTest, ScrollingPagesFitANarrowWindowWithTheirControlsUnderTheirTexts) {
    openWindow(QSize(320, 560));
    SettingsView *v = openSettings(QStringLiteral("通用"));
    ASSERT_TRUE(v->isRail());
    // How far the page can be scrolled sideways; 0 means that it fits. A missing holder gives -1,
    // so that the comparison with 0 fails instead of passing with nothing measured.
    auto sideways = [&] {
        auto *holder = v->findChild<QScrollArea *>(QStringLiteral("SettingsPageHolder"));
        return holder ? holder->horizontalScrollBar()->maximum() : -1;
    };
    // The rectangle of w in the coordinates of in, so that widgets with different parents can be
    // compared. QWidget::mapTo needs in to be an ancestor of w.
    auto rect = [](QWidget *w, QWidget *in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); };
    // Rows below the rail's fold are chosen through the controller.
    auto show = [&](const QString &category) {
        controller()->selectCategory(category);
        // Both conditions are needed: the page is replaced on a change of category, and the
        // callers use v->page() straight after this.
        ASSERT_TRUE(test::waitUntil([&] { return v->pageCategory() == category && v->page(); }));
        window->settle();
    };
    for (const QString &category : {QStringLiteral("外观"), QStringLiteral("通用"), QStringLiteral("文件"), QStringLiteral("隐私"),
                                    QStringLiteral("关于")}) {
        SCOPED_TRACE(category.toStdString());
        show(category);
        EXPECT_EQ(sideways(), 0);
        for (SettingsItem *item : v->page()->findChildren<SettingsItem *>()) {
            // Items that are hidden or have no control have nothing to stack.
            if (!item->isVisible() || !item->trailing())
                continue;
            SCOPED_TRACE(item->title()->text().toStdString());
            ASSERT_TRUE(item->isStacked());
            // The control must lie below the description and keep 14 pixels free on the left and
            // the right of the item.
            const QRect control = rect(item->trailing(), item), texts = rect(item->description(), item);
            EXPECT_GE(control.top(), texts.bottom());
            EXPECT_GE(control.left(), 14);
            EXPECT_LE(control.right(), item->width() - 14);
        }
    }
    // The usage tiles one under another.
    show(QStringLiteral("文件"));
    // The tiles come once the page has read the usage figures, and take their column form
    // when the page lays them out at its width.
    ASSERT_TRUE(test::waitUntil([&] {
        // Settling inside the wait lets the layout run again on every try. The page and the tiles
        // are looked up afresh each time, since either can still be missing on an early try.
        window->settle();
        auto *tiles = v->page() ? v->page()->findChild<SettingsAdaptiveRow *>(QStringLiteral("FileSettingsTiles")) : nullptr;
        return tiles && tiles->isColumn();
    }));
    // The wallpaper dialog's two buttons one under the other, their labels whole.
    show(QStringLiteral("外观"));
    // The picker is started without waiting for its result, because the test has to go on and
    // measure the dialog while it is open.
    fireAndForget(controller()->appearanceController->showBackgroundPicker(v));
    SettingsAdaptiveRow *buttons = nullptr;
    // The pointer is set inside the condition, so once the wait succeeds it holds the buttons that
    // the rest of the dialog's checks use.
    ASSERT_TRUE(test::waitUntil([&] { return (buttons = find<SettingsAdaptiveRow>(QStringLiteral("BackgroundPickerButtons"))) != nullptr; }));
    window->settle();
    EXPECT_TRUE(buttons->isColumn());
    // A button narrower than its size hint would have to cut its label.
    for (DesktopButton *b : buttons->findChildren<DesktopButton *>())
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->settings().label.toStdString();
    // Too short for its body, the dialog scrolls below its header instead of piling the
    // history and the buttons onto the preview; tall enough, it does not.
    auto *body = find<QScrollArea>(QStringLiteral("WallpaperPickerBody"));
    ASSERT_TRUE(body);
    // The last size comes after a taller one and a shorter one, so it also shows that the scroll
    // range goes away again once there is room.
    const struct {
        QSize window;
        bool scrolls;
    } heights[] = {{{320, 320}, true}, {{1000, 700}, false}, {{320, 560}, false}};
    for (const auto &h : heights) {
        SCOPED_TRACE(h.window.height());
        window->window.resize(h.window);
        window->settle();
        EXPECT_EQ(body->verticalScrollBar()->maximum() > 0, h.scrolls);
        // The parts are found by their place in the body's layout: 0 is the preview and 4 the
        // history. A widget added to the dialog's body before one of them moves that index, and
        // these lines have to move with it.
        const QRect history = rect(body->widget()->layout()->itemAt(4)->widget(), body->widget()); // the history
        EXPECT_GE(rect(buttons, body->widget()).top(), history.bottom());
        EXPECT_GE(history.top(), rect(body->widget()->layout()->itemAt(0)->widget(), body->widget()).bottom());
    }
    // The dialog is closed by way of a widget inside it, so buttons and body must not be used
    // after this.
    closeDesktopDialog(buttons);
    window->settle();
    // A control of fixed width starts at the left under the tile; the others take the row.
    show(QStringLiteral("通用"));
    // The cast is unchecked and rests on the line above having shown "通用". The switch and the
    // items found here are used again after the resize, which must lay the same page out anew
    // rather than replace it.
    auto *general = static_cast<GeneralSettingsView *>(v->page());
    const auto items = general->findChildren<SettingsItem *>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(rect(general->openLastPageSwitch(), items[0]).left(), 14);
    // The full row is the item's width less the 14 pixels on each side, 28 in all.
    EXPECT_EQ(rect(items[1]->trailing(), items[1]).width(), items[1]->width() - 28);
    // Wide again: every control beside its texts.
    window->window.resize(1000, 700);
    window->settle();
    for (SettingsItem *item : items) {
        EXPECT_FALSE(item->isStacked());
        // Beside means to the right of the description, the opposite of the stacked form that was
        // checked at 320.
        EXPECT_GT(rect(item->trailing(), item).left(), rect(item->description(), item).right());
    }
    EXPECT_EQ(sideways(), 0);
}

TEST_F(SettingsWindowTest, TheCreateButtonFloatsOnAiAndSpaceOnly) {
    SettingsView *v = openSettings();
    // The loop runs over the controller's own table, so a category added there is checked too and
    // is expected to have no button.
    for (const SettingsCategory &c : SettingsController::categoryTable()) {
        SCOPED_TRACE(c.name.toStdString());
        select(c.name);
        const bool expected = c.name == QStringLiteral("AI") || c.name == QStringLiteral("空间");
        EXPECT_EQ(v->createButton()->isVisible(), expected);
        if (expected) {
            EXPECT_EQ(v->createButton()->settings().label, QStringLiteral("创建配置"));
            const QRect r = v->createButton()->geometry();
            // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1: in an
            // area 700 wide, a right() of 675 leaves 700 - 675 - 1 = 24 free pixels. The bottom is
            // reckoned the same way.
            EXPECT_EQ(v->contentArea()->width() - r.right() - 1, 24);
            EXPECT_EQ(v->contentArea()->height() - r.bottom() - 1, 24);
        }
    }
    // Without the create-space dialog the button logs one line and nothing opens.
    select(QStringLiteral("空间"));
    // The capture starts before the click, so the line cannot be written before anyone listens.
    test::LogCapture log;
    window->click(v->createButton());
    // The wait only gives the line time to arrive; the check after it decides the test and asks
    // for the prefix as well.
    test::waitUntil([&] { return log.contains(QStringLiteral("CreateSpaceDialog: not available")); }, 2s);
    EXPECT_TRUE(log.contains(QStringLiteral("[SettingsView] CreateSpaceDialog: not available")));
}

TEST_F(SettingsWindowTest, TheAboutDotFollowsTheUpdateCheck) {
    FakeMakerServer server(false);
    // The address has to be in the configuration before the first forced check, so that the check
    // asks the local server.
    configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, server.baseUrl() + QStringLiteral("api"));
    // Sets what the server reports as the latest release. Calling it again must take the place of
    // the earlier answer on the same route, as the three steps below depend on it.
    auto answer = [&](const char *code) {
        const Json release{{"id", 3}, {"title", "更新"}, {"version_code", code}, {"channel", "stable"}, {"attachments", Json::array()}};
        const FakeReply reply = FakeReply::json(Json{{"code", 0}, {"data", release}});
        // The handler keeps its own copy of the reply, because it runs after this function has
        // returned and its locals are gone.
        server.route("GET", QStringLiteral("api/versions/latest"), [reply](const test::FakeRequest &) { return reply; });
    };
    answer("1.0.11.beta");
    // This check is finished before the window opens, so the row is built from a result that is
    // already known. The later checks run with the window open, and their dots are waited for.
    test::run(AppVersionService::instance().forceCheckUpdate());
    SettingsView *v = openSettings();
    EXPECT_FALSE(v->row(QStringLiteral("关于"))->hasDot());
    // 1.0.12 is newer and brings the dot. The answer after it, v1.0.11.beta, is the first version
    // with a leading "v", which must not make it count as newer, so the dot goes away.
    answer("1.0.12");
    test::run(AppVersionService::instance().forceCheckUpdate());
    ASSERT_TRUE(test::waitUntil([&] { return v->row(QStringLiteral("关于"))->hasDot(); }));
    for (const SettingsCategory &c : SettingsController::categoryTable())
        if (c.name != QStringLiteral("关于")) {
            EXPECT_FALSE(v->row(c.name)->hasDot()) << c.name.toStdString();
        }
    answer("v1.0.11.beta");
    test::run(AppVersionService::instance().forceCheckUpdate());
    EXPECT_TRUE(test::waitUntil([&] { return !v->row(QStringLiteral("关于"))->hasDot(); }));
}

// A page is deleted when its category is left, while its controller is kept, so whatever must
// outlast a change of category belongs in the controller.
TEST_F(SettingsWindowTest, PagesAreMadeAnewWhileTheirControllersStayForTheWindowsLife) {
    SettingsView *v = openSettings(QStringLiteral("通用"));
    auto *general = controller()->generalController;
    ASSERT_TRUE(general);
    // A QPointer turns null when its widget is destroyed, which tells a deleted page from one that
    // is merely hidden.
    QPointer<QWidget> first = v->page();
    ASSERT_TRUE(qobject_cast<GeneralSettingsView *>(first.data()));
    // The value is changed before the page goes away, so the new page can show it unchecked only
    // by reading the kept state.
    general->updateOpenLastPage(false);
    select(QStringLiteral("关于"));
    EXPECT_TRUE(test::waitUntil([&] { return !first; }));
    select(QStringLiteral("通用"));
    auto *again = qobject_cast<GeneralSettingsView *>(v->page());
    ASSERT_TRUE(again);
    // The same pointer as before, so the second page was built on the first controller, which must
    // also still be active.
    EXPECT_EQ(controller()->generalController, general);
    EXPECT_FALSE(again->openLastPageSwitch()->isChecked());
    EXPECT_TRUE(general->isActive);
}

TEST_F(SettingsWindowTest, PluggedInPagesShowOnTheirControllerAndMissingOnesLogOneLine) {
    // Counts the controllers made, against the views counted on the controller: showing "同步" twice
    // must give one controller and two views.
    int made = 0;
    SettingsPageFactory f;
    // The factory holds a reference to a local of this test, so it must be unregistered before the
    // test ends.
    f.makeController = [&made]() -> ui::MvcController * {
        ++made;
        return new SettingsWindowTestPageController;
    };
    f.makeView = [](ui::MvcController *c) -> QWidget * {
        // The cast is right because the controller handed in is the one makeController returned
        // for the same factory.
        ++static_cast<SettingsWindowTestPageController *>(c)->views;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("SyncTestPage"));
        return w;
    };
    // Registered before the window opens, since "同步" is the first page it shows.
    SettingsPages::registerPage(QStringLiteral("同步"), f);
    SettingsView *v = openSettings(QStringLiteral("同步"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(v->page()->objectName(), QStringLiteral("SyncTestPage"));
    auto *pc = static_cast<SettingsWindowTestPageController *>(controller()->pageControllers.value(QStringLiteral("同步")));
    ASSERT_TRUE(pc);
    select(QStringLiteral("通用"));
    select(QStringLiteral("同步"));
    // One view from opening the window and one from coming back after "通用".
    EXPECT_EQ(pc->views, 2);
    EXPECT_EQ(made, 1);
    {
        // A category whose page is not registered in this run.
        SettingsPages::unregisterPage(QStringLiteral("局域网"));
        test::LogCapture log;
        select(QStringLiteral("局域网"));
        // Exactly one line: a second attempt to make the missing page would log again and give 2.
        EXPECT_EQ(log.lines().filter(QStringLiteral("[SettingsView] 局域网: not available")).size(), 1);
        EXPECT_EQ(v->page()->objectName(), QStringLiteral("SettingsEmptyPage"));
    }
    // The window is closed first, so no open page depends on the factory when it is unregistered.
    closeSettings();
    SettingsPages::unregisterPage(QStringLiteral("同步"));
}

TEST_F(SettingsWindowTest, TheShellSlotOpensOneWindowAndTheCloseButtonAndTheBarrierCloseIt) {
    openWindow();
    // Puts the settings window behind the shell slot; the calls below go through the slot and not
    // through SettingsView directly.
    SettingsView::install();
    DesktopShellSlots::instance().showSettings(&window->window, QStringLiteral("AI"));
    // The slot call can return before the window stands, so the test waits for the window and its
    // page before it reads either.
    ASSERT_TRUE(test::waitUntil([] { return SettingsView::current() && SettingsView::current()->page(); }));
    SettingsView *v = SettingsView::current();
    EXPECT_EQ(v->pageCategory(), QStringLiteral("AI"));
    // A second call while it is open moves the open window.
    DesktopShellSlots::instance().showSettings(&window->window, QStringLiteral("日志"));
    ASSERT_TRUE(test::waitUntil([&] { return v->pageCategory() == QStringLiteral("日志"); }));
    // The pointer v followed the new category, and this count shows that no second window was laid
    // over it.
    EXPECT_EQ(window->window.findChildren<SettingsView *>().size(), 1);
    window->settle();
    EXPECT_EQ(v->closeButton()->toolTip(), QStringLiteral("关闭"));
    window->click(v->closeButton());
    // current() turning null is the sign that the window has closed; v must not be used from here
    // on.
    ASSERT_TRUE(test::waitUntil([] { return !SettingsView::current(); }));

    // An empty category is not one of the eleven, so the window opens on "外观".
    DesktopShellSlots::instance().showSettings(&window->window, QString());
    ASSERT_TRUE(test::waitUntil([] { return SettingsView::current() && SettingsView::current()->page(); }));
    EXPECT_EQ(SettingsView::current()->pageCategory(), QStringLiteral("外观"));
    window->settle();
    window->clickAt(QPoint(5, 5)); // the barrier
    EXPECT_TRUE(test::waitUntil([] { return !SettingsView::current(); }));
}

namespace {

// Counts the layout requests and paints a widget receives.
class SettingsFieldEventCount : public QObject {
public:
    int layouts = 0;
    int paints = 0;

protected:
    // Only counts: returning false lets each event go on to its widget, so the field behaves as it
    // would without the filter.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest)
            ++layouts;
        else if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// A field with buttons at its end placed them again at every layout request, and placing them
// asked for one more: an open settings page kept the event loop busy repainting for as long as
// it was shown. Once placed, the field stays quiet.
TEST_F(SettingsWindowTest, AFieldWithEndButtonsSettlesInsteadOfPlacingThemAgainForever) {
    // Both forms are run, as the extra button is attached by a separate call after the field is
    // made with its clear button.
    for (const bool extraButton : {false, true}) {
        SCOPED_TRACE(extraButton ? "clear and one more button" : "clear button");
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        DesktopTextField *field = settingsField(QStringLiteral("sk-密钥-🔑"), {.label = QStringLiteral("API 密钥"), .clearButton = true});
        if (extraButton)
            attachSettingsFieldButtons(field, {new DesktopButton({.icon = QStringLiteral("eye"), .tooltip = QStringLiteral("显示")})});
        layout->addWidget(field);
        host.resize(360, 80);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Lets the first showing and placing finish, so that their layout requests and paints are
        // not counted.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // Declared after the host, so it is destroyed first; Qt drops a destroyed filter object
        // from the widgets it was installed on.
        SettingsFieldEventCount count;
        field->installEventFilter(&count);
        // The edit is watched as well, because the room for the buttons is kept by its text
        // margins, so placing them reaches it too. Both widgets add to the same two counts.
        field->edit()->installEventFilter(&count);
        // If each placing asked for another, these rounds would keep delivering requests, and the
        // counts would not stay at zero.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(count.layouts, 0);
        EXPECT_EQ(count.paints, 0);
        // The text keeps clear of the buttons, and a new width places them again once.
        EXPECT_GT(field->edit()->textMargins().right(), 0);
        host.resize(300, 80);
        // The resize is expected to cause some layout work. It is let through here and the counts
        // are set back afterwards, so only what goes on after it would be seen.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // Only the field's direct children are taken, so a button nested deeper is not measured
        // against the field's rectangle.
        const QList<DesktopButton *> buttons = field->findChildren<DesktopButton *>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(buttons.isEmpty());
        for (DesktopButton *b : buttons)
            EXPECT_LE(b->geometry().right(), field->fieldRect().right());
        count.layouts = count.paints = 0;
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(count.layouts, 0);
    }
}
