// The store of server accounts saved for import: the list in the configuration
// store, every password only in the secret store, one change at a time.
#include "core/config/config_service.h"
#include "core/utils/argument_error.h"
#include "features/import_export/service/import/import_account.h"
#include "features/account/service/user_service.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/secret_store.h"

#include <QCoro/QCoroTimer>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// A secret store whose writes finish on a later turn of the event loop, as the keyring's do.
class SlowSecretStore : public MemorySecretStore {
public:
    // The parameters are taken by value because the coroutine suspends before it uses them, and
    // references could dangle by then.
    QCoro::Task<> write(QString key, QString value) override {
        // The pause lets a second store operation start while the first is still in the middle of
        // its own, which the plain memory store would hardly allow.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await MemorySecretStore::write(key, value);
    }
};

// Gives each test an empty configuration folder and an empty secret store, and keeps a handle on
// the latter so that tests can look past the service at what was really stored.
class ImportAccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        // The store member is constructed before SetUp runs, yet the tests expect its passwords in
        // this object, so they rely on the instance being looked up at use and not at
        // construction.
        SecretStore::setInstance(secrets);
    }
    void TearDown() override { configService().resetForTests(); }

    // Leaves uuid and createdAt unset, which is what makes addAccount treat the account as new.
    ImportAccount account(const QString &user, const QString &password) {
        ImportAccount a;
        a.server = QStringLiteral("https://sync.example.org/");
        a.username = user;
        a.password = password;
        a.isOfficial = false;
        return a;
    }
    // Returns the list as the raw JSON text in the configuration, bypassing the service; a missing
    // key gives an empty string.
    QString storedList() const {
        return configService().readConfig<QString>(ImportAccountService::kAccountListKey).value_or(QString());
    }
    // Every byte the configuration store wrote to disk.
    QByteArray configBytes() {
        auto box = test::run(BoxStore::instance().openBox(QStringLiteral("config")));
        // Pending writes go to disk first; otherwise a search for a password could come up empty
        // just because nothing had been written yet.
        EXPECT_TRUE(box->flushSync());
        QByteArray all;
        // Walks subfolders as well and joins all readable files, so the search does not depend on
        // how the store names or splits them.
        QDirIterator it(configDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    QTemporaryDir configDir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    ImportAccountServiceImpl store;
};

} // namespace

TEST_F(ImportAccountStoreTest, AddingGivesANewAccountAUuidAndACreationTimeAndAppendsIt) {
    // Taken before the first add, so it is a lower bound for the creation time without fixing an
    // exact value.
    const Moment before = Moment::now();
    const ImportAccount first = test::run(store.addAccount(account(QStringLiteral("甲@example.org"), QStringLiteral("pw-甲-1"))));
    const ImportAccount second = test::run(store.addAccount(account(QStringLiteral("b@example.org"), QStringLiteral("pw-b-2"))));
    ASSERT_TRUE(first.uuid && second.uuid);
    // 32 hex digits and 4 hyphens. The version digit opens the third group, after 8 + 1 + 4 + 1 =
    // 14 characters, hence index 14 below.
    EXPECT_EQ(first.uuid->size(), 36);
    EXPECT_EQ(first.uuid->at(14), u'4'); // version 4
    EXPECT_NE(*first.uuid, *second.uuid);
    ASSERT_TRUE(first.createdAt);
    EXPECT_GE(*first.createdAt, before);

    const QList<ImportAccount> all = test::run(store.getAllAccounts());
    ASSERT_EQ(all.size(), 2);
    // The list keeps the order of adding, and each password comes back joined to its own account.
    EXPECT_EQ(all[0].username, QStringLiteral("甲@example.org"));
    EXPECT_EQ(all[0].password, QStringLiteral("pw-甲-1"));
    EXPECT_EQ(all[1].password, QStringLiteral("pw-b-2"));
    EXPECT_FALSE(all[0].isOfficial);
    EXPECT_EQ(test::run(store.queryAccount(*second.uuid))->username, QStringLiteral("b@example.org"));
    // An unknown uuid is an ordinary empty answer here, whereas updateAccount throws for one.
    EXPECT_FALSE(test::run(store.queryAccount(QStringLiteral("no-such-uuid"))));
}

TEST_F(ImportAccountStoreTest, AddingAKnownUuidReplacesTheAccountInItsPlaceAndKeepsItsCreationTime) {
    const ImportAccount first = test::run(store.addAccount(account(QStringLiteral("a@example.org"), QStringLiteral("old-pw"))));
    test::run(store.addAccount(account(QStringLiteral("b@example.org"), QStringLiteral("pw-b"))));
    ImportAccount changed = account(QStringLiteral("a2@example.org"), QStringLiteral("new-pw"));
    changed.uuid = first.uuid;
    // A creation time supplied with a known uuid is ignored: both the returned account and the
    // stored one keep the time of the first add.
    changed.createdAt = Moment::local(2001, 1, 1);
    const ImportAccount stored = test::run(store.addAccount(changed));
    EXPECT_EQ(stored.createdAt, first.createdAt);

    const QList<ImportAccount> all = test::run(store.getAllAccounts());
    ASSERT_EQ(all.size(), 2);
    // The replaced account stays at index 0, ahead of the one added after it, and is not moved to
    // the end.
    EXPECT_EQ(all[0].uuid, first.uuid);
    EXPECT_EQ(all[0].username, QStringLiteral("a2@example.org"));
    EXPECT_EQ(all[0].password, QStringLiteral("new-pw"));
    EXPECT_EQ(all[0].createdAt, first.createdAt);
}

// The two operations differ for a uuid that is not stored: updating throws, deleting does nothing.
// An empty uuid is an error for both.
TEST_F(ImportAccountStoreTest, UpdatingAndDeletingNeedAKnownUuid) {
    ImportAccount unknown = account(QStringLiteral("x@example.org"), QStringLiteral("pw"));
    unknown.uuid = QStringLiteral("3f2c8e0a-0000-4000-8000-000000000001");
    try {
        test::run(store.updateAccount(unknown));
        // FAIL leaves the test at once, so a missing exception cannot be taken for the right one.
        FAIL() << "an unknown uuid was updated";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("账户不存在，UUID: 3f2c8e0a-0000-4000-8000-000000000001"));
    }
    // The optional now holds an empty string, which is not the same as holding no value, and it
    // gets a message of its own.
    unknown.uuid = QString();
    try {
        test::run(store.updateAccount(unknown));
        FAIL() << "an empty uuid was updated";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("UUID不能为空"));
    }
    EXPECT_THROW(test::run(store.deleteAccount(QString())), ArgumentError);

    const ImportAccount kept = test::run(store.addAccount(account(QStringLiteral("k@example.org"), QStringLiteral("pw-k"))));
    const ImportAccount gone = test::run(store.addAccount(account(QStringLiteral("g@example.org"), QStringLiteral("pw-g"))));
    test::run(store.deleteAccount(QStringLiteral("not-stored"))); // no error
    test::run(store.deleteAccount(*gone.uuid));
    const QList<ImportAccount> all = test::run(store.getAllAccounts());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].uuid, kept.uuid);
    // The password of the removed account left the secret store with it.
    EXPECT_FALSE(test::run(secrets->read(ImportAccountServiceImpl::secretKeyName(*gone.uuid))));
    // The other account's secret must survive, so deletion goes by the key of one uuid and does
    // not clear the store.
    EXPECT_EQ(test::run(secrets->read(ImportAccountServiceImpl::secretKeyName(*kept.uuid))), QStringLiteral("pw-k"));
}

TEST_F(ImportAccountStoreTest, PasswordsLiveOnlyInTheSecretStore) {
    // The random part makes the text unique, so a match in the files can only be this password.
    const QString password = QStringLiteral("s3cr3t-密码-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const ImportAccount a = test::run(store.addAccount(account(QStringLiteral("p@example.org"), password)));
    EXPECT_FALSE(storedList().contains(password));
    // Not even the field name may appear, which also rules out a blank or masked password in the
    // list.
    EXPECT_FALSE(storedList().contains(QStringLiteral("password")));
    EXPECT_FALSE(configBytes().contains(password.toUtf8()));
    EXPECT_EQ(test::run(secrets->read(ImportAccountServiceImpl::secretKeyName(*a.uuid))), password);
    const Json list = Json::parse(storedList().toStdString());
    ASSERT_TRUE(list.is_array());
    // The stored entry equals toJson of the returned account, although that account carries its
    // password, so toJson has to leave the password out.
    EXPECT_EQ(list[0], a.toJson());
    EXPECT_EQ(list[0].size(), 6u); // uuid, server, username, isOfficial, createdAt, lastUsed
}

TEST_F(ImportAccountStoreTest, APasswordLeftInTheListByAnEarlierVersionMovesIntoTheSecretStoreOnFirstRead) {
    // An entry with a plain password and with neither createdAt nor lastUsed, which reading has to
    // accept.
    const Json legacy = Json::array({Json{{"uuid", "11111111-2222-4333-8444-555555555555"},
                                          {"server", "https://old.example.org/"},
                                          {"username", "old@example.org"},
                                          {"password", "legacy-密码"},
                                          {"isOfficial", false}}});
    configService().writeConfig<QString>(ImportAccountService::kAccountListKey, QString::fromStdString(legacy.dump()));

    // This read also writes: it moves the password to the secret store and stores the list again
    // without it.
    const QList<ImportAccount> all = test::run(store.getAllAccounts());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].password, QStringLiteral("legacy-密码"));
    // Looks for the ASCII part alone, so it would also match if the other characters had been
    // escaped in the JSON.
    EXPECT_FALSE(storedList().contains(QStringLiteral("legacy")));
    // The list with the password was put into this same store before the read, so its bytes must
    // be gone from the files as well as from the current value.
    EXPECT_FALSE(configBytes().contains(QByteArray("legacy-密码")));
    EXPECT_EQ(test::run(secrets->read(ImportAccountServiceImpl::secretKeyName(QStringLiteral("11111111-2222-4333-8444-555555555555")))),
              QStringLiteral("legacy-密码"));
    // Read again, now from the secret store.
    EXPECT_EQ(test::run(store.getAllAccounts())[0].password, QStringLiteral("legacy-密码"));
}

TEST_F(ImportAccountStoreTest, StoredValuesThatAreNoAccountListReadAsNone) {
    const struct {
        const char *name;
        // Three cases are strings whose content is no array, and one is no string at all; a typed
        // string write could not produce the number, hence writeRaw.
        Json value;
    } cases[] = {{"an object", Json("{\"uuid\":\"x\"}")},
                 {"bad JSON", Json("[{")},
                 {"a number", Json(5)},
                 {"empty", Json("")}};
    for (const auto &c : cases) {
        configService().writeRaw(ImportAccountService::kAccountListKey, c.value);
        EXPECT_TRUE(test::run(store.getAllAccounts()).isEmpty()) << c.name;
    }
    // Missing keys take their defaults.
    configService().writeConfig<QString>(ImportAccountService::kAccountListKey, QStringLiteral("[{\"uuid\":\"u1\"}]"));
    const QList<ImportAccount> all = test::run(store.getAllAccounts());
    ASSERT_EQ(all.size(), 1);
    // An entry with nothing but a uuid is taken for an account on the default API server, and so
    // as an official one, while the missing creation time stays unset and is not invented.
    EXPECT_EQ(all[0].server, UserServiceImpl::apiServerUrl());
    EXPECT_TRUE(all[0].isOfficial);
    EXPECT_EQ(all[0].username, QString());
    EXPECT_FALSE(all[0].createdAt);
    // An empty uuid is looked up without reading the store.
    configService().resetForTests();
    EXPECT_FALSE(test::run(store.queryAccount(QString())));
}

// Each add changes the same stored list. If the second one read it before the first had saved, it
// would write back a list without the first account, so the changes have to run one after another.
TEST_F(ImportAccountStoreTest, TwoAddsStartedTogetherKeepBothAccounts) {
    auto slow = std::make_shared<SlowSecretStore>();
    SecretStore::setInstance(slow);
    // Hides the fixture's store and is handed the slow secret store directly. It receives a raw
    // pointer, so the shared pointer above has to outlive it.
    ImportAccountServiceImpl store(&configService(), slow.get());
    // A QCoro task starts running when it is called, so all three operations are under way before
    // the first is waited for.
    auto first = store.addAccount(account(QStringLiteral("one@example.org"), QStringLiteral("pw-1")));
    auto second = store.addAccount(account(QStringLiteral("two@example.org"), QStringLiteral("pw-2")));
    // Deleting an unknown uuid must not put back a list it read before the adds were finished.
    auto third = store.deleteAccount(QStringLiteral("nobody"));
    test::run(std::move(first));
    test::run(std::move(second));
    test::run(std::move(third));
    const QList<ImportAccount> all = test::run(store.getAllAccounts());
    ASSERT_EQ(all.size(), 2);
    // The accounts stand in the order in which the adds were started.
    EXPECT_EQ(all[0].username, QStringLiteral("one@example.org"));
    EXPECT_EQ(all[1].username, QStringLiteral("two@example.org"));
    EXPECT_EQ(all[1].password, QStringLiteral("pw-2"));
}
