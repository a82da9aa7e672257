#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/service/message_store_service.h"

#include <set>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class MessageStoreServiceTest : public TwoDeviceStoreTest {
protected:
    MessageStoreService &service() { return MessageStoreService::getInstance(idA()); }
    std::int64_t unread(const QString &employee) { return test::run(service().getUnreadCount(idA(), employee)); }
    ChatMessage added(const QString &id, const QString &employee, MessageRole role, std::int64_t createdMs) {
        return test::run(service().addMessage(idA(), storeMessage(id, employee, role, createdMs)));
    }
};

QList<MessageChangeType> changeTypes(const QList<MessageChangeEvent> &events) {
    QList<MessageChangeType> types;
    for (const MessageChangeEvent &event : events)
        types.append(event.type);
    return types;
}

} // namespace

TEST_F(MessageStoreServiceTest, AddMessageNumbersCountsAndAnnounces) {
    EventRecorder<MessageChangeEvent> events(service().onMessageChanged());
    const ChatMessage returned = added(QStringLiteral("m1"), QStringLiteral("e1"), MessageRole::assistant, 1000);
    EXPECT_EQ(returned.seq, 0);
    EXPECT_EQ(test::run(service().getMessage(QStringLiteral("m1")))->seq, 1);
    EXPECT_EQ(test::run(service().getLastSeq(idA(), QStringLiteral("e1"))), 1);
    EXPECT_EQ(unread(QStringLiteral("e1")), 1);
    EXPECT_EQ(events.events(), (QList<MessageChangeEvent>{{MessageChangeType::added, QStringLiteral("e1")}}));

    test::run(service().addMessage(idA(), storeMessage(QStringLiteral("m2"), QStringLiteral("e2"), MessageRole::user, 1), false));
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM sync_watermark WHERE employee_id = 'e2'")), 0);
    EXPECT_EQ(toString(MessageChangeType::added), QStringLiteral("MessageChangeType.added"));
}

TEST_F(MessageStoreServiceTest, NoEventAfterAFailedWriteAndNoneReplayed) {
    added(QStringLiteral("early"), QStringLiteral("e1"), MessageRole::user, 1);
    EventRecorder<MessageChangeEvent> late(service().onMessageChanged());
    EXPECT_THROW(test::run(service().addMessage(QStringLiteral("default"),
                                                storeMessage(QStringLiteral("x"), QStringLiteral("e1"), MessageRole::user, 2))),
                 StateError);
    test::run(service().updateMessageStatus(idA(), QStringLiteral("missing"), MessageStatus::failed));
    test::run(service().softDeleteMessage(idA(), QStringLiteral("missing")));
    EXPECT_THROW(test::run(service().softDeleteMessage(QString(), QStringLiteral("early"))), StateError);
    test::run(service().hardDeleteMessage(QStringLiteral("early")));
    EXPECT_TRUE(late.events().isEmpty());
    EXPECT_EQ(&MessageStoreService::getInstance(idA()), &service());
    EXPECT_NE(&MessageStoreService::getInstance(idB()), &service());
}

// 200 messages of two employees of one device stored at once: the number lookup and
// the insert share a transaction, so no two get the same number.
TEST_F(MessageStoreServiceTest, ConcurrentAddsGetDistinctNumbers) {
    std::vector<QCoro::Task<ChatMessage>> running;
    for (int i = 0; i < 200; ++i)
        running.push_back(service().addMessage(
            idA(), storeMessage(QStringLiteral("c%1").arg(i), i % 2 ? QStringLiteral("e1") : QStringLiteral("e2"),
                                MessageRole::assistant, 1000 + i)));
    auto all = [&]() -> QCoro::Task<> {
        for (auto &task : running)
            co_await std::move(task);
    };
    test::run(all());
    const SqlRows rows = rowsA(QStringLiteral("SELECT seq FROM messages"));
    std::set<std::int64_t> numbers;
    for (const SqlRow &row : rows)
        numbers.insert(row.at(0).toInt());
    EXPECT_EQ(rows.size(), 200);
    EXPECT_EQ(numbers.size(), 200u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 200);
    EXPECT_EQ(unread(QStringLiteral("e1")) + unread(QStringLiteral("e2")), 200);
}

TEST_F(MessageStoreServiceTest, BatchesUpdatesAndStatusChanges) {
    EventRecorder<MessageChangeEvent> events(service().onMessageChanged());
    QList<ChatMessage> batch;
    for (int i = 0; i < 3; ++i) {
        ChatMessage m = storeMessage(QStringLiteral("b%1").arg(i), QStringLiteral("e%1").arg(i), MessageRole::assistant, 10 + i);
        m.seq = 20 + i; // numbers of the owner
        batch.append(m);
    }
    test::run(service().addMessages(idA(), batch));
    const QList<MessageChangeEvent> afterBatch = events.events();
    ASSERT_EQ(afterBatch.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(afterBatch[i].employeeId, QStringLiteral("e%1").arg(i));
    EXPECT_EQ(test::run(service().getLastSeq(idA(), QStringLiteral("e2"))), 22);
    EXPECT_EQ(test::run(service().getLatestMessageSummary(idA(), QStringLiteral("e1")))->last_msg_seq, 21);

    ChatMessage edited = *test::run(service().getMessage(QStringLiteral("b0")));
    const Moment before = *edited.updatedAt;
    edited.seq = 0;
    edited.content = QStringLiteral("改过");
    test::pump(std::chrono::milliseconds(3));
    test::run(service().updateMessage(idA(), edited));
    const ChatMessage stored = *test::run(service().getMessage(QStringLiteral("b0")));
    EXPECT_EQ(stored.seq, 20);
    EXPECT_GT(*stored.updatedAt, before);
    EXPECT_EQ(test::run(service().getLastSeq(idA(), QStringLiteral("e0"))), 20);

    test::run(service().updateMessageStatus(idA(), QStringLiteral("b1"), MessageStatus::failed, QStringLiteral("x")));
    EXPECT_EQ(test::run(service().getMessage(QStringLiteral("b1")))->seq, 23);
    EXPECT_EQ(changeTypes(events.events()).mid(3),
              (QList<MessageChangeType>{MessageChangeType::updated, MessageChangeType::updated}));
}

TEST_F(MessageStoreServiceTest, SoftDeletingTheNewestMessageMovesTheSummaryBack) {
    added(QStringLiteral("older"), QStringLiteral("e1"), MessageRole::assistant, 1000);
    ChatMessage newest = storeMessage(QStringLiteral("newest"), QStringLiteral("e1"), MessageRole::assistant, 2000,
                                      QString(250, QChar(u'字')));
    test::run(service().addMessage(idA(), newest));
    EXPECT_EQ(unread(QStringLiteral("e1")), 2);
    EventRecorder<MessageChangeEvent> events(service().onMessageChanged());
    test::run(service().softDeleteMessage(idA(), QStringLiteral("newest")));
    EXPECT_EQ(unread(QStringLiteral("e1")), 1);
    const SessionSummaryEntity summary = *test::run(service().getLatestMessageSummary(idA(), QStringLiteral("e1")));
    EXPECT_EQ(summary.last_msg_id, QStringLiteral("older"));
    EXPECT_EQ(summary.last_msg_time, 1000);
    EXPECT_EQ(summary.last_msg_seq, 1);
    EXPECT_EQ(events.events(), (QList<MessageChangeEvent>{{MessageChangeType::deleted, QStringLiteral("e1")}}));
    EXPECT_GE(test::run(service().getLastSeq(idA(), QStringLiteral("e1"))), 3);

    // A hard delete leaves the summary and tells nobody.
    test::run(service().hardDeleteMessage(QStringLiteral("older")));
    EXPECT_EQ(test::run(service().getLatestMessageSummary(idA(), QStringLiteral("e1")))->last_msg_id, QStringLiteral("older"));
    EXPECT_EQ(events.events().size(), 1);
}

TEST_F(MessageStoreServiceTest, ReadMarksPrunesAndClears) {
    for (int i = 0; i < 4; ++i)
        added(QStringLiteral("r%1").arg(i), QStringLiteral("e1"), MessageRole::assistant, 100 + i);
    EXPECT_EQ(test::run(service().markAsReadBySeqInDb(idA(), QStringLiteral("e1"), 2)), 2);
    EXPECT_EQ(unread(QStringLiteral("e1")), 2);
    EXPECT_EQ(test::run(service().markAsReadInDb(idA(), QStringLiteral("e1"))), 2);
    EXPECT_EQ(unread(QStringLiteral("e1")), 0);

    // A prune that removes nothing does not rebuild the summary.
    execA(QStringLiteral("UPDATE session_summary SET unread_count = 99"));
    EXPECT_EQ(test::run(service().deleteMessagesBeforeSeq(idA(), QStringLiteral("e1"), 1)), 0);
    EXPECT_EQ(unread(QStringLiteral("e1")), 99);
    EXPECT_EQ(test::run(service().deleteMessagesBeforeSeq(idA(), QStringLiteral("e1"), 3)), 2);
    EXPECT_EQ(unread(QStringLiteral("e1")), 0);
    EXPECT_EQ(test::run(service().getLatestMessageSummary(idA(), QStringLiteral("e1")))->last_msg_id, QStringLiteral("r3"));

    test::run(service().resetLastSeq(idA(), QStringLiteral("e1"), 2));
    EXPECT_EQ(test::run(service().getLastSeq(idA(), QStringLiteral("e1"))), 4);
    test::run(service().resetLastSeq(idA(), QStringLiteral("e1"), 2, false));
    EXPECT_EQ(test::run(service().getLastSeq(idA(), QStringLiteral("e1"))), 2);
    EXPECT_EQ(test::run(service().getMaxSeq(idA(), QStringLiteral("e1"))), 4);

    test::run(service().deleteMessages(idA(), QStringLiteral("e1")));
    EXPECT_EQ(test::run(service().getMessagesWithDeviceId(idA(), QStringLiteral("e1"))).size(), 0);
    EXPECT_FALSE(test::run(service().getLatestMessageSummary(idA(), QStringLiteral("e1"))));
}

TEST_F(MessageStoreServiceTest, APeerSummaryIsMergedWithoutWaiting) {
    added(QStringLiteral("m"), QStringLiteral("e1"), MessageRole::assistant, 100);
    SessionSummaryEntity peer;
    peer.employee_id = QStringLiteral("e1");
    peer.device_id = idA();
    peer.unread_count = 5;
    peer.last_msg_id = QStringLiteral("peer-msg");
    peer.last_msg_time = 200;
    test::run(service().upsertSummaryFromRemote(peer));
    const SessionSummaryEntity merged = *test::run(service().getLatestMessageSummary(idA(), QStringLiteral("e1")));
    EXPECT_EQ(merged.unread_count, 5);
    EXPECT_EQ(merged.last_msg_id, QStringLiteral("peer-msg"));
}
