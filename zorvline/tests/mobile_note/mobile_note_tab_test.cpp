// The phone notes tab over a real space: pages of 20 and "没有更多了", notes sharing one
// millisecond and undated notes across page edges, a next page of an old filter dropped, the
// incremental refresh keeping pages and scroll, vanished tags, one creation per double tap and the
// heat map's local days under three time zones.
#include "mobile_note_fixture.h"

#include "core/event/data_change_notifier.h"
#include "features/note/mobile/mobile_structured_preview_scheduler.h"
#include "kit/mobile/mobile_settings_style.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <cstdlib>
#include <ctime>

using namespace zorv;
using namespace zorv::mobilenotetest;

namespace {

// The tab with its real queries; next pages can be held, creations held or answered with none.
class MobileNoteScriptedController : public MobileNoteController {
public:
    using MobileNoteController::MobileNoteController;
    // Each hold flag works with a released flag: a held call goes round pause() until its released
    // flag is set, and then carries on with the real work. A case can so change the tab's state
    // while the call is under way.
    bool holdNextPages = false;
    bool releasedPages = false;
    bool holdCreation = false;
    bool releasedCreation = false;
    bool createNothing = false;
    // Counts first pages and next pages alike, before any holding.
    int pageQueries = 0;
    int creations = 0;

protected:
    // Suspends for 5 ms without blocking, so the event loop keeps running while a call is held.
    // The timer lives in the coroutine frame for as long as it is awaited.
    static QCoro::Task<> pause() {
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await t;
    }
    QCoro::Task<QList<ZorvNote>> queryNotePage(QStringList tags, QString day, std::optional<NoteListCursor> after) override {
        ++pageQueries;
        // A cursor is present only for a next page. First pages pass even while next pages are
        // held, so a filter change can finish before the old page arrives.
        if (after && holdNextPages)
            while (!releasedPages)
                co_await pause();
        // The arguments were taken by value, so after the wait the query still uses the tags and
        // day from the time it was asked.
        QList<ZorvNote> page = co_await MobileNoteController::queryNotePage(tags, day, after);
        co_return page;
    }
    QCoro::Task<std::optional<ZorvNote>> storeNewNote(ZorvNote note) override {
        // Counted before the wait, so a second creation that slipped through would show even while
        // it is held.
        ++creations;
        while (holdCreation && !releasedCreation)
            co_await pause();
        // No value stands for a creation that failed; nothing is stored then.
        if (createNothing)
            co_return std::nullopt;
        std::optional<ZorvNote> made = co_await MobileNoteController::storeNewNote(std::move(note));
        co_return made;
    }
};

// Replaces the function that opens a note's detail with one that records the id, so cases can
// check which notes would have been opened, and how often, without a detail page.
class MobileNoteTabTest : public MobileNoteSpaceTest {
protected:
    void SetUp() override {
        MobileNoteSpaceTest::SetUp();
        savedOpener = MobileNoteController::detailOpener();
        // detailOpener() hands out a reference to a shared function, so this assignment holds
        // until TearDown undoes it.
        MobileNoteController::detailOpener() = [this](QWidget *, const QString &id) { openedDetails << id; };
    }
    void TearDown() override {
        // The recorder captures this fixture and must not stay behind after it.
        MobileNoteController::detailOpener() = savedOpener;
        MobileNoteSpaceTest::TearDown();
    }
    std::function<void(QWidget *, const QString &)> savedOpener;
    QStringList openedDetails;
};

TEST_F(MobileNoteTabTest, AnEmptySpaceShowsTheEmptyStateAndTwentyNotesEndWithAnEmptyPage) {
    MobileNotePage *page = openTab();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownState(), QStringLiteral("empty"));
    EXPECT_EQ(tab->allTotal(), QStringLiteral("0"));

    // Twenty notes fill exactly one page. The full page can't tell whether more follow, so the end
    // is known only after the next query comes back empty.
    for (int i = 0; i < 20; ++i)
        addNote(QStringLiteral("笔记%1").arg(i), Moment::local(2024, 1, 1, 8, i));
    test::run(tab->refresh());
    window->settle();
    EXPECT_EQ(page->shownState(), QStringLiteral("list"));
    EXPECT_EQ(page->cards().size(), 20);
    EXPECT_EQ(shownTitles(page).first(), QStringLiteral("笔记19")) << "newest first";
    EXPECT_FALSE(tab->loadMoreState.noMore) << "a full first page does not end the list";
    EXPECT_EQ(page->footerState(), QString());
    reachEnd(page);
    EXPECT_TRUE(tab->loadMoreState.noMore);
    EXPECT_EQ(page->cards().size(), 20);
    EXPECT_EQ(page->footerState(), QStringLiteral("没有更多了"));
    EXPECT_EQ(tab->allTotal(), QStringLiteral("20"));
}

TEST_F(MobileNoteTabTest, NotesSharingOneMillisecondAndUndatedNotesAreAllListedAcrossPageEdges) {
    const Moment same = Moment::local(2024, 5, 1, 9, 30);
    // With 25 equal times the first page edge falls among them, so the time alone can't say where
    // the second page begins.
    for (int i = 0; i < 25; ++i)
        addNote(QStringLiteral("同时%1").arg(i), same);
    for (int i = 0; i < 3; ++i)
        addNote(QStringLiteral("无时间%1").arg(i));
    // The notes get their time on creation and lose it here by a direct update, which picks them
    // by the start of their title.
    test::run(database()->execute(QStringLiteral("UPDATE zorv_note SET createTime = NULL WHERE title LIKE '无时间%'")));
    MobileNotePage *page = openTab();
    ASSERT_EQ(page->cards().size(), 20);
    reachEnd(page);
    // The first call brings the 8 notes that were left of the 28. The second finds nothing to add,
    // and then the end flag must be set.
    reachEnd(page);
    EXPECT_TRUE(tab->loadMoreState.noMore);
    const QStringList titles = listedTitles();
    EXPECT_EQ(titles.size(), 28);
    // The size of 28 rules out skipped notes when the titles also differ, and the set shows that
    // they do.
    EXPECT_EQ(QSet<QString>(titles.cbegin(), titles.cend()).size(), 28) << "none twice, none skipped";
    for (int i = 25; i < 28; ++i)
        EXPECT_TRUE(titles[i].startsWith(QStringLiteral("无时间"))) << "undated notes come last: " << titles[i].toStdString();
    EXPECT_EQ(page->cards().size(), 28);
}

TEST_F(MobileNoteTabTest, ANextPageOfTheOldTagLandingAfterAFilterChangeIsDropped) {
    // Every tenth note gets the tag: 0, 10 and 20, so the filter below leaves three.
    for (int i = 0; i < 30; ++i)
        addNote(QStringLiteral("笔记%1").arg(i), Moment::local(2024, 2, 1, 8, i),
                i % 10 == 0 ? QStringLiteral("精选") : QString());
    auto *c = new MobileNoteScriptedController;
    c->holdNextPages = true;
    MobileNotePage *page = openTab(c);
    ASSERT_EQ(page->cards().size(), 20);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Reaching the end asks for the second page, which is held in the controller.
    tab->onScrollUpdate();
    ASSERT_TRUE(test::waitUntil([&] { return tab->loadMoreState.isLoading; }));
    window->settle();
    EXPECT_EQ(page->footerState(), QStringLiteral("loading"));
    // The filter changes while the old page is still on its way; the filtered first page has no
    // cursor and is not held.
    tab->toggleTag(QStringLiteral("精选"));
    ASSERT_TRUE(test::waitUntil([&] { return tab->notes.size() == 3; }));
    // Now the old query runs and returns its 10 untagged or tagged notes to a tab that has moved
    // on.
    c->releasedPages = true;
    test::pump(100ms);
    window->settle();
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("笔记20"), QStringLiteral("笔记10"), QStringLiteral("笔记0")}))
        << "the old filter's page is not appended";
    EXPECT_EQ(page->cards().size(), 3);
    EXPECT_FALSE(tab->loadMoreState.isLoading);
    // Three notes are less than a full page, so the end is known from the first page alone.
    EXPECT_EQ(page->footerState(), QStringLiteral("没有更多了"));
}

TEST_F(MobileNoteTabTest, AnIncrementalRefreshKeepsPagesAndScrollAndDropsANoteDeletedElsewhere) {
    QList<ZorvNote> made;
    for (int i = 0; i < 30; ++i)
        made << addNote(QStringLiteral("笔记%1").arg(i), Moment::local(2024, 3, 1, 8, i));
    MobileNotePage *page = openTab();
    reachEnd(page);
    ASSERT_EQ(tab->notes.size(), 30);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // Makes sure that 400 is a position the bar can really take; otherwise the later comparison
    // would not test anything.
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(400);
    tab->loadMoreState.hasError = false;
    // Deleted elsewhere: the oldest note, far below the shown part.
    test::run(notes().deleteNote({made[0].uuid}));
    // Created elsewhere: newer than all, so among the 20 newest.
    addNote(QStringLiteral("新的"), Moment::local(2024, 3, 2, 8, 0));
    // Announces a change of a third note through the edit service, apart from the deletion and the
    // creation above.
    test::run(EditServiceImpl::getInstance(spaceId).notifyNoteUpdated(made[5].uuid, std::nullopt));
    // The count alone would prove nothing: 30 - 1 + 1 is 30 again. The new first title shows that
    // the refresh has happened.
    ASSERT_TRUE(test::waitUntil([&] { return tab->notes.size() == 30 && listedTitles().first() == QStringLiteral("新的"); }));
    test::pump(30ms);
    window->settle();
    // The deleted note stood last, on the second page, so reloading only the 20 newest would not
    // have noticed that it was gone.
    EXPECT_FALSE(listedTitles().contains(QStringLiteral("笔记0")));
    EXPECT_EQ(listedTitles().last(), QStringLiteral("笔记1")) << "the second page stays";
    EXPECT_EQ(bar->value(), 400) << "the list is not thrown back to the top";
    EXPECT_EQ(page->cards().size(), 30);
    // A first page that is full leaves the end flag as it was.
    EXPECT_FALSE(tab->loadMoreState.noMore);
}

TEST_F(MobileNoteTabTest, AVanishedTagIsDroppedAndTheSameDayTwiceClearsTheDayFilter) {
    addNote(QStringLiteral("甲"), Moment::local(2024, 3, 5, 9, 0), QStringLiteral("读书,工作"));
    addNote(QStringLiteral("乙"), Moment::local(2024, 3, 6, 9, 0), QStringLiteral("工作"));
    openTab();
    EXPECT_EQ(QSet<QString>(tab->tagList().cbegin(), tab->tagList().cend()),
              (QSet<QString>{QStringLiteral("读书"), QStringLiteral("工作")}));
    // The tags of a note are one text separated by commas. The two notes name three tags in all,
    // of which two are different.
    EXPECT_EQ(tab->tagTotal(), QStringLiteral("2"));
    tab->toggleTag(QStringLiteral("读书"));
    ASSERT_TRUE(test::waitUntil([&] { return tab->notes.size() == 1; }));
    EXPECT_TRUE(tab->isSelectTag(QStringLiteral("读书")));
    test::run(TagServiceImpl::getInstance(spaceId).deleteTag(QStringLiteral("读书")));
    // The refresh has to take the deleted tag out of the selection, or the list would stay
    // filtered by a tag that no longer exists.
    test::run(tab->refresh(MobileNoteRefreshType::full));
    EXPECT_TRUE(tab->selectedTags().isEmpty());
    EXPECT_EQ(tab->notes.size(), 2);

    const QDate day(2024, 3, 5);
    tab->updateSelectDate(day);
    EXPECT_EQ(tab->selectedDate(), std::optional<QDate>(day));
    // updateSelectDate() changes the date at once but the list follows later, so the list is
    // awaited.
    ASSERT_TRUE(test::waitUntil([&] { return tab->notes.size() == 1; }));
    EXPECT_EQ(listedTitles(), QStringList{QStringLiteral("甲")});
    tab->updateSelectDate(day);
    EXPECT_FALSE(tab->selectedDate());
    ASSERT_TRUE(test::waitUntil([&] { return tab->notes.size() == 2; }));
}

TEST_F(MobileNoteTabTest, ADoubleTapCreatesOneNoteAndOpensItAndAMissingUuidShowsTheFailureText) {
    auto *c = new MobileNoteScriptedController;
    c->holdCreation = true;
    MobileNotePage *page = openTab(c);
    // The first creation is held in storeNewNote(), so the next two calls arrive while it is under
    // way. The third is of another kind and must be refused as well.
    fireAndForget(tab->createRichTextNote());
    fireAndForget(tab->createRichTextNote());
    fireAndForget(tab->createMindMapNote());
    EXPECT_TRUE(tab->isCreating);
    c->releasedCreation = true;
    ASSERT_TRUE(test::waitUntil([&] { return !tab->isCreating; }));
    EXPECT_EQ(c->creations, 1);
    ASSERT_EQ(openedDetails.size(), 1);
    // Reads the note back by the id that was opened, which ties the opened detail to the stored
    // note. Its type shows that the first of the three calls won.
    const std::optional<ZorvNote> stored = test::run(notes().queryNoteByUuid(openedDetails.first()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->noteType, std::optional<QString>(QStringLiteral("richtext")));
    // A new rich text note starts as an empty JSON array, not as an empty string.
    EXPECT_EQ(stored->noteContent, std::optional<QString>(QStringLiteral("[]")));
    ASSERT_TRUE(test::waitUntil([&] { return tab->notes.size() == 1; })) << "the list picks the note up";

    c->holdCreation = false;
    c->createNothing = true;
    // This creation is not held and ends without a note.
    test::run(tab->createDrawBoardNote());
    EXPECT_EQ(openedDetails.size(), 1);
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("创建绘图白板失败，请重试")));
    // The flag must be cleared after a failure too, or no further note could be created.
    EXPECT_FALSE(tab->isCreating);
    (void)page;
}

// Sets the time zone of the whole process for one scope and puts the former one back. Everything
// that reads local time must be made and used inside that scope.
class ScopedZone {
public:
    explicit ScopedZone(const char *zone) {
        const char *old = std::getenv("TZ");
        // Remembers whether TZ was set at all, because an unset variable and an empty one are not
        // the same to the C library.
        _had = old != nullptr;
        if (old)
            _old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take over the changed variable.
        tzset();
    }
    ~ScopedZone() {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool _had = false;
    std::string _old;
};

TEST_F(MobileNoteTabTest, HeatMapKeysAreLocalDaysUnderEveryZone) {
    for (const char *zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        SCOPED_TRACE(zone);
        ScopedZone scoped(zone);
        // Early in the local morning and late at night: the UTC day differs from the local one
        // in one of them for every zone but UTC.
        const Moment today = Moment::now();
        // In Asia/Shanghai, 00:30 is 16:30 UTC of the day before, so a key taken from UTC would be
        // one day too early.
        const Moment early = Moment::local(today.year(), today.month(), today.day(), 0, 30).addDays(-2);
        // In America/New_York, 23:30 is already the next day in UTC. The two notes lie on
        // different local days, so each day counts one.
        const Moment late = Moment::local(today.year(), today.month(), today.day(), 23, 30).addDays(-3);
        const ZorvNote a = addNote(QStringLiteral("早"), early);
        const ZorvNote b = addNote(QStringLiteral("晚"), late);
        openTab();
        const QDate earlyDay(early.year(), early.month(), early.day());
        const QDate lateDay(late.year(), late.month(), late.day());
        EXPECT_EQ(tab->dayCounts().value(earlyDay), 1);
        EXPECT_EQ(tab->dayCounts().value(lateDay), 1);
        // A key from the wrong day would add an entry or leave one missing; the loop below names
        // the stray day.
        EXPECT_EQ(tab->dayCounts().size(), 2);
        for (const QDate &d : tab->dayCounts().keys())
            EXPECT_TRUE(d == earlyDay || d == lateDay) << d.toString(Qt::ISODate).toStdString();
        // The next zone uses the same space and expects exactly two days, so these notes have to
        // go.
        test::run(notes().deleteNote({a.uuid, b.uuid}));
        router.reset();
        window.reset();
        // Objects given to deleteLater() are removed now, while this pass's zone is still set, and
        // not during the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// While the list moves no thumbnail load starts, however long the scroll takes; once it has
// been still for 140 ms the loads start, two at a time.
TEST_F(MobileNoteTabTest, NoPreviewLoadStartsWhileTheListScrolls) {
    // Each note is one minute older than the one before, which keeps the order fixed. All are mind
    // maps, so their cards have previews to load, and 45 notes reach beyond two pages.
    for (int i = 0; i < 45; ++i)
        addNote(QStringLiteral("导图 %1").arg(i), Moment::local(2025, 3, 7, 9, 0).addMilliseconds(-qint64(i) * 60000), QString(),
                QStringLiteral("mindmap"),
                QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"中心 %1"}]})").arg(i));
    MobileNotePage *page = openTab();
    ASSERT_EQ(page->cards().size(), 20);
    MobileStructuredPreviewScheduler &scheduler = *tab->previewScheduler;
    // Without candidates the zero loads below would prove nothing.
    ASSERT_FALSE(scheduler.candidates().isEmpty());
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // Steps 29 and 59 jump to the end, which brings in further pages during the scroll; the other
    // steps move by 40.
    for (int step = 0; step < 60; ++step) {
        // A move and then more than the idle delay on the scheduler's clock, in one turn.
        bar->setValue(step % 30 == 29 ? bar->maximum() : bar->value() + 40);
        // 500 ms is well over the 140, and no event is handled between the move and this call. The
        // scheduler must therefore know of the scroll as soon as the bar moves.
        clock->advance(500);
        EXPECT_EQ(scheduler.startedLoads(), 0u) << "step " << step;
        test::pump(5ms);
    }
    EXPECT_GT(tab->notes.size(), 20) << "the next page came while scrolling";
    EXPECT_EQ(scheduler.startedLoads(), 0u);
    // Still: the list's end of scroll, then 140 ms.
    ASSERT_TRUE(test::waitUntil([&] { return !scheduler.isScrolling(); }));
    clock->advance(139);
    EXPECT_EQ(scheduler.startedLoads(), 0u);
    clock->advance(1);
    // At least one load starts as soon as the 140 ms are full, and the limit of two holds however
    // many cards wait.
    EXPECT_GE(scheduler.startedLoads(), 1u);
    EXPECT_LE(scheduler.running().size(), 2);
}
