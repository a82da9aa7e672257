// The phone global search over a real space on a real router: the route's arguments, the
// placeholder, filter button and strip, task items ignoring the tag, mind-map and description
// boxes, the one-tag rule of the filter drawer and its tag lists per kind, the date picker, hits
// opening their phone pages, failures with "重试", overlapping searches (the newest wins), a
// rebuilt route keeping everything, and "发送到AI员工" handing over the whole note.
#include "../global_search/global_search_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/search/mobile/mobile_search_page.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

using namespace zorv;
using namespace zorv::searchtest;

namespace {

// The phone search with its real queries, each optionally held back or failing.
class MobileScriptedSearch : public MobileSearchController {
public:
    using MobileSearchController::MobileSearchController;
    // Checked before the delays are looked at, so a failing query throws at once and uses up no
    // delay.
    bool fail = false;
    // One entry is consumed by each note query, in the order the queries start. With the list
    // empty, queries run without being held.
    QList<int> delaysMs;

protected:
    // Called from queryNotes() below, so it is note searches that can be held back or made to
    // fail; the other kinds keep their usual behaviour.
    QCoro::Task<> hold() {
        if (fail)
            throw std::runtime_error("database is locked");
        if (!delaysMs.isEmpty()) {
            // The timer lives in the coroutine frame and so lasts through the wait below, although
            // it is a local variable.
            QTimer timer;
            timer.setSingleShot(true);
            // The delay is taken before the first suspension. Two overlapping queries therefore
            // get their own entries even while the first one is still waiting.
            timer.start(delaysMs.takeFirst());
            co_await timer;
        }
    }
    // Holds first and then runs the real query, so the results come from the space's database and
    // just their timing or failure is scripted.
    QCoro::Task<QList<ZorvNote>> queryNotes(QString keyword, QStringList tags, QString day) override {
        co_await hold();
        QList<ZorvNote> found = co_await MobileSearchController::queryNotes(keyword, tags, day);
        co_return found;
    }
};

// Shows the real search page on a real router over a test space. The pages a hit can lead to are
// replaced by labels that record their path and extra value, so a case can check where a tap went
// without building those pages.
class MobileSearchPageTest : public SearchSpaceTest {
protected:
    void SetUp() override {
        SearchSpaceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // The route history is a shared instance. It is cleared before and after each case, so
        // visits made in one do not reach another.
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        for (const char *p : {"/mobile/search", "/mobile/note/detail/:noteId", "/mobile/doc/group/:docGroupId",
                              "/mobile/task/detail/:taskId", "/mobile"}) {
            const QString pattern = QString::fromUtf8(p);
            const Routes::Builder *b = Routes::builder(pattern);
            savedRoutes[pattern] = b ? *b : Routes::Builder();
            if (pattern != QStringLiteral("/mobile/search"))
                Routes::setBuilder(pattern, [this, pattern](QWidget *, const RouteState &state) -> QWidget * {
                    // Path and extra are appended together, so the same index in both lists
                    // belongs to one opened page.
                    opened << state.path;
                    openedExtra << state.extra;
                    return new QLabel(pattern);
                });
        }
        installMobileSearchRoutes();
        savedPicker = MobileSearchPage::datePicker();
    }
    void TearDown() override {
        router.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        MobileSearchPage::datePicker() = savedPicker;
        GlobalRouteHistoryService::instance().reset();
        SearchSpaceTest::TearDown();
    }
    // Builds a new window and router with "/mobile" at the bottom. The router's view sits in the
    // window, so a case that opens more than once resets the old router first and does not leave
    // it with a destroyed view.
    void openWindow(Brightness brightness = Brightness::light) {
        window = std::make_unique<kit_test::KitWindow>(QSize(390, 844), brightness);
        new ui::ToastOverlay(&window->window);
        router = std::make_unique<Router>(QStringLiteral("/mobile"));
        // The id is copied into the provider, so the router does not reach back into the fixture
        // for it.
        router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        window->settle();
    }
    // The route pushed with that extra value, after its first search.
    MobileSearchPage *openRoute(const QVariant &extra = QVariant(), Brightness brightness = Brightness::light) {
        openWindow(brightness);
        router->push(QStringLiteral("/mobile/search"), extra);
        // The first search starts without any input, so the page returned to the case already
        // shows its first results.
        settleSearch();
        return page();
    }
    // A page on a scripted controller.
    MobileSearchPage *openScripted(MobileScriptedSearch *controller) {
        openWindow();
        std::function<QWidget *(QWidget *)> build = [controller](QWidget *) -> QWidget * {
            auto *p = new MobileSearchPage(controller);
            // The caller creates the controller with new and the page takes it over as a child, so
            // a case never deletes it.
            controller->setParent(p);
            return p;
        };
        router->pushPage(std::move(build));
        settleSearch();
        return page();
    }
    // Gives null when there is no router or when another kind of page is on top. search() and
    // settleSearch() rely on this while a page is still on its way.
    MobileSearchPage *page() const {
        return router && router->view() ? qobject_cast<MobileSearchPage *>(router->view()->currentPage()) : nullptr;
    }
    MobileSearchController *search() const { return page() ? page()->searchController() : nullptr; }
    // Waits until at least one search has started and none is pending. The count covers the
    // controller's whole life, so after the first search this does not prove that a new one ran.
    // Cases that need that proof compare searchesStarted() themselves.
    void settleSearch() {
        waitFor([&] { return search() && search()->searchesStarted() > 0 && !search()->hasPendingSearch(); });
        window->settle();
    }
    // Returns once the tags are loaded and the drawer has stopped moving, so that chips exist and
    // clicks land on them. After a change the cases ask the page for the drawer again instead of
    // keeping this pointer.
    MobileSearchFilterDrawer *openDrawer() {
        window->click(page()->filterButton());
        waitFor([&] {
            MobileSearchFilterDrawer *d = page()->filterDrawer();
            return d && !d->filterController()->isLoading() && page()->isFilterDrawerSettled();
        });
        window->settle();
        return page()->filterDrawer();
    }
    // Titles in the order the cards are given, so comparing the list also checks the sorting
    // unless the case sorts it first.
    QStringList shownTitles() const {
        QStringList out;
        for (MobileSearchResultCard *c : page()->resultCards())
            out << c->result()->title();
        return out;
    }

    std::unique_ptr<kit_test::KitWindow> window;
    // Declared after the window and therefore destroyed before it, the same order TearDown uses.
    std::unique_ptr<Router> router;
    std::map<QString, Routes::Builder> savedRoutes;
    MobileSearchPage::DatePicker savedPicker;
    QStringList opened;
    QVariantList openedExtra;
};

} // namespace

TEST_F(MobileSearchPageTest, TheRoutesArgumentsSetTypeKeywordTagAndDate) {
    // Added first, this note is expected last: without a keyword the later note comes before it.
    addNote(QStringLiteral("周报 第一周"));
    addNote(QStringLiteral("月报"));
    struct Case {
        QVariant extra;
        QString type, field, placeholder, strip;
        bool tinted;
        QStringList titles;
    };
    // An unknown type falls back to notes, a keyword loses its outer blanks, and an extra value
    // that is not a map is ignored. A tag alone tints the button and changes the placeholder but
    // shows no strip; the strip appears in the row that also has a date. The rows with a tag
    // expect no hits, because no note or document here carries it.
    const Case cases[] = {
        {QVariantMap{{QStringLiteral("type"), QStringLiteral("日程")}}, QStringLiteral("笔记"), QString(),
         QStringLiteral("请输入搜索关键词"), QString(), false, {QStringLiteral("月报"), QStringLiteral("周报 第一周")}},
        {QVariantMap{{QStringLiteral("keyword"), QStringLiteral("  周报 ")}}, QStringLiteral("笔记"), QStringLiteral("周报"),
         QStringLiteral("请输入搜索关键词"), QString(), false, {QStringLiteral("周报 第一周")}},
        {QVariantMap{{QStringLiteral("type"), QStringLiteral("文档")}, {QStringLiteral("tag"), QStringLiteral("项目")}},
         QStringLiteral("文档"), QString(), QStringLiteral("可输入关键字以缩小范围"), QString(), true, {}},
        {QVariantMap{{QStringLiteral("type"), QStringLiteral("笔记")}, {QStringLiteral("date"), QDate(2024, 2, 29)},
                     {QStringLiteral("tag"), QStringLiteral("项目")}},
         QStringLiteral("笔记"), QString(), QStringLiteral("可输入关键字以缩小范围"), QStringLiteral("日期：2024-02-29 · 标签：项目"), true, {}},
        {QVariant(QStringLiteral("not a map")), QStringLiteral("笔记"), QString(), QStringLiteral("请输入搜索关键词"), QString(), false,
         {QStringLiteral("月报"), QStringLiteral("周报 第一周")}},
    };
    for (const Case &c : cases) {
        // The rows have no name, so the expected texts are joined to tell which one failed.
        SCOPED_TRACE(c.placeholder.toStdString() + c.strip.toStdString() + c.field.toStdString());
        MobileSearchPage *p = openRoute(c.extra);
        ASSERT_TRUE(p);
        EXPECT_EQ(search()->selectedType, c.type);
        EXPECT_EQ(p->searchField()->text(), c.field);
        EXPECT_EQ(p->searchField()->decoration().hintText, c.placeholder);
        EXPECT_EQ(p->filterStrip()->isVisible(), !c.strip.isEmpty());
        if (!c.strip.isEmpty()) {
            EXPECT_EQ(p->filterStripText(), c.strip);
        }
        EXPECT_EQ(p->filterButtonTinted(), c.tinted);
        EXPECT_EQ(shownTitles(), c.titles);
        EXPECT_EQ(p->resultState(), c.titles.isEmpty() ? QStringLiteral("empty") : QStringLiteral("results"));
        // The next turn replaces the window, so the router whose view it holds has to go first.
        router.reset();
    }
}

TEST_F(MobileSearchPageTest, TypingSearchesAtOnceAndTheClearIconEmptiesTheFieldWithoutASearch) {
    addNote(QStringLiteral("猫的日记"));
    addNote(QStringLiteral("狗的日记"));
    MobileSearchPage *p = openRoute();
    // The field takes the focus on its own, so the user can type without a tap.
    EXPECT_TRUE(p->searchField()->edit()->hasFocus());
    const quint64 before = search()->searchesStarted();
    // A single character is one change of the text, which is why exactly one more search is
    // expected.
    kit_test::typeText(p->searchField()->edit(), QStringLiteral("猫"));
    settleSearch();
    EXPECT_EQ(search()->searchesStarted(), before + 1);
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("猫的日记")});
    ASSERT_TRUE(p->clearButton()->isVisible());
    window->click(p->clearButton());
    window->settle();
    EXPECT_TRUE(p->searchField()->text().isEmpty());
    // The count is unchanged: emptying the field with the icon is not treated as typing.
    EXPECT_EQ(search()->searchesStarted(), before + 1);
    EXPECT_FALSE(p->clearButton()->isVisible());
    // A tap outside the field takes its focus; "取消" closes the page.
    p->searchField()->edit()->setFocus();
    window->clickAt(QPoint(200, 600));
    EXPECT_FALSE(p->searchField()->edit()->hasFocus());
    window->click(p->cancelButton());
    window->settle();
    // Just the bottom page is left, so the search page was popped and not covered by another one.
    EXPECT_EQ(router->view()->depth(), 1);
}

TEST_F(MobileSearchPageTest, TheHintIsInTheThemesHintColourSoThatItReadsOnADarkField) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        MobileSearchPage *p = openRoute(QVariant(), brightness);
        ASSERT_TRUE(p);
        // The first byte is the alpha: 0x99 is 153 of 255, or 60 percent. The hint is white at
        // that strength on dark and black on light.
        const QColor expected = QColor::fromRgba(brightness == Brightness::dark ? 0x99FFFFFF : 0x99000000);
        EXPECT_EQ(p->searchField()->edit()->palette().color(QPalette::PlaceholderText), expected);
        // A tag filter changes the hint, not its colour.
        p->searchController()->updateTagFilter(QStringLiteral("工作"));
        settleSearch();
        EXPECT_EQ(p->searchField()->edit()->placeholderText(), QStringLiteral("可输入关键字以缩小范围"));
        EXPECT_EQ(p->searchField()->edit()->palette().color(QPalette::PlaceholderText), expected);
        // Both are dropped before the next brightness, since the theme is given to the window when
        // it is created.
        router.reset();
        window.reset();
    }
}

TEST_F(MobileSearchPageTest, TaskItemsIgnoreTheTagFilterWhichTheDrawerStillShows) {
    const ZorvTask tagged = addTask(QStringLiteral("有标签的任务"), std::nullopt, QStringLiteral("家务"));
    const ZorvTask plain = addTask(QStringLiteral("普通任务"));
    addTaskNode(tagged, QStringLiteral("擦窗户"));
    addTaskNode(plain, QStringLiteral("买菜"));
    MobileSearchPage *p = openRoute(QVariantMap{{QStringLiteral("type"), QStringLiteral("任务")}, {QStringLiteral("tag"), QStringLiteral("家务")}});
    // In the task mode the tag does filter, which is the baseline for the change of mode below.
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("有标签的任务")});
    MobileSearchFilterDrawer *d = openDrawer();
    ASSERT_EQ(d->modeChoices().size(), 2);
    // The second choice switches from tasks to their items, and the switch itself starts a search.
    window->click(d->modeChoices().at(1));
    settleSearch();
    EXPECT_EQ(search()->taskSearchMode, QStringLiteral("taskNode"));
    QStringList items = shownTitles();
    // Sorted because this case is about which items are found, not about their order.
    items.sort();
    EXPECT_EQ(items, (QStringList{QStringLiteral("买菜"), QStringLiteral("擦窗户")}));
    d = p->filterDrawer();
    ASSERT_TRUE(d->chip(QStringLiteral("家务")));
    // The tag is kept and still shown as selected even though item searches do not apply it, so
    // going back to tasks would find it unchanged.
    EXPECT_TRUE(d->chip(QStringLiteral("家务"))->property("selected").toBool());
    EXPECT_TRUE(d->clearTagButton());
    // Task hits tell their completion.
    for (MobileSearchResultCard *c : p->resultCards())
        EXPECT_TRUE(c->findChild<QWidget *>(QStringLiteral("MobileSearchCompletion")));
}

TEST_F(MobileSearchPageTest, AMindMapHitShowsItsPreviewAndOtherHitsTheirDescription) {
    // The preview is left unset here, which is not the same as an empty preview; the next case
    // covers that one.
    ZorvNote noPreview;
    noPreview.title = QStringLiteral("无预览导图");
    noPreview.noteType = QStringLiteral("mindmap");
    test::run(notes().createNote(noPreview));
    addNote(QStringLiteral("普通笔记"), std::nullopt, {}, QStringLiteral("今天的会议纪要内容"));
    ZorvNote blank;
    blank.title = QStringLiteral("无描述");
    blank.noteType = QStringLiteral("richtext");
    test::run(notes().createNote(blank));
    MobileSearchPage *p = openRoute();
    // Keyed by title so that the cards can be picked without relying on their order.
    std::map<QString, MobileSearchResultCard *> cards;
    for (MobileSearchResultCard *c : p->resultCards())
        cards[c->result()->title()] = c;
    // This also guards the lookups below, because the map's index operator would insert a null
    // card for a missing title.
    ASSERT_EQ(cards.size(), 3u);
    // Without a stored preview a mind map previews "{}"; it never shows a description.
    MobileSearchResultCard *mind = cards[QStringLiteral("无预览导图")];
    EXPECT_EQ(MobileSearchResultCard::mindMapPreviewData(*mind->result()), QStringLiteral("{}"));
    EXPECT_TRUE(mind->preview());
    EXPECT_FALSE(mind->descriptionBox());
    EXPECT_EQ(cards[QStringLiteral("普通笔记")]->descriptionText(), QStringLiteral("今天的会议纪要内容"));
    // A note with no text still gets its description box, filled with a fixed phrase.
    EXPECT_EQ(cards[QStringLiteral("无描述")]->descriptionText(), QStringLiteral("暂无描述"));
    // Also with a keyword.
    kit_test::typeText(p->searchField()->edit(), QStringLiteral("无描述"));
    settleSearch();
    ASSERT_EQ(p->resultCards().size(), 1);
    EXPECT_EQ(p->resultCards().first()->descriptionText(), QStringLiteral("暂无描述"));
}

TEST_F(MobileSearchPageTest, TheEmptyPreviewTextOfAMindNoteShowsNeitherBox) {
    ZorvNote n;
    n.uuid = QStringLiteral("n1");
    n.title = QStringLiteral("导图");
    n.noteType = QStringLiteral("mind");
    // The value is present but empty. An absent one falls back to "{}", while this stays an empty
    // string, so the card has nothing to preview and, being a mind map, shows no description
    // either.
    n.previewContent = QString(QStringLiteral(""));
    auto result = std::make_shared<search::NoteSearchResult>(n);
    EXPECT_EQ(MobileSearchResultCard::mindMapPreviewData(*result), QString());
    openRoute();
    // Built directly on the page instead of through a search. It is a local with a parent, and it
    // is destroyed before the page, so it leaves the page's children on its own.
    MobileSearchResultCard card(result, page());
    EXPECT_FALSE(card.preview());
    EXPECT_FALSE(card.descriptionBox());
    // The same note with the value absent gets the default and so shows a preview again.
    n.previewContent.reset();
    MobileSearchResultCard withDefault(std::make_shared<search::NoteSearchResult>(n), page());
    EXPECT_TRUE(withDefault.preview());
    // For a document the stored content itself serves as preview data, provided the node is a mind
    // map. Another node type gives no value at all, not an empty one.
    ZorvDocNodeContent doc;
    doc.docNodeType = QStringLiteral("mindmap");
    doc.docNodeContent = QStringLiteral("{\"root\":{}}");
    EXPECT_EQ(MobileSearchResultCard::mindMapPreviewData(search::DocSearchResult(doc)), QStringLiteral("{\"root\":{}}"));
    doc.docNodeType = QStringLiteral("richtext");
    EXPECT_EQ(MobileSearchResultCard::mindMapPreviewData(search::DocSearchResult(doc)), std::nullopt);
}

TEST_F(MobileSearchPageTest, OneTagAtMostAndACardsChipOfTheActiveTagSearchesAgain) {
    addNote(QStringLiteral("甲"), std::nullopt, QStringLiteral("A"));
    addNote(QStringLiteral("乙"), std::nullopt, QStringLiteral("B"));
    test::run(TagServiceImpl::getInstance(spaceId).ensureTagExists(QStringLiteral("A")));
    test::run(TagServiceImpl::getInstance(spaceId).ensureTagExists(QStringLiteral("B")));
    MobileSearchPage *p = openRoute();
    MobileSearchFilterDrawer *d = openDrawer();
    ASSERT_TRUE(d->chip(QStringLiteral("A")) && d->chip(QStringLiteral("B")));
    window->click(d->chip(QStringLiteral("A")));
    settleSearch();
    EXPECT_EQ(search()->tag, QStringLiteral("A"));
    d = p->filterDrawer();
    // Tapping a second tag neither replaces the first nor adds to it. The user has to take the
    // first one off before choosing another.
    window->click(d->chip(QStringLiteral("B")));
    settleSearch();
    EXPECT_EQ(search()->tag, QStringLiteral("A")); // the first stays
    d = p->filterDrawer();
    EXPECT_TRUE(d->chip(QStringLiteral("A"))->property("selected").toBool());
    EXPECT_FALSE(d->chip(QStringLiteral("B"))->property("selected").toBool());
    // A tap on the selected chip removes the filter, which frees the place for the other tag.
    window->click(d->chip(QStringLiteral("A")));
    settleSearch();
    EXPECT_FALSE(search()->hasTagFilter());
    d = p->filterDrawer();
    window->click(d->chip(QStringLiteral("B")));
    settleSearch();
    EXPECT_EQ(search()->tag, QStringLiteral("B"));
    // The drawer is closed so that the click on a card's chip below reaches the card.
    p->closeFilterDrawer();
    window->settle();
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("乙")});
    ASSERT_EQ(p->resultCards().first()->tagChips().size(), 1);
    const quint64 before = search()->searchesStarted();
    // The chip names the tag that is already active. The filter stays as it is, but the search
    // runs again, so the count goes up by one.
    window->click(p->resultCards().first()->tagChips().first());
    settleSearch();
    EXPECT_EQ(search()->tag, QStringLiteral("B"));
    EXPECT_EQ(search()->searchesStarted(), before + 1);
}

TEST_F(MobileSearchPageTest, SwitchingToTasksReloadsTheDrawersTagsAsTaskTagsAndKeepsTheFilter) {
    addNote(QStringLiteral("笔记"), std::nullopt, QStringLiteral("笔记标签"));
    test::run(TagServiceImpl::getInstance(spaceId).ensureTagExists(QStringLiteral("笔记标签")));
    addTask(QStringLiteral("任务"), std::nullopt, QStringLiteral("任务标签"));
    MobileSearchPage *p = openRoute(QVariantMap{{QStringLiteral("tag"), QStringLiteral("笔记标签")}});
    MobileSearchFilterDrawer *d = openDrawer();
    EXPECT_TRUE(d->chip(QStringLiteral("笔记标签")));
    EXPECT_FALSE(d->chip(QStringLiteral("任务标签")));
    // The future identifies one loading run. Comparing it later tells whether the tags were loaded
    // again, even if the same chips would show.
    const auto noteLoad = p->filterController()->tagLoadFuture();
    p->closeFilterDrawer();
    // Opened again on the same kind, nothing is loaded again.
    d = openDrawer();
    EXPECT_EQ(p->filterController()->tagLoadFuture(), noteLoad);
    p->closeFilterDrawer();
    window->settle();
    // Index 2 is the tab for tasks, as the selected type checked below confirms.
    window->click(page()->typeTabs().at(2));
    settleSearch();
    EXPECT_EQ(search()->selectedType, QStringLiteral("任务"));
    d = openDrawer();
    // A different future means that the change of kind caused a new load.
    EXPECT_NE(p->filterController()->tagLoadFuture(), noteLoad);
    EXPECT_EQ(p->filterController()->tagLoadType(), QStringLiteral("task"));
    EXPECT_TRUE(d->chip(QStringLiteral("任务标签")));
    // The filter survives the change of kind although it names a note tag. Its chip therefore has
    // to be shown beside the task tags, or the user could not take it off there.
    EXPECT_EQ(search()->tag, QStringLiteral("笔记标签"));
    // The selected tag always shows.
    EXPECT_TRUE(d->chip(QStringLiteral("笔记标签")));
}

TEST_F(MobileSearchPageTest, TheDatePickerSetsTheDayACancelChangesNothingAndTheCrossClearsIt) {
    // The picker captures this by reference, so changing it midway changes the next answer. A date
    // stands for a choice and an empty value for a cancel.
    std::optional<QDate> answer = QDate(2025, 1, 31);
    QList<QDate> initials;
    // Replaces the shared picker and answers at once. It records the day it was asked to start
    // from and checks the selectable range, from the start of 2000 to the first day of 2100.
    MobileSearchPage::datePicker() = [&](QWidget *, QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
        initials << initial;
        EXPECT_EQ(first, QDate(2000, 1, 1));
        EXPECT_EQ(last, QDate(2100, 1, 1));
        co_return answer;
    };
    MobileSearchPage *p = openRoute();
    MobileSearchFilterDrawer *d = openDrawer();
    EXPECT_EQ(d->dateText(), QStringLiteral("选择日期"));
    // Without a date there is no clear button at all, so the pointer is null.
    EXPECT_FALSE(d->clearDateButton());
    window->click(d->dateButton());
    settleSearch();
    EXPECT_EQ(search()->date(), QDate(2025, 1, 31));
    // With no date set, the picker starts from today. value() gives an invalid date instead of
    // failing hard if the picker was never asked.
    EXPECT_EQ(initials.value(0), QDate::currentDate());
    d = p->filterDrawer();
    EXPECT_EQ(d->dateText(), QStringLiteral("2025-01-31"));
    answer.reset();
    window->click(d->dateButton());
    // A plain settle is enough, since a cancelled choice is not expected to start a search.
    window->settle();
    EXPECT_EQ(search()->date(), QDate(2025, 1, 31));
    // The second time, the picker starts from the day already chosen.
    EXPECT_EQ(initials.value(1), QDate(2025, 1, 31));
    d = p->filterDrawer();
    ASSERT_TRUE(d->clearDateButton());
    EXPECT_EQ(d->clearDateButton()->toolTip(), QStringLiteral("清除日期"));
    window->click(d->clearDateButton());
    settleSearch();
    EXPECT_FALSE(search()->hasDateFilter());
    p->closeFilterDrawer();
    window->settle();
    // The date was the one filter in this case, so strip and tint both go once it is cleared.
    EXPECT_FALSE(p->filterStrip()->isVisible());
    EXPECT_FALSE(p->filterButtonTinted());
}

TEST_F(MobileSearchPageTest, HitsOpenTheirPhonePagesAndHitsWithoutATargetNothing) {
    const ZorvNote note = addNote(QStringLiteral("一条笔记"));
    const ZorvDocNodeContent doc = addDoc(QStringLiteral("一篇文档"));
    const ZorvTask task = addTask(QStringLiteral("一个任务"));
    const ZorvTaskNode item = addTaskNode(task, QStringLiteral("一个步骤"));
    struct Case {
        search::SearchResultPtr result;
        QString path;
        QVariant extra;
    };
    // An item without a task and a document with an empty group have no page to open. They are
    // made from real records by changing just that field.
    ZorvTaskNode orphan = item;
    orphan.taskId.reset();
    ZorvDocNodeContent loose = doc;
    loose.docGroupId = QString();
    // A document opens the page of its group and passes its own node id along, and an item opens
    // the page of the task it belongs to. An empty path means that nothing may open.
    const Case cases[] = {
        {std::make_shared<search::NoteSearchResult>(note), QStringLiteral("/mobile/note/detail/") + note.uuid, {}},
        {std::make_shared<search::DocSearchResult>(doc), QStringLiteral("/mobile/doc/group/") + groupId,
         QVariantMap{{QStringLiteral("docNodeId"), *doc.docNodeId}}},
        {std::make_shared<search::TaskSearchResult>(search::TaskSummary::fromTask(task)), QStringLiteral("/mobile/task/detail/") + task.uuid, {}},
        {std::make_shared<search::TaskNodeSearchResult>(item), QStringLiteral("/mobile/task/detail/") + task.uuid, {}},
        {std::make_shared<search::TaskNodeSearchResult>(orphan), QString(), {}},
        {std::make_shared<search::DocSearchResult>(loose), QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result->title().toStdString());
        opened.clear();
        openRoute();
        opened.clear();
        openedExtra.clear();
        MobileSearchController::openResult(page(), c.result);
        window->settle();
        if (c.path.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
        } else {
            ASSERT_EQ(opened.size(), 1) << opened.join(u' ').toStdString();
            EXPECT_EQ(opened.first(), c.path);
            // The extra value is compared just where the row names one.
            if (c.extra.isValid()) {
                EXPECT_EQ(openedExtra.first(), c.extra);
            }
        }
        router.reset();
    }
    // A real tap on a card and the menu's first entry open the same page.
    openRoute(QVariantMap{{QStringLiteral("type"), QStringLiteral("任务")}});
    opened.clear();
    ASSERT_EQ(page()->resultCards().size(), 1);
    // The point lies inside the card and is converted to window coordinates, so the click passes
    // through the normal hit testing.
    window->clickAt(page()->resultCards().first()->mapTo(&window->window, QPoint(60, 20)));
    window->settle();
    EXPECT_EQ(opened, QStringList{QStringLiteral("/mobile/task/detail/") + task.uuid});
}

TEST_F(MobileSearchPageTest, AFailedSearchShowsRetryAndKeepsTheResultsTheNextSearchReplaces) {
    addNote(QStringLiteral("留下的结果"));
    auto *c = new MobileScriptedSearch;
    MobileSearchPage *p = openScripted(c);
    ASSERT_EQ(shownTitles(), QStringList{QStringLiteral("留下的结果")});
    c->fail = true;
    // The text matches nothing stored, but the query throws before it looks, so the page shows the
    // failure and not an empty result.
    kit_test::typeText(p->searchField()->edit(), QStringLiteral("x"));
    settleSearch();
    EXPECT_TRUE(c->hasError);
    EXPECT_EQ(p->resultState(), QStringLiteral("error"));
    // The old results are kept in the controller while the page shows the error.
    EXPECT_EQ(c->results.size(), 1);
    c->fail = false;
    // The keyword is emptied first, or the retry further down would search for "x" and find
    // nothing to show.
    p->searchField()->setText(QString());
    settleSearch();
    c->fail = true;
    // Fails again, this time with an empty keyword, so that the retry button is on screen and a
    // good answer is waiting behind it.
    fireAndForget(c->performSearch());
    settleSearch();
    c->fail = false;
    window->click(p->retryButton());
    settleSearch();
    EXPECT_FALSE(c->hasError);
    EXPECT_EQ(p->resultState(), QStringLiteral("results"));
}

TEST_F(MobileSearchPageTest, OfOverlappingSearchesTheNewestWinsWhateverOrderTheyEndIn) {
    addNote(QStringLiteral("苹果"));
    addNote(QStringLiteral("香蕉"));
    auto *c = new MobileScriptedSearch;
    MobileSearchPage *p = openScripted(c);
    // "苹" waits 600 ms, "香" answers at once: the slow older answer must not land last.
    c->delaysMs = {600, 0};
    p->searchField()->setText(QStringLiteral("苹"));
    // Changes the field while the query for the first text is still held. Both are now under way,
    // and the later one answers first.
    p->searchField()->setText(QStringLiteral("香"));
    settleSearch();
    // 800 ms of real time is longer than the 600 ms hold, so the older query has ended before the
    // results are read.
    test::pump(800ms);
    window->settle();
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("香蕉")});
    // The overtaken search must not leave the page marked as loading when it ends.
    EXPECT_FALSE(c->isLoading());
}

TEST_F(MobileSearchPageTest, ARebuiltRouteKeepsTheKeywordTypeResultsAndFilters) {
    addTask(QStringLiteral("重建后的任务"), std::nullopt, QStringLiteral("标签"));
    addTask(QStringLiteral("另外的任务"), std::nullopt, QStringLiteral("标签"));
    openWindow();
    // Uses go() and not push(), so that going to the same route again below updates the page that
    // is already there.
    router->go(QStringLiteral("/mobile/search"), QVariantMap{{QStringLiteral("type"), QStringLiteral("任务")}});
    settleSearch();
    MobileSearchPage *p = page();
    ASSERT_TRUE(p);
    p->searchField()->setText(QStringLiteral("重建"));
    settleSearch();
    search()->updateTagFilter(QStringLiteral("标签"));
    settleSearch();
    // A QPointer, because the first controller may be destroyed when the route is shown again.
    // Compared with a new controller it then differs as null.
    QPointer<MobileSearchController> first = search();
    // The same route shown again: a new controller takes over on the same page.
    router->go(QStringLiteral("/mobile/search"), QVariantMap{{QStringLiteral("type"), QStringLiteral("文档")}});
    window->settle();
    // The page widget is the same one, while the controller behind it has changed.
    ASSERT_EQ(page(), p);
    settleSearch();
    EXPECT_NE(search(), first.data());
    // The second call asked for documents, yet the type the user was on is kept over the route's
    // new argument.
    EXPECT_EQ(search()->selectedType, QStringLiteral("任务"));
    EXPECT_EQ(search()->keyword(), QStringLiteral("重建"));
    EXPECT_EQ(search()->tag, QStringLiteral("标签"));
    // One of the two tagged tasks is shown, so the keyword still applies and not just the tag.
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("重建后的任务")});
    // The field still drives the new controller.
    const quint64 before = search()->searchesStarted();
    page()->searchField()->edit()->selectAll();
    kit_test::typeText(page()->searchField()->edit(), QStringLiteral("另外"));
    settleSearch();
    EXPECT_EQ(search()->keyword(), QStringLiteral("另外"));
    // The selected text is replaced by two typed characters. Each is a change of the field and
    // starts its own search, hence two and not one.
    EXPECT_EQ(search()->searchesStarted(), before + 2);
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("另外的任务")});
}

TEST_F(MobileSearchPageTest, SendingANoteToAnEmployeeHandsOverTheWholeNoteNotTheSearchsCut) {
    // 5002 characters, with an ending that a cut text would lose.
    const QString body = QString(5000, QChar(u'长')) + QStringLiteral("结尾");
    addNote(QStringLiteral("长笔记"), std::nullopt, {}, body);
    MobileSearchPage *p = openRoute();
    ASSERT_EQ(p->resultCards().size(), 1);
    MobileSearchResultCard *card = p->resultCards().first();
    auto *hit = dynamic_cast<const search::NoteSearchResult *>(card->result().get());
    ASSERT_TRUE(hit);
    EXPECT_LT(hit->note().textContent.value_or(QString()).size(), body.size()); // the search's record is cut
    EXPECT_EQ(card->menuEntries(), (QStringList{QStringLiteral("打开详情"), QStringLiteral("复制标题"), QStringLiteral("发送到AI员工")}));
    card->runMenuEntry(QStringLiteral("发送到AI员工"));
    SendToEmployeeDialog *dialog = nullptr;
    // The dialog opens some time after the menu entry is run, so the popups are polled. The
    // pointer is set inside the condition and used afterwards.
    waitFor([&] { return (dialog = kit_test::shownInPopups<SendToEmployeeDialog>(window->window)) != nullptr; });
    ASSERT_TRUE(dialog);
    // The full text shows that the note was read again for the dialog, since the card's own record
    // is shorter.
    EXPECT_EQ(dialog->sendController()->noteText, body);
    // Closed through its frame, so the dialog is out of the way before the card is used again.
    closeDesktopDialog(dialog->frame());
    // A task hit has no such entry; "复制标题" copies the name.
    card->runMenuEntry(QStringLiteral("复制标题"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("长笔记"));
}
