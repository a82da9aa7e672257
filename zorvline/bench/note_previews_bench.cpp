// Note card previews: 20 drawboard cards of 512 KB each derived for the first time
// (target: under 150 ms) and rebuilt with unchanged notes (target: under 2 ms, the
// unchanged inputs are not hashed again); a mind-map preview of 512 stored nodes
// parsed, laid out and painted (target: under 5 ms).
#include "parts/note_previews/drawboard_card_controller.h"
#include "parts/note_previews/drawboard_preview_document.h"
#include "parts/note_previews/mind_map_preview_data.h"
#include "parts/note_previews/mind_map_preview_layout.h"
#include "parts/note_previews/mind_map_preview_renderer.h"
#include "parts/note_previews/structured_preview_parse_cache.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace zorv;

namespace {

// A board of 300 elements (strokes with many points, shapes and texts) just under 512 KB.
QString previewBenchBoard(int seed) {
    // Every tenth element is a text and the others are strokes of 46 points, so 300 elements make
    // 30 texts and 270 strokes. The seed goes into the ids and the stroke heights, which makes the
    // boards differ from one another.
    QStringList elements;
    int size = 0;
    for (int i = 0; i < 300; ++i) {
        QString e;
        if (i % 10 == 0) {
            e = QStringLiteral(R"({"id":"t%1-%2","type":"text","text":"第 %2 段说明文字 notes","position":{"x":%3,"y":%4}})")
                    .arg(seed)
                    .arg(i)
                    .arg(i * 13)
                    .arg(i * 7);
        } else {
            // With seed 0, stroke 1 starts at (10.25, 0.5) and (11.25, 37.5); at k = 11 the height
            // 407 wraps to 7.5.
            QStringList points;
            for (int k = 0; k < 46; ++k)
                points << QStringLiteral(R"({"x":%1.25,"y":%2.5})").arg(i * 10 + k).arg((k * 37 + seed) % 400);
            e = QStringLiteral(R"({"id":"p%1-%2","type":"path","layerId":"default","points":[%3],"style":{"color":4280391411,"strokeWidth":2.0}})")
                    .arg(seed)
                    .arg(i)
                    .arg(points.join(u','));
        }
        size += int(e.size());
        elements << e;
    }
    // The pad string stays open here and is closed by the last append, so the text is valid JSON
    // only after that.
    QString doc = QStringLiteral(R"({"schemaVersion":"2.0","elements":[%1],"pad":")").arg(elements.join(u','));
    // 524,224 characters, counted before the closing quote and brace. A board already this long
    // gets no filler, since the fill count must be positive.
    const int target = 512 * 1024 - 64;
    if (doc.size() < target)
        doc += QString(target - doc.size(), u'x');
    doc += QStringLiteral("\"}");
    return doc;
}

struct PreviewBenchNotes {
    std::vector<QString> contents;
    PreviewBenchNotes() {
        for (int i = 0; i < 20; ++i)
            contents.push_back(previewBenchBoard(i));
    }
};
// The boards are built on the first call and kept until the process ends, so both card benchmarks
// work on the same strings.
PreviewBenchNotes &previewBenchNotes() {
    static PreviewBenchNotes notes;
    return notes;
}

// Text, id, title and time follow from i alone, so a second call with the same i describes an
// unchanged note.
std::unique_ptr<DrawboardCardController> previewBenchCard(int i) {
    const QString &content = previewBenchNotes().contents[size_t(i)];
    return std::make_unique<DrawboardCardController>(content, QStringLiteral("note-%1").arg(i), std::nullopt,
                                                     QStringLiteral("space"), std::nullopt, QStringLiteral("画板 %1").arg(i),
                                                     Moment::fromMicrosecondsSinceEpoch(1700000000000000LL + i));
}

void BM_DeriveTwentyDrawboardCardsOf512KB(benchmark::State &state) {
    // Builds the boards ahead of the loop; otherwise the first round would also time their
    // generation.
    previewBenchNotes();
    for (auto _ : state) {
        state.PauseTiming();
        // The parse cache is shared by the whole process. Without this, results kept from an
        // earlier round could be found again and the cards would not be derived afresh.
        StructuredPreviewParseCache::instance().clear();
        state.ResumeTiming();
        std::vector<std::unique_ptr<DrawboardCardController>> cards;
        for (int i = 0; i < 20; ++i)
            cards.push_back(previewBenchCard(i));
        benchmark::DoNotOptimize(cards.back()->canvasPreviewContent().size());
        state.PauseTiming();
        // The cards are destroyed while the clock is stopped, so the figure covers building them
        // and not tearing them down.
        cards.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeriveTwentyDrawboardCardsOf512KB)->Unit(benchmark::kMillisecond);

void BM_RebuildTwentyUnchangedDrawboardCards(benchmark::State &state) {
    // Drops what the previous benchmark left behind. The cards are then built once, outside the
    // timed loop.
    StructuredPreviewParseCache::instance().clear();
    std::vector<std::unique_ptr<DrawboardCardController>> cards;
    for (int i = 0; i < 20; ++i)
        cards.push_back(previewBenchCard(i));
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            // The note records as a list rebuild hands them again.
            const QString &content = previewBenchNotes().contents[size_t(i)];
            // These arguments must stay equal to those in previewBenchCard. If one differed, the
            // loop would time changed notes instead of unchanged ones.
            cards[size_t(i)]->updateContent(content, QStringLiteral("note-%1").arg(i), std::nullopt,
                                            QStringLiteral("space"), std::nullopt, QStringLiteral("画板 %1").arg(i),
                                            Moment::fromMicrosecondsSinceEpoch(1700000000000000LL + i));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RebuildTwentyUnchangedDrawboardCards)->Unit(benchmark::kMillisecond);

QString previewBenchMindMap() {
    // The root has a plain string as content, the other nodes a list of inserts, so both forms are
    // parsed. Node i hangs under node (i - 1) / 4: nodes 1 to 4 under n0, 5 to 8 under n1, 511
    // under n127. Odd nodes have x = 100, even ones -100.
    QStringList nodes{QStringLiteral(R"({"uuid":"n0","content":"中心主题","x":0,"backgroundColor":"#112233"})")};
    for (int i = 1; i < 512; ++i)
        nodes << QStringLiteral(R"({"uuid":"n%1","parentId":"n%2","content":[{"insert":"节点 %1 "},{"insert":"text"}],"x":%3,"fontSize":"14","expand":true})")
                     .arg(i)
                     .arg((i - 1) / 4)
                     .arg(i % 2 ? 100 : -100);
    return QStringLiteral(R"({"docId":"d","noteId":"n","primaryRootId":"n0","nodes":[%1]})").arg(nodes.join(u','));
}

void BM_MindMapPreviewOf512StoredNodes(benchmark::State &state) {
    const QString content = previewBenchMindMap();
    QImage image(280, 120, QImage::Format_ARGB32_Premultiplied);
    // Only widens the layout key: 280.000, 280.001 and so on up to 280.999, after which the widths
    // repeat.
    int round = 0;
    for (auto _ : state) {
        const Json decoded = parseOutsideJson(content);
        const MindMapPreviewData data = MindMapPreviewData::fromDecoded(decoded, QStringLiteral("导图"));
        // A size of its own each round, so that the layout is worked out again.
        MindMapPreviewLayoutCacheKey key{data.fingerprint, QSizeF(280 + (round++ % 1000) * 0.001, 120), 10};
        auto layout = std::make_shared<const MindMapPreviewLayout>(MindMapPreviewLayoutEngine::compute(key, data));
        image.fill(Qt::white);
        QPainter p(&image);
        MindMapPreviewPainter(layout, QColor(33, 150, 243, 107)).paint(p);
        // The painter has to be finished before the pixels are read. constBits reads them without
        // detaching the image.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_MindMapPreviewOf512StoredNodes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // A platform chosen in the environment wins. The default must be set before QApplication is
    // constructed, because the platform plugin is loaded there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
