// The local user importer on a real database of an earlier version (schema 13)
// and a real current space: every kind, deleted rows, files copied into the
// space, images found under the root folder, and what cannot be imported.
#include "import_fixture.h"
#include "features/files/service/file/file_service.h"
#include "features/import_export/service/import/local_data_importer.h"
#include "features/import_export/service/import/local_data_service.h"
#include "features/task/service/task_service.h"

using namespace zorv;
using namespace zorv::importtest;

namespace {

// What one import through runImport leaves behind for the checks. The callbacks fill the two lists
// while the importer works, so their order is the order of events and the first and last entries
// can be tested. The number before the bar is the ImportLogLevel: 1 marks a warning, 2 ends a run
// whose user is unknown, and 3 ends a completed one.
struct LocalRun {
    ImportResult result;
    QStringList logs;     // "<level>|<message>"
    QStringList progress; // the texts
};

// Gives every test an old database with user 7 in it, and a way to run the importer from that user
// into the current space. Tests add their rows before calling user(), because the source it
// returns carries counts read at that moment.
class LocalDataImporterTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // The user can be added only once the database and its tables exist.
        test::run(buildVersion13Database(oldDatabasePath()));
        addOldUser(7, QStringLiteral("甲@example.org"), 1000);
    }
    QString root() const { return ZorvlinePathUtils::getZorvlinePath(); }
    // Goes through the same listing the application uses, so the source has its real name and
    // counts. An id without a user record gets a source made by hand with only the id and the
    // path, which lets a test start an import for a user who does not exist.
    LocalImportSource user(int id) {
        for (const LocalImportSource &s : test::run(LocalDataService::instance().getLocalUsers()))
            if (s.localUserId == id)
                return s;
        LocalImportSource missing;
        missing.localUserId = id;
        missing.dbPath = oldDatabasePath();
        return missing;
    }
    // The callbacks are set before prepare(), since the first expected log line is already about
    // preparing. prepare() has to finish before import(): the images under the root folder are
    // collected there. Both callbacks write into a local that outlives the importer's work; the
    // progress number itself is dropped.
    LocalRun runImport(const LocalImportSource &source) {
        LocalRun out;
        LocalDataImporter importer(source, current);
        importer.onLog = [&](ImportLogLevel level, const QString &message) {
            out.logs << QString::number(int(level)) + u'|' + message;
        };
        importer.onProgress = [&](double, const QString &message) { out.progress << message; };
        test::run(importer.prepare());
        out.result = test::run(importer.import());
        return out;
    }
    // A file of the user under the root folder, with its record.
    QString userFile(const QString &key, const QByteArray &bytes, std::optional<QString> hash = std::nullopt) {
        const QString uuid = uid(key);
        // The file lies under the root folder because the importer skips files outside it. The
        // space and the Chinese character in its name take non-ASCII paths through the copy as
        // well.
        const QString path = root() + QStringLiteral("/files/") + uuid + QStringLiteral("/图 ") + key + QStringLiteral(".png");
        writeFile(path, bytes);
        // Without a given hash the record holds the true one of the bytes. Passing another makes
        // the file look changed since it was recorded.
        writeRows(oldDatabasePath(), {fileRow(uuid, 7, QStringLiteral("图 ") + key + QStringLiteral(".png"), path,
                                              hash.value_or(sha256Of(bytes)), bytes.size())});
        return uuid;
    }
};

} // namespace

// Two sets of rows and one file make 2 + 14 + 8 + 4 + 1 = 29 records, and all must arrive, deleted
// ones included. The rows of user 8 lie in the same tables and must stay behind.
TEST_F(LocalDataImporterTest, EveryKindOfTheUserIsMergedWithUserIdZeroAndDeletedRowsKeepTheirDeletionFields) {
    QList<SqlStatement> rows = everyRowKind(QStringLiteral("live"), 7, false);
    rows << everyRowKind(QStringLiteral("gone"), 7, true);
    rows << everyRowKind(QStringLiteral("other user"), 8, false);
    writeRows(oldDatabasePath(), rows);
    const QString fileUuid = userFile(QStringLiteral("a"), QByteArray("PNG 图片字节 😀"));
    // Taken after the last write to the source, so that a later difference could come only from
    // the import.
    const QByteArray before = readFile(oldDatabasePath());

    const LocalImportSource source = user(7);
    ASSERT_EQ(source.stats, DataStats(2, 14, 8, 4, 1));
    const LocalRun run = runImport(source);
    ASSERT_TRUE(run.result.isSuccess) << run.logs.join(u'\n').toStdString();
    EXPECT_EQ(run.result.imported, 29);
    EXPECT_EQ(run.result.failed, 0);
    EXPECT_EQ(run.result.total, 29);
    EXPECT_EQ(run.result.details.value(QStringLiteral("note")), 2);
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 1);
    for (const QString &table : rowKindTables()) {
        SCOPED_TRACE(table.toStdString());
        // Exactly two rows, the live and the deleted one, both now with user id 0. A third would
        // mean that rows of the other user came along.
        EXPECT_EQ(column(current, QStringLiteral("SELECT userId FROM ") + table + QStringLiteral(" ORDER BY uuid")),
                  (QStringList{"0", "0"}));
        // Deletion fields must be carried over as they were, not filled in anew by the import.
        EXPECT_EQ(column(current, QStringLiteral("SELECT deleteBy FROM ") + table + QStringLiteral(" WHERE deleted = 1")),
                  QStringList{QStringLiteral("删除者 🙂")});
        EXPECT_EQ(column(current, QStringLiteral("SELECT deleteTime FROM ") + table + QStringLiteral(" WHERE deleted = 1")),
                  QStringList{QStringLiteral("1700000000002")});
    }
    EXPECT_EQ(column(current, QStringLiteral("SELECT title FROM zorv_note WHERE deleted = 0")), QStringList{QStringLiteral("live 笔记 😀")});
    // The node's note body came along and is the node's note.
    const std::optional<ZorvTaskNodeNoteRecord> nodeNote =
        test::run(TaskServiceImpl::getInstance(current).queryTaskNodeNote(uid(QStringLiteral("live-taskNode"))));
    ASSERT_TRUE(nodeNote);
    EXPECT_EQ(nodeNote->content, QStringLiteral("live 节点笔记 🙂"));
    // The file's bytes were copied into the space; the source stays as it was.
    const QString copied = test::run(ZorvFileServiceImpl::getInstance(current).queryFile(fileUuid))->path.value_or(QString());
    // The stored path is a resolved one, so the expected folder is resolved too; a temporary
    // directory can itself be reached through a link.
    EXPECT_TRUE(copied.startsWith(QFileInfo(storageOf(current)).canonicalFilePath() + QStringLiteral("/assets/") + fileUuid + u'/'))
        << copied.toStdString();
    EXPECT_EQ(readFile(copied), QByteArray("PNG 图片字节 😀"));
    EXPECT_EQ(readFile(oldDatabasePath()), before);
    // The file is copied, not moved: the user's original must still be there with the same bytes.
    EXPECT_EQ(readFile(root() + QStringLiteral("/files/") + fileUuid + QStringLiteral("/图 a.png")), QByteArray("PNG 图片字节 😀"));

    // The log of the run, in order, without a sync server (the rows count as imported all the same).
    EXPECT_EQ(run.logs.first(), QStringLiteral("0|准备导入本地数据: 甲@example.org"));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|共 29 条数据待导入")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|开始导入 笔记: 2 条")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 2 条笔记")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 2 个墨枢链")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|完成 任务节点记录: 成功 2, 失败 0")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 1 个文件，失败 0 个")));
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|导入完成: 成功 29, 失败 0"));
    EXPECT_EQ(run.progress.first(), QStringLiteral("开始导入"));
    EXPECT_EQ(run.progress.last(), QStringLiteral("导入完成"));
}

// Six file records of which one is usable. The other five fail for different reasons: no file at
// the path, a file outside the root folder, no uuid, no path, and content that does not match the
// recorded hash. None of them fails the run as a whole.
TEST_F(LocalDataImporterTest, FilesThatCannotBeHadAreLoggedAndCountedAsFailedWhileTheirRecordsAreMerged) {
    const QString missing = uid(QStringLiteral("missing"));
    const QString missingPath = root() + QStringLiteral("/files/") + missing + QStringLiteral("/gone.png");
    QTemporaryDir elsewhere;
    const QString outside = uid(QStringLiteral("outside"));
    // This file really exists, so it is skipped for where it lies and not because it is missing.
    writeFile(elsewhere.filePath(QStringLiteral("secret.txt")), QByteArray("not for import"));
    writeRows(oldDatabasePath(), {fileRow(missing, 7, QStringLiteral("gone.png"), missingPath, std::nullopt, 1),
                                  fileRow(outside, 7, QStringLiteral("secret.txt"), elsewhere.filePath(QStringLiteral("secret.txt")), std::nullopt, 14),
                                  fileRow(QString(), 7, QStringLiteral("x"), QStringLiteral("/x"), std::nullopt, 1),
                                  fileRow(uid(QStringLiteral("nopath")), 7, QStringLiteral("y"), QString(), std::nullopt, 1)});
    // The record holds the hash of other bytes, so the mismatch comes to light only by hashing the
    // file's content.
    const QString tampered = userFile(QStringLiteral("t"), QByteArray("changed bytes"), sha256Of("original bytes"));
    const QString good = userFile(QStringLiteral("g"), QByteArray("good bytes"));

    const LocalRun run = runImport(user(7));
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 1);
    EXPECT_EQ(run.result.failed, 5);
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件不存在: ") + missingPath));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件不在数据目录中，跳过: ") + elsewhere.filePath(QStringLiteral("secret.txt"))));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件 uuid 为空，跳过")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件 ") + uid(QStringLiteral("nopath")) + QStringLiteral(" 的 path 为空，跳过")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|上传文件失败: ") + tampered + QStringLiteral(", 文件哈希不一致")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 1 个文件，失败 5 个")));
    // Every record is merged; only the good one points into the space, and no bad copy stays.
    EXPECT_EQ(rowCount(current, QStringLiteral("zorv_file_info")), 6);
    // With no copy to point to, the record keeps the path it had in the old database.
    EXPECT_EQ(column(current, QStringLiteral("SELECT path FROM zorv_file_info WHERE uuid = ?"), sqlArgs(missing)), QStringList{missingPath});
    // An empty folder may remain, but the bytes that failed the hash check must not.
    EXPECT_TRUE(QDir(storageOf(current) + QStringLiteral("/assets/") + tampered).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(storageOf(current) + QStringLiteral("/assets/") + outside + QStringLiteral("/secret.txt")));
    EXPECT_EQ(readFile(test::run(ZorvFileServiceImpl::getInstance(current).queryFile(good))->path.value_or(QString())),
              QByteArray("good bytes"));
}

// An image becomes a file of the space if it is named after its folder, ends in ".png" or ".jpg"
// as written, and is mentioned in an imported row. Five images cover this: two meet all
// conditions, one has its extension in capitals, one lies in a folder of another name, and one is
// not mentioned anywhere.
TEST_F(LocalDataImporterTest, ImagesUnderTheRootFolderThatRowsMentionBecomeFilesOfTheSpace) {
    const QString found = uid(QStringLiteral("found"));
    const QString capitals = uid(QStringLiteral("capitals")).toUpper();
    const QString elsewhere = uid(QStringLiteral("elsewhere"));
    const QString unmentioned = uid(QStringLiteral("unmentioned"));
    const QString issueImage = uid(QStringLiteral("issue image"));
    writeFile(root() + u'/' + found + u'/' + found + QStringLiteral(".png"), QByteArray("found png"));
    writeFile(root() + u'/' + capitals + u'/' + capitals + QStringLiteral(".PNG"), QByteArray("capitals"));
    writeFile(root() + QStringLiteral("/other/") + elsewhere + QStringLiteral(".png"), QByteArray("elsewhere"));
    writeFile(root() + QStringLiteral("/deep/a/") + unmentioned + u'/' + unmentioned + QStringLiteral(".jpg"), QByteArray("x"));
    writeFile(root() + QStringLiteral("/deep/b/") + issueImage + u'/' + issueImage + QStringLiteral(".jpg"), QByteArray("issue jpg"));
    const std::function<void(ZorvNote &)> mentioning = [&](ZorvNote &n) {
        n.noteContent = QStringLiteral("![](assets/%1/%1.png) %2 %3").arg(found, capitals, elsewhere);
    };
    // The id stands between Chinese characters with no space around it, so finding it must not
    // depend on word boundaries.
    const std::function<void(ZorvTaskNodeIssue &)> issue = [&](ZorvTaskNodeIssue &i) { i.answer = QStringLiteral("见") + issueImage + QStringLiteral("。"); };
    writeRows(oldDatabasePath(), {kindRow<ZorvNote>(uid(QStringLiteral("n")), 7, false, 1000, mentioning),
                                  kindRow<ZorvTaskNodeIssue>(uid(QStringLiteral("i")), 7, false, 1000, issue)});

    // Built here instead of through runImport, because the image scan has to be looked at between
    // prepare() and import().
    LocalDataImporter importer(user(7), current);
    QStringList logs;
    importer.onLog = [&](ImportLogLevel, const QString &m) { logs << m; };
    test::run(importer.prepare());
    // Whether a row mentions the image plays no part yet; that is decided while the rows are
    // imported.
    EXPECT_EQ(importer.images().availableCount(), 3); // found, unmentioned, issue image
    const ImportResult result = test::run(importer.import());
    ASSERT_TRUE(result.isSuccess);
    // Ids move to the needed list as rows are read, so its order follows the order of the import
    // steps.
    ASSERT_EQ(importer.images().needed().size(), 2u);
    EXPECT_EQ(importer.images().needed().entries()[0].first, issueImage); // the issues' step runs before the notes'
    EXPECT_EQ(importer.images().needed().entries()[1].first, found);
    EXPECT_TRUE(logs.contains(QStringLiteral("开始导入 文件: 2 条")));
    EXPECT_TRUE(logs.contains(QStringLiteral("导入文件完成: 2 条")));
    // Neither imported nor failed: the counts are the two rows.
    EXPECT_EQ(result.imported, 2);
    EXPECT_FALSE(result.details.contains(QStringLiteral("file")));

    const std::optional<ZorvFileInfo> record = test::run(ZorvFileServiceImpl::getInstance(current).queryFile(found));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->storageType, QStringLiteral("local"));
    EXPECT_EQ(record->name, found + QStringLiteral(".png"));
    EXPECT_EQ(record->hash, sha256Of("found png"));
    // The length of "found png" in bytes: the record is made from the file itself, as the old
    // database has no record for it.
    EXPECT_EQ(record->size, 9);
    EXPECT_TRUE(record->path->startsWith(QFileInfo(storageOf(current)).canonicalFilePath() + QStringLiteral("/assets/")));
    EXPECT_EQ(readFile(*record->path), QByteArray("found png"));
    // The note mentions this image and the next, yet neither was available after the folder scan,
    // so no record may appear for them.
    EXPECT_FALSE(test::run(ZorvFileServiceImpl::getInstance(current).queryFile(capitals)));
    EXPECT_FALSE(test::run(ZorvFileServiceImpl::getInstance(current).queryFile(elsewhere)));
}

// Rows with user id 99 exist but no user does, so the import must stop at the user check and not
// go by the rows. The error is the last line logged, and the space gets no notes.
TEST_F(LocalDataImporterTest, AnUnknownUserFailsWithoutWriting) {
    writeRows(oldDatabasePath(), everyRowKind(QStringLiteral("x"), 99, false));
    const LocalRun run = runImport(user(99));
    EXPECT_FALSE(run.result.isSuccess);
    EXPECT_EQ(run.result.message, QStringLiteral("用户不存在"));
    EXPECT_EQ(run.logs.last(), QStringLiteral("2|用户不存在: 99"));
    EXPECT_EQ(rowCount(current, QStringLiteral("zorv_note")), 0);
}

// An existing user with nothing to import is a success, not an error. Kinds without rows leave no
// entry in the details, not even one with 0.
TEST_F(LocalDataImporterTest, AUserWithoutRowsSkipsEveryKind) {
    const LocalRun run = runImport(user(7));
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.imported, 0);
    EXPECT_EQ(run.result.total, 0);
    EXPECT_TRUE(run.result.details.empty());
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|导入完成: 成功 0, 失败 0"));
}

// 1201 rows make two full pages and a last one of 201, so a page lost or read twice would show in
// the counts. Every third note is deleted, and deleted rows take their place in the pages like
// live ones.
TEST_F(LocalDataImporterTest, ManyRowsAreReadAndMergedInPagesOf500) {
    QList<SqlStatement> rows;
    for (int i = 0; i < 1201; ++i)
        rows << kindRow<ZorvNote>(uid(QStringLiteral("page note %1").arg(i)), 7, i % 3 == 0, 1000 + i);
    writeRows(oldDatabasePath(), rows);
    const LocalRun run = runImport(user(7));
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.imported, 1201);
    EXPECT_EQ(rowCount(current, QStringLiteral("zorv_note")), 1201);
    QStringList pages;
    // Only the lines about notes are kept, since the progress also holds the texts for the start
    // and the end of the run.
    for (const QString &p : run.progress)
        if (p.startsWith(QStringLiteral("正在导入 笔记")))
            pages << p;
    // Each line gives the rows done after its page, so the last, partial page ends at the total
    // and not at 1500.
    EXPECT_EQ(pages, (QStringList{"正在导入 笔记 (500/1201)", "正在导入 笔记 (1000/1201)", "正在导入 笔记 (1201/1201)"}));
}
