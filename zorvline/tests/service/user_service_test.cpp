// The account state: login information and servers in the real configuration
// store, the account client and its session manager against the fake server.
#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "features/account/service/local_rpc_storage.h"
#include "features/account/service/user_service.h"
#include "core/utils/current_user.h"
#include "testsupport/test_support.h"
#include "zorvline_client/client.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/secret_store.h"

#include <QCoroSignal>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeRequest;

namespace {

// Exercises the account service from stored login text to a signed-in client, with a fake server
// and a secret store whose reads can be held back or made to fail. signUp puts a key into the
// secret store and the matching account on the server; a build for that e-mail reads the key and
// signs in with it. A build runs either for a caller that awaits createRpcClient or in the
// background when a getter finds no client. The service and the configuration store outlive a
// single test, so SetUp and TearDown reset them, and TearDown first waits for builds still
// running.
const QString kAccountKey = QStringLiteral("7:account-key-Ω");
// The second half of a slot name: the hash of server address and e-mail comes first, then a
// hyphen, then this.
const QString kKeyName = QStringLiteral("zorvline_authentication_key_production");

// A secret store whose reads of chosen names wait until they are let go.
class GatedSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Counted before the failure and the gate, so the number tells how often a read was asked
        // for, not how often one succeeded.
        ++reads[key];
        if (failing.count(key))
            throw SecretStoreError("the keyring is locked");
        // The signal does not say which name was opened, so a reader of another name wakes up too,
        // finds its own still gated and waits again.
        while (gated.count(key)) {
            auto opened = qCoro(this, &GatedSecretStore::gateOpened);
            co_await std::move(opened);
        }
        // Looked up after the wait, so a value written or removed while the gate was shut counts.
        auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> write(QString key, QString value) override {
        values[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        values.erase(key);
        co_return;
    }
    // The name leaves the set before the signal goes out. The other way round, a woken reader
    // could find it still gated and wait for a signal that does not come again.
    void open(const QString &key) {
        gated.erase(key);
        Q_EMIT gateOpened();
    }
    std::map<QString, QString> values;
    // Lets a test prove that several requests shared one build: a second build would read the key
    // a second time.
    std::map<QString, int> reads;
    // A name in both sets fails at once, because failure is checked before the gate.
    std::set<QString> gated, failing;
Q_SIGNALS:
    void gateOpened();
};

// E-mail and image address follow from the name, so a test can predict both from the name it
// chose.
AccountRecord accountNamed(std::int64_t id, const QString &name) {
    AccountRecord r;
    r.id = id;
    r.userName = name;
    r.email = name + QStringLiteral("@example.org");
    r.imageUrl = QStringLiteral("https://img.invalid/%1.png").arg(name);
    return r;
}

class UserServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        // The service takes the server address from this key, so it has to be in place before a
        // test starts a build.
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, server.baseUrl());
        secrets = std::make_shared<GatedSecretStore>();
        SecretStore::setInstance(secrets);
        userCacheService().resetForTests();
    }
    void TearDown() override {
        // A build still running would go on using the configuration store and the fake server
        // while they are taken down.
        EXPECT_TRUE(test::waitUntil([] { return userCacheService().pendingBuildCount() == 0; }));
        userCacheService().resetForTests();
        // One test installs providers that lead to this service; empty ones keep them from
        // answering in a later test.
        CurrentUser::setProvider({});
        CurrentUser::setClientProvider({});
        configService().resetForTests();
    }
    // Writes the text past the service, so that malformed login information can be stored as well.
    static void storeLoginInfo(const std::string &text) {
        configService().writeConfig<QString>(UserServiceImpl::kLoginInfoKey, QString::fromStdString(text));
    }
    // The slot of an account's key, with the key and the server's account record.
    QString signUp(const QString &email, const QString &key, const AccountRecord &record) {
        // Must be put together exactly as the service does it; with any difference a build would
        // look in another slot and find no key.
        const QString slot = LocalRpcStorage::prefixFor(server.baseUrl(), email) + u'-' + kKeyName;
        secrets->values[slot] = key;
        // The server finds the account by its key, so the same key has to be in both places for
        // the sign-in to succeed.
        server.account.accountsByKey[key] = record.toJson();
        return slot;
    }
    static UserServiceImpl &users() { return userCacheService(); }

    QTemporaryDir dir;
    FakeMakerServer server;
    std::shared_ptr<GatedSecretStore> secrets;
};

} // namespace

TEST_F(UserServiceTest, LoginInformationReadsAsTheDesignSays) {
    // The user id is accepted as the number 42 or as the text "42"; "abc" and 4.5 read as absent.
    // Text that is not JSON, or is an array instead of an object, leaves every getter at its
    // default.
    const struct {
        const char *stored;
        std::optional<QString> email;
        std::optional<std::int64_t> userId;
        bool isLocal;
    } cases[] = {
        {"", std::nullopt, std::nullopt, false},
        {"not json", std::nullopt, std::nullopt, false},
        {R"(["a@b.c"])", std::nullopt, std::nullopt, false},
        {R"({"email":"a@b.c","userId":"42"})", QStringLiteral("a@b.c"), 42, false},
        {R"({"email":"a@b.c","userId":42,"isLocalStorage":true})", QStringLiteral("a@b.c"), 42, true},
        {R"({"userId":"abc"})", std::nullopt, std::nullopt, false},
        {R"({"userId":4.5})", std::nullopt, std::nullopt, false},
        // Mistyped values read as absent instead of failing the getter.
        {R"({"email":17,"isLocalStorage":"yes"})", std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        storeLoginInfo(c.stored);
        test::LogCapture log;
        EXPECT_EQ(users().currentUserEmail(), c.email);
        EXPECT_EQ(users().currentLocalUserId(), c.userId);
        EXPECT_EQ(users().currentIsLocal(), c.isLocal);
    }
    test::LogCapture log;
    // A value of the wrong type does not fail the getter, but it leaves a line in the log that
    // names the field.
    storeLoginInfo(R"({"email":17,"isLocalStorage":"yes"})");
    users().currentUserEmail();
    users().currentIsLocal();
    EXPECT_TRUE(log.contains(QStringLiteral("\"email\" has another type")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"isLocalStorage\" has another type")));
}

TEST_F(UserServiceTest, WithoutAStoredEmailNothingIsBuilt) {
    // A mistyped e-mail counts as none, so the getters below have nothing to build for and must
    // not start a build.
    storeLoginInfo(R"({"email":17})");
    EXPECT_FALSE(users().getCurrentClient());
    EXPECT_FALSE(users().getCurrentSessionManager());
    EXPECT_EQ(users().pendingBuildCount(), 0);
    EXPECT_FALSE(users().currentUserIcon());
}

TEST_F(UserServiceTest, SaveAndClearWriteTheKeyAndNotifyEvenPastAFailingListener) {
    int calls = 0;
    // Added before the counting listener, so an exception that ended the round of notifications
    // would leave the count short.
    const auto failing = users().addListener([] { throw std::runtime_error("listener broke"); });
    const auto counting = users().addListener([&] { ++calls; });
    test::LogCapture log;
    test::run(users().saveCurrentLoginInfo(Json{{"email", "ann@example.org"}, {"loginTime", "2024-05-01T09:30:12.000"}}));
    EXPECT_EQ(configService().readConfig<QString>(UserServiceImpl::kLoginInfoKey),
              QStringLiteral(R"({"email":"ann@example.org","loginTime":"2024-05-01T09:30:12.000"})"));
    EXPECT_EQ(users().currentUserEmail(), QStringLiteral("ann@example.org"));
    test::run(users().clearCurrentLoginInfo());
    EXPECT_EQ(configService().readConfig<QString>(UserServiceImpl::kLoginInfoKey), QString());
    EXPECT_FALSE(users().currentUserEmail());
    // One call for the save and one for the clearing, both made although the other listener threw.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("listener broke")));
    users().removeListener(failing);
    users().removeListener(counting);
}

TEST_F(UserServiceTest, ServerListAndSelectedServer) {
    // The second entry has a null name and lacks the other fields. Both forms read as absent, and
    // writing the entry back gives null for each of them.
    const std::string two = R"([{"uuid":"s1","name":"家里","address":"https://nas.local/","folder":"/z","type":"local","official":false},)"
                            R"({"uuid":"s2","name":null}])";
    configService().writeConfig<QString>(UserServiceImpl::kServerListKey, QString::fromStdString(two));
    const QList<ServerEntry> list = users().getServerList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).name, QStringLiteral("家里"));
    EXPECT_EQ(list.at(0).official, false);
    EXPECT_FALSE(list.at(1).address);
    EXPECT_EQ(list.at(1).toJson().dump(),
              R"({"uuid":"s2","name":null,"address":null,"folder":null,"type":null,"official":null})");
    // Only the uuid is set here, yet the entry equals the full one from the list: differences in
    // the other fields do not count.
    ServerEntry same;
    same.uuid = QStringLiteral("s1");
    EXPECT_TRUE(list.at(0) == same);

    // One bad entry discards the whole list: in the first text "s1" is well formed, but the number
    // as the name of "s2" leaves the result empty.
    for (const char *bad : {R"([{"uuid":"s1"},{"uuid":"s2","name":5}])", "{}", "", "[1]", R"([{"official":"yes"}])"}) {
        configService().writeConfig<QString>(UserServiceImpl::kServerListKey, QString::fromUtf8(bad));
        EXPECT_TRUE(users().getServerList().isEmpty()) << bad;
    }
    configService().writeConfig<QString>(UserServiceImpl::kSelectedServerKey, QStringLiteral(R"({"uuid":"s9","type":"local"})"));
    ASSERT_TRUE(users().getSelectedServer());
    EXPECT_EQ(users().getSelectedServer()->type, QStringLiteral("local"));
    // An array, a number as uuid, broken JSON and empty text all read as no selected server,
    // without an exception.
    for (const char *bad : {"[]", R"({"uuid":1})", "x", ""}) {
        configService().writeConfig<QString>(UserServiceImpl::kSelectedServerKey, QString::fromUtf8(bad));
        EXPECT_FALSE(users().getSelectedServer()) << bad;
    }
}

TEST_F(UserServiceTest, KeySlotsAreTheHashOfServerUrlAndEmail) {
    // The expected value is fixed because stored keys are found by it: a change in how the hash is
    // made would leave them out of reach.
    EXPECT_EQ(LocalRpcStorage::prefixFor(QStringLiteral("https://api.zorvline.invalid/"), QStringLiteral("ann@example.org")),
              QStringLiteral("2bb6edfc1304a900051f5958f845dd4f6578f7cc07f783ac0e737e5250feed88"));
    const QString a = LocalRpcStorage::prefixFor(QStringLiteral("https://one/"), QStringLiteral("a@x"));
    // Changing the e-mail alone or the address alone gives another prefix, so accounts on one
    // server, and one e-mail on two servers, keep separate keys.
    EXPECT_NE(a, LocalRpcStorage::prefixFor(QStringLiteral("https://one/"), QStringLiteral("b@x")));
    EXPECT_NE(a, LocalRpcStorage::prefixFor(QStringLiteral("https://two/"), QStringLiteral("a@x")));
    LocalRpcStorage storage(a);
    test::run(storage.setString(kKeyName, kAccountKey));
    EXPECT_EQ(secrets->values.at(a + QStringLiteral("-") + kKeyName), kAccountKey);
    // The key goes to the secret store alone, with no copy in the configuration store.
    EXPECT_FALSE(configService().readRaw(a + QStringLiteral("-") + kKeyName));
}

TEST_F(UserServiceTest, AKeyLeftInTheConfigurationStoreMovesIntoTheSecretStoreOnFirstRead) {
    LocalRpcStorage storage(QStringLiteral("p"));
    const QString slot = storage.slot(kKeyName);
    // Puts the key where the secret store does not have it, so the first read has to fall back on
    // the configuration store.
    configService().writeConfig<QString>(slot, kAccountKey);
    test::LogCapture log;
    EXPECT_EQ(test::run(storage.getString(kKeyName)), kAccountKey);
    EXPECT_EQ(secrets->values.at(slot), kAccountKey);
    EXPECT_FALSE(configService().readConfig<QString>(slot));
    // The configuration copy is gone by now, so this answer comes from the secret store.
    EXPECT_EQ(test::run(storage.getString(kKeyName)), kAccountKey);

    // A new key leaves no older copy in the clear; removing clears both.
    configService().writeConfig<QString>(slot, QStringLiteral("stale"));
    test::run(storage.setString(kKeyName, QStringLiteral("fresh")));
    EXPECT_FALSE(configService().readConfig<QString>(slot));
    configService().writeConfig<QString>(slot, QStringLiteral("stale"));
    test::run(storage.remove(kKeyName));
    // Reading again matters here: a copy left in the configuration store would be moved across by
    // this read and bring the removed key back.
    EXPECT_FALSE(test::run(storage.getString(kKeyName)));
    EXPECT_FALSE(configService().readConfig<QString>(slot));
    // The capture covers the move, the overwrite and the removal, so a key written to the log in
    // any of them is found.
    EXPECT_FALSE(log.contains(kAccountKey));
    EXPECT_FALSE(log.contains(QStringLiteral("stale")));
}

TEST_F(UserServiceTest, CreateRpcClientBuildsTheSignedInAccountAndFillsTheCurrentUserSlots) {
    signUp(QStringLiteral("ann@example.org"), kAccountKey, accountNamed(42, QStringLiteral("ann")));
    installCurrentUserSlots();
    int notified = 0;
    const auto id = users().addListener([&] { ++notified; });
    test::LogCapture log;

    const std::shared_ptr<Client> client = test::run(users().createRpcClient(QStringLiteral("ann@example.org")));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->serverUrl(), server.baseUrl());
    EXPECT_EQ(users().getCurrentClient(), client);
    ASSERT_TRUE(users().getCurrentSessionManager());
    EXPECT_TRUE(users().getCurrentSessionManager()->isSignedIn());
    EXPECT_EQ(users().currentUserIcon(), QStringLiteral("https://img.invalid/ann.png"));
    // At least one, because the number of notifications during a build is not part of what this
    // test fixes.
    EXPECT_GE(notified, 1);
    EXPECT_EQ(CurrentUser::idText(), QStringLiteral("42"));
    EXPECT_EQ(CurrentUser::client(), client);
    // The key reaches the server unchanged, its non-ASCII letter included.
    EXPECT_EQ(server.requests().last().key(), kAccountKey);

    // Signing out at the server empties the slots and notifies.
    const int before = notified;
    EXPECT_TRUE(test::run(users().getCurrentSessionManager()->signOutDevice()));
    EXPECT_GT(notified, before);
    EXPECT_FALSE(CurrentUser::idText());
    EXPECT_FALSE(users().currentUserIcon());
    EXPECT_FALSE(log.contains(kAccountKey));
    users().removeListener(id);
}

TEST_F(UserServiceTest, TheFirstLazyGetterAnswersNoneAndTheBuiltClientAfterTheNotification) {
    signUp(QStringLiteral("ann@example.org"), kAccountKey, accountNamed(42, QStringLiteral("ann")));
    storeLoginInfo(R"({"email":"ann@example.org"})");
    bool notified = false;
    const auto id = users().addListener([&] { notified = true; });
    // The getter cannot wait, so it starts the build, answers none and leaves it to the listener
    // to report the client.
    EXPECT_FALSE(users().getCurrentClient());
    EXPECT_FALSE(users().getCurrentSessionManager()); // joins the build under way
    EXPECT_EQ(users().pendingBuildCount(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return notified; }));
    EXPECT_TRUE(users().getCurrentClient());
    EXPECT_EQ(users().getCurrentSessionManager()->signedInUser()->userName, QStringLiteral("ann"));
    // Two getters asked before the build was done, and one read of the key shows that they shared
    // it.
    EXPECT_EQ(secrets->reads[LocalRpcStorage::prefixFor(server.baseUrl(), QStringLiteral("ann@example.org")) + u'-' + kKeyName], 1);
    users().removeListener(id);
}

// A lazy build for the stored e-mail that ends after someone signed in as another user
// never replaces the newer client.
TEST_F(UserServiceTest, AnOlderBuildNeverReplacesTheClientOfANewerSignIn) {
    const QString oldSlot = signUp(QStringLiteral("old@example.org"), QStringLiteral("old-key"), accountNamed(1, QStringLiteral("old")));
    signUp(QStringLiteral("new@example.org"), QStringLiteral("new-key"), accountNamed(2, QStringLiteral("new")));
    storeLoginInfo(R"({"email":"old@example.org"})");
    // Shut before the first getter runs, so the old build is sure to stop at its key read.
    secrets->gated.insert(oldSlot);

    EXPECT_FALSE(users().getCurrentClient()); // the old build waits at the keyring
    // The gate holds the old slot only, so this later build overtakes the first one and its client
    // is the one held.
    const std::shared_ptr<Client> fresh = test::run(users().createRpcClient(QStringLiteral("new@example.org")));
    EXPECT_EQ(users().getCurrentClient(), fresh);

    secrets->open(oldSlot);
    // Without this wait the next check could pass simply because the old build had not ended yet.
    ASSERT_TRUE(test::waitUntil([] { return userCacheService().pendingBuildCount() == 0; }));
    EXPECT_EQ(users().getCurrentClient(), fresh);
    EXPECT_EQ(users().getCurrentSessionManager()->signedInUser()->userName, QStringLiteral("new"));
}

// Requests for one e-mail share one build; the build answers the latest of them.
TEST_F(UserServiceTest, BuildsForOneEmailAreSharedAndTheLatestRequestWins) {
    const QString oldSlot = signUp(QStringLiteral("old@example.org"), QStringLiteral("old-key"), accountNamed(1, QStringLiteral("old")));
    signUp(QStringLiteral("new@example.org"), QStringLiteral("new-key"), accountNamed(2, QStringLiteral("new")));
    storeLoginInfo(R"({"email":"old@example.org"})");
    secrets->gated.insert(oldSlot);

    EXPECT_FALSE(users().getCurrentClient());
    EXPECT_FALSE(users().getCurrentClient());
    EXPECT_EQ(users().pendingBuildCount(), 1);
    // Completes while the build for "old" is still held, so at this point "new" is the latest
    // request.
    test::run(users().createRpcClient(QStringLiteral("new@example.org")));
    // Asked for again after "new": the shared build now answers the latest request.
    std::shared_ptr<Client> joined;
    // Joins the held build instead of starting another. Unlike in the test before, "old" has now
    // been asked for last, so its client may replace the newer one.
    auto asking = test::spawnTask([&]() -> QCoro::Task<> { joined = co_await users().createRpcClient(QStringLiteral("old@example.org")); });
    secrets->open(oldSlot);
    ASSERT_TRUE(test::waitUntil([&] { return joined != nullptr; }));
    // Two getters and one awaited call for this e-mail led to a single read of its key.
    EXPECT_EQ(secrets->reads[oldSlot], 1);
    EXPECT_EQ(users().getCurrentClient(), joined);
    EXPECT_EQ(users().getCurrentSessionManager()->signedInUser()->userName, QStringLiteral("old"));
}

TEST_F(UserServiceTest, AFailedBuildHoldsNothingAndFailsOnlyTheCallerThatWaits) {
    const QString slot = LocalRpcStorage::prefixFor(server.baseUrl(), QStringLiteral("ann@example.org")) + u'-' + kKeyName;
    secrets->failing.insert(slot);
    // The caller that awaits the build receives the original exception type.
    EXPECT_THROW(test::run(users().createRpcClient(QStringLiteral("ann@example.org"))), SecretStoreError);
    EXPECT_FALSE(users().getCurrentClient());
    // Stored only now: before this the getter had no e-mail and could not start a build of its
    // own.
    storeLoginInfo(R"({"email":"ann@example.org"})");
    test::LogCapture log;
    // The same failure behind a getter does not reach its caller, who just gets no client; the log
    // is where it shows.
    EXPECT_FALSE(users().getCurrentClient());
    ASSERT_TRUE(test::waitUntil([] { return userCacheService().pendingBuildCount() == 0; }));
    EXPECT_FALSE(users().getCurrentClient());
    EXPECT_TRUE(log.contains(QStringLiteral("building the account client failed")));
}

TEST_F(UserServiceTest, InitCurrentRpcClientUsesTheStoredEmailOrNone) {
    // No login information is stored, so the result is a client that is not signed in, and not a
    // null pointer.
    const std::shared_ptr<Client> anonymous = test::run(users().initCurrentRpcClient());
    ASSERT_TRUE(anonymous);
    EXPECT_FALSE(users().getCurrentSessionManager()->isSignedIn());
    EXPECT_EQ(test::run(users().initCurrentRpcClient()), anonymous); // held: answered at once
    EXPECT_EQ(UserServiceImpl::apiServerUrl(), server.baseUrl());
    // The address is stored without its final slash and read back with one. Since the address goes
    // into the slot hash, the two spellings would otherwise lead to two different key slots.
    configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, QStringLiteral("https://api.example.invalid"));
    EXPECT_EQ(UserServiceImpl::apiServerUrl(), QStringLiteral("https://api.example.invalid/"));
}

#include "user_service_test.moc"
