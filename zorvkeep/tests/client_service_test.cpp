/*
 * Runs the client service against block work that stops at a gate the test opens, to check what
 * overlapping calls, failures, the message timer and repeated receivers lead to. The helper
 * overlap() starts one call, waits until it is held at the gate, runs a second call to its end and
 * only then lets the first go on. Everything runs on one thread, so waits have to keep the event
 * loop turning. Clients that name the same remote folder can pass messages to each other.
 */
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::test::run;
using zorvkeep::test::makeConfig;
using zorvkeep::test::RecordingLogger;

namespace {
// Block work that waits for the test to let it go.
class GatedDataService : public ZorvkeepBlockDataService {
public:
    // Read only after the gate has opened, so the error comes while the operation is under way and
    // its busy flag is set.
    bool fail = false;
    // Counts entries to the gate. A call that is skipped as busy never gets here and leaves the
    // number as it was.
    int runs = 0;
    // Filled while a run waits at the gate and empty otherwise, so it both opens the gate and
    // tells the test that the run has got there.
    std::function<void()> release;
    QCoro::Task<> gate() {
        ++runs;
        QTimer timer;
        timer.setSingleShot(true);
        bool open = false;
        // The function refers to a local of this coroutine, so it may be called only while the
        // coroutine is still waiting.
        release = [&] { open = true; };
        // Waiting in steps of 5 ms hands control back to the event loop. A blocking wait would
        // stop the very test code that has to open the gate.
        while (!open) {
            timer.start(5);
            co_await timer;
        }
        // Cleared before the throw, so success and failure both leave it empty. Left filled, it
        // would make the next wait for a held run succeed too early and point into a finished
        // coroutine.
        release = nullptr;
        if (fail)
            throw ZorvkeepError("block store offline");
    }
    QCoro::Task<> addBackupDataList(QList<ZorvkeepDataLine>) override { co_return; }
    // The four gated operations share one counter and one release function, so only one of them
    // can be held at a time.
    QCoro::Task<> uploadBlockData(bool) override { co_await gate(); }
    QCoro::Task<> mergeBlockData() override { co_await gate(); }
    QCoro::Task<> downloadAllData(ZorvkeepDataReceivers) override { co_await gate(); }
    QCoro::Task<> reloadAllData(ZorvkeepDataReceivers) override { co_await gate(); }
};

// A back end whose listing takes a while, so a read pass stays under way.
class SlowStorage : public ZorvkeepStorageClientService {
public:
    QCoro::Task<QList<ZorvkeepStorageFile>> listFiles(QString) override {
        QTimer timer;
        timer.setSingleShot(true);
        // The 50 ms pause suspends the pass inside its listing, which gives a second call time to
        // meet it.
        timer.start(50);
        co_await timer;
        co_return QList<ZorvkeepStorageFile>{};
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
    QCoro::Task<> writeFile(QString, QByteArray) override { co_return; }
    QCoro::Task<> uploadFile(QString, QString) override { co_return; }
    QCoro::Task<> downloadFile(QString, QString) override { co_return; }
    QCoro::Task<> deleteFile(QString) override { co_return; }
    QCoro::Task<> createFolder(QString) override { co_return; }
    QCoro::Task<> deleteFolder(QString) override { co_return; }
};

class NullReceiver : public ZorvkeepDataReceiver {
public:
    QCoro::Task<> onReceive(const QList<ZorvkeepDataLine> &) override { co_return; }
    QCoro::Task<> onReceiveEnd() override { co_return; }
};

// Member order matters: the client is built from the folder, the logger and the block service, so
// it comes last. It is also destroyed first, while its folder still exists.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<GatedDataService> data = std::make_shared<GatedDataService>();
    ZorvkeepClientServiceImpl client{
        makeConfig("d1", dir.path() + "/local", "file", QString(R"({"basePath":"%1/remote"})").arg(dir.path()), logger),
        data};
    // Waits for the client's startup work, so that it does not mix with the calls a test makes.
    Fixture() { zorv::test::waitUntil([&] { return client.messageService().startupDone(); }); }
};

// Runs a guarded operation while a first run of it holds the gate.
template <typename First, typename Second>
std::pair<ZorvkeepRunResult, ZorvkeepRunResult> overlap(Fixture &f, First first, Second second) {
    std::optional<ZorvkeepRunResult> a;
    // The coroutine reaches its variables through the captures of this lambda, so the lambda has
    // to outlive the run. That is why it has a name and is not called as a temporary.
    auto body = [&]() -> QCoro::Task<> { a = co_await first(); };
    // A QCoro task starts as soon as it is called, so the first operation is already moving before
    // anything awaits it.
    auto running = body();
    EXPECT_TRUE(zorv::test::waitUntil([&] { return bool(f.data->release); }));
    // Has to finish while the gate is shut. A second call that got through to the block work would
    // replace the release function and wait with nobody to open the gate.
    const ZorvkeepRunResult b = run(second());
    f.data->release();
    EXPECT_TRUE(zorv::test::waitUntil([&] { return a.has_value(); }));
    return {*a, b};
}
} // namespace

// Periods under 5 seconds, zero and negative ones included, are raised to 5, and larger ones pass
// unchanged: 3 gives 5, 60 gives 60.
TEST(ClientServiceTest, TimerPeriod) {
    EXPECT_EQ(ZorvkeepMessageServiceImpl::timerPeriodSeconds(0), 5);
    EXPECT_EQ(ZorvkeepMessageServiceImpl::timerPeriodSeconds(3), 5);
    EXPECT_EQ(ZorvkeepMessageServiceImpl::timerPeriodSeconds(-1), 5);
    EXPECT_EQ(ZorvkeepMessageServiceImpl::timerPeriodSeconds(5), 5);
    EXPECT_EQ(ZorvkeepMessageServiceImpl::timerPeriodSeconds(60), 60);
    Fixture f;
    const QString passMark = f.client.config().getLocalMessageRootPath() + "/device_lock_cache.json";
    f.client.startMessageTimer();
    // The wait is 1000 ms and the period 5000 ms, so the file has to appear before the first tick:
    // starting the timer also starts a pass at once.
    EXPECT_TRUE(zorv::test::waitUntil([&] { return QFile::exists(passMark); }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(f.client.messageService().timer()->interval(), 5000);
    f.client.setMessageTimerInterval(30);
    EXPECT_EQ(f.client.config().messageInterval(), 30);
    // The new interval reaches the timer that is already running, 30 seconds becoming 30000 ms,
    // without a second start.
    EXPECT_EQ(f.client.messageService().timer()->interval(), 30000);
    EXPECT_TRUE(f.client.messageService().timer()->isActive());
    // Lets a pass that is still reading end before the fixture and its temporary folder go away.
    EXPECT_TRUE(zorv::test::waitUntil([&] { return !f.client.messageService().isReading(); }));
}

TEST(ClientServiceTest, BusyCallsSayTheyWereSkipped) {
    Fixture f;
    // The arguments differ on purpose: a run with true also keeps out one with false.
    auto [a, b] = overlap(f, [&] { return f.client.uploadAllData(true); }, [&] { return f.client.uploadAllData(false); });
    EXPECT_EQ(a, ZorvkeepRunResult::completed);
    EXPECT_EQ(b, ZorvkeepRunResult::skippedBusy);
    // Reload and download shut each other out, so the guard covers the pair and not each method
    // alone.
    std::tie(a, b) = overlap(f, [&] { return f.client.reloadAllData(); }, [&] { return f.client.downloadAllData(); });
    EXPECT_EQ(a, ZorvkeepRunResult::completed);
    EXPECT_EQ(b, ZorvkeepRunResult::skippedBusy);
    std::tie(a, b) = overlap(f, [&] { return f.client.mergeHistoryData(); }, [&] { return f.client.mergeHistoryData(); });
    EXPECT_EQ(b, ZorvkeepRunResult::skippedBusy);
    // Six calls but three entries to the gate: the skipped ones did no block work.
    EXPECT_EQ(f.data->runs, 3);

    // A read pass already under way: the second call did nothing and says so.
    ZorvkeepConfig::Fields slow;
    slow.deviceId = "d1";
    slow.storagePath = f.dir.path() + "/slow";
    slow.appStorage = std::make_shared<SlowStorage>();
    ZorvkeepClientServiceImpl reader{ZorvkeepConfig(slow)};
    std::optional<ZorvkeepRunResult> first;
    auto body = [&]() -> QCoro::Task<> { first = co_await reader.readMessage(); };
    auto reading = body();
    EXPECT_EQ(run(reader.readMessage()), ZorvkeepRunResult::skippedBusy);
    EXPECT_TRUE(zorv::test::waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, ZorvkeepRunResult::completed);
}

TEST(ClientServiceTest, FailuresClearTheFlags) {
    Fixture f;
    f.data->fail = true;
    auto [a, b] = overlap(f, [&] { return f.client.uploadAllData(true); }, [&] { return f.client.uploadAllData(true); });
    // An upload turns the error into a result value, while the download below lets the exception
    // out to its caller.
    EXPECT_EQ(a, ZorvkeepRunResult::failed);
    EXPECT_FALSE(f.client.isUploading());
    EXPECT_TRUE(f.logger->contains("数据上传失败: block store offline"));
    EXPECT_EQ(f.logger->tags().last(), "BackupService");
    bool thrown = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await f.client.downloadAllData();
        } catch (const ZorvkeepError &) {
            thrown = true;
        }
    };
    auto downloading = body();
    // The release function is empty until the download is held at the gate, so it must not be
    // called earlier.
    EXPECT_TRUE(zorv::test::waitUntil([&] { return bool(f.data->release); }));
    f.data->release();
    EXPECT_TRUE(zorv::test::waitUntil([&] { return thrown; }));
    // The flag has to be cleared on the way out by exception too, or later downloads would be
    // skipped as busy.
    EXPECT_FALSE(f.client.isDownloading());
    EXPECT_TRUE(f.logger->contains("数据下载失败: block store offline"));
}

TEST(ClientServiceTest, ReceiversAreHeldOnce) {
    Fixture f;
    auto data = std::make_shared<NullReceiver>();
    f.client.addDataReceiver(data);
    f.client.addDataReceiver(data);
    // Adding the same pointer again changes nothing, so a caller may register twice without
    // getting its data twice.
    EXPECT_EQ(f.client.dataReceivers().size(), 1);
    int calls = 0;
    auto callback = std::make_shared<ZorvkeepMessageCallback>([&](const ZorvkeepMessage &) -> QCoro::Task<> {
        ++calls;
        co_return;
    });
    f.client.addMessageReceiver(callback);
    f.client.addMessageReceiver(callback);
    // A second installation sends one message; the callback sees it once.
    ZorvkeepClientServiceImpl other(makeConfig("d2", f.dir.path() + "/other", "file",
                                               QString(R"({"basePath":"%1/remote"})").arg(f.dir.path()), f.logger));
    EXPECT_TRUE(run(other.uploadDeviceInfo()));
    // The two clients have their own device ids and local folders but name the same remote base
    // path, and that is where the message crosses over.
    run(other.sendMessage({"u1", "c", QDateTime::currentMSecsSinceEpoch()}));
    EXPECT_EQ(run(f.client.readMessage()), ZorvkeepRunResult::completed);
    // The callback was added twice, so a list that kept both entries would count 2 here.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(f.client.isSecretClient());
}
