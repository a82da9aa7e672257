// The note export dialogs' speed: the PDF of a rich-text note of 2,000 blocks with 50
// pictures, laid out on a worker while the UI thread keeps turning, and the PNG of a
// 500-block note drawn whole, with its peak memory.
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/ui/detail/pdf/rich_text_pdf_layout.h"
#include "features/note/desktop/detail/png/rich_text_export_picture.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// Peak resident memory of the process (VmHWM), in MB; resetPeak starts a new peak.
double exportBenchPeakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:  204800 kB" loses its 6-character label and its padding, and the
    // first word left, 204800 kB, gives 200 MB. A missing line gives 0, as does a status file that
    // can't be opened.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
void exportBenchResetPeak() {
    // Writing 5 to clear_refs makes the kernel lower the peak to the memory resident now. If the
    // file can't be opened the old peak stays, and a later reading shows a rise only once memory
    // goes above it.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

Json exportBenchText(const std::string &id, const std::string &type, const std::string &text, Json attrs = nullptr) {
    Json block = {{"id", id}, {"type", type}, {"content", Json::array({{{"type", "text"}, {"text", text}}})}};
    // A null attrs leaves the key out of the block altogether, rather than writing it as null.
    if (!attrs.is_null())
        block["attrs"] = attrs;
    return block;
}

// Mixed blocks: headings, paragraphs, list and check items, quotes, code, tables, callouts,
// files and dividers; every `pictureEvery`-th block a picture when pictures are given.
std::vector<richtext::BlockPtr> exportBenchBlocks(int count, const QStringList &pictures, int pictureEvery) {
    Json blocks = Json::array();
    int picture = 0;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string id = "b" + n;
        // The empty check comes first, so a caller without pictures may pass 0 for pictureEvery
        // without a division by zero. With 40, the blocks 39, 79 and so on up to 1999 become
        // pictures: 50 in 2,000, each in place of the kind its index would have had.
        if (!pictures.isEmpty() && i % pictureEvery == pictureEvery - 1) {
            // The files are used in turn, so 50 picture blocks over 10 files show each file five
            // times.
            blocks.push_back({{"id", id}, {"type", "image"}, {"file", pictures[picture++ % pictures.size()].toStdString()},
                              {"caption", "图 " + n}});
            continue;
        }
        switch (i % 12) {
        case 0:
            blocks.push_back(exportBenchText(id, "heading", "第 " + n + " 节 标题", {{"level", 1 + i % 3}}));
            break;
        case 1:
        case 2:
        case 3:
            blocks.push_back(exportBenchText(id, "paragraph",
                                             "第 " + n + " 段正文，包含中文与 Latin words，长到足以在页面宽度内换行好几次。"
                                             "The quick brown fox jumps over the lazy dog. 再来一些文字。"));
            break;
        case 4:
            blocks.push_back(exportBenchText(id, "listItem", "有序项 " + n, {{"listType", "ordered"}}));
            break;
        case 5:
            // This case sees i = 5, 17, 29, 41 and so on; i % 24 is 5 for every other one, so
            // checked and unchecked items alternate.
            blocks.push_back(exportBenchText(id, "listItem", "待办 " + n, {{"listType", "check"}, {"checked", i % 24 == 5}}));
            break;
        case 6:
            blocks.push_back({{"id", id}, {"type", "code"}, {"code", "for (int i = 0; i < " + n + "; ++i)\n    sum += i; // 求和"},
                              {"language", "cpp"}});
            break;
        case 7: {
            Json rows = Json::array();
            for (int r = 0; r < 3; ++r) {
                Json row = Json::array();
                // Cell and paragraph ids are built from the block's id to stay distinct: in block
                // b7, row 1, column 2 is cell "b7-12" with paragraph "b7p5".
                for (int c = 0; c < 3; ++c)
                    row.push_back({{"id", id + "-" + std::to_string(r) + std::to_string(c)},
                                   {"blocks", Json::array({exportBenchText(id + "p" + std::to_string(r * 3 + c), "paragraph",
                                                                           "单元格 " + std::to_string(r) + "," + std::to_string(c))})},
                                   {"isHeader", r == 0}});
                rows.push_back(row);
            }
            blocks.push_back({{"id", id}, {"type", "table"}, {"table", {{"rows", rows}}}});
            break;
        }
        case 8:
            blocks.push_back(exportBenchText(id, "quote", "引用 " + n + "：好的导出，是别人打开就能读懂的导出。"));
            break;
        case 9:
            blocks.push_back({{"id", id}, {"type", "callout"}, {"variant", "info"}, {"title", "提示"},
                              {"content", Json::array({{{"type", "text"}, {"text", "提示内容 " + n}}})}});
            break;
        case 10:
            blocks.push_back({{"id", id}, {"type", "file"}, {"name", "附件" + n + ".pdf"}, {"size", 1536 * (i + 1)}});
            break;
        default:
            blocks.push_back({{"id", id}, {"type", "divider"}});
        }
    }
    // The blocks go through the codec as a JSON document, so the benchmarks lay out what the
    // decoder yields and not nodes built by hand.
    const Json doc = {{"version", 1}, {"blocks", blocks}};
    return richtext::RichTextJsonCodec::decodeUtf8(doc.dump())->blocks();
}

} // namespace

// 2,000 blocks with 50 pictures (1600 × 1000 PNGs in the space's asset folder), laid out and
// written on a worker; ui_max_gap_ms is the longest the UI thread's 5 ms timer was held up.
static void BM_RichTextPdfOf2000BlocksWith50Pictures(benchmark::State &state) {
    QTemporaryDir root;
    SpaceAssetFolders folders;
    folders.root = root.path();
    folders.assets = root.path() + QStringLiteral("/assets");
    folders.all << folders.assets;
    QStringList pictures;
    for (int i = 0; i < 10; ++i) {
        // arg() fills both %1 with the same number, giving /p3/p3.png for 3. Each picture has its
        // own folder, which must be made first because QImage::save creates no directories.
        const QString path = folders.assets + QStringLiteral("/p%1/p%1.png").arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(1600, 1000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 36, 160, 200));
        image.save(path);
        pictures << path;
    }
    RichTextPdfInput input;
    input.blocks = exportBenchBlocks(2000, pictures, 40);
    input.title = QStringLiteral("两千块的笔记");
    // One default entry for each block, so this has to follow the line that fills input.blocks.
    input.resolvedImages.resize(input.blocks.size());
    input.folders = folders;
    // Kept outside the loop, so the counter reports the worst gap of all iterations, while bytes
    // holds the size of the last PDF.
    double maxGap = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QFutureWatcher<QByteArray> watcher;
        // Connected before setFuture, so that a render which finishes at once still ends the loop.
        QObject::connect(&watcher, &QFutureWatcher<QByteArray>::finished, &loop, &QEventLoop::quit);
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart() returns the milliseconds since the last tick and starts again from zero.
            // An idle UI thread gives about 5; one blocked for 40 ms gives 40 or more.
            maxGap = std::max(maxGap, double(gap.restart()));
        });
        tick.start();
        // The worker reads input by reference. That holds because loop.exec() returns only after
        // the finished signal, and the UI thread doesn't change input meanwhile.
        watcher.setFuture(QtConcurrent::run([&input] { return RichTextPdfLayout::render(input); }));
        loop.exec();
        bytes = std::size_t(watcher.result().size());
    }
    state.counters["pdf_mb"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["ui_max_gap_ms"] = maxGap;
}
// The rendering runs on another thread, so the CPU time of this one would miss nearly all of it;
// wall-clock time is what counts here.
BENCHMARK(BM_RichTextPdfOf2000BlocksWith50Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The PNG of a 500-block note drawn whole at the pixel ratio of the argument (1 or 2).
static void BM_RichTextPngOf500Blocks(benchmark::State &state) {
    const double ratio = double(state.range(0));
    // No pictures are passed, so the 0 for pictureEvery is never used as a divisor.
    const std::vector<richtext::BlockPtr> blocks = exportBenchBlocks(500, {}, 0);
    const std::vector<NoteExportBlock> exportBlocks(blocks.begin(), blocks.end());
    // Reset after the blocks are built and before the first picture, so their construction doesn't
    // count as part of the peak. The reading right after it is the base that peak_rise_mb is taken
    // from, and each run of the function starts its own.
    exportBenchResetPeak();
    const double before = exportBenchPeakMb();
    std::size_t bytes = 0;
    double height = 0;
    for (auto _ : state) {
        RichTextExportPicture picture(exportBlocks, QStringLiteral("五百块的笔记"), {});
        picture.setBackgroundColor(Qt::white);
        height = picture.pictureHeight();
        bytes = std::size_t(picture.renderPng(ratio).size());
    }
    state.counters["picture_height"] = height;
    state.counters["png_mb"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = exportBenchPeakMb();
    state.counters["peak_rise_mb"] = exportBenchPeakMb() - before;
}
BENCHMARK(BM_RichTextPngOf500Blocks)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before that. A value given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes its own options out of argc and argv first, and the benchmark library
    // then parses what remains. It must outlive the runs, which use its event loop and fonts.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
