#pragma once
// Agent database files for tests: a folder per test, a device id per test, files
// built at an older version, and the sqlite3 tool for looking at them from outside.
#include "test_printers.h"
#include "persistence/migrations/migration.h"
#include "testsupport/test_support.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/persistence/database_manager.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace zorv::pilot::fakes {

inline QString uniqueDeviceId() { return QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The sqlite3 tool on a file; one line per row, fields joined by "|".
inline QStringList sqliteTool(const QString &path, const QString &sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), path, sql});
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs statements on a file outside any manager and closes it again.
inline void runOnFile(const QString &path, const QStringList &statements) {
    auto db = zorv::test::run(SqliteDatabase::open(path));
    for (const QString &sql : statements)
        zorv::test::run(db->execute(sql));
    zorv::test::run(db->close());
}

// A file brought to `version` by this program's own steps, as an earlier version of
// it left the file, then the given statements.
inline void buildFileAtVersion(const QString &path, int version, const QStringList &statements = {}) {
    auto db = zorv::test::run(SqliteDatabase::open(path));
    const auto steps = createAgentMigrations();
    for (const auto &step : steps) {
        if (step->version() > version)
            break;
        Migration *migration = step.get();
        std::function<QCoro::Task<>(SqlExecutor &)> body = [migration](SqlExecutor &txn) -> QCoro::Task<> {
            co_await migration->onUpgrade(txn);
            co_await txn.execute(QStringLiteral("PRAGMA user_version = %1").arg(migration->version()));
        };
        zorv::test::run(db->transaction(body));
    }
    for (const QString &sql : statements)
        zorv::test::run(db->execute(sql));
    zorv::test::run(db->close());
}

// The message part of the lines a tagged logger printed.
inline QStringList taggedMessages(const QStringList &lines, const QString &tag) {
    QStringList out;
    const QString marker = u'[' + tag + QStringLiteral("] ");
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            out.append(line.mid(at + marker.size()));
    }
    return out;
}

class AgentDatabaseTest : public ::testing::Test {
protected:
    QString directory() const { return _dir.path(); }
    QString path() const { return QDir(_dir.path()).filePath(QStringLiteral("zorvpilot.db")); }
    DatabaseManager &manager() { return DatabaseManager::getInstance(_deviceId); }
    const QString &deviceId() const { return _deviceId; }
    void initialize() { zorv::test::run(manager().initialize(directory())); }
    SqlRows rows(const QString &sql, SqlArgs args = {}) { return zorv::test::run(manager().db()->query(sql, args)); }

private:
    QTemporaryDir _dir;
    QString _deviceId = uniqueDeviceId();
};

} // namespace zorv::pilot::fakes
