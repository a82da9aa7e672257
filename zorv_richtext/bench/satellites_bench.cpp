// The editor with every satellite attached: a keystroke while find has a query, a full
// statistics count, laying out a long paragraph with inline embeds, and one input
// method event from the view to the listeners.
#include "../tests/commands/command_fixtures.h"

#include "testsupport/bench_main.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/controller/zorv_document_stats_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/editor_text_input_client.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rendering/text_layout_service.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <benchmark/benchmark.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Paragraphs with a heading every 50 blocks; every block holds the word "text".
std::vector<BlockPtr> outlinedParagraphs(int count) {
    std::vector<BlockPtr> blocks = paragraphs(count);
    for (int i = 0; i < count; i += 50) {
        BlockAttributes attributes;
        attributes.level = 1 + (i / 50) % 3;
        attributes.indent = 0;
        blocks[size_t(i)] = TextBlockNode::create(QStringLiteral("h%1").arg(i), BlockType::heading,
                                                  runs({QStringLiteral("Section text %1").arg(i)}), attributes);
    }
    return blocks;
}

std::unique_ptr<ZorvEditorBootstrap> editorOver(int blocks) {
    ZorvEditorConfiguration configuration;
    configuration.enableFindReplace = configuration.enableOutline = true;
    configuration.enableDocumentStats = configuration.enableToolbar = true;
    auto bootstrap = ZorvEditorBootstrap::create(configuration);
    bootstrap->controller().replaceDocument(RichTextDocument::create(1, BlockVector(outlinedParagraphs(blocks))));
    bootstrap->findReplaceController()->setQuery(QStringLiteral("text"), false);
    return bootstrap;
}

// A view's stand-in: the input method events it receives go to the client.
class InputTarget : public QObject {
public:
    explicit InputTarget(EditorTextInputClient &client) : _client(client) {}
    bool event(QEvent *event) override {
        if (event->type() != QEvent::InputMethod)
            return QObject::event(event);
        _client.inputMethodEvent(*static_cast<QInputMethodEvent *>(event));
        return true;
    }

private:
    EditorTextInputClient &_client;
};

} // namespace

// One character typed in the middle block, heard by the outline, find (query active,
// a match in every block), statistics, toolbar and slash menu. Target: under 1 ms at 10,000.
static void BM_KeystrokeWithSatellites(benchmark::State &state) {
    const int blocks = int(state.range(0));
    auto bootstrap = editorOver(blocks);
    ZorvRichTextController &controller = bootstrap->controller();
    const auto matches = bootstrap->findReplaceController()->matches().size();
    // In one of 1,000 paragraphs from the middle on, so that no paragraph grows long.
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int index = blocks / 2 + 1 + next++ % 1000;
        const BlockPtr &block = controller.document()->block(index);
        controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(block->id(), index, 0)));
        state.ResumeTiming();
        controller.insertText(QStringLiteral("a"));
    }
    if (bootstrap->findReplaceController()->matches().size() != matches)
        state.SkipWithError("the matches changed");
    if (bootstrap->statsController()->stats() != DocumentStats::fromDocument(*controller.document()))
        state.SkipWithError("the statistics are off");
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_KeystrokeWithSatellites)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Enter in the middle of a paragraph in the middle of the document (a new block after it),
// and the block's type changed to a heading and back, heard by every satellite. Target:
// 16 ms at 100,000 blocks. Each case alternates with its undo so the document keeps its size.
static void BM_StructuralEditWithSatellites(benchmark::State &state) {
    const int blocks = int(state.range(1));
    const bool enter = state.range(0) == 0;
    auto bootstrap = editorOver(blocks);
    ZorvRichTextController &controller = bootstrap->controller();
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A heading and back on the same block; each Enter in another block.
        const int index = blocks / 2 + 1 + (enter ? next : next / 2) % 1000;
        const BlockPtr &block = controller.document()->block(index);
        controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(block->id(), index, 2)));
        state.ResumeTiming();
        if (enter)
            controller.enter(QStringLiteral("split%1").arg(next));
        else
            controller.setBlockType(next % 2 == 0 ? BlockType::heading : BlockType::paragraph);
        state.PauseTiming();
        if (enter)
            controller.undo();
        ++next;
        state.ResumeTiming();
    }
    if (bootstrap->statsController()->stats() != DocumentStats::fromDocument(*controller.document()))
        state.SkipWithError("the statistics are off");
    state.SetLabel(enter ? "enter" : "block type");
}
BENCHMARK(BM_StructuralEditWithSatellites)->ArgsProduct({{0, 1}, {10000, 100000}})->Unit(benchmark::kMillisecond);

// The statistics of 10,000 blocks counted from scratch.
static void BM_DocumentStatsFullCount(benchmark::State &state) {
    const DocumentPtr document = RichTextDocument::create(1, BlockVector(outlinedParagraphs(int(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentStats::fromDocument(*document).wordCount);
}
BENCHMARK(BM_DocumentStatsFullCount)->Arg(10000)->Unit(benchmark::kMillisecond);

// A 2,000-character paragraph with four inline embeds laid out at 640 px.
// Target: under 1 ms.
static void BM_LayoutParagraphWithEmbeds(benchmark::State &state) {
    TextStyleSpec style;
    style.fontSize = 16;
    style.height = 1.75;
    std::vector<InlineSpan> children;
    const QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur 中文 ");
    for (int part = 0; part < 4; ++part) {
        QString text;
        while (text.size() < 500)
            text += words;
        text.truncate(499);
        children.push_back(InlineSpan::text(text));
        children.push_back(part % 2 ? InlineSpan::measuredWidget({40, 20}) : InlineSpan::placeholder());
    }
    const InlineSpan paragraph = InlineSpan::text(QString(), style, std::move(children));
    TextLayoutService service;
    LaidOutTextPtr laidOut;
    for (auto _ : state) {
        service.forget();
        laidOut = service.layout(paragraph, Qt::AlignLeft, Qt::LeftToRight, 640);
        benchmark::DoNotOptimize(laidOut->height());
    }
    state.counters["lines"] = double(laidOut->lines().size());
    state.counters["chars"] = double(laidOut->textLength());
}
BENCHMARK(BM_LayoutParagraphWithEmbeds)->Unit(benchmark::kMicrosecond);

// A committed character delivered as a QInputMethodEvent to the view, applied through
// the client and the controller, and announced to every satellite.
static void BM_InputMethodEventEndToEnd(benchmark::State &state) {
    auto bootstrap = editorOver(int(state.range(0)));
    ZorvRichTextController &controller = bootstrap->controller();
    EditorTextInputClient client(controller, nullptr);
    InputTarget target(client);
    int heard = 0;
    controller.addListener([&heard] { ++heard; });
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int index = int(state.range(0)) / 2 + 1 + next++ % 1000;
        const BlockPtr &block = controller.document()->block(index);
        controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(block->id(), index, 0)));
        heard = 0;
        state.ResumeTiming();
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("a"));
        QCoreApplication::sendEvent(&target, &event);
    }
    if (heard != 1)
        state.SkipWithError("one notification per event");
}
BENCHMARK(BM_InputMethodEventEndToEnd)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
