// The host methods one device serves to another: two devices with their own agent database
// files on a real hub on 127.0.0.1, device B calling device A over the real RPC.
#include "device/device_rpc_fixture.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_rpc_handler.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/persistence/entities/project_module_entity.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/skill/skill_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::devicetest;

namespace {

class DeviceRpcHandlerTest : public DeviceRpcTest {
protected:
    EmployeeManager &employees() { return EmployeeManager::getInstance(a->id); }
};

struct RecordState {
    const char *name;
    std::int64_t deleted;
    std::optional<std::int64_t> deleteMs;
    std::int64_t updateMs;
};

AiEmployeeEntity employeeIn(const QString &uuid, const RecordState &state, const QString &owner) {
    AiEmployeeEntity e = fakes::deviceEmployee(uuid, owner, std::nullopt);
    e.name = QString::fromUtf8(state.name);
    e.deleted = state.deleted;
    e.deletedTime = state.deleteMs ? std::optional<Moment>(rpcAt(*state.deleteMs)) : std::nullopt;
    e.updateTime = rpcAt(state.updateMs);
    return e;
}

TEST_F(DeviceRpcHandlerTest, ReceivedEmployeesMergeByTheirDeletionStateAndUpdateTime) {
    struct Case {
        const char *what;
        std::optional<RecordState> local;
        RecordState received;
        const char *storedName;
        std::int64_t deleted;
        std::optional<std::int64_t> deleteMs;
        std::int64_t updateMs; // the chosen side's: a merge is no change of this device
    };
    const std::vector<Case> cases = {
        {"unknown and alive: as received", std::nullopt, {"远端", 0, std::nullopt, 1000}, "远端", 0, std::nullopt, 1000},
        {"unknown and deleted: as received", std::nullopt, {"远端", 1, 900, 1000}, "远端", 1, 900, 1000},
        {"equal times, equal state: nothing", RecordState{"本地", 0, std::nullopt, 2000}, {"远端", 0, std::nullopt, 2000}, "本地", 0, std::nullopt, 2000},
        {"alive here, an older delete there: nothing", RecordState{"本地", 0, std::nullopt, 3000}, {"远端", 1, 2500, 2000}, "本地", 0, std::nullopt, 3000},
        {"alive here, a later delete there: deleted", RecordState{"本地", 0, std::nullopt, 2000}, {"远端", 1, 3500, 3000}, "远端", 1, 3500, 3000},
        {"both deleted, the later delete there: its time on our content", RecordState{"本地", 1, 2000, 3000}, {"远端", 1, 4000, 2500}, "本地", 1, 4000, 3000},
        {"deleted here, edited later there: alive", RecordState{"本地", 1, 2000, 2000}, {"远端 🙂", 0, std::nullopt, 3000}, "远端 🙂", 0, std::nullopt, 3000},
        {"deleted here, an older edit there: stays deleted", RecordState{"本地", 1, 2000, 3000}, {"远端", 0, std::nullopt, 2500}, "本地", 1, 2000, 3000},
    };
    Json list = Json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString uuid = QStringLiteral("e-merge-%1").arg(i);
        if (cases[i].local)
            test::run(employees().saveEmployee(employeeIn(uuid, *cases[i].local, a->id)));
        list.push_back(employeeIn(uuid, cases[i].received, a->id).toMap());
    }
    EXPECT_EQ(call("hostSyncEmployees", Json{{"employees", list}}), (Json{{"count", cases.size()}}));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const auto stored = test::run(employees().getEmployeeIncludingDeleted(QStringLiteral("e-merge-%1").arg(i)));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name, QString::fromUtf8(c.storedName));
        EXPECT_EQ(stored->deleted, c.deleted);
        EXPECT_EQ(stored->deletedTime ? std::optional<std::int64_t>(stored->deletedTime->millisecondsSinceEpoch()) : std::nullopt,
                  c.deleteMs);
        EXPECT_EQ(stored->updateTime.millisecondsSinceEpoch(), c.updateMs);
    }
    EXPECT_EQ(call("hostSyncEmployees", Json{{"employees", Json::array()}}), (Json{{"count", 0}}));
    EXPECT_EQ(failureOf("hostSyncEmployees"), QStringLiteral("RpcException: [1999] 内部错误: employees is required"));
}

TEST_F(DeviceRpcHandlerTest, AReceivedEmployeeWithOtherPermissionRulesReloadsTheRunningAgentEvenWhenNothingIsWritten) {
    PermissionRule rule;
    rule.tool = QStringLiteral("command_execute");
    rule.pattern = QStringLiteral("ls");
    PermissionConfig one;
    one.whitelist = {rule};
    AiEmployeeEntity here = fakes::deviceEmployee(QStringLiteral("e-rules"), a->id, a->id);
    here.permissionConfig = one.toJsonString();
    here.updateTime = rpcAt(5000);
    test::run(employees().saveEmployee(here));
    DeviceAgentManager &manager = DeviceAgentManager::getInstance(a->id);
    const auto proxy = test::run(manager.getOrCreateAgentProxy(QStringLiteral("e-rules")));
    const std::shared_ptr<AgentImpl> agent = manager.getLocalAgent(QStringLiteral("e-rules"));
    ASSERT_TRUE(agent && agent->permissionManager());
    // The record as the agent manager left it, with other rules: same times, same state.
    AiEmployeeEntity sent = *test::run(employees().getEmployee(QStringLiteral("e-rules")));
    const Moment storedTime = sent.updateTime;
    PermissionConfig two;
    two.whitelist = {rule, rule};
    two.blacklist = {rule};
    sent.permissionConfig = two.toJsonString();
    sent.name = QStringLiteral("不会写入的名字");
    test::LogCapture log;
    EXPECT_EQ(call("hostSyncEmployees", Json{{"employees", Json::array({sent.toMap()})}}), (Json{{"count", 1}}));
    const auto stored = test::run(employees().getEmployee(QStringLiteral("e-rules")));
    EXPECT_EQ(stored->updateTime, storedTime);
    EXPECT_EQ(stored->name, here.name);
    EXPECT_EQ(stored->permissionConfig, one.toJsonString());
    EXPECT_EQ(agent->permissionManager()->config()->whitelist.size(), 2);
    EXPECT_EQ(agent->permissionManager()->config()->blacklist.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Permission config reloaded for e-rules (2 whitelist, 1 blacklist rules)")));
    test::run(manager.destroyAgentProxy(QStringLiteral("e-rules")));
}

TEST_F(DeviceRpcHandlerTest, SessionsSkillsAndGlobalSkillsMergeAndUnknownDeletedOnesFollowTheirKind) {
    // Sessions: a deleted one unknown here is not stored; a newer one replaces ours with its times.
    AiEmployeeSessionEntity ours(QStringLiteral("e-s1"), rpcAt(100), rpcAt(1000));
    ours.title = QStringLiteral("本地会话");
    test::run(SessionManager::getInstance(a->id).save(ours));
    AiEmployeeSessionEntity newer = ours;
    newer.title = QStringLiteral("远端会话 🌏");
    newer.updateTime = rpcAt(2000);
    AiEmployeeSessionEntity goneThere(QStringLiteral("e-s2"), rpcAt(100), rpcAt(1000));
    goneThere.deleted = 1;
    goneThere.deleteTime = rpcAt(1500);
    AiEmployeeSessionEntity fresh(QStringLiteral("e-s3"), rpcAt(100), rpcAt(1200));
    EXPECT_EQ(call("hostSyncSessions", Json{{"sessions", Json::array({newer.toMap(), goneThere.toMap(), fresh.toMap()})}}),
              (Json{{"count", 3}}));
    SessionManager &sessions = SessionManager::getInstance(a->id);
    EXPECT_EQ(test::run(sessions.getSession(QStringLiteral("e-s1")))->title, QStringLiteral("远端会话 🌏"));
    EXPECT_EQ(test::run(sessions.getSession(QStringLiteral("e-s1")))->updateTime.millisecondsSinceEpoch(), 2000);
    EXPECT_FALSE(test::run(sessions.getSession(QStringLiteral("e-s2"))));
    EXPECT_EQ(test::run(sessions.getSession(QStringLiteral("e-s3")))->updateTime.millisecondsSinceEpoch(), 1200);

    // Employee skills: three received, one of them changes; a deleted unknown one is created
    // deleted, with its own times.
    SkillManager &skills = SkillManager::getInstance(a->id);
    AiEmployeeSkillEntity kept;
    kept.uuid = QStringLiteral("sk-1");
    kept.employeeId = QStringLiteral("e-s1");
    kept.name = QStringLiteral("本地技能");
    const AiEmployeeSkillEntity storedKept = test::run(skills.createSkill(kept));
    AiEmployeeSkillEntity same = storedKept;
    same.name = QStringLiteral("不该写入");
    AiEmployeeSkillEntity deletedThere = storedKept;
    deletedThere.uuid = QStringLiteral("sk-2");
    deletedThere.deleted = 1;
    deletedThere.deleteTime = rpcAt(500);
    deletedThere.createTime = rpcAt(400);
    deletedThere.updateTime = rpcAt(500);
    AiEmployeeSkillEntity changed = storedKept;
    changed.uuid = QStringLiteral("sk-3");
    test::run(skills.createSkill(changed));
    changed.name = QStringLiteral("改过的技能");
    changed.updateTime = rpcAt(Moment::now().millisecondsSinceEpoch() + 60'000);
    EXPECT_EQ(call("hostSyncSkills", Json{{"skills", Json::array({same.toMap(), deletedThere.toMap(), changed.toMap()})}}),
              (Json{{"count", 3}}));
    EXPECT_EQ(test::run(skills.getSkillIncludingDeleted(QStringLiteral("sk-1")))->name, QStringLiteral("本地技能"));
    const auto created = test::run(skills.getSkillIncludingDeleted(QStringLiteral("sk-2")));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->deleted, 1);
    EXPECT_EQ(created->createTime.millisecondsSinceEpoch(), 400);
    EXPECT_EQ(created->updateTime.millisecondsSinceEpoch(), 500);
    EXPECT_EQ(test::run(skills.getSkillIncludingDeleted(QStringLiteral("sk-3")))->name, QStringLiteral("改过的技能"));
    // The listing leaves the deleted one out unless asked.
    auto uuidsOf = [](const Json &list) {
        QStringList out;
        for (const Json &s : list)
            out << QString::fromStdString(s.value("uuid", std::string()));
        out.sort();
        return out;
    };
    EXPECT_EQ(uuidsOf(call("hostGetAllSkills")["skills"]), (QStringList{"sk-1", "sk-3"}));
    EXPECT_EQ(uuidsOf(call("hostGetAllSkills", Json{{"includeDeleted", true}})["skills"]), (QStringList{"sk-1", "sk-2", "sk-3"}));

    // Global skills: the same rule; a deleted unknown one is created too.
    GlobalSkillEntity global;
    global.uuid = QStringLiteral("g-1");
    global.name = QStringLiteral("全局技能");
    global.deleted = 1;
    global.deleteTime = rpcAt(700);
    global.updateTime = rpcAt(700);
    EXPECT_EQ(call("hostSyncGlobalSkills", Json{{"skills", Json::array({global.toMap()})}}), (Json{{"count", 1}}));
    EXPECT_TRUE(call("hostGetGlobalSkills")["skills"].empty());
    const Json all = call("hostGetGlobalSkills", Json{{"includeDeleted", true}})["skills"];
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["deleted"], 1);
    EXPECT_EQ(failureOf("hostGetGlobalSkills", Json{{"includeDeleted", "yes"}}),
              QStringLiteral("RpcException: [1999] 内部错误: includeDeleted must be a boolean"));
}

TEST_F(DeviceRpcHandlerTest, ProjectBundlesCountTheirWritesAndReadBackWithTheirRows) {
    ProjectEntity project;
    project.uuid = QStringLiteral("p-1");
    project.title = QStringLiteral("项目 ✨");
    project.createTime = rpcAt(100);
    project.updateTime = rpcAt(200);
    auto module = [](const char *uuid, const char *projectUuid, std::int64_t deleted) {
        ProjectModuleEntity m;
        m.uuid = QString::fromLatin1(uuid);
        m.projectUuid = QString::fromLatin1(projectUuid);
        m.title = QStringLiteral("模块");
        m.deleted = deleted;
        if (deleted)
            m.deleteTime = rpcAt(300);
        m.createTime = rpcAt(100);
        m.updateTime = rpcAt(300);
        return m.toMap();
    };
    ProjectEntity gone = project;
    gone.uuid = QStringLiteral("p-gone");
    gone.deleted = 1;
    gone.deleteTime = rpcAt(250);
    const Json bundles = Json::array({
        Json{{"project", project.toMap()}, {"modules", Json::array({module("m-1", "p-1", 0), module("m-2", "p-1", 0)})}},
        Json{{"modules", Json::array({module("m-3", "p-1", 0)})}},           // no project: its rows still merge
        Json{{"project", gone.toMap()}, {"modules", Json::array({module("m-4", "p-gone", 1)})}}, // deleted and unknown
    });
    EXPECT_EQ(call("hostSyncProjects", Json{{"projects", bundles}}), (Json{{"count", 4}}));
    // The same bundles again write nothing.
    EXPECT_EQ(call("hostSyncProjects", Json{{"projects", bundles}}), (Json{{"count", 0}}));
    ProjectStore store(DatabaseManager::getInstance(a->id));
    EXPECT_FALSE(test::run(store.findProjectIncludingDeleted(QStringLiteral("p-gone"))));

    const Json listed = call("hostGetAllProjects")["projects"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["project"]["title"], "项目 ✨");
    EXPECT_EQ(listed[0]["modules"].size(), 3u);
    EXPECT_TRUE(listed[0]["skills"].empty());
    EXPECT_TRUE(listed[0]["issues"].empty());
    EXPECT_EQ(failureOf("hostSyncProjects", Json{{"projects", Json::array({Json{{"modules", "x"}}})}}),
              QStringLiteral("RpcException: [1999] 内部错误: modules must be a list"));
}

ChatMessage messageFor(const char *id, const char *employee, std::optional<QString> device, const char *content) {
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.employeeId = QString::fromLatin1(employee);
    m.role = MessageRole::assistant;
    m.content = QString::fromUtf8(content);
    m.deviceId = std::move(device);
    m.createdAt = rpcAt(1'700'000'000'000);
    return m;
}

TEST_F(DeviceRpcHandlerTest, ReceivedMessagesGoUnderTheirOwnDeviceAndNeverIntoThisDevicesOrAnotherSessions) {
    MessageStoreService &store = MessageStoreService::getInstance(a->id);
    // Held here already: one of A's own conversations and one of device C's.
    test::run(store.addMessage(a->id, messageFor("own-1", "e-1", a->id, "本机原文")));
    test::run(store.addMessage(QStringLiteral("dev-c"), messageFor("c-1", "e-2", QStringLiteral("dev-c"), "C 的原文")));
    const QString devB = b->id;
    const Json list = Json::array({
        messageFor("b-1", "e-1", devB, "来自 B 的消息 🙂").toJson(),
        messageFor("c-2", "e-1", QStringLiteral("dev-c"), "来自 C 的消息").toJson(),
        messageFor("none-1", "e-1", std::nullopt, "没有设备").toJson(),
        messageFor("b-2", "e-1", devB, "B 的第二条").toJson(),
        messageFor("own-1", "e-1", a->id, "改写本机的消息").toJson(),   // this device's own conversation
        messageFor("own-2", "e-1", a->id, "写入本机会话").toJson(),
        messageFor("c-1", "e-9", devB, "抢占 C 的 id").toJson(),        // an id of another conversation
    });
    EXPECT_EQ(call("hostSyncMessages", Json{{"messages", list}}), (Json{{"count", 7}}));
    auto contents = [&](const QString &device, const char *employee) {
        QStringList out;
        for (const ChatMessage &m : test::run(store.getMessagesWithDeviceId(device, QString::fromLatin1(employee))))
            out << m.id + u'=' + m.content.value_or(QString());
        return out;
    };
    EXPECT_EQ(contents(devB, "e-1"), (QStringList{"b-1=来自 B 的消息 🙂", "b-2=B 的第二条"}));
    EXPECT_EQ(contents(QStringLiteral("dev-c"), "e-1"), (QStringList{"c-2=来自 C 的消息"}));
    EXPECT_FALSE(test::run(store.getMessage(QStringLiteral("none-1")))); // no conversation without a device
    EXPECT_EQ(contents(a->id, "e-1"), (QStringList{"own-1=本机原文"}));
    EXPECT_EQ(contents(QStringLiteral("dev-c"), "e-2"), (QStringList{"c-1=C 的原文"}));
    EXPECT_TRUE(contents(devB, "e-9").isEmpty());
}

TEST_F(DeviceRpcHandlerTest, ReadsAndDeviceMethodsAnswerAsTheirTableSays) {
    // Employees of this device only; a keyword; the live one by uuid.
    AiEmployeeEntity mine = fakes::deviceEmployee(QStringLiteral("e-mine"), a->id, std::nullopt);
    mine.name = QStringLiteral("写作助手");
    test::run(employees().saveEmployee(mine));
    test::run(employees().saveEmployee(fakes::deviceEmployee(QStringLiteral("e-theirs"), QStringLiteral("dev-x"), std::nullopt)));
    AiEmployeeEntity gone = fakes::deviceEmployee(QStringLiteral("e-gone"), a->id, std::nullopt);
    gone.deleted = 1;
    gone.deletedTime = rpcAt(5);
    test::run(employees().saveEmployee(gone));
    auto uuids = [](const Json &list) {
        QStringList out;
        for (const Json &e : list)
            out << QString::fromStdString(e.value("uuid", std::string()));
        out.sort();
        return out;
    };
    EXPECT_EQ(uuids(call("hostGetEmployees")["employees"]), QStringList{"e-mine"});
    EXPECT_EQ(uuids(call("hostGetEmployees", Json{{"includeDeleted", true}})["employees"]), (QStringList{"e-gone", "e-mine"}));
    EXPECT_EQ(uuids(call("hostGetEmployees", Json{{"keyword", "写作"}})["employees"]), QStringList{"e-mine"});
    EXPECT_TRUE(call("hostGetEmployees", Json{{"keyword", "无此人"}})["employees"].empty());
    EXPECT_EQ(call("hostGetEmployee", Json{{"uuid", "e-mine"}})["employee"]["name"], "写作助手");
    EXPECT_EQ(failureOf("hostGetEmployee", Json{{"uuid", "e-gone"}}), QStringLiteral("RpcException: [1999] 内部错误: Employee not found: e-gone"));
    EXPECT_EQ(failureOf("hostGetEmployee"), QStringLiteral("RpcException: [1999] 内部错误: uuid is required"));

    // Folder skills say where they lie; a name that is not one segment gets no path.
    SkillManager &skills = SkillManager::getInstance(a->id);
    for (const char *name : {"写作技能", "../../x", "mcp-one"}) {
        AiEmployeeSkillEntity s;
        s.uuid = QStringLiteral("sk-") + QString::fromUtf8(name);
        s.employeeId = QStringLiteral("e-mine");
        s.name = QString::fromUtf8(name);
        s.skillType = QString::fromUtf8(name) == QStringLiteral("mcp-one") ? QStringLiteral("mcp") : QStringLiteral("folder");
        test::run(skills.createSkill(s));
    }
    const Json listed = call("hostGetSkills", Json{{"employeeId", "e-mine"}})["skills"];
    ASSERT_EQ(listed.size(), 3u);
    for (const Json &s : listed) {
        const std::string name = s["name"];
        if (name == "写作技能")
            EXPECT_EQ(s["resolvedPath"], (a->client->skillsDir() + QStringLiteral("/写作技能")).toStdString());
        else
            EXPECT_FALSE(s.contains("resolvedPath")) << name;
    }
    EXPECT_TRUE(call("hostGetSkills", Json{{"employeeId", "e-nobody"}})["skills"].empty());

    // Sessions, summaries and the fixed answers.
    test::run(SessionManager::getInstance(a->id).getOrCreateSession(QStringLiteral("e-mine")));
    EXPECT_EQ(call("hostGetSessions")["sessions"].size(), 1u);
    SessionSummaryStore summaries(DatabaseManager::getInstance(a->id));
    test::run(summaries.onMessageAdded(QStringLiteral("最后一条"), 1'700'000'000'000, a->id, QStringLiteral("e-mine"), false,
                                       QStringLiteral("m-1"), QStringLiteral("assistant"), 1));
    test::run(summaries.onMessageAdded(QStringLiteral("别处"), 1'700'000'000'000, QStringLiteral("dev-x"), QStringLiteral("e-mine"),
                                       false, QStringLiteral("m-2"), QStringLiteral("assistant"), 1));
    const Json listedSummaries = call("hostGetSessionSummaries")["summaries"];
    ASSERT_EQ(listedSummaries.size(), 1u);
    EXPECT_EQ(listedSummaries[0]["last_msg_content"], "最后一条");
    EXPECT_EQ(call("getOnlineDevices", Json{{"ignored", 1}}), (Json{{"devices", Json::array()}}));

    EXPECT_EQ(failureOf("updateDeviceInfo"), QStringLiteral("RpcException: [1999] 内部错误: deviceInfo is required"));
    EXPECT_EQ(call("updateDeviceInfo", Json{{"deviceInfo", Json{{"name", "书房的电脑 💻"}, {"type", "desktop"}}}}),
              (Json{{"success", true}}));
    EXPECT_EQ(a->client->deviceName(), QStringLiteral("书房的电脑 💻"));

    // Model configurations: none without a provider, none when it fails, the provider's list.
    EXPECT_EQ(call("hostGetModelConfigs"), (Json{{"modelConfigs", Json::array()}}));
    a->client->setLocalModelConfigsProvider([]() -> QCoro::Task<QList<Json>> {
        throw std::runtime_error("配置读取失败");
        co_return QList<Json>{};
    });
    EXPECT_EQ(call("hostGetModelConfigs"), (Json{{"modelConfigs", Json::array()}}));
    a->client->setLocalModelConfigsProvider([]() -> QCoro::Task<QList<Json>> {
        co_return QList<Json>{Json{{"uuid", "cfg-1"}, {"name", "模型一"}}};
    });
    EXPECT_EQ(call("hostGetModelConfigs")["modelConfigs"], Json::array({Json{{"uuid", "cfg-1"}, {"name", "模型一"}}}));
    a->client->setLocalModelConfigsProvider({});

    // A refresh from a source: a missing source is a normal answer; B's configurations are
    // pulled afresh and A's listeners hear of it.
    EXPECT_EQ(call("hostSyncModelConfigs", Json{{"sourceDeviceId", ""}}),
              (Json{{"success", false}, {"error", "sourceDeviceId is required"}}));
    EXPECT_EQ(call("hostSyncModelConfigs"), (Json{{"success", false}, {"error", "sourceDeviceId is required"}}));
    b->client->setLocalModelConfigsProvider([]() -> QCoro::Task<QList<Json>> {
        co_return QList<Json>{Json{{"uuid", "cfg-b"}}, Json{{"name", "没有 uuid"}}};
    });
    int heard = 0;
    const int handle = a->client->addRemoteModelConfigUpdatedCallback([&] { ++heard; });
    EXPECT_EQ(call("hostSyncModelConfigs", Json{{"sourceDeviceId", b->id.toStdString()}}), (Json{{"success", true}}));
    EXPECT_EQ(heard, 1);
    const ModelConfigMap cached = test::run(a->client->getModelConfigsFromDevice(b->id));
    EXPECT_EQ(cached.size(), 1u);
    EXPECT_TRUE(cached.contains(QStringLiteral("cfg-b")));
    a->client->removeRemoteModelConfigUpdatedCallback(handle);
    b->client->setLocalModelConfigsProvider({});

    EXPECT_EQ(DeviceRpcHandler::hostMethodNames().size(), 18);
}

} // namespace
