// Linked collections and their items in a real space file.
#include "store_fixture.h"
#include "zorvline_local/local_zorv_link_service.h"
#include "zorvline_local/row_values.h"

#include <QSet>

#include <algorithm>
#include <random>
#include <stdexcept>

using namespace zorv;

namespace {

// Checks linked collections and their items through the link service on a real database file:
// deletion, list order, search, paging, merging and writes of single fields. The helpers linkSet()
// and item() create rows through the service, and list() and titles() turn query results into
// plain title lists to compare. Items refer to their collection by its uuid, so a collection has
// to be created or given its uuid first. Where a test needs a state the service does not produce,
// such as an old deletion time or a top of 2, it writes it with SQL through db().
class LinkStoreTest : public StoreTest {
protected:
    LocalZorvLinkService &links() { return LocalZorvLinkService::getInstance(path); }

    static Moment at(std::int64_t ms) { return Moment::fromMillisecondsSinceEpoch(ms); }
    // Returns the record the service hands back, not the one passed in, so the caller sees the
    // times that were filled in. Without a created value the service sets the creation time
    // itself.
    ZorvLinkSet linkSet(const QString &title, std::optional<QString> tags = std::nullopt,
                        std::optional<std::int64_t> created = std::nullopt, bool top = false,
                        std::optional<QString> description = std::nullopt) {
        ZorvLinkSet s;
        s.title = title;
        s.tags = tags;
        s.top = top;
        s.description = description;
        if (created)
            s.createTime = at(*created);
        return test::run(links().createLinkSet(s));
    }
    // An order of nullopt is stored as no order at all, which sorts differently from 0.
    ZorvLink item(const ZorvLinkSet &set, const QString &title, std::optional<std::int64_t> order,
                  std::optional<std::int64_t> created = std::nullopt) {
        ZorvLink l;
        l.linkSetId = set.uuid;
        l.title = title;
        l.type = QStringLiteral("note");
        l.orderIndex = order;
        if (created)
            l.createTime = at(*created);
        return test::run(links().createLink(l));
    }
    // A row without a title gives an empty entry, so the list keeps the same length and positions
    // as the query's result.
    static QStringList titles(const QList<ZorvLinkSet> &list) {
        QStringList out;
        for (const auto &s : list)
            out << s.title.value_or(QString());
        return out;
    }
    static QStringList titles(const QList<ZorvLink> &list) {
        QStringList out;
        for (const auto &l : list)
            out << l.title.value_or(QString());
        return out;
    }
    // Passes no cursor and so sees only the first page, which is enough for tests with a handful
    // of rows.
    QList<ZorvLinkSet> list(const QString &keyword, const QStringList &tags = {}) {
        return test::run(links().queryLinkSetList(keyword, tags, std::nullopt));
    }
};

} // namespace

TEST_F(LinkStoreTest, DeletingACollectionMarksItsLiveItemsWithItsTimeAndLeavesEarlierDeletionsAlone) {
    const ZorvLinkSet set = linkSet(QStringLiteral("reading"));
    const ZorvLinkSet other = linkSet(QStringLiteral("other"));
    const ZorvLink a = item(set, QStringLiteral("a"), 1);
    const ZorvLink b = item(set, QStringLiteral("b"), 2);
    const ZorvLink gone = item(set, QStringLiteral("gone"), 3);
    const ZorvLink elsewhere = item(other, QStringLiteral("elsewhere"), 1);
    // Written with SQL to get the fixed old time 1000. A deletion through the service just now
    // could fall into the same millisecond as the collection's, and the two could not be told
    // apart.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_link SET deleted = 1, deleteTime = 1000 WHERE uuid = ?"),
                            sqlArgs(gone.uuid)));

    const QList<ZorvLink> marked = test::run(links().deleteLinkSet(set.uuid));

    // The items it marked come back, as stored and now deleted; the earlier deletion is not among them.
    QStringList markedTitles = titles(marked);
    // Sorted because the test sets no rule for the order in which the marked items are returned.
    markedTitles.sort();
    EXPECT_EQ(markedTitles, (QStringList{"a", "b"}));
    const std::int64_t setTime = column("SELECT deleteTime FROM zorv_link_set WHERE uuid = ?", sqlArgs(set.uuid))
                                     .first()
                                     .toLongLong();
    // Shows that a real time was written: a NULL would read as 0 here. It also keeps the
    // collection's time distinct from the 1000 of the earlier deletion.
    EXPECT_GT(setTime, 1000);
    for (const ZorvLink &l : marked) {
        EXPECT_TRUE(l.deleted);
        // Equal to the millisecond, so the items marked together with a collection can be
        // recognised by its time.
        EXPECT_EQ(timeValue(l.deleteTime).toInt(), setTime);
        EXPECT_EQ(l.linkSetId, set.uuid);
    }
    struct Case {
        QString uuid;
        int deleted;
        // In this table -1 stands for a NULL deleteTime, the state of a row that was not deleted.
        std::int64_t deleteTime;
    } cases[] = {{a.uuid, 1, setTime}, {b.uuid, 1, setTime}, {gone.uuid, 1, 1000}, {elsewhere.uuid, 0, -1}};
    for (const Case &c : cases) {
        const SqlRow row =
            rows(QStringLiteral("SELECT deleted, deleteTime, updateTime, deleteBy FROM zorv_link WHERE uuid = ?"),
                 sqlArgs(c.uuid))
                .first();
        EXPECT_EQ(row.value("deleted").toInt(), c.deleted) << c.uuid.toStdString();
        EXPECT_EQ(row.value("deleteTime").isNull() ? -1 : row.value("deleteTime").toInt(), c.deleteTime);
        EXPECT_TRUE(row.value("deleteBy").isNull()); // the store touches only the flag and the time
    }
    EXPECT_FALSE(test::run(links().queryLinkSet(set.uuid)));
    EXPECT_TRUE(test::run(links().queryLinkList(set.uuid, QString())).isEmpty());
    // The items are already deleted, so a second call finds no live ones and returns an empty
    // list; their times are not renewed.
    EXPECT_TRUE(test::run(links().deleteLinkSet(set.uuid)).isEmpty()); // again: nothing left to mark
    EXPECT_NO_THROW(test::run(links().deleteLinkSet(QStringLiteral("missing"))));
    EXPECT_NO_THROW(test::run(links().deleteLink(QStringLiteral("missing"))));
}

// Sort keys are orderIndex ascending with NULL first, then createTime descending. Traced: the
// unordered rows give 200, 100; order 1 gives 300, 100; order 2 comes last.
TEST_F(LinkStoreTest, ItemsWithoutOrderComeFirstThenByOrderEachNewestFirst) {
    const ZorvLinkSet set = linkSet(QStringLiteral("s"));
    item(set, QStringLiteral("second"), 2, 100);
    item(set, QStringLiteral("first"), 1, 100);
    item(set, QStringLiteral("unordered old"), std::nullopt, 100);
    item(set, QStringLiteral("unordered new"), std::nullopt, 200);
    item(set, QStringLiteral("first newer"), 1, 300);
    // With order 0 this item would stand between the unordered ones and "first" if the list failed
    // to leave out deleted rows.
    const ZorvLink deleted = item(set, QStringLiteral("deleted"), 0);
    test::run(links().deleteLink(deleted.uuid));
    EXPECT_EQ(titles(test::run(links().queryLinkList(set.uuid, QString()))),
              (QStringList{"unordered new", "unordered old", "first newer", "first", "second"}));
    // The keyword ignores case, and its matches keep the order of the full list.
    EXPECT_EQ(titles(test::run(links().queryLinkList(set.uuid, QStringLiteral("FIRST")))),
              (QStringList{"first newer", "first"}));
    EXPECT_FALSE(test::run(links().queryLink(deleted.uuid)));
}

TEST_F(LinkStoreTest, RowsReadBackAsTheRecordsWroteThem) {
    // Only a stored 1 pins: a collection stored with top 2 reads, and lists, as not pinned.
    const ZorvLinkSet two = linkSet(QStringLiteral("two"), std::nullopt, 500);
    const ZorvLinkSet pinned = linkSet(QStringLiteral("pinned"), std::nullopt, 100, true);
    linkSet(QStringLiteral("newest"), std::nullopt, 900);
    // Needs SQL because the record's top is a bool and cannot carry a 2. The NULL count checks
    // that a missing number reads as 0.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_link_set SET top = 2, linkCount = NULL WHERE uuid = ?"),
                            sqlArgs(two.uuid)));
    const ZorvLinkSet read = *test::run(links().queryLinkSet(two.uuid));
    EXPECT_FALSE(read.top);
    EXPECT_EQ(read.linkCount, 0);
    // The pinned row leads although it is the oldest (100), then 900 before 500. Sorting by the
    // raw column would put the 2 ahead of the 1, so the query has to compare with 1 just as the
    // reading does.
    EXPECT_EQ(titles(list(QString())), (QStringList{"pinned", "newest", "two"}));
    EXPECT_TRUE(test::run(links().queryLinkSet(pinned.uuid))->top);

    // A caller's createTime stays; a missing one is filled; the user is always 0.
    ZorvLinkSet given;
    // Must not be stored: the service writes 0 whatever the caller's record says.
    given.userId = 77;
    given.createTime = at(1234);
    given.noteCount = 3;
    const ZorvLinkSet created = test::run(links().createLinkSet(given));
    EXPECT_EQ(timeValue(created.createTime).toInt(), 1234);
    EXPECT_TRUE(created.updateTime.has_value());
    EXPECT_EQ(column("SELECT userId FROM zorv_link_set WHERE uuid = ?", sqlArgs(given.uuid)), QStringList{"0"});
    const ZorvLinkSet back = *test::run(links().queryLinkSet(given.uuid));
    EXPECT_EQ(back.noteCount, 3);
    EXPECT_EQ(back.userId, 0);

    // An update rewrites the whole row and creates none for an unknown uuid.
    ZorvLinkSet changed = back;
    // Starts from the record read back, because the update writes every column; a record holding
    // only the new title would wipe the counts.
    changed.title = QStringLiteral("renamed");
    const ZorvLinkSet written = test::run(links().updateLinkSet(changed));
    EXPECT_GT(timeValue(written.updateTime).toInt(), 1234);
    EXPECT_EQ(test::run(links().queryLinkSet(given.uuid))->title, QStringLiteral("renamed"));
    // A new record with a uuid that no row has. The update matches nothing and neither throws nor
    // inserts.
    ZorvLinkSet ghost;
    test::run(links().updateLinkSet(ghost));
    EXPECT_FALSE(test::run(links().queryLinkSet(ghost.uuid)));
    // Uuids read back in lower case.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_link_set SET uuid = upper(uuid) WHERE uuid = ?"),
                            sqlArgs(given.uuid)));
    // Looked up by title, since the stored uuid no longer has the same letters as given.uuid.
    EXPECT_EQ(list(QStringLiteral("renamed")).first().uuid, given.uuid);
}

// Tags are stored as one text separated by commas. A tag matches a whole name between commas with
// surrounding blanks ignored, so "ab" finds "ab,cd" and " cd , ab " but not "abc".
TEST_F(LinkStoreTest, TagsMatchWholeNamesAndTextMatchesLiterally) {
    linkSet(QStringLiteral("abc only"), QStringLiteral("abc"));
    linkSet(QStringLiteral("ab and cd"), QStringLiteral("ab,cd"));
    linkSet(QStringLiteral("blanks"), QStringLiteral(" cd , ab "));
    linkSet(QStringLiteral("percent"), QStringLiteral("50%,a_b"));
    // The emoji lies outside the 16-bit range and takes two units in a QString, so matching must
    // not split or escape it by single units.
    linkSet(QStringLiteral("cjk"), QStringLiteral("工作,😀"));
    linkSet(QStringLiteral("no tags"));
    // This row and "1000 done" form a pair: with the percent sign taken as a LIKE wildcard, the
    // keyword "100%" would find both.
    linkSet(QStringLiteral("100% done"), std::nullopt, std::nullopt, false, QStringLiteral("plain"));
    linkSet(QStringLiteral("1000 done"), std::nullopt, std::nullopt, false, QStringLiteral("under_score"));
    // The counterpart of "under_score": an underscore taken as a wildcard would match the X. Both
    // texts are descriptions, so these cases also show that the keyword searches there.
    linkSet(QStringLiteral("x"), std::nullopt, std::nullopt, false, QStringLiteral("underXscore"));
    struct Case {
        const char *name;
        QString keyword;
        QStringList tags;
        QStringList expected;
    } cases[] = {
        {"a tag is a whole name", {}, {"ab"}, {"ab and cd", "blanks"}},
        {"every tag must be there", {}, {"ab", "cd"}, {"ab and cd", "blanks"}},
        {"a name found only inside another", {}, {"b"}, {}},
        {"percent is no wildcard", {}, {"50%"}, {"percent"}},
        {"percent alone finds nothing", {}, {"%"}, {}},
        {"underscore is no wildcard", {}, {"aXb"}, {}},
        {"underscore itself", {}, {"a_b"}, {"percent"}},
        {"letters beyond ASCII", {}, {"工作"}, {"cjk"}},
        {"emoji", {}, {"😀"}, {"cjk"}},
        {"blank tags are ignored", {}, {" ", ""}, {"abc only", "ab and cd", "blanks", "percent", "cjk", "no tags", "100% done", "1000 done", "x"}},
        {"keyword in the title", QStringLiteral("DONE"), {}, {"100% done", "1000 done"}},
        {"keyword percent", QStringLiteral("100%"), {}, {"100% done"}},
        {"keyword underscore", QStringLiteral("under_score"), {}, {"1000 done"}},
        {"keyword and tag", QStringLiteral("and"), {"cd"}, {"ab and cd"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got = titles(list(c.keyword, c.tags));
        // Both sides are sorted because this table is about which rows match. Rows created in
        // quick succession can share a millisecond, which leaves their order to their uuids.
        got.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}

// Every live collection comes exactly once, in the list's order, when the
// pages are read with the cursor after each page's last row: pinned rows
// older than unpinned ones, rows sharing one millisecond across a page's end,
// and rows without a creation time.
TEST_F(LinkStoreTest, PagesFollowTheListOrderWithoutGapsOrRepeats) {
    // The fixed seed gives the same times on every run, so the number of rows per time does not
    // vary.
    std::mt19937 rng(7);
    QList<ZorvLinkSet> all;
    for (int i = 0; i < 1230; ++i) {
        ZorvLinkSet s;
        s.title = QStringLiteral("s%1").arg(i);
        // Few distinct times, so that many rows share one, also across page ends.
        if (i % 97 != 5)
            s.createTime = at(1000 + std::int64_t(rng() % 40) * 10);
        // Pins 26 rows: 3, 53 and so on up to 1203, plus the last one, 1229.
        s.top = i % 50 == 3 || i == 1229;
        if (i == 1229)
            s.createTime = at(1); // the oldest of all, but pinned
        // Marks six rows (17, 228, 439, 650, 861, 1072), which leaves 1224 live ones for the
        // pages.
        s.deleted = i % 211 == 17;
        all.append(s);
    }
    // The batch insert keeps a missing creation time, whereas createLinkSet would fill it in and
    // the rows without a time would be lost to this test.
    test::run(links().batchInsertLinkSets(all));

    QList<ZorvLinkSet> expected;
    for (const ZorvLinkSet &s : all)
        if (!s.deleted)
            expected.append(s);
    std::sort(expected.begin(), expected.end(), [](const ZorvLinkSet &a, const ZorvLinkSet &b) {
        if (a.top != b.top)
            return a.top;
        // The smallest value puts rows without a time after all dated ones of their group, as
        // SQLite does with NULL in a descending sort.
        const std::int64_t ta = a.createTime ? a.createTime->millisecondsSinceEpoch() : INT64_MIN;
        const std::int64_t tb = b.createTime ? b.createTime->millisecondsSinceEpoch() : INT64_MIN;
        if (ta != tb)
            return ta > tb;
        // The uuid decides between equal times. Without a last unique key the order within one
        // millisecond would be open, and a page ending there could skip or repeat rows.
        return a.uuid > b.uuid;
    });

    QStringList seen;
    // An empty cursor asks for the first page.
    std::optional<LinkSetListCursor> cursor;
    int pages = 0;
    for (;;) {
        const QList<ZorvLinkSet> page = test::run(links().queryLinkSetList(QString(), {}, cursor));
        if (page.isEmpty())
            break;
        ASSERT_LE(page.size(), LocalZorvLinkService::kListLimit);
        ++pages;
        for (const ZorvLinkSet &s : page)
            seen << s.uuid;
        // The next page starts after this row's place in the sort order, so the cursor has to tell
        // apart rows that agree in pin and time.
        cursor = LinkSetListCursor::after(page.last());
        // Ends the test if the cursor stops moving forward; the loop would otherwise run forever.
        ASSERT_LT(pages, 10);
    }
    // The final empty page is not counted. 1224 rows make three full-as-possible pages only while
    // a page holds 408 to 611 rows, so a change of kListLimit beyond that needs a new number here.
    EXPECT_EQ(pages, 3);
    QStringList expectedUuids;
    for (const ZorvLinkSet &s : expected)
        expectedUuids << s.uuid;
    // Three checks from coarse to exact: the count shows missing or extra rows, the set shows
    // repeats, and the last comparison shows the order.
    EXPECT_EQ(seen.size(), expectedUuids.size());
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), seen.size());
    EXPECT_EQ(seen, expectedUuids);
}

TEST_F(LinkStoreTest, MergedRowsReplaceByUuidWithTheLocalUser) {
    ZorvLinkSet s;
    s.title = QStringLiteral("from afar");
    s.userId = 9;
    s.createTime = at(5);
    ZorvLink l;
    // The link goes by uuid, which is the same in every database, so items can be merged without
    // knowing the collection's local row id.
    l.linkSetId = s.uuid;
    l.userId = 9;
    l.title = QStringLiteral("item");
    test::run(links().batchInsertLinkSets({s}));
    test::run(links().batchInsertLinks({l}));
    s.title = QStringLiteral("changed afar");
    test::run(links().batchInsertLinkSets({s}));
    // One element means the second batch replaced the row with this uuid and did not add another.
    // The 9 of the incoming record has become 0.
    EXPECT_EQ(column("SELECT title || '/' || userId FROM zorv_link_set"), QStringList{"changed afar/0"});
    EXPECT_EQ(column("SELECT userId FROM zorv_link"), QStringList{"0"});
    // Merged rows keep their times: none is filled in.
    EXPECT_EQ(column("SELECT COALESCE(updateTime, 'none') FROM zorv_link"), QStringList{"none"});
    // Empty batches must write nothing, so SQLite's count of written rows has to stay the same.
    const std::int64_t before = rows(QStringLiteral("SELECT total_changes()")).first().at(0).toInt();
    test::run(links().batchInsertLinks({}));
    test::run(links().batchInsertLinkSets({}));
    EXPECT_EQ(rows(QStringLiteral("SELECT total_changes()")).first().at(0).toInt(), before);
}

// A collection written field by field keeps what another writer changed since it was read; a
// deleted collection stays deleted; names are checked.
TEST_F(LinkStoreTest, AFieldWiseWriteTouchesOnlyItsColumnsOfALiveCollection) {
    const ZorvLinkSet read = linkSet(QStringLiteral("集合"), QStringLiteral("甲"));
    ZorvLinkSet renamed = read;
    renamed.title = QStringLiteral("别处的名字");
    // Plays the other writer: the stored title changes after "read" was taken, so copies of "read"
    // are out of date from here on.
    test::run(links().updateLinkSet(renamed));

    // Still holds the old title. Writing it with updateLinkSet would bring that title back; naming
    // just the two counts keeps the new one.
    ZorvLinkSet stale = read;
    stale.linkCount = 3;
    stale.noteCount = 2;
    EXPECT_TRUE(test::run(links().updateLinkSetFields(stale, {QStringLiteral("linkCount"), QStringLiteral("noteCount")})));
    const std::optional<ZorvLinkSet> now = test::run(links().queryLinkSet(read.uuid));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->title, QStringLiteral("别处的名字"));
    EXPECT_EQ(now->tags, QStringLiteral("甲"));
    EXPECT_EQ(now->linkCount, 3);
    EXPECT_EQ(now->noteCount, 2);

    // Column names cannot be bound as SQL parameters, so a name outside the permitted ones must
    // throw, even when it is a real column like uuid or contains SQL of its own.
    for (const char *refused : {"deleted", "uuid", "userId", "deleteTime", "updateTime", "title = 'x', deleted", "nosuch"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(test::run(links().updateLinkSetFields(stale, {QString::fromUtf8(refused)})), std::invalid_argument);
    }
    test::run(links().deleteLinkSet(read.uuid));
    // A permitted field on a deleted collection is not an error: the call returns false and writes
    // nothing, so a late writer can tell that the collection is gone.
    EXPECT_FALSE(test::run(links().updateLinkSetFields(stale, {QStringLiteral("title")})));
    EXPECT_EQ(column("SELECT deleted FROM zorv_link_set WHERE uuid = ?", sqlArgs(read.uuid)), QStringList{"1"});
}
