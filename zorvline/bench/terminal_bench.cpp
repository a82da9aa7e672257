// The terminal's costs: 50 MB of shell output drained from the pseudo-terminal into an
// emulator 200 columns wide and 60 or 24 rows high, alone and shown by a view (with the longest
// single hand-over and the longest wait of an event for the UI thread), the emulator alone on the same
// output, a full repaint of 200 × 60 cells (as shown before, and with every row changed), and a
// key typed into the view until its echo is painted.
#include "features/terminal/desktop/pseudo_terminal.h"
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_emulator_view.h"

#include "testsupport/bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <memory>

using namespace zorv;

namespace {

constexpr qint64 kDrainBytes = 50LL * 1024 * 1024;

PseudoTerminal::Options benchShell(const QString &script) {
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), script};
    o.environment = {{QStringLiteral("PATH"), qEnvironmentVariable("PATH")}, {QStringLiteral("TERM"), QStringLiteral("xterm-256color")}};
    o.rows = 60;
    o.columns = 200;
    return o;
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    explicit PaintCounter(qint64 *count) : count(count) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++*count;
        return false;
    }
    qint64 *count;
};

// Shows the view with a viewport that just holds 200 × 60 cells.
void showFor200x60(TerminalEmulatorView &view) {
    const QSizeF cell = view.cellSize();
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    const QSize chrome = view.size() - view.viewport()->size(); // the frame and margins around it
    view.resize(int(200 * cell.width() + 2 * view.padding()) + 1 + chrome.width(),
                int(60 * cell.height() + 2 * view.padding()) + 1 + chrome.height());
    QCoreApplication::processEvents();
}

// How long events from outside wait for the UI thread: a thread writes the time into a pipe
// every 2 ms, as the display server's events arrive on its socket, and the UI thread reads it.
// With each time goes how long the UI thread had waited for a CPU so far (the scheduler's
// count), so that a wait can be told apart into the UI thread's own work and the time a busy
// machine left it without a CPU.
class EventLatencyProbe {
public:
    EventLatencyProbe() : _uiThread(int(::gettid())) {
        if (::pipe2(_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe");
        _clock.start();
        _notifier = std::make_unique<QSocketNotifier>(_pipe[0], QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] {
            Sample sent;
            while (::read(_pipe[0], &sent, sizeof sent) == ssize_t(sizeof sent)) {
                const double waitMs = (_clock.nsecsElapsed() - sent.at) / 1e6;
                const double queuedMs = (queuedNanoseconds() - sent.queued) / 1e6;
                if (waitMs > longestMs) {
                    longestMs = waitMs;
                    queuedInLongestMs = queuedMs;
                }
                longestOwnWorkMs = std::max(longestOwnWorkMs, waitMs - queuedMs);
            }
        });
        _writer = std::thread([this] {
            while (!_stop) {
                const Sample now{_clock.nsecsElapsed(), queuedNanoseconds()};
                if (::write(_pipe[1], &now, sizeof now) < 0) {
                    // full: the UI thread is far behind, the time in the pipe says by how much
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~EventLatencyProbe() {
        _stop = true;
        _writer.join();
        _notifier.reset();
        ::close(_pipe[0]);
        ::close(_pipe[1]);
    }
    double longestMs = 0;
    double queuedInLongestMs = 0; // of the longest wait, the UI thread's time waiting for a CPU
    double longestOwnWorkMs = 0; // the longest wait less the UI thread's time waiting for a CPU

private:
    struct Sample {
        qint64 at;
        qint64 queued;
    };
    // The UI thread's time runnable but waiting for a CPU (the second field of its schedstat).
    qint64 queuedNanoseconds() const {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", _uiThread);
        std::FILE *file = std::fopen(path, "r");
        long long running = 0, waiting = 0;
        if (file) {
            if (std::fscanf(file, "%lld %lld", &running, &waiting) != 2)
                waiting = 0;
            std::fclose(file);
        }
        return waiting;
    }
    const int _uiThread;
    int _pipe[2];
    QElapsedTimer _clock;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::atomic<bool> _stop = false;
    std::thread _writer;
};

// Arguments: the emulator's rows, and whether a view shows it (painting as output comes). Besides
// the rate: the longest single hand-over, the longest wait of an event from outside for the UI
// thread (with the part of it the UI thread spent waiting for a CPU, and the longest wait less
// that part), and the frames the view painted.
void BM_TerminalDrain50MB(benchmark::State &state) {
    double worstMs = 0, longestWaitMs = 0, queuedMs = 0, ownWorkMs = 0;
    qint64 handOvers = 0, paints = 0;
    const bool shown = state.range(1) != 0;
    for (auto _ : state) {
        TerminalEmulator emulator(int(state.range(0)), 200);
        std::unique_ptr<TerminalEmulatorView> view;
        PaintCounter counter(&paints);
        if (shown) {
            view = std::make_unique<TerminalEmulatorView>();
            view->setTerminal(&emulator, nullptr);
            view->setPaintsBackground(true);
            showFor200x60(*view);
            view->viewport()->installEventFilter(&counter);
        }
        qint64 received = 0;
        auto pty = PseudoTerminal::start(benchShell(
            QStringLiteral("yes '\033[32mok\033[0m build step 0123456789 abcdefghijklmnopqrstuvwxyz 你好 ✓' | head -c %1")
                .arg(kDrainBytes)));
        EventLatencyProbe probe;
        QObject::connect(pty.get(), &PseudoTerminal::output, [&](const QByteArray &bytes) {
            QElapsedTimer handOver;
            handOver.start();
            emulator.writeUtf8(bytes.constData(), bytes.size());
            worstMs = std::max(worstMs, handOver.nsecsElapsed() / 1e6);
            received += bytes.size();
            ++handOvers;
        });
        QEventLoop loop; // waiting in it takes no CPU time, unlike a loop of processEvents
        QObject::connect(pty.get(), &PseudoTerminal::exited, &loop, &QEventLoop::quit);
        loop.exec();
        if (probe.longestMs > longestWaitMs) {
            longestWaitMs = probe.longestMs;
            queuedMs = probe.queuedInLongestMs;
        }
        ownWorkMs = std::max(ownWorkMs, probe.longestOwnWorkMs);
        if (received < kDrainBytes)
            state.SkipWithError("output was lost");
    }
    state.SetBytesProcessed(state.iterations() * kDrainBytes);
    state.counters["worst_handover_ms"] = worstMs;
    state.counters["longest_event_wait_ms"] = longestWaitMs;
    state.counters["of_it_waiting_for_cpu_ms"] = queuedMs;
    state.counters["longest_wait_less_cpu_queue_ms"] = ownWorkMs;
    state.counters["bytes_per_handover"] = handOvers ? double(state.iterations() * kDrainBytes) / handOvers : 0;
    if (shown)
        state.counters["frames"] = double(paints) / state.iterations();
}
BENCHMARK(BM_TerminalDrain50MB)
    ->Args({60, 0})
    ->Args({24, 0})
    ->Args({60, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The emulator alone: the same lines as the drain, handed over in pieces of a pseudo-terminal
// read, without the shell and the kernel.
void BM_TerminalEmulatorWrite50MB(benchmark::State &state) {
    const QByteArray line = QStringLiteral("\033[32mok\033[0m build step 0123456789 abcdefghijklmnopqrstuvwxyz 你好 ✓\r\n").toUtf8();
    QByteArray output;
    while (output.size() < kDrainBytes)
        output += line;
    output.truncate(kDrainBytes);
    const qsizetype piece = state.range(1);
    for (auto _ : state) {
        TerminalEmulator emulator(int(state.range(0)), 200);
        for (qsizetype at = 0; at < output.size(); at += piece)
            emulator.writeUtf8(output.constData() + at, std::min(piece, output.size() - at));
        benchmark::DoNotOptimize(emulator.scrollbackCount());
    }
    state.SetBytesProcessed(state.iterations() * kDrainBytes);
}
BENCHMARK(BM_TerminalEmulatorWrite50MB)->Args({60, 32 * 1024})->Args({60, 2048})->Args({24, 32 * 1024})->Unit(benchmark::kMillisecond)->Iterations(1);

// A screen of 200 × 60 cells of coloured text, each line different (and different again for
// another `shift`).
void fillScreen(TerminalEmulator &emulator, int shift = 0) {
    QString text = QStringLiteral("\033[H");
    for (int row = 0; row < 60; ++row) {
        text += QStringLiteral("\033[%1m").arg(31 + row % 7);
        for (int col = 0; col < 200; ++col)
            text += QChar(u'a' + (row + col + shift) % 26);
        text += QStringLiteral("\033[0m");
        if (row < 59)
            text += QStringLiteral("\r\n");
    }
    emulator.write(text);
}

void BM_TerminalRepaint200x60(benchmark::State &state) {
    TerminalEmulator emulator(60, 200);
    TerminalEmulatorView view;
    view.setTerminal(&emulator, nullptr);
    view.setPaintsBackground(true);
    showFor200x60(view);
    fillScreen(emulator);
    if (emulator.columns() != 200 || emulator.rows() != 60) {
        const std::string size = std::to_string(emulator.columns()) + " x " + std::to_string(emulator.rows());
        state.SkipWithError(("the view did not fit 200 × 60: " + size).c_str());
    }
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_TerminalRepaint200x60)->Unit(benchmark::kMillisecond);

// The same, with every row changed before each repaint (a full-screen program redrawing).
void BM_TerminalRepaint200x60AllRowsChanged(benchmark::State &state) {
    TerminalEmulator emulator(60, 200);
    TerminalEmulatorView view;
    view.setTerminal(&emulator, nullptr);
    view.setPaintsBackground(true);
    showFor200x60(view);
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillScreen(emulator, ++shift);
        state.ResumeTiming();
        view.viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_TerminalRepaint200x60AllRowsChanged)->Unit(benchmark::kMillisecond);

// A key into the view of a real pseudo-terminal, until the terminal's echo of it is on the
// emulator's screen and the view has painted it. The program reads and prints nothing, so the
// echo is the only output and the cursor's place tells when it has come.
void BM_TerminalKeyToPaintedEcho(benchmark::State &state) {
    TerminalEmulator emulator(40, 120);
    TerminalEmulatorView view;
    view.resize(1000, 700);
    view.setTerminal(&emulator, nullptr);
    view.show();
    QCoreApplication::processEvents();
    auto pty = PseudoTerminal::start(benchShell(QStringLiteral("exec cat > /dev/null")));
    PseudoTerminal *raw = pty.get();
    emulator.onOutput = [raw](const QByteArray &bytes) { raw->write(bytes); };
    QObject::connect(raw, &PseudoTerminal::output, [&](const QByteArray &bytes) { emulator.writeUtf8(bytes.constData(), bytes.size()); });
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto place = [&] { return TerminalPosition{emulator.screenTop() + emulator.cursor().y(), emulator.cursor().x()}; };
    int typed = 0;
    for (auto _ : state) {
        const QChar ch = QChar(u'a' + typed % 26);
        TerminalPosition expected = place();
        if (++typed % 60 == 0) { // a new line now and then, so the line never fills
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(&view, &enter);
            expected = {expected.line + 1, 0};
        }
        ++expected.column;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (ch.unicode() - u'a'), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(&view, &key);
        while (place() != expected)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        view.viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
    pty->kill();
}
BENCHMARK(BM_TerminalKeyToPaintedEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
