// The file service and the asset manager of a space: the asset folder layout
// and file row of a new asset, what a file row's path may lead this device to
// read or send, merges of file rows, and SHA-256 of files.
#include "service_fixture.h"
#include "core/utils/argument_error.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "core/utils/file/sha256_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_zorv_file_info_service.h"
#include "zorvline_local/sqlite_database.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

using namespace zorv;
using editor::ZorvAssetsFile;

namespace {

class FileServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        SpaceUtil::setDocumentsDirForTests(documents.path());
        files = &ZorvFileServiceImpl::getInstance(spaceId);
        files->dataChangeNotifier().addListener(this, [this](const DataChangeEvent &e) -> QCoro::Task<> {
            eventKinds << wireName(e.dataType) + u':' + dataChangeTypeName(e.changeType);
            order << QStringLiteral("event:") + eventKinds.last();
            co_return;
        });
        uploader = SyncServiceImpl::addFileSender([this](const SyncFileUpload &u) -> QCoro::Task<bool> {
            uploads.append(u);
            co_return true;
        });
        // A file of this user's outside every asset folder, as a row from another device may name it.
        secret = outside.filePath(QStringLiteral("id_rsa"));
        writeFile(secret, "PRIVATE KEY");
    }
    void TearDown() override {
        SyncServiceImpl::removeFileSender(uploader);
        files->dataChangeNotifier().removeListener(this);
        SpaceUtil::setDocumentsDirForTests(QString());
        test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
        ServiceTest::TearDown();
    }
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void settle() { test::pump(std::chrono::milliseconds(80)); }
    QString assets() const { return spaceDir.path() + QStringLiteral("/assets"); }
    LocalZorvFileInfoService &store() {
        return LocalZorvFileInfoService::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId)));
    }
    QList<Json> rowsSent() const {
        QList<Json> out;
        for (const SyncDataMessage &m : sent)
            if (m.dataType == QStringLiteral("file"))
                out += m.rows;
        return out;
    }
    // A row as another device hands it on: with its own path.
    ZorvFileInfo foreignRow(const QString &path, std::optional<QString> name = QStringLiteral("x.png")) {
        ZorvFileInfo row;
        row.uuid = newUuidText();
        row.name = name ? std::optional<QString>(row.uuid + QStringLiteral(".png")) : std::nullopt;
        if (name && *name != QStringLiteral("x.png"))
            row.name = name;
        row.path = path;
        row.size = 11;
        row.storageType = QStringLiteral("local");
        test::run(files->mergeRows(ZorvkeepDataType::file, {row.toMap()}));
        return row;
    }

    QTemporaryDir documents, outside;
    QString secret;
    ZorvFileServiceImpl *files = nullptr;
    ZorvWebAssetsFileManager manager{QString()};
    QStringList eventKinds;
    int uploader = 0;
    QList<SyncFileUpload> uploads;
};

} // namespace

TEST_F(FileServiceTest, StoredBytesBecomeAnAssetFolderAndTheSharedFileRow) {
    ZorvWebAssetsFileManager space(spaceId);
    const QByteArray bytes("\x89PNG fake picture bytes", 24);
    const std::optional<ZorvAssetsFile> file = test::run(space.createFile(QStringLiteral("photo.png"), bytes));
    ASSERT_TRUE(file);
    const QString uuid = file->uuid;
    const QString expected = assets() + u'/' + uuid + u'/' + uuid + QStringLiteral(".png");
    EXPECT_EQ(file->name, QStringLiteral("photo.png"));
    EXPECT_EQ(file->path, expected);
    EXPECT_EQ(file->url, expected);
    EXPECT_EQ(file->size, 24);
    QFile stored(expected);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes);

    const ZorvFileInfo row = *test::run(files->queryFile(uuid));
    EXPECT_EQ(row.name, uuid + QStringLiteral(".png"));
    EXPECT_EQ(row.path, expected);
    EXPECT_EQ(row.size, 24);
    EXPECT_EQ(row.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(row.hash, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(row.storageType, QStringLiteral("local"));
    EXPECT_EQ(row.userId, 0);
    EXPECT_FALSE(row.deleted);
    ASSERT_TRUE(row.createdOn);
    EXPECT_EQ(row.createdOn, row.modifiedOn);
    for (const auto *empty : {&row.usage, &row.associationId, &row.url, &row.deletedBy, &row.createdBy, &row.modifiedBy})
        EXPECT_EQ(*empty, std::nullopt);

    // The row travels once as kind file, with no event; the upload is queued after.
    settle();
    const QList<Json> travelled = rowsSent();
    ASSERT_EQ(travelled.size(), 1);
    EXPECT_EQ(travelled.first()["uuid"].get<QString>(), uuid);
    EXPECT_EQ(travelled.first()["name"].get<QString>(), uuid + QStringLiteral(".png"));
    EXPECT_TRUE(eventKinds.isEmpty());
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first().path, expected);
    EXPECT_EQ(uploads.first().sha256, row.hash);

    // No suffix: the stored name is the uuid, and the type unknown.
    const std::optional<ZorvAssetsFile> plain = test::run(space.createFile(QStringLiteral("README"), "text"));
    ASSERT_TRUE(plain);
    const ZorvFileInfo plainRow = *test::run(files->queryFile(plain->uuid));
    EXPECT_EQ(plainRow.name, plain->uuid);
    EXPECT_EQ(plainRow.mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(plainRow.path, assets() + u'/' + plain->uuid + u'/' + plain->uuid);

    // No bytes: nothing is written, stored or sent.
    const int before = QDir(assets()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    EXPECT_FALSE(test::run(space.createFile(QStringLiteral("empty.png"), QByteArray())));
    EXPECT_EQ(QDir(assets()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before);
    EXPECT_EQ(test::run(files->queryAllFiles()).size(), 2);
}

TEST_F(FileServiceTest, ASpaceWithoutStoragePathKeepsItsAssetsInTheDocumentsFolder) {
    SpaceConfig bare;
    bare.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    test::run(SpaceConfigService::instance().addConfig(bare));
    ZorvWebAssetsFileManager space(*bare.uuid);
    EXPECT_EQ(test::run(space.getRootDir()), documents.path() + QStringLiteral("/zorvline"));
    EXPECT_EQ(ZorvlinePathUtils::getZorvlinePath(), documents.path() + QStringLiteral("/zorvline"));
    const QString path = test::run(space.getAssetFilePath(newUuidText(), QStringLiteral("a.png")));
    EXPECT_TRUE(path.startsWith(documents.path() + QStringLiteral("/zorvline/assets/")));
}

TEST_F(FileServiceTest, DownloadRepointsAMissingFileAndLeavesAPresentOneAlone) {
    ZorvWebAssetsFileManager space(spaceId);
    const ZorvAssetsFile present = *test::run(space.createFile(QStringLiteral("here.txt"), "here"));
    const ZorvFileInfo before = *test::run(files->queryFile(present.uuid));
    const std::optional<ZorvAssetsFile> same = test::run(space.downloadFile(present.uuid));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->path, present.path);
    EXPECT_EQ(*test::run(files->queryFile(present.uuid)), before); // nothing rewritten or fetched

    // The file of a row is gone: the row is pointed at this device's asset folder first.
    QFile::remove(*present.path);
    QDir().rmdir(QFileInfo(*present.path).absolutePath());
    const std::optional<ZorvAssetsFile> moved = test::run(space.downloadFile(present.uuid));
    ASSERT_TRUE(moved);
    const QString expected = assets() + u'/' + present.uuid + u'/' + *before.name;
    EXPECT_EQ(moved->path, expected);
    EXPECT_EQ(moved->url, expected);
    EXPECT_EQ(test::run(files->queryFile(present.uuid))->path, expected);
    EXPECT_TRUE(QFileInfo(QFileInfo(expected).absolutePath()).isDir());
    // readFile of a missing file gives nothing and fetches nothing.
    EXPECT_FALSE(test::run(space.readFile(present.uuid)));
    EXPECT_FALSE(test::run(space.downloadFile(QStringLiteral("unknown"))));
    // A soft-deleted row is unknown to getFileInfo.
    test::run(files->deleteFile(present.uuid));
    EXPECT_FALSE(test::run(space.getFileInfo(present.uuid)));
}

TEST_F(FileServiceTest, ASyncedRowNeverLeadsThisDeviceOutsideTheSpaceAssetFolders) {
    ZorvWebAssetsFileManager space(spaceId);
    // A symbolic link inside the asset folder that leads out is outside too.
    const QString linkUuid = newUuidText();
    const QString linkPath = assets() + u'/' + linkUuid + QStringLiteral("/link.png");
    QDir().mkpath(QFileInfo(linkPath).absolutePath());
    ASSERT_TRUE(QFile::link(secret, linkPath));
    struct Case {
        const char *name;
        QString path;
    } cases[] = {
        {"an absolute path elsewhere", secret},
        {"a path that climbs out of the assets folder", assets() + QStringLiteral("/../../") +
                                                            QDir(spaceDir.path()).relativeFilePath(secret)},
        {"a home-relative path", QStringLiteral("~/.ssh/id_rsa")},
        {"a link out of the assets folder", linkPath},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uploads.clear();
        const ZorvFileInfo row = foreignRow(c.path);
        // Never read: nothing comes back from reading it.
        EXPECT_FALSE(test::run(space.readFile(row.uuid)));
        // Never sent: the upload hand-over skips it.
        test::run(SyncServiceImpl::getInstance(spaceId).syncFiles({row.uuid}, SyncOperation::upload));
        EXPECT_TRUE(uploads.isEmpty());
        // Never registered as an asset from that path.
        const QString fresh = newUuidText();
        test::run(space.uploadFile(fresh, c.path));
        EXPECT_FALSE(test::run(files->queryFile(fresh)));
        // Found and fetched: repointed to this device's folder of the asset.
        const std::optional<ZorvAssetsFile> info = test::run(space.getFileInfo(row.uuid));
        ASSERT_TRUE(info);
        const QString expected = assets() + u'/' + row.uuid + u'/' + *row.name;
        EXPECT_EQ(info->path, expected);
        EXPECT_EQ(test::run(files->queryFile(row.uuid))->path, expected);
    }
    settle();
    for (const SyncFileUpload &u : uploads)
        EXPECT_NE(QFileInfo(u.path).canonicalFilePath(), QFileInfo(secret).canonicalFilePath());
    QFile key(secret);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), QByteArray("PRIVATE KEY")); // untouched

    // A row's bytes inside the space's folders are read and sent; so are those
    // in the sync engine's local asset folder.
    const QString engineFile = spaceDir.path() + QStringLiteral("/public/assets/e.bin");
    writeFile(engineFile, "engine bytes");
    const ZorvFileInfo engineRow = foreignRow(engineFile);
    EXPECT_EQ(test::run(space.readFile(engineRow.uuid)), QByteArray("engine bytes"));
    uploads.clear();
    test::run(SyncServiceImpl::getInstance(spaceId).syncFiles({engineRow.uuid}, SyncOperation::upload));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first().path, engineFile);
}

TEST_F(FileServiceTest, UuidsAndNamesFromRowsStayOneSafePathSegment) {
    ZorvWebAssetsFileManager space(spaceId);
    struct Case {
        const char *name;
        QString uuid;
        std::optional<QString> stored;
    } cases[] = {
        {"a name that climbs", newUuidText(), QStringLiteral("../../../escaped.png")},
        {"a name with a folder", newUuidText(), QStringLiteral("sub/x.png")},
        {"a dot dot name", newUuidText(), QStringLiteral("..")},
        {"a uuid that climbs", QStringLiteral("../../escaped"), QStringLiteral("x.png")},
        {"a uuid that is no uuid", QStringLiteral("u1"), QStringLiteral("u1.png")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZorvFileInfo row;
        row.uuid = c.uuid;
        row.name = c.stored;
        row.path = secret;
        test::run(files->mergeRows(ZorvkeepDataType::file, {row.toMap()}));
        ASSERT_TRUE(test::run(files->queryFile(c.uuid)));
        EXPECT_FALSE(test::run(space.downloadFile(c.uuid)));
        EXPECT_FALSE(test::run(space.getFileInfo(c.uuid)));
        EXPECT_FALSE(test::run(space.readFile(c.uuid)));
        EXPECT_EQ(test::run(files->queryFile(c.uuid))->path, secret); // not rewritten
    }
    EXPECT_FALSE(QFileInfo::exists(spaceDir.path() + QStringLiteral("/escaped.png")));
    EXPECT_FALSE(QFileInfo::exists(QDir(spaceDir.path()).filePath(QStringLiteral("../escaped"))));
    EXPECT_FALSE(QFileInfo::exists(assets()));
}

TEST_F(FileServiceTest, MergedRowsAreFileRowsUnderLocalIdsAndNeverTravel) {
    const ZorvFileInfo local = test::run(files->createFile(ZorvFileInfo::fromMap(Json{{"name", "l"}})));
    settle();
    sent.clear();
    const QString uuid = newUuidText();
    const Json incoming = {{"id", *local.id},      {"uuid", uuid},
                           {"userId", 77},         {"name", "r.png"},
                           {"path", "/other/device/r.png"}, {"size", "12"},
                           {"deleted", 0},         {"createdOn", "2024-05-01T08:00:00Z"},
                           {"modifiedOn", 1714550400000LL}};
    test::run(files->mergeRows(ZorvkeepDataType::file, {}));
    // The kind passed does not matter: file rows merge as files.
    test::run(files->mergeRows(ZorvkeepDataType::note, {incoming}));
    settle();
    const ZorvFileInfo merged = *test::run(files->queryFile(uuid));
    EXPECT_NE(merged.id, local.id);
    EXPECT_EQ(merged.userId, 0);
    EXPECT_EQ(merged.size, 12);
    EXPECT_EQ(merged.createdOn, 1714550400000LL);
    EXPECT_EQ(merged.path, QStringLiteral("/other/device/r.png")); // kept until it is used
    EXPECT_EQ(test::run(files->queryFile(local.uuid))->name, QStringLiteral("l"));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(eventKinds.isEmpty());
    // A later copy replaces the row, again under an id of this database.
    Json later = incoming;
    later["name"] = "later.png";
    test::run(files->mergeRows(ZorvkeepDataType::file, {later}));
    const ZorvFileInfo replaced = *test::run(files->queryFile(uuid));
    EXPECT_EQ(replaced.name, QStringLiteral("later.png"));
    EXPECT_NE(replaced.id, local.id);
    EXPECT_EQ(test::run(files->queryAllFiles()).size(), 2);
}

TEST_F(FileServiceTest, OwnUpdatesAndDeletionsTravel) {
    ZorvFileInfo row = test::run(files->createFile(ZorvFileInfo::fromMap(Json{{"name", "n"}})));
    settle();
    sent.clear();
    row.usage = QStringLiteral("note");
    test::run(files->updateFile(row));
    test::run(files->deleteFile(row.uuid));
    settle();
    const QList<Json> travelled = rowsSent();
    ASSERT_EQ(travelled.size(), 2);
    EXPECT_EQ(travelled[0]["usage"], "note");
    EXPECT_EQ(travelled[1]["deleted"], true);
    EXPECT_EQ(eventKinds, QStringList{"file:delete"});
    // Written, then handed on, then announced.
    EXPECT_EQ(order.mid(order.size() - 3), (QStringList{"facade:file", "facade:file", "event:file:delete"}));
    EXPECT_FALSE(test::run(files->queryFile(row.uuid)));
    // A row rewritten without sending stays here.
    sent.clear();
    test::run(files->updateFileNotSend(row));
    settle();
    EXPECT_TRUE(sent.isEmpty());
    try {
        ZorvFileServiceImpl::getInstance(QString());
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不能为空"));
    }
    EXPECT_EQ(&ZorvFileService::get(spaceId), files);
}

TEST_F(FileServiceTest, PathsPicturesAndCopiesBecomeAssetsWithRows) {
    ZorvWebAssetsFileManager space(spaceId);
    const QString source = outside.filePath(QStringLiteral("报告.final.pdf"));
    writeFile(source, "%PDF-1.4 ...");
    const std::optional<ZorvAssetsFile> copied = test::run(space.createFileFromPath(source, QStringLiteral("报告.final.pdf")));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->name, QStringLiteral("报告.final.pdf"));
    EXPECT_EQ(copied->path, assets() + u'/' + copied->uuid + u'/' + copied->uuid + QStringLiteral(".final.pdf"));
    const ZorvFileInfo copiedRow = *test::run(files->queryFile(copied->uuid));
    EXPECT_EQ(copiedRow.hash, QString::fromLatin1(
                                  QCryptographicHash::hash("%PDF-1.4 ...", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(copiedRow.size, 12);
    EXPECT_FALSE(test::run(space.createFileFromPath(outside.filePath(QStringLiteral("none")), QStringLiteral("n"))));

    // Pasted picture bytes: a PNG asset whose row is registered by the upload that follows.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    const std::optional<ZorvAssetsFile> picture = test::run(space.writeImage(jpeg));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(test::waitUntil([&] { return test::run(files->queryFile(picture->uuid)).has_value(); }));
    const ZorvFileInfo pictureRow = *test::run(files->queryFile(picture->uuid));
    EXPECT_EQ(pictureRow.name, picture->uuid + QStringLiteral(".png"));
    EXPECT_EQ(pictureRow.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(pictureRow.path, *picture->path);
    EXPECT_EQ(test::run(space.readFile(picture->uuid))->left(4), QByteArray("\x89PNG", 4));

    // A local picture given by path is copied into an asset and registered; a
    // file that is no picture is not taken in.
    EXPECT_FALSE(test::run(space.parseFile(source)));
    const QString pictureSource = outside.filePath(QStringLiteral("照片.jpg"));
    writeFile(pictureSource, jpeg);
    const std::optional<ZorvAssetsFile> parsed = test::run(space.parseFile(pictureSource));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(test::run(files->queryFile(parsed->uuid)).has_value());
}

TEST(Sha256Util, DigestsOfFiles) {
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *hex;
    } cases[] = {
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(test::run(Sha256Util::sha256File(path)), QString::fromLatin1(c.hex));
        EXPECT_EQ(test::run(Sha256Util::sha256FileDigest(path)).toHex(), QByteArray(c.hex));
        EXPECT_EQ(Sha256Util::sha256Bytes(c.bytes), QString::fromLatin1(c.hex));
    }
    // Larger than one chunk, with a chunk end inside: the same as in one piece.
    QByteArray big(int(Sha256Util::kChunkSize * 2 + 17), 'x');
    for (int i = 0; i < big.size(); i += 4099)
        big[i] = char(i % 251);
    const QString bigPath = dir.filePath(QStringLiteral("big"));
    QFile f(bigPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    EXPECT_EQ(test::run(Sha256Util::sha256File(bigPath)),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()));
    try {
        test::run(Sha256Util::sha256File(dir.filePath(QStringLiteral("missing"))));
        FAIL();
    } catch (const zorvkeep::FileSystemError &e) {
        EXPECT_EQ(e.plainMessage(), QStringLiteral("文件不存在"));
        EXPECT_EQ(e.path(), dir.filePath(QStringLiteral("missing")));
    }
}

TEST(Sha256Util, TheDigestSinkTakesExactlyOneDigest) {
    DigestSink early;
    try {
        early.close();
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "add must be called once.");
    }
    DigestSink sink;
    sink.add("one");
    try {
        sink.add("two");
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "add may only be called once.");
    }
    sink.close();
    EXPECT_EQ(sink.value(), QByteArray("one"));
}
