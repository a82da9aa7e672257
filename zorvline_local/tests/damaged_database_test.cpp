// A space database damaged on disk (cut to half its length, its header garbled, a page in the
// middle overwritten) is named as damaged when it is opened, with what the user can do, and
// nothing is written into it however often it is asked for; a sound file opens as before.
#include "store_fixture.h"

#include "zorvline_local/storage_failure.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace zorv;

namespace {

class DamagedDatabaseTest : public StoreTest {
protected:
    // A file of several hundred pages: notes with their text.
    void fill() {
        QList<SqlStatement> inserts;
        for (int i = 0; i < 1500; ++i)
            inserts.append({QStringLiteral("INSERT INTO zorv_note (uuid, title, textContent, deleted) VALUES (?, ?, ?, 0)"),
                            sqlArgs(QStringLiteral("note-%1").arg(i), QStringLiteral("笔记 %1").arg(i),
                                    QString(400, QChar(0x5b57 + i % 7)))});
        test::run(db()->batch(inserts));
        test::run(LocalDatabase::close());
    }
    QByteArray digest() {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

} // namespace

TEST_F(DamagedDatabaseTest, ADamagedFileIsNamedAtItsOpeningAndNothingIsWrittenIntoIt) {
    const struct {
        const char *name;
        std::function<void(QFile &)> damage;
    } damages[] = {
        {"cut to half its length", [](QFile &f) { f.resize(f.size() / 2); }},
        {"its header garbled", [](QFile &f) {
             f.seek(0);
             f.write("this is no header of a database file");
         }},
        // Another program's write a moment after the close: the file's time moves on (the file
        // system's clock steps in milliseconds, slower than this test).
        {"a page in the middle overwritten", [](QFile &f) {
             f.seek(f.size() / 3 / 4096 * 4096);
             f.write(QByteArray(8192, '\x5a'));
             f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
         }},
    };
    QStringList heard;
    const int listener = LocalDatabase::addDamageListener([&heard](const QString &file, const QString &) { heard << file; });
    for (const auto &d : damages) {
        SCOPED_TRACE(d.name);
        QFile::remove(path);
        heard.clear();
        fill();
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            d.damage(f);
        }
        const QByteArray before = digest();
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<StorageFailure> failure;
            QString message;
            try {
                db();
            } catch (...) {
                failure = storageFailureOf(std::current_exception());
                try {
                    throw;
                } catch (const std::exception &e) {
                    message = QString::fromUtf8(e.what());
                }
            }
            ASSERT_TRUE(failure) << attempt << " " << message.toStdString();
            EXPECT_EQ(failure->kind, StorageFailureKind::damaged);
            EXPECT_TRUE(message.startsWith(QStringLiteral("空间数据库已损坏"))) << message.toStdString();
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("打开其他空间，或从同步后端或 ZIP 导出恢复此空间"))) << message.toStdString();
        }
        // Named once, and the file is as it was.
        EXPECT_EQ(heard, QStringList{path});
        EXPECT_EQ(digest(), before);
    }
    LocalDatabase::removeDamageListener(listener);

    // A sound file of the same path, put back in place of the damaged one, opens.
    QFile::remove(path);
    fill();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("1500")});
}

// A file closed sound is marked so and not read whole at its next opening; damage met while it
// is in use takes the mark away, so that the next opening checks it and names it.
TEST_F(DamagedDatabaseTest, DamageMetInUseIsNamedAtTheNextOpening) {
    fill();
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-sound")));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("1500")});
    {
        // The pages of the notes overwritten behind the open handle.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        f.seek(pages / 4 * 4096);
        f.write(QByteArray(pages / 2 * 4096, '\x5a'));
    }
    std::optional<StorageFailure> inUse;
    try {
        rows(QStringLiteral("SELECT SUM(length(textContent)) FROM zorv_note"));
    } catch (...) {
        inUse = storageFailureOf(std::current_exception());
    }
    ASSERT_TRUE(inUse);
    EXPECT_EQ(inUse->kind, StorageFailureKind::damaged);
    test::run(LocalDatabase::close());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-sound")));

    std::optional<StorageFailure> atOpening;
    QString message;
    try {
        db();
    } catch (const std::exception &e) {
        atOpening = storageFailureOf(std::current_exception());
        message = QString::fromUtf8(e.what());
    }
    ASSERT_TRUE(atOpening);
    EXPECT_EQ(atOpening->kind, StorageFailureKind::damaged);
    EXPECT_TRUE(message.startsWith(QStringLiteral("空间数据库已损坏"))) << message.toStdString();
}

// Damage met after an opening, by the whole check that follows an opening trusting the file's
// mark or by a statement of a screen, stops every write into the file at once and names it as the
// opening's check does; the file is left as it was.
TEST_F(DamagedDatabaseTest, DamageMetAfterTheOpeningStopsEveryWrite) {
    const struct {
        const char *name;
        bool behindTheOpenHandle; // else rotted while closed, its time put back
    } cases[] = {{"rotted while closed, its time put back", false}, {"overwritten behind the open handle", true}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        path = dir.filePath(QStringLiteral("space-%1/zorvline_local.db").arg(++n)); // a file of its own
        fill();
        const qint64 pageSize = column(QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
        // A leaf page of the notes' table in the middle of the file.
        const QStringList leaves =
            column(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'zorv_note' AND pagetype = 'leaf' ORDER BY pageno"));
        ASSERT_GE(leaves.size(), 3);
        const qint64 leaf = (leaves.at(leaves.size() / 2).toLongLong() - 1) * pageSize;
        test::run(LocalDatabase::close());
        ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-sound")));

        QStringList heard;
        const int listener =
            LocalDatabase::addDamageListener([&heard](const QString &file, const QString &) { heard << file; });
        const auto overwriteLeaf = [&] {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(leaf);
            f.write(QByteArray(pageSize, '\x5a'));
        };
        std::shared_ptr<SqliteDatabase> handle;
        if (c.behindTheOpenHandle) {
            handle = db();
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("1500")});
            overwriteLeaf();
            EXPECT_THROW(rows(QStringLiteral("SELECT SUM(length(textContent)) FROM zorv_note")), std::exception);
        } else {
            // As bit rot, or a rotted backup put back with its times, leaves it.
            const QString times = dir.filePath(QStringLiteral("times"));
            ASSERT_TRUE(QFile(times).open(QIODevice::WriteOnly));
            ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-r"), path, times}), 0);
            overwriteLeaf();
            ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-r"), times, path}), 0);
            handle = db(); // the mark matches: opened without the whole check
        }
        ASSERT_TRUE(test::waitUntil([&] { return !heard.isEmpty(); })) << "the damage was never named";
        const QByteArray before = digest();

        std::optional<StorageFailure> refused;
        try {
            test::run(handle->execute(QStringLiteral("INSERT INTO zorv_note (uuid, title, textContent, deleted) VALUES (?, ?, ?, 0)"),
                                      sqlArgs(QStringLiteral("after"), QStringLiteral("新笔记"), QStringLiteral("正文"))));
        } catch (...) {
            refused = storageFailureOf(std::current_exception());
        }
        ASSERT_TRUE(refused) << "a write went into the damaged file";
        EXPECT_EQ(refused->kind, StorageFailureKind::damaged);
        std::optional<StorageFailure> asked;
        QString message;
        try {
            db();
        } catch (const std::exception &e) {
            asked = storageFailureOf(std::current_exception());
            message = QString::fromUtf8(e.what());
        }
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->kind, StorageFailureKind::damaged);
        EXPECT_TRUE(message.startsWith(QStringLiteral("空间数据库已损坏"))) << message.toStdString();
        test::run(LocalDatabase::close());
        EXPECT_EQ(heard, QStringList{path});
        EXPECT_EQ(digest(), before);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-sound")));
        LocalDatabase::removeDamageListener(listener);
    }
}
