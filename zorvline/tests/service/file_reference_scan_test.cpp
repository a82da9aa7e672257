// The reference scan with its cache, on a space's real SQLite file and its
// ".cache" box: pages, stored values, versions, cached answers, and rows that
// change while the scan runs.
#include "file_scan_fixture.h"
#include "features/files/service/file_reference_scan_helper.h"
#include "zorvline_shared/box_store.h"

#include <QDir>
#include <QFileInfo>

using namespace zorv;

namespace {

// The number becomes eight lower-case hex digits padded with zeros, so 11 gives "0000000b-aaaa-…".
// With the fixed width, uuids sort in the order of their numbers.
QString scanUuid(int i) { return QStringLiteral("%1-aaaa-4bbb-8ccc-dddddddddddd").arg(i, 8, 16, QLatin1Char('0')); }

// The tests write rows straight into the space's database, let the helper scan them and then
// compare the stored cache texts. Some also put values into the cache box by hand to see how they
// are read back.
class FileReferenceScanTest : public ServiceTest {
protected:
    void TearDown() override {
        // The observer is set on the class and so is shared by all helpers. The tests' observers
        // refer to local variables, so one left behind would write to dead objects during a later
        // test.
        FileReferenceScanHelper::setPageObserverForTests({});
        flushBox(spaceId);
        ServiceTest::TearDown();
    }
    // Written before the test's folders go.
    static void flushBox(const QString &space) {
        // The helper has no box when the space could not open one; then there is nothing to flush.
        if (const std::shared_ptr<Box> box = FileReferenceScanHelper::getInstance(space).box())
            test::run(box->flush());
    }
    FileReferenceScanHelper &helper() { return FileReferenceScanHelper::getInstance(spaceId); }
    QString stored(const QString &key) {
        const std::optional<Json> value = helper().box()->get(key);
        return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QStringLiteral("<none>");
    }
    // Another configured space in a folder of its own.
    QString addSpace(const QString &storagePath) {
        // The caller owns the folder and has to flush this space's box itself, since TearDown
        // flushes only the box of the fixture's own space.
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.storagePath = storagePath;
        test::run(SpaceConfigService::instance().addConfig(c));
        return *c.uuid;
    }
    // Values left in a space's cache box by an earlier run of the program.
    static void seedBox(const QString &storagePath, const std::map<QString, QString> &values) {
        // A separate store writes the file, so neither the process-wide store nor the space's
        // helper has opened the box yet. This must run before the helper is first used, or the
        // seeded values would not be seen at its first opening.
        BoxStore store;
        store.init(storagePath + QStringLiteral("/.cache"));
        const std::shared_ptr<Box> box = store.openBoxSync(FileReferenceScanHelper::kBoxName);
        for (const auto &[key, value] : values)
            box->put(key, Json(value.toStdString()));
        // ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(box->flushSync());
    }
};

} // namespace

TEST_F(FileReferenceScanTest, AFullScanReadsEveryRowInPagesAndStoresExactValues) {
    const QString f1 = scanUuid(1), f2 = scanUuid(2), f3 = scanUuid(3), f4 = scanUuid(4);
    test::SpaceRows rows(spaceId);
    // The last argument marks f3 as deleted: it must be missing from the stored file list although
    // a row still mentions it.
    rows.file(f1, 10).file(f2, 20).file(f3, 30, true).file(f4, 40);
    // 1,001 notes: the first and the last mention f1 (the last one f2 twice), a
    // deleted one f2, and one without a uuid f4.
    for (int i = 0; i < 1000; ++i) {
        QStringList mentions;
        if (i == 0)
            mentions << f1;
        if (i == 999)
            mentions << f1 << f2 << f2;
        if (i == 500)
            mentions << f2;
        // Note 500 is a deleted row, and its mention of f2 is still expected in the result: the
        // scan reads kept rows as well.
        rows.note(QStringLiteral("note-%1").arg(i), QStringLiteral("笔记 %1").arg(i), test::richTextShowing(mentions), i == 500);
    }
    // This is note number 1,001 and the only row on the third page. It has no uuid to serve as a
    // source, so f4 gains no reference from it.
    rows.note(QString(), QStringLiteral("无 uuid"), test::richTextShowing({f4}));
    // Only tf1 is complete. tf2 has no node and tf3 no file, and dc2 below has no document, so
    // each of these is passed over. f4 is mentioned by three rows in all and still ends up
    // unreferenced.
    rows.taskFile(QStringLiteral("tf1"), QStringLiteral("node-1"), f2)
        .taskFile(QStringLiteral("tf2"), QString(), f4)
        .taskFile(QStringLiteral("tf3"), QStringLiteral("node-2"), QString())
        .taskNodeNote(QStringLiteral("tn1"), QStringLiteral("node-3"), test::richTextShowing({f3}))
        .docContent(QStringLiteral("dc1"), QStringLiteral("doc-1"), test::richTextShowing({f1}))
        .docContent(QStringLiteral("dc2"), QString(), test::richTextShowing({f4}));
    rows.commit();

    QList<QPair<QString, int>> pages;
    // Called with the table and the number of rows of each page. It has nothing to wait for, but
    // has to be a coroutine because the scan awaits it.
    FileReferenceScanHelper::setPageObserverForTests([&pages](QString table, int count) -> QCoro::Task<> {
        pages.append({table, count});
        co_return;
    });
    QList<QPair<QString, int>> progress;
    const FileReferenceScanResult result = test::run(helper().scanAllDataReferences(
        [&progress](const QString &label, int percent) { progress.append({label, percent}); }));

    QList<int> notePages;
    for (const auto &[table, count] : pages)
        if (table == QStringLiteral("zorv_note"))
            notePages << count;
    // 1,001 rows in pages of 500 leave one row for the last page. The row without a uuid is still
    // read and counted; it is dropped only when mentions are collected.
    EXPECT_EQ(notePages, (QList<int>{500, 500, 1}));
    // Three live files are counted, so the first step is 100 / 3, cut to 33. With the deleted f3
    // it would have been 25.
    EXPECT_EQ(progress.first(), qMakePair(QStringLiteral("文件表"), 33));
    // The last four reports are one per kind of row, whatever the number of rows: 1,001 notes
    // advance the scan by the same quarter as a single task note.
    EXPECT_EQ(progress.mid(progress.size() - 4),
              (QList<QPair<QString, int>>{{QStringLiteral("任务节点文件"), 25},
                                          {QStringLiteral("任务节点笔记"), 50},
                                          {QStringLiteral("笔记"), 75},
                                          {QStringLiteral("文档内容"), 100}}));

    // Stored exactly: live files in table order, mentions by kind then row.
    EXPECT_EQ(stored(QStringLiteral("files")), QStringLiteral("[\"%1\",\"%2\",\"%3\"]").arg(f1, f2, f4));
    // Notes come before documents, and notes keep their row order. A document is named by its
    // document uuid, not by the uuid of the content row, and has no name.
    EXPECT_EQ(stored(QStringLiteral("refs.") + f1),
              QStringLiteral("[{\"sourceUuid\":\"note-0\",\"sourceName\":\"笔记 0\",\"sourceType\":\"note\"},"
                             "{\"sourceUuid\":\"note-999\",\"sourceName\":\"笔记 999\",\"sourceType\":\"note\"},"
                             "{\"sourceUuid\":\"doc-1\",\"sourceName\":null,\"sourceType\":\"docNodeContent\"}]"));
    // The task file leads because its kind is read first. Note 999 shows f2 twice and is listed
    // once.
    EXPECT_EQ(stored(QStringLiteral("refs.") + f2),
              QStringLiteral("[{\"sourceUuid\":\"node-1\",\"sourceName\":null,\"sourceType\":\"taskNodeFile\"},"
                             "{\"sourceUuid\":\"note-500\",\"sourceName\":\"笔记 500\",\"sourceType\":\"note\"},"
                             "{\"sourceUuid\":\"note-999\",\"sourceName\":\"笔记 999\",\"sourceType\":\"note\"}]"));
    // A deleted file's mention is kept; rows without a source are skipped.
    EXPECT_EQ(stored(QStringLiteral("refs.") + f3),
              QStringLiteral("[{\"sourceUuid\":\"node-3\",\"sourceName\":null,\"sourceType\":\"taskNodeNote\"}]"));
    EXPECT_EQ(stored(QStringLiteral("refs.") + f4), QStringLiteral("<none>"));
    EXPECT_GT(stored(QStringLiteral("lastScanTime")).toLongLong(), 0);
    EXPECT_EQ(stored(QStringLiteral("fileReferenceCacheVersion")), QStringLiteral("3"));

    ASSERT_EQ(result.unreferencedFiles.size(), 1);
    EXPECT_EQ(result.unreferencedFiles.first().uuid, f4);
    EXPECT_EQ(result.unreferencedFiles.first().size, 40);
    // The order is that of the first mention: f2 from a task file, f3 from a task note, f1 only
    // from the notes. f3 appears although its file is deleted.
    EXPECT_EQ(result.references.fileUuids(), (QStringList{f2, f3, f1}));
    const QList<FileReferenceInfo> f1Refs = result.references.value(f1);
    ASSERT_EQ(f1Refs.size(), 3);
    // Details exist only in the result of a fresh scan. The stored form has just the source's
    // uuid, name and type, so a cached answer comes without them.
    ASSERT_TRUE(f1Refs[0].details);
    EXPECT_EQ((*f1Refs[0].details)["title"], "笔记 0");
    EXPECT_EQ(f1Refs[0].toString(),
              QStringLiteral("FileReferenceInfo{fileUuid: ") + f1 +
                  QStringLiteral(", sourceType: ZorvkeepDataType.note, sourceUuid: note-0, sourceName: 笔记 0}"));
    EXPECT_EQ(f1Refs[2].toJson()["sourceType"], "docNodeContent");
}

TEST_F(FileReferenceScanTest, TheCacheAnswersWithoutReadingContent) {
    const QString f1 = scanUuid(11), f2 = scanUuid(12), f3 = scanUuid(13);
    test::SpaceRows rows(spaceId);
    rows.file(f1, 100).file(f2, 200).file(f3, 300);
    rows.note(QStringLiteral("n1"), QStringLiteral("有图"), test::richTextShowing({f1}));
    rows.commit();
    // Fills the cache with one reference, from n1 to f1. What follows changes the box and the
    // table behind the back of this scan.
    test::run(helper().scanAllDataReferences());

    // A mention stored under a kind this cache does not know reads as a note.
    helper().box()->put(QStringLiteral("refs.") + f2,
                        Json(QStringLiteral("[{\"sourceUuid\":\"i1\",\"sourceType\":\"taskNodeIssue\"}]").toStdString()));
    // A key of another form that belongs to the same file. It must not count as a reference, but
    // has to go when the file's mentions are deleted.
    helper().box()->put(QStringLiteral("ref.") + f2 + QStringLiteral(".old"), Json("x"));
    // This text is no valid JSON. Reading the cache is expected to pass over it and still answer
    // for the other keys.
    helper().box()->put(QStringLiteral("refs.broken"), Json("[{"));
    // Content changed after the scan is not seen until the next one.
    rows.note(QStringLiteral("n2"), QStringLiteral("后来"), test::richTextShowing({f3}));
    rows.commit();

    FileReferenceScanResult cached = test::run(helper().queryDataReferences());
    // Only f1 and f2 count: the broken entry and the key with the other prefix add nothing.
    EXPECT_EQ(cached.references.size(), 2);
    const QList<FileReferenceInfo> f1Refs = cached.references.value(f1);
    ASSERT_EQ(f1Refs.size(), 1);
    EXPECT_EQ(f1Refs[0].sourceName, QStringLiteral("有图"));
    EXPECT_FALSE(f1Refs[0].details);
    const QList<FileReferenceInfo> f2Refs = cached.references.value(f2);
    ASSERT_EQ(f2Refs.size(), 1);
    EXPECT_EQ(f2Refs[0].sourceType, ZorvkeepDataType::note);
    EXPECT_EQ(f2Refs[0].sourceUuid, QStringLiteral("i1"));
    // The stored entry has no sourceName at all, which reads the same as a stored null.
    EXPECT_EQ(f2Refs[0].sourceName, std::nullopt);
    ASSERT_EQ(cached.unreferencedFiles.size(), 1);
    // Note n2 shows f3 by now, but the cached answer still calls f3 unreferenced because content
    // is read only by a scan.
    EXPECT_EQ(cached.unreferencedFiles.first().uuid, f3);

    std::optional<CachedSpaceUsage> usage = test::run(helper().calculateSpaceUsageFromCache());
    ASSERT_TRUE(usage);
    // 100 + 200 + 300: the sizes come from the file rows, while the split into two referenced
    // files and one unreferenced comes from the cached mentions.
    EXPECT_EQ(usage->usedSpace, 600);
    EXPECT_EQ(usage->totalFileCount, 3);
    EXPECT_EQ(usage->referencedFileCount, 2);
    EXPECT_EQ(usage->unreferencedFileCount, 1);
    ASSERT_TRUE(usage->lastScanTime);
    // The time is stored as milliseconds and handed out as local time, so callers can show it
    // without converting it.
    EXPECT_FALSE(usage->lastScanTime->isUtc());

    // Deleting a file's mentions leaves its uuid in the stored list.
    test::run(helper().deleteFileReference(f2));
    EXPECT_EQ(stored(QStringLiteral("refs.") + f2), QStringLiteral("<none>"));
    // Both key forms of the file are removed, not just the exact "refs." key.
    EXPECT_EQ(stored(QStringLiteral("ref.") + f2 + QStringLiteral(".old")), QStringLiteral("<none>"));
    // The file itself is still live at this point, so it stays in the list and merely counts as
    // unreferenced from now on.
    EXPECT_TRUE(stored(QStringLiteral("files")).contains(f2));
    usage = test::run(helper().calculateSpaceUsageFromCache());
    EXPECT_EQ(usage->referencedFileCount, 1);
}

TEST_F(FileReferenceScanTest, NoLiveFileMeansNoUsage) {
    test::SpaceRows rows(spaceId);
    // The only file is deleted, though a note still shows it.
    rows.file(scanUuid(21), 5, true).note(QStringLiteral("n"), QStringLiteral("t"), test::richTextShowing({scanUuid(21)}));
    rows.commit();
    const FileReferenceScanResult result = test::run(helper().scanAllDataReferences());
    EXPECT_EQ(stored(QStringLiteral("files")), QStringLiteral("[]"));
    EXPECT_TRUE(result.unreferencedFiles.isEmpty());
    // An empty file list gives no usage at all instead of one full of zeros, so callers have to
    // check the optional. The query for references still answers, with an empty list.
    EXPECT_FALSE(test::run(helper().calculateSpaceUsageFromCache()));
    EXPECT_TRUE(test::run(helper().queryDataReferences()).unreferencedFiles.isEmpty());
}

// The cached answers read the live rows of the stored list in one query and
// give them as a query per 500 uuids did: group after group, inside a group by
// uuid bytes (a pair of surrogates after U+FF21), each row once per group.
TEST_F(FileReferenceScanTest, CachedAnswersListFilesAsAQueryPerFiveHundredUuidsDid) {
    // The two names tell byte order from UTF-16 order. The emoji starts with the surrogate D83D,
    // below FF21, but in UTF-8 it starts with F0, above the EF of the wide letter. By bytes the
    // wide name comes first.
    const QString emoji = QStringLiteral("😀-file"), wide = QStringLiteral("\uFF21-file");
    test::SpaceRows rows(spaceId);
    QStringList all;
    for (int i = 0; i < 1300; ++i) {
        all << scanUuid(1000 + i);
        // Every ninth file is deleted, 145 of the 1,300. They stay in the list stored below and
        // must be left out of the answers.
        rows.file(all.last(), i, i % 9 == 0);
    }
    rows.file(emoji, 7).file(wide, 8).file(QStringLiteral("42"), 9);
    // 260 files get a note each. 29 of them are deleted (numbers divisible by 45), which leaves
    // 231 live referenced files.
    for (int i = 0; i < 1300; i += 5)
        rows.note(QStringLiteral("n%1").arg(i), QStringLiteral("t"), test::richTextShowing({all.at(i)}));
    rows.commit();
    test::run(helper().scanAllDataReferences());

    // A scrambled list with unknown uuids, repeats inside one group and across
    // groups, and a number standing for the file "42".
    Json list = Json::array();
    for (int i = 0; i < 1300; ++i) {
        // 7919 shares no factor with 1300, so each index comes up exactly once, in mixed order: 0,
        // 119, 238 and so on.
        list.push_back(all.at((i * 7919) % 1300).toStdString());
        if (i == 10)
            list.push_back(emoji.toStdString()), list.push_back(wide.toStdString()), list.push_back(42);
        // File 3 already has its own place at step 437. The extra entry at step 20 repeats it
        // inside the first group of 500, the one at step 700 puts it into the second group.
        if (i == 20 || i == 700)
            list.push_back(all.at(3).toStdString()), list.push_back("unknown-" + std::to_string(i));
    }
    // The box holds its values as text, so the list is stored as dumped JSON and not as a JSON
    // array.
    helper().box()->put(QStringLiteral("files"), Json(list.dump()));

    QStringList listed;
    // A number is turned into its JSON text, so the entry 42 asks for the file "42".
    for (const Json &item : list)
        listed << (item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump()));
    std::shared_ptr<SqliteDatabase> db = rows.db();
    QList<QPair<QString, std::int64_t>> before; // uuid and size, as the query per 500 uuids gave them
    // The list has 1,307 entries, which makes groups of 500, 500 and 307. This loop builds the
    // reference answer straight from the database, independent of the helper.
    for (qsizetype start = 0; start < listed.size(); start += 500) {
        const QStringList chunk = listed.mid(start, 500);
        SqlArgs args;
        for (const QString &uuid : chunk)
            args.append(uuid);
        args.append(0);
        // IN gives a row once however often its uuid is repeated in the group, while the same uuid
        // in another group gives it again. Unknown uuids give no row.
        const SqlRows found = test::run(db->query(QStringLiteral("SELECT * FROM zorv_file_info WHERE uuid IN (") +
                                                  placeholders(chunk.size()) + QStringLiteral(") AND deleted = ?"),
                                              args));
        for (const SqlRow &row : found)
            before.append({row.value(QStringLiteral("uuid")).toText(), row.value(QStringLiteral("size")).toInt()});
    }

    const FileReferenceScanResult cached = test::run(helper().queryDataReferences());
    QList<QPair<QString, std::int64_t>> expected;
    std::int64_t used = 0;
    int referenced = 0;
    // The cached references decide only how the rows are split. Sizes and order come from the
    // direct queries, so a file listed in two groups adds its size twice.
    for (const auto &[uuid, size] : before) {
        used += size;
        if (cached.references.contains(uuid))
            ++referenced;
        else
            expected.append({uuid, size});
    }
    QList<QPair<QString, std::int64_t>> unreferenced;
    // A row without a size becomes -1, which no file here has, so it cannot pass for a real one.
    for (const ZorvFileInfo &file : cached.unreferencedFiles)
        unreferenced.append({file.uuid, file.size.value_or(-1)});
    EXPECT_EQ(unreferenced, expected);
    // Guards against an empty comparison: if the scan had found no mentions, the split above would
    // still agree with itself. The rows give 231.
    EXPECT_GT(referenced, 200);
    // The emoji name has to follow the wide one inside their group, as the order by bytes demands.
    EXPECT_GT(before.indexOf(QPair<QString, std::int64_t>{emoji, 7}), before.indexOf(QPair<QString, std::int64_t>{wide, 8}));
    // Once for the first group, where it is listed twice, and once for the second.
    EXPECT_EQ(before.count(QPair<QString, std::int64_t>{all.at(3), 3}), 2);

    const std::optional<CachedSpaceUsage> usage = test::run(helper().calculateSpaceUsageFromCache());
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->usedSpace, used);
    // The count follows the rows and not the distinct files: 1,155 numbered files and 3 named ones
    // are live, and the repeated file 3 makes it 1,159.
    EXPECT_EQ(usage->totalFileCount, before.size());
    EXPECT_EQ(usage->referencedFileCount, referenced);
    EXPECT_EQ(usage->unreferencedFileCount, before.size() - referenced);
}

// A full scan replaces the whole cache: a file nothing mentions any more is
// unreferenced again, in the scan's result, the cached answer and the usage.
TEST_F(FileReferenceScanTest, AMentionThatIsGoneIsForgottenByTheNextFullScan) {
    const QString f1 = scanUuid(31);
    test::SpaceRows rows(spaceId);
    rows.file(f1, 7).note(QStringLiteral("n1"), QStringLiteral("t"), test::richTextShowing({f1}));
    rows.commit();
    test::run(helper().scanAllDataReferences());
    ASSERT_NE(stored(QStringLiteral("refs.") + f1), QStringLiteral("<none>"));
    // A leftover in the other key form, which a full scan has to clear away too.
    helper().box()->put(QStringLiteral("ref.") + f1 + QStringLiteral(".x"), Json("old"));

    // The row is changed in the database directly, so nothing but the next scan can tell the cache
    // that the mention is gone.
    test::run(rows.db()->execute(QStringLiteral("UPDATE zorv_note SET noteContent = ? WHERE uuid = ?"),
                                 sqlArgs(test::richTextShowing({}), QStringLiteral("n1"))));
    // The flush comes first inside the expression, so the write for the leftover key above is
    // already counted before the scan begins.
    const std::uint64_t writesBefore = (test::run(helper().box()->flush()), helper().box()->diskWriteCount());
    const FileReferenceScanResult again = test::run(helper().scanAllDataReferences());
    test::run(helper().box()->flush());
    // Removing the old keys and storing the new ones reaches the disk as a single write. A stop in
    // between can therefore not leave a file with only half of the change.
    EXPECT_EQ(helper().box()->diskWriteCount(), writesBefore + 1);

    EXPECT_EQ(stored(QStringLiteral("refs.") + f1), QStringLiteral("<none>"));
    EXPECT_EQ(stored(QStringLiteral("ref.") + f1 + QStringLiteral(".x")), QStringLiteral("<none>"));
    // The scan's own result, the cached query and the usage each work the number out in their own
    // way and have to agree.
    ASSERT_EQ(again.unreferencedFiles.size(), 1);
    EXPECT_EQ(test::run(helper().queryDataReferences()).unreferencedFiles.size(), 1);
    EXPECT_EQ(test::run(helper().calculateSpaceUsageFromCache())->unreferencedFileCount, 1);
    // The reference pass alone also drops what it no longer finds.
    helper().box()->put(QStringLiteral("refs.") + f1, Json("[]"));
    // This pass rewrites the mentions only. The stale key goes, while the stored file list stays
    // as the full scan left it.
    test::run(helper().scanReferenceInfos());
    EXPECT_EQ(stored(QStringLiteral("refs.") + f1), QStringLiteral("<none>"));
    EXPECT_EQ(stored(QStringLiteral("files")), QStringLiteral("[\"%1\"]").arg(f1));
}

// Merges replace rows (a new row id) while a scan reads; no other row may be
// skipped, and the replaced row is read at its new place.
TEST_F(FileReferenceScanTest, ARowReplacedByAMergeDuringTheScanSkipsNoRow) {
    // note-500 is the first row of the second page. If pages were found by counting rows,
    // replacing note-10 would move every later row up by one, and note-500 would slip into the
    // part already read.
    const QString early = scanUuid(41), boundary = scanUuid(42);
    test::SpaceRows rows(spaceId);
    rows.file(early, 1).file(boundary, 1);
    for (int i = 0; i < 1000; ++i) {
        QStringList mentions;
        if (i == 10)
            mentions << early;
        if (i == 500)
            mentions << boundary;
        rows.note(QStringLiteral("note-%1").arg(i), QStringLiteral("t"), test::richTextShowing(mentions));
    }
    rows.commit();
    std::shared_ptr<SqliteDatabase> db = rows.db();
    bool replaced = false;
    FileReferenceScanHelper::setPageObserverForTests([&](QString table, int) -> QCoro::Task<> {
        // The first page of notes has been read when this runs. It acts only once: each
        // replacement moves the row to the end again, so repeating it for later pages would keep
        // giving the scan a new last row.
        if (table != QStringLiteral("zorv_note") || replaced)
            co_return;
        replaced = true;
        // SQLite carries out the replacement as a delete and an insert, so the row gets a new
        // place behind the others and is met a second time by the same scan.
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO zorv_note (uuid, userId, title, noteType, "
                                           "noteContent, deleted) VALUES (?, 0, 't', 'richtext', ?, 0)");
        const SqlArgs args = sqlArgs(QStringLiteral("note-10"), test::richTextShowing({early}));
        co_await db->execute(sql, args);
    });
    const FileReferenceScanResult result = test::run(helper().scanAllDataReferences());
    // Without the replacement the checks below would pass for the wrong reason.
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(result.references.contains(boundary));
    // note-10 was read on the first page and again at its new place, yet the same source must be
    // listed only once.
    EXPECT_EQ(result.references.value(early).size(), 1);
    EXPECT_TRUE(result.unreferencedFiles.isEmpty());
}

TEST_F(FileReferenceScanTest, StoredVersionsDecideWhatAFirstOpeningKeeps) {
    // The version text found in the box at first opening, or none, and whether the values next to
    // it are expected to be dropped.
    struct VersionCase {
        const char *name;
        std::optional<QString> version;
        bool cleared;
    };
    // The version in use is 3. A lower, missing or unreadable one clears the cache, while a higher
    // one leaves the values in place.
    const VersionCase cases[] = {{"older version", QStringLiteral("2"), true},
                                 {"newer version", QStringLiteral("4"), false},
                                 {"no version", std::nullopt, true},
                                 {"not a number", QStringLiteral("三"), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a space of its own, because the version is looked at when a space's box
        // is first opened and a helper keeps its box afterwards.
        QTemporaryDir folder;
        const QString space = addSpace(folder.path());
        // Two marks that show whether the box was cleared: a mention of a file that does not exist
        // and an odd scan time.
        std::map<QString, QString> seeded{{QStringLiteral("refs.x"), QStringLiteral("[]")},
                                          {QStringLiteral("lastScanTime"), QStringLiteral("123")}};
        if (c.version)
            seeded[QStringLiteral("fileReferenceCacheVersion")] = *c.version;
        seedBox(folder.path(), seeded);
        test::SpaceRows rows(space);
        rows.file(scanUuid(51), 9);
        rows.commit();
        FileReferenceScanHelper &h = FileReferenceScanHelper::getInstance(space);
        // The file pass opens the box but writes neither mentions nor a scan time, so what happens
        // to the two marks is the work of the opening alone. An empty progress callback is
        // allowed.
        test::run(h.scanFilesToCache({}));
        const auto text = [&h](const char *key) {
            const std::optional<Json> v = h.box()->get(QString::fromLatin1(key));
            return v ? QString::fromStdString(v->get<std::string>()) : QStringLiteral("<none>");
        };
        // The version is written in every case, so even the box marked 4 is marked 3 from now on.
        EXPECT_EQ(text("fileReferenceCacheVersion"), QStringLiteral("3"));
        EXPECT_EQ(text("refs.x"), c.cleared ? QStringLiteral("<none>") : QStringLiteral("[]"));
        // Clearing sets the scan time to "0" instead of removing it, which is why a usage after a
        // clearing still has a time.
        EXPECT_EQ(text("lastScanTime"), c.cleared ? QStringLiteral("0") : QStringLiteral("123"));
        const std::optional<CachedSpaceUsage> usage = test::run(h.calculateSpaceUsageFromCache());
        // There is a usage even before any reference scan, because the one live file is already in
        // the stored list.
        ASSERT_TRUE(usage);
        // "0" reads as the start of the epoch, in local time.
        EXPECT_EQ(usage->lastScanTime, Moment::fromMillisecondsSinceEpoch(c.cleared ? 0 : 123));
        EXPECT_FALSE(usage->lastScanTime->isUtc());
        // The folder is deleted at the end of this round, so the pending writes have to be
        // finished now.
        flushBox(space);
    }
}

TEST_F(FileReferenceScanTest, EachSpaceKeepsItsBoxInItsOwnCacheFolder) {
    QTemporaryDir otherFolder;
    const QString other = addSpace(otherFolder.path());
    const QString mine = scanUuid(61), theirs = scanUuid(62);
    test::SpaceRows a(spaceId), b(other);
    // Only the first space has a mention. In the second the file stays unreferenced, so a box
    // shared by both would show in the checks below.
    a.file(mine, 1).note(QStringLiteral("n"), QStringLiteral("t"), test::richTextShowing({mine}));
    b.file(theirs, 1);
    a.commit();
    b.commit();
    // Remembered to show afterwards that opening the boxes of two spaces has not moved the
    // process-wide store to another folder.
    const QString processWide = BoxStore::instance().directory();
    test::run(helper().scanAllDataReferences());
    FileReferenceScanHelper &otherHelper = FileReferenceScanHelper::getInstance(other);
    test::run(otherHelper.scanAllDataReferences());

    EXPECT_EQ(QFileInfo(helper().box()->path()).absolutePath(), QDir(spaceDir.path()).filePath(QStringLiteral(".cache")));
    EXPECT_EQ(QFileInfo(otherHelper.box()->path()).absolutePath(),
              QDir(otherFolder.path()).filePath(QStringLiteral(".cache")));
    EXPECT_TRUE(helper().box()->containsKey(QStringLiteral("refs.") + mine));
    // The key is named after a file of the first space, so finding it here would mean that both
    // helpers write to one box.
    EXPECT_FALSE(otherHelper.box()->containsKey(QStringLiteral("refs.") + mine));
    EXPECT_EQ(test::run(otherHelper.queryDataReferences()).unreferencedFiles.first().uuid, theirs);
    EXPECT_EQ(BoxStore::instance().directory(), processWide);
    // A write may still be waiting in memory, so the file is looked for on disk only after the
    // flush.
    test::run(helper().box()->flush());
    EXPECT_TRUE(QFileInfo::exists(helper().box()->path()));
    // The second folder goes when this test returns, before TearDown runs, and TearDown would not
    // flush this box anyway.
    flushBox(other);
}

TEST_F(FileReferenceScanTest, ASpaceWithoutStoragePathHasNoCache) {
    const QString space = addSpace(QString());
    FileReferenceScanHelper &h = FileReferenceScanHelper::getInstance(space);
    // The second round shows that a failed opening leaves nothing behind: the next call fails with
    // the same error again instead of working on a half-opened cache.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            test::run(h.queryDataReferences());
            FAIL();
        } catch (const NoSpaceConfigError &e) {
            EXPECT_STREQ(e.what(), "没有空间配置");
        }
        // The getter itself does not throw; it gives null, which is why flushBox checks it.
        EXPECT_FALSE(h.box());
    }
}
