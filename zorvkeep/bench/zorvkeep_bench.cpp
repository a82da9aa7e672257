// Message throughput between installations, one full-hour pass, key derivation.
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvkeep/zorvkeep_message_download_service.h"
#include "zorvkeep/zorvkeep_message_upload_service.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <vector>

using namespace zorvkeep;

namespace {

// Runs a task to its end from ordinary code by spinning a local event loop. Its result is dropped,
// and an exception it throws comes out of this call.
template <typename T>
void runTask(QCoro::Task<T> &&task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // The coroutine uses this function's locals by reference. That holds because the function does
    // not return before done is set.
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            // Kept and thrown again after the loop has ended, so the failure reaches the caller
            // instead of staying in the coroutine and leaving the loop running.
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = body();
    // A task that never suspends has finished by now, and its quit() came before the loop ran and
    // had no effect. Entering exec() then would wait for ever.
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Prints nothing, so logging does not weigh on the timings, but counts errors. One logger is
// shared by all installations of a run, and its sum is reported as the errors counter.
class QuietLogger : public ZorvkeepLogger {
public:
    void error(const QString &, const std::optional<zorv::ErrorDescription> &, const std::optional<QString> &,
               const QString &) override {
        ++errors;
    }
    void debug(const QString &) override {}
    int errors = 0;
};

// Each device gets a storage folder of its own, while the remote folder is the same for all
// configs made from one temporary directory. That shared folder is where the installations
// exchange messages.
ZorvkeepConfig config(const QTemporaryDir &dir, const QString &device, bool isPrivate, std::shared_ptr<QuietLogger> logger) {
    ZorvkeepConfig::Fields f;
    f.deviceId = device;
    f.storagePath = dir.path() + "/" + device;
    // BM_FullHourPass spells the same key in its device_info.json paths, so the two have to change
    // together.
    if (isPrivate) {
        f.secretKey = "bench-key";
        f.secret = "bench secret";
        f.isSecret = true;
    }
    f.storageType = "file";
    f.storageConfig = QString(R"({"basePath":"%1/remote"})").arg(dir.path());
    f.logger = std::move(logger);
    return ZorvkeepConfig(f);
}

// A sync message of one changed note, about the size the app sends.
ZorvkeepMessage noteMessage() {
    // The new uuid is the message's id and also fills both %1 places, the list of uuids and the
    // note itself, so no two messages are alike.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString content = QString(R"({"type":"dataUpdate","content":null,"dataType":"note","dataUuids":["%1"],)"
                                    R"("dataList":[{"uuid":"%1","title":"会议记录","content":"今天讨论了同步引擎的消息通道和加密格式。",)"
                                    R"("updateTime":1741314000000,"deleted":false}],"fromSpaceId":"space-1","toSpaceId":null,)"
                                    R"("timestamp":"2025-03-07T10:20:30.123","extra":null})")
                                .arg(uuid);
    return {uuid, content, QDateTime::currentMSecsSinceEpoch()};
}

// The names d0, d1 and so on match the device ids BM_MessageThroughput passes to config.
void registerDevices(const QTemporaryDir &dir, int devices) {
    for (int d = 0; d < devices; ++d)
        FileUtils::writeAll(dir.path() + QString("/remote/zorvline/public/devices/d%1/device_info.json").arg(d), "{}");
}

// Every installation sends a batch; then every installation reads the others'.
void BM_MessageThroughput(benchmark::State &state) {
    const int devices = int(state.range(0));
    const int perDevice = 20;
    QTemporaryDir dir;
    auto logger = std::make_shared<QuietLogger>();
    registerDevices(dir, devices);
    // Readers live through all rounds, unlike the senders, and are built outside the timed loop.
    std::vector<std::unique_ptr<ZorvkeepMessageDownloadServiceImpl>> readers;
    for (int d = 0; d < devices; ++d)
        readers.push_back(std::make_unique<ZorvkeepMessageDownloadServiceImpl>(config(dir, QString("d%1").arg(d), false, logger)));
    std::int64_t delivered = 0;
    auto receiver = std::make_shared<ZorvkeepMessageCallback>([&](const ZorvkeepMessage &) -> QCoro::Task<> {
        ++delivered;
        co_return;
    });
    for (auto _ : state) {
        // With 5 devices a round sends 5 × 20 = 100 messages. Each reader has 80 from the others,
        // so a full round delivers 400.
        for (int d = 0; d < devices; ++d) {
            // A fresh sender per round: the 3 s pacing is not what is measured here.
            ZorvkeepMessageUploadServiceImpl sender(config(dir, QString("d%1").arg(d), false, logger));
            for (int i = 0; i < perDevice; ++i)
                runTask(sender.addMessage(noteMessage()));
            runTask(sender.executeUploadTask());
        }
        for (auto &reader : readers)
            runTask(reader->readMessage({receiver}));
    }
    // kIsRate divides the total by the measured time, giving deliveries per second.
    state.counters["delivered/s"] = benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
    state.counters["errors"] = logger->errors;
}
BENCHMARK(BM_MessageThroughput)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

// One hour file filled to its 128 KiB limit: packed, uploaded and read back by another installation.
void BM_FullHourPass(benchmark::State &state) {
    const bool isPrivate = state.range(0) != 0;
    QTemporaryDir dir;
    auto logger = std::make_shared<QuietLogger>();
    FileUtils::writeAll(dir.path() + QString("/remote/zorvline/%1/devices/d1/device_info.json")
                                         .arg(isPrivate ? "private/bench-key" : "public"),
                        "{}");
    std::int64_t delivered = 0;
    auto receiver = std::make_shared<ZorvkeepMessageCallback>([&](const ZorvkeepMessage &) -> QCoro::Task<> {
        ++delivered;
        co_return;
    });
    int round = 0;
    for (auto _ : state) {
        // Building the pair and filling the queue are left out of the timing; the upload and the
        // reading are what is measured.
        state.PauseTiming();
        // A new pair of installations each round, so each pass starts from an empty hour.
        const QString sender = QString("s%1").arg(round), readerId = QString("r%1").arg(round);
        ++round;
        FileUtils::writeAll(dir.path() + QString("/remote/zorvline/%1/devices/%2/device_info.json")
                                             .arg(isPrivate ? "private/bench-key" : "public", sender),
                            "{}");
        ZorvkeepMessageUploadServiceImpl upload(config(dir, sender, isPrivate, logger));
        qint64 bytes = 0;
        // Stops 1 KiB short of the limit. With a limit of 131072 bytes, messages are added while
        // the sum is at most 130048, so the last one still fits as long as it takes less than 1
        // KiB.
        while (bytes <= ZorvkeepMessageUploadServiceImpl::kMaxHourFileBytes - 1024) {
            const ZorvkeepMessage m = noteMessage();
            bytes += m.toJsonText().toUtf8().size() + 1;
            runTask(upload.addMessage(m));
        }
        ZorvkeepMessageDownloadServiceImpl reader(config(dir, readerId, isPrivate, logger));
        state.ResumeTiming();
        // The upload has to finish first, as the reader can only find what is already in the
        // remote folder.
        runTask(upload.executeUploadTask());
        runTask(reader.readMessage({receiver}));
    }
    // An average over the passes, which shows how many messages the filled hour held.
    state.counters["messages/pass"] = double(delivered) / double(state.iterations());
    state.counters["errors"] = logger->errors;
}
BENCHMARK(BM_FullHourPass)->ArgName("private")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The derivation runs anew in each iteration, and DoNotOptimize keeps the compiler from dropping
// the unused result.
void BM_KeyDerivation(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ZorvkeepCryptUtil::deriveKey("key-id", "pass phrase"));
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond);

// The engine asks its configuration for the cipher on every file: after the first call it is cached.
void BM_CachedKeyPerSpace(benchmark::State &state) {
    QTemporaryDir dir;
    // The same object is asked in every iteration. Its first call falls inside the timed loop too,
    // so its cost is spread over the iterations.
    const ZorvkeepConfig c = config(dir, "d1", true, std::make_shared<QuietLogger>());
    for (auto _ : state)
        benchmark::DoNotOptimize(c.cryptUtil());
}
BENCHMARK(BM_CachedKeyPerSpace);

} // namespace
