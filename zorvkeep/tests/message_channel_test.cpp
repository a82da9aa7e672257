/*
 * Drives both halves of the message channel, against a folder back end and in one case an S3
 * server. A sender queues messages, keeps them in a local cache, writes them to hour files,
 * uploads these packed with a hash companion and updates msg.lock. A reader compares the locks of
 * other devices, fetches changed hour files, checks and unpacks them and passes new uuids to
 * receivers. The helpers build remote files by hand, so reading can be tested without a sender. A
 * restart is played by a second service object on the same local folder.
 */
#include "zorvkeep/file_storage_client.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_device_service.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_message_service.h"
#include "test_servers.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/error_report.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::Moment;
using zorv::test::run;
using zorvkeep::test::makeConfig;
using zorvkeep::test::RecordingLogger;
using zorvkeep::test::S3rverServer;

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// One back-end folder and any number of installations on it.
class Space {
public:
    // Creates the back-end folder at once, so a test starts from an existing, empty back end.
    Space() { QDir().mkpath(remote()); }
    QString remote() const { return dir.path() + "/remote"; }
    QString settings() const { return QString(R"({"basePath":"%1"})").arg(remote()); }
    // Devices share the remote folder and the logger but each has its own local folder. Asking
    // again for the same device therefore reopens its saved state, which the restart checks use. A
    // key id makes the space private; isSecret does so without one.
    ZorvkeepConfig config(const QString &device, std::optional<QString> key = {}, std::optional<QString> secret = {},
                          bool isSecret = false) {
        return makeConfig(device, dir.path() + "/local-" + device, "file", settings(), logger, key, secret,
                          isSecret || key.has_value());
    }
    // Gives file names only, sorted, so a test can compare the whole content of a folder.
    QStringList remoteFiles(const QString &folder) const {
        return QDir(remote() + "/" + folder).entryList(QDir::Files, QDir::Name);
    }
    QTemporaryDir dir;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
};

// Collects what a service delivers. The receiver captures this object, so the Inbox has to stay in
// place for as long as a service may call it.
struct Inbox {
    QList<ZorvkeepMessage> received;
    // The number of coming deliveries to refuse. Each refusal uses up one and throws before the
    // message is recorded.
    int failuresLeft = 0;
    ZorvkeepMessageReceiver receiver() {
        return std::make_shared<ZorvkeepMessageCallback>([this](const ZorvkeepMessage &m) -> QCoro::Task<> {
            if (failuresLeft > 0) {
                --failuresLeft;
                throw ZorvkeepError("receiver busy");
            }
            received << m;
            co_return;
        });
    }
    // Takes each uuid without a check, so it suits only messages that have one.
    QStringList uuids() const {
        QStringList out;
        for (const auto &m : received)
            out << *m.uuid;
        return out;
    }
};

// The default time is taken anew at each call. Passing std::nullopt gives a message without a
// time.
ZorvkeepMessage message(const QString &uuid, std::optional<qint64> time = nowMs()) {
    return {uuid, "{\"type\":\"custom\"}", time};
}

// A message file as another installation writes it: gzip of JSON lines, with its companion.
void putMessageFile(const Space &space, const QString &device, const QString &name, const QStringList &lines,
                    bool withCompanion = true, const QString &companionSuffix = {}) {
    // Writes to the public tree, straight into the folder of the sending device.
    const QString folder = space.remote() + "/zorvline/public/messages/" + device;
    const QByteArray gz = GZipUtil::compressBytes(lines.join('\n').toUtf8());
    FileUtils::writeAll(folder + "/" + name, gz);
    // The hash covers the packed bytes. The suffix lets a test add something after it, such as a
    // line feed.
    if (withCompanion)
        FileUtils::writeAll(folder + "/" + name + ".sha256", (Sha256Util::sha256Bytes(gz) + companionSuffix).toUtf8());
}

// Gives both stamps of the lock the same value and writes the device's record as well, so that a
// reader finds the device and not just its lock.
void putLock(const Space &space, const QString &device, qint64 stamp) {
    FileUtils::writeAll(space.remote() + "/zorvline/public/messages/" + device + "/msg.lock",
                        ZorvkeepMessageLock{stamp, stamp}.toBytes());
    FileUtils::writeAll(space.remote() + "/zorvline/public/devices/" + device + "/device_info.json", "{}");
}

// For 10:20 on 7 March 2025 and index 1 this gives 2025-03-07-10.msg-1.gz.
QString hourName(const Moment &t, int index = 0) {
    return FileUtils::getTimeFilePath(t) + ".msg-" + QString::number(index) + ".gz";
}

} // namespace

TEST(MessageUploadTest, HourFilesSplitAfter131072Bytes) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/2025-03-07-10.msg";
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl::calcMsgFileIndex(base), base + "-0");
    // A file of exactly 131072 bytes still takes messages; one byte more moves on to the next
    // index. The size is looked at before writing, so a file can end up larger than the limit.
    FileUtils::writeAll(base + "-0", QByteArray(131072, 'x'));
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl::calcMsgFileIndex(base), base + "-0");
    FileUtils::writeAll(base + "-0", QByteArray(131073, 'x'));
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl::calcMsgFileIndex(base), base + "-1");

    Space space;
    ZorvkeepMessageUploadServiceImpl upload(space.config("d1"));
    const QString local = space.dir.path() + "/local-d1/public/messages/";
    // Fills the hour file of the message's own hour beforehand, which forces the service to open
    // index 1.
    FileUtils::writeAll(local + "2025-03-07-10.msg-0", QByteArray(131073, 'x'));
    // The message time chooses the hour file, not the clock, so the expected name is fixed.
    const qint64 stamp = Moment::local(2025, 3, 7, 10, 20).millisecondsSinceEpoch();
    run(upload.addMessage(message("m1", stamp)));
    run(upload.executeUploadTask());
    EXPECT_EQ(FileUtils::readAll(local + "2025-03-07-10.msg-1"), message("m1", stamp).toJsonText().toUtf8());
    EXPECT_TRUE(QFileInfo::exists(local + "2025-03-07-10.msg-1.gz"));
    // More than two hours old: gone from the back end again after the pass.
    EXPECT_FALSE(space.remoteFiles("zorvline/public/messages/d1").contains("2025-03-07-10.msg-1.gz"));
    // The lock takes the time of the message, however old that is.
    EXPECT_EQ(upload.lockRecord().msgTimestamp, stamp);
}

TEST(MessageUploadTest, PackedFilesLockAndCompanions) {
    for (bool isPrivate : {false, true}) {
        Space space;
        auto config = isPrivate ? space.config("d1", "k1", "pw") : space.config("d1");
        ZorvkeepMessageUploadServiceImpl upload(config);
        // The second message is one millisecond later, so the test can tell which of the two times
        // the lock holds.
        const qint64 stamp = nowMs();
        run(upload.addMessage(message("m1", stamp)));
        run(upload.addMessage(message("m2", stamp + 1)));
        run(upload.executeUploadTask());
        const QString folder = QString("zorvline/%1/messages/d1").arg(isPrivate ? "private/k1" : "public");
        const QString name = hourName(Moment::fromMillisecondsSinceEpoch(stamp)) + (isPrivate ? ".enc" : "");
        // The full listing shows that an upload leaves nothing else on the back end, such as a
        // temporary file. The hour file sorts before msg.lock because digits come before letters.
        EXPECT_EQ(space.remoteFiles(folder), (QStringList{name, name + ".sha256", "msg.lock"})) << isPrivate;
        const QByteArray stored = FileUtils::readAll(space.remote() + "/" + folder + "/" + name);
        EXPECT_EQ(FileUtils::readAll(space.remote() + "/" + folder + "/" + name + ".sha256"),
                  Sha256Util::sha256Bytes(stored).toUtf8());
        QByteArray gz = stored;
        if (isPrivate) {
            // The file is packed first and encrypted second, so the stored bytes must not start
            // with the gzip magic, and the checks undo the steps in reverse: decrypt, then
            // inflate.
            EXPECT_NE(stored.left(2), QByteArray("\x1f\x8b"));
            FileUtils::writeAll(space.dir.path() + "/x.enc", stored);
            run(config.cryptUtil()->decryptFile(space.dir.path() + "/x.enc", space.dir.path() + "/x.gz"));
            gz = FileUtils::readAll(space.dir.path() + "/x.gz");
        }
        // One JSON text per line in the order of sending, with no line feed after the last.
        EXPECT_EQ(GZipUtil::decompressBytes(gz), (message("m1", stamp).toJsonText() + "\n" + message("m2", stamp + 1).toJsonText()).toUtf8());
        const auto lock = ZorvkeepMessageLock::fromBytes(FileUtils::readAll(space.remote() + "/" + folder + "/msg.lock"));
        // The message stamp is that of the newest message, while the other stamp is taken during
        // the upload and so is no earlier than the first message.
        EXPECT_EQ(lock.msgTimestamp, stamp + 1);
        EXPECT_GE(*lock.timestamp, stamp);
        // The cache is emptied once its messages have gone out; otherwise a later start would
        // queue them again.
        EXPECT_EQ(FileUtils::getFileLength(config.getLocalMessageCacheFile()), 0);
    }
}

TEST(MessageUploadTest, OldFilesAreDeletedAndTheLockKept) {
    Space space;
    auto config = space.config("d1");
    const QString folder = space.remote() + "/zorvline/public/messages/d1/";
    const Moment now = Moment::now();
    // At 10:20 the file of hour 09 starts 1 h 20 min back and stays, while that of hour 08 starts
    // 2 h 20 min back and goes, together with its companion.
    for (int hoursAgo : {0, 1, 2, 3}) {
        const QString name = hourName(now.addSeconds(-3600 * hoursAgo));
        FileUtils::writeAll(folder + name, "x");
        FileUtils::writeAll(folder + name + ".sha256", "x");
    }
    ZorvkeepMessageUploadServiceImpl upload(config);
    run(upload.addMessage(message("m1")));
    // The clean-up is part of an upload pass, so one message is needed to set it off.
    run(upload.executeUploadTask());
    const QStringList left = space.remoteFiles("zorvline/public/messages/d1");
    EXPECT_TRUE(left.contains("msg.lock"));
    EXPECT_TRUE(left.contains(hourName(now.addSeconds(-3600)) + ".sha256"));
    EXPECT_FALSE(left.contains(hourName(now.addSeconds(-2 * 3600))));
    EXPECT_FALSE(left.contains(hourName(now.addSeconds(-3 * 3600)) + ".sha256"));
    // A name that does not start with an hour has no time, which keeps msg.lock out of the
    // clean-up. Whatever follows the hour is ignored, so a companion ages with its file.
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl::parseTimeFromFilename("msg.lock"), std::nullopt);
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl::parseTimeFromFilename(".2025-03-07-10"), std::nullopt);
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl::parseTimeFromFilename("2025-03-07-10.msg-0.gz.sha256"),
              Moment::local(2025, 3, 7, 10));
    // Month 13 is refused, not carried over into the next year.
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl::parseTimeFromFilename("2025-13-07-10.msg"), std::nullopt);
}

TEST(MessageUploadTest, QueueCacheAndMessagesWithoutTime) {
    Space space;
    auto config = space.config("d1");
    const ZorvkeepMessage a = message("a");
    // The cache holds a normal message, an empty line and a message without a time. The empty line
    // is passed over, which leaves two in the queue.
    FileUtils::writeAll(config.getLocalMessageCacheFile(),
                        (a.toJsonText() + "\n\n" + message("b", std::nullopt).toJsonText() + "\n").toUtf8());
    ZorvkeepMessageUploadServiceImpl upload(config);
    run(upload.readCache());
    EXPECT_EQ(upload.queueSize(), 2u);
    run(upload.executeUploadTask());
    EXPECT_EQ(upload.queueSize(), 0u);
    const QString hourFile = config.getLocalMessageRootPath() + "/" + FileUtils::getTimeFilePath(Moment::now()) + ".msg-0";
    // Both messages leave the queue, but the one without a time belongs to no hour and is not
    // written.
    EXPECT_EQ(FileUtils::readLines(hourFile), QStringList{a.toJsonText()});
    FileUtils::writeAll(config.getLocalMessageCacheFile(), "not json");
    // A cache line that cannot be parsed makes the read throw, so the damage is not passed over in
    // silence.
    EXPECT_THROW(run(upload.readCache()), std::exception);
}

TEST(MessageUploadTest, SecondSendWithinPacingGoesOutLater) {
    Space space;
    ZorvkeepMessageServiceImpl service(space.config("d1"));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return service.startupDone(); }));
    run(service.sendMessage(message("m1")));
    const QString remote = space.remote() + "/zorvline/public/messages/d1/" + hourName(Moment::now());
    const QByteArray first = FileUtils::readAll(remote);
    run(service.sendMessage(message("m2")));
    // The second send returns while the remote file is unchanged; its upload waits for a scheduled
    // run.
    EXPECT_EQ(FileUtils::readAll(remote), first); // paced
    EXPECT_TRUE(service.uploadService().hasScheduledRun());
    ASSERT_TRUE(zorv::test::waitUntil([&] { return FileUtils::readAll(remote) != first; }, std::chrono::seconds(5)));
    // The paced pass replaces the same hour file with a version that holds the later message too.
    EXPECT_TRUE(QString::fromUtf8(GZipUtil::decompressBytes(FileUtils::readAll(remote))).contains("m2"));
    // Adding waits for the upload lock, so the paced pass has ended before the
    // service goes away with the test.
    run(service.uploadService().addMessage(message("m3")));
}

TEST(MessageUploadTest, PrivateSpaceWithoutKeysKeepsItsMessages) {
    Space space;
    // The first space lacks both key id and secret, the second just the secret. Either must stop
    // the upload.
    for (auto config : {space.config("d1", std::nullopt, std::nullopt, true), space.config("d2", "k1", std::nullopt)}) {
        ZorvkeepMessageUploadServiceImpl upload(config);
        run(upload.addMessage(message("secret-msg")));
        try {
            run(upload.executeUploadTask());
            FAIL() << "upload went ahead";
        } catch (const ZorvkeepError &e) {
            EXPECT_EQ(e.message(), "私密空间缺少密钥，拒绝上传");
        }
        // The refused message stays in the queue and in the cache file, so it is not lost if the
        // program ends now.
        EXPECT_EQ(upload.queueSize(), 1u);
        EXPECT_EQ(FileUtils::readLines(config.getLocalMessageCacheFile()).size(), 1);
    }
    // Nothing may reach the back end, not even the public tree: either no tree was made or it is
    // empty.
    EXPECT_TRUE(QDir(space.remote() + "/zorvline").isEmpty() || !QFileInfo::exists(space.remote() + "/zorvline"));
}

TEST(MessageUploadTest, FailedFileGoesOutWithTheNextPass) {
    QTemporaryDir dir;
    const QString blocker = dir.path() + "/remote";
    // A plain file where a folder is needed makes the upload fail. Removing it later stands for a
    // back end that has come back.
    FileUtils::writeAll(blocker, "a file where the back-end folder should be");
    auto logger = std::make_shared<RecordingLogger>();
    auto config = makeConfig("d1", dir.path() + "/local", "file", QString(R"({"basePath":"%1"})").arg(blocker), logger);
    ZorvkeepMessageUploadServiceImpl upload(config);
    run(upload.addMessage(message("m1")));
    // A pass the caller waits for passes its failure on. The packed hour file then stays on the
    // pending list.
    EXPECT_THROW(run(upload.executeUploadTask()), std::exception);
    EXPECT_EQ(upload.pendingFiles().size(), 1);
    QFile::remove(blocker);
    // No new message: the pending file alone starts the (paced) pass.
    run(upload.executeUploadTask());
    const QString remote = blocker + "/zorvline/public/messages/d1/" + hourName(Moment::now());
    ASSERT_TRUE(zorv::test::waitUntil([&] { return upload.pendingFiles().isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(QString::fromUtf8(GZipUtil::decompressBytes(FileUtils::readAll(remote))).contains("m1"));
}

// The uploads nobody waits for (the one at start-up of messages left from an earlier run, and a
// paced pass) let the back end's refusal escape: an S3 back end that refused the secret gave an
// uncaught "S3Error: SignatureDoesNotMatch". They write it to the engine log; the messages stay
// pending for the next pass.
TEST(MessageUploadTest, UploadsNobodyWaitsForLogTheirFailureInsteadOfLettingItEscape) {
    S3rverServer s3;
    if (!s3.start()) {
        if (!QFileInfo::exists(S3rverServer::scriptPath()))
            GTEST_SKIP() << s3.error().toStdString();
        FAIL() << s3.error().toStdString();
    }
    // Gathers errors that leave a coroutine nobody waits for. It is declared before the guard
    // below, so it outlives the handler that refers to it.
    QStringList uncaught;
    const zorv::UncaughtErrorHandler previous =
        zorv::setUncaughtErrorHandler([&](std::exception_ptr e, const QString &) {
            uncaught << errorText(e);
            return true;
        });
    // The handler is global. A failed ASSERT returns early, so a destructor has to restore the
    // previous one.
    struct Restore {
        zorv::UncaughtErrorHandler handler;
        ~Restore() { zorv::setUncaughtErrorHandler(handler); }
    } restore{previous};
    QTemporaryDir dir;
    auto logger = std::make_shared<RecordingLogger>();
    // The address is right and just the secret is wrong, so the server answers and refuses the
    // signature.
    auto config = makeConfig("d1", dir.path() + "/local", "s3",
                             QString(R"({"endpoint":"%1","accessKey":"S3RVER","secretKey":"wrong","bucket":"%2","region":""})")
                                 .arg(s3.endpoint(), S3rverServer::kBucket),
                             logger);
    // A message already in the cache gives the start-up upload something to send.
    FileUtils::writeAll(config.getLocalMessageCacheFile(), (message("left-over").toJsonText() + "\n").toUtf8());
    const QString refused = "消息上传失败: S3 error SignatureDoesNotMatch";
    {
        // The inner block ends the service while the handler is still installed, so an error that
        // escapes at its end is caught as well.
        ZorvkeepMessageServiceImpl service(config);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return service.startupDone(); }));
        EXPECT_EQ(logger->count(refused), 1) << logger->lines().join('\n').toStdString();
        EXPECT_EQ(service.uploadService().pendingFiles().size(), 1);
        // A send within the pacing interval: the caller is told at once; the paced pass later.
        run(service.uploadService().addMessage(message("paced")));
        // Returns without an error, because this call just schedules the pass; the refusal comes
        // later, when no caller is left to receive it.
        run(service.uploadService().executeUploadTask());
        EXPECT_TRUE(service.uploadService().hasScheduledRun());
        // Also stops waiting when an error escapes, so the test fails with that error at the end
        // and does not merely time out.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return logger->count(refused) == 2 || !uncaught.isEmpty(); },
                                          std::chrono::seconds(5)));
        // Waits for the upload lock, so the paced pass has ended before the service goes.
        run(service.uploadService().addMessage(message("last")));
        // The list holds files, not messages: the later message went into the same hour file, so
        // there is still one entry.
        EXPECT_EQ(service.uploadService().pendingFiles().size(), 1);
    }
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

// Hour files whose upload failed go out after a restart too.
TEST(MessageUploadTest, PendingFilesSurviveARestart) {
    QTemporaryDir dir;
    const QString blocker = dir.path() + "/remote";
    FileUtils::writeAll(blocker, "a file where the back-end folder should be");
    auto logger = std::make_shared<RecordingLogger>();
    auto config = makeConfig("d1", dir.path() + "/local", "file", QString(R"({"basePath":"%1"})").arg(blocker), logger);
    QString pendingPath;
    {
        ZorvkeepMessageUploadServiceImpl upload(config);
        run(upload.addMessage(message("m1")));
        EXPECT_THROW(run(upload.executeUploadTask()), std::exception);
        ASSERT_EQ(upload.pendingFiles().size(), 1);
        pendingPath = upload.pendingFilesPath();
        // The list is saved as a JSON array of bare file names, without their folder.
        EXPECT_EQ(FileUtils::readAll(pendingPath),
                  "[\"" + FileUtils::getFileName(upload.pendingFiles().first()).toUtf8() + "\"]");
    } // the program ends
    QFile::remove(blocker);
    ZorvkeepMessageUploadServiceImpl restarted(config);
    // The constructor already loads the list, before any pass has run.
    EXPECT_EQ(restarted.pendingFiles().size(), 1);
    // A new object has no earlier pass to keep its distance from, so the upload is done when this
    // call returns and no waiting is needed.
    run(restarted.executeUploadTask());
    const QString remote = blocker + "/zorvline/public/messages/d1/" + hourName(Moment::now());
    EXPECT_TRUE(QString::fromUtf8(GZipUtil::decompressBytes(FileUtils::readAll(remote))).contains("m1"));
    EXPECT_TRUE(restarted.pendingFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pendingPath)); // nothing pending: no file

    // Entries that are not our own hour files are passed over; an unreadable list is logged.
    const QString hourFile = FileUtils::getTimeFilePath(Moment::now()) + ".msg-0";
    // The four entries are a path that leads out of the folder, an hour file that is not in the
    // folder, a file of another kind, and the current hour file. Just the last is kept.
    FileUtils::writeAll(pendingPath, "[\"../../outside.msg-0\", \"2020-01-01-01.msg-0\", \"cache.json\", \"" +
                                         hourFile.toUtf8() + "\"]");
    EXPECT_EQ(ZorvkeepMessageUploadServiceImpl(config).pendingFiles(),
              QStringList{config.getLocalMessageRootPath() + "/" + hourFile});
    FileUtils::writeAll(pendingPath, "{not json");
    EXPECT_TRUE(ZorvkeepMessageUploadServiceImpl(config).pendingFiles().isEmpty());
    EXPECT_TRUE(logger->contains("加载待上传消息文件列表失败: "));
}

// ---- reading -----------------------------------------------------------------

TEST(MessageDownloadTest, DeliversOnceAndSkipsUnchangedLocks) {
    Space space;
    const Moment now = Moment::now();
    // The stamps 100 and 200 are arbitrary; what matters to the reader is whether a lock differs
    // from the one it saved.
    putLock(space, "d2", 100);
    putMessageFile(space, "d2", hourName(now), {message("a").toJsonText(), message("b").toJsonText()});
    ZorvkeepMessageDownloadServiceImpl reader(space.config("d1"));
    Inbox inbox;
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), (QStringList{"a", "b"}));
    // Same lock: the folder is not even listed, so a new file stays unseen.
    putMessageFile(space, "d2", hourName(now, 1), {message("c").toJsonText()});
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), (QStringList{"a", "b"}));
    // A new lock: the changed file is read, earlier messages are not delivered again.
    putLock(space, "d2", 200);
    // The file keeps its name but its hash changes, so it is read again as a whole. The uuids a
    // and b are known by then, which leaves d as its one new message.
    putMessageFile(space, "d2", hourName(now), {message("a").toJsonText(), message("b").toJsonText(), message("d").toJsonText()});
    run(reader.readMessage({inbox.receiver()}));
    // The two hour files may be read in either order.
    QStringList delivered = inbox.uuids();
    ASSERT_EQ(delivered.size(), 4);
    EXPECT_EQ(delivered.mid(0, 2), (QStringList{"a", "b"}));
    delivered.sort();
    EXPECT_EQ(delivered, (QStringList{"a", "b", "c", "d"}));
    // State survives a restart.
    ZorvkeepMessageDownloadServiceImpl again(space.config("d1"));
    // A new reader on the same local folder loads the lock stamps and file hashes that the first
    // one saved.
    EXPECT_EQ(again.deviceLocks().value("d2").timestamp, 200);
    EXPECT_FALSE(again.fileHashes().isEmpty());
    // The downloaded and unpacked files are removed after reading.
    EXPECT_TRUE(QDir(space.dir.path() + "/local-d1/public/messages/d2").isEmpty());
}

TEST(MessageDownloadTest, SameUuidFromTwoInstallationsArrivesOnce) {
    Space space;
    const ZorvkeepMessage same = message("same");
    putLock(space, "d2", 100);
    putMessageFile(space, "d2", hourName(Moment::now()), {same.toJsonText()});
    ZorvkeepMessageDownloadServiceImpl reader(space.config("d1"));
    Inbox inbox;
    run(reader.readMessage({inbox.receiver()}));
    putLock(space, "d3", 100);
    putMessageFile(space, "d3", hourName(Moment::now()), {same.toJsonText(), message("other").toJsonText()});
    // The known uuid came from d2 in an earlier pass and is passed over in d3's file, while the
    // other line of that file is still delivered.
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), (QStringList{"same", "other"}));
}

TEST(MessageDownloadTest, TwoHourWindowCompanionsAndBadLines) {
    Space space;
    putLock(space, "d2", 100);
    const Moment newest = Moment::now();
    // The file three hours back is left out and the one two hours back is still read. The reader's
    // window is thus one hour wider than what a sender's clean-up leaves in place.
    putMessageFile(space, "d2", hourName(newest.addSeconds(-3 * 3600)), {message("h-3").toJsonText()});
    putMessageFile(space, "d2", hourName(newest.addSeconds(-2 * 3600)), {message("h-2").toJsonText()});
    // A line feed after the hash in the companion must not spoil the comparison.
    putMessageFile(space, "d2", hourName(newest.addSeconds(-3600)), {message("h-1").toJsonText()}, true, "\n");
    // A line that cannot be parsed costs only itself: the message after it arrives, and the
    // failure is logged once.
    putMessageFile(space, "d2", hourName(newest), {message("h0").toJsonText(), "not json", message("after").toJsonText()});
    // Without a companion there is nothing to check the file against, so its message is not
    // delivered.
    putMessageFile(space, "d2", hourName(newest, 1), {message("no-companion").toJsonText()}, false);
    ZorvkeepMessageDownloadServiceImpl reader(space.config("d1"));
    Inbox inbox;
    run(reader.readMessage({inbox.receiver()}));
    QStringList got = inbox.uuids();
    got.sort();
    EXPECT_EQ(got, (QStringList{"after", "h-1", "h-2", "h0"}));
    EXPECT_EQ(space.logger->count("解析消息失败: "), 1);
    EXPECT_EQ(space.logger->tags().value(0), "DownloadService");
}

TEST(MessageDownloadTest, OwnDeviceAndEmptyList) {
    Space space;
    putLock(space, "d1", 100);
    // The reader is d1 itself, so its own message on the back end must not come back to it.
    putMessageFile(space, "d1", hourName(Moment::now()), {message("mine").toJsonText()});
    ZorvkeepMessageDownloadServiceImpl reader(space.config("d1"));
    Inbox inbox;
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_TRUE(inbox.received.isEmpty());
    // The state files are written even when there was nothing to read.
    EXPECT_TRUE(QFileInfo::exists(space.dir.path() + "/local-d1/public/messages/device_lock_cache.json"));
    EXPECT_TRUE(QFileInfo::exists(space.dir.path() + "/local-d1/public/messages/processed_uuids.json"));
}

TEST(MessageDownloadTest, FailedFileIsRetriedWithoutANewLock) {
    Space space;
    putLock(space, "d2", 100);
    const QString name = hourName(Moment::now());
    putMessageFile(space, "d2", name, {message("x").toJsonText()});
    const QString companion = space.remote() + "/zorvline/public/messages/d2/" + name + ".sha256";
    const QByteArray goodHash = FileUtils::readAll(companion);
    // A wrong hash of the right length, so it is the comparison that fails and not the form of the
    // companion.
    FileUtils::writeAll(companion, QByteArray(64, 'a'));
    ZorvkeepMessageDownloadServiceImpl reader(space.config("d1"));
    Inbox inbox;
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_TRUE(inbox.received.isEmpty());
    EXPECT_EQ(space.logger->count("下载消息文件失败: "), 1);
    EXPECT_TRUE(space.logger->contains("文件校验失败"));
    FileUtils::writeAll(companion, goodHash); // the sender repairs it; its lock stays the same
    // The failed file must keep the lock from counting as done; otherwise this pass would skip the
    // device as unchanged and x would never arrive.
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), QStringList{"x"});

    // A receiver that fails once gets the message at the next pass.
    putLock(space, "d2", 200);
    putMessageFile(space, "d2", name, {message("x").toJsonText(), message("y").toJsonText()});
    // The uuid x is already delivered and does not reach the receiver again, so the single refusal
    // falls on y. Since y then does not count as delivered, the next pass brings it without a new
    // lock.
    inbox.failuresLeft = 1;
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), QStringList{"x"});
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), (QStringList{"x", "y"}));
}

TEST(MessageDownloadTest, WrongKeyIsReportedAndNothingStays) {
    Space space;
    // A real sender is used here, because the file has to be encrypted with the right secret.
    ZorvkeepMessageUploadServiceImpl sender(space.config("d2", "k1", "right"));
    FileUtils::writeAll(space.remote() + "/zorvline/private/k1/devices/d2/device_info.json", "{}");
    run(sender.addMessage(message("p1")));
    run(sender.executeUploadTask());
    auto wrongConfig = space.config("d1", "k1", "wrong");
    ZorvkeepMessageDownloadServiceImpl reader(wrongConfig);
    Inbox inbox;
    // The key id matches, so the reader finds the file, and its hash is correct because it covers
    // the encrypted bytes. The wrong secret shows only when the file is decrypted.
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_TRUE(inbox.received.isEmpty());
    EXPECT_EQ(space.logger->count("下载消息文件失败: "), 1);
    EXPECT_TRUE(space.logger->contains("密钥")) << space.logger->lines().join("\n").toStdString();
    EXPECT_TRUE(QDir(wrongConfig.getLocalMessageRootPath() + "/d2").isEmpty());
    // No hash is recorded for a file that failed, so it does not pass for one already read.
    EXPECT_TRUE(reader.fileHashes().isEmpty());

    // Another device with the right secret reads the same file, which shows that the stored data
    // was good.
    ZorvkeepMessageDownloadServiceImpl rightReader(space.config("d3", "k1", "right"));
    run(rightReader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), QStringList{"p1"});
}

// Without its key id a private space's paths lead into the public tree: it
// must neither read nor write there.
TEST(MessageDownloadTest, PrivateSpaceWithoutKeyIdReadsNothing) {
    Space space;
    // The public tree is filled on purpose: a reader that strayed into it would deliver this
    // message.
    putLock(space, "d2", 100);
    putMessageFile(space, "d2", hourName(Moment::now()), {message("public").toJsonText()});
    const auto config = space.config("d1", std::nullopt, "pass phrase", true);
    ZorvkeepMessageDownloadServiceImpl reader(config);
    Inbox inbox;
    try {
        run(reader.readMessage({inbox.receiver()}));
        ADD_FAILURE() << "the public tree was read";
    } catch (const ZorvkeepError &e) {
        EXPECT_EQ(e.message(), "私密空间缺少密钥标识，拒绝读取");
    }
    EXPECT_TRUE(inbox.received.isEmpty());
    EXPECT_THROW(run(ZorvkeepDeviceService::getInstance(config)->queryDeviceIdList()), ZorvkeepError);

    ZorvkeepMessageServiceImpl service(config);
    service.addMessageReceiver(inbox.receiver());
    // The message service turns the refusal into a failed result and a log line. Sending throws it
    // to the caller, and uploading the device info returns false.
    EXPECT_EQ(run(service.readMessage()), ZorvkeepRunResult::failed);
    EXPECT_TRUE(space.logger->contains("消息读取失败: 私密空间缺少密钥标识，拒绝读取"));
    EXPECT_THROW(run(service.sendMessage(message("mine"))), ZorvkeepError);
    EXPECT_FALSE(run(ZorvkeepDeviceService::getInstance(config)->uploadDeviceInfo()));
    EXPECT_TRUE(inbox.received.isEmpty());
    // After all these calls the device must have left no trace in the public tree.
    EXPECT_FALSE(QFileInfo::exists(space.remote() + "/zorvline/public/messages/d1"));
    EXPECT_FALSE(QFileInfo::exists(space.remote() + "/zorvline/public/devices/d1"));
}

// A message file that would unpack past the cap fails alone and leaves nothing behind.
TEST(MessageDownloadTest, FileInflatingPastTheCapIsRefused) {
    Space space;
    putLock(space, "d2", 100);
    const Moment now = Moment::now();
    const QString folder = space.remote() + "/zorvline/public/messages/d2";
    // One byte above the cap. The repeated spaces pack small, so the limit is met only while
    // inflating.
    const QByteArray bomb = GZipUtil::compressBytes(
        QByteArray(ZorvkeepMessageDownloadServiceImpl::kMaxMessageFileBytes + 1, ' '));
    FileUtils::writeAll(folder + "/" + hourName(now), bomb);
    // The hash is correct, so the file passes that check and the cap alone stops it.
    FileUtils::writeAll(folder + "/" + hourName(now) + ".sha256", Sha256Util::sha256Bytes(bomb).toUtf8());
    putMessageFile(space, "d2", hourName(now, 1), {message("fine").toJsonText()});
    ZorvkeepMessageDownloadServiceImpl reader(space.config("d1"));
    Inbox inbox;
    run(reader.readMessage({inbox.receiver()}));
    EXPECT_EQ(inbox.uuids(), QStringList{"fine"});
    EXPECT_EQ(space.logger->count("下载消息文件失败: "), 1);
    EXPECT_TRUE(space.logger->contains("gzip 解压后超过大小上限"));
    EXPECT_TRUE(QDir(space.dir.path() + "/local-d1/public/messages/d2").isEmpty());
    // Since no hash is recorded, the refused file is not marked as read.
    EXPECT_FALSE(reader.fileHashes().contains("zorvline/public/messages/d2/" + hourName(now)));
}

TEST(MessageDownloadTest, NoStorage) {
    QTemporaryDir dir;
    auto logger = std::make_shared<RecordingLogger>();
    // Only the device id, the local path and the logger are set, so there is no back end to talk
    // to.
    ZorvkeepConfig::Fields f;
    f.deviceId = "d1";
    f.storagePath = dir.path();
    f.logger = logger;
    // The braces matter: with parentheses this line would declare a function.
    ZorvkeepMessageServiceImpl service{ZorvkeepConfig(f)};
    // Reading reports the lack of storage through its result and the log, while sending throws, so
    // a sender learns at once that its message did not go out.
    EXPECT_EQ(run(service.readMessage()), ZorvkeepRunResult::failed);
    EXPECT_TRUE(logger->contains("消息读取失败: 未配置存储服务"));
    EXPECT_THROW(run(service.sendMessage(message("m"))), ZorvkeepError);
}
