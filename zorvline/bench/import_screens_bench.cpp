// The import screens at size: 1,000 Markdown files of 10 KB imported into notes (with the
// longest time the event loop went without turning), a folder walk of 20,000 entries, a
// Zorvdoc repository of 2,000 pages and 500 images taken over, and the progress page with
// 5,000 log lines repainting after one new snapshot.
#include "bench_space.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_controller.h"
#include "parts/import/markdown/markdown_import_content.h"
#include "features/import_export/desktop/import/progress/desktop_import_progress_page.h"
#include "parts/import/widgets/import_widgets.h"
#include "features/note/desktop/import_markdown/import_markdown_controller.h"
#include "zorvline_shared/json.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace zorv;
using zorv::test::run;

namespace {

// The longest gap between turns of the event loop while it lives.
class ImportLoopGaps {
public:
    ImportLoopGaps() {
        _timer.setInterval(1);
        // Each firing takes the time since the one before and starts the clock anew. Firings at 1,
        // 2 and 50 ms leave 48 as the longest gap. With an interval of 1 ms, even an idle loop
        // shows about that much.
        QObject::connect(&_timer, &QTimer::timeout, [this] { _longest = std::max(_longest, _clock.restart()); });
        _clock.start();
        _timer.start();
    }
    // Counts the gap still open as well: if the loop never turned, no firing was recorded and the
    // elapsed time is the whole answer. For the same reason it must be read right after the
    // measured work, since the value goes on growing.
    qint64 longestMs() const { return std::max(_longest, _clock.elapsed()); }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
};

void writeBenchFile(const QString &path, const QByteArray &bytes) {
    // Opening a file for writing does not create its folders, so the missing ones are made first.
    // An existing file is replaced.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QByteArray tenKilobytesOfMarkdown(int i) {
    QByteArray md = "# 笔记 " + QByteArray::number(i) + "\n\n";
    // The size counts UTF-8 bytes, not characters. Whole paragraphs are added, so the file ends up
    // to one paragraph above 10,240 bytes and never in the middle of a character.
    while (md.size() < 10 * 1024)
        md += "这是一段用于测试导入速度的正文，包含 **加粗**、*斜体* 和 `代码`。Some English words as well.\n\n- 条目一\n- 条目二\n\n";
    return md;
}

void BM_MarkdownImportOf1000FilesIntoNotes(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::BenchSpace space;
        // The controller is given no space id, so the new space has to be the current one before
        // the controller is made.
        run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        // Declared before the controller, so the folder with the source files outlives it.
        QTemporaryDir files;
        note_import::ImportMarkdownController c;
        for (int i = 0; i < 1000; ++i) {
            const QString path = files.filePath(QStringLiteral("%1.md").arg(i));
            writeBenchFile(path, tenKilobytesOfMarkdown(i));
            c.addFile(path);
        }
        state.ResumeTiming();
        const double cpu0 = bench::threadSeconds();
        // Made after the preparation, as its clock starts at once and writing the 1,000 files
        // would otherwise count as one long gap.
        ImportLoopGaps gaps;
        run(c.startImport());
        state.counters["longest_loop_gap_ms"] = double(gaps.longestMs());
        state.counters["ui_thread_cpu_s"] = bench::threadSeconds() - cpu0;
        // Nothing here stops the run on an incomplete import. A count below 1,000 tells that the
        // time does not stand for the full work.
        state.counters["imported"] = c.successCount();
    }
}
BENCHMARK(BM_MarkdownImportOf1000FilesIntoNotes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A long Markdown document of about `bytes`: headings, paragraphs with inline marks, lists,
// quotes, code blocks and tables, in Chinese and English.
QByteArray largeMarkdownDocument(qint64 bytes) {
    QByteArray md;
    // The length is tested between sections only, so the last one may run past `bytes`. A section
    // is far shorter than the extra 4,096 bytes, so the array never has to grow.
    md.reserve(bytes + 4096);
    for (int i = 0; md.size() < bytes; ++i) {
        md += "## 第 " + QByteArray::number(i) + " 节 Section\n\n";
        md += "这是一段较长的正文，包含 **加粗**、*斜体*、`行内代码` 和 [链接](https://example.com/" + QByteArray::number(i) +
              ")。The quick brown fox jumps over the lazy dog, again and again, to fill the line.\n\n";
        md += "- 条目一 item one\n- 条目二 item two\n  - 子条目 nested\n1. 第一步\n2. 第二步\n\n";
        md += "> 引用的一段话 quoted text\n\n";
        // Sections 0, 4, 8 and so on get a code block, and 0, 8, 16 a table too, so a section with
        // a table also has a code block.
        if (i % 4 == 0)
            md += "```cpp\nint main() {\n    return " + QByteArray::number(i) + ";\n}\n```\n\n";
        if (i % 8 == 0)
            md += "| 名称 | 数量 | 说明 |\n| --- | --- | --- |\n| 苹果 | 3 | 红色 |\n| 香蕉 | 5 | 黄色 |\n\n";
    }
    return md;
}

// Kilobytes of a line of /proc/self/status.
qint64 importStatusKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Takes the first word after the field, so the field must include its colon. The result is in
    // whole KiB, and 0 if the file cannot be opened or has no such line.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toLongLong();
    return 0;
}

// One large Markdown file (1.6, 3.2 and 13 MB) imported into a note: the longest time the
// event loop went without turning (target: a frame) and the peak growth of the resident
// memory as a multiple of the file (target: 20).
void BM_MarkdownImportOfOneLargeFile(benchmark::State &state) {
    // The argument counts units of 102,400 bytes: 16 gives 1,638,400 bytes and 130 gives
    // 13,312,000.
    const qint64 bytes = state.range(0) * 100 * 1024;
    for (auto _ : state) {
        state.PauseTiming();
        bench::BenchSpace space;
        run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        QTemporaryDir files;
        note_import::ImportMarkdownController c;
        const QString path = files.filePath(QStringLiteral("大文件.md"));
        writeBenchFile(path, largeMarkdownDocument(bytes));
        c.addFile(path);
        // The space's database is open, as in a space in use: its creation is not the import's.
        run(NoteServiceImpl::getInstance(space.id).queryCount());
        bench::settle();
        // The peak of the resident memory starts again from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        // The close is what sends the buffered "5" to the kernel. Left to the destructor, the
        // reset would come at the end of the round, after the peak has been read.
        clear.close();
        const qint64 before = importStatusKiB("VmRSS:");
        state.ResumeTiming();
        ImportLoopGaps gaps;
        run(c.startImport());
        state.counters["longest_loop_gap_ms"] = double(gaps.longestMs());
        // Both readings are in KiB, hence the factor 1024. A growth of 130,000 KiB for the file of
        // 13,312,000 bytes gives 10.
        state.counters["peak_growth_x_file"] = double(importStatusKiB("VmHWM:") - before) * 1024 / double(bytes);
        state.counters["imported"] = c.successCount();
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_MarkdownImportOfOneLargeFile)->Arg(16)->Arg(32)->Arg(130)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderWalkOf20000Entries(benchmark::State &state) {
    QTemporaryDir root;
    // 100 folders of 199 files each (every other one Markdown): 20,000 entries.
    for (int d = 0; d < 100; ++d) {
        // Each round makes two nested folders and 198 files, 200 entries in all, which gives
        // 20,000 over the 100 rounds. The odd numbers become Markdown files, 99 a folder and 9,900
        // in total.
        const QString dir = root.filePath(QStringLiteral("目录 %1/子目录").arg(d));
        QDir().mkpath(dir);
        for (int f = 0; f < 198; ++f)
            writeBenchFile(dir + QStringLiteral("/%1.%2").arg(f).arg(f % 2 ? QStringLiteral("md") : QStringLiteral("txt")), "x");
    }
    qsizetype found = 0;
    for (auto _ : state) {
        // One instance spans both walks, so the gap reported is the longer of the two. The tree is
        // only read, so all rounds share it.
        ImportLoopGaps gaps;
        const QStringList files = run(listMarkdownImportFiles(root.path()));
        const QList<MarkdownWalkEntry> tree = run(walkMarkdownImportFolder(root.path()));
        found = files.size();
        benchmark::DoNotOptimize(tree.size());
        state.counters["longest_loop_gap_ms"] = double(gaps.longestMs());
    }
    state.counters["files"] = double(found);
}
BENCHMARK(BM_FolderWalkOf20000Entries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZorvdocImportOf2000PagesAnd500Images(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::BenchSpace space;
        run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        QTemporaryDir repo;
        const QString docs = repo.filePath(QStringLiteral("docs"));
        writeBenchFile(docs + QStringLiteral("/docInfo.json"), R"({"projectName":"基准仓库"})");
        Json tabs = Json::array();
        for (int g = 0; g < 20; ++g) {
            Json children = Json::array();
            for (int p = 0; p < 100; ++p) {
                // The uuid ties the two places of a page together: its entry in the tree of
                // docPages.json and the folder of its text. Group 3, page 7 is p3_7, stored in
                // pages/g3/p3_7/json/doc.json, where g3 is also the uuid of its tab.
                const std::string uuid = "p" + std::to_string(g) + "_" + std::to_string(p);
                children.push_back({{"docPage", {{"uuid", uuid}, {"title", "页面 " + std::to_string(p)}, {"orderIndex", p}}}});
                const Json page = Json::array({{{"type", "text"}, {"level", 0}, {"text", "正文 " + uuid}}});
                writeBenchFile(docs + QStringLiteral("/pages/g%1/%2/json/doc.json").arg(g).arg(QString::fromStdString(uuid)),
                               QByteArray::fromStdString(page.dump()));
            }
            tabs.push_back({{"uuid", "g" + std::to_string(g)}, {"title", "分组 " + std::to_string(g)}, {"docTree", {{"children", children}}}});
        }
        // Written after the loop because it holds the tree of all 20 groups at once.
        writeBenchFile(docs + QStringLiteral("/docPages.json"), QByteArray::fromStdString(Json{{"tabs", tabs}}.dump()));
        QImage picture(32, 32, QImage::Format_RGB32);
        for (int i = 0; i < 500; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // QImage::save does not create folders, so each picture's own folder has to exist
            // before it.
            QDir().mkpath(docs + QStringLiteral("/assets/") + id);
            // The hue must stay below 360, so colours repeat: pictures 0 and 360 have the same
            // pixels under different ids. The pages hold one text item each and mention none of
            // the pictures.
            picture.fill(QColor::fromHsv(i % 360, 200, 200));
            picture.save(docs + QStringLiteral("/assets/") + id + u'/' + id + QStringLiteral(".png"));
        }
        ImportZorvdocController c;
        c.repoPath = repo.path();
        state.ResumeTiming();
        ImportLoopGaps gaps;
        // The time covers both steps, and the scan of the repository comes first.
        run(c.scanZorvdocRepo());
        run(c.startImport());
        state.counters["longest_loop_gap_ms"] = double(gaps.longestMs());
        state.counters["pages"] = c.successCount();
        state.counters["nodes"] = c.processedNodes;
    }
}
BENCHMARK(BM_ZorvdocImportOf2000PagesAnd500Images)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgressPageWith5000LinesRepaintsOneNewSnapshot(benchmark::State &state) {
    ImportTask t;
    t.id = QStringLiteral("import_bench");
    t.status = ImportStatus::processing;
    t.total = 10000;
    t.startTime = Moment::now();
    for (int i = 0; i < 5000; ++i)
        t.logs.append({ImportLogLevel(i % 4), QStringLiteral("第 %1 行：导入笔记「会议纪要」").arg(i), Moment::now(), std::nullopt});
    // The task is published before the page is built, and the controller gets the same id, so the
    // page starts with all 5,000 lines. The snapshot is a constant copy, which later work on `t`
    // does not touch.
    DataImportCoordinator::instance().currentTask.setValue(std::make_shared<const ImportTask>(t));
    DesktopImportProgressPage page(new DesktopImportProgressController(t.id));
    page.resize(1200, 800);
    page.show();
    bench::settle();
    // The first full painting is done here, so that the loop measures the reaction to a new
    // snapshot and not the first showing.
    page.repaint();
    int i = 0;
    for (auto _ : state) {
        // Making the snapshot is the coordinator's work; the page's share is measured.
        state.PauseTiming();
        // Copied from `t` and not from the snapshot before, so each round shows 5,001 lines
        // however many rounds are run. Round 3 has current 3, progress 0.0003 and its own last
        // line.
        ImportTask next = t;
        next.current = ++i;
        next.progress = double(i) / t.total;
        next.logs.append({ImportLogLevel::info, QStringLiteral("新的一行 %1").arg(i), Moment::now(), std::nullopt});
        state.ResumeTiming();
        DataImportCoordinator::instance().currentTask.setValue(std::make_shared<const ImportTask>(std::move(next)));
        // No event loop runs here, so events posted by the change are delivered by hand. The
        // repaint after it paints at once, which keeps both inside the measured round.
        QCoreApplication::sendPostedEvents();
        page.repaint();
    }
    // -1 stands for a page without a log list, to keep it apart from a list that painted no rows.
    state.counters["rows_painted"] = page.logList() ? page.logList()->rowsPainted() : -1;
    state.counters["card_builds"] = page.cardBuildCount();
}
BENCHMARK(BM_ProgressPageWith5000LinesRepaintsOneNewSnapshot)->Unit(benchmark::kMillisecond);

} // namespace

// The progress page is a widget, so a QApplication is needed; a QCoreApplication would not do.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
