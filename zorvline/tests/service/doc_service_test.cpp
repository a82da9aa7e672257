// The document service of a space: the course of every change (store, sync
// facade, update event, tags), deletion stamps, cascades and the expansion state.
#include "service_fixture.h"
#include "handed_on_rows.h"
#include "core/utils/argument_error.h"
#include "features/doc/service/doc_service.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "core/utils/current_user.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QSet>

#include <functional>
#include <map>

using namespace zorv;

namespace {

// Maps the kind name a message carries to the table that stores it. The store check skips kinds
// that are not listed, such as tag rows.
const std::map<QString, QString> kDocTables{{"docRepository", "zorv_doc_repository"},
                                            {"docGroup", "zorv_doc_group"},
                                            {"docNode", "zorv_doc_node"},
                                            {"docNodeContent", "zorv_doc_node_content"}};

// Watches both ends of a document change: the listener records events and a peer sender sees the
// rows handed on, comparing them with the database at that moment. The lists order and sent are
// inherited; order receives event entries here and is also read for facade entries. Tests call
// clear(), make one change, settle(), then compare.
class DocServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the service instance and the database path
        // below both depend on spaceId.
        ServiceTest::SetUp();
        docs = &DocServiceImpl::getInstance(spaceId);
        path = test::run(SpaceUtil::getDatabasePath(spaceId));
        docs->dataChangeNotifier().addListener(this, [this](const DataChangeEvent &e) -> QCoro::Task<> {
            // An entry reads like "event:docNode:update", the form handedOnAndAnnounced() builds
            // for comparison.
            order.append(QStringLiteral("event:") + wireName(e.dataType) + u':' + dataChangeTypeName(e.changeType));
            events.append(e.toJson());
            if (onEvent)
                co_await onEvent(e);
        });
        // Whatever reaches the facade is already in the store as it travels.
        storeCheck = ZorvkeepServiceImpl::addPeerSender([this](const SyncDataMessage &m) -> QCoro::Task<> {
            // Copied because this coroutine suspends below: a reference parameter is not kept
            // alive by the coroutine frame, so the caller's message could be gone when it resumes.
            const SyncDataMessage message = m;
            const auto table = kDocTables.find(message.dataType);
            if (table == kDocTables.end())
                co_return;
            auto db = co_await LocalDatabase::getInstance(path);
            for (const Json &row : message.rows) {
                // The table name comes from the constant map and can be joined into the text; the
                // uuid is data and is bound.
                const SqlRows stored = co_await db->query(QStringLiteral("SELECT deleted, updateTime FROM ") +
                                                              table->second + QStringLiteral(" WHERE uuid = ?"),
                                                          sqlArgs(row["uuid"].get<QString>()));
                // A row without the flag counts as live. The stored row must exist exactly once
                // and agree on the flag.
                const bool deleted = row.value("deleted", false);
                bool same = stored.size() == 1 && (stored.first().at(0).toInt() == 1) == deleted;
                // Only live rows are also compared by updateTime, the stored column holding
                // milliseconds and the travelling row a time text that has to be parsed first.
                if (same && !deleted)
                    same = stored.first().at(1).toInt() ==
                           Moment::parse(row["updateTime"].get<QString>()).millisecondsSinceEpoch();
                // Counted for every row looked at, so a test can tell an empty list of mismatches
                // from a check that never ran.
                ++checked;
                // Mismatches are collected, not asserted here, and the tests read the list after
                // settle(), when the sender has finished.
                if (!same)
                    unstored.append(message.dataType + u':' + row["uuid"].get<QString>());
            }
        });
    }
    void TearDown() override {
        // Both callbacks capture this fixture, so they are taken off before the base tears down
        // and the object goes away. The user provider is static state; resetting it keeps one
        // test's signed-in user out of the next.
        ZorvkeepServiceImpl::removePeerSender(storeCheck);
        docs->dataChangeNotifier().removeListener(this);
        CurrentUser::setProvider({});
        ServiceTest::TearDown();
    }
    void clear() {
        // Settling comes first: a hand-over still under way from the preparation would otherwise
        // arrive after the lists were emptied and be counted with the change under test.
        settle();
        order.clear();
        sent.clear();
        events.clear();
        unstored.clear();
        checked = 0;
    }
    // The hand-over is started before the event but not awaited, so the two may
    // arrive in either order; each comes once per kind.
    QStringList steps() const {
        QStringList out = order;
        out.sort();
        return out;
    }
    // Create, update and delete are all announced with the change type "update". The two entries
    // are already in sorted order and match steps() directly; a test that joins several kinds has
    // to sort the joined list again.
    static QStringList handedOnAndAnnounced(const QString &kind) {
        return QStringList{QStringLiteral("event:") + kind + QStringLiteral(":update"), QStringLiteral("facade:") + kind};
    }
    // Joins the rows of all messages of a kind in order of arrival. It hides how many messages
    // there were, so tests that care about that look at sent itself.
    QList<Json> rowsSent(const QString &kind) const {
        QList<Json> out;
        for (const SyncDataMessage &m : sent)
            if (m.dataType == kind)
                out += m.rows;
        return out;
    }
    // Plain SQL also sees rows marked deleted, which the service's queries leave out, and it is
    // used to change stored rows without the service noticing.
    SqlRows rows(const QString &sql, SqlArgs args = {}) {
        auto db = test::run(LocalDatabase::getInstance(path));
        return test::run(db->query(sql, args));
    }
    QStringList tagNames() {
        QStringList names;
        for (const ZorvTag &t : test::run(TagServiceImpl::getInstance(spaceId).queryAllTags()))
            names << t.name;
        names.sort();
        return names;
    }

    // Saves and then reads back, so the caller holds the record with the fields filled in on
    // saving. The same holds for group() and node(). Each call also sends and announces rows,
    // hence the clear() after preparations.
    ZorvDocRepository repo(std::optional<QString> tags = std::nullopt) {
        ZorvDocRepository r;
        r.title = QStringLiteral("repo");
        r.tags = tags;
        test::run(docs->createDocRepository(r));
        return *test::run(docs->queryDocRepo(r.uuid));
    }
    ZorvDocGroup group(const ZorvDocRepository &r, const QString &title = QStringLiteral("group")) {
        ZorvDocGroup g;
        g.title = title;
        g.docRepoId = r.uuid;
        test::run(docs->createDocGroup(g));
        return *test::run(docs->queryDocGroup(g.uuid));
    }
    ZorvDocNode node(const ZorvDocGroup &g, const QString &title = QStringLiteral("page"),
                     std::optional<QString> tags = std::nullopt) {
        ZorvDocNode n;
        n.title = title;
        // The repository is taken from the group, so a node can never name a group of one
        // repository and the id of another. No content is made here; a node gets its content with
        // the first updateDocNodeContent().
        n.docRepoId = g.docRepoId;
        n.docGroupId = g.uuid;
        n.tags = tags;
        test::run(docs->createDocNode(n));
        return *test::run(docs->queryNode(n.uuid));
    }

    DocServiceImpl *docs = nullptr;
    QString path;
    int storeCheck = 0;
    QList<Json> events;
    // Rows that reached the facade before the store held them, as "kind:uuid".
    QStringList unstored;
    int checked = 0; // rows the store check looked at
    std::function<QCoro::Task<>(const DataChangeEvent &)> onEvent;
};

} // namespace

TEST_F(DocServiceTest, EveryChangeIsStoredThenHandedOnAndAnnouncedOnce) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    const ZorvDocNode n = node(g);
    ZorvDocNodeContent page;
    page.docNodeId = n.uuid;
    page.docRepoId = r.uuid;
    page.docGroupId = g.uuid;
    page.textContent = QStringLiteral("body");
    // Declared outside the table because one lambda fills them in prepare and another uses them in
    // change; both capture by reference.
    ZorvDocGroup otherGroup;
    ZorvDocNode otherNode, doomed, doomedToo;
    // prepare runs before the lists are cleared, so its own traffic does not count; rows is the
    // number expected in the single message that change causes.
    struct Case {
        const char *name;
        const char *kind;
        std::function<void()> prepare;
        std::function<void()> change;
        int rows;
    };
    const std::function<void()> nothing = [] {};
    // The order matters for the two content saves: the first creates the row and the next updates
    // it. The deletion cases remove only what their own prepare made, so r, g and n stay live for
    // the whole table, and the deleted group is empty so that no cascade adds rows.
    const Case cases[] = {
        {"createDocRepository", "docRepository", nothing, [&] { repo(); }, 1},
        {"updateDocRepository", "docRepository", nothing, [&] { test::run(docs->updateDocRepository(r)); }, 1},
        {"createDocGroup", "docGroup", nothing, [&] { group(r); }, 1},
        {"updateDocGroup", "docGroup", nothing, [&] { test::run(docs->updateDocGroup(g)); }, 1},
        {"updateDocGroupList", "docGroup", [&] { otherGroup = group(r, "second"); },
         [&] { test::run(docs->updateDocGroupList({g, otherGroup})); }, 2},
        {"createDocNode", "docNode", nothing, [&] { node(g); }, 1},
        {"updateDocNode", "docNode", nothing, [&] { test::run(docs->updateDocNode(n)); }, 1},
        {"updateDocNodeList", "docNode", [&] { otherNode = node(g, "second"); },
         [&] { test::run(docs->updateDocNodeList({n, otherNode})); }, 2},
        {"first updateDocNodeContent", "docNodeContent", nothing, [&] { test::run(docs->updateDocNodeContent(page)); }, 1},
        {"next updateDocNodeContent", "docNodeContent", nothing, [&] { test::run(docs->updateDocNodeContent(page)); }, 1},
        {"deleteDocNode", "docNode", [&] { doomed = node(g); }, [&] { test::run(docs->deleteDocNode(doomed)); }, 1},
        {"deleteDocNodeList", "docNode", [&] { doomed = node(g), doomedToo = node(g); },
         [&] { test::run(docs->deleteDocNodeList({doomed, doomedToo})); }, 2},
        {"deleteDocGroup", "docGroup", [&] { otherGroup = group(r); }, [&] { test::run(docs->deleteDocGroup(otherGroup)); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        clear();
        c.change();
        settle();
        const QString kind = QString::fromLatin1(c.kind);
        EXPECT_EQ(steps(), handedOnAndAnnounced(kind));
        // What travels is what the store left on the records, all rows in one message and one event.
        ASSERT_EQ(sent.size(), 1);
        // Two updated or deleted rows must share one message; one message per row would already
        // fail the size check above.
        EXPECT_EQ(int(sent.first().rows.size()), c.rows);
        ASSERT_EQ(events.size(), 1);
        // Listeners and peers get the same rows, field for field.
        EXPECT_EQ(events.first()["data"], Json(sent.first().rows));
        EXPECT_TRUE(unstored.isEmpty()) << unstored.join(u' ').toStdString();
        // Guards the line above: with no row looked at, the list of mismatches would be empty
        // without proving anything.
        EXPECT_GE(checked, c.rows);
        for (const Json &row : sent.first().rows) {
            EXPECT_EQ(row["userId"], 0) << row.dump();
            EXPECT_TRUE(row.contains("createTime") && row.contains("updateTime")) << row.dump();
        }
    }
}

TEST_F(DocServiceTest, TagRowsASaveCreatedTravelAfterItsRowAndOnlyThey) {
    // The names stay in order of arrival, unsorted, because the order in which tags travel is part
    // of what is tested.
    auto tagRowsSent = [&] {
        QStringList names;
        for (const Json &row : rowsSent(QStringLiteral("tag")))
            names << row["name"].get<QString>();
        return names;
    };
    // Events are left out since they may come before or after the hand-over; only the order among
    // hand-overs is fixed.
    auto facadeOrder = [&] { return order.filter(QStringLiteral("facade:")); };
    // Names from a JSON array, or from commas with blanks dropped; each new tag
    // row travels once, after the row that named it.
    clear();
    repo(QStringLiteral("[\"a\",\"b\"]"));
    settle();
    EXPECT_EQ(tagRowsSent(), (QStringList{"a", "b"}));
    // The repository goes first, then one message for each new tag.
    EXPECT_EQ(facadeOrder(), (QStringList{"facade:docRepository", "facade:tag", "facade:tag"}));
    clear();
    // The blank between the commas names no tag, so only c and d are created.
    repo(QStringLiteral("c, ,d"));
    const ZorvDocGroup g = group(repo());
    node(g, QStringLiteral("n"), QStringLiteral("e"));
    settle();
    EXPECT_EQ(tagRowsSent(), (QStringList{"c", "d", "e"}));
    EXPECT_EQ(tagNames(), (QStringList{"a", "b", "c", "d", "e"}));
    // The node's tag e is missing on purpose: this list covers tags named by repositories only.
    EXPECT_EQ(test::run(docs->queryDocRepoTagList()), (QStringList{"a", "b", "c", "d"}));

    // Saves that name only existing tags hand no tag row on.
    clear();
    // Tags a and e exist by now, on a repository and on a node, so a tag counts as known whichever
    // kind of row first named it.
    const ZorvDocNode n = node(g, QStringLiteral("again"), QStringLiteral("a,e"));
    ZorvDocRepository r = repo(QStringLiteral("b"));
    test::run(docs->updateDocRepository(r));
    settle();
    EXPECT_TRUE(tagRowsSent().isEmpty()) << tagRowsSent().join(u',').toStdString();

    // A page content saved with a new tag creates it for its node: it travels too.
    clear();
    ZorvDocNodeContent page;
    page.docNodeId = n.uuid;
    page.docRepoId = n.docRepoId;
    page.docGroupId = g.uuid;
    // a exists already and only fresh is new, so exactly one tag row may follow the content.
    page.tags = QStringLiteral("a,fresh");
    test::run(docs->updateDocNodeContent(page));
    settle();
    EXPECT_EQ(tagRowsSent(), QStringList{"fresh"});
    EXPECT_EQ(facadeOrder(), (QStringList{"facade:docNodeContent", "facade:tag"}));
}

TEST_F(DocServiceTest, DeletionStampsCarryTheSignedInUserOrNone) {
    struct Case {
        const char *name;
        std::optional<QString> user;
    };
    const Case cases[] = {{"signed out", std::nullopt}, {"signed in", QStringLiteral("42")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda owns a copy of the user id, so the provider does not depend on the loop's
        // case.
        if (c.user)
            CurrentUser::setProvider([u = *c.user] { return std::optional<QString>(u); });
        else
            CurrentUser::setProvider({});
        const ZorvDocRepository r = repo();
        const ZorvDocGroup g = group(r);
        const ZorvDocNode one = node(g), two = node(g), three = node(g);
        clear();
        // The order of these calls fixes the order of the messages: the single node is first and
        // the list second, which the look at sent.at(1) below relies on. Deleting from the leaves
        // upwards keeps cascades from adding rows.
        test::run(docs->deleteDocNode(one));
        EXPECT_EQ(test::run(docs->deleteDocNodeList({two, three})).code, 200);
        test::run(docs->deleteDocGroup(g));
        EXPECT_EQ(test::run(docs->deleteDocRepository(r)).code, 200);
        settle();
        const QList<Json> all = rowsSent("docNode") + rowsSent("docGroup") + rowsSent("docRepository");
        ASSERT_EQ(all.size(), 5); // the group and nodes were deleted before: the repository adds no rows
        for (const Json &row : all) {
            EXPECT_EQ(row["deleted"], true);
            EXPECT_TRUE(row.contains("deleteTime") && row.contains("updateTime"));
            // value() gives a null Json when the key is absent, so signed out means that the field
            // is missing or null, while signed in means exactly "42".
            EXPECT_EQ(row.value("deleteBy", Json()), c.user ? Json(*c.user) : Json()) << row.dump();
            EXPECT_EQ(row.value("updateBy", Json()), c.user ? Json(*c.user) : Json()) << row.dump();
        }
        // A list of nodes shares one reading of the clock.
        const QList<Json> listed = sent.at(1).rows;
        ASSERT_EQ(listed.size(), 2);
        // Equal texts are possible only if the time is taken once for the whole list and used for
        // both fields of both rows.
        EXPECT_EQ(listed[0]["deleteTime"], listed[0]["updateTime"]);
        EXPECT_EQ(listed[0]["deleteTime"], listed[1]["deleteTime"]);
        EXPECT_TRUE(unstored.isEmpty());
    }
}

// A deleted folder takes its documents and their contents: they are neither counted nor
// found any more, here or on the other devices, and all carry the folder's stamp.
TEST_F(DocServiceTest, AFolderDeletionTakesItsDocumentsAndTheirContentsWithItsStamp) {
    // The provider must be in place before the deletion, as deleteBy is checked on the cascaded
    // rows too.
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("7")); });
    const ZorvDocRepository r = repo();
    const ZorvDocGroup doomed = group(r, QStringLiteral("要删的文件夹"));
    const ZorvDocGroup kept = group(r, QStringLiteral("kept"));
    // Gives a node a content with the node's own title and group, so the folder deletion has
    // contents to find through the group.
    auto write = [&](const ZorvDocNode &n, const QString &text) {
        ZorvDocNodeContent c;
        c.docNodeId = n.uuid;
        c.docRepoId = r.uuid;
        c.docGroupId = n.docGroupId;
        c.title = n.title;
        c.textContent = text;
        EXPECT_EQ(test::run(docs->updateDocNodeContent(c)).code, 200);
    };
    const ZorvDocNode a = node(doomed, QStringLiteral("周报 📝"));
    // A page below another page of the same folder: the cascade has to reach nested pages as well
    // as those directly in the folder. The lambda is called at once so that the result can be
    // const.
    const ZorvDocNode child = [&] {
        ZorvDocNode n;
        n.title = QStringLiteral("child");
        n.docRepoId = r.uuid;
        n.docGroupId = doomed.uuid;
        n.puuid = a.uuid;
        test::run(docs->createDocNode(n));
        return *test::run(docs->queryNode(n.uuid));
    }();
    const ZorvDocNode b = node(kept, QStringLiteral("other"));
    write(a, QStringLiteral("关键词 in the doomed folder"));
    write(child, QStringLiteral("关键词 in its child"));
    write(b, QStringLiteral("关键词 in the kept folder"));
    // Taken before the deletion so the later check is on the difference: the two contents of the
    // doomed folder go and the one in the kept folder stays counted.
    const int before = test::run(docs->queryCount()).data->value("allTotal", Json(0)).get<int>();
    clear();

    test::run(docs->deleteDocGroup(doomed));
    settle();
    // Three kinds, each handed on once and announced once, however many rows it has. The kinds are
    // sorted together because steps() sorts the whole list.
    QStringList expected = handedOnAndAnnounced(QStringLiteral("docGroup")) +
                           handedOnAndAnnounced(QStringLiteral("docNode")) +
                           handedOnAndAnnounced(QStringLiteral("docNodeContent"));
    expected.sort();
    EXPECT_EQ(steps(), expected);
    const QList<Json> groups = rowsSent(QStringLiteral("docGroup"));
    const QList<Json> nodes = rowsSent(QStringLiteral("docNode"));
    const QList<Json> contents = rowsSent(QStringLiteral("docNodeContent"));
    ASSERT_EQ(groups.size(), 1);
    // The page and its child; the page in the kept folder must not travel.
    ASSERT_EQ(nodes.size(), 2);
    ASSERT_EQ(contents.size(), 2);
    for (const Json &row : nodes + contents) {
        EXPECT_EQ(row["deleted"], true) << row.dump();
        // The cascaded rows take the folder's time and do not read the clock again, so all five
        // rows agree to the last digit.
        EXPECT_EQ(row["deleteTime"], groups.first()["deleteTime"]) << row.dump();
        EXPECT_EQ(row["updateTime"], groups.first()["updateTime"]) << row.dump();
        EXPECT_EQ(row.value("deleteBy", Json()), "7") << row.dump();
    }
    EXPECT_TRUE(unstored.isEmpty()) << unstored.join(u' ').toStdString();

    QStringList found;
    // The word stands in all three contents and no repository is given, so only the deletion can
    // narrow the result to one.
    for (const ZorvDocNodeContent &c : test::run(docs->searchDocByKeyword(std::nullopt, QStringLiteral("关键词"))))
        found << c.docNodeId.value_or(QString());
    EXPECT_EQ(found, QStringList{b.uuid});
    EXPECT_EQ(test::run(docs->queryDocList(QString(), {}, QString(), std::nullopt)).size(), 1);
    EXPECT_EQ(test::run(docs->queryCount()).data->value("allTotal", Json(0)).get<int>(), before - 2);
    EXPECT_FALSE(test::run(docs->queryNode(a.uuid)));
    EXPECT_TRUE(test::run(docs->queryNode(b.uuid)));
}

TEST_F(DocServiceTest, ARepositoryDeletionHandsOnItsGroupsAndNodesWithItsStamp) {
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("7")); });
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g1 = group(r, QStringLiteral("g1"));
    const ZorvDocGroup g2 = group(r, QStringLiteral("g2"));
    const ZorvDocNode a = node(g1, QStringLiteral("a"));
    const ZorvDocNode b = node(g2, QStringLiteral("b"));
    const ZorvDocNode gone = node(g2, QStringLiteral("gone"));
    // Deleted ahead of the repository and therefore carrying a stamp of its own; the cascade must
    // pass it over and not stamp or send it again.
    test::run(docs->deleteDocNode(gone));
    // A second repository with a group and a node shows that the cascade is bounded by the
    // repository id.
    const ZorvDocRepository other = repo();
    node(group(other), QStringLiteral("other"));
    clear();

    test::run(docs->deleteDocRepository(r));
    settle();
    // No page here has a content, so three kinds are expected: the repository itself and the
    // groups and nodes below it.
    QStringList expected = handedOnAndAnnounced(QStringLiteral("docGroup")) +
                           handedOnAndAnnounced(QStringLiteral("docNode")) +
                           handedOnAndAnnounced(QStringLiteral("docRepository"));
    expected.sort();
    EXPECT_EQ(steps(), expected);
    const QList<Json> repos = rowsSent("docRepository"), groups = rowsSent("docGroup"), nodes = rowsSent("docNode");
    ASSERT_EQ(repos.size(), 1);
    ASSERT_EQ(groups.size(), 2);
    ASSERT_EQ(nodes.size(), 2); // the live ones only
    EXPECT_EQ(nodes[0]["title"], "a");
    EXPECT_EQ(nodes[1]["title"], "b");
    for (const Json &row : groups + nodes) {
        // Whole rows, with the repository's stamp.
        EXPECT_EQ(row["docRepoId"], r.uuid.toStdString());
        // Each stamp field is compared with the repository's own row, which ties the values
        // together without the test knowing the time.
        for (const char *key : {"deleted", "deleteTime", "updateTime", "deleteBy", "updateBy"})
            EXPECT_EQ(row[key], repos[0][key]) << key;
        EXPECT_EQ(row["deleteBy"], "7");
    }
    EXPECT_TRUE(unstored.isEmpty()) << unstored.join(u' ').toStdString();
    // The other repository is untouched.
    EXPECT_EQ(test::run(docs->queryDocNodeList(std::nullopt)).size(), 1);
}

TEST_F(DocServiceTest, EmptyListsWriteSendAndAnnounceNothing) {
    clear();
    // An empty list is a success, not an error: the code is 200 although nothing is written.
    EXPECT_EQ(test::run(docs->deleteDocNodeList({})).code, 200);
    test::run(docs->updateDocNodeList({}));
    test::run(docs->updateDocGroupList({}));
    test::run(docs->mergeRows(ZorvkeepDataType::docNode, {}));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(DocServiceTest, AContentSavedAsANewObjectTravelsWithTheStoredUuid) {
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r));
    ZorvDocNodeContent first;
    first.docNodeId = n.uuid;
    first.docRepoId = r.uuid;
    // This first save creates the content row, whose uuid is the one every later save of the node
    // has to keep.
    first.textContent = QStringLiteral("one");
    test::run(docs->updateDocNodeContent(first));
    const QString storedUuid = test::run(docs->queryNodeContent(n.uuid))->uuid;
    clear();

    ZorvDocNodeContent fresh; // as the assistant's content function makes it
    fresh.docNodeId = n.uuid;
    fresh.docRepoId = r.uuid;
    fresh.textContent = QStringLiteral("two");
    // Makes sure the case is real: with equal uuids the checks below would pass without the stored
    // one being taken over.
    ASSERT_NE(fresh.uuid, storedUuid);
    EXPECT_EQ(test::run(docs->updateDocNodeContent(fresh)).code, 200);
    settle();
    const QList<Json> travelled = rowsSent("docNodeContent");
    ASSERT_EQ(travelled.size(), 1);
    // A node has one content. Sending the new object's own uuid would give other devices a second
    // content for the same node, so the stored uuid replaces it before the hand-over.
    EXPECT_EQ(travelled[0]["uuid"], storedUuid.toStdString());
    EXPECT_EQ(travelled[0]["textContent"], "two");
    // The history version also refers to the stored uuid, so it belongs to a content that exists.
    EXPECT_EQ(rows(QStringLiteral("SELECT docContentId FROM zorv_doc_node_content_record")).first().at(0).toText(),
              storedUuid);
    EXPECT_TRUE(unstored.isEmpty());
}

TEST_F(DocServiceTest, ARenamedNodesContentTakesTheTitleSoSearchesShowIt) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    ZorvDocNode n = node(g, QStringLiteral("新文档"));
    ZorvDocNodeContent page;
    page.docNodeId = n.uuid;
    page.docRepoId = r.uuid;
    page.docGroupId = g.uuid;
    page.title = QStringLiteral("新文档");
    page.textContent = QStringLiteral("第二行 second");
    test::run(docs->updateDocNodeContent(page));
    // Counted before the rename, because saving the content may already have added a version; what
    // matters is that the number does not move afterwards.
    const int versions = rows(QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node_content_record")).first().at(0).toInt();
    clear();

    // Renamed outside the editor (the tree, the status bar, the assistant): the content follows.
    n.title = QStringLiteral("季度报告 📊 Q4");
    test::run(docs->updateDocNode(n));
    settle();
    // A changed title causes a second row to travel, that of the content, with its own event.
    QStringList want = handedOnAndAnnounced(QStringLiteral("docNode")) + handedOnAndAnnounced(QStringLiteral("docNodeContent"));
    want.sort();
    EXPECT_EQ(steps(), want);
    const QList<Json> travelled = rowsSent("docNodeContent");
    ASSERT_EQ(travelled.size(), 1);
    EXPECT_EQ(travelled[0]["title"], "季度报告 📊 Q4");
    EXPECT_TRUE(unstored.isEmpty()) << unstored.join(u' ').toStdString();
    // The word is found in the body, but the title shown comes from the content row, which is why
    // that row must follow the rename.
    const QList<ZorvDocNodeContent> found = test::run(docs->queryDocList(QStringLiteral("second"), {}, QString(), std::nullopt));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].title, QStringLiteral("季度报告 📊 Q4"));
    // The new title can be searched as well: 季度 occurs only in the new name.
    EXPECT_EQ(test::run(docs->searchDocByKeyword(r.uuid, QStringLiteral("季度"), std::nullopt, std::nullopt)).size(), 1);
    // No history version for a rename, and the text stays.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node_content_record")).first().at(0).toInt(), versions);
    EXPECT_EQ(test::run(docs->queryNodeContent(n.uuid))->textContent, QStringLiteral("第二行 second"));

    // An update that keeps the title (tags, a move) sends the node alone.
    clear();
    // n still carries the new title from above, so the update changes the tags and leaves the
    // content's title equal.
    n.tags = QStringLiteral("周报");
    test::run(docs->updateDocNode(n));
    settle();
    EXPECT_TRUE(rowsSent("docNodeContent").isEmpty());
    EXPECT_EQ(rowsSent("docNode").size(), 1);
}

TEST_F(DocServiceTest, GroupUpdatesCarryTheUserAndOneEventForAList) {
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("9")); });
    const ZorvDocRepository r = repo();
    ZorvDocGroup a = group(r, QStringLiteral("a"));
    ZorvDocGroup b = group(r, QStringLiteral("b"));
    // The indexes are the reverse of the order of creation, so a reading that merely follows
    // creation cannot match.
    a.orderIndex = 1;
    b.orderIndex = 0;
    clear();
    test::run(docs->updateDocGroupList({a, b}));
    settle();
    // Two groups, one event and one message: a reordering of many groups is announced as one
    // change.
    ASSERT_EQ(events.size(), 1);
    ASSERT_EQ(sent.size(), 1);
    for (const Json &row : sent.first().rows)
        EXPECT_EQ(row["updateBy"], "9");
    // The result is wrapped twice: data holds an object whose "data" key is the list.
    const Json groups = test::run(docs->queryDocGroupList(r.uuid, std::nullopt)).data.value()["data"];
    for (const Json &gr : groups)
        EXPECT_EQ(gr["orderIndex"], gr["title"] == "a" ? 1 : 0);
    EXPECT_TRUE(unstored.isEmpty());
}

TEST_F(DocServiceTest, QueriesPassTheirArgumentsAndTheTreeStateIsKeptAsWritten) {
    // An empty space id is refused with an exception before any instance is made for it.
    EXPECT_THROW(DocServiceImpl::getInstance(QString()), ArgumentError);
    // Both ways in lead to the same object, so listeners added through one see changes made
    // through the other.
    EXPECT_EQ(&DocService::get(spaceId), &DocServiceImpl::getInstance(spaceId));

    const ZorvDocRepository r = repo();
    const ZorvDocGroup g1 = group(r), g2 = group(r);
    // One page with content in each group under the same title, so that a filter by group or a
    // limit of 1 visibly halves the result.
    for (const ZorvDocGroup &g : {g1, g2}) {
        ZorvDocNodeContent c;
        c.docNodeId = node(g).uuid;
        c.docRepoId = r.uuid;
        c.docGroupId = g.uuid;
        c.title = QStringLiteral("Weekly notes");
        test::run(docs->updateDocNodeContent(c));
    }
    // The keyword is lower case and the title starts with a capital; the search must not depend on
    // case.
    EXPECT_EQ(test::run(docs->searchDocByKeyword(r.uuid, QStringLiteral("weekly"))).size(), 2);
    EXPECT_EQ(test::run(docs->searchDocByKeyword(r.uuid, QStringLiteral("weekly"), g1.uuid)).size(), 1);
    EXPECT_EQ(test::run(docs->searchDocByKeyword(std::nullopt, QStringLiteral("weekly"), std::nullopt, 1)).size(), 1);
    EXPECT_EQ(test::run(docs->queryDocList(QStringLiteral("WEEKLY"), {}, {}, std::nullopt)).size(), 2);
    EXPECT_EQ(test::run(docs->queryCount()).data.value()["allTotal"], 2);
    EXPECT_EQ(test::run(docs->queryHeartMap()).data.value()["data"][0]["count"], 2);

    // A state never written reads as an empty string.
    EXPECT_EQ(docs->readDocTreeExpandStatus(g1.uuid), QString());
    const QString state = QStringLiteral("{\"open\":[\"节点\",\"😀\"]}");
    docs->writeDocTreeExpandStatus(g1.uuid, state);
    // The text comes back exactly as written, including characters outside the basic plane; the
    // service does not interpret it.
    EXPECT_EQ(docs->readDocTreeExpandStatus(g1.uuid), state);
    // The state sits in the space's configuration under a key that ends in the group's uuid, which
    // keeps the groups apart.
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("docGroup.expandStatus.") + g1.uuid), state);
    EXPECT_EQ(docs->readDocTreeExpandStatus(g2.uuid), QString());
}

// Rows written field by field are handed on and announced as stored after the write (the other
// fields are the store's, not the caller's stale copy); rows deleted meanwhile are neither
// written nor handed on nor announced. A renamed node's content follows; a regrouped one moves.
TEST_F(DocServiceTest, FieldWiseWritesTravelAsStoredAndDeletedRowsNotAtAll) {
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("9")); });
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g1 = group(r, QStringLiteral("一"));
    const ZorvDocGroup g2 = group(r, QStringLiteral("二"));
    const ZorvDocNode n1 = node(g1, QStringLiteral("甲"));
    const ZorvDocNode n2 = node(g1, QStringLiteral("乙"));
    ZorvDocNodeContent page;
    page.docNodeId = n1.uuid;
    page.docRepoId = r.uuid;
    page.docGroupId = g1.uuid;
    page.title = QStringLiteral("甲");
    page.textContent = QStringLiteral("正文");
    test::run(docs->updateDocNodeContent(page));
    // Meanwhile elsewhere: n1 put under n2, n2 deleted, g1 described, g2 deleted, r described.
    ZorvDocNode movedElsewhere = n1;
    movedElsewhere.puuid = QStringLiteral("elsewhere");
    test::run(docs->updateDocNode(movedElsewhere));
    test::run(docs->deleteDocNode(n2));
    ZorvDocGroup describedElsewhere = g1;
    describedElsewhere.description = QStringLiteral("别处的说明");
    test::run(docs->updateDocGroup(describedElsewhere));
    test::run(docs->deleteDocGroup(g2));
    ZorvDocRepository repoElsewhere = r;
    repoElsewhere.description = QStringLiteral("别处的库说明");
    test::run(docs->updateDocRepository(repoElsewhere));
    clear();

    // Copies from before the changes above: n1 lacks its new parent and n2 looks live although its
    // stored row is deleted.
    QList<ZorvDocNode> staleNodes{n1, n2};
    for (ZorvDocNode &n : staleNodes)
        n.title = QStringLiteral("新名 ") + *n.title;
    // Only the named field is taken from the copies. A full update would write n1's old parent
    // back over "elsewhere".
    const QList<ZorvDocNode> nodes = test::run(docs->updateDocNodeListFields(staleNodes, {QStringLiteral("title")}));
    settle();
    // Two rows were passed and one comes back: the result lists the rows written, so a caller can
    // see that n2 was left out.
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0].uuid, n1.uuid);
    EXPECT_EQ(nodes[0].title, QStringLiteral("新名 甲"));
    // Comes from the store, not from the copy passed in; the returned row is the whole row as it
    // stands after the write.
    EXPECT_EQ(nodes[0].puuid, QStringLiteral("elsewhere"));
    const QList<Json> nodeRows = rowsSent("docNode");
    ASSERT_EQ(nodeRows.size(), 1);
    EXPECT_EQ(nodeRows[0]["puuid"], "elsewhere");
    EXPECT_EQ(nodeRows[0]["title"], "新名 甲");
    const QList<Json> contentRows = rowsSent("docNodeContent");
    ASSERT_EQ(contentRows.size(), 1);
    EXPECT_EQ(contentRows[0]["title"], "新名 甲");
    // Read with plain SQL because the service's queries no longer show n2. Still being deleted and
    // still having its old title means that the write neither changed nor revived it.
    const SqlRows gone = rows(QStringLiteral("SELECT deleted, title FROM zorv_doc_node WHERE uuid = ?"), sqlArgs(n2.uuid));
    EXPECT_EQ(gone.first().at(0).toInt(), 1);
    EXPECT_EQ(gone.first().at(1).toText(), QStringLiteral("乙"));
    EXPECT_TRUE(unstored.isEmpty()) << unstored.join(u' ').toStdString();

    clear();
    // g1 here lacks the description given elsewhere, and g2 is already deleted in the store.
    QList<ZorvDocGroup> staleGroups{g1, g2};
    staleGroups[0].orderIndex = 4;
    staleGroups[1].orderIndex = 5;
    const QList<ZorvDocGroup> groups = test::run(docs->updateDocGroupListFields(staleGroups, {QStringLiteral("orderIndex")}));
    settle();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].description, QStringLiteral("别处的说明"));
    EXPECT_EQ(groups[0].orderIndex, 4);
    // The user's stamp is set although updateBy is not among the named fields.
    EXPECT_EQ(groups[0].updateBy, QStringLiteral("9"));
    const QList<Json> groupRows = rowsSent("docGroup");
    ASSERT_EQ(groupRows.size(), 1);
    EXPECT_EQ(groupRows[0]["description"], "别处的说明");
    ASSERT_EQ(events.size(), 1);
    // The event names only the group that was written, so listeners do not react to the deleted
    // one.
    EXPECT_EQ(events.first()["dataUuids"], Json::array({g1.uuid}));

    clear();
    // r was read before its description was set elsewhere, so it carries a new title and an
    // outdated description.
    ZorvDocRepository staleRepo = r;
    staleRepo.title = QStringLiteral("新库名");
    const std::optional<ZorvDocRepository> repository = test::run(docs->updateDocRepositoryFields(staleRepo, {QStringLiteral("title")}));
    settle();
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->title, QStringLiteral("新库名"));
    EXPECT_EQ(repository->description, QStringLiteral("别处的库说明"));
    ASSERT_EQ(rowsSent("docRepository").size(), 1);
    EXPECT_EQ(rowsSent("docRepository")[0]["description"], "别处的库说明");

    // Deleted rows: nothing written, handed on or announced.
    clear();
    // For a single row the result is optional, and an empty one says that the row is no longer
    // live.
    EXPECT_FALSE(test::run(docs->updateDocNodeFields(staleNodes[1], {QStringLiteral("title")})));
    EXPECT_FALSE(test::run(docs->updateDocGroupFields(staleGroups[1], {QStringLiteral("title")})));
    test::run(docs->deleteDocRepository(r));
    // Deleting the repository hands rows on itself; they are dropped here so that the checks below
    // see only the last update.
    clear();
    EXPECT_FALSE(test::run(docs->updateDocRepositoryFields(staleRepo, {QStringLiteral("title")})));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT deleted FROM zorv_doc_repository WHERE uuid = ?"), sqlArgs(r.uuid)).first().at(0).toInt(), 1);
}

// A row changed by a sync while its copy stays on screen: the stored row took a time another
// device's clock set an hour ahead, and the user deletes it from that older copy. The deletion
// travels stamped after the stored time, or the devices holding that copy keep it live.
TEST_F(DocServiceTest, ADeletionFromAnOlderCopyIsStampedAfterTheStoredRowsTime) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    const ZorvDocNode n = node(g, QStringLiteral("页 📄"));
    const ZorvDocNode listed = node(g, QStringLiteral("列表里的页"));
    // One hour in milliseconds is 3600000, far more than the test takes, so a stamp read from this
    // device's clock would fall before it.
    const long long ahead = Moment::now().millisecondsSinceEpoch() + 60 * 60 * 1000;
    struct Case {
        const char *kind;
        const char *table;
        QString uuid;
        std::function<void()> remove;
    };
    // Runs from the pages up to the repository, so that each row is still live when its turn comes
    // and is not already taken by a cascade from above.
    const std::vector<Case> cases{
        {"docNode", "zorv_doc_node", n.uuid, [&] { test::run(docs->deleteDocNode(n)); }},
        {"docNode", "zorv_doc_node", listed.uuid, [&] { test::run(docs->deleteDocNodeList({listed})); }},
        {"docGroup", "zorv_doc_group", g.uuid, [&] { test::run(docs->deleteDocGroup(g)); }},
        {"docRepository", "zorv_doc_repository", r.uuid, [&] { test::run(docs->deleteDocRepository(r)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        auto db = test::run(LocalDatabase::getInstance(path));
        // Only the stored row is moved ahead; the captured n, listed, g and r keep their earlier
        // updateTime, as a copy left on screen would.
        test::run(db->execute(QStringLiteral("UPDATE %1 SET updateTime = ? WHERE uuid = ?").arg(QLatin1String(c.table)),
                              sqlArgs(ahead, c.uuid)));
        clear();
        c.remove();
        settle();
        bool found = false;
        for (const Json &row : rowsSent(QString::fromLatin1(c.kind))) {
            if (row["uuid"] != c.uuid.toStdString())
                continue;
            // Without this flag the test would pass if the row never travelled, since the checks
            // in the loop would simply not run.
            found = true;
            EXPECT_EQ(row["deleted"], true);
            // Strictly later, not equal: the deletion has to win over a copy that carries the
            // stored time itself.
            EXPECT_GT(Moment::parse(row["updateTime"].get<QString>()).millisecondsSinceEpoch(), ahead) << row.dump();
            EXPECT_GT(Moment::parse(row["deleteTime"].get<QString>()).millisecondsSinceEpoch(), ahead) << row.dump();
        }
        EXPECT_TRUE(found);
    }
}

// What a deletion stores on this device is what travels, column by column, for each document
// kind and each row its cascade marks; rows stamped ahead of the clock (by a device whose clock
// runs ahead) move the one stamp after them on both sides. Deleting again stores and sends nothing.
TEST_F(DocServiceTest, EveryDeletionStoresTheRowsItHandsOn) {
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("7")); });
    // One value for each way to delete. The page list is separate because it goes through a call
    // of its own with its own stamping.
    enum class What { repository, group, node, nodeList };
    struct Case {
        const char *name;
        What what;
        long long aheadMs; // how far the deleted page's stored time runs ahead of the clock
    } cases[] = {{"repository", What::repository, 0}, {"repository ahead", What::repository, 5000},
                 {"group", What::group, 0},           {"group ahead", What::group, 5000},
                 {"page", What::node, 0},             {"page ahead", What::node, 5000},
                 {"pages", What::nodeList, 0},        {"pages ahead", What::nodeList, 5000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZorvDocRepository r = repo();
        const ZorvDocGroup g = group(r);
        const ZorvDocNode a = node(g, QStringLiteral("a"));
        const ZorvDocNode b = node(g, QStringLiteral("b"));
        ZorvDocNodeContent body;
        // Only page a gets a content, so at most one content row can be expected below.
        body.docNodeId = a.uuid;
        body.docRepoId = r.uuid;
        body.docGroupId = g.uuid;
        body.title = a.title;
        body.textContent = QStringLiteral("body");
        ASSERT_EQ(test::run(docs->updateDocNodeContent(body)).code, 200);
        // Page a alone is moved ahead, also when the group or repository is deleted. So a row
        // reached by the cascade, and not only the one the user deletes, has to push the common
        // stamp forward.
        if (c.aheadMs > 0)
            rows(QStringLiteral("UPDATE zorv_doc_node SET updateTime = ? WHERE uuid = ?"),
                 sqlArgs(Moment::now().millisecondsSinceEpoch() + c.aheadMs, a.uuid));
        clear();
        // Kept as a lambda because the same deletion runs twice with the same old copies; the
        // second run meets rows that are already deleted.
        auto remove = [&] {
            switch (c.what) {
            case What::repository: test::run(docs->deleteDocRepository(r)); break;
            case What::group: test::run(docs->deleteDocGroup(g)); break;
            case What::node: test::run(docs->deleteDocNode(a)); break;
            case What::nodeList: test::run(docs->deleteDocNodeList({a, b})); break;
            }
            settle();
        };
        remove();
        const QStringList travelled = test::expectDeletionsHandedOnAsStored(spaceId, sent, QStringLiteral("7"));
        // The content's uuid is read from the table by its node, with SQL that still finds the row
        // after it was marked deleted.
        const QString contentUuid = rows(QStringLiteral("SELECT uuid FROM zorv_doc_node_content WHERE docNodeId = ?"),
                                         sqlArgs(a.uuid)).first().at(0).toText();
        // Page a goes in every case. Page b follows unless a single page was deleted, and the
        // group goes along with either of the two larger deletions.
        QStringList expected{QStringLiteral("docNode:") + a.uuid};
        if (c.what != What::node)
            expected << QStringLiteral("docNode:") + b.uuid;
        if (c.what == What::repository)
            expected << QStringLiteral("docRepository:") + r.uuid << QStringLiteral("docGroup:") + g.uuid;
        // Only a group deletion hands contents on. A repository deletion sends its groups and
        // nodes, and a page deletion the page alone.
        if (c.what == What::group)
            expected << QStringLiteral("docGroup:") + g.uuid << QStringLiteral("docNodeContent:") + contentUuid;
        expected.sort();
        EXPECT_EQ(travelled, expected);
        // One stamp for the whole deletion, after the time that ran ahead.
        QSet<QString> stamps;
        for (const SyncDataMessage &m : sent)
            for (const Json &row : m.rows)
                stamps.insert(row["deleteTime"].get<QString>());
        // A set of the time texts: size 1 means that every row of every kind has the same
        // deleteTime.
        EXPECT_EQ(stamps.size(), 1);
        if (c.aheadMs > 0 && !stamps.isEmpty()) {
            // The clock has moved on since the stored time was set, so one second is allowed for:
            // with 5000 ms ahead, the stamp must lie more than 4000 ms after the present moment.
            EXPECT_GT(Moment::parse(*stamps.begin()).millisecondsSinceEpoch(),
                      Moment::now().millisecondsSinceEpoch() + c.aheadMs - 1000);
        }

        // Taken after the first deletion and compared after the second: a repeated deletion must
        // not renew the stamp, or it would look like a newer change to other devices.
        const Json before = test::storedRecordJson(spaceId, QStringLiteral("docNode"), a.uuid);
        clear();
        remove();
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(test::storedRecordJson(spaceId, QStringLiteral("docNode"), a.uuid), before);
    }
}
