// Rows that reach a device whose disk is full: the sync reports the failure instead of taking
// the block or the message as applied, and once there is room the next sync stores every row.
// Both roads of received rows: block data (the row receiver) and messages (the message receiver).
#include "sync_fixture.h"

#include "features/note/service/note_service.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_shared/log_util.h"

using namespace zorv;
using namespace zorv::synctest;

namespace {

constexpr int kFullDiskRows = 600;

class FullDiskSyncTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        previousSink = LogUtil::setSink([this](const QString &line) { logLines.append(line); });
    }
    void TearDown() override {
        LogUtil::setSink(previousSink);
        SyncTest::TearDown();
    }
    int count(const QString &space, const char *sql) { return column(space, QString::fromLatin1(sql)).first().toInt(); }
    QTemporaryDir backEnd;
    QStringList logLines;
    LogUtil::Sink previousSink;
};

} // namespace

TEST_F(FullDiskSyncTest, RowsThatFindTheDiskFullComeAgainOnceThereIsRoom) {
    const struct {
        const char *road;
        bool blocks;
    } roads[] = {{"block data", true}, {"messages", false}};
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        const QString server = folderServer(backEnd.path() + u'/' + QString::fromLatin1(road.road).replace(u' ', u'-'));
        const QString a = addSpace(QStringLiteral("file"), server);
        const QString b = addSpace(QStringLiteral("file"), server);
        // B exists on the back end before A writes, as a device that was already syncing.
        ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(b).downloadAllData()));
        // B's database may grow by only a few pages, as when its disk is nearly full.
        const std::shared_ptr<SqliteDatabase> store = db(b);
        const int pages = count(b, "PRAGMA page_count");
        test::run(store->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 8)));
        const QList<Json> rows = rowsOf(kFullDiskRows, [&](int i) {
            return noteRow(QStringLiteral("%1-%2").arg(QLatin1String(road.road)).arg(i),
                           QStringLiteral("满盘笔记 %1 ").arg(i) + QString(100, QChar(0x6ee1)));
        });
        if (road.blocks) {
            test::run(NoteServiceImpl::getInstance(a).mergeRows(rows));
            QList<zorvkeep::BackupDataRow> lines;
            for (const Json &row : rows)
                lines.append(zorvkeep::BackupDataRow{QStringLiteral("note"), jsonText(row)});
            ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).addBackupDataList(lines, false)));
        } else {
            ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(a).sendData(rows, ZorvkeepDataType::note, a)));
        }

        logLines.clear();
        std::optional<StorageFailureKind> blockFailure;
        try {
            test::run(ZorvkeepServiceImpl::getInstance(b).downloadAllData());
        } catch (const zorvkeep::SyncPartialException &e) {
            for (const zorvkeep::SyncDownloadFailure &f : e.failures())
                if (const std::optional<StorageFailure> why = storageFailureOf(f.error))
                    blockFailure = why->kind;
        }
        EXPECT_LT(count(b, "SELECT COUNT(*) FROM zorv_note"), kFullDiskRows);
        if (road.blocks) {
            // The block download ends failed, for want of room, and its block stays unapplied.
            EXPECT_EQ(blockFailure, StorageFailureKind::diskFull);
        } else {
            // The message whose rows were not stored is not taken as handled.
            EXPECT_FALSE(logLines.filter(QStringLiteral("处理 Zorvkeep 消息失败: 磁盘空间不足")).isEmpty())
                << logLines.join(u'\n').toStdString();
        }

        // Room again: the next sync brings every row, each once.
        test::run(store->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        EXPECT_NO_THROW(test::run(ZorvkeepServiceImpl::getInstance(b).downloadAllData()));
        EXPECT_EQ(count(b, "SELECT COUNT(*) FROM zorv_note"), kFullDiskRows);
        EXPECT_EQ(count(b, "SELECT COUNT(DISTINCT uuid) FROM zorv_note"), kFullDiskRows);
    }
}
