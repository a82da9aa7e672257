#pragma once
// Two devices with their own agent database files on a real hub on 127.0.0.1; device B
// calls what device A serves over the real RPC.
#include "device/device_client_fixture.h"
#include "device/device_fixture.h"
#include "zorvpilot/rpc/rpc_envelopes.h"

#include <gtest/gtest.h>

namespace zorv::pilot::devicetest {

inline Moment rpcAt(std::int64_t ms) { return Moment::fromMillisecondsSinceEpoch(ms, true); }

class DeviceRpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        secrets = fakes::installMemorySecretStore();
        a = &rig.add();
        b = &rig.add();
        rig.initialize(*a);
        rig.initialize(*b);
        rig.connect(*a);
        rig.connect(*b);
        ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a->id) && rig.recorded(b->id); }));
        startMs = Moment::now().millisecondsSinceEpoch();
    }
    // B asks A; an error answer is thrown as its RpcException.
    Json call(const char *method, Json params = Json::object()) {
        const Json response = test::run(b->connection->invokeRemote(a->id, QString::fromLatin1(method), std::move(params)));
        if (response.value("success", false) != true)
            throw RpcException(response["error"].value("code", std::int64_t(0)),
                               QString::fromStdString(response["error"].value("message", std::string())));
        return response["result"];
    }
    QString failureOf(const char *method, Json params = Json::object()) {
        try {
            call(method, std::move(params));
        } catch (const RpcException &e) {
            return e.toString();
        }
        return QStringLiteral("(no failure)");
    }

    std::shared_ptr<MemorySecretStore> secrets;
    DeviceRig rig;
    DeviceRig::Device *a = nullptr;
    DeviceRig::Device *b = nullptr;
    std::int64_t startMs = 0;
};

} // namespace zorv::pilot::devicetest
