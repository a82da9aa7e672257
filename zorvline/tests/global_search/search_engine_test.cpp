// The global search engine over a real space database: types, presets, filters,
// default titles, failures that keep the results, and overlapping searches.
#include "global_search_fixture.h"

#include "parts/tags/tag_popup_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>

using namespace zorv;
using namespace zorv::searchtest;

namespace {

// The real queries, with a switch that makes every query fail and an optional delay per call.
class ScriptedSearchController : public GlobalSearchController {
public:
    using GlobalSearchController::GlobalSearchController;
    // Read after the gate opens and before a delay is taken, so a failing query leaves delaysMs
    // untouched.
    bool fail = false;
    // Once the list is empty, later queries run without a timer.
    QList<int> delaysMs; // taken one per query, front first
    int queries = 0;
    QStringList keywords; // of each query, in turn
    // Each query reads this pointer once, on entry. Setting it to null frees only later queries;
    // one already waiting still needs the name change.
    QObject *gate = nullptr; // when set, a query waits for a change of its name

protected:
    // Both overrides await this before the real query. The count and keyword are recorded before
    // anything can suspend, so a test can see a query that has started but not finished.
    QCoro::Task<> pause() {
        ++queries;
        keywords << keyword();
        if (gate)
            co_await qCoro(gate, &QObject::objectNameChanged);
        // The exception is stored in the task and rethrown at the co_await in queryNotes or
        // queryTasks, so the base class query is never reached.
        if (fail)
            throw std::runtime_error("database is locked");
        if (!delaysMs.isEmpty()) {
            // The timer lives in the coroutine frame and so outlasts the suspension. Even a delay
            // of 0 goes through the event loop once.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delaysMs.takeFirst());
            co_await timer;
        }
    }
    // The parameters are taken by value because they are used after the suspension in pause(),
    // when references to the caller's strings could dangle.
    QCoro::Task<QList<ZorvNote>> queryNotes(QString keyword, QStringList tags, QString day) override {
        co_await pause();
        QList<ZorvNote> out = co_await GlobalSearchController::queryNotes(keyword, tags, day);
        co_return out;
    }
    QCoro::Task<QList<ZorvTask>> queryTasks(QString keyword, QStringList tags, QString day) override {
        co_await pause();
        QList<ZorvTask> out = co_await GlobalSearchController::queryTasks(keyword, tags, day);
        co_return out;
    }
};

class SearchEngineTest : public SearchSpaceTest {
protected:
    void search(GlobalSearchController &c) {
        test::run(c.performSearch());
    }
    // The text goes into the keyword controller first and is then announced, as a key press would
    // do. The wait also ends when the search fails, so callers check hasError themselves.
    void type(GlobalSearchController &c, const QString &text) {
        c.keywordController()->setText(text);
        c.onSearchKeywordChanged(text);
        waitFor([&] { return !c.hasPendingSearch(); });
    }
    // For calls such as selectType or updateDateFilter, which give the test no task to wait on.
    void settle(GlobalSearchController &c) { waitFor([&] { return !c.hasPendingSearch(); }); }
};

} // namespace

// All cases read the same rows and none writes to the database, so their order does not matter.
// Adding a row here can change the counts in several cases.
TEST_F(SearchEngineTest, EdgeCasesOverOneSpace) {
    const Moment base = Moment::local(2024, 3, 5, 10, 0);
    // 22 notes are two more than the 20 that are listed. Odd numbers carry both tags, which gives
    // 11 tagged notes: 1, 3, up to 21.
    for (int i = 0; i < 22; ++i)
        addNote(QStringLiteral("笔记 %1").arg(i), base.addSeconds(i), i % 2 ? QStringLiteral("工作,生活") : QString());
    // The only note on the day before base, so a filter on that day finds it alone.
    addNote(QString(), base.addDays(-1)); // no title
    addNote(QStringLiteral("会议 100%_\\ 完成 😀"), base.addDays(-2));
    // Shares the 100 with the note above but has other characters where that one has %, _ and the
    // backslash, so it must stay out of the literal match.
    addNote(QStringLiteral("会议 100xy完成"), base.addDays(-2));
    // One task more than the limit of 500. Only task 3 has a tag and only task 7 is completed.
    for (int i = 0; i < 501; ++i)
        addTask(QStringLiteral("任务 %1").arg(i), base.addSeconds(i), i == 3 ? QStringLiteral("工作") : QString(), i == 7);
    // The host has no tag, so its two items can appear under a tag filter only if task items
    // ignore the tag.
    const ZorvTask host = addTask(QStringLiteral("宿主"), base);
    addTaskNode(host, QString(), base);
    addTaskNode(host, QStringLiteral("步骤 一"), base);
    addDoc(QStringLiteral("文档 甲"), QStringLiteral("工作"));

    struct Case {
        const char *name;
        std::function<void(GlobalSearchController &)> act;
        // Passed to the controller's constructor. For the tag, nullopt means none was given, while
        // an empty QString is a given but empty tag; both are tested.
        std::optional<QString> tag, initialType;
        std::function<void(GlobalSearchController &)> check;
    };
    const QList<Case> cases = {
        {"an unknown initial type starts on notes", [&](auto &c) { search(c); }, std::nullopt, QStringLiteral("日记"),
         [](auto &c) {
             // The initial type 日记 is not a known label, so the selection falls back to notes.
             EXPECT_EQ(c.selectedType, search::SearchTypeLabel::note);
             EXPECT_EQ(c.results.first()->kind(), search::SearchResult::Kind::note);
         }},
        {"no keyword lists the 20 newest notes", [&](auto &c) { search(c); }, std::nullopt, std::nullopt,
         [](auto &c) {
             // A failed ASSERT leaves only this lambda: it protects the first() below, and the
             // loop still goes on to the next case.
             ASSERT_EQ(c.results.size(), 20);
             // Note 21 was created at base plus 21 seconds, the latest of all.
             EXPECT_EQ(c.results.first()->title(), QStringLiteral("笔记 21"));
         }},
        {"a blank keyword searches like none", [&](auto &c) { type(c, QStringLiteral("   ")); }, std::nullopt,
         std::nullopt, [](auto &c) { EXPECT_EQ(c.results.size(), 20); }},
        {"a CJK keyword with % _ and \\ matches them literally",
         [&](auto &c) { type(c, QStringLiteral(" 100%_\\ ")); }, std::nullopt, std::nullopt,
         [](auto &c) { EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("会议 100%_\\ 完成 😀")}); }},
        {"an emoji keyword", [&](auto &c) { type(c, QStringLiteral("😀")); }, std::nullopt, std::nullopt,
         [](auto &c) { EXPECT_EQ(c.results.size(), 1); }},
        {"no title gives the default title",
         [&](auto &c) {
             c.updateDateFilter(base.addDays(-1));
             settle(c);
         },
         std::nullopt, std::nullopt,
         [](auto &c) { EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("未命名笔记")}); }},
        {"at most 500 tasks, open ones first", [&](auto &c) { search(c); }, std::nullopt, search::SearchTypeLabel::task,
         [](auto &c) {
             // 502 tasks exist, the 501 from the loop and the host, so the limit cuts the list.
             ASSERT_EQ(c.results.size(), 500);
             EXPECT_FALSE(c.results.first()->isCompleted());
             EXPECT_EQ(c.results.first()->typeLabel(), search::SearchTypeLabel::task);
         }},
        {"an empty tag adds no tag condition", [&](auto &c) { search(c); }, QString(), std::nullopt,
         [](auto &c) { EXPECT_EQ(c.results.size(), 20); }},
        {"a tag keeps only what carries it", [&](auto &c) { search(c); }, QStringLiteral("工作"), search::SearchTypeLabel::task,
         [](auto &c) { EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("任务 3")}); }},
        {"task items ignore the tag, tasks apply it again",
         [&](auto &c) {
             c.setTaskSearchMode(GlobalSearchController::taskNodeMode);
             settle(c);
             // Checked inside the action because the switch back to tasks replaces these results.
             // The tag stays set throughout, which is why task 3 alone returns.
             EXPECT_EQ(c.results.size(), 2);
             EXPECT_TRUE(titlesOf(c.results).contains(QStringLiteral("未命名任务项")));
             EXPECT_EQ(c.results.first()->typeLabel(), search::SearchTypeLabel::taskNode);
             c.setTaskSearchMode(GlobalSearchController::taskMode);
             settle(c);
         },
         QStringLiteral("工作"), search::SearchTypeLabel::task,
         [](auto &c) { EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("任务 3")}); }},
        {"documents with their tag", [&](auto &c) { search(c); }, QStringLiteral("工作"), search::SearchTypeLabel::doc,
         [](auto &c) {
             ASSERT_EQ(c.results.size(), 1);
             EXPECT_EQ(c.results.first()->kind(), search::SearchResult::Kind::doc);
             EXPECT_EQ(c.results.first()->tags(), QStringList{QStringLiteral("工作")});
         }},
        {"reselecting the type searches again",
         [&](auto &c) {
             search(c);
             // Taken after the first search, so only the one caused by selecting the same type
             // again is counted.
             const quint64 before = c.searchesStarted();
             c.selectType(search::SearchTypeLabel::note);
             settle(c);
             EXPECT_EQ(c.searchesStarted(), before + 1);
         },
         std::nullopt, std::nullopt, [](auto &c) { EXPECT_EQ(c.results.size(), 20); }},
        {"clearing an empty keyword searches nothing",
         [&](auto &c) {
             const quint64 before = c.searchesStarted();
             c.clearSearchKeyword();
             // Compared at once, without settling, because no search may have started. The results
             // stay empty as this controller has never searched.
             EXPECT_EQ(c.searchesStarted(), before);
         },
         std::nullopt, std::nullopt, [](auto &c) { EXPECT_TRUE(c.results.isEmpty()); }},
        {"a tag filter moves into the picker's selection",
         [&](auto &c) {
             c.updateTagFilter(QStringLiteral("生活"));
             settle(c);
         },
         std::nullopt, std::nullopt,
         [](auto &c) {
             EXPECT_EQ(c.tagPopupController()->selectTags, QStringList{QStringLiteral("生活")});
             // The 11 odd-numbered notes, fewer than the limit of 20.
             EXPECT_EQ(c.results.size(), 11);
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new controller for each case, so no filter, keyword or result carries over.
        ScriptedSearchController c(k.tag, k.initialType);
        k.act(c);
        k.check(c);
    }
}

TEST_F(SearchEngineTest, AFailedSearchKeepsTheResultsUntilTheNextSucceeds) {
    addNote(QStringLiteral("第一"));
    addNote(QStringLiteral("第二"));
    ScriptedSearchController c(std::nullopt, std::nullopt);
    search(c);
    ASSERT_EQ(c.results.size(), 2);
    c.fail = true;
    type(c, QStringLiteral("第一"));
    EXPECT_TRUE(c.hasError);
    EXPECT_FALSE(c.isLoading());
    // The keyword matches one note, so two results show that the old list was kept and neither
    // cleared nor filtered.
    EXPECT_EQ(c.results.size(), 2);
    c.fail = false;
    // Nothing is typed again: the keyword from the failed search is still set, so the single match
    // below comes from it.
    search(c);
    EXPECT_FALSE(c.hasError);
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("第一")});
}

TEST_F(SearchEngineTest, TheNewestKeystrokeWinsOverASlowerEarlierSearch) {
    addNote(QStringLiteral("苹果"));
    addNote(QStringLiteral("香蕉"));
    ScriptedSearchController c(std::nullopt, std::nullopt);
    // Taken in query order: 300 ms for the first keyword, 0 for the second.
    c.delaysMs = {300, 0};
    c.keywordController()->setText(QStringLiteral("苹果"));
    c.onSearchKeywordChanged(QStringLiteral("苹果"));
    c.keywordController()->setText(QStringLiteral("香蕉"));
    c.onSearchKeywordChanged(QStringLiteral("香蕉"));
    // The second answer arrives first and is shown; the first, arriving later, is dropped.
    waitFor([&] { return c.queries == 2 && !c.hasPendingSearch(); });
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("香蕉")});
    EXPECT_FALSE(c.isLoading());
}

TEST_F(SearchEngineTest, KeysTypedWhileASearchRunsAreSearchedOnceAsTheNewestText) {
    addNote(QStringLiteral("苹"));
    addNote(QStringLiteral("苹果"));
    addNote(QStringLiteral("苹果派"));
    ScriptedSearchController c(std::nullopt, std::nullopt);
    search(c);
    // Drops the entry of the opening search, so the list holds only queries made behind the gate.
    c.keywords.clear();
    QObject gate;
    c.gate = &gate;
    for (const QString &text : {QStringLiteral("苹"), QStringLiteral("苹果"), QStringLiteral("苹果派")}) {
        c.keywordController()->setText(text);
        c.onSearchKeywordChanged(text);
    }
    // The first key's search holds the others back; the list still shows what it showed.
    EXPECT_EQ(c.keywords, QStringList{QStringLiteral("苹")});
    EXPECT_TRUE(c.hasPendingSearch());
    EXPECT_EQ(c.results.size(), 3);
    // Must come before the name change: the follow-up query would otherwise wait at the gate for a
    // second change that never comes.
    c.gate = nullptr;
    // Qt emits the signal only when the name really changes, here from empty to "open".
    gate.setObjectName(QStringLiteral("open"));
    waitFor([&] { return !c.hasPendingSearch(); });
    // The middle text 苹果 was replaced while waiting and never reached a query.
    EXPECT_EQ(c.keywords, (QStringList{QStringLiteral("苹"), QStringLiteral("苹果派")}));
    // All three titles contain 苹, so a single title proves that the list comes from the last
    // keyword.
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("苹果派")});
    EXPECT_FALSE(c.isLoading());
}

TEST_F(SearchEngineTest, DayFilterUsesTheLocalDayOfTheFilterAndIgnoresItsTime) {
    // The notes lie near both ends of the local day, 00:30 and 23:50, with a third just past
    // midnight. The filter's own time, 18:45, must cut off none of the first two.
    const Moment day = Moment::local(2024, 6, 1, 0, 30);
    addNote(QStringLiteral("当天早"), day);
    addNote(QStringLiteral("当天晚"), Moment::local(2024, 6, 1, 23, 50));
    addNote(QStringLiteral("次日"), Moment::local(2024, 6, 2, 0, 10));
    // Tasks count the UTC day of their creation.
    addTask(QStringLiteral("UTC 当天"), Moment::utc(2024, 6, 1, 12, 0));
    addTask(QStringLiteral("UTC 次日"), Moment::utc(2024, 6, 2, 12, 0));
    ScriptedSearchController c(std::nullopt, std::nullopt, Moment::local(2024, 6, 1, 18, 45));
    EXPECT_EQ(c.dayText(), QStringLiteral("2024-06-01"));
    search(c);
    QStringList titles = titlesOf(c.results);
    // Sorted because this test is about which notes match, not their order.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("当天早"), QStringLiteral("当天晚")}));
    c.selectType(search::SearchTypeLabel::task);
    settle(c);
    // The day filter survives the change of type.
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("UTC 当天")});
    c.clearDateFilter();
    settle(c);
    EXPECT_EQ(c.results.size(), 2);
}

TEST_F(SearchEngineTest, TaskSummaryCarriesTheTaskFields) {
    // The tag text has stray spaces and an empty entry. The raw text is kept in data(), while
    // tags() splits it, trims it and drops the empty part, giving a and b.
    const ZorvTask t = addTask(QStringLiteral("整理"), Moment::local(2024, 1, 2, 3, 4), QStringLiteral(" a , ,b"), true);
    ScriptedSearchController c(std::nullopt, search::SearchTypeLabel::task);
    search(c);
    ASSERT_EQ(c.results.size(), 1);
    const auto *r = dynamic_cast<const search::TaskSearchResult *>(c.results.first().get());
    // Stops the test before r is dereferenced if the result is of another kind.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data().uuid, t.uuid);
    EXPECT_EQ(r->data().tags, QStringLiteral(" a , ,b"));
    EXPECT_EQ(r->tags(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(r->isCompleted());
    EXPECT_EQ(r->description(), QString());
    EXPECT_EQ(GlobalSearchController::mapType(search::SearchTypeLabel::task), QStringLiteral("task"));
    EXPECT_EQ(GlobalSearchController::mapType(QStringLiteral("其他")), QStringLiteral("note"));
}

// Pages deleted in the tree (a page and the page below it, as one list) and the items of a
// deleted task leave the search, with a keyword and without one.
TEST_F(SearchEngineTest, DeletedPagesAndTheItemsOfADeletedTaskAreNotFound) {
    addDoc(QStringLiteral("文档 留下"));
    const ZorvDocNodeContent deleted = addDoc(QStringLiteral("文档 删掉"));
    const ZorvDocNodeContent below = addDoc(QStringLiteral("文档 删掉的子页"));
    QList<ZorvDocNode> subtree;
    // addDoc returns the page content, but the deletion takes tree nodes, so each node is looked
    // up by its id first.
    for (const ZorvDocNodeContent &c : {deleted, below})
        subtree << *test::run(docs().queryNode(c.docNodeId.value()));
    test::run(docs().deleteDocNodeList(subtree));
    addTaskNode(addTask(QStringLiteral("留下的任务")), QStringLiteral("步骤 留下"));
    const ZorvTask gone = addTask(QStringLiteral("删掉的任务"));
    // This item is never deleted itself; it has to vanish because its task is deleted.
    addTaskNode(gone, QStringLiteral("步骤 删掉"));
    test::run(tasks().deleteTask({gone.uuid}));

    ScriptedSearchController c(std::nullopt, search::SearchTypeLabel::doc);
    search(c);
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("文档 留下")});
    // All three page titles contain this keyword, so a deleted page would show up here.
    type(c, QStringLiteral("文档"));
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("文档 留下")});
    c.selectType(search::SearchTypeLabel::task);
    c.setTaskSearchMode(GlobalSearchController::taskNodeMode);
    // The keyword 文档 is still set and matches no task item, so it has to go before the list
    // without a keyword can be checked. One settle covers all three changes.
    c.clearSearchKeyword();
    settle(c);
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("步骤 留下")});
    type(c, QStringLiteral("步骤"));
    EXPECT_EQ(titlesOf(c.results), QStringList{QStringLiteral("步骤 留下")});
}
