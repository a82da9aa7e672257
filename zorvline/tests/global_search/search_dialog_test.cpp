// The global search dialog with real widgets over a real space: texts, presets,
// empty states, cards, menus, the clipboard, chosen results and the slots.
#include "global_search_fixture.h"
#include "testsupport/held_thread_pool.h"
#include "testsupport/repaint_watch.h"

#include "core/hooks/app_startup_hooks.h"
#include "core/route/routes.h"
#include "shell/global_views_startup.h"
#include "features/search/desktop/global_search_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/dialog_box.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/note_view_slots.h"
#include "kit/slots/shell_view_slots.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScopeGuard>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace zorv;
using namespace zorv::searchtest;

namespace {

class SearchDialogTest : public SearchSpaceTest {
protected:
    void TearDown() override {
        window.reset();
        SearchSpaceTest::TearDown();
    }
    // Opens the dialog over a fresh window and waits for its first search.
    GlobalSearchView *open(GlobalSearchView::ShowOptions options = {}, QSize size = QSize(1100, 820)) {
        window = std::make_unique<kit_test::KitWindow>(size);
        new ui::ToastOverlay(&window->window);
        fireAndForget(GlobalSearchView::show(&window->window, std::move(options)));
        window->settle();
        GlobalSearchView *v = nullptr;
        waitFor([&] {
            v = kit_test::shownInPopups<GlobalSearchView>(window->window);
            return v && v->searchController()->searchesStarted() > 0 && !v->searchController()->hasPendingSearch();
        });
        window->settle();
        return v;
    }
    static DesktopButton *chip(GlobalSearchView *v, const QString &label) {
        for (DesktopButton *b : v->typeChips())
            if (b->settings().label == label)
                return b;
        return nullptr;
    }
    void typeKeyword(GlobalSearchView *v, const QString &text) {
        v->searchEdit()->setFocus();
        kit_test::typeText(v->searchEdit(), text);
        waitFor([&] { return !v->searchController()->hasPendingSearch(); });
        window->settle();
    }
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace

TEST_F(SearchDialogTest, ATagPresetShowsItsTextsUntilTheFilterIsCleared) {
    addNote(QStringLiteral("带标签"), std::nullopt, QStringLiteral("项目"));
    addNote(QStringLiteral("无标签"));
    GlobalSearchView::ShowOptions o;
    o.tag = QStringLiteral("项目");
    GlobalSearchView *v = open(o);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->titleText()->text(), QStringLiteral("筛选标签：项目"));
    EXPECT_EQ(v->subtitleText()->text(), QStringLiteral("在当前标签内继续输入关键词缩小范围"));
    EXPECT_EQ(v->searchEdit()->placeholderText(), QStringLiteral("在标签内搜索..."));
    EXPECT_TRUE(v->clearFilterButton()->isVisible());
    ASSERT_EQ(v->resultCards().size(), 1) << titlesOf(v->searchController()->results).join(u',').toStdString();
    EXPECT_EQ(v->countText(), QStringLiteral("1 条结果"));
    // The selected tag chip of a card clears the filter again.
    ASSERT_EQ(v->resultCards().first()->tagChips().size(), 1);
    EXPECT_TRUE(v->resultCards().first()->tagChips().first()->property("selected").toBool());
    v->clearFilterButton()->click();
    waitFor([&] { return !v->searchController()->hasPendingSearch(); });
    window->settle();
    EXPECT_FALSE(v->searchController()->tag.has_value());
    EXPECT_EQ(v->titleText()->text(), QStringLiteral("全局搜索"));
    EXPECT_EQ(v->subtitleText()->text(), QStringLiteral("搜索笔记、文档、任务和任务项"));
    EXPECT_EQ(v->searchEdit()->placeholderText(), QStringLiteral("搜索笔记、文档、任务..."));
    EXPECT_FALSE(v->clearFilterButton()->isVisible());
    ASSERT_EQ(v->resultCards().size(), 2) << titlesOf(v->searchController()->results).join(u',').toStdString();
    // A chip that is not the filter sets it; the selected one removes it.
    GlobalSearchResultCard *tagged = nullptr;
    for (GlobalSearchResultCard *c : v->resultCards())
        if (!c->tagChips().isEmpty())
            tagged = c;
    ASSERT_TRUE(tagged);
    EXPECT_FALSE(tagged->tagChips().first()->property("selected").toBool());
    tagged->tagChips().first()->click();
    waitFor([&] { return !v->searchController()->hasPendingSearch(); });
    window->settle();
    EXPECT_EQ(v->searchController()->tag, QStringLiteral("项目"));
    ASSERT_EQ(v->resultCards().size(), 1);
    v->resultCards().first()->tagChips().first()->click();
    waitFor([&] { return !v->searchController()->hasPendingSearch(); });
    EXPECT_FALSE(v->searchController()->tag.has_value());
}

TEST_F(SearchDialogTest, ATaskPresetWithADateSelectsTheTaskChipModeAndDay) {
    GlobalSearchView::ShowOptions o;
    o.initialType = QStringLiteral("任务");
    o.initialDate = Moment::local(2024, 2, 29, 21, 15);
    GlobalSearchView *v = open(o);
    ASSERT_TRUE(v);
    EXPECT_TRUE(chip(v, QStringLiteral("任务"))->property("selected").toBool());
    EXPECT_FALSE(chip(v, QStringLiteral("笔记"))->property("selected").toBool());
    ASSERT_EQ(v->modeButtons().size(), 2);
    EXPECT_TRUE(v->modeButtons().first()->isVisible());
    EXPECT_TRUE(v->modeButtons().first()->property("selected").toBool());
    EXPECT_EQ(v->dateButton()->settings().label, QStringLiteral("2024-02-29"));
    EXPECT_TRUE(v->clearDateButton()->isVisible());
    // Mode options only while tasks are searched.
    window->click(chip(v, QStringLiteral("文档")));
    window->settle();
    EXPECT_FALSE(v->modeButtons().first()->isVisible());
    window->click(v->clearDateButton());
    window->settle();
    EXPECT_EQ(v->dateButton()->settings().label, QStringLiteral("选择日期"));
    EXPECT_FALSE(v->clearDateButton()->isVisible());
}

TEST_F(SearchDialogTest, EmptyStatesFollowKeywordAndFilters) {
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    struct Case {
        const char *name;
        std::function<void()> act;
        QString title, subtitle;
    };
    const QList<Case> cases = {
        {"nothing at all", [] {}, QStringLiteral("暂无笔记内容"), QStringLiteral("输入关键词或切换类型继续查找")},
        {"another type",
         [&] {
             window->click(chip(v, QStringLiteral("文档")));
             waitFor([&] { return !v->searchController()->hasPendingSearch(); });
         },
         QStringLiteral("暂无文档内容"), QStringLiteral("输入关键词或切换类型继续查找")},
        {"a day filter",
         [&] {
             v->searchController()->updateDateFilter(Moment::local(2020, 1, 1));
             waitFor([&] { return !v->searchController()->hasPendingSearch(); });
         },
         QStringLiteral("当前筛选下没有内容"), QStringLiteral("清除筛选后可以查看全部结果")},
        {"a keyword wins", [&] { typeKeyword(v, QStringLiteral("不存在的词")); }, QStringLiteral("没有匹配结果"),
         QStringLiteral("换个关键词，或调整上方筛选条件")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        k.act();
        window->settle();
        EXPECT_EQ(v->resultState(), QStringLiteral("empty"));
        EXPECT_EQ(v->emptyTitle()->text(), k.title);
        EXPECT_EQ(v->emptySubtitle()->text(), k.subtitle);
    }
}

TEST_F(SearchDialogTest, CardsShowTheirDefaultsAndMenusByKind) {
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    ZorvNote bare;
    bare.title = QStringLiteral("无描述");
    ZorvTask task;
    task.name = QStringLiteral("任务甲");
    task.description = QStringLiteral("描述 😀");
    task.createTime = Moment::local(2024, 5, 6, 7, 8);
    task.isCompleted = true;
    v->searchController()->results = {std::make_shared<search::NoteSearchResult>(bare),
                                      std::make_shared<search::TaskSearchResult>(search::TaskSummary::fromTask(task))};
    v->searchController()->updateView();
    window->settle();
    ASSERT_EQ(v->resultCards().size(), 2);
    GlobalSearchResultCard *note = v->resultCards().at(0), *t = v->resultCards().at(1);
    EXPECT_EQ(note->bodyText(), QStringLiteral("暂无描述"));
    EXPECT_EQ(note->dateText(), QStringLiteral("--"));
    EXPECT_EQ(note->completionText(), QString());
    EXPECT_EQ(t->bodyText(), QStringLiteral("描述 😀"));
    EXPECT_EQ(t->dateText(), QStringLiteral("2024-05-06 07:08"));
    EXPECT_EQ(t->completionText(), QStringLiteral("已完成"));
    EXPECT_EQ(GlobalSearchView::menuEntries(*note->result()),
              (QStringList{QStringLiteral("打开详情"), QStringLiteral("复制标题"), QStringLiteral("发送到AI员工")}));
    EXPECT_EQ(GlobalSearchView::menuEntries(*t->result()),
              (QStringList{QStringLiteral("打开详情"), QStringLiteral("复制标题")}));
    ZorvDocNodeContent doc;
    EXPECT_EQ(GlobalSearchView::menuEntries(search::DocSearchResult(doc)).size(), 2);
    // A mind-map note with an empty preview shows neither a preview nor a description.
    ZorvNote mind;
    mind.noteType = QStringLiteral("mind");
    mind.previewContent = QString();
    v->searchController()->results = {std::make_shared<search::NoteSearchResult>(mind)};
    v->searchController()->updateView();
    window->settle();
    ASSERT_EQ(v->resultCards().size(), 1);
    EXPECT_FALSE(v->resultCards().first()->hasMindMapPreview());
    EXPECT_EQ(v->resultCards().first()->bodyText(), QString());
}

TEST_F(SearchDialogTest, CopyTitlePutsItOnTheRealClipboard) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    addNote(QStringLiteral("复制我 😀 %_"));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    ASSERT_EQ(v->resultCards().size(), 1);
    v->handleMenuAction(QStringLiteral("copy"), v->resultCards().first()->result());
    EXPECT_TRUE(test::waitUntil([] { return QApplication::clipboard()->text() == QStringLiteral("复制我 😀 %_"); }));
    EXPECT_TRUE(kit_test::shownInPopups<QWidget>(window->window));
}

TEST_F(SearchDialogTest, AChosenResultReachesTheCallerAfterTheDialogClosed) {
    addNote(QStringLiteral("选择我"));
    bool dialogGoneAtTap = false;
    search::SearchResultPtr chosen;
    GlobalSearchView::ShowOptions o;
    o.onResultTap = [&](search::SearchResultPtr r) {
        chosen = r;
        dialogGoneAtTap = kit_test::shownInPopups<GlobalSearchView>(window->window) == nullptr;
    };
    GlobalSearchView *v = open(o);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->resultCards().size(), 1);
    window->click(v->resultCards().first());
    waitFor([&] { return chosen != nullptr; });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->title(), QStringLiteral("选择我"));
    EXPECT_TRUE(dialogGoneAtTap);
}

// A result by keys alone: Tab from the search field reaches the result cards (in a 320 x 320
// window too, the card scrolled into view), and Enter or Space opens the one it is on.
TEST_F(SearchDialogTest, AResultIsReachedAndOpenedByKeysAlone) {
    addNote(QStringLiteral("第一条"));
    addNote(QStringLiteral("第二条"));
    struct KeyCase {
        Qt::Key key;
        QSize window;
    };
    for (const KeyCase &k : {KeyCase{Qt::Key_Return, QSize(1100, 820)}, KeyCase{Qt::Key_Space, QSize(320, 320)}}) {
        SCOPED_TRACE(k.window.width());
        search::SearchResultPtr chosen;
        GlobalSearchView::ShowOptions o;
        o.onResultTap = [&](search::SearchResultPtr r) { chosen = r; };
        GlobalSearchView *v = open(o, k.window);
        ASSERT_TRUE(v);
        ASSERT_EQ(v->resultCards().size(), 2);
        v->searchEdit()->setFocus();
        // The second card: past the first one's menu and tags.
        GlobalSearchResultCard *card = v->resultCards().last();
        for (int i = 0; i < 40 && QApplication::focusWidget() != card; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), card);
        window->settle();
        EXPECT_FALSE(card->visibleRegion().isEmpty()); // scrolled to, not left below the list's edge
        // The card goes with the dialog its result closes: what it showed is taken first.
        const search::SearchResultPtr shown = card->result();
        QTest::keyClick(card, k.key);
        waitFor([&] { return chosen != nullptr; });
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->title(), shown->title());
        window.reset();
    }
}

// Up and Down move the keyboard through the results: Down from the field to the first card, on
// to each next one (those not made yet are made, and each is scrolled into view), the last one
// keeping it; Up back to the first and from it to the field. Enter opens the card reached.
TEST_F(SearchDialogTest, TheArrowKeysMoveThroughTheResults) {
    for (int i = 0; i < 12; ++i)
        addNote(QStringLiteral("周报 %1").arg(i), Moment::local(2024, 3, 1).addSeconds(i * 60));
    for (const QSize size : {QSize(320, 320), QSize(1100, 820)}) {
        SCOPED_TRACE(size.width());
        search::SearchResultPtr chosen;
        GlobalSearchView::ShowOptions o;
        o.onResultTap = [&](search::SearchResultPtr r) { chosen = r; };
        GlobalSearchView *v = open(o, size);
        ASSERT_TRUE(v);
        typeKeyword(v, QStringLiteral("周报"));
        const int total = int(v->searchController()->results.size());
        ASSERT_EQ(total, 12);
        ASSERT_LT(v->resultCards().size(), total); // the rest are made as the keys reach them
        auto down = [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); };
        auto up = [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); };
        for (int i = 0; i < total; ++i) {
            SCOPED_TRACE(i);
            down();
            window->settle();
            ASSERT_GT(v->resultCards().size(), i);
            ASSERT_EQ(QApplication::focusWidget(), v->resultCards()[i]);
            EXPECT_FALSE(v->resultCards()[i]->visibleRegion().isEmpty());
        }
        down();
        EXPECT_EQ(QApplication::focusWidget(), v->resultCards().last());
        for (int i = total - 2; i >= 0; --i)
            up();
        window->settle();
        EXPECT_EQ(QApplication::focusWidget(), v->resultCards().first());
        EXPECT_FALSE(v->resultCards().first()->visibleRegion().isEmpty());
        up();
        EXPECT_EQ(QApplication::focusWidget(), v->searchEdit());
        down();
        down();
        ASSERT_EQ(QApplication::focusWidget(), v->resultCards()[1]);
        const QString second = v->resultCards()[1]->result()->title();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        waitFor([&] { return chosen != nullptr; });
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->title(), second); // the dialog and its cards are gone
        window.reset();
    }
}

// Every place Tab stops at shows that it has the keyboard: the field, the buttons and chips (in
// colours of their own while focused), the cards (their ring); no list or strip around them takes
// a stop of its own that shows nothing.
TEST_F(SearchDialogTest, EveryTabStopShowsThatItHasTheKeyboard) {
    // Cards with tags and without, one that says nothing.
    addNote(QStringLiteral("周报 一"));
    addNote(QStringLiteral("周报 二"), std::nullopt, QStringLiteral("周报"));
    addNote(QStringLiteral("周报 三"), std::nullopt, {}, QStringLiteral(" "));
    addNote(QStringLiteral("周报 四"));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    typeKeyword(v, QStringLiteral("周报"));
    ASSERT_EQ(v->resultCards().size(), 4);
    QWidget *last = v->resultCards().last();
    QStringList stops;
    for (int i = 0; i < 40 && QApplication::focusWidget() != last; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        ASSERT_TRUE(w);
        stops << QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName();
        SCOPED_TRACE(stops.last().toStdString());
        if (w == v->searchEdit() || qobject_cast<GlobalSearchResultCard *>(w))
            continue;
        auto *b = qobject_cast<DesktopButton *>(w);
        ASSERT_TRUE(b) << "a stop that shows nothing";
        const ControlStates on = b->states();
        ControlStates off = on;
        off.setFlag(ControlState::focused, false);
        ASSERT_TRUE(on.testFlag(ControlState::focused));
        const DesktopButton::Colours a = b->colours(on), z = b->colours(off);
        EXPECT_TRUE(a.background != z.background || a.border != z.border || a.overlay != z.overlay)
            << b->settings().label.toStdString() << b->settings().tooltip.toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), last) << stops.join(u' ').toStdString();
}

TEST_F(SearchDialogTest, KeystrokesSearchAndTheSlotsOpenTheDialog) {
    addNote(QStringLiteral("苹果 apple"));
    addNote(QStringLiteral("香蕉"));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->resultCards().size(), 2);
    typeKeyword(v, QStringLiteral("APP"));
    ASSERT_EQ(v->resultCards().size(), 1);
    EXPECT_TRUE(v->clearKeywordButton()->isVisible());
    window->click(v->clearKeywordButton());
    waitFor([&] { return !v->searchController()->hasPendingSearch(); });
    window->settle();
    EXPECT_EQ(v->searchEdit()->text(), QString());
    EXPECT_EQ(v->resultCards().size(), 2);
    window->click(v->closeButton());
    window->settle();
    EXPECT_FALSE(kit_test::shownInPopups<GlobalSearchView>(window->window));

    // Control+H's hook and the mind-map note's day button open it too.
    installGlobalViews();
    AppStartupHooks::instance().openGlobalSearch(&window->window);
    window->settle();
    EXPECT_TRUE(kit_test::shownInPopups<GlobalSearchView>(window->window));
    closeDesktopDialog(kit_test::shownInPopups<GlobalSearchView>(window->window));
    window->settle();
    NoteViewSlots::instance().showGlobalSearch(&window->window, QStringLiteral("任务"), Moment::local(2024, 1, 1));
    window->settle();
    GlobalSearchView *preset = kit_test::shownInPopups<GlobalSearchView>(window->window);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->searchController()->selectedType, QStringLiteral("任务"));
    closeDesktopDialog(preset);
    window->settle();
    AppStartupHooks::instance().openGlobalSearch = nullptr;
    NoteViewSlots::instance().showGlobalSearch = nullptr;
    NoteViewSlots::instance().showTagLinkDialog = nullptr;
    NoteViewSlots::instance().showLinkSetChooser = nullptr;
    NoteViewSlots::instance().makeLinkSetDetailView = nullptr;
    ShellViewSlots::tagManagePageShow = nullptr;
}

TEST_F(SearchDialogTest, DefaultOpeningGoesToEachKindsPage) {
    window = std::make_unique<kit_test::KitWindow>(QSize(600, 400));
    ZorvNote note;
    ZorvTask task;
    ZorvTaskNode item;
    item.taskId = task.uuid;
    ZorvDocNodeContent orphan; // no group: opens nothing
    struct Case {
        const char *name;
        search::SearchResultPtr result;
        QString location;
    };
    const QList<Case> cases = {
        {"note", std::make_shared<search::NoteSearchResult>(note), QStringLiteral("/note/detail/") + note.uuid},
        {"task", std::make_shared<search::TaskSearchResult>(search::TaskSummary::fromTask(task)), QStringLiteral("/task/detail/") + task.uuid},
        {"document without group", std::make_shared<search::DocSearchResult>(orphan), QString()},
        {"task item", std::make_shared<search::TaskNodeSearchResult>(item), QStringLiteral("/task/detail/") + task.uuid},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Routes::webRouter().go(QStringLiteral("/note"));
        GlobalSearchView::defaultOpen(&window->window, k.result);
        test::pump(20ms);
        EXPECT_EQ(Routes::webRouter().location(), k.location.isEmpty() ? QStringLiteral("/note") : k.location);
    }
}

TEST_F(SearchDialogTest, TheBoxTakesTheWindowsHeightAndNarrowFiltersStayWhole) {
    for (int i = 0; i < 30; ++i)
        addTask(QStringLiteral("任务 %1，一个会换行的长描述的任务名称").arg(i));
    for (const QSize size : {QSize(1100, 820), QSize(1100, 600), QSize(320, 320)}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        GlobalSearchView::ShowOptions options;
        options.initialType = QStringLiteral("任务");
        options.initialDate = Moment::local(2024, 5, 6);
        GlobalSearchView *v = open(options, size);
        ASSERT_TRUE(v);
        // At most 760 high and 24 from the window's edges, however little the cards need.
        EXPECT_GE(v->height(), std::min(760, size.height() - 48) - 4);
        QWidget *row = v->findChild<QWidget *>(QStringLiteral("GlobalSearchFilterRow"));
        QWidget *results = v->findChild<QWidget *>(QStringLiteral("GlobalSearchResultArea"));
        ASSERT_TRUE(row && results);
        const QRect rowBox(row->mapTo(v, QPoint()), row->size());
        EXPECT_LE(rowBox.bottom(), results->mapTo(v, QPoint()).y());
        QList<QWidget *> pieces;
        for (DesktopButton *b : v->typeChips())
            pieces << b;
        for (DesktopButton *b : v->modeButtons())
            pieces << b;
        pieces << v->dateButton() << v->clearDateButton();
        for (QWidget *w : pieces) {
            SCOPED_TRACE((w->property("typeLabel").toString() + w->property("mode").toString()).toStdString());
            ASSERT_TRUE(w->isVisibleTo(v));
            EXPECT_GE(w->width(), w->minimumSizeHint().width());
            const QRect box(w->mapTo(v, QPoint()), w->size());
            EXPECT_TRUE(rowBox.contains(box)) << box.x() << "," << box.y() << " in " << rowBox.width() << "x" << rowBox.height();
            EXPECT_LE(box.right(), v->width());
        }
        for (DesktopButton *b : v->typeChips())
            EXPECT_GE(b->width(), 72);
        window.reset();
    }
}

// A keystroke makes the cards that show and a few below, not one for every result: the list's
// cards are the results' in their order, the made ones reach below the view, and scrolling to
// the end makes the others. A second keyword with as many results (its cards as high, so the
// scroll range does not change) fills the view again.
TEST_F(SearchDialogTest, CardsAreMadeForWhatShowsAndTheRestAsTheListScrolls) {
    const QString body = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事，请在周五前确认。");
    for (int i = 0; i < 20; ++i)
        addNote(QStringLiteral("纪要 %1").arg(i), Moment::local(2024, 3, 1).addSeconds(i * 60), QString(),
                body + body + QStringLiteral(" 编号%1").arg(i, 2, 10, QChar(u'0')));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    auto *scroll = v->findChild<QScrollArea *>(QStringLiteral("GlobalSearchResults"));
    ASSERT_TRUE(scroll);
    const auto check = [&](const QString &keyword) {
        SCOPED_TRACE(keyword.toStdString());
        v->searchEdit()->clear();
        typeKeyword(v, keyword);
        const QList<search::SearchResultPtr> &results = v->searchController()->results;
        ASSERT_EQ(results.size(), 20);
        QList<GlobalSearchResultCard *> cards = v->resultCards();
        ASSERT_FALSE(cards.isEmpty());
        EXPECT_LT(cards.size(), results.size());
        for (int i = 0; i < cards.size(); ++i)
            EXPECT_EQ(cards[i]->result(), results[i]) << i;
        // The cards made reach past the bottom of the view.
        QWidget *last = cards.last();
        EXPECT_GT(last->mapTo(scroll->viewport(), QPoint(0, last->height())).y(), scroll->viewport()->height());
        // Scrolled to the end until nothing more comes: every result has its card, in order.
        for (int turn = 0; turn < 40 && v->resultCards().size() < results.size(); ++turn) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            window->settle();
        }
        cards = v->resultCards();
        ASSERT_EQ(cards.size(), results.size());
        for (int i = 0; i < cards.size(); ++i)
            EXPECT_EQ(cards[i]->result(), results[i]) << i;
        EXPECT_TRUE(cards.first()->bodyText().contains(keyword));
    };
    check(QStringLiteral("会议"));
    check(QStringLiteral("同事"));
}

namespace {

// The widgets painted since the last clear, seen by the application's filter.
class SearchDialogPaintedWidgets : public QObject {
public:
    SearchDialogPaintedWidgets() { qApp->installEventFilter(this); }
    ~SearchDialogPaintedWidgets() override { qApp->removeEventFilter(this); }
    QSet<QObject *> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted.insert(watched);
        return QObject::eventFilter(watched, event);
    }
};

// A page that notes where it was painted.
class SearchDialogPaintedPage : public QWidget {
public:
    explicit SearchDialogPaintedPage(QWidget *parent) : QWidget(parent) {}
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override {
        painted += event->region();
        QPainter p(this);
        p.fillRect(rect(), QColor(220, 236, 250));
        p.setPen(QColor(40, 60, 90));
        for (int y = 0; y < height(); y += 24)
            p.drawLine(0, y, width(), y + 12);
    }
};

} // namespace

// The results filled again at each key repaint the dialog's inside, not the page under the
// dialog: neither the page beneath the box nor the rest of the window behind the barrier is
// painted again. What shows is what the page painted beneath gives (the box hides it); once the
// dialog closes the page shows again where the box was.
TEST_F(SearchDialogTest, AKeyRepaintsTheResultsNotThePageUnderTheDialog) {
    const QString body = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事。");
    for (int i = 0; i < 12; ++i)
        addNote(QStringLiteral("纪要 %1").arg(i), Moment::local(2024, 3, 1).addSeconds(i * 60), QString(),
                (i % 2 ? body : QStringLiteral("周报 ")) + QStringLiteral(" 编号%1").arg(i));
    window = std::make_unique<kit_test::KitWindow>(QSize(1100, 820));
    auto *page = new SearchDialogPaintedPage(&window->window);
    page->setGeometry(window->window.rect());
    page->show();
    new ui::ToastOverlay(&window->window);
    window->settle();
    fireAndForget(GlobalSearchView::show(&window->window));
    GlobalSearchView *v = nullptr;
    waitFor([&] {
        v = kit_test::shownInPopups<GlobalSearchView>(window->window);
        return v && v->searchController()->searchesStarted() > 0 && !v->searchController()->hasPendingSearch();
    });
    ASSERT_TRUE(v);
    window->settle();
    QWidget *box = v->parentWidget();
    while (box && box->objectName() != QStringLiteral("GlobalSearchBox"))
        box = box->parentWidget();
    ASSERT_TRUE(box);
    const QRect boxRect(box->mapTo(&window->window, QPoint(0, 0)), box->size());
    // The box's rounded corners, where the page shows through beside the arcs.
    const int corner = int(std::ceil(dynamic_cast<DialogBox *>(box)->radius())) + 2;
    QRegion corners;
    for (const QPoint at : {boxRect.topLeft(), boxRect.topRight() - QPoint(corner - 1, 0),
                            boxRect.bottomLeft() - QPoint(0, corner - 1), boxRect.bottomRight() - QPoint(corner - 1, corner - 1)})
        corners += QRect(at, QSize(corner, corner));
    const auto shownAt = [](const QRegion &r) {
        const QRect b = r.boundingRect();
        return QStringLiteral("%1,%2 %3x%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height()).toStdString();
    };

    SearchDialogPaintedWidgets paintedWidgets;
    for (const QString &keyword : {QStringLiteral("会议"), QStringLiteral("周报"), QStringLiteral("纪要")}) {
        SCOPED_TRACE(keyword.toStdString());
        const QList<search::SearchResultPtr> before = v->searchController()->results;
        page->painted = QRegion();
        paintedWidgets.painted.clear();
        v->searchEdit()->setFocus();
        v->searchEdit()->clear();
        if (!keyword.isEmpty())
            typeKeyword(v, keyword);
        waitFor([&] { return !v->searchController()->hasPendingSearch() && v->searchController()->results != before; });
        ASSERT_NE(v->searchController()->results, before);
        // The frame that shows the new results has been painted: what the page painted beside
        // them was painted by then.
        waitFor([&] {
            const QList<GlobalSearchResultCard *> cards = v->resultCards();
            return std::any_of(cards.begin(), cards.end(), [&](GlobalSearchResultCard *card) {
                return card->isVisible() && paintedWidgets.painted.contains(card);
            });
        });
        window->settle();
        // Under the box the page paints again at most beside its corners' arcs, and nothing
        // behind the barrier around it.
        EXPECT_TRUE(page->painted.intersected(boxRect).subtracted(corners).isEmpty())
            << shownAt(page->painted.intersected(boxRect).subtracted(corners));
        EXPECT_TRUE(page->painted.subtracted(boxRect).isEmpty()) << shownAt(page->painted.subtracted(boxRect));
    }

    // The window as it shows is the window as painted with the page beneath the box. Both grabs
    // are made in one turn of the loop: on a display shared with other clients, a pointer moved
    // over the window (a card's hover) or the window's activation taken away (the field's caret)
    // between them would change what shows.
    auto *underside = window->window.findChild<QWidget *>(QStringLiteral("DialogBoxUnderside"));
    ASSERT_TRUE(underside);
    EXPECT_TRUE(underside->isVisible());
    EXPECT_TRUE(boxRect.contains(underside->geometry()));
    const QImage shown = window->window.grab().toImage();
    underside->hide();
    EXPECT_EQ(window->window.grab().toImage(), shown);
    underside->show();

    // Closed: the page paints where the box was.
    page->painted = QRegion();
    QTest::keyClick(v->searchEdit(), Qt::Key_Escape);
    waitFor([&] { return !kit_test::shownInPopups<GlobalSearchView>(window->window); });
    waitFor([&] { return page->painted.contains(boxRect.center()); });
    EXPECT_TRUE(page->painted.contains(boxRect.center()));
    EXPECT_FALSE(window->window.findChild<QWidget *>(QStringLiteral("DialogBoxUnderside")));
}

// The dialog paints on this thread: its veil over the window, its box and shadow and the result
// cards are taller than a fill Qt's raster engine keeps on the painting thread, which it hands
// to the global thread pool and waits for (on a busy machine, or while the pool runs the
// index's work, a key's frame waited for it). Every thread of the pool is held meanwhile here.
TEST_F(SearchDialogTest, TheDialogAndItsResultsPaintWithoutWaitingForTheThreadPool) {
    const QString body = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事。");
    for (int i = 0; i < 12; ++i)
        addNote(QStringLiteral("纪要 %1").arg(i), Moment::local(2024, 3, 1).addSeconds(i * 60), QString(),
                body.repeated(1 + i % 3) + QStringLiteral(" 编号%1").arg(i));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    typeKeyword(v, QStringLiteral("会议"));
    ASSERT_FALSE(v->resultCards().isEmpty());
    auto *popup = ui::PopupWindowWidget::enclosing(v);
    ASSERT_TRUE(popup);
    const QImage free = popup->grab().toImage();
    QImage held;
    {
        test::HeldThreadPool pool;
        held = popup->grab().toImage();
        EXPECT_FALSE(pool.waited());
    }
    EXPECT_EQ(held, free);
}

// A key's new cards show in the frame that takes the old ones away. A repaint was already asked
// for when the results came (the running search's spinner, the field's text: here one asked at
// each change of the search) and found the old cards hidden and the new ones not yet shown, an
// empty list, the cards coming a frame later.
TEST_F(SearchDialogTest, NewResultsShowInTheFrameThatTakesTheOldOnesAway) {
    const QString body = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事。");
    for (int i = 0; i < 12; ++i)
        addNote(QStringLiteral("纪要 %1").arg(i), Moment::local(2024, 3, 1).addSeconds(i * 60), QString(),
                (i % 3 ? body.repeated(1 + i % 2) : QStringLiteral("周报 ")) + QStringLiteral(" 编号%1").arg(i));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    GlobalSearchController *c = v->searchController();
    const auto listener = c->addListener([&] { window->window.update(); });
    QList<GlobalSearchResultCard *> checked;
    QStringList faults;
    int frames = 0;
    test::RepaintWatch watch([&] {
        const QList<GlobalSearchResultCard *> cards = v->resultCards();
        if (cards == checked)
            return;
        checked = cards;
        ++frames;
        // Every card made shows, one below the other, as high as a card is.
        int below = 0;
        for (int i = 0; i < cards.size(); ++i) {
            const QRect at = cards[i]->geometry();
            if (!cards[i]->isVisible() || at.top() < below || at.height() < GlobalSearchResultCard::minHeight)
                faults << QStringLiteral("%1: card %2 %3 at %4,%5 %6x%7")
                              .arg(c->resultsKeyword())
                              .arg(i)
                              .arg(cards[i]->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                              .arg(at.x())
                              .arg(at.y())
                              .arg(at.width())
                              .arg(at.height());
            below = at.bottom() + 1;
        }
    });
    window->window.installEventFilter(&watch);
    for (const QString &keyword : {QStringLiteral("会议"), QStringLiteral("周报"), QStringLiteral("纪要")}) {
        SCOPED_TRACE(keyword.toStdString());
        v->searchEdit()->clear();
        typeKeyword(v, keyword);
        ASSERT_FALSE(v->resultCards().isEmpty());
    }
    window->window.removeEventFilter(&watch);
    c->removeListener(listener);
    EXPECT_GE(frames, 3);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

namespace {

// The regions each watched widget is painted in.
class SearchDialogPaintWatch : public QObject {
public:
    QHash<QObject *, QRegion> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted[watched] += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A key repaints the results over the box's inside, not the box's face, its shadow or the veil
// under it there; the window shows as when the box paints its face itself.
TEST_F(SearchDialogTest, AKeyRepaintsNeitherTheBoxsFaceNorTheVeilUnderIt) {
    const QString body = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事。");
    for (int i = 0; i < 12; ++i)
        addNote(QStringLiteral("纪要 %1").arg(i), Moment::local(2024, 3, 1).addSeconds(i * 60), QString(),
                (i % 2 ? body : QStringLiteral("周报 ")) + QStringLiteral(" 编号%1").arg(i));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    QWidget *box = v->parentWidget();
    while (box && box->objectName() != QStringLiteral("GlobalSearchBox"))
        box = box->parentWidget();
    ASSERT_TRUE(box);
    auto *popup = ui::PopupWindowWidget::enclosing(v);
    ASSERT_TRUE(popup);
    // The box's inside, a few pixels clear of its outline and corners.
    const int corner = int(std::ceil(dynamic_cast<DialogBox *>(box)->radius())) + 2;
    const QRect inside = box->rect().adjusted(corner, corner, -corner, -corner);
    SearchDialogPaintWatch watch;
    QList<QWidget *> under{popup, box};
    for (QWidget *w = box->parentWidget(); w && w != popup; w = w->parentWidget())
        under << w;
    for (QWidget *w : std::as_const(under))
        w->installEventFilter(&watch);
    for (const QString &keyword : {QStringLiteral("会议"), QStringLiteral("周报")}) {
        SCOPED_TRACE(keyword.toStdString());
        v->searchEdit()->clear();
        typeKeyword(v, keyword);
        ASSERT_FALSE(v->resultCards().isEmpty());
    }
    // At most a stray row (the box's content may move by a pixel as the filters settle), not the
    // results' area.
    const auto area = [](const QRegion &r) {
        qint64 out = 0;
        for (const QRect &rect : r)
            out += qint64(rect.width()) * rect.height();
        return out;
    };
    for (QWidget *w : std::as_const(under)) {
        w->removeEventFilter(&watch);
        const QRegion there = watch.painted.value(w).intersected(QRect(box->mapTo(w, inside.topLeft()), inside.size()));
        EXPECT_LT(area(there), qint64(inside.width()) * inside.height() / 50)
            << w->metaObject()->className() << " painted at " << there.boundingRect().x() << ","
            << there.boundingRect().y() << " " << there.boundingRect().width() << "x" << there.boundingRect().height();
    }
    // Pixel for pixel what the box gives when it paints its face itself, both grabbed in one turn
    // of the loop (nothing another client of the display does comes between them).
    auto *face = box->findChild<QWidget *>(QStringLiteral("DialogBoxFace"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->isVisible());
    const QImage shown = popup->grab().toImage();
    face->hide();
    EXPECT_EQ(popup->grab().toImage(), shown);
    face->show();
}

// Each key's cards take the place of the last key's (the same widgets where a result is made of
// the same parts): after every key each card shows its own result, the lists grow and shrink, and
// the dialog is pixel for pixel what new cards and fresh text layouts paint.
TEST_F(SearchDialogTest, CardsShownAgainForTheNextKeyShowItsResultsAsNewCardsWould) {
    const QString body = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事。");
    for (int i = 0; i < 10; ++i)
        addNote(i % 4 == 1 ? QStringLiteral("会议纪要 %1 🎉📅").arg(i) : QStringLiteral("纪要 %1 Notes").arg(i),
                Moment::local(2024, 3, 1).addSeconds(i * 60), i % 5 == 2 ? QStringLiteral("周报") : QString(),
                (i % 3 ? body.repeated(1 + i % 2) : QStringLiteral("周报 会议 😀 ")) + QStringLiteral(" 编号%1").arg(i));
    addTask(QStringLiteral("会议纪要整理"), Moment::local(2024, 3, 2), QString(), true);
    addTask(QStringLiteral("会议室预订 😀"), Moment::local(2024, 3, 3));
    // A longer list, a shorter one, one hit, none, the longer one again.
    const QStringList keys{QStringLiteral("纪要"), QStringLiteral("会议"), QStringLiteral("😀"), QStringLiteral("🎉📅"),
                           QStringLiteral("没有的词"), QStringLiteral("会议"), QStringLiteral("纪要")};
    struct Shown {
        QImage image;
        int cards = 0;
    };
    auto run = [&](bool reuse, QList<Shown> &shown, int &kept) {
        GlobalSearchView::setCardReuseEnabled(reuse);
        DesktopText::setLayoutCacheEnabled(reuse);
        const auto restore = qScopeGuard([] {
            GlobalSearchView::setCardReuseEnabled(true);
            DesktopText::setLayoutCacheEnabled(true);
        });
        GlobalSearchView *v = open();
        ASSERT_TRUE(v);
        GlobalSearchController *c = v->searchController();
        auto *popup = ui::PopupWindowWidget::enclosing(v);
        ASSERT_TRUE(popup);
        QList<GlobalSearchResultCard *> before = v->resultCards();
        for (const QString &key : keys) {
            SCOPED_TRACE(key.toStdString());
            v->searchEdit()->clear();
            typeKeyword(v, key);
            const QList<GlobalSearchResultCard *> cards = v->resultCards();
            ASSERT_LE(cards.size(), c->results.size());
            for (int i = 0; i < cards.size(); ++i) {
                SCOPED_TRACE(i);
                const search::SearchResultPtr &r = c->results.at(i);
                EXPECT_EQ(cards[i]->result(), r);
                EXPECT_TRUE(cards[i]->isVisible());
                auto *title = cards[i]->findChild<DesktopText *>(QStringLiteral("GlobalSearchResultTitle"));
                ASSERT_TRUE(title);
                EXPECT_EQ(title->text(), r->title());
                EXPECT_EQ(cards[i]->dateText(), GlobalSearchView::formatResultDate(r->createTime()));
                // The description from its lead-in before the first hit.
                const QString text = cards[i]->bodyText();
                const QString from = text.startsWith(QStringLiteral("...")) ? text.mid(3) : text;
                EXPECT_TRUE(r->description().isEmpty() ? text == QStringLiteral("暂无描述")
                                                       : !from.isEmpty() && r->description().endsWith(from))
                    << text.toStdString();
                EXPECT_EQ(cards[i]->completionText().isEmpty(), r->kind() == search::SearchResult::Kind::note);
                EXPECT_EQ(cards[i]->tagChips().size(), r->tags().size());
                kept += before.contains(cards[i]);
            }
            before = cards;
            shown.append({popup->grab().toImage(), int(cards.size())});
        }
        window.reset();
    };
    QList<Shown> reused, fresh;
    int kept = 0, keptFresh = 0;
    run(true, reused, kept);
    run(false, fresh, keptFresh);
    EXPECT_GT(kept, 4);
    EXPECT_EQ(keptFresh, 0);
    ASSERT_EQ(reused.size(), fresh.size());
    QList<int> counts;
    for (int i = 0; i < reused.size(); ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        counts << reused[i].cards;
        EXPECT_EQ(reused[i].cards, fresh[i].cards);
        EXPECT_TRUE(reused[i].image == fresh[i].image);
    }
    // The lists did grow and shrink.
    EXPECT_EQ(counts[4], 0);
    EXPECT_GT(counts[0], counts[2]);
    EXPECT_GT(counts[2], 0);
}
