// The phone chat page on the UI thread over a real agent database, routed inside the app's
// root view at 390 x 844: a conversation of 2,000 stored messages opened to its first painted screen,
// a scroll frame over it, a reply streamed by the scripted model server at 50 pieces a second
// (the longest stretch of the UI thread between two turns of its event loop: a piece's work up
// to its painted frame), the 消息 tab over 500 conversations opened to its painted list, and a
// 500 MiB file picked into the pending files while the event loop keeps turning. "longest_ms"
// is the longest the UI thread was busy between two turns. The model server runs on a thread of
// its own.
#include "shell/app/app_widget.h"
#include "bench_space.h"
#include "chat_bench_parts.h"
#include "fake_llm_server/fake_llm_server.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "kit/theme/theme_service.h"
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/mobile/chat/mobile_ai_chat_page.h"
#include "features/ai/mobile/chat/mobile_chat_message_list.h"
#include "features/ai/mobile/message/mobile_ai_message_page.h"
#include "features/ai/mobile/session_list/mobile_session_list_page.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/session_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace zorv;
using namespace std::chrono_literals;
using zorv::test::FakeLlmReply;
using zorv::test::FakeLlmServer;

namespace {

// Drives the real phone chat pages on the UI thread and records how long that thread is kept from
// its event loop. Each benchmark builds this fixture, stores its employees and any conversation,
// and only then opens the root window and moves between pages through the router. The fixture's
// small state checks are polled by bench::waitUntil, which lets the page load while the benchmark
// waits. A ChatBenchPauses object spans the work under study in all but the scroll benchmark,
// which times each frame itself. Model replies come from the scripted server, which must outlive
// the pages that talk to it.
struct PhoneChatBench {
    bench::ChatBenchQuiet quiet;
    bench::BenchSpace space;
    QTemporaryDir agentDir, workDir;
    bench::ServerOnItsThread server;
    pilot::DeviceClient *client = nullptr;
    // Declared before the window and so destroyed after it: the AppWidget inside the window works
    // with this router through a plain pointer.
    std::unique_ptr<Router> router;
    QWidget window;

    // The order counts: the space is made current before the device client for it starts, and the
    // client, selectors and routes are in place before a page is opened.
    PhoneChatBench() {
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        client = &pilot::DeviceClient::getInstance(space.id);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        installComposerChatSelectors();
        installMobileAiChatRoutes();
        // Replaces the pending files' message hook with one that does nothing, so no toast takes
        // part in the measurements.
        PendingFiles::toast() = [](ChatViewControllerBase &, const QString &) {};
    }
    // Leaves the chat page while the client, the server and the space still exist, and lets the
    // events of that change run. The router is null if openRoot was never called.
    ~PhoneChatBench() {
        if (router)
            router->go(QStringLiteral("/note"));
        QCoreApplication::processEvents();
    }
    // Stores an employee whose model address is the scripted server, then a session for it, so
    // that it has an entry in the message tab. The id comes from the number: 0 gives
    // phone-bench-0, so each employee of one fixture needs its own number.
    QString addEmployee(int i) {
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("phone-bench-%1").arg(i);
        e.name = QStringLiteral("审查员%1").arg(i);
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
    // The "pb" prefix becomes part of the message ids, and the newest row's key in the opening
    // benchmark is written to match it.
    void addConversation(const QString &employeeId) { bench::addChatBenchConversation(space.id, employeeId, QStringLiteral("pb")); }
    void openRoot() {
        // Starts on the notes page, so the start of the app does not already build a chat page.
        router = std::make_unique<Router>(QStringLiteral("/note"));
        router->setCurrentSpaceIdProvider([id = space.id] { return id; });
        window.resize(390, 844);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        // The start-up work is awaited in order, theme first and navigation second; the wait below
        // ends when the app has its frame.
        auto *app = new AppWidget(
            [](QWidget *) -> QCoro::Task<> {
                co_await themeService().init();
                NavigationHelper::initialize();
            },
            router.get());
        box->addWidget(app);
        window.show();
        bench::waitUntil([&] { return app->frame() != nullptr; }, 60000);
    }
    // Null while there is no view or another page is current. The checks below use that as an
    // ordinary "not yet", and the opening benchmark uses it to see that the chat page has gone.
    MobileAiChatPage *page() const {
        return router && router->view() ? qobject_cast<MobileAiChatPage *>(router->view()->currentPage()) : nullptr;
    }
    // The list shown with every row in view made.
    bool listShown(int rows) const {
        MobileAiChatPage *p = page();
        return p && p->messageList()->shownState() == u"list" && p->messageList()->thread()->rowCount() > rows &&
               p->messageList()->thread()->rowsWaitingInView() == 0;
    }
    // The first screen: the list shown at its end (the newest message at the bottom), every row in
    // view made.
    bool firstScreenShown(const QString &newestKey) const {
        MobileAiChatPage *p = page();
        if (!p || p->messageList()->shownState() != u"list")
            return false;
        EmployeeChatThread *t = p->messageList()->thread();
        // The row count is tested first because the last element of an empty list must not be
        // read. The key then proves that the newest message is there, not merely some rows.
        return t->rowCount() > 0 && t->rows().last().key == newestKey && t->isAtBottom() && t->rowsWaitingInView() == 0;
    }
    // Waits for the agent proxy as well as the rows, since a caller may send a message right away.
    // listShown() comes first in the condition, so page() is not null when its controller is asked
    // for.
    void openChat(const QString &employeeId) {
        router->go(QStringLiteral("/mobile/ai/chat/") + employeeId);
        bench::waitUntil([&] { return listShown(1000) && page()->chatController()->agentProxy(); }, 60000);
        QCoreApplication::processEvents();
    }
};

void BM_PhoneChatOpensTwoThousandMessagesToThePaintedList(benchmark::State &state) {
    PhoneChatBench b;
    const QString employeeId = b.addEmployee(0);
    b.addConversation(employeeId);
    b.openRoot();
    // Tied to the stored conversation: the "pb" prefix given by addConversation and the number
    // 2,000 of its newest message. Changing either without this key would make the wait for the
    // first screen run out.
    const QString newestKey = QStringLiteral("mobile-chat-list-item:user:pb-ok-2000:");
    double longest = 0, longestCpu = 0, whole = 0, openCpu = 0;
    for (auto _ : state) {
        b.router->go(QStringLiteral("/note"));
        bench::waitUntil([&] { return b.page() == nullptr; }, 60000);
        QCoreApplication::processEvents();
        // processEvents() alone leaves deleteLater() deletions pending here. Sending them now puts
        // the old page's destruction before the clock starts rather than inside the next opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // From the route's call to the first screen painted; then on to the whole conversation listed.
        QElapsedTimer open;
        open.start();
        const double cpu0 = bench::threadSeconds();
        bench::ChatBenchPauses pauses;
        b.router->go(QStringLiteral("/mobile/ai/chat/") + employeeId);
        bench::waitUntil([&] { return b.firstScreenShown(newestKey); }, 60000);
        // Grabbing the viewport renders it at once, so the time includes a real paint and does not
        // depend on when the window system asks for one.
        const QPixmap frame = b.page()->messageList()->thread()->viewport()->grab();
        benchmark::DoNotOptimize(frame.size());
        // The reported time ends at the first painted screen. The pauses object lives on, so the
        // longest stretch also covers loading the rest of the conversation below.
        state.SetIterationTime(double(open.nsecsElapsed()) / 1e9);
        openCpu += bench::threadSeconds() - cpu0;
        bench::waitUntil([&] { return b.listShown(1000) && !b.page()->chatController()->showsFirstPageOnly(); }, 60000);
        whole = std::max(whole, double(open.nsecsElapsed()) / 1e6);
        longest = std::max(longest, pauses.longest);
        longestCpu = std::max(longestCpu, pauses.longestCpu);
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    // The UI thread's CPU time from the call to the first screen.
    state.counters["open_cpu_ms"] = openCpu * 1000 / double(state.iterations());
    // The longest time from the call to the whole conversation listed.
    state.counters["whole_list_ms"] = whole;
}
BENCHMARK(BM_PhoneChatOpensTwoThousandMessagesToThePaintedList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PhoneChatScrollFrame(benchmark::State &state) {
    PhoneChatBench b;
    const QString employeeId = b.addEmployee(0);
    b.addConversation(employeeId);
    b.openRoot();
    b.openChat(employeeId);
    EmployeeChatThread *thread = b.page()->messageList()->thread();
    QScrollBar *bar = thread->verticalScrollBar();
    // With ZORV_BENCH_FRAMES set, each step's work goes to stderr: the rows made and measured,
    // the layouts, the time of the scroll, the flush and the paint, and the thread's CPU time.
    static const bool framesLogged = qEnvironmentVariableIsSet("ZORV_BENCH_FRAMES");
    int step = 0;
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        // The thread's counters only run on, so each step keeps their values and later logs the
        // differences.
        const int made0 = thread->madeCount(), measured0 = thread->measuredCount(), layouts0 = thread->layoutCount();
        const double cpu0 = bench::threadSeconds();
        QElapsedTimer t;
        t.start();
        // Each step moves 120 pixels further up from the end. With a maximum of 50,000, step 1
        // goes to 49,880 and step 199 to 26,120; step 200 gives 0 from the modulo and jumps back
        // to the bottom. The maximum is read afresh each time as it may change while rows are
        // measured, and max() keeps a short list from going below 0.
        bar->setValue(std::max(0, bar->maximum() - 120 * (++step % 200)));
        const qint64 scrolled = t.nsecsElapsed();
        // Does the pending layout now, so its cost falls into this frame and can be told apart
        // from the scroll before it and the paint after it.
        thread->flushLayout();
        const qint64 flushed = t.nsecsElapsed();
        const QPixmap frame = thread->viewport()->grab();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double cpu = (bench::threadSeconds() - cpu0) * 1000;
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, cpu);
        benchmark::DoNotOptimize(frame.size());
        if (framesLogged)
            fprintf(stderr, "step %3d: %5.2f ms (cpu %5.2f) scroll %5.2f flush %5.2f paint %5.2f made %d measured %d layouts %d waiting %d/%d\n",
                    step, ms, cpu, double(scrolled) / 1e6, double(flushed - scrolled) / 1e6, ms - double(flushed) / 1e6,
                    thread->madeCount() - made0, thread->measuredCount() - measured0, thread->layoutCount() - layouts0,
                    thread->rowsWaitingInView(), thread->rowsWaitingAhead());
        state.PauseTiming();
        // Fills the frame up to 16 ms outside the timing: after a step of 5 ms, about 11 ms are
        // left for events. The loop is needed because processEvents() returns early when nothing
        // is pending.
        while (t.elapsed() < 16)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(16 - t.elapsed()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    // The longest CPU time of a frame's (on a loaded machine a frame can be long while it waits for a CPU).
    state.counters["longest_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_PhoneChatScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_PhoneChatStreamedPieceToItsPaintedFrame(benchmark::State &state) {
    PhoneChatBench b;
    const QString employeeId = b.addEmployee(0);
    b.addConversation(employeeId);
    b.openRoot();
    b.openChat(employeeId);
    mobile::ChatViewController *chat = b.page()->chatController();
    double longest = 0, longestCpu = 0, cpu = 0;
    int turn = 0;
    for (auto _ : state) {
        zorv::test::ScriptedReply reply;
        // A hundred pieces with 20 ms between them make a reply of about two seconds, at 50 pieces
        // a second. The number in each piece lets the wait below recognise the last one.
        for (int i = 0; i < 100; ++i)
            reply.text << QStringLiteral("第%1段：检查了会话令牌的处理，**没有**发现明文输出 ✅ ").arg(i);
        // Queued before the question is sent, so the server has its answer ready when the request
        // arrives.
        b.server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(reply).pausedBy(20ms));
        const QString question = QStringLiteral("请总结第 %1 次检查").arg(++turn);
        // Taken before sending, because the wait looks for a count above this one.
        const int before = b.server.answered();
        const double cpu0 = bench::threadSeconds();
        bench::ChatBenchPauses pauses;
        fireAndForget(b.page()->sendInputText(question));
        // Needed before the next wait: from the second turn on, the previous reply also ends in
        // piece 99, so that check alone could pass before the new question is under way.
        bench::waitUntil([&] { return b.server.answered() > before; }, 60000);
        bench::waitUntil([&] {
            const auto &messages = chat->messages();
            // The last message must hold the final piece and sending must be over, so a reply that
            // is still streaming, or one that failed halfway, does not end the turn.
            return !chat->isSending() && !messages.isEmpty() && messages.last().content.contains(QStringLiteral("第99段"));
        }, 120000);
        longest = std::max(longest, pauses.longest);
        longestCpu = std::max(longestCpu, pauses.longestCpu);
        cpu += bench::threadSeconds() - cpu0;
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["ui_cpu_ms"] = cpu * 1000 / double(state.iterations());
}
BENCHMARK(BM_PhoneChatStreamedPieceToItsPaintedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PhoneMessageTabOfFiveHundredConversations(benchmark::State &state) {
    PhoneChatBench b;
    for (int i = 0; i < 500; ++i)
        b.addEmployee(i);
    // The tab is shown in a host window of its own and not through the router, so this call is
    // here only for what the app sets up on starting.
    b.openRoot(); // the app's theme
    QWidget host;
    auto *box = new QVBoxLayout(&host);
    box->setContentsMargins(0, 0, 0, 0);
    host.resize(390, 844);
    host.show();
    double longest = 0, longestCpu = 0;
    int tiles = 0;
    for (auto _ : state) {
        // From the call to the painted list of the first tiles, the 500 sessions loaded.
        bench::ChatBenchPauses pauses;
        auto *controller = new MobileAiMessageController(0);
        auto *page = new MobileAiMessagePage(controller, &host);
        // Makes the page own the controller, so deleting the page below frees both.
        controller->setParent(page);
        box->addWidget(page);
        bench::waitUntil([&] {
            // The inner list page may not exist yet on the first polls. After that, one finished
            // refresh and at least one tile are required, so an empty list is not taken for a
            // loaded one.
            MobileSessionListPage *list = page->sessionListPage();
            return list && list->listController()->completedRefreshes() >= 1 && !list->tiles().isEmpty();
        }, 60000);
        QCoreApplication::processEvents();
        const QPixmap frame = page->sessionListPage()->scrollArea()->viewport()->grab();
        benchmark::DoNotOptimize(frame.size());
        longest = std::max(longest, pauses.longest);
        longestCpu = std::max(longestCpu, pauses.longestCpu);
        tiles = int(page->sessionListPage()->tiles().size());
        // Teardown is kept out of the reported time, and the pauses have already been read, so
        // deleting the page and its pending children does not count as a busy stretch.
        state.PauseTiming();
        delete page;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_PhoneMessageTabOfFiveHundredConversations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PhoneChatPicksAFileOf500MiB(benchmark::State &state) {
    PhoneChatBench b;
    const QString employeeId = b.addEmployee(0);
    b.openRoot();
    // openChat() is not used here: this employee has no stored conversation, so its wait for more
    // than 1,000 rows could not be met.
    b.router->go(QStringLiteral("/mobile/ai/chat/") + employeeId);
    bench::waitUntil([&] { return b.page() && b.page()->chatController()->agentProxy(); }, 60000);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/大文件.bin");
    {
        // The inner block closes the file, and so writes out its buffer, before anything picks it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'z');
        // Grows the file in blocks of 1 MiB until the size limit is reached: a limit of 500 MiB
        // takes 500 blocks and ends exactly on it.
        for (qint64 written = 0; written < PendingFiles::kMaxFileSize; written += block.size())
            f.write(block);
    }
    // Stands in for the file dialog and answers at once with the path. The path lives in the
    // lambda, so the slot stays set until the last pick has finished.
    DesktopEmployeeChatSlots::instance().pickFiles = [path](QWidget *) -> QCoro::Task<QStringList> { co_return QStringList{path}; };
    double longest = 0;
    for (auto _ : state) {
        // Empties the list first, so each iteration picks the file into an empty list instead of
        // adding to the last one's.
        PendingFiles::clearPendingFiles(*b.page()->chatController());
        bench::ChatBenchPauses pauses;
        bool done = false;
        // The page and the flag are passed as parameters, not captured: the lambda object is a
        // temporary that is gone after this statement, while parameters stay with the suspended
        // coroutine. The flag is a reference to `done`, which outlives the wait below.
        auto picking = [](MobileAiChatPage *p, bool &flag) -> QCoro::Task<> {
            co_await p->handlePickFile();
            flag = true;
        }(b.page(), done);
        bench::waitUntil([&] { return done; }, 600000);
        longest = std::max(longest, pauses.longest);
        benchmark::DoNotOptimize(b.page()->chatController()->pendingFiles.size());
    }
    // Puts the slots back to their defaults, as the instance is shared by the whole process.
    DesktopEmployeeChatSlots::instance() = {};
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_PhoneChatPicksAFileOf500MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
