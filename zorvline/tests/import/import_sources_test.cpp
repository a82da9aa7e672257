// The import sources on real SQLite files: the users of an earlier version's
// database and the other spaces of this device with their counts; databases are
// read without being created or upgraded.
#include "import_fixture.h"
#include "features/import_export/service/import/local_data_service.h"
#include "features/import_export/service/import/space_data_source_service.h"

using namespace zorv;
using namespace zorv::importtest;

namespace {

// Each test first lays down rows in the earlier version's database or in the databases of several
// spaces, then asks the two services for their sources and compares names, counts, logged lines
// and what is left on disk. The old database is not built by this fixture: a test that wants one
// calls buildVersion13Database itself, so the others start without the file. Expected counts come
// from everyRowKind, whose one set of rows counts as DataStats(1, 7, 4, 2, 0); files are added
// separately with fileRow.
class ImportSourcesTest : public ImportTest {};

// Covers the whole file, so any change in its content between two calls shows up, whether in the
// rows or in the layout.
QByteArray sourcesFileHash(const QString &path) { return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256); }

} // namespace

// User 7 gets one live and one deleted set of rows, and both count: 2 × 1 notes, 2 × 7, 2 × 4 and
// 2 × 2 of the other kinds. User 8 owns nothing but deleted notes, and the higher time, 2000
// against 1000, puts it first in the list.
TEST_F(ImportSourcesTest, LocalUsersOfAnOldDatabaseCountTheirRowsDeletedOnesIncluded) {
    test::run(buildVersion13Database(oldDatabasePath()));
    addOldUser(7, QStringLiteral("甲@example.org"), 1000);
    addOldUser(8, std::nullopt, 2000);
    QList<SqlStatement> rows = everyRowKind(QStringLiteral("live"), 7, false);
    rows << everyRowKind(QStringLiteral("gone"), 7, true);
    rows << kindRow<ZorvNote>(uid(QStringLiteral("u8-a")), 8, true, 1000) << kindRow<ZorvNote>(uid(QStringLiteral("u8-b")), 8, true, 1000);
    // Nothing is written at this path. The expected 1 is therefore a count of file records, not of
    // files found on disk.
    rows << fileRow(uid(QStringLiteral("f7")), 7, QStringLiteral("a.png"), QStringLiteral("/nowhere/a.png"), std::nullopt, 3);
    writeRows(oldDatabasePath(), rows);
    // Has to come after the last write of the test and before the service opens the file;
    // otherwise the comparison at the end would also see the test's own changes.
    const QByteArray before = sourcesFileHash(oldDatabasePath());

    test::LogCapture log;
    const QList<LocalImportSource> users = test::run(LocalDataService::instance().getLocalUsers());
    // Stops the test here on a wrong size, since the lines below index the list.
    ASSERT_EQ(users.size(), 2);
    // Newest first; a user without e-mail or name by its id.
    EXPECT_EQ(users[0].localUserId, 8);
    EXPECT_EQ(users[0].sourceName(), QStringLiteral("用户 8"));
    EXPECT_EQ(users[0].stats, DataStats(2, 0, 0, 0, 0)); // all deleted, still counted
    EXPECT_EQ(users[1].sourceName(), QStringLiteral("甲@example.org"));
    EXPECT_EQ(users[1].sourceId(), QStringLiteral("local_7"));
    EXPECT_EQ(users[1].dbPath, oldDatabasePath());
    EXPECT_EQ(users[1].stats, DataStats(2, 14, 8, 4, 1));
    // The summary does not follow the argument order of DataStats: 14 is the second argument but
    // is printed third, after the 8.
    EXPECT_EQ(users[1].compactSummary(), QStringLiteral("📝 2  📄 8  ✅ 14  🔗 4  📁 1"));
    EXPECT_TRUE(log.contains(QStringLiteral("[DEBUG] LocalDataServiceImpl: Getting data stats for userId=7, dbPath=") + oldDatabasePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("[DEBUG] _countQuery: zorv_note => 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("[DEBUG] LocalDataServiceImpl: Final stats: 📝 2  📄 8  ✅ 14  🔗 4  📁 1")));
    // Read only: the file is as it was, its layout not upgraded.
    EXPECT_EQ(sourcesFileHash(oldDatabasePath()), before);
    // Both optional names are written: the one that is not set appears as null instead of being
    // left out.
    EXPECT_EQ(users[1].toJson(), (Json{{"localUserId", 7},
                                       {"dbPath", oldDatabasePath()},
                                       {"email", "甲@example.org"},
                                       {"userName", nullptr},
                                       {"dataStats", DataStats(2, 14, 8, 4, 1).toJson()}}));
}

// SQLite by default creates a missing file when it is opened for writing, so the path is checked
// again after each of the two calls. A missing database gives an empty result from both and no
// failure for the caller; for the counts, the cause goes to the log.
TEST_F(ImportSourcesTest, AMissingOldDatabaseListsNoUsersAndIsNotCreated) {
    test::LogCapture log;
    EXPECT_TRUE(test::run(LocalDataService::instance().getLocalUsers()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(oldDatabasePath()));
    EXPECT_EQ(test::run(LocalDataService::instance().getDataStats(1, oldDatabasePath())), DataStats::empty());
    EXPECT_FALSE(QFileInfo::exists(oldDatabasePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("[DEBUG] LocalDataServiceImpl: Error getting data stats: ")));
    // A table the file lacks counts 0 with its line.
    test::run(buildVersion13Database(oldDatabasePath()));
    // One table is dropped from an otherwise complete database, so a single count query fails
    // while the others can run. User 1 has no rows either, which makes every count 0; only the
    // logged line tells the missing table from an empty one.
    writeRows(oldDatabasePath(), {{QStringLiteral("DROP TABLE zorv_link"), {}}});
    EXPECT_EQ(test::run(LocalDataService::instance().getDataStats(1, oldDatabasePath())), DataStats::empty());
    EXPECT_TRUE(log.contains(QStringLiteral("[DEBUG] _countQuery ERROR: zorv_link - ")));
}

// The named space holds a live set, a deleted set and one deleted file. Its deleted note is left
// out, so the counts are 1 note, 7 + 7, 4 + 4, 2 + 2 and 1 file. This differs from the users of
// the old database, where deleted notes count too.
TEST_F(ImportSourcesTest, OtherSpacesAreListedWithTheirCountsAndWithoutTheCurrentOne) {
    const QString named = addSpace(QStringLiteral("工作 🗂"));
    const QString unnamed = addSpace(std::nullopt);
    QList<SqlStatement> rows = everyRowKind(QStringLiteral("a"), 0, false);
    rows << everyRowKind(QStringLiteral("b"), 0, true); // deleted notes do not count, other deleted rows do
    rows << fileRow(uid(QStringLiteral("f")), 0, QStringLiteral("f.png"), QStringLiteral("/x"), std::nullopt, 1, true);
    addRows(named, rows);
    addRows(unnamed, {});
    // These rows must not show in the first listing, which leaves the current space out. They are
    // what the second listing reports for it.
    addRows(current, everyRowKind(QStringLiteral("c"), 0, false));

    const QList<SpaceImportSource> spacesListed = test::run(SpaceDataSourceService::instance().getOtherSpaces());
    ASSERT_EQ(spacesListed.size(), 2);
    EXPECT_EQ(spacesListed[0].spaceId, named);
    EXPECT_EQ(spacesListed[0].sourceId(), QStringLiteral("space_") + named);
    EXPECT_EQ(spacesListed[0].sourceName(), QStringLiteral("工作 🗂"));
    EXPECT_EQ(spacesListed[0].storagePath, storageOf(named));
    EXPECT_EQ(spacesListed[0].createTime, Moment::local(2024, 3, 5, 9, 5));
    EXPECT_EQ(spacesListed[0].stats, DataStats(1, 14, 8, 4, 1));
    // A space stored without a name is listed under a fixed substitute, so the name shown is not
    // blank.
    EXPECT_EQ(spacesListed[1].spaceName, QStringLiteral("未命名空间"));
    EXPECT_EQ(spacesListed[1].stats, DataStats::empty());

    // Without a current space every space is listed.
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, QString());
    const QList<SpaceImportSource> all = test::run(SpaceDataSourceService::instance().getOtherSpaces());
    // The two added spaces and the current one, which comes first.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].spaceId, current);
    // One live set of rows and no file record, so the last count is 0.
    EXPECT_EQ(all[0].stats, DataStats(1, 7, 4, 2, 0));
}

// One unusable space must not spoil the listing: all three are returned in the order they were
// added, and the healthy one stands last so that its counts show that reading went on after two
// failures.
TEST_F(ImportSourcesTest, ASpaceWhoseDatabaseIsGoneOrUnreadableHasEmptyCountsAndNothingIsCreated) {
    const QString gone = addSpace(QStringLiteral("gone"), documents.filePath(QStringLiteral("removed/space")));
    const QString broken = addSpace(QStringLiteral("broken"));
    // The file stands where the space's database is expected but holds plain text, so it exists
    // and still cannot be read as SQLite.
    writeFile(storageOf(broken) + QStringLiteral("/zorvline_local.db"), QByteArray("this is no database, 这不是数据库"));
    const QString fine = addSpace(QStringLiteral("fine"));
    addRows(fine, everyRowKind(QStringLiteral("x"), 0, false));

    test::LogCapture log;
    const QList<SpaceImportSource> listed = test::run(SpaceDataSourceService::instance().getOtherSpaces());
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].stats, DataStats::empty());
    EXPECT_EQ(listed[1].stats, DataStats::empty());
    EXPECT_EQ(listed[2].stats, DataStats(1, 7, 4, 2, 0));
    // Looks at the parent folder, not just the database, so that a folder created on the way to
    // opening the file is noticed as well.
    EXPECT_FALSE(QFileInfo::exists(documents.filePath(QStringLiteral("removed"))));
    // The unreadable file must keep its bytes; replacing it with a fresh database would destroy
    // whatever the user has there.
    EXPECT_EQ(readFile(storageOf(broken) + QStringLiteral("/zorvline_local.db")), QByteArray("this is no database, 这不是数据库"));
    EXPECT_TRUE(log.contains(QStringLiteral("读取空间数据统计失败: ") + gone));
    EXPECT_TRUE(log.contains(QStringLiteral("读取空间数据统计失败: ") + broken));
}

// The lookup takes only the uuid, so the configuration has to be stored before it is asked for.
// Without a storage path the result is the path dbPathOf gives; with one, as for the current
// space, it is the database file directly inside that folder.
TEST_F(ImportSourcesTest, ASpaceWithoutStoragePathUsesTheSpacesDatabasePath) {
    SpaceConfig c;
    c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    test::run(SpaceConfigService::instance().addConfig(c));
    EXPECT_EQ(test::run(SpaceDataSourceService::instance().getSpaceDatabasePath(*c.uuid)), dbPathOf(*c.uuid));
    EXPECT_EQ(test::run(SpaceDataSourceService::instance().getSpaceDatabasePath(current)),
              storageOf(current) + QStringLiteral("/zorvline_local.db"));
}

// The three kinds of source differ in what equality looks at: a local user is compared with its
// counts, a space by its id whatever its counts, and a server source by its account's uuid.
// Sources that are equal must also have equal hash codes, or hashed containers would not find
// them.
TEST_F(ImportSourcesTest, SourcesAreEqualByTheirRules) {
    LocalImportSource a;
    a.localUserId = 3;
    a.stats = DataStats(1);
    LocalImportSource b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    b.stats = DataStats(2);
    EXPECT_FALSE(a == b); // the same user with other counts
    b.email = QStringLiteral("x@example.org");
    EXPECT_EQ(b.sourceName(), QStringLiteral("x@example.org"));
    // This source has neither e-mail nor name, so its name is made from the user id 3.
    EXPECT_EQ(a.toString(), QStringLiteral("LocalImportSource(id: local_3, name: 用户 3, stats: ") + DataStats(1).toString() + u')');

    SpaceImportSource s1, s2;
    s1.spaceId = s2.spaceId = QStringLiteral("space-1");
    s1.stats = DataStats(5);
    EXPECT_TRUE(s1 == s2); // whatever the counts
    EXPECT_EQ(s1.hashCode(), s2.hashCode());

    ServerImportSource v1, v2;
    v1.account.uuid = QStringLiteral("acc");
    v1.account.username = QStringLiteral("me@example.org");
    v1.account.server = QStringLiteral("https://sync.example.org/");
    v2.account.uuid = QStringLiteral("acc");
    // The second account has no user name or server set, and the two still compare equal.
    EXPECT_TRUE(v1 == v2);
    EXPECT_EQ(v1.sourceId(), QStringLiteral("server_acc"));
    // The name joins user name and server with "@". A user name that is itself an e-mail address
    // therefore gives two of them.
    EXPECT_EQ(v1.sourceName(), QStringLiteral("me@example.org@https://sync.example.org/"));
    ServerImportSource none;
    // An account without a uuid has nothing to hash, and its hash code is the fixed value 0.
    none.account.uuid.reset();
    EXPECT_EQ(none.hashCode(), 0u);
    EXPECT_EQ(v1.toJson()["account"], v1.account.toJson());
    // The account's JSON must not carry the password, not even as a key with a null value.
    EXPECT_EQ(v1.toJson()["account"].count("password"), 0u);
}
