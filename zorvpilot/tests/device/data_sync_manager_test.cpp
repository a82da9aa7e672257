// Pulls, pushes and deletes of agent data between devices with their own agent database files
// on a real hub on 127.0.0.1.
#include "device/device_client_fixture.h"
#include "device/device_fixture.h"
#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/persistence/entities/project_module_entity.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/persistence/stores/global_skill_store.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_dispatch.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/project_manager.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/skill/skill_manager.h"
#include "zorvline_shared/secret_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::devicetest;

namespace {

// Times such as 100 or 500 ms lie right after the epoch, so a record stamped from a current clock
// is newer than one made with these.
Moment syncAt(std::int64_t ms) { return Moment::fromMillisecondsSinceEpoch(ms, true); }

// Builds the sets that events are compared with, so the order in which ids arrive does not matter.
// The ids are read as Latin-1, so give it plain ASCII ones.
QSet<QString> idSet(std::initializer_list<const char *> ids) {
    QSet<QString> out;
    for (const char *id : ids)
        out.insert(QString::fromLatin1(id));
    return out;
}

// What device B holds of its own before A pulls.
void fillPeer(const QString &peer) {
    // The employee's id is used again below for its session, skill and summary, so the tests can
    // look all of them up under "e-pulled".
    AiEmployeeEntity alive = fakes::deviceEmployee(QStringLiteral("e-pulled"), peer, peer);
    alive.name = QStringLiteral("远端员工 🌏");
    test::run(EmployeeManager::getInstance(peer).saveEmployee(alive));
    // A tombstone A has never heard of. The full pull must not leave even a deleted row for it on
    // A.
    AiEmployeeEntity gone = fakes::deviceEmployee(QStringLiteral("e-gone"), peer, peer);
    gone.deleted = 1;
    gone.deletedTime = syncAt(10);
    test::run(EmployeeManager::getInstance(peer).saveEmployee(gone));
    // A session is looked up by its employee's id, so "e-pulled" names both the employee and the
    // session in the events and in the lookups.
    AiEmployeeSessionEntity session(QStringLiteral("e-pulled"), syncAt(100), syncAt(200));
    session.title = QStringLiteral("远端会话");
    test::run(SessionManager::getInstance(peer).save(session));
    AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("sk-pulled");
    skill.employeeId = QStringLiteral("e-pulled");
    skill.name = QStringLiteral("技能");
    test::run(SkillManager::getInstance(peer).createSkill(skill));
    GlobalSkillEntity global;
    global.uuid = QStringLiteral("g-pulled");
    global.name = QStringLiteral("全局技能");
    test::run(GlobalSkillManager::getInstance(peer).createSkill(global));
    ProjectEntity project;
    project.uuid = QStringLiteral("p-pulled");
    project.title = QStringLiteral("远端项目");
    test::run(ProjectManager::getInstance(peer).saveProject(project));
    ProjectModuleEntity module;
    module.uuid = QStringLiteral("m-pulled");
    // The module hangs on the project by this id; the full-pull test finds it on A by the
    // project's id.
    module.projectUuid = project.uuid;
    module.title = QStringLiteral("模块");
    test::run(ProjectStore(DatabaseManager::getInstance(peer)).saveModule(module));
    SessionSummaryStore summaries(DatabaseManager::getInstance(peer));
    // Makes the summary by reporting a message instead of saving a row. The tests find it under
    // the employee's id together with the peer's device id.
    test::run(summaries.onMessageAdded(QStringLiteral("远端的最后一条"), 1'700'000'000'000, peer, QStringLiteral("e-pulled"), false,
                                       QStringLiteral("msg-1"), QStringLiteral("assistant"), 1));
}

// The pull is expected to report twice: one event with employees and sessions, then one with
// projects alone. Skills, global skills and summaries do not show in either event.
TEST(DataSyncManager, AFullPullBringsEveryKindAndReportsEmployeesAndSessionsThenProjects) {
    const auto secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    DeviceRig::Device &a = rig.add();
    DeviceRig::Device &b = rig.add();
    rig.initialize(a);
    rig.initialize(b);
    // B goes online and is filled while A is still offline, so the pull that A's connecting starts
    // finds the records already there.
    rig.connect(b);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(b.id); }));
    fillPeer(b.id);
    // The callback holds the list by shared pointer, so the list lives as long as the subscription
    // may append to it.
    auto events = std::make_shared<QList<DataSyncEvent>>();
    // Subscribed before A connects, since the pull starts with the connection and an earlier event
    // would be missed.
    Subscription listening = DeviceStateHolder::getInstance(a.id).onSyncEvent().subscribe(
        [events](const DataSyncEvent &e) { events->append(e); });

    // Connecting starts the full pull; B's answers reach A even when they come before the hub
    // has read the client info of A's connection.
    rig.connect(a);
    DataSyncManager &sync = DataSyncManager::getInstance(a.id);
    // Two events alone are not enough: the pull must also be over, or the later pulls of this test
    // could overlap with it.
    ASSERT_TRUE(test::waitUntil([&] { return events->size() == 2 && !sync.isPulling(); }));
    // The set holds "e-pulled" alone, so the deleted "e-gone" must not be announced either.
    EXPECT_EQ((*events)[0].employeeIds, idSet({"e-pulled"}));
    EXPECT_EQ((*events)[0].sessionIds, idSet({"e-pulled"}));
    EXPECT_TRUE((*events)[0].projectIds.isEmpty());
    // Comparing the whole event also proves that the employee and session sets are empty in the
    // second one.
    EXPECT_EQ((*events)[1], (DataSyncEvent{{}, {}, idSet({"p-pulled"})}));

    EXPECT_EQ(test::run(EmployeeManager::getInstance(a.id).getEmployee(QStringLiteral("e-pulled")))->name,
              QStringLiteral("远端员工 🌏"));
    // Looked up with deleted rows included, so this tells "not stored" apart from "stored as
    // deleted".
    EXPECT_FALSE(test::run(EmployeeManager::getInstance(a.id).getEmployeeIncludingDeleted(QStringLiteral("e-gone"))));
    EXPECT_EQ(test::run(SessionManager::getInstance(a.id).getSession(QStringLiteral("e-pulled")))->title, QStringLiteral("远端会话"));
    // No event tells when these three kinds have arrived, so the test polls the database for them.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::run(SkillManager::getInstance(a.id).getSkillIncludingDeleted(QStringLiteral("sk-pulled"))).has_value() &&
               test::run(GlobalSkillManager::getInstance(a.id).getSkillIncludingDeleted(QStringLiteral("g-pulled"))).has_value() &&
               test::run(SessionSummaryStore(DatabaseManager::getInstance(a.id)).getSummary(QStringLiteral("e-pulled"), b.id)).has_value();
    }));
    ProjectStore projects(DatabaseManager::getInstance(a.id));
    EXPECT_EQ(test::run(projects.findProject(QStringLiteral("p-pulled")))->title, QStringLiteral("远端项目"));
    // The module was not asked for by itself; it has to arrive along with its project.
    EXPECT_EQ(test::run(projects.findModules(QStringLiteral("p-pulled"))).size(), 1);

    // A second pull finds nothing new and reports nothing.
    test::run(sync.syncAllFromDevices());
    // The full pull may still be running when its call returns, so the flag is awaited before the
    // pulls by kind start.
    ASSERT_TRUE(test::waitUntil([&] { return !sync.isPulling(); }));
    test::run(DataSyncManager::getInstance(a.id).syncEmployeesFromDevices());
    test::run(DataSyncManager::getInstance(a.id).syncSessionsFromDevices());
    test::run(DataSyncManager::getInstance(a.id).syncProjectsFromDevices());
    // Lets events that are still queued be delivered first; without it a wrong third event could
    // arrive after the count was checked.
    test::pump();
    EXPECT_EQ(events->size(), 2);
}

// Deletes on B must reach A as rows marked deleted, not as missing rows, and a broadcast must have
// been stored on A by the time its task ends.
TEST(DataSyncManager, DeletesMarkThePeersCopiesDeletedAndBroadcastsCarryTheirRecords) {
    const auto secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    auto [a, b] = rig.addTwoConnected();
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a.id) && rig.recorded(b.id); }));
    fillPeer(b.id);
    DataSyncManager &onA = DataSyncManager::getInstance(a.id);
    DataSyncManager &onB = DataSyncManager::getInstance(b.id);
    // B was filled after both devices had connected, so A pulls by kind here instead of relying on
    // the pulls made at connecting.
    test::run(onA.syncEmployeesFromDevices());
    test::run(onA.syncSessionsFromDevices());
    test::run(onA.syncProjectsFromDevices());
    // Guards the rest of the test: without a live copy on A, the later check that the employee is
    // gone would prove nothing.
    ASSERT_TRUE(test::run(EmployeeManager::getInstance(a.id).getEmployee(QStringLiteral("e-pulled"))));

    // Tombstones: B deletes, A's copies end deleted.
    test::run(onB.deleteEmployeeWithSync(QStringLiteral("e-pulled")));
    test::run(onB.deleteSessionWithSync(QStringLiteral("e-pulled")));
    test::run(onB.deleteProjectWithSync(QStringLiteral("p-pulled")));
    // Polled because A may merge the tombstones after B's delete calls have returned. The lookups
    // include deleted rows; getSession needs no separate variant, as it returns deleted sessions
    // too.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto employee = test::run(EmployeeManager::getInstance(a.id).getEmployeeIncludingDeleted(QStringLiteral("e-pulled")));
        const auto session = test::run(SessionManager::getInstance(a.id).getSession(QStringLiteral("e-pulled")));
        const auto project = test::run(ProjectStore(DatabaseManager::getInstance(a.id)).findProjectIncludingDeleted(QStringLiteral("p-pulled")));
        return employee && employee->deleted == 1 && session && session->deleted == 1 && project && project->deleted == 1;
    }));
    // The same row is hidden from the plain lookup, while the lookup that includes deleted ones
    // still finds it with its deletion time.
    EXPECT_FALSE(test::run(EmployeeManager::getInstance(a.id).getEmployee(QStringLiteral("e-pulled"))));
    EXPECT_TRUE(test::run(EmployeeManager::getInstance(a.id).getEmployeeIncludingDeleted(QStringLiteral("e-pulled")))->deletedTime);
    // Deleting what does not exist announces nothing and fails nothing.
    test::run(onB.deleteEmployeeWithSync(QStringLiteral("e-never")));
    // An unknown id must end normally; a failure inside the task would surface in test::run.
    test::run(onB.deleteProjectWithSync(QStringLiteral("p-never")));

    // Broadcasts: all of one employee's skills, deleted ones too; live global skills; a project bundle.
    SkillManager &skillsB = SkillManager::getInstance(b.id);
    // This delete is made on B through its own manager, and the broadcast after it carries the row
    // with deleted = 1. The employee was deleted above, so its skills must still be found by its
    // id.
    test::run(skillsB.deleteSkill(QStringLiteral("sk-pulled")));
    test::run(onB.broadcastSkillToAllDevices(QStringLiteral("e-pulled")));
    // Read with no polling: the test counts on the broadcast's task ending after A has stored the
    // records. The same holds for the other broadcasts below.
    EXPECT_EQ(test::run(SkillManager::getInstance(a.id).getSkillIncludingDeleted(QStringLiteral("sk-pulled")))->deleted, 1);
    GlobalSkillEntity global;
    global.uuid = QStringLiteral("g-new");
    global.name = QStringLiteral("新的全局技能");
    test::run(GlobalSkillManager::getInstance(b.id).createSkill(global));
    test::run(onB.broadcastGlobalSkillsToAllDevices());
    EXPECT_TRUE(test::run(GlobalSkillManager::getInstance(a.id).getSkill(QStringLiteral("g-new"))));
    ProjectEntity project;
    project.uuid = QStringLiteral("p-new");
    project.title = QStringLiteral("新项目");
    test::run(ProjectManager::getInstance(b.id).saveProject(project));
    // "p-new" was made after A's last project pull, so it can have reached A just by this
    // broadcast.
    test::run(onB.broadcastProjectToAllDevices(QStringLiteral("p-new")));
    EXPECT_EQ(test::run(ProjectStore(DatabaseManager::getInstance(a.id)).findProject(QStringLiteral("p-new")))->title, QStringLiteral("新项目"));
}

// A peer without host methods: every call is answered with the unknown-method error 2001, or
// never answered at all.
struct MutePeer {
    // With withUnknownMethod, requests go to a server that has no host methods registered. With
    // never, nothing is subscribed, so requests arrive and the caller has to run into its
    // time-out.
    enum class Answers { withUnknownMethod, never };
    // The parameter hides the member of the same name and is moved from in the initializer, so the
    // body must write this->id; a plain id would be the emptied parameter.
    MutePeer(DeviceRig &rig, QString id, Answers answers = Answers::withUnknownMethod) : id(std::move(id)) {
        lan = rig.client(this->id);
        rig.join(*lan);
        // Listed by the hub like any device.
        Json content = Json{{"deviceId", this->id.toStdString()}, {"deviceName", "无方法的设备"}, {"topic", "t"},
                            {"os", "linux"}, {"platform", "desktop"}};
        // Joining alone does not give the hub a device entry to list. The client info does, and
        // its deviceId must match the id the client joined with, since the tests look the peer up
        // by it.
        lan->sendLanMessage(LanMessage{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                       .type = LanMessageType::clientInfo,
                                       .fromId = this->id,
                                       .content = QString::fromStdString(content.dump()),
                                       .fileName = this->id,
                                       .topic = QStringLiteral("t")});
        // Both are built on the LAN client by reference, so lan has to exist before them and
        // outlive them.
        caller = std::make_unique<RemoteCallManager>(*lan, this->id, rig.clock);
        server = std::make_unique<RemoteCallServer>(*lan, this->id, rig.clock);
        // The callback captures this and uses both RPC objects, so the peer must stay at one
        // address. The declared destructor and the unique_ptr members rule out moving and copying
        // it.
        if (answers == Answers::withUnknownMethod)
            subscription =
                lan->messageStream().subscribe([this](const LanMessage &m) { dispatchRpcMessage(m, *caller, *server); });
    }
    // Waits for the disconnect while the members still exist, since the destructor's body runs
    // before they are destroyed.
    ~MutePeer() { test::run(lan->disconnect()); }
    QString id;
    std::unique_ptr<LanClientServiceImpl> lan;
    std::unique_ptr<RemoteCallManager> caller;
    std::unique_ptr<RemoteCallServer> server;
    // Declared last so that it is destroyed first: the callback uses caller and server, which in
    // turn use lan. Moving it up would let a message reach objects that are already gone.
    Subscription subscription;
};

// Two rules in one setup: an error from one peer must not stop the pull from the next, and of two
// copies with equal update times the one met first in the device list stays.
TEST(DataSyncManager, AFailingPeerSkipsOnlyItselfAndEqualSessionsComeFromTheFirstListedDevice) {
    const auto secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    DeviceRig::Device &a = rig.add();
    DeviceRig::Device &b = rig.add();
    DeviceRig::Device &c = rig.add();
    for (DeviceRig::Device *d : {&a, &b, &c})
        rig.initialize(*d);
    // A connects while no other device is there, so the pulls checked below are the ones the test
    // starts itself.
    rig.connect(a);
    // Joined before B and C, so the hub lists it before them.
    MutePeer unknown(rig, fakes::uniqueDeviceId());
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(unknown.id); }));
    rig.connect(b);
    rig.connect(c);
    // A second subscription beside the peer's own one; it notes the method names and leaves the
    // answering to the dispatcher.
    auto heardByUnknown = std::make_shared<QStringList>();
    Subscription hearing = unknown.lan->messageStream().subscribe([heardByUnknown](const LanMessage &m) {
        if (m.type == LanMessageType::rpcRequest)
            heardByUnknown->append(QString::fromStdString(rpcMessagePayload(m).value("method", std::string())));
    });
    // The same session on B and C with equal update times, and an employee on C only.
    for (DeviceRig::Device *d : {&b, &c}) {
        // Both copies carry update time 500, so the times cannot decide between them. The title
        // tells which device's copy A kept.
        AiEmployeeSessionEntity session(QStringLiteral("e-same"), syncAt(100), syncAt(500));
        session.title = QStringLiteral("来自 ") + (d == &b ? QStringLiteral("B") : QStringLiteral("C"));
        test::run(SessionManager::getInstance(d->id).save(session));
    }
    // This employee is on C alone, so it can reach A just by a pull that goes on past the failing
    // peer.
    test::run(EmployeeManager::getInstance(c.id).saveEmployee(fakes::deviceEmployee(QStringLiteral("e-c"), c.id, c.id)));

    // The registry on A may learn of the peer later than the hub does, so A's own list is polled
    // before its order is read.
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<LanDeviceInfo> online = test::run(DeviceRegistry::getInstance(a.id).getOnlineDevices());
        return std::any_of(online.begin(), online.end(), [&](const LanDeviceInfo &d) { return d.id == unknown.id; });
    }));
    // The order of B and C is read from the list instead of assumed, because they connect one
    // right after the other.
    const QList<LanDeviceInfo> listed = test::run(DeviceRegistry::getInstance(a.id).getOnlineDevices());
    QString firstPeer;
    bool unknownBeforeThem = false;
    for (const LanDeviceInfo &device : listed) {
        // True if the mute peer is met before B or C has been. For a list of mute peer, C, B the
        // flag becomes true and firstPeer is C.
        if (device.id == unknown.id && firstPeer.isEmpty())
            unknownBeforeThem = true;
        if (firstPeer.isEmpty() && (device.id == b.id || device.id == c.id))
            firstPeer = device.id;
    }
    ASSERT_FALSE(firstPeer.isEmpty());
    EXPECT_TRUE(unknownBeforeThem) << "the failing peer is asked before the others";

    DataSyncManager &onA = DataSyncManager::getInstance(a.id);
    // The mute peer answers these requests with an error, and the tasks must still end normally.
    test::run(onA.syncEmployeesFromDevices());
    test::run(onA.syncSessionsFromDevices());
    EXPECT_TRUE(test::run(EmployeeManager::getInstance(a.id).getEmployee(QStringLiteral("e-c"))));
    const auto same = test::run(SessionManager::getInstance(a.id).getSession(QStringLiteral("e-same")));
    ASSERT_TRUE(same);
    // The copy merged first stays, because a later one with the same time is not newer. With C
    // listed first, the title ends in C.
    EXPECT_EQ(same->title,
              firstPeer == b.id ? QStringLiteral("来自 B") : QStringLiteral("来自 C"));
    // It was asked, answered each with its unknown-method error, and the pulls went on.
    EXPECT_TRUE(heardByUnknown->contains(QStringLiteral("hostGetEmployees")));
    // Without this check the test would also pass if the failing peer were simply not asked.
    EXPECT_TRUE(heardByUnknown->contains(QStringLiteral("hostGetSessions")));
}

// A peer that hears requests and never answers: each call to it ends with the RPC's 30 s
// time-out, run here on the rig's clock. A's pull after connecting asks it before B.
TEST(DataSyncManager, APeerThatNeverAnswersTimesOutAfterThirtySecondsAndTheOthersStillArrive) {
    // The time-out runs on the rig's clock, which the test moves by hand, so thirty seconds pass
    // without a real wait.
    const auto secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    DeviceRig::Device &a = rig.add();
    DeviceRig::Device &b = rig.add();
    for (DeviceRig::Device *d : {&a, &b})
        rig.initialize(*d);
    // Joins before B connects, so that A meets it first in the list and B's records have to wait
    // behind it.
    MutePeer silent(rig, fakes::uniqueDeviceId(), MutePeer::Answers::never);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(silent.id); }));
    rig.connect(b);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(b.id); }));
    // Saved before A connects, so a missing "e-b" on A means that the pull has not reached B yet,
    // not that B had nothing.
    test::run(EmployeeManager::getInstance(b.id).saveEmployee(fakes::deviceEmployee(QStringLiteral("e-b"), b.id, b.id)));
    // A's own requests only: B's pull after connecting asks the silent peer too.
    auto heard = std::make_shared<QStringList>();
    // Copied into the callback as a string, so that the filter does not depend on the device
    // object.
    const std::string fromA = a.id.toStdString();
    Subscription hearing = silent.lan->messageStream().subscribe([heard, fromA](const LanMessage &m) {
        if (m.type != LanMessageType::rpcRequest)
            return;
        const Json payload = rpcMessagePayload(m);
        // Without the sender check B's requests could satisfy allAsked before A had asked
        // anything, and the clock would be moved too early.
        if (payload.value("fromDeviceId", std::string()) == fromA)
            heard->append(QString::fromStdString(payload.value("method", std::string())));
    });
    // The three first pulls run side by side, each asking the silent peer first.
    const auto allAsked = [heard] {
        // Looks for one method of each of the three pulls; the order in which they are heard does
        // not matter.
        return heard->contains(QStringLiteral("hostGetEmployees")) && heard->contains(QStringLiteral("hostGetSessions")) &&
               heard->contains(QStringLiteral("hostGetSessionSummaries"));
    };
    auto events = std::make_shared<QList<DataSyncEvent>>();
    // Subscribed before connecting, so that an event sent too early is caught by the checks for an
    // empty list.
    Subscription listening = DeviceStateHolder::getInstance(a.id).onSyncEvent().subscribe(
        [events](const DataSyncEvent &event) { events->append(event); });

    rig.connect(a);
    // The three requests must be out before the clock moves. One sent after the first tick would
    // have its time-out a second later than the test expects.
    ASSERT_TRUE(test::waitUntil(allAsked)) << heard->join(u' ').toStdString();
    // Gives an event that did not wait for the silent peer the chance to arrive, so that the check
    // after it means something.
    test::pump();
    EXPECT_TRUE(events->isEmpty()) << "the pull waits for the silent peer";
    // A second at a time, so that the pings keep the hub's clients alive on the same clock.
    for (int second = 1; second < 30; ++second) {
        rig.tick(std::chrono::seconds(1));
        test::pump();
    }
    EXPECT_TRUE(events->isEmpty()) << "still within the 30 s";
    // The thirtieth second ends the calls to the silent peer, and the pulls go on to B.
    rig.tick(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return !events->isEmpty(); }));
    // The first event already has to name B's employee, so the time-out may not be reported as an
    // empty result of its own.
    EXPECT_TRUE(events->first().employeeIds.contains(QStringLiteral("e-b")));
    EXPECT_TRUE(test::run(EmployeeManager::getInstance(a.id).getEmployee(QStringLiteral("e-b"))));
}

// Covers both ways of having nobody to ask: no connection to the hub, and a connection with no
// other device on it. In both the calls must end normally and no event may be sent.
TEST(DataSyncManager, NotConnectedPullsAskNothingAndReportNothing) {
    const auto secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    DeviceRig::Device &a = rig.add();
    rig.initialize(a);
    // A shared counter is enough, since the test expects no event and has no use for the contents.
    auto events = std::make_shared<int>(0);
    Subscription listening = DeviceStateHolder::getInstance(a.id).onSyncEvent().subscribe([events](const DataSyncEvent &) { ++*events; });
    DataSyncManager &onA = DataSyncManager::getInstance(a.id);
    test::run(onA.syncAllFromDevices());
    test::run(onA.syncSkillsFromDevices());
    // The calls aimed at one employee or one skill return a result, and it must be false when
    // there is no connection.
    EXPECT_FALSE(test::run(onA.syncEmployeeToDevice(QStringLiteral("e"), QStringLiteral("x"))));
    EXPECT_FALSE(test::run(onA.syncSingleFolderSkill(QStringLiteral("s"), QStringLiteral("名"))));
    // Alone on the hub: still nothing.
    rig.connect(a);
    test::run(onA.syncAllFromDevices());
    // Delivers what is still queued, so that an event sent by either round would be counted.
    test::pump();
    EXPECT_EQ(*events, 0);
    // The skill's name becomes one folder directly under the given base, and names outside ASCII
    // are kept as they are.
    EXPECT_EQ(DataSyncManager::resolveDynamicFolderPath(QStringLiteral("/s/skills"), QStringLiteral("写作")), QStringLiteral("/s/skills/写作"));
    // A name must be one real folder name. Those that climb out of the base, contain a separator,
    // are "." or "..", or are empty give no path.
    for (const char *bad : {"../../x", "a/b", "..", ".", ""})
        EXPECT_FALSE(DataSyncManager::resolveDynamicFolderPath(QStringLiteral("/s/skills"), QString::fromLatin1(bad))) << bad;
}

// Both devices recorded by the hub and the pulls of their connects over, before the test
// makes its records.
bool recordedAndPulled(DeviceRig &rig, const DeviceRig::Device &a, const DeviceRig::Device &b) {
    // Gives up with false at the first time-out and leaves it to the caller to fail the test.
    if (!test::waitUntil([&] { return rig.recorded(a.id) && rig.recorded(b.id); }))
        return false;
    DataSyncManager &onA = DataSyncManager::getInstance(a.id);
    DataSyncManager &onB = DataSyncManager::getInstance(b.id);
    // A pull still running from the connect could fetch the records a test makes next, and a
    // broadcast that carried nothing would go unnoticed.
    return test::waitUntil([&] { return !onA.isPulling() && !onB.isPulling(); });
}

// A time set ahead by another device's clock.
Moment anHourAhead() { return Moment::fromMillisecondsSinceEpoch(Moment::now().millisecondsSinceEpoch() + 60 * 60 * 1000); }

// Two devices connected and recorded by the hub, the pulls of their connects over, and a time
// another device's clock set ahead.
class DataSyncClockAhead : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running on devices that are not ready.
        ASSERT_TRUE(recordedAndPulled(rig, a, b));
        // Taken after the waits. An hour leaves far more room than a test takes, so the real clock
        // does not catch up with it.
        ahead = anHourAhead();
    }

    // Members are initialized in the order of declaration, and each step below needs the one
    // before: rig makes the devices, the pair gives a and b, and their ids pick the two managers.
    // Reordering them would read members that are not set yet.
    const std::shared_ptr<MemorySecretStore> secrets = fakes::installMemorySecretStore();
    DeviceRig rig;
    // The pair holds references to devices that the rig keeps, so a and b are the rig's own
    // objects and not copies.
    std::pair<DeviceRig::Device &, DeviceRig::Device &> devices = rig.addTwoConnected();
    DeviceRig::Device &a = devices.first;
    DeviceRig::Device &b = devices.second;
    DataSyncManager &onA = DataSyncManager::getInstance(a.id);
    DataSyncManager &onB = DataSyncManager::getInstance(b.id);
    Moment ahead;
};

} // namespace

// A change made on B after a time set ahead by another device's clock (or within the millisecond
// of the last change) reaches A, which keeps the copy with the newer time: the change was stamped
// with B's clock alone, no later than the copy A holds, and A kept that copy. Skills, global
// skills, projects and sessions, through their broadcasts and pulls.
TEST_F(DataSyncClockAhead, AChangeAfterATimeSetAheadReachesTheOtherDevice) {

    // An employee: renamed twice (the second after the copy A merged from the first).
    AiEmployeeEntity employee = fakes::deviceEmployee(QStringLiteral("e-ahead"), b.id, b.id);
    employee.name = QStringLiteral("旧名");
    // With the clock at 10:00 this is 11:00. A rename stamped 10:00 would look older than A's copy
    // and be dropped there, so the update has to get a time later than 11:00.
    employee.updateTime = ahead;
    test::run(EmployeeManager::getInstance(b.id).saveEmployee(employee));
    test::run(onB.broadcastEmployeeToAllDevices(employee.uuid));
    ASSERT_TRUE(test::run(EmployeeManager::getInstance(a.id).getEmployee(employee.uuid)));
    for (const QString &name : {QStringLiteral("新名"), QStringLiteral("又一个名字")}) {
        // Read anew in each round, so that the second rename starts from the time the first one
        // was given. That second change must again be later than the copy A has just merged.
        AiEmployeeEntity renamed = *test::run(EmployeeManager::getInstance(b.id).getEmployee(employee.uuid));
        renamed.name = name;
        test::run(EmployeeManager::getInstance(b.id).updateEmployee(renamed));
        test::run(onB.broadcastEmployeeToAllDevices(employee.uuid));
        // Checked in each round: the first shows that the set-ahead time is passed, the second
        // that two changes made in quick succession still get different, rising times.
        EXPECT_EQ(test::run(EmployeeManager::getInstance(a.id).getEmployee(employee.uuid))->name, name);
    }

    // An employee's skill: renamed, then switched off.
    AiEmployeeSkillEntity skill;
    skill.uuid = QStringLiteral("sk-ahead");
    skill.employeeId = QStringLiteral("e-ahead");
    skill.name = QStringLiteral("旧技能");
    skill.enabled = 1;
    // Both times are set ahead, and the row is written through the store, so B starts out holding
    // the time that the changes below must pass.
    skill.createTime = skill.updateTime = ahead;
    test::run(SkillStore(DatabaseManager::getInstance(b.id)).save(skill));
    test::run(onB.broadcastSkillToAllDevices(skill.employeeId));
    ASSERT_TRUE(test::run(SkillManager::getInstance(a.id).getSkillIncludingDeleted(skill.uuid)));
    // A copy of the first version, so the update is handed the old set-ahead time and must still
    // end up with a later one.
    AiEmployeeSkillEntity renamed = skill;
    renamed.name = QStringLiteral("新技能");
    test::run(SkillManager::getInstance(b.id).updateSkill(renamed));
    test::run(onB.broadcastSkillToAllDevices(skill.employeeId));
    EXPECT_EQ(test::run(SkillManager::getInstance(a.id).getSkillIncludingDeleted(skill.uuid))->name, QStringLiteral("新技能"));
    // Takes the id alone, so the new time has to be worked out from the stored row. It must be
    // later than the rename's, or A keeps the skill switched on.
    test::run(SkillManager::getInstance(b.id).setSkillEnabled(skill.uuid, false));
    test::run(onB.broadcastSkillToAllDevices(skill.employeeId));
    // The lookup includes deleted rows and the flag itself is compared, so a skill that went
    // missing could not pass for one switched off.
    EXPECT_EQ(test::run(SkillManager::getInstance(a.id).getSkillIncludingDeleted(skill.uuid))->enabled, 0);

    // A global skill: renamed.
    GlobalSkillEntity global;
    global.uuid = QStringLiteral("g-ahead");
    global.name = QStringLiteral("旧的全局技能");
    global.createTime = global.updateTime = ahead;
    test::run(GlobalSkillStore(DatabaseManager::getInstance(b.id)).save(global));
    test::run(onB.broadcastGlobalSkillsToAllDevices());
    ASSERT_TRUE(test::run(GlobalSkillManager::getInstance(a.id).getSkill(global.uuid)));
    // As with the skill, the update is given the first version with its old time, and the
    // broadcast must still win over A's copy.
    GlobalSkillEntity globalRenamed = global;
    globalRenamed.name = QStringLiteral("新的全局技能");
    test::run(GlobalSkillManager::getInstance(b.id).updateSkill(globalRenamed));
    test::run(onB.broadcastGlobalSkillsToAllDevices());
    EXPECT_EQ(test::run(GlobalSkillManager::getInstance(a.id).getSkill(global.uuid))->name, QStringLiteral("新的全局技能"));

    // A project: renamed.
    ProjectEntity project;
    project.uuid = QStringLiteral("p-ahead");
    project.title = QStringLiteral("旧项目");
    project.createTime = project.updateTime = ahead;
    test::run(ProjectManager::getInstance(b.id).saveProject(project));
    test::run(onB.broadcastProjectToAllDevices(project.uuid));
    ASSERT_TRUE(test::run(ProjectStore(DatabaseManager::getInstance(a.id)).findProject(project.uuid)));
    // The project takes the same path: the copy still carries the set-ahead time when it is handed
    // to updateProject.
    ProjectEntity projectRenamed = project;
    projectRenamed.title = QStringLiteral("新项目");
    test::run(ProjectManager::getInstance(b.id).updateProject(projectRenamed));
    test::run(onB.broadcastProjectToAllDevices(project.uuid));
    EXPECT_EQ(test::run(ProjectStore(DatabaseManager::getInstance(a.id)).findProject(project.uuid))->title, QStringLiteral("新项目"));

    // A session: a device's model configuration set on B, pulled by A.
    AiEmployeeSessionEntity session(QStringLiteral("e-ahead"), ahead, ahead);
    session.title = QStringLiteral("会话");
    test::run(SessionManager::getInstance(b.id).save(session));
    // Sessions reach A by its own pull here, not by a broadcast from B, so the newer-time rule is
    // also tested on that way in.
    test::run(onA.syncSessionsFromDevices());
    ASSERT_TRUE(test::run(SessionManager::getInstance(a.id).getSession(session.employeeId)));
    // Changes a part of the session other than its title, and that change too has to move the
    // session's update time forward.
    test::run(SessionManager::getInstance(b.id).updateDeviceConfig(session.employeeId, b.id, QStringLiteral("cfg-b")));
    // B's state is read before A pulls, so the comparisons below are made against what B held when
    // it was asked.
    const auto onBNow = test::run(SessionManager::getInstance(b.id).getSession(session.employeeId));
    ASSERT_TRUE(onBNow);
    test::run(onA.syncSessionsFromDevices());
    const auto onANow = test::run(SessionManager::getInstance(a.id).getSession(session.employeeId));
    ASSERT_TRUE(onANow);
    // Strictly later: with an equal time A would have no reason to replace its copy.
    EXPECT_GT(onBNow->updateTime, ahead);
    // A must take over B's time as it is. A time of its own would make the two copies differ and
    // look like a further change.
    EXPECT_EQ(onANow->updateTime, onBNow->updateTime);
    // Comparing the whole map shows that the model configuration came along, and that the merge
    // changed nothing else.
    EXPECT_EQ(onANow->toMap().dump(), onBNow->toMap().dump());
}

// A delete on B of what carries a time set ahead by another device's clock reaches A and stays:
// B stamped its deletion and the tombstones it sent with its clock alone, behind the copy A
// holds, so A kept its copy, and that copy, sent again, brought B's employee back.
TEST_F(DataSyncClockAhead, ADeleteAfterATimeSetAheadReachesTheOtherDeviceAndStays) {

    // The roles are turned round here: the records start on A with the set-ahead time, reach B,
    // and are then deleted on B.
    AiEmployeeEntity employee = fakes::deviceEmployee(QStringLiteral("e-del-ahead"), a.id, a.id);
    employee.name = QStringLiteral("员工 🌏");
    employee.updateTime = ahead;
    test::run(EmployeeManager::getInstance(a.id).saveEmployee(employee));
    test::run(onA.broadcastEmployeeToAllDevices(employee.uuid));
    ASSERT_TRUE(test::run(EmployeeManager::getInstance(b.id).getEmployee(employee.uuid)));
    // Uses the employee's id as its key, so one id serves to delete and look up both records.
    AiEmployeeSessionEntity session(employee.uuid, ahead, ahead);
    session.title = QStringLiteral("会话");
    test::run(SessionManager::getInstance(a.id).save(session));
    // B has to pull the session, while the employee and the project are sent to it by A's
    // broadcasts.
    test::run(onB.syncSessionsFromDevices());
    ASSERT_TRUE(test::run(SessionManager::getInstance(b.id).getSession(session.employeeId)));
    ProjectEntity project;
    project.uuid = QStringLiteral("p-del-ahead");
    project.title = QStringLiteral("项目");
    project.createTime = project.updateTime = ahead;
    test::run(ProjectManager::getInstance(a.id).saveProject(project));
    test::run(onA.broadcastProjectToAllDevices(project.uuid));
    ASSERT_TRUE(test::run(ProjectStore(DatabaseManager::getInstance(b.id)).findProject(project.uuid)));

    // B's clock is an hour behind the time in these records, so each deletion must be stamped
    // later than the record it deletes, or A would keep its live copy.
    test::run(onB.deleteEmployeeWithSync(employee.uuid));
    test::run(onB.deleteSessionWithSync(session.employeeId));
    test::run(onB.deleteProjectWithSync(project.uuid));
    // Names the kinds that are not marked deleted on a device; an empty string means that all
    // three are tombstones. A missing row counts as not deleted, so losing a record does not pass.
    // If just the session is deleted, the result is "employee project".
    auto deletedOn = [&](const QString &device) {
        const auto e = test::run(EmployeeManager::getInstance(device).getEmployeeIncludingDeleted(employee.uuid));
        const auto s = test::run(SessionManager::getInstance(device).getSession(session.employeeId));
        const auto p = test::run(ProjectStore(DatabaseManager::getInstance(device)).findProjectIncludingDeleted(project.uuid));
        QStringList live;
        if (!e || e->deleted != 1)
            live << QStringLiteral("employee");
        if (!s || s->deleted != 1)
            live << QStringLiteral("session");
        if (!p || p->deleted != 1)
            live << QStringLiteral("project");
        return live.join(u' ').toStdString();
    };
    // B's own rows are checked without waiting, as its delete calls have returned.
    EXPECT_EQ(deletedOn(b.id), "");
    // The tombstones' merges end on A after B's calls have returned.
    EXPECT_TRUE(test::waitUntil([&] { return deletedOn(a.id).empty(); })) << "live on A: " << deletedOn(a.id);

    // The copies from before the delete, sent again (by a device that had not heard of it).
    AgentRecordMerge &mergeOnB = AgentRecordMerge::forDevice(b.id);
    // These entities still hold the values from before the delete, with deleted unset and the
    // set-ahead time. The merge must find B's tombstone newer, or the employee would come back.
    test::run(mergeOnB.employee(employee, MergeSource::pushed));
    // Merged as a pulled record, where the employee was a pushed one, so a stale copy is tried
    // from both sources.
    test::run(mergeOnB.session(session, MergeSource::pulled));
    // The bundle is made by hand and holds the project alone, with no modules.
    const Json oldProject = Json{{"project", project.toMap()}};
    test::run(mergeOnB.projectBundle(oldProject));
    // A gets the stale project too, since the tombstone it merged from B must hold out against the
    // old copy just as B's own does.
    test::run(AgentRecordMerge::forDevice(a.id).projectBundle(oldProject));
    EXPECT_EQ(deletedOn(b.id), "");
    // No polling this time: the merges have been awaited, so a record brought back would be
    // visible already.
    EXPECT_EQ(deletedOn(a.id), "");
}
