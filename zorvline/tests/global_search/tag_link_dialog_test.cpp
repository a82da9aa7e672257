// The tag link dialog: one start and one end per opening although two views
// share its controller, the tag preset, and chosen records replacing the location.
#include "global_search_fixture.h"

#include "core/route/routes.h"
#include "features/search/desktop/global_search_view.h"
#include "features/links_tags/desktop/tags/tag_link_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"

using namespace zorv;
using namespace zorv::searchtest;

namespace {

// Runs the tag link dialog over the fixture's space with a controller that counts its sync, note
// query and disposal calls and hands the last two on to the real one. open() makes a window,
// zeroes the counters, shows the dialog for one tag and returns it once a search has started and
// none is pending. One test reads the counters to prove a single start and end per opening; the
// other clicks result cards and reads the router's location.
class CountingTagLinkController : public TagLinkController {
public:
    using TagLinkController::TagLinkController;
    // Static, so the counts can still be read after the dialog and its controller are gone, as the
    // disposal check does.
    static inline int syncs = 0, noteQueries = 0, disposals = 0;

protected:
    // Only counts: the base is not called, so no sync runs during these tests.
    QCoro::Task<> syncAll() override {
        ++syncs;
        co_return;
    }
    QCoro::Task<QList<ZorvNote>> queryNotes(QString keyword, QStringList tags, QString day) override {
        ++noteQueries;
        QList<ZorvNote> out = co_await TagLinkController::queryNotes(keyword, tags, day);
        co_return out;
    }
    void disposeKeywordController() override {
        ++disposals;
        TagLinkController::disposeKeywordController();
    }
};

class TagLinkDialogTest : public SearchSpaceTest {
protected:
    // The window goes first, so the dialog in it does not outlive what the base fixture tears
    // down.
    void TearDown() override {
        window.reset();
        SearchSpaceTest::TearDown();
    }
    TagLinkDialog *open(const QString &tag) {
        window = std::make_unique<kit_test::KitWindow>(QSize(1100, 820));
        // Zeroed after the old window is replaced, so a disposal caused by that does not count for
        // the new opening.
        CountingTagLinkController::syncs = CountingTagLinkController::noteQueries = CountingTagLinkController::disposals = 0;
        fireAndForget(TagLinkDialog::show(&window->window, new CountingTagLinkController(tag, search::SearchTypeLabel::note)));
        window->settle();
        TagLinkDialog *d = nullptr;
        waitFor([&] {
            d = kit_test::shownInPopups<TagLinkDialog>(window->window);
            // Both conditions are needed: before the first search starts nothing is pending
            // either, and the wait would end too early.
            return d && d->linkController()->searchesStarted() > 0 && !d->linkController()->hasPendingSearch();
        });
        window->settle();
        return d;
    }
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace

TEST_F(TagLinkDialogTest, OneOpeningStartsAndEndsItsControllerOnce) {
    addNote(QStringLiteral("带标签"), std::nullopt, QStringLiteral("读书"));
    addNote(QStringLiteral("别的"));
    TagLinkDialog *d = open(QStringLiteral("读书"));
    ASSERT_TRUE(d);
    waitFor([&] {
        // At least one, not exactly one: the exact counts are checked after the pause below, when
        // a second start would show.
        return CountingTagLinkController::syncs >= 1 && CountingTagLinkController::noteQueries >= 1 && !d->searchView()->resultCards().isEmpty();
    });
    test::pump(100ms); // a second start would come meanwhile
    EXPECT_EQ(CountingTagLinkController::syncs, 1);
    EXPECT_EQ(CountingTagLinkController::noteQueries, 1);
    GlobalSearchView *v = d->searchView();
    EXPECT_EQ(v->titleText()->text(), QStringLiteral("筛选标签：读书"));
    EXPECT_TRUE(d->linkController()->isTypeSelected(search::SearchTypeLabel::note));
    // Two notes are stored and one has the tag, so a single card shows that the preset reached the
    // query.
    ASSERT_EQ(v->resultCards().size(), 1);
    EXPECT_EQ(v->resultCards().first()->result()->title(), QStringLiteral("带标签"));
    window->click(v->closeButton());
    window->settle();
    test::pump(50ms);
    EXPECT_FALSE(kit_test::shownInPopups<TagLinkDialog>(window->window));
    EXPECT_EQ(CountingTagLinkController::disposals, 1);
}

TEST_F(TagLinkDialogTest, ChosenNotesAndTasksReplaceTheLocation) {
    const ZorvNote n = addNote(QStringLiteral("读书笔记"), std::nullopt, QStringLiteral("读书"));
    const ZorvTask t = addTask(QStringLiteral("读书任务"), std::nullopt, QStringLiteral("读书"));
    Routes::webRouter().go(QStringLiteral("/note"));
    TagLinkDialog *d = open(QStringLiteral("读书"));
    ASSERT_TRUE(d);
    // A note and a task both have the tag, but the dialog opens on the note type, so one card
    // shows.
    ASSERT_EQ(d->searchView()->resultCards().size(), 1);
    window->click(d->searchView()->resultCards().first());
    window->settle();
    EXPECT_EQ(Routes::webRouter().location(), QStringLiteral("/note/detail/") + n.uuid);
    EXPECT_FALSE(kit_test::shownInPopups<TagLinkDialog>(window->window));

    // After "清除筛选" and a type switch a chosen task still opens by replacing the location.
    d = open(QStringLiteral("读书"));
    ASSERT_TRUE(d);
    window->click(d->searchView()->clearFilterButton());
    d->linkController()->selectType(search::SearchTypeLabel::task);
    waitFor([&] { return !d->linkController()->hasPendingSearch(); });
    window->settle();
    // The tag filter is gone, but the space holds one task, so again one card is left and the
    // title is the plain search's.
    ASSERT_EQ(d->searchView()->resultCards().size(), 1);
    EXPECT_EQ(d->searchView()->titleText()->text(), QStringLiteral("全局搜索"));
    window->click(d->searchView()->resultCards().first());
    window->settle();
    EXPECT_EQ(Routes::webRouter().location(), QStringLiteral("/task/detail/") + t.uuid);

    // A summary without uuid opens nothing.
    Routes::webRouter().go(QStringLiteral("/note"));
    // The location was just put back to "/note", so a navigation by either call would show in the
    // check below.
    TagLinkDialog::openResult(&window->window, search::TaskSummary{});
    TagLinkDialog::openResult(&window->window, std::monostate());
    EXPECT_EQ(Routes::webRouter().location(), QStringLiteral("/note"));
}
