// Real Markdown files read into rich-text documents. The folder comes from
// ZORV_MARKDOWN_CORPUS (every ".md" and ".markdown" file below it; scripts/markdown-corpus.sh
// gathers the ones Debian ships). After the timed reading, every file is compared with
// cmark-gfm's reading of it, as the model holds it, and the figures are printed: files whose
// model matches cmark-gfm's reading, files whose Markdown written from the model keeps that
// structure, and files whose written Markdown reads and writes again to the same bytes. With
// ZORV_MARKDOWN_READING_DIFFS set to a folder, each file that differs gets a file there with
// both readings.
#include "codec/markdown_model_reading.h"
#include "testsupport/bench_main.h"
#include "testsupport/cmark_gfm.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

using namespace zorv;
using namespace zorv::richtext;

namespace {

std::vector<std::pair<QString, QString>> corpusFiles(const QString &folder) {
    std::vector<std::pair<QString, QString>> files;
    QDirIterator it(folder, {QStringLiteral("*.md"), QStringLiteral("*.markdown")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.emplace_back(QDir(folder).relativeFilePath(file.fileName()), QString::fromUtf8(file.readAll()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

void writeDiff(const QString &folder, const QString &name, const char *what, const QStringList &a,
               const QStringList &b) {
    QString path = folder + u'/' + name;
    path.replace(u'/', u'_');
    path = folder + u'/' + path.mid(folder.size() + 1) + u'.' + QString::fromLatin1(what);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    QString text;
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        QString left = i < a.size() ? a[i] : QStringLiteral("<none>");
        QString right = i < b.size() ? b[i] : QStringLiteral("<none>");
        left.replace(u'\n', QStringLiteral("\\n"));
        right.replace(u'\n', QStringLiteral("\\n"));
        text += (left == right ? QStringLiteral("  ") : QStringLiteral("! ")) + left + u'\n';
        if (left != right)
            text += QStringLiteral("= ") + right + u'\n';
    }
    out.write(text.toUtf8());
}

void BM_ReadAFolderOfMarkdownFiles(benchmark::State &state) {
    const QString folder = qEnvironmentVariable("ZORV_MARKDOWN_CORPUS");
    if (folder.isEmpty()) {
        state.SkipWithError("set ZORV_MARKDOWN_CORPUS to a folder of Markdown files");
        return;
    }
    const auto files = corpusFiles(folder);
    if (files.empty()) {
        state.SkipWithError("no Markdown files in ZORV_MARKDOWN_CORPUS");
        return;
    }
    qint64 bytes = 0;
    for (const auto &file : files)
        bytes += file.second.toUtf8().size();
    for (auto _ : state)
        for (const auto &file : files)
            benchmark::DoNotOptimize(MarkdownCodec::decode(file.second));
    state.counters["files"] = double(files.size());
    state.SetBytesProcessed(state.iterations() * bytes);

    if (zorv::test::cmarkGfmExecutable().isEmpty()) {
        std::cout << "cmark-gfm is not installed: nothing compared\n";
        return;
    }
    const QString diffs = qEnvironmentVariable("ZORV_MARKDOWN_READING_DIFFS");
    if (!diffs.isEmpty())
        QDir().mkpath(diffs);
    int reads = 0, keeps = 0, again = 0;
    QStringList readDiffer, keepDiffer, againDiffer;
    for (const auto &[name, markdown] : files) {
        const richtext::test::FileReading r = richtext::test::readFile(markdown);
        reads += r.readsAsCmark;
        keeps += r.keepsStructure;
        again += r.writesAgainTheSame;
        if (!r.readsAsCmark) {
            readDiffer << name;
            if (!diffs.isEmpty())
                writeDiff(diffs, name, "read", r.model, r.cmark);
        }
        if (!r.keepsStructure) {
            keepDiffer << name;
            if (!diffs.isEmpty())
                writeDiff(diffs, name, "written", r.written, r.cmark);
        }
        if (!r.writesAgainTheSame) {
            againDiffer << name;
            if (!diffs.isEmpty()) {
                writeDiff(diffs, name, "again", r.writtenText.split(u'\n'), r.writtenAgain.split(u'\n'));
            }
        }
    }
    const double n = double(files.size());
    state.counters["read_as_cmark"] = reads / n;
    state.counters["structure_kept"] = keeps / n;
    state.counters["written_again_same"] = again / n;
    std::cout << QStringLiteral("%1 files: the model matches cmark-gfm's reading in %2 (%3%), the Markdown "
                                "written from it keeps the structure in %4 (%5%), and written again it is the "
                                "same in %6 (%7%)\n")
                     .arg(files.size())
                     .arg(reads)
                     .arg(100.0 * reads / n, 0, 'f', 1)
                     .arg(keeps)
                     .arg(100.0 * keeps / n, 0, 'f', 1)
                     .arg(again)
                     .arg(100.0 * again / n, 0, 'f', 1)
                     .toStdString();
    std::cout << "read otherwise: " << readDiffer.join(QStringLiteral(", ")).toStdString() << "\n";
    std::cout << "structure changed: " << keepDiffer.join(QStringLiteral(", ")).toStdString() << "\n";
    std::cout << "written again otherwise: " << againDiffer.join(QStringLiteral(", ")).toStdString() << "\n";
}
BENCHMARK(BM_ReadAFolderOfMarkdownFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident size since the last reset (VmHWM) and the current one (VmRSS), in MB.
double readingBenchStatusMB(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}
void readingBenchResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// 100 MB of README-like Markdown (headings, paragraphs with marks and links, wrapped list
// items, tables, code) read into one document: the time, and how far the process grows
// beyond the text itself while reading it.
void BM_DecodeHundredMegabytesOfMarkdown(benchmark::State &state) {
    const QString piece = QStringLiteral(
        "## Section\n\nSome *text* with a [link](https://example.org/a_b) and `code`, __strong__ words and "
        "an ![image](i.png \"title\").\n\n- an item whose text\n  goes on a second line\n- [x] done\n\n"
        "| a | b |\n|:--|--:|\n| 1 | 2 |\n\n```sh\nmake install\n```\n\n");
    const qint64 pieceBytes = piece.toUtf8().size();
    const QString markdown = piece.repeated(qsizetype(100'000'000 / pieceBytes));
    double growth = 0;
    for (auto _ : state) {
        const double before = readingBenchStatusMB("VmRSS:");
        readingBenchResetPeak();
        DocumentPtr document = MarkdownCodec::decode(markdown);
        benchmark::DoNotOptimize(document.get());
        growth = std::max(growth, readingBenchStatusMB("VmHWM:") - before);
        state.counters["documentMB"] = readingBenchStatusMB("VmRSS:") - before;
        state.counters["blocks"] = double(document->blockCount());
    }
    state.counters["MB"] = double(markdown.toUtf8().size()) / 1e6;
    state.counters["peakGrowthMB"] = growth;
    state.SetBytesProcessed(state.iterations() * markdown.toUtf8().size());
}
BENCHMARK(BM_DecodeHundredMegabytesOfMarkdown)->Unit(benchmark::kMillisecond)->Iterations(1);

// Short texts of the shapes the parser reads in more than linear time, read past their bound
// as text: 0 a header of 2,000 columns over 20,000 short rows (48 KB), 1 a line of 50,000
// quotes and 50,000 lines going on its paragraph (300 KB), 2 the same with list items.
void BM_DecodeMarkdownShapesThatCostMoreThanTheirSize(benchmark::State &state) {
    QString markdown;
    if (state.range(0) == 0) {
        QStringList header, alignment;
        for (int i = 0; i < 2000; ++i) {
            header << QStringLiteral("h");
            alignment << QStringLiteral("-");
        }
        markdown = header.join(u'|') + u'\n' + alignment.join(u'|') + u'\n' + QStringLiteral("b\n").repeated(20000);
    } else if (state.range(0) == 1) {
        markdown = QString(50000, u'>') + QStringLiteral(" a\n") + QStringLiteral("lazy\n").repeated(50000);
    } else {
        markdown = QStringLiteral("- ").repeated(50000) + QStringLiteral("a\n") + QStringLiteral("lazy\n").repeated(50000);
    }
    double growth = 0;
    for (auto _ : state) {
        const double before = readingBenchStatusMB("VmRSS:");
        readingBenchResetPeak();
        benchmark::DoNotOptimize(MarkdownCodec::decode(markdown));
        growth = std::max(growth, readingBenchStatusMB("VmHWM:") - before);
    }
    state.counters["KB"] = double(markdown.toUtf8().size()) / 1e3;
    state.counters["peakGrowthMB"] = growth;
}
BENCHMARK(BM_DecodeMarkdownShapesThatCostMoreThanTheirSize)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
