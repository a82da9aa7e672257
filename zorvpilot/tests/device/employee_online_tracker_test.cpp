/*
 * Checks how EmployeeOnlineTracker derives an employee's online state from the employee's device
 * ids and the registry's device cache, and when it announces or logs a change. The tests save
 * employees, fill or empty the cache, then trigger a refresh, an offline mark or the listener, and
 * read the result both from isEmployeeOnline and from the holder's online stream. Tracker,
 * registry, employee manager and stream must all belong to device A, or a change would not meet
 * its listener.
 */
#include "device/device_fixture.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/device/employee_online_tracker.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvline_shared/log_util.h"

#include <QStringList>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

const QString kPeer = QStringLiteral("peer-device");
const QString kGone = QStringLiteral("gone-device");

class EmployeeOnlineTrackerTest : public TwoDeviceStoreTest {
protected:
    EmployeeOnlineTracker &tracker() { return EmployeeOnlineTracker::getInstance(idA()); }
    DeviceRegistry &registry() { return DeviceRegistry::getInstance(idA()); }
    EmployeeManager &employees() { return EmployeeManager::getInstance(idA()); }
    // The tracker announces through the state holder of its own device, so listeners attach there
    // and not to the tracker.
    Broadcast<EmployeeOnlineEvent> &onlineStream() { return DeviceStateHolder::getInstance(idA()).onEmployeeOnlineEvent(); }
    void save(const AiEmployeeEntity &e) { test::run(employees().saveEmployee(e)); }
    // Makes a remote device count as present for A's tracker. The cache alone decides this here;
    // the tracker computes nothing new until a refresh or an employee change follows.
    void cachePeer(const QString &id) {
        LanDeviceInfo info;
        info.id = id;
        info.status = QStringLiteral("online");
        registry().updateDeviceCache(id, info);
    }
};

TEST_F(EmployeeOnlineTrackerTest, RefreshDecidesByTheEmployeesDevice) {
    cachePeer(kPeer);
    // For current, nullopt and an empty string are different inputs: nullopt falls back to device,
    // while an empty string stops the fallback. With device kPeer cached, the first gives true and
    // the second false.
    struct Case {
        const char *uuid;
        std::optional<QString> device;
        std::optional<QString> current;
        bool online;
    };
    const QString self = idA();
    const std::vector<Case> cases = {
        {"local-current", kPeer, self, true},           // this device: online with any cache
        {"fallback-peer", kPeer, std::nullopt, true},   // no current device: the owner in the cache
        {"fallback-gone", kGone, std::nullopt, false},  // owner not in the cache
        {"current-gone", self, kGone, false},           // the current device wins over the owner
        {"current-empty", kPeer, QString(), false},     // an empty current device is no device
        {"neither", std::nullopt, std::nullopt, false}, // no device at all
        {"都没有设备😀", QString(), std::nullopt, false},
    };
    for (const Case &c : cases)
        save(deviceEmployee(QString::fromUtf8(c.uuid), c.device, c.current));

    Drained<EmployeeOnlineEvent> events(onlineStream());
    // Nothing has started listening in this test, so the saves alone leave no state; the explicit
    // refresh computes it.
    EXPECT_FALSE(tracker().isEmployeeOnline(QStringLiteral("local-current")).has_value());
    test::run(tracker().refreshEmployeeOnlineStates());
    const QList<EmployeeOnlineEvent> first = events.take();
    // All seven employees are announced, the five offline ones too, because going from no state to
    // false counts as a change.
    ASSERT_EQ(first.size(), qsizetype(cases.size())); // the first state is always announced
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.uuid);
        EXPECT_EQ(tracker().isEmployeeOnline(id), std::optional<bool>(c.online)) << c.uuid;
        EXPECT_TRUE(first.contains(EmployeeOnlineEvent{id, c.online})) << c.uuid;
    }
    // Nothing changed: a second refresh announces nothing.
    test::run(tracker().refreshEmployeeOnlineStates());
    EXPECT_TRUE(events.take().isEmpty());
    // An unknown id gives nullopt, which callers must keep apart from a known false.
    EXPECT_FALSE(tracker().isEmployeeOnline(QStringLiteral("never-computed")).has_value());

    // The missing device comes online: only its employee changes.
    cachePeer(kGone);
    test::run(tracker().refreshEmployeeOnlineStates());
    // Only the two employees that resolve to kGone flip from false to true; the other five keep
    // their state and stay silent. The comparison includes the order, which here is the order they
    // were saved in.
    EXPECT_EQ(events.take(), (QList<EmployeeOnlineEvent>{{QStringLiteral("fallback-gone"), true},
                                                         {QStringLiteral("current-gone"), true}}));
}

TEST_F(EmployeeOnlineTrackerTest, ADeviceGoingOfflineMarksOnlyItsEmployees) {
    cachePeer(kPeer);
    cachePeer(kGone);
    save(deviceEmployee(QStringLiteral("on-peer"), kPeer, std::nullopt));
    save(deviceEmployee(QStringLiteral("on-peer-2"), idA(), kPeer));
    save(deviceEmployee(QStringLiteral("on-gone"), kGone, std::nullopt));
    save(deviceEmployee(QStringLiteral("local"), idA(), idA()));
    test::run(tracker().refreshEmployeeOnlineStates());
    // Attached after the refresh, so the four first announcements stay out of the list and only
    // later changes are counted.
    Drained<EmployeeOnlineEvent> events(onlineStream());

    tracker().markDeviceEmployeesOffline(idA()); // this device never goes offline
    EXPECT_TRUE(events.take().isEmpty());

    // The entry leaves the cache before the mark, so cache and states agree afterwards and a later
    // refresh would not bring these employees back online.
    registry().removeDeviceCache(kPeer);
    tracker().markDeviceEmployeesOffline(kPeer);
    QList<EmployeeOnlineEvent> seen = events.take();
    // Sorting by id keeps the check independent of the order in which the tracker walks its
    // employees. on-peer matches through its owner, on-peer-2 through its current device although
    // A owns it.
    std::sort(seen.begin(), seen.end(), [](const auto &a, const auto &b) { return a.employeeId < b.employeeId; });
    EXPECT_EQ(seen, (QList<EmployeeOnlineEvent>{{QStringLiteral("on-peer"), false},
                                                {QStringLiteral("on-peer-2"), false}}));
    EXPECT_EQ(tracker().isEmployeeOnline(QStringLiteral("on-gone")), std::optional<bool>(true));
    EXPECT_EQ(tracker().isEmployeeOnline(QStringLiteral("local")), std::optional<bool>(true));
    tracker().markDeviceEmployeesOffline(kPeer); // already offline: no repeat
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(EmployeeOnlineTrackerTest, ADisconnectMarksEveryRemoteEmployeeOffline) {
    cachePeer(kPeer);
    save(deviceEmployee(QStringLiteral("fallback-peer"), kPeer, std::nullopt));
    save(deviceEmployee(QStringLiteral("current-peer"), idA(), kPeer));
    save(deviceEmployee(QStringLiteral("local"), kPeer, idA()));
    test::run(tracker().refreshEmployeeOnlineStates());
    Drained<EmployeeOnlineEvent> events(onlineStream());

    // kPeer is still cached here, so the offline states come from the call itself and not from a
    // missing cache entry. The employee named local stays online: its owner is kPeer, but its
    // current device is A, and that one decides.
    test::run(tracker().markAllRemoteEmployeesOffline());
    QList<EmployeeOnlineEvent> seen = events.take();
    std::sort(seen.begin(), seen.end(), [](const auto &a, const auto &b) { return a.employeeId < b.employeeId; });
    EXPECT_EQ(seen, (QList<EmployeeOnlineEvent>{{QStringLiteral("current-peer"), false},
                                                {QStringLiteral("fallback-peer"), false}}));
    EXPECT_EQ(tracker().isEmployeeOnline(QStringLiteral("local")), std::optional<bool>(true));
    test::run(tracker().markAllRemoteEmployeesOffline());
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(EmployeeOnlineTrackerTest, EmployeeChangesAreFollowedOnce) {
    // Listening must start before the save, since this test never calls refresh itself and relies
    // on the tracker reacting to employee events.
    tracker().startListening();
    tracker().startListening(); // a second start adds no second listener
    Drained<EmployeeOnlineEvent> events(onlineStream());

    // No device: the change only logs, the refresh that follows announces offline once.
    save(deviceEmployee(QStringLiteral("nowhere"), std::nullopt, std::nullopt));
    ASSERT_TRUE(events.waitForCount(1));
    EXPECT_EQ(events.take(), (QList<EmployeeOnlineEvent>{{QStringLiteral("nowhere"), false}}));
    // The update carries the same empty devices, so the state stays false and no event follows.
    test::run(employees().updateEmployee(deviceEmployee(QStringLiteral("nowhere"), std::nullopt, std::nullopt)));
    EXPECT_TRUE(events.take().isEmpty());

    // Moved to this device: online at once, announced once although the refresh runs too.
    test::run(employees().updateCurrentDeviceId(QStringLiteral("nowhere"), idA()));
    // The state goes from false to true through the current device alone; the owner is still
    // unset.
    ASSERT_TRUE(events.waitForCount(1));
    EXPECT_EQ(events.take(), (QList<EmployeeOnlineEvent>{{QStringLiteral("nowhere"), true}}));

    // Device B's employee manager does not reach A's tracker.
    test::run(EmployeeManager::getInstance(idB()).saveEmployee(deviceEmployee(QStringLiteral("b-only"), idB(), idB())));
    EXPECT_TRUE(events.take().isEmpty());
    EXPECT_FALSE(tracker().isEmployeeOnline(QStringLiteral("b-only")).has_value());
}

} // namespace

namespace {

// After a restart the stored employees have a state as soon as the tracker listens: a
// running employee of this device is online without waiting for a change or a device event.
TEST_F(EmployeeOnlineTrackerTest, EmployeesStoredBeforeTheStartHaveTheirStateOnceItListens) {
    cachePeer(kPeer);
    save(deviceEmployee(QStringLiteral("here"), idA(), idA()));
    save(deviceEmployee(QStringLiteral("on-peer"), kPeer, kPeer));
    save(deviceEmployee(QStringLiteral("on-gone"), kGone, kGone));
    // Built directly instead of through getInstance, so it shares no states with the tracker of
    // the other tests and starts empty, as after a restart.
    EmployeeOnlineTracker fresh(idA());
    EXPECT_FALSE(fresh.isEmployeeOnline(QStringLiteral("here")).has_value());
    fresh.startListening();
    // The states may arrive after startListening returns, so the test polls. It asks for has_value
    // and not for the value, because the settled answer for on-gone is false. The reads below do
    // not wait: they count on the states of the employees saved earlier being there by then.
    ASSERT_TRUE(test::waitUntil([&] { return fresh.isEmployeeOnline(QStringLiteral("on-gone")).has_value(); }));
    EXPECT_EQ(fresh.isEmployeeOnline(QStringLiteral("here")), std::optional<bool>(true));
    EXPECT_EQ(fresh.isEmployeeOnline(QStringLiteral("on-peer")), std::optional<bool>(true));
    EXPECT_EQ(fresh.isEmployeeOnline(QStringLiteral("on-gone")), std::optional<bool>(false));
}

} // namespace

// The first refresh runs before the sink is set, so the lines for the first states are not
// captured. After that one growing list records three phases: asking, an idle refresh and a real
// change.
TEST_F(EmployeeOnlineTrackerTest, AskingLogsNothingAndEachChangeLogsOneLine) {
    cachePeer(kPeer);
    save(deviceEmployee(QStringLiteral("peer-one"), kPeer, kPeer));
    save(deviceEmployee(QStringLiteral("peer-two"), kPeer, kPeer));
    test::run(tracker().refreshEmployeeOnlineStates());
    QStringList console;
    // The sink holds a reference to the local console list, so the previous sink must be back
    // before the test returns. No ASSERT stands in between, as it could leave early and keep the
    // dangling sink installed.
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) { console << line; });
    for (int i = 0; i < 50; ++i) {
        tracker().isEmployeeOnline(QStringLiteral("peer-one"));
        tracker().isEmployeeOnline(QStringLiteral("never-known"));
    }
    // Copies taken after each phase mark where the next one begins. With 0 lines from asking and 2
    // from the idle refresh, the changed lines start at index 2.
    const QStringList asked = console;
    test::run(tracker().refreshEmployeeOnlineStates()); // nothing changed
    const QStringList unchanged = console.mid(asked.size());
    tracker().markDeviceEmployeesOffline(kPeer);
    const QStringList changed = console.mid(asked.size() + unchanged.size());
    LogUtil::setSink(previous);

    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
    // An idle refresh may log lines of its own; it only must not mention an employee whose state
    // stayed the same.
    for (const QString &line : unchanged)
        EXPECT_FALSE(line.contains(QStringLiteral("peer-one"))) << line.toStdString();
    // Neither id contains the other, so each filter counts the lines of one employee; a single
    // line naming both would satisfy both checks.
    EXPECT_EQ(changed.filter(QStringLiteral("peer-one")).size(), 1) << changed.join(u'\n').toStdString();
    EXPECT_EQ(changed.filter(QStringLiteral("peer-two")).size(), 1) << changed.join(u'\n').toStdString();
}
