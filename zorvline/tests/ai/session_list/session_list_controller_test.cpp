// The list of conversations with AI employees over a real agent database holding the
// rows of two devices: entries, previews, order, search, pinning, deletion, read marks,
// hub events and the refresh debounce.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../service/service_fixture.h"
#include "core/space/space_config_service.h"
#include "features/lan/service/device_manager_service.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Keeps the order of the list, so comparing the result checks the sorting as well.
QStringList titles(const QList<ChatSessionPtr> &list) {
    QStringList out;
    for (const auto &s : list)
        out << s->title;
    return out;
}

// Runs the session list over one device's database, with rows of a second device written in by
// hand. Tests seed the database first, then call make(), which starts the controller and waits for
// its first refresh. The controller's timers hang on a fake clock that moves only when a test
// advances it, so delays are checked to the millisecond without waiting.
class SessionListTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        // Starts at the real time, so that it agrees with the times the tests give their rows, and
        // then stands still.
        clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    }
    // The controller goes first, while the services it works on are still up.
    void TearDown() override {
        controller.reset();
        ServiceTest::TearDown();
    }
    // Without a device the employee belongs to this one and has no current device. With one, as in
    // the call with phone-2, both fields name that device.
    pilot::AiEmployeeEntity addEmployee(const QString &name, std::optional<QString> currentDevice = std::nullopt) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.deviceId = currentDevice.value_or(spaceId);
        e.currentDeviceId = currentDevice;
        return test::run(client->employeeManager().createEmployee(e));
    }
    // Overwrites title, time and pin of the employee's session, creating it if needed. The
    // employee need not exist, which is how a session without one is made. The tests later use the
    // employee's id as the session's id.
    void addSession(const QString &employeeId, const QString &title, Moment updated, bool pinned = false) {
        pilot::AiEmployeeSessionEntity s = test::run(client->sessionManager().getOrCreateSession(employeeId));
        s.title = title;
        s.updateTime = updated;
        s.isPinned = pinned ? 1 : 0;
        test::run(client->sessionManager().save(s));
    }
    // Writes the row straight into the summary store with the times it is given, as if it had come
    // from the named device. An employee can thus have one row for each device, and the list has
    // to choose.
    void addSummary(const QString &employeeId, const QString &device, const QString &content, Moment time, int unread = 0) {
        pilot::SessionSummaryEntity s;
        s.employee_id = employeeId;
        s.device_id = device;
        s.unread_count = unread;
        s.last_msg_id = QStringLiteral("m_") + device;
        s.last_msg_role = QStringLiteral("assistant");
        s.last_msg_content = content;
        s.last_msg_time = time.millisecondsSinceEpoch();
        s.update_time = time.millisecondsSinceEpoch();
        pilot::SessionSummaryStore store(pilot::DatabaseManager::getInstance(spaceId));
        test::run(store.upsertFromRemote(s));
    }
    // Call it after seeding: the first refresh is awaited here, so the returned list already holds
    // the rows written before.
    SessionListController &make() {
        controller = std::make_unique<SessionListController>(clock);
        controller->start();
        EXPECT_TRUE(test::waitUntil([&] { return controller->completedRefreshes() >= 1; }));
        return *controller;
    }
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    // Shared with the controller, so a test that advances it fires the controller's own timers.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock;
    std::unique_ptr<SessionListController> controller;
};

} // namespace

// The times are seconds relative to one moment and all differ, so the expected order has no ties.
TEST_F(SessionListTest, EntriesShowTheEmployeeTheBestSummaryAndSortPinnedFirst) {
    const Moment now = Moment::now();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"), QStringLiteral("phone-2"));
    const auto c = addEmployee(QStringLiteral("周报助手"));
    addSession(a.uuid, QStringLiteral("新对话"), now.addSeconds(-100));
    addSession(b.uuid, QStringLiteral("新对话"), now.addSeconds(-50), true);
    addSession(c.uuid, QStringLiteral("新对话"), now.addSeconds(-10));
    // No employee has this id, so the entry must live on its session row alone.
    addSession(QStringLiteral("gone-employee"), QStringLiteral("旧会话"), now.addSeconds(-5), true);
    // The two lengths sit on either side of the preview's limit of 30 characters.
    const QString exact30 = QString(30, u'甲');
    const QString long31 = QString(31, u'乙');
    // a: rows of two devices, the newest wins; b: only its current device's row counts.
    addSummary(a.uuid, spaceId, exact30, now.addSeconds(-30), 2);
    addSummary(a.uuid, QStringLiteral("phone-2"), QStringLiteral("较旧"), now.addSeconds(-60));
    // This is the newest row of all, yet it must not count: b's current device is phone-2. If it
    // did, b would sort by -1 and stand ahead of the unknown employee's session at -5.
    addSummary(b.uuid, spaceId, QStringLiteral("本机的"), now.addSeconds(-1));
    addSummary(b.uuid, QStringLiteral("phone-2"), long31, now.addSeconds(-40), 1);

    SessionListController &list = make();
    // Pinned first, each group newest first: the unknown employee's session (-5) before b (-40).
    EXPECT_EQ(titles(list.sessions()), (QStringList{"旧会话", "代码助手", "周报助手", "翻译助手"}));
    const ChatSessionPtr unknown = list.sessions()[0];
    EXPECT_EQ(unknown->metadata.at("employeeName"), "未知员工");
    // With no employee to name a device, the entry falls back to this one.
    EXPECT_EQ(unknown->spaceId, spaceId);
    EXPECT_EQ(list.getSessionPreview(*unknown), QStringLiteral("暂无消息"));
    const ChatSessionPtr bEntry = list.sessions()[1];
    // 31 characters are cut to 30 and get the dots, while the text of exactly 30 further down is
    // shown whole.
    EXPECT_EQ(list.getSessionPreview(*bEntry), QString(30, u'乙') + QStringLiteral("..."));
    EXPECT_EQ(bEntry->metadata.at("unreadCount"), 1);
    EXPECT_EQ(bEntry->spaceId, QStringLiteral("phone-2"));
    const ChatSessionPtr aEntry = list.sessions()[3];
    EXPECT_EQ(list.getSessionPreview(*aEntry), exact30);
    EXPECT_EQ(aEntry->metadata.at("unreadCount"), 2);
    // The entry's time is that of the chosen summary at -30, not that of the session row at -100.
    EXPECT_EQ(aEntry->updatedAt.millisecondsSinceEpoch(), now.addSeconds(-30).millisecondsSinceEpoch());
    EXPECT_EQ(aEntry->messages[0].role, ChatMessageRole::assistant);
    EXPECT_EQ(list.getSessionPreview(*list.sessions()[2]), QStringLiteral("暂无消息"));

    // Pinning the oldest moves it into the pinned group at once, by its time.
    test::run(list.togglePinSession(a.uuid));
    // Its time of -30 puts it between the two pinned entries at -5 and -40.
    EXPECT_EQ(titles(list.sessions()), (QStringList{"旧会话", "翻译助手", "代码助手", "周报助手"}));
    // The pin must reach the store as well, or the next refresh would undo it.
    EXPECT_EQ(test::run(client->sessionManager().getSession(a.uuid))->isPinned, 1);

    // The stored title of these sessions is the general one; they match because their entries
    // carry the employee's name. The session with the old title does not match.
    list.setSearchKeyword(QStringLiteral("助手"));
    EXPECT_EQ(list.filteredSessions().size(), 3);
    list.setSearchKeyword(QStringLiteral("乙乙"));
    EXPECT_EQ(titles(list.filteredSessions()), QStringList{"代码助手"}) << "the last message matches too";
    list.setSearchKeyword(QStringLiteral("本机"));
    EXPECT_TRUE(list.filteredSessions().isEmpty()) << "another device's row is not the employee's current one";
    list.setSearchKeyword(QStringLiteral("甲甲"));
    EXPECT_EQ(titles(list.filteredSessions()), QStringList{"翻译助手"});
    // The keyword still fits a's message, but the filter names b: both conditions have to hold.
    list.setEmployeeFilter(b.uuid);
    EXPECT_TRUE(list.filteredSessions().isEmpty()) << "with a filter only that employee can match";
    list.setSearchKeyword(QString());
    EXPECT_EQ(titles(list.filteredSessions()), QStringList{"代码助手"});
}

TEST(SessionListFormatTime, RelativeTimesAndTheMonthAndDayAfterAWeekInLocalTimeDay) {
    // Both times are passed in, so the real clock plays no part. Noon leaves room on either side:
    // a clock change of one hour within the eight days could not move the date.
    const Moment now = Moment::local(2026, 3, 15, 12, 0, 0);
    // The cases sit on the edges. 59 seconds is still just now and 60 is one minute; 23 hours, 59
    // minutes and 59 seconds rounds down to 23 hours; a time 30 seconds ahead counts as just now.
    // The last case is handed over in UTC and must still give the local day.
    struct Case {
        Moment time;
        const char *text;
    } cases[] = {
        {now.addSeconds(-59), "刚刚"},
        {now.addSeconds(30), "刚刚"},
        {now.addSeconds(-60), "1分钟前"},
        {now.addSeconds(-61 * 60), "1小时前"},
        {now.addSeconds(-23 * 3600 - 3599), "23小时前"},
        {now.addDays(-1), "1天前"},
        {now.addDays(-6).addSeconds(-100), "6天前"},
        {now.addDays(-8), "3/7"},
        {Moment::local(2025, 12, 31, 23, 30).toUtc(), "12/31"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(session_list::formatTime(c.time, now), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(SessionListTest, ADeletedSessionStaysHiddenThreeSecondsThenTheListReloadsFromThisDevice) {
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    addSession(a.uuid, QStringLiteral("新对话"), Moment::now());
    SessionListController &list = make();
    ASSERT_EQ(list.sessions().size(), 1);
    list.setSelectedSessionId(a.uuid);
    // Returns while the fake clock stands still, so none of the three seconds has passed when the
    // checks below run.
    test::run(list.deleteSession(a.uuid));
    EXPECT_TRUE(list.sessions().isEmpty());
    EXPECT_FALSE(list.selectedSessionId());
    EXPECT_TRUE(list.deletingSessionIds().contains(a.uuid));
    // An echo of its latest message is ignored meanwhile.
    pilot::AgentMessage echo;
    echo.id = QStringLiteral("late");
    echo.role = QStringLiteral("assistant");
    echo.content = QStringLiteral("迟到的回声");
    // Without the guard this event would bring the entry back with three unread messages.
    client->notificationHub().onLatestMessageUpdated(a.uuid, echo, 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.sessions().isEmpty());
    // Counted before the clock moves, so that the refresh awaited below is the one the end of the
    // waiting time sets off.
    const int before = list.completedRefreshes();
    // One millisecond short of three seconds the session must still be held back; the next step
    // completes the time.
    clock->advance(2999ms);
    EXPECT_TRUE(list.deletingSessionIds().contains(a.uuid));
    clock->advance(1ms);
    EXPECT_FALSE(list.deletingSessionIds().contains(a.uuid));
    ASSERT_TRUE(test::waitUntil([&] { return list.completedRefreshes() > before; }));
    // The reload reads the store again and finds nothing, so the deletion holds without the
    // hiding.
    EXPECT_TRUE(list.sessions().isEmpty());
}

TEST_F(SessionListTest, HubEventsUpdateEntriesAndBurstsOfSessionEventsGiveOneRefresh) {
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, QStringLiteral("新对话"), Moment::now().addSeconds(-100));
    addSession(b.uuid, QStringLiteral("新对话"), Moment::now().addSeconds(-10));
    SessionListController &list = make();
    ASSERT_EQ(titles(list.sessions()), (QStringList{"代码助手", "翻译助手"}));
    // Refreshes the set-up's own events asked for end first: a late one would reload the
    // entries from the store after the hub's update below.
    ASSERT_TRUE(test::waitUntil([&] {
        // Moving the clock fires debounces that are still pending. The list is quiet once no timer
        // is active and no refresh is running.
        clock->advance(50ms);
        return clock->activeTimers() == 0 && !list.isRefreshing();
    }));

    pilot::AgentMessage m;
    m.id = QStringLiteral("m1");
    m.role = QStringLiteral("assistant");
    m.content = QStringLiteral("译文已完成 ✅");
    m.status = QStringLiteral("processing");
    m.createdAt = Moment::nowUtc();
    // The message is newer than both sessions, so a, at -100 seconds, has to pass b, at -10.
    client->notificationHub().onLatestMessageUpdated(a.uuid, m, 4);
    ASSERT_TRUE(test::waitUntil([&] { return titles(list.sessions()) == QStringList{"翻译助手", "代码助手"}; }, 30s))
        << "the newer message moves it up";
    EXPECT_EQ(list.sessions()[0]->messages[0].content, QStringLiteral("译文已完成 ✅"));
    // The status arrives as text and is turned into the enum on its way into the entry.
    EXPECT_EQ(list.sessions()[0]->messages[0].processingStatus, MessageProcessingStatus::processing);
    EXPECT_EQ(list.sessions()[0]->metadata.at("unreadCount"), 4);

    // Checked straight away with no wait: the count falls to zero in the list at once.
    list.markSessionAsRead(a.uuid);
    EXPECT_EQ(list.sessions()[0]->metadata.at("unreadCount"), 0);

    client->notificationHub().add(std::make_shared<pilot::AgentLatestMessageClearedEvent>(a.uuid));
    // Clearing the latest message empties the entry but leaves it in the list.
    ASSERT_TRUE(test::waitUntil([&] { return list.sessions()[0]->messages.isEmpty(); }));
    EXPECT_EQ(list.sessions()[0]->metadata.at("unreadCount"), 0);

    // Requests in a row (session, hub and device events make them): one refresh, 300 ms
    // after the last; one asked for while it runs gives one follow-up of this device only.
    ASSERT_TRUE(test::waitUntil([&] {
        // Quiet again before counting, or a refresh left over from the hub events would spoil the
        // number taken below.
        clock->advance(50ms);
        return clock->activeTimers() == 0 && !list.isRefreshing();
    }));
    const int before = list.completedRefreshes();
    // Requests fall at 0, 100 and 200 ms and the clock ends at 300. The last one makes the refresh
    // due at 500, so 199 ms more reaches 499 with nothing done, and one more sets it off.
    for (int i = 0; i < 3; ++i) {
        list.scheduleRefresh();
        clock->advance(100ms);
    }
    clock->advance(199ms);
    EXPECT_EQ(list.completedRefreshes(), before);
    clock->advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return list.completedRefreshes() == before + 1; }));
    // One more second shows that the first two requests left no refresh of their own behind.
    clock->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.completedRefreshes(), before + 1);

    // A device that comes online gives the same debounced refresh; one that goes away does not.
    DeviceManagerService::instance().onDeviceEvent().send(pilot::DeviceEvent{pilot::DeviceEventType::offline});
    // Delivers the event before the clock moves; a debounce it started would then run out within
    // the second that follows.
    QCoreApplication::processEvents();
    clock->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.completedRefreshes(), before + 1);
    DeviceManagerService::instance().onDeviceEvent().send(pilot::DeviceEvent{pilot::DeviceEventType::online});
    DeviceManagerService::instance().onDeviceEvent().send(pilot::DeviceEvent{pilot::DeviceEventType::online});
    ASSERT_TRUE(test::waitUntil([&] {
        // The debounce begins when the event is delivered, which may take a turn or more, so the
        // clock is moved on in steps while polling.
        clock->advance(100ms);
        return list.completedRefreshes() == before + 2;
    }));
    // Two online events were sent, and the count must still stand at one refresh more than before.
    clock->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.completedRefreshes(), before + 2);
}

// One employee has no session yet and the other has one with a title of its own. createSession
// answers with the employee's id in both cases.
TEST_F(SessionListTest, ANewSessionTakesTheEmployeesNameUnlessItHasATitle) {
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(b.uuid, QStringLiteral("我的代码会话"), Moment::now());
    SessionListController &list = make();
    EXPECT_EQ(test::run(list.createSession(a.uuid)), a.uuid);
    EXPECT_EQ(test::run(client->sessionManager().getSession(a.uuid))->title, QStringLiteral("翻译助手"));
    EXPECT_EQ(test::run(list.createSession(b.uuid)), b.uuid);
    EXPECT_EQ(test::run(client->sessionManager().getSession(b.uuid))->title, QStringLiteral("我的代码会话"));
    // One entry for each employee: creating a session where one exists adds no second entry.
    EXPECT_EQ(list.sessions().size(), 2);
}

TEST_F(SessionListTest, AListClosedWhileItsStoresAnswerIsLeftAlone) {
    const pilot::AiEmployeeEntity e = addEmployee(QStringLiteral("写作助手 ✍️"));
    addSession(e.uuid, QStringLiteral("周报"), Moment::now());
    // Each controller is gone before its first load comes back: the load must not touch it.
    for (int i = 0; i < 20; ++i) {
        auto closing = std::make_unique<SessionListController>(clock);
        closing->start();
        // Runs 0, 1, 2 or 3 turns before the controller is destroyed, five rounds of each, so that
        // the load is cut off at different points.
        for (int turn = 0; turn < i % 4; ++turn)
            QCoreApplication::processEvents();
        closing.reset();
    }
    // Gives the loads that were cut off time to come back after their controllers are gone.
    test::pump(200ms);
    SessionListController &open = make();
    ASSERT_EQ(open.sessions().size(), 1);
    EXPECT_EQ(open.sessions()[0]->metadata.value("employeeId", Json("")).get<QString>(), e.uuid);
}

namespace {

// This device and another one on a real LAN hub on 127.0.0.1, each with its own agent database.
class SessionListTwoDevicesTest : public ServiceTest {
protected:
    // The hub starts first, because join reads its key and its port. The controller is left to the
    // test, which has to put rows on the other device before the list starts.
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system pick a free one; join asks the hub for the number afterwards.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        here = &join(spaceId, hereDir.path());
        // The client is looked up by its id, so a random one keeps this test from meeting a client
        // of an earlier run.
        other = &join(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces), otherDir.path());
    }
    // From the list down to the network: the controller, then both clients, then the hub they are
    // connected to.
    void TearDown() override {
        controller.reset();
        for (pilot::DeviceClient *c : {here, other})
            test::run(c->disconnect());
        test::run(hub->stop());
        ServiceTest::TearDown();
    }
    // The hub's key has to be stored under the client's name before the client connects, since the
    // hub expects that key. The reference stays valid after the call, as the instance is not owned
    // here.
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &c = pilot::DeviceClient::getInstance(id);
        test::run(c.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("书房")}));
        test::run(c.connect());
        return c;
    }
    // An employee of the other device with a conversation there.
    pilot::AiEmployeeEntity employeeThere(const QString &name) {
        // Everything is written to the other device's database and nothing to this one, so an
        // entry in the list proves that a pull took place.
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.deviceId = other->deviceId();
        const pilot::AiEmployeeEntity stored = test::run(other->employeeManager().createEmployee(e));
        test::run(other->sessionManager().getOrCreateSession(stored.uuid));
        return stored;
    }
    // Sorted, because the tests check which conversations have arrived and not their order. The
    // controller must exist.
    QStringList names() const {
        QStringList out;
        for (const auto &s : controller->sessions())
            out << s->title;
        out.sort();
        return out;
    }
    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    // Only the controller runs on this clock. The hub uses the system clock, so the connection
    // goes on in real time while the debounce waits to be advanced.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    std::unique_ptr<SessionListController> controller;
};

} // namespace

TEST_F(SessionListTwoDevicesTest, TheListPullsTheOtherDevicesConversationsAndFollowsLaterPulls) {
    employeeThere(QStringLiteral("书房助手 📚"));
    // Connected before the list starts, so that its first refresh can already reach the other
    // device.
    ASSERT_TRUE(test::waitUntil([&] { return here->connectionState() == pilot::DeviceConnectionState::connected; }));
    controller = std::make_unique<SessionListController>(clock);
    controller->start();
    // Its own refresh pulls the other device's employee and conversation.
    ASSERT_TRUE(test::waitUntil([&] { return names() == QStringList{QStringLiteral("书房助手 📚")}; }, 30s));

    // A pull started elsewhere (a background pull, another list) that brings a new
    // conversation: the list follows it without a refresh of its own being asked for.
    employeeThere(QStringLiteral("翻译 Bot"));
    const int before = controller->completedRefreshes();
    // Employees come before sessions, so a conversation arrives when its employee is already in
    // this database.
    test::run(here->syncEmployeesFromDevices());
    test::run(here->syncSessionsFromDevices());
    ASSERT_TRUE(test::waitUntil([&] {
        // The pull's events only ask for a refresh; its debounce ends when the clock is moved, so
        // each poll moves it by 100 ms.
        clock->advance(100ms);
        return names() == (QStringList{QStringLiteral("书房助手 📚"), QStringLiteral("翻译 Bot")});
    }, 30s));
    EXPECT_GT(controller->completedRefreshes(), before);
    // The exchange ends: once a pull changes nothing, no further refresh is asked for.
    ASSERT_TRUE(test::waitUntil([&] {
        // A refresh pulls too, so if an unchanged pull asked for another refresh, the two would
        // keep each other going and this wait would run out.
        clock->advance(100ms);
        return clock->activeTimers() == 0 && !controller->isRefreshing();
    }, 30s));
}
