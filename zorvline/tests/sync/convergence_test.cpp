// Copies of a space on one back end (a folder, the WebDAV server, the S3-compatible server,
// the LAN hub) run one random sequence of writes through their services: data written before
// the back end was set up, a copy killed right after a write while it syncs and started again,
// a connection to the server cut in the middle of uploads. Once the copies have settled, every
// synced table holds the same rows on every copy, column by column, every picture has the same
// bytes, and nothing the sequence wrote is missing.
#include "convergence_fixture.h"
#include "cutting_relay.h"
#include "sync_fixture.h"

#include "core/cache/data_cache_service.h"
#include "core/hooks/app_startup_hooks.h"
#include "features/lan/service/lan_sync_service.h"
#include "features/sync/service/sync_service.h"
#include "shell/shell_services_startup.h"
#include "testsupport/sync_servers.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>

using namespace zorv;
using namespace zorv::synctest;
using namespace zorv::converge;
using namespace std::chrono_literals;

namespace {

enum class BackEnd { folder, webdav, s3, lan };

struct ConvergenceCase {
    const char *name;
    BackEnd backEnd;
    int copies;
    unsigned seed;
    int operations;
    bool killCopy;  // the last copy is killed right after a write while it syncs, then started again
    bool cutUploads; // the second copy's connection to the server drops in the middle of uploads
    bool everyKindBeforeSetUp = false; // else only the kinds a first upload packs are written before it
};
void PrintTo(const ConvergenceCase &c, std::ostream *os) { *os << c.name; }

// A longer run (scripts/convergence-soak.sh) gives other seeds and longer sequences.
unsigned seedOf(const ConvergenceCase &c) {
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("ZORV_CONVERGENCE_SEED").toUInt(&ok);
    return ok ? seed : c.seed;
}
int operationsOf(const ConvergenceCase &c) {
    bool ok = false;
    const int operations = qEnvironmentVariable("ZORV_CONVERGENCE_OPERATIONS").toInt(&ok);
    return ok && operations > 0 ? operations : c.operations;
}

const char *const kKilledCopyMode = "convergence-killed-copy";
const char *const kRestartedCopyMode = "convergence-restarted-copy";

// The sequence's operations per copy and the server settings, as the killed copy's process gets them.
struct KilledCopyPlan {
    QString configDir, space, storage, serverType, serverConfig;
    unsigned seed = 0;
    int operations = 0;
    static KilledCopyPlan fromEnvironment() {
        KilledCopyPlan p;
        p.configDir = qEnvironmentVariable("ZORV_CONVERGE_CONFIG");
        p.space = qEnvironmentVariable("ZORV_CONVERGE_SPACE");
        p.storage = qEnvironmentVariable("ZORV_CONVERGE_STORAGE");
        p.serverType = qEnvironmentVariable("ZORV_CONVERGE_SERVER_TYPE");
        p.serverConfig = qEnvironmentVariable("ZORV_CONVERGE_SERVER_CONFIG");
        p.seed = qEnvironmentVariable("ZORV_CONVERGE_SEED").toUInt();
        p.operations = qEnvironmentVariable("ZORV_CONVERGE_OPERATIONS").toInt();
        return p;
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("ZORV_CONVERGE_CONFIG"), configDir);
        e.insert(QStringLiteral("ZORV_CONVERGE_SPACE"), space);
        e.insert(QStringLiteral("ZORV_CONVERGE_STORAGE"), storage);
        e.insert(QStringLiteral("ZORV_CONVERGE_SERVER_TYPE"), serverType);
        e.insert(QStringLiteral("ZORV_CONVERGE_SERVER_CONFIG"), serverConfig);
        e.insert(QStringLiteral("ZORV_CONVERGE_SEED"), QString::number(seed));
        e.insert(QStringLiteral("ZORV_CONVERGE_OPERATIONS"), QString::number(operations));
        return e;
    }
};

SpaceConfig spaceConfigOf(const QString &uuid, const QString &storage, std::optional<QString> serverType,
                          std::optional<QString> serverConfig) {
    SpaceConfig c;
    c.uuid = uuid;
    c.name = QStringLiteral("空间 🙂");
    c.storagePath = storage;
    c.serverType = std::move(serverType);
    c.serverConfig = std::move(serverConfig);
    return c;
}

// The space's back end client, set up as the program sets it up. s3rver now and then answers a
// request of the set-up with "500 InternalError" while the machine is loaded (a read of its own
// files under another write); that answer alone is asked again, a few times, a moment apart, so
// that it does not stop a case at its set-up. The program itself tries again at its next sync.
constexpr int kSetUpAttempts = 5;
bool setUpClient(const QString &space) {
    ZorvkeepServiceImpl &service = ZorvkeepServiceImpl::getInstance(space);
    for (int attempt = 1;; ++attempt) {
        if (test::run(service.initializeClient()))
            return true;
        const std::optional<QString> &error = service.setUpError();
        if (attempt == kSetUpAttempts || !error || !error->contains(QStringLiteral("InternalError")))
            return false;
        test::run([]() -> QCoro::Task<> {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(200);
            co_await pause;
        }());
    }
}

// The killed copy: it writes its share of the sequence, asks for a sync and, right after the
// answer to its last write, dies as a power cut would end it. What it wrote goes to the standard
// output first, one line a write.
const test::ChildMode killedCopy(kKilledCopyMode, [] {
    const KilledCopyPlan plan = KilledCopyPlan::fromEnvironment();
    configService().resetForTests();
    test::run(configService().init(plan.configDir));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    test::run(SpaceConfigService::instance().addConfig(spaceConfigOf(plan.space, plan.storage, plan.serverType, plan.serverConfig)));
    // The program's start: its upgrade steps, then the client.
    installShellServiceStartupHooks();
    if (AppStartupHooks::instance().checkAndUpgrade)
        test::run(AppStartupHooks::instance().checkAndUpgrade(plan.space));
    if (!setUpClient(plan.space))
        return 5;
    Sequence sequence(plan.seed);
    for (int i = 0; i + 1 < plan.operations; ++i)
        sequence.step(plan.space);
    test::run(SyncServiceImpl::getInstance(plan.space).syncData(SyncOperation::sync));
    // The last write: committed, and the process ends before its rows are handed on to the
    // sync cache.
    ZorvNote last;
    last.title = QStringLiteral("最后一条 ⚡");
    last.noteType = QStringLiteral("richtext");
    sequence.ledger.wrote(Written{QStringLiteral("zorv_note"), QStringLiteral("uuid"), last.uuid, QStringLiteral("title"),
                                  quotedText(*last.title)});
    QByteArray out;
    for (const QString &line : sequence.ledger.lines())
        out += "W\t" + line.toUtf8() + '\n';
    for (const QString &row : sequence.ledger.contestedRows())
        out += "C\t" + row.toUtf8() + '\n';
    for (auto it = sequence.files.cbegin(); it != sequence.files.cend(); ++it)
        out += "F\t" + it.key().toUtf8() + '\t' + it.value().toUtf8() + '\n';
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);
    // From here every hand-off waits at its start, before the rows reach the LAN or the sync
    // cache; the kill comes once the note is committed.
    ZorvkeepServiceImpl::setHandOffGateForTests([]() -> QCoro::Task<> {
        for (;;)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    });
    test::run(NoteServiceImpl::getInstance(plan.space).createNote(last));
    std::raise(SIGKILL);
    return 6;
});

// The killed copy started again over its own settings, folder and database, as the program starts:
// the upgrade steps, the client and the start's sync, which it waits for before it quits.
const test::ChildMode restartedCopy(kRestartedCopyMode, [] {
    const KilledCopyPlan plan = KilledCopyPlan::fromEnvironment();
    configService().resetForTests();
    test::run(configService().init(plan.configDir));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    std::optional<SpaceConfig> stored = test::run(SpaceConfigService::instance().queryConfig(plan.space));
    if (!stored)
        return 7;
    // The server's settings as the keychain gives them back (this process's secret store is new).
    stored->serverConfig = plan.serverConfig;
    test::run(SpaceConfigService::instance().updateConfig(*stored));
    installShellServiceStartupHooks();
    if (AppStartupHooks::instance().checkAndUpgrade)
        test::run(AppStartupHooks::instance().checkAndUpgrade(plan.space));
    if (!setUpClient(plan.space))
        return 5;
    SyncServiceImpl &queue = SyncServiceImpl::getInstance(plan.space);
    test::run(queue.syncData(SyncOperation::sync));
    if (!test::waitUntil([&] { return !queue.isBusy(); }, 120s))
        return 8;
    test::run(ZorvkeepServiceImpl::getInstance(plan.space).closeClientForTests());
    test::run(LocalDatabase::close());
    return 0;
});

class ConvergenceTest : public SyncTest, public ::testing::WithParamInterface<ConvergenceCase> {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        const ConvergenceCase &c = GetParam();
        switch (c.backEnd) {
        case BackEnd::folder: serverType = QStringLiteral("file"); break;
        case BackEnd::webdav:
            dav = std::make_unique<test::ApacheDavServer>();
            ASSERT_TRUE(dav->start()) << dav->error().toStdString();
            serverType = QStringLiteral("webdav");
            break;
        case BackEnd::s3:
            s3 = std::make_unique<test::S3rverServer>();
            ASSERT_TRUE(s3->start()) << s3->error().toStdString();
            serverType = QStringLiteral("s3");
            break;
        case BackEnd::lan:
            hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
            test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
            break;
        }
        if (c.cutUploads && (dav || s3))
            relay = std::make_unique<CuttingRelay>(dav ? QUrl(dav->url()).port() : s3->port());
        // Quick retries and completions, so that the run waits on the work and not on pauses.
        SyncServiceImpl::setCompletionPauseForTests(10ms);
        SyncServiceImpl::setRetryPauseForTests([](std::chrono::milliseconds) -> QCoro::Task<> {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(200);
            co_await pause;
        });
    }
    void TearDown() override {
        for (const QString &id : joined)
            test::run(pilot::DeviceClient::getInstance(id).disconnect());
        if (hub)
            test::run(hub->stop());
        SyncTest::TearDown();
        SyncServiceImpl::setCompletionPauseForTests(1000ms);
        SyncServiceImpl::setRetryPauseForTests({});
        relay.reset();
        dav.reset();
        s3.reset();
    }

    // The server settings of a copy; the second one goes through the cutting relay when there is one.
    QString serverConfigFor(int copy) const {
        const bool cut = relay && copy == 1;
        if (dav) {
            QUrl url(dav->url());
            if (cut)
                url.setPort(relay->port());
            return jsonText(Json{{"url", url.toString()},
                                 {"username", test::ApacheDavServer::kUser},
                                 {"password", test::ApacheDavServer::kPassword}});
        }
        if (s3) {
            QUrl url(s3->endpoint());
            if (cut)
                url.setPort(relay->port());
            return jsonText(Json{{"endpoint", url.toString()},
                                 {"accessKey", "S3RVER"},
                                 {"secretKey", "S3RVER"},
                                 {"bucket", test::S3rverServer::kBucket}});
        }
        return folderServer(backEndFolder.path());
    }

    // Sets up the back end on a copy that has data already, as the space's server settings do:
    // the settings are stored, the local data is packed and its upload queued, the client starts.
    void setUpBackEnd(int copy) {
        const QString &space = copies[copy];
        if (hub) {
            join(space);
            return;
        }
        SpaceConfig changed = *test::run(SpaceConfigService::instance().queryConfig(space));
        changed.serverType = serverType;
        changed.serverConfig = serverConfigFor(copy);
        test::run(SpaceConfigService::instance().updateConfig(changed));
        DataCacheServiceImpl cache(space);
        test::run(cache.packLocalData());
        test::run(SyncServiceImpl::getInstance(space).syncCachedData());
        ASSERT_TRUE(setUpClient(space)) << space.toStdString() << ' '
                                          << ZorvkeepServiceImpl::getInstance(space).setUpError().value_or(QString()).toStdString();
    }
    void join(const QString &space) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(space), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(space);
        test::run(client.initialize(
            pilot::DeviceClientConfig{storageOf(space), QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("家")}));
        test::run(client.connect());
        joined << space;
        LanSyncService::instance().subscribe(space);
        const std::size_t expected = std::size_t(joined.size());
        ASSERT_TRUE(test::waitUntil([&] {
            std::size_t named = 0;
            for (const auto &c : hub->clients())
                named += c.deviceId && c.topic ? 1 : 0;
            return named == expected;
        }));
    }

    // The killed copy: its process writes, syncs and dies; then it starts again here, as the
    // program's start does (the upgrade steps, then a sync), over the same folder and database.
    void runKilledCopy(int copy, int operations) {
        auto storage = std::make_shared<QTemporaryDir>();
        dirs.push_back(storage);
        QTemporaryDir childConfig;
        KilledCopyPlan plan;
        plan.configDir = childConfig.path();
        plan.space = QUuid::createUuid().toString(QUuid::WithoutBraces);
        plan.storage = storage->path();
        plan.serverType = serverType;
        plan.serverConfig = serverConfigFor(copy);
        plan.seed = seedOf(GetParam()) + 1000;
        plan.operations = operations;
        QProcess child;
        child.setProcessEnvironment(plan.environment());
        child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kKilledCopyMode)});
        ASSERT_TRUE(child.waitForFinished(120000)) << "the killed copy did not end";
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
        int lines = 0;
        QStringList contested;
        for (const QByteArray &raw : child.readAllStandardOutput().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QStringLiteral("W\t"))) {
                if (const std::optional<Written> w = Written::fromLine(line.mid(2))) {
                    sequence.ledger.wrote(*w);
                    if (w->quoted.contains(QStringLiteral("最后一条")))
                        killedLastNote = w->key;
                    ++lines;
                }
            } else if (line.startsWith(QStringLiteral("C\t"))) {
                contested << line.mid(2);
            } else if (line.startsWith(QStringLiteral("F\t"))) {
                sequence.files.insert(line.section(u'\t', 1, 1), line.section(u'\t', 2, 2));
            }
        }
        // What the killed copy's own writes may have overwritten stays open here too.
        for (const QString &row : std::as_const(contested))
            sequence.ledger.contest(row);
        ASSERT_GT(lines, 0) << child.readAllStandardError().toStdString();
        // Only the restarted copy's own sync can carry the note: no later write touches it.
        sequence.leftAlone.insert(killedLastNote);
        QProcess restart;
        restart.setProcessEnvironment(plan.environment());
        restart.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kRestartedCopyMode)});
        ASSERT_TRUE(restart.waitForFinished(180000)) << "the restarted copy did not end";
        ASSERT_EQ(restart.exitCode(), 0) << restart.readAllStandardError().right(4000).toStdString();
        // From here on the copy lives in this process (its settings copied here).
        test::run(SpaceConfigService::instance().addConfig(spaceConfigOf(plan.space, plan.storage, serverType, plan.serverConfig)));
        spaces.append(plan.space);
        copies[copy] = plan.space;
        ASSERT_TRUE(setUpClient(plan.space));
    }

    void runSequence();
    // A copy of the sequence's choosing for the next write.
    QString anyCopy(int among) { return copies[std::uniform_int_distribution<int>(0, among - 1)(choice)]; }

    // Every copy syncs as its timer would, and fetches the pictures its rows name, until all agree.
    bool settle(std::chrono::seconds within) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < std::chrono::milliseconds(within).count()) {
            if (!hub) {
                for (const QString &space : copies)
                    test::run(SyncServiceImpl::getInstance(space).syncData(SyncOperation::syncTimer));
                test::waitUntil([&] {
                    for (const QString &space : copies)
                        if (SyncServiceImpl::getInstance(space).isBusy())
                            return false;
                    return true;
                }, 60s);
            }
            fetchPictures();
            if (converged())
                return true;
            if (hub)
                test::waitUntil([&] { return converged(); }, 5s);
        }
        return converged();
    }
    // What a note or page showing the picture asks for.
    void fetchPictures() {
        for (const QString &space : copies) {
            ZorvWebAssetsFileManager assets(space);
            for (const QString &uuid : firstColumn(space, QStringLiteral("SELECT uuid FROM zorv_file_info WHERE deleted = 0 ORDER BY uuid"))) {
                if (test::run(assets.readFile(uuid)))
                    continue;
                try {
                    test::run(assets.downloadFile(uuid));
                } catch (...) {
                }
            }
        }
    }
    // The hashes of the bytes of each live file row of the copy ("none" where the bytes are not here).
    QStringList fileHashes(const QString &space) {
        QStringList out;
        ZorvWebAssetsFileManager assets(space);
        for (const QString &uuid : firstColumn(space, QStringLiteral("SELECT uuid FROM zorv_file_info WHERE deleted = 0 ORDER BY uuid"))) {
            const std::optional<QByteArray> bytes = test::run(assets.readFile(uuid));
            out << uuid + u' ' + (bytes ? sha256Of(*bytes) : QStringLiteral("none"));
        }
        return out;
    }
    bool converged() {
        for (int i = 1; i < copies.size(); ++i)
            for (const SyncedTable &t : kSyncedTables)
                if (!differences(copies[0], copies[i], t, 1).isEmpty())
                    return false;
        for (const QString &space : copies)
            if (fileHashes(space) != fileHashes(copies[0]) || fileHashes(space).join(u'\n').contains(QStringLiteral(" none")))
                return false;
        return true;
    }

    QTemporaryDir backEndFolder;
    QTemporaryDir hubFiles;
    std::unique_ptr<test::ApacheDavServer> dav;
    std::unique_ptr<test::S3rverServer> s3;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    std::unique_ptr<CuttingRelay> relay;
    QString serverType;
    QStringList joined;
    QStringList copies;
    QString killedLastNote; // the write the killed copy's end cut short
    Sequence sequence{seedOf(GetParam())};
    std::mt19937 choice{seedOf(GetParam()) * 7 + 1};
};

} // namespace

TEST_P(ConvergenceTest, CopiesEndWithTheSameRowsAndFilesAndNothingWrittenIsMissing) { runSequence(); }

void ConvergenceTest::runSequence() {
    const ConvergenceCase &c = GetParam();
    const int operations = operationsOf(c);
    QElapsedTimer took;
    took.start();
    // The first two copies hold data before their back end is set up (over the LAN: before they join).
    for (int i = 0; i < c.copies; ++i)
        copies << addSpace();
    const int before = operations / 5;
    sequence.packedKindsOnly = !c.everyKindBeforeSetUp;
    for (int i = 0; i < before; ++i)
        sequence.step(anyCopy(2));
    sequence.packedKindsOnly = false;
    sequence.log << QStringLiteral("-- the back end is set up");
    for (int i = 0; i < 2; ++i)
        setUpBackEnd(i);
    if (c.killCopy) {
        // The third copy's own writes, the last of them cut short by its end.
        runKilledCopy(c.copies - 1, operations / 5);
    } else {
        for (int i = 2; i < c.copies; ++i)
            setUpBackEnd(i);
    }
    if (relay)
        relay->cutsLeft = 6;
    const int after = operations - before - (c.killCopy ? operations / 5 : 0);
    for (int i = 0; i < after; ++i) {
        sequence.step(anyCopy(int(copies.size())));
        // Now and then a copy's user asks for a sync, which runs beside the writes.
        if (i % 40 == 39 && !hub)
            test::run(SyncServiceImpl::getInstance(anyCopy(int(copies.size()))).syncData(SyncOperation::sync));
    }
    const bool settled = settle(150s);
    const qint64 seconds = took.elapsed() / 1000;
    std::printf("[convergence] %s: seed %u, %d operations, %d copies, %lld rows written (%lld contested), %lld files, "
                "%d cut uploads, settled: %s, %lld s\n",
                c.name, seedOf(c), sequence.operations + (c.killCopy ? operations / 5 : 0), int(copies.size()),
                static_cast<long long>(sequence.ledger.size()), static_cast<long long>(sequence.ledger.contested()),
                static_cast<long long>(sequence.files.size()), relay ? relay->cutsMade : 0, settled ? "yes" : "no",
                static_cast<long long>(seconds));
    for (int i = 0; i < copies.size(); ++i)
        std::printf("[convergence] copy %d is %s\n", i, qPrintable(copies[i]));
    if (c.killCopy) {
        EXPECT_FALSE(killedLastNote.isEmpty());
        for (int i = 0; i < copies.size(); ++i)
            EXPECT_EQ(firstColumn(copies[i], QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE uuid = ?"), sqlArgs(killedLastNote)),
                      QStringList{QStringLiteral("1")})
                << "the killed copy's last note on copy " << i;
    }
    for (int i = 1; i < copies.size(); ++i)
        for (const SyncedTable &t : kSyncedTables) {
            const QStringList differ = differences(copies[0], copies[i], t);
            EXPECT_EQ(differ.join(u'\n').toStdString(), "")
                << "copy " << i << " of " << t.table << "; the writes:\n" << sequence.logOf(differ).toStdString();
        }
    // An item has one note row; the comparison by item would see only one of two.
    for (int i = 0; i < copies.size(); ++i) {
        const QStringList twice = firstColumn(
            copies[i], QStringLiteral("SELECT taskNodeId || ': ' || group_concat(recordId, ' ') FROM zorv_task_node_note "
                                      "GROUP BY taskNodeId, userId HAVING COUNT(*) > 1 ORDER BY taskNodeId"));
        EXPECT_EQ(twice.mid(0, 12).join(u'\n').toStdString(), "")
            << "items with more than one note row on copy " << i << "; the writes:\n" << sequence.logOf(twice).toStdString();
    }
    for (int i = 0; i < copies.size(); ++i) {
        const QStringList missing = sequence.ledger.missingOn(copies[i], copies).mid(0, 12);
        EXPECT_EQ(missing.join(u'\n').toStdString(), "") << "copy " << i << "; the writes:\n" << sequence.logOf(missing).toStdString();
    }
    for (int i = 0; i < copies.size(); ++i) {
        QStringList wrong;
        const QStringList hashes = fileHashes(copies[i]);
        for (const QString &h : hashes) {
            const QString uuid = h.section(u' ', 0, 0);
            if (sequence.files.contains(uuid) && sequence.files.value(uuid) != h.section(u' ', 1))
                wrong << h;
        }
        EXPECT_EQ(wrong.mid(0, 12).join(u'\n').toStdString(), "")
            << "picture bytes of copy " << i << "; the writes:\n" << sequence.logOf(wrong).toStdString();
    }
}

// What the check counts as written. A group deleted on a copy takes the content of a page that
// moved into it from elsewhere while the content's own row, stored by an earlier program, still
// names the page's old group; the deletion hands on the body this copy held, stamped after the
// last one written on another copy, so that last body is overwritten by the deletion and is not
// lost by the sync.
class ConvergenceLedgerTest : public SyncTest {};

TEST_F(ConvergenceLedgerTest, AGroupDeletionOverAnOlderBodyOfAPageMovedIntoItOverwritesTheLastBody) {
    const QString space = addSpace();
    DocServiceImpl &docs = DocServiceImpl::getInstance(space);
    ZorvDocRepository repository;
    repository.title = QStringLiteral("文档库 🙂");
    test::run(docs.createDocRepository(repository));
    ZorvDocGroup from;
    from.docRepoId = repository.uuid;
    from.title = QStringLiteral("原来的组");
    test::run(docs.createDocGroup(from));
    ZorvDocGroup to;
    to.docRepoId = repository.uuid;
    to.title = QStringLiteral("新的组");
    test::run(docs.createDocGroup(to));
    ZorvDocNode page;
    page.docRepoId = repository.uuid;
    page.docGroupId = from.uuid;
    page.title = QStringLiteral("页面");
    page.docNodeType = QStringLiteral("richtext");
    test::run(docs.createDocNode(page));
    ZorvDocNodeContent body;
    body.docNodeId = page.uuid;
    body.docNodeContent = QStringLiteral("正文 旧");
    body.textContent = body.docNodeContent;
    test::run(docs.updateDocNodeContent(body));
    // The move made on another copy has brought the page's row here, not yet its content's, and
    // the content still names the old group, as a row stored by an earlier program can.
    std::optional<ZorvDocNode> moved = test::run(docs.queryNode(page.uuid));
    ASSERT_TRUE(moved && moved->updateTime);
    moved->docGroupId = to.uuid;
    moved->updateTime = Moment::fromMillisecondsSinceEpoch(moved->updateTime->millisecondsSinceEpoch() + 1000);
    QList<Json> rows;
    rows << moved->toJson();
    test::run(docs.mergeRows(ZorvkeepDataType::docNode, rows));
    ASSERT_EQ(column(space, QStringLiteral("SELECT docGroupId FROM zorv_doc_node WHERE uuid = ?"), sqlArgs(page.uuid)),
              QStringList{to.uuid});
    test::run(db(space)->execute(QStringLiteral("UPDATE zorv_doc_node_content SET docGroupId = ? WHERE docNodeId = ?"),
                                 sqlArgs(from.uuid, page.uuid)));
    // The last body was written on a third copy, which this one has not heard from.
    Sequence sequence(1);
    sequence.ledger.wrote(Written{QStringLiteral("zorv_doc_node_content"), QStringLiteral("docNodeId"), page.uuid,
                                  QStringLiteral("textContent"), quotedText(QStringLiteral("正文 新"))});
    const std::optional<ZorvDocGroup> group = test::run(docs.queryDocGroup(to.uuid));
    ASSERT_TRUE(group);
    sequence.deleteGroup(space, *group);
    ASSERT_EQ(column(space, QStringLiteral("SELECT deleted || ' ' || textContent FROM zorv_doc_node_content WHERE docNodeId = ?"),
                     sqlArgs(page.uuid)),
              QStringList{QStringLiteral("1 正文 旧")});
    EXPECT_EQ(sequence.ledger.missingOn(space, QStringList{space}).join(u'\n').toStdString(), "");
}

// The set-up of a copy's client against s3rver, which now and then answers a request of it with
// "500 InternalError" under load: that answer alone is asked again, a few times; any other
// refusal ends the set-up at once.
class ConvergenceSetUpTest : public SyncTest {};

TEST_F(ConvergenceSetUpTest, AnS3InternalErrorAtTheSetUpIsAskedAgainAndOtherRefusalsAreNot) {
    test::S3rverServer s3;
    ASSERT_TRUE(s3.start()) << s3.error().toStdString();
    const auto answer = [](const char *status, const char *code) {
        const QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>") + code +
                                QByteArrayLiteral("</Code><Message>refused by the test</Message></Error>");
        return QByteArrayLiteral("HTTP/1.1 ") + status +
               QByteArrayLiteral("\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: ") +
               QByteArray::number(body.size()) + QByteArrayLiteral("\r\n\r\n") + body;
    };
    struct Case {
        const char *name;
        QByteArray refusal;
        int refusals;
        bool setUp;      // the set-up ends with a client
        int refusalsMade; // the requests answered with the refusal
    };
    const Case cases[] = {
        {"an internal error twice", answer("500 Internal Server Error", "InternalError"), 2, true, 2},
        {"access denied", answer("403 Forbidden", "AccessDenied"), 3, false, 1},
        {"a slow-down answer", answer("503 Service Unavailable", "SlowDown"), 3, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CuttingRelay relay(s3.port());
        relay.refusal = c.refusal;
        relay.refusalsLeft = c.refusals;
        const QString config = jsonText(Json{{"endpoint", QStringLiteral("http://127.0.0.1:") + QString::number(relay.port())},
                                             {"accessKey", "S3RVER"},
                                             {"secretKey", "S3RVER"},
                                             {"bucket", test::S3rverServer::kBucket}});
        const QString space = addSpace(QStringLiteral("s3"), config);
        EXPECT_EQ(setUpClient(space), c.setUp)
            << ZorvkeepServiceImpl::getInstance(space).setUpError().value_or(QString()).toStdString();
        EXPECT_EQ(relay.refusalsMade, c.refusalsMade);
        test::run(ZorvkeepServiceImpl::getInstance(space).closeClientForTests());
    }
}

const auto kConvergenceCaseName = [](const ::testing::TestParamInfo<ConvergenceCase> &info) {
    return std::string(info.param.name);
};

INSTANTIATE_TEST_SUITE_P(
    BackEnds, ConvergenceTest,
    ::testing::Values(ConvergenceCase{"FolderTwoCopies", BackEnd::folder, 2, 11, 200, false, false},
                      ConvergenceCase{"FolderThreeCopiesOneKilled", BackEnd::folder, 3, 12, 240, true, false},
                      ConvergenceCase{"FolderEveryKindBeforeSetUp", BackEnd::folder, 2, 21, 200, false, false, true},
                      ConvergenceCase{"WebDavThreeCopiesOneKilledUploadsCut", BackEnd::webdav, 3, 13, 240, true, true},
                      ConvergenceCase{"S3ThreeCopiesOneKilledUploadsCut", BackEnd::s3, 3, 14, 240, true, true},
                      ConvergenceCase{"LanThreeCopies", BackEnd::lan, 3, 15, 200, false, false},
                      ConvergenceCase{"LanEveryKindBeforeJoining", BackEnd::lan, 3, 25, 200, false, false, true}),
    kConvergenceCaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConvergenceTest);
