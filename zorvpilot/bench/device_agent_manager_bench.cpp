// The device agent manager handing out an employee's cached agent proxy (each call still reads
// the employee's session and record): for an agent that runs here, and for an employee that runs
// on another device of a hub on 127.0.0.1.
#include "device_bench_rig.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/service/employee_manager.h"

#include <QCoreApplication>

using namespace zorv;
using namespace zorv::pilot;

namespace {

AiEmployeeEntity benchEmployee(const QString &uuid, const std::optional<QString> &runsOn) {
    AiEmployeeEntity employee;
    employee.uuid = uuid;
    employee.name = QStringLiteral("基准员工");
    employee.systemPrompt = QStringLiteral("你是助手");
    employee.currentDeviceId = runsOn;
    return employee;
}

void measureCachedProxy(benchmark::State &state, DeviceAgentManager &manager, const QString &employee,
                        const std::optional<QString> &deviceId) {
    const auto first = test::run(manager.getOrCreateAgentProxy(employee, true, deviceId));
    for (auto _ : state) {
        const auto proxy = test::run(manager.getOrCreateAgentProxy(employee, true, deviceId));
        if (proxy != first)
            state.SkipWithError("a second proxy was made");
    }
    test::run(manager.destroyAgentProxy(employee, false, deviceId));
}

void BM_GetOrCreateAgentProxyForACachedLocalProxy(benchmark::State &state) {
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    bench::BenchDevice device;
    test::run(EmployeeManager::getInstance(device.id).createEmployee(benchEmployee(QStringLiteral("emp-local"), std::nullopt)));
    measureCachedProxy(state, DeviceAgentManager::getInstance(device.id), QStringLiteral("emp-local"), std::nullopt);
}
BENCHMARK(BM_GetOrCreateAgentProxyForACachedLocalProxy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_GetOrCreateAgentProxyForACachedRemoteProxy(benchmark::State &state) {
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    bench::BenchDevice owner;
    bench::BenchDevice here;
    bench::BenchHub hub;
    hub.connect(owner.id);
    hub.connect(here.id);
    bench::benchWait([&] { return hub.identified(2); });
    // The record this device holds of an employee that runs on the owner.
    test::run(EmployeeManager::getInstance(here.id).saveEmployee(benchEmployee(QStringLiteral("emp-remote"), owner.id)));
    measureCachedProxy(state, DeviceAgentManager::getInstance(here.id), QStringLiteral("emp-remote"), owner.id);
}
BENCHMARK(BM_GetOrCreateAgentProxyForACachedRemoteProxy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
