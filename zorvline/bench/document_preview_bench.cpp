// Document preview: the content height estimate of a note of 10,000 mixed blocks, which a
// preview sized to its content runs on every layout pass (target: under 5 ms), both over
// the block list and through a loaded preview controller.
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// Paragraphs of varied length (some with line breaks), code, callouts, pictures, videos,
// tables, files and dividers.
BlockVector tenThousandBlocks() {
    std::vector<BlockPtr> blocks;
    blocks.reserve(10000);
    const QString sentence = QStringLiteral("第一段正文，中文与 Latin words 混排，足够在一行里换行。");
    for (int i = 0; i < 10000; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        // Digits 0 to 5 give six special kinds with 1,000 blocks each; digits 6 to 9 fall to the
        // default, which makes 4,000 paragraphs. Neighbouring blocks are thus mostly of different
        // kinds.
        switch (i % 10) {
        case 0: {
            CodeBlockFields code{QStringLiteral("for (int i = 0; i < n; ++i)\n    sum += i;\nreturn sum;"), QStringLiteral("cpp")};
            blocks.push_back(CodeBlockNode::create(id, code));
            break;
        }
        case 1: {
            ImageBlockFields image;
            // Heights vary from 181 to 471, since i ends in 1 here: block 291 gets 471 and block
            // 301 is back at 181.
            image.showHeight = 180 + i % 300;
            // Every second picture has a caption, blocks 1 and 21 but not 11, so the estimate
            // meets both cases.
            image.caption = i % 20 == 1 ? QStringLiteral("图注") : QString();
            blocks.push_back(ImageBlockNode::create(id, image));
            break;
        }
        case 2: {
            VideoBlockFields video;
            // Half of the videos carry a ratio of 4:3 and the others none, so the estimate also
            // has to deal with a missing one.
            video.aspectRatio = i % 20 == 2 ? std::optional<double>(4.0 / 3.0) : std::nullopt;
            blocks.push_back(VideoBlockNode::create(id, video));
            break;
        }
        case 3:
            blocks.push_back(FileBlockNode::create(id));
            break;
        case 4:
            blocks.push_back(CalloutBlockNode::create(id, InlineList({TextRun::create(sentence.repeated(2))})));
            break;
        case 5:
            blocks.push_back(DividerBlockNode::create(id));
            break;
        default:
            // One to seven sentences, and a second short line unless i is divisible by 3. Block 16
            // has three sentences and the break; block 9 has three sentences without it.
            blocks.push_back(TextBlockNode::paragraph(
                id, InlineList({TextRun::create(sentence.repeated(1 + i % 7) + (i % 3 ? QStringLiteral("\n短行") : QString()))})));
            break;
        }
    }
    return BlockVector(std::move(blocks));
}

void BM_EstimateContentHeightOf10000Blocks(benchmark::State &state) {
    const BlockVector list = tenThousandBlocks();
    // The static estimate takes a std::vector, so the pointers are copied into one before the loop
    // and the copy stays out of the figure.
    const std::vector<BlockPtr> blocks(list.begin(), list.end());
    for (auto _ : state) {
        // The arguments are the same as in the controller benchmark below, so the two figures
        // differ only by what the controller adds.
        const double height = ZorvRichTextDocumentPreviewController::estimateContentHeight(blocks, 14, 32, 960);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_EstimateContentHeightOf10000Blocks)->Unit(benchmark::kMillisecond);

void BM_PreviewControllerEstimateOf10000Blocks(benchmark::State &state) {
    // The blocks go through the JSON codec because the controller takes its document as text.
    // Encoding and constructing both happen before the loop, so the figure is for the estimate on
    // a controller that is already loaded.
    const QString content = RichTextJsonCodec::encode(*RichTextDocument::create(1, tenThousandBlocks()));
    ZorvRichTextDocumentPreviewController controller(content, QStringLiteral("bench-space"));
    // Without a document the estimate would have no blocks to measure, so the benchmark ends with
    // an error before its loop begins.
    if (!controller.canRender()) {
        state.SkipWithError("the document did not load");
        return;
    }
    for (auto _ : state) {
        const double height = controller.estimateContentHeight(14, 32, 960);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_PreviewControllerEstimateOf10000Blocks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
