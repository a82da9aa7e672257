// Note workspace speed: the PDF export of a note of 500 mixed blocks, of a ragged table and
// of a long numbered list, and the walk of a 5 MB note content for the pictures and videos
// its card previews.
#include "core/config/config_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/service/note_card_media_resources.h"
#include "features/note/service/pdf_export_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/process_memory.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// 500 blocks: headings, paragraphs, list and check items, code, tables, dividers and pictures.
std::string fiveHundredBlocks(const SpaceAssetFolders &folders) {
    // The image block names its picture by path, so a real file is written into the assets folder.
    // The caller's temporary folder must live until the export is done.
    const QString dir = folders.assets + QStringLiteral("/bench-picture");
    QDir().mkpath(dir);
    const QString picture = dir + QStringLiteral("/bench-picture.png");
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    image.save(picture);
    Json blocks = Json::array();
    for (int i = 0; i < 500; ++i) {
        const std::string n = std::to_string(i);
        // Each run of ten blocks has the same mix. Over 500 blocks that makes 50 titles, 150
        // paragraphs, and 50 each of numbered items, check items, code blocks, tables and quotes;
        // the last 50 are shared by pictures and dividers.
        switch (i % 10) {
        case 0:
            // Heading levels go round 1, 2, 3: block 0 gets 1, block 10 gets 2, block 20 gets 3
            // and block 30 gets 1 again.
            blocks.push_back({{"type", "title"}, {"level", 1 + i % 3}, {"text", "标题 " + n}});
            break;
        case 1:
        case 2:
        case 3:
            blocks.push_back({{"type", "text"},
                              {"level", 0},
                              {"text", "第 " + n + " 段正文，包含中文与 Latin words，长到足以在页面宽度内换行好几次。" +
                                           std::string("The quick brown fox jumps over the lazy dog. ") + "再来一些文字。"}});
            break;
        case 4:
            blocks.push_back({{"type", "text"}, {"level", 0}, {"text", "有序项 " + n}, {"itemType", "oli"}});
            break;
        case 5:
            // Half of the check items are ticked: block 5 is, block 15 is not, block 25 is again.
            blocks.push_back({{"type", "text"}, {"level", 0}, {"text", "待办 " + n}, {"itemType", "check"}, {"checked", i % 20 == 5}});
            break;
        case 6:
            blocks.push_back({{"type", "code"}, {"level", 0}, {"code", "for (int i = 0; i < " + n + "; ++i)\n    sum += i;"}, {"language", "cpp"}});
            break;
        case 7: {
            // Three rows of two cells, where each cell is itself a text block and not a bare
            // string.
            Json rows = Json::array();
            for (int r = 0; r < 3; ++r)
                rows.push_back(Json::array({{{"type", "text"}, {"level", 0}, {"text", "单元格 " + std::to_string(r)}},
                                            {{"type", "text"}, {"level", 0}, {"text", "cell " + n}}}));
            blocks.push_back({{"type", "table"}, {"level", 0}, {"rows", rows}});
            break;
        }
        case 8:
            blocks.push_back({{"type", "quote"}, {"level", 0}, {"text", "引用 " + n}});
            break;
        default:
            // Only blocks ending in 9 get here, so this picks 9, 59, 109 and so on: 10 pictures,
            // all from the same file, against 40 dividers.
            if (i % 50 == 9)
                blocks.push_back({{"type", "image"}, {"level", 0}, {"id", "p"}, {"file", picture}, {"width", 800}, {"height", 400}});
            else
                blocks.push_back({{"type", "line"}, {"level", 0}});
        }
    }
    return blocks.dump();
}

} // namespace

static void BM_PdfExportOf500Blocks(benchmark::State &state) {
    QTemporaryDir root;
    SpaceAssetFolders folders;
    folders.root = root.path();
    folders.assets = root.path() + QStringLiteral("/assets");
    // The assets folder is also listed in `all` here; the table and list benches leave that list
    // empty, as their notes have no pictures.
    folders.all << folders.assets;
    const std::string json = fiveHundredBlocks(folders);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Parsed anew in each round, so the time includes the parse and each export starts from
        // fresh elements.
        editor::ElementList blocks = editor::parseElementsJson(json);
        const QByteArray pdf = PdfExportUtils::buildPdfNow(blocks, QStringLiteral("五百块的笔记"), folders);
        bytes = std::size_t(pdf.size());
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_PdfExportOf500Blocks)->Unit(benchmark::kMillisecond);

// A ragged table: one row of 600 cells and 600 rows of one cell (range 0), against a square
// table of about the same number of cells (range 1).
static void BM_PdfExportOfATable(benchmark::State &state) {
    // The ragged table has 1,200 cells in 601 rows, the square one 35 x 35 = 1,225. Filling every
    // row up to the widest would make 601 x 600 = 360,600 cells, so a cost that follows rows times
    // columns shows as a gap between the two ranges.
    const bool ragged = state.range(0) == 0;
    Json rows = Json::array();
    auto cell = [](int n) { return Json{{"type", "text"}, {"level", 0}, {"text", "c" + std::to_string(n)}}; };
    if (ragged) {
        Json wide = Json::array();
        for (int c = 0; c < 600; ++c)
            wide.push_back(cell(c));
        rows.push_back(std::move(wide));
        for (int r = 0; r < 600; ++r)
            rows.push_back(Json::array({cell(r)}));
    } else {
        for (int r = 0; r < 35; ++r) {
            Json row = Json::array();
            for (int c = 0; c < 35; ++c)
                row.push_back(cell(r * 35 + c));
            rows.push_back(std::move(row));
        }
    }
    const std::string json = Json::array({{{"type", "table"}, {"level", 0}, {"rows", rows}}}).dump();
    QTemporaryDir root;
    SpaceAssetFolders folders;
    folders.root = root.path();
    folders.assets = root.path() + QStringLiteral("/assets");
    std::size_t bytes = 0;
    for (auto _ : state) {
        editor::ElementList blocks = editor::parseElementsJson(json);
        bytes = std::size_t(PdfExportUtils::buildPdfNow(blocks, QStringLiteral("表格"), folders).size());
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_PdfExportOfATable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// 12,000 list items in one run: numbered (range 0) against bulleted (range 1).
static void BM_PdfExportOfALongList(benchmark::State &state) {
    // A number depends on the item's place in its run, a bullet does not. Counting back from each
    // item to the start would take about 72 million steps for 12,000 items, so the bulleted list
    // serves as the baseline that would expose it.
    const char *itemType = state.range(0) == 0 ? "oli" : "li";
    Json blocks = Json::array();
    for (int i = 0; i < 12000; ++i)
        blocks.push_back({{"type", "text"}, {"level", 0}, {"text", "项 " + std::to_string(i)}, {"itemType", itemType}});
    const std::string json = blocks.dump();
    QTemporaryDir root;
    SpaceAssetFolders folders;
    folders.root = root.path();
    folders.assets = root.path() + QStringLiteral("/assets");
    for (auto _ : state) {
        editor::ElementList parsed = editor::parseElementsJson(json);
        // The PDF is not used further, so DoNotOptimize keeps its result from being dropped.
        benchmark::DoNotOptimize(PdfExportUtils::buildPdfNow(parsed, QStringLiteral("列表"), folders));
    }
}
BENCHMARK(BM_PdfExportOfALongList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_NoteCardMediaOf5MB(benchmark::State &state) {
    // Rich-text like content: paragraphs with runs, pictures and videos nested in blocks.
    Json doc = Json::array();
    std::size_t size = 0;
    // The loop stops with the first block that brings the sum to 5,242,880 bytes. The sum leaves
    // out the array's commas and brackets, so the finished text is slightly larger.
    for (int i = 0; size < 5 * 1024 * 1024; ++i) {
        Json block = {{"type", "paragraph"},
                      {"blockId", "b" + std::to_string(i)},
                      {"children", Json::array({{{"text", std::string(120, 'x')}, {"bold", true}},
                                                {{"text", "中文内容 " + std::to_string(i)}, {"color", 4278190080u}}})}};
        // One block in 25 carries a picture, and the ids repeat after 400: block 0 has asset-0,
        // block 25 has asset-1 and block 10000 has asset-0 again. The content therefore holds
        // repeated pictures as well.
        if (i % 25 == 0)
            block["children"].push_back({{"type", "image"}, {"assetId", "asset-" + std::to_string((i / 25) % 400)}, {"width", 300}});
        // A multiple of 200 is also one of 25, so each block with a video has a picture too.
        if (i % 200 == 0)
            block["children"].push_back({{"type", "video"}, {"id", "v" + std::to_string(i)}, {"url", "https://v/" + std::to_string(i)}, {"aspect_ratio", "1.78"}});
        size += block.dump().size();
        doc.push_back(std::move(block));
    }
    // Built and converted once before the loop, so only the walk over the finished string is
    // timed.
    const QString content = QString::fromStdString(doc.dump());
    for (auto _ : state) {
        const NoteCardMediaResources media = NoteCardMediaResources::fromNoteContent(content);
        // Keeps a walk that finds nothing from passing as a fast one. The 400 is the number of
        // different asset ids made above, with repeats counted once; change both together.
        if (media.imageSources().size() != 400 || media.videos().isEmpty())
            state.SkipWithError("media not found");
    }
    // Measured as UTF-8, the encoding in which the loop above counted its 5 MB; the QString itself
    // stores UTF-16.
    state.counters["content_mb"] = double(content.toUtf8().size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_NoteCardMediaOf5MB)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Must come before the application object, which loads the platform plugin when it is
    // constructed. A platform already set in the environment is kept; otherwise no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Takes the benchmark flags out of argv, so it must run before the benchmarks are started;
    // flags such as the filter have no effect otherwise.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
