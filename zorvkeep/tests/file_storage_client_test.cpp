/*
 * Exercises FileStorageClient on temporary folders: listing, the file and folder operations, and
 * the refusal of paths that lead out of the base folder. The tests write through the client and
 * check the result through it or directly on disk, so both views have to agree. The operations are
 * coroutines that run drives to their end, passing on their exceptions.
 */
#include "storage_listing.h"
#include "zorvkeep/file_storage_client.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::test::run;
using zorvkeep::test::paths;


TEST(FileStorageClientTest, ListingGivesStoragePaths) {
    QTemporaryDir dir;
    FileStorageClient client(dir.path());
    run(client.writeFile("zorvline/public/devices/abc/device_info.json", "{}"));
    run(client.writeFile("zorvline/public/devices/x.txt", "1"));
    // A listing goes one level deep: the folder abc appears with a trailing slash, and the file
    // inside it does not. Paths count from the base, not from the listed folder.
    const QStringList expected{"zorvline/public/devices/abc/", "zorvline/public/devices/x.txt"};
    EXPECT_EQ(paths(run(client.listFiles("zorvline/public/devices"))), expected);
    // The spelling of the base must not shift the listed paths. In the next case "sub" does not
    // exist, so the ".." has to be resolved in the text of the path, not on disk.
    EXPECT_EQ(paths(run(FileStorageClient(dir.path() + "/").listFiles("zorvline/public/devices"))), expected);
    EXPECT_EQ(paths(run(FileStorageClient(dir.path() + "//sub/..").listFiles("zorvline/public/devices/"))), expected);
    // Listing a file or a missing folder gives an empty list, not an error.
    EXPECT_TRUE(run(client.listFiles("zorvline/public/devices/x.txt")).isEmpty());
    EXPECT_TRUE(run(client.listFiles("missing")).isEmpty());
}

TEST(FileStorageClientTest, Operations) {
    QTemporaryDir dir;
    QTemporaryDir local;
    // The base folder does not exist yet: reading from it gives no value, and the first write
    // creates it.
    FileStorageClient client(dir.path() + "/base");
    EXPECT_FALSE(run(client.readFile("a/b.txt")).has_value());
    run(client.writeFile("a/b.txt", "hello"));
    EXPECT_EQ(run(client.readFile("a/b.txt")), QByteArray("hello"));
    run(client.downloadFile("a/b.txt", local.path() + "/deep/copy.txt"));
    EXPECT_EQ(FileUtils::readAll(local.path() + "/deep/copy.txt"), QByteArray("hello"));
    FileUtils::writeAll(local.path() + "/up.txt", "up");
    run(client.uploadFile("c/d/up.txt", local.path() + "/up.txt"));
    EXPECT_EQ(run(client.readFile("c/d/up.txt")), QByteArray("up"));
    EXPECT_THROW(run(client.downloadFile("missing.txt", local.path() + "/m/x")), std::exception);
    EXPECT_TRUE(QFileInfo(local.path() + "/m").isDir()); // the parent was made first
    run(client.deleteFile("a/b.txt"));
    // Deleting twice and creating twice must both pass, so a caller can repeat a step without
    // asking first what is there.
    run(client.deleteFile("a/b.txt"));
    EXPECT_FALSE(run(client.readFile("a/b.txt")).has_value());
    run(client.createFolder("e/f/g"));
    run(client.createFolder("e/f/g"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/base/e/f/g").isDir());
    run(client.deleteFolder("e"));
    run(client.deleteFolder("e"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/base/e"));
}

TEST(FileStorageClientTest, PathsNeverLeaveTheBaseFolder) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/base");
    // The file outside really exists, so an ArgumentError below comes from the path check and not
    // from a missing file.
    FileUtils::writeAll(dir.path() + "/outside.txt", "secret");
    FileStorageClient client(dir.path() + "/base");
    const QString absolute = dir.path() + "/outside.txt";
    // Four ways out: straight up, up after an inner folder, an absolute path, and the parent
    // itself.
    for (const QString &bad : {QString("../outside.txt"), QString("a/../../outside.txt"), absolute, QString("..")}) {
        EXPECT_THROW(run(client.readFile(bad)), ArgumentError) << bad.toStdString();
        EXPECT_THROW(run(client.writeFile(bad, "x")), ArgumentError) << bad.toStdString();
        EXPECT_THROW(run(client.listFiles(bad)), ArgumentError) << bad.toStdString();
        EXPECT_THROW(run(client.deleteFile(bad)), ArgumentError) << bad.toStdString();
        EXPECT_THROW(run(client.deleteFolder(bad)), ArgumentError) << bad.toStdString();
        EXPECT_THROW(run(client.downloadFile(bad, dir.path() + "/copy")), ArgumentError) << bad.toStdString();
    }
    EXPECT_EQ(FileUtils::readAll(absolute), QByteArray("secret"));
    EXPECT_THROW(run(client.deleteFolder("")), ArgumentError);
    // ".." that stays inside is fine.
    run(client.writeFile("a/../b.txt", "in"));
    EXPECT_EQ(FileUtils::readAll(dir.path() + "/base/b.txt"), QByteArray("in"));
}
