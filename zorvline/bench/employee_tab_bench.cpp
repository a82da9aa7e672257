// The employees tab on the UI thread: one keystroke of the sidebar search over 500 employees
// (the filter and the rebuilt section), the MCP tab of one employee with 50 servers read
// through the employee's agent proxy and painted, and the phone's model configuration page
// with 200 configurations.
#include "bench_space.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/mcp/employee_mcp_view.h"
#include "features/ai/desktop/employee/employee_tab/list/employee_list_panel.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_controller.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_page.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/service/employee_manager.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// Times three employee screens with real widgets and services: the searched employee list, the MCP
// tab, and the model configuration page both reloaded and newly opened. Each benchmark first sets
// up a space and saves its records, then drives a controller in the timed loop. The widgets do
// part of their work on later turns of the event loop, so the loops turn it by hand to bring that
// work into the measurement. Log output is silenced for as long as the space lives.
struct QuietEmployeeTabConsole {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~QuietEmployeeTabConsole() { LogUtil::setSink(previous); }
};

// Member order matters: `quiet` comes first, so logging is off before the space is created and
// returns only after the other members are destroyed. `client` refers to an instance obtained from
// getInstance and is not deleted here.
struct EmployeeTabBenchSpace {
    QuietEmployeeTabConsole quiet;
    bench::BenchSpace space;
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    EmployeeTabBenchSpace() {
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        client = &pilot::DeviceClient::getInstance(space.id);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
    }
};

void BM_SearchKeystrokeOverFiveHundredEmployees(benchmark::State &state) {
    EmployeeTabBenchSpace s;
    for (int i = 0; i < 500; ++i) {
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("bench-employee-%1").arg(i);
        // Multiples of 7 get "Writer", which makes 72 of the 500 names (0, 7, up to 497). The
        // keystrokes below spell the start of that word in lower case.
        e.name = QStringLiteral("员工%1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("Writer") : QStringLiteral("助手"));
        e.description = QStringLiteral("负责第 %1 项工作，整理资料并撰写摘要").arg(i);
        test::run(s.client->employeeManager().createEmployee(e));
    }
    EmployeeListController list;
    test::run(list.refresh());
    QWidget host;
    host.resize(320, 900);
    // The host owns the panel. It is declared after `list`, so it is destroyed first and the panel
    // does not outlive the controller it points to.
    auto *panel = new EmployeeListPanel({.controller = &list}, &host);
    host.show();
    // Handles the first show before timing starts, so that it does not count as a keystroke.
    QCoreApplication::processEvents();
    const QStringList keystrokes{QStringLiteral("w"), QStringLiteral("wr"), QStringLiteral("wri"), QString()};
    int k = 0;
    for (auto _ : state) {
        // The four entries repeat in turn: three that narrow the search, then an empty one that
        // clears it. The reported time is thus a mean over narrowing and clearing, and the fifth
        // iteration goes from the cleared search back to "w".
        list.setSearchKeyword(keystrokes[k++ % keystrokes.size()]);
        // The section is rebuilt on the next turn of the loop: count that turn in.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel->cards().size());
    }
}
BENCHMARK(BM_SearchKeystrokeOverFiveHundredEmployees)->Unit(benchmark::kMillisecond);

void BM_McpTabOfFiftyServersThroughTheProxy(benchmark::State &state) {
    EmployeeTabBenchSpace s;
    pilot::AiEmployeeEntity e;
    e.uuid = QStringLiteral("bench-mcp-employee");
    e.name = QStringLiteral("工具员工");
    e.provider = QStringLiteral("openai");
    e.model = QStringLiteral("gpt-4o");
    e.apiKey = QStringLiteral("sk-bench");
    e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    // The uuid of the returned entity is used from here on, so the proxy, the controller and the
    // final destroy call all address the same employee.
    const pilot::AiEmployeeEntity stored = test::run(s.client->employeeManager().createEmployee(e));
    std::shared_ptr<pilot::CachedAgentProxy> proxy = test::run(s.client->getOrCreateAgentProxy(stored.uuid, stored, std::nullopt, false));
    QList<Json> servers;
    for (int i = 0; i < 50; ++i) {
        // Odd numbers become HTTP servers and even ones stdio servers, 25 of each.
        pilot::McpServerConfig c = i % 2 ? pilot::McpServerConfig::http(QStringLiteral("http-%1").arg(i), QStringLiteral("http://127.0.0.1:9/mcp"))
                                         : pilot::McpServerConfig::stdio(QStringLiteral("stdio-%1").arg(i), QStringLiteral("npx"),
                                                                         QStringList{QStringLiteral("-y"), QStringLiteral("pkg-%1").arg(i)});
        c.enabled = false; // stored, not started
        servers << c.toMap();
    }
    test::run(proxy->setMcpConfigs(servers));
    EmployeeMcpController mcp(nullptr, stored.uuid);
    // Makes the controller use the very proxy that was just given the 50 configurations. The
    // lambda holds its own shared pointer, so the proxy object stays alive at least as long as the
    // override.
    mcp.proxyOverride = [proxy] { return proxy; };
    QWidget host;
    host.resize(1000, 800);
    auto *view = new EmployeeMcpView(&mcp, &host);
    host.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        test::run(mcp.loadMcpServers());
        QCoreApplication::processEvents();
        // repaint() paints before it returns, whereas update() would only schedule the painting
        // and could leave it outside this iteration.
        view->repaint();
        // Without this check, a load that came back empty would show up as a very fast result.
        if (mcp.servers.size() != 50)
            state.SkipWithError("the servers did not load");
    }
    test::run(s.client->destroyAgentProxy(stored.uuid));
}
BENCHMARK(BM_McpTabOfFiftyServersThroughTheProxy)->Unit(benchmark::kMillisecond);

// The phone's model configuration page with 200 saved configurations.
void saveTwoHundredConfigurations(AIConfigServiceImpl &configs) {
    for (int i = 0; i < 200; ++i) {
        AIConfigInfo c;
        c.uuid = QStringLiteral("bench-config-%1").arg(i);
        c.name = QStringLiteral("模型配置 %1 %2").arg(i).arg(i % 3 ? QStringLiteral("GPT") : QStringLiteral("DeepSeek 主力"));
        // Multiples of 3 are DeepSeek entries, 67 of the 200, and the other 133 are OpenAI ones.
        // The name and base URL follow the same test, so the three fields agree.
        c.providerType = i % 3 ? AIProviderType::openai : AIProviderType::deepseek;
        c.model = QStringLiteral("model-%1").arg(i);
        c.baseUrl = i % 3 ? QStringLiteral("https://api.openai.com/v1") : QStringLiteral("http://127.0.0.1:9/v1");
        test::run(configs.saveConfig(c));
    }
}

// `host` must stay declared before `box`, whose initializer takes its address and hands it
// ownership of the layout. The host is already shown when a page is added, which is the case
// `shown` has to wait for.
struct ModelConfigPageHost {
    QWidget host;
    QVBoxLayout *box = new QVBoxLayout(&host);
    ModelConfigPageHost() {
        host.resize(390, 844);
        box->setContentsMargins(0, 0, 0, 0);
        host.show();
    }
    MobileModelConfigPage *open() {
        // The uuid is that of a saved entry, number 3, so the configurations must be saved before
        // a page is opened.
        auto *controller = new MobileModelConfigController(QStringLiteral("bench-config-3"));
        auto *page = new MobileModelConfigPage(controller);
        // Deleting the page now deletes its controller too. The page itself gets the host as
        // parent when it is added to the layout.
        controller->setParent(page);
        box->addWidget(page);
        return page;
    }
    // The page rebuilds on a later turn of the loop and the list shows on the one after (a
    // layout shows a child added to a shown parent from the event loop); then it is painted.
    static bool shown(MobileModelConfigPage *page, int builds) {
        // Stops early once there is a build newer than `builds`, all 200 configurations are listed
        // and at least one card exists. Ten turns is the limit, so a page that never fills makes
        // the benchmark report an error instead of hanging.
        for (int turn = 0; turn < 10 && !(page->buildCount() > builds && page->listedConfigUuids().size() == 200 && !page->cards().isEmpty());
             ++turn)
            QCoreApplication::processEvents();
        page->repaint();
        return page->listedConfigUuids().size() == 200 && !page->cards().isEmpty();
    }
};

// The list read again from the store (after a save or a delete), the page rebuilt and painted.
void BM_ModelConfigPageOfTwoHundredConfigurations(benchmark::State &state) {
    EmployeeTabBenchSpace s;
    saveTwoHundredConfigurations(AIConfigServiceImpl::instance(s.space.id));
    ModelConfigPageHost h;
    MobileModelConfigPage *page = h.open();
    MobileModelConfigController *controller = page->configController();
    // The first load, with its pull (none: no hub).
    while (controller->completedLoads() < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (auto _ : state) {
        // The build count passed on below is read after this load, so the wait is for a rebuild on
        // a later turn. One that ran inside the load would already be in the count, and the wait
        // would use up its ten turns.
        test::run(controller->loadConfigs(false));
        if (!ModelConfigPageHost::shown(page, page->buildCount()))
            state.SkipWithError("the cards were not shown");
    }
    AIConfigServiceImpl::resetForTests();
}
BENCHMARK(BM_ModelConfigPageOfTwoHundredConfigurations)->Unit(benchmark::kMillisecond);

// The page opened anew: the first load (its pull finds no hub), the cards built and painted.
void BM_ModelConfigPageOpenedWithTwoHundredConfigurations(benchmark::State &state) {
    EmployeeTabBenchSpace s;
    saveTwoHundredConfigurations(AIConfigServiceImpl::instance(s.space.id));
    ModelConfigPageHost h;
    for (auto _ : state) {
        MobileModelConfigPage *page = h.open();
        while (page->configController()->completedLoads() < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The page is new, so its first build is enough to exceed 0.
        if (!ModelConfigPageHost::shown(page, 0))
            state.SkipWithError("the cards were not shown");
        // Closing the page is kept out of the time. Deleting it also takes it out of the layout,
        // so the next iteration again opens a page in an empty host.
        state.PauseTiming();
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    AIConfigServiceImpl::resetForTests();
}
BENCHMARK(BM_ModelConfigPageOpenedWithTwoHundredConfigurations)->Unit(benchmark::kMillisecond);

} // namespace

// Widgets need a QApplication; a QCoreApplication would not do here.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
