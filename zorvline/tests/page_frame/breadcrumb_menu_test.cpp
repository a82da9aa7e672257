// The breadcrumb navigation button: hover timing of both levels, the placement of
// the second level, navigation, and the three lists read from a real space.
#include "page_frame_fixtures.h"
#include "features/doc/service/doc_service.h"
#include "features/note/service/note_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/font_warmup.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QSet>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;
using namespace zorv::page_frame_test;
using namespace std::chrono_literals;

// The cases follow from a panel 280 px wide and 400 px high. Beside: left = R − 4 = 236, top = Y −
// 8 = 52. At R = 1040 the right side would end at 1316, past 1200, so left = L − 280 − 4 = 616. In
// the 400 px window neither side fits, so left = 400 − 280 − 10 = 110. For the row at 700, top =
// 800 − 20 − 400 = 380.
TEST(BreadcrumbSubMenuPlacement, OpensBesideThenLeftThenClampedToTheWindow) {
    using P = BreadcrumbSubMenuPosition;
    const struct {
        const char *name;
        QSizeF window;
        // QMarginsF takes left, top, right, bottom, so {0, 0, 10, 0} is 10 px on the right.
        QMarginsF padding;
        // L and R are the first panel's left and right edges; Y and h are the top and height of
        // the row whose second level opens.
        double L, R, Y, h;
        double left, top, bridgeWidth;
    } cases[] = {
        // Right of the panel, overlapping it by 4 px: no bridge.
        {"beside", {1200, 800}, {}, 100, 240, 60, 40, 236, 52, -4},
        // Near the right edge: opens on the left of the panel.
        {"left of the panel", {1200, 800}, {}, 900, 1040, 60, 40, 616, 52, -424},
        // Too narrow for either side: W − 280 − right padding.
        {"narrow", {400, 800}, {0, 0, 10, 0}, 100, 240, 60, 40, 110, 52, -130},
        // ... but never left of the left padding.
        {"narrower than the panel", {200, 800}, {30, 0, 10, 0}, 20, 160, 60, 40, 30, 52, -130},
        // A row near the bottom moves the panel up so 400 px fit above the bottom padding.
        {"bottom", {1200, 800}, {0, 0, 0, 20}, 100, 240, 700, 40, 236, 380, -4},
        // ... but never above the top padding.
        {"short window", {1200, 300}, {0, 24, 0, 0}, 100, 240, 200, 40, 236, 24, -4},
        // The first panel could not be located: both edges 0.
        {"no panel", {1200, 800}, {}, 0, 0, 60, 40, -4, 52, -4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const P p = BreadcrumbNavigationButton::calculateSubMenuPosition(c.window, c.padding, c.L, c.R, c.Y, c.h);
        EXPECT_DOUBLE_EQ(p.left, c.left);
        EXPECT_DOUBLE_EQ(p.top, c.top);
        // The bridge starts at the first panel's right edge whichever side the second panel takes.
        // Its width is left − R, so it is negative when the panels overlap or the second one lies
        // on the left: 616 − 1040 = −424.
        EXPECT_DOUBLE_EQ(p.bridgeLeft, c.R);
        EXPECT_DOUBLE_EQ(p.bridgeTop, c.Y);
        EXPECT_DOUBLE_EQ(p.bridgeWidth, c.bridgeWidth);
        EXPECT_DOUBLE_EQ(p.bridgeHeight, c.h);
    }
}

TEST(BreadcrumbTaskFields, ReadFromATaskMap) {
    // Parses a literal and reads the fields from it, so each line below is one input and its
    // result.
    const auto f = [](const char *json) { return BreadcrumbTaskFields::fromMap(Json::parse(json)); };
    EXPECT_EQ(f(R"({"uuid":"t1","title":"标题"})").title, QStringLiteral("标题"));
    // name wins over title. A name that is not text, such as 7, is not converted: with no title
    // either, the placeholder is used.
    EXPECT_EQ(f(R"({"uuid":"t1","name":"名字","title":"标题"})").title, QStringLiteral("名字"));
    EXPECT_EQ(f(R"({"uuid":"t1"})").title, QStringLiteral("无标题"));
    EXPECT_EQ(f(R"({"uuid":"t1","name":7})").title, QStringLiteral("无标题"));
    EXPECT_EQ(f(R"({"uuid":"t1"})").difficulty, 1);
    // Numbers with a fraction are cut, not rounded: 3.9 gives 3. A number written as text is not
    // read, so "4" leaves the default 1.
    EXPECT_EQ(f(R"({"difficulty":3.9})").difficulty, 3);
    EXPECT_EQ(f(R"({"difficulty":"4"})").difficulty, 1);
    EXPECT_EQ(f(R"({"estimatedTime":5400000.7})").estimatedTime, 5400000);
    // The estimated time and the creation time have no default: a value of the wrong type or an
    // unreadable date leaves them unset.
    EXPECT_FALSE(f(R"({"estimatedTime":"90"})").estimatedTime);
    EXPECT_FALSE(f(R"({"createTime":"昨天下午"})").createTime);
    EXPECT_FALSE(f(R"({"createTime":12})").createTime);
    EXPECT_TRUE(f(R"({"createTime":"2026-12-01T09:30:00.000Z"})").createTime);
    // Only a JSON true sets a flag; the text "yes" does not, so that task is an ordinary one.
    const struct {
        const char *json, *label;
    } priorities[] = {{R"({"importance":true,"urgency":true})", "重要紧急"},
                      {R"({"importance":true})", "重要"},
                      {R"({"urgency":true})", "紧急"},
                      {R"({"importance":"yes"})", "普通"}};
    for (const auto &p : priorities)
        EXPECT_EQ(f(p.json).priorityLabel(), QString::fromUtf8(p.label)) << p.json;
}

TEST(BreadcrumbCard, TheRepeatedMiddleRowAndColumnGiveTheWholePaintedCard) {
    // The sizes mix large cards with ones hardly larger than their shadow, at whole and fractional
    // pixel ratios, since a repeated middle is hardest to get right where little or no middle is
    // left.
    const struct {
        QSize size;
        qreal ratio;
        double offset, blur;
    } cases[] = {{{148, 160}, 1, 2, 8}, {{292, 520}, 1, 4, 12}, {{292, 520}, 2, 4, 12}, {{292, 49}, 1, 4, 12},
                 {{148, 30}, 2, 2, 8},    {{49, 300}, 1, 4, 12},   {{50, 50}, 1, 2, 8},     {{293, 521}, 1.5, 4, 12},
                 {{30, 30}, 2, 2, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " @" << c.ratio);
        BreadcrumbCardStyle style;
        style.surface = QColor(250, 250, 252);
        style.border = QColor(0, 0, 0, 38);
        style.shadowOffset = c.offset;
        style.blur = c.blur;
        // With the last argument true the whole card is painted directly; this is the reference
        // for the default way, which repeats a middle row and column.
        const QImage whole = paintBreadcrumbCard(c.size, c.ratio, style, true);
        const QImage strip = paintBreadcrumbCard(c.size, c.ratio, style);
        // The image is in device pixels, rounded: 293 x 521 at ratio 1.5 is 439.5 x 781.5 and
        // becomes 440 x 782.
        ASSERT_EQ(strip.size(), (QSizeF(c.size) * c.ratio).toSize());
        EXPECT_EQ(strip.devicePixelRatio(), c.ratio);
        // QImage compares pixel by pixel, so a single differing shade along a seam fails the case.
        EXPECT_EQ(strip, whole);
        // Not blank: the card covers the middle, the shadow shows below it.
        EXPECT_EQ(qAlpha(strip.pixel(strip.width() / 2, strip.height() / 2)), 255);
        // For 148 x 160 at ratio 1 with blur 8 this looks at row 160 − 8 + 1 = 153, inside the
        // strip at the bottom that the shadow fills.
        EXPECT_GT(qAlpha(strip.pixel(strip.width() / 2, strip.height() - int(c.blur * c.ratio) + 1)), 0);
    }
}

namespace {
// A window with the crumb at (40, 40) and a label far from it as a place to rest the pointer. The
// window is declared first, so it is made before its children and outlives the destructor's body.
struct CrumbPage {
    KitWindow w{QSize(900, 700)};
    QWidget *other;
    BreadcrumbNavigationButton *crumb;
    int taps = 0;
    CrumbPage() {
        crumb = new BreadcrumbNavigationButton(QStringLiteral("任务"), [this] { ++taps; }, {}, &w.window);
        // Three empty lists are given before the first show, which is when a button loads its
        // lists (see ListsComeFromTheCurrentSpace).
        crumb->setLists({}, {}, {});
        crumb->move(40, 40);
        crumb->show();
        other = new QLabel(QStringLiteral("别处"), &w.window);
        other->setGeometry(600, 600, 100, 40);
        other->show();
        w.settle();
    }
    // The crumb is a child of the window, but it is deleted here while the window still exists; Qt
    // then takes it off the parent's list, so it is not deleted twice.
    ~CrumbPage() { delete crumb; }
    void away() { w.moveTo(other); }
};
} // namespace

TEST(BreadcrumbNavigationButton, OpensAfterRestingAndClosesAfterLeavingEverything) {
    RecordedMoves moves;
    CrumbPage page;
    // Passing over the crumb opens nothing.
    page.w.moveTo(page.crumb);
    page.away();
    // Gives an opening that the short visit might have left pending the time to happen.
    test::pump(400ms);
    EXPECT_FALSE(page.crumb->isMenuOpen());

    // Resting opens; a while later it is still open while the pointer stays.
    page.w.moveTo(page.crumb);
    ASSERT_TRUE(test::waitUntil([&] { return page.crumb->isMenuOpen(); }));
    BreadcrumbPrimaryMenu *menu = page.crumb->menu();
    // The panel begins 4 px left of the crumb, at x = 36, and 4 px below its lower edge.
    EXPECT_EQ(menu->panel()->x() + 4, 40);
    EXPECT_EQ(menu->panel()->y(), 40 + page.crumb->height() + 4);
    QStringList counts;
    for (BreadcrumbHoverArea *row : menu->rows())
        counts.append(row->objectName() + u'=' + row->property("zorvCount").toString());
    EXPECT_EQ(counts, (QStringList{QStringLiteral("menu_note=0"), QStringLiteral("menu_doc=0"), QStringLiteral("menu_task=0")}));

    // From the crumb down to the panel: stays open.
    page.w.moveTo(menu->row(QStringLiteral("note")));
    // Leaving the crumb could start the hide delay; waiting 200 ms past it shows that reaching the
    // panel kept the menu open.
    test::pump(std::chrono::milliseconds(BreadcrumbNavigationButton::kHideDelayMs + 200));
    EXPECT_TRUE(page.crumb->isMenuOpen());

    // A press on the crumb (under the menu's area) still runs the page's action.
    page.w.click(menu->buttonArea());
    EXPECT_EQ(page.taps, 1);
    EXPECT_TRUE(page.crumb->isMenuOpen());

    // Away and back within the delay: still open. Away for good: closed.
    page.away();
    // No events are pumped on purpose between leaving and returning, so the return falls within
    // the hide delay. The wait after it shows that the pending close was dropped, not merely late.
    page.w.moveTo(menu->panel());
    test::pump(std::chrono::milliseconds(BreadcrumbNavigationButton::kHideDelayMs + 200));
    EXPECT_TRUE(page.crumb->isMenuOpen());
    page.away();
    // Right after leaving, the menu must still be there: closing waits for the delay.
    EXPECT_TRUE(page.crumb->isMenuOpen());
    ASSERT_TRUE(test::waitUntil([&] { return !page.crumb->isMenuOpen(); }));
}

TEST(BreadcrumbNavigationButton, RowsOpenTheirPanelAfterEightyMilliseconds) {
    RecordedMoves moves;
    CrumbPage page;
    // Opens the menu directly, without the resting time that hovering needs.
    page.crumb->showOverlay();
    BreadcrumbPrimaryMenu *menu = page.crumb->menu();
    ASSERT_TRUE(menu);
    // Two rows within 80 ms: only the second opens.
    menu->onItemHover(QStringLiteral("note"));
    menu->onItemHover(QStringLiteral("task"));
    ASSERT_TRUE(test::waitUntil([&] { return menu->subMenu() != nullptr; }));
    EXPECT_EQ(menu->subMenu()->module(), QStringLiteral("task"));
    EXPECT_EQ(menu->activeModule(), QStringLiteral("task"));
    EXPECT_TRUE(menu->row(QStringLiteral("task"))->property("zorvActive").toBool());
    EXPECT_EQ(menu->subMenu()->title(), QStringLiteral("未完成任务"));
    EXPECT_EQ(menu->subMenu()->emptyText(), QStringLiteral("暂无未完成任务"));
    EXPECT_EQ(menu->subMenu()->countText(), QStringLiteral("0"));
    // Leaving a row keeps its panel; hovering the same module again changes nothing.
    BreadcrumbSubMenu *sub = menu->subMenu();
    menu->onItemExit();
    menu->onItemHover(QStringLiteral("task"));
    test::pump(200ms);
    EXPECT_EQ(menu->subMenu(), sub);
    // The sub panel keeps the whole menu open while the pointer is on it.
    page.w.moveTo(sub->panel());
    // The notifier's sub flag is what counts here: the pointer is on neither the crumb nor the
    // first panel, and the menu must still outlast the hide delay.
    EXPECT_TRUE(page.crumb->hoverNotifier()->isSubHovered());
    test::pump(std::chrono::milliseconds(BreadcrumbNavigationButton::kHideDelayMs + 200));
    EXPECT_TRUE(page.crumb->isMenuOpen());
    page.crumb->removeOverlay();
    EXPECT_FALSE(page.crumb->isMenuOpen());
}

TEST(BreadcrumbNavigationButton, ModulesAndEntriesNavigate) {
    RecordedMoves moves;
    CrumbPage page;
    ZorvNote note;
    note.title = QStringLiteral("周报");
    Json task = Json{{"uuid", "t-1"}, {"name", "任务一"}};
    page.crumb->setLists({note}, {}, {task});
    page.crumb->showOverlay();
    // A press on a row goes to the module's page and closes the menu; it does not open the second
    // level.
    page.w.click(page.crumb->menu()->row(QStringLiteral("doc")));
    EXPECT_FALSE(page.crumb->isMenuOpen());
    ASSERT_EQ(moves.locations.size(), 1);
    EXPECT_TRUE(moves.locations.first().startsWith(QStringLiteral("/doc")));
    const std::optional<PageItem> current = GlobalRouteHistoryService::instance().currentItem();
    ASSERT_TRUE(current);
    // A missing parameter gives an invalid QVariant, which does not equal false, so refresh must
    // really be there and be false.
    EXPECT_EQ(current->params.value_or(QVariantMap()).value(QStringLiteral("refresh")), QVariant(false));

    page.crumb->showOverlay();
    // Opens the second level at once, past the hover delay. The menu itself had to be opened
    // again, because navigating closes it.
    page.crumb->menu()->showSubOverlay(QStringLiteral("note"));
    ASSERT_EQ(page.crumb->menu()->subMenu()->entries().size(), 1);
    page.w.click(page.crumb->menu()->subMenu()->entries().first());
    EXPECT_FALSE(page.crumb->isMenuOpen());
    EXPECT_EQ(moves.locations.last(), QStringLiteral("/note/detail/") + note.uuid);

    page.crumb->showOverlay();
    page.crumb->menu()->showSubOverlay(QStringLiteral("task"));
    page.w.click(page.crumb->menu()->subMenu()->entries().first());
    EXPECT_TRUE(moves.locations.last().startsWith(QStringLiteral("/task/detail/t-1")));
}

namespace {
// Names the widget that has the keyboard, for comparing with plain text. All entries share one
// object name, so they are told apart by their id, as in "entry:t-1"; without any focus the result
// is "none".
QString crumbFocusName() {
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return QStringLiteral("none");
    if (w->objectName() == QStringLiteral("BreadcrumbSubEntry"))
        return QStringLiteral("entry:") + w->property("zorvId").toString();
    return w->objectName();
}

// Sends the key to whichever widget has the keyboard at that moment, so a series of calls follows
// the focus through the menu. The ASSERT leaves only this helper, not the test that called it.
void crumbKey(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget *to = QApplication::focusWidget();
    ASSERT_TRUE(to) << "no widget has the keyboard";
    QTest::keyClick(to, k, mods);
    test::pump(5ms);
}
} // namespace

// By keys alone: Tab reaches the crumb, Space and Enter run its action, Down opens the menu on its
// first row, the arrows, Home and End move along a level, Right opens a row's second level on its
// first entry, Left or Escape there go back to the row, Escape on a row closes the menu with the
// keyboard back on the crumb (no window shortcut takes it), and Enter or Space on a row or an entry
// navigates as a click does.
TEST(BreadcrumbNavigationButton, TheKeyboardOpensTheMenuMovesThroughBothLevelsAndComesBackToTheCrumb) {
    RecordedMoves moves;
    CrumbPage page;
    // The pointer is moved off the crumb so that hovering cannot open the menu and only keys are
    // at work.
    page.away();
    // Qt reports a focus widget only for the active window, and both helpers above depend on it.
    QApplication::setActiveWindow(&page.w.window);
    ZorvNote first, second;
    first.uuid = QStringLiteral("n-1");
    first.title = QStringLiteral("周报");
    second.uuid = QStringLiteral("n-2");
    second.title = QStringLiteral("会议纪要");
    page.crumb->setLists({first, second}, {}, {Json{{"uuid", "t-1"}, {"name", "任务一"}}, Json{{"uuid", "t-2"}, {"name", "任务二"}}});
    int windowEscapes = 0;
    // A window-wide Escape that counts its activations: if the menu let its Escape through, this
    // shortcut would take it.
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &page.w.window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowEscapes; });
    auto *field = new QLineEdit(&page.w.window);
    field->setGeometry(300, 40, 120, 24);
    field->show();
    // The field comes right before the crumb in the tab order, so one Tab from it must land on the
    // crumb.
    QWidget::setTabOrder(field, page.crumb);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));
    crumbKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page.crumb);
    crumbKey(Qt::Key_Space);
    crumbKey(Qt::Key_Return);
    EXPECT_EQ(page.taps, 2);
    EXPECT_FALSE(page.crumb->isMenuOpen());

    crumbKey(Qt::Key_Down);
    ASSERT_TRUE(page.crumb->isMenuOpen());
    struct Step {
        Qt::Key key;
        const char *focus; // where the keyboard is after it
        const char *sub;   // the open second level, "" for none
    };
    // The ends do not wrap: a further Down on the last row or entry stays there. The doc list is
    // empty, so Right opens its panel but the keyboard stays on the row, and the next Escape
    // closes the whole menu instead of only the second level.
    const std::vector<Step> steps = {
        {Qt::Key_Down, "menu_doc", ""},       {Qt::Key_Down, "menu_task", ""},   {Qt::Key_Down, "menu_task", ""},
        {Qt::Key_Up, "menu_doc", ""},         {Qt::Key_Home, "menu_note", ""},   {Qt::Key_End, "menu_task", ""},
        {Qt::Key_Right, "entry:t-1", "task"}, {Qt::Key_Down, "entry:t-2", "task"}, {Qt::Key_End, "entry:t-2", "task"},
        {Qt::Key_Up, "entry:t-1", "task"},    {Qt::Key_Left, "menu_task", ""},   {Qt::Key_Right, "entry:t-1", "task"},
        {Qt::Key_Escape, "menu_task", ""},    {Qt::Key_Up, "menu_doc", ""},      {Qt::Key_Right, "menu_doc", "doc"},
        {Qt::Key_Escape, "BreadcrumbNavigationButton", ""},
    };
    EXPECT_EQ(crumbFocusName(), QStringLiteral("menu_note"));
    for (const Step &step : steps) {
        crumbKey(step.key);
        SCOPED_TRACE(step.focus);
        EXPECT_EQ(crumbFocusName(), QString::fromLatin1(step.focus)) << "after key " << step.key;
        // After the last Escape there is no menu to ask for a second level.
        if (!page.crumb->isMenuOpen())
            continue;
        BreadcrumbSubMenu *sub = page.crumb->menu()->subMenu();
        EXPECT_EQ(sub ? sub->module() : QString(), QString::fromLatin1(step.sub)) << "after key " << step.key;
    }
    EXPECT_FALSE(page.crumb->isMenuOpen());
    EXPECT_EQ(windowEscapes, 0) << "the menu's Escape reached the window";
    // Still the two presses from before the menu opened: none of the keys used inside it ran the
    // crumb's action.
    EXPECT_EQ(page.taps, 2);

    // Enter on an entry opens its note; Space on a row its module.
    crumbKey(Qt::Key_Down);
    crumbKey(Qt::Key_Right);
    crumbKey(Qt::Key_Down);
    EXPECT_EQ(crumbFocusName(), QStringLiteral("entry:") + second.uuid);
    crumbKey(Qt::Key_Return);
    EXPECT_FALSE(page.crumb->isMenuOpen());
    ASSERT_FALSE(moves.locations.isEmpty());
    EXPECT_EQ(moves.locations.last(), QStringLiteral("/note/detail/") + second.uuid);
    // The keyboard is put back on the crumb by hand, because the step before ended in a navigation
    // and not in an Escape.
    page.crumb->setFocus(Qt::TabFocusReason);
    crumbKey(Qt::Key_Down);
    // The first Down opens the menu on the note row, this one moves to doc.
    crumbKey(Qt::Key_Down);
    crumbKey(Qt::Key_Space);
    EXPECT_FALSE(page.crumb->isMenuOpen());
    EXPECT_TRUE(moves.locations.last().startsWith(QStringLiteral("/doc")));
    EXPECT_EQ(page.taps, 2);
}

// In a 320 x 320 window the second level of ten notes stays inside the window: its entries
// scroll, and the one the keyboard is on is in view.
TEST(BreadcrumbNavigationButton, AtThreeHundredTwentyTheSecondLevelFitsAndItsKeyboardEntryIsInView) {
    RecordedMoves moves;
    KitWindow w{QSize(320, 320)};
    QApplication::setActiveWindow(&w.window);
    auto *crumb = new BreadcrumbNavigationButton(QStringLiteral("任务"), [] {}, {}, &w.window);
    QList<ZorvNote> notes;
    // Ten notes are also as many as the button loads from a space, so this is the longest list it
    // shows by itself.
    for (int i = 0; i < 10; ++i) {
        ZorvNote n;
        n.uuid = QStringLiteral("n-%1").arg(i);
        n.title = QStringLiteral("第%1篇很长的笔记标题：离线优先的同步策略").arg(i);
        n.updateTime = Moment::fromMillisecondsSinceEpoch(1'800'000'000'000);
        notes.append(n);
    }
    crumb->setLists(notes, {}, {});
    crumb->move(10, 10);
    crumb->show();
    w.settle();
    crumb->setFocus(Qt::TabFocusReason);
    crumbKey(Qt::Key_Down);
    crumbKey(Qt::Key_Right);
    ASSERT_TRUE(crumb->isMenuOpen() && crumb->menu()->subMenu());
    QWidget *panel = crumb->menu()->subMenu()->panel();
    const QRect window = w.window.rect();
    auto *entries = panel->findChild<QWidget *>(QStringLiteral("BreadcrumbSubEntries"));
    ASSERT_TRUE(entries) << "the entries have no scroll view";
    // The card: the panel without its room for the shadow (6 px at the sides, 12 below).
    EXPECT_TRUE(window.contains(QRect(panel->pos(), panel->size()).adjusted(6, 0, -6, -12))) << panel->x() << ", " << panel->y() << " + " << panel->height() << ", entries " << entries->height();
    // True only when an entry has the keyboard and its whole rectangle lies both in the window and
    // in the visible part of the scroll view.
    const auto inView = [&] {
        QWidget *entry = QApplication::focusWidget();
        if (!entry || entry->objectName() != QStringLiteral("BreadcrumbSubEntry"))
            return false;
        const QRect at(entry->mapTo(&w.window, QPoint(0, 0)), entry->size());
        // In a scroll area the entry's parent is the scrolled content and the parent of that is
        // the viewport. Without one, shown is an empty rectangle, which contains nothing, and the
        // check fails.
        const QWidget *viewport = entry->parentWidget() ? entry->parentWidget()->parentWidget() : nullptr;
        const QRect shown = viewport ? QRect(viewport->mapTo(&w.window, QPoint(0, 0)), viewport->size()) : QRect();
        return window.contains(at) && shown.contains(at);
    };
    for (Qt::Key k : {Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Down}) {
        crumbKey(k);
        // The check is repeated for a while, so it does not matter whether the view scrolls at
        // once or some turns later.
        EXPECT_TRUE(test::waitUntil(inView)) << "after key " << k << " on " << crumbFocusName().toStdString();
    }
    // The first Escape goes back from the entry to its row, the second closes the menu and returns
    // the keyboard to the crumb.
    crumbKey(Qt::Key_Escape);
    crumbKey(Qt::Key_Escape);
    EXPECT_FALSE(crumb->isMenuOpen());
    EXPECT_EQ(QApplication::focusWidget(), crumb);
    delete crumb;
}

// Gives the tests a space of their own under spaceId, so the crumb reads its lists through the
// real services.
class BreadcrumbSpaceTest : public PageFrameSpaceTest {};

TEST_F(BreadcrumbSpaceTest, ListsComeFromTheCurrentSpace) {
    auto &notes = NoteServiceImpl::getInstance(spaceId);
    // Twenty notes, twice what the crumb is expected to keep.
    for (int i = 0; i < 20; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("笔记 %1 📝").arg(i);
        n.noteType = QStringLiteral("richText");
        test::run(notes.createNote(n));
    }
    auto &tasks = TaskServiceImpl::getInstance(spaceId);
    for (int i = 0; i < 15; ++i) {
        ZorvTask t;
        t.name = QStringLiteral("任务 %1").arg(i);
        t.isCompleted = i >= 12; // 12 open, 3 done
        test::run(tasks.createTask(t));
    }
    auto &docs = DocServiceImpl::getInstance(spaceId);
    ZorvDocRepository repo;
    repo.title = QStringLiteral("文档库");
    test::run(docs.createDocRepository(repo));

    KitWindow w(QSize(600, 400));
    auto *crumb = new BreadcrumbNavigationButton(QStringLiteral("任务"), {}, {}, &w.window);
    crumb->show(); // the first show loads
    // Loading goes on after show() returns, so the lists may be read only once isLoaded() is true.
    ASSERT_TRUE(test::waitUntil([&] { return crumb->isLoaded(); }));
    EXPECT_EQ(crumb->recentNotes().size(), 10);
    // Twelve tasks are open and ten are kept, so the number alone does not show that finished ones
    // were left out; the loop below does. A task without the isCompleted key passes as open.
    EXPECT_EQ(crumb->incompleteTasks().size(), 10);
    for (const Json &t : crumb->incompleteTasks())
        EXPECT_FALSE(t.value("isCompleted", false));
    ASSERT_EQ(crumb->recentDocs().size(), 1);
    EXPECT_EQ(crumb->recentDocs().first().title, QStringLiteral("文档库"));
    crumb->showOverlay();
    // The row shows the length of the loaded list, 10, and not the 12 open tasks in the space.
    EXPECT_EQ(crumb->menu()->row(QStringLiteral("task"))->property("zorvCount").toInt(), 10);
    crumb->menu()->showSubOverlay(QStringLiteral("task"));
    BreadcrumbSubMenu *sub = crumb->menu()->subMenu();
    ASSERT_EQ(sub->entries().size(), 10);
    // No difficulty stored: "难度1"; no creation time text to show from a bad value.
    auto *difficulty = sub->entries().first()->findChild<QLabel *>(QStringLiteral("DifficultyTag"));
    ASSERT_TRUE(difficulty);
    EXPECT_EQ(difficulty->text(), QStringLiteral("难度1"));
    delete crumb;
}

// The fonts drawn at start-up are the ones the open menus write in, so that the first
// opening finds each of them made.
TEST_F(BreadcrumbSpaceTest, TheWarmedFontsAreTheFontsOfTheMenus) {
    ZorvNote n;
    n.title = QStringLiteral("笔记");
    n.noteType = QStringLiteral("richText");
    test::run(NoteServiceImpl::getInstance(spaceId).createNote(n));
    ZorvTask t;
    t.name = QStringLiteral("任务");
    t.estimatedTime = 90;
    test::run(TaskServiceImpl::getInstance(spaceId).createTask(t));
    ZorvDocRepository repo;
    repo.title = QStringLiteral("文档库");
    repo.description = QStringLiteral("说明");
    test::run(DocServiceImpl::getInstance(spaceId).createDocRepository(repo));

    // Reduces a font to what the comparison goes by: families, pixel size, weight and italics. Two
    // fonts that differ in anything else count as the same.
    const auto keyOf = [](const QFont &f) {
        return QStringLiteral("%1 %2px %3%4").arg(f.families().join(u',')).arg(f.pixelSize()).arg(f.weight())
            .arg(f.italic() ? QStringLiteral(" italic") : QString());
    };
    QSet<QString> warmed;
    for (const FontSample &sample : breadcrumbMenuFontSamples()) {
        EXPECT_FALSE(sample.text.isEmpty());
        warmed.insert(keyOf(sample.font));
    }
    KitWindow w(QSize(900, 700));
    auto *crumb = new BreadcrumbNavigationButton(QStringLiteral("任务"), {}, {}, &w.window);
    crumb->show();
    ASSERT_TRUE(test::waitUntil([&] { return crumb->isLoaded(); }));
    crumb->showOverlay();
    QSet<QString> used;
    // Collects the fonts of labels at any depth of the panel, hidden ones included, and skips
    // labels without text. The ASSERT returns from the lambda only.
    const auto collect = [&](QWidget *panel) {
        ASSERT_TRUE(panel);
        for (const QLabel *label : panel->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                used.insert(keyOf(label->font()));
    };
    collect(crumb->menu()->panel());
    for (const QString &module : BreadcrumbPrimaryMenu::kModules) {
        crumb->menu()->showSubOverlay(module);
        // Every module needs an entry here: an empty list would have no entry labels, and their
        // fonts would go unchecked.
        ASSERT_FALSE(crumb->menu()->subMenu()->entries().isEmpty()) << module.toStdString();
        collect(crumb->menu()->subMenu()->panel());
    }
    // Guards against passing with nothing collected, since the loop below holds trivially for an
    // empty set.
    EXPECT_GE(used.size(), 5);
    // Checked in one direction only: a warmed font that no menu uses is allowed, a used one that
    // was not warmed is not.
    for (const QString &font : used)
        EXPECT_TRUE(warmed.contains(font)) << font.toStdString() << " is not warmed";
    delete crumb;
}

// One step per turn of the event loop, in order, then the callback, once.
TEST(IdleWarmup, RunsOneStepPerTurnThenCallsBack) {
    // With no steps at all the callback must still come, and not before the event loop turns.
    for (const int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        QStringList ran;
        QList<std::function<void()>> steps;
        for (int i = 0; i < count; ++i) {
            QFont font = QApplication::font();
            font.setPixelSize(9 + i);
            // The font and the number are captured by value because the loop is over before a step
            // runs; only ran is shared.
            steps.append([&ran, i, font] {
                warmFont({font, QStringLiteral("示例 %1").arg(i)});
                ran.append(QString::number(i));
            });
        }
        QStringList ranWhenDone;
        int done = 0;
        runWhenIdle(steps, [&] {
            ++done;
            // The copy is taken inside the callback, so it shows which steps had run by then and
            // not merely by the end.
            ranWhenDone = ran;
        });
        EXPECT_EQ(done, 0) << "nothing before the event loop turns";
        QCoreApplication::processEvents();
        // One turn may run one step at most; doing several would hold up the events waiting behind
        // them.
        EXPECT_LE(ran.size(), 1);
        // Twenty turns are far more than three steps need, so a callback that came twice would
        // show as well.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(done, 1);
        // mid(0, count) cuts the expected order to the steps of this round: nothing for 0, "0" for
        // 1, "0,1,2" for 3.
        EXPECT_EQ(ranWhenDone.join(u','), QStringList({"0", "1", "2"}).mid(0, count).join(u','));
    }
}

TEST(BreadcrumbNavigationButton, WithoutASpaceTheListsAreEmpty) {
    // Resets the configuration, which leaves the crumb without a current space. Loading must still
    // finish, with empty lists, or the wait below would run out.
    configService().resetForTests();
    KitWindow w(QSize(600, 400));
    auto *crumb = new BreadcrumbNavigationButton(QStringLiteral("任务"), {}, {}, &w.window);
    crumb->show();
    ASSERT_TRUE(test::waitUntil([&] { return crumb->isLoaded(); }));
    EXPECT_TRUE(crumb->recentNotes().isEmpty());
    EXPECT_TRUE(crumb->recentDocs().isEmpty());
    EXPECT_TRUE(crumb->incompleteTasks().isEmpty());
    crumb->showOverlay();
    crumb->menu()->showSubOverlay(QStringLiteral("note"));
    EXPECT_EQ(crumb->menu()->subMenu()->emptyText(), QStringLiteral("暂无笔记"));
    // Goes from one module's panel straight to another's without closing the menu; subMenu() then
    // has to be the new one.
    crumb->menu()->showSubOverlay(QStringLiteral("doc"));
    EXPECT_EQ(crumb->menu()->subMenu()->emptyText(), QStringLiteral("暂无文档"));
    delete crumb;
}
