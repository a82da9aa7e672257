#pragma once
// A hub and two LAN clients on 127.0.0.1, each with an RPC caller and server: "dev-a"
// drives, "dev-b" owns the employee and answers with the handlers a test registers.
#include "fake_agent_clock.h"
#include "lan/lan_fixtures.h"
#include "testsupport/test_support.h"
#include "zorvpilot/agent/rpc/agent_rpc_util.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_dispatch.h"

#include <memory>

namespace zorv::pilot::lantest {

inline std::shared_ptr<fakes::FakeAgentClock> proxyRpcClock() {
    static auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
    return clock;
}

struct ProxyRpcDevice {
    ProxyRpcDevice(ClientTestRig &rig, const QString &id)
        : client(rig.client(id)), manager(*client, id, proxyRpcClock()), server(*client, id, proxyRpcClock()),
          sub(client->messageStream().subscribe([this](const LanMessage &m) { dispatchRpcMessage(m, manager, server); })) {}
    std::unique_ptr<LanClientServiceImpl> client;
    RemoteCallManager manager;
    RemoteCallServer server;
    Subscription sub;
};

// A hub and two LAN clients on 127.0.0.1: "dev-a" drives, "dev-b" owns the employee.
struct ProxyRpcRig : ClientTestRig {
    ProxyRpcRig() {
        a = std::make_unique<ProxyRpcDevice>(*this, QStringLiteral("dev-a"));
        b = std::make_unique<ProxyRpcDevice>(*this, QStringLiteral("dev-b"));
        join(*a->client);
        join(*b->client);
        EXPECT_TRUE(test::waitUntil([this] { return identified(2); }));
    }
    rpc::AgentRpcUtil::Invoke invokeOnB() {
        return [this](QString method, Json params) { return a->manager.invoke(method, params, QStringLiteral("dev-b")); };
    }
    std::unique_ptr<ProxyRpcDevice> a, b;
};

} // namespace zorv::pilot::lantest
