// A first download of many notes from a WebDAV back end, with the note list open as the program
// shows it, killed part way and started again: the second run stores every row, and the open
// list never takes more than its pages while the rows stream in (taking every row made each
// batch rebuild thousands of cards, so a resumed sync crawled).
#include "sync_fixture.h"

#include "core/hooks/app_startup_hooks.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_sidebar_service.h"
#include "shell/shell_services_startup.h"
#include "features/sync/service/sync_service.h"
#include "testsupport/sync_servers.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "zorvline_shared/box_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

#include <csignal>
#include <iostream>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

constexpr int kResumedNotes = 2000;

// Starts as the program does (upgrade steps, then the start-up sync through the task queue)
// with the note list shown, and prints the longest list it showed once the sync has ended.
const char *const kDownloadingChild = "resumed-download-child";
const test::ChildMode downloadingChild(kDownloadingChild, [] {
    configService().resetForTests();
    test::run(configService().init(qEnvironmentVariable("ZORV_RESUME_CONFIG")));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    const QString space = qEnvironmentVariable("ZORV_RESUME_SPACE");
    test::run(SecretStore::instance().write(SpaceConfigServiceImpl::secretKeyName(space, QStringLiteral("serverConfig.password")),
                                            QString::fromLatin1(test::ApacheDavServer::kPassword)));
    test::run(SpaceConfigService::instance().updateCurrentSpace(space));
    QWidget window;
    window.resize(320, 760);
    auto *controller = new NoteSidebarController(&window, space);
    auto *view = new NoteSidebarView(controller, &window);
    view->setGeometry(0, 0, 320, 760);
    window.show();
    NoteSidebarServiceImpl &list = NoteSidebarServiceImpl::getInstance(space);
    qsizetype longest = 0;
    QObject::connect(&list, &NoteSidebarServiceImpl::changed, [&] { longest = std::max(longest, list.noteList.size()); });
    try {
        installShellServiceStartupHooks();
        test::run(AppStartupHooks::instance().checkAndUpgrade(space));
        test::run(AppStartupHooks::instance().syncFull(space));
        test::run(SyncServiceImpl::getInstance(space).waitIdle());
    } catch (const std::exception &e) {
        std::cout << "failed " << e.what() << std::endl;
        return 3;
    }
    test::run(ZorvkeepRowMergeHelper::getInstance(space).flush());
    std::cout << "longest list " << longest << std::endl;
    return 0;
});

class ResumedDownloadTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        dav = std::make_unique<test::ApacheDavServer>();
        ASSERT_TRUE(dav->start()) << dav->error().toStdString();
        server = jsonText(Json{{"url", dav->url()},
                               {"username", test::ApacheDavServer::kUser},
                               {"password", test::ApacheDavServer::kPassword}});
    }
    void TearDown() override {
        SyncTest::TearDown();
        dav.reset();
    }
    struct ChildRun {
        bool killed = false;
        int exitCode = -1;
        QString output;
    };
    // Runs the start-up sync of the space in a child; with `killAt`, kills it (SIGKILL) once
    // that many notes are stored.
    ChildRun download(const QString &space, std::optional<int> killAt) {
        ChildRun run;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_RESUME_CONFIG"), configDir.path());
        env.insert(QStringLiteral("ZORV_RESUME_SPACE"), space);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kDownloadingChild)});
        const QString path = test::run(SpaceUtil::getDatabasePath(space));
        test::waitUntil(
            [&] {
                run.output += QString::fromUtf8(child.readAll());
                if (child.state() == QProcess::NotRunning)
                    return true;
                if (!killAt || !QFile::exists(path))
                    return false;
                // A connection of its own reads what the child committed.
                try {
                    auto reader = test::run(SqliteDatabase::open(path));
                    const SqlRows rows = test::run(reader->query(QStringLiteral("SELECT COUNT(*) FROM zorv_note")));
                    test::run(reader->close());
                    if (rows.first().at(0).toInt() >= *killAt) {
                        ::kill(pid_t(child.processId()), SIGKILL);
                        run.killed = true;
                        return true;
                    }
                } catch (...) {
                    // the child is creating the file
                }
                return false;
            },
            120s);
        if (child.state() != QProcess::NotRunning && !run.killed)
            child.kill();
        child.waitForFinished(10000);
        run.output += QString::fromUtf8(child.readAll());
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return run;
    }

    std::unique_ptr<test::ApacheDavServer> dav;
    QString server;
};

} // namespace

TEST_F(ResumedDownloadTest, AStartUpSyncKilledPartWayStoresEveryRowWhenStartedAgain) {
    // Device A holds the notes and has put them on the back end as block data.
    const QString a = addSpace(QStringLiteral("webdav"), server);
    QList<Json> rows = rowsOf(kResumedNotes, [](int i) {
        return noteRow(QStringLiteral("resume-%1").arg(i), QStringLiteral("续传笔记 %1 🙂").arg(i));
    });
    for (qsizetype at = 0; at < rows.size(); at += 1000)
        test::run(NoteServiceImpl::getInstance(a).mergeRows(rows.mid(at, 1000)));
    QList<zorvkeep::BackupDataRow> lines;
    for (const Json &row : rows)
        lines.append(zorvkeep::BackupDataRow{QStringLiteral("note"), jsonText(row)});
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).addBackupDataList(lines, false)));

    // A second device starts on the same back end and is killed after its first batch.
    const QString b = addSpace(QStringLiteral("webdav"), server);
    ASSERT_TRUE(BoxStore::instance().flushAll()); // the children read the spaces' configuration
    const ChildRun killed = download(b, 501);
    ASSERT_TRUE(killed.killed) << killed.output.toStdString();
    test::run(LocalDatabase::close());
    const int before = column(b, QStringLiteral("SELECT COUNT(*) FROM zorv_note")).first().toInt();
    EXPECT_GE(before, 501);
    test::run(LocalDatabase::close());

    // Started again, it stores every row, each once.
    const ChildRun again = download(b, std::nullopt);
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    QStringList expected;
    for (const Json &row : rows)
        expected << QString::fromStdString(row["uuid"].get<std::string>());
    expected.sort();
    EXPECT_EQ(column(b, QStringLiteral("SELECT uuid FROM zorv_note ORDER BY uuid")), expected);
    // The list open meanwhile kept to its first page.
    const qsizetype at = again.output.indexOf(QStringLiteral("longest list "));
    ASSERT_GE(at, 0) << again.output.toStdString();
    EXPECT_LE(again.output.mid(at + 13).section(u'\n', 0, 0).trimmed().toInt(), NoteSidebarServiceImpl::kPageSize);
}
