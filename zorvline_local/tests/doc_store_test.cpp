// Document repositories, groups, page trees and page contents in a real space file.
#include "store_fixture.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <cstdlib>

#include <functional>
#include <random>
#include <stdexcept>

using namespace zorv;

namespace {

// Drives the document services against a real space file and checks both what the calls return and
// what the rows hold, read back with plain SQL. The helpers build on each other: a repository
// gives its uuid to a group, the group gives both uuids to a node, and the node gives its places,
// title and tags to a content, so a test calls them in that order. Objects have their uuid from
// construction, before they are stored, which lets some tests store a content whose node has no
// row. Raw SQL puts rows into states the services would not leave, and the services must then read
// them by their own rules.
class DocStoreTest : public StoreTest {
protected:
    // Looked up by the fixture's path at each call, so the helpers keep no reference of their own
    // and follow the path the fixture has at that moment.
    LocalZorvDocService &docs() { return LocalZorvDocService::getInstance(path); }
    LocalZorvDocContentService &contents() { return LocalZorvDocContentService::getInstance(path); }

    // The store writes into the object it is handed, so the returned repository carries the user
    // id and the times set at creation. Pass a creation time where a test depends on order;
    // without one the store's clock decides, and two repositories made in a row may share a
    // millisecond.
    ZorvDocRepository repo(const QString &title = QStringLiteral("repo"), std::optional<QString> tags = std::nullopt,
                           std::optional<Moment> created = std::nullopt) {
        ZorvDocRepository r;
        r.title = title;
        r.tags = tags;
        r.createTime = created;
        test::run(docs().createDocRepository(r));
        return r;
    }
    ZorvDocGroup group(const ZorvDocRepository &r, const QString &title = QStringLiteral("group")) {
        ZorvDocGroup g;
        g.title = title;
        g.docRepoId = r.uuid;
        test::run(docs().createDocGroup(g));
        return g;
    }
    // The repository comes from the group and not from a parameter, so the group must have been
    // made with its docRepoId set. The parent is a node's uuid, and nothing here checks that it
    // lies in the same group.
    ZorvDocNode node(const ZorvDocGroup &g, const QString &title = QStringLiteral("page"),
                     std::optional<QString> tags = std::nullopt, std::optional<QString> parent = std::nullopt) {
        ZorvDocNode n;
        n.title = title;
        n.docRepoId = g.docRepoId;
        n.docGroupId = g.uuid;
        n.puuid = parent;
        n.tags = tags;
        test::run(docs().createDocNode(n));
        return n;
    }
    // A content of the node as the editor saves it.
    static ZorvDocNodeContent pageOf(const ZorvDocNode &n, const QString &text,
                                     std::optional<Moment> created = std::nullopt) {
        // The text is stored twice, as plain text and inside the body's JSON. A search that also
        // reads the body therefore meets the word "text" and the JSON's braces and quotes in each
        // page made here, so a test keyword must not be one of those.
        ZorvDocNodeContent c;
        c.docNodeId = n.uuid;
        c.docRepoId = n.docRepoId;
        c.docGroupId = n.docGroupId;
        c.title = n.title;
        c.tags = n.tags;
        c.textContent = text;
        c.docNodeContent = QStringLiteral("{\"text\":\"") + text + QStringLiteral("\"}");
        c.createTime = created;
        return c;
    }
    // Takes a copy, because the save writes the stored uuid, user id and times back into the
    // object it is given. The caller's own object stays as it was; use the returned one to see
    // what the store decided.
    ZorvDocNodeContent save(ZorvDocNodeContent c) {
        EXPECT_EQ(test::run(contents().updateDocNodeContent(c)).code, 200);
        return c;
    }
    // Gives the first value of the first row as a number. A query without rows also gives 0, so a
    // 0 does not tell a missing row from a stored zero.
    int count(const QString &sql, SqlArgs args = {}) { return column(sql, args).value(0).toInt(); }
    // SQLite counts the rows inserted, updated or deleted on this connection since it was opened.
    // Two readings can be compared only while the same connection stays open; an equal pair shows
    // that no row was written between them.
    std::int64_t totalChanges() { return rows(QStringLiteral("SELECT total_changes()")).first().at(0).toInt(); }
    // Keeps the order of the list, so a comparison also checks the sorting. A content without a
    // title gives an empty string and still takes its place, so the length is right too.
    static QStringList titlesOf(const QList<ZorvDocNodeContent> &list) {
        QStringList out;
        for (const auto &c : list)
            out << c.title.value_or(QString());
        return out;
    }
    static QStringList namesOf(const Json &data) {
        QStringList out;
        for (const Json &item : data)
            out << item["title"].get<QString>();
        return out;
    }
};

} // namespace

// ---- saves of page contents

TEST_F(DocStoreTest, ContentSavesKeepOneRowPerPageAndAddAVersionFromTheSecondSaveOn) {
    // What the page's content row looks like before the save under test: no row, a live one, or
    // one marked deleted.
    enum class Before { nothing, live, deleted };
    struct Case {
        const char *name;
        Before before;
        bool nodeRow;   // the page's node exists
        bool newObject; // the save hands in a content object with a uuid of its own
        int versions;   // history versions written by the save
    };
    // A version is written when the page already had a content row and its node exists. So a first
    // save gives 0 versions, a second gives 1, and a save over a deleted row also gives 1 because
    // that row is still there; a second save of a page without a node row gives 0.
    const Case cases[] = {
        {"first save", Before::nothing, true, false, 0},
        {"second save", Before::live, true, false, 1},
        {"second save of a new object", Before::live, true, true, 1},
        {"save of a deleted content revives it", Before::deleted, true, false, 1},
        {"first save without a node row", Before::nothing, false, false, 0},
        {"second save without a node row", Before::live, false, false, 0},
    };
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case, with a uuid of its own, so the rows counted by docNodeId below
        // belong to this case alone although the cases share one group.
        ZorvDocNode n;
        n.docRepoId = r.uuid;
        n.docGroupId = g.uuid;
        n.title = QString::fromUtf8(c.name);
        if (c.nodeRow)
            test::run(docs().createDocNode(n));
        std::optional<ZorvDocNodeContent> first;
        std::int64_t firstId = 0;
        if (c.before != Before::nothing) {
            first = save(pageOf(n, QStringLiteral("first")));
            // Kept to show later that the second save updated this row in place. A delete followed
            // by an insert would leave one row as well, but could give it another id.
            firstId = count("SELECT id FROM zorv_doc_node_content WHERE docNodeId = ?", sqlArgs(n.uuid));
            // Only the row is marked. The object in first still says it is live, as an editor
            // would that was opened before the deletion, and saving it must bring the row back.
            if (c.before == Before::deleted)
                test::run(db()->execute(QStringLiteral("UPDATE zorv_doc_node_content SET deleted = 1 WHERE docNodeId = ?"),
                                        sqlArgs(n.uuid)));
        }
        // Either the object of the first save, with the stored uuid, or one built afresh with a
        // uuid and no creation time. A case without a first save takes the second way too. The
        // text is set on the next line in both ways, so the checks below can expect "second"
        // throughout.
        ZorvDocNodeContent next = first && !c.newObject ? *first : pageOf(n, QStringLiteral("second"));
        next.textContent = QStringLiteral("second");
        const QString handedIn = next.uuid;
        const ZorvDocNodeContent saved = save(next);

        // There is no condition on deleted here, so a second row for the page would fail the size
        // check even if it were marked deleted.
        const SqlRows stored =
            rows(QStringLiteral("SELECT id, uuid, deleted, userId, textContent, createTime, updateTime FROM "
                                "zorv_doc_node_content WHERE docNodeId = ?"),
                 sqlArgs(n.uuid));
        ASSERT_EQ(stored.size(), 1);
        const SqlRow &row = stored.first();
        EXPECT_EQ(row.value("textContent").toText(), QStringLiteral("second"));
        EXPECT_EQ(row.value("deleted").toInt(), 0);
        EXPECT_EQ(row.value("userId").toInt(), 0);
        EXPECT_EQ(saved.userId, 0);
        EXPECT_FALSE(saved.deleted);
        // Both times are dereferenced or compared below, so the test stops here if the save left
        // one out.
        ASSERT_TRUE(saved.createTime && saved.updateTime);
        if (first) {
            // The stored row keeps its id and uuid, and the object carries that uuid back.
            EXPECT_EQ(row.value("id").toInt(), firstId);
            EXPECT_EQ(row.value("uuid").toText(), first->uuid);
            EXPECT_EQ(saved.uuid, first->uuid);
            // A new object without a creation time keeps the page's.
            EXPECT_EQ(row.value("createTime").toInt(), timeValue(first->createTime).toInt());
            EXPECT_EQ(timeValue(saved.createTime), timeValue(first->createTime));
        } else {
            // A page's first body takes a uuid made from the page's, the same on every device,
            // whatever uuid the object came with.
            EXPECT_NE(row.value("uuid").toText(), handedIn);
            // The expected uuid is worked out here independently of the store, from a fixed
            // namespace and the page's uuid. A version 5 uuid depends on nothing else, so the
            // constant must be the one the store uses; another one would give the same page a
            // different content uuid.
            EXPECT_EQ(row.value("uuid").toText(),
                      QUuid::createUuidV5(QUuid(QStringLiteral("6f1c3a52-5d1e-4b8e-9a57-2f0c8e3d4b71")), n.uuid.toUtf8())
                          .toString(QUuid::WithoutBraces));
            EXPECT_EQ(saved.uuid, row.value("uuid").toText());
        }

        const SqlRows versions = rows(QStringLiteral("SELECT * FROM zorv_doc_node_content_record WHERE docNodeId = ?"),
                                      sqlArgs(n.uuid));
        ASSERT_EQ(int(versions.size()), c.versions);
        if (c.versions == 1) {
            const SqlRow &v = versions.first();
            // A version's name is its creation time in milliseconds written as text, and that time
            // is the update time of the save that made it. The two columns and the saved object
            // must therefore agree to the millisecond.
            EXPECT_EQ(v.value("version").toText(), QString::number(v.value("createTime").toInt()));
            EXPECT_EQ(v.value("createTime").toInt(), timeValue(saved.updateTime).toInt());
            EXPECT_EQ(v.value("docContentId").toText(), first->uuid);
            EXPECT_EQ(v.value("textContent").toText(), QStringLiteral("second"));
            EXPECT_EQ(v.value("docRepoId").toText(), r.uuid);
            // A version made by a save leaves these columns null, the user id included, although
            // the content row itself has user id 0. The title and tags are absent because the
            // page's own are to be used with it.
            for (const char *none : {"userId", "title", "tags", "updateTime", "createBy"})
                EXPECT_TRUE(v.value(QString::fromLatin1(none)).isNull()) << none;
            EXPECT_EQ(v.value("top").toInt(), 0);
            EXPECT_EQ(v.value("deleted").toInt(), 0);
        }
    }
}

// A page's content is where its node is, however it was stored: a save that names no
// repository, group or title (as an import wrote them), a save by an editor opened before the
// page moved to another group, and rows merged from elsewhere without them. The searches then
// find it in its repository and group, under its title.
TEST_F(DocStoreTest, PageContentsAreWhereTheirNodeIs) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup before = group(r, QStringLiteral("before")), after = group(r, QStringLiteral("after"));
    // A content that names its node and nothing else about its place: no repository, no group and
    // no title. Whatever the checks find in those columns was filled in by the store from the
    // node.
    auto bare = [](const ZorvDocNode &n, const QString &text) {
        ZorvDocNodeContent c;
        c.docNodeId = n.uuid;
        c.textContent = text;
        return c;
    };
    struct Case {
        const char *name;
        // Each case stores its page in its own way with the keyword in both title and text, and
        // returns the node in its final state, which the checks take as the truth.
        std::function<ZorvDocNode(const QString &keyword)> store; // gives the node as it is now
    };
    const std::vector<Case> cases = {
        {"a first save naming nothing",
         [&](const QString &keyword) {
             const ZorvDocNode n = node(after, QStringLiteral("导入的页 ") + keyword);
             save(bare(n, keyword));
             return n;
         }},
        {"a later save naming nothing",
         [&](const QString &keyword) {
             const ZorvDocNode n = node(after, QStringLiteral("再存 ") + keyword);
             save(bare(n, QStringLiteral("first")));
             save(bare(n, keyword));
             return n;
         }},
        {"a save with the group the page had when its editor opened",
         [&](const QString &keyword) {
             // The object in opened still names the group "before" when it is saved after the
             // move. If the save took the group from the object, it would carry the content back
             // to the old group and the page would be missed in the new one.
             ZorvDocNode n = node(before, QStringLiteral("移动的页 ") + keyword);
             const ZorvDocNodeContent opened = save(pageOf(n, QStringLiteral("first")));
             n.docGroupId = after.uuid;
             test::run(docs().updateDocNode(n));
             ZorvDocNodeContent typed = opened;
             typed.textContent = keyword;
             save(typed);
             return n;
         }},
        {"merged rows naming nothing",
         [&](const QString &keyword) {
             const ZorvDocNode n = node(after, QStringLiteral("合并的页 ") + keyword);
             test::run(docs().batchInsertDocNodeContents({bare(n, keyword)}));
             return n;
         }},
        {"merged rows naming nothing, their node merged after them",
         [&](const QString &keyword) {
             // The content arrives while its node has no row, so nothing can be filled in at that
             // moment. Storing the node afterwards has to complete the content row that is already
             // waiting for it.
             ZorvDocNode n;
             n.title = QStringLiteral("后到的页 ") + keyword;
             n.docRepoId = r.uuid;
             n.docGroupId = after.uuid;
             test::run(docs().batchInsertDocNodeContents({bare(n, keyword)}));
             test::run(docs().batchInsertDocNodes({n}));
             return n;
         }},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The number makes the keyword different for each case, here 0 to 4. All the pages share
        // one space file, so a common keyword would find the pages of earlier cases as well.
        const QString keyword = QStringLiteral("关键词%1🔎").arg(i++);
        const ZorvDocNode n = c.store(keyword);
        const SqlRows stored = rows(QStringLiteral("SELECT docRepoId, docGroupId, title FROM zorv_doc_node_content "
                                                   "WHERE docNodeId = ?"),
                                    sqlArgs(n.uuid));
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().value("docRepoId").toText(), r.uuid);
        EXPECT_EQ(stored.first().value("docGroupId").toText(), after.uuid);
        EXPECT_EQ(stored.first().value("title").toText(), *n.title);
        EXPECT_EQ(titlesOf(test::run(contents().searchDocByKeyword(after.uuid, r.uuid, keyword, std::nullopt))),
                  QStringList{*n.title});
        // The old group must find nothing, which matters most for the moved page: its content was
        // first stored there.
        EXPECT_TRUE(test::run(contents().searchDocByKeyword(before.uuid, r.uuid, keyword, std::nullopt)).isEmpty());
        EXPECT_EQ(titlesOf(test::run(docs().queryDocList(keyword, {}, QString(), std::nullopt))), QStringList{*n.title});
    }
}

// A page's saved versions are read back for its history: newest first, shortened in the list
// (no body, the text and pictures cut at 4,096 characters, their whole sizes beside), whole one
// by one; a version kept aside for another writer keeps that writer's title, tags and kind.
TEST_F(DocStoreTest, APagesVersionsAreReadBackForItsHistory) {
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r), QStringLiteral("页"));
    // 1 + 5,000 + 2 = 5,003 characters, past the 4,096 of the list. The two spaces at the end tell
    // the two readings apart: the size is counted on the trimmed text, 5,001, while the whole
    // version gives back all 5,003.
    const QString longText = QStringLiteral("长") + QString(5000, u'x') + QStringLiteral("  ");
    ZorvDocNodeContent page = save(pageOf(n, QStringLiteral("第一版")));
    page.textContent = longText;
    page.images = QString(5000, u'i');
    page = save(page);
    // A copy of the saved page, so it names the same node; what differs is set below. Keeping it
    // adds a version without touching the page's content row.
    ZorvDocNodeContent other = page;
    other.title = QStringLiteral("别处的标题");
    other.tags = QStringLiteral("别处");
    other.docNodeType = QStringLiteral("mindmap");
    other.textContent = QStringLiteral("别处的版本");
    test::run(contents().keepVersion(other));
    // A page needs two saves before it has a version. This one has a version of its own, so the
    // list of exactly two below also shows that versions of other pages stay out.
    const ZorvDocNode elsewhere = node(group(r), QStringLiteral("另一页"));
    save(pageOf(elsewhere, QStringLiteral("a")));
    save(pageOf(elsewhere, QStringLiteral("b")));

    const QList<ZorvDocNodeContentRecord> listed = test::run(contents().queryContentRecords(n.uuid));
    // Three things were written for the page but two versions exist: the first save made none, the
    // second made one, and the kept one was added last and so comes first.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].textContent, QStringLiteral("别处的版本"));
    EXPECT_EQ(listed[0].title, QStringLiteral("别处的标题"));
    EXPECT_EQ(listed[0].tags, QStringLiteral("别处"));
    EXPECT_EQ(listed[0].docNodeType, QStringLiteral("mindmap"));
    EXPECT_EQ(listed[1].textContent->size(), 4096);
    EXPECT_EQ(listed[1].images->size(), 4096);
    EXPECT_FALSE(listed[1].title); // a save's version names no title: the page's is shown
    for (const ZorvDocNodeContentRecord &v : listed) {
        EXPECT_FALSE(v.docNodeContent);
        EXPECT_EQ(v.docNodeId, n.uuid);
    }
    const QHash<QString, NoteRecordSize> sizes = test::run(contents().queryContentRecordSizes(n.uuid));
    EXPECT_EQ(sizes.value(listed[1].uuid).text, longText.trimmed().size());
    // The body was not changed by the second save, so its size is that of the first one's short
    // JSON, 14 characters, and not of the long text.
    EXPECT_EQ(sizes.value(listed[1].uuid).content, page.docNodeContent->size());
    const std::optional<ZorvDocNodeContentRecord> whole = test::run(contents().queryContentRecord(listed[1].uuid));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->textContent, longText);
    EXPECT_EQ(whole->docNodeContent, page.docNodeContent);
    // A version marked deleted is neither listed nor read.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_doc_node_content_record SET deleted = 1 WHERE uuid = ?"),
                            sqlArgs(listed[0].uuid)));
    // One of the two versions is left in the list, and asking for the marked one by its uuid gives
    // nothing, so both ways of reading apply the same rule. An empty page uuid gives an empty list
    // rather than the versions of all pages.
    EXPECT_EQ(test::run(contents().queryContentRecords(n.uuid)).size(), 1);
    EXPECT_FALSE(test::run(contents().queryContentRecord(listed[0].uuid)));
    EXPECT_TRUE(test::run(contents().queryContentRecords(QString())).isEmpty());
}

// The rule of one row per page has to hold when the second save begins before the first has ended:
// the second must see the row of the first and update it, not insert another.
TEST_F(DocStoreTest, OverlappingSavesOfOnePageMakeOneRow) {
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r));
    // Two first saves of the page under two content uuids, started together.
    ZorvDocNodeContent a = pageOf(n, QStringLiteral("from a"));
    ZorvDocNodeContent b = pageOf(n, QStringLiteral("from b"));
    // Both calls are made before either is waited for. The objects are written to by their saves,
    // so they must outlive both runs, and the order of these two lines makes b the later save.
    auto first = contents().updateDocNodeContent(a);
    auto second = contents().updateDocNodeContent(b);
    test::run(std::move(first));
    test::run(std::move(second));
    EXPECT_EQ(count("SELECT COUNT(*) FROM zorv_doc_node_content WHERE docNodeId = ?", sqlArgs(n.uuid)), 1);
    // Exactly one version proves the order: the save that came first found no row and wrote none,
    // the second found the row and wrote one. Two saves that both believed they were first would
    // leave 0 here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM zorv_doc_node_content_record WHERE docNodeId = ?", sqlArgs(n.uuid)), 1);
    EXPECT_EQ(b.uuid, a.uuid); // the later save took the stored row's uuid
    EXPECT_EQ(test::run(contents().queryNodeContent(n.uuid))->textContent, QStringLiteral("from b"));
}

// Merged rows can leave a node with more than one live content, and reading must then pick the
// same one each time: the latest update, then the highest id, with a row without an update time
// behind any that has one.
TEST_F(DocStoreTest, OfTwoLiveContentsOfANodeTheOneUpdatedLastIsRead) {
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r));
    struct Row {
        const char *text;
        std::optional<qint64> updateTime;
        bool deleted;
    };
    struct Case {
        const char *name;
        QList<Row> rows; // inserted in this order (rising ids)
        const char *expected;
    };
    // In each case the wrong rule would pick the other row. "older" has the higher id but the time
    // 1000 against 2000; "undated" also has the higher id but no time; "deleted" has the latest
    // time of all, 9000, and is passed over for its mark.
    const Case cases[] = {
        {"later update wins over the higher id", {{"newer", 2000, false}, {"older", 1000, false}}, "newer"},
        {"equal updates: the higher id", {{"first", 1000, false}, {"second", 1000, false}}, "second"},
        {"an update time beats none", {{"dated", 5, false}, {"undated", std::nullopt, false}}, "dated"},
        {"a deleted row is never read", {{"live", 1000, false}, {"deleted", 9000, true}}, "live"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one node, so the rows of the case before must really go. A mark would
        // not do for a reader who wants each case to start with no row at all.
        test::run(db()->execute(QStringLiteral("DELETE FROM zorv_doc_node_content")));
        for (const Row &row : c.rows) {
            ZorvDocNodeContent merged = pageOf(n, QString::fromUtf8(row.text));
            merged.deleted = row.deleted;
            if (row.updateTime)
                merged.updateTime = Moment::fromMillisecondsSinceEpoch(*row.updateTime);
            // The batch insert stores a content as a row of its own, where a save would update the
            // page's existing row. The rows go in one call each so that their ids rise in the
            // listed order, which decides the tie.
            test::run(docs().batchInsertDocNodeContents({merged}));
        }
        const auto read = test::run(contents().queryNodeContent(n.uuid));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->textContent, QString::fromUtf8(c.expected));
        // The row's id in this file is not given back with the object, since it means nothing in
        // another space; the uuid is what names a content.
        EXPECT_FALSE(read->id);
    }
    EXPECT_FALSE(test::run(contents().queryNodeContent(QString())));
    EXPECT_FALSE(test::run(contents().queryNode(QString())));
}

// ---- search

TEST_F(DocStoreTest, DayTextsKeepOneLocalCalendarDay) {
    // A day filter holds from local midnight up to, but not including, the next one. A text that
    // names no full existing day sets no day condition at all, instead of finding nothing.
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r));
    const Moment day = Moment::local(2025, 3, 7);
    const struct {
        const char *title;
        // The four times sit on the edges: one millisecond before midnight, midnight itself,
        // 86,399,999 ms later, which is the day's last millisecond, and 86,400 s later, which is
        // the next midnight and already outside.
        Moment created;
    } made[] = {{"before", day.addMilliseconds(-1)},
                {"midnight", day},
                {"late", day.addMilliseconds(86399999)},
                {"next day", day.addSeconds(86400)}};
    QList<ZorvDocNodeContent> batch;
    for (const auto &m : made) {
        ZorvDocNodeContent c = pageOf(n, QStringLiteral("text"), m.created);
        c.title = QString::fromUtf8(m.title);
        batch << c;
    }
    test::run(docs().batchInsertDocNodeContents(batch));
    struct Case {
        const char *day;
        QStringList expected;
    };
    // Newest first, the order the list is given in. All four contents belong to one node, which
    // the batch insert allows.
    const QStringList all{"next day", "late", "midnight", "before"};
    const Case cases[] = {
        {"2025-3-7", {"late", "midnight"}},
        {"2025-03-07", {"late", "midnight"}},
        {"2025/03/07", {"late", "midnight"}},
        {"2025/3/7", {"late", "midnight"}},
        {"2025-03", all},          // year and month only: no day condition
        {"yesterday", all},        // a word
        {"2025-02-30", all},       // no such day
        {"", all},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titlesOf(test::run(docs().queryDocList({}, {}, QString::fromUtf8(c.day), std::nullopt))),
                  c.expected)
            << c.day;
    // Without a day the other conditions still apply.
    EXPECT_EQ(titlesOf(test::run(docs().queryDocList(QStringLiteral("LATE"), {}, QStringLiteral("2025-03"),
                                                     std::nullopt))),
              QStringList{"late"});
}

// A day with a clock change is not 24 hours long: under Berlin time 31 March 2024
// has 23 hours, so a day filter of 86,400 s would reach 01:00 on 1 April.
TEST_F(DocStoreTest, DayFilterEndsAtTheNextLocalMidnightAcrossAClockChange) {
    const char *old = std::getenv("TZ");
    // The text is copied before setenv, which may make the pointer from getenv invalid. Afterwards
    // old is only compared with null, to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    // The zone must be in force before the first local time is made, because the times below and
    // the filter's bounds are both worked out from local calendar dates.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r));
    // Midnight of 31 March plus 86,400 s is 01:00 on 1 April, since an hour is skipped that day.
    // The page at 00:30 would then count for the 31st, while the one at exactly 01:00 would be
    // just outside, so the pair shows which bound was used.
    const struct {
        const char *title;
        Moment created;
    } made[] = {{"late on the 30th", Moment::local(2024, 3, 30, 23, 59)},
                {"start of the 31st", Moment::local(2024, 3, 31)},
                {"late on the 31st", Moment::local(2024, 3, 31, 23, 59)},
                {"just after midnight", Moment::local(2024, 4, 1, 0, 30)},
                {"one on the 1st", Moment::local(2024, 4, 1, 1, 0)}};
    QList<ZorvDocNodeContent> batch;
    for (const auto &m : made) {
        ZorvDocNodeContent c = pageOf(n, QStringLiteral("text"), m.created);
        c.title = QString::fromUtf8(m.title);
        batch << c;
    }
    test::run(docs().batchInsertDocNodeContents(batch));
    const struct {
        const char *day;
        QStringList expected;
    } cases[] = {
        {"2024-03-31", {"late on the 31st", "start of the 31st"}},             // 23 hours
        {"2024-04-01", {"one on the 1st", "just after midnight"}},             // 24 hours
        {"2024-03-30", {"late on the 30th"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titlesOf(test::run(docs().queryDocList({}, {}, QString::fromUtf8(c.day), std::nullopt))),
                  c.expected)
            << c.day;
    // Puts the process's zone back for the tests after this one. The checks above are EXPECTs,
    // which carry on after a failure; an ASSERT would leave the test before this point with Berlin
    // time still set.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A tag filter goes through the relations and not through the tags text on the page: the relation
// must be live and so must the tag. Several tags mean any of them, and a filter that matches
// nothing gives an empty list, not an unfiltered one.
TEST_F(DocStoreTest, TagFiltersKeepOnlyPagesWithALiveRelation) {
    const ZorvDocRepository r = repo(QStringLiteral("tagged repo"), QStringLiteral("shelf"));
    const ZorvDocGroup g = group(r);
    const ZorvDocNode work = node(g, QStringLiteral("work page"), QStringLiteral("work, plan"));
    const ZorvDocNode home = node(g, QStringLiteral("home page"), QStringLiteral("home"));
    // The list returns contents, so each page needs a saved one; a node with tags but no content
    // could not appear.
    save(pageOf(work, QStringLiteral("w")));
    save(pageOf(home, QStringLiteral("h")));
    repo(QStringLiteral("untagged repo"));

    struct Case {
        const char *name;
        QStringList tags;
        QStringList expected;
    };
    // The first page's tags text "work, plan" has a space after the comma, so finding it by "plan"
    // also shows that names are trimmed. The last two cases differ in whether the tag has a row:
    // "unused" is stored below, "nothing" is not.
    const Case cases[] = {
        {"one tag", {"plan"}, {"work page"}},
        {"any of two", {"plan", "home"}, {"home page", "work page"}},
        {"a tag no relation uses", {"unused"}, {}},
        {"a name that is no tag", {"nothing"}, {}},
    };
    // A tag that exists but is used by nothing.
    test::run(LocalTagService::getInstance(path).saveTag(ZorvTag(QStringLiteral("unused"))));
    for (const Case &c : cases) {
        QStringList found = titlesOf(test::run(docs().queryDocList({}, c.tags, {}, std::nullopt)));
        // The two pages may have been saved in the same millisecond, so their order is not fixed.
        // The expected lists are written in sorted order.
        found.sort();
        EXPECT_EQ(found, c.expected) << c.name;
    }
    // A deleted relation or a deleted tag no longer keeps the page.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_tag SET deleted = 1 WHERE name = 'plan'")));
    EXPECT_TRUE(test::run(docs().queryDocList({}, {"plan"}, {}, std::nullopt)).isEmpty());
    // Only the relation is marked here, while the tag "home" stays live; the check before did the
    // reverse. Either mark alone is enough to drop the page.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_tag_relation SET deleted = 1 WHERE targetId = ?"),
                            sqlArgs(home.uuid)));
    EXPECT_TRUE(test::run(docs().queryDocList({}, {"home"}, {}, std::nullopt)).isEmpty());

    // Repositories: the same rule, an empty data list for an unused tag.
    EXPECT_EQ(namesOf(test::run(docs().queryDocRepositoryList(std::nullopt, 10, QStringList{"shelf"})).data.value()["data"]),
              QStringList{"tagged repo"});
    EXPECT_EQ(test::run(docs().queryDocRepositoryList(std::nullopt, 10, QStringList{"unused"})).data.value(),
              Json({{"data", Json::array()}}));
    // An empty list of tags is no filter and gives both repositories, unlike a list whose tags
    // match nothing. A caller that builds the list must keep the two apart.
    EXPECT_EQ(namesOf(test::run(docs().queryDocRepositoryList(std::nullopt, 10, QStringList{})).data.value()["data"]).size(), 2);
    EXPECT_EQ(test::run(docs().queryDocRepoTagList()), QStringList{"shelf"});
}

// The signs %, _ and the backslash have a meaning in LIKE patterns, so both searches must take
// them as plain characters, and must agree with each other on each keyword.
TEST_F(DocStoreTest, KeywordsMatchLiterallyInBothSearches) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    // The pages come in pairs in which only one holds the keyword literally. Taken as a pattern,
    // "0%" would also find "1000 done", and "e_c" would also find "snakeXcase", where X stands in
    // the place of the sign.
    const struct {
        const char *title;
        const char *text;
    } pages[] = {{"percent", "100% done"}, {"hundred", "1000 done"},        {"under", "snake_case"},
                 {"plain", "snakeXcase"},  {"slash", "a\\b"},              {"ab", "ab"},
                 {"mixed", "Über ÜBER"},   {"cjk", "今天的会议纪要"}};
    for (const auto &p : pages) {
        ZorvDocNodeContent c = pageOf(node(g, QString::fromUtf8(p.title)), QString::fromUtf8(p.text));
        save(c);
    }
    struct Case {
        const char *keyword;
        QStringList expected;
    };
    const Case cases[] = {
        {"0%", {"percent"}}, {"e_c", {"under"}}, {"\\", {"slash"}}, {"会议", {"cjk"}},
        {"über", {}},        // only ASCII letters fold
        {"Über", {"mixed"}}, {"SNAKE", {"plain", "under"}},
    };
    for (const Case &c : cases) {
        QStringList listed = titlesOf(test::run(docs().queryDocList(QString::fromUtf8(c.keyword), {}, {}, std::nullopt)));
        QStringList searched = titlesOf(
            test::run(contents().searchDocByKeyword(std::nullopt, std::nullopt, QString::fromUtf8(c.keyword), std::nullopt)));
        listed.sort();
        searched.sort();
        EXPECT_EQ(listed, c.expected) << c.keyword;
        EXPECT_EQ(searched, c.expected) << c.keyword;
    }
    // An empty keyword searches nothing, even with a group.
    EXPECT_TRUE(test::run(contents().searchDocByKeyword(g.uuid, r.uuid, QString(), 10)).isEmpty());
    // Two pages hold "done", "100% done" and "1000 done", so one result shows that the limit was
    // applied.
    EXPECT_EQ(test::run(contents().searchDocByKeyword(g.uuid, r.uuid, QStringLiteral("done"), 1)).size(), 1);
    EXPECT_TRUE(test::run(contents().searchDocByKeyword(QStringLiteral("other"), std::nullopt, QStringLiteral("done"),
                                                        std::nullopt))
                    .isEmpty());
}

// Both searches against a plain scan: a row is found exactly when one of its
// searched fields holds the keyword as LIKE sees it (ASCII letters folded,
// everything else as it is).
TEST_F(DocStoreTest, SearchesFindExactlyTheRowsAPlainScanFinds) {
    const ZorvDocRepository live = repo(QStringLiteral("live"));
    const ZorvDocRepository gone = repo(QStringLiteral("gone"));
    const ZorvDocGroup g = group(live);
    const ZorvDocGroup goneGroup = group(gone);
    // Many pieces are pairs that a full Unicode comparison would join, such as É and é, ß and SS,
    // or the two Greek spellings, and that must stay apart here. Others hold pattern signs or lie
    // outside the 16-bit range, and a single space must work as a keyword too.
    const QStringList pieces{"Alpha",     "beta",  "GAMMA", "δέλτα", "Δέλτα", "会议", "纪要", "😀",  "a_b", "a%b",
                             "100%",      "x\\y", "_",     "%",     "e",     "É",    "é",    "ß",   "SS",  "İ",
                             "naïve",     "NAÏVE", " ",     "Zorv",  "zORV",  "日本", "にほん", "🎉🎉", "a",   "A"};
    // A fixed seed, so the same build makes the same corpus on each run and a failing keyword can
    // be looked at again.
    std::mt19937 rng(7);
    auto text = [&](int words) {
        QString out;
        for (int i = 0; i < words; ++i)
            out += pieces.at(int(rng() % pieces.size())) + (rng() % 3 ? QStringLiteral(" ") : QString());
        return out;
    };
    QList<ZorvDocNodeContent> corpus;
    // The list gives at most 500 contents per call, and the test reads one page of it. The corpus
    // must stay below that number, or the expected set would hold rows that lie on a later page.
    for (int i = 0; i < 300; ++i) {
        // Every tenth row belongs to the repository that is deleted below, and the steps 7, 5, 3
        // and 13 leave out fields or mark rows. As the steps have no common factor, the gaps meet
        // in many combinations: row 0 is in the deleted repository, has a title only, and is
        // itself deleted.
        const bool inGone = i % 10 == 0;
        ZorvDocNodeContent c;
        c.docNodeId = newUuidText();
        c.docRepoId = inGone ? gone.uuid : live.uuid;
        c.docGroupId = inGone ? goneGroup.uuid : g.uuid;
        c.title = text(2);
        if (i % 7)
            c.textContent = text(12);
        if (i % 5)
            c.previewContent = text(4);
        if (i % 3)
            c.docNodeContent = text(20);
        c.deleted = i % 13 == 0;
        c.createTime = Moment::fromMillisecondsSinceEpoch(1700000000000LL + i * 1000LL);
        corpus << c;
    }
    test::run(docs().batchInsertDocNodeContents(corpus));
    // Deleted after its contents are stored, so live rows remain under a deleted repository. Both
    // searches must leave them out for the repository's mark, as the scan below does.
    test::run(docs().deleteDocRepository(gone));

    // Adds 32 to A to Z, which is the distance to the small letters in ASCII, and leaves other
    // characters as they are. QString's own lower-casing would fold É as well and expect rows that
    // LIKE does not find.
    auto foldAscii = [](const QString &s) {
        QString out = s;
        for (QChar &ch : out)
            if (ch.unicode() >= 'A' && ch.unicode() <= 'Z')
                ch = QChar(ch.unicode() + 32);
        return out;
    };
    // A field that is absent holds no keyword, as NULL matches nothing in SQL.
    auto holds = [&](const std::optional<QString> &field, const QString &keyword) {
        return field && foldAscii(*field).contains(foldAscii(keyword));
    };
    QStringList keywords = pieces;
    // Keywords that run across two pieces and the space between them, or cover a part of one, such
    // as "pha" in "Alpha". "Ü" occurs in no piece, so there both searches must find nothing.
    keywords << "ALPHA BETA" << "a b" << "pha" << "Ü" << "会" << "%b" << "x\\" << "zorv z";
    for (const QString &keyword : keywords) {
        SCOPED_TRACE(keyword.toStdString());
        QSet<QString> listExpected, searchExpected;
        for (const ZorvDocNodeContent &c : corpus) {
            if (c.deleted || c.docRepoId != live.uuid)
                continue;
            // The list looks at title and text alone, the other search also at preview and body. A
            // row whose keyword stands only in the body must be in the second set and not in the
            // first.
            if (holds(c.title, keyword) || holds(c.textContent, keyword))
                listExpected << c.uuid;
            if (holds(c.title, keyword) || holds(c.textContent, keyword) || holds(c.previewContent, keyword) ||
                holds(c.docNodeContent, keyword))
                searchExpected << c.uuid;
        }
        QSet<QString> listed, searched;
        for (const auto &c : test::run(docs().queryDocList(keyword, {}, {}, std::nullopt)))
            listed << c.uuid;
        for (const auto &c : test::run(contents().searchDocByKeyword(std::nullopt, std::nullopt, keyword, std::nullopt)))
            searched << c.uuid;
        EXPECT_EQ(listed, listExpected);
        EXPECT_EQ(searched, searchExpected);
    }
}

// A cursor made of a time alone would either skip the rest of the rows with that time or give them
// again. The cursor of the last row seen has a second part that separates rows of one millisecond.
TEST_F(DocStoreTest, PagesOfContentsSharingOneMillisecondSeeEachOnce) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    const Moment same = Moment::fromMillisecondsSinceEpoch(1735689600123LL);
    QList<ZorvDocNodeContent> batch;
    for (int i = 0; i < 1234; ++i) {
        ZorvDocNodeContent c;
        c.docNodeId = newUuidText();
        c.docRepoId = r.uuid;
        c.docGroupId = g.uuid;
        c.createTime = same;
        batch << c;
    }
    // Two older ones, one without a creation time (it comes last).
    ZorvDocNodeContent older = batch.first();
    older.uuid = newUuidText();
    older.createTime = same.addMilliseconds(-1);
    // A copy of the older content under a new uuid with its time taken away. Rows without a
    // creation time come after all dated ones, so the paging has to cross from dated to undated
    // rows to reach it.
    ZorvDocNodeContent undated = older;
    undated.uuid = newUuidText();
    undated.createTime.reset();
    batch << older << undated;
    test::run(docs().batchInsertDocNodeContents(batch));

    QStringList seen;
    std::optional<DocListCursor> cursor;
    QList<int> sizes;
    // Goes on until a page comes back empty. With 1,234 + 2 = 1,236 rows that is three pages of
    // 500, 500 and 236, and a fourth call that finds nothing.
    for (;;) {
        const auto page = test::run(docs().queryDocList({}, {}, {}, cursor));
        if (page.isEmpty())
            break;
        sizes << int(page.size());
        for (const auto &c : page)
            seen << c.uuid;
        cursor = DocListCursor::after(page.last());
    }
    EXPECT_EQ(sizes, (QList<int>{500, 500, 236}));
    EXPECT_EQ(seen.size(), 1236);
    // The count alone could hide one row given twice and another left out; as many different uuids
    // as rows rules that out.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 1236);
    EXPECT_EQ(seen.at(1234), older.uuid);
    EXPECT_EQ(seen.last(), undated.uuid);

    // A cursor of a time alone keeps the rows created strictly earlier, as before.
    const auto earlier = test::run(docs().queryDocList({}, {}, {}, DocListCursor{same, std::nullopt}));
    ASSERT_EQ(earlier.size(), 1);
    EXPECT_EQ(earlier.first().uuid, older.uuid);
}

// Contents are counted by the local calendar day of their creation. The total takes in all live
// contents, while the heat map reaches back less than 366 days and the week's total less far
// still.
TEST_F(DocStoreTest, HeatMapCountsContentsPerLocalDay) {
    EXPECT_EQ(test::run(docs().queryCount()).data.value(), Json({{"allTotal", 0}, {"weekTotal", 0}}));
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r));
    const Moment now = Moment::now();
    const Moment day = Moment::local(now.year(), now.month(), now.day()).addDays(-3);
    // 00:20 and 23:40 of one local day. East of UTC the first falls on the UTC day before, west of
    // it the second may fall on the day after, so grouping by UTC days would split the pair and
    // the single entry with count 2 would not come out.
    QList<ZorvDocNodeContent> batch{pageOf(n, "a", day.addSeconds(20 * 60)), // east of UTC: the UTC day before
                                    pageOf(n, "b", day.addSeconds(23 * 3600 + 40 * 60)),
                                    pageOf(n, "c", now.addDays(-366)), pageOf(n, "d", now.addDays(-10))};
    batch.last().deleted = true;
    test::run(docs().batchInsertDocNodeContents(batch));
    const Json data = test::run(docs().queryHeartMap()).data.value()["data"];
    ASSERT_EQ(data.size(), 1u) << data.dump();
    EXPECT_EQ(data[0]["date"].get<QString>(), QDate(day.year(), day.month(), day.day()).toString(Qt::ISODate));
    EXPECT_EQ(data[0]["count"], 2);
    // Three live contents: the two of the chosen day and the one of 366 days ago, which counts in
    // the total though it is outside the heat map. The one of ten days ago is marked deleted and
    // counts nowhere.
    EXPECT_EQ(test::run(docs().queryCount()).data.value(), Json({{"allTotal", 3}, {"weekTotal", 2}}));
}

// Past SQLite's limit of bound values per statement (250,000 in this build):
// the live repositories and tagged nodes are subqueries and node deletions go
// in chunks, so the statements stay valid.
TEST_F(DocStoreTest, AnyNumberOfRepositoriesTaggedNodesAndDeletedNodesFits) {
    // One more than the limit. The check below shows that a statement with this many values really
    // fails, so the calls after it would fail too if they bound one value per row. With a higher
    // limit in the library this number has to rise.
    constexpr int kMany = 250001;
    SqlArgs tooMany;
    for (int i = 0; i < kMany; ++i)
        tooMany.append(i);
    EXPECT_THROW(test::run(db()->query(QStringLiteral("SELECT 1 WHERE 0 IN (") + placeholders(kMany) + u')', tooMany)),
                 SqliteError);

    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    const ZorvDocNode tagged = node(g, QStringLiteral("tagged"), QStringLiteral("many"));
    save(pageOf(tagged, QStringLiteral("needle")));
    // The relations made below point at the tag that the real page uses, so the filter by "many"
    // has a quarter of a million matching targets besides the page.
    const QString tagUuid = column("SELECT uuid FROM zorv_tag WHERE name = 'many'").value(0);
    // Live repositories, tag relations and nodes by the quarter million.
    test::run(db()->execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO zorv_doc_repository (uuid, userId, deleted, createTime) "
        "SELECT printf('r%08d', i), 0, 0, i FROM n"),
        sqlArgs(kMany)));
    // The rows are counted up inside SQLite, so the statement binds just two values. The count
    // comes first in the arguments because its mark stands first in the text, ahead of the tag's
    // uuid.
    test::run(db()->execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, deleted) "
        "SELECT printf('t%08d', i), ?, 'doc_node', printf('n%08d', i), 0 FROM n"),
        sqlArgs(kMany, tagUuid)));
    // These nodes are in the real page's group but have no contents, so they weigh on the tag
    // filter without adding anything to the searches' results.
    test::run(db()->execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO zorv_doc_node (uuid, userId, docRepoId, docGroupId, deleted) "
        "SELECT printf('n%08d', i), 0, ?, ?, 0 FROM n"),
        sqlArgs(kMany, r.uuid, g.uuid)));

    EXPECT_EQ(titlesOf(test::run(docs().queryDocList(QStringLiteral("needle"), {"many"}, {}, std::nullopt))),
              QStringList{"tagged"});
    EXPECT_EQ(test::run(contents().searchDocByKeyword(std::nullopt, std::nullopt, QStringLiteral("needle"), std::nullopt))
                  .size(),
              1);
    QList<ZorvDocNode> doomed;
    doomed.reserve(kMany);
    for (int i = 1; i <= kMany; ++i) {
        ZorvDocNode n;
        // Must spell the uuid exactly as printf('n%08d', i) did above: 1 becomes n00000001. A
        // different width would match no row, and the deletion would mark nothing.
        n.uuid = QStringLiteral("n%1").arg(i, 8, 10, QLatin1Char('0'));
        doomed << n;
    }
    EXPECT_EQ(test::run(docs().deleteDocNodeList(doomed)).code, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM zorv_doc_node WHERE deleted = 1"), kMany);
    // One time over all the rows, although they are marked by several statements: the time is
    // taken once for the whole deletion and not anew for each chunk.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT deleteTime) FROM zorv_doc_node WHERE deleted = 1"), 1);
    EXPECT_EQ(test::run(docs().queryDocNodeList(g.uuid)).size(), 1);
}

// ---- counts per group

TEST_F(DocStoreTest, GroupCountsTakeEveryLiveNodeOfEachGroupInOneGroupedQuery) {
    // Counts the live nodes per group for a list of groups, whatever their depth or type. A group
    // without live nodes has no entry in the result, so a caller must read a missing entry as 0.
    const ZorvDocRepository r = repo();
    const ZorvDocGroup a = group(r, QStringLiteral("a"));
    const ZorvDocGroup b = group(r, QStringLiteral("b"));
    const ZorvDocGroup empty = group(r, QStringLiteral("empty"));
    const ZorvDocGroup other = group(repo(QStringLiteral("other")), QStringLiteral("other"));
    // A chain three deep and a mind map beside it make 4 nodes in group a. A count of top nodes
    // would give 2, and one of ordinary pages 3.
    const ZorvDocNode top = node(a, QStringLiteral("top"));
    const ZorvDocNode child = node(a, QStringLiteral("child"), std::nullopt, top.uuid);
    node(a, QStringLiteral("grandchild"), std::nullopt, child.uuid);
    ZorvDocNode mind;
    mind.title = QStringLiteral("mind");
    mind.docNodeType = QStringLiteral("mindmap");
    mind.docRepoId = a.docRepoId;
    mind.docGroupId = a.uuid;
    test::run(docs().createDocNode(mind));
    const ZorvDocNode gone = node(b, QStringLiteral("gone"));
    node(b, QStringLiteral("kept"));
    node(other, QStringLiteral("elsewhere"));
    EXPECT_EQ(test::run(docs().deleteDocNode(gone)).code, 200);

    // Uuids past one chunk of bound values, and a repeated one, still give one count each.
    QStringList asked{a.uuid, b.uuid, empty.uuid, a.uuid};
    for (int i = 0; i < LocalZorvDocService::kDeleteChunk + 3; ++i)
        asked << QStringLiteral("missing-%1").arg(i);
    const QHash<QString, int> counts = test::run(docs().countDocNodesByGroup(asked));
    EXPECT_EQ(counts.value(a.uuid), 4) << "every depth and every type";
    EXPECT_EQ(counts.value(b.uuid), 1) << "deleted nodes do not count";
    EXPECT_FALSE(counts.contains(empty.uuid));
    EXPECT_FALSE(counts.contains(other.uuid)) << "only the groups asked for";
    EXPECT_EQ(counts.size(), 2);
    // The count must agree with the list of the same group, since both describe the same pages.
    for (const QString &g : {a.uuid, b.uuid})
        EXPECT_EQ(counts.value(g), test::run(docs().queryDocNodeList(g)).size());
    EXPECT_TRUE(test::run(docs().countDocNodesByGroup({})).isEmpty());
}

// ---- repositories, groups and nodes

TEST_F(DocStoreTest, DeletingARepositoryMarksItsGroupsAndNodesWithOneTime) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g1 = group(r, QStringLiteral("g1"));
    const ZorvDocGroup g2 = group(r, QStringLiteral("g2"));
    const ZorvDocNode parent = node(g1, QStringLiteral("parent"));
    const ZorvDocNode child = node(g1, QStringLiteral("child"), std::nullopt, parent.uuid);
    const ZorvDocNode other = node(g2, QStringLiteral("other"));
    test::run(docs().deleteDocNode(other)); // already deleted: not among the marked rows
    save(pageOf(child, QStringLiteral("body")));
    const ZorvDocRepository keep = repo(QStringLiteral("kept"));
    const ZorvDocNode kept = node(group(keep), QStringLiteral("kept page"));
    save(pageOf(kept, QStringLiteral("body")));
    EXPECT_EQ(test::run(docs().queryDocList(QStringLiteral("body"), {}, {}, std::nullopt)).size(), 2);

    const DocRepositoryDeletion deletion = test::run(docs().deleteDocRepository(r));
    EXPECT_EQ(deletion.response.code, 200);
    QStringList groupTitles, nodeTitles;
    for (const auto &gr : deletion.groups) {
        groupTitles << gr.title.value_or(QString());
        EXPECT_TRUE(gr.deleted && gr.deleteTime);
    }
    for (const auto &nd : deletion.nodes)
        nodeTitles << nd.title.value_or(QString());
    // The result holds what this call marked: the node "other" was deleted earlier and is missing
    // from it, though the count of deleted rows below finds it as the third.
    EXPECT_EQ(groupTitles, (QStringList{"g1", "g2"}));
    EXPECT_EQ(nodeTitles, (QStringList{"parent", "child"}));
    // The left side lists the different times of both groups. It can equal the repository's single
    // time only if the two groups share it.
    EXPECT_EQ(column("SELECT DISTINCT deleteTime FROM zorv_doc_group WHERE docRepoId = ?", sqlArgs(r.uuid)),
              column("SELECT deleteTime FROM zorv_doc_repository WHERE uuid = ?", sqlArgs(r.uuid)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM zorv_doc_node WHERE docRepoId = ? AND deleted = 1", sqlArgs(r.uuid)), 3);
    EXPECT_EQ(deletion.nodes.first().deleteTime, deletion.groups.first().deleteTime);
    // The contents stay live but leave the searches with their repository.
    EXPECT_EQ(count("SELECT COUNT(*) FROM zorv_doc_node_content WHERE deleted = 0"), 2);
    EXPECT_EQ(titlesOf(test::run(docs().queryDocList(QStringLiteral("body"), {}, {}, std::nullopt))),
              QStringList{"kept page"});
    EXPECT_FALSE(test::run(docs().queryDocRepo(r.uuid)));

    // Deleting a node leaves its children and its content row, but the content leaves the
    // searches; deleting a group takes its live nodes and every content of the group, with
    // its own time.
    const ZorvDocGroup keptGroup = *test::run(docs().queryDocGroup(kept.docGroupId.value()));
    const ZorvDocNode keptChild = node(keptGroup, QStringLiteral("kept child"), std::nullopt, kept.uuid);
    test::run(docs().deleteDocNode(kept));
    // The one node left is the child. It still names the deleted page as its parent, which
    // deletion does not change.
    EXPECT_EQ(test::run(docs().queryDocNodeList(keptGroup.uuid)).size(), 1);
    EXPECT_TRUE(test::run(contents().queryNodeContent(kept.uuid)));
    EXPECT_TRUE(test::run(docs().queryDocList(QStringLiteral("body"), {}, {}, std::nullopt)).isEmpty());
    const DocGroupDeletion groupDeletion = test::run(docs().deleteDocGroup(keptGroup));
    EXPECT_FALSE(test::run(docs().queryDocGroup(keptGroup.uuid)));
    EXPECT_TRUE(test::run(docs().queryDocNodeList(keptGroup.uuid)).isEmpty());
    // The page itself was deleted before, so the child is the one live node the group's deletion
    // marks. The page's content was still live and is therefore among the contents, although its
    // node was already gone.
    ASSERT_EQ(groupDeletion.nodes.size(), 1);
    EXPECT_EQ(groupDeletion.nodes.first().uuid, keptChild.uuid);
    ASSERT_EQ(groupDeletion.contents.size(), 1);
    EXPECT_EQ(groupDeletion.contents.first().docNodeId, kept.uuid);
    EXPECT_TRUE(groupDeletion.contents.first().deleted && groupDeletion.contents.first().deleteTime);
    EXPECT_EQ(column("SELECT DISTINCT deleteTime FROM zorv_doc_node_content WHERE docNodeId = ?", sqlArgs(kept.uuid)),
              column("SELECT deleteTime FROM zorv_doc_group WHERE uuid = ?", sqlArgs(keptGroup.uuid)));
    EXPECT_TRUE(test::run(docs().queryDocList(QStringLiteral("body"), {}, {}, std::nullopt)).isEmpty());
    // With every repository deleted both searches find nothing.
    test::run(docs().deleteDocRepository(keep));
    EXPECT_TRUE(test::run(docs().queryDocList({}, {}, {}, std::nullopt)).isEmpty());
    EXPECT_TRUE(test::run(contents().searchDocByKeyword({}, {}, QStringLiteral("body"), {})).isEmpty());
}

// A page is gone from both searches once its node, its folder or its repository is
// marked deleted: in the tree, by the assistant or on another device that marks the
// folder alone, and also when a later save made its content row live again. The rows stay
// for sync and history. A page whose parent alone was deleted shows at the top of its
// tree and is still found.
TEST_F(DocStoreTest, PagesThatAreGoneLeaveBothSearchesWhileTheirRowsStay) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    // Makes a node and saves a content holding "needle", so the pages made with it differ to the
    // searches in nothing but what is marked around them.
    auto page = [&](const ZorvDocGroup &in, const QString &title, std::optional<QString> parent = std::nullopt) {
        const ZorvDocNode n = node(in, title, std::nullopt, parent);
        save(pageOf(n, QStringLiteral("needle ") + title));
        return n;
    };
    page(g, QStringLiteral("kept"));
    const ZorvDocNode deleted = page(g, QStringLiteral("deleted"));
    const ZorvDocNode parent = page(g, QStringLiteral("parent"));
    const ZorvDocNode child = page(g, QStringLiteral("child"), parent.uuid);
    const ZorvDocNode alone = page(g, QStringLiteral("deleted alone"));
    page(g, QStringLiteral("orphan"), alone.uuid);
    const ZorvDocGroup marked = group(r, QStringLiteral("marked elsewhere"));
    page(marked, QStringLiteral("in a group marked elsewhere"));
    const ZorvDocGroup deletedGroup = group(r, QStringLiteral("deleted group"));
    const ZorvDocNode savedLater = page(deletedGroup, QStringLiteral("saved after its group went"));
    const ZorvDocRepository goneRepo = repo(QStringLiteral("gone"));
    page(group(goneRepo), QStringLiteral("in a deleted repository"));

    test::run(docs().deleteDocNode(deleted));
    test::run(docs().deleteDocNodeList({parent, child}));
    test::run(docs().deleteDocNode(alone));
    // Marks the group's row and nothing below it. Node and content stay live, so the searches have
    // to look at the group itself to leave the page out.
    test::run(db()->execute(QStringLiteral("UPDATE zorv_doc_group SET deleted = 1 WHERE uuid = ?"), sqlArgs(marked.uuid)));
    test::run(docs().deleteDocGroup(deletedGroup));
    // The group's deletion marked this content, and the save makes it live again. The page must
    // stay hidden for its group's mark, not for its own.
    save(pageOf(savedLater, QStringLiteral("needle saved after its group went")));
    test::run(docs().deleteDocRepository(goneRepo));
    // All nine pages have a live content at this point, so nothing below can be explained by a
    // content row marked deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM zorv_doc_node_content WHERE deleted = 0"), 9);

    const QString found = QStringLiteral("kept|orphan");
    auto sorted = [](QStringList titles) {
        titles.sort();
        return titles.join(u'|');
    };
    // The scan has to come first: once the index is built in the second round it stays. Both ways
    // of searching must hide the same pages.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "through the keyword index" : "by the scan");
        if (indexed) {
            // A fatal failure inside a helper ends the helper alone. The macro ends the test as
            // well, so the searches below are not taken for index searches when the index could
            // not be built.
            ASSERT_NO_FATAL_FAILURE(buildKeywordIndex());
        }
        EXPECT_EQ(sorted(titlesOf(test::run(docs().queryDocList(QStringLiteral("needle"), {}, {}, std::nullopt)))), found);
        EXPECT_EQ(sorted(titlesOf(test::run(docs().queryDocList({}, {}, {}, std::nullopt)))), found);
        EXPECT_EQ(sorted(titlesOf(test::run(contents().searchDocByKeyword({}, {}, QStringLiteral("needle"), {})))), found);
        // A limit counts the pages found, not the rows of pages that are gone.
        EXPECT_EQ(sorted(titlesOf(test::run(contents().searchDocByKeyword(g.uuid, r.uuid, QStringLiteral("needle"), 2)))),
                  found);
    }
}

// A call with nothing to do must not write at all, not even a row set to the same values, which
// SQLite would count as a change.
TEST_F(DocStoreTest, EmptyListsWriteNothing) {
    const ZorvDocRepository r = repo();
    const ZorvDocNode n = node(group(r));
    const std::int64_t before = totalChanges();
    // Named variables, because the list updates write the new update times back into the lists
    // they are given; the batch inserts take a temporary list.
    QList<ZorvDocNode> noNodes;
    QList<ZorvDocGroup> noGroups;
    // A node with an empty uuid names no row. It is given twice below, so the list itself is not
    // empty and the call must drop its entries.
    ZorvDocNode blank = n;
    blank.uuid = QString();
    const struct {
        const char *name;
        std::function<void()> call;
    } cases[] = {
        {"deleteDocNodeList of none", [&] { EXPECT_EQ(test::run(docs().deleteDocNodeList({})).code, 200); }},
        {"deleteDocNodeList of empty uuids",
         [&] { EXPECT_EQ(test::run(docs().deleteDocNodeList({blank, blank})).code, 200); }},
        {"updateDocNodeList", [&] { test::run(docs().updateDocNodeList(noNodes)); }},
        {"updateDocGroupList", [&] { test::run(docs().updateDocGroupList(noGroups)); }},
        {"batchInsertDocRepos", [&] { test::run(docs().batchInsertDocRepos({})); }},
        {"batchInsertDocGroups", [&] { test::run(docs().batchInsertDocGroups({})); }},
        {"batchInsertDocNodes", [&] { test::run(docs().batchInsertDocNodes({})); }},
        {"batchInsertDocNodeContents", [&] { test::run(docs().batchInsertDocNodeContents({})); }},
    };
    for (const auto &c : cases) {
        c.call();
        // The count is compared with the one reading from before the loop, so after a case that
        // wrote something the later cases are reported as well; the first one named is the one to
        // look at.
        EXPECT_EQ(totalChanges(), before) << c.name;
    }
    EXPECT_TRUE(test::run(docs().queryDocNodeList(std::nullopt)).size() == 1);
}

// Follows the tag relations through creation, update and merge, which treat missing tags
// differently: a creation leaves the relations alone, an update clears them, and a merge keeps
// them and clears them only for an empty text.
TEST_F(DocStoreTest, WritesFillTimesAndNodeTagsFollowTheTagsText) {
    ZorvDocRepository r = repo(QStringLiteral("r"), QStringLiteral("a,,b, c "));
    EXPECT_EQ(r.userId, 0);
    ASSERT_TRUE(r.createTime && r.updateTime);
    // The text "a,,b, c " gives three names: the empty piece between the commas is dropped and the
    // spaces around c are trimmed.
    EXPECT_EQ(test::run(docs().queryDocRepoTagList()), (QStringList{"a", "b", "c"}));
    const Moment created = *r.createTime;
    // Times are kept in milliseconds, so without a pause the update could fall in the same one as
    // the creation and the strict comparison below would fail.
    test::pump(std::chrono::milliseconds(5));
    r.tags.reset(); // no tags: the repository's relations go
    test::run(docs().updateDocRepository(r));
    EXPECT_GT(*r.updateTime, created);
    EXPECT_TRUE(test::run(docs().queryDocRepoTagList()).isEmpty());
    r.tags = QStringLiteral("[\"x\",\"y\"]"); // a JSON array names its items
    test::run(docs().updateDocRepository(r));
    EXPECT_EQ(test::run(docs().queryDocRepoTagList()), (QStringList{"x", "y"}));

    const ZorvDocGroup g = group(r);
    auto nodeTags = [&](const QString &uuid) {
        QStringList names = column("SELECT t.name FROM zorv_tag_relation rel JOIN zorv_tag t ON t.uuid = rel.tagUuid "
                                   "WHERE rel.targetType = 'doc_node' AND rel.targetId = ? AND rel.deleted = 0",
                                   sqlArgs(uuid));
        names.sort();
        return names;
    };
    ZorvDocNode n = node(g, QStringLiteral("n"), QStringLiteral("p,q"));
    EXPECT_EQ(nodeTags(n.uuid), (QStringList{"p", "q"}));
    // A node created without tags neither adds nor removes the page's relations.
    ZorvDocNode again = n;
    // The same uuid is created a second time with an empty tags text. The relations p and q made
    // by the first creation must survive it.
    again.tags = QString();
    test::run(docs().createDocNode(again));
    EXPECT_EQ(nodeTags(n.uuid), (QStringList{"p", "q"}));
    n.tags.reset();
    test::run(docs().updateDocNode(n));
    EXPECT_TRUE(nodeTags(n.uuid).isEmpty());

    // Merged nodes: relations follow in list order; an emptied text clears, none keeps.
    ZorvDocNode m1 = n, m2 = n, kept;
    m1.tags = QStringLiteral("first");
    m2.tags = QStringLiteral("second,third");
    kept.docGroupId = g.uuid;
    kept.tags = QStringLiteral("k");
    test::run(docs().createDocNode(kept));
    ZorvDocNode keptMerged = kept;
    keptMerged.tags.reset();
    test::run(docs().batchInsertDocNodes({m1, m2, keptMerged}));
    EXPECT_EQ(nodeTags(n.uuid), (QStringList{"second", "third"}));
    EXPECT_EQ(nodeTags(kept.uuid), QStringList{"k"});
    // A relation named again comes back live; no second row is made for it.
    const auto relationRows = [&] {
        return column("SELECT COUNT(*) FROM zorv_tag_relation WHERE targetId = ?", sqlArgs(n.uuid)).value(0).toInt();
    };
    EXPECT_EQ(relationRows(), 5); // p, q, first, second, third
    // "first" already has such a marked row, which is made live again, while "second" and "third"
    // are marked in turn. The count stays at 5; with a new row for each return it would grow at
    // every merge.
    test::run(docs().batchInsertDocNodes({m1}));
    EXPECT_EQ(nodeTags(n.uuid), QStringList{"first"});
    EXPECT_EQ(relationRows(), 5);
    keptMerged.tags = QString();
    test::run(docs().batchInsertDocNodes({keptMerged}));
    EXPECT_TRUE(nodeTags(kept.uuid).isEmpty());

    // Moves and reordering in one batch, each with a new update time.
    ZorvDocNode moved = *test::run(contents().queryNode(n.uuid));
    moved.orderIndex = 7;
    moved.puuid = kept.uuid;
    QList<ZorvDocNode> moves{moved};
    test::run(docs().updateDocNodeList(moves));
    EXPECT_TRUE(moves.first().updateTime > *n.updateTime);
    const ZorvDocNode read = *test::run(contents().queryNode(n.uuid));
    EXPECT_EQ(read.orderIndex, 7);
    EXPECT_EQ(read.puuid, kept.uuid);
    EXPECT_FALSE(read.id);
}

// Repositories and groups are listed newest first, and the limit is applied after the sorting, so
// a limit of 1 gives the newest group.
TEST_F(DocStoreTest, RepositoryPagesAndGroupListsGoNewestFirst) {
    const Moment t = Moment::fromMillisecondsSinceEpoch(1700000000000LL);
    for (int i = 0; i < 5; ++i)
        repo(QStringLiteral("r%1").arg(i), std::nullopt, t.addSeconds(i));
    const Json firstPage = test::run(docs().queryDocRepositoryList(std::nullopt, 2, std::nullopt)).data.value()["data"];
    EXPECT_EQ(namesOf(firstPage), (QStringList{"r4", "r3"}));
    // The cursor keeps rows created strictly earlier than it.
    const Json next = test::run(docs().queryDocRepositoryList(t.addSeconds(3), 10, std::nullopt)).data.value()["data"];
    EXPECT_EQ(namesOf(next), (QStringList{"r2", "r1", "r0"}));

    ZorvDocRepository r = *test::run(docs().queryDocRepo(firstPage[0]["uuid"].get<QString>()));
    for (int i = 0; i < 3; ++i) {
        ZorvDocGroup g;
        g.title = QStringLiteral("g%1").arg(i);
        g.docRepoId = r.uuid;
        g.createTime = t.addSeconds(i);
        test::run(docs().createDocGroup(g));
    }
    EXPECT_EQ(namesOf(test::run(docs().queryDocGroupList(r.uuid, std::nullopt)).data.value()["data"]),
              (QStringList{"g2", "g1", "g0"}));
    EXPECT_EQ(namesOf(test::run(docs().queryDocGroupList(r.uuid, 1)).data.value()["data"]), QStringList{"g2"});
    EXPECT_TRUE(test::run(docs().queryDocGroupList(QStringLiteral("none"), std::nullopt)).data.value()["data"].empty());
    EXPECT_FALSE(test::run(docs().queryDocRepo(QString())));
    EXPECT_FALSE(test::run(docs().queryDocGroup(QString())));
}

// A group's pages come oldest first, as "ORDER BY createTime ASC" gives them: a page without a
// time first, pages of one millisecond in the order they were stored, other groups' pages not at
// all; every field reads back as stored.
TEST_F(DocStoreTest, AGroupsPagesComeOldestFirstWithTiesInTheOrderStored) {
    const ZorvDocRepository r = repo();
    const ZorvDocGroup g = group(r);
    const ZorvDocGroup other = group(r, QStringLiteral("other"));
    const Moment t = Moment::fromMillisecondsSinceEpoch(1700000000000LL);
    const struct {
        const char *title;
        std::optional<int> secondsAfter;
        const ZorvDocGroup *in;
    } stored[] = {{"late", 30, &g}, {"tie-a", 10, &g}, {"elsewhere", 0, &other}, {"tie-b", 10, &g},
                  {"early", 5, &g},  {"tie-c", 10, &g}, {"untimed", std::nullopt, &g}};
    QList<ZorvDocNode> nodes;
    for (const auto &s : stored) {
        ZorvDocNode n;
        n.title = QString::fromLatin1(s.title);
        n.docRepoId = r.uuid;
        n.docGroupId = s.in->uuid;
        n.orderIndex = 3;
        n.createTime = s.secondsAfter ? std::optional<Moment>(t.addSeconds(*s.secondsAfter)) : std::nullopt;
        nodes.append(n);
    }
    test::run(docs().batchInsertDocNodes(nodes));
    // A row written without a time (an old device's row).
    test::run(db()->execute(QStringLiteral("UPDATE zorv_doc_node SET createTime = NULL WHERE title = 'untimed'")));
    const QList<ZorvDocNode> read = test::run(docs().queryDocNodeList(g.uuid));
    QStringList titles;
    for (const ZorvDocNode &n : read)
        titles << n.title.value_or(QString());
    // The untimed page comes first because SQLite sorts NULL before any value in rising order.
    // "elsewhere" has the earliest time but belongs to the other group and is missing.
    EXPECT_EQ(titles, (QStringList{"untimed", "early", "tie-a", "tie-b", "tie-c", "late"}));
    ASSERT_EQ(read.size(), 6);
    // Index 1 of the result is "early", which was stored as the fifth entry, index 4. Comparing
    // its fields shows that the sorting moved whole rows.
    EXPECT_EQ(read[1].uuid, nodes[4].uuid);
    EXPECT_EQ(read[1].docGroupId, g.uuid);
    EXPECT_EQ(read[1].orderIndex, 3);
    EXPECT_EQ(read[1].createTime, t.addSeconds(5));
}

TEST_F(DocStoreTest, RowsReadBackAsTheStoreWritesThem) {
    // A row without a uuid reads with a fresh one, an upper-case one in lower
    // case; missing flags read as false and the row id is not taken back.
    auto columns = std::make_shared<QStringList>(QStringList{"id", "uuid", "top", "favorite", "deleted", "title"});
    const ZorvDocRepository noUuid =
        RowConverter<ZorvDocRepository>::fromRow(SqlRow(columns, {SqlValue(9), SqlValue(), SqlValue(), SqlValue(2),
                                                                  SqlValue(), SqlValue(QStringLiteral("t"))}));
    // The row has no uuid, so the object got a new one; the check asks only that it is well
    // formed. The favorite column holds 2, and the flag must read as false like the two missing
    // ones: 1 is what reads as true below.
    EXPECT_TRUE(normalizedUuidText(noUuid.uuid));
    EXPECT_FALSE(noUuid.id);
    EXPECT_FALSE(noUuid.top || noUuid.favorite || noUuid.deleted);
    const ZorvDocRepository upper = RowConverter<ZorvDocRepository>::fromRow(
        SqlRow(columns, {SqlValue(9), SqlValue(QStringLiteral("AB12CD34-0000-4000-8000-00000000ABCD")), SqlValue(1),
                         SqlValue(1), SqlValue(0), SqlValue()}));
    EXPECT_EQ(upper.uuid, QStringLiteral("ab12cd34-0000-4000-8000-00000000abcd"));
    EXPECT_TRUE(upper.top && upper.favorite);

    // Tag renames and removals change whole names and give back the changed rows.
    ZorvDocRepository r = repo(QStringLiteral("r"), QStringLiteral("work,homework"));
    const ZorvDocGroup g = group(r);
    node(g, QStringLiteral("n"), QStringLiteral("work"));
    // Touches the nodes alone: the repository still has "work" afterwards, which the removal below
    // finds and takes out, leaving "homework".
    const QList<Json> renamedNodes = test::run(docs().renameTagInAllDocNodes(QStringLiteral("work"), QStringLiteral("job")));
    ASSERT_EQ(renamedNodes.size(), 1);
    EXPECT_EQ(renamedNodes.first()["tags"], "job");
    const QList<Json> removed = test::run(docs().removeTagFromAllDocRepos(QStringLiteral("work")));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first()["tags"], "homework");
    EXPECT_TRUE(test::run(docs().renameTagInAllDocRepos(QStringLiteral("absent"), QStringLiteral("x"))).isEmpty());
    EXPECT_TRUE(test::run(docs().removeTagFromAllDocNodes(QStringLiteral("absent"))).isEmpty());
}

// The same paging rule as for contents, for repositories: a second part of the cursor has to
// separate rows that share a creation time, or have been given none.
TEST_F(DocStoreTest, TheRepositoryListPagesThroughRepositoriesThatShareACreateTime) {
    const Moment same = Moment::utc(2024, 1, 2, 3, 4, 5);
    QList<ZorvDocRepository> batch;
    for (int i = 0; i < 57; ++i) {
        ZorvDocRepository r;
        r.title = QStringLiteral("仓库 %1").arg(i);
        // Of the 57 repositories 15 are handed in without a time, 14 have the common one and 28
        // are a second later. Each group is longer than a page of 10, so page ends fall inside the
        // groups and not only between them.
        if (i % 4 != 0)
            r.createTime = i % 2 == 0 ? same : same.addSeconds(1);
        batch << r;
    }
    test::run(docs().batchInsertDocRepos(batch));
    QStringList seen;
    std::optional<DocListCursor> cursor;
    // 57 rows need six pages and a seventh, empty one. The bound of 20 ends the loop if the cursor
    // did not move on, and the count of 57 below would then fail instead of the test running
    // without end.
    for (int pages = 0; pages < 20; ++pages) {
        const Json data = test::run(docs().queryDocRepositoryList(std::nullopt, 10, std::nullopt, cursor)).data.value()["data"];
        if (data.empty())
            break;
        for (const Json &r : data)
            seen << QString::fromStdString(r["uuid"].get<std::string>());
        // The cursor is made from the last row as it came in the answer's JSON, so uuid and time
        // must survive that form to the millisecond.
        cursor = DocListCursor::after(ZorvDocRepository::fromJson(data.back()));
    }
    EXPECT_EQ(seen.size(), 57);
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 57);
}

// Field-wise writes of the three document kinds: only the named columns over the live row (what
// another writer changed since stays), a deleted row stays deleted and is not written, a list
// answers which rows it wrote, tags follow only when named, and names are checked.
TEST_F(DocStoreTest, FieldWiseWritesTouchOnlyTheirColumnsOfLiveRows) {
    ZorvDocRepository r = repo(QStringLiteral("库"), QStringLiteral("甲"));
    const ZorvDocGroup g1 = group(r, QStringLiteral("组一"));
    const ZorvDocGroup g2 = group(r, QStringLiteral("组二"));
    const ZorvDocNode n1 = node(g1, QStringLiteral("页一"));
    const ZorvDocNode n2 = node(g1, QStringLiteral("页二"));
    // Another writer since the caller read the rows: renames, and deletes the second ones.
    ZorvDocRepository renamedRepo = r;
    // The other writer works on a copy, so r keeps the old title. That makes every copy of r taken
    // below out of date, as a screen's would be.
    renamedRepo.title = QStringLiteral("别处的库名");
    test::run(docs().updateDocRepository(renamedRepo));
    ZorvDocGroup renamedGroup = g1;
    renamedGroup.title = QStringLiteral("别处的组名");
    test::run(docs().updateDocGroup(renamedGroup));
    ZorvDocNode renamedNode = n1;
    renamedNode.title = QStringLiteral("别处的页名");
    test::run(docs().updateDocNode(renamedNode));
    test::run(docs().deleteDocNode(n2));
    test::run(docs().deleteDocGroup(g2));

    ZorvDocRepository staleRepo = r;
    // Description and tags are named in the call, the title is not. The old title in this object
    // must therefore not reach the row, which keeps the other writer's.
    staleRepo.description = QStringLiteral("说明");
    staleRepo.tags = QStringLiteral("乙");
    QList<ZorvTag> made;
    EXPECT_TRUE(test::run(docs().updateDocRepositoryFields(staleRepo, {QStringLiteral("description"), QStringLiteral("tags")}, &made)));
    const std::optional<ZorvDocRepository> repoNow = test::run(docs().queryDocRepo(r.uuid));
    ASSERT_TRUE(repoNow);
    EXPECT_EQ(repoNow->title, QStringLiteral("别处的库名"));
    EXPECT_EQ(repoNow->description, QStringLiteral("说明"));
    EXPECT_EQ(test::run(docs().queryDocRepoTagList()), QStringList{QStringLiteral("乙")});
    // The list receives the tags that the write had to create. "乙" did not exist before, so there
    // is one entry; the replaced "甲" is not among them.
    ASSERT_EQ(made.size(), 1);

    QList<ZorvDocGroup> staleGroups{g1, g2};
    staleGroups[0].orderIndex = 5;
    staleGroups[1].orderIndex = 6;
    // The answer holds the uuids of the rows written. The deleted second group is left out without
    // failing the call, so a caller learns from the list which of its changes took effect.
    EXPECT_EQ(test::run(docs().updateDocGroupListFields(staleGroups, {QStringLiteral("orderIndex")})), QStringList{g1.uuid});
    const std::optional<ZorvDocGroup> groupNow = test::run(docs().queryDocGroup(g1.uuid));
    ASSERT_TRUE(groupNow);
    EXPECT_EQ(groupNow->title, QStringLiteral("别处的组名"));
    EXPECT_EQ(groupNow->orderIndex, 5);
    EXPECT_EQ(column("SELECT deleted FROM zorv_doc_group WHERE uuid = ?", sqlArgs(g2.uuid)), QStringList{"1"});

    QList<ZorvDocNode> staleNodes{n1, n2};
    for (ZorvDocNode &n : staleNodes) {
        n.puuid = QStringLiteral("parent");
        n.orderIndex = 9;
    }
    // Emptied so that the check after the call speaks for that call alone: tags are not among its
    // fields, so it may create none.
    made.clear();
    EXPECT_EQ(test::run(docs().updateDocNodeListFields(staleNodes, {QStringLiteral("puuid"), QStringLiteral("orderIndex")}, &made)),
              QStringList{n1.uuid});
    EXPECT_TRUE(made.isEmpty());
    const std::optional<ZorvDocNode> nodeNow = test::run(contents().queryNode(n1.uuid));
    ASSERT_TRUE(nodeNow);
    EXPECT_EQ(nodeNow->title, QStringLiteral("别处的页名"));
    EXPECT_EQ(nodeNow->puuid, QStringLiteral("parent"));
    EXPECT_EQ(nodeNow->orderIndex, 9);
    EXPECT_EQ(column("SELECT deleted FROM zorv_doc_node WHERE uuid = ?", sqlArgs(n2.uuid)), QStringList{"1"});
    // The deleted node must have been left untouched in its other columns too. Its parent is still
    // null, not the "parent" the call carried.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node WHERE uuid = ? AND puuid IS NULL"), sqlArgs(n2.uuid)), 1);

    // The first five are real columns that a field-wise write may not set, since the store manages
    // them; the last two name no column. Each is refused with an exception, by all three writers,
    // before the rows are considered.
    for (const char *refused : {"deleted", "uuid", "userId", "deleteTime", "updateTime", "title = 'x', deleted", "nosuch"}) {
        SCOPED_TRACE(refused);
        const QStringList fields{QString::fromUtf8(refused)};
        EXPECT_THROW(test::run(docs().updateDocRepositoryFields(staleRepo, fields)), std::invalid_argument);
        EXPECT_THROW(test::run(docs().updateDocGroupListFields(staleGroups, fields)), std::invalid_argument);
        EXPECT_THROW(test::run(docs().updateDocNodeListFields(staleNodes, fields)), std::invalid_argument);
    }
    test::run(docs().deleteDocRepository(r));
    // "title" is a permitted field, so this call is not refused but answers false: no live row was
    // there to write. The row stays deleted, where a full save might have brought it back.
    EXPECT_FALSE(test::run(docs().updateDocRepositoryFields(staleRepo, {QStringLiteral("title")})));
    EXPECT_EQ(column("SELECT deleted FROM zorv_doc_repository WHERE uuid = ?", sqlArgs(r.uuid)), QStringList{"1"});
}
