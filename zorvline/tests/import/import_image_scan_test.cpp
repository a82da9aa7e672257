// The scan for the images that imported rows mention finds exactly what testing every
// id against every text finds, in the same order, without that cost.
#include "features/import_export/service/import/import_image_scan.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// The plain rule: for each text value, each id still available that the text contains is
// taken, in the order the ids were found available.
QStringList imageScanByComparison(const QStringList &ids, const QList<Json> &rows) {
    QStringList available = ids, needed;
    for (const Json &row : rows)
        for (const auto &item : row.items()) {
            if (!item.value().is_string())
                continue;
            const QString text = item.value().get<QString>();
            for (qsizetype i = 0; i < available.size();) {
                if (text.contains(available[i]))
                    needed << available.takeAt(i);
                else
                    ++i;
            }
        }
    return needed;
}

} // namespace

TEST(ImportImageScanTest, FindsWhatComparingEveryIdWithEveryTextFinds) {
    QRandomGenerator gen(4242);
    QStringList ids;
    for (int i = 0; i < 300; ++i)
        ids << QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces);
    ids << QStringLiteral("logo") << QStringLiteral("封面") << ids[3].toUpper(); // ids of other shapes
    const QString hex = QStringLiteral("0123456789abcdef-");
    QList<Json> rows;
    for (int r = 0; r < 400; ++r) {
        Json row = Json::object();
        for (int v = 0; v < 4; ++v) {
            QString text;
            const int pieces = int(gen.bounded(6));
            for (int p = 0; p < pieces; ++p) {
                // Hex and dashes around the ids, so that uuid-shaped pieces overlap them.
                for (int k = int(gen.bounded(40)); k > 0; --k)
                    text += hex[int(gen.bounded(hex.size()))];
                if (gen.bounded(3) == 0)
                    text += ids[int(gen.bounded(ids.size()))];
                if (gen.bounded(10) == 0)
                    text += QStringLiteral("图片 😀");
            }
            row[("v" + std::to_string(v)).c_str()] = text;
        }
        row["n"] = r; // not a text
        rows << row;
    }
    ImportImageScan scan;
    for (const QString &id : ids)
        scan.addAvailable(id, QStringLiteral("/r/") + id);
    for (const Json &row : rows)
        scan.scanRow(row);
    QStringList needed;
    for (const auto &[id, path] : scan.needed())
        needed << id;
    const QStringList expected = imageScanByComparison(ids, rows);
    EXPECT_GT(expected.size(), 100);
    EXPECT_EQ(needed, expected);
    EXPECT_EQ(scan.availableCount(), ids.size() - expected.size());
}

TEST(ImportImageScanTest, SeveralIdsInOneTextAreTakenInTheOrderTheyWereFound) {
    const QString a = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
    const QString b = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
    ImportImageScan scan;
    scan.addAvailable(a, QStringLiteral("/a.png"));
    scan.addAvailable(b, QStringLiteral("/b.png"));
    EXPECT_EQ(scan.scanText(b + QStringLiteral(" and ") + a), (QStringList{a, b}));
    EXPECT_TRUE(scan.scanText(a).isEmpty()); // taken once only
    EXPECT_EQ(scan.availableCount(), 0);
}

// The folder rule: an image named after its folder, ".png" or ".jpg" as written, at any
// depth; links to files or folders are not followed, wherever they lead.
TEST(ImportImageScanTest, TheRootFolderListsImagesNamedAfterTheirFolderAndFollowsNoLinks) {
    QTemporaryDir root, outside;
    const auto put = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("img");
    };
    struct Case {
        const char *path;
        bool found;
    };
    const Case cases[] = {
        {"a1/a1.png", true},           {"deep/er/b2/b2.jpg", true}, {"图片/图片.png", true},
        {"c3/c3.PNG", false},          {"d4/d4.jpeg", false},       {"other/e5.png", false},
        {"f6/f6.png.txt", false},      {"g7/x/g7.png", false},      {".h8/.h8.png", true},
    };
    for (const Case &c : cases)
        put(root.path() + u'/' + QString::fromUtf8(c.path));
    // Links to images that would match the rule if they were followed.
    put(outside.path() + QStringLiteral("/l1/l1.png"));
    put(outside.path() + QStringLiteral("/real.png"));
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/l1"), root.path() + QStringLiteral("/l1")));
    QDir().mkpath(root.path() + QStringLiteral("/l2"));
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/real.png"), root.path() + QStringLiteral("/l2/l2.png")));
    ASSERT_TRUE(QFile::link(outside.path(), root.path() + QStringLiteral("/deep/out")));

    const ImportImageScan scan = ImportImageScan::ofFolder(root.path());
    qsizetype found = 0;
    ImportImageScan copy = scan;
    for (const Case &c : cases) {
        const QString path = root.path() + u'/' + QString::fromUtf8(c.path);
        const QString id = QFileInfo(path).fileName().chopped(4); // the name without a four-character extension
        const QStringList taken = copy.scanText(QStringLiteral("see ") + id);
        EXPECT_EQ(taken == QStringList{id}, c.found) << c.path;
        found += c.found ? 1 : 0;
    }
    EXPECT_EQ(scan.availableCount(), found);
    for (const QString &linked : {QStringLiteral("l1"), QStringLiteral("l2")})
        EXPECT_TRUE(copy.scanText(linked).isEmpty()) << linked.toStdString();
}
