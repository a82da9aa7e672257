// Two devices write the same page before either hears of the other's write: once the rows have
// crossed both ways, both devices hold the page as one content row, the one written last.
#include "sync_fixture.h"

#include "core/event/change_course.h"
#include "features/doc/service/doc_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "zorvline_client/records/doc_records.h"

#include <QDateTime>
#include <QHash>

#include <utility>

using namespace zorv;
using namespace zorv::synctest;

namespace {

class PageBodyDevicesTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        a = addSpace();
        b = addSpace();
        peer = ZorvkeepServiceImpl::addPeerSender([this](const SyncDataMessage &m) -> QCoro::Task<> {
            sent[m.spaceId].append(m);
            co_return;
        });
    }
    void TearDown() override {
        ZorvkeepServiceImpl::removePeerSender(peer);
        SyncTest::TearDown();
    }
    void settleHandOffs() {
        ASSERT_TRUE(test::waitUntil([] { return ChangeCourse::running() == 0; }));
    }
    // What `from` handed on since the last call arrives at `to`, as a device's messages do.
    void deliver(const QString &from, const QString &to) {
        settleHandOffs();
        const QList<SyncDataMessage> messages = std::exchange(sent[from], {});
        ZorvkeepMessageReceiver receiver(to);
        for (const SyncDataMessage &m : messages)
            test::run(receiver.onMessage(dataMessage(m.dataType, m.rows)));
        test::run(receiver.onMessageEnd());
    }
    void writeBody(const QString &space, const ZorvDocNode &page, const QString &text) {
        // A later write is a later millisecond.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > before; }));
        ZorvDocNodeContent body;
        body.docNodeId = page.uuid;
        body.docRepoId = page.docRepoId;
        body.docGroupId = page.docGroupId;
        body.title = page.title;
        body.docNodeContent = text;
        body.textContent = text;
        ASSERT_TRUE(test::run(DocServiceImpl::getInstance(space).updateDocNodeContent(body)).isSuccess());
    }
    QStringList bodies(const QString &space, const ZorvDocNode &page) {
        return column(space, QStringLiteral("SELECT textContent || ' ' || deleted FROM zorv_doc_node_content WHERE docNodeId = ?"),
                      sqlArgs(page.uuid));
    }

    QString a, b;
    int peer = 0;
    QHash<QString, QList<SyncDataMessage>> sent;
};

} // namespace

TEST_F(PageBodyDevicesTest, FirstBodiesWrittenApartBecomeOneRowHoldingTheLaterBody) {
    ZorvDocRepository repo;
    repo.title = QStringLiteral("文档库");
    test::run(DocServiceImpl::getInstance(a).createDocRepository(repo));
    ZorvDocGroup group;
    group.docRepoId = repo.uuid;
    group.title = QStringLiteral("分组");
    test::run(DocServiceImpl::getInstance(a).createDocGroup(group));
    ZorvDocNode page;
    page.docRepoId = repo.uuid;
    page.docGroupId = group.uuid;
    page.title = QStringLiteral("页面 🙂");
    test::run(DocServiceImpl::getInstance(a).createDocNode(page));
    deliver(a, b);
    ASSERT_EQ(column(b, QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node WHERE uuid = ?"), sqlArgs(page.uuid)),
              QStringList{QStringLiteral("1")});

    // Each device writes the page's first body; B's is the later one.
    writeBody(a, page, QStringLiteral("甲的正文"));
    writeBody(b, page, QStringLiteral("乙的正文 O'Brien"));
    deliver(a, b);
    deliver(b, a);

    for (const QString &space : {a, b}) {
        EXPECT_EQ(bodies(space, page), QStringList{QStringLiteral("乙的正文 O'Brien 0")}) << (space == a ? "A" : "B");
        const std::optional<ZorvDocNodeContent> shown = test::run(DocServiceImpl::getInstance(space).queryNodeContent(page.uuid));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->textContent, QStringLiteral("乙的正文 O'Brien"));
    }
    // The page is listed once.
    EXPECT_EQ(test::run(DocServiceImpl::getInstance(a).queryDocList(QString(), {}, QString(), std::nullopt)).size(), 1);

    // A later edit on A, made over the row both hold, reaches B as that row.
    writeBody(a, page, QStringLiteral("甲改过的正文"));
    deliver(a, b);
    EXPECT_EQ(bodies(b, page), QStringList{QStringLiteral("甲改过的正文 0")});
    EXPECT_EQ(bodies(a, page), bodies(b, page));
}

// The page's row says where it lives: a move on one device and a body saved on the other before
// either heard of the other's write leave the body in the page's new group on both, whichever
// of the two arrives first, and a search of a group finds the page in the new one only.
TEST_F(PageBodyDevicesTest, APageMovedOnOneDeviceWhileItsBodyIsSavedOnTheOtherIsInItsNewGroupOnBoth) {
    ZorvDocRepository repo;
    repo.title = QStringLiteral("文档库");
    test::run(DocServiceImpl::getInstance(a).createDocRepository(repo));
    ZorvDocGroup from;
    from.docRepoId = repo.uuid;
    from.title = QStringLiteral("原来的组");
    test::run(DocServiceImpl::getInstance(a).createDocGroup(from));
    ZorvDocGroup to;
    to.docRepoId = repo.uuid;
    to.title = QStringLiteral("新的组");
    test::run(DocServiceImpl::getInstance(a).createDocGroup(to));
    ZorvDocNode page;
    page.docRepoId = repo.uuid;
    page.docGroupId = from.uuid;
    page.title = QStringLiteral("页面 🙂");
    page.docNodeType = QStringLiteral("richtext");
    test::run(DocServiceImpl::getInstance(a).createDocNode(page));
    writeBody(a, page, QStringLiteral("最初的正文"));
    deliver(a, b);
    ASSERT_EQ(bodies(b, page), QStringList{QStringLiteral("最初的正文 0")});

    // A moves the page; B, which has not heard of the move, saves its body afterwards.
    ZorvDocNode moved = page;
    moved.docGroupId = to.uuid;
    const std::optional<ZorvDocNode> stored =
        test::run(DocServiceImpl::getInstance(a).updateDocNodeFields(moved, QStringList{QStringLiteral("docGroupId")}));
    ASSERT_TRUE(stored);
    writeBody(b, page, QStringLiteral("乙写的正文"));
    deliver(a, b); // B hears of the move after its save
    deliver(b, a); // A hears of the save after its move

    const QString placeOf = QStringLiteral(
        "SELECT c.docGroupId || ' ' || n.docGroupId || ' ' || c.textContent || ' ' || c.updateTime FROM "
        "zorv_doc_node_content c JOIN zorv_doc_node n ON n.uuid = c.docNodeId WHERE c.docNodeId = ?");
    for (const QString &space : {a, b}) {
        SCOPED_TRACE(space == a ? "A" : "B");
        const QStringList place = column(space, placeOf, sqlArgs(page.uuid));
        ASSERT_EQ(place.size(), 1);
        EXPECT_TRUE(place.first().startsWith(to.uuid + u' ' + to.uuid + QStringLiteral(" 乙写的正文 "))) << place.first().toStdString();
        DocServiceImpl &docs = DocServiceImpl::getInstance(space);
        EXPECT_EQ(test::run(docs.searchDocByKeyword(repo.uuid, QStringLiteral("正文"), to.uuid)).size(), 1);
        EXPECT_EQ(test::run(docs.searchDocByKeyword(repo.uuid, QStringLiteral("正文"), from.uuid)).size(), 0);
    }
    EXPECT_EQ(column(a, placeOf, sqlArgs(page.uuid)), column(b, placeOf, sqlArgs(page.uuid)));
}
