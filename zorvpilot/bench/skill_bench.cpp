// Skills at their sizes: loading 200 folder skills as a warm-up does, one MCP tool call
// over a real stdio child (the scripted server answers at once, so the time is ours and
// the pipe's), and listing 1,000 tools of a server.
#include "fake_mcp_server/fake_mcp_server.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/skill/folder/folder_skill.h"
#include "zorvpilot/skill/mcp/mcp_client_impl.h"
#include "zorvpilot/skill/mcp/mcp_command_approval.h"
#include "zorvpilot/skill/skill_lifecycle_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// The approval comes before connect and covers this very configuration, so change `config` only
// above that call. It is stored in a process-wide instance and outlasts the client. Disconnecting
// is left to the caller.
std::shared_ptr<McpClientImpl> connectedStdio(const test::FakeMcpStdio &server) {
    McpServerConfig config = McpServerConfig::stdio(QStringLiteral("bench"), test::FakeMcpStdio::program(), server.arguments());
    McpCommandApproval::instance().approve(config);
    auto client = std::make_shared<McpClientImpl>(config);
    test::run(client->connect());
    return client;
}

void BM_FolderSkillWarmUp200(benchmark::State &state) {
    QTemporaryDir root;
    QStringList folders;
    // The folders are written once, outside the timed loop, so only loading them is measured.
    for (int i = 0; i < 200; ++i) {
        const QString folder = root.filePath(QStringLiteral("skill-%1").arg(i));
        QDir().mkpath(folder + QStringLiteral("/prompt"));
        QFile entry(folder + QStringLiteral("/SKILL.md"));
        entry.open(QIODevice::WriteOnly);
        // Each skill declares two tools that carry its number, such as tool_7_a and tool_7_b for
        // skill 7. The 200 skills thus bring 400 different names and do not clash in the registry.
        entry.write("---\nname: skill-" + QByteArray::number(i) + "\ndescription: 第 " + QByteArray::number(i) +
                    " 个技能\ntools:\n  - {name: tool_" + QByteArray::number(i) +
                    "_a, prompt_file: a.md, parameters: {properties: {topic: {type: string}}}}\n  - {name: tool_" +
                    QByteArray::number(i) + "_b}\n---\n# 说明\n写作助手。\n");
        folders.append(folder);
    }
    for (auto _ : state) {
        // A new context, registry and manager in each round make every load start from nothing.
        // The registry has to be set before the context is handed to the manager and the skills.
        SkillContext context;
        // The context only watches the registry: the agent owns it, here the loop does.
        const auto registry = std::make_shared<ToolRegistry>();
        context.toolRegistry = registry;
        SkillLifecycleManager manager(context);
        for (const QString &folder : folders)
            test::run(manager.loadSkill(std::make_shared<FolderSkill>(folder, folder, std::nullopt, context)));
        benchmark::DoNotOptimize(registry->length());
        // Unloading is kept out of the time. The locals are destroyed after timing resumes, so
        // their destructors still count.
        state.PauseTiming();
        test::run(manager.dispose());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FolderSkillWarmUp200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_McpStdioCallRoundTrip(benchmark::State &state) {
    test::FakeMcpStdio server(Json{{"tools", Json::array({Json{{"name", "echo"}, {"echo", true}}})}});
    auto client = connectedStdio(server);
    const Json arguments{{"q", "往返"}, {"n", 1}};
    for (auto _ : state)
        benchmark::DoNotOptimize(test::run(client->callTool(QStringLiteral("echo"), arguments)));
    test::run(client->disconnect());
}
// Real time is used because the child process does part of the work, and waiting for it uses no
// CPU time here.
BENCHMARK(BM_McpStdioCallRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_McpListThousandTools(benchmark::State &state) {
    // The number must agree with the size check in the loop, which keeps a short or failed listing
    // from passing as a fast one.
    test::FakeMcpStdio server(Json{{"generatedTools", 1000}});
    auto client = connectedStdio(server);
    for (auto _ : state) {
        const QList<McpToolDefinition> tools = test::run(client->listTools());
        if (tools.size() != 1000)
            state.SkipWithError("wrong tool count");
    }
    // Ends the connection outside the timed loop and while `server` still exists.
    test::run(client->disconnect());
}
BENCHMARK(BM_McpListThousandTools)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
