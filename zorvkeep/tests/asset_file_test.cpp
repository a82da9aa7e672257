// Asset files on the folder back end: layouts of public and private spaces,
// transfers skipped when companions agree, the mismatch failure, and names
// that are no plain file name.
#include "zorvkeep/file_storage_client.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_file_service.h"
#include "block_test_support.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::test::run;
using zorvkeep::test::RecordingLogger;
using zorvkeep::test::WrappedStorage;

namespace {

// One temporary folder with the shared remote store, a folder per device and the source files. The
// storage wrapper records its calls, which lets the tests prove that nothing was transferred.
struct AssetSpace {
    // Must be declared before storage, whose initializer already uses its path; members are
    // initialized in declaration order.
    QTemporaryDir dir;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<WrappedStorage> storage =
        std::make_shared<WrappedStorage>(std::make_shared<FileStorageClient>(dir.path() + "/remote"));

    ZorvkeepConfig config(const QString &device, bool secret) {
        ZorvkeepConfig::Fields f;
        f.deviceId = device;
        // Each device has its own local folder while storage and logger are shared, so a file can
        // reach the second device only through the remote store.
        f.storagePath = dir.path() + "/" + device;
        if (secret) {
            f.secretKey = "key-7";
            f.secret = "pass phrase";
            f.isSecret = true;
        }
        f.appStorage = storage;
        f.logger = logger;
        return ZorvkeepConfig(f);
    }
    // Source files lie outside both device folders, so an upload cannot find them already in
    // place.
    QString source(const QString &name, const QByteArray &bytes) {
        const QString path = dir.path() + "/src/" + name;
        FileUtils::writeAll(path, bytes);
        return path;
    }
};

// Gives the same 3008 bytes at each call, 8 of signature and 3000 from the loop, so tests can call
// it again for the expected value. The loop starts with a zero byte, which would cut the data
// short if it were handled as a C string.
QByteArray picture() {
    QByteArray bytes("\x89PNG\r\n\x1a\n");
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 7);
    return bytes;
}

} // namespace

// Follows one public asset from the first device to the second, repeating each transfer to show
// when the companion file makes it unnecessary.
TEST(AssetFileTest, PublicLayoutAndSkippedTransfers) {
    AssetSpace s;
    ZorvkeepFileServiceImpl a(s.config("dev-a", false));
    const QString local = s.source("x.png", picture());
    EXPECT_EQ(run(a.uploadFile(local)), "zorvline/public/assets/x.png");
    EXPECT_EQ(FileUtils::readAll(s.dir.path() + "/remote/zorvline/public/assets/x.png"), picture());
    EXPECT_EQ(FileUtils::readAll(s.dir.path() + "/remote/zorvline/public/assets/x.png.sha256"),
              Sha256Util::sha256Bytes(picture()).toUtf8());
    // The same bytes again: the companion says so, nothing moves.
    s.storage->calls.clear();
    EXPECT_EQ(run(a.uploadFile(local)), "zorvline/public/assets/x.png");
    // Comparing the full call list, not just a count, shows that the companion was read and
    // nothing else was asked of the storage.
    EXPECT_EQ(s.storage->calls, QStringList({"read zorvline/public/assets/x.png.sha256"}));
    // A companion written with a line end still counts on upload (trimmed).
    FileUtils::writeAll(s.dir.path() + "/remote/zorvline/public/assets/x.png.sha256", (Sha256Util::sha256Bytes(picture()) + "\n").toUtf8());
    s.storage->calls.clear();
    run(a.uploadFile(local));
    EXPECT_EQ(s.storage->count("upload"), 0);
    // The line end is taken away again because the download below compares the companion exactly.
    FileUtils::writeAll(s.dir.path() + "/remote/zorvline/public/assets/x.png.sha256", Sha256Util::sha256Bytes(picture()).toUtf8());

    ZorvkeepFileServiceImpl b(s.config("dev-b", false));
    s.storage->calls.clear();
    const QString got = run(b.downloadFile("zorvline/public/assets/x.png"));
    EXPECT_EQ(got, s.dir.path() + "/dev-b/public/assets/x.png");
    EXPECT_EQ(FileUtils::readAll(got), picture());
    EXPECT_EQ(FileUtils::readAll(got + ".sha256"), Sha256Util::sha256Bytes(picture()).toUtf8());
    // Two downloads: the asset and its companion.
    EXPECT_EQ(s.storage->count("download"), 2);
    s.storage->calls.clear();
    EXPECT_EQ(run(b.downloadFile("zorvline/public/assets/x.png")), got);
    // The local file and its local companion are enough for the second call, so even the remote
    // companion is not read.
    EXPECT_TRUE(s.storage->calls.isEmpty());
    // Backslashes count as separators too, and only the last part of the path is kept.
    EXPECT_EQ(b.getAssetsPath("a\\b\\c.png"), "zorvline/public/assets/c.png");
}

// Follows the same asset through a private space, where the remote store holds encrypted bytes and
// the local folders plain ones. The two sides therefore need different hashes.
TEST(AssetFileTest, PrivateLayoutEncryptsEveryUpload) {
    AssetSpace s;
    ZorvkeepFileServiceImpl a(s.config("dev-a", true));
    const QString local = s.source("x.png", picture());
    const QString remote = run(a.uploadFile(local));
    EXPECT_EQ(remote, "zorvline/private/key-7/assets/x.png.enc");
    const QByteArray stored = FileUtils::readAll(s.dir.path() + "/remote/" + remote);
    // The stored file has four bytes in front of the data that decrypt takes, so they are cut off
    // first.
    EXPECT_EQ(ZorvkeepCryptUtil("key-7", "pass phrase").decrypt(stored.mid(4)), picture());
    // The remote companion describes the encrypted bytes, so it can be checked without the keys.
    EXPECT_EQ(FileUtils::readAll(s.dir.path() + "/remote/" + remote + ".sha256"), Sha256Util::sha256Bytes(stored).toUtf8());
    // The temporary encrypted file is gone; fresh IVs make every upload a transfer.
    EXPECT_FALSE(QFileInfo::exists(s.dir.path() + "/dev-a/private/key-7/assets/x.png.enc"));
    s.storage->calls.clear();
    run(a.uploadFile(local));
    // The same picture encrypts to different bytes each time, so its hash cannot match the remote
    // companion and the skip seen in the public space does not occur.
    EXPECT_EQ(s.storage->count("upload"), 1);
    // This path has no ".enc", unlike the one uploadFile returned for the same name.
    EXPECT_EQ(a.getAssetsPath("x.png"), "zorvline/private/key-7/assets/x.png");

    ZorvkeepFileServiceImpl b(s.config("dev-b", true));
    const QString got = run(b.downloadFile(remote));
    EXPECT_EQ(got, s.dir.path() + "/dev-b/private/key-7/assets/x.png");
    EXPECT_EQ(FileUtils::readAll(got), picture());
    EXPECT_EQ(FileUtils::readAll(got + ".sha256"), Sha256Util::sha256Bytes(picture()).toUtf8()); // of the plain file
    EXPECT_FALSE(QFileInfo::exists(got + ".enc"));
    s.storage->calls.clear();
    EXPECT_EQ(run(b.downloadFile(remote)), got);
    // The repeated download is answered from the local plain file and its companion, so the random
    // part of the encryption does not matter here.
    EXPECT_TRUE(s.storage->calls.isEmpty());
}

// A download that fails its check must not leave a file behind, since a later call could take a
// local file with a matching companion as already fetched.
TEST(AssetFileTest, MismatchLeavesNothing) {
    AssetSpace s;
    ZorvkeepFileServiceImpl a(s.config("dev-a", false));
    run(a.uploadFile(s.source("x.png", picture())));
    // Only the asset is replaced; its companion still holds the hash of the picture, so the two
    // disagree.
    FileUtils::writeAll(s.dir.path() + "/remote/zorvline/public/assets/x.png", "12345"); // damaged after upload
    ZorvkeepFileServiceImpl b(s.config("dev-b", false));
    try {
        run(b.downloadFile("zorvline/public/assets/x.png"));
        // Reached only if the download did not throw; without it the test would pass with no check
        // at all.
        ADD_FAILURE() << "a damaged asset was taken";
    } catch (const ZorvkeepError &e) {
        // The message ends with the length of the rejected file, here the five bytes of "12345".
        EXPECT_EQ(e.message(), "文件校验失败,本地文件长度： 5");
    }
    EXPECT_FALSE(QFileInfo::exists(s.dir.path() + "/dev-b/public/assets/x.png"));
    // The companion must be gone as well as the file.
    EXPECT_FALSE(QFileInfo::exists(s.dir.path() + "/dev-b/public/assets/x.png.sha256"));
    // Download compares exactly: a companion with a line end never matches.
    run(a.uploadFile(s.source("y.png", picture())));
    FileUtils::writeAll(s.dir.path() + "/remote/zorvline/public/assets/y.png.sha256", (Sha256Util::sha256Bytes(picture()) + "\n").toUtf8());
    // The asset itself is intact here, so the added line end alone causes the failure.
    EXPECT_THROW(run(b.downloadFile("zorvline/public/assets/y.png")), ZorvkeepError);
    // No companion: the storage's download failure, and no file.
    EXPECT_THROW(run(b.downloadFile("zorvline/public/assets/none.png")), std::exception);
    EXPECT_FALSE(QFileInfo::exists(s.dir.path() + "/dev-b/public/assets/none.png"));
}

// Each bad input has to be refused before the storage is touched; the call list is checked once,
// after all of them.
TEST(AssetFileTest, BadInputFailsBeforeAnyTransfer) {
    AssetSpace s;
    ZorvkeepFileServiceImpl a(s.config("dev-a", false));
    try {
        run(a.uploadFile(s.dir.path() + "/src/missing.png"));
        ADD_FAILURE();
    } catch (const ZorvkeepError &e) {
        EXPECT_EQ(e.message(), "本地文件不存在: " + s.dir.path() + "/src/missing.png");
    }
    // Names that would be the assets folder itself or its parent.
    for (const QString &remote : QStringList{"zorvline/public/assets/..", "zorvline/public/assets/.", "zorvline/public/assets/",
                                  "zorvline/public/assets/.enc", "zorvline/public/assets/...enc", "a\\..", ""}) {
        EXPECT_THROW(run(a.downloadFile(remote)), ArgumentError) << remote.toStdString();
        EXPECT_TRUE(s.logger->contains("文件名不安全, 已跳过: '")) << remote.toStdString();
    }
    // The storage is new in this test, so an empty list covers the missing upload source as well
    // as each refused name.
    EXPECT_TRUE(s.storage->calls.isEmpty()) << s.storage->calls.join("\n").toStdString();
    // The name ".." would lead from the assets folder to "public", and a companion for that would
    // be this file beside the folder.
    EXPECT_FALSE(QFileInfo::exists(s.dir.path() + "/dev-a/public.sha256"));

    // Neither an app storage nor a type with settings is given, so there is no storage to work
    // with.
    ZorvkeepConfig::Fields none;
    none.deviceId = "dev-n";
    none.storagePath = s.dir.path() + "/dev-n";
    // The braces matter: with parentheses this line would declare a function and not create a
    // client.
    ZorvkeepClientServiceImpl client{ZorvkeepConfig(none)};
    try {
        // Fails although it only builds a path, and directly in the call, since there is no task
        // to run.
        client.getRemoteAssetsPath("x.png");
        ADD_FAILURE();
    } catch (const ZorvkeepError &e) {
        EXPECT_EQ(e.message(), "未配置存储服务");
    }
    try {
        // The source file does exist, so the failure can come only from the missing storage.
        run(client.uploadAssets(s.source("z.png", "z")));
        ADD_FAILURE();
    } catch (const ZorvkeepError &e) {
        EXPECT_EQ(e.message(), "未配置存储服务");
    }
}

// Runs the round trip through the client class that stands in front of the file service, with two
// devices that share the same keys.
TEST(AssetFileTest, ClientEntryPoints) {
    AssetSpace s;
    ZorvkeepClientServiceImpl a(s.config("dev-a", true));
    ZorvkeepClientServiceImpl b(s.config("dev-b", true));
    EXPECT_TRUE(a.isSecretClient());
    // The name has Chinese characters, a space and an emoji that takes two UTF-16 units, so it
    // checks that names pass through unchanged.
    const QString remote = run(a.uploadAssets(s.source("图片 😀.png", picture())));
    EXPECT_EQ(remote, "zorvline/private/key-7/assets/图片 😀.png.enc");
    // The folders in front of the name are dropped, and ".enc" has to be added to get the path
    // that the upload returned.
    EXPECT_EQ(a.getRemoteAssetsPath("/any/where/图片 😀.png") + ".enc", remote);
    // downloadFile returns the local path of the decrypted copy, which is what gets read here.
    EXPECT_EQ(FileUtils::readAll(run(b.downloadFile(remote))), picture());
}
