/*
 * Checks FileUtils: names made from times, the splitting of paths, line and whole-file access, and
 * the test for names that stay one path segment. Tests that touch the disk use their own temporary
 * folder. The test with the size limit also changes state of the whole process and has to restore
 * it before it checks anything.
 */
#include "zorvkeep/file_utils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace zorvkeep;
using zorv::Moment;

TEST(FileUtilsTest, TimeAndDateNamesUseTheTimesOwnFields) {
    EXPECT_EQ(FileUtils::getTimeFilePath(Moment::local(2025, 3, 7, 9, 5)), "2025-03-07-09");
    EXPECT_EQ(FileUtils::getTimeFilePath(Moment::local(2025, 12, 31, 23, 59)), "2025-12-31-23");
    EXPECT_EQ(FileUtils::getDateFilePath(Moment::local(2025, 3, 7)), "2025-03-07");
    // A UTC time keeps its own hour and is not converted to local time first.
    EXPECT_EQ(FileUtils::getTimeFilePath(Moment::utc(2025, 3, 7, 9, 5)), "2025-03-07-09");
}

TEST(FileUtilsTest, NamesAndExtensions) {
    // Backslashes separate as well as slashes, whatever the platform.
    EXPECT_EQ(FileUtils::getFileName("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(FileUtils::getFileName("a/b/"), "");
    EXPECT_EQ(FileUtils::getFileExtension("x/report.tar.gz"), "gz");
    // A leading dot starts a name, not an extension.
    EXPECT_EQ(FileUtils::getFileExtension(".profile"), "");
    EXPECT_EQ(FileUtils::getFileExtension("README"), "");
}

TEST(FileUtilsTest, LinesStandBetweenSingleLineFeeds) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/lines.txt";
    // The folder "sub" is created on the way. The line feed goes in before the second line, not
    // after the first, so the file ends without one.
    FileUtils::appendLine(path, "A");
    FileUtils::appendLine(path, "B");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("A\nB"));

    const QStringList lines{"一", "two", "", "three"};
    FileUtils::writeLines(dir.path() + "/w.txt", lines);
    EXPECT_EQ(FileUtils::readLines(dir.path() + "/w.txt"), lines);
    FileUtils::writeAll(dir.path() + "/crlf.txt", "a\r\nb\rc\n");
    // CRLF, a lone CR and LF each end a line, and the last line feed adds no empty fourth entry.
    EXPECT_EQ(FileUtils::readLines(dir.path() + "/crlf.txt"), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(FileUtils::readLines(dir.path() + "/missing").isEmpty());
    FileUtils::writeLines(dir.path() + "/empty.txt", {});
    EXPECT_EQ(FileUtils::getFileLength(dir.path() + "/empty.txt"), 0);
}

TEST(FileUtilsTest, ExistAndAppendFile) {
    QTemporaryDir dir;
    EXPECT_FALSE(FileUtils::exist(""));
    EXPECT_FALSE(FileUtils::exist(dir.path()));
    FileUtils::writeAll(dir.path() + "/a", "12");
    FileUtils::writeAll(dir.path() + "/b", "34");
    FileUtils::appendFile(dir.path() + "/a", dir.path() + "/b");
    EXPECT_EQ(FileUtils::readAll(dir.path() + "/a"), QByteArray("1234"));
    EXPECT_THROW(FileUtils::appendFile(dir.path() + "/a", dir.path() + "/none"), std::exception);
    EXPECT_THROW(FileUtils::getFileLength(dir.path() + "/none"), std::exception);
}

// A write the disk cannot take whole fails and keeps the old file: the buffered save file let a
// failing flush pass at its commit and put a cut file in place (the size limit stands in for a full disk).
TEST(FileUtilsTest, AWriteTheDiskCannotTakeWholeFailsAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/kept";
    FileUtils::writeAll(path, "old");
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // A write past the limit raises SIGXFSZ, whose default action ends the process. When it is
    // ignored, the write returns an error that writeAll can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Lowers just the soft limit; with the hard limit untouched, the old value can be set again
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept in a flag, so that the limit and the signal handler are back in place
    // before any check reports.
    bool threw = false;
    try {
        FileUtils::writeAll(path, QByteArray(8192, 'x')); // below the file's buffer: the write call succeeds
    } catch (const std::exception &) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(threw);
    EXPECT_EQ(FileUtils::readAll(path), QByteArray("old"));
}

TEST(FileUtilsTest, SafeNamesStayOneSegment) {
    for (const char *bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc", "\\x"})
        EXPECT_FALSE(FileUtils::isSafeName(QString::fromUtf8(bad))) << bad;
    // The null character is appended as a QChar, since a C string in the list above would end at
    // it.
    EXPECT_FALSE(FileUtils::isSafeName(QString("a") + QChar(0)));
    // Dots alone do not disqualify a name: "..." and "a..b" pass, while exactly "." and ".." are
    // refused.
    for (const char *good : {"d1", "2025-03-07-10.msg-0.gz", "...", "a..b", "设备"})
        EXPECT_TRUE(FileUtils::isSafeName(QString::fromUtf8(good))) << good;
    EXPECT_THROW(FileUtils::requireSafeName("..", "x"), std::exception);
}
