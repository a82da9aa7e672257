// The editor controller at document scale: a keystroke with a listener, a copy of
// 10,000 blocks, a paste of 1 MB of plain text, loading 2 MB of stored JSON, and the
// pixel size of a 20 MB JPEG.
#include "../tests/commands/command_fixtures.h"
#include "../tests/input/image_fixtures.h"

#include "testsupport/bench_main.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_pixel_size.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

std::unique_ptr<ZorvRichTextController> controllerOver(int blocks) {
    auto controller = std::make_unique<ZorvRichTextController>();
    controller->replaceDocument(RichTextDocument::create(1, BlockVector(paragraphs(blocks))));
    return controller;
}

// 1 MB of text in 20,000 lines of 52 characters, some with a web address.
QString megabyteOfLines() {
    QStringList lines;
    lines.reserve(20000);
    for (int i = 0; i < 20000; ++i)
        lines << (i % 10 == 0 ? QStringLiteral("line %1 see https://example.com/x ok \u4e2d\u6587 end").arg(i, 5, 10, QChar(u'0'))
                              : QStringLiteral("line %1 plain words of the pasted text, \u4e2d\u6587 end").arg(i, 5, 10, QChar(u'0')));
    return lines.join(u'\n');
}

} // namespace

// One character typed in the middle of the document, announced to one listener.
// Target: under 50 us per keystroke.
static void BM_ControllerKeystroke(benchmark::State &state) {
    const int blocks = int(state.range(0));
    auto controller = controllerOver(blocks);
    int notified = 0;
    controller->addListener([&notified] { ++notified; });
    const int middle = blocks / 2;
    controller->setSelection(DocumentSelection::collapsed(
        DocumentPosition::text(controller->document()->block(middle)->id(), middle, 0)));
    const QString key = QStringLiteral("a");
    for (auto _ : state)
        benchmark::DoNotOptimize(controller->insertText(key).summary.estimatedBytes);
    if (notified != int(state.iterations() + 1))
        state.SkipWithError("every keystroke is announced once");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControllerKeystroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Undo of an Enter and of a keystroke in the middle of the document, announced to one listener.
static void BM_ControllerUndo(benchmark::State &state) {
    const int blocks = int(state.range(0));
    const bool enter = state.range(1) == 1;
    auto controller = controllerOver(blocks);
    int notified = 0;
    controller->addListener([&notified] { ++notified; });
    const int middle = blocks / 2;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        controller->setSelection(DocumentSelection::collapsed(
            DocumentPosition::text(controller->document()->block(middle)->id(), middle, 2)));
        if (enter)
            controller->enter(QStringLiteral("undo-%1").arg(step++));
        else
            controller->insertText(QStringLiteral("a"));
        state.ResumeTiming();
        if (!controller->undo()) {
            state.SkipWithError("nothing to undo");
            break;
        }
    }
    benchmark::DoNotOptimize(notified);
}
BENCHMARK(BM_ControllerUndo)->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

// The payload, HTML and plain text of a selection across 10,000 blocks.
static void BM_CopyBlocks(benchmark::State &state) {
    const int blocks = int(state.range(0));
    auto controller = controllerOver(blocks);
    const DocumentPtr document = controller->document();
    const DocumentSelection all{DocumentPosition::text(document->block(0)->id(), 0, 1),
                                DocumentPosition::text(document->block(blocks - 1)->id(), blocks - 1, 3)};
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto payload = controller->copySelectionPayload(all);
        bytes = payload->zorvRichText.size() + payload->html.size() + payload->plainText.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["payloadChars"] = double(bytes);
}
BENCHMARK(BM_CopyBlocks)->Arg(10000)->Unit(benchmark::kMillisecond);

// 1 MB of plain text in 20,000 lines pasted into the middle of a 1,000-block document:
// one undo step. Target: under 300 ms.
static void BM_PastePlainText(benchmark::State &state) {
    const QString text = megabyteOfLines();
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = controllerOver(1000);
        controller->setSelection(
            DocumentSelection::collapsed(DocumentPosition::text(controller->document()->block(500)->id(), 500, 3)));
        state.ResumeTiming();
        controller->pasteText(text);
        state.PauseTiming();
        if (controller->document()->blockCount() != 1000 + 19999) {
            state.SkipWithError("the lines were not pasted");
            break;
        }
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_PastePlainText)->Unit(benchmark::kMillisecond)->Iterations(5);

QString twoMegabytesOfDocumentJson() {
    std::vector<BlockPtr> blocks = paragraphs(17000);
    for (int i = 0; i < 150; ++i)
        blocks.push_back(table(QStringLiteral("t%1").arg(i), 3, 3));
    return RichTextJsonCodec::encode(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
}

// About 2 MB of stored document JSON loaded through the format test: parsed once, so it
// costs what the document reader alone costs (BM_DocumentJsonDecode) plus the load.
static void BM_TryLoadJsonAuto(benchmark::State &state) {
    const QString json = twoMegabytesOfDocumentJson();
    ZorvRichTextController controller;
    for (auto _ : state) {
        const TryLoadJsonAutoResult result = controller.tryLoadJsonAuto(json);
        if (!result.succeeded()) {
            state.SkipWithError("the document did not load");
            break;
        }
    }
    state.counters["bytes"] = double(json.toUtf8().size());
}
BENCHMARK(BM_TryLoadJsonAuto)->Unit(benchmark::kMillisecond);

// The same text through the document reader alone, for comparison.
static void BM_DocumentJsonDecode(benchmark::State &state) {
    const QString json = twoMegabytesOfDocumentJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(RichTextJsonCodec::decode(json)->blockCount());
    state.counters["bytes"] = double(json.toUtf8().size());
}
BENCHMARK(BM_DocumentJsonDecode)->Unit(benchmark::kMillisecond);

// The pixel size of a 20 MB JPEG whose frame follows EXIF and ICC segments, from memory
// and from a file. Target: under 1 ms.
static void BM_PixelSizeOfLargeJpeg(benchmark::State &state) {
    const bool fromFile = state.range(0) == 1;
    ByteWriter head;
    head.bytes({0xFF, 0xD8}).raw(exifSegment(6));
    for (int i = 0; i < 4; ++i)
        head.bytes({0xFF, 0xE2}).u16be(65000).zeros(64998);
    head.raw(jpegFrame(6000, 4000)).raw(startOfScan());
    QByteArray bytes = head;
    bytes.resize(20 * 1024 * 1024, char(0x5A));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    for (auto _ : state) {
        const auto size = fromFile ? externalImagePixelSizeFromFile(path) : externalImagePixelSizeFromBytes(bytes);
        if (!size || size->width != 4000) {
            state.SkipWithError("no size");
            break;
        }
        benchmark::DoNotOptimize(size->height);
    }
}
BENCHMARK(BM_PixelSizeOfLargeJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A sparse 8 GB file of zeros after a JPEG signature: the size walk gives up after a
// bounded header instead of reading it all a byte at a time.
static void BM_PixelSizeOfZerosAfterJpegSignature(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zeros.jpg"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("\xFF\xD8\xFF\xE0\x00\x02", 6));
    if (!file.resize(qint64(8) << 30)) {
        state.SkipWithError("no sparse file");
        return;
    }
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(externalImagePixelSizeFromFile(path));
}
BENCHMARK(BM_PixelSizeOfZerosAfterJpegSignature)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
