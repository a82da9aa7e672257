// A picture whose upload is cut on every attempt its file task makes still reaches the other
// copy: the next sync of the space offers it again, rather than leaving it with a failed task
// that nothing runs again. So does one whose upload never ran, its task lost or left running
// by a program that ended.
#include "cutting_relay.h"
#include "sync_fixture.h"

#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/sync/service/entity/sync_task.h"
#include "features/sync/service/sync_service.h"
#include "testsupport/sync_servers.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_local/zorv_file_info.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTimer>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

enum class CutServer { webdav, s3 };

class CutFileUploadTest : public SyncTest, public ::testing::WithParamInterface<CutServer> {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        if (GetParam() == CutServer::webdav) {
            dav = std::make_unique<test::ApacheDavServer>();
            ASSERT_TRUE(dav->start()) << dav->error().toStdString();
            relay = std::make_unique<CuttingRelay>(QUrl(dav->url()).port());
        } else {
            s3 = std::make_unique<test::S3rverServer>();
            ASSERT_TRUE(s3->start()) << s3->error().toStdString();
            relay = std::make_unique<CuttingRelay>(s3->port());
        }
        SyncServiceImpl::setCompletionPauseForTests(10ms);
        SyncServiceImpl::setRetryPauseForTests([](std::chrono::milliseconds) -> QCoro::Task<> {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(100);
            co_await pause;
        });
    }
    void TearDown() override {
        SyncServiceImpl::setTaskPickedForTests({});
        SyncTest::TearDown();
        SyncServiceImpl::setCompletionPauseForTests(1000ms);
        SyncServiceImpl::setRetryPauseForTests({});
        relay.reset();
        dav.reset();
        s3.reset();
    }
    QString serverType() const { return dav ? QStringLiteral("webdav") : QStringLiteral("s3"); }
    QString serverConfig(bool throughRelay) const {
        if (dav) {
            QUrl url(dav->url());
            if (throughRelay)
                url.setPort(relay->port());
            return jsonText(Json{{"url", url.toString()},
                                 {"username", test::ApacheDavServer::kUser},
                                 {"password", test::ApacheDavServer::kPassword}});
        }
        QUrl url(s3->endpoint());
        if (throughRelay)
            url.setPort(relay->port());
        return jsonText(Json{{"endpoint", url.toString()},
                             {"accessKey", "S3RVER"},
                             {"secretKey", "S3RVER"},
                             {"bucket", test::S3rverServer::kBucket}});
    }
    // The space's queue has nothing left to run.
    bool queueSettled(const QString &space) {
        SyncServiceImpl &queue = SyncServiceImpl::getInstance(space);
        if (queue.isBusy())
            return false;
        const QList<sync::SyncTask> tasks = test::run(queue.getAllTasks());
        for (const sync::SyncTask &t : tasks)
            if (t.status == SyncTaskStatus::pending || t.status == SyncTaskStatus::running)
                return false;
        return true;
    }
    // A timed sync of the space, waited out.
    void timedSync(const QString &space) {
        test::run(SyncServiceImpl::getInstance(space).syncData(SyncOperation::syncTimer));
        ASSERT_TRUE(test::waitUntil([&] { return queueSettled(space); }, 60s)) << space.toStdString();
    }

    std::unique_ptr<test::ApacheDavServer> dav;
    std::unique_ptr<test::S3rverServer> s3;
    std::unique_ptr<CuttingRelay> relay;
};

QByteArray noisePicture() {
    QImage image(90, 90, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(noise.bounded(256), noise.bounded(256), noise.bounded(256)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_P(CutFileUploadTest, APictureCutOnEveryAttemptOfItsTaskReachesTheOtherCopyAtTheNextSync) {
    const QString writer = addSpace(serverType(), serverConfig(true));
    const QString reader = addSpace(serverType(), serverConfig(false));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(writer).initializeClient()));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(reader).initializeClient()));

    // Every upload is cut mid-body until the file task has used up its retries.
    const QByteArray bytes = noisePicture();
    ASSERT_GT(bytes.size(), 4 * relay->cutAfter);
    relay->cutsLeft = 1000;
    ZorvWebAssetsFileManager writerAssets(writer);
    const std::optional<editor::ZorvAssetsFile> file = test::run(writerAssets.writeImage(bytes));
    ASSERT_TRUE(file);
    const auto givenUp = [&] {
        if (!queueSettled(writer))
            return false;
        const QList<sync::SyncTask> failed = test::run(SyncServiceImpl::getInstance(writer).getFailedTasks());
        for (const sync::SyncTask &t : failed)
            if (t.type == SyncTaskType::file && t.retryCount == t.maxRetryCount)
                return true;
        return false;
    };
    ASSERT_TRUE(test::waitUntil(givenUp, 60s)) << relay->cutsMade << " cuts";
    relay->cutsLeft = 0;

    // The network is back: the copies sync as their timers would.
    timedSync(writer);
    timedSync(reader);
    ASSERT_TRUE(test::run(ZorvFileServiceImpl::getInstance(reader).queryFile(file->uuid))) << "the file row did not arrive";
    ZorvWebAssetsFileManager readerAssets(reader);
    try {
        test::run(readerAssets.downloadFile(file->uuid));
    } catch (...) {
    }
    const std::optional<QByteArray> arrived = test::run(readerAssets.readFile(file->uuid));
    ASSERT_TRUE(arrived) << "the picture's bytes never reached the other copy";
    EXPECT_EQ(*arrived, bytes);

    // And the writer's list no longer holds the upload as failed.
    const QList<sync::SyncTask> failed = test::run(SyncServiceImpl::getInstance(writer).getFailedTasks());
    for (const sync::SyncTask &t : failed)
        EXPECT_NE(t.type, SyncTaskType::file) << t.errorMessage.value_or(QString()).toStdString();
}

// How the upload task of a picture ended with the program that wrote it.
enum class LostUpload { neverQueued, leftRunning };

TEST_P(CutFileUploadTest, APictureWhoseUploadDiedWithTheProgramReachesTheOtherCopyAtTheNextSync) {
    for (const LostUpload lost : {LostUpload::neverQueued, LostUpload::leftRunning}) {
        SCOPED_TRACE(lost == LostUpload::neverQueued ? "never queued" : "left running");
        const QString writer = addSpace(serverType(), serverConfig(false));
        const QString reader = addSpace(serverType(), serverConfig(false));
        ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(writer).initializeClient()));
        ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(reader).initializeClient()));
        SyncTaskDao &dao = SyncTaskDao::getInstance(test::run(SpaceUtil::getDatabasePath(writer)));

        // The picture's upload task comes to the runner and is gone, or stays marked as running,
        // as the end of the program would leave it: its row is stored and it never runs.
        QStringList lostTasks;
        SyncServiceImpl::setTaskPickedForTests([&](QString taskId) -> QCoro::Task<> {
            std::optional<zorv::SyncTask> row = co_await dao.queryByTaskId(taskId);
            if (!row || row->type != SyncTaskType::file)
                co_return;
            lostTasks << taskId;
            if (lost == LostUpload::neverQueued) {
                co_await dao.deleteByTaskId(taskId);
            } else {
                row->status = SyncTaskStatus::running;
                co_await dao.update(*row);
            }
        });
        const QByteArray bytes = noisePicture();
        ZorvWebAssetsFileManager writerAssets(writer);
        const std::optional<editor::ZorvAssetsFile> file = test::run(writerAssets.writeImage(bytes));
        ASSERT_TRUE(file);
        ASSERT_TRUE(test::waitUntil([&] { return !lostTasks.isEmpty() && !SyncServiceImpl::getInstance(writer).isBusy(); }, 30s));
        SyncServiceImpl::setTaskPickedForTests({});

        // The program starts again: its sync, and later ones.
        const auto uploadTasks = [&] {
            int n = 0;
            for (const zorv::SyncTask &t : test::run(dao.queryAll()))
                n += t.type == SyncTaskType::file && t.operation == SyncOperation::upload &&
                     t.targetUuidList().contains(file->uuid) && !lostTasks.contains(t.taskId);
            return n;
        };
        const auto ranOut = [&] {
            if (SyncServiceImpl::getInstance(writer).isBusy())
                return false;
            return test::run(dao.queryPending()).isEmpty();
        };
        for (int sync = 0; sync < 2; ++sync) {
            test::run(SyncServiceImpl::getInstance(writer).syncData(SyncOperation::sync));
            ASSERT_TRUE(test::waitUntil(ranOut, 60s));
        }
        // Offered once: the upload that took it is not made again by the next sync.
        EXPECT_EQ(uploadTasks(), 1);

        timedSync(reader);
        ASSERT_TRUE(test::run(ZorvFileServiceImpl::getInstance(reader).queryFile(file->uuid))) << "the file row did not arrive";
        ZorvWebAssetsFileManager readerAssets(reader);
        try {
            test::run(readerAssets.downloadFile(file->uuid));
        } catch (...) {
        }
        const std::optional<QByteArray> arrived = test::run(readerAssets.readFile(file->uuid));
        ASSERT_TRUE(arrived) << "the picture's bytes never reached the other copy";
        EXPECT_EQ(*arrived, bytes);
    }
}

// A picture deleted on another copy while this one fetches its bytes stays deleted here: the
// fetch puts down where the bytes now are, not the row it read before the deletion came.
TEST_P(CutFileUploadTest, AFileDeletedElsewhereWhileItsBytesDownloadStaysDeleted) {
    const QString writer = addSpace(serverType(), serverConfig(false));
    const QString reader = addSpace(serverType(), serverConfig(true));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(writer).initializeClient()));
    ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(reader).initializeClient()));
    ZorvWebAssetsFileManager writerAssets(writer);
    const std::optional<editor::ZorvAssetsFile> file = test::run(writerAssets.writeImage(noisePicture()));
    ASSERT_TRUE(file);
    ASSERT_TRUE(test::waitUntil([&] { return queueSettled(writer); }, 60s));
    timedSync(writer);
    timedSync(reader);
    ZorvFileServiceImpl &readerFiles = ZorvFileServiceImpl::getInstance(reader);
    const std::optional<ZorvFileInfo> row = test::run(readerFiles.queryFile(file->uuid));
    ASSERT_TRUE(row) << "the file row did not arrive";
    // Its bytes are not here (any more): the fetch asks the server for them.
    if (row->path && QFileInfo(*row->path).isFile()) {
        ASSERT_TRUE(QFile::remove(*row->path));
    }
    // The deletion another device made, as its merge brings it.
    ZorvFileInfo deletion = *row;
    deletion.deleted = true;
    deletion.deletedTime = row->modifiedOn.value_or(0) + 1000;
    deletion.modifiedOn = deletion.deletedTime;
    deletion.path.reset();

    // The fetch of the bytes is under way, its answer slow, when the deletion is merged.
    relay->holding = true;
    relay->requested.clear();
    bool fetched = false;
    auto fetch = test::spawnTask([&]() -> QCoro::Task<> {
        QStringList uuids;
        uuids << file->uuid;
        co_await ZorvkeepServiceImpl::getInstance(reader).fetchFiles(std::move(uuids));
        fetched = true;
    });
    const QByteArray name = file->uuid.toUtf8();
    const bool asked = test::waitUntil([&] { return relay->requested.contains(name); }, 30s);
    QList<Json> rows;
    rows << deletion.toMap();
    test::run(readerFiles.mergeRows(ZorvkeepDataType::file, rows));
    const bool deletedBefore = !test::run(readerFiles.queryFile(file->uuid));
    relay->release();
    ASSERT_TRUE(test::waitUntil([&] { return fetched; }, 30s));
    ASSERT_TRUE(asked) << "the fetch asked the server for nothing";
    ASSERT_TRUE(deletedBefore) << "the deletion was not merged";
    EXPECT_FALSE(test::run(readerFiles.queryFile(file->uuid))) << "the fetch brought the deleted file back";
}

INSTANTIATE_TEST_SUITE_P(Servers, CutFileUploadTest, ::testing::Values(CutServer::webdav, CutServer::s3),
                         [](const ::testing::TestParamInfo<CutServer> &info) {
                             return std::string(info.param == CutServer::webdav ? "WebDav" : "S3");
                         });

} // namespace
