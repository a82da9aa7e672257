// The linked-collection service of a space: what its changes hand to the sync
// facade (and that they raise no event), the deletion of a collection with its
// items, and rows of both kinds merged from another device.
#include "service_fixture.h"
#include "core/utils/argument_error.h"
#include "features/links_tags/service/link_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "core/utils/current_user.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"

using namespace zorv;

namespace {

// Adds a counter of data change events to the base fixture, whose sent and order record what
// reaches the sync facade. A test can thus check both that a change travelled and that no event
// was raised.
class LinkServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        // The base goes first, because spaceId comes from it.
        ServiceTest::SetUp();
        service = &ZorvLinkServiceImpl::getInstance(spaceId);
        // The listener captures this, and the service is shared per space rather than owned here,
        // so TearDown has to remove it under the same key.
        service->dataChangeNotifier().addListener(this, [this](const DataChangeEvent &) -> QCoro::Task<> {
            ++events;
            co_return;
        });
    }
    void TearDown() override {
        service->dataChangeNotifier().removeListener(this);
        // Some tests set a current user; clearing the provider keeps that user out of the next
        // test's stamps.
        CurrentUser::setProvider({});
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        ServiceTest::TearDown();
    }
    // Hand-over and events can arrive after the service call has returned. Tests settle before
    // they look at sent, order or events; otherwise a check that nothing travelled could pass
    // merely because it ran too early.
    void settle() { test::pump(std::chrono::milliseconds(50)); }
    // Flattens the messages of one kind into their rows, in sending order, since one message can
    // carry several rows.
    QList<Json> rowsSent(const QString &kind) const {
        QList<Json> out;
        for (const SyncDataMessage &m : sent)
            if (m.dataType == kind)
                out += m.rows;
        return out;
    }
    // Reads only the first column of each row, as text: NULL becomes "<null>" and an integer its
    // decimal digits, so results compare directly with a string list.
    QStringList column(const QString &sql, SqlArgs args = {}) {
        auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
        QStringList out;
        for (const SqlRow &r : test::run(db->query(sql, args)))
            out << (r.at(0).isNull() ? QStringLiteral("<null>") : r.at(0).isInt() ? QString::number(r.at(0).toInt()) : r.at(0).toText());
        return out;
    }
    // Returns the record as the service created it, with the uuid the tests go on to use. Creating
    // also hands a row to sync, so tests interested in later changes settle and clear sent first.
    ZorvLinkSet collection(const QString &title) {
        ZorvLinkSet s;
        s.title = title;
        return *test::run(service->createLinkSet(s));
    }
    ZorvLink item(const ZorvLinkSet &set, const QString &title) {
        ZorvLink l;
        l.linkSetId = set.uuid;
        l.title = title;
        l.type = QStringLiteral("note");
        return *test::run(service->createLink(l));
    }
    ZorvLinkServiceImpl *service = nullptr;
    int events = 0;
};

} // namespace

TEST_F(LinkServiceTest, ChangesTravelAsStoredAndRaiseNoEvent) {
    const ZorvLinkSet set = collection(QStringLiteral("reading"));
    const ZorvLink first = item(set, QStringLiteral("first"));
    // Read back rather than reusing the created record, so the update starts from what is stored.
    ZorvLinkSet changed = *test::run(service->queryLinkSet(set.uuid));
    changed.title = QStringLiteral("renamed");
    test::run(service->updateLinkSet(changed));
    settle();
    // One message for each change, in the order made: collection created, item created, collection
    // renamed.
    EXPECT_EQ(order, (QStringList{"facade:linkSet", "facade:link", "facade:linkSet"}));
    const QList<Json> sets = rowsSent(QStringLiteral("linkSet"));
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0]["userId"], 0);
    EXPECT_TRUE(sets[0].contains("createTime") && sets[0].contains("updateTime"));
    EXPECT_EQ(sets[1]["title"], "renamed");
    // Not strictly greater, because both writes can fall on the same clock reading.
    EXPECT_GE(Moment::parse(sets[1]["updateTime"].get<QString>()).microsecondsSinceEpoch(),
              Moment::parse(sets[0]["updateTime"].get<QString>()).microsecondsSinceEpoch());
    EXPECT_EQ(rowsSent(QStringLiteral("link")).first()["uuid"].get<QString>(), first.uuid);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(test::run(service->queryLink(first.uuid))->title, QStringLiteral("first"));
    // A part of the title is enough to find the item.
    EXPECT_EQ(test::run(service->queryLinkList(set.uuid, QStringLiteral("fir"))).size(), 1);
}

TEST_F(LinkServiceTest, DeletingACollectionHandsOnItsItemsWithItsStamp) {
    // The stamp takes its user from this provider, so deleteBy and updateBy must both read 42
    // below.
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
    const ZorvLinkSet set = collection(QStringLiteral("doomed"));
    const ZorvLink a = item(set, QStringLiteral("a"));
    const ZorvLink b = item(set, QStringLiteral("b"));
    const ZorvLink early = item(set, QStringLiteral("early"));
    // Deleted on its own beforehand, then cleared from the record, so that any later trace of it
    // would come from deleting the collection.
    test::run(service->deleteLink(early.uuid));
    settle();
    sent.clear();
    order.clear();

    test::run(service->deleteLinkSet(set.uuid));
    settle();
    // The collection first, then the items this deletion marked; the item
    // deleted earlier does not travel again.
    EXPECT_EQ(order, (QStringList{"facade:linkSet", "facade:link"}));
    const Json setRow = rowsSent(QStringLiteral("linkSet")).first();
    EXPECT_EQ(setRow["deleted"], true);
    EXPECT_EQ(setRow["deleteBy"], "42");
    const QList<Json> items = rowsSent(QStringLiteral("link"));
    QStringList uuids;
    for (const Json &row : items) {
        uuids << row["uuid"].get<QString>();
        EXPECT_EQ(row["deleted"], true);
        // The items share the collection's times instead of getting their own: one deletion, one
        // stamp.
        EXPECT_EQ(row["deleteTime"], setRow["deleteTime"]);
        EXPECT_EQ(row["updateTime"], setRow["updateTime"]);
        EXPECT_EQ(row["deleteBy"], "42");
        EXPECT_EQ(row["updateBy"], "42");
    }
    // The order of items within the message is left open, so both lists are sorted before
    // comparing. The item deleted early is missing from the expected list.
    uuids.sort();
    QStringList expected{a.uuid, b.uuid};
    expected.sort();
    EXPECT_EQ(uuids, expected);
    // Counts across the whole table, so it covers the early item as well as a and b.
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_link WHERE deleted = 0"), QStringList{"0"});
    EXPECT_EQ(events, 0);

    // Again, and for an unknown uuid: nothing is live, nothing travels.
    sent.clear();
    test::run(service->deleteLinkSet(set.uuid));
    test::run(service->deleteLinkSet(QStringLiteral("unknown")));
    test::run(service->deleteLink(a.uuid));
    settle();
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(LinkServiceTest, RowsOfBothKindsFromAnotherDeviceAreMergedWithoutHandOver) {
    const QString setUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString linkUuid = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    // One collection in the table's form (flags 1 and 0, times in milliseconds, a NULL counter),
    // one item as the other device's record writes it.
    const Json setRow = {{"id", 9},         {"uuid", setUuid},      {"userId", 5},      {"title", "from afar"},
                         {"tags", "a,b"},   {"top", 1},             {"favorite", 0},    {"linkCount", nullptr},
                         {"noteCount", 2},  {"docCount", 0},        {"docNodeCount", 0}, {"taskCount", 0},
                         {"taskNodeCount", 0}, {"fileCount", 0},    {"urlCount", 0},    {"deleted", 0},
                         {"createTime", 1700000000000LL}, {"updateTime", 1700000000000LL}};
    // This item goes through toJson, unlike the collection above, so both row forms are exercised.
    // Its userId of 5 is there to show below that the merge replaces it.
    ZorvLink link;
    link.uuid = linkUuid;
    link.userId = 5;
    link.linkSetId = setUuid;
    link.title = QStringLiteral("far item");
    link.orderIndex = 2;
    link.createTime = Moment::fromMillisecondsSinceEpoch(1700000000001LL);
    test::run(service->mergeRows(ZorvkeepDataType::linkSet, {setRow}));
    test::run(service->mergeRows(ZorvkeepDataType::link, {link.toJson()}));
    // An empty list and a kind this service does not keep must both pass without an error. The
    // link handed over as a note must not add a row either: the list below still holds one item.
    test::run(service->mergeRows(ZorvkeepDataType::link, {}));
    test::run(service->mergeRows(ZorvkeepDataType::note, {link.toJson()}));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(events, 0);
    const ZorvLinkSet stored = *test::run(service->queryLinkSet(setUuid));
    EXPECT_TRUE(stored.top);
    EXPECT_FALSE(stored.favorite);
    // The NULL counter reads back as 0, while the noteCount of 2 is kept.
    EXPECT_EQ(stored.linkCount, 0);
    EXPECT_EQ(stored.noteCount, 2);
    EXPECT_EQ(timeValue(stored.createTime).toInt(), 1700000000000LL);
    // Both rows came with userId 5 and are stored with 0; the item's other values survive, so its
    // orderIndex is still 2.
    EXPECT_EQ(column("SELECT userId FROM zorv_link_set"), QStringList{"0"});
    EXPECT_EQ(column("SELECT userId || '/' || orderIndex FROM zorv_link"), QStringList{"0/2"});
    EXPECT_EQ(test::run(service->queryLinkList(setUuid, QString())).size(), 1);

    // A later copy from the other device wins; an older one does not undo it.
    Json newer = setRow;
    // The newer copy is merged first. The older one, at 1700000001000, is later than the original
    // 1700000000000 but earlier than the 1700000005000 now stored, so it loses only if the
    // comparison uses the time of the last merged row.
    newer["title"] = "renamed afar";
    newer["updateTime"] = 1700000005000LL;
    Json older = setRow;
    older["title"] = "stale";
    older["updateTime"] = 1700000001000LL;
    test::run(service->mergeRows(ZorvkeepDataType::linkSet, {newer}));
    test::run(service->mergeRows(ZorvkeepDataType::linkSet, {older}));
    EXPECT_EQ(test::run(service->queryLinkSet(setUuid))->title, QStringLiteral("renamed afar"));
}

TEST_F(LinkServiceTest, OneInstancePerSpaceAndAnEmptyIdIsRefused) {
    // Both accessors reach the same object, and its notifier is the one other code gets for this
    // space, so listeners registered on either side meet.
    EXPECT_EQ(&ZorvLinkServiceImpl::getInstance(spaceId), service);
    EXPECT_EQ(&ZorvLinkService::get(spaceId), service);
    EXPECT_EQ(&service->dataChangeNotifier(), &DataChangeNotifier::getInstance(spaceId));
    try {
        ZorvLinkServiceImpl::getInstance(QString());
        FAIL();
    } catch (const ArgumentError &e) {
        // The error names the offending argument as well as giving the text, so both are checked.
        EXPECT_EQ(e.name(), QStringLiteral("spaceId"));
        EXPECT_EQ(e.message(), QStringLiteral("不能为空"));
    }
}

// A collection written field by field travels as stored after the write; one deleted meanwhile
// is neither written nor handed on.
TEST_F(LinkServiceTest, AFieldWiseWriteTravelsAsStoredAndADeletedCollectionNotAtAll) {
    const ZorvLinkSet read = collection(QStringLiteral("集合"));
    ZorvLinkSet renamed = read;
    renamed.title = QStringLiteral("别处的名字");
    test::run(service->updateLinkSet(renamed));
    settle();
    sent.clear();

    // This copy predates the rename and still holds the old title. Only linkCount is named in the
    // write, so the title must come from the stored row: the result has the new name together with
    // the count of 4.
    ZorvLinkSet stale = read;
    stale.linkCount = 4;
    const std::optional<ZorvLinkSet> stored = test::run(service->updateLinkSetFields(stale, {QStringLiteral("linkCount")}));
    settle();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("别处的名字"));
    EXPECT_EQ(stored->linkCount, 4);
    // The row that travels is the full stored one, not the stale copy, or the rename would be
    // undone on the other devices.
    const QList<Json> rows = rowsSent("linkSet");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["title"], "别处的名字");
    EXPECT_EQ(rows[0]["linkCount"], 4);

    test::run(service->deleteLinkSet(read.uuid));
    settle();
    sent.clear();
    // No live row is left to write, so the result is empty. The query below shows that the row is
    // still marked deleted, so the write did not revive it.
    EXPECT_FALSE(test::run(service->updateLinkSetFields(stale, {QStringLiteral("title")})));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT deleted FROM zorv_link_set WHERE uuid = ?"), sqlArgs(read.uuid)), QStringList{"1"});
    EXPECT_EQ(events, 0);
}

// What a deletion stores on this device is what travels, column by column: the other devices keep
// the row they were sent, so a stamp of the store's own beside the one sent would leave the devices
// with two versions of one deletion. Rows stamped ahead of the clock (written by a device whose
// clock runs ahead) move the stamp after them on both sides.
TEST_F(LinkServiceTest, ADeletionStoresTheRowsItHandsOn) {
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
    auto db = [this] { return test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId)))); };
    // Reads a row through the same converter and toJson as its record type, so stored and sent
    // rows compare in one form. Gives null unless exactly one row has the uuid.
    auto storedJson = [&](const QString &kind, const QString &uuid) {
        const QString table = kind == QStringLiteral("link") ? QStringLiteral("zorv_link") : QStringLiteral("zorv_link_set");
        const SqlRows rows = test::run(db()->query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE uuid = ?"),
                                                   sqlArgs(uuid)));
        if (rows.size() != 1)
            return Json();
        return kind == QStringLiteral("link") ? RowConverter<ZorvLink>::fromRow(rows.first()).toJson()
                                              : RowConverter<ZorvLinkSet>::fromRow(rows.first()).toJson();
    };
    struct Case {
        const char *name;
        bool wholeCollection;  // the collection with its items, or one item
        long long aheadMs;     // how far the rows' stored times run ahead of the clock
    } cases[] = {{"collection", true, 0}, {"collection ahead", true, 5000}, {"item", false, 0}, {"item ahead", false, 5000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZorvLinkSet set = collection(QString::fromLatin1(c.name));
        const ZorvLink a = item(set, QStringLiteral("a"));
        const ZorvLink b = item(set, QStringLiteral("b"));
        if (c.aheadMs > 0) {
            // The collection is put 7 ms after its item: with 5000, a is stamped 5000 ms ahead and
            // the collection 5007, so the newest time belongs to the collection. Item b keeps its
            // normal time.
            const long long ahead = Moment::now().millisecondsSinceEpoch() + c.aheadMs;
            // Direct SQL goes past the service, so moving the times hands nothing to sync.
            test::run(db()->execute(QStringLiteral("UPDATE zorv_link SET updateTime = ? WHERE uuid = ?"), sqlArgs(ahead, a.uuid)));
            test::run(db()->execute(QStringLiteral("UPDATE zorv_link_set SET updateTime = ? WHERE uuid = ?"),
                                    sqlArgs(ahead + 7, set.uuid)));
        }
        // Lets the rows of the three creations arrive before sent is cleared; a late one would be
        // counted as part of the deletion.
        settle();
        sent.clear();
        if (c.wholeCollection)
            test::run(service->deleteLinkSet(set.uuid));
        else
            test::run(service->deleteLink(a.uuid));
        settle();

        QStringList travelled;
        for (const SyncDataMessage &m : sent)
            for (const Json &row : m.rows) {
                const QString uuid = row["uuid"].get<QString>();
                travelled << m.dataType + u':' + uuid;
                const Json stored = storedJson(m.dataType, uuid);
                // Stops the whole test, because a null record has no keys and the first loop below
                // would pass without comparing anything.
                ASSERT_FALSE(stored.is_null()) << uuid.toStdString();
                // Two passes are needed: this one compares each stored value, with a key absent
                // from the sent row read as null, and the next finds keys that were sent but are
                // not stored.
                for (auto it = stored.begin(); it != stored.end(); ++it)
                    EXPECT_EQ(row.value(it.key(), Json()), it.value()) << m.dataType.toStdString() << " " << it.key();
                for (auto it = row.begin(); it != row.end(); ++it)
                    EXPECT_TRUE(stored.contains(it.key())) << it.key();
                EXPECT_EQ(row["deleted"], true);
                EXPECT_EQ(row["deleteTime"], row["updateTime"]);
                EXPECT_EQ(row["deleteBy"], "42");
            }
        travelled.sort();
        // Deleting one item sends that item alone; neither its sibling b nor the collection
        // travels.
        QStringList expected = c.wholeCollection
                                   ? QStringList{QStringLiteral("link:") + a.uuid, QStringLiteral("link:") + b.uuid,
                                                 QStringLiteral("linkSet:") + set.uuid}
                                   : QStringList{QStringLiteral("link:") + a.uuid};
        expected.sort();
        EXPECT_EQ(travelled, expected);
        // With 5000 ms ahead, the stamp must lie more than 4000 ms after the present clock. The
        // 1000 ms of slack covers the time passed since the rows were moved ahead, while a stamp
        // taken from the clock alone would fall far short.
        if (c.aheadMs > 0 && !sent.isEmpty()) {
            const Json first = sent.first().rows.first();
            EXPECT_GT(Moment::parse(first["deleteTime"].get<QString>()).millisecondsSinceEpoch(),
                      Moment::now().millisecondsSinceEpoch() + c.aheadMs - 1000);
        }
        // Deleting again changes nothing stored and hands nothing on.
        const Json before = storedJson(QStringLiteral("link"), a.uuid);
        sent.clear();
        if (c.wholeCollection)
            test::run(service->deleteLinkSet(set.uuid));
        else
            test::run(service->deleteLink(a.uuid));
        settle();
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(storedJson(QStringLiteral("link"), a.uuid), before);
    }
}
