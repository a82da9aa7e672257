// The entry page of the document module on real spaces: which repository it
// opens (recent ones first, then the newest), with which group and page, and
// the empty state that creates a first repository.
#include "doc_pages_fixture.h"

#include "core/route/routes.h"
#include "core/space/space_util.h"
#include "features/doc/desktop/doc_workspace_pages.h"
#include "shell/workspace/desktop_workspace_entry_page.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "shell/status_bar/global_status_bar.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::docpages;

namespace {

// One recorded call of replaceRoute. An invalid extra means that the page passed no parameters,
// which differs from passing an empty map.
struct EntryReplacement {
    QString location;
    QVariant extra;
};

// A test stores its repositories, groups and pages first and then calls open(), which creates the
// page and records where it wants to go without navigating. The page stays null until then;
// deleting it in TearDown is harmless in either case.
class DocEntryTest : public DocPagesTest {
protected:
    void TearDown() override {
        // The page works on the document service of the fixture, so it is deleted before the base
        // class tears down.
        delete page;
        DocPagesTest::TearDown();
    }
    // The page, its route replacements recorded; waits until it replaced itself or shows the empty state.
    void open() {
        page = new DesktopWorkspaceEntryPage(DesktopWorkspaceEntryMode::doc);
        page->setDocService(docs);
        // The callback is set before show(), so a replacement made while the page loads is
        // recorded and not missed.
        page->replaceRoute = [this](QWidget *, QString location, QVariant extra) {
            replaced.append({location, extra});
        };
        page->resize(1200, 760);
        page->show();
        // Loading ends in one of two ways: a route replacement, or the empty state with opening()
        // false. A failed ASSERT here leaves only this helper and the test goes on, so the tests
        // check the size of replaced before they read from it.
        ASSERT_TRUE(test::waitUntil([&] { return !replaced.isEmpty() || !page->opening(); }));
    }
    // QList::value() gives a default entry for an index out of range, so this returns an empty map
    // and does not crash when nothing was replaced. An invalid extra gives an empty map too.
    QVariantMap extraOf(int i = 0) const { return replaced.value(i).extra.toMap(); }

    DesktopWorkspaceEntryPage *page = nullptr;
    QList<EntryReplacement> replaced;
};

// isVisibleTo(root) leaves out texts hidden below the root but does not depend on whether the root
// itself is on screen.
QStringList entryTexts(QWidget *root) {
    QStringList out;
    for (auto *t : root->findChildren<DesktopText *>())
        if (t->isVisibleTo(root))
            out << t->text();
    return out;
}

} // namespace

// The empty state in a 320 x 320 window: the card narrows to the window and is as high as its
// wrapped description needs, so no line is cut.
TEST_F(DocEntryTest, TheEmptyCardFitsASmallWindowWithItsWholeDescription) {
    open();
    ASSERT_FALSE(page->opening());
    page->resize(320, 320);
    // The resize reaches the card and its wrapped text through later layout passes, so a few turns
    // run before any size is read.
    for (int i = 0; i < 5; ++i)
        test::pump(std::chrono::milliseconds(5));
    auto *card = page->findChild<QWidget *>(QStringLiteral("DocEntryEmptyCard"));
    auto *description = page->findChild<DesktopText *>(QStringLiteral("DocEntryEmptyDescription"));
    ASSERT_TRUE(card && description);
    const QRect box(card->mapTo(page, QPoint()), card->size());
    EXPECT_TRUE(page->rect().contains(box)) << box.x() << "," << box.width();
    // heightForWidth() is the height the text needs at its present width; a smaller label would
    // cut lines.
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    // At a width of 10000 the text needs no wrapping. Needing more height at the real width proves
    // that it does wrap here; otherwise the check above could pass on a single line.
    EXPECT_GT(description->heightForWidth(description->width()), description->heightForWidth(10000)) << "wraps";
    EXPECT_TRUE(card->rect().contains(QRect(page->createButton()->mapTo(card, QPoint()), page->createButton()->size())));
}

TEST_F(DocEntryTest, ADeletedRecentRepositoryLeavesTheListAndTheNextOneOpens) {
    ZorvDocRepository gone = addRepo(QStringLiteral("gone"));
    const ZorvDocRepository kept = addRepo(QStringLiteral("kept"));
    const ZorvDocGroup group = addGroup(kept, QStringLiteral("g"), 0);
    // The page with order 1 is created before the one with order 0, so opening the first page
    // created would give the wrong result.
    const ZorvDocNode second = addPage(group, QStringLiteral("second"), 1);
    const ZorvDocNode first = addPage(group, QStringLiteral("first"), 0);
    recentItemsService().addDoc(kept.uuid, QStringLiteral("kept"));
    // The deleted repository has to be the newest recent item, so that the entry page tries it
    // first. It is deleted only after being listed, which leaves a recent item without a
    // repository behind it.
    recentItemsService().addDoc(gone.uuid, QStringLiteral("gone")); // newest
    test::run(docs->deleteDocRepository(gone));

    open();
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].location, QStringLiteral("/doc/repo/") + kept.uuid);
    EXPECT_EQ(extraOf(), (QVariantMap{{QStringLiteral("docGroupId"), group.uuid}, {QStringLiteral("docNodeId"), first.uuid}}));
    const QList<RecentItem> recent = recentItemsService().getRecentDocs(8);
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].id, kept.uuid);
    Q_UNUSED(second);
}

TEST_F(DocEntryTest, WithoutRecentItemsTheLatestUpdatedRepositoryOpens) {
    // Created in one order, updated in another.
    const Moment base = Moment::utc(2026, 3, 1);
    // The update days are a 3, b 9 and c 5, the creation days a 3, b 1 and c 2, and c is stored
    // last. Going by creation time would open a and going by storing order would open c; only the
    // update time leads to b.
    ZorvDocRepository a;
    a.title = QStringLiteral("a");
    a.createTime = base.addDays(3);
    a.updateTime = base.addDays(3);
    ZorvDocRepository b;
    b.title = QStringLiteral("b");
    b.createTime = base.addDays(1);
    b.updateTime = base.addDays(9);
    ZorvDocRepository c;
    c.title = QStringLiteral("c");
    c.createTime = base.addDays(2);
    c.updateTime = base.addDays(5);
    for (ZorvDocRepository *r : {&a, &b, &c})
        test::run(docs->createDocRepository(*r));
    addGroup(a, QStringLiteral("ga"), 0);
    addGroup(b, QStringLiteral("gb"), 0);
    open();
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].location, QStringLiteral("/doc/repo/") + b.uuid);
    // A group without pages: the group alone.
    EXPECT_EQ(extraOf().keys(), QStringList{QStringLiteral("docGroupId")});
    // Repositories of the newest-first list are never removed from anything.
    EXPECT_TRUE(recentItemsService().getRecentDocs(8).isEmpty());
}

// A repository without an update time (a row from an older device) counts by its creation
// time: created last, it opens before one updated earlier than that.
TEST_F(DocEntryTest, ARepositoryWithoutAnUpdateTimeCountsByItsCreationTime) {
    const Moment base = Moment::utc(2026, 3, 1);
    ZorvDocRepository updated;
    updated.title = QStringLiteral("updated");
    updated.createTime = base.addDays(1);
    updated.updateTime = base.addDays(9);
    test::run(docs->createDocRepository(updated));
    ZorvDocRepository created;
    created.title = QStringLiteral("created");
    // Created on day 10 against an update on day 9, so the creation time has to win once the
    // update time is missing. If a missing time counted as the oldest, the other repository would
    // open.
    created.createTime = base.addDays(10);
    test::run(docs->createDocRepository(created));
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    auto database = test::run(LocalDatabase::getInstance(path));
    // The column is cleared directly in the space's database, and the query below confirms that
    // the service now returns the repository without an update time. Without that check the test
    // could pass on a filled-in time.
    test::run(database->execute(QStringLiteral("UPDATE zorv_doc_repository SET updateTime = NULL WHERE uuid = ?"),
                                sqlArgs(created.uuid)));
    ASSERT_FALSE(test::run(docs->queryDocRepo(created.uuid))->updateTime);
    open();
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].location, QStringLiteral("/doc/repo/") + created.uuid);
}

TEST_F(DocEntryTest, ARepositoryWithoutGroupsOpensWithoutExtras) {
    const ZorvDocRepository bare = addRepo(QStringLiteral("bare"));
    open();
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].location, QStringLiteral("/doc/repo/") + bare.uuid);
    // The raw extra is checked because extraOf() would turn both an invalid value and an empty map
    // into the same empty map.
    EXPECT_FALSE(replaced[0].extra.isValid());
}

TEST_F(DocEntryTest, ADeletedRememberedGroupFallsBackToTheFirstGroupAndItsFirstPage) {
    const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
    // The order indexes are later 5, remembered 1 and first 2. Once the remembered group is
    // deleted, the lowest index left is 2, although the group with 5 was created earlier. Its
    // pages have 5, 0 and 3, so p0 opens.
    const ZorvDocGroup later = addGroup(repo, QStringLiteral("later"), 5);
    ZorvDocGroup remembered = addGroup(repo, QStringLiteral("remembered"), 1);
    const ZorvDocGroup firstGroup = addGroup(repo, QStringLiteral("first"), 2);
    Q_UNUSED(later);
    // Tab order of pages: order index, then row id for those without one.
    addPage(firstGroup, QStringLiteral("p5"), 5);
    const ZorvDocNode p0 = addPage(firstGroup, QStringLiteral("p0"), 0);
    addPage(firstGroup, QStringLiteral("p3"), 3);
    // The remembered id is written before the group is deleted, so the stored key points to a
    // group that no longer exists when the page opens.
    configService().writeConfig<QString>(QStringLiteral("doc_last_opened_group:") + repo.uuid, remembered.uuid);
    test::run(docs->deleteDocGroup(remembered));
    open();
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(extraOf(), (QVariantMap{{QStringLiteral("docGroupId"), firstGroup.uuid}, {QStringLiteral("docNodeId"), p0.uuid}}));
}

TEST_F(DocEntryTest, AnEmptySpaceCreatesAndOpensAFirstRepository) {
    open();
    ASSERT_TRUE(replaced.isEmpty());
    EXPECT_FALSE(page->opening());
    // The empty state's texts show once its card is laid out, which on a loaded machine may be a
    // turn after the load ended.
    test::waitUntil([&] { return entryTexts(page).contains(QStringLiteral("还没有可编辑的文档")); });
    const QStringList texts = entryTexts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("还没有可编辑的文档"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("创建文档工作区后，会直接进入文档编辑界面。")));
    auto *status = qobject_cast<GlobalStatusBar *>(page->wrapper()->statusBar());
    ASSERT_TRUE(status);
    const auto crumbs = status->resolvedBreadcrumbs();
    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(crumbs[0].displayTitle(), QStringLiteral("文档"));
    EXPECT_EQ(crumbs[1].displayTitle(), QStringLiteral("新建工作区"));
    ASSERT_TRUE(page->createButton());
    EXPECT_EQ(page->createButton()->settings().label, QStringLiteral("创建文档仓库"));

    // The click must switch back to the progress view within the same turn and remove the button.
    // A second press could otherwise start another creation; the list sizes below check that
    // exactly one repository, group and page exist.
    page->createButton()->click();
    // The creation shows the progress view at once: no second press.
    EXPECT_TRUE(page->opening());
    EXPECT_FALSE(page->createButton());
    ASSERT_TRUE(test::waitUntil([&] { return !replaced.isEmpty(); }));

    const ZorvResponse list = test::run(docs->queryDocRepositoryList(std::nullopt, 20, std::nullopt));
    ASSERT_EQ((*list.data)["data"].size(), 1u);
    const ZorvDocRepository repo = ZorvDocRepository::fromJson((*list.data)["data"][0]);
    EXPECT_EQ(repo.title, QStringLiteral("新文档仓库"));
    const ZorvResponse groups = test::run(docs->queryDocGroupList(repo.uuid, std::nullopt));
    ASSERT_EQ((*groups.data)["data"].size(), 1u);
    const ZorvDocGroup group = ZorvDocGroup::fromJson((*groups.data)["data"][0]);
    EXPECT_EQ(group.title, QStringLiteral("默认分组"));
    EXPECT_EQ(group.orderIndex, 0);
    const QList<ZorvDocNode> nodes = test::run(docs->queryDocNodeList(group.uuid));
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0].title, QStringLiteral("新文档"));
    EXPECT_EQ(nodes[0].docNodeType, QStringLiteral("richtext"));
    EXPECT_EQ(nodes[0].docRepoId, repo.uuid);
    EXPECT_EQ(nodes[0].orderIndex, 0);
    EXPECT_EQ(replaced[0].location, QStringLiteral("/doc/repo/") + repo.uuid);
    // The expected ids come from the records read back from storage, so the route must lead to
    // what was really stored.
    EXPECT_EQ(extraOf(), (QVariantMap{{QStringLiteral("docGroupId"), group.uuid}, {QStringLiteral("docNodeId"), nodes[0].uuid}}));
}

TEST_F(DocEntryTest, BothRoutesShowTheEntryPage) {
    // The pages are installed before any Router is built, so that both routes can resolve to the
    // entry page.
    installDocWorkspacePages();
    for (const QString &route : {QStringLiteral("/doc"), QStringLiteral("/doc/list")}) {
        SCOPED_TRACE(route.toStdString());
        Router router(route);
        router.setCurrentSpaceIdProvider([this] { return spaceId; });
        // Declared after the router, the host is destroyed first and takes the router's view with
        // it while the router still exists.
        QWidget host;
        host.resize(1200, 760);
        auto *box = new QVBoxLayout(&host);
        box->addWidget(router.view(&host));
        host.show();
        // The current page is looked up again on every turn, since it may not exist at first and
        // the cast gives null for a page of another type.
        ASSERT_TRUE(test::waitUntil([&] {
            auto *p = qobject_cast<DesktopWorkspaceEntryPage *>(router.view()->currentPage());
            return p && !p->opening();
        }));
        // The space has no repository, so the entry page stays in its empty state and must leave
        // the route as it was.
        EXPECT_EQ(router.location(), route);
    }
}
