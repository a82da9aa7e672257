// The sync facade with a real folder back end (and a stalling server where a
// download must take time): hand-over of rows, the client's set-up, uploads and
// downloads, asset files, and the upgrade step's reload.
#include "sync_fixture.h"

#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/sync_service.h"
#include "core/upgrade/app_upgrade_service.h"
#include "testsupport/sync_servers.h"
#include "parts/editor/richtext/zorv_line_media_render_nodes.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "parts/editor/widget/image_card.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvline_shared/error_report.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

using namespace zorv;
using namespace zorv::synctest;

namespace {

class ZorvkeepServiceTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        peer = ZorvkeepServiceImpl::addPeerSender([this](const SyncDataMessage &m) -> QCoro::Task<> {
            lan.append(m);
            co_return;
        });
        completed = ZorvkeepServiceImpl::addCompletedListener([this](const QString &id) { completions << id; });
    }
    void TearDown() override {
        ZorvkeepServiceImpl::removePeerSender(peer);
        ZorvkeepServiceImpl::removeCompletedListener(completed);
        SyncTest::TearDown();
    }
    QString folderSpace(std::optional<QString> keys = std::nullopt) {
        return addSpace(QStringLiteral("file"), folderServer(backEnd.path()), std::move(keys));
    }
    ZorvkeepServiceImpl &facade(const QString &id) { return ZorvkeepServiceImpl::getInstance(id); }
    // Files under the back end's folder, relative, sorted.
    QStringList backEndFiles(const QString &under = QString()) {
        QStringList out;
        QDirIterator it(backEnd.path() + under, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(backEnd.path().size() + 1);
        out.sort();
        return out;
    }
    static Json note(const QString &uuid) { return noteRow(uuid, QStringLiteral("标题 🙂")); }

    QTemporaryDir backEnd;
    QList<SyncDataMessage> lan;
    QStringList completions;
    int peer = 0, completed = 0;
};

} // namespace

TEST_F(ZorvkeepServiceTest, SendDataCases) {
    // An empty list: nothing anywhere.
    const QString local = addSpace();
    EXPECT_FALSE(test::run(facade(local).sendData({}, ZorvkeepDataType::note, local)));
    EXPECT_TRUE(lan.isEmpty());

    // No back end: the LAN only, no engine client.
    EXPECT_FALSE(test::run(facade(local).sendData({note(QStringLiteral("n1"))}, ZorvkeepDataType::note, local)));
    ASSERT_EQ(lan.size(), 1);
    EXPECT_EQ(lan[0].uuids, uids({"n1"}));
    EXPECT_EQ(lan[0].dataType, QStringLiteral("note"));
    EXPECT_FALSE(facade(local).client());

    // Rows without a uuid: no LAN and no engine message, but their lines are cached and uploaded.
    const QString synced = folderSpace();
    lan.clear();
    test::LogCapture log;
    Json noUuid = note(QString());
    noUuid.erase("uuid");
    EXPECT_TRUE(test::run(facade(synced).sendData({noUuid, Json{{"uuid", ""}}}, ZorvkeepDataType::note, synced)));
    EXPECT_TRUE(lan.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("准备发送同步消息")));
    EXPECT_TRUE(log.contains(QStringLiteral("发送 2 条 note 数据到 zorvkeep 成功")));
    EXPECT_TRUE(log.contains(QStringLiteral("发送数据耗时：")));
    EXPECT_TRUE(test::run(facade(synced).uploadAllData(false)));
    EXPECT_FALSE(backEndFiles(QStringLiteral("/zorvline/public/data")).isEmpty());
    EXPECT_TRUE(backEndFiles(QStringLiteral("/zorvline/public/messages")).isEmpty());

    // Rows with uuids: LAN, block lines and a message.
    test::LogCapture withUuids;
    EXPECT_TRUE(test::run(facade(synced).sendData({note(QStringLiteral("n2"))}, ZorvkeepDataType::note, synced)));
    EXPECT_EQ(lan.size(), 1);
    EXPECT_TRUE(withUuids.contains(QStringLiteral("准备发送同步消息: type=dataUpdate, dataType=note")));
    EXPECT_TRUE(withUuids.contains(QStringLiteral("同步消息发送成功")));
}

TEST_F(ZorvkeepServiceTest, AFailedBlockUploadSendsNoMessage) {
    // A back-end folder that cannot be made: uploads fail.
    QFile blocker(backEnd.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString id = addSpace(QStringLiteral("file"), folderServer(blocker.fileName() + QStringLiteral("/store")));
    ASSERT_TRUE(test::run(facade(id).initializeClient()));
    // A line of an hour that is over, so that the send's upload has a block to put.
    const QString line = jsonText(zorvkeep::BackupDataRow{QStringLiteral("note"), jsonText(note(QStringLiteral("old")))}.toJson());
    test::run(facade(id).client()->addBackupDataList({zorvkeep::ZorvkeepDataLine{Moment::now().addSeconds(-3 * 3600), line}}));
    test::LogCapture log;
    EXPECT_FALSE(test::run(facade(id).sendData({note(QStringLiteral("n1"))}, ZorvkeepDataType::note, id)));
    EXPECT_TRUE(log.contains(QStringLiteral("发送备份数据失败")));
    EXPECT_TRUE(log.contains(QStringLiteral("发送数据耗时：")));
    EXPECT_FALSE(log.contains(QStringLiteral("准备发送同步消息")));
    EXPECT_EQ(lan.size(), 1); // the LAN send came first
}

TEST_F(ZorvkeepServiceTest, AFailedSetUpIsTriedAgainAndTheTimerIntervalReachesTheClient) {
    const QString id = addSpace(QStringLiteral("file"));
    EXPECT_FALSE(test::run(facade(id).initializeClient()));
    EXPECT_FALSE(facade(id).client());
    SpaceConfig c = *test::run(SpaceConfigService::instance().queryConfig(id));
    c.serverConfig = folderServer(backEnd.path());
    test::run(SpaceConfigService::instance().updateConfig(c));
    EXPECT_TRUE(test::run(facade(id).initializeClient()));
    ASSERT_TRUE(facade(id).client());
    EXPECT_EQ(facade(id).client()->config().messageInterval(), 5);
    test::run(ZorvkeepServiceImpl::restartAllMessageTimers(9));
    EXPECT_EQ(facade(id).client()->config().messageInterval(), 9);
}

// The first set-up was not serialised: a send that arrived during it found no
// client and its rows never reached the back end.
TEST_F(ZorvkeepServiceTest, SendsDuringTheFirstSetUpWaitForItAndAllReachTheBackEnd) {
    const QString id = folderSpace();
    std::vector<QCoro::Task<bool>> sends;
    for (int i = 0; i < 4; ++i)
        sends.push_back(facade(id).sendData({note(QStringLiteral("n%1").arg(i))}, ZorvkeepDataType::note, id));
    for (auto &s : sends)
        EXPECT_TRUE(test::run(std::move(s)));
    test::run(facade(id).uploadAllData(false));
    // Every row is in the uploaded blocks: read them back through a second space.
    const QString other = folderSpace();
    ASSERT_TRUE(test::run(facade(other).reloadAllData()));
    QStringList expected = uids({"n0", "n1", "n2", "n3"});
    expected.sort();
    EXPECT_EQ(column(other, QStringLiteral("SELECT uuid FROM zorv_note ORDER BY uuid")), expected);
}

TEST_F(ZorvkeepServiceTest, ASecondDownloadIsDroppedWhileOneRunsAndAReloadWaitsForIt) {
    zorv::test::SilentServer stall;
    ASSERT_TRUE(stall.start());
    configService().writeConfig<qint64>(zorvkeep::ZorvkeepConfig::kTransferTimeoutKey, 1); // handed to the engine
    const QString id = addSpace(QStringLiteral("webdav"), jsonText(Json{{"url", stall.url()}, {"username", "u"}, {"password", "p"}}));
    ASSERT_TRUE(test::run(facade(id).initializeClient()));
    QStringList order;
    auto track = [&](const char *name, QCoro::Task<bool> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        order << QString::fromLatin1(name);
    };
    QElapsedTimer timer;
    timer.start();
    QCoro::Task<> first = track("download 1", facade(id).downloadAllData());
    ASSERT_TRUE(test::waitUntil([&] { return stall.accepted() > 0; }));
    QCoro::Task<> second = track("download 2", facade(id).downloadAllData());
    QCoro::Task<> reload = track("reload", facade(id).reloadAllData());
    test::run(std::move(first));
    test::run(std::move(second));
    test::run(std::move(reload));
    EXPECT_EQ(order, (QStringList{QStringLiteral("download 2"), QStringLiteral("download 1"), QStringLiteral("reload")}));
    EXPECT_LT(timer.elapsed(), 30000); // a stalled request ends after the configured second, not the default two minutes
}

TEST_F(ZorvkeepServiceTest, AssetFilesLeaveOnlyFromTheSpaceFoldersAndComeBackIntoTheOtherDevice) {
    for (const bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "private" : "public");
        const std::optional<QString> keys = secret ? std::optional<QString>(privateKeys()) : std::nullopt;
        const QString a = folderSpace(keys);
        const QString b = folderSpace(keys);
        // A file in A's asset folder, and one outside it that a row names.
        const QString assets = storageOf(a) + QStringLiteral("/assets");
        QDir().mkpath(assets);
        const QString name = QStringLiteral("图片-%1.png").arg(secret ? 1 : 0);
        QFile inside(assets + u'/' + name);
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("PNG bytes 🙂");
        inside.close();
        QTemporaryDir elsewhere;
        QFile outside(elsewhere.filePath(QStringLiteral("secret.txt")));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("not for the back end");
        outside.close();
        ZorvFileInfo row;
        row.uuid = QStringLiteral("file-in-%1").arg(secret);
        row.name = name;
        row.path = inside.fileName();
        row.createdOn = row.modifiedOn = 1000;
        ZorvFileInfo foreign = row;
        foreign.uuid = QStringLiteral("file-out-%1").arg(secret);
        foreign.name = QStringLiteral("secret.txt");
        foreign.path = outside.fileName();
        ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(a);
        test::run(files.mergeRows(ZorvkeepDataType::file, {row.toMap(), foreign.toMap()}));

        test::LogCapture log;
        test::run(facade(a).uploadFile(foreign.uuid));
        EXPECT_TRUE(log.contains(QStringLiteral("文件不在空间资源目录中，跳过: ") + outside.fileName()));
        test::run(facade(a).uploadFile(QStringLiteral("no-such-file")));
        EXPECT_TRUE(log.contains(QStringLiteral("文件不存在: no-such-file")));
        test::run(facade(a).uploadFiles());
        const QStringList stored = backEndFiles(secret ? QStringLiteral("/zorvline/private/team-key/assets")
                                                       : QStringLiteral("/zorvline/public/assets"));
        const QString remoteName = secret ? name + QStringLiteral(".enc") : name;
        EXPECT_TRUE(stored.join(u'|').contains(remoteName)) << stored.join(u'|').toStdString();
        EXPECT_FALSE(stored.join(u'|').contains(QStringLiteral("secret.txt")));

        // B has the row (with A's path) and fetches the bytes into its own folder.
        test::run(ZorvFileServiceImpl::getInstance(b).mergeRows(ZorvkeepDataType::file, {row.toMap()}));
        EXPECT_TRUE(test::run(facade(b).downloadFiles({row.uuid})).isEmpty()); // no client yet: nothing, no event
        EXPECT_TRUE(completions.isEmpty());
        ASSERT_TRUE(test::run(facade(b).initializeClient()));
        const QList<ZorvFileInfo> fetched = test::run(facade(b).downloadFiles({row.uuid, QStringLiteral("missing")}));
        ASSERT_EQ(fetched.size(), 1);
        const QString path = fetched[0].path.value_or(QString());
        EXPECT_TRUE(path.startsWith(storageOf(b))) << path.toStdString();
        QFile got(path);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), QByteArray("PNG bytes 🙂"));
        EXPECT_EQ(test::run(ZorvFileServiceImpl::getInstance(b).queryFile(row.uuid))->path, path);
        EXPECT_EQ(completions, QStringList{b});
        completions.clear();
    }
}

// A file download task whose files the back end did not give counted as done, and the sync said
// it had succeeded: the task fails and names each file that did not come, keeps what did, and the
// next sync of the space runs it again.
TEST_F(ZorvkeepServiceTest, AFileDownloadTaskThatMissesAFileFailsNamingItAndTheNextSyncFetchesIt) {
    SyncServiceImpl::setRetryPauseForTests([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    struct RestorePause {
        ~RestorePause() { SyncServiceImpl::setRetryPauseForTests({}); }
    } restorePause;
    const QString a = folderSpace();
    const QString b = folderSpace();
    const QString assets = storageOf(a) + QStringLiteral("/assets");
    QDir().mkpath(assets);
    QList<ZorvFileInfo> rows;
    for (const QString &name : {QStringLiteral("到了.png"), QStringLiteral("缺失.png")}) {
        QFile bytes(assets + u'/' + name);
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        bytes.write(name.toUtf8() + " bytes");
        bytes.close();
        ZorvFileInfo row;
        row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.name = name;
        row.path = bytes.fileName();
        row.createdOn = row.modifiedOn = 1000;
        rows << row;
    }
    QList<Json> maps;
    for (const ZorvFileInfo &row : rows)
        maps << row.toMap();
    test::run(ZorvFileServiceImpl::getInstance(a).mergeRows(ZorvkeepDataType::file, maps));
    for (const ZorvFileInfo &row : rows)
        test::run(facade(a).uploadFile(row.uuid));
    // The back end lacks the second file's bytes for now.
    QTemporaryDir aside;
    QStringList moved;
    for (const QString &path : backEndFiles(QStringLiteral("/zorvline/public/assets")))
        if (path.contains(QStringLiteral("缺失.png"))) {
            const QString to = aside.filePath(QString::number(moved.size()));
            ASSERT_TRUE(QFile::rename(backEnd.filePath(path), to));
            moved << path << to;
        }
    ASSERT_FALSE(moved.isEmpty());

    // B holds both rows and has not made its client yet: the task makes it, as an upload's does.
    test::run(ZorvFileServiceImpl::getInstance(b).mergeRows(ZorvkeepDataType::file, maps));
    SyncServiceImpl &queue = SyncServiceImpl::getInstance(b);
    const QString id = test::run(queue.syncFiles({rows[0].uuid, rows[1].uuid}, SyncOperation::download));
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<sync::SyncTask> t = test::run(queue.getTask(id));
        return t && t->status == SyncTaskStatus::failed && t->retryCount >= t->maxRetryCount;
    })) << test::run(queue.getTask(id))->errorMessage.value_or(QStringLiteral("(none)")).toStdString();
    test::run(queue.waitIdle());
    const QString failure = test::run(queue.getTask(id))->errorMessage.value_or(QString());
    EXPECT_TRUE(failure.contains(QStringLiteral("缺失.png"))) << failure.toStdString();
    EXPECT_FALSE(failure.contains(QStringLiteral("到了.png"))) << failure.toStdString();
    const auto bytesOn = [&](const ZorvFileInfo &row) -> QByteArray {
        const std::optional<ZorvFileInfo> stored = test::run(ZorvFileServiceImpl::getInstance(b).queryFile(row.uuid));
        const QString path = stored ? stored->path.value_or(QString()) : QString();
        QFile file(path);
        if (!path.startsWith(storageOf(b)) || !file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    };
    EXPECT_EQ(bytesOn(rows[0]), QByteArray("到了.png bytes")); // what came is kept
    EXPECT_EQ(bytesOn(rows[1]), QByteArray());

    // The bytes are back on the server; the next sync runs the download again.
    for (qsizetype i = 0; i < moved.size(); i += 2)
        ASSERT_TRUE(QFile::rename(moved[i + 1], backEnd.filePath(moved[i])));
    test::run(queue.syncData(SyncOperation::sync));
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<sync::SyncTask> t = test::run(queue.getTask(id));
        return t && t->status == SyncTaskStatus::completed;
    })) << test::run(queue.getTask(id))->errorMessage.value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(bytesOn(rows[1]), QByteArray("缺失.png bytes"));
    EXPECT_EQ(bytesOn(rows[0]), QByteArray("到了.png bytes"));
}

// A WebDAV base URL whose folder the server lacks: the set-up said it was ready and every upload
// failed with 409. The set-up makes the folder; one the server refuses fails the set-up, and the
// sync task tells why.
TEST_F(ZorvkeepServiceTest, TheSetUpMakesAMissingWebDavBaseFolderOrFailsWithTheRefusal) {
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    const auto davSpace = [&](const QString &url) {
        return addSpace(QStringLiteral("webdav"), jsonText(Json{{"url", url},
                                                                {"username", test::ApacheDavServer::kUser},
                                                                {"password", test::ApacheDavServer::kPassword}}));
    };
    const QString made = davSpace(dav.url() + QStringLiteral("/团队/同步"));
    ASSERT_TRUE(test::run(facade(made).initializeClient()));
    EXPECT_FALSE(facade(made).setUpError());
    EXPECT_TRUE(test::run(facade(made).sendData({note(QStringLiteral("d1"))}, ZorvkeepDataType::note, made)));
    EXPECT_TRUE(test::run(facade(made).uploadAllData(false)));
    EXPECT_TRUE(QDir(dav.dataDir() + QStringLiteral("/团队/同步/zorvline/public/data")).exists());
    test::run(facade(made).closeClientForTests());

    const QString locked = dav.dataDir() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    const QString refused = davSpace(dav.url() + QStringLiteral("/locked/sync"));
    const QString reason = QStringLiteral("无法创建同步文件夹: 403, URL: ") + dav.url() + QStringLiteral("/locked/sync/");
    EXPECT_FALSE(test::run(facade(refused).initializeClient()));
    EXPECT_FALSE(facade(refused).client());
    EXPECT_EQ(facade(refused).setUpError(), reason);
    sync::SyncTask upload(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::data, SyncOperation::upload, {});
    upload.maxRetryCount = 0;
    SyncServiceImpl &queue = SyncServiceImpl::getInstance(refused);
    const QString id = test::run(queue.addTask(upload));
    test::run(queue.syncFiles({}, SyncOperation::download)); // starts the runner; fetches nothing
    test::run(queue.waitIdle());
    const std::optional<sync::SyncTask> done = test::run(queue.getTask(id));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, SyncTaskStatus::failed);
    EXPECT_EQ(done->errorMessage, reason);
}

// S3 with a wrong secret or access key: the set-up said it was ready and an
// "S3Error: SignatureDoesNotMatch" escaped to the uncaught-error handler. The set-up now checks
// the keys and fails with the refusal named, as WebDAV's does; the sync task tells why, and no
// path of the sync lets the failure escape.
TEST_F(ZorvkeepServiceTest, AnS3BackEndThatRefusesTheKeysFailsTheSetUpWithTheReason) {
    test::S3rverServer s3;
    ASSERT_TRUE(s3.start()) << s3.error().toStdString();
    QStringList uncaught;
    const UncaughtErrorHandler previous = setUncaughtErrorHandler([&](std::exception_ptr e, const QString &) {
        uncaught << describeException(e).text;
        return true;
    });
    struct Restore {
        UncaughtErrorHandler handler;
        ~Restore() { setUncaughtErrorHandler(handler); }
    } restore{previous};
    // The queue's retries come at once.
    SyncServiceImpl::setRetryPauseForTests([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    struct RestorePause {
        ~RestorePause() { SyncServiceImpl::setRetryPauseForTests({}); }
    } restorePause;
    const QString bucket = QString::fromLatin1(test::S3rverServer::kBucket);
    const auto s3Space = [&](const char *accessKey, const char *secretKey) {
        return addSpace(QStringLiteral("s3"), jsonText(Json{{"endpoint", s3.endpoint()},
                                                            {"accessKey", accessKey},
                                                            {"secretKey", secretKey},
                                                            {"bucket", bucket}}));
    };
    const QString ready = s3Space("S3RVER", "S3RVER");
    ASSERT_TRUE(test::run(facade(ready).initializeClient()));
    EXPECT_FALSE(facade(ready).setUpError());
    test::run(facade(ready).closeClientForTests());

    const struct {
        const char *name, *accessKey, *secretKey;
        QString reason;
    } cases[] = {
        {"a wrong secret", "S3RVER", "wrong-secret", "无法访问同步文件夹: 403 SignatureDoesNotMatch, Bucket: " + bucket},
        {"a wrong access key", "NOBODY", "S3RVER", "无法访问同步文件夹: 403 InvalidAccessKeyId, Bucket: " + bucket},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = s3Space(c.accessKey, c.secretKey);
        EXPECT_FALSE(test::run(facade(id).initializeClient()));
        EXPECT_FALSE(facade(id).client());
        EXPECT_EQ(facade(id).setUpError(), c.reason);
        // The ways sync reaches the back end all end with the failure said, none with it escaping.
        EXPECT_FALSE(test::run(facade(id).sendData({note(QStringLiteral("s1"))}, ZorvkeepDataType::note, id)));
        EXPECT_FALSE(test::run(facade(id).uploadAllData(false)));
        EXPECT_FALSE(test::run(facade(id).downloadAllData()));
        test::run(facade(id).uploadFiles());
        sync::SyncTask upload(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::data,
                              SyncOperation::upload, {});
        upload.maxRetryCount = 0;
        SyncServiceImpl &queue = SyncServiceImpl::getInstance(id);
        const QString task = test::run(queue.addTask(upload));
        test::run(queue.fullSync());
        test::run(queue.waitIdle());
        const std::optional<sync::SyncTask> done = test::run(queue.getTask(task));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->status, SyncTaskStatus::failed);
        EXPECT_EQ(done->errorMessage, c.reason);
        EXPECT_FALSE(done->errorMessage.value_or(QString()).contains(QString::fromLatin1(c.secretKey)));
    }
    test::pump();
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'\n').toStdString();
}

// A picture that came by sync after its note was opened: the editor kept the broken-picture
// placeholder and the card's thumbnail stayed blank until the note was opened again, although
// the download had ended and the row pointed at the file.
TEST_F(ZorvkeepServiceTest, APictureThatArrivesBySyncShowsInTheOpenEditorAndOnItsCard) {
    const QString a = folderSpace();
    const QString b = folderSpace();
    QImage picture(24, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    const QString assets = storageOf(a) + QStringLiteral("/assets");
    QDir().mkpath(assets);
    ZorvFileInfo row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.name = QStringLiteral("照片.png");
    row.path = assets + QStringLiteral("/照片.png");
    row.createdOn = row.modifiedOn = 1000;
    ASSERT_TRUE(picture.save(*row.path, "PNG"));
    test::run(ZorvFileServiceImpl::getInstance(a).mergeRows(ZorvkeepDataType::file, {row.toMap()}));
    test::run(facade(a).uploadFile(row.uuid));
    // B has the row of the picture, not its bytes yet; its note is open and listed.
    test::run(ZorvFileServiceImpl::getInstance(b).mergeRows(ZorvkeepDataType::file, {row.toMap()}));
    auto manager = std::make_shared<ZorvWebAssetsFileManager>(b);
    ZorvLineRichTextMediaResolver::Options options;
    options.spaceId = b;
    options.fileManager = manager;
    auto fetched = std::make_shared<int>(0);
    options.downloadFile = [manager, fetched](QString id) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
        std::optional<editor::ZorvAssetsFile> file = co_await manager->downloadFile(std::move(id));
        ++*fetched;
        co_return file;
    };
    ZorvLineRichTextMediaResolver resolver(options);
    richtext::ImageBlockFields fields;
    fields.assetId = row.uuid;
    const auto block = richtext::ImageBlockNode::create(QStringLiteral("img"), fields);
    const std::unique_ptr<richtext::BlockRenderNode> node = resolver.resolve({}, *block, {});
    const auto shown = [&node] {
        const auto *media = dynamic_cast<const ZorvLineMediaNode *>(node.get());
        return media ? media->state() : ZorvLineMediaNodeState{};
    };
    ImageController thumbnail(row.uuid, [manager](QString uuid) { return manager->getFileInfo(std::move(uuid)); });
    ImageCard card(&thumbnail);
    card.resize(88, 88);
    card.show();
    ASSERT_TRUE(test::waitUntil([&] { return *fetched == 1 && thumbnail.initialized && !thumbnail.isLoading(); }));
    test::pump();
    EXPECT_EQ(shown().kind, ZorvLineMediaNodeState::Kind::placeholder);
    EXPECT_EQ(shown().icon, QStringLiteral("image-off"));
    EXPECT_TRUE(card.picture().isNull());

    // The sync's download fetches the bytes and repoints the row: both show the picture.
    ASSERT_TRUE(test::run(facade(b).initializeClient()));
    ASSERT_EQ(test::run(facade(b).downloadFiles({row.uuid})).size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return shown().kind == ZorvLineMediaNodeState::Kind::image; }));
    ASSERT_TRUE(test::waitUntil([&] { return !card.picture().isNull(); }));
    EXPECT_EQ(card.shown(), ImageCardContent::file);
    EXPECT_EQ(card.picture().size(), QSize(24, 16));
    EXPECT_TRUE(shown().source.startsWith(storageOf(b))) << shown().source.toStdString();
}

TEST_F(ZorvkeepServiceTest, TheUpgradeStepReloadsTheDataOfASpaceWithABackEnd) {
    const QString a = folderSpace();
    EXPECT_TRUE(test::run(facade(a).sendData({note(QStringLiteral("n1"))}, ZorvkeepDataType::note, a)));
    test::run(facade(a).uploadAllData(false));
    const QString b = folderSpace();
    configService().writeConfig<int>(AppUpgradeServiceImpl::versionKey(b), 21);
    test::LogCapture log;
    test::run(AppUpgradeServiceImpl::getInstance(b).checkAndUpgrade());
    EXPECT_EQ(configService().readConfig<int>(AppUpgradeServiceImpl::versionKey(b)), 24);
    EXPECT_TRUE(log.contains(QStringLiteral("重载数据耗时：")));
    EXPECT_EQ(column(b, QStringLiteral("SELECT uuid FROM zorv_note")), uids({"n1"}));
}

TEST_F(ZorvkeepServiceTest, AnEngineMessageThatIsNoSyncMessageIsLoggedAndEndsInACompletedEvent) {
    const QString a = folderSpace();
    const QString b = folderSpace();
    ASSERT_TRUE(test::run(facade(a).initializeClient()));
    ASSERT_TRUE(test::run(facade(b).initializeClient()));
    test::LogCapture log;
    test::run(facade(a).client()->sendMessage(zorvkeep::ZorvkeepMessage{QStringLiteral("raw-1"), QStringLiteral("你好, not JSON"), QDateTime::currentMSecsSinceEpoch()}));
    ASSERT_TRUE(test::waitUntil([&] { return completions.contains(b); }, std::chrono::seconds(60)));
    EXPECT_TRUE(log.contains(QStringLiteral("消息内容（非同步消息）: 你好, not JSON")));
    EXPECT_TRUE(log.contains(QStringLiteral("解析同步消息失败: ")));
}
