// The phone documents tab over a real space: pages of 20 with "没有更多了", repositories sharing
// one creation time across page edges, a next page that ends after a tag change, tags that
// disappeared, counts on failure, heat-map days, the drawer's totals, scroll restore and the
// cards (titles, author, description, tag chips, opening, deleting).
#include "mobile_doc_fixture.h"

#include "features/links_tags/service/tag_service.h"
#include "features/doc/mobile/mobile_doc_page.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "kit/mobile/mobile_settings_style.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "testsupport/rerun_environment.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace zorv;
using namespace zorv::mobiledoctest;

namespace {

// The tab with its real queries; a page query can be held until released, counts can fail.
class MobileDocScriptedController : public MobileDocController {
public:
    using MobileDocController::MobileDocController;
    // Makes the override of queryDocCount throw, which stands for a database error while the
    // totals are loading.
    bool failCount = false;
    // Holds back page queries that carry a cursor until released is set; a first page has no
    // cursor and runs straight through. This lets a test turn it on before openTab.
    bool holdNextPages = false;
    bool released = false;
    // Counts queries when they start, not when they end, so a test can tell that a request has
    // begun even while it is held.
    int pageQueries = 0;

protected:
    // Counts the request, waits if it is a held next page, then passes the cursor and tags on
    // unchanged to the real query. Results therefore come from the real query and only their
    // timing is changed.
    QCoro::Task<ZorvResponse> queryRepositoryPage(std::optional<DocListCursor> cursor,
                                                  std::optional<QStringList> tagNames) override {
        ++pageQueries;
        if (cursor && holdNextPages) {
            // Polls with a short timer that is awaited, so the event loop keeps running and the
            // test can change the tag filter or release the query meanwhile. A blocking wait here
            // would hang the test.
            while (!released) {
                QTimer t;
                t.setSingleShot(true);
                t.start(5);
                co_await t;
            }
        }
        ZorvResponse r = co_await MobileDocController::queryRepositoryPage(cursor, tagNames);
        co_return r;
    }
    QCoro::Task<ZorvResponse> queryDocCount() override {
        // Thrown inside a coroutine, so the error reaches the caller when it awaits the task, just
        // as a failure in the real query would.
        if (failCount)
            throw std::runtime_error("database is locked");
        ZorvResponse r = co_await MobileDocController::queryDocCount();
        co_return r;
    }
};

// Opens the tab in a window over the fixture's space and drives it by scrolling. Each helper waits
// for the loading it causes, so the tests can check state directly after it.
class MobileDocTabTest : public MobileDocSpaceTest {
protected:
    // Opens the tab and returns its page once the first load is done. A controller passed in, such
    // as a scripted one, must be heap-allocated and without another owner, because the page takes
    // it over; without one, a plain controller is made.
    MobileDocPage *openTab(MobileDocController *controller = nullptr) {
        standIn({QStringLiteral("/mobile/doc/repo/:docRepoId"), QStringLiteral("/mobile/search")});
        openWindow();
        tab = controller ? controller : new MobileDocController;
        MobileDocController *c = tab;
        auto *page = pushPage<MobileDocPage>([c] {
            auto *p = new MobileDocPage(c);
            // The page owns the controller from here on, so both go away together and tests must
            // not delete the controller themselves.
            c->setParent(p);
            return p;
        });
        settle();
        return page;
    }
    // Waits for the first load and then lets the window lay out, since the cards and the scroll
    // range are only worth reading after that.
    void settle() {
        test::waitUntil([&] { return tab && !tab->loadMoreState.isLoading && tab->heartMap.size() >= 0 && loadedOnce(); });
        window->settle();
    }
    // The total's text is unset until the counts have been handled, so its presence serves as the
    // sign that the first load got that far.
    bool loadedOnce() const { return tab && tab->allTotalText.has_value(); }
    QStringList shownTitles(MobileDocPage *page) const {
        QStringList out;
        for (MobileDocCard *c : page->cards())
            out << c->titleText()->text();
        return out;
    }
    // Scrolls to the end and waits for the next page to finish.
    void reachEnd(MobileDocPage *page) {
        // Taken before scrolling: a later rise proves that this scroll started a query. Without
        // it, the wait on isLoading could pass before the load had even begun.
        const int queries = scripted() ? scripted()->pageQueries : 0;
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        window->settle();
        bar->setValue(bar->maximum());
        // Called by hand because a scroll bar that is already at its maximum emits no change when
        // set to the same value, which would leave the next page unrequested.
        tab->onScrollUpdate();
        if (scripted())
            test::waitUntil([&] { return scripted()->pageQueries > queries; });
        test::waitUntil([&] { return !tab->loadMoreState.isLoading; });
        window->settle();
    }
    // Null when the tab runs a plain controller or is already gone, so callers check it before
    // use.
    MobileDocScriptedController *scripted() const { return dynamic_cast<MobileDocScriptedController *>(tab.data()); }

    // A guarded pointer, because the page owns the controller: it turns null when the page is
    // destroyed instead of dangling.
    QPointer<MobileDocController> tab;
};

TEST_F(MobileDocTabTest, TwentyFiveRepositoriesShowTwentyThenFiveThenNoMore) {
    // Creation times rise with the index, one minute each, so 仓库24 at 8:24 is the newest and comes
    // first while 仓库0 comes last.
    for (int i = 0; i < 25; ++i)
        addRepo(QStringLiteral("仓库%1").arg(i), Moment::local(2024, 1, 1, 8, i));
    MobileDocPage *page = openTab();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownState(), QStringLiteral("list"));
    EXPECT_EQ(page->cards().size(), 20);
    EXPECT_EQ(shownTitles(page).first(), QStringLiteral("仓库24")) << "newest first";
    reachEnd(page);
    EXPECT_EQ(page->cards().size(), 25);
    EXPECT_FALSE(tab->loadMoreState.noMore) << "a short page does not end the list";
    EXPECT_EQ(page->footerState(), QString());
    // The list holds 25 cards by now, so this request finds nothing further; that empty result is
    // what ends the list and brings up the footer text.
    reachEnd(page);
    EXPECT_EQ(page->cards().size(), 25);
    EXPECT_TRUE(tab->loadMoreState.noMore);
    EXPECT_EQ(page->footerState(), QStringLiteral("没有更多了"));
    EXPECT_EQ(shownTitles(page).last(), QStringLiteral("仓库0"));
}

TEST_F(MobileDocTabTest, RepositoriesSharingOneMillisecondAreAllListedAcrossPageEdges) {
    const Moment same = Moment::local(2024, 5, 1, 9, 30);
    // With 45 equal times, the edges after rows 20 and 40 both fall between repositories that the
    // time alone cannot tell apart. The scrolls bring the list to 40, then 45, and the last one
    // finds the end.
    for (int i = 0; i < 45; ++i)
        addRepo(QStringLiteral("同时%1").arg(i), same);
    MobileDocPage *page = openTab();
    reachEnd(page);
    reachEnd(page);
    reachEnd(page);
    EXPECT_TRUE(tab->loadMoreState.noMore);
    QSet<QString> uuids;
    for (const ZorvDocRepository &r : std::as_const(tab->docRepoList))
        uuids.insert(r.uuid);
    // The two sizes catch different errors: a skipped repository makes the list shorter than 45,
    // while a repeated one makes the set smaller than the list.
    EXPECT_EQ(tab->docRepoList.size(), 45);
    EXPECT_EQ(uuids.size(), 45) << "none twice, none skipped";
}

TEST_F(MobileDocTabTest, ANextPageEndingAfterATagChangeIsDropped) {
    // Indexes 0, 10 and 20 get the tag, so the filter leaves 3 of the 30 repositories, and the
    // unfiltered second page would bring 10 more.
    for (int i = 0; i < 30; ++i)
        addRepo(QStringLiteral("仓库%1").arg(i), Moment::local(2024, 2, 1, 8, i), i % 10 == 0 ? QStringLiteral("精选") : QString());
    auto *c = new MobileDocScriptedController;
    c->holdNextPages = true;
    MobileDocPage *page = openTab(c);
    ASSERT_EQ(page->cards().size(), 20);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    tab->onScrollUpdate();
    // The next page is now held in the controller, so the tab stays in its loading state until
    // released is set.
    ASSERT_TRUE(test::waitUntil([&] { return tab->loadMoreState.isLoading; }));
    window->settle();
    EXPECT_EQ(page->footerState(), QStringLiteral("loading"));
    const int before = c->pageQueries;
    // Changes the filter while the old next page is still pending. The reload starts without a
    // cursor, so it is not held and overtakes the old request.
    tab->toggleTag(QStringLiteral("精选"));
    ASSERT_TRUE(test::waitUntil([&] { return c->pageQueries > before && tab->docRepoList.size() == 3; }));
    // Released only once the three tagged repositories are in place, so the old page is certain to
    // arrive last, which is the order that could spoil the list.
    c->released = true;
    ASSERT_TRUE(test::waitUntil([&] { return !tab->loadMoreState.isLoading; }));
    // Gives a late result time to show up; checking at once could pass before a wrong append had
    // happened.
    test::pump(50ms);
    window->settle();
    QStringList titles;
    for (const ZorvDocRepository &r : std::as_const(tab->docRepoList))
        titles << *r.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("仓库20"), QStringLiteral("仓库10"), QStringLiteral("仓库0")}))
        << "the old filter's page is not appended";
    EXPECT_EQ(page->cards().size(), 3);
}

TEST_F(MobileDocTabTest, TagsCountsAndTheHeatMapFeedTheDrawer) {
    addRepo(QStringLiteral("甲"), std::nullopt, QStringLiteral("读书, 工作"));
    addRepo(QStringLiteral("乙"), std::nullopt, QStringLiteral("工作"));
    MobileDocPage *page = openTab();
    EXPECT_EQ(tab->tagList(), (QStringList{QStringLiteral("工作"), QStringLiteral("读书")}));
    // 工作 is on both repositories but counts once, so there are two tags. The document totals stay
    // at zero because the repositories hold no documents.
    EXPECT_EQ(tab->tagTotal(), QStringLiteral("2"));
    EXPECT_EQ(tab->allTotal(), QStringLiteral("0"));
    EXPECT_EQ(tab->weekTotal(), QStringLiteral("0"));
    EXPECT_EQ(tab->changes(), static_cast<ui::ChangeNotifier *>(tab.data()));

    // A chosen tag narrows the list; one no repository carries empties it.
    tab->toggleTag(QStringLiteral("读书"));
    // Only 甲 carries 读书, so one of the two repositories is left.
    ASSERT_TRUE(test::waitUntil([&] { return tab->docRepoList.size() == 1; }));
    EXPECT_TRUE(tab->isSelectTag(QStringLiteral("读书")));
    // The tag goes away elsewhere: the next load drops it from the selection.
    test::run(TagServiceImpl::getInstance(spaceId).deleteTag(QStringLiteral("读书")));
    test::run(tab->reload());
    // If the deleted tag stayed selected, the list would be filtered by something no repository
    // carries and come up empty; with the selection cleared, both repositories return.
    EXPECT_TRUE(tab->selectedTags().isEmpty());
    EXPECT_EQ(tab->docRepoList.size(), 2);
    window->settle();
    EXPECT_EQ(page->cards().size(), 2);

    // The same day twice clears it; the list is the same either way.
    const QDate day(2024, 3, 5);
    tab->updateSelectDate(day);
    EXPECT_EQ(tab->selectedDate(), std::optional<QDate>(day));
    test::run(tab->reload());
    EXPECT_EQ(tab->docRepoList.size(), 2);
    tab->updateSelectDate(day);
    EXPECT_FALSE(tab->selectedDate());
}

TEST_F(MobileDocTabTest, AFailedCountShowsZeroAndTheEmptyStateShowsWithoutRepositories) {
    auto *c = new MobileDocScriptedController;
    c->failCount = true;
    MobileDocPage *page = openTab(c);
    // The thrown error must not escape the load: both totals fall back to zero and the page still
    // reaches a shown state.
    EXPECT_EQ(tab->allTotal(), QStringLiteral("0"));
    EXPECT_EQ(tab->weekTotal(), QStringLiteral("0"));
    EXPECT_EQ(page->shownState(), QStringLiteral("empty"));
}

TEST_F(MobileDocTabTest, HeatMapDaysAreTheServiceDaysAsLocalDates) {
    ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
    ZorvDocGroup g = addGroup(r.uuid, QStringLiteral("文件夹"));
    // Contents made now: the service counts them on their UTC day.
    addContent(addNode(g, QStringLiteral("一")), QStringLiteral("a"));
    addContent(addNode(g, QStringLiteral("二")), QStringLiteral("b"));
    MobileDocPage *page = openTab();
    ASSERT_NE(page, nullptr);
    // The expected day is read from the service rather than worked out from the test's own clock,
    // whose local date can differ from the UTC day.
    const ZorvResponse heat = test::run(docs().queryHeartMap());
    ASSERT_TRUE(heat.data && (*heat.data)["data"].is_array() && !(*heat.data)["data"].empty());
    const QString serviceDay = QString::fromStdString((*heat.data)["data"][0]["date"].get<std::string>());
    // Both contents fall on one day, so there is a single entry with a count of 2.
    ASSERT_EQ(tab->dayCounts().size(), 1);
    EXPECT_EQ(tab->dayCounts().firstKey(), QDate::fromString(serviceDay, Qt::ISODate))
        << "the service's day, not shifted by the zone";
    EXPECT_EQ(tab->dayCounts().first(), 2);
    EXPECT_EQ(tab->allTotal(), QStringLiteral("2"));
}

// The suite runs the day cases under UTC and Asia/Shanghai; west of UTC a day read as UTC
// midnight and turned local would fall on the day before.
TEST(MobileDocTabDays, HeatMapDaysAreTheServiceDaysInNewYork) {
    const QString name = QStringLiteral("MobileDocTabTest.HeatMapDaysAreTheServiceDaysAsLocalDates");
    // A separate process runs the case, so the other time zone applies there and leaves this
    // process and its remaining tests alone. In New York, midnight UTC on March 5 is 19:00 on
    // March 4, which is the shift the case would expose.
    QProcess again;
    QProcessEnvironment env = zorv::test::rerunEnvironment();
    // The child needs no display this way.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    again.setProcessEnvironment(env);
    again.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--zorv-tz=America/New_York"), QStringLiteral("--gtest_filter=") + name});
    ASSERT_TRUE(again.waitForStarted(30000));
    ASSERT_TRUE(again.waitForFinished(120000));
    const QByteArray output = again.readAllStandardOutput() + again.readAllStandardError();
    EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, since a filter that matches no test can also end with 0;
    // the OK line proves that the named case ran and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] %1").arg(name).toUtf8())) << output.toStdString();
}

TEST_F(MobileDocTabTest, PullToRefreshKeepsTheScrollOffsetAndTheTabBarScrollsToTheTop) {
    for (int i = 0; i < 20; ++i)
        addRepo(QStringLiteral("仓库%1").arg(i), Moment::local(2024, 1, 1, 8, i));
    MobileDocPage *page = openTab();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // A shorter range would clamp the offset set next, and the later comparison with 300 would
    // mean nothing.
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    // Moving the bar alone is enough to record the offset in the controller, where it outlasts the
    // rebuilding of the list.
    EXPECT_EQ(tab->savedScrollOffset, std::optional<int>(300));
    test::run(tab->syncAndRefresh());
    test::pump(50ms);
    window->settle();
    EXPECT_EQ(bar->value(), 300);
    tab->jumpToTop();
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() == 0; }));
}

TEST_F(MobileDocTabTest, CardsShowTitleAuthorDescriptionAndTagChips) {
    // The blank repository is a day newer, so it is card 0 and the named one is card 1. Its title
    // is empty, its description and author are only spaces, and its tags hold an empty piece and
    // one that already starts with a hash sign.
    addRepo(QString(), Moment::local(2024, 3, 5, 9, 7), QStringLiteral(" 读书 , ,#工作, 生活"), QStringLiteral("   "),
            QStringLiteral("   "));
    addRepo(QStringLiteral("笔记仓库"), Moment::local(2024, 3, 4, 21, 30), QString(), QStringLiteral("  一段简介  "),
            QStringLiteral(" 张三 "));
    MobileDocPage *page = openTab();
    ASSERT_EQ(page->cards().size(), 2);
    MobileDocCard *blank = page->cards()[0];
    EXPECT_EQ(blank->titleText()->text(), QStringLiteral("未命名文档"));
    EXPECT_FALSE(blank->authorText()->parentWidget()->isVisible());
    EXPECT_EQ(blank->descriptionText()->text(), QStringLiteral("暂无简介"));
    QStringList chips;
    for (MobileDocTagChip *chip : blank->tagChips())
        chips << chip->text();
    // Pieces are trimmed, the empty one between the commas is dropped, and #工作 does not get a
    // second hash sign.
    EXPECT_EQ(chips, (QStringList{QStringLiteral("#读书"), QStringLiteral("#工作"), QStringLiteral("#生活")}));
    // Month, day, hour and minute are shown without leading zeros, so 9:07 reads 9:7.
    EXPECT_EQ(blank->timeText()->text(), QStringLiteral("2024-3-5 9:7"));
    MobileDocCard *named = page->cards()[1];
    EXPECT_EQ(named->titleText()->text(), QStringLiteral("笔记仓库"));
    EXPECT_EQ(named->authorText()->text(), QStringLiteral("张三"));
    EXPECT_TRUE(named->authorText()->isVisible());
    EXPECT_EQ(named->descriptionText()->text(), QStringLiteral("一段简介"));
    EXPECT_TRUE(named->tagChips().isEmpty());

    // A chip opens the global search for documents with that tag; a tap opens the repository.
    window->click(blank->tagChips()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/search"));
    EXPECT_EQ(openedExtra.last().toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("#工作"));
    EXPECT_EQ(openedExtra.last().toMap().value(QStringLiteral("type")).toString(), QStringLiteral("文档"));
    // One opening only: the click on the chip must not also count as a tap on the card beneath it.
    EXPECT_EQ(opened.size(), 1) << opened.join(u',').toStdString();
    const QString second = tab->docRepoList[1].uuid;
    router->pop();
    window->settle();
    // The page is looked up again after going back, rather than relying on the pointer from before
    // the navigation.
    ASSERT_NE(currentPage<MobileDocPage>(), nullptr);
    window->click(currentPage<MobileDocPage>()->cards()[1]->titleText());
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/doc/repo/") + second);
    // The repository page stacks on the tab: back returns to it.
    ASSERT_TRUE(router->canPop());
    router->pop();
    window->settle();
    EXPECT_NE(currentPage<MobileDocPage>(), nullptr);
}

TEST_F(MobileDocTabTest, ARepositoryWithoutUuidDoesNotOpenAndDeletingAsksFirst) {
    addRepo(QStringLiteral("留下"), Moment::local(2024, 1, 1));
    const ZorvDocRepository gone = addRepo(QStringLiteral("删掉"), Moment::local(2024, 1, 2));
    MobileDocPage *page = openTab();
    ASSERT_EQ(page->cards().size(), 2);
    MobileDocCardController blank(ZorvDocRepository{});
    // Cleared explicitly, so the case does not depend on what a default-built repository holds.
    blank.repository.uuid.clear();
    blank.openDoc(page);
    test::pump(50ms);
    EXPECT_TRUE(opened.isEmpty());

    // "more" → "删除" → "取消" keeps it; "删除" removes it after the tab's refresh.
    window->click(page->cards()[0]->moreButton());
    // Card 0 is 删掉, the newer of the two, so the sheet and the alert act on that repository.
    chooseRow(QStringLiteral("删除"));
    answerAlert(QStringLiteral("取消"));
    test::pump(50ms);
    EXPECT_EQ(tab->docRepoList.size(), 2);
    MobileDocCard *card = page->cards()[0];
    // Not awaited, because the test itself has to pick a row in the sheet while the task is still
    // running.
    fireAndForget(card->showActionSheet());
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    EXPECT_EQ(rowLabels(openSheet()), (QStringList{QStringLiteral("打开仓库"), QStringLiteral("删除")}));
    chooseRow(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
    answerAlert(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return tab->docRepoList.size() == 1; }));
    window->settle();
    EXPECT_EQ(shownTitles(currentPage<MobileDocPage>()), QStringList{QStringLiteral("留下")});
    // Asks the service as well, so the repository is known to be gone from storage and not merely
    // from the shown list.
    EXPECT_FALSE(test::run(docs().queryDocRepo(gone.uuid)).has_value());
}

TEST(MobileDocIcons, IconNamesOfIconFilesAndDisabledActions) {
    // The name comes from the file name without folder and extension. Some names are mapped to
    // another icon, such as trash to trash-2, and the others pass through unchanged.
    EXPECT_EQ(DocIcons::lucideName(QStringLiteral("assets/icons/doc/library.svg")), QStringLiteral("library"));
    EXPECT_EQ(DocIcons::lucideName(QStringLiteral("assets/icons/doc/panel-left.svg")), QStringLiteral("panel-left"));
    EXPECT_EQ(DocIcons::lucideName(QStringLiteral("assets/icons/doc/trash.svg")), QStringLiteral("trash-2"));
    EXPECT_EQ(DocIcons::lucideName(QStringLiteral("more-horizontal.svg")), QStringLiteral("ellipsis"));
    EXPECT_EQ(DocIcons::lucideName(QStringLiteral("a/more-vertical.svg")), QStringLiteral("ellipsis-vertical"));
    EXPECT_EQ(DocIcons::lucideName(QStringLiteral("refresh.svg")), QStringLiteral("refresh-cw"));
    kit_test::KitWindow window(QSize(200, 100));
    int taps = 0;
    // Without an onPressed handler the action counts as disabled: a click does nothing and the
    // icon is drawn fainter.
    auto *off = new MobileDocTreeIconAction({.icon = QStringLiteral("circle-plus"), .tooltip = QStringLiteral("新建")},
                                            &window.window);
    auto *on = new MobileDocTreeIconAction({.icon = QStringLiteral("circle-plus"), .tooltip = QStringLiteral("新建"),
                                            .onPressed = [&] { ++taps; }},
                                           &window.window);
    // Each action is 48 wide, so moving this one to 60 keeps the two apart and each click lands on
    // the intended one.
    on->move(60, 0);
    off->show();
    on->show();
    window.settle();
    window.click(off);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(off->isActionEnabled());
    EXPECT_EQ(off->iconColor().alphaF(), MobileKitColors::at(MobileKitColors::of(off).onSurfaceVariant, 38).alphaF());
    window.click(on);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(on->size(), QSize(48, 48));
    MobileDocTreeActionCluster empty({});
    // A cluster without actions must take up no width; either a hint of zero or less or a maximum
    // of zero meets that.
    EXPECT_EQ(empty.sizeHint().width() <= 0 || empty.maximumWidth() == 0, true);
}

} // namespace
