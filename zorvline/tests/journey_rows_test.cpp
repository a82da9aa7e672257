// The journeys' database reader on what a killed program leaves: a write cut off inside its
// transaction (a hot journal beside the file) still reads as the committed rows.
#include "testsupport/x_journey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool journeyRowsSql(const QString &db, const QString &script) {
    QProcess p;
    p.setWorkingDirectory(QFileInfo(db).absolutePath());
    p.start(QStringLiteral("sqlite3"), {db});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace

TEST(JourneyRows, ADatabaseLeftInsideAWriteReadsAsItsCommittedRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString live = dir.filePath(QStringLiteral("live.db"));
    const QString left = dir.filePath(QStringLiteral("left.db"));
    ASSERT_TRUE(journeyRowsSql(live, QStringLiteral("CREATE TABLE t(x TEXT); INSERT INTO t VALUES('你好');")));
    // A copy taken while a big write is under way (its pages already in the file, the journal
    // beside it) is what a program killed there leaves.
    ASSERT_TRUE(journeyRowsSql(
        live, QStringLiteral("PRAGMA cache_size=10;\nBEGIN;\n"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                             "INSERT INTO t SELECT hex(randomblob(100)) FROM n;\n"
                             ".shell cp live.db left.db && cp live.db-journal left.db-journal\nROLLBACK;\n")));
    ASSERT_TRUE(QFile::exists(left + QStringLiteral("-journal")));

    EXPECT_EQ(zorv::test::journeyRows(left, QStringLiteral("SELECT x FROM t")), QStringList{QStringLiteral("你好")});
    EXPECT_EQ(zorv::test::journeyRows(live, QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(zorv::test::journeyRows(live, QStringLiteral("SELECT nothing FROM t")).isEmpty());
}
