// Rows of the four document kinds from another device merged into a real space file.
#include "service_fixture.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

using namespace zorv;

namespace {

class DocMergeTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        docs().dataChangeNotifier().addListener(this, [this](const DataChangeEvent &) -> QCoro::Task<> {
            ++events;
            co_return;
        });
    }
    void TearDown() override {
        docs().dataChangeNotifier().removeListener(this);
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        ServiceTest::TearDown();
    }
    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }
    QStringList column(const QString &sql, SqlArgs args = {}) {
        const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
        auto db = test::run(LocalDatabase::getInstance(path));
        QStringList out;
        for (const SqlRow &r : test::run(db->query(sql, args)))
            out << (r.at(0).isNull() ? QStringLiteral("<null>") : r.at(0).isInt() ? QString::number(r.at(0).toInt()) : r.at(0).toText());
        return out;
    }
    static Moment at(const char *iso) { return *Moment::tryParse(QString::fromLatin1(iso)); }
    static QStringList titles(const QList<ZorvDocNodeContent> &list) {
        QStringList out;
        for (const auto &c : list)
            out << c.title.value_or(QString());
        return out;
    }

    // The rows as the other device hands them on (their records' JSON).
    ZorvDocRepository repo;
    ZorvDocGroup group;
    ZorvDocNode node;
    ZorvDocNodeContent page;
    void makeRemoteRows() {
        repo.title = QStringLiteral("remote repo");
        repo.tags = QStringLiteral("shelf");
        repo.userId = 77;
        repo.createTime = repo.updateTime = at("2024-05-01T08:00:00Z");
        group.title = QStringLiteral("remote group");
        group.docRepoId = repo.uuid;
        group.orderIndex = 3;
        group.createTime = group.updateTime = at("2024-05-01T08:00:01Z");
        node.title = QStringLiteral("remote page");
        node.docRepoId = repo.uuid;
        node.docGroupId = group.uuid;
        node.tags = QStringLiteral("work,plan");
        node.createTime = node.updateTime = at("2024-05-01T08:00:02Z");
        page.docNodeId = node.uuid;
        page.docRepoId = repo.uuid;
        page.docGroupId = group.uuid;
        page.title = node.title;
        page.textContent = QStringLiteral("会议纪要 from the other device");
        page.createTime = page.updateTime = at("2024-05-01T08:00:03Z");
    }
    int events = 0;
};

} // namespace

TEST_F(DocMergeTest, TheFourKindsFromAnotherDeviceLandInTheSpaceFile) {
    makeRemoteRows();
    test::run(docs().mergeRows(ZorvkeepDataType::docRepository, {repo.toJson()}));
    test::run(docs().mergeRows(ZorvkeepDataType::docGroup, {group.toJson()}));
    test::run(docs().mergeRows(ZorvkeepDataType::docNode, {node.toJson()}));
    test::run(docs().mergeRows(ZorvkeepDataType::docNodeContent, {page.toJson()}));

    const auto storedRepo = test::run(docs().queryDocRepo(repo.uuid));
    ASSERT_TRUE(storedRepo);
    EXPECT_EQ(storedRepo->userId, 0); // stored as the local user's
    EXPECT_EQ(storedRepo->createTime, repo.createTime);
    EXPECT_EQ(test::run(docs().queryDocGroup(group.uuid))->orderIndex, 3);
    ASSERT_EQ(test::run(docs().queryDocNodeList(group.uuid)).size(), 1);
    EXPECT_EQ(test::run(docs().queryNodeContent(node.uuid))->textContent, page.textContent);
    // The node's tag relations follow the batch, so the page is found under its tags.
    EXPECT_EQ(titles(test::run(docs().queryDocList(QStringLiteral("会议"), {"plan"}, {}, std::nullopt))),
              QStringList{"remote page"});
    // Merged contents get no history version.
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_doc_node_content_record"), QStringList{"0"});

    // A later copy of the node with other tags moves the page; an older copy changes nothing.
    ZorvDocNode retagged = node;
    retagged.tags = QStringLiteral("home");
    retagged.updateTime = at("2024-06-01T00:00:00Z");
    ZorvDocNode stale = node;
    stale.title = QStringLiteral("stale title");
    stale.tags = QStringLiteral("stale");
    stale.updateTime = at("2024-04-01T00:00:00Z");
    test::run(docs().mergeRows(ZorvkeepDataType::docNode, {retagged.toJson()}));
    test::run(docs().mergeRows(ZorvkeepDataType::docNode, {stale.toJson()}));
    EXPECT_TRUE(test::run(docs().queryDocList({}, {"plan"}, {}, std::nullopt)).isEmpty());
    EXPECT_EQ(test::run(docs().queryDocList({}, {"home"}, {}, std::nullopt)).size(), 1);
    EXPECT_TRUE(test::run(docs().queryDocList({}, {"stale"}, {}, std::nullopt)).isEmpty());
    EXPECT_EQ(column("SELECT title FROM zorv_doc_node WHERE uuid = ?", sqlArgs(node.uuid)), QStringList{"remote page"});

    // A deletion made later there deletes the repository here; its contents leave the searches.
    ZorvDocRepository deleted = repo;
    deleted.deleted = true;
    deleted.deleteTime = deleted.updateTime = at("2024-07-01T00:00:00Z");
    test::run(docs().mergeRows(ZorvkeepDataType::docRepository, {deleted.toJson()}));
    EXPECT_FALSE(test::run(docs().queryDocRepo(repo.uuid)));
    EXPECT_TRUE(test::run(docs().queryDocList({}, {}, {}, std::nullopt)).isEmpty());

    // Merging raises no event and hands nothing on.
    test::pump(std::chrono::milliseconds(30));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(DocMergeTest, RowsInTheTableFormAndOtherKindsAreTakenAsTheyCan) {
    makeRemoteRows();
    // A node row as a table holds it (flags 1 and 0, times in milliseconds, a
    // text order index), as the merge box keeps rows read from older files.
    Json row = node.toJson();
    row["top"] = 1;
    row["favorite"] = 0;
    row["deleted"] = 0;
    row["orderIndex"] = "4";
    row["createTime"] = 1714550402000LL;
    row["updateTime"] = 1714550402000LL;
    test::run(docs().mergeRows(ZorvkeepDataType::docNode, {row}));
    const auto stored = test::run(docs().queryNode(node.uuid));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->top);
    EXPECT_FALSE(stored->favorite);
    EXPECT_EQ(stored->orderIndex, 4);
    EXPECT_EQ(stored->updateTime->millisecondsSinceEpoch(), 1714550402000LL);

    // A row of another kind passes the row merger and is stored nowhere here.
    Json note{{"uuid", newUuidText()}, {"title", "a note"}, {"updateTime", "2024-05-01T00:00:00Z"}};
    test::run(docs().mergeRows(ZorvkeepDataType::note, {note}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_note"), QStringList{"0"});
    EXPECT_EQ(ZorvkeepRowMergeHelper::getInstance(spaceId).queryCount(QStringLiteral("note")), 1);
}
