// The employee-style Markdown view alone: a CJK Markdown reply with headings, lists, a table and
// code read as it grows to 8,000 characters, 250 characters a reading (as a reply streamed at
// 50 characters each 20 ms is read at most each 100 ms), at the bubble's fitted width. Reports
// the UI-thread CPU of a reading over the whole reply and over its first and last quarters (a
// reading's cost should follow what it adds, not the length of the reply), and of the end's
// reading of the whole reply.
#include "bench_space.h"
#include "cjk_markdown_reply.h"
#include "testsupport/bench_main.h"
#include "features/ai/ui/shared/chat_markdown_view.h"

#include <QApplication>
#include <QColor>
#include <QEventLoop>
#include <QThread>
#include <QString>
#include <benchmark/benchmark.h>

#include <vector>

using namespace zorv;

namespace {

void BM_ReadAGrowingReplyIntoTheEmployeeView(benchmark::State &state) {
    const QString full = bench::cjkMarkdownReply(8000);
    constexpr int kStep = 250;
    ChatMarkdownStyle style;
    style.text = QColor(30, 30, 30);
    style.link = QColor(20, 90, 200);
    style.codeBackground = QColor(0, 0, 0, 20);
    style.rule = QColor(200, 200, 200);
    const bool onWorker = state.range(1) == 1;
    double all = 0, first = 0, last = 0, end = 0;
    int readings = 0, firsts = 0, lasts = 0, runs = 0;
    for (auto _ : state) {
        ChatMarkdownView view;
        view.setReadsOnWorker(onWorker);
        view.setFittedWidth(286);
        view.resize(286, 40);
        view.show();
        QApplication::processEvents();
        // The reading alone: the paints are another benchmark's.
        view.setUpdatesEnabled(false);
        std::vector<double> each;
        for (int n = kStep; n < full.size(); n += kStep) {
            const double cpu0 = bench::threadSeconds();
            view.setMarkdownText(full.left(n), style, true);
            while (view.isReading())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            each.push_back(bench::threadSeconds() - cpu0);
            QApplication::processEvents();
            if (state.range(0) > 0)
                QThread::msleep(state.range(0));
        }
        const double cpu0 = bench::threadSeconds();
        view.setMarkdownText(full, style, false);
        end += bench::threadSeconds() - cpu0;
        const size_t quarter = each.size() / 4;
        for (size_t i = 0; i < each.size(); ++i) {
            all += each[i];
            ++readings;
            if (i < quarter) {
                first += each[i];
                ++firsts;
            } else if (i >= each.size() - quarter) {
                last += each[i];
                ++lasts;
            }
        }
        ++runs;
    }
    state.counters["reading_ms"] = readings ? all * 1000 / readings : 0;
    state.counters["first_quarter_reading_ms"] = firsts ? first * 1000 / firsts : 0;
    state.counters["last_quarter_reading_ms"] = lasts ? last * 1000 / lasts : 0;
    state.counters["end_ms"] = runs ? end * 1000 / runs : 0;
}
BENCHMARK(BM_ReadAGrowingReplyIntoTheEmployeeView)->ArgNames({"pauseMs", "onWorker"})->Args({0, 0})->Args({0, 1})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
