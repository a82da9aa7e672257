// The phone repository search over a real space: a keyword found only in the preview text, the
// local day filter at 23:59 and 00:00, whole case-sensitive tags, mind-map previews, an empty
// keyword with a filter, the one-tag drawer, overlapping searches (the newest wins), failures
// with "重试", and hits opening their folder page, closing the folder page below with
// "replaceRoute".
#include "mobile_doc_fixture.h"

#include "features/search/ui/search_result.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/doc/mobile/search/mobile_doc_repo_search_page.h"
#include "features/search/mobile/mobile_search_page.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QClipboard>
#include <QTimer>

using namespace zorv;
using namespace zorv::mobiledoctest;

namespace {

// Puts a scripted failure or wait in front of the real query. With neither set it runs the base
// controller's own search, so the matching under test stays real.
class MobileDocScriptedSearch : public MobileDocRepoSearchController {
public:
    using MobileDocRepoSearchController::MobileDocRepoSearchController;
    // Read at the start of each query and not cleared by it, so every search fails until the test
    // sets it back.
    bool fail = false;
    // One wait per query, taken from the front in the order the queries start: with {300, 0} the
    // first search waits 300 ms and the second only one timer turn. An empty list means no wait.
    QList<int> delaysMs;

protected:
    QCoro::Task<QList<ZorvDocNodeContent>> queryContents(QString keyword) override {
        if (fail)
            throw std::runtime_error("database is locked");
        // The check comes first because takeFirst() needs a non-empty list. The entry is taken
        // before the coroutine first suspends, so overlapping searches get their waits in call
        // order. The timer lives in the coroutine's frame and so lasts through the wait.
        if (!delaysMs.isEmpty()) {
            QTimer t;
            t.setSingleShot(true);
            t.start(delaysMs.takeFirst());
            co_await t;
        }
        // The store is read only after the wait, so a delayed search answers late with a genuine
        // result for its own keyword.
        QList<ZorvDocNodeContent> found = co_await MobileDocRepoSearchController::queryContents(keyword);
        co_return found;
    }
};

// Gives each test one repository with one folder, and helpers that act on the page and then wait
// for the search this causes. Expectations are read only after such a wait, since searches finish
// asynchronously.
class MobileDocRepoSearchTest : public MobileDocSpaceTest {
protected:
    void SetUp() override {
        MobileDocSpaceTest::SetUp();
        keepRoute(QStringLiteral("/mobile/doc/repo/:docRepoId/search"));
        installMobileDocRepoSearchRoute();
        standIn({QStringLiteral("/mobile/doc/group/:docGroupId")});
        repo = addRepo(QStringLiteral("仓库"));
        group = addGroup(repo.uuid, QStringLiteral("文件夹"), 0);
    }
    // Without a controller it makes a plain one for the fixture's repository. The page becomes the
    // controller's parent, so a controller passed in must not be owned by anything else. The
    // window is opened only if there is none yet, which lets a test put other pages below the
    // search first.
    MobileDocRepoSearchPage *openSearch(MobileDocRepoSearchController *controller = nullptr, bool replace = false) {
        if (!window)
            openWindow();
        auto *c = controller ? controller : new MobileDocRepoSearchController(repo.uuid);
        search = c;
        auto *page = pushPage<MobileDocRepoSearchPage>([c, replace] {
            auto *p = new MobileDocRepoSearchPage(c, replace);
            c->setParent(p);
            return p;
        });
        // A new page searches once by itself, so a count of 1 means that first answer is in.
        settle(1);
        return page;
    }
    // The argument is the controller's total count, not a number of further searches: callers read
    // completedSearches before they act and pass that plus one. isLoading() is checked too, as a
    // newer search may still be running when the count is reached. The outcome of the wait is not
    // asserted, so a timeout shows up in the expectation that follows.
    void settle(int searches) {
        test::waitUntil([&] { return search && search->completedSearches >= searches && !search->isLoading(); });
        window->settle();
    }
    void type(MobileDocRepoSearchPage *page, const QString &text) {
        // Read before the text is set; read afterwards, it could already include the search being
        // waited for, and settle() would then wait for one that never comes.
        const int before = search->completedSearches;
        page->searchField()->setText(text);
        settle(before + 1);
    }
    // Titles in the controller's result order, not read from the cards, so a test that cares about
    // the widgets must look at resultCards() as well.
    QStringList titles() const {
        QStringList out;
        for (const auto &r : search->searchResults)
            out << r->title();
        return out;
    }
    // Adds a document to the fixture's folder and returns its content row. The type goes to the
    // node, while text, tags, preview and creation time go to the content.
    ZorvDocNodeContent doc(const QString &title, const QString &text, const QString &tags = {}, const QString &preview = {},
                           std::optional<Moment> created = std::nullopt, std::optional<QString> type = std::nullopt) {
        return addContent(addNode(group, title, std::nullopt, std::nullopt, type), text, tags, preview, created);
    }
    ZorvDocRepository repo;
    ZorvDocGroup group;
    // Clears itself when the page deletes its controller, which is why settle() checks it before
    // each read.
    QPointer<MobileDocRepoSearchController> search;
};

// The two diary entries are one minute apart across local midnight: 2024-03-05 23:59 and
// 2024-03-06 00:00. Both match the keyword, so only the day filter can tell them apart.
TEST_F(MobileDocRepoSearchTest, PreviewOnlyMatchesAndTheLocalDayFilter) {
    doc(QStringLiteral("甲"), QStringLiteral("正文"), {}, QStringLiteral("只在预览里的词"));
    doc(QStringLiteral("晚"), QStringLiteral("日记"), {}, {}, Moment::local(2024, 3, 5, 23, 59));
    doc(QStringLiteral("早"), QStringLiteral("日记"), {}, {}, Moment::local(2024, 3, 6, 0, 0));
    MobileDocRepoSearchPage *page = openSearch();
    EXPECT_EQ(page->resultState(), QStringLiteral("empty")) << "an empty keyword without filters lists nothing";
    type(page, QStringLiteral("预览里"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(page->resultState(), QStringLiteral("results"));
    type(page, QStringLiteral("日记"));
    // The later created of the two is listed first.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("早"), QStringLiteral("晚")}));
    const int before = search->completedSearches;
    // The keyword stays in the field, so the filter's search still matches both entries by text
    // and has to drop one by its day.
    search->updateDateFilter(QDate(2024, 3, 5));
    settle(before + 1);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("晚")}) << "23:59 is on the day, 00:00 the next is not";
    EXPECT_TRUE(page->filterButtonTinted());
}

// Three near misses for the tag "Work": the exact tag within a list, the same letters in capitals,
// and a longer tag that begins with it. A comparison by substring or without case would let a
// second document through.
TEST_F(MobileDocRepoSearchTest, TagsCompareWholeWithCaseAndAnEmptyKeywordListsWhatPassesAFilter) {
    doc(QStringLiteral("正好"), QStringLiteral("笔记"), QStringLiteral("Work, 读书"));
    doc(QStringLiteral("大写"), QStringLiteral("笔记"), QStringLiteral("WORK"));
    doc(QStringLiteral("更长"), QStringLiteral("笔记"), QStringLiteral("Workday"));
    // The tag is set before the first search, so the page opens with results although its field is
    // empty.
    auto *c = new MobileDocRepoSearchController(repo.uuid, QStringLiteral("Work"));
    MobileDocRepoSearchPage *page = openSearch(c);
    EXPECT_EQ(page->searchField()->decoration().hintText, QStringLiteral("可输入关键字以缩小范围"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("正好")}) << "no keyword: the documents passing the tag";
    type(page, QStringLiteral("笔记"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("正好")});
    // A hit's chip narrows by its tag.
    ASSERT_EQ(page->resultCards().size(), 1);
    QList<MobileDocTagChip *> chips = page->resultCards()[0]->findChildren<MobileDocTagChip *>();
    // "Work, 读书" gives two chips. The second is later compared with "读书" exactly, so the blank
    // after the comma must not become part of the tag.
    ASSERT_EQ(chips.size(), 2);
    const int before = search->completedSearches;
    window->click(chips[1]);
    settle(before + 1);
    // The chip on a hit replaces the tag already chosen ("Work"), unlike the drawer, where a
    // second tag is refused.
    EXPECT_EQ(search->tag, std::optional<QString>(QStringLiteral("读书")));
}

// Both documents match the keyword and each has a different tag, so the number of titles shows
// whether a tag filter is in force.
TEST_F(MobileDocRepoSearchTest, TheDrawerKeepsOneTag) {
    doc(QStringLiteral("一"), QStringLiteral("词"), QStringLiteral("甲"));
    doc(QStringLiteral("二"), QStringLiteral("词"), QStringLiteral("乙"));
    addRepo(QStringLiteral("带标签"), std::nullopt, QStringLiteral("甲,乙"));
    MobileDocRepoSearchPage *page = openSearch();
    type(page, QStringLiteral("词"));
    window->click(page->filterButton());
    // The drawer's tags arrive after it opens; its chips can be counted and clicked only once this
    // state is reached.
    ASSERT_TRUE(test::waitUntil([&] { return page->drawerTagState() == QStringLiteral("tags"); }));
    window->settle();
    EXPECT_EQ(page->drawerTagChips().size(), 2);
    EXPECT_FALSE(page->drawerClearTagButton()->isVisible());
    EXPECT_FALSE(page->drawerClearDateButton()->isVisible());
    int before = search->completedSearches;
    window->click(page->drawerTagChips()[0]); // 乙 (ascending by name)
    settle(before + 1);
    // Taken from the controller, so the checks below hold whichever of the two tags comes first in
    // the drawer.
    const QString first = *search->tag;
    EXPECT_EQ(titles().size(), 1);
    before = search->completedSearches;
    window->click(page->drawerTagChips()[1]);
    settle(before + 1);
    EXPECT_EQ(search->tag, std::optional<QString>(first)) << "a second tag leaves the first chosen";
    EXPECT_EQ(search->tagPopupController()->selectTags, QStringList{first});
    window->click(page->drawerClearTagButton());
    // "before" was read ahead of the second tag's tap, so two more searches are due: one for that
    // tap and one for the clearing. With a count of 3 there, this waits for 5.
    settle(before + 2);
    EXPECT_FALSE(search->hasTagFilter());

    // The date button opens the picker from 2000-01-01 to 2100-01-01.
    QDate first_, last_;
    // The picker is a replaceable function shared by the whole process. It has to be put back
    // before the test ends, since the replacement refers to the local first_ and last_. An ASSERT
    // in between would return without restoring it.
    const MobileSearchPage::DatePicker saved = MobileSearchPage::datePicker();
    // Records the range it is given and answers at once. It never suspends, so the captured
    // references are used only during the call.
    MobileSearchPage::datePicker() = [&](QWidget *, QDate, QDate f, QDate l) -> QCoro::Task<std::optional<QDate>> {
        first_ = f;
        last_ = l;
        co_return QDate(2024, 3, 5);
    };
    before = search->completedSearches;
    window->click(page->drawerDateButton());
    settle(before + 1);
    MobileSearchPage::datePicker() = saved;
    EXPECT_EQ(first_, QDate(2000, 1, 1));
    EXPECT_EQ(last_, QDate(2100, 1, 1));
    EXPECT_EQ(search->date, std::optional<QDate>(QDate(2024, 3, 5)));
    window->settle();
    EXPECT_EQ(static_cast<DesktopButton *>(page->drawerDateButton())->settings().label, QStringLiteral("2024-03-05"));
}

// Both documents contain "中心", one inside mind-map JSON and one in plain text, so a single search
// yields both kinds of card.
TEST_F(MobileDocRepoSearchTest, MindMapHitsShowTheirPreviewAndTheNewestSearchWins) {
    doc(QStringLiteral("导图"), QStringLiteral("{\"root\":{\"text\":\"中心\"}}"), {}, {}, std::nullopt, QStringLiteral("mind"));
    doc(QStringLiteral("文本"), QStringLiteral("中心思想"), {}, QStringLiteral("描述"));
    auto *c = new MobileDocScriptedSearch(repo.uuid);
    MobileDocRepoSearchPage *page = openSearch(c);
    type(page, QStringLiteral("中心"));
    ASSERT_EQ(page->resultCards().size(), 2);
    // Each card is told by its title and not its position, so the check does not depend on the
    // order of the results.
    for (QWidget *card : page->resultCards()) {
        const QString title = card->findChild<MobileKitText *>(QStringLiteral("MobileDocRepoSearchTitle"))->text();
        const bool mind = title == QStringLiteral("导图");
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("MobileDocRepoSearchMindMap")) != nullptr, mind) << title.toStdString();
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("MobileDocRepoSearchDescription")) != nullptr, !mind) << title.toStdString();
    }
    // The first of two searches answers last: its answer is dropped.
    c->delaysMs = {300, 0};
    const int before = c->completedSearches;
    page->searchField()->setText(QStringLiteral("导"));
    page->searchField()->setText(QStringLiteral("思想"));
    // Longer than the 300 ms wait, so the late answer has come in before the titles are read. "导"
    // occurs nowhere in the document "文本", so a late answer that was taken over could not pass the
    // check.
    test::pump(500ms);
    settle(before + 1);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("文本")});
    // A failure shows "重试"; the keyword stays and the next search clears the error.
    c->fail = true;
    fireAndForget(c->performSearch());
    // Waits for the error flag and not for settle(), so the test does not depend on whether a
    // failed search is counted.
    ASSERT_TRUE(test::waitUntil([&] { return c->hasError; }));
    window->settle();
    EXPECT_EQ(page->resultState(), QStringLiteral("error"));
    c->fail = false;
    window->click(page->retryButton());
    // Both conditions are needed: the error may be cleared while the retried search is still
    // running, and its results are read next.
    ASSERT_TRUE(test::waitUntil([&] { return !c->hasError && !c->isLoading(); }));
    window->settle();
    EXPECT_EQ(page->resultState(), QStringLiteral("results"));
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("思想"));
}

// Runs the same hit twice in one window, with and without the replace flag, each time with another
// page below the search. What a single pop from the folder page uncovers shows which pages were
// closed.
TEST_F(MobileDocRepoSearchTest, AHitOpensItsFolderPageAndReplaceRouteClosesTheFolderPageBelow) {
    const ZorvDocNodeContent hit = doc(QStringLiteral("目标"), QStringLiteral("找到我"));
    openWindow();
    auto *below = new QLabel(QStringLiteral("folder page"));
    fireAndForgetPush(router->pushPage([below](QWidget *) -> QWidget * { return below; }));
    window->settle();
    MobileDocRepoSearchPage *page = openSearch(new MobileDocRepoSearchController(repo.uuid), true);
    type(page, QStringLiteral("找到"));
    ASSERT_EQ(page->resultCards().size(), 1);
    window->click(page->resultCards()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    window->settle();
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/doc/group/") + group.uuid);
    // The folder page is told which document was hit, not only which folder to show.
    EXPECT_EQ(openedExtra.last().toMap().value(QStringLiteral("docNodeId")).toString(), *hit.docNodeId);
    router->pop();
    window->settle();
    EXPECT_FALSE(router->canPop()) << "the folder page below the search was closed too";

    // Without the flag the page below stays; "复制标题" copies the title.
    auto *repoPage = new QLabel(QStringLiteral("repository page"));
    fireAndForgetPush(router->pushPage([repoPage](QWidget *) -> QWidget * { return repoPage; }));
    window->settle();
    page = openSearch(new MobileDocRepoSearchController(repo.uuid), false);
    type(page, QStringLiteral("找到"));
    window->click(page->resultCards()[0]->findChild<QWidget *>(QStringLiteral("MobileDocRepoSearchMore")));
    chooseRow(QStringLiteral("复制标题"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("目标"));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("标题已复制")));
    window->click(page->resultCards()[0]);
    // "opened" keeps the folder page of the first half, so the second hit makes it two.
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
    router->pop();
    window->settle();
    EXPECT_TRUE(router->canPop());
    // One pop leads straight from the folder page to this one: the search page goes when its hit
    // opens in either case, and the flag decides only about the page below it.
    EXPECT_EQ(router->view()->currentPage(), repoPage);
}

} // namespace
