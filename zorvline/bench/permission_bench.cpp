// The permission layer's cost on the UI thread: a shell line checked against 200
// remembered rules (patterns compiled once), and parsing a 100 KB command line.
#include "bench_space.h"
#include "features/ai/service/command_permission.h"
#include "features/ai/service/permission_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// The destructor puts the earlier sink back. In the benchmark this object is declared first and so
// destroyed last, which keeps the teardown of the space silent as well.
struct QuietPermissionConsole {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~QuietPermissionConsole() { LogUtil::setSink(previous); }
};

void BM_CheckCommandAgainstTwoHundredRules(benchmark::State &state) {
    QuietPermissionConsole quiet;
    bench::BenchSpace space;
    test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
    PermissionService &service = PermissionService::instance();
    service.resetForTests();
    GlobalPermissionConfig config;
    config.enabled = true;
    // These 199 patterns, such as ^tool0(\s.*)?$, match no part of the git line. The matching rule
    // is appended after them, so a scan in list order passes all the others first.
    for (int i = 0; i < 199; ++i)
        config.rules.append({QStringLiteral("^tool%1(\\s.*)?$").arg(i), QString(), true});
    config.rules.append({QStringLiteral("^git(\\s.*)?$"), QString(), true});
    // Written after the reset and before the first check. The key holds the space's id, so the
    // rules belong to this space.
    configService().writeConfig<QString>(QStringLiteral("global_permission_") + space.id +
                                             QStringLiteral("_command_execute"),
                                         QString::fromStdString(config.toJson().dump()));
    Json args = Json::object();
    // Both halves of the && start with git, so the one git rule covers each of them.
    args["command"] = "git status && git log --oneline -20";
    for (auto _ : state) {
        const PermissionRequestPtr request = test::run(service.checkPermission(QStringLiteral("bash"), args));
        if (request)
            state.SkipWithError("the rule did not allow the command");
        benchmark::DoNotOptimize(request);
    }
    service.resetForTests();
}
BENCHMARK(BM_CheckCommandAgainstTwoHundredRules)->Unit(benchmark::kMicrosecond);

void BM_ParseHundredKilobyteCommandLine(benchmark::State &state) {
    QString line;
    int i = 0;
    // arg puts the same number in both %1 places. The pieces mix a quoted pipe with real
    // separators, and the last one may carry the line a little past 102,400 characters.
    while (line.size() < 100 * 1024)
        line += QStringLiteral("echo \"part %1 文件\" 'x|y' && ls -la dir%1 | grep foo; ").arg(i++);
    for (auto _ : state) {
        const ParsedCommand parsed = CommandParser::parse(line);
        benchmark::DoNotOptimize(parsed.riskLevel);
    }
    // size() counts UTF-16 units of two bytes each, so 102,400 units count as 204,800 bytes per
    // parse.
    state.SetBytesProcessed(state.iterations() * line.size() * 2);
}
BENCHMARK(BM_ParseHundredKilobyteCommandLine)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
