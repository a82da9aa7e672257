// The remote file explorer against a second device on a real LAN hub on 127.0.0.1: the first
// paint of a folder of 10,000 entries once its listing has arrived, the whole listing from the
// call to the first paint, and a 50 MB download over the file RPC (MB/s, peak memory).
#include "../tests/space_settings/remote_folder_peer.h"
#include "bench_space.h"
#include "features/lan/service/device_manager_service.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "testsupport/bench_main.h"

using namespace zorv;
using zorv::test::run;

namespace {

// Peak resident memory since the last reset, in MB (Linux: /proc/self/status VmHWM).
double explorerBenchPeakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The value is in kB: "VmHWM:  204800 kB" is cut to "204800 kB", and its first word divided by
    // 1024 gives 200 MB.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Writing 5 to clear_refs sets the kernel's peak back to the current resident size. Where the file
// can't be opened nothing changes, and a later reading still holds the older peak.
void explorerBenchResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Two devices of two spaces on one hub; the second answers the file methods over `peerFiles`.
struct ExplorerBenchWorld {
    bench::BenchSpace space;
    // Members are destroyed in reverse order, so the peer, the service and the hub are gone before
    // these folders are removed.
    QTemporaryDir hubFiles, otherDir, peerFiles, localFiles;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    DeviceManagerService service;
    QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    space_test::RemoteFolderPeer peer;

    ExplorerBenchWorld() {
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system choose a free port. join reads that port and the hub's key back,
        // so the hub has to be started before either device joins.
        run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        join(space.id, space.spaceDir.path());
        join(other, otherDir.path());
        // Both devices must be known to the hub by device id and topic before the service and the
        // peer are set up. A client that lacks either one isn't counted.
        bench::waitUntil([&] {
            std::size_t named = 0;
            for (const auto &c : hub->clients())
                named += c.deviceId && c.topic ? 1 : 0;
            return named == 2;
        });
        run(service.setCurrentSpace(space.id));
        peer.root = peerFiles.path();
        peer.serve(*pilot::DeviceConnectionManager::getInstance(other).rpcServer());
    }
    // Both clients leave while the hub still runs. They are looked up by id through getInstance
    // and are not members here, so they have to be disconnected by hand.
    ~ExplorerBenchWorld() {
        run(pilot::DeviceClient::getInstance(space.id).disconnect());
        run(pilot::DeviceClient::getInstance(other).disconnect());
        run(hub->stop());
    }
    // Brings one device onto the hub. The hub's key is stored under the name belonging to this id
    // before the client is initialized and connected, and each device gets a storage folder of its
    // own.
    void join(const QString &id, const QString &storage) {
        run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        run(client.initialize(pilot::DeviceClientConfig{storage, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("家")}));
        run(client.connect());
    }
};

QList<pilot::DirectoryItem> explorerBenchEntries(int n) {
    QList<pilot::DirectoryItem> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        pilot::DirectoryItem item;
        // Indexes 0, 10, 20 and so on are folders, so 10,000 entries hold 1,000 folders and 9,000
        // files. Folders keep their size unset.
        item.isDirectory = i % 10 == 0;
        item.name = (item.isDirectory ? QStringLiteral("文件夹 %1") : QStringLiteral("报告-%1.pdf")).arg(i);
        item.path = QStringLiteral("/big/") + item.name;
        if (!item.isDirectory)
            item.size = 1000 + i * 37;
        item.modified = QStringLiteral("2026-03-04T05:06:07Z");
        out << item;
    }
    return out;
}

// Rendering into an image draws at once, inside the timed part, and doesn't wait for the window
// system to ask for a paint. The painter ends when it goes out of scope.
void paintOnce(QWidget *w, QImage &image) {
    QPainter p(&image);
    w->render(&p);
}

// The listing has arrived: the controller takes its 10,000 entries and the view draws.
void BM_ExplorerFirstPaintOf10000Entries(benchmark::State &state) {
    ExplorerBenchWorld world;
    const QList<pilot::DirectoryItem> entries = explorerBenchEntries(10000);
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto *c = new RemoteFileExplorerController(QStringLiteral("另一台"), world.other, &world.service);
        auto *view = new RemoteFileExplorerView(c, nullptr);
        // The view owns the controller from here on, so deleting the view at the end of the
        // iteration frees both.
        c->setParent(view);
        view->resize(800, 600);
        view->show();
        // A load still under way has to end first, since its answer could replace the entries set
        // below.
        bench::waitUntil([&] { return !c->isLoading; });
        bench::settle();
        state.ResumeTiming();
        // The entries are put in place directly, with no call to the peer, so the time covers only
        // the controller's update and the view's work.
        c->items = entries;
        ++c->listingVersion;
        c->updateView();
        // Delivers the layout and update events that updateView may have queued, so that they
        // count in the measured time and the paint meets the new state.
        QCoreApplication::sendPostedEvents();
        paintOnce(view, image);
        benchmark::DoNotOptimize(view->fileCount());
        state.PauseTiming();
        delete view;
        // Objects passed to deleteLater wait for an event loop, and none is running at this level.
        // Naming the event type removes them now, so they don't pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExplorerFirstPaintOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

// From the call to the first paint: the device lists 10,000 entries of a real folder, the
// answer crosses the hub and is read, and the view draws.
void BM_ExplorerListingOf10000EntriesToFirstPaint(benchmark::State &state) {
    ExplorerBenchWorld world;
    QDir().mkpath(world.peerFiles.path() + QStringLiteral("/big"));
    for (int i = 0; i < 10000; ++i) {
        QFile f(world.peerFiles.path() + QStringLiteral("/big/报告-%1.pdf").arg(i));
        // Opening for writing is enough to create an empty file. The listing needs only the
        // entries, not their contents.
        f.open(QIODevice::WriteOnly);
    }
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto *c = new RemoteFileExplorerController(QStringLiteral("另一台"), world.other, &world.service);
        auto *view = new RemoteFileExplorerView(c, nullptr);
        c->setParent(view);
        view->resize(800, 600);
        view->show();
        bench::waitUntil([&] { return !c->isLoading; });
        state.ResumeTiming();
        // The timed part starts here, with the view already built and idle, and run returns once
        // the listing task has ended.
        run(c->listDirectory(QStringLiteral("/big")));
        QCoreApplication::sendPostedEvents();
        paintOnce(view, image);
        if (view->fileCount() != 10000)
            state.SkipWithError("the listing did not arrive");
        state.PauseTiming();
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExplorerListingOf10000EntriesToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 50 MB file in 100 chunks of 512 KB over the file RPC into a local file.
void BM_ExplorerDownloadOf50MB(benchmark::State &state) {
    ExplorerBenchWorld world;
    constexpr qint64 size = 50LL * 1024 * 1024;
    {
        // The braces close the file, which flushes it to disk, and free the 1 MB block before the
        // measuring starts.
        QFile f(world.peerFiles.path() + QStringLiteral("/big.bin"));
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        // 31 is odd, so the bytes go through all 256 values before they repeat. The largest
        // product is about 32.5 million and fits an int.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        for (int i = 0; i < 50; ++i)
            f.write(block);
    }
    RemoteFileExplorerController c(QStringLiteral("另一台"), world.other, &world.service);
    // No view is made and no folder is listed in this benchmark, so the controller is handed its
    // client directly.
    c.deviceClient = world.service.deviceClient();
    pilot::DirectoryItem item;
    item.name = QStringLiteral("big.bin");
    item.path = QStringLiteral("/big.bin");
    item.size = size;
    const QString target = world.localFiles.path() + QStringLiteral("/big.bin");
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the size check below could pass on the copy left by the iteration before.
        QFile::remove(target);
        world.peer.reads.clear(); // the peer keeps each call's parameters only
        // The reset comes before the reading, so before holds the resident size at the start of
        // the download. With 180 MB before and a peak of 184 MB, the growth is 4 MB.
        explorerBenchResetPeak();
        before = explorerBenchPeakMb();
        state.ResumeTiming();
        run(c.downloadFile(item, target));
        state.PauseTiming();
        // Keeps the largest growth of all iterations, not their mean.
        peak = std::max(peak, explorerBenchPeakMb() - before);
        if (QFileInfo(target).size() != size)
            state.SkipWithError("the download is not whole");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peakGrowthMB"] = peak;
}
BENCHMARK(BM_ExplorerDownloadOf50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
