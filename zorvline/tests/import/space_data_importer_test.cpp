// The space importer between two real spaces: every kind, files copied from the
// other space's folders or fetched through its folder back end, an empty space,
// a failing merge, and what the other space cannot give.
#include "import_fixture.h"
#include "features/files/service/file/file_service.h"
#include "features/import_export/service/import/space_data_importer.h"
#include "features/import_export/service/import/space_data_source_service.h"
#include "features/task/service/task_service.h"

using namespace zorv;
using namespace zorv::importtest;

namespace {

// Progress is kept as one string with text and fraction together. QString::number gives six
// significant digits, so 11/28 is recorded as "0.392857".
struct SpaceRun {
    ImportResult result;
    QStringList logs;     // "<level>|<message>"
    QStringList progress; // "<text>@<fraction>"
};

// Here the importer reads another space on the same machine and writes into current. The tests
// fill the other space with rows and files, run the import, and then read both spaces back.
class SpaceDataImporterTest : public ImportTest {
protected:
    // Asks the real service for the source, so the importer gets what the service reports for that
    // space. ADD_FAILURE() marks the test as failed but does not leave it, and FAIL() cannot be
    // used in a function that returns a value, hence the empty source at the end.
    SpaceImportSource sourceOf(const QString &spaceId) {
        for (const SpaceImportSource &s : test::run(SpaceDataSourceService::instance().getOtherSpaces()))
            if (s.spaceId == spaceId)
                return s;
        ADD_FAILURE() << "no such space";
        return {};
    }
    // Callbacks are attached before prepare(), because opening the database already reports
    // progress. importer is declared after out and so is destroyed before it, which keeps the
    // references in the callbacks valid.
    SpaceRun runImport(const SpaceImportSource &source) {
        SpaceRun out;
        SpaceDataImporter importer(source, current);
        importer.onLog = [&](ImportLogLevel level, const QString &m) { out.logs << QString::number(int(level)) + u'|' + m; };
        importer.onProgress = [&](double f, const QString &m) { out.progress << m + u'@' + QString::number(f); };
        test::run(importer.prepare());
        out.result = test::run(importer.import());
        return out;
    }
    // A file in the space's asset folder with its record.
    QString spaceFile(const QString &spaceId, const QString &key, const QByteArray &bytes) {
        // The uuid follows from the key, so a test can name the same file again through uid(key).
        // It is also the name of the folder that holds the file.
        const QString uuid = uid(key);
        const QString name = QStringLiteral("文件 ") + key + QStringLiteral(".bin");
        const QString path = storageOf(spaceId) + QStringLiteral("/assets/") + uuid + u'/' + name;
        writeFile(path, bytes);
        // Hash and size are taken from the same bytes that were written, so this file passes the
        // importer's checks.
        addRows(spaceId, {fileRow(uuid, 0, name, path, sha256Of(bytes), bytes.size())});
        return uuid;
    }
    // Gives an empty string both when there is no record and when the record has no path. Tests
    // that need a real path therefore check where it starts or read the file.
    QString fileOf(const QString &spaceId, const QString &uuid) {
        const std::optional<ZorvFileInfo> f = test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(uuid));
        return f ? f->path.value_or(QString()) : QString();
    }
};

} // namespace

TEST_F(SpaceDataImporterTest, EveryKindOfTheOtherSpaceIsCopiedAndItsFilesLandInTheCurrentSpace) {
    const QString other = addSpace(QStringLiteral("其他空间"));
    QList<SqlStatement> rows = everyRowKind(QStringLiteral("live"), 3, false);
    // A second set of the same kinds, marked deleted, so each table ends up with one live and one
    // deleted row.
    rows << everyRowKind(QStringLiteral("gone"), 5, true);
    addRows(other, rows);
    const QString file = spaceFile(other, QStringLiteral("f1"), QByteArray("bytes of f1 😀"));
    const QByteArray sourceDb = readFile(dbPathOf(other));

    const SpaceRun run = runImport(sourceOf(other));
    ASSERT_TRUE(run.result.isSuccess) << run.logs.join(u'\n').toStdString();
    // Two sets of 14 rows and the one file make 29.
    EXPECT_EQ(run.result.imported, 29);
    EXPECT_EQ(run.result.failed, 0);
    ASSERT_EQ(run.result.details.size(), 15u); // every kind, zeros included
    EXPECT_EQ(run.result.details.value(QStringLiteral("taskNodeRecord")), 2);
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 1);
    // Deleted rows are carried over as deleted rather than skipped, so "0" and "1" must both be
    // there. The sort makes the order of the two fixed.
    for (const QString &table : rowKindTables())
        EXPECT_EQ(column(current, QStringLiteral("SELECT deleted FROM ") + table + QStringLiteral(" ORDER BY deleted")),
                  (QStringList{"0", "1"}))
            << table.toStdString();
    // The bytes are the current space's own now; the other space keeps its copy.
    const QString copied = fileOf(current, file);
    // Looks at the path in the current space's record: it has to lie in that space's own asset
    // folder under the file's uuid, not point back into the other space.
    EXPECT_TRUE(copied.startsWith(QFileInfo(storageOf(current)).canonicalFilePath() + QStringLiteral("/assets/") + file + u'/'))
        << copied.toStdString();
    EXPECT_EQ(readFile(copied), QByteArray("bytes of f1 😀"));
    EXPECT_TRUE(QFileInfo::exists(fileOf(other, file)));
    EXPECT_EQ(readFile(dbPathOf(other)).size(), sourceDb.size());
    // The note of a task node is looked up by the uuid of its node, so the test asks the task
    // service for it instead of counting rows.
    const std::optional<ZorvTaskNodeNoteRecord> note =
        test::run(TaskServiceImpl::getInstance(current).queryTaskNodeNote(uid(QStringLiteral("live-taskNode"))));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->content, QStringLiteral("live 节点笔记 🙂"));

    EXPECT_EQ(run.logs.first(), QStringLiteral("0|准备导入空间数据: 其他空间"));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 1 个文件，失败 0 个")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 2 个文档节点内容")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 2 条笔记")));
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|成功导入 29 条数据，失败 0 条"));
    EXPECT_EQ(run.progress.first(), QStringLiteral("开始导入@0"));
    EXPECT_EQ(run.progress[1], QStringLiteral("打开空间数据库@0.05"));
    // The total here is 28, the two sets of 14 without the file. Writing 11.0 keeps the division
    // from being cut to 0.
    EXPECT_TRUE(run.progress.contains(QStringLiteral("正在导入 文档内容 (11/28)@") + QString::number(11.0 / 28))) << run.progress.join(u'\n').toStdString();
    EXPECT_EQ(run.progress.last(), QStringLiteral("导入完成@1"));
    QStringList distinct = run.progress;
    // removeDuplicates() returns how many entries it removed, so 0 means that no progress line was
    // sent twice.
    EXPECT_EQ(distinct.removeDuplicates(), 0);
}

TEST_F(SpaceDataImporterTest, AnEmptySpaceGivesFifteenZeroCountsAndNoProgressBetweenOpeningAndTheEnd) {
    const QString other = addSpace(QStringLiteral("空"));
    // The call with no rows is what sets this space apart from the one in the last test, which has
    // no database and cannot be prepared.
    addRows(other, {});
    const SpaceRun run = runImport(sourceOf(other));
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.imported, 0);
    EXPECT_EQ(run.result.failed, 0);
    ASSERT_EQ(run.result.details.size(), 15u);
    for (const auto &[kind, n] : run.result.details)
        EXPECT_EQ(n, 0) << kind.toStdString();
    // A kind without rows reports no progress, so the opening step is followed directly by the
    // end.
    EXPECT_EQ(run.progress, (QStringList{"开始导入@0", "打开空间数据库@0.05", "导入完成@1"}));
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|成功导入 0 条数据，失败 0 条"));
}

TEST_F(SpaceDataImporterTest, AFailingTaskMergeCountsItsRowsAsFailedAndTheNextKindRuns) {
    const QString other = addSpace(QStringLiteral("任务很多"));
    // This set already holds one task. The 1199 below bring it to 1200, which is more than two
    // pages of 500.
    QList<SqlStatement> rows = everyRowKind(QStringLiteral("one"), 0, false);
    for (int i = 0; i < 1199; ++i)
        rows << kindRow<ZorvTask>(uid(QStringLiteral("task %1").arg(i)), 0, false, 1000 + i);
    addRows(other, rows);
    // The current space's task table cannot take the rows.
    addRows(current, {{QStringLiteral("ALTER TABLE zorv_task DROP COLUMN name"), {}}});

    const SpaceRun run = runImport(sourceOf(other));
    ASSERT_TRUE(run.result.isSuccess);
    // 500 rows of the first page and the 700 behind it. The importer does not go on with a kind
    // after one of its pages fails.
    EXPECT_EQ(run.result.failed, 1200); // the failing page and the rows after it
    EXPECT_EQ(run.result.details.value(QStringLiteral("task")), 0);
    // The task node arrives although its kind comes after the failed one and no task was merged.
    EXPECT_EQ(run.result.details.value(QStringLiteral("taskNode")), 1);
    bool logged = false;
    for (const QString &line : run.logs)
        logged = logged || line.startsWith(QStringLiteral("2|导入任务失败: "));
    EXPECT_TRUE(logged) << run.logs.join(u'\n').toStdString();
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 1 个任务节点")));
    EXPECT_EQ(rowCount(current, QStringLiteral("zorv_task_node")), 1);
    // The set has 14 rows, and all but its task are imported, which gives 13.
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|成功导入 13 条数据，失败 1200 条"));
}

TEST_F(SpaceDataImporterTest, AMergeRefusedOnALaterPageKeepsTheEarlierPagesAndCountsTheRestAsFailed) {
    const QString other = addSpace(QStringLiteral("笔记很多"));
    QList<SqlStatement> rows;
    // The uuid carries the index, so single notes can be found again: 499 is the last of the first
    // page, and 700 lies in the second, which runs from 500 to 999.
    for (int i = 0; i < 1200; ++i)
        rows << kindRow<ZorvNote>(uid(QStringLiteral("paged note %1").arg(i)), 0, false, 1000 + i);
    addRows(other, rows);
    // The current space refuses one note of the second page, so that whole page fails.
    addRows(current, {{QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON zorv_note WHEN NEW.uuid = '%1' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .arg(uid(QStringLiteral("paged note 700"))),
                       {}}});

    const SpaceRun run = runImport(sourceOf(other));
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.details.value(QStringLiteral("note")), 500);
    EXPECT_EQ(run.result.failed, 700); // the refused page and the 200 rows not read
    // Notes 500 to 699 come before the refused one in the same page and are gone as well. A page
    // is merged as a whole or not at all, and the first page stays because it was finished
    // earlier.
    EXPECT_EQ(rowCount(current, QStringLiteral("zorv_note")), 500);
    EXPECT_EQ(column(current, QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE uuid = ?"), sqlArgs(uid(QStringLiteral("paged note 499")))),
              QStringList{QStringLiteral("1")});
    bool logged = false;
    for (const QString &line : run.logs)
        logged = logged || (line.startsWith(QStringLiteral("2|导入笔记失败: ")) && line.contains(QStringLiteral("refused")));
    EXPECT_TRUE(logged) << run.logs.join(u'\n').toStdString();
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|成功导入 500 条数据，失败 700 条"));
}

TEST_F(SpaceDataImporterTest, AFileMissingLocallyIsFetchedThroughTheOtherSpacesFolderBackEnd) {
    // Stands for the other space's remote storage. It has to outlive the import, which reads the
    // file from here.
    QTemporaryDir backEnd;
    const QString other = addSpace(QStringLiteral("有后端"), std::nullopt, QStringLiteral("file"),
                                   QString::fromStdString(Json{{"basePath", backEnd.path().toStdString()}}.dump()));
    const QString uuid = spaceFile(other, QStringLiteral("remote"), QByteArray("stored on the back end 🗄"));
    const QString localPath = fileOf(other, uuid);
    ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(other);
    ASSERT_TRUE(test::run(facade.initializeClient()));
    // Uploading needs an initialised client and the local file still in place, so the order is
    // initialise, upload, close, and then remove the local copy.
    test::run(facade.uploadFile(uuid));
    test::run(facade.closeClientForTests());
    // An assertion, because with the local file still there the import could copy it and the back
    // end would not be tested.
    ASSERT_TRUE(QFile::remove(localPath));

    const SpaceRun run = runImport(sourceOf(other));
    ASSERT_TRUE(run.result.isSuccess) << run.logs.join(u'\n').toStdString();
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 1);
    const QString copied = fileOf(current, uuid);
    EXPECT_TRUE(copied.startsWith(QFileInfo(storageOf(current)).canonicalFilePath() + u'/')) << copied.toStdString();
    EXPECT_EQ(readFile(copied), QByteArray("stored on the back end 🗄"));
}

TEST_F(SpaceDataImporterTest, FileRowsThatCannotBeHadAreWarningsAndTheirRecordsStillArrive) {
    const QString other = addSpace(QStringLiteral("文件"));
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath(QStringLiteral("private.txt")), QByteArray("outside the space"));
    // Lies inside the other space's asset folder, but no file is written there. That makes it a
    // missing file rather than one outside the folder.
    const QString gonePath = storageOf(other) + QStringLiteral("/assets/") + uid(QStringLiteral("gone")) + QStringLiteral("/gone.png");
    // One row for each reason to skip: no uuid, no path, a missing file, and a file that exists
    // but lies outside the space. The last has its true size of 17, so its place is what rules it
    // out.
    addRows(other, {fileRow(QString(), 0, QStringLiteral("a"), QStringLiteral("/a"), std::nullopt, 1),
                    fileRow(uid(QStringLiteral("no path")), 0, QStringLiteral("b"), QString(), std::nullopt, 1),
                    fileRow(uid(QStringLiteral("gone")), 0, QStringLiteral("gone.png"), gonePath, std::nullopt, 1),
                    fileRow(uid(QStringLiteral("outside")), 0, QStringLiteral("private.txt"),
                            elsewhere.filePath(QStringLiteral("private.txt")), std::nullopt, 17)});
    const QString bad = uid(QStringLiteral("bad hash"));
    const QString badPath = storageOf(other) + QStringLiteral("/assets/") + bad + QStringLiteral("/x.bin");
    writeFile(badPath, QByteArray("other bytes"));
    // "other bytes" is 11 bytes long, as recorded, so the size agrees and the hash is what
    // differs. The name also tries to climb two folders up.
    addRows(other, {fileRow(bad, 0, QStringLiteral("../../x.bin"), badPath, sha256Of("expected bytes"), 11)});

    const SpaceRun run = runImport(sourceOf(other));
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 0);
    // Four rows above and the one with the wrong hash. Each counts as a failed file although its
    // record is still merged, as the row count of 5 below shows.
    EXPECT_EQ(run.result.failed, 5);
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件 uuid 为空，跳过")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件 ") + uid(QStringLiteral("no path")) + QStringLiteral(" 的 path 为空，跳过")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件不存在: ") + gonePath));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件不在空间资源目录中，跳过: ") + elsewhere.filePath(QStringLiteral("private.txt"))));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|上传文件失败: ") + bad + QStringLiteral(", 文件哈希不一致")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 0 个文件，失败 5 个")));
    EXPECT_EQ(rowCount(current, QStringLiteral("zorv_file_info")), 5);
    // Nothing of the rejected copy may remain under its uuid. The check also holds when the folder
    // was not created.
    EXPECT_TRUE(QDir(storageOf(current) + QStringLiteral("/assets/") + bad).isEmpty());
    // From assets/<uuid>/ the name "../../x.bin" leads to the storage folder itself, so this is
    // where the file would appear if the name were used as it stands.
    EXPECT_FALSE(QFileInfo::exists(storageOf(current) + QStringLiteral("/x.bin")));
}

TEST_F(SpaceDataImporterTest, PreparingFailsWhenTheOtherSpaceHasNoDatabase) {
    const QString other = addSpace(QStringLiteral("无库"));
    // Filled in by hand with the id and the name, without asking the service for the list of
    // spaces.
    SpaceImportSource source;
    source.spaceId = other;
    source.spaceName = QStringLiteral("无库");
    SpaceDataImporter importer(source, current);
    try {
        test::run(importer.prepare());
        FAIL() << "prepared without a database";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("空间数据库不存在: ") + dbPathOf(other));
    }
    // SQLite normally creates a missing file when it opens a database, so this makes sure that a
    // failed prepare() leaves no empty one behind in the other space.
    EXPECT_FALSE(QFileInfo::exists(dbPathOf(other)));
}
