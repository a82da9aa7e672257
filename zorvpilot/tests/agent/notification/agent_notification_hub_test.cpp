#include "testsupport/test_support.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

AgentMessage messageWithId(const QString &id, const std::optional<QString> &deviceId = std::nullopt) {
    AgentMessage message;
    message.id = id;
    message.role = QStringLiteral("assistant");
    message.content = QStringLiteral("你好");
    if (deviceId)
        message.metadata = Json{{"deviceId", *deviceId}};
    return message;
}

// Every event of the hub, as "<kind> <employee> <value>" lines.
class HubRecorder {
public:
    explicit HubRecorder(AgentNotificationHub &hub, const std::optional<QString> &employeeId = std::nullopt)
        : _subscription(hub.subscribe([this](const AgentNotificationEventPtr &e) { _lines << describe(*e); }, employeeId)) {}
    QStringList take() {
        test::pump();
        return std::exchange(_lines, {});
    }
    static QString describe(const AgentNotificationEvent &event) {
        switch (event.kind) {
        case AgentNotificationKind::messageArrived: {
            const auto &e = static_cast<const AgentMessageArrivedEvent &>(event);
            return QStringLiteral("arrived ") + e.employeeId + u' ' + e.message.id + u'@' + e.deviceId;
        }
        case AgentNotificationKind::unreadCountChanged:
            return QStringLiteral("unread ") + event.employeeId + u' ' +
                   QString::number(static_cast<const AgentUnreadCountChangedEvent &>(event).unreadCount);
        default:
            return QStringLiteral("other ") + event.employeeId;
        }
    }

private:
    QStringList _lines;
    AgentNotificationSubscription _subscription;
};

} // namespace

TEST(AgentNotificationHubTest, RemoteAndLocalMessagesAreCountedAndAnnouncedOnce) {
    AgentNotificationHub hub;
    HubRecorder all(hub);
    struct Step {
        const char *name;
        std::function<void()> report;
        QStringList events;
    };
    const Step steps[] = {
        {"remote from d", [&] { hub.onRemoteMessage(QStringLiteral("e"), QStringLiteral("d"), messageWithId(QStringLiteral("m1"))); },
         {"unread e 1", "unread e 1", "arrived e m1@d"}},
        {"the same again", [&] { hub.onRemoteMessage(QStringLiteral("e"), QStringLiteral("d"), messageWithId(QStringLiteral("m1"))); },
         {}},
        {"remote without a device", [&] { hub.onRemoteMessage(QStringLiteral("e"), QString(), messageWithId(QStringLiteral("m2"))); },
         {"unread e 2", "arrived e m2@"}},
        {"local, then remote", [&] {
             hub.onLocalMessage(QStringLiteral("e"), messageWithId(QStringLiteral("m3"), QStringLiteral("here")));
             hub.onRemoteMessage(QStringLiteral("e"), QStringLiteral("d"), messageWithId(QStringLiteral("m3")));
         },
         {"arrived e m3@here"}},
        {"remote from d2", [&] { hub.onRemoteMessage(QStringLiteral("e"), QStringLiteral("d2"), messageWithId(QStringLiteral("m4"))); },
         {"unread e 3", "unread e 1", "arrived e m4@d2"}},
        {"read from d", [&] { hub.markAllAsRead(QStringLiteral("e"), QStringLiteral("d")); }, {"unread e 2", "unread e 0"}},
        {"read all", [&] { hub.markAllAsRead(QStringLiteral("e")); }, {"unread e 0"}},
    };
    for (const Step &step : steps) {
        step.report();
        EXPECT_EQ(all.take(), step.events) << step.name;
    }
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e")), 0);
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e"), QStringLiteral("d2")), 1); // only its own recount changes it
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("never")), 0);
}

TEST(AgentNotificationHubTest, RestoredCountsAndTheStoredCountOnlyWithoutLiveEntries) {
    AgentNotificationHub hub;
    HubRecorder all(hub);
    hub.restoreUnreadCount(5, QStringLiteral("e"), QStringLiteral("d"));
    EXPECT_EQ(all.take(), (QStringList{"unread e 5", "unread e 5"}));
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e")), 5);
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e"), QStringLiteral("d")), 5);
    hub.markAllAsRead(QStringLiteral("e"));
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e")), 0); // nothing backs a restored count
    hub.adjustUnreadCountFromDb(3, QStringLiteral("e"));
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("e")), 3);
    hub.onRemoteMessage(QStringLiteral("f"), QStringLiteral("d"), messageWithId(QStringLiteral("x")));
    all.take();
    hub.adjustUnreadCountFromDb(9, QStringLiteral("f"));
    EXPECT_TRUE(all.take().isEmpty());
    EXPECT_EQ(hub.getUnreadCount(QStringLiteral("f")), 1);
}

TEST(AgentNotificationHubTest, SubscriptionsSeeOnlyTheirEmployeeOrTheirKind) {
    AgentNotificationHub hub;
    HubRecorder onlyE(hub, QStringLiteral("e"));
    QStringList messages;
    QStringList counts;
    AgentNotificationSubscription m =
        hub.subscribeMessages([&](const AgentMessageArrivedEvent &e) { messages << e.employeeId + u':' + e.message.id; });
    AgentNotificationSubscription c = hub.subscribeUnreadCount(
        [&](const AgentUnreadCountChangedEvent &e) { counts << e.employeeId + u':' + QString::number(e.unreadCount); });
    hub.onRemoteMessage(QStringLiteral("f"), QString(), messageWithId(QStringLiteral("f1")));
    hub.onRemoteMessage(QStringLiteral("e"), QString(), messageWithId(QStringLiteral("e1")));
    hub.onConfirmPending(QStringLiteral("e"));
    hub.onPermissionResolved(QStringLiteral("f"), QStringLiteral("perm_1"));
    hub.onAgentStatusChanged(QStringLiteral("e"), QStringLiteral("streaming"));
    EXPECT_EQ(onlyE.take(), (QStringList{"unread e 1", "arrived e e1@", "other e", "other e"}));
    EXPECT_EQ(messages, (QStringList{"f:f1", "e:e1"}));
    EXPECT_EQ(counts, (QStringList{"f:1", "e:1"}));
    c.cancel();
    hub.onRemoteMessage(QStringLiteral("e"), QString(), messageWithId(QStringLiteral("e2")));
    test::pump();
    EXPECT_EQ(counts.size(), 2);
}

TEST(AgentNotificationHubTest, TheRememberedIdsAreBoundedAndTheOldestAreForgotten) {
    AgentNotificationHub hub;
    for (int i = 1; i <= 10001; ++i)
        hub.onLocalMessage(QStringLiteral("e"), messageWithId(QStringLiteral("m%1").arg(i)));
    EXPECT_EQ(hub.processedIdCount(), 5001);
    HubRecorder all(hub);
    hub.onRemoteMessage(QStringLiteral("e"), QString(), messageWithId(QStringLiteral("m1")));    // forgotten
    hub.onRemoteMessage(QStringLiteral("e"), QString(), messageWithId(QStringLiteral("m5001"))); // still known
    EXPECT_EQ(all.take(), (QStringList{"unread e 1", "arrived e m1@"}));
}

TEST(AgentNotificationHubTest, EventsGoToTheListenersPresentWhenTheyWereAdded) {
    AgentNotificationHub hub;
    HubRecorder early(hub);
    hub.onConfirmPending(QStringLiteral("e"));
    HubRecorder late(hub); // after the first event was added, before it was delivered
    hub.onPermissionPending(QStringLiteral("f"));
    EXPECT_EQ(early.take(), (QStringList{"other e", "other f"}));
    EXPECT_EQ(late.take(), QStringList{"other f"});
    // A listener that cancels another one while events are delivered.
    QStringList seen;
    AgentNotificationSubscription second;
    AgentNotificationSubscription first = hub.subscribe([&](const AgentNotificationEventPtr &e) {
        seen << QStringLiteral("first ") + e->employeeId;
        second.cancel();
    });
    second = hub.subscribe([&](const AgentNotificationEventPtr &e) { seen << QStringLiteral("second ") + e->employeeId; });
    hub.onConfirmPending(QStringLiteral("a"));
    hub.onConfirmPending(QStringLiteral("b"));
    test::pump();
    EXPECT_EQ(seen, (QStringList{"first a", "first b"}));
    hub.add(std::make_shared<AgentLatestMessageClearedEvent>(QStringLiteral("c")));
    EXPECT_EQ(early.take().last(), QStringLiteral("other c"));
}
