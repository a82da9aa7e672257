// Markdown import of one 13 MB file: the whole conversion the note import runs (read, parse
// piece by piece, pictures, the stored form of each piece), timed on the clock (target: within
// twice 0.74 s), then the same steps one by one on this thread, so that the share of each shows.
#include "bench_space.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/import/markdown/markdown_import_content.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/markdown/markdown_pieces.h"
#include "zorvline_shared/log_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

using namespace zorv;

namespace {

// About 13 MB of Markdown of the kinds a long file holds: headings, paragraphs of CJK and
// Latin text with inline marks, lists, quotes, code blocks and tables.
QString markdownImportBenchText() {
    QString out;
    out.reserve(14 << 20);
    // Mostly CJK: about 1.35 bytes of UTF-8 a character.
    for (int i = 0; out.size() * 135 / 100 < 13'000'000; ++i) {
        out += QStringLiteral("## 第 %1 节 Section %1\n\n").arg(i);
        out += QStringLiteral("这是第 %1 段正文，含 **加粗**、*斜体*、`code` 与 [链接](https://example.org/%1) ，"
                              "and some Latin words to mix the scripts.\n\n")
                   .arg(i);
        out += QStringLiteral("- 列表项 %1\n- 第二项 with `inline`\n  - 嵌套项\n\n1. 第一\n2. 第二\n\n").arg(i);
        if (i % 4 == 0)
            out += QStringLiteral("> 引用 %1 的一行\n> 和第二行\n\n").arg(i);
        if (i % 8 == 0)
            out += QStringLiteral("```cpp\nint f%1() { return %1; }\n```\n\n").arg(i);
        if (i % 16 == 0)
            out += QStringLiteral("| 列 A | 列 B |\n| --- | --- |\n| %1 | 值 |\n| 二 | **粗** |\n\n").arg(i);
    }
    return out;
}

struct MarkdownImportBenchFile {
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
    MarkdownImportBenchFile() {
        path = dir.filePath(QStringLiteral("长文.md"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        bytes = file.write(markdownImportBenchText().toUtf8());
    }
};

void BM_MarkdownImportOf13MBFile(benchmark::State &state) {
    bench::BenchSpace space;
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    MarkdownImportBenchFile file;
    ZorvWebAssetsFileManager assets(space.id);
    qsizetype jsonSize = 0;
    for (auto _ : state) {
        const MarkdownImportContent content = test::run(convertMarkdownImportFile(assets, file.path));
        jsonSize = content.json.size();
    }
    state.counters["file_mb"] = double(file.bytes) / (1 << 20);
    state.counters["json_mchars"] = double(jsonSize) / 1e6;
    bench::settle();
    LogUtil::setSink(previous);
}
BENCHMARK(BM_MarkdownImportOf13MBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The conversion's steps one after the other on this thread, as the worker runs them: the
// parse of each piece, the round of its blocks through a document, their JSON.
void BM_MarkdownImportStepsOf13MBFile(benchmark::State &state) {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    MarkdownImportBenchFile file;
    QFile in(file.path);
    in.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(in.readAll());
    double parseMs = 0, documentMs = 0, jsonMs = 0;
    std::size_t blocks = 0;
    for (auto _ : state) {
        parseMs = documentMs = jsonMs = 0;
        blocks = 0;
        QElapsedTimer t;
        editor::MarkdownPieces pieces(text, editor::MarkdownImageSources::userFile);
        std::string utf8;
        while (!pieces.atEnd()) {
            t.start();
            editor::ElementList elements = pieces.next();
            parseMs += double(t.nsecsElapsed()) / 1e6;
            blocks += elements.size();
            for (std::size_t from = 0; from < elements.size(); from += 256) {
                editor::ElementList batch;
                for (std::size_t i = from; i < std::min(elements.size(), from + 256); ++i)
                    batch.push_back(std::move(elements[i]));
                t.start();
                const editor::ElementList stored = editor::yDocToZovElements(*editor::elementsToYDoc(batch));
                documentMs += double(t.nsecsElapsed()) / 1e6;
                t.start();
                for (const auto &element : stored)
                    if (element)
                        element->appendJson(utf8);
                jsonMs += double(t.nsecsElapsed()) / 1e6;
            }
        }
        benchmark::DoNotOptimize(utf8.data());
    }
    state.counters["parse_ms"] = parseMs;
    state.counters["document_round_ms"] = documentMs;
    state.counters["json_ms"] = jsonMs;
    state.counters["blocks"] = double(blocks);
    LogUtil::setSink(previous);
}
BENCHMARK(BM_MarkdownImportStepsOf13MBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// With ZORV_MARKDOWN_CORPUS set to a folder (scripts/markdown-corpus.sh), prints the SHA-256 of
// the stored form of each *.md file below it instead, to compare two builds' imports.
int markdownImportCorpusDigests(const QString &folder) {
    bench::BenchSpace space;
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ZorvWebAssetsFileManager assets(space.id);
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.md"), QStringLiteral("*.markdown")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &path : files) {
        QByteArray digest;
        try {
            const MarkdownImportContent content = test::run(convertMarkdownImportFile(assets, path));
            digest = QCryptographicHash::hash(content.json.toUtf8(), QCryptographicHash::Sha256).toHex();
        } catch (const std::exception &e) {
            digest = QByteArray("failed: ") + e.what();
        }
        std::printf("%s %s\n", digest.constData(), QDir(folder).relativeFilePath(path).toUtf8().constData());
    }
    LogUtil::setSink(previous);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const QByteArray corpus = qgetenv("ZORV_MARKDOWN_CORPUS");
    if (!corpus.isEmpty()) {
        zorv::settleAllocatorBounds();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return markdownImportCorpusDigests(QString::fromLocal8Bit(corpus));
    }
    return zorv::test::runBenchmarks<QGuiApplication>(argc, argv);
}
