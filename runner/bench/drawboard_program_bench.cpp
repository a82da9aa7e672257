// The real program's drawboard on a board of 2,000 shapes and texts, on an X server of its own:
// input comes through XTest and what the window shows is read back every few milliseconds.
// - BM_ProgramBoardOpens: the note's card clicked (its tab closed before) until the board shows
//   settled (500 ms); the program's start until then is a counter;
// - BM_ProgramZoomBarStep: a click on the zoom bar's "−" (then "+", in turn) until the frame that
//   shows it settles (16 ms);
// - BM_ProgramPanDragStep: a step of a right-button drag until its frame settles (16 ms);
// - BM_ProgramStillBoardCpu: the program's share of a core over 10 s from 2 s after the last
//   input (under 1 %); BM_ProgramStillMindMapCpu the same on a mind-map note of 2,000 nodes;
// - BM_ProgramZoomedOutZoomBarStep, BM_ProgramZoomedOutPanDragStep, BM_ProgramStillZoomedOutBoardCpu:
//   the same at the view a user zooms out to, where every shape shows (the board opens on its
//   middle at 100 %, with about 25 shapes in view).
// ZORV_BENCH_PROGRAM names another build of the program to measure; ZORV_BENCH_SHOTS a folder
// for the window as the board first shows.
#include "testsupport/bench_main.h"
#include "program_bench_x.h"
#include "testsupport/x_journey.h"

#include <QGuiApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using namespace zorv::test;

// The middle of the board's 50 x 40 shapes.
constexpr int kProgramBenchBoardCenterX = (49 * 140 + 120) / 2, kProgramBenchBoardCenterY = (39 * 110 + 80) / 2;

QString programBenchBoard() {
    QStringList parts;
    for (int i = 0; i < 2000; ++i) {
        const double x = (i % 50) * 140.0, y = (i / 50) * 110.0;
        if (i % 4 == 3)
            parts << QStringLiteral(R"({"id":"t%1","type":"text","position":{"x":%2,"y":%3},"text":"第%1条 note"})")
                         .arg(i)
                         .arg(x)
                         .arg(y);
        else
            parts << QStringLiteral(R"({"id":"r%1","type":"rect","rect":{"left":%2,"top":%3,"right":%4,"bottom":%5},"label":"框%1"})")
                         .arg(i)
                         .arg(x)
                         .arg(y)
                         .arg(x + 120)
                         .arg(y + 80);
    }
    // The view opens at 100 % on the board's middle, so that zooming out with the bar reaches
    // the view where every shape shows.
    return QStringLiteral(R"({"schemaVersion":"2.0","viewport":{"scale":1.0,"centerX":%1,"centerY":%2},"elements":[)")
               .arg(kProgramBenchBoardCenterX)
               .arg(kProgramBenchBoardCenterY) +
           parts.join(u',') + QStringLiteral("]}");
}

// A new user's first run: makes a note of `noteType` from the create button's menu (the entry
// whose middle is at `entryY`), as the journeys do, quits, and stores `content` as the note's.
// An empty text when it went right, else what went wrong.
QString programBenchFirstNote(const XJourneyDisplay &display, const QString &home, const QString &program, int entryY,
                              const QString &noteType, const QString &content) {
    JourneyProgram first(display.environment(home));
    if (!first.start(program))
        return QStringLiteral("the program did not start: ") + first.output();
    first.waitForLook([](const QImage &shown) { return journeyDarkPixels(shown, QRect(176, 9, 18, 18), 160) > 8; }, 30000);
    first.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), first.window(), QStringLiteral("185"),
                   QStringLiteral("18")});
    first.waitForLook([entryY](const QImage &shown) { return journeyDarkPixels(shown, QRect(190, entryY - 18, 80, 36), 160) > 20; },
                      10000);
    first.clickAt(230, entryY);
    QString db;
    QStringList notes;
    journeyWait([&] {
        first.output();
        db = journeyFile(home, QStringLiteral("zorvline_local.db"));
        notes = db.isEmpty() ? QStringList()
                             : journeyRows(db, QStringLiteral("SELECT uuid FROM zorv_note WHERE noteType = '%1'").arg(noteType));
        return notes.size() == 1;
    }, 15000);
    first.quit();
    if (notes.size() != 1)
        return QStringLiteral("no %1 note was made").arg(noteType);
    QFile file(QDir(home).filePath(noteType + QStringLiteral(".json")));
    file.open(QIODevice::WriteOnly);
    file.write(content.toUtf8());
    file.close();
    journeyRows(db, QStringLiteral("UPDATE zorv_note SET noteContent = CAST(readfile('%1') AS TEXT), updateTime = updateTime + 1 WHERE uuid = '%2'")
                        .arg(file.fileName(), notes.first()));
    return {};
}

// The program with the board open, started once for all the benchmarks.
struct ProgramBenchSession {
    XJourneyDisplay display;
    std::shared_ptr<QTemporaryDir> home = std::make_shared<QTemporaryDir>();
    std::unique_ptr<JourneyProgram> app;
    std::unique_ptr<ProgramBenchX> x;
    qint64 pid = 0;
    double opened = 0; // ms from the start to the board settled
    bool zoomedOut = false; // at the smallest zoom (the cases from BM_ProgramZoomedOutZoomBarStep on)
    QString failure;
    // The canvas, clear of the toolbar, the zoom bar and the minimap.
    QRect canvas{330, 130, 700, 560};

    static QString program() {
        const QString named = qEnvironmentVariable("ZORV_BENCH_PROGRAM");
        return named.isEmpty() ? QStringLiteral(ZORVLINE_EXE) : named;
    }

    ProgramBenchSession() {
        if (!journeyToolsFound() || !display.start()) {
            failure = QStringLiteral("needs Xvfb, xdotool and sqlite3");
            return;
        }
        // A new user makes a drawboard note from the title bar's menu, as in the drawboard journey.
        failure = programBenchFirstNote(display, home->path(), program(), 130, QStringLiteral("drawboard"), programBenchBoard());
        if (!failure.isEmpty())
            return;
        // Started again, the program opens the note it had open.
        app = std::make_unique<JourneyProgram>(display.environment(home->path()));
        QElapsedTimer started;
        started.start();
        if (!app->start(program())) {
            failure = QStringLiteral("the program did not start again");
            return;
        }
        x = std::make_unique<ProgramBenchX>(display.display);
        x->attach(app->window().toUInt());
        pid = app->xdotool({QStringLiteral("getwindowpid"), app->window()}).toLongLong();
        double shown = 0;
        while (journeyDarkPixels(app->grab(), canvas, 120) <= 2000 && started.elapsed() < 30000)
            QThread::msleep(2);
        shown = double(started.nsecsElapsed()) / 1e6;
        if (started.elapsed() >= 30000) {
            failure = QStringLiteral("the board did not show");
            if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty())
                app->grab().save(QDir(shots).filePath(QStringLiteral("drawboard-program-bench-failed.png")));
            return;
        }
        opened = std::max(shown, x->settledAfter(started, canvas, 600, 30000));
        if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty())
            app->grab().save(QDir(shots).filePath(QStringLiteral("drawboard-program-bench.png")));
    }
    ~ProgramBenchSession() {
        if (app)
            app->quit();
    }
    // Made on first use; ended before the application (see main).
    static std::unique_ptr<ProgramBenchSession> &held() {
        static std::unique_ptr<ProgramBenchSession> session;
        return session;
    }
    static ProgramBenchSession &instance() {
        if (!held())
            held() = std::make_unique<ProgramBenchSession>();
        return *held();
    }
};

void programBenchPercentiles(benchmark::State &state, std::vector<double> ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}

void BM_ProgramBoardOpens(benchmark::State &state) {
    ProgramBenchSession &s = ProgramBenchSession::instance();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    std::vector<double> opens;
    for (auto _ : state) {
        // The note's tab closed, then its card in the list clicked.
        s.x->move(430, 54);
        QThread::msleep(50);
        s.x->button(1, true);
        s.x->button(1, false);
        if (!journeyWait([&] { return journeyDarkPixels(s.app->grab(), s.canvas, 120) < 1500; }, 10000)) {
            if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty())
                s.app->grab().save(QDir(shots).filePath(QStringLiteral("drawboard-program-bench-tab.png")));
            state.SkipWithError("the note's tab did not close");
            return;
        }
        s.x->move(160, 240);
        QThread::msleep(50);
        QElapsedTimer clicked;
        clicked.start();
        s.x->button(1, true);
        s.x->button(1, false);
        while (journeyDarkPixels(s.app->grab(), s.canvas, 120) <= 4000 && clicked.elapsed() < 30000)
            QThread::msleep(1);
        const double shown = double(clicked.nsecsElapsed()) / 1e6;
        const double ms = std::max(shown, s.x->settledAfter(clicked, s.canvas, 600, 30000));
        state.SetIterationTime(ms / 1000);
        opens.push_back(ms);
    }
    programBenchPercentiles(state, opens);
    state.counters["from_start_ms"] = s.opened;
}
BENCHMARK(BM_ProgramBoardOpens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The zoom bar's buttons, below the middle of the canvas (the window is 1200 x 800).
constexpr int kProgramBenchZoomOutX = 697, kProgramBenchZoomInX = 783, kProgramBenchZoomY = 730;

// Clicks on the zoom bar, "−" first (or "+" first with `inFirst`) and then in turn, each until
// the frame that shows it settles (16 ms).
void programBenchZoomSteps(benchmark::State &state, ProgramBenchSession &s, bool inFirst) {
    bool out = !inFirst;
    std::vector<double> steps;
    for (auto _ : state) {
        s.x->move(out ? kProgramBenchZoomOutX : kProgramBenchZoomInX, kProgramBenchZoomY);
        QThread::msleep(50);
        QElapsedTimer clicked;
        clicked.start();
        s.x->button(1, true);
        s.x->button(1, false);
        const double ms = s.x->settledAfter(clicked, s.canvas);
        state.SetIterationTime(ms / 1000);
        steps.push_back(ms);
        out = !out;
    }
    programBenchPercentiles(state, steps);
    // How late the harness may see a frame: a read of the canvas and the pause between reads.
    if (s.x->looks > 0)
        state.counters["read_ms"] = double(s.x->lookNanoseconds) / s.x->looks / 1e6 + 1.5;
}

void BM_ProgramZoomBarStep(benchmark::State &state) {
    ProgramBenchSession &s = ProgramBenchSession::instance();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    programBenchZoomSteps(state, s, false);
}
BENCHMARK(BM_ProgramZoomBarStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// Steps of a right-button drag, each until its frame settles (16 ms).
void programBenchPanSteps(benchmark::State &state, ProgramBenchSession &s) {
    QPoint at(700, 400);
    s.x->move(at.x(), at.y());
    QThread::msleep(50);
    s.x->button(3, true);
    std::vector<double> steps;
    int direction = 1;
    for (auto _ : state) {
        at += QPoint(23 * direction, 11 * direction);
        QElapsedTimer moved;
        moved.start();
        s.x->move(at.x(), at.y());
        const double ms = s.x->settledAfter(moved, s.canvas, 250);
        state.SetIterationTime(ms / 1000);
        steps.push_back(ms);
        if (at.x() > 1000 || at.x() < 500)
            direction = -direction;
    }
    // Last steps of a pixel: released that slowly, the board does not glide on.
    for (int i = 0; i < 12; ++i) {
        s.x->move(at.x() + i % 2, at.y());
        QThread::msleep(20);
    }
    s.x->button(3, false);
    QElapsedTimer released;
    released.start();
    s.x->settledAfter(released, s.canvas, 250);
    programBenchPercentiles(state, steps);
}

void BM_ProgramPanDragStep(benchmark::State &state) {
    ProgramBenchSession &s = ProgramBenchSession::instance();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    programBenchPanSteps(state, s);
}
BENCHMARK(BM_ProgramPanDragStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// After clicks on "−" (two, or down to the smallest zoom) and back up to 100 % after each run:
// the share of a core from 2 s to 12 s after the last input.
void BM_ProgramStillBoardCpu(benchmark::State &state) {
    ProgramBenchSession &s = ProgramBenchSession::instance();
    if (!s.failure.isEmpty() || s.pid <= 0) {
        state.SkipWithError(s.failure.isEmpty() ? "no process id" : s.failure.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        s.x->move(kProgramBenchZoomOutX, kProgramBenchZoomY);
        QThread::msleep(50);
        for (int i = 0; i < state.range(0); ++i) {
            s.x->button(1, true);
            s.x->button(1, false);
            QThread::msleep(150);
        }
        s.x->move(700, 400);
        QThread::sleep(2);
        const double before = processCpuSeconds(s.pid);
        QThread::sleep(10);
        const double share = (processCpuSeconds(s.pid) - before) / 10;
        state.counters["core_percent"] = share * 100;
        state.SetIterationTime(share);
        s.x->move(kProgramBenchZoomInX, kProgramBenchZoomY);
        QThread::msleep(50);
        for (int i = 0; i < state.range(0); ++i) {
            s.x->button(1, true);
            s.x->button(1, false);
            QThread::msleep(150);
        }
        s.x->move(700, 400);
        QElapsedTimer back;
        back.start();
        s.x->settledAfter(back, s.canvas);
    }
}
BENCHMARK(BM_ProgramStillBoardCpu)->Arg(2)->Arg(13)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The view a user zooms out to on this board: "−" until the smallest zoom, where every shape
// shows (the board opened on its middle); the board stays so for the cases after this one.
bool programBenchZoomedOut(ProgramBenchSession &s) {
    if (s.zoomedOut)
        return true;
    s.x->move(kProgramBenchZoomOutX, kProgramBenchZoomY);
    QThread::msleep(50);
    for (int i = 0; i < 14; ++i) {
        QElapsedTimer clicked;
        clicked.start();
        s.x->button(1, true);
        s.x->button(1, false);
        s.x->settledAfter(clicked, s.canvas);
    }
    s.x->move(700, 400);
    QElapsedTimer moved;
    moved.start();
    s.x->settledAfter(moved, s.canvas, 600);
    if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty())
        s.app->grab().save(QDir(shots).filePath(QStringLiteral("drawboard-program-bench-zoomed-out.png")));
    s.zoomedOut = true;
    return true;
}

// The zoom bar at the zoomed-out view: "+" and "−" in turn, every shape showing at each step.
void BM_ProgramZoomedOutZoomBarStep(benchmark::State &state) {
    ProgramBenchSession &s = ProgramBenchSession::instance();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    programBenchZoomedOut(s);
    programBenchZoomSteps(state, s, true);
}
BENCHMARK(BM_ProgramZoomedOutZoomBarStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

void BM_ProgramZoomedOutPanDragStep(benchmark::State &state) {
    ProgramBenchSession &s = ProgramBenchSession::instance();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    programBenchZoomedOut(s);
    programBenchPanSteps(state, s);
}
BENCHMARK(BM_ProgramZoomedOutPanDragStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The board left alone at the zoomed-out view: the share of a core from 2 s to 12 s after the
// last input (under 1 %).
void BM_ProgramStillZoomedOutBoardCpu(benchmark::State &state) {
    ProgramBenchSession &s = ProgramBenchSession::instance();
    if (!s.failure.isEmpty() || s.pid <= 0) {
        state.SkipWithError(s.failure.isEmpty() ? "no process id" : s.failure.toUtf8().constData());
        return;
    }
    programBenchZoomedOut(s);
    for (auto _ : state) {
        s.x->move(700, 400);
        QThread::sleep(2);
        const double before = processCpuSeconds(s.pid);
        QThread::sleep(10);
        const double share = (processCpuSeconds(s.pid) - before) / 10;
        state.counters["core_percent"] = share * 100;
        state.SetIterationTime(share);
    }
}
BENCHMARK(BM_ProgramStillZoomedOutBoardCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A mind map of 2,000 nodes: a root, 40 branches and 1,959 leaves under them.
QString programBenchMindMap() {
    QStringList nodes;
    nodes << QStringLiteral(R"({"uuid":"mm-root","parentId":null,"content":"中心主题"})");
    for (int i = 0; i < 40; ++i)
        nodes << QStringLiteral(R"({"uuid":"mm-b%1","parentId":"mm-root","content":"分支 %1"})").arg(i);
    for (int i = 0; i < 1959; ++i)
        nodes << QStringLiteral(R"({"uuid":"mm-l%1","parentId":"mm-b%2","content":"第%1个节点 node"})").arg(i).arg(i % 40);
    return QStringLiteral(R"({"primaryRootId":"mm-root","nodes":[)") + nodes.join(u',') + QStringLiteral("]}");
}

// A mind-map note of 2,000 nodes, scrolled with the wheel and clicked, then left alone: the
// program's share of a core from 2 s to 12 s after the last input (under 1 %).
void BM_ProgramStillMindMapCpu(benchmark::State &state) {
    XJourneyDisplay display;
    auto home = std::make_shared<QTemporaryDir>();
    if (!journeyToolsFound() || !display.start()) {
        state.SkipWithError("needs Xvfb, xdotool and sqlite3");
        return;
    }
    // A new user makes a mind map from the create button's menu (its second entry), as in the
    // mind-map journey; the map is then given its 2,000 nodes.
    if (const QString failed = programBenchFirstNote(display, home->path(), ProgramBenchSession::program(), 94,
                                                     QStringLiteral("mindmap"), programBenchMindMap());
        !failed.isEmpty()) {
        const std::string message = failed.toStdString();
        state.SkipWithError(message.c_str());
        return;
    }
    // Started again, the program opens the note it had open.
    JourneyProgram app(display.environment(home->path()));
    if (!app.start(ProgramBenchSession::program())) {
        state.SkipWithError("the program did not start again");
        return;
    }
    const QRect canvas(330, 130, 700, 560);
    if (!app.waitForLook([&](const QImage &shown) { return journeyDarkPixels(shown, canvas, 120) > 4000; }, 30000)) {
        state.SkipWithError("the mind map did not show");
        return;
    }
    ProgramBenchX x(display.display);
    x.attach(app.window().toUInt());
    const qint64 pid = app.xdotool({QStringLiteral("getwindowpid"), app.window()}).toLongLong();
    QElapsedTimer shownSince;
    shownSince.start();
    x.settledAfter(shownSince, canvas, 600, 30000);
    if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty())
        app.grab().save(QDir(shots).filePath(QStringLiteral("mindmap-program-bench.png")));
    for (auto _ : state) {
        x.move(785, 450);
        QThread::msleep(50);
        for (int notch = 0; notch < 6; ++notch) {
            x.button(notch < 3 ? 5 : 4, true);
            x.button(notch < 3 ? 5 : 4, false);
            QThread::msleep(60);
        }
        x.button(1, true);
        x.button(1, false);
        x.move(600, 650);
        QThread::sleep(2);
        const double before = processCpuSeconds(pid);
        QThread::sleep(10);
        const double share = (processCpuSeconds(pid) - before) / 10;
        state.counters["core_percent"] = share * 100;
        state.SetIterationTime(share);
    }
    app.quit();
}
BENCHMARK(BM_ProgramStillMindMapCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    return zorv::test::runBenchmarks<QGuiApplication>(argc, argv, [] { ProgramBenchSession::held().reset(); });
}
