// A screen's first reads of a space database run in the job of the worker that opens the file:
// the opening's steps and the reads go through without the calling thread taking a single turn
// (it is busy building the first screen), the handle is handed out set up and with its keyword
// index as before, and an opening that fails is reported to the reads as getInstance reports it.
#include "store_fixture.h"

#include "zorvline_local/local_database_reads.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_local/storage_failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zorv;

namespace {

class FirstReadsTest : public StoreTest {
protected:
    // The message of what the task threw; empty when it did not throw.
    template <typename Task>
    static QString failureOf(Task &&task) {
        try {
            test::run(std::forward<Task>(task));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

} // namespace

TEST_F(FirstReadsTest, ANewSpaceIsOpenedSetUpAndReadWithoutATurnOfTheCallingThread) {
    std::atomic<bool> read{false};
    SqlRows notes, cacheSize, secureDelete;
    std::function<void(SqlSteps &)> reads = [&](SqlSteps &s) {
        notes = s.query(QStringLiteral("SELECT COUNT(*) FROM zorv_note"));
        cacheSize = s.query(QStringLiteral("PRAGMA cache_size"));
        secureDelete = s.query(QStringLiteral("PRAGMA secure_delete"));
        read = true;
    };
    QCoro::Task<> reading = readLocalDatabase(path, reads);
    // This thread takes no turn of its loop meanwhile, as while it builds a window.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!read && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(read) << "the reads waited for the calling thread";
    test::run(std::move(reading));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().at(0).toInt(), 0);
    // After the connection's settings.
    EXPECT_EQ(cacheSize.first().at(0).toInt(), -32768);
    EXPECT_EQ(secureDelete.first().at(0).toInt(), 1);

    // The handle comes with its keyword index, and later reads are jobs of their own on it.
    const std::shared_ptr<SqliteDatabase> handle = db();
    EXPECT_TRUE(SearchIndex::of(*handle));
    test::run(handle->execute(QStringLiteral("INSERT INTO zorv_note (uuid, title, deleted) VALUES ('n1', '周报', 0)")));
    SqlRows titles;
    std::function<void(SqlSteps &)> again = [&titles](SqlSteps &s) {
        titles = s.query(QStringLiteral("SELECT title FROM zorv_note WHERE deleted = 0"));
    };
    test::run(readLocalDatabase(path, again));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.first().at(0).toText(), QStringLiteral("周报"));
    EXPECT_EQ(db().get(), handle.get());
}

TEST_F(FirstReadsTest, AReadOfTheOpeningSpaceWaitsForNothingButItsOwnJob) {
    // Two screens asking at once: the second read waits for the first one's opening and reads
    // the same file through the same handle.
    int first = -1, second = -1;
    std::function<void(SqlSteps &)> one = [&first](SqlSteps &s) {
        first = int(s.query(QStringLiteral("SELECT COUNT(*) FROM zorv_tag")).first().at(0).toInt());
    };
    std::function<void(SqlSteps &)> two = [&second](SqlSteps &s) {
        second = int(s.query(QStringLiteral("SELECT COUNT(*) FROM zorv_note")).first().at(0).toInt());
    };
    QCoro::Task<> a = readLocalDatabase(path, one);
    QCoro::Task<> b = readLocalDatabase(path, two);
    test::run(std::move(a));
    test::run(std::move(b));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
}

TEST_F(FirstReadsTest, AnOpeningThatFailsIsReportedToTheReadsAsGetInstanceReportsIt) {
    const struct {
        const char *name;
        std::function<void(const QString &)> spoil; // given the database's path
        QString message;                           // the start of what is thrown
    } cases[] = {
        {"a damaged file",
         [](const QString &file) {
             QDir().mkpath(QFileInfo(file).absolutePath());
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, '\x5a'));
         },
         QStringLiteral("空间数据库已损坏")},
        {"a folder that cannot be made",
         [](const QString &file) {
             // A plain file stands where the space's folder would go.
             QFile f(QFileInfo(file).absolutePath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not a folder");
         },
         QStringLiteral("cannot create the database folder")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        path = home.filePath(QStringLiteral("space/zorvline_local.db"));
        c.spoil(path);
        QByteArray before;
        if (QFile f(path); f.open(QIODevice::ReadOnly))
            before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        QStringList heard;
        const int listener =
            LocalDatabase::addDamageListener([&heard](const QString &file, const QString &) { heard << file; });
        bool ran = false;
        std::function<void(SqlSteps &)> reads = [&ran](SqlSteps &) { ran = true; };
        const QString viaReads = failureOf(readLocalDatabase(path, reads));
        const QString viaHandle = failureOf(LocalDatabase::getInstance(path));
        LocalDatabase::removeDamageListener(listener);
        EXPECT_TRUE(viaReads.startsWith(c.message)) << viaReads.toStdString();
        EXPECT_EQ(viaReads, viaHandle);
        EXPECT_FALSE(ran);
        if (!before.isEmpty()) {
            // Named once, and nothing was written into it.
            EXPECT_EQ(heard, QStringList{path});
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before);
        }
    }
}

TEST_F(FirstReadsTest, AFailingReadIsThrownAndTheSpaceStillOpens) {
    std::function<void(SqlSteps &)> reads = [](SqlSteps &s) { s.query(QStringLiteral("SELECT * FROM no_such_table")); };
    const QString failure = failureOf(readLocalDatabase(path, reads));
    EXPECT_TRUE(failure.contains(QStringLiteral("no_such_table"))) << failure.toStdString();
    const std::shared_ptr<SqliteDatabase> handle = db();
    EXPECT_TRUE(SearchIndex::of(*handle));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("0")});
}
