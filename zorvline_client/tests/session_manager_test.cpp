// The session manager of a client against the fake maker server's auth module.
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/test_support.h"
#include "zorvline_client/client.h"
#include "zorvline_client/record_fields.h"
#include "zorvline_client/session_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;

namespace {

// The key holds a colon and non-ASCII characters, so the later comparison with the key the server
// received also covers its encoding on the way.
const QString kSessionKey = QStringLiteral("42:会话-key");

// Keeps the entries in a plain map that stays public: tests seed it as an earlier run would and
// look into it afterwards, past the key manager and the session manager that share it.
class SessionKeyStorage : public KeyStorage {
public:
    // Uses find() instead of operator[], so that asking for a missing key gives nullopt and adds
    // no empty entry that a later count() check would see. A stored empty string still comes back
    // as a value.
    QCoro::Task<std::optional<QString>> getString(QString key) override {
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
};

// Callers vary the user name alone, so the name tells which copy of the account a test is looking
// at. The 345 milliseconds are there to show up in the JSON as ".345Z".
AccountRecord account(const QString &userName) {
    AccountRecord r;
    r.id = 42;
    r.userName = userName;
    r.email = QStringLiteral("ann@example.org");
    r.created = Moment::utc(2024, 5, 1, 9, 30, 12, 345);
    r.imageUrl = QStringLiteral("https://img.invalid/ann.png");
    return r;
}

// Storage, key manager and session manager share one SessionKeyStorage, so what a test puts there
// is what the manager finds, and what the manager writes can be checked there.
class SessionManagerTest : public ::testing::Test {
protected:
    // Builds from the bottom up, as each object takes the ones before it: storage, keys, client,
    // manager. A test may call this again to start with empty storage and a new manager; the
    // server is a plain member and keeps its endpoints and recorded requests.
    void SetUp() override {
        storage = std::make_shared<SessionKeyStorage>();
        keys = std::make_shared<StoredKeyManager>(storage);
        client = std::make_unique<Client>(server.baseUrl(), keys,
                                          ClientOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)});
        manager = std::make_unique<SessionManager>(client->modules.auth, keys, storage);
    }
    // A key and a remembered account, as an earlier run left them.
    void remember(const AccountRecord &r) {
        storage->values[keys->keyName()] = kSessionKey;
        storage->values[manager->userInfoKeyName()] = QString::fromStdString(r.toJson().dump());
    }
    // Counts by path alone, so getUserInfo and signOutDevice requests both add to it. The
    // comparison is a bool that adds 0 or 1.
    int sessionCalls() const {
        int n = 0;
        for (const FakeRequest &r : server.requests())
            n += r.path == QStringLiteral("auth.status");
        return n;
    }

    // Members are destroyed in reverse order, so the server declared first outlives the client and
    // the manager that talk to it.
    FakeMakerServer server;
    std::shared_ptr<SessionKeyStorage> storage;
    std::shared_ptr<StoredKeyManager> keys;
    std::unique_ptr<Client> client;
    std::unique_ptr<SessionManager> manager;
};

} // namespace

TEST(AccountRecordJson, RoundTripsAndRefusesWrongTypes) {
    // The emoji lies outside the basic plane and takes two UTF-16 units in a QString, which makes
    // the round trip cover surrogate pairs as well.
    const AccountRecord r = account(QStringLiteral("安妮 🙂"));
    // Compares the whole text, which pins the order of the fields, the millisecond format of the
    // time and the unescaped UTF-8 output.
    EXPECT_EQ(r.toJson().dump(), R"({"id":42,"userName":"安妮 🙂","email":"ann@example.org",)"
                                 R"("created":"2024-05-01T09:30:12.345Z","imageUrl":"https://img.invalid/ann.png"})");
    EXPECT_EQ(AccountRecord::fromJson(r.toJson()), r);
    // An id is enough for a record: the missing name becomes an empty string, the missing time and
    // image stay unset.
    const AccountRecord bare = AccountRecord::fromJson(Json::parse(R"({"id":7})"));
    EXPECT_EQ(bare.id, 7);
    EXPECT_TRUE(bare.userName.isEmpty());
    EXPECT_FALSE(bare.created || bare.imageUrl);
    // In turn: an id of the wrong type, no id at all, a number as email, a time that can't be
    // parsed, and an array in place of the object.
    for (const char *bad : {R"({"id":"7"})", R"({"userName":"a"})", R"({"id":7,"email":1})",
                            R"({"id":7,"created":"yesterday"})", R"([])"}) {
        EXPECT_THROW(AccountRecord::fromJson(Json::parse(bad)), RecordTypeError) << bad;
    }
}

TEST_F(SessionManagerTest, InitializeRestoresTheRememberedAccountAndRefreshesIt) {
    remember(account(QStringLiteral("old name")));
    server.account.accountsByKey[kSessionKey] = account(QStringLiteral("new name")).toJson();
    int changes = 0;
    // Connected before initialize(), since the signal for the remembered account comes during that
    // call and would otherwise be missed.
    QObject::connect(manager.get(), &SessionManager::signedInUserChanged, [&] { ++changes; });

    test::run(manager->initialize());

    ASSERT_TRUE(manager->isSignedIn());
    EXPECT_EQ(manager->signedInUser()->userName, QStringLiteral("new name"));
    EXPECT_EQ(changes, 2); // remembered, then refreshed
    // The refreshed account must also replace the stored one, or the next start would begin with
    // the old name again.
    EXPECT_EQ(AccountRecord::fromJson(Json::parse(storage->values[manager->userInfoKeyName()].toStdString())).userName,
              QStringLiteral("new name"));
    const FakeRequest &r = server.requests().last();
    EXPECT_EQ(r.path, QStringLiteral("auth.status"));
    EXPECT_EQ(r.rpcMethod, QStringLiteral("getUserInfo"));
    EXPECT_EQ(r.key(), kSessionKey);
}

TEST_F(SessionManagerTest, AFailedRefreshKeepsTheRememberedAccount) {
    // Three stages at which a refresh can fail: the HTTP status, the parsing of the body, and the
    // reading of valid JSON whose id is a string.
    const struct {
        const char *name;
        FakeReply reply;
    } cases[] = {
        {"server error", FakeReply::raw("boom", 500)},
        {"not json", FakeReply::raw("<html>", 200, "text/html")},
        {"unreadable record", FakeReply::json(Json::parse(R"({"id":"x"})"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A manager that has finished initialize() answers later calls at once without asking the
        // server, so each case needs a new one, with fresh storage.
        SetUp();
        remember(account(QStringLiteral("remembered")));
        const FakeReply reply = c.reply;
        server.rpc(QStringLiteral("auth.status"), QStringLiteral("getUserInfo"), [reply](const FakeRequest &) { return reply; });
        // Capturing starts before initialize(), so whatever the failed refresh logs is searched
        // for the session key below.
        test::LogCapture log;
        test::run(manager->initialize());
        ASSERT_TRUE(manager->isSignedIn());
        EXPECT_EQ(manager->signedInUser()->userName, QStringLiteral("remembered"));
        EXPECT_FALSE(log.contains(kSessionKey));
        // Puts the standard account endpoints back in place of this case's handler.
        server.installAccountEndpoints();
    }
}

TEST_F(SessionManagerTest, AnUnreachableServerKeepsTheRememberedAccount) {
    remember(account(QStringLiteral("remembered")));
    // A port where nothing listens any more.
    quint16 port = 0;
    {
        FakeMakerServer gone(false);
        port = gone.port();
    }
    // This second client and manager work on the fixture's keys and storage, which is how the
    // account stored by remember() reaches them.
    Client offline(QStringLiteral("http://127.0.0.1:%1/").arg(port), keys,
                   ClientOptions{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
    SessionManager m(offline.modules.auth, keys, storage);
    test::run(m.initialize());
    ASSERT_TRUE(m.isSignedIn());
    EXPECT_EQ(m.signedInUser()->userName, QStringLiteral("remembered"));
}

TEST_F(SessionManagerTest, WithoutAKeyNobodyIsSignedInAndNothingIsAsked) {
    // Stores the account without its key: a remembered account alone must not count as signed in,
    // nor cause a request.
    storage->values[manager->userInfoKeyName()] = QString::fromStdString(account(QStringLiteral("x")).toJson().dump());
    test::run(manager->initialize());
    EXPECT_FALSE(manager->isSignedIn());
    EXPECT_EQ(sessionCalls(), 0);
}

TEST_F(SessionManagerTest, AServerThatKnowsNoAccountForTheKeySignsItOutHereButKeepsTheKey) {
    remember(account(QStringLiteral("remembered")));
    // No account was registered on the server for this key, so it answers and knows nobody. Unlike
    // a failed refresh, that answer removes the remembered account, while the key stays stored.
    test::run(manager->initialize());
    EXPECT_FALSE(manager->isSignedIn());
    EXPECT_FALSE(storage->values.count(manager->userInfoKeyName()));
    EXPECT_EQ(storage->values[keys->keyName()], kSessionKey);
}

TEST_F(SessionManagerTest, OverlappingInitializeCallsShareOneRun) {
    remember(account(QStringLiteral("r")));
    server.account.accountsByKey[kSessionKey] = account(QStringLiteral("s")).toJson();
    bool firstDone = false, secondDone = false;
    auto first = test::spawnTask([&]() -> QCoro::Task<> {
        co_await manager->initialize();
        firstDone = true;
    });
    auto second = test::spawnTask([&]() -> QCoro::Task<> {
        co_await manager->initialize();
        secondDone = true;
    });
    // Both flags have to turn true: the second caller must be resumed when the shared run ends,
    // not just be kept from sending its own request.
    ASSERT_TRUE(test::waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(sessionCalls(), 1);
    EXPECT_EQ(manager->signedInUser()->userName, QStringLiteral("s"));
    test::run(manager->initialize()); // done: answers at once
    EXPECT_EQ(sessionCalls(), 1);
}

TEST_F(SessionManagerTest, SignOutForgetsTheAccountAndKeyOnlyWhenTheServerAgrees) {
    server.account.accountsByKey[kSessionKey] = account(QStringLiteral("ann")).toJson();
    // Signs in directly with a key and an account, without initialize(); the server already knows
    // the same key, so the last sign-out can succeed.
    test::run(manager->registerSignedInUser(kSessionKey, account(QStringLiteral("ann"))));
    ASSERT_TRUE(manager->isSignedIn());

    // Refused (a server error, then a "no"): everything stays.
    server.rpc(QStringLiteral("auth.status"), QStringLiteral("signOutDevice"),
               [](const FakeRequest &) { return FakeReply::raw("", 500); });
    // A server error comes back as false, not as an exception, just like the refusal below.
    EXPECT_FALSE(test::run(manager->signOutDevice()));
    server.rpc(QStringLiteral("auth.status"), QStringLiteral("signOutDevice"),
               [](const FakeRequest &) { return FakeReply::json(false); });
    EXPECT_FALSE(test::run(manager->signOutDevice()));
    EXPECT_TRUE(manager->isSignedIn());
    EXPECT_EQ(test::run(keys->get()), kSessionKey);

    server.installAccountEndpoints();
    EXPECT_TRUE(test::run(manager->signOutDevice()));
    EXPECT_FALSE(manager->isSignedIn());
    // The key is looked up through the key manager and then in the raw storage, so a copy left in
    // either place would show.
    EXPECT_FALSE(test::run(keys->get()));
    EXPECT_FALSE(storage->values.count(keys->keyName()));
    EXPECT_FALSE(storage->values.count(manager->userInfoKeyName()));
    EXPECT_FALSE(server.account.accountsByKey.count(kSessionKey));
}
