// The AI team page on the UI thread over a real agent database: a conversation of 2,000
// stored messages (tool calls and their results among them) opened to its painted thread,
// a scroll frame over it, a reply streamed by the scripted model server at 50 pieces a
// second, a keystroke of the sidebar search over 500 conversations, and a 500 MB file
// added to the pending files. "longest_ms" is the longest the UI thread was busy between
// two turns of its event loop while the step ran. The page is routed inside the app's root
// view, as in the program (its widgets find the app's theme there); the model server runs
// on a thread of its own.
#include "shell/app/app_widget.h"
#include "bench_space.h"
#include "chat_bench_parts.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "fake_llm_server/fake_llm_server.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/desktop/employee/message_tab/chat/employee_chat_view.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/desktop/employee/message_tab/list/session_list_view.h"
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/session_manager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace zorv;
using namespace std::chrono_literals;
using zorv::test::FakeLlmReply;
using zorv::test::FakeLlmServer;

namespace {

// A space with this device's agent, employees answered by the scripted server, and the page
// routed in the app's root view in a 1280 x 860 window.
struct TeamBench {
    bench::ChatBenchQuiet quiet;
    bench::BenchSpace space;
    QTemporaryDir agentDir, workDir;
    bench::ServerOnItsThread server;
    pilot::DeviceClient *client = nullptr;
    std::unique_ptr<Router> router;
    QWidget window;
    DesktopAiEmployeeController *controller = nullptr;
    DesktopAiEmployeePage *page = nullptr;

    TeamBench() {
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        client = &pilot::DeviceClient::getInstance(space.id);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        installComposerChatSelectors();
        MessageTabChatSlots::instance() = MessageTabChatSlots::desktopChat();
    }
    ~TeamBench() {
        if (router)
            router->go(QStringLiteral("/note"));
        QCoreApplication::processEvents();
    }
    QString addEmployee(int i) {
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("bench-employee-%1").arg(i);
        e.name = QStringLiteral("员工%1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("Writer") : QStringLiteral("助手"));
        e.description = QStringLiteral("负责第 %1 项工作，整理资料并撰写摘要").arg(i);
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("bench-model");
        e.apiKey = QStringLiteral("sk-bench");
        e.apiBaseUrl = server.baseUrl() + QStringLiteral("/v1");
        e.workPath = workDir.path();
        e.deviceId = space.id;
        e.currentDeviceId = space.id;
        test::run(client->employeeManager().saveEmployee(e));
        test::run(client->sessionManager().getOrCreateSession(e.uuid));
        return e.uuid;
    }
    void addConversation(const QString &employeeId) { bench::addChatBenchConversation(space.id, employeeId, QStringLiteral("bench")); }
    void openPage() {
        DesktopAiEmployeePage::registerRoutes();
        DesktopPageWrapper::installGlobalStatusBar();
        router = std::make_unique<Router>(QStringLiteral("/note"));
        router->setCurrentSpaceIdProvider([id = space.id] { return id; });
        window.resize(1280, 860);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        auto *app = new AppWidget(
            [](QWidget *) -> QCoro::Task<> {
                co_await themeService().init();
                NavigationHelper::initialize();
            },
            router.get());
        box->addWidget(app);
        window.show();
        bench::waitUntil([&] { return app->frame() != nullptr; }, 60000);
        router->go(QStringLiteral("/ai/employee"));
        bench::waitUntil([&] { return qobject_cast<DesktopAiEmployeePage *>(router->view()->currentPage()) != nullptr; }, 60000);
        page = qobject_cast<DesktopAiEmployeePage *>(router->view()->currentPage());
        controller = page->pageController();
        SessionListController *list = controller->messageTabController()->sessionListController();
        bench::waitUntil([&] { return list->completedRefreshes() >= 1; }, 60000);
        QCoreApplication::processEvents();
    }
    EmployeeChatView *view() const { return page && page->chatStack() ? page->chatStack()->chatView() : nullptr; }
    desktop::ChatViewController *chat() const {
        return dynamic_cast<desktop::ChatViewController *>(controller->messageTabController()->chatViewController());
    }
    // The thread shown with every row in view made.
    bool threadShown() const {
        return view() && view()->shownState() == u"thread" && view()->thread()->liveCount() > 0 &&
               view()->thread()->rowsWaitingInView() == 0;
    }
};

void BM_OpenATwoThousandMessageConversationToThePaintedThread(benchmark::State &state) {
    TeamBench b;
    const QString employeeId = b.addEmployee(0);
    b.addConversation(employeeId);
    b.addEmployee(1);
    b.openPage();
    double longest = 0, longestCpu = 0;
    int rows = 0;
    for (auto _ : state) {
        // From another conversation to this one, as a click in the sidebar does; the click comes
        // once the other conversation has settled (its composer shown, painted), untimed.
        state.PauseTiming();
        b.controller->selectSession(QStringLiteral("bench-employee-1"));
        bench::waitUntil([&] { return b.view() && b.view()->shownState() != u"loading"; }, 60000);
        bench::settle(100);
        state.ResumeTiming();
        bench::ChatBenchPauses pauses;
        b.controller->selectSession(employeeId);
        bench::waitUntil([&] { return b.threadShown() && b.view()->thread()->rowCount() > 1000; }, 60000);
        const QPixmap frame = b.view()->thread()->viewport()->grab();
        benchmark::DoNotOptimize(frame.size());
        longest = std::max(longest, pauses.longest);
        longestCpu = std::max(longestCpu, pauses.longestCpu);
        rows = b.view()->thread()->rowCount();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenATwoThousandMessageConversationToThePaintedThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ScrollFrameOverTwoThousandMessages(benchmark::State &state) {
    TeamBench b;
    const QString employeeId = b.addEmployee(0);
    b.addConversation(employeeId);
    b.openPage();
    b.controller->selectSession(employeeId);
    bench::waitUntil([&] { return b.threadShown() && b.view()->thread()->rowCount() > 1000; }, 60000);
    QCoreApplication::processEvents();
    EmployeeChatThread *thread = b.view()->thread();
    QScrollBar *bar = thread->verticalScrollBar();
    int step = 0;
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        // A wheel notch (120 px) upwards from the end at 60 frames a second; back to the end
        // every 200 frames. What is left of the 16 ms goes to the event loop, untimed. The CPU
        // time of the longest frame tells a frame that worked long from one that waited for a
        // CPU on a loaded machine.
        QElapsedTimer t;
        t.start();
        const double cpu0 = bench::threadSeconds();
        bar->setValue(std::max(0, bar->maximum() - 120 * (++step % 200)));
        thread->flushLayout();
        const QPixmap frame = thread->viewport()->grab();
        longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
        longestCpu = std::max(longestCpu, (bench::threadSeconds() - cpu0) * 1000);
        benchmark::DoNotOptimize(frame.size());
        state.PauseTiming();
        while (t.elapsed() < 16)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(16 - t.elapsed()));
        // The program's event loop deletes the rows the scroll dropped; events handled by hand
        // outside of one keep them, hidden, among the rows a frame walks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["live_rows"] = thread->liveCount();
}
BENCHMARK(BM_ScrollFrameOverTwoThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_ReplyStreamedAtFiftyPiecesASecond(benchmark::State &state) {
    TeamBench b;
    const QString employeeId = b.addEmployee(0);
    b.addConversation(employeeId);
    b.openPage();
    b.controller->selectSession(employeeId);
    bench::waitUntil([&] { return b.threadShown() && b.view()->thread()->rowCount() > 1000 && b.chat() && b.chat()->agentProxy(); }, 60000);
    double longest = 0, longestCpu = 0, cpu = 0;
    int turn = 0;
    for (auto _ : state) {
        // 100 pieces 20 ms apart: two seconds of a reply.
        zorv::test::ScriptedReply reply;
        for (int i = 0; i < 100; ++i)
            reply.text << QStringLiteral("第%1段：检查了会话令牌的处理，**没有**发现明文输出 ✅ ").arg(i);
        b.server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(reply).pausedBy(20ms));
        const QString question = QStringLiteral("请总结第 %1 次检查").arg(++turn);
        const int before = b.server.answered();
        const double cpu0 = bench::threadSeconds();
        bench::ChatBenchPauses pauses;
        fireAndForget(b.chat()->sendMessage(question));
        bench::waitUntil([&] { return b.server.answered() > before; }, 60000);
        bench::waitUntil([&] {
            const auto &messages = b.chat()->messages();
            return !b.chat()->isSending() && !messages.isEmpty() && messages.last().content.contains(QStringLiteral("第99段"));
        }, 120000);
        longest = std::max(longest, pauses.longest);
        longestCpu = std::max(longestCpu, pauses.longestCpu);
        cpu += bench::threadSeconds() - cpu0;
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["ui_cpu_ms"] = cpu * 1000 / double(state.iterations());
}
BENCHMARK(BM_ReplyStreamedAtFiftyPiecesASecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SidebarSearchKeystrokeOverFiveHundredConversations(benchmark::State &state) {
    TeamBench b;
    for (int i = 0; i < 500; ++i)
        b.addEmployee(i);
    b.openPage();
    QWidget *sidebar = b.page->sessionSection();
    while (sidebar && !qobject_cast<QAbstractScrollArea *>(sidebar))
        sidebar = sidebar->parentWidget();
    sidebar = sidebar ? static_cast<QAbstractScrollArea *>(sidebar)->viewport() : b.page->sessionSection();
    const QStringList keystrokes{QStringLiteral("w"), QStringLiteral("wr"), QStringLiteral("wri"), QString()};
    int k = 0;
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.controller->searchSidebar(keystrokes[k++ % keystrokes.size()]);
        QCoreApplication::processEvents();
        // The sidebar as it is on screen.
        const QPixmap frame = sidebar->grab();
        longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(frame.size());
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_SidebarSearchKeystrokeOverFiveHundredConversations)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_PendingFileOfFiveHundredMegabytes(benchmark::State &state) {
    TeamBench b;
    const QString employeeId = b.addEmployee(0);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/大文件.bin");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'z');
        for (qint64 written = 0; written < PendingFiles::kMaxFileSize; written += block.size())
            f.write(block);
    }
    PendingFiles::toast() = [](ChatViewControllerBase &, const QString &) {};
    double longest = 0;
    for (auto _ : state) {
        desktop::ChatViewController chat(employeeId, QStringLiteral("bench-session"));
        bench::ChatBenchPauses pauses;
        bool done = false;
        auto adding = [](desktop::ChatViewController &c, QString p, bool &flag) -> QCoro::Task<> {
            auto add = PendingFiles::addPendingFile(c, p);
            co_await std::move(add);
            flag = true;
        }(chat, path, done);
        bench::waitUntil([&] { return done; }, 600000);
        longest = std::max(longest, pauses.longest);
        benchmark::DoNotOptimize(chat.pendingFiles.size());
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_PendingFileOfFiveHundredMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
