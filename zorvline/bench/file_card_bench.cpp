// A 200 MB chat file transfer seen by its card: 3,200 progress reports (one per 64 KiB chunk)
// over about two seconds of real time. The card repaints for a step of 2 % or more and the
// end, otherwise at most every 120 ms; the counters say how often it did and whether a small
// step ever repainted sooner.
#include "features/ai/service/entity/chat_message.h"
#include "core/space/space_util.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "features/ai/ui/chat_message_bubble/file_download_registry.h"
#include "features/ai/ui/chat_message_bubble/file_message_card.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/entity/file_meta_message.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>

using namespace zorv;

namespace {

// Plays a paced download into a real file card and measures how often the card repaints and what
// that costs. The downloader set on the shared registry reports chunk after chunk, while each
// iteration shows a new card, starts its download and runs until it ends. A handler on the card's
// change signal checks the spacing of the repaints. The registry, the documents directory and the
// log sink are shared by the process, so they are set before the loop and reset after it.
constexpr std::int64_t kBenchFileSize = std::int64_t(200) << 20;
// 209,715,200 / 65,536 is exactly 3,200, so the last chunk ends on the file size and progress
// reaches 1.0. A size that is no multiple of the chunk would lose its remainder here.
constexpr int kBenchChunks = int(kBenchFileSize / 65536);

// CPU time of the whole process over all its threads; unlike wall time it stands still while the
// process waits.
double benchCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_TransferOfTwoHundredMegabytesRepaintsItsCard(benchmark::State &state) {
    const LogUtil::Sink quiet = LogUtil::setSink([](const QString &) {});
    QTemporaryDir documents;
    SpaceUtil::setDocumentsDirForTests(documents.path());
    FileDownloadRegistry &registry = FileDownloadRegistry::instance();
    // The sender: chunk reports paced over two seconds, as a fast LAN delivers them.
    registry.setDownloader([](QString, pilot::FileMetaMessage meta, std::function<void(double)> onProgress, QString saveDir,
                              std::shared_ptr<pilot::FileTransferHandle> handle) -> QCoro::Task<QString> {
        QElapsedTimer clock;
        clock.start();
        for (int chunk = 1; chunk <= kBenchChunks; ++chunk) {
            // Deadlines count from the start, not from the previous chunk, so delays do not add
            // up: chunk 2 is due at 1 ms, chunk 8 at 5 ms and chunk 3,200 at 2,000 ms. After a
            // delay, overdue chunks follow without a pause.
            const qint64 due = qint64(chunk) * 2000 / kBenchChunks;
            if (clock.elapsed() < due) {
                QTimer pace;
                pace.setSingleShot(true);
                pace.start(std::chrono::milliseconds(due - clock.elapsed()));
                // Waiting here gives control back to the event loop, where the card can paint
                // between reports.
                co_await pace;
            }
            // The handle receives bytes and the progress callback a fraction: chunk 1,600 gives
            // 104,857,600 and 0.5. Calling an unset std::function would throw, hence the test.
            if (handle->onChunk)
                handle->onChunk(std::int64_t(chunk) * 65536);
            onProgress(double(chunk) * 65536 / double(meta.fileSize));
        }
        // An empty file is enough for the returned path to exist; no content is written, so disk
        // speed stays out of the figures.
        const QString path = QDir(saveDir).filePath(meta.fileName);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.close();
        co_return path;
    });
    int run = 0;
    std::int64_t repaints = 0, early = 0;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        registry.clearForTests();
        Json meta = Json::object();
        meta["fileId"] = QStringLiteral("bench-%1").arg(++run);
        meta["fileName"] = "大文件.zip";
        meta["fileSize"] = kBenchFileSize;
        meta["filePath"] = "/remote/大文件.zip";
        meta["fromDeviceId"] = "bench-device";
        ChatMessage message;
        message.id = QStringLiteral("m-%1").arg(run);
        message.type = ChatMessageType::file;
        message.metadata = meta;
        QWidget window;
        auto *card = new FileMessageCard(message, false, &window);
        card->setFixedWidth(320);
        window.show();
        QElapsedTimer since;
        std::optional<qint64> lastAt;
        double lastShown = 0;
        QObject::connect(card, &FileMessageCard::changed, card, [&] {
            if (card->state() != FileDownloadState::downloading)
                return;
            const qint64 now = since.nsecsElapsed() / 1000000;
            // A change 60 ms after the last one that moves from 0.25 to 0.26 counts as early; a
            // move to 0.28, a gap of 120 ms or the final 1.0 does not. At this pace 2 % is 64
            // chunks, or 40 ms.
            if (lastAt && now - *lastAt < 120 && std::abs(card->progress() - lastShown) < 0.02 && card->progress() < 1.0)
                ++early;
            lastAt = now;
            lastShown = card->progress();
        });
        const int before = card->progressRepaints();
        const double cpuStart = benchCpuMs();
        since.start();
        test::run(card->_startDownload());
        wall += since.nsecsElapsed() / 1e6;
        cpu += benchCpuMs() - cpuStart;
        repaints += card->progressRepaints() - before;
        if (card->state() != FileDownloadState::completed)
            state.SkipWithError("the download did not complete");
    }
    // The totals become means per transfer, while `reports` is already the number for one
    // transfer.
    const double n = double(state.iterations());
    state.counters["reports"] = kBenchChunks;
    state.counters["repaints"] = double(repaints) / n;
    state.counters["smallStepRepaintsWithin120ms"] = double(early) / n;
    state.counters["wallMs"] = wall / n;
    state.counters["cpuMs"] = cpu / n;
    registry.setDownloader({});
    registry.clearForTests();
    SpaceUtil::setDocumentsDirForTests(QString());
    LogUtil::setSink(quiet);
}
BENCHMARK(BM_TransferOfTwoHundredMegabytesRepaintsItsCard)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
