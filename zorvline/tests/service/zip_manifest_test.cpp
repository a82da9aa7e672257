// The archive's statistics and manifest records, the dialog counts, and the
// naming rules of the zip services.
#include "features/import_export/service/zip/zip_export_service.h"
#include "features/import_export/service/zip/zip_import_service.h"
#include "features/import_export/service/zip/zip_manifest.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorv;

// Counts are positional in the order note, task, doc, link, file, and trailing ones left out are
// 0. Addition works field by field, so (1,0,0,0,0) + (0,2,0,0,3) gives (1,2,0,0,3), and equal
// values must also hash equally.
TEST(ZipDataStats, SumsEqualityJsonAndText) {
    const ZipDataStats sum = ZipDataStats(1) + ZipDataStats(0, 2, 0, 0, 3);
    EXPECT_EQ(sum, ZipDataStats(1, 2, 0, 0, 3));
    EXPECT_EQ(sum.hashCode(), ZipDataStats(1, 2, 0, 0, 3).hashCode());
    EXPECT_TRUE(ZipDataStats().isEmpty());
    EXPECT_FALSE(ZipDataStats().isNotEmpty());
    EXPECT_TRUE(sum.isNotEmpty());
    EXPECT_EQ(sum.toJson().dump(), R"({"noteCount":1,"taskCount":2,"docCount":0,"linkCount":0,"fileCount":3})");
    EXPECT_EQ(sum.toString(), QStringLiteral("ZipDataStats(noteCount: 1, taskCount: 2, docCount: 0, linkCount: 0, fileCount: 3)"));
    // An explicit null and a missing key both read as 0, so only the 7 for fileCount survives.
    EXPECT_EQ(ZipDataStats::fromJson(Json::parse(R"({"noteCount":null,"fileCount":7})")), ZipDataStats(0, 0, 0, 0, 7));
}

// A wrong type inside the dataStats object, in version or exportTime, or at the root must throw
// ZipManifestError rather than be coerced: 2.5 is not rounded and "2" is not parsed.
TEST(ZipManifest, BadCountsOrTypesMakeTheManifestUnreadable) {
    for (const char *text : {R"({"dataStats":{"noteCount":2.5}})", R"({"dataStats":{"noteCount":"2"}})",
                             R"({"version":1})", R"({"exportTime":5})", R"([])"}) {
        EXPECT_THROW(ZipManifest::fromJson(Json::parse(text)), ZipManifestError) << text;
    }
    // In contrast to a bad count, a dataStats that is not an object counts as absent and leaves
    // zero counts. The missing version falls back to 1.0.0, which is why this bare manifest still
    // passes the compatibility check.
    const ZipManifest bare = ZipManifest::fromJson(Json::parse(R"({"dataStats":"x"})"));
    EXPECT_EQ(bare.version, QStringLiteral("1.0.0"));
    EXPECT_TRUE(bare.isVersionCompatible());
    EXPECT_TRUE(bare.dataStats.isEmpty());
    EXPECT_EQ(bare.exportTime, QString());
    EXPECT_FALSE(bare.spaceId);
}

TEST(ZipManifest, WrittenKeysInOrderAndReadBack) {
    ZipManifest m = ZipManifest::createDefault(QStringLiteral("2.3.1"), ZipDataStats(1, 2, 3, 4, 5));
    // A fixed time is needed because the expectations below compare the whole text exactly.
    m.exportTime = QStringLiteral("2025-03-07T09:05:01.123");
    // Key order is part of the expectation. An unset spaceId is left out of the JSON, while
    // toString() prints it as null.
    EXPECT_EQ(m.toJson().dump(),
              R"({"version":"1.0.0","exportTime":"2025-03-07T09:05:01.123","appVersion":"2.3.1","dataStats":{"noteCount":1,"taskCount":2,"docCount":3,"linkCount":4,"fileCount":5}})");
    EXPECT_EQ(ZipManifest::fromJson(m.toJson()), m);
    EXPECT_EQ(m.toString(), QStringLiteral("ZipManifest(version: 1.0.0, exportTime: 2025-03-07T09:05:01.123, appVersion: 2.3.1, "
                                           "spaceId: null, dataStats: ZipDataStats(noteCount: 1, taskCount: 2, docCount: 3, "
                                           "linkCount: 4, fileCount: 5))"));
    m.spaceId = QStringLiteral("s");
    // Once set, spaceId comes directly before dataStats. indexOf gives -1 when the text is absent,
    // hence the comparison with 0.
    EXPECT_EQ(QString::fromStdString(m.toJson().dump()).indexOf(QStringLiteral("\"spaceId\":\"s\",\"dataStats\"")) > 0, true);
    EXPECT_NE(ZipManifest::fromJson(m.toJson()).hashCode(), 0u);
}

TEST(ZipManifest, VersionRuleAndExportTimeText) {
    // The major part must be exactly 1 and be followed by a dot: "1" lacks the dot, and "10.0"
    // shows that a leading 1 is not enough. What follows the dot need not be numeric, as "1.x"
    // passes.
    const std::pair<const char *, bool> versions[] = {{"1", false}, {"10.0", false}, {"1.7", true}, {"2.0.0", false},
                                                      {"1.0.0", true}, {"1.x", true},  {"10.1", false}};
    for (const auto &[version, ok] : versions) {
        ZipManifest m;
        m.version = QString::fromLatin1(version);
        EXPECT_EQ(m.isVersionCompatible(), ok) << version;
    }
    // The display text stops at the minute and drops seconds without rounding. A trailing Z causes
    // no shift to local time, and text that is not a time comes back unchanged.
    const std::pair<const char *, const char *> times[] = {
        {"2025-03-07T09:05:01.123456", "2025-03-07 09:05"},
        {"2025-03-07T09:05:01.123", "2025-03-07 09:05"},
        {"2025-03-07T23:59:00Z", "2025-03-07 23:59"},
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto &[text, shown] : times) {
        ZipManifest m;
        m.exportTime = QString::fromLatin1(text);
        EXPECT_EQ(m.getExportTimeString(), QString::fromLatin1(shown)) << text;
    }
    // Local time with milliseconds, microseconds only when not 0, no zone.
    const Moment at = Moment::local(2025, 3, 7, 9, 5, 1, 123);
    EXPECT_EQ(ZipManifest::formatExportTime(at.microsecondsSinceEpoch()), QStringLiteral("2025-03-07T09:05:01.123"));
    // The argument is in microseconds, so adding 456 to a time ending in .123 extends the fraction
    // to .123456.
    EXPECT_EQ(ZipManifest::formatExportTime(at.microsecondsSinceEpoch() + 456), QStringLiteral("2025-03-07T09:05:01.123456"));
}

TEST(DataStats, CompactSummaryAndEmptiness) {
    EXPECT_EQ(DataStats::empty().compactSummary(), QStringLiteral("无数据"));
    // Zero counts are skipped entirely, and the remaining parts are joined by two spaces. Only
    // when all are zero does the fixed "no data" text appear.
    EXPECT_EQ(DataStats(0, 0, 0, 0, 7).compactSummary(), QStringLiteral("📁 7"));
    EXPECT_EQ(DataStats(3, 5, 0, 0, 2).compactSummary(), QStringLiteral("📝 3  ✅ 5  📁 2"));
    // The display order differs from the constructor order: docs come before tasks, so (1,2,3,4,5)
    // shows 1, 3, 2, 4, 5. Distinct numbers make a swapped pair visible.
    EXPECT_EQ(DataStats(1, 2, 3, 4, 5).compactSummary(), QStringLiteral("📝 1  📄 3  ✅ 2  🔗 4  📁 5"));
    EXPECT_TRUE(DataStats::empty().isEmpty());
    EXPECT_TRUE(DataStats(0, 0, 0, 1).isNotEmpty());
    EXPECT_EQ(DataStats(1, 2, 3, 4, 5).toJson().dump(),
              R"({"noteCount":1,"taskCount":2,"docCount":3,"linkCount":4,"fileCount":5})");
    EXPECT_EQ(DataStats(1, 2, 3, 4, 5).toString(),
              QStringLiteral("DataStats(noteCount: 1, taskCount: 2, docCount: 3, linkCount: 4, fileCount: 5)"));
    EXPECT_EQ(DataStats(1, 2), DataStats(1, 2));
    EXPECT_EQ(DataStats(1, 2).hashCode(), DataStats(1, 2).hashCode());
}

TEST(ZipNaming, DefaultFileNameContentUuidsAndStoredNames) {
    // Each time part is zero-padded, so 9:05:01 becomes 090501.
    EXPECT_EQ(ZipExportService::defaultFileNameAt(Moment::local(2025, 3, 7, 9, 5, 1).microsecondsSinceEpoch()),
              QStringLiteral("zorvline_export_20250307_090501.zip"));
    // This name depends on the current time, so only its prefix can be checked.
    EXPECT_TRUE(ZipExportService::getDefaultFileName().startsWith(QStringLiteral("zorvline_export_")));
    // Both .bin endings go, giving "a" and not "a.bin".
    EXPECT_EQ(ZipImportService::contentUuidOf(QStringLiteral("files/content/a.bin.bin")), QStringLiteral("a"));
    EXPECT_EQ(ZipImportService::contentUuidOf(QStringLiteral("files/content/😀.bin")), QStringLiteral("😀"));

    // Only the part after the last slash or backslash is kept, so "..\..\x.txt" becomes "x.txt".
    // When that leaves nothing usable (a trailing slash, "..", or no name), the uuid "u" plus
    // ".bin" is used instead.
    const std::pair<std::optional<QString>, QString> names[] = {
        {QStringLiteral("a/b/c.txt"), QStringLiteral("c.txt")},
        {QStringLiteral("..\\..\\x.txt"), QStringLiteral("x.txt")},
        {QStringLiteral(".."), QStringLiteral("u.bin")},
        {QStringLiteral("\\x"), QStringLiteral("x")},
        {QStringLiteral("a/"), QStringLiteral("u.bin")},
        {std::nullopt, QStringLiteral("u.bin")},
        {QStringLiteral("报告 😀.pdf"), QStringLiteral("报告 😀.pdf")},
    };
    for (const auto &[name, stored] : names)
        EXPECT_EQ(ZipImportService::storedFileName(name, QStringLiteral("u")), stored) << name.value_or("null").toStdString();

    // A folder name must be a single path segment, so either separator disqualifies it, as do the
    // empty name and the two dot names.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(ZipImportService::isSafeFolderName(QString::fromLatin1(bad))) << bad;
    // The NUL is joined in as a QChar because a plain C string passed to fromLatin1 would end at
    // it and test only "a".
    EXPECT_FALSE(ZipImportService::isSafeFolderName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    EXPECT_TRUE(ZipImportService::isSafeFolderName(QStringLiteral("5f0c1f7e-0000-4000-8000-000000000001")));
}

TEST(ZipImportValidation, SizeLimitIsInclusiveAndEmptyOrMissingFilesAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.zip"));
    QFile f(path);
    // ASSERT stops the test here on failure; the size checks below would mean nothing without the
    // file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 104857600 is 100 * 1024 * 1024, the largest accepted size.
    ASSERT_TRUE(f.resize(104857600)); // sparse
    f.close();
    // The validator returns an error message or no value, so false means accepted. The file holds
    // no archive data, so acceptance here rests on size and not on contents.
    EXPECT_FALSE(ZipImportService::_validateZipFile(path));
    // One byte over the limit is enough to be refused.
    ASSERT_TRUE(QFile(path).resize(104857601));
    EXPECT_EQ(ZipImportService::_validateZipFile(path), QStringLiteral("文件过大（最大100MB）"));
    ASSERT_TRUE(QFile(path).resize(0));
    EXPECT_EQ(ZipImportService::_validateZipFile(path), QStringLiteral("文件为空"));
    EXPECT_EQ(ZipImportService::_validateZipFile(dir.filePath(QStringLiteral("none.zip"))), QStringLiteral("文件不存在"));
}
