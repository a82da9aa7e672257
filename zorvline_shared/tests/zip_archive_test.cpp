/*
 * Writes archives with ZipWriter, reads them back with ZipReader and checks names, order, contents
 * and refusals, with Info-ZIP's command line tools as a second judge. Damaged archives start as
 * good ones: their bytes are loaded, a few are changed or cut off, and the result is saved under a
 * new name, which is why small helpers find and patch little-endian header fields. Writers sit in
 * blocks of their own, so that their destructors have run before the target is looked at. Every
 * test works in its own temporary folder and shares nothing with the others.
 */
#include "zorvline_shared/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using zorv::ZipError;
using zorv::ZipReader;
using zorv::ZipWriter;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with text that is not empty.
QByteArray zipArchiveTestRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper, and the calling test goes on. The bytes are flushed
// when `f` goes out of scope, so the file is complete for whoever opens it next.
void zipArchiveTestWrite(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Patches the uncompressed size of the first entry in both of its headers.
void zipArchiveTestPatchSize(QByteArray &zip, quint32 size) {
    // Least significant byte first, as ZIP stores its numbers: 1000 is 0x3E8 and becomes E8 03 00
    // 00.
    auto put = [&zip](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // The first match of each signature is taken as the first entry's header, so the bytes in
    // front of it must not hold the same four by chance.
    const qsizetype local = zip.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GE(local, 0);
    ASSERT_GE(central, 0);
    // The same field lies two bytes further on in the central header, which has an extra version
    // field near its start.
    put(local + 22, size);
    put(central + 24, size);
}

} // namespace

// Five add calls make four entries: the second one.json takes the place of the first, so index 0
// reads {"a":2} and manifest.json is at index 3, not 4.
TEST(ZipArchive, WritesDeflatedEntriesInOrderAndReplacesByName) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.zip"));
    const QString source = dir.filePath(QStringLiteral("src.bin"));
    zipArchiveTestWrite(source, QByteArray(200000, 'x'));
    {
        ZipWriter writer(target);
        writer.addBytes(QStringLiteral("one.json"), "{\"a\":1}");
        writer.addFile(QStringLiteral("files/content/😀中.bin"), source);
        writer.addBytes(QStringLiteral("one.json"), "{\"a\":2}"); // replaces at its place
        writer.addBytes(QStringLiteral("empty.json"), QByteArray());
        writer.addBytes(QStringLiteral("manifest.json"), "{}");
        EXPECT_FALSE(QFile::exists(target)); // nothing before the commit
        writer.commit();
    }
    ZipReader reader(target);
    EXPECT_EQ(reader.names(), (QStringList{QStringLiteral("one.json"), QStringLiteral("files/content/😀中.bin"),
                                           QStringLiteral("empty.json"), QStringLiteral("manifest.json")}));
    EXPECT_EQ(reader.read(0), QByteArray("{\"a\":2}"));
    EXPECT_EQ(reader.read(1).size(), 200000);
    EXPECT_EQ(reader.read(2), QByteArray());
    EXPECT_EQ(reader.indexOf(QStringLiteral("manifest.json")), 3);
    EXPECT_EQ(reader.indexOf(QStringLiteral("missing")), -1);

    const auto written = reader.extractTo(1, dir.filePath(QStringLiteral("out.bin")));
    EXPECT_EQ(written.size, 200000);
    // The digest is text: 32 bytes written as 64 hex digits.
    EXPECT_EQ(written.sha256.size(), 64);
    // Written without a sync, to be synced later: the same bytes, a replaced file keeps its
    // mode, no temporary file stays, and the sync reports each file.
    const QString later = dir.filePath(QStringLiteral("later.bin"));
    {
        // An older file must already be there, or there would be no mode to keep. The block closes
        // it before its permissions change and the extraction replaces it.
        QFile old(later);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QFile::setPermissions(later, QFile::ReadOwner | QFile::WriteOwner);
    const auto unsynced = reader.extractTo(1, later, false);
    EXPECT_EQ(unsynced.sha256, written.sha256);
    EXPECT_EQ(unsynced.size, 200000);
    EXPECT_EQ(QFileInfo(later).size(), 200000);
    EXPECT_FALSE(QFile::permissions(later) & (QFile::ReadGroup | QFile::ReadOther)); // still 0600
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_TRUE(std::none_of(files.begin(), files.end(), [](const QString &f) { return f.contains(QStringLiteral(".part")); }))
        << files.join(u' ').toStdString();
    // One string comes back for each path, in the order given, and an empty one means success.
    // gone.bin was never made, so only the third holds an error; it does not stop the other two.
    const QStringList errors = ZipReader::syncFiles({later, dir.filePath(QStringLiteral("out.bin")), dir.filePath(QStringLiteral("gone.bin"))});
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].isEmpty());
    EXPECT_TRUE(errors[1].isEmpty());
    EXPECT_FALSE(errors[2].isEmpty());

    // Info-ZIP agrees: the archive tests clean and every member is deflated.
    QProcess unzip;
    // waitForFinished also returns false when the program could not be started, so this test needs
    // unzip and zipinfo to be installed.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), target});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    QProcess zipinfo;
    zipinfo.start(QStringLiteral("zipinfo"), {target});
    ASSERT_TRUE(zipinfo.waitForFinished());
    const QString listing = QString::fromUtf8(zipinfo.readAllStandardOutput());
    // zipinfo shows a deflated member as "def" and a letter for the level, and an uncompressed one
    // as "stor". The count of 4 therefore includes empty.json.
    EXPECT_EQ(listing.count(QRegularExpression(QStringLiteral(" def[NXFS] "))), 4) << listing.toStdString();
}

// Two ways to end without a new archive, a writer destroyed before its commit and a commit that
// throws. Both must leave the earlier file at the target as it was.
TEST(ZipArchive, DiscardedOrFailedWriteLeavesNothing) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("b.zip"));
    zipArchiveTestWrite(target, "old");
    {
        ZipWriter writer(target);
        writer.addBytes(QStringLiteral("x"), "y");
    } // not committed
    EXPECT_EQ(zipArchiveTestRead(target), QByteArray("old"));
    {
        ZipWriter writer(target);
        // The missing source must surface in commit: an exception thrown here would escape the
        // test body and fail it.
        writer.addFile(QStringLiteral("gone"), dir.filePath(QStringLiteral("missing.bin")));
        EXPECT_THROW(writer.commit(), ZipError);
    }
    EXPECT_EQ(zipArchiveTestRead(target), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("b.zip")});
}

TEST(ZipArchive, InflationIsCappedByDeclaredSizeAndTotal) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("c.zip"));
    {
        ZipWriter writer(target);
        writer.addBytes(QStringLiteral("big"), QByteArray(1 << 20, 'z'));
        writer.addBytes(QStringLiteral("small"), QByteArray(1000, 'q'));
        writer.commit();
    }
    {
        // The limit is 1048576 bytes, exactly the size of the first entry. Reading that one is
        // allowed and uses up the total, so the 1000 bytes of the second no longer fit.
        ZipReader capped(target, 1 << 20);
        EXPECT_EQ(capped.read(0).size(), 1 << 20);
        EXPECT_THROW(capped.read(1), ZipError); // the total would pass the limit
        EXPECT_THROW(capped.read(1, 10), ZipError); // past the caller's cap
    }
    // A header that understates the size cannot make the entry inflate past it.
    QByteArray bytes = zipArchiveTestRead(target);
    // The headers now declare 1000 bytes, while the compressed stream still holds 1048576.
    zipArchiveTestPatchSize(bytes, 1000);
    const QString lying = dir.filePath(QStringLiteral("lying.zip"));
    zipArchiveTestWrite(lying, bytes);
    ZipReader reader(lying);
    EXPECT_THROW(reader.read(0), ZipError);
    EXPECT_THROW(reader.extractTo(0, dir.filePath(QStringLiteral("bomb.bin"))), ZipError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bomb.bin"))));
    // Two attempts were refused, the read and the extraction, and each may count at most the
    // declared 1000 bytes.
    EXPECT_LE(reader.inflatedSoFar(), 2000);
}

TEST(ZipArchive, ExtractReplacesALinkInsteadOfFollowingIt) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("d.zip"));
    {
        ZipWriter writer(target);
        writer.addBytes(QStringLiteral("e"), "payload");
        writer.commit();
    }
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    zipArchiveTestWrite(outside, "keep");
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(outside, link));
    ZipReader reader(target);
    // Opening the link for writing would overwrite outside.txt. The checks below show that the
    // link itself was replaced by a regular file holding the payload.
    reader.extractTo(0, link);
    EXPECT_EQ(zipArchiveTestRead(outside), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(zipArchiveTestRead(link), QByteArray("payload"));
}

TEST(ZipArchive, GarbageIsNoArchive) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.zip"));
    zipArchiveTestWrite(path, "not a zip at all");
    // The constructor itself must throw. Braces are needed, since ZipReader(path) as a statement
    // would declare a new variable called path.
    EXPECT_THROW(ZipReader{path}, ZipError);
    EXPECT_THROW(ZipReader{dir.filePath(QStringLiteral("none.zip"))}, ZipError);
}

namespace {

// Runs a tool in `dir`, optionally with `input` on its standard input; its exit code.
int zipArchiveTestRun(const QString &dir, const QString &program, const QStringList &args,
                      const QByteArray &input = QByteArray()) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    // A tool that cannot start and one that crashes both give -1, so a caller comparing with 0
    // counts either as a failure.
    if (!p.waitForStarted())
        return -1;
    p.write(input);
    // Closing the channel gives the tool its end of input; one that reads standard input would
    // otherwise keep waiting.
    p.closeWriteChannel();
    p.waitForFinished();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The four bytes from `at` on must already exist, since the value is written over them.
void zipArchiveTestPut32(QByteArray &zip, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        zip[at + i] = char((v >> (8 * i)) & 0xff);
}
// Goes from the highest byte down, so E8 03 00 00 becomes 1000. The quint8 cast keeps a byte above
// 0x7F from being sign-extended over the bits gathered so far.
quint32 zipArchiveTestGet32(const QByteArray &zip, qsizetype at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(zip[at + i]);
    return v;
}
// The places of the central directory entries.
QList<qsizetype> zipArchiveTestCentral(const QByteArray &zip) {
    // Found by signature, in directory order. Callers take first() and last(), so the archive must
    // have at least one entry.
    QList<qsizetype> out;
    for (qsizetype at = zip.indexOf(QByteArray("PK\x01\x02", 4)); at >= 0;
         at = zip.indexOf(QByteArray("PK\x01\x02", 4), at + 4))
        out << at;
    return out;
}

} // namespace

// Archives the standard tools read are read, whole; archives they refuse are refused, when
// opened or at the latest when the broken entry is read.
TEST(ZipArchive, ReadsWhatTheStandardToolsReadAndRefusesBrokenArchives) {
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "Info-ZIP's zip and unzip are not installed";
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/图片/sub")));
    const QByteArray note = QByteArray("{\"title\":\"笔记\"}\n").repeated(200);
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, '\x7f');
    zipArchiveTestWrite(src + QStringLiteral("/note.json"), note);
    zipArchiveTestWrite(src + QStringLiteral("/图片/sub/a.png"), picture);
    const QMap<QString, QByteArray> files{{QStringLiteral("note.json"), note}, {QStringLiteral("图片/sub/a.png"), picture}};

    // zip runs inside src so that entry names are relative, and the archive's path in `args` must
    // therefore be absolute. EXPECT is used because an ASSERT cannot stand in a lambda that
    // returns a value.
    const auto made = [&](const QString &name, const QStringList &args, const QByteArray &input = QByteArray()) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(zipArchiveTestRun(src, QStringLiteral("zip"), QStringList{QStringLiteral("-q")} + args, input), 0) << name.toStdString();
        return path;
    };
    const QString normal = made(QStringLiteral("normal.zip"), {QStringLiteral("-r"), dir.filePath(QStringLiteral("normal.zip")), QStringLiteral(".")});
    // ZIP64 fields in every header, folders included (libzip's own check refused these).
    const QString zip64 = made(QStringLiteral("fz.zip"), {QStringLiteral("-fz"), QStringLiteral("-r"), dir.filePath(QStringLiteral("fz.zip")), QStringLiteral(".")});
    // Written to a pipe: sizes after each entry's data.
    const QString piped = dir.filePath(QStringLiteral("piped.zip"));
    {
        // Started by hand because zipArchiveTestRun cannot send standard output to a file; the "-"
        // argument makes zip write the archive there.
        QProcess p;
        p.setWorkingDirectory(src);
        p.setStandardOutputFile(piped);
        p.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-fz"), QStringLiteral("-r"), QStringLiteral("-"), QStringLiteral(".")});
        ASSERT_TRUE(p.waitForFinished());
        ASSERT_EQ(p.exitCode(), 0);
    }
    const QByteArray plain = zipArchiveTestRead(normal);

    // Each change is made to a fresh copy of the normal archive, so every case has one kind of
    // damage.
    const auto broken = [&](const QString &name, const std::function<void(QByteArray &)> &change) {
        QByteArray bytes = plain;
        change(bytes);
        const QString path = dir.filePath(name);
        zipArchiveTestWrite(path, bytes);
        return path;
    };
    // The note's compressed bytes: after its local header's name and extra field.
    const qsizetype noteName = plain.indexOf(QByteArray("note.json"));
    // A local header has 30 fixed bytes before the name, so a smaller position could not be an
    // entry's name.
    ASSERT_GE(noteName, 30);
    // The two bytes before the name are the extra field's length, and 9 is the length of
    // "note.json". With length bytes 1C 00, or 28, the data starts 37 bytes after the start of the
    // name.
    const qsizetype noteData = noteName + 9 + qsizetype(quint8(plain[noteName - 2]) | (quint8(plain[noteName - 1]) << 8));
    // The cut takes away the end of central directory record, which sits at the very end and is
    // what a reader looks for first.
    const QString truncated = broken(QStringLiteral("truncated.zip"), [](QByteArray &b) { b.truncate(b.size() * 2 / 3); });
    // One byte of the compressed note changed.
    const QString badCrc = broken(QStringLiteral("crc.zip"), [&](QByteArray &b) { b[noteData + 5] = char(b[noteData + 5] ^ 0x55); });
    // The second entry's header is the first one's: two entries of one span.
    const QString overlapping = broken(QStringLiteral("overlap.zip"), [](QByteArray &b) {
        const QList<qsizetype> central = zipArchiveTestCentral(b);
        // Offset 42 of a central entry holds the position of its local header.
        zipArchiveTestPut32(b, central.last() + 42, zipArchiveTestGet32(b, central.first() + 42));
    });
    // An entry said to be larger than it is: the tools read its stream to its end.
    const QString overrun = broken(QStringLiteral("overrun.zip"), [](QByteArray &b) {
        const QList<qsizetype> central = zipArchiveTestCentral(b);
        // Offset 20 is the compressed size. Only the central copy grows, and the deflate stream
        // still marks its own end.
        zipArchiveTestPut32(b, central.last() + 20, zipArchiveTestGet32(b, central.last() + 20) + 4096);
    });
    // A central entry pointing into the middle of the data.
    const QString misplaced = broken(QStringLiteral("misplaced.zip"), [](QByteArray &b) {
        const QList<qsizetype> central = zipArchiveTestCentral(b);
        // Seven bytes further on there is no local header signature at the recorded position.
        zipArchiveTestPut32(b, central.last() + 42, zipArchiveTestGet32(b, central.last() + 42) + 7);
    });

    struct Case {
        const char *name;
        QString path;
        // The outcome expected of unzip and of ZipReader alike.
        bool reads;
    };
    const Case cases[] = {
        {"zip -r", normal, true},      {"zip -fz -r", zip64, true},        {"zip -fz to a pipe", piped, true},
        {"truncated", truncated, false}, {"bad checksum", badCrc, false},   {"overlapping entries", overlapping, false},
        {"entry said to be larger", overrun, true}, {"misplaced header", misplaced, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Info-ZIP's own test is the reference.
        EXPECT_EQ(zipArchiveTestRun(dir.path(), QStringLiteral("unzip"), {QStringLiteral("-tqq"), c.path}) == 0, c.reads);
        QMap<QString, QByteArray> read;
        std::optional<QString> refused;
        try {
            // Opening and reading share one try block, because damage may show at either step.
            // What was read before a refusal is not compared.
            ZipReader reader(c.path);
            // Folder entries end in a slash and are left out, and a leading "./" is dropped, so
            // that the keys match those of `files`.
            for (int i = 0; i < reader.names().size(); ++i)
                if (!reader.names()[i].endsWith(u'/'))
                    read.insert(reader.names()[i].startsWith(QStringLiteral("./")) ? reader.names()[i].mid(2) : reader.names()[i],
                                reader.read(i));
        } catch (const ZipError &e) {
            refused = QString::fromUtf8(e.what());
        }
        if (c.reads) {
            EXPECT_FALSE(refused) << refused.value_or(QString()).toStdString();
            // Comparing whole maps catches a missing, an additional and an altered entry at once.
            EXPECT_EQ(read, files);
        } else {
            EXPECT_TRUE(refused);
        }
    }
}
