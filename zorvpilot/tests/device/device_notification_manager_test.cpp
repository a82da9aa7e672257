/*
 * Checks how DeviceNotificationManager keeps the latest message of each employee and device,
 * publishes changes through the notification hub and stores unread counts and open questions in
 * the agent database. The fixture's tests work on device A's manager with rows written straight to
 * the store; one test connects two devices to see what is broadcast, and the last starts this same
 * program as a child that quits right after asking. Hub events are collected by HubEvents, which
 * has to exist before the call under test. Database writes finish later and are polled for.
 */
#include "zorvline_shared/outside_json.h"
#include "device/device_client_fixture.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "testsupport/test_support.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/service/message_store_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

using namespace std::chrono_literals;
using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;
using namespace zorv::pilot::devicetest;

namespace {

// The time decides which message counts as newer. The id also goes into the content, so two
// messages differ in both.
AgentMessage message(const QString &id, std::int64_t ms, const QString &type = QStringLiteral("text")) {
    AgentMessage m;
    m.id = id;
    m.role = QStringLiteral("assistant");
    m.type = type;
    m.content = QStringLiteral("内容 ") + id;
    m.createdAt = Moment::fromMillisecondsSinceEpoch(ms);
    return m;
}

// The hub's events of the kinds given, as (kind, employee) pairs.
class HubEvents {
public:
    // The callback holds its own reference to the list and not to this object, so an event
    // delivered late still has a valid list to go to.
    explicit HubEvents(AgentNotificationHub &hub)
        : _events(std::make_shared<QList<AgentNotificationEventPtr>>()),
          _subscription(hub.subscribe([events = _events](const AgentNotificationEventPtr &e) { events->append(e); })) {}
    // Turns the loop a few times first, since events may be delivered after the publishing call
    // has returned, then hands over what came in and starts again with an empty list.
    QList<AgentNotificationEventPtr> take() {
        for (int i = 0; i < 4; ++i)
            test::pump();
        QList<AgentNotificationEventPtr> all = *_events;
        _events->clear();
        return all;
    }
    static QList<AgentNotificationKind> kinds(const QList<AgentNotificationEventPtr> &events) {
        QList<AgentNotificationKind> out;
        for (const auto &e : events)
            out << e->kind;
        return out;
    }

private:
    // Declared before the subscription on purpose: members are initialised in this order, and the
    // subscription's callback copies this pointer.
    std::shared_ptr<QList<AgentNotificationEventPtr>> _events;
    AgentNotificationSubscription _subscription;
};

// The name links both halves of the exit test: the child mode is registered under it, and the
// parent passes it on the command line.
constexpr const char *kPendingAtQuitChild = "notification-pending-at-quit";

// A program whose employee asks for a permission, a confirmation and marks its messages read as
// the user quits, in one turn; its agent database in ZORV_TEST_AGENT_DIR: 0 once its loop has
// ended, 2 when the database did not open.
const test::ChildMode pendingAtQuitChild(kPendingAtQuitChild, [] {
    const QString id = uniqueDeviceId();
    try {
        test::run(DatabaseManager::getInstance(id).initialize(qEnvironmentVariable("ZORV_TEST_AGENT_DIR")));
        SessionSummaryStore store(DatabaseManager::getInstance(id));
        // Each employee gets a message first, which gives it a summary row; the two requests below
        // bring no message of their own.
        for (const char *employee : {"e-wait", "e-ask"})
            test::run(store.onMessageAdded(QStringLiteral("你好"), 1000, id, QString::fromLatin1(employee), false,
                                           QStringLiteral("m-") + QString::fromLatin1(employee), QStringLiteral("assistant"), 1));
    } catch (...) {
        return 2;
    }
    // Queued so that it runs inside exec(), because a quit() made before the loop starts has no
    // effect. Both questions and the quit happen in one turn, so the writes cannot count on a
    // later one.
    QTimer::singleShot(0, [id] {
        DeviceNotificationManager &manager = DeviceNotificationManager::getInstance(id);
        manager.onPermissionRequested(QStringLiteral("e-wait"), id, QStringLiteral("{\"requestId\":\"r1\"}"));
        manager.onConfirmRequested(QStringLiteral("{\"requestId\":\"c1\"}"), QStringLiteral("e-ask"), id);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
});

class DeviceNotificationManagerTest : public TwoDeviceStoreTest {
protected:
    // Looked up by A's id on each call, so manager and hub keep their state across all calls of a
    // test.
    DeviceNotificationManager &manager() { return DeviceNotificationManager::getInstance(idA()); }
    AgentNotificationHub &hub() { return manager().notificationHub(); }
    // Writes through the store and past the manager, so the row exists while the manager has not
    // been told of the message. The time is 1000 plus seq, which makes time and sequence agree on
    // what is newest.
    void addMessage(const QString &employee, const QString &device, const QString &id, bool read, std::int64_t seq) {
        SessionSummaryStore store(DatabaseManager::getInstance(idA()));
        test::run(store.onMessageAdded(QStringLiteral("你好 ") + id, 1000 + seq, device, employee, read, id,
                                       QStringLiteral("assistant"), seq));
    }
};

TEST_F(DeviceNotificationManagerTest, TheLatestMessageIsReplacedOnlyByANewerOneOrAPermission) {
    HubEvents events(hub());
    struct Step {
        const char *what;
        AgentMessage offered;
        bool replaces;
    };
    // Traced in order: m1 at 5000 is the first; m2 at 5000 and m3 at 4000 are not newer; perm_1
    // replaces m1 although its time is 1000, because it is a permission; m4 at 6000 is newer
    // again.
    const std::vector<Step> steps = {
        {"first", message(QStringLiteral("m1"), 5000), true},
        {"equal time", message(QStringLiteral("m2"), 5000), false},
        {"older", message(QStringLiteral("m3"), 4000), false},
        {"older permission", message(QStringLiteral("perm_1"), 1000, QStringLiteral("permission")), true},
        {"newer", message(QStringLiteral("m4"), 6000), true},
    };
    for (const Step &s : steps) {
        manager().updateLatestMessageCache(QStringLiteral("e1"), idB(), s.offered);
        // An offer that is refused must also be silent, so the number of events is checked along
        // with the cached message.
        const auto published = events.take();
        EXPECT_EQ(published.size(), s.replaces ? 1 : 0) << s.what;
        if (s.replaces) {
            EXPECT_EQ(manager().latestMessage(QStringLiteral("e1"), idB())->id, s.offered.id) << s.what;
            // The hub hands out events by their base type; the cast proves the kind and gives
            // access to the message in it.
            const auto *updated = dynamic_cast<const AgentLatestMessageUpdatedEvent *>(published.first().get());
            ASSERT_NE(updated, nullptr);
            EXPECT_EQ(updated->message.id, s.offered.id);
        }
    }

    // Clearing takes the employee's entries of every device, and not those of "e10".
    manager().updateLatestMessageCache(QStringLiteral("e1"), idA(), message(QStringLiteral("a1"), 1));
    manager().updateLatestMessageCache(QStringLiteral("e10"), idB(), message(QStringLiteral("x1"), 1));
    events.take();
    manager().clearLatestMessageCache(QStringLiteral("e1"));
    // One event for each entry removed: e1 had one for B and one for A. "e10" begins with "e1", so
    // its survival shows that keys are compared whole and not by prefix.
    EXPECT_EQ(HubEvents::kinds(events.take()), (QList<AgentNotificationKind>{AgentNotificationKind::latestMessageCleared,
                                                                              AgentNotificationKind::latestMessageCleared}));
    EXPECT_FALSE(manager().latestMessage(QStringLiteral("e1"), idB()));
    EXPECT_TRUE(manager().latestMessage(QStringLiteral("e10"), idB()));
    // Clearing an employee without entries publishes nothing.
    manager().clearLatestMessageCache(QStringLiteral("nobody"));
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(DeviceNotificationManagerTest, ASummaryReadsAsItsLatestMessage) {
    SessionSummaryEntity bare;
    bare.employee_id = QStringLiteral("e");
    bare.device_id = idB();
    // Taken before the call, since a summary without a message time gets the current time.
    const Moment before = Moment::now();
    const AgentMessage m = manager().summaryToAgentMessage(bare);
    EXPECT_EQ(m.id, QString());
    EXPECT_EQ(m.role, QStringLiteral("assistant"));
    EXPECT_EQ(m.type, QStringLiteral("text"));
    EXPECT_GE(m.createdAt, before);
    // Sequence and device are put in the metadata even when the summary has no message; the
    // sequence is then 0.
    EXPECT_EQ((*m.metadata)["seq"], 0);
    EXPECT_EQ((*m.metadata)["deviceId"], idB().toStdString());
    // With the fields filled in, each stored value has to replace its default: the role "user"
    // instead of "assistant", the stored time instead of now.
    SessionSummaryEntity full = bare;
    full.last_msg_id = QStringLiteral("last");
    full.last_msg_role = QStringLiteral("user");
    full.last_msg_time = 1'700'000'000'000;
    full.last_msg_seq = 42;
    const AgentMessage n = manager().summaryToAgentMessage(full);
    EXPECT_EQ(n.id, QStringLiteral("last"));
    EXPECT_EQ(n.role, QStringLiteral("user"));
    EXPECT_EQ(n.createdAt.millisecondsSinceEpoch(), 1'700'000'000'000);
    EXPECT_EQ((*n.metadata)["seq"], 42);
}

// Questions that are still open have to survive the manager that received them, and answered ones
// must not return.
TEST_F(DeviceNotificationManagerTest, APendingPermissionIsShownAgainAfterARestart) {
    addMessage(QStringLiteral("e-wait"), idA(), QStringLiteral("w1"), false, 1);
    addMessage(QStringLiteral("e-ask"), idA(), QStringLiteral("q1"), true, 2);
    HubEvents events(hub());
    manager().onPermissionRequested(QStringLiteral("e-wait"), idA(), QStringLiteral("{\"requestId\":\"r1\",\"tool\":\"bash\"}"));
    manager().onConfirmRequested(QStringLiteral("{\"requestId\":\"c1\"}"), QStringLiteral("e-ask"), idA());
    EXPECT_EQ(HubEvents::kinds(events.take()), (QList<AgentNotificationKind>{AgentNotificationKind::permissionPending,
                                                                              AgentNotificationKind::confirmPending}));
    SessionSummaryStore store(DatabaseManager::getInstance(idA()));
    // Both questions must be in the database before the second manager reads it, or it would
    // restore too few.
    ASSERT_TRUE(test::waitUntil([&] { return test::run(store.getPendingSummaries()).size() == 2; }));

    // A new manager over the same database, as after restarting the client.
    DeviceNotificationManager restarted(idA());
    // The second manager has the same device id, and its events arrive in the collector that was
    // subscribed through the first one.
    test::run(restarted.restorePendingRequests());
    QList<std::pair<AgentNotificationKind, QString>> restored;
    for (const auto &e : events.take())
        restored.append({e->kind, e->employeeId});
    // Checked by membership plus the total, so the order in which the questions are restored is
    // left open.
    EXPECT_TRUE(restored.contains(std::make_pair(AgentNotificationKind::permissionPending, QStringLiteral("e-wait"))));
    EXPECT_TRUE(restored.contains(std::make_pair(AgentNotificationKind::confirmPending, QStringLiteral("e-ask"))));
    EXPECT_EQ(restored.size(), 2);

    // Answered: cleared in the store, nothing comes back.
    manager().onPermissionResponded(QStringLiteral("e-wait"), idA(), QStringLiteral("r1"));
    manager().onConfirmResponded(QStringLiteral("e-ask"), idA(), QStringLiteral("c1"));
    ASSERT_TRUE(test::waitUntil([&] { return test::run(store.getPendingSummaries()).isEmpty(); }));
    // Drops the events caused by the answers, so that whatever comes next stems from the restore.
    events.take();
    test::run(restarted.restorePendingRequests());
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(DeviceNotificationManagerTest, UnreadCountsAndLatestMessagesAreRestoredTheSameTwice) {
    addMessage(QStringLiteral("e-r"), idA(), QStringLiteral("u1"), false, 1);
    addMessage(QStringLiteral("e-r"), idA(), QStringLiteral("u2"), false, 2);
    addMessage(QStringLiteral("e-s"), idA(), QStringLiteral("s1"), true, 3);
    test::run(manager().restoreUnreadStatus());
    // The count is kept and the restore repeated: restoring has to set the counter, not add to it.
    // Two unread messages must give 2 both times, not 4.
    const int first = hub().getUnreadCount(QStringLiteral("e-r"));
    test::run(manager().restoreUnreadStatus());
    EXPECT_EQ(hub().getUnreadCount(QStringLiteral("e-r")), first);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(hub().getUnreadCount(QStringLiteral("e-s")), 0);
    // u2 has the higher time, 1002 against 1001 for u1, so it is the one restored as the latest.
    EXPECT_EQ(manager().latestMessage(QStringLiteral("e-r"), idA())->id, QStringLiteral("u2"));

    // Read marks: the store's row and the hub's counter go to 0.
    EXPECT_EQ(test::run(manager().markMessagesAsReadInDb(QStringLiteral("e-r"), idA())), 2)
        << "the count read right after the write was started";
    test::run(manager().setCurrentOpenSession(QStringLiteral("e-r")));
    EXPECT_EQ(hub().getUnreadCount(QStringLiteral("e-r")), 0);
    SessionSummaryStore store(DatabaseManager::getInstance(idA()));
    // The store is polled until its own count is 0, since the call above returned the 2 read while
    // the write was still under way.
    ASSERT_TRUE(test::waitUntil([&] { return test::run(store.getUnreadCount(QStringLiteral("e-r"), idA())) == 0; }));
    // A device whose database is not open: -1.
    DeviceNotificationManager closed(uniqueDeviceId());
    EXPECT_EQ(test::run(closed.markMessagesAsReadInDb(QStringLiteral("e"), QStringLiteral("d"))), -1);
}

TEST(DeviceNotificationBroadcastTest, ReadStateAndPendingRequestsReachTheOtherDevice) {
    DeviceRig rig;
    auto &a = rig.add();
    auto &b = rig.add();
    rig.initialize(a);
    rig.initialize(b);
    rig.connect(a);
    rig.connect(b);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a.id) && rig.recorded(b.id); }));
    // The row lies in A's database but under B's id: A's view of a conversation with an employee
    // that runs on B.
    SessionSummaryStore storeA(DatabaseManager::getInstance(a.id));
    test::run(storeA.onMessageAdded(QStringLiteral("来自 B"), 1000, b.id, QStringLiteral("e-b"), false, QStringLiteral("mb"),
                                    QStringLiteral("assistant"), 1));
    // B's log has to be listening before A opens the session, as the broadcast follows from that.
    lantest::StreamLog seenByB(*b.lan);
    DeviceNotificationManager &manager = DeviceNotificationManager::getInstance(a.id);
    test::run(a.client->setCurrentOpenSession(QStringLiteral("e-b"), b.id));
    ASSERT_TRUE(test::waitUntil([&] { return !seenByB.ofType(LanMessageType::agentSessionSummaryChanged).empty(); }));
    const Json read = parseOutsideJson(*seenByB.ofType(LanMessageType::agentSessionSummaryChanged).front().content);
    EXPECT_EQ(read["employeeId"], "e-b");
    // The summary belongs to B, the employee's device, while the reader is A. A receiver needs
    // both to tell its own reads from those made elsewhere.
    EXPECT_EQ(read["fromDeviceId"], b.id.toStdString());
    EXPECT_EQ(read["readerDeviceId"], a.id.toStdString());
    EXPECT_TRUE(read["summary"].is_object());

    manager.onPermissionRequested(QStringLiteral("e-b"), b.id, QStringLiteral("{\"requestId\":\"r\"}"));
    // The count includes the read broadcast from before, so the second message, taken with back(),
    // is the one about the permission.
    ASSERT_TRUE(test::waitUntil([&] { return seenByB.ofType(LanMessageType::agentSessionSummaryChanged).size() == 2; }));
    const Json pending = parseOutsideJson(*seenByB.ofType(LanMessageType::agentSessionSummaryChanged).back().content);
    // A question is not a read, so the reader key must be absent and not just empty.
    EXPECT_FALSE(pending.contains("readerDeviceId"));
    EXPECT_EQ(pending["summary"]["pending_permission"], "{\"requestId\":\"r\"}");
}

} // namespace

// Nothing turns the loop after the program's end: a question persisted as the user quit must be
// in the file all the same, so that the next start shows it again.
TEST(DeviceNotificationExit, QuestionsAskedAsTheProgramQuitsAreStored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    // Errors and normal output end up in one stream, and the last 3000 characters of it are shown
    // when a check below fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORV_TEST_AGENT_DIR"), dir.path());
    child.setProcessEnvironment(env);
    // Runs this same test program again, with the argument that selects the child mode instead of
    // the tests.
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kPendingAtQuitChild)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().right(3000).toStdString();
    // Checked before the exit code, which has a meaning just after a normal exit; a code of 2
    // would say that the child's set-up failed.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(child.exitCode(), 0) << output;

    // The file is opened after the child has ended, so what it holds is what the next start would
    // find.
    auto db = test::run(SqliteDatabase::open(QDir(dir.path()).filePath(QStringLiteral("zorvpilot.db"))));
    const SqlRows rows = test::run(db->query(QStringLiteral(
        "SELECT employee_id, pending_permission, pending_confirm FROM session_summary ORDER BY employee_id")));
    // Closed before the checks, so that a failing assertion does not leave the file open while the
    // temporary directory is removed.
    test::run(db->close());
    // Sorted by employee, "e-ask" comes before "e-wait": row 0 holds the confirmation in column 2,
    // row 1 the permission in column 1.
    ASSERT_EQ(rows.size(), 2) << output;
    EXPECT_EQ(rows[0].at(0).toText(), QStringLiteral("e-ask"));
    EXPECT_EQ(rows[0].at(2).toText(), QStringLiteral("{\"requestId\":\"c1\"}")) << output;
    EXPECT_EQ(rows[1].at(0).toText(), QStringLiteral("e-wait"));
    EXPECT_EQ(rows[1].at(1).toText(), QStringLiteral("{\"requestId\":\"r1\"}")) << output;
}
