/*
 * Checks the hash and gzip helpers in their byte and file forms, partly against the command-line
 * tools gzip and sha256sum. The tools read what the helpers write and the helpers read what gzip
 * writes, so an error that cancels out in a round trip would still show. The remaining cases cover
 * the cap on inflated size, empty files, and missing or broken input. The tool cases need both
 * programs on the PATH.
 */
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "testsupport/test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::test::run;

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(Sha256Util::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Text is hashed as its UTF-8 bytes, three for this character.
    EXPECT_EQ(Sha256Util::sha256("中"), Sha256Util::sha256Bytes(QByteArray("\xe4\xb8\xad")));
    QTemporaryDir dir;
    FileUtils::writeAll(dir.path() + "/empty", {});
    EXPECT_EQ(run(Sha256Util::sha256File(dir.path() + "/empty")), Sha256Util::sha256(""));
    // The digest form gives the 32 raw bytes, where sha256File gives them as hexadecimal text.
    EXPECT_EQ(run(Sha256Util::sha256FileDigest(dir.path() + "/empty")).size(), 32);
    EXPECT_THROW(run(Sha256Util::sha256File(dir.path() + "/missing")), std::exception);
}

// The sink holds exactly one digest: closing it empty throws, and so does a second add, which
// leaves the first value in place.
TEST(Sha256Test, DigestSinkTakesOneDigest) {
    DigestSink sink;
    EXPECT_THROW(sink.close(), std::exception);
    sink.add("x");
    EXPECT_THROW(sink.add("y"), std::exception);
    sink.close();
    EXPECT_EQ(sink.value(), QByteArray("x"));
}

TEST(GzipTest, BytesRoundTrip) {
    for (int n : {0, 1, 1000, 300000}) {
        QByteArray data(n, Qt::Uninitialized);
        // Up to 1000 bytes the data uses all 256 values and hardly shrinks; the 300000 bytes use
        // four values, so the large case really compresses.
        for (auto &c : data)
            c = char(QRandomGenerator::global()->bounded(n > 1000 ? 4 : 256));
        EXPECT_EQ(GZipUtil::decompressBytes(GZipUtil::compressBytes(data)), data) << n;
    }
    // Empty input is no gzip stream. Zero bytes of data still compress to a real stream, which is
    // why n = 0 passes the round trip above.
    EXPECT_THROW(GZipUtil::decompressBytes({}), std::exception);
    EXPECT_THROW(GZipUtil::decompressBytes("not gzip at all"), std::exception);
    // Concatenated members read as one stream.
    EXPECT_EQ(GZipUtil::decompressBytes(GZipUtil::compressBytes("ab") + GZipUtil::compressBytes("cd")), QByteArray("abcd"));
}

// A small stream written elsewhere can stand for a huge output.
TEST(GzipTest, InflatingStopsAtTheCap) {
    const QByteArray big(4 << 20, '\0');
    const QByteArray packed = GZipUtil::compressBytes(big);
    // Makes sure the premise holds: 4194304 zero bytes pack into less than 64 KiB, so the packed
    // size says little about the output.
    ASSERT_LT(packed.size(), 64 * 1024);
    const QByteArray twoMembers = packed + GZipUtil::compressBytes("tail");
    // The cap is the largest total output allowed. With two members the sum counts: 4194304 + 4 =
    // 4194308 bytes fit a cap of 4194308 and break one of 4194307.
    const struct {
        QByteArray data;
        qint64 cap;
        bool fits;
    } cases[] = {
        {packed, big.size(), true},                 // exactly the cap
        {packed, big.size() - 1, false},            // one byte more than allowed
        {packed, 65536, false},                     // stops long before the end
        {twoMembers, big.size() + 4, true},         // members count together
        {twoMembers, big.size() + 3, false},
    };
    // The file form too: a block from another device used to inflate without any bound.
    QTemporaryDir dir;
    const QString source = dir.path() + "/in.gz";
    const QString target = dir.path() + "/out.txt";
    for (const auto &c : cases) {
        FileUtils::writeAll(source, c.data);
        // Removes the previous case's output, so that the size or absence checked below belongs to
        // this case.
        QFile::remove(target);
        if (c.fits) {
            // In each fitting case the cap equals the full output, so it doubles as the expected
            // size.
            EXPECT_EQ(GZipUtil::decompressBytes(c.data, c.cap).size(), c.cap);
            run(GZipUtil::decompressFile(source, target, c.cap));
            EXPECT_EQ(QFileInfo(target).size(), c.cap);
        } else {
            // The exception is caught by hand because its text is checked too: it has to name the
            // cap that was passed.
            try {
                GZipUtil::decompressBytes(c.data, c.cap);
                ADD_FAILURE() << "inflated past a cap of " << c.cap;
            } catch (const DataTooLargeError &e) {
                EXPECT_EQ(e.message(), "gzip 解压后超过大小上限: " + QString::number(c.cap) + " 字节");
            }
            EXPECT_THROW(run(GZipUtil::decompressFile(source, target, c.cap)), DataTooLargeError) << c.cap;
            // Output is written while the stream inflates, so the cap may be hit with part of it
            // done; no such part may remain as the target.
            EXPECT_FALSE(QFileInfo::exists(target)) << c.cap;
        }
    }
    EXPECT_EQ(GZipUtil::decompressBytes(twoMembers).size(), big.size() + 4); // no cap given
}

TEST(GzipTest, EmptyFilesStayEmptyAndFoldersAreCreated) {
    QTemporaryDir dir;
    FileUtils::writeAll(dir.path() + "/empty", {});
    // An empty source is reported as -1, yet the target and its folders are made, with length
    // zero. Reading it back gives an empty file, although the byte form refuses empty input.
    EXPECT_EQ(run(GZipUtil::compressFile(dir.path() + "/empty", dir.path() + "/new/dir/empty.gz")), -1);
    EXPECT_EQ(FileUtils::getFileLength(dir.path() + "/new/dir/empty.gz"), 0);
    run(GZipUtil::decompressFile(dir.path() + "/new/dir/empty.gz", dir.path() + "/back"));
    EXPECT_EQ(FileUtils::getFileLength(dir.path() + "/back"), 0);
    EXPECT_THROW(run(GZipUtil::compressFile(dir.path() + "/none", dir.path() + "/x.gz")), std::exception);
    EXPECT_THROW(run(GZipUtil::decompressFile(dir.path() + "/none", dir.path() + "/x")), std::exception);
}

TEST(GzipTest, WrittenFilesPassGzipAndSha256sum) {
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "{\"uuid\":\"" + QByteArray::number(i) + "\",\"content\":\"数据\"}\n";
    FileUtils::writeAll(dir.path() + "/hour.msg-0", text);
    const qint64 size = run(GZipUtil::compressFile(dir.path() + "/hour.msg-0", dir.path() + "/hour.msg-0.gz"));
    // The returned size is the length of the packed file, not of the source.
    EXPECT_EQ(size, FileUtils::getFileLength(dir.path() + "/hour.msg-0.gz"));
    const QByteArray gz = FileUtils::readAll(dir.path() + "/hour.msg-0.gz");
    // The two gzip magic bytes, then 8 for the deflate method.
    EXPECT_EQ(gz.left(3), QByteArray("\x1f\x8b\x08"));

    QProcess gzip;
    gzip.start("gzip", {"-t", dir.path() + "/hour.msg-0.gz"});
    ASSERT_TRUE(gzip.waitForFinished(5000));
    EXPECT_EQ(gzip.exitCode(), 0) << gzip.readAllStandardError().toStdString();
    QProcess cat;
    cat.start("gzip", {"-dc", dir.path() + "/hour.msg-0.gz"});
    ASSERT_TRUE(cat.waitForFinished(5000));
    EXPECT_EQ(cat.readAllStandardOutput(), text);

    const QString hash = run(Sha256Util::sha256File(dir.path() + "/hour.msg-0.gz"));
    // The line format sha256sum -c expects: the hash, two spaces, the name. The name is relative,
    // so the process has to run in the folder that holds the file.
    FileUtils::writeAll(dir.path() + "/check.txt", (hash + "  hour.msg-0.gz\n").toUtf8());
    QProcess sum;
    sum.setWorkingDirectory(dir.path());
    sum.start("sha256sum", {"-c", "check.txt"});
    ASSERT_TRUE(sum.waitForFinished(5000));
    EXPECT_EQ(sum.exitCode(), 0) << sum.readAllStandardOutput().toStdString();
}

// The file forms stream through fixed buffers: many buffers' worth of data,
// members written by the gzip tool, and broken streams that leave no target.
TEST(GzipTest, FileFormsStreamAndReadOtherWriters) {
    QTemporaryDir dir;
    QByteArray text;
    // The random part of each line limits how far the text shrinks, so the packed side is large as
    // well as the plain one.
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
        text += "{\"uuid\":\"" + QByteArray::number(i * 7919) + "\",\"v\":\"" +
                QByteArray::number(QRandomGenerator::global()->generate64(), 36) + "\"}\n";
    FileUtils::writeAll(dir.path() + "/text", text);
    run(GZipUtil::compressFile(dir.path() + "/text", dir.path() + "/text.gz"));
    QProcess gzip;
    gzip.start("gzip", {"-dc", dir.path() + "/text.gz"});
    // QProcess collects the output while it waits, so several megabytes do not block the child on
    // a full pipe.
    ASSERT_TRUE(gzip.waitForFinished(10000));
    EXPECT_EQ(gzip.readAllStandardOutput(), text);
    run(GZipUtil::decompressFile(dir.path() + "/text.gz", dir.path() + "/back"));
    EXPECT_EQ(FileUtils::readAll(dir.path() + "/back"), text);

    // Two members from the gzip tool read as one stream.
    FileUtils::writeAll(dir.path() + "/one", "first\n");
    FileUtils::writeAll(dir.path() + "/two", text);
    // With -k gzip keeps the sources and writes one.gz and two.gz beside them.
    ASSERT_EQ(QProcess::execute("gzip", {"-k", dir.path() + "/one", dir.path() + "/two"}), 0);
    FileUtils::writeAll(dir.path() + "/both.gz",
                        FileUtils::readAll(dir.path() + "/one.gz") + FileUtils::readAll(dir.path() + "/two.gz"));
    run(GZipUtil::decompressFile(dir.path() + "/both.gz", dir.path() + "/both"));
    EXPECT_EQ(FileUtils::readAll(dir.path() + "/both"), "first\n" + text);

    const QByteArray packed = FileUtils::readAll(dir.path() + "/text.gz");
    // Cut in the middle, cut by the last four bytes so that just the trailer is incomplete, and
    // complete but followed by bytes that are no gzip member.
    for (const QByteArray &broken : {packed.left(packed.size() / 2), packed.left(packed.size() - 4), packed + "garbage"}) {
        FileUtils::writeAll(dir.path() + "/broken.gz", broken);
        EXPECT_THROW(run(GZipUtil::decompressFile(dir.path() + "/broken.gz", dir.path() + "/broken")), ZorvkeepError);
        // In the second and third case all the text can be inflated before the error shows, and
        // still no target may be left.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/broken"));
    }
}
