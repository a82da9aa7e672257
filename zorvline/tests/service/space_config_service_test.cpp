/*
 * Drives the stored list of spaces from both ends: through the service's add, update, delete and
 * query calls, and through the raw text kept under one configuration key. A case starts on a
 * configuration service reset and opened on a new temporary directory, with secrets kept in memory
 * and a temporary documents folder. Some cases write the list as text to show what a read
 * tolerates; others read it back as text to show what a write keeps or leaves out. Asynchronous
 * calls go through test::run, which finishes one step before the next begins.
 */
#include "core/config/config_service.h"
#include "core/utils/argument_error.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
class SpaceConfigTest : public ::testing::Test {
protected:
    // The reset comes before init because configService() is shared by the cases and may still be
    // bound to the directory of the one before.
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        // The fixture keeps its own pointer to the store, so a case can look up a secret item
        // directly after the service has deleted a space.
        secrets = std::make_shared<MemorySecretStore>();
        SecretStore::setInstance(secrets);
        SpaceUtil::setDocumentsDirForTests(docsDir.path());
    }
    // Runs before the members are destroyed, so the documents override and the configuration
    // service let go of the temporary directories while these still exist.
    void TearDown() override {
        SpaceUtil::setDocumentsDirForTests({});
        configService().resetForTests();
    }
    // Leaves createTime unset, and storagePath too unless one is given, so that a case can tell
    // what the service filled in.
    static SpaceConfig space(const QString &uuid, std::optional<QString> path = std::nullopt) {
        SpaceConfig c;
        c.uuid = uuid;
        c.name = QStringLiteral("space ") + uuid;
        c.storagePath = path;
        return c;
    }
    static SpaceConfigServiceImpl &svc() { return SpaceConfigService::instance(); }
    // Reads the text past the service, for comparing two states of the list exactly or searching
    // it for a secret. A list that was never written reads as an empty string.
    static QString storedList() {
        return configService().readConfig<QString>(SpaceConfigService::kConfigListKey, QString()).value_or(QString());
    }
    // Skips the checks of addConfig, so the list can hold what an add refuses, such as two spaces
    // on one storage path.
    static void storeList(const std::string &text) {
        configService().writeConfig(SpaceConfigService::kConfigListKey, QString::fromStdString(text));
    }
    // Keeps the order of the list, so comparisons with it check the place of a space as well as
    // its presence.
    static QStringList uuids() {
        QStringList out;
        for (const auto &c : test::run(svc().queryAllConfigs()))
            out << c.uuidText();
        return out;
    }
    // Takes a callable and not a finished task, so that an error thrown while the task is made is
    // caught like one thrown while it runs. Another kind of exception passes through and fails the
    // case.
    template <typename F>
    static QString errorOf(F f) {
        try {
            test::run(f());
        } catch (const ArgumentError &e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
    QTemporaryDir configDir, docsDir;
    std::shared_ptr<MemorySecretStore> secrets;
};
} // namespace

TEST_F(SpaceConfigTest, AddRefusesEmptyUuidDuplicateUuidAndSharedStoragePath) {
    test::run(svc().addConfig(space("a", QStringLiteral("/x/a"))));
    // Taken after the one accepted add. The three refused adds below must leave this text exactly
    // as it is, not merely the same number of entries.
    const QString before = storedList();
    EXPECT_EQ(errorOf([] { return svc().addConfig(space("")); }), QStringLiteral("UUID不能为空"));
    EXPECT_EQ(errorOf([] { return svc().addConfig(space("a")); }), QStringLiteral("配置已存在，UUID: a"));
    EXPECT_EQ(errorOf([] { return svc().addConfig(space("b", QStringLiteral("/x/a"))); }),
              QStringLiteral("相同存储路径的配置已存在: /x/a"));
    EXPECT_EQ(storedList(), before);
    // Spaces without a storage path never collide.
    test::run(svc().addConfig(space("c")));
    test::run(svc().addConfig(space("d")));
    EXPECT_EQ(uuids(), (QStringList{"a", "c", "d"}));
    const auto c = test::run(svc().queryConfig("c"));
    // space() set no create time, so the one found here was filled in by the service.
    ASSERT_TRUE(c && c->createTime);
}

TEST_F(SpaceConfigTest, UpdateKeepsPlaceAndStoredCreateTimeDeleteOfUnknownUuidRewritesSameList) {
    SpaceConfig a = space("a", QStringLiteral("/x/a"));
    a.createTime = Moment::local(2024, 1, 2, 3, 4, 5);
    test::run(svc().addConfig(a));
    test::run(svc().addConfig(space("b")));
    SpaceConfig changed = space("a", QStringLiteral("/y"));
    changed.name = QStringLiteral("renamed");
    // The caller's create time is ignored on an update: 2030 goes in, and 2024-01-02 03:04:05 from
    // the first add is still read back.
    changed.createTime = Moment::local(2030, 1, 1);
    test::run(svc().updateConfig(changed));
    const auto stored = test::run(svc().queryConfig("a"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("renamed"));
    EXPECT_EQ(*stored->createTime, Moment::local(2024, 1, 2, 3, 4, 5));
    // The renamed space still stands before "b": an update replaces the entry where it is and does
    // not move it to the end.
    EXPECT_EQ(uuids(), (QStringList{"a", "b"}));
    EXPECT_EQ(errorOf([] { return svc().updateConfig(space("zz")); }), QStringLiteral("配置不存在，UUID: zz"));

    const QString before = storedList();
    // Unlike an update, which refuses the unknown "zz", deleting an unknown uuid raises no error
    // and leaves the text the same.
    test::run(svc().deleteConfig("nobody"));
    EXPECT_EQ(storedList(), before);
    test::run(svc().deleteConfig("a"));
    EXPECT_EQ(uuids(), (QStringList{"b"}));
}

TEST_F(SpaceConfigTest, CurrentSpaceMustExist) {
    test::run(svc().addConfig(space("a")));
    EXPECT_EQ(errorOf([] { return svc().updateCurrentSpace("ghost"); }), QStringLiteral("空间配置不存在，UUID: ghost"));
    // The check must come before the write: a refused id leaves the current space empty, as it was
    // at the start.
    EXPECT_EQ(SpaceUtil::getCurrentSpaceId(), QString());
    test::run(svc().updateCurrentSpace("a"));
    EXPECT_EQ(SpaceUtil::getCurrentSpaceId(), QStringLiteral("a"));
    EXPECT_EQ(test::run(svc().getCurrentSpace())->uuidText(), QStringLiteral("a"));
}

TEST_F(SpaceConfigTest, FirstStartMakesOneCurrentDefaultSpaceInTheDocumentsFolder) {
    EXPECT_EQ(SpaceUtil::getCurrentSpaceId(), QString());
    // The paths follow from the returned id: for an id X the folder is X under the documents
    // folder, with the database X/zorvline_local.db and the cache X/.cache inside it.
    const QString id = test::run(SpaceUtil::createDefaultSpace());
    const auto all = test::run(svc().queryAllConfigs());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].uuidText(), id);
    EXPECT_EQ(all[0].name, QStringLiteral("默认空间"));
    EXPECT_EQ(all[0].storagePathText(), docsDir.path() + u'/' + id);
    // The folder must exist on disk after the call, not just be recorded in the configuration.
    EXPECT_TRUE(QFileInfo(all[0].storagePathText()).isDir());
    EXPECT_EQ(SpaceUtil::getCurrentSpaceId(), id);
    EXPECT_EQ(test::run(SpaceUtil::getDatabasePath(id)), docsDir.path() + u'/' + id + QStringLiteral("/zorvline_local.db"));
    EXPECT_EQ(test::run(SpaceUtil::getDataDownloadCacheDir(id)), docsDir.path() + u'/' + id + QStringLiteral("/.cache"));
}

TEST_F(SpaceConfigTest, ReadingTheStoredList) {
    struct Case {
        const char *name;
        std::string text;
        QStringList expected;
    } cases[] = {
        {"empty text", "", {}},
        {"not JSON", "{oops", {}},
        {"an object", R"({"uuid":"a"})", {}},
        {"first of a storage path wins",
         R"([{"uuid":"a","storagePath":"/p"},{"uuid":"b","storagePath":"/p"},{"uuid":"c"},{"uuid":"d"}])",
         {"a", "c", "d"}},
        // One mistyped entry hides itself only, not the whole list.
        {"mistyped entry", R"([{"uuid":"a"},{"uuid":"b","name":7},"x",{"uuid":"c"}])", {"a", "c"}},
    };
    // The text is replaced under the running service, so a query has to follow the store and not a
    // list remembered from the row before. Text that is no JSON array gives no spaces and no
    // error. In the storage path row "b" shares /p with "a" and drops out, while "c" and "d" have
    // no path and both stay.
    for (const auto &c : cases) {
        storeList(c.text);
        EXPECT_EQ(uuids(), c.expected) << c.name;
    }
    // An unreadable date costs the space its create time only, whereas a mistyped name hides the
    // whole entry.
    storeList(R"([{"uuid":"a","createTime":"not a date"}])");
    EXPECT_FALSE(test::run(svc().queryConfig("a"))->createTime);
}

TEST_F(SpaceConfigTest, MistypedEntrySurvivesAWriteOfTheList) {
    storeList(R"([{"uuid":"a"},{"uuid":"b","name":7}])");
    test::run(svc().addConfig(space("c")));
    const Json stored = Json::parse(storedList().toStdString());
    // Two entries were stored and one added. The hidden "b" counts here and keeps index 1, so a
    // write must start from the stored entries and not from the readable ones.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1], Json::parse(R"({"uuid":"b","name":7})"));
}

TEST_F(SpaceConfigTest, DuplicatePathMeansPlatformDatabasePathAndNoCacheFolder) {
    storeList(R"([{"uuid":"a","storagePath":"/p"},{"uuid":"b","storagePath":"/p"}])");
    EXPECT_FALSE(test::run(svc().queryConfig("b")));
    // "b" is hidden by the earlier entry on the same path and is treated as unconfigured: its
    // database falls back to a platform path, while the cache folder has no fallback and throws.
    const QString path = test::run(SpaceUtil::getDatabasePath("b"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/databases/zorvline_local.db"))) << path.toStdString();
    EXPECT_EQ(test::run(SpaceUtil::getDatabasePath("a")), QStringLiteral("/p/zorvline_local.db"));
    EXPECT_THROW(test::run(SpaceUtil::getDataDownloadCacheDir("b")), NoSpaceConfigError);
}

TEST_F(SpaceConfigTest, SecretMembersLeaveTheConfigurationStore) {
    // An old list with the password inline is read with it ...
    storeList(R"([{"uuid":"w","serverType":"webdav","serverConfig":"{\"url\":\"http://h\",\"username\":\"u\",\"password\":\"pw\"}","keyConfig":"{\"isPublic\":false,\"secretKey\":\"k1\",\"secret\":\"phrase\"}"}])");
    auto w = test::run(svc().queryConfig("w"));
    ASSERT_TRUE(w);
    // serverConfig is JSON text inside a string member, hence the second parse.
    EXPECT_EQ(Json::parse(w->serverConfig->toStdString())["password"], "pw");
    // ... and the next save moves it to the secret store.
    test::run(svc().addConfig(space("other")));
    // A plain substring search over the whole list, so no other value in this case may contain
    // these letters. Adding "other" was enough to move the secrets of "w", since a save writes the
    // entire list.
    EXPECT_FALSE(storedList().contains(QStringLiteral("pw")));
    EXPECT_FALSE(storedList().contains(QStringLiteral("phrase")));
    EXPECT_TRUE(storedList().contains(QStringLiteral("k1"))); // the key identifier is not a secret
    w = test::run(svc().queryConfig("w"));
    // A query puts the secrets back into the forms, so a caller sees the same members as before
    // the move.
    EXPECT_EQ(Json::parse(w->serverConfig->toStdString())["password"], "pw");
    EXPECT_EQ(Json::parse(w->keyConfig->toStdString())["secret"], "phrase");
    // Removing the space removes its secrets.
    test::run(svc().deleteConfig("w"));
    // A secret's item is named after the space's uuid and the member's path within the
    // configuration.
    EXPECT_FALSE(test::run(secrets->read(SpaceConfigServiceImpl::secretKeyName("w", "serverConfig.password"))));
}

TEST_F(SpaceConfigTest, ListWritesKeepTheSecretsOfEverySpace) {
    SpaceConfig w = space("w", QStringLiteral("/x/w"));
    w.serverType = QStringLiteral("webdav");
    w.serverConfig = QStringLiteral(R"({"url":"http://h","username":"u","password":"pw"})");
    w.keyConfig = QStringLiteral(R"({"isPublic":false,"secretKey":"k1","secret":"phrase"})");
    SpaceConfig s = space("s", QStringLiteral("/x/s"));
    s.serverType = QStringLiteral("s3");
    // Here secretKey is the secret itself and must leave the list, while the member of the same
    // name in keyConfig is an identifier and stays. The form decides, not the member name alone.
    s.serverConfig = QStringLiteral(R"({"endpoint":"e","accessKey":"ak","secretKey":"sk","bucket":"b","region":"r"})");
    test::run(svc().addConfig(w));
    test::run(svc().addConfig(s));
    // Several list writes touching other spaces and the spaces themselves.
    test::run(svc().addConfig(space("third")));
    // The usual round trip: the queried copy carries its secret, and the update has to take it out
    // of the list again.
    SpaceConfig renamed = *test::run(svc().queryConfig("s"));
    renamed.name = QStringLiteral("renamed");
    test::run(svc().updateConfig(renamed));
    SpaceConfig thirdRenamed = space("third");
    thirdRenamed.name = QStringLiteral("third renamed");
    test::run(svc().updateConfig(thirdRenamed));
    test::run(svc().deleteConfig("third"));
    test::run(svc().updateCurrentSpace("w"));

    // The text must hold a value. A member that is absent gives an empty string, which fails the
    // comparisons below.
    const auto member = [](const std::optional<QString> &text, const char *name) {
        return Json::parse(text->toStdString()).value(name, std::string());
    };
    const auto all = test::run(svc().queryAllConfigs());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(member(all[0].serverConfig, "password"), "pw");
    EXPECT_EQ(member(all[0].keyConfig, "secret"), "phrase");
    EXPECT_EQ(member(all[1].serverConfig, "secretKey"), "sk");
    EXPECT_EQ(all[1].name, QStringLiteral("renamed"));
    // Read back member for member in the written order (the secret at its place in the form).
    EXPECT_EQ(all[0].serverConfig, w.serverConfig);
    EXPECT_EQ(all[0].keyConfig, w.keyConfig);
    EXPECT_EQ(all[1].serverConfig, s.serverConfig);
    // The search is case-sensitive, so the "sK" inside accessKey does not count as "sk".
    for (const char *secret : {"pw", "phrase", "sk"})
        EXPECT_FALSE(storedList().contains(QString::fromLatin1(secret))) << secret;
    // Deleting one space removes its items only.
    test::run(svc().deleteConfig("s"));
    EXPECT_FALSE(test::run(secrets->read(SpaceConfigServiceImpl::secretKeyName("s", "serverConfig.secretKey"))));
    const auto left = test::run(svc().queryConfig("w"));
    EXPECT_EQ(member(left->serverConfig, "password"), "pw");
    EXPECT_EQ(member(left->keyConfig, "secret"), "phrase");
}
