// Built-in agent tools on large inputs: a content search over 10,000 files (200 MB),
// lines 0-200 of a 2 GB file with the memory the call adds, 100 MB of output through a
// background session's buffers, and 5 MB of HTML reduced to text. CPU times are the
// whole process's (the tools work on worker threads).
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/content_search_tool.h"
#include "zorvpilot/agent/tool/builtin/file_tools.h"
#include "zorvpilot/agent/tool/builtin/web_tools.h"
#include "zorvpilot/agent/tool/command_session_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// Peak resident memory in KiB since the last reset.
qint64 peakResidentKiB() {
    // Reads VmHWM, the kernel's high-water mark of resident memory. Returns 0 when the status file
    // can't be opened or has no such line, so a caller can't tell a failed reading from an empty
    // one.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:    51200 kB" loses its six-character label, is trimmed to "51200 kB"
    // and cut at the space, which leaves 51200.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// VmRSS is the memory resident right now, in the same KiB unit as the peak, so the two can be
// subtracted from each other.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Writing "5" to clear_refs makes the kernel lower the high-water mark to the current resident
// size. If the file can't be opened nothing changes, and the next peak reading still covers
// everything since the process started.
void resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// One folder for the whole process, made on first use and removed when the statics are destroyed
// at exit. Both the search tree and the huge file live in it.
QTemporaryDir &benchDir() {
    static QTemporaryDir dir;
    return dir;
}

// 10,000 files of 20 KB under 100 folders; one file in a thousand holds the needle.
QString searchTree() {
    // The static initializer runs once, so the 10,000 files are written on the first call only and
    // later calls just return the path. A failed open yields an empty path, which is kept in the
    // same way.
    static const QString root = [] {
        const QString path = benchDir().filePath(QStringLiteral("tree"));
        QByteArray line = "    const value = compute(alpha, beta, gamma); // an ordinary line of code\n";
        QByteArray body;
        // The line is 75 bytes long, so 273 copies (20,475 bytes) fit and the padding below adds 5
        // spaces to reach exactly 20,480.
        while (body.size() + line.size() <= 20 * 1024)
            body += line;
        body += QByteArray(20 * 1024 - body.size(), ' ');
        for (int i = 0; i < 10000; ++i) {
            // Integer division puts 100 files in each folder: file 1234 becomes d12/f1234.ts.
            const QString folder = path + QStringLiteral("/d%1").arg(i / 100);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/f%1.ts").arg(i));
            if (!file.open(QIODevice::WriteOnly))
                return QString();
            QByteArray content = body;
            // True for files 0, 1000, ... 9000. The marker is 16 bytes long and replaces the first
            // 16, so these ten files keep the size of the others.
            if (i % 1000 == 0)
                content.replace(0, 16, "needle_marker_7;");
            file.write(content);
        }
        return path;
    }();
    return root;
}

// A 2 GB file of 100-byte lines.
QString hugeFile() {
    static const QString path = [] {
        const QString p = benchDir().filePath(QStringLiteral("huge.log"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        QByteArray block;
        for (int i = 0; i < 10000; ++i)
            block += QByteArray("2025-01-01 12:00:00 INFO  worker-") + QByteArray::number(i % 10) + " processed item " +
                     QByteArray(99 - 51, 'x') + '\n';
        block = block.left(10000 * 100);
        // Whole blocks are written until the total reaches 2 GiB, so the file may run over by part
        // of a block. The LL suffix is needed because the product doesn't fit in a 32-bit int.
        for (qint64 written = 0; written < 2LL * 1024 * 1024 * 1024; written += block.size())
            file.write(block);
        return p;
    }();
    return path;
}

void BM_ContentSearchOverTenThousandFiles(benchmark::State &state) {
    const QString root = searchTree();
    Json args = Json::object();
    args["path"] = root.toStdString();
    args["pattern"] = "needle_marker_\\d";
    args["searchType"] = "content";
    for (auto _ : state) {
        ContentSearchTool search;
        // Ten hits are expected, one from each marked file. An error or any other count reports
        // the start of the tool's answer instead of a timing.
        const tool::ToolResult result = test::run(search.execute(args));
        if (result.isError || result.content.count(QStringLiteral("needle_marker_7")) != 10)
            state.SkipWithError(result.content.left(200).toStdString().c_str());
    }
}
BENCHMARK(BM_ContentSearchOverTenThousandFiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

void BM_FileReadWindowOfTwoGigabytes(benchmark::State &state) {
    const QString path = hugeFile();
    Json args = Json::object();
    args["path"] = path.toStdString();
    args["offset"] = 0;
    args["limit"] = 200;
    qint64 growth = 0;
    for (auto _ : state) {
        // The order matters: the baseline is read first, then the mark is reset, so the peak read
        // after the call belongs to this iteration and not to an earlier one.
        const qint64 before = residentKiB();
        resetPeakResident();
        FileReadTool read;
        const tool::ToolResult result = test::run(read.execute(args));
        // Keeps the largest growth of all iterations. A baseline of 40,960 KiB and a peak of
        // 43,008 KiB give 2,048, reported below as 2 MiB.
        growth = std::max(growth, peakResidentKiB() - before);
        if (result.isError || !result.content.contains(QStringLiteral("[还有 ")))
            state.SkipWithError(result.content.left(200).toStdString().c_str());
    }
    state.counters["peak_growth_MiB"] = double(growth) / 1024.0;
}
BENCHMARK(BM_FileReadWindowOfTwoGigabytes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void BM_HundredMegabytesThroughSessionBuffers(benchmark::State &state) {
    for (auto _ : state) {
        CommandSessionPool pool;
        // The shell receives tr '\000' x, which turns each zero byte into the letter x, so
        // 100,000,000 bytes must arrive as the same number of characters.
        const std::shared_ptr<CommandSession> session = test::run(
            pool.startSession(QStringLiteral("head -c 100000000 /dev/zero | tr '\\000' x"), std::nullopt));
        test::run(session->waitUntilDone());
        if (session->stdoutTotalChars() != 100000000)
            state.SkipWithError("the output did not arrive whole");
    }
}
BENCHMARK(BM_HundredMegabytesThroughSessionBuffers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

void BM_HtmlToTextOfFiveMegabytes(benchmark::State &state) {
    QString html = QStringLiteral("<html><head><title>t</title><style>body{margin:0}</style></head><body><nav>menu</nav>");
    const QString section = QStringLiteral(
        "<div class=\"row\"><h2>标题 &amp; heading</h2>\n<p>Some <b>bold</b> and <a href=\"/x?a=1&amp;b=2\">linked</a> "
        "text&nbsp;with &quot;entities&quot; and\t\ttabs.</p>\n\n\n<script>var x = 1 < 2;</script><ul><li>one</li><li>two"
        "</li></ul></div>\n");
    // size() counts UTF-16 units, not bytes, so the text takes about 10 MB in memory. It is built
    // before the loop and is not part of the timing.
    while (html.size() < 5 * 1024 * 1024)
        html += section;
    html += QStringLiteral("</body></html>");
    for (auto _ : state) {
        const QString text = WebFetchTool::extractHtmlText(html);
        benchmark::DoNotOptimize(text.size());
    }
    state.counters["chars"] = double(html.size());
}
BENCHMARK(BM_HtmlToTextOfFiveMegabytes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
