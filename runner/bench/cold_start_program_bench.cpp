// The real program's cold start as a new user sees it, beside a bare Qt window built the same
// way, on an X server of its own: each run starts the executable with a fresh home (so a new
// user every time) and follows the window by the server's damage reports, reading back only
// what was drawn on, until it has not changed for 200 ms (ZORV_BENCH_SETTLE=poll reads the
// whole window back continually instead, as it did: on two cores those reads take CPU from the
// start they measure).
// - BM_ColdStartBesideBareWindow: process start until the program's first screen is settled
//   (the time of the last change before the quiet), runs of the bare window and of the program
//   taken in turn so that both see the same minutes; counters give p50/p90 of both, the ratio
//   of the medians (target: at most 2.5), the CPU each process used until then and the changes
//   seen in the 1.5 s after a settled frame (a screen that was not settled yet), and when the
//   window was first mapped (its first frame, after main() and the first window's build).
// ZORV_BENCH_PROGRAM names another build of the program to measure; ZORV_BENCH_BASELINE a
// build to measure in the same turns (before and after a change: counters baseline_*);
// ZORV_BENCH_SHOTS a folder for the settled frames of the last run; ZORV_BENCH_VERBOSE prints
// the changes each run saw (and, with ZORV_BENCH_SHOTS, keeps every frame of the last run).
// Both programs find the same session bus, one of the harness's own that lives for all runs (as a
// desktop session's does): without one, each process would start D-Bus's autolaunch for the
// accessibility bridge, some 20 ms that neither pays in a session.
#include "testsupport/bench_main.h"
#include "testsupport/x_journey.h"
#include "program_bench_x.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

using namespace zorv::test;

constexpr int kColdStartQuietMs = 200;
constexpr int kColdStartLateWatchMs = 1500;

// What one start showed.
struct ColdStartRun {
    double mappedMs = 0;  // the window mapped
    double settledMs = 0; // the last change before the quiet
    double cpuMs = 0;     // the process's CPU time when the quiet was seen
    int changes = 0;      // changes up to the settled frame
    int lateChanges = 0;  // changes in the watch after it
    int reads = 0;
    double readMs = 0; // time spent reading the window back
    QImage settled;
    QImage last; // at the end of the watch
    std::vector<double> changeMs; // every change seen
    std::vector<QImage> changed;  // and what it showed, with ZORV_BENCH_VERBOSE and ZORV_BENCH_SHOTS
    QString failure;
};

double coldStartCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return 1000.0 * double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A connection of the harness to the display, told of every window mapped on the root.
struct ColdStartX {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    explicit ColdStartX(const QString &display) {
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
    ~ColdStartX() {
        if (c)
            xcb_disconnect(c);
    }
    ColdStartX(const ColdStartX &) = delete;
    ColdStartX &operator=(const ColdStartX &) = delete;

    // The first top-level window mapped since the last call (not a popup); 0 when none yet.
    xcb_window_t mappedWindow() {
        xcb_window_t found = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !found) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect)
                    found = map->window;
            }
            free(event);
        }
        return found;
    }

    // The window's pixels as shown now (its current size); empty when it cannot be read.
    QByteArray read(xcb_window_t window, QSize *size) {
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (!geometry)
            return {};
        *size = QSize(geometry->width, geometry->height);
        free(geometry);
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(size->width()), uint16_t(size->height()), ~0u),
            nullptr);
        if (!image)
            return {};
        QByteArray pixels(reinterpret_cast<const char *>(xcb_get_image_data(image)), xcb_get_image_data_length(image));
        free(image);
        return pixels;
    }
};

// A session bus of the harness's own, with the session's usual services, for every run.
struct ColdStartSessionBus {
    QProcess daemon;
    QString address;
    bool start() {
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon.start();
        if (!daemon.waitForStarted(5000))
            return false;
        while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~ColdStartSessionBus() {
        if (daemon.state() == QProcess::NotRunning)
            return;
        daemon.terminate();
        if (!daemon.waitForFinished(3000))
            daemon.kill();
        daemon.waitForFinished();
    }
};

ColdStartRun coldStart(const XJourneyDisplay &display, const QString &program, const QString &busAddress) {
    ColdStartRun run;
    QTemporaryDir home;
    QProcessEnvironment env = display.environment(home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    ColdStartX x(display.display);
    if (!x.c) {
        run.failure = QStringLiteral("the display cannot be reached");
        return run;
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(home.filePath(QStringLiteral("console.txt")));
    x.mappedWindow(); // nothing from before the start
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000)) {
        run.failure = QStringLiteral("the program did not start: ") + process.errorString();
        return run;
    }
    const qint64 pid = process.processId();
    auto ms = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    xcb_window_t window = 0;
    while (!window && clock.elapsed() < 30000) {
        window = x.mappedWindow();
        if (!window) {
            if (process.waitForFinished(0) || process.state() == QProcess::NotRunning)
                break;
            QThread::usleep(300);
        }
    }
    auto console = [&] {
        QFile file(home.filePath(QStringLiteral("console.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
    };
    if (!window) {
        run.failure = QStringLiteral("no window was shown: ") + console();
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.mappedMs = ms();
    bool byDamage = false;
    if (qEnvironmentVariable("ZORV_BENCH_SETTLE") != QStringLiteral("poll")) {
        ProgramBenchX watch(display.display);
        watch.attach(window);
        xcb_get_geometry_reply_t *geometry = watch.c ? xcb_get_geometry_reply(watch.c, xcb_get_geometry(watch.c, window), nullptr) : nullptr;
        if (geometry && watch.watchDamage()) {
            const QRect area(0, 0, geometry->width, geometry->height);
            free(geometry);
            QImage shown = watch.shown(area);
            ++run.reads;
            const ProgramBenchX::Settled first = watch.settleShown(clock, area, shown, kColdStartQuietMs, 30000);
            run.changes = 1 + first.changes; // the frame shown when mapped, then each change
            run.settledMs = first.changes ? first.lastChangeMs : run.mappedMs;
            run.cpuMs = coldStartCpuMs(pid);
            run.settled = first.frame;
            const ProgramBenchX::Settled late =
                watch.settleShown(clock, area, first.frame, kColdStartLateWatchMs, int(ms()) + kColdStartLateWatchMs);
            run.lateChanges = late.changes;
            if (late.changes)
                run.last = late.frame;
            byDamage = true;
        } else
            free(geometry);
    }
    const bool keepChanges = qEnvironmentVariableIsSet("ZORV_BENCH_VERBOSE") && qEnvironmentVariableIsSet("ZORV_BENCH_SHOTS");
    QByteArray last;
    QSize lastSize, size;
    double lastChange = run.mappedMs;
    bool settled = byDamage;
    while (!byDamage && clock.elapsed() < 30000) {
        const double before = ms();
        const QByteArray now = x.read(window, &size);
        const double after = ms();
        ++run.reads;
        run.readMs += after - before;
        // A change took place before the server read the pixels: half way through the read.
        const double at = (before + after) / 2;
        if (now.size() != last.size() || size != lastSize || std::memcmp(now.constData(), last.constData(), size_t(now.size())) != 0) {
            last = now;
            lastSize = size;
            run.changeMs.push_back(at);
            if (keepChanges && now.size() == size.width() * size.height() * 4)
                run.changed.push_back(QImage(reinterpret_cast<const uchar *>(now.constData()), size.width(), size.height(),
                                             QImage::Format_RGB32)
                                          .copy());
            if (settled)
                ++run.lateChanges;
            else {
                ++run.changes;
                lastChange = at;
            }
        }
        if (!settled && after - lastChange >= kColdStartQuietMs) {
            settled = true;
            run.settledMs = lastChange;
            run.cpuMs = coldStartCpuMs(pid);
            if (last.size() == lastSize.width() * lastSize.height() * 4)
                run.settled = QImage(reinterpret_cast<const uchar *>(last.constData()), lastSize.width(), lastSize.height(),
                                     QImage::Format_RGB32)
                                  .copy();
        }
        if (settled && after - run.settledMs >= kColdStartQuietMs + kColdStartLateWatchMs)
            break;
        QThread::usleep(500);
    }
    if (!settled)
        run.failure = QStringLiteral("the window did not settle in 30 s");
    else if (!byDamage && run.lateChanges > 0 && last.size() == lastSize.width() * lastSize.height() * 4)
        run.last = QImage(reinterpret_cast<const uchar *>(last.constData()), lastSize.width(), lastSize.height(),
                          QImage::Format_RGB32)
                       .copy();
    if (qEnvironmentVariableIsSet("ZORV_BENCH_VERBOSE")) {
        QStringList at;
        for (double ms : run.changeMs)
            at << QString::number(ms, 'f', 1);
        std::fprintf(stderr, "%s: settled %.1f ms, changes at %s\n", qPrintable(QFileInfo(program).fileName()), run.settledMs,
                     qPrintable(at.join(u' ')));
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return run;
}

double coldStartPercentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

QString coldStartProgram() {
    const QString named = qEnvironmentVariable("ZORV_BENCH_PROGRAM");
    return named.isEmpty() ? QStringLiteral(ZORVLINE_EXE) : named;
}

void BM_ColdStartBesideBareWindow(benchmark::State &state) {
    XJourneyDisplay display;
    if (!journeyToolsFound() || !display.start()) {
        state.SkipWithError("needs Xvfb, xdotool and sqlite3");
        return;
    }
    ColdStartSessionBus bus;
    if (!bus.start()) {
        state.SkipWithError("needs dbus-daemon");
        return;
    }
    const QString program = coldStartProgram(), bare = QStringLiteral(ZORVLINE_BARE_WINDOW);
    const QString baseline = qEnvironmentVariable("ZORV_BENCH_BASELINE");
    // One start of each first, so that both find their files in the page cache.
    for (const QString &warm : {bare, program})
        if (const ColdStartRun run = coldStart(display, warm, bus.address); !run.failure.isEmpty()) {
            state.SkipWithError(run.failure.toUtf8().constData());
            return;
        }
    std::vector<double> programMs, bareMs, programCpu, bareCpu, baselineMs, baselineCpu;
    std::vector<double> programMapped, bareMapped, baselineMapped;
    int lateChanges = 0, reads = 0;
    double readMs = 0;
    ColdStartRun lastProgram, lastBare;
    bool bareFirst = true;
    for (auto _ : state) {
        ColdStartRun runs[2];
        for (int i = 0; i < 2; ++i) {
            const bool isBare = (i == 0) == bareFirst;
            ColdStartRun run = coldStart(display, isBare ? bare : program, bus.address);
            if (!run.failure.isEmpty()) {
                state.SkipWithError(run.failure.toUtf8().constData());
                return;
            }
            runs[isBare ? 0 : 1] = std::move(run);
        }
        bareFirst = !bareFirst;
        if (!baseline.isEmpty()) {
            const ColdStartRun run = coldStart(display, baseline, bus.address);
            if (!run.failure.isEmpty()) {
                state.SkipWithError(run.failure.toUtf8().constData());
                return;
            }
            baselineMs.push_back(run.settledMs);
            baselineCpu.push_back(run.cpuMs);
            baselineMapped.push_back(run.mappedMs);
        }
        bareMs.push_back(runs[0].settledMs);
        bareMapped.push_back(runs[0].mappedMs);
        programMapped.push_back(runs[1].mappedMs);
        bareCpu.push_back(runs[0].cpuMs);
        programMs.push_back(runs[1].settledMs);
        programCpu.push_back(runs[1].cpuMs);
        lateChanges += runs[1].lateChanges;
        reads += runs[0].reads + runs[1].reads;
        readMs += runs[0].readMs + runs[1].readMs;
        state.SetIterationTime(runs[1].settledMs / 1000);
        lastBare = std::move(runs[0]);
        lastProgram = std::move(runs[1]);
    }
    const double programP50 = coldStartPercentile(programMs, 0.5), bareP50 = coldStartPercentile(bareMs, 0.5);
    state.counters["program_p50_ms"] = programP50;
    state.counters["program_p90_ms"] = coldStartPercentile(programMs, 0.9);
    state.counters["bare_p50_ms"] = bareP50;
    state.counters["bare_p90_ms"] = coldStartPercentile(bareMs, 0.9);
    state.counters["ratio_p50"] = bareP50 > 0 ? programP50 / bareP50 : 0;
    state.counters["program_cpu_p50_ms"] = coldStartPercentile(programCpu, 0.5);
    state.counters["bare_cpu_p50_ms"] = coldStartPercentile(bareCpu, 0.5);
    state.counters["program_mapped_p50_ms"] = coldStartPercentile(programMapped, 0.5);
    state.counters["bare_mapped_p50_ms"] = coldStartPercentile(bareMapped, 0.5);
    if (!baselineMs.empty()) {
        state.counters["baseline_p50_ms"] = coldStartPercentile(baselineMs, 0.5);
        state.counters["baseline_p90_ms"] = coldStartPercentile(baselineMs, 0.9);
        state.counters["baseline_cpu_p50_ms"] = coldStartPercentile(baselineCpu, 0.5);
        state.counters["baseline_mapped_p50_ms"] = coldStartPercentile(baselineMapped, 0.5);
    }
    state.counters["program_changes"] = lastProgram.changes;
    state.counters["late_changes"] = lateChanges;
    state.counters["read_ms"] = reads ? readMs / reads : 0;
    if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty()) {
        lastProgram.settled.save(QDir(shots).filePath(QStringLiteral("cold-start-program.png")));
        lastBare.settled.save(QDir(shots).filePath(QStringLiteral("cold-start-bare.png")));
        for (size_t i = 0; i < lastProgram.changed.size(); ++i)
            lastProgram.changed[i].save(QDir(shots).filePath(QStringLiteral("cold-start-program-change-%1-%2ms.png")
                                                                 .arg(i)
                                                                 .arg(qRound(lastProgram.changeMs[i]))));
        if (!lastProgram.last.isNull())
            lastProgram.last.save(QDir(shots).filePath(QStringLiteral("cold-start-program-later.png")));
    }
}
BENCHMARK(BM_ColdStartBesideBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
