// The RPC client against the fake maker server on 127.0.0.1.
#include "record_filler.h"

#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"
#include "zorvline_client/client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;

namespace {

// The non-ASCII letters make sure that the key is turned into UTF-8 before Base64 in the header.
const QString kKey = QStringLiteral("17:secret-key-ünïcode");

// Storage in a map whose tasks finish without waiting. It counts the reads, so a test can tell
// whether the key came from storage or from the key manager's memory.
class MemoryKeyStorage : public KeyStorage {
public:
    QCoro::Task<std::optional<QString>> getString(QString key) override {
        ++reads;
        auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> setString(QString key, QString value) override {
        values[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        values.erase(key);
        co_return;
    }
    std::map<QString, QString> values;
    int reads = 0;
};

// Gives each test a server, a storage and a client of its own. The server knows one account,
// reached by kKey, so calls through client are signed in from the start.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage = std::make_shared<MemoryKeyStorage>();
        keys = std::make_shared<StoredKeyManager>(storage);
        // Written straight into the map, before the client makes any call.
        storage->values[keys->keyName()] = kKey;
        profile = ZorvUserInfo{.id = 3, .userId = 17, .nickname = QStringLiteral("阿泽"), .email = QStringLiteral("a@b.c")};
        server.account.usersByKey[kKey] = profile.toJson();
        client = std::make_unique<Client>(server.baseUrl(), keys, options);
    }

    template <class T>
    T run(QCoro::Task<T> &&task) {
        return zorv::test::run(std::move(task));
    }

    // Runs the call and gives its failure.
    template <class T>
    ClientException failureOf(QCoro::Task<T> &&task) {
        // Any other exception type passes through and fails the test by itself.
        try {
            zorv::test::run(std::move(task));
        } catch (const ClientException &e) {
            return e;
        }
        // ADD_FAILURE notes the failure but doesn't leave the function, so something must be
        // returned; no test expects the status -1.
        ADD_FAILURE() << "the call did not fail with a ClientException";
        return ClientException(QString(), -1);
    }

    // Needs at least one request to have arrived, because last() may not be called on an empty
    // list.
    const FakeRequest &lastRequest() const { return server.requests().last(); }

    // The first duration limits connecting, the second the wait for the response. Tests of one
    // limit shorten just that one.
    ClientOptions options{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)};
    FakeMakerServer server;
    std::shared_ptr<MemoryKeyStorage> storage;
    std::shared_ptr<StoredKeyManager> keys;
    ZorvUserInfo profile;
    // Declared last and so destroyed first, while the server and the key manager still exist.
    std::unique_ptr<Client> client;
};

} // namespace

TEST_F(ClientTest, PostsJsonWithMethodAndBasicAuthorization) {
    const auto info = run(client->zorvUser.getUserInfo());
    ASSERT_TRUE(info);
    EXPECT_TRUE(*info == profile);

    const FakeRequest &r = lastRequest();
    EXPECT_EQ(r.httpMethod, "POST");
    EXPECT_EQ(r.path, QStringLiteral("zorvUser"));
    // A call without parameters still sends a body, which holds just the method name.
    EXPECT_EQ(r.body, R"({"method":"getUserInfo"})");
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    // The length counts bytes, as size() of the QByteArray does.
    EXPECT_EQ(r.header("content-length").toInt(), r.body.size());
    EXPECT_EQ(r.header("authorization"), "Basic " + kKey.toUtf8().toBase64());
    // The fake server decodes the header on its own, so the key is checked in both directions.
    EXPECT_EQ(r.key(), kKey);
}

TEST_F(ClientTest, BodiesCarryTheWireKeysInOrder) {
    run(client->zorvNoteShare.deleteShare({QStringLiteral("u1"), QStringLiteral("u2")}));

    EXPECT_EQ(lastRequest().path, QStringLiteral("zorvNoteShare"));
    // Compared as raw text, not as parsed JSON, because the order matters here: the parameters
    // come first and "method" last.
    EXPECT_EQ(lastRequest().body, R"({"uuidList":["u1","u2"],"method":"deleteShare"})");

    run(client->unifiedQuery.queryCount(std::nullopt));
    // A parameter without a value is sent as null; its key is not left out.
    EXPECT_EQ(lastRequest().body, R"({"dataType":null,"method":"queryCount"})");

    run(client->unifiedQuery.queryPage(QStringLiteral("note"), 2, 500));
    EXPECT_EQ(lastRequest().body, R"({"dataType":"note","page":2,"pageSize":500,"method":"queryPage"})");

    run(client->zorvkeepStorage.listFiles(QStringLiteral("/"), false));
    EXPECT_EQ(lastRequest().body, R"({"path":"/","recursive":false,"method":"listFiles"})");

    ZorvUserInfo changed = profile;
    changed.nickname = QStringLiteral("新名字");
    changed.signature = QStringLiteral("hi");
    EXPECT_EQ(run(client->zorvUser.updateUserInfo(changed)).code, 200);
    EXPECT_EQ(lastRequest().param("userInfo"), changed.toJson());
    // The server took over the change, so a second read must give the new record.
    EXPECT_TRUE(*run(client->zorvUser.getUserInfo()) == changed);
}

TEST_F(ClientTest, WithoutAKeyNoAuthorizationHeaderIsSent) {
    storage->values.clear();
    // Uses a fresh key manager, since one that had already read the key would go on using it.
    Client anonymous(server.baseUrl(), std::make_shared<StoredKeyManager>(storage), options);
    // Asking for the user without a key gives none, not a failure, while the file query below is
    // refused with 401.
    EXPECT_FALSE(run(anonymous.zorvUser.getUserInfo()));
    EXPECT_FALSE(lastRequest().headers.contains("authorization"));
    // Only the share reader's calls work without a key.
    const ClientException e = failureOf(anonymous.zorvFile.queryFileInfo(QStringLiteral("f")));
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_EQ(e.message(), QStringLiteral("Unauthorized"));
}

TEST_F(ClientTest, KeyIsReadOnceAndServerUrlGetsItsSlash) {
    // The base address ends in a slash; it is cut off here, and the client must put it back.
    Client noSlash(server.baseUrl().chopped(1), keys, options);
    EXPECT_EQ(noSlash.serverUrl(), server.baseUrl());
    run(noSlash.zorvUser.getUserInfo());
    run(noSlash.zorvUser.getUserInfo());
    run(client->zorvUser.getUserInfo());
    // Three calls through two clients caused one read, so the key is remembered in the shared key
    // manager and not in each client.
    EXPECT_EQ(storage->reads, 1);
    run(keys->remove());
    // Removing the key must clear the remembered copy as well as the stored one. Otherwise this
    // call would still be signed in.
    EXPECT_FALSE(run(client->zorvUser.getUserInfo()));
    EXPECT_FALSE(storage->values.count(keys->keyName()));
}

TEST_F(ClientTest, NoteShareFlow) {
    const ZorvNote note = test::filledRecord<ZorvNote>();
    // The server needs the note itself, because queryShareNote later returns it through the share.
    server.account.notes[note.uuid] = note.toJson();

    ZorvNoteShare share{.noteId = note.uuid, .isPublic = false, .password = QStringLiteral("pw")};
    const auto created = run(client->zorvNoteShare.createShare(share));
    ASSERT_TRUE(created && created->id);
    // The share's uuid is made on the client when the record is built, and the server must keep
    // it. The id and the user, which were left open, are filled in by the server.
    EXPECT_EQ(created->uuid, share.uuid);
    EXPECT_EQ(created->userId, 17);

    // queryShare takes the uuid of the note, while the password and reading calls below take the
    // uuid of the share.
    const auto queried = run(client->zorvNoteShare.queryShare(note.uuid));
    ASSERT_TRUE(queried);
    EXPECT_TRUE(*queried == *created);
    // A new random uuid belongs to no note, so the answer is none, not a failure.
    EXPECT_FALSE(run(client->zorvNoteShare.queryShare(newUuidText())));

    EXPECT_TRUE(run(client->zorvNoteShare.checkPassword(share.uuid, QStringLiteral("pw"))));
    EXPECT_FALSE(run(client->zorvNoteShare.checkPassword(share.uuid, QStringLiteral("nope"))));
    EXPECT_FALSE(run(client->zorvNoteShare.isPublic(share.uuid)));
    // A wrong password gives no note; it does not raise an exception.
    EXPECT_FALSE(run(client->zorvNoteShare.queryShareNote(share.uuid, QStringLiteral("nope"))));
    const auto shared = run(client->zorvNoteShare.queryShareNote(share.uuid, QStringLiteral("pw")));
    ASSERT_TRUE(shared);
    EXPECT_TRUE(*shared == note);

    // Starts from the server's record, so the id and user it assigned go along with the update.
    ZorvNoteShare opened = *created;
    opened.isPublic = true;
    EXPECT_EQ(run(client->zorvNoteShare.updateShare(opened)).code, 200);
    EXPECT_TRUE(run(client->zorvNoteShare.isPublic(share.uuid)));
    EXPECT_EQ(run(client->zorvNoteShare.getSharePublicUrl()), server.account.sharePublicUrl);

    EXPECT_EQ(run(client->zorvNoteShare.deleteShare({share.uuid})).code, 200);
    EXPECT_FALSE(run(client->zorvNoteShare.queryShare(note.uuid)));
}

TEST_F(ClientTest, FilesQueriesAndStorage) {
    const ZorvFile file{.name = QStringLiteral("a.png"), .path = QStringLiteral("u/a.png"), .size = 12};
    server.account.files[QStringLiteral("f1")] = file.toJson();
    const auto found = run(client->zorvFile.queryFileInfo(QStringLiteral("f1")));
    ASSERT_TRUE(found);
    EXPECT_TRUE(*found == file);
    EXPECT_FALSE(run(client->zorvFile.queryFileInfo(QStringLiteral("f2"))));

    for (int i = 0; i < 3; ++i)
        server.account.rows[QStringLiteral("note")].push_back(test::filledRecord<ZorvNote>().toJson());
    // Three rows at two per page make two pages, and the second page holds the one row left over.
    const ZorvResponse page = run(client->unifiedQuery.queryPage(QStringLiteral("note"), 2, 2));
    ASSERT_EQ(page.code, 200);
    EXPECT_EQ(page.data->at("list").size(), 1u);
    EXPECT_EQ(page.data->at("totalCount"), 3);
    EXPECT_EQ(page.data->at("pageTotal"), 2);
    // Without a data type the counts of all types are asked for; only notes have rows here.
    EXPECT_EQ(run(client->unifiedQuery.queryCount(std::nullopt)).data->at("counts"), (Json{{"note", 3}}));

    EXPECT_EQ(run(client->zorvkeepStorage.createFolder(QStringLiteral("zorvline_test"))).code, 200);
    const ZorvResponse listing = run(client->zorvkeepStorage.listFiles(QString(), false));
    // The folder created just before is the one entry of the listing.
    EXPECT_EQ(listing.data->at("files").size(), 1u);
    EXPECT_EQ(run(client->zorvkeepStorage.deleteFolder(QStringLiteral("zorvline_test"))).code, 200);
    // The 404 here is the code inside a normal answer. The HTTP call itself succeeded, so no
    // ClientException is thrown.
    EXPECT_EQ(run(client->zorvkeepStorage.deleteFile(QStringLiteral("missing"))).code, 404);
}

TEST_F(ClientTest, StatusCodesBecomeClientFailures) {
    struct Case {
        int status;
        QByteArray body;
        QString message;
    };
    // Status 400 adds the body to the message if there is one; 401, 403, 404 and 500 drop it.
    // Statuses without a text of their own, here 418 and 302, quote it even when empty. In the
    // last case the byte 0xFF is not valid UTF-8 and shows up as the replacement character.
    const std::vector<Case> cases = {
        {400, "", QStringLiteral("Bad request")},
        {400, "page is missing", QStringLiteral("Bad request: page is missing")},
        {401, "who?", QStringLiteral("Unauthorized")},
        {403, "", QStringLiteral("Forbidden")},
        {404, "nothing here", QStringLiteral("Not found")},
        {500, R"({"className":"ZorvResponse","data":{"code":500}})", QStringLiteral("Internal server error")},
        {418, "teapot", QStringLiteral("Unknown error, data: teapot")},
        {302, "", QStringLiteral("Unknown error, data: ")},
        {400, "bad \xff byte", QStringLiteral("Bad request: bad \uFFFD byte")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        server.setOverride([&](const FakeRequest &) { return FakeReply::raw(c.body, c.status); });
        const ClientException e = failureOf(client->zorvUser.getUserInfo());
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.statusCode(), c.status);
    }
}

TEST_F(ClientTest, AQuotedBodyIsCapped) {
    const QByteArray huge(100000, 'x');
    // Both ways of quoting a body are covered: 400 has its own text, 502 goes through the unknown
    // error.
    for (int status : {400, 502}) {
        server.setOverride([&](const FakeRequest &) { return FakeReply::raw(huge, status); });
        const ClientException e = failureOf(client->zorvUser.getUserInfo());
        // The message stays short but still tells the full length of the body.
        EXPECT_LT(e.message().size(), 600);
        EXPECT_TRUE(e.message().contains(QStringLiteral("100000 characters in all"))) << e.what();
    }
}

TEST_F(ClientTest, EveryMethodFailsWithNotFoundOn404) {
    server.setOverride([](const FakeRequest &) { return FakeReply::raw("", 404); });
    const ZorvNoteShare share{.noteId = newUuidText()};
    const QStringList one{QStringLiteral("u")};
    // The wrappers turn the different result types into one, so that a single loop can run them. A
    // coroutine lambda reads its captures from the lambda object, which must therefore outlive the
    // call; the vector keeps them all until the end of the test.
    const std::vector<std::function<QCoro::Task<>()>> calls = {
        [&]() -> QCoro::Task<> { co_await client->zorvUser.getUserInfo(); },
        [&]() -> QCoro::Task<> { co_await client->zorvUser.updateUserInfo(profile); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.queryShareNote(QStringLiteral("u"), QStringLiteral("p")); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.checkPassword(QStringLiteral("u"), QStringLiteral("p")); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.isPublic(QStringLiteral("u")); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.queryShare(QStringLiteral("u")); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.getSharePublicUrl(); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.createShare(share); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.updateShare(share); },
        [&]() -> QCoro::Task<> { co_await client->zorvNoteShare.deleteShare(one); },
        [&]() -> QCoro::Task<> { co_await client->zorvFile.queryFileInfo(QStringLiteral("f")); },
        [&]() -> QCoro::Task<> { co_await client->unifiedQuery.queryPage(QStringLiteral("note"), 1, 500); },
        [&]() -> QCoro::Task<> { co_await client->unifiedQuery.queryCount(std::nullopt); },
        [&]() -> QCoro::Task<> { co_await client->zorvkeepStorage.listFiles(QStringLiteral("/"), false); },
        [&]() -> QCoro::Task<> { co_await client->zorvkeepStorage.deleteFile(QStringLiteral("/a")); },
        [&]() -> QCoro::Task<> { co_await client->zorvkeepStorage.createFolder(QStringLiteral("zorvline_test")); },
        [&]() -> QCoro::Task<> { co_await client->zorvkeepStorage.deleteFolder(QStringLiteral("zorvline_test")); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const ClientException e = failureOf(calls[i]());
        EXPECT_EQ(e.message(), QStringLiteral("Not found"));
        EXPECT_EQ(e.statusCode(), 404);
    }
    // One request for each call: none was refused before it was sent, and none was sent again
    // after the 404.
    EXPECT_EQ(server.requests().size(), qsizetype(calls.size()));
}

TEST_F(ClientTest, AnswersOfTheWrongShapeFail) {
    // The answer is the JSON text "true", not the boolean, and must not be taken for one.
    server.rpc(QStringLiteral("zorvNoteShare"), QStringLiteral("checkPassword"),
               [](const FakeRequest &) { return FakeReply::json("true"); });
    EXPECT_THROW(run(client->zorvNoteShare.checkPassword(QStringLiteral("u"), QStringLiteral("p"))), RecordTypeError);

    // An object of the right outer type that lacks a required key fails as well.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("getUserInfo"),
               [](const FakeRequest &) { return FakeReply::json(Json{{"nickname", "no uuid"}}); });
    EXPECT_THROW(run(client->zorvUser.getUserInfo()), RecordTypeError);

    // A body that isn't JSON is a ClientException, whereas valid JSON of the wrong shape, as
    // above, is a RecordTypeError.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("getUserInfo"),
               [](const FakeRequest &) { return FakeReply::raw("<html>garbage</html>", 200); });
    ClientException e = failureOf(client->zorvUser.getUserInfo());
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("The response is not valid JSON"))) << e.what();

    // The bytes 0xFF and 0xFE never occur in UTF-8. They sit inside quotes, so the body would
    // otherwise look like a JSON text, and the message has to name the encoding.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("getUserInfo"),
               [](const FakeRequest &) { return FakeReply::raw("\"\xff\xfe\"", 200); });
    e = failureOf(client->zorvUser.getUserInfo());
    EXPECT_EQ(e.message(), QStringLiteral("The response is not valid UTF-8"));

    // A failed call leaves nothing behind: the next one works.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("getUserInfo"),
               [](const FakeRequest &) { return FakeReply::json(nullptr); });
    EXPECT_FALSE(run(client->zorvUser.getUserInfo()));
}

TEST_F(ClientTest, AStalledServerTimesOut) {
    // Only the wait for the response is short, so it must be this limit that ends the call.
    const ClientOptions quick{std::chrono::milliseconds(5000), std::chrono::milliseconds(300)};
    Client impatient(server.baseUrl(), keys, quick);
    server.setOverride([](const FakeRequest &) { return FakeReply::stalled(); });
    const auto started = std::chrono::steady_clock::now();
    const ClientException e = failureOf(impatient.zorvUser.getUserInfo());
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(e.message(), QStringLiteral("Response timed out"));
    // Status 0 stands for a call that got no HTTP answer.
    EXPECT_EQ(e.statusCode(), 0);
    // Leaves 50 ms of slack, because a timer may fire slightly early.
    EXPECT_GE(elapsed, quick.responseTimeout - std::chrono::milliseconds(50));
    EXPECT_EQ(server.stalledCount(), 1);

    // Overlapping calls each get their own answer.
    server.setOverride({});
    // QCoro tasks start as soon as they are called, so both requests are under way before the
    // first co_await. Each successful answer adds one, which makes 2 when both arrived.
    auto both = [&]() -> QCoro::Task<int> {
        auto a = client->zorvNoteShare.getSharePublicUrl();
        auto b = client->zorvUser.getUserInfo();
        const QString url = co_await std::move(a);
        const auto info = co_await std::move(b);
        co_return int(!url.isEmpty()) + int(info.has_value());
    };
    EXPECT_EQ(run(both()), 2);
}

TEST_F(ClientTest, NoServerListening) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, and
    // the connection is refused at once instead of timing out.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Client nowhere(QStringLiteral("http://127.0.0.1:%1/").arg(port), keys, options);
    const ClientException e = failureOf(nowhere.zorvUser.getUserInfo());
    // Only the start is compared, because the rest of the text comes from the network layer.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Connection failed"))) << e.what();
    EXPECT_EQ(e.statusCode(), 0);
}

TEST_F(ClientTest, TheKeyNeverReachesTheLog) {
    // Must exist before the call, so that it catches the lines the failure writes.
    zorv::test::LogCapture log;
    server.setOverride([](const FakeRequest &r) {
        // A server that echoes what it got, headers included.
        return FakeReply::raw(r.header("authorization") + " " + r.body, 400);
    });
    const ClientException e = failureOf(client->zorvUser.getUserInfo());
    // An empty override brings the normal answers back, so a successful call is covered by the
    // capture too.
    server.setOverride({});
    run(client->zorvUser.getUserInfo());
    // Shows that the failure was logged and captured; without this line the two checks below would
    // also pass on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("zorvUser.getUserInfo failed: Bad request"))) << log.text().toStdString();
    EXPECT_FALSE(log.contains(kKey));
    // The key must not show up in its Base64 form either, which is how the header carries it and
    // how the server echoed it.
    EXPECT_FALSE(log.contains(QString::fromLatin1(kKey.toUtf8().toBase64())));
}

TEST_F(ClientTest, ModuleEndpointsCarryTheModulePrefix) {
    // The path joins the module name and the endpoint with a dot, and the handler returns the
    // email it received.
    server.rpc(QStringLiteral("auth.email"), QStringLiteral("login"),
               [](const FakeRequest &r) { return FakeReply::json(r.param("email")); });
    EXPECT_EQ(client->modules.auth.moduleName(), QStringLiteral("auth"));
    const QString answer = run(client->modules.auth.callServerEndpoint<QString>(
        QStringLiteral("email"), QStringLiteral("login"), Json{{"email", "a@b.c"}}));
    EXPECT_EQ(answer, QStringLiteral("a@b.c"));
    EXPECT_EQ(lastRequest().path, QStringLiteral("auth.email"));
    // These two endpoints are checked by name only; no call is made.
    EXPECT_EQ(client->zorvTaskStatistic.name(), QStringLiteral("zorvTaskStatistic"));
    EXPECT_EQ(client->upload.name(), QStringLiteral("upload"));
}

TEST_F(ClientTest, FakeServerAnswersRegisteredPaths) {
    server.route("GET", QStringLiteral("versions/latest"),
                 [](const FakeRequest &) { return FakeReply::json(Json{{"version", "1.2.3"}}); });
    // Goes around the RPC client with a plain GET, because this test is about the fake server
    // itself.
    QNetworkAccessManager network;
    auto get = [&](const QString &path) -> QCoro::Task<std::pair<int, QByteArray>> {
        // The coroutine owns the reply, and status and body are copied out before it is deleted at
        // the end.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(server.baseUrl() + path))));
        co_await qCoro(reply.get()).waitForFinished();
        co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    };
    EXPECT_EQ(run(get(QStringLiteral("versions/latest"))), (std::pair<int, QByteArray>{200, R"({"version":"1.2.3"})"}));
    EXPECT_EQ(run(get(QStringLiteral("versions/other"))).first, 404);
    // A request that ended in 404 is recorded like any other.
    EXPECT_EQ(server.requests().last().httpMethod, "GET");
    EXPECT_EQ(server.requests().last().path, QStringLiteral("versions/other"));
}

namespace {
// A loopback listener that never accepts, with its queue full: new connections hang.
class FullListener {
public:
    FullListener() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(_fd, 0);
        // The zeroed address asked for port 0, so the real port is known only after bind and has
        // to be read back.
        socklen_t len = sizeof addr;
        ::getsockname(_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        // The fillers take up the places in the queue and stay members, so their connections hold
        // those places for as long as the listener lives. One that finds the queue full doesn't
        // connect; the wait ends after 200 ms and its result doesn't matter.
        for (auto &socket : _fillers) {
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            socket->waitForConnected(200);
        }
    }
    ~FullListener() { ::close(_fd); }
    quint16 port = 0;

private:
    int _fd = -1;
    std::unique_ptr<QTcpSocket> _fillers[3];
};
} // namespace

TEST_F(ClientTest, AConnectionThatCannotBeMadeTimesOut) {
    FullListener listener;
    // Here only the limit for connecting is short, the reverse of the stalled server test.
    const ClientOptions quick{std::chrono::milliseconds(300), std::chrono::milliseconds(5000)};
    Client unreachable(QStringLiteral("http://127.0.0.1:%1/").arg(listener.port), keys, quick);
    const ClientException e = failureOf(unreachable.zorvUser.getUserInfo());
    EXPECT_EQ(e.message(), QStringLiteral("Connection timed out"));
    EXPECT_EQ(e.statusCode(), 0);
}

namespace {

QString httpsServer(quint16 port) { return QStringLiteral("https://127.0.0.1:%1/").arg(port); }

// The child processes run without the fixture, so they get a key manager of their own, filled with
// the same key.
std::shared_ptr<StoredKeyManager> probeKeys() {
    auto storage = std::make_shared<MemoryKeyStorage>();
    auto keys = std::make_shared<StoredKeyManager>(storage);
    storage->values[keys->keyName()] = kKey;
    return keys;
}

// A fresh process calls a server at an HTTPS address where nothing listens.
constexpr char kCallTlsChild[] = "client-call-tls-back-end";
// A namespace-scope object, constructed before main, which ties the name to the code that the
// child process runs.
const zorv::test::ChildMode callTlsChild(kCallTlsChild, [] {
    Client client(httpsServer(zorv::test::closedLocalPort()), probeKeys());
    return zorv::test::printTlsBackEndLoadsOf([&] {
        // The call has to fail because nothing listens; only the loading of the back end is of
        // interest, so the failure is dropped.
        try {
            zorv::test::run(client.zorvUser.getUserInfo());
        } catch (const ClientException &) {
        }
    });
});

// The client goes while its first HTTPS call waits for the back end: "ended <0|1> status <n>".
constexpr char kClientGoneChild[] = "client-gone-tls-back-end";
const zorv::test::ChildMode clientGoneChild(kClientGoneChild, [] {
    auto client = std::make_unique<Client>(httpsServer(zorv::test::closedLocalPort()), probeKeys());
    bool ended = false;
    // Stays -1 until the call ends, so a call that never ended can't be mistaken for status 0.
    int status = -1;
    // The references are parameters, not captures, so the coroutine keeps them itself. After the
    // co_await it touches only done and code, because the client is already gone by then; both of
    // those outlive it.
    auto call = [](Client &c, bool &done, int &code) -> QCoro::Task<> {
        try {
            co_await c.zorvUser.getUserInfo();
            code = 200;
        } catch (const ClientException &e) {
            code = e.statusCode();
        }
        done = true;
    };
    // The task starts at once and runs up to its first wait, so the call is under way when the
    // client is destroyed.
    auto task = call(*client, ended, status);
    // Nothing ran the event loop: the call waits for the back end's load.
    client.reset();
    // Runs the event loop until the call has ended.
    zorv::test::waitUntil([&] { return ended; });
    QTextStream(stdout) << "ended " << ended << " status " << status << Qt::endl;
    return 0;
});

} // namespace

// The first call finds the TLS back end (its plug-in, the OpenSSL libraries, their ciphers)
// loaded off this thread: the request loaded it here, as the first account call went out.
TEST(ClientTls, TheFirstHttpsCallLoadsTheTlsBackEndOffThisThread) {
    // Counted in a child process, because a back end loads once for each process and an earlier
    // test may already have loaded it in this one. The text means no load on the main thread and
    // one on another.
    EXPECT_EQ(zorv::test::tlsBackEndLoadsOfChild(kCallTlsChild), QStringLiteral("main 0 aside 1"));
}

// A client destroyed while its call waits for the back end: the call fails as one that got no
// answer, and nothing reads the client.
TEST(ClientTls, AClientGoneWhileTheBackEndLoadsFailsItsCallWithoutAnAnswer) {
    const zorv::test::ChildOutcome child = zorv::test::runChildMode(kClientGoneChild);
    // Stops here if the child did not end, since its exit code and output would then say nothing.
    ASSERT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0) << child.err.toStdString();
    // The call ended, and with status 0, the same as when no server answers.
    EXPECT_TRUE(child.out.contains(QLatin1String("ended 1 status 0"))) << child.out.toStdString();
}
