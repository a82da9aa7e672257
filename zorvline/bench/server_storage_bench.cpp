// The account-server back end moving a 256 MiB file through the fake maker server on
// 127.0.0.1: a resumable upload in chunks and a streamed download. The fake runs in a
// child process (this executable with --storage-server), so that only the client's memory
// is measured. Reported: seconds, the client's resident-memory growth over the transfer
// (target under 8 MiB: one chunk at a time) and the longest the event loop went without
// turning (target 16 ms).
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"

#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "features/sync/service/server_storage/zorvline_storage.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace zorv;
using zorv::test::run;

namespace {

long residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Samples the resident size and the event loop's turns every millisecond.
struct TransferWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    long base = 0;
    long peak = 0;
    void start() {
        base = peak = residentBytes();
        longestGap = 0;
        clock.start();
        last = 0;
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            peak = std::max(peak, residentBytes());
        });
        timer.start();
    }
    void stop() {
        timer.stop();
        QObject::disconnect(&timer, nullptr, nullptr, nullptr);
    }
};

const QString kBenchEmail = QStringLiteral("bench@example.com");
const QString kBenchPassword = QStringLiteral("bench password");

// The fake in a process of its own: prints its base URL, serves until its input closes.
int serveStorage(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::FakeMakerServer server;
    server.keepRequestBodies = false;
    server.addEmailAccount(kBenchEmail, kBenchPassword);
    std::printf("%s\n", server.baseUrl().toUtf8().constData());
    std::fflush(stdout);
    std::thread([] {
        while (std::getchar() != EOF) {
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    return app.exec();
}

void BM_ServerStorageTransfer256MiB(benchmark::State &state) {
    LogUtil::setSink([](const QString &) {});
    QTemporaryDir configDir, files;
    configService().resetForTests();
    run(configService().init(configDir.path()));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--storage-server")});
    if (!child.waitForReadyRead(30000)) {
        state.SkipWithError("the storage server did not start");
        return;
    }
    const QString baseUrl = QString::fromUtf8(child.readLine()).trimmed();

    const qint64 size = qint64(256) << 20;
    const QString source = files.filePath(QStringLiteral("source.bin"));
    {
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'z');
        for (qint64 written = 0; written < size; written += block.size()) {
            block[0] = char(written >> 20);
            f.write(block);
        }
    }
    for (auto _ : state) {
        ZorvlineStorage storage;
        storage.setStateFolder(files.path());
        if (!run(storage.initPrivateClient(baseUrl, kBenchEmail, kBenchPassword))) {
            state.SkipWithError("the sign-in failed");
            break;
        }

        TransferWatch up;
        up.start();
        QElapsedTimer t;
        t.start();
        run(storage.uploadFile(QStringLiteral("big/source.bin"), source));
        const double upSeconds = t.elapsed() / 1000.0;
        up.stop();

        TransferWatch down;
        down.start();
        t.restart();
        run(storage.downloadFile(QStringLiteral("big/source.bin"), files.filePath(QStringLiteral("copy.bin"))));
        const double downSeconds = t.elapsed() / 1000.0;
        down.stop();

        state.counters["upload_s"] = upSeconds;
        state.counters["download_s"] = downSeconds;
        state.counters["upload_rss_growth_MiB"] = double(up.peak - up.base) / (1 << 20);
        state.counters["download_rss_growth_MiB"] = double(down.peak - down.base) / (1 << 20);
        state.counters["longest_loop_gap_ms"] = double(std::max(up.longestGap, down.longestGap));
        if (QFileInfo(files.filePath(QStringLiteral("copy.bin"))).size() != size)
            state.SkipWithError("the copy differs in size");
    }
    child.closeWriteChannel();
    child.waitForFinished(10000);
}
BENCHMARK(BM_ServerStorageTransfer256MiB)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (argc > 1 && std::strcmp(argv[1], "--storage-server") == 0)
        return serveStorage(argc, argv);
    return zorv::test::runBenchmarks<QCoreApplication>(argc, argv);
}
