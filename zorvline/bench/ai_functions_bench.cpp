// The assistant's functions at size: grep over 10,000 files of 200 MB, a recursive listing
// of 100,000 entries (only counts are kept past 1,000), and the first paint of 200 result
// cards: all of them in one column, and a conversation of 200 results on the assistant
// screen, whose list builds only the cards on screen. Peak memory is reported next to the
// times.
#include "bench_space.h"
#include "features/ai/service/impl/chat_service.h"
#include "features/ai/service/impl/context_service.h"
#include "features/ai/service/functions/fs/fs_functions.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "features/ai/desktop/chat/chat_session_view.h"
#include "features/ai/desktop/chat/desktop_ai_chat_view.h"
#include "features/ai/ui/chat_message_bubble/function_call_card.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace zorv;
using zorv::test::run;

namespace {

// Installs a log sink that drops every message and puts the earlier sink back on destruction.
// Benchmarks declare it before their other fixtures, so it is destroyed last and their teardown is
// silent too.
struct BenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~BenchQuiet() { LogUtil::setSink(previous); }
};

// Linux gives ru_maxrss in KiB, so 204800 comes out as 200. It is a high-water mark for the whole
// process and never falls: a benchmark that stays below an earlier peak reports a growth of 0.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Builds the tree on the first call and hands out the same path afterwards. The static
// QTemporaryDir keeps the files until the process exits, so repeated runs don't pay for writing
// them again.
const QString &grepTree() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        // 80 bytes a line and 256 lines make 20,480 bytes a file; 100 folders of 100 files come to
        // 204,800,000 bytes. The text has no "needle" in it, so no match can cut a search short.
        QByteArray line = QByteArray(79, 'x') + '\n';
        QByteArray body;
        for (int i = 0; i < 256; ++i)
            body += line; // 20 KiB
        for (int d = 0; d < 100; ++d) {
            const QString folder = dir.path() + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(folder);
            for (int f = 0; f < 100; ++f) {
                QFile file(folder + QStringLiteral("/f%1.txt").arg(f));
                file.open(QIODevice::WriteOnly);
                file.write(body);
            }
        }
    }
    // path() returns by value, so a static copy is needed for the returned reference to stay
    // valid.
    static const QString path = dir.path();
    return path;
}

// The entry count includes the folders: 100 folders plus 100 x 999 files is exactly 100,000, the
// number the listing benchmark checks. Change either loop bound and that check has to change with
// it. The files stay empty, since only their names matter here.
const QString &listTree() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        for (int d = 0; d < 100; ++d) {
            const QString folder = dir.path() + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(folder);
            for (int f = 0; f < 999; ++f) {
                QFile file(folder + QStringLiteral("/f%1").arg(f));
                file.open(QIODevice::WriteOnly);
            }
        }
    }
    static const QString path = dir.path();
    return path;
}

void BM_GrepTenThousandFilesOfTwoHundredMegabytes(benchmark::State &state) {
    BenchQuiet quiet;
    const QString path = grepTree();
    // Read after the tree exists, so memory used while writing it is not counted as growth.
    const double before = peakMegabytes();
    for (auto _ : state) {
        Json args = Json::object();
        args["pattern"] = "needle";
        args["path"] = path;
        const FunctionResult r = run(FsFunctions::_executeInternal(QStringLiteral("grep"), args));
        benchmark::DoNotOptimize(r.isSuccess);
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_growth_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_GrepTenThousandFilesOfTwoHundredMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListOneHundredThousandEntriesRecursively(benchmark::State &state) {
    BenchQuiet quiet;
    const QString path = listTree();
    const double before = peakMegabytes();
    for (auto _ : state) {
        Json args = Json::object();
        args["path"] = path;
        args["recursive"] = true;
        const FunctionResult r = run(FsFunctions::_executeInternal(QStringLiteral("list_files"), args));
        // The success test comes first so that the data of a failed result is not dereferenced.
        // The count must cover all entries, or the run is reported as an error instead of a time.
        if (!r.isSuccess || (*r.data)["count"] != 100000)
            state.SkipWithError("unexpected listing");
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_growth_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_ListOneHundredThousandEntriesRecursively)->Unit(benchmark::kMillisecond)->Iterations(3);

// Makes a message that depends on i alone, so runs are comparable. For example, i = 9 gives 9 % 7
// = 2, a list_files result, and 9 % 5 = 4, marked as an error. Over 200 messages, 40 are errors.
ChatMessage benchResult(int i) {
    // Runs parallel to the results below: entry n of one belongs to entry n of the other. A new
    // pair also needs the two modulo 7 expressions raised.
    static const char *names[] = {"create_note", "search_tasks", "list_files", "grep", "bash", "get_doc_tree", "read_file"};
    static const char *results[] = {
        R"({"noteId":"n-1","title":"周报：第 51 周"})",
        R"({"tasks":[{"taskId":"t","name":"写测试","status":"completed"},{"taskId":"u","name":"修复","status":"pending"}]})",
        R"({"path":"/home/用户/项目","count":3,"directories":1,"files":2,"items":[{"type":"directory","name":"src"},{"type":"file","name":"a.md"},{"type":"file","name":"b.md"}]})",
        R"({"pattern":"TODO","path":"/home/用户/项目/src","matches":[{"file":"a.cpp","line":3},{"file":"b.cpp","line":9}]})",
        R"({"command":"ls -la","exitCode":0,"stdout":"total 8\na\nb\n","stderr":""})",
        R"({"groupId":"g","totalNodes":12})",
        R"({"path":"/home/用户/笔记/今天.md","size":2048})",
    };
    ChatMessage m;
    m.id = QStringLiteral("m%1").arg(i);
    m.type = ChatMessageType::functionResult;
    m.functionName = QString::fromUtf8(names[i % 7]);
    m.functionResult = QString::fromUtf8(results[i % 7]);
    m.metadata = i % 5 == 4 ? Json::parse(R"({"isError":true,"errorMessage":"失败"})") // own data: a literal
                            : Json::parse(R"({"isError":false})");                  // own data: a literal
    return m;
}

// Times building, layout and painting together. The clock is read before the scroll area goes out
// of scope, so destroying the 200 cards is not part of the result.
void BM_FirstPaintOfTwoHundredResultCards(benchmark::State &state) {
    BenchQuiet quiet;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        for (int i = 0; i < 200; ++i)
            layout->addWidget(new FunctionResultCard(benchResult(i)));
        // The scroll area takes ownership of the column, which already owns its layout and cards,
        // so all of them go when the area does.
        area.setWidget(column);
        area.resize(420, 900);
        area.show();
        // grab() renders at once into a pixmap, so the paint falls inside the timed span instead
        // of waiting for the event loop.
        QPixmap frame = area.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FirstPaintOfTwoHundredResultCards)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FirstPaintOfAConversationOfTwoHundredResultCards(benchmark::State &state) {
    BenchQuiet quiet;
    bench::BenchSpace space;
    installAssistantChatParts();
    // The space is made current and the services are reset before the session is created, so state
    // from an earlier benchmark does not carry over.
    run(SpaceConfigService::instance().updateCurrentSpace(space.id));
    ChatService::resetForTests();
    ContextService::instance().resetForTests();
    auto &service = static_cast<ChatServiceImpl &>(ChatService::forSpace(space.id));
    ChatSessionPtr session = run(service.createSession());
    session->title = QStringLiteral("函数结果");
    for (int i = 0; i < 200; ++i)
        session->messages.append(benchResult(i));
    // The history is stored before the session becomes the current one, and both happen before the
    // first screen is built, outside the timing.
    run(service.saveSessionHistory(session));
    run(service.setCurrentSession(session->id));
    int built = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QWidget *screen = buildDesktopAIChatScreen();
        screen->resize(420, 900);
        screen->show();
        auto *view = static_cast<DesktopAIChatView *>(screen);
        // The screen fills while events are processed, so wait until a session view with at least
        // one bubble exists. The wait wakes at least about every 5 ms, which limits how finely
        // this step can be timed.
        bench::waitUntil([&] { return view->sessionView() && !view->sessionView()->bubbles().isEmpty(); });
        QPixmap frame = screen->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Taken after the time is set, so counting costs nothing. The counter reports the last
        // iteration's value, to be compared with the 200 stored messages.
        built = int(view->sessionView()->bubbles().size());
        delete screen;
        // Runs the event loop briefly so that deferred deletions left by the screen finish before
        // the next iteration starts its clock.
        bench::settle();
    }
    state.counters["cards_built"] = built;
    // Must come before the space is destroyed at the end of the function, because that closes the
    // database.
    ChatService::resetForTests();
}
BENCHMARK(BM_FirstPaintOfAConversationOfTwoHundredResultCards)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

// Widgets need a QApplication; a QCoreApplication would not do.
int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
