// The sync task queue through the real engine: spaces of one process stand
// for devices on one folder back end.
#include "sync_fixture.h"

#include "core/hooks/app_startup_hooks.h"
#include "features/note/service/note_service.h"
#include "shell/shell_services_startup.h"
#include "features/sync/service/sync_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QDirIterator>

using namespace zorv;
using namespace zorv::synctest;

namespace {

class SyncQueueDevicesTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        a = addSpace(QStringLiteral("file"), folderServer(folder.path()));
        b = addSpace(QStringLiteral("file"), folderServer(folder.path()));
        c = addSpace(QStringLiteral("file"), folderServer(folder.path()));
        ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).initializeClient()));
    }
    void TearDown() override {
        for (const QString &id : {a, b, c}) {
            test::run(SyncServiceImpl::getInstance(id).waitIdle());
            SyncServiceImpl::getInstance(id).stopSyncTimer();
        }
        SyncTest::TearDown();
    }
    ZorvNote createNoteOn(const QString &space, const QString &title) {
        ZorvNote n;
        n.title = title;
        return *test::run(NoteServiceImpl::getInstance(space).createNote(n));
    }
    QStringList notesOf(const QString &space) {
        return column(space, QStringLiteral("SELECT uuid FROM zorv_note WHERE deleted = 0 ORDER BY uuid"));
    }
    QList<sync::SyncTask> tasksOf(const QString &space) {
        return test::run(SyncServiceImpl::getInstance(space).getAllTasks());
    }

    QTemporaryDir folder;
    QString a, b, c;
};

} // namespace

TEST_F(SyncQueueDevicesTest, StartUpSyncAndListCommandsRunThroughTheEngine) {
    const ZorvNote note = createNoteOn(a, QStringLiteral("设备甲的笔记 🙂"));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).uploadAllData(false)));

    // Device B starts: the start-up slot queues one sync task, which brings A's note in.
    test::run(SpaceConfigService::instance().updateCurrentSpace(b));
    installShellServiceStartupHooks();
    test::run(AppStartupHooks::instance().syncFull(b));
    test::run(SyncServiceImpl::getInstance(b).waitIdle());
    const QList<sync::SyncTask> started = tasksOf(b);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].operation, SyncOperation::sync);
    EXPECT_EQ(started[0].status, SyncTaskStatus::completed) << started[0].errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(notesOf(b).contains(note.uuid));

    // The sync list's commands on a third device: reload and sync now.
    const QString reload = test::run(SyncServiceImpl::getInstance(c).syncData(SyncOperation::reload));
    test::run(SyncServiceImpl::getInstance(c).waitIdle());
    EXPECT_EQ(test::run(SyncServiceImpl::getInstance(c).getTask(reload))->status, SyncTaskStatus::completed);
    EXPECT_TRUE(notesOf(c).contains(note.uuid));
    const ZorvNote second = createNoteOn(a, QStringLiteral("第二条"));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).uploadAllData(false)));
    const QString now = test::run(SyncServiceImpl::getInstance(c).syncData(SyncOperation::sync));
    test::run(SyncServiceImpl::getInstance(c).waitIdle());
    EXPECT_EQ(test::run(SyncServiceImpl::getInstance(c).getTask(now))->status, SyncTaskStatus::completed);
    EXPECT_TRUE(notesOf(c).contains(second.uuid));
}

TEST_F(SyncQueueDevicesTest, QueuedUploadWaitsForABusyRunInsteadOfSkippingIt) {
    createNoteOn(a, QStringLiteral("导入的笔记"));
    ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(a);
    const QString blocks = folder.path() + QStringLiteral("/zorvline/public/data");
    auto blockFiles = [&] {
        QStringList out;
        QDirIterator it(blocks, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    };
    const QStringList before = blockFiles();
    // An upload run is busy: another caller's upload of the current hour is skipped...
    {
        ASSERT_TRUE(facade.uploadLockForTests().tryLock());
        AsyncMutex::Guard busy(&facade.uploadLockForTests());
        EXPECT_TRUE(test::run(facade.uploadAllData(false)));
        EXPECT_EQ(blockFiles(), before);

        // ...but the queue's syncImport task waits for the run, then uploads the current hour.
        const QString id = test::run(SyncServiceImpl::getInstance(a).syncData(SyncOperation::syncImport));
        test::run(QCoro::sleepFor(std::chrono::milliseconds(300)));
        EXPECT_EQ(test::run(SyncServiceImpl::getInstance(a).getTask(id))->status, SyncTaskStatus::running);
        busy.unlock();
        test::run(SyncServiceImpl::getInstance(a).waitIdle());
        EXPECT_EQ(test::run(SyncServiceImpl::getInstance(a).getTask(id))->status, SyncTaskStatus::completed);
    }
    EXPECT_GT(blockFiles().size(), before.size());
    const QString reader = addSpace(QStringLiteral("file"), folderServer(folder.path()));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(reader).reloadAllData()));
    EXPECT_EQ(column(reader, QStringLiteral("SELECT title FROM zorv_note")), QStringList{QStringLiteral("导入的笔记")});
}
