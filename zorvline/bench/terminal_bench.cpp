// The terminal's costs: 50 MB of shell output drained from the pseudo-terminal into an
// emulator 200 columns wide and 60 or 24 rows high, alone and shown by a view (with the longest
// single hand-over and the longest turn of the event loop), the emulator alone on the same
// output, a full repaint of 200 × 60 cells (as shown before, and with every row changed), and a
// key typed into the view until its echo is painted.
#include "view/desktop/terminal/pseudo_terminal.h"
#include "view/desktop/terminal/terminal_emulator.h"
#include "view/desktop/terminal/terminal_emulator_view.h"

#include "testsupport/bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Arguments: the emulator's rows, and whether a view shows it (painting as output comes). Besides
// the rate: the longest single hand-over, and the longest time between two turns of the event
// loop, which a timer firing every 2 ms sees (so it includes up to 2 ms of waiting).
void BM_TerminalDrain50MB(benchmark::State &state) {
    double worstMs = 0, longestGapMs = 0;
    qint64 handOvers = 0;
    const bool shown = state.range(1) != 0;
    for (auto _ : state) {
        TerminalEmulator emulator(int(state.range(0)), 200);
        std::unique_ptr<TerminalEmulatorView> view;
        if (shown) {
            view = std::make_unique<TerminalEmulatorView>();
            view->setTerminal(&emulator, nullptr);
            view->setPaintsBackground(true);
            showFor200x60(*view);
        }
        qint64 received = 0;
        bool done = false;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QElapsedTimer sinceTick;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (sinceTick.isValid())
                longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        auto pty = PseudoTerminal::start(benchShell(
            QStringLiteral("yes '\033[32mok\033[0m build step 0123456789 abcdefghijklmnopqrstuvwxyz 你好 ✓' | head -c %1")
                .arg(kDrainBytes)));
        probe.start(2);
        QObject::connect(pty.get(), &PseudoTerminal::output, [&](const QByteArray &bytes) {
            QElapsedTimer handOver;
            handOver.start();
            emulator.writeUtf8(bytes.constData(), bytes.size());
            worstMs = std::max(worstMs, handOver.nsecsElapsed() / 1e6);
            received += bytes.size();
            ++handOvers;
        });
        QObject::connect(pty.get(), &PseudoTerminal::exited, [&](int) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        probe.stop();
        if (received < kDrainBytes)
            state.SkipWithError("output was lost");
    }
    state.SetBytesProcessed(state.iterations() * kDrainBytes);
    state.counters["worst_handover_ms"] = worstMs;
    state.counters["longest_loop_gap_ms"] = longestGapMs;
    state.counters["bytes_per_handover"] = handOvers ? double(state.iterations() * kDrainBytes) / handOvers : 0;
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
