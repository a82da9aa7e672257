// Scrolling over media: a document of 1,000 images (resolved pictures of several sizes, with
// a paragraph between each) scrolled from top to bottom frame by frame, every frame timed from
// the scroll step to the end of its paint (target 8 ms); and the same with one image selected,
// its floating toolbar following the scroll, counting how often the toolbar moves per frame.
#include "editor_bench_fixture.h"
#include "richtext_fixtures.h"
#include "testsupport/bench_main.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"

#include "widgets/object/object_block_toolbar_overlay_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// A picture the way a resolver's image node draws one: a scaled image.
class PictureNode final : public BlockRenderNode {
public:
    explicit PictureNode(const QImage &image) : _image(image) {}
    double layout(double width) override {
        box()->setSize(QSizeF(width, width / 2));
        return width / 2;
    }
    void paint(QPainter &painter, const QRectF &) const override {
        painter.drawImage(QRectF(QPointF(), box()->size()), _image);
    }

private:
    QImage _image;
};

class PictureResolver final : public ZorvRichTextMediaResolver {
public:
    PictureResolver() : _image(640, 320, QImage::Format_ARGB32_Premultiplied) {
        QPainter painter(&_image);
        QLinearGradient gradient(0, 0, 640, 320);
        gradient.setColorAt(0, QColor(0x5B, 0x9B, 0xD5));
        gradient.setColorAt(1, QColor(0x2F, 0x6B, 0x4F));
        painter.fillRect(_image.rect(), gradient);
    }
    std::unique_ptr<BlockRenderNode> resolve(const EditorViewContext &, const BlockNode &,
                                             ZorvRichTextVideoMediaResolveEntry) override {
        return std::make_unique<PictureNode>(_image);
    }

private:
    QImage _image;
};

std::vector<BlockPtr> imageDocument(int images) {
    std::vector<BlockPtr> blocks;
    const double widths[] = {240, 360, 520, 300};
    for (int i = 0; i < images; ++i) {
        ImageBlockFields fields;
        fields.assetId = QStringLiteral("asset-%1").arg(i);
        fields.width = 1600;
        fields.height = 800 + (i % 3) * 200;
        fields.showWidth = widths[i % 4];
        blocks.push_back(ImageBlockNode::create(QStringLiteral("img%1").arg(i), fields));
        blocks.push_back(para(QStringLiteral("p%1").arg(i), QStringLiteral("第 %1 张图片下面的一段文字").arg(i)));
    }
    return blocks;
}

// A shown editor over the images, their pictures from the resolver.
struct MediaViewBench : ShownEditorBench {
    explicit MediaViewBench(int images)
        : ShownEditorBench(imageDocument(images), [](ZorvRichTextEditorSettings &settings) {
              settings.mediaResolver = std::make_shared<PictureResolver>();
              settings.onMediaBlockResize = [](int, double, double) {};
          }) {}
};

void reportFrames(benchmark::State &state, std::vector<double> frames) {
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[size_t(double(frames.size()) * 0.99)];
    state.counters["worst_ms"] = frames.back();
}

// Runs every frame of a scroll step and times each; the event loop turns between frames.
void scrollThrough(MediaViewBench &bench, double step, std::vector<double> &frames,
                   const std::function<void()> &afterFrame = {}) {
    QElapsedTimer clock;
    while (bench.editor->scrollOffset() < bench.editor->maxScrollExtent() - 1) {
        clock.start();
        bench.editor->userScrollTo(bench.editor->scrollOffset() + step);
        bench.editor->flushFrames(1);
        frames.push_back(clock.nsecsElapsed() / 1e6);
        while (bench.editor->hasPendingFrameWork()) {
            clock.start();
            bench.editor->flushFrames(1);
            frames.push_back(clock.nsecsElapsed() / 1e6);
        }
        QCoreApplication::processEvents();
        if (afterFrame)
            afterFrame();
    }
}

void BM_ScrollOverImages(benchmark::State &state) {
    const int images = int(state.range(0));
    const double step = double(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        MediaViewBench bench(images);
        state.ResumeTiming();
        std::vector<double> frames;
        scrollThrough(bench, step, frames);
        state.PauseTiming();
        reportFrames(state, std::move(frames));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollOverImages)->Args({1000, 120})->Unit(benchmark::kSecond)->Iterations(1);

// One selected image near the top; the page scrolls down past it by small steps while its
// toolbar follows. Counts the toolbar's moves per scroll step (at most one is the target).
void BM_ObjectToolbarFollowsScroll(benchmark::State &state) {
    const double step = double(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        MediaViewBench bench(40);
        bench.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object(QStringLiteral("img3"), 6, 0)));
        bench.settle();
        int moves = 0;
        const quint64 listener = bench.editor->objectToolbarController().addListener([&moves] { ++moves; });
        int steps = 0;
        int worstMovesPerStep = 0;
        state.ResumeTiming();
        std::vector<double> frames;
        QElapsedTimer clock;
        for (int i = 0; i < 200; ++i) {
            const int before = moves;
            clock.start();
            bench.editor->userScrollTo(bench.editor->scrollOffset() + step);
            bench.editor->flushFrames(8);
            QCoreApplication::processEvents();
            frames.push_back(clock.nsecsElapsed() / 1e6);
            worstMovesPerStep = std::max(worstMovesPerStep, moves - before);
            ++steps;
        }
        state.PauseTiming();
        bench.editor->objectToolbarController().removeListener(listener);
        reportFrames(state, std::move(frames));
        state.counters["toolbar_moves"] = moves;
        state.counters["steps"] = steps;
        state.counters["worst_moves_per_step"] = worstMovesPerStep;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ObjectToolbarFollowsScroll)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
