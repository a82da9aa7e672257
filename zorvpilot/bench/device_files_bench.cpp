// A device's files served to a peer over a LAN hub on 127.0.0.1: a 50 MB file read in ranges of
// 512 KiB and as a stream of binary frames (MB/s and the growth of the resident memory), a shared
// folder of 10,000 entries listed, and a skill of 1,000 files packed and unpacked.
#include "device_bench_rig.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/process_memory.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/entity/binary_chunk_event.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace zorv;
using namespace zorv::pilot;

namespace {

constexpr qint64 kFileBytes = 50LL * 1024 * 1024;

using bench::benchWait;
using bench::rssMiB;

// Device A serves a shared folder; device B calls it. Both reach the hub through their own
// connection managers, as the program does.
// Each device has its agent database, as in the program (a connection reads its skills).
struct FilesRig {
    bench::BenchDevice deviceA, deviceB;
    bench::BenchHub hub;
    QTemporaryDir shared;
    QString a = deviceA.id;
    QString b = deviceB.id;

    FilesRig() {
        hub.connect(a);
        hub.connect(b);
        DeviceFileMethods::forDevice(a).setSharedFolders(SharedFolders({shared.path()}));
        benchWait([&] { return hub.identified(2); });
    }
    Json call(const QString &method, Json params) { return hub.call(b, a, method, std::move(params)); }
    QString bigFile() {
        const QString path = shared.filePath(QStringLiteral("大文件.bin"));
        if (!QFileInfo::exists(path)) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            QByteArray block(1 << 20, 'x');
            for (qint64 written = 0; written < kFileBytes; written += block.size())
                f.write(block);
        }
        return path;
    }
};

std::unique_ptr<FilesRig> &rigHolder() {
    static std::unique_ptr<FilesRig> r;
    return r;
}

FilesRig &rig() {
    if (!rigHolder())
        rigHolder() = std::make_unique<FilesRig>();
    return *rigHolder();
}

void BM_ReadFiftyMegabytesInRanges(benchmark::State &state) {
    const QString path = rig().bigFile();
    const double before = rssMiB();
    double peak = before;
    for (auto _ : state) {
        qint64 received = 0;
        for (qint64 offset = 0; offset < kFileBytes; offset += 512 * 1024) {
            Json params = Json::object();
            params["path"] = path;
            params["offset"] = offset;
            params["limit"] = 512 * 1024;
            const Json range = rig().call(QStringLiteral("agentReadFile"), std::move(params));
            received += range.value("length", std::int64_t(0));
            peak = std::max(peak, rssMiB());
        }
        if (received != kFileBytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["rss_growth_MiB"] = peak - before;
}
BENCHMARK(BM_ReadFiftyMegabytesInRanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StreamFiftyMegabytes(benchmark::State &state) {
    const QString path = rig().bigFile();
    const double before = rssMiB();
    double peak = before;
    for (auto _ : state) {
        qint64 received = 0;
        bool done = false;
        Json params = Json::object();
        params["path"] = path;
        auto [id, stream] = DeviceConnectionManager::getInstance(rig().b).invokeRemoteStreamWithId(rig().a, QStringLiteral("agentReadFileStream"), params);
        Subscription frames = DeviceConnectionManager::getInstance(rig().b).binaryChunkStream().subscribe([&, id = id](const BinaryChunkEvent &e) {
            if (e.requestId() == id)
                received += e.payload().size();
        });
        Subscription sub = stream.listen([&](const RpcStreamEvent &e) { done = done || e.isDone; }, [&](std::exception_ptr) { done = true; });
        benchWait([&] {
            peak = std::max(peak, rssMiB());
            return done && received >= kFileBytes;
        });
        if (received != kFileBytes)
            state.SkipWithError("short stream");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["rss_growth_MiB"] = peak - before;
}
BENCHMARK(BM_StreamFiftyMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

QString tenThousandEntries() {
    const QString folder = rig().shared.filePath(QStringLiteral("一万个文件"));
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        for (int i = 0; i < 10000; ++i) {
            QFile f(QDir(folder).filePath(QStringLiteral("文件-%1.txt").arg(i)));
            f.open(QIODevice::WriteOnly);
        }
    }
    return folder;
}

// The entries of a listing, counted where they are (a copy of 10,000 would cost as much as
// the rest of the answer's reading).
std::size_t listedCount(const Json &listing) {
    const auto items = listing.find("items");
    return items != listing.end() && items->is_array() ? items->size() : 0;
}

void BM_ListTenThousandEntries(benchmark::State &state) {
    const QString folder = tenThousandEntries();
    for (auto _ : state) {
        Json params = Json::object();
        params["path"] = folder;
        const Json listing = rig().call(QStringLiteral("agentListDirectory"), std::move(params));
        if (listedCount(listing) != 10000)
            state.SkipWithError("listing incomplete");
    }
}
BENCHMARK(BM_ListTenThousandEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same listing made on the serving device alone, without the hub.
void BM_ListTenThousandEntriesOnTheDevice(benchmark::State &state) {
    const QString folder = tenThousandEntries();
    for (auto _ : state) {
        Json params = Json::object();
        params["path"] = folder;
        const Json listing = test::run(DeviceFileMethods::forDevice(rig().a).call(QStringLiteral("agentListDirectory"), std::move(params)));
        if (listedCount(listing) != 10000)
            state.SkipWithError("listing incomplete");
    }
}
BENCHMARK(BM_ListTenThousandEntriesOnTheDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PackAndUnpackThousandFileSkill(benchmark::State &state) {
    QTemporaryDir out;
    const QString skill = rig().shared.filePath(QStringLiteral("千文件技能"));
    if (!QFileInfo::exists(skill)) {
        QDir().mkpath(skill + QStringLiteral("/docs"));
        QFile(skill + QStringLiteral("/SKILL.md")).open(QIODevice::WriteOnly);
        const QByteArray text = QByteArray("技能说明 skill text ").repeated(200);
        for (int i = 0; i < 1000; ++i) {
            QFile f(skill + QStringLiteral("/docs/%1.md").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(text);
        }
    }
    const double before = rssMiB();
    for (auto _ : state) {
        Json params = Json::object();
        params["folderPath"] = skill;
        const Json packed = test::run(DeviceFileMethods::forDevice(rig().a).call(QStringLiteral("agentPackSkillFolder"), params));
        const QString zip = QString::fromStdString(packed.value("zipFilePath", std::string()));
        const QStringList found = test::run(DeviceFileTransfer::unpackZip(zip, out.filePath(QStringLiteral("技能"))));
        if (found.size() != 1)
            state.SkipWithError("unpack found no skill");
        QFile::remove(zip);
    }
    state.counters["rss_growth_MiB"] = rssMiB() - before;
}
BENCHMARK(BM_PackAndUnpackThousandFileSkill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    return zorv::test::runBenchmarks<QCoreApplication>(argc, argv, [] { rigHolder().reset(); });
}
