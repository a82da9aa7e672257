// The group tabs of a repository page: tab order, the selected and remembered
// group, the process-wide copy of the last repository, and reordering with its
// roll-back when the store fails.
#include "doc_pages_fixture.h"
#include "outside_doc_writers.h"

#include <stdexcept>

using namespace zorv;
using namespace zorv::docpages;

namespace {
using DocGroupTabsTest = DocPagesTest;

// Builds a controller with its service set but nothing loaded, so each test decides whether to
// call refresh() or restoreStateFromCache() next. Group and repository are separate optionals
// because the page can be opened by either id alone. The service is borrowed: the controller gets
// a plain pointer to the fixture's object.
std::unique_ptr<DocGroupTabController> groupTabs(DocServiceImpl *docs, std::optional<QString> group,
                                                 std::optional<QString> repo) {
    auto c = std::make_unique<DocGroupTabController>(std::move(group), std::move(repo));
    c->setDocService(docs);
    return c;
}
} // namespace

TEST_F(DocGroupTabsTest, GroupsShowInTabOrderAndTheRepositoryIsRemembered) {
    // The padded title checks that the recent list gets the trimmed name, expected below without
    // the spaces.
    const ZorvDocRepository repo = addRepo(QStringLiteral("  手册  "));
    // The groups are created as b, c, a with order indexes 2, 0, 1, so neither creation order nor
    // title order gives the expected c, a, b.
    addGroup(repo, QStringLiteral("b"), 2);
    addGroup(repo, QStringLiteral("c"), 0);
    addGroup(repo, QStringLiteral("a"), 1);
    auto tabs = groupTabs(docs, std::nullopt, repo.uuid);
    // Construction loads nothing; the flag turns true only through refresh(). Code that reads the
    // groups before that sees an empty list, not a repository without groups.
    EXPECT_FALSE(tabs->loaded);
    test::run(tabs->refresh());
    EXPECT_TRUE(tabs->loaded);
    EXPECT_EQ(titlesOf(tabs->groups), (QStringList{"c:0", "a:1", "b:2"}));
    // No group asked for and none remembered: the first tab, remembered from now on.
    ASSERT_TRUE(tabs->selectedGroup);
    EXPECT_EQ(tabs->selectedGroup->title, QStringLiteral("c"));
    EXPECT_EQ(tabs->docGroupId, tabs->groups[0].uuid);
    // The remembered group is kept in the configuration under a prefix plus the repository's uuid,
    // so each repository remembers its own tab.
    EXPECT_EQ(storedConfig(QStringLiteral("doc_last_opened_group:") + repo.uuid), tabs->groups[0].uuid);
    const QList<RecentItem> recent = recentItemsService().getRecentDocs(8);
    // Has to stop the test on failure, since the next lines index the first entry.
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].id, repo.uuid);
    EXPECT_EQ(recent[0].title, QStringLiteral("手册"));
    EXPECT_FALSE(tabs->isWorkspaceUnavailable());
}

// The sort key is the order index, and the row id only where that is absent. A group with neither
// sorts before the others.
TEST_F(DocGroupTabsTest, RecordsWithoutOrderIndexSortByRowId) {
    QList<ZorvDocGroup> groups;
    auto group = [](QString title, std::optional<int> order, std::optional<int> id) {
        ZorvDocGroup g;
        g.title = title;
        g.orderIndex = order;
        g.id = id;
        return g;
    };
    // The keys come out as x 9 and y 3 from their ids, z 5 from its order index although its id is
    // 1, and none for w.
    groups << group("x", std::nullopt, 9) << group("y", std::nullopt, 3) << group("z", 5, 1) << group("w", std::nullopt, std::nullopt);
    DocGroupTabController::sortInTabOrder(groups);
    QStringList order;
    for (const auto &g : groups)
        order << *g.title;
    // With the keys 9, 3, 5 and none, the ascending order is w, y (3), z (5), x (9). Had z been
    // sorted by its id 1, it would stand before y.
    EXPECT_EQ(order, (QStringList{"w", "y", "z", "x"}));
}

TEST_F(DocGroupTabsTest, TheRememberedGroupWinsUnlessItWasDeleted) {
    const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
    const ZorvDocGroup first = addGroup(repo, QStringLiteral("first"), 0);
    ZorvDocGroup second = addGroup(repo, QStringLiteral("second"), 1);
    // Writing the key directly takes the place of an earlier visit that ended on the second tab.
    // It must happen before refresh(), which reads it.
    configService().writeConfig<QString>(QStringLiteral("doc_last_opened_group:") + repo.uuid, second.uuid);
    auto tabs = groupTabs(docs, std::nullopt, repo.uuid);
    test::run(tabs->refresh());
    EXPECT_EQ(tabs->docGroupId, second.uuid);

    // A group asked for by id wins over the remembered one.
    auto asked = groupTabs(docs, first.uuid, repo.uuid);
    test::run(asked->refresh());
    EXPECT_EQ(asked->docGroupId, first.uuid);
    // Opening by id also replaces the remembered value: the key held the second group before this
    // refresh and holds the first one after it.
    EXPECT_EQ(storedConfig(QStringLiteral("doc_last_opened_group:") + repo.uuid), first.uuid);

    // The remembered group was deleted: the first group, remembered again.
    configService().writeConfig<QString>(QStringLiteral("doc_last_opened_group:") + repo.uuid, second.uuid);
    // The configuration still names the second group after this deletion, so the next refresh
    // meets an id that matches none of the loaded groups.
    test::run(docs->deleteDocGroup(second));
    // A new controller is used so that no selection held in memory can hide what refresh() makes
    // of the stale key.
    auto again = groupTabs(docs, std::nullopt, repo.uuid);
    test::run(again->refresh());
    EXPECT_EQ(again->docGroupId, first.uuid);
    EXPECT_EQ(storedConfig(QStringLiteral("doc_last_opened_group:") + repo.uuid), first.uuid);
}

TEST_F(DocGroupTabsTest, OpenedByGroupIdOrByIdsThatMatchNothing) {
    const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
    addGroup(repo, QStringLiteral("g0"), 0);
    const ZorvDocGroup g1 = addGroup(repo, QStringLiteral("g1"), 1);

    // By group: the repository comes through the group.
    auto byGroup = groupTabs(docs, g1.uuid, std::nullopt);
    test::run(byGroup->refresh());
    ASSERT_TRUE(byGroup->repository);
    EXPECT_EQ(byGroup->repository->uuid, repo.uuid);
    // The controller was built without a repository id, so refresh() has to fill it in from the
    // group it found.
    EXPECT_EQ(byGroup->docRepoId, repo.uuid);
    EXPECT_EQ(byGroup->docGroupId, g1.uuid);
    // Both tabs are loaded, not just the group that was asked for.
    EXPECT_EQ(byGroup->groups.size(), 2);

    // An unknown group without a repository: nothing, and not unavailable.
    auto unknownGroup = groupTabs(docs, QStringLiteral("0b5c1b9e-0000-4000-8000-000000000000"), std::nullopt);
    test::run(unknownGroup->refresh());
    EXPECT_FALSE(unknownGroup->repository);
    EXPECT_TRUE(unknownGroup->groups.isEmpty());
    // refresh() clears a group id it can't resolve, whereas syncSelectedGroup(), tested further
    // down, keeps an unknown id.
    EXPECT_FALSE(unknownGroup->docGroupId);
    // No repository id was given here and none could be derived, so there is no repository to call
    // unavailable. The next case does give one and gets the other answer.
    EXPECT_FALSE(unknownGroup->isWorkspaceUnavailable());

    // A repository that is gone: unavailable once loaded.
    auto gone = groupTabs(docs, std::nullopt, QStringLiteral("0b5c1b9e-0000-4000-8000-000000000001"));
    // Before the load, a repository that isn't there only means that nobody has looked yet.
    // Reporting it as unavailable now would flash an error on each opening.
    EXPECT_FALSE(gone->isWorkspaceUnavailable());
    test::run(gone->refresh());
    EXPECT_TRUE(gone->groups.isEmpty());
    EXPECT_TRUE(gone->isWorkspaceUnavailable());
}

TEST_F(DocGroupTabsTest, CachedTabsShowAtOnceForTheSameRepositoryOnly) {
    const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
    const ZorvDocGroup g0 = addGroup(repo, QStringLiteral("g0"), 0);
    const ZorvDocGroup g1 = addGroup(repo, QStringLiteral("g1"), 1);
    const ZorvDocRepository other = addRepo(QStringLiteral("other"));
    {
        // This controller exists only to fill the process-wide copy. It is destroyed at the end of
        // the block, so the cases below can get their groups only from state that outlives a
        // controller.
        auto loaded = groupTabs(docs, g1.uuid, repo.uuid);
        test::run(loaded->refresh());
    }
    EXPECT_EQ(DocGroupTabController::cachedRepoId(), repo.uuid);

    struct Case {
        const char *name;
        std::optional<QString> group, repo;
        // The expected number of restored groups. Zero means that nothing at all is restored, so
        // it also decides whether a repository is expected.
        int groups;
        std::optional<QString> selected;
    };
    // The copy was filled while g1 was selected, yet the first case expects no selection:
    // restoring selects only a group asked for by id. In the last case the repository matches but
    // the group is unknown, and then even the matching tabs are held back, since the copy is
    // evidently not up to date for that request.
    const Case cases[] = {
        {"same repository", std::nullopt, repo.uuid, 2, std::nullopt},
        {"same repository and a cached group", g0.uuid, repo.uuid, 2, g0.uuid},
        {"a group of the cached repository, no repository id", g1.uuid, std::nullopt, 2, g1.uuid},
        {"another repository", std::nullopt, other.uuid, 0, std::nullopt},
        {"a group that is not cached", QStringLiteral("0b5c1b9e-0000-4000-8000-000000000002"), repo.uuid, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tabs = groupTabs(docs, c.group, c.repo);
        // A plain call rather than a task: it takes what the copy holds without waiting for the
        // database, which lets a page show its tabs at once.
        tabs->restoreStateFromCache();
        EXPECT_EQ(tabs->groups.size(), c.groups);
        EXPECT_EQ(tabs->repository.has_value(), c.groups > 0);
        EXPECT_EQ(tabs->selectedGroup ? std::optional<QString>(tabs->selectedGroup->uuid) : std::nullopt, c.selected);
        if (c.groups > 0) {
            // Matters most for the case without a repository id, where the id has to come from the
            // cached repository that owns the group.
            EXPECT_EQ(tabs->docRepoId, repo.uuid);
        }
    }
}

TEST_F(DocGroupTabsTest, ReorderTargetsAndRefusedMoves) {
    // newIndex is a gap between tabs, counted while the dragged tab is still in the list, so it
    // runs from 0 to count. target is the tab's index after the move, or nothing when the move is
    // refused.
    struct Case {
        int count, oldIndex, newIndex;
        std::optional<int> target;
    };
    // Taking the tab out shifts the gaps to its right by one. Dragging 0 to gap 3 gives 3 - 1 = 2,
    // while dragging 2 to gap 0 moves left and stays 0. From 0 to gap 1 gives 1 - 1 = 0, the old
    // place, so it is refused. From 1 to gap 5 gives 4, past the last index 2.
    const Case cases[] = {
        {3, 0, 3, 2}, {3, 2, 0, 0}, {3, 1, 3, 2}, {3, 0, 2, 1}, {3, 2, 1, 1},
        {3, 0, 0, std::nullopt},  // the same place
        {3, 0, 1, std::nullopt},  // before its own right neighbour: the same place
        {1, 0, 1, std::nullopt},  // a list of one
        {3, 3, 0, std::nullopt},  // old index out of range
        {3, -1, 1, std::nullopt}, // old index out of range
        {3, 1, 5, std::nullopt},  // target out of range
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocGroupTabController::resolveReorderTargetIndex(c.count, c.oldIndex, c.newIndex), c.target)
            << c.count << " " << c.oldIndex << " -> " << c.newIndex;
}

TEST_F(DocGroupTabsTest, DraggingTheFirstTabToTheEndStoresTheNewOrder) {
    const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
    addGroup(repo, QStringLiteral("a"), 0);
    addGroup(repo, QStringLiteral("b"), 1);
    addGroup(repo, QStringLiteral("c"), 2);
    auto tabs = groupTabs(docs, std::nullopt, repo.uuid);
    test::run(tabs->refresh());
    // Copied before the move. No group is remembered, so this is the first tab, "a", the very one
    // that is dragged.
    const QString selected = *tabs->docGroupId;
    int stores = 0;
    // The replaced store counts the calls and still passes the list on to the service, so the
    // database can be checked too. The list is taken by value because it must live in the
    // coroutine across the await.
    tabs->storeGroupOrder = [&](QList<ZorvDocGroup> groups) -> QCoro::Task<> {
        ++stores;
        co_await docs->updateDocGroupList(std::move(groups));
    };
    // Both calls are refused by the target rules, one for the same place and one for an old index
    // outside the list. They must return before the store is reached, which the count of 0 proves.
    EXPECT_FALSE(test::run(tabs->reorderTabs(0, 0)));
    EXPECT_FALSE(test::run(tabs->reorderTabs(5, 0)));
    EXPECT_EQ(stores, 0);
    // Gap 3 becomes index 2, so a, b, c turns into b, c, a, and the groups are renumbered 0, 1, 2
    // in that order.
    EXPECT_TRUE(test::run(tabs->reorderTabs(0, 3)));
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(titlesOf(tabs->groups), (QStringList{"b:0", "c:1", "a:2"}));
    // The same order is checked in three places: the controller's list, the database and the
    // process-wide copy. If the copy lagged behind, the next page opened from it would show the
    // old order.
    EXPECT_EQ(storedGroupOrder(repo), (QStringList{"b:0", "c:1", "a:2"}));
    EXPECT_EQ(titlesOf(DocGroupTabController::cachedGroups()), (QStringList{"b:0", "c:1", "a:2"}));
    EXPECT_EQ(tabs->docGroupId, selected); // the selection follows the group, not the index
}

TEST_F(DocGroupTabsTest, AFailedStoreRollsTheOrderBack) {
    const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
    // The indexes 0, 4, 7 have gaps on purpose. A roll-back that restored the sequence but kept
    // the new numbers 0, 1, 2 would go unnoticed with indexes that were already dense.
    addGroup(repo, QStringLiteral("a"), 0);
    addGroup(repo, QStringLiteral("b"), 4);
    addGroup(repo, QStringLiteral("c"), 7);
    auto tabs = groupTabs(docs, std::nullopt, repo.uuid);
    test::run(tabs->refresh());
    QStringList seenWhileStoring;
    tabs->storeGroupOrder = [&](QList<ZorvDocGroup>) -> QCoro::Task<> {
        // Reads the process-wide copy in the middle of the store, the only moment at which the
        // moved order can be seen before the roll-back.
        seenWhileStoring = titlesOf(DocGroupTabController::cachedGroups());
        if (!seenWhileStoring.isEmpty())
            throw std::runtime_error("disk full");
        // This makes the lambda a coroutine. The exception is therefore kept in the task and comes
        // out where the controller awaits it, instead of being thrown by the call itself.
        co_return;
    };
    // The move itself is valid, index 2 to gap 0, so false here reports the failed store. The
    // exception must not leave reorderTabs().
    EXPECT_FALSE(test::run(tabs->reorderTabs(2, 0)));
    // The move showed at once, then the old order and order indexes came back.
    EXPECT_EQ(seenWhileStoring, (QStringList{"c:0", "a:1", "b:2"}));
    EXPECT_EQ(titlesOf(tabs->groups), (QStringList{"a:0", "b:4", "c:7"}));
    EXPECT_EQ(titlesOf(DocGroupTabController::cachedGroups()), (QStringList{"a:0", "b:4", "c:7"}));
    EXPECT_EQ(storedGroupOrder(repo), (QStringList{"a:0", "b:4", "c:7"}));
    EXPECT_EQ(tabs->selectedGroup->title, QStringLiteral("a"));
}

TEST_F(DocGroupTabsTest, GroupEditsGoToTheServiceAndReload) {
    const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
    addGroup(repo, QStringLiteral("a"), 0);
    addGroup(repo, QStringLiteral("b"), 1);
    auto tabs = groupTabs(docs, std::nullopt, repo.uuid);
    test::run(tabs->refresh());
    // A copy is edited, so the new title can reach the controller's list only through
    // updateGroup() and its reload.
    ZorvDocGroup a = tabs->groups[0];
    a.title = QStringLiteral("甲");
    test::run(tabs->updateGroup(a));
    EXPECT_EQ(titlesOf(tabs->groups), (QStringList{"甲:0", "b:1"}));
    test::run(tabs->deleteGroup(tabs->groups[0]));
    // The remaining group keeps its index 1; deleting a tab doesn't renumber the others.
    EXPECT_EQ(titlesOf(tabs->groups), (QStringList{"b:1"}));
    // The deleted group was the selected one, so the reload has to move the selection to a group
    // that still exists.
    EXPECT_EQ(tabs->selectedGroup->title, QStringLiteral("b"));

    // syncSelectedGroup: an empty id changes nothing; an unknown id leaves no selected record.
    const auto before = tabs->docGroupId;
    tabs->syncSelectedGroup(QString());
    EXPECT_EQ(tabs->docGroupId, before);
    tabs->syncSelectedGroup(QStringLiteral("nope"));
    // The id is taken over although no loaded group has it. Code that needs the record must
    // therefore test selectedGroup and not rely on docGroupId being set.
    EXPECT_EQ(tabs->docGroupId, QStringLiteral("nope"));
    EXPECT_FALSE(tabs->selectedGroup);
}

// The tabs' rename and reorder write only their fields over the groups as stored: what another
// device changed after the tabs read them (a description, a rename) stays, and a group deleted
// meanwhile stays deleted with the notice. With nothing between, they store as before.
TEST_F(DocGroupTabsTest, TabWritersKeepWhatChangedElsewhereAndLeaveDeletedGroupsDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    struct Writer {
        const char *name;
        // Chosen to touch a field that this writer does not store, so that both changes can be
        // expected in the row afterwards.
        Change other;
        // Gets the controller as an argument because each round builds a new one.
        std::function<void(DocGroupTabController &)> write;
        std::function<void(const ZorvDocGroup &a)> own; // what the writer stores of "a"
    };
    // Rename is paired with a foreign description, reorder with a foreign rename. The reorder
    // drags "a" from 0 to gap 2, which is index 2 - 1 = 1, hence the order index 1 it checks.
    const QList<Writer> writers{
        {"rename", Change::describe,
         [](DocGroupTabController &tabs) {
             ZorvDocGroup a = tabs.groups[0];
             a.title = QStringLiteral("甲");
             test::run(tabs.updateGroup(a));
         },
         [](const ZorvDocGroup &a) { EXPECT_EQ(a.title, QStringLiteral("甲")); }},
        {"reorder", Change::rename, [](DocGroupTabController &tabs) { EXPECT_TRUE(test::run(tabs.reorderTabs(0, 2))); },
         [](const ZorvDocGroup &a) { EXPECT_EQ(a.orderIndex, 1); }},
    };
    // Two writers times three situations: nothing in between, the other field changed, and the
    // group deleted.
    for (const Writer &w : writers)
        for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(w.other),
                                                    std::optional<Change>(Change::remove)}) {
            SCOPED_TRACE(std::string(w.name) + ", " + (between ? DocChangeBeforeNextWrite::name(*between) : "nothing between"));
            const ZorvDocRepository repo = addRepo(QStringLiteral("r"));
            const ZorvDocGroup a = addGroup(repo, QStringLiteral("a"), 0);
            addGroup(repo, QStringLiteral("b"), 1);
            auto tabs = groupTabs(docs, std::nullopt, repo.uuid);
            test::run(tabs->refresh());
            // The writers address the group as tab 0, so the round means nothing if another group
            // stands there.
            ASSERT_EQ(tabs->groups[0].uuid, a.uuid);
            // Filled only after refresh(), so the tabs already hold the old record when the change
            // lands. The object can't be copied and clears its hook when destroyed, so it is built
            // in place and ends with its round.
            std::optional<DocChangeBeforeNextWrite> change;
            if (between)
                change.emplace(spaceId, QStringLiteral("docGroup"), a.uuid, *between, QStringLiteral("别处的文字"));
            w.write(*tabs);
            if (change) {
                // Without this check a round would pass even if the writer never reached the hook
                // and no change was merged.
                EXPECT_TRUE(change->landed());
            }
            const std::optional<ZorvDocGroup> stored = test::run(docs->queryDocGroup(a.uuid));
            if (between == Change::remove) {
                // A writer that saved its whole old record would bring the group back as not
                // deleted.
                EXPECT_FALSE(stored) << "came back";
                EXPECT_EQ(tabs->notices, QStringList{DocServiceImpl::groupDeletedNotice()});
                // The tabs must have reloaded as well, leaving only "b" on show.
                ASSERT_EQ(tabs->groups.size(), 1);
                EXPECT_EQ(tabs->groups[0].title, QStringLiteral("b"));
                continue;
            }
            ASSERT_TRUE(stored);
            // Runs with and without a foreign change, so keeping the other device's text can't be
            // achieved by dropping the writer's own.
            w.own(*stored);
            if (between == Change::rename) {
                EXPECT_EQ(stored->title, QStringLiteral("别处的文字"));
            }
            if (between == Change::describe) {
                EXPECT_EQ(stored->description, QStringLiteral("别处的文字"));
            }
            EXPECT_TRUE(tabs->notices.isEmpty());
        }
}
