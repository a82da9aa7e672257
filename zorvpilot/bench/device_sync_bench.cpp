// The full pull a new connection starts, from one peer over a hub on 127.0.0.1: 1,000
// employees, 1,000 sessions and 1,000 skills asked for, merged and stored on a device that
// had none of them.
#include "device_bench_rig.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/skill/skill_manager.h"

#include <QCoreApplication>

#include <memory>

using namespace zorv;
using namespace zorv::pilot;

namespace {

constexpr int kRecords = 1000;

void fillPeer(const QString &peer) {
    for (int i = 0; i < kRecords; ++i) {
        const QString uuid = QStringLiteral("emp-%1").arg(i);
        AiEmployeeEntity employee;
        employee.uuid = uuid;
        employee.name = QStringLiteral("员工 %1 🙂").arg(i);
        employee.systemPrompt = QStringLiteral("你是第 %1 位助手").arg(i);
        employee.deviceId = peer;
        employee.currentDeviceId = peer;
        employee.updateTime = Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + i, true);
        test::run(EmployeeManager::getInstance(peer).saveEmployee(employee));
        AiEmployeeSessionEntity session(uuid, employee.updateTime, employee.updateTime);
        session.title = QStringLiteral("会话 %1").arg(i);
        test::run(SessionManager::getInstance(peer).save(session));
        AiEmployeeSkillEntity skill;
        skill.uuid = QStringLiteral("skill-%1").arg(i);
        skill.employeeId = uuid;
        skill.deviceId = peer;
        skill.name = QStringLiteral("技能 %1").arg(i);
        skill.skillType = QStringLiteral("config");
        test::run(SkillManager::getInstance(peer).createSkill(skill));
    }
}

void BM_FullPullOfAThousandEmployeesSessionsAndSkills(benchmark::State &state) {
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    bench::BenchHub hub;
    bench::BenchDevice peer;
    fillPeer(peer.id);
    hub.connect(peer.id);
    std::vector<std::unique_ptr<bench::BenchDevice>> pullers;
    for (auto _ : state) {
        state.PauseTiming();
        pullers.push_back(std::make_unique<bench::BenchDevice>());
        const QString here = pullers.back()->id;
        DataSyncManager &sync = DataSyncManager::getInstance(here);
        state.ResumeTiming();
        // A new connection starts the full pull, as in the program; it is timed to its end.
        hub.connect(here);
        const bool ended = bench::benchWait([&] { return !sync.isPulling(); });
        state.PauseTiming();
        const QList<AiEmployeeEntity> employees = test::run(EmployeeManager::getInstance(here).getEmployees({.allDevices = true}));
        const QList<AiEmployeeSessionEntity> sessions = test::run(SessionManager::getInstance(here).getAllSessions());
        const QList<AiEmployeeSkillEntity> skills = test::run(SkillManager::getInstance(here).getAllSkills());
        if (!ended || employees.size() != kRecords || sessions.size() != kRecords || skills.size() != kRecords) {
            state.SkipWithError("the pull did not store every record");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 3 * kRecords);
}
BENCHMARK(BM_FullPullOfAThousandEmployeesSessionsAndSkills)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
