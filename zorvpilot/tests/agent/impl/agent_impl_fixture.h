/*
 * Wires a real AgentImpl to an LlmChatAdapter and the message store of one device, and gives tests
 * short verbs to drive it. SetUp only builds the agent; a test calls start() or initialize()
 * itself, queues replies with say() or sayRaw(), then sends and waits. Events and snapshots land
 * in two shared lists, which the waiting and filtering helpers search. Work finishes on the event
 * loop, so tests wait for a condition before they check results.
 */
#pragma once
// A real agent over a real agent database in a temporary folder, talking to the
// scripted LLM server on 127.0.0.1; its events and snapshots are recorded in order.
#include "agent/adapter/adapter_test_support.h"
#include "fake_agent_clock.h"
#include "llm/llm_test_support.h"
#include "persistence/agent_store_fixture.h"
#include "testsupport/test_support.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/agent/processor/message_processor.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/service/message_store_service.h"

#include <gtest/gtest.h>

namespace zorv::pilot::fakes {

class AgentImplTest : public TwoDeviceStoreTest {
protected:
    static constexpr const char *kEmployee = "emp-1";

    // The base class comes first because makeAgent() needs the device id it provides. The agent is
    // left uninitialized so that a test can still change it.
    void SetUp() override {
        TwoDeviceStoreTest::SetUp();
        agent = makeAgent();
    }
    void TearDown() override {
        // Disposal runs while the store is still up, then the agent goes, then the base class
        // takes the store down.
        if (agent)
            test::run(agent->dispose());
        agent.reset();
        TwoDeviceStoreTest::TearDown();
    }

    // A given clock drives both the adapter and the agent. Without one the adapter gets retryClock
    // and the agent gets a null pointer. Each call adds subscriptions, so a second agent reports
    // into the same lists.
    std::unique_ptr<AgentImpl> makeAgent(std::shared_ptr<AgentClock> clock = {}) {
        auto adapter = std::make_unique<LlmChatAdapter>(clock ? clock : retryClock);
        adapter->configurePersistence(idA(), &MessageStoreService::getInstance(idA()));
        auto made = std::make_unique<AgentImpl>(std::move(adapter), idA(), employee(), clock);
        subscriptions.push_back(made->onEvent().subscribe([this](const AgentEvent &e) { events.append(e); }));
        subscriptions.push_back(
            made->onStateChanged().subscribe([this](const AgentStateSnapshot &s) { snapshots.append(s); }));
        return made;
    }
    QString employee() const { return QString::fromLatin1(kEmployee); }

    void initialize() { test::run(agent->initialize(employee())); }
    void useProvider(AgentImpl &target, const Json &extra = Json::object()) {
        Json config = Json::object();
        config["provider"] = "openai";
        config["model"] = "test-model";
        config["apiKey"] = "test-key";
        config["baseUrl"] = testing::baseUrlFor(server, LlmProvider::OpenAi);
        config["streamEnabled"] = true;
        // Copied last, so a key in extra replaces the default of the same name.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            config[it.key()] = it.value();
        test::run(target.setProvider(ProviderConfig::fromMap(config)));
    }
    void start() {
        initialize();
        useProvider(*agent);
    }
    void say(const test::ScriptedReply &reply) { server.enqueue(QStringLiteral("v1/chat/completions"), test::FakeLlmReply::openAiStream(reply)); }
    void sayRaw(test::FakeLlmReply reply) { server.enqueue(QStringLiteral("v1/chat/completions"), std::move(reply)); }
    static test::ScriptedReply text(QStringList pieces, std::optional<test::ScriptedUsage> usage = std::nullopt) {
        test::ScriptedReply said;
        said.text = std::move(pieces);
        said.usage = usage;
        return said;
    }
    static test::ScriptedReply call(const QString &id, const QString &tool, const QString &arguments) {
        test::ScriptedReply said;
        said.toolCalls = {{id, tool, {arguments}}};
        return said;
    }
    QString send(const QString &content, const QString &id = {}) {
        MessageInput input{content};
        // With no id given the agent makes one, which sendMessage returns.
        if (!id.isEmpty())
            input.id = id;
        return test::run(agent->sendMessage(input));
    }

    // "messageStatusChanged" lines "<id>:<status>" in order.
    QStringList messageStatuses() const {
        QStringList lines;
        for (const AgentEvent &e : events)
            if (e.type == AgentEventType::messageStatusChanged)
                lines << e.data["messageId"].get<QString>() + u':' + e.data["status"].get<QString>();
        return lines;
    }
    // Searches the whole history, so a line recorded earlier satisfies it at once.
    bool waitStatus(const QString &line) {
        return test::waitUntil([&] { return messageStatuses().contains(line); });
    }
    QList<AgentEvent> eventsOf(AgentEventType type) const {
        QList<AgentEvent> out;
        for (const AgentEvent &e : events)
            if (e.type == type)
                out << e;
        return out;
    }
    std::optional<ChatMessage> storedMessage(const QString &id) {
        // Opens its own store on the device's database, so the row is checked apart from the
        // agent's memory.
        MessageStore store(deviceA());
        return test::run(store.find(id));
    }

    test::FakeLlmServer server;
    std::shared_ptr<testing::RecordingClock> retryClock = std::make_shared<testing::RecordingClock>();
    std::unique_ptr<AgentImpl> agent;
    QList<AgentEvent> events;
    QList<AgentStateSnapshot> snapshots;
    // Declared last, so destroyed first: the callbacks write to the lists above.
    std::vector<Subscription> subscriptions;
};

} // namespace zorv::pilot::fakes
