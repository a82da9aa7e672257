// Reading block text line by line: one very long line (time should grow with its length,
// not its square) and a block of ordinary row lines.
#include "zorvkeep/file_line_reader_util.h"
#include "zorvkeep/file_utils.h"
#include "testsupport/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorvkeep;
using zorv::test::run;

namespace {

// Above every line these benchmarks read, so that the long line is handed over whole.
constexpr qint64 kLineReaderBenchCap = qint64(512) << 20;

qint64 readAllLines(const QString &path, qint64 cap) {
    qint64 chars = 0;
    FileLineReaderUtil::SimpleLineHandler handler = [&chars](QString line) -> QCoro::Task<> {
        chars += line.size();
        co_return;
    };
    run(FileLineReaderUtil::readLinesSimple(path, handler, cap));
    return chars;
}

void writeLongLineFile(const QString &path, qint64 bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray piece(1 << 20, 'x');
    for (qint64 written = 0; written < bytes; written += piece.size())
        file.write(piece);
    file.write("\n");
}

void BM_LineReaderOneLongLine(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/long.txt";
    const qint64 bytes = state.range(0) << 20;
    writeLongLineFile(path, bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllLines(path, kLineReaderBenchCap));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LineReaderOneLongLine)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same 128 MiB line under the reader's own cap: passed over with a log line.
void BM_LineReaderLongLinePastTheCap(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/long.txt";
    writeLongLineFile(path, qint64(128) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllLines(path, FileLineReaderUtil::kMaxLineBytes));
    state.SetBytesProcessed(state.iterations() * (qint64(128) << 20));
}
BENCHMARK(BM_LineReaderLongLinePastTheCap)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LineReaderBlockOfOrdinaryLines(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/block.txt";
    const int lines = int(state.range(0));
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += R"({"type":"note","content":"{\"uuid\":\")" + QByteArray::number(i) +
                R"(\",\"title\":\"笔记 标题\",\"updateTime\":\"2025-03-08T09:00:00.000Z\",\"deleted\":false}"})" "\n";
    FileUtils::writeAll(path, text);
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllLines(path, kLineReaderBenchCap));
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_LineReaderBlockOfOrdinaryLines)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
