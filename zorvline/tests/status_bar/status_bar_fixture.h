#pragma once
// A current space with a real database and sync task queue for the status bar's
// tests; rows are stored directly so that no runner picks them up.
#include "../sync/sync_fixture.h"
#include "../service/space_work_wait.h"

#include "features/sync/service/sync_service.h"
#include "features/sync/service/sync_state_notifier.h"
#include "zorvline_local/local_zorv_file_info_service.h"
#include "zorvline_local/small_stores.h"

#include <QDateTime>

namespace zorv::statusbartest {

class StatusBarTest : public synctest::SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        space = withSyncServer() ? addSpace(QStringLiteral("file"), synctest::folderServer(backEnd.path())) : addSpace();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space);
    }
    void TearDown() override {
        test::run(queue().waitIdle());
        queue().stopSyncTimer();
        // A list's load the case did not wait for (a filter just set, a row just deleted) ends
        // before the space's database closes.
        EXPECT_TRUE(test::waitForSpaceWorkToEnd()) << "the case's work outlived it";
        SyncTest::TearDown();
    }
    // Tests that write records through the services use a local-only space, so that no
    // upload to the back end is still running when the space goes.
    virtual bool withSyncServer() const { return true; }
    SyncServiceImpl &queue() { return SyncServiceImpl::getInstance(space); }
    // A file record stored directly, without the hand-over to the sync engine.
    void storeFileRecord(const ZorvFileInfo &record) {
        test::run(ZorvFileInfoDao::getInstance(test::run(SpaceUtil::getDatabasePath(space))).insert(record));
    }
    SyncTaskDao &dao() { return SyncTaskDao::getInstance(test::run(SpaceUtil::getDatabasePath(space))); }
    static std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
    // Stores a task row as the queue would have left it; its id.
    QString insertRow(SyncTaskStatus status, SyncOperation op = SyncOperation::sync, std::int64_t updatedAt = 0,
                      std::optional<std::int64_t> completedAt = std::nullopt, SyncTaskType type = SyncTaskType::data,
                      QStringList targets = {}, std::optional<QString> dataType = std::nullopt,
                      std::int64_t deletable = 1, std::int64_t createdAt = 0) {
        zorv::SyncTask r;
        r.taskId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        r.type = type;
        r.operation = op;
        r.status = status;
        r.dataType = dataType;
        r.targetUuids = sync::encodeUuidList(targets);
        r.createdAt = createdAt ? createdAt : nowMs();
        r.updatedAt = updatedAt ? updatedAt : nowMs();
        r.completedAt = completedAt;
        r.deletable = deletable;
        test::run(dao().insert(r));
        return r.taskId;
    }
    void notify(sync::SyncEventType type) {
        sync::SyncStateEvent e{type};
        test::run(sync::SyncStateNotifier::getInstance(space).notify(e));
    }

    QTemporaryDir backEnd;
    QString space;
};

} // namespace zorv::statusbartest
