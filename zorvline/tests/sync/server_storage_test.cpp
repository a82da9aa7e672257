// The account-server back end against the fake maker server on 127.0.0.1: sign-in
// of private and official servers, the storage RPC calls and their failure texts,
// reads and downloads, chunked and resumable uploads, and the engine set-up.
#include "sync_fixture.h"

#include "fake_maker_server/fake_maker_server.h"
#include "features/sync/service/server_storage/zorvline_storage.h"
#include "features/sync/service/zorvkeep_util.h"
#include "features/account/service/user_service.h"
#include "zorvkeep/http_util.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_client/client.h"
#include "zorvline_client/email_auth.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_client/storage_protocol.h"
#include "zorvline_shared/outside_json.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QUrlQuery>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

const QString kStorageEmail = QStringLiteral("user@example.com");
// The space and the non-ASCII characters make sign-in carry a password that needs encoding on its
// way, and the text is distinctive enough to search for in stored files and logs.
const QString kStoragePassword = QStringLiteral("pass word 密码 1");

// A secret store whose values a test can read back.
class ServerStorageSecrets : public SecretStore {
public:
    // A key that was not written reads as no value, which stays distinct from a stored empty
    // string.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto it = values.find(key);
        co_return it == values.end() ? std::optional<QString>() : std::optional<QString>(it->second);
    }
    QCoro::Task<> write(QString key, QString value) override {
        values[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        values.erase(key);
        co_return;
    }
    // Lives as long as the test's store, so a second storage object finds what the first one
    // wrote, as after a restart.
    std::map<QString, QString> values;
};

// Runs a task that is expected to throw and returns the text of its exception, read as UTF-8
// because the messages are Chinese. Success gives a marker instead of an empty string, so tests
// can check for any failure by comparing with "<no failure>". The task is moved in and cannot be
// run again.
template <typename T>
QString serverStorageFailure(QCoro::Task<T> &&task) {
    try {
        test::run(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

// Repeatable contents for upload tests. The i / 4096 term shifts the pattern, so 1 MiB chunks of
// one file differ: with seed 'a', byte 0 is 'a', byte 1048576 is 'w' and byte 2097152 is 'v'.
// Chunks stored in the wrong order would not compare equal. Another seed gives other bytes at the
// same size.
QByteArray serverStorageBytes(qint64 size, char seed = 'a') {
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char(seed + (i * 7 + i / 4096) % 23);
    return out;
}

// Gives each test its own fake server with one account, an in-memory secret store and two
// temporary folders. Storages made by signIn() share the secret store and the state folder, which
// is how sessions and unfinished uploads carry over between them within one test.
class ServerStorageTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        secrets = std::make_shared<ServerStorageSecrets>();
        // Must be in place before a storage signs in. The test keeps its own pointer to the store
        // to read the values back.
        SecretStore::setInstance(secrets);
        userId = server.addEmailAccount(kStorageEmail, kStoragePassword).id;
    }
    void TearDown() override {
        // Sessions held by the shared user service would otherwise reach the next test, whose
        // server is another one.
        userCacheService().resetForTests();
        SyncTest::TearDown();
    }
    // Returns a storage signed in to the private server. A null address stands for the fake's own;
    // the timeout is a parameter so that tests with stalled requests can keep it short.
    std::shared_ptr<ZorvlineStorage> signIn(const QString &url = QString(), std::chrono::milliseconds timeout = 20s) {
        auto storage = std::make_shared<ZorvlineStorage>(timeout);
        storage->setStateFolder(states.path());
        // Replaces the pause between attempts: the length is noted in waits and the retry follows
        // at once, so a test can check 1000 and 2000 ms without spending them. The callback uses
        // the fixture, so the storage must not retry after the test object is gone.
        storage->setRetryWait([this](std::chrono::milliseconds d) -> QCoro::Task<> {
            waits << int(d.count());
            co_return;
        });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(test::run(storage->initPrivateClient(url.isNull() ? server.baseUrl() : url, kStorageEmail, kStoragePassword)));
        return storage;
    }
    // The queries of the uploads that reached the fake.
    QStringList uploadQueries() const {
        // The queries are percent-decoded so that paths read as written. After decoding, an &
        // within a path looks like a separator, so tests comparing whole queries use plain paths.
        QStringList out;
        for (const auto &r : server.requests())
            if (r.path == kCloudStorageEndpointPath)
                out << QUrl::fromPercentEncoding(r.rawQuery.toUtf8());
        return out;
    }
    int rpcCount(const QString &method) const { return server.callCount(QStringLiteral("zorvkeepStorage"), method); }
    // Opening for writing truncates, so a second call with the same name replaces the whole file.
    // The file is closed when the function returns, before the caller uses the path.
    QString writeLocal(const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    test::FakeMakerServer server;
    std::shared_ptr<ServerStorageSecrets> secrets;
    std::int64_t userId = 0;
    // Upload states go to the first folder and local files to the second, so a state file is not
    // mistaken for a downloaded or uploaded one.
    QTemporaryDir states, files;
    // Milliseconds of each requested pause, in order; clear it before the part of a test that
    // counts them.
    QList<int> waits;
};

} // namespace

TEST_F(ServerStorageTest, APrivateServerSignsInOnceAndFindsItsSessionAfterARestart) {
    test::LogCapture log;
    // The address is given without its final slash, and serverUrl() must give it back with one,
    // since endpoint paths are appended directly.
    auto first = signIn(server.baseUrl().chopped(1));
    EXPECT_EQ(first->serverUrl(), server.baseUrl());
    // A private server has no public assets address, so its reads go through the storage RPC.
    EXPECT_FALSE(first->assetsBaseUrl());
    EXPECT_EQ(first->uploadConfig()->uploadUrl, server.baseUrl() + kCloudStorageEndpointPath);
    EXPECT_EQ(first->uploadConfig()->chunkSize, 1048576);
    EXPECT_EQ(server.callCount(QStringLiteral("auth.email"), QStringLiteral("authenticate")), 1);

    // The next start reads the stored session: no sign-in request.
    auto second = signIn();
    // The first sign-in used the address without the slash and this one has it, so both spellings
    // must lead to the same stored session.
    EXPECT_EQ(server.callCount(QStringLiteral("auth.email"), QStringLiteral("authenticate")), 1);
    test::run(second->writeFile(QStringLiteral("a.txt"), "one"));
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("a.txt")), QByteArray("one"));

    // A wrong password: false, and the engine set-up gives no configuration.
    ZorvlineStorage wrong;
    // There is no account with this address yet. The next line adds one, so that the second
    // attempt fails on the password and not on an unknown address.
    EXPECT_FALSE(test::run(wrong.initPrivateClient(server.baseUrl(), QStringLiteral("other@example.com"), kStoragePassword)));
    server.addEmailAccount(QStringLiteral("other@example.com"), QStringLiteral("right password"));
    EXPECT_FALSE(test::run(wrong.initPrivateClient(server.baseUrl(), QStringLiteral("other@example.com"), QStringLiteral("wrong password"))));
    SpaceConfig space;
    space.uuid = QStringLiteral("dev-1");
    space.storagePath = states.filePath(QStringLiteral("root"));
    space.serverType = QStringLiteral("private");
    space.serverConfig = jsonText(Json{{"serverUrl", server.baseUrl()}, {"email", "other@example.com"}, {"password", "wrong password"}});
    // The same refused sign-in, reached through the space's settings: the result is empty and no
    // exception leaves createConfig().
    EXPECT_FALSE(test::run(ZorvkeepUtil::createConfig(space)));

    // The password is in no stored value, log line or error text.
    for (const auto &[key, value] : secrets->values)
        EXPECT_FALSE(value.contains(kStoragePassword) || value.contains(QStringLiteral("wrong password"))) << key.toStdString();
    // Looks at the raw bytes of the files at any depth under the configuration folder, so the
    // check does not depend on which file or key a value was stored under.
    QDirIterator it(configDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(kStoragePassword.toUtf8()) || bytes.contains("wrong password")) << it.filePath().toStdString();
    }
    // The capture began on the first line of the test, so it covers the successful sign-ins as
    // well as the refused ones.
    EXPECT_FALSE(log.contains(kStoragePassword) || log.contains(QStringLiteral("wrong password")));
}

TEST_F(ServerStorageTest, TheOfficialServerUsesTheSignedInSessionAndReadsPublicAssets) {
    configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, server.baseUrl());
    configService().writeConfig<QString>(ZorvlineStorage::kAssetsUrlKey, server.assetsUrl());
    UserServiceImpl &users = userCacheService();

    ZorvlineStorage nobody;
    EXPECT_FALSE(test::run(nobody.initOfficialClient(kStorageEmail))); // nobody signed in
    // The steps build on each other: the saved login info names the current user,
    // buildRpcSession() makes a client for that email, authenticate() signs its session manager
    // in, and holdRpcSession() leaves it where initOfficialClient() finds it.
    test::run(users.saveCurrentLoginInfo(Json{{"email", kStorageEmail}}));
    UserServiceImpl::RpcSession session = test::run(users.buildRpcSession(kStorageEmail));
    EmailAuth auth(session.client->modules.auth);
    ASSERT_TRUE(test::run(auth.authenticate(*session.sessionManager, kStorageEmail, kStoragePassword)));
    users.holdRpcSession(session);

    ZorvlineStorage otherEmail;
    // The held session belongs to kStorageEmail, so asking for another address must not hand it
    // out.
    EXPECT_FALSE(test::run(otherEmail.initOfficialClient(QStringLiteral("someone@else.com"))));

    ZorvlineStorage official;
    ASSERT_TRUE(test::run(official.initOfficialClient(kStorageEmail)));
    // Public assets lie under a folder per user; user 7 would get an address ending in /user_7/.
    EXPECT_EQ(official.assetsBaseUrl(), server.assetsUrl() + QStringLiteral("/user_%1/").arg(userId));
    // The space, +, &, # and % each have a meaning in an address. The name survives the round trip
    // only if it is encoded exactly once.
    test::run(official.writeFile(QStringLiteral("文件 夹/a+b&c#d%e.txt"), "资产"));
    // Drops the requests of the write, so the count below is that of the read.
    server.clearRequests();
    EXPECT_EQ(test::run(official.readFile(QStringLiteral("文件 夹/a+b&c#d%e.txt"))), QByteArray("资产"));
    // One request means the read went straight to the assets address, with no RPC call before it.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().path.startsWith(test::FakeMakerServer::kAssetsPath + QStringLiteral("/user_")));
    // The assets are public, so the session's key must not be sent along.
    EXPECT_FALSE(server.requests().first().headers.contains("authorization"));

    // A client of another host than the maker's, although its address contains the maker's
    // domain (no request goes out: the check comes first).
    configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey,
                                         QStringLiteral("http://7.0.0.1:%1/").arg(server.port()));
    server.clearRequests();
    ZorvlineStorage otherHost;
    // The session is still held and the email matches, so the changed host is what makes this one
    // fail.
    EXPECT_FALSE(test::run(otherHost.initOfficialClient(kStorageEmail)));
    EXPECT_TRUE(server.requests().isEmpty());
}

// checkResponse() is static and needs no server, so this test does without the fixture.
TEST(ServerStorageResponses, FailureTextsOfTheStorageCalls) {
    struct Case {
        std::optional<ZorvResponse> response;
        QString expected;
    };
    auto response = [](int code, std::optional<QString> message, std::optional<QString> error) {
        ZorvResponse r;
        r.code = code;
        r.message = std::move(message);
        r.error = std::move(error);
        return std::optional<ZorvResponse>(r);
    };
    // The text after the prefix is the error if there is one, else the message, else 未知错误: the
    // third case has both and reports 错误. Without a response there is no code to add. Code 200
    // throws nothing, so its expected text is empty.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("列出文件失败: 响应为空")},
        {response(500, QStringLiteral("磁盘满了"), std::nullopt), QStringLiteral("列出文件失败: 磁盘满了 (code: 500)")},
        {response(500, QStringLiteral("消息"), QStringLiteral("错误")), QStringLiteral("列出文件失败: 错误 (code: 500)")},
        {response(500, std::nullopt, std::nullopt), QStringLiteral("列出文件失败: 未知错误 (code: 500)")},
        {response(200, std::nullopt, std::nullopt), QString()},
    };
    for (const Case &c : cases) {
        // Declared inside the loop, so a case that does not throw leaves it empty instead of
        // showing the previous case's text.
        QString text;
        try {
            ZorvlineStorage::checkResponse(c.response, QStringLiteral("列出文件失败"));
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(ServerStorageTest, ListingReadsFoldersAndFilesAndAnAnswerWithoutFilesListsNothing) {
    auto storage = signIn();
    // Created without a file in it, so it can be listed only if the server keeps folders of their
    // own. msg is not created explicitly; it appears because files lie under it.
    test::run(storage->createFolder(QStringLiteral("空")));
    test::run(storage->writeFile(QStringLiteral("msg/dev1/2024.json"), "{}"));
    test::run(storage->writeFile(QStringLiteral("msg/top.json"), "{}"));
    const auto top = test::run(storage->listFiles(QString()));
    QStringList seen;
    for (const auto &f : top)
        seen << *f.path + (f.folder() ? QStringLiteral("/") : QString());
    // Only direct children are listed: dev1 and top.json are under msg and must not show at the
    // top.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("msg/"), QStringLiteral("空/")}));
    seen.clear();
    for (const auto &f : test::run(storage->listFiles(QStringLiteral("msg"))))
        seen << *f.path + (f.folder() ? QStringLiteral("/") : QString());
    // Paths are given from the storage root, not relative to the listed folder.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("msg/dev1/"), QStringLiteral("msg/top.json")}));

    // The scripted reply replaces the fake's next answer on this endpoint. It is a success without
    // a file list, which must read as an empty listing and not as an error.
    server.scriptReplies(QStringLiteral("zorvkeepStorage"), {test::FakeReply::response(200, Json::object())});
    EXPECT_TRUE(test::run(storage->listFiles(QStringLiteral("msg"))).isEmpty());
    server.scriptReplies(QStringLiteral("zorvkeepStorage"),
                         {test::FakeReply::response(500, nullptr, QStringLiteral("坏了"))});
    EXPECT_EQ(serverStorageFailure(storage->listFiles(QStringLiteral("msg"))), QStringLiteral("列出文件失败: 坏了 (code: 500)"));
    // Nothing is scripted here: the 404 is the fake's own answer for a folder it does not have.
    EXPECT_EQ(serverStorageFailure(storage->deleteFolder(QStringLiteral("没有"))), QStringLiteral("删除文件夹失败: not found (code: 404)"));
    test::run(storage->deleteFolder(QStringLiteral("msg")));
    // The folder was not empty, so deleting it must take the files under it too.
    EXPECT_FALSE(server.storedBytes(userId, QStringLiteral("msg/top.json")));
}

TEST_F(ServerStorageTest, ReadsAndDownloadsByStatus) {
    auto storage = signIn();
    const QString odd = QStringLiteral("目录 a/b+c&d#e%f 😀.bin");
    test::run(storage->writeFile(odd, "bytes"));
    EXPECT_EQ(server.storedBytes(userId, odd), QByteArray("bytes")); // the path arrived exactly
    EXPECT_EQ(test::run(storage->readFile(odd)), QByteArray("bytes"));
    // For a read, a missing file is an ordinary result without a value. The download below reports
    // the same 404 as an exception.
    EXPECT_FALSE(test::run(storage->readFile(QStringLiteral("missing"))).has_value());

    // The folder sub does not exist yet, so the download has to create it.
    const QString local = files.filePath(QStringLiteral("sub/目标.bin"));
    test::run(storage->downloadFile(odd, local));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("bytes"));
    // Closed so that the same object can open the file again further down and read what is on disk
    // then.
    f.close();
    try {
        test::run(storage->downloadFile(QStringLiteral("missing"), files.filePath(QStringLiteral("none.bin"))));
        // Without this, a download that wrongly succeeds would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "a missing file downloaded";
    } catch (const zorvkeep::HttpError &e) {
        EXPECT_EQ(e.statusCode(), 404);
    }
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("none.bin"))));

    // 204 is in the success range of HTTP but brings no contents, so both calls must treat it as a
    // failure instead of giving an empty file. One reply is scripted for each call.
    server.scriptReplies(QStringLiteral("zorvkeepStorage"), {test::FakeReply::raw("", 204), test::FakeReply::raw("", 204)});
    EXPECT_EQ(serverStorageFailure(storage->readFile(odd)), QStringLiteral("读取文件失败, statusCode: 204, message: No Content"));
    EXPECT_EQ(serverStorageFailure(storage->downloadFile(odd, local)),
              QStringLiteral("下载文件失败, statusCode: 204, message: No Content"));
    // A failed download leaves the old file as it was, with no error body in it.
    server.scriptReplies(QStringLiteral("zorvkeepStorage"), {test::FakeReply::raw("server exploded", 500)});
    EXPECT_NE(serverStorageFailure(storage->downloadFile(odd, local)), QStringLiteral("<no failure>"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("bytes"));
    // The target is the only file in its folder, so the failed attempts left no partial file
    // beside it.
    EXPECT_EQ(QDir(files.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{QStringLiteral("目标.bin")});
}

TEST_F(ServerStorageTest, ChunkedUploadsSendExactRangesAndResumeWithTheMissingChunks) {
    auto storage = signIn();
    const qint64 mib = 1048576;
    // 2.5 MiB is 2621440 bytes, which makes two full chunks and a last one of 524288 bytes.
    const QByteArray big = serverStorageBytes(mib * 5 / 2);
    const QString bigPath = writeLocal(QStringLiteral("big.bin"), big);
    test::run(storage->uploadFile(QStringLiteral("blocks/big.bin"), bigPath));
    const QString s = QString::number(big.size());
    // endPos is the last byte of the range, not the one after it: the first chunk is 0 to 1048575,
    // and the last ends at 2621439. maxSize is the size of the whole file in each request.
    EXPECT_EQ(uploadQueries(), (QStringList{
        QStringLiteral("method=uploadToStorage&path=blocks/big.bin&startPos=0&endPos=1048575&maxSize=") + s,
        QStringLiteral("method=uploadToStorage&path=blocks/big.bin&startPos=1048576&endPos=2097151&maxSize=") + s,
        QStringLiteral("method=uploadToStorage&path=blocks/big.bin&startPos=2097152&endPos=%1&maxSize=").arg(big.size() - 1) + s}));
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("blocks/big.bin")), big);
    // A finished upload removes its state file, so nothing is left to resume from.
    EXPECT_TRUE(QDir(states.filePath(QStringLiteral(".upload_cache"))).isEmpty());

    server.clearRequests();
    const QString one = writeLocal(QStringLiteral("one.bin"), serverStorageBytes(mib));
    test::run(storage->uploadFile(QStringLiteral("one.bin"), one));
    // A file of exactly one chunk sends one request, with no empty second range.
    EXPECT_EQ(uploadQueries(), QStringList{QStringLiteral("method=uploadToStorage&path=one.bin&startPos=0&endPos=1048575&maxSize=1048576")});

    server.clearRequests();
    // An empty file has no range to send: the upload succeeds without an upload request and leaves
    // no state behind.
    test::run(storage->uploadFile(QStringLiteral("empty.bin"), writeLocal(QStringLiteral("empty.bin"), QByteArray())));
    EXPECT_TRUE(uploadQueries().isEmpty());
    EXPECT_TRUE(QDir(states.filePath(QStringLiteral(".upload_cache"))).isEmpty());

    // The second chunk fails three times: the state file keeps the first chunk.
    const QByteArray next = serverStorageBytes(mib * 5 / 2, 'k');
    const QString nextPath = writeLocal(QStringLiteral("next.bin"), next);
    // The first reply lets the request through to the fake, which stores chunk 0. The three
    // failures after it use up the three attempts of chunk 1.
    server.scriptReplies(kCloudStorageEndpointPath, {test::FakeReply::pass(), test::FakeReply::raw("", 503),
                                                     test::FakeReply::raw("", 503), test::FakeReply::raw("", 503)});
    waits.clear();
    // Chunks are counted from 0, so Chunk 1 is the second one and starts at byte 1048576.
    EXPECT_EQ(serverStorageFailure(storage->uploadFile(QStringLiteral("next.bin"), nextPath)),
              QStringLiteral("分块上传失败: Chunk 1 (startPos: 1048576)"));
    // Three attempts have two pauses between them; there is no wait after the last one.
    EXPECT_EQ(waits, (QList<int>{1000, 2000}));
    // The state file is named by the MD5 of the local path followed directly by the remote path. A
    // later upload of the same pair finds it that way, so a change to this name would orphan
    // unfinished uploads.
    const QString stateName =
        QString::fromLatin1(QCryptographicHash::hash((nextPath + QStringLiteral("next.bin")).toUtf8(), QCryptographicHash::Md5).toHex());
    QFile stateFile(states.filePath(QStringLiteral(".upload_cache/") + stateName + QStringLiteral(".upload_state.json")));
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const Json state = parseOutsideJson(stateFile.readAll());
    stateFile.close();
    QStringList keys;
    for (auto it = state.begin(); it != state.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Lists compare in order, so this fixes the order of the keys in the file as well as their
    // names.
    EXPECT_EQ(keys, (QStringList{"localPath", "remotePath", "fileSize", "completedChunks", "currentPos", "timestamp", "fileModified"}));
    // The position to continue from: chunk 0 covers bytes 0 to 1048575, so the next byte is
    // 1048576.
    EXPECT_EQ(state["currentPos"], 1048576);
    EXPECT_EQ(state["completedChunks"], Json::array({0}));
    // The server holds the first chunk, but the file does not appear until its ranges are
    // complete.
    EXPECT_FALSE(server.storedBytes(userId, QStringLiteral("next.bin")));

    // The next upload sends the rest only, without deleting what the server holds of it.
    server.clearRequests();
    test::run(storage->uploadFile(QStringLiteral("next.bin"), nextPath));
    EXPECT_EQ(rpcCount(QStringLiteral("deleteFile")), 0);
    // Chunks 1 and 2 of three. A third request would mean that chunk 0 was sent again.
    ASSERT_EQ(uploadQueries().size(), 2);
    // The trailing & pins the whole number, so a longer position beginning with the same digits
    // would not match.
    EXPECT_TRUE(uploadQueries().first().contains(QStringLiteral("startPos=1048576&")));
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("next.bin")), next);
    EXPECT_FALSE(stateFile.exists());
}

TEST_F(ServerStorageTest, AStateOfOtherBytesIsDroppedAndBrokenStatesAreIgnored) {
    auto storage = signIn();
    const qint64 mib = 1048576;
    const QString path = writeLocal(QStringLiteral("f.bin"), serverStorageBytes(mib * 2));
    // Leaves an unfinished upload behind: chunk 0 is stored and noted, then chunk 1 fails its
    // three attempts. The check guards the test itself, since an upload that succeeded would leave
    // no state to reject.
    auto failSecond = [&] {
        server.scriptReplies(kCloudStorageEndpointPath, {test::FakeReply::pass(), test::FakeReply::raw("", 500),
                                                         test::FakeReply::raw("", 500), test::FakeReply::raw("", 500)});
        EXPECT_NE(serverStorageFailure(storage->uploadFile(QStringLiteral("f.bin"), path)), QStringLiteral("<no failure>"));
    };
    // The file grew since: everything again.
    failSecond();
    // Five bytes longer, with other contents: 2097157 bytes need three chunks, the last of 5
    // bytes.
    writeLocal(QStringLiteral("f.bin"), serverStorageBytes(mib * 2 + 5, 'x'));
    server.clearRequests();
    test::run(storage->uploadFile(QStringLiteral("f.bin"), path));
    // Three requests mean a fresh start. Resuming after chunk 0 would send two, and the stored
    // file would begin with the old bytes.
    EXPECT_EQ(uploadQueries().size(), 3);
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("f.bin")), serverStorageBytes(mib * 2 + 5, 'x'));

    // Rewritten at the same size: its time differs, so everything again.
    failSecond();
    // ReadWrite does not truncate, and the new contents have the same length, so the size cannot
    // give the change away.
    QFile rewrite(path);
    ASSERT_TRUE(rewrite.open(QIODevice::ReadWrite));
    rewrite.write(serverStorageBytes(mib * 2 + 5, 'q'));
    // Set a minute ahead because a rewrite this soon could end up with the same modification time
    // as the one in the state.
    rewrite.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    rewrite.close();
    server.clearRequests();
    test::run(storage->uploadFile(QStringLiteral("f.bin"), path));
    EXPECT_EQ(uploadQueries().size(), 3);
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("f.bin")), serverStorageBytes(mib * 2 + 5, 'q'));

    // State records: "currentPos" missing reads 0; text that is not JSON is none.
    Json noPos = {{"localPath", "l"}, {"remotePath", "r"}, {"fileSize", 3}, {"completedChunks", Json::array()}, {"timestamp", nullptr}};
    // The record also has a null timestamp and no fileModified, and neither keeps it from being
    // read.
    const auto read = UploadState::fromJson(noPos);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->currentPos, 0);
    UploadStateCache cache(states.path());
    // The two paths are enough, since the name of the state file is made from them alone.
    UploadState probe;
    probe.localPath = QStringLiteral("l");
    probe.remotePath = QStringLiteral("r");
    QFile bad(cache.stateFile(probe));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not json {");
    bad.close();
    // A broken state reads as no state, so an upload starts from the beginning instead of failing
    // on it.
    EXPECT_FALSE(test::run(cache.loadState(QStringLiteral("l"), QStringLiteral("r"))));
}

TEST_F(ServerStorageTest, RetriesRefusalsStallsAndRedirects) {
    // A stalled request ends when this timeout runs out, so 800 ms keeps the test short.
    auto storage = signIn(QString(), 800ms);
    // 401 ends at once; 503 is tried three times with 1000 and 2000 ms between.
    server.scriptReplies(kCloudStorageEndpointPath, {test::FakeReply::raw("", 401)});
    server.clearRequests();
    EXPECT_NE(serverStorageFailure(storage->writeFile(QStringLiteral("x"), "1")), QStringLiteral("<no failure>"));
    // Repeating a request with a refused key cannot help, so 401 gets one attempt where 503 gets
    // three.
    EXPECT_EQ(uploadQueries().size(), 1);
    waits.clear();
    server.scriptReplies(kCloudStorageEndpointPath, {test::FakeReply::raw("", 503), test::FakeReply::raw("", 503), test::FakeReply::raw("", 503)});
    server.clearRequests();
    EXPECT_NE(serverStorageFailure(storage->writeFile(QStringLiteral("x"), "1")), QStringLiteral("<no failure>"));
    EXPECT_EQ(uploadQueries().size(), 3);
    EXPECT_EQ(waits, (QList<int>{1000, 2000}));
    // The single-request form sends the three positions as bare keys.
    EXPECT_EQ(uploadQueries().first(), QStringLiteral("method=uploadToStorage&path=x&startPos&endPos&maxSize"));

    // A stalled request is a failed attempt; the next one stores the bytes.
    server.scriptReplies(kCloudStorageEndpointPath, {test::FakeReply::stalled()});
    // The stalled reply is used up by the first attempt; the second one reaches the fake and is
    // stored.
    test::run(storage->writeFile(QStringLiteral("x"), "after a stall"));
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("x")), QByteArray("after a stall"));
    server.scriptReplies(QStringLiteral("zorvkeepStorage"), {test::FakeReply::stalled()});
    // One stalled reply is enough to fail a read: a second attempt would have been answered
    // normally. The text must say that it timed out (超时).
    EXPECT_TRUE(serverStorageFailure(storage->readFile(QStringLiteral("x"))).contains(QStringLiteral("超时")));

    // A redirect is not followed: the key never reaches the other address.
    test::FakeMakerServer elsewhere(false);
    server.scriptReplies(QStringLiteral("zorvkeepStorage"), {test::FakeReply::redirect(elsewhere.baseUrl() + QStringLiteral("steal"))});
    EXPECT_NE(serverStorageFailure(storage->readFile(QStringLiteral("x"))), QStringLiteral("<no failure>"));
    // Gives a followed redirect time to arrive. Checking at once could find no request merely
    // because it was still on its way.
    test::pump(50ms);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ServerStorageTest, WritesOfOnePathQueueAndTheFirstWriteOfANewPathWorks) {
    auto storage = signIn();
    // Both writes run; the later bytes are the ones stored.
    auto first = storage->writeFile(QStringLiteral("device_info.json"), "older");
    // QCoro tasks start when they are called, so both writes are under way before either is
    // awaited. The queue per path is what decides which bytes end up stored.
    auto second = storage->writeFile(QStringLiteral("device_info.json"), "newer");
    test::run(std::move(first));
    test::run(std::move(second));
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("device_info.json")), QByteArray("newer"));
    // Both uploads went out; the older write was neither dropped nor merged into the newer one.
    EXPECT_EQ(uploadQueries().size(), 2);

    // A delete that fails otherwise stops the write before anything is sent.
    server.clearRequests();
    server.scriptReplies(QStringLiteral("zorvkeepStorage"), {test::FakeReply::response(500, nullptr, QStringLiteral("忙"))});
    // A write deletes the old file first. Not finding one is accepted, or a new path could not be
    // written, but an error such as this 500 ends the write with the delete's own text.
    EXPECT_EQ(serverStorageFailure(storage->writeFile(QStringLiteral("msg.lock"), "1")), QStringLiteral("删除文件失败: 忙 (code: 500)"));
    EXPECT_TRUE(uploadQueries().isEmpty());

    // Without upload settings an upload fails before it deletes anything.
    ZorvlineStorage unsigned_;
    server.clearRequests();
    // This storage was not signed in, so it has no upload address or key.
    EXPECT_EQ(serverStorageFailure(unsigned_.uploadFile(QStringLiteral("a"), writeLocal(QStringLiteral("a"), "x"))),
              QStringLiteral("上传配置未设置"));
    // No request at all, so the remote file is not deleted by an upload that could not have
    // replaced it.
    EXPECT_TRUE(server.requests().isEmpty());
}

// Checks the fake's own range rules, because the upload tests above rely on them: a fake that
// accepted wrong ranges would let a faulty uploader pass.
TEST_F(ServerStorageTest, TheFakeAssemblesRangesAndRefusesBadOnes) {
    auto storage = signIn();
    // Sends one request with the signed-in key and returns its bare status. It goes around the
    // uploader, so there are no retries and ranges can be wrong on purpose.
    auto post = [&](const QString &query, const QByteArray &body) {
        ZorvlineChunkUploader u;
        u.uploadUrl = server.baseUrl() + kCloudStorageEndpointPath;
        u.authorization = storage->uploadConfig()->authorization;
        u.maxRetries = 1;
        QUrl url(u.uploadUrl);
        url.setQuery(query);
        server.clearRequests();
        QNetworkAccessManager nam;
        QNetworkRequest r = zorvkeep::detail::makeRequest(url, 5s);
        r.setRawHeader("Authorization", u.authorization.toUtf8());
        return test::run(zorvkeep::detail::sendRequest(nam, r, "POST", body)).status;
    };
    // The ranges arrive in reverse order: bytes 4 to 5 of a file of 6 come first, and the gap is
    // filled by the next request. The result must be ordered by position, not by arrival.
    EXPECT_EQ(post(QStringLiteral("method=uploadToStorage&path=p&startPos=4&endPos=5&maxSize=6"), "ef"), 200);
    EXPECT_FALSE(server.storedBytes(userId, QStringLiteral("p"))); // not whole yet
    EXPECT_EQ(post(QStringLiteral("method=uploadToStorage&path=p&startPos=0&endPos=3&maxSize=6"), "abcd"), 200);
    EXPECT_EQ(server.storedBytes(userId, QStringLiteral("p")), QByteArray("abcdef"));
    // With a size of 6 the last valid position is 5, so endPos=6 is outside even though the body
    // has the two bytes of its range.
    EXPECT_EQ(post(QStringLiteral("method=uploadToStorage&path=p&startPos=5&endPos=6&maxSize=6"), "xy"), 400); // outside
    // Positions 0 to 3 are four bytes, but the body has three.
    EXPECT_EQ(post(QStringLiteral("method=uploadToStorage&path=p&startPos=0&endPos=3&maxSize=6"), "abc"), 400); // length
    // The limit applies to the announced size of the whole file: 101 is refused although this
    // chunk is just 4 bytes long.
    server.account.maxUploadSize = 100;
    EXPECT_EQ(post(QStringLiteral("method=uploadToStorage&path=p&startPos=0&endPos=3&maxSize=101"), "abcd"), 400);
    // An avatar goes to the same endpoint with neither path nor range; it is stored under the user
    // the key belongs to.
    EXPECT_EQ(post(QStringLiteral("method=uploadAvatar"), "PNG"), 200);
    EXPECT_EQ(server.account.avatars[userId], QByteArray("PNG"));

    ZorvlineAvatarUploader avatar;
    avatar.uploadUrl = server.baseUrl() + kCloudStorageEndpointPath;
    avatar.authorization = QStringLiteral("Basic bm9ib2R5");
    // A refusal comes back as false here, not as an exception.
    EXPECT_FALSE(test::run(avatar.uploadByteData("PNG"))); // 401: no second attempt
}

TEST_F(ServerStorageTest, TheEngineSetUpSignsInAndKeepsTheClientAsItsStorage) {
    SpaceConfig space;
    space.uuid = QStringLiteral("dev-1");
    space.storagePath = states.filePath(QStringLiteral("root"));
    space.serverType = QStringLiteral("private");
    space.serverConfig = jsonText(Json{{"serverUrl", server.baseUrl().chopped(1)}, {"email", kStorageEmail}, {"password", kStoragePassword}});
    const auto config = test::run(ZorvkeepUtil::createConfig(space));
    ASSERT_TRUE(config);
    // The engine is given the signed-in client itself, so the type and settings from which it
    // could build a storage stay empty.
    ASSERT_TRUE(config->appStorage());
    EXPECT_FALSE(config->storageType());
    EXPECT_FALSE(config->storageConfig());
    // The storage connection test: write, read and delete a test file.
    const auto storage = zorvkeep::ZorvkeepStorageClientService::getInstance(*config);
    // Goes through the service built from the configuration, so it shows that the engine's calls
    // reach the client kept there.
    test::run(storage->writeFile(QStringLiteral("zorvline_test.txt"), "test"));
    EXPECT_EQ(test::run(storage->readFile(QStringLiteral("zorvline_test.txt"))), QByteArray("test"));
    test::run(storage->deleteFile(QStringLiteral("zorvline_test.txt")));
    // After the delete the read gives no value, so the test file does not stay on the server.
    EXPECT_FALSE(test::run(storage->readFile(QStringLiteral("zorvline_test.txt"))));

    space.serverConfig = jsonText(Json{{"email", kStorageEmail}});
    EXPECT_FALSE(test::run(ZorvkeepUtil::createConfig(space))); // no server address
    space.serverType = QStringLiteral("official");
    // The private sign-in earlier in this test does not count as one for the official server.
    EXPECT_FALSE(test::run(ZorvkeepUtil::createConfig(space))); // nobody signed in
}
