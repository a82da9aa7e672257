/*
 * Keeps conversations in memory while writing them to a message database, and checks both sides. A
 * message added through the manager enters the history at once and is stored in the background, so
 * the tests wait for pending writes before they query the tables. Persistence has to be configured
 * for anything to be stored, and a session has to exist for a message to be kept in memory. The
 * exit test starts this same program as a child process, lets it quit with writes under way and
 * then reads its database file.
 */
#include "persistence/agent_store_fixture.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/session_memory_manager.h"
#include "zorvpilot/service/message_store_service.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// Messages belong to the conversation "e1". The sequence number stays 0 unless a test orders by
// it.
ChatMessage at(const QString &id, std::int64_t ms, std::int64_t seq = 0) {
    ChatMessage m = storeMessage(id, QStringLiteral("e1"), MessageRole::user, ms);
    m.seq = seq;
    return m;
}

QStringList ids(const QList<ChatMessage> &list) {
    QStringList out;
    for (const ChatMessage &m : list)
        out << m.id;
    return out;
}

class SessionMemoryTest : public TwoDeviceStoreTest {
protected:
    MessageStoreService &store() { return MessageStoreService::getInstance(idA()); }
};

// The child registers under this name and the parent passes it as an argument, so both must use
// the same constant.
constexpr const char *kMessageAtQuitChild = "session-memory-message-at-quit";

// A program that adds a message and quits in the same turn, its agent database in the folder
// named by ZORV_TEST_AGENT_DIR: 0 once its loop has ended, 2 when the database did not open.
const test::ChildMode messageAtQuitChild(kMessageAtQuitChild, [] {
    const QString id = uniqueDeviceId();
    try {
        test::run(DatabaseManager::getInstance(id).initialize(qEnvironmentVariable("ZORV_TEST_AGENT_DIR")));
    } catch (...) {
        return 2;
    }
    // Declared outside the timer callback, so it is still alive when the callback uses it by
    // reference and is destroyed after exec returns.
    SessionMemoryManager memory;
    memory.configurePersistence(id, &MessageStoreService::getInstance(id));
    memory.getOrCreateSession(QStringLiteral("e1"));
    // The work waits for a running loop, because quit has no effect before exec has started.
    QTimer::singleShot(0, [&memory, id] {
        for (int i = 0; i < 5; ++i)
            memory.addMessage(QStringLiteral("e1"), id, at(QStringLiteral("last%1").arg(i), 1 + i));
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
});

} // namespace

TEST(SessionHistoryOrder, TimesThenSeqThenDeviceAndAddition) {
    SessionHistory history(QStringLiteral("e1"));
    history.addMessage("b", at("b1", 10));
    history.addMessage("b", at("b2", 10));
    history.addMessage("a", at("a1", 10));
    history.addMessage("a", at("s5", 5, 5));
    history.addMessage("a", at("s3", 5, 3));
    history.addMessage("a", at("early", 1));
    // Time decides first: 1, then 5, then 10. At 5 the sequence puts s3 before s5, although s5 was
    // added first. At 10 the sequences are equal, so device a precedes b, and b1 and b2 keep the
    // order in which they were added.
    EXPECT_EQ(ids(history.allMessages()), (QStringList{"early", "s3", "s5", "a1", "b1", "b2"}));
    history.sortMessages("a");
    EXPECT_EQ(ids(*history.listOf("a")), (QStringList{"early", "s3", "s5", "a1"}));

    // The id is now added under the second device as well; one removal must leave no copy under
    // either.
    history.addMessage("b", at("a1", 20));
    EXPECT_TRUE(history.removeMessage("a1"));
    EXPECT_FALSE(history.containsMessage("a1"));
    EXPECT_FALSE(history.removeMessage("nowhere"));

    history.pruneStartId = QStringLiteral("s3");
    history.messagesSinceCompression = 2;
    const Json map = history.toMap();
    // An unset title is written as null, but an unset compression time is left out altogether.
    EXPECT_EQ(map["title"], nullptr);
    EXPECT_EQ(map["pruneStartId"], "s3");
    EXPECT_FALSE(map.contains("lastCompressionTime"));
    // Clearing also resets the compression marks; otherwise pruneStartId would name a message that
    // is gone.
    history.clear();
    EXPECT_EQ(history.messageCount(), 0);
    EXPECT_TRUE(history.pruneStartId.isEmpty());
    EXPECT_EQ(history.messagesSinceCompression, 0);
}

TEST_F(SessionMemoryTest, WritesThroughAndLoadsInConversationOrder) {
    SessionMemoryManager memory;
    memory.configurePersistence(idA(), &store());
    memory.getOrCreateSession("e1");
    // Dividing by two gives each pair one time: m000 and m001 both get 1000. Time alone therefore
    // cannot restore the order after loading.
    for (int i = 0; i < 450; ++i)
        memory.addMessage("e1", idA(), at(QStringLiteral("m%1").arg(i, 3, 10, QChar(u'0')), 1000 + i / 2));
    // No history: stored, not kept.
    memory.addMessage("e2", idA(), storeMessage("other", "e2", MessageRole::user, 5));
    // The loop has not turned since the messages were added, so writes must still be open.
    EXPECT_GT(memory.pendingWriteCount(), 0);
    test::run(memory.waitForPendingWrites());
    EXPECT_EQ(memory.pendingWriteCount(), 0);
    EXPECT_EQ(memory.getSession("e1")->messagesSinceCompression, 450);
    EXPECT_FALSE(memory.getSession("e2"));
    EXPECT_EQ(intA("SELECT COUNT(*) FROM messages WHERE employee_id = 'e2'"), 1);

    SessionMemoryManager reloaded;
    reloaded.configurePersistence(idA(), &store());
    // This message goes straight into the history, past the manager, and so is never stored.
    // Loading must merge with it: 450 rows plus this one make 451, while the highest stored
    // sequence stays at 450.
    reloaded.getOrCreateSession("e1")->addMessage(idA(), at("kept", 999999));
    test::run(reloaded.loadFromDb("e1"));
    const QList<ChatMessage> all = reloaded.getSession("e1")->allMessages();
    ASSERT_EQ(all.size(), 451);
    EXPECT_EQ(all.first().id, QStringLiteral("m000"));
    EXPECT_EQ(all[449].id, QStringLiteral("m449"));
    EXPECT_EQ(all.last().id, QStringLiteral("kept"));
    EXPECT_GT(all.first().seq, 0);
    EXPECT_EQ(test::run(reloaded.getMaxSeq("e1")), 450);

    // Without a store nothing is read or written.
    SessionMemoryManager bare;
    test::run(bare.loadFromDb("e1"));
    // Loading without a store does not even create the session.
    EXPECT_FALSE(bare.getSession("e1"));
    EXPECT_EQ(test::run(bare.getMaxSeq("e1")), 0);
    test::run(bare.waitForPendingWrites());
    EXPECT_TRUE(bare.buildMessages("e1", QString()).isEmpty());
}

TEST_F(SessionMemoryTest, AFailedWriteFailsTheWaitAndStaysInMemory) {
    SessionMemoryManager memory;
    // The store refuses the device id "default": every write fails.
    memory.configurePersistence(QStringLiteral("default"), &store());
    memory.getOrCreateSession("e1");
    // Capturing starts before the message is added, so the line logged by the failed write is not
    // missed.
    test::LogCapture log;
    memory.addMessage("e1", "default", at("lost", 1));
    EXPECT_THROW(test::run(memory.waitForPendingWrites()), StateError);
    EXPECT_TRUE(log.contains(QStringLiteral("persist message failed: lost")));
    EXPECT_TRUE(memory.getSession("e1")->containsMessage("lost"));
    // The failure is reported once.
    test::run(memory.waitForPendingWrites());
}

TEST_F(SessionMemoryTest, ClearDeleteAndBuild) {
    SessionMemoryManager memory;
    memory.configurePersistence(idA(), &store());
    auto history = memory.getOrCreateSession("e1");
    memory.addMessage("e1", idA(), at("x", 1));
    memory.addMessage("e1", idA(), at("y", 2));
    // Turned into a tool result by hand, with no matching call in the history. Building merges it
    // into a group but does not drop it.
    ChatMessage result = at("r", 3);
    result.role = MessageRole::tool;
    result.toolCallId = QStringLiteral("c");
    memory.addMessage("e1", idA(), result);
    test::run(memory.waitForPendingWrites());

    // The prompt comes first as a system message, followed by x, y and the result, which makes
    // four; without a prompt there are three.
    const QList<ChatMessage> built = memory.buildMessages("e1", QStringLiteral("prompt"));
    ASSERT_EQ(built.size(), 4);
    EXPECT_EQ(built[0].role, MessageRole::system);
    EXPECT_FALSE(built[0].id.isEmpty());
    EXPECT_TRUE(built[3].isToolResultGroup());
    EXPECT_EQ(memory.buildMessages("e1", QString()).size(), 3);

    // Soft deletion marks the row but leaves the message in memory.
    test::run(memory.softDeleteMessage("x"));
    EXPECT_EQ(intA("SELECT deleted FROM messages WHERE uuid = 'x'"), 1);
    EXPECT_TRUE(history->containsMessage("x"));

    // Clearing removes the rows, the one marked as deleted included, and empties the history
    // without replacing it. Pointers already held stay in use, as the comparison after adding z
    // shows.
    test::run(memory.clearSessionFromDb("e1"));
    EXPECT_EQ(history->messageCount(), 0);
    EXPECT_EQ(intA("SELECT COUNT(*) FROM messages WHERE employee_id = 'e1'"), 0);
    memory.addMessage("e1", idA(), at("z", 4));
    EXPECT_EQ(memory.getSession("e1"), history);
    EXPECT_TRUE(history->containsMessage("z"));
    // The write of z may still be open here; waiting after dispose must succeed all the same.
    memory.dispose();
    EXPECT_FALSE(memory.getSession("e1"));
    test::run(memory.waitForPendingWrites());
}

// Nothing turns the loop after the program's end: a message whose write was still running as
// the user quit must be in the file all the same.
TEST(SessionMemoryExit, MessagesAddedAsTheProgramQuitsAreStored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    // Merged output puts the child's error text into the messages printed on failure.
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The folder is set in a copy of the environment, which leaves this process untouched.
    env.insert(QStringLiteral("ZORV_TEST_AGENT_DIR"), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kMessageAtQuitChild)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().right(3000).toStdString();
    // The exit code means something only after a normal exit, so that is checked first. A code of
    // 2 would mean that the child could not open its database.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(child.exitCode(), 0) << output;

    auto db = test::run(SqliteDatabase::open(QDir(dir.path()).filePath(QStringLiteral("zorvpilot.db"))));
    const SqlRows rows = test::run(db->query(QStringLiteral("SELECT COUNT(*) FROM messages WHERE uuid LIKE 'last%'")));
    // The session list's summary, written after each message, names the newest one.
    const SqlRows summary =
        test::run(db->query(QStringLiteral("SELECT last_msg_id FROM session_summary WHERE employee_id = 'e1'")));
    test::run(db->close());
    ASSERT_EQ(rows.size(), 1);
    // The fallback of -1 keeps an unreadable count from passing as a real one.
    EXPECT_EQ(rows.first().at(0).toInt(-1), 5) << output;
    ASSERT_EQ(summary.size(), 1) << output;
    // The five messages have the times 1 to 5, so last4 is the newest.
    EXPECT_EQ(summary.first().at(0).toText(), QStringLiteral("last4"));
}
