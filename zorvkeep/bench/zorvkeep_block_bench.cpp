// Block data: appending lines, uploading an hour file, downloading and applying
// many blocks, a day merge, and the peak memory of one very large block.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_file_upload_cache.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "testsupport/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

using namespace zorvkeep;
using zorv::Moment;
using zorv::test::run;

namespace {

// Benchmarks that drive the block data service against a folder back end inside a temporary
// directory. A BlockSpace builds the services of one benchmark, which share its remote folder,
// clock and logger while each device id has its own storage path. Generated rows go in through
// addBackupDataList, are uploaded, and are then merged by the same device or downloaded by another
// into a counting receiver. Preparation inside the timed loops runs with the timer paused. Logged
// errors, missing lines or an empty download mark the run as failed.
class SilentBlockLogger : public ZorvkeepLogger {
public:
    void error(const QString &message, const std::optional<zorv::ErrorDescription> &, const std::optional<QString> &,
               const QString &) override {
        lines << message;
    }
    void debug(const QString &) override {}
    QStringList lines;
};

class NoOpReceiver : public ZorvkeepDataReceiver {
public:
    qint64 lines = 0;
    QCoro::Task<> onReceive(const QList<ZorvkeepDataLine> &batch) override {
        lines += batch.size();
        co_return;
    }
    QCoro::Task<> onReceiveEnd() override { co_return; }
};

struct BlockSpace {
    QTemporaryDir dir;
    std::shared_ptr<SilentBlockLogger> logger = std::make_shared<SilentBlockLogger>();
    bool isPrivate = false;
    // A fixed time makes the rows' dates predictable: hour 9 of 8 March is already over at 14:30,
    // and 7 March is a past day.
    Moment clock = Moment::local(2025, 3, 8, 14, 30);

    ZorvkeepConfig config(const QString &device) const {
        ZorvkeepConfig::Fields f;
        f.deviceId = device;
        f.storagePath = dir.path() + "/" + device;
        // Read when the config is built, so isPrivate must be set before service() is called.
        if (isPrivate) {
            f.secretKey = "bench-key";
            f.secret = "bench secret";
            f.isSecret = true;
        }
        f.storageType = "file";
        // The same folder for every device of the space, which is how one device finds the blocks
        // another has uploaded.
        f.storageConfig = QString(R"({"basePath":"%1/remote"})").arg(dir.path());
        f.logger = logger;
        return ZorvkeepConfig(f);
    }
    std::unique_ptr<ZorvkeepBlockDataServiceImpl> service(const QString &device) {
        auto s = std::make_unique<ZorvkeepBlockDataServiceImpl>(config(device));
        // The lambda holds a pointer to this space, so the space must outlive its services; the
        // benchmarks declare it first and it is destroyed last.
        s->setClock([this] { return clock; });
        return s;
    }
};

// A backup row of a changed note, about the size the app writes.
QString noteRow(qint64 i) {
    // The content value is itself JSON inside a JSON string, hence the backslashes that the raw
    // literals keep. The random UUID makes every row differ, even for equal i.
    return QString(R"({"type":"note","content":"{\"uuid\":\"%1\",\"title\":\"会议记录 %2\",\"content\":\"今天讨论了同步引擎的数据块、索引和合并。)"
                   R"(The block pipeline keeps one line per record.\",\"updateTime\":1741314000000,\"deleted\":false}"})")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))
        .arg(i);
}

QList<ZorvkeepDataLine> rows(int count, std::optional<Moment> time = std::nullopt) {
    QList<ZorvkeepDataLine> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << ZorvkeepDataLine{time, noteRow(i)};
    return out;
}

// Peak resident memory since the last reset, in bytes.
qint64 peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is six characters long; stoll skips the blanks after it and stops before the
        // unit. "VmHWM:  2048 kB" gives 2048 * 1024 = 2097152. Without /proc the loop never runs
        // and the result is -1.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}
qint64 residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}
void resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    // On Linux, writing 5 here sets the peak (VmHWM) back to the current resident size, so a later
    // reading covers only what follows.
    clear << "5";
}

void BM_AppendTenThousandLines(benchmark::State &state) {
    BlockSpace space;
    auto service = space.service("dev-a");
    const auto lines = rows(10000);
    // The same service takes the same lines again in every iteration; nothing is reset in between.
    for (auto _ : state)
        run(service->addBackupDataList(lines));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AppendTenThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// One hour file of about 20 MB uploaded to the folder back end: compression,
// encryption in a private space, checksum, copy, companion and index.
void BM_UploadTwentyMegabyteHourFile(benchmark::State &state) {
    BlockSpace space;
    space.isPrivate = state.range(0) == 1;
    auto service = space.service("dev-a");
    QList<ZorvkeepDataLine> hour;
    qint64 bytes = 0;
    for (qint64 i = 0; bytes < 20 * 1024 * 1024; ++i) {
        hour << ZorvkeepDataLine{Moment::local(2025, 3, 8, 9, 10), noteRow(i)};
        // Counts UTF-8 bytes, not QString units, since a Chinese character is one unit but three
        // bytes; the 1 stands for the line feed.
        bytes += hour.last().line.toUtf8().size() + 1;
    }
    for (auto _ : state) {
        state.PauseTiming();
        run(service->addBackupDataList(hour));
        state.ResumeTiming();
        run(service->uploadBlockData(true));
    }
    // The rate refers to the text before compression.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["hourFileMB"] = double(bytes) / (1024 * 1024);
    // An error that only reached the logger does not stop the loop, and would otherwise leave a
    // timing that looks valid.
    if (!space.logger->lines.isEmpty())
        state.SkipWithError(space.logger->lines.first().toStdString().c_str());
}
BENCHMARK(BM_UploadTwentyMegabyteHourFile)->Arg(0)->Arg(1)->ArgNames({"private"})->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 blocks of 1,000 lines downloaded and applied by a new device.
void BM_DownloadHundredBlocks(benchmark::State &state) {
    BlockSpace space;
    space.isPrivate = state.range(0) == 1;
    auto a = space.service("dev-a");
    // Each batch falls in its own hour: h = 0 is 4 March 00:00 and h = 99 is 8 March 03:00, still
    // before the space's clock.
    for (int h = 0; h < 100; ++h)
        run(a->addBackupDataList(rows(1000, Moment::local(2025, 3, 4, 0).addSeconds(qint64(h) * 3600))));
    run(a->uploadBlockData(true));
    int device = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new device id means an empty storage path, so no iteration profits from what an
        // earlier one downloaded.
        auto b = space.service("dev-b" + QString::number(device++));
        auto receiver = std::make_shared<NoOpReceiver>();
        state.ResumeTiming();
        run(b->downloadAllData({receiver}));
        state.PauseTiming();
        // 100 blocks of 1,000 lines; a partial download must not count as a fast one.
        if (receiver->lines != 100000)
            state.SkipWithError("lines missing");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DownloadHundredBlocks)->Arg(0)->Arg(1)->ArgNames({"private"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The 24 hour blocks of one past day, 1,000 lines each, joined into a day block.
void BM_DayMergeOfTwentyFourHourBlocks(benchmark::State &state) {
    BlockSpace space;
    space.isPrivate = state.range(0) == 1;
    int device = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new device each time, so the merge never runs on one that has already merged its day.
        auto a = space.service("dev-" + QString::number(device++));
        for (int h = 0; h < 24; ++h)
            run(a->addBackupDataList(rows(1000, Moment::local(2025, 3, 7, h, 10))));
        run(a->uploadBlockData(true));
        state.ResumeTiming();
        run(a->mergeBlockData());
    }
    if (!space.logger->lines.isEmpty())
        state.SkipWithError(space.logger->lines.first().toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * 24000);
}
BENCHMARK(BM_DayMergeOfTwentyFourHourBlocks)->Arg(0)->Arg(1)->ArgNames({"private"})->Unit(benchmark::kMillisecond)->UseRealTime();

// One block of about 200 MB as stored (random text that hardly compresses),
// downloaded, verified, decrypted, unpacked and applied: the peak resident
// memory over the run shows that no stage holds the block.
void BM_DownloadTwoHundredMegabyteBlock(benchmark::State &state) {
    BlockSpace space;
    space.isPrivate = state.range(0) == 1;
    auto a = space.service("dev-a");
    // Written straight into the hour file: random base64 lines of 1 KiB.
    const QString hourFile = run(a->blockFileUploadCache().getCurrentCacheFile(Moment::local(2025, 3, 8, 9)));
    {
        // The enclosing braces close the file, which flushes it before its size is read and the
        // upload starts.
        QFile out(hourFile);
        out.open(QIODevice::WriteOnly);
        // 768 is a multiple of 8, so the copies below fill it exactly, and of 3, so base64 gives
        // 1,024 characters without padding.
        QByteArray raw(768, Qt::Uninitialized);
        // A base64 character carries 6 random bits in 8, so 272 MiB of text can shrink to about
        // 204 MiB and hardly further.
        for (qint64 written = 0; written < 272LL * 1024 * 1024;) {
            for (qsizetype i = 0; i < raw.size(); i += 8) {
                const quint64 r = QRandomGenerator::global()->generate64();
                memcpy(raw.data() + i, &r, 8);
            }
            // The line feed goes before every line but the first, so none follows the last, as the
            // hour file format requires.
            const QByteArray line = (written ? QByteArray("\n") : QByteArray()) + raw.toBase64();
            out.write(line);
            written += line.size();
        }
    }
    const qint64 textBytes = QFileInfo(hourFile).size();
    run(a->uploadBlockData(true));
    qint64 blockBytes = 0;
    int device = 0;
    qint64 peakAbove = 0;
    qint64 peak = 0;
    qint64 before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = space.service("dev-b" + QString::number(device++));
        auto receiver = std::make_shared<NoOpReceiver>();
        // Taken after the service and receiver exist, so that the difference to the peak belongs
        // to the download.
        before = residentBytes();
        resetPeakResident();
        state.ResumeTiming();
        run(b->downloadAllData({receiver}));
        state.PauseTiming();
        peak = peakResidentBytes();
        // The largest rise of all iterations, while peak and before keep the last one's values;
        // the reported counters need not subtract to it.
        peakAbove = std::max(peakAbove, peak - before);
        if (receiver->lines == 0)
            state.SkipWithError("no lines");
        // The kept copy of the block is named by its 64-digit record key.
        for (const QFileInfo &file : QDir(b->config().getLocalBlockSaveDir()).entryInfoList(QDir::Files)) {
            if (file.fileName().size() == 64)
                blockBytes = file.size();
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * blockBytes);
    state.counters["blockMB"] = double(blockBytes) / (1024 * 1024);
    state.counters["textMB"] = double(textBytes) / (1024 * 1024);
    state.counters["rssBeforeMB"] = double(before) / (1024 * 1024);
    state.counters["peakRssMB"] = double(peak) / (1024 * 1024);
    state.counters["peakAboveStartMB"] = double(peakAbove) / (1024 * 1024);
}
// Two fixed iterations, as each downloads the whole block again into a new device folder.
BENCHMARK(BM_DownloadTwoHundredMegabyteBlock)->Arg(0)->Arg(1)->ArgNames({"private"})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
