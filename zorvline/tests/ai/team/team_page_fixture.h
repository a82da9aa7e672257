#pragma once
// A configured space with a real agent database for the AI team page's tests:
// employees, their conversations and summaries, and a stand-in chat controller
// filling the conversation's chat slot.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../desktop_kit/kit_test_window.h"
#include "../../service/service_fixture.h"
#include "testsupport/device_work_wait.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/space/space_config_service.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

#include <QStringList>
#include <QUuid>

namespace zorv::team_test {

// The chat controller the slot makes: the values the page reads, set by the test.
class FakeChatController : public ui::MvcController {
public:
    FakeChatController(QString employeeId, QString sessionId, QObject *parent)
        : ui::MvcController(parent), employeeId(std::move(employeeId)), sessionId(std::move(sessionId)) {}
    QString employeeId, sessionId;
    int pendingFiles = 0;
    std::optional<ChatWindowStatus> status;
    bool sending = false;
    int clears = 0;
};

// The pointers do not own the chats and turn null when one is destroyed, but the entry stays. The
// size therefore counts the chats made since the last clear: choosing a, then b, then b again
// leaves three entries.
inline QList<QPointer<FakeChatController>> &fakeChats() {
    static QList<QPointer<FakeChatController>> chats;
    return chats;
}

// Clears the recorded chats first, so that a case's counts start at zero.
inline void installFakeChatSlots() {
    fakeChats().clear();
    auto &slots = MessageTabChatSlots::instance();
    slots.create = [](const QString &employeeId, const QString &sessionId, QObject *parent) -> ui::MvcController * {
        auto *chat = new FakeChatController(employeeId, sessionId, parent);
        fakeChats().append(chat);
        return chat;
    };
    // The cast is unchecked, which holds because the create hook above makes nothing but
    // FakeChatController. The hooks have to be installed as a set.
    slots.snapshot = [](ui::MvcController *c) {
        auto *chat = static_cast<FakeChatController *>(c);
        return MessageTabChatSnapshot{chat->sessionId, chat->pendingFiles, chat->status, chat->sending};
    };
    slots.clearCurrentSession = [](ui::MvcController *c) -> QCoro::Task<> {
        ++static_cast<FakeChatController *>(c)->clears;
        co_return;
    };
}

// Assigning a fresh value also drops the lambdas a case has stored, some of which refer to its
// local variables and must not outlive it.
inline void resetTeamSlots() {
    MessageTabChatSlots::instance() = {};
    DesktopAiEmployeeSlots::instance() = {};
    fakeChats().clear();
}

class TeamPageTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        resetTeamSlots();
    }
    // Derived fixtures destroy their page or window before calling this, since a live page still
    // uses the slots and the client.
    void TearDown() override {
        resetTeamSlots();
        GlobalRouteHistoryService::instance().reset();
        // The employees' agent proxies go (a read mark's change would start one's notify timer
        // past the case's end), and the pages' read marks and loads on the device's database end
        // before it closes.
        for (const QString &id : employees)
            test::run(client->destroyAgentProxy(id));
        // A failed expectation does not return, so the base teardown still runs when the device's
        // work has not ended.
        EXPECT_TRUE(test::endDevicesAsTheProgramDoes({spaceId})) << "the device's work outlived the case";
        ServiceTest::TearDown();
    }
    pilot::AiEmployeeEntity addEmployee(const QString &name, std::optional<QString> description = std::nullopt) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.description = std::move(description);
        e.deviceId = spaceId;
        e.currentDeviceId = spaceId;
        // Recorded so that TearDown can destroy this employee's agent proxy.
        employees << e.uuid;
        return test::run(client->employeeManager().createEmployee(e));
    }
    // The employee's conversation (its id is the employee's uuid).
    QString addSession(const QString &employeeId, Moment updated, bool pinned = false) {
        // The id is not checked against the employees, which lets a case make a conversation whose
        // employee does not exist. The time and the pin are then written over the stored values.
        pilot::AiEmployeeSessionEntity s = test::run(client->sessionManager().getOrCreateSession(employeeId));
        s.updateTime = updated;
        s.isPinned = pinned ? 1 : 0;
        test::run(client->sessionManager().save(s));
        return employeeId;
    }
    void addSummary(const QString &employeeId, const QString &content, Moment time, int unread) {
        pilot::SessionSummaryEntity s;
        s.employee_id = employeeId;
        s.device_id = spaceId;
        s.unread_count = unread;
        s.last_msg_id = QStringLiteral("m_") + employeeId;
        s.last_msg_role = QStringLiteral("assistant");
        s.last_msg_content = content;
        s.last_msg_time = time.millisecondsSinceEpoch();
        s.update_time = time.millisecondsSinceEpoch();
        pilot::SessionSummaryStore store(pilot::DatabaseManager::getInstance(spaceId));
        test::run(store.upsertFromRemote(s));
    }
    // No current entry and an entry without parameters both give an empty map, so callers can ask
    // contains() directly.
    QVariantMap currentParams() const {
        const auto &item = GlobalRouteHistoryService::instance().currentItem();
        return item && item->params ? *item->params : QVariantMap();
    }
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    QStringList employees; // added by addEmployee
};

} // namespace zorv::team_test
