// Server files saved to this device, server file records asked for, local
// files taken in as assets, and the file record changes, against the fake
// maker server on 127.0.0.1 and the space's real database.
#include "fake_maker_server/fake_maker_server.h"
#include "service_fixture.h"
#include "features/files/service/file/download_utils.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file/web_file_service.h"
#include "core/space/space_util.h"
#include "features/account/service/local_rpc_storage.h"
#include "features/account/service/user_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_client/session_manager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using namespace zorv;
using editor::ZorvAssetsFile;
using test::FakeMakerServer;
using test::FakeReply;
using test::FakeRequest;

namespace {

// A file that cannot be opened reads as "<missing>", so a comparison with expected contents tells
// an absent file from an empty one, and a mismatch shows which of the two it was.
QByteArray downloadsRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Parent folders are made first, since opening a file for writing does not create them. WriteOnly
// truncates, so a second call replaces the earlier contents, and the QFile closes on return, so
// the bytes are there for the next reader.
void downloadsWrite(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Gives each test a server with one good file and three ways of not delivering it, plus two fresh
// temporary folders. Targets go in one folder and inputs in the other, so a listing of the first
// shows just what a download left there.
class FileDownloadsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        body = QByteArray(300000, 'x');
        // Every seventh byte becomes a letter that changes along the body: offset 0 is 'a', 7 is
        // 'h', 14 is 'o', 28 is 'c' (28 % 26 = 2). A lost or shifted piece therefore shows up in
        // the comparison, which a run of equal bytes would hide unless the length changed.
        for (int i = 0; i < body.size(); i += 7)
            body[i] = char('a' + i % 26);
        server.route("GET", QStringLiteral("files/report.pdf"), [this](const FakeRequest &) {
            return FakeReply::raw(body, 200, "application/pdf");
        });
        server.route("GET", QStringLiteral("files/missing"), [](const FakeRequest &) { return FakeReply::raw("nope", 404); });
        server.route("GET", QStringLiteral("files/stall"), [](const FakeRequest &) { return FakeReply::stalled(); });
        // The redirect leads to the good file, so a client that followed it would succeed. That is
        // what makes the "redirect not followed" case mean something.
        server.route("GET", QStringLiteral("files/moved"), [this](const FakeRequest &) {
            return FakeReply::redirect(server.baseUrl() + QStringLiteral("files/report.pdf"));
        });
    }
    // Both hooks are static and outlive the test. The picker lambda holds references to locals of
    // the test that set it, so it must be dropped before another test could call it.
    void TearDown() override {
        ZorvDownloadUtils::setSavePickerForTests({});
        ZorvDownloadUtils::setStallTimeoutMsForTests(0);
        ServiceTest::TearDown();
    }
    // The default name carries a folder part and non-ASCII letters, which the picker test relies
    // on to see that just the last part is suggested.
    ZorvFile serverFile(const QString &path, const QString &name = QStringLiteral("报告/final report.pdf")) {
        ZorvFile f;
        f.name = name;
        f.url = server.baseUrl() + path;
        return f;
    }
    // Hidden files are listed too, so a partial file with a leading dot would also break the exact
    // comparisons.
    QStringList entries() const { return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden); }
    QString assets() const { return spaceDir.path() + QStringLiteral("/assets"); }
    // Each asset lives in its own folder under assets, so this number grows by one per asset taken
    // in and also reveals a folder left behind by a failed attempt.
    int assetFolders() const { return int(QDir(assets()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }
    // Joins the rows of the "file" messages in sending order. Messages of other data types are
    // skipped, so unrelated sync traffic does not disturb the counts.
    QList<Json> fileRowsSent() const {
        QList<Json> out;
        for (const SyncDataMessage &m : sent)
            if (m.dataType == QStringLiteral("file"))
                out += m.rows;
        return out;
    }

    FakeMakerServer server{false};
    QTemporaryDir downloads, sources;
    QByteArray body;
};

// Answers with a header promising 100 bytes, sends 10 and hangs up.
class BrokenTransferServer : public QObject {
public:
    BrokenTransferServer() {
        // No port is given, so the system picks a free one, and url() is meaningful only after
        // this call.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            // The reply waits until request bytes have arrived. disconnectFromHost lets pending
            // output go out before closing, so the client sees a valid 200 header and 10 of the
            // 100 promised bytes, not a refused connection.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
                socket->flush();
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/f").arg(server.serverPort()); }
    QTcpServer server;
};

} // namespace

TEST_F(FileDownloadsTest, AWholeBodyReplacesTheTargetAndNothingElseEverDoes) {
    const QString target = downloads.filePath(QStringLiteral("报告 😀.pdf"));
    // The target exists beforehand, so the first download proves replacement, and the later
    // failures have something they could damage.
    downloadsWrite(target, "old contents");

    test::run(ZorvDownloadUtils::downloadFile(serverFile(QStringLiteral("files/report.pdf")), target));
    EXPECT_EQ(downloadsRead(target), body);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("报告 😀.pdf")});

    // Failures leave the target as it was and no partial file beside it.
    downloadsWrite(target, "old contents");
    BrokenTransferServer broken;
    ZorvFile cut;
    cut.url = broken.url();
    // Shortens the wait for the server that never goes on sending, so that case ends quickly. The
    // value stays in force for the remaining cases until TearDown sets it back to 0.
    ZorvDownloadUtils::setStallTimeoutMsForTests(300);
    const struct {
        const char *name;
        ZorvFile file;
    } failures[] = {
        {"404", serverFile(QStringLiteral("files/missing"))},
        {"redirect not followed", serverFile(QStringLiteral("files/moved"))},
        {"server stops sending", serverFile(QStringLiteral("files/stall"))},
        {"body cut off", cut},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        EXPECT_THROW(test::run(ZorvDownloadUtils::downloadFile(f.file, target)), ZorvDownloadError);
        // This also catches a target that was deleted, since it would read as "<missing>".
        EXPECT_EQ(downloadsRead(target), QByteArray("old contents"));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("报告 😀.pdf")});
    }
    // A new target is not created by a failure either.
    const QString fresh = downloads.filePath(QStringLiteral("new.pdf"));
    EXPECT_THROW(test::run(ZorvDownloadUtils::downloadFile(serverFile(QStringLiteral("files/missing")), fresh)),
                 ZorvDownloadError);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(FileDownloadsTest, NoAddressOrTargetDoesNothingAndOnlyTheWebIsFetched) {
    const QString target = downloads.filePath(QStringLiteral("t.bin"));
    ZorvFile noUrl;
    noUrl.name = QStringLiteral("x.bin");
    // An empty address or an empty target is a quiet no-op: an exception here would fail the test.
    // The second call has a good address, so the empty request list shows that the target is
    // checked before the server is contacted.
    test::run(ZorvDownloadUtils::downloadFile(noUrl, target));
    test::run(ZorvDownloadUtils::downloadFile(serverFile(QStringLiteral("files/report.pdf")), QString()));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));

    const QString secret = sources.filePath(QStringLiteral("id_rsa"));
    downloadsWrite(secret, "PRIVATE");
    // Unlike an empty address, an unsupported one throws. The file address names a file that
    // exists and can be read, so its failure comes from the kind of address and not from a missing
    // source.
    for (const QString &url : {QUrl::fromLocalFile(secret).toString(), QStringLiteral("ftp://127.0.0.1/f"),
                               QStringLiteral("not a url")}) {
        SCOPED_TRACE(url.toStdString());
        ZorvFile file;
        file.url = url;
        EXPECT_THROW(test::run(ZorvDownloadUtils::downloadFile(file, target)), ZorvDownloadError);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(FileDownloadsTest, ThePickerSuggestsTheNameAndACancelDownloadsNothing) {
    QStringList suggested;
    QString answer = downloads.filePath(QStringLiteral("picked.pdf"));
    // The answer is captured by reference, so assigning to it later changes what the next pick
    // returns without setting the hook again.
    ZorvDownloadUtils::setSavePickerForTests([&](const QString &name) {
        suggested << name;
        return answer;
    });
    test::run(ZorvDownloadUtils::downloadPickFile(serverFile(QStringLiteral("files/report.pdf"))));
    EXPECT_EQ(downloadsRead(answer), body);

    // The picker is still asked when there is no address, as the second entry in the suggested
    // list shows, but the picked file is not created.
    ZorvFile noUrl;
    noUrl.name = QStringLiteral("a\\b\\无地址.txt");
    answer = downloads.filePath(QStringLiteral("none.txt"));
    test::run(ZorvDownloadUtils::downloadPickFile(noUrl));
    EXPECT_FALSE(QFileInfo::exists(answer));

    // An empty path is how the picker reports a cancel. The requests of the first download are
    // cleared so that the list shows only what this call sends.
    answer.clear();
    server.clearRequests();
    test::run(ZorvDownloadUtils::downloadPickFile(serverFile(QStringLiteral("files/report.pdf"))));
    EXPECT_TRUE(server.requests().isEmpty());
    // Both separators end a folder part: "报告/final report.pdf" gives "final report.pdf" and
    // "a\b\无地址.txt" gives "无地址.txt".
    EXPECT_EQ(suggested, (QStringList{"final report.pdf", "无地址.txt", "final report.pdf"}));
}

TEST_F(FileDownloadsTest, ServerFileRecordsNeedASignedInClient) {
    FakeMakerServer accounts; // with the account endpoints a sign-in uses
    configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, accounts.baseUrl());
    // The user cache is shared by the whole process, so it is reset to begin without a client. The
    // query must then throw before any request reaches the server.
    userCacheService().resetForTests();
    try {
        test::run(ZorvWebFileServiceImpl::instance().queryFileInfo(QStringLiteral("f1")));
        FAIL();
    } catch (const NotSignedInError &) {
    }
    EXPECT_TRUE(accounts.requests().isEmpty());

    const QString email = QStringLiteral("ann@example.org");
    const QString key = QStringLiteral("7:key");
    // createRpcClient is given just the email, so the key has to be in the store beforehand, under
    // a name built from this server address and this email. The same key indexes the fake server's
    // account and user tables below.
    test::run(SecretStore::instance().write(
        LocalRpcStorage::prefixFor(accounts.baseUrl(), email) + QStringLiteral("-zorvline_authentication_key_production"),
        key));
    AccountRecord account;
    account.id = 42;
    account.userName = QStringLiteral("ann");
    account.email = email;
    accounts.account.accountsByKey[key] = account.toJson();
    accounts.account.usersByKey[key] = Json{{"id", 42}, {"userName", "ann"}};
    ZorvFile stored;
    stored.name = QStringLiteral("报告.pdf");
    stored.path = QStringLiteral("/f1");
    stored.size = 12;
    stored.url = QStringLiteral("https://files.invalid/f1");
    accounts.account.files["f1"] = stored.toJson();
    test::run(userCacheService().createRpcClient(email));
    ASSERT_TRUE(ZorvWebFileServiceImpl::instance().client());

    const std::optional<ZorvFile> file = test::run(ZorvWebFileServiceImpl::instance().queryFileInfo(QStringLiteral("f1")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, QStringLiteral("报告.pdf"));
    EXPECT_EQ(file->url, QStringLiteral("https://files.invalid/f1"));
    // The sign-in may have sent requests of its own, so the last one is taken. The body is
    // compared as exact text, including the order of its fields.
    EXPECT_EQ(accounts.requests().last().body, R"({"fileId":"f1","method":"queryFileInfo"})");
    // An unknown id gives an empty result, whereas a missing sign-in throws.
    EXPECT_FALSE(test::run(ZorvWebFileServiceImpl::instance().queryFileInfo(QStringLiteral("nope"))));
    // Drops the signed-in client, which would otherwise outlive the local server it talks to.
    userCacheService().resetForTests();
}

TEST_F(FileDownloadsTest, AFileOnDiskBecomesAnAssetWithItsRowOrNothingAtAll) {
    ZorvWebAssetsFileManager space(spaceId);
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    // The source ends in .bin while the given name ends in .png, so the checks show that extension
    // and MIME type follow the given name.
    const QString picture = sources.filePath(QStringLiteral("source.bin"));
    downloadsWrite(picture, "picture bytes");
    const QString report = sources.filePath(QStringLiteral("report.pdf"));
    downloadsWrite(report, "%PDF-1.7");
    const QString readme = sources.filePath(QStringLiteral("README"));
    downloadsWrite(readme, "read me");

    test::LogCapture log;
    // Blanks around the path and the name are trimmed, as the logged path and the asset's name
    // confirm.
    const std::optional<ZorvAssetsFile> small =
        test::run(space.createFileFromPath(QStringLiteral("  ") + picture + QStringLiteral(" "), QStringLiteral(" photo.small.png ")));
    ASSERT_TRUE(small);
    EXPECT_TRUE(log.contains(QStringLiteral("create assets file from path: ") + picture));
    EXPECT_EQ(small->name, QStringLiteral("photo.small.png"));
    // The uuid names both the folder and the file, and the extension runs from the first dot:
    // "photo.small.png" keeps ".small.png", not just ".png".
    EXPECT_EQ(small->path, assets() + u'/' + small->uuid + u'/' + small->uuid + QStringLiteral(".small.png"));
    EXPECT_EQ(small->url, small->path);
    EXPECT_EQ(small->size, 13);
    const ZorvFileInfo smallRow = *test::run(files.queryFile(small->uuid));
    // The row holds the name on disk, while the returned asset keeps the name the user gave.
    EXPECT_EQ(smallRow.name, small->uuid + QStringLiteral(".small.png"));
    EXPECT_EQ(smallRow.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(smallRow.hash, QString::fromLatin1(QCryptographicHash::hash("picture bytes", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(smallRow.storageType, QStringLiteral("local"));
    EXPECT_EQ(small->createTime, smallRow.createdOn);
    EXPECT_EQ(small->updateTime, smallRow.createdOn);
    EXPECT_EQ(downloadsRead(*small->path), QByteArray("picture bytes"));

    // With an empty name, the file name of the path is used instead.
    const std::optional<ZorvAssetsFile> pdf = test::run(space.createFileFromPath(report, QString()));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->name, QStringLiteral("report.pdf"));
    EXPECT_EQ(test::run(files.queryFile(pdf->uuid))->mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(test::run(files.queryFile(pdf->uuid))->name, pdf->uuid + QStringLiteral(".pdf"));

    // A name without a dot adds no extension, and the type falls back to the generic binary one.
    const std::optional<ZorvAssetsFile> plain = test::run(space.createFileFromPath(readme, QString()));
    ASSERT_TRUE(plain);
    const ZorvFileInfo plainRow = *test::run(files.queryFile(plain->uuid));
    EXPECT_EQ(plainRow.name, plain->uuid);
    EXPECT_EQ(plainRow.mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(plain->path, assets() + u'/' + plain->uuid + u'/' + plain->uuid);

    // Nothing to take in: no asset folder, no row, no failure.
    const QString empty = sources.filePath(QStringLiteral("empty.png"));
    downloadsWrite(empty, QByteArray());
    // Both counts are taken after the three successful assets, so any change comes from the
    // rejected paths: an empty file, an empty path, a blank one, a folder and a missing file.
    const int folders = assetFolders();
    const int rows = int(test::run(files.queryAllFiles()).size());
    for (const QString &path : {empty, QString(), QStringLiteral("   "), sources.path(),
                                sources.filePath(QStringLiteral("missing.png"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(test::run(space.createFileFromPath(path, QStringLiteral("x.png"))));
    }
    EXPECT_EQ(assetFolders(), folders);
    EXPECT_EQ(int(test::run(files.queryAllFiles()).size()), rows);

    // The row cannot be made: the copy does not stay behind in the asset folder.
    const auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
    // Dropping the table makes the row fail while the source is still the one that worked above.
    // It comes last because no row can be queried afterwards.
    test::run(db->execute(QStringLiteral("DROP TABLE zorv_file_info")));
    EXPECT_FALSE(test::run(space.createFileFromPath(picture, QStringLiteral("y.png"))));
    EXPECT_EQ(assetFolders(), folders);
}

TEST_F(FileDownloadsTest, FileRecordChangesTravelAsStored) {
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    ZorvFileInfo row = test::run(files.createFile(ZorvFileInfo::fromMap(Json{{"name", "n.png"}, {"size", 3}})));
    // Creating the row may send a message a little later, so the event loop runs for a while
    // before the list is cleared. Otherwise that message could be counted as part of the update.
    test::pump(std::chrono::milliseconds(50));
    sent.clear();

    ZorvFileInfo withoutId = row;
    withoutId.id.reset();
    try {
        test::run(files.updateFile(withoutId));
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "文件信息必须包含id字段");
    }
    // Without this wait the empty check could pass simply because a delayed message had not gone
    // out yet.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(fileRowsSent().isEmpty());

    row.usage = QStringLiteral("note");
    // The caller's time and user do not travel: the row sent must carry the stored time, which is
    // later than 5, and user 0 instead of 77.
    row.modifiedOn = 5;
    row.userId = 77;
    test::run(files.updateFile(row));
    test::pump(std::chrono::milliseconds(50));
    // The row is read back because the local copy still holds the values passed in.
    const ZorvFileInfo stored = *test::run(files.queryFile(row.uuid));
    const QList<Json> travelled = fileRowsSent();
    ASSERT_EQ(travelled.size(), 1);
    EXPECT_EQ(travelled.first()["usage"], "note");
    EXPECT_EQ(travelled.first()["modifiedOn"], *stored.modifiedOn);
    EXPECT_GT(*stored.modifiedOn, 5);
    EXPECT_EQ(travelled.first()["userId"], 0);

    // A uuid without a row: nothing changes and nothing is sent.
    sent.clear();
    test::run(files.deleteFile(QStringLiteral("no-such-file")));
    test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(fileRowsSent().isEmpty());
}
