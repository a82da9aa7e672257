// Judging one shell line of 50 parts against a configuration of ten whitelist and ten
// blacklist patterns: split, then every part against the rules (target: under 1 ms).
#include "testsupport/bench_main.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/command_splitter.h"
#include "zorvpilot/agent/tool/permission_rule.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// Both lists of the configuration are built through this, so their rules differ in nothing but the
// pattern.
PermissionRule benchCommandRule(const QString &pattern) {
    PermissionRule rule;
    rule.tool = QStringLiteral("command_execute");
    rule.arg = QStringLiteral("command");
    rule.pattern = pattern;
    rule.mode = PermissionMatchMode::regex;
    return rule;
}

void BM_EvaluateFiftyPartCommand(benchmark::State &state) {
    PermissionConfig config;
    const QStringList allowed = {QStringLiteral("ls"), QStringLiteral("cat"), QStringLiteral("grep"),
                                 QStringLiteral("git\\s+status"), QStringLiteral("echo"), QStringLiteral("wc"),
                                 QStringLiteral("head"), QStringLiteral("tail"), QStringLiteral("sort"),
                                 QStringLiteral("uniq")};
    // The added ".*" lets a pattern reach over the arguments after the command word, which each of
    // the 50 parts has.
    for (const QString &p : allowed)
        config.whitelist.append(benchCommandRule(p + QStringLiteral(".*")));
    for (int i = 0; i < 10; ++i)
        config.blacklist.append(benchCommandRule(QStringLiteral("rm\\s+-rf\\s+/%1").arg(i)));
    QStringList parts;
    // The ten patterns are used in turn, and each "\s+" becomes a plain space so that the pattern
    // turns into a command it matches: part 3 is git status "文件 3.txt" --flag=3. One arg(i) fills
    // both places marked %1.
    for (int i = 0; i < 50; ++i)
        parts << QString(allowed[i % allowed.size()]).replace(QStringLiteral("\\s+"), QStringLiteral(" ")) +
                     QStringLiteral(" \"文件 %1.txt\" --flag=%1").arg(i);
    Json args = Json::object();
    args["command"] = parts.join(QStringLiteral(" && "));
    for (auto _ : state) {
        // Splitting is part of the measured time, since evaluate gets the joined line. The verdict
        // is for the whole line, so a single part that no whitelist pattern covers would show up
        // in the check below.
        const PermissionVerdict verdict = config.evaluate(QStringLiteral("command_execute"), args);
        if (verdict != PermissionVerdict::allow)
            state.SkipWithError("the line was not allowed");
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_EvaluateFiftyPartCommand)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
