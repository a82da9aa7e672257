// The engine's configuration made from a space's settings.
#include "sync_fixture.h"

#include "core/log/log_service.h"
#include "features/sync/service/zorvkeep_util.h"
#include "zorvkeep/zorvkeep_config.h"

#include <QDir>
#include <QFileInfo>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

// Each case builds a SpaceConfig with space(), runs ZorvkeepUtil::createConfig to completion
// through make(), and compares plain values. The outcomes are kept apart: an empty optional means
// the settings give no configuration, while an exception means a setting could not be read as its
// type. The last test leaves this path and checks the logger that ZorvkeepLoggerFactory makes for
// a space.
class ZorvkeepUtilTest : public SyncTest {
protected:
    // A nullopt argument leaves that setting absent, which is not the same input as a present but
    // empty string.
    SpaceConfig space(std::optional<QString> serverType, std::optional<QString> serverConfig,
                      std::optional<QString> keyConfig = std::nullopt) {
        SpaceConfig c;
        c.uuid = QStringLiteral("dev-1");
        // Only the path is set here and the folder is not created, so a later isDir() check shows
        // that createConfig made it. The non-ASCII part exercises path encoding as well.
        c.storagePath = root.filePath(QStringLiteral("空间/store"));
        c.serverType = std::move(serverType);
        c.serverConfig = std::move(serverConfig);
        c.keyConfig = std::move(keyConfig);
        return c;
    }
    std::optional<zorvkeep::ZorvkeepConfig> make(const SpaceConfig &c) { return test::run(ZorvkeepUtil::createConfig(c)); }
    // Parsing lets tests compare JSON values instead of text, so spacing in the stored string does
    // not matter.
    static Json storage(const zorvkeep::ZorvkeepConfig &c) { return Json::parse(c.storageConfig()->toStdString()); }
    // GoogleTest builds a new fixture for each test, so each one gets its own folder, removed when
    // the fixture is destroyed.
    QTemporaryDir root;
};

} // namespace

TEST_F(ZorvkeepUtilTest, BackEndSettingsBecomeTheEngineStorage) {
    struct Case {
        const char *name;
        QString type;
        Json server;
        std::optional<QString> storageType; // none: no configuration
        // The whole object is compared, so a member left out of the engine settings, or an extra
        // one, fails the row just as a wrong value does.
        Json expected;                     // the storage settings, when there is a configuration
    };
    const Case cases[] = {
        {"folder", "file", {{"basePath", "/srv/备份"}}, "file", {{"basePath", "/srv/备份"}}},
        {"folder without basePath", "file", Json::object(), std::nullopt, {}},
        {"folder with an empty basePath", "file", {{"basePath", ""}}, std::nullopt, {}},
        {"bare S3 host and port", "s3", {{"endpoint", "127.0.0.1:9000"}, {"bucket", "b"}}, "s3",
         {{"endpoint", "http://127.0.0.1:9000"}, {"accessKey", ""}, {"secretKey", ""}, {"bucket", "b"}, {"region", "us-east-1"}}},
        {"secure scheme kept", "s3", {{"endpoint", "https://s3.example.com"}, {"region", "eu-1"}}, "s3",
         {{"endpoint", "https://s3.example.com"}, {"accessKey", ""}, {"secretKey", ""}, {"bucket", ""}, {"region", "eu-1"}}},
        {"missing endpoint", "s3", Json::object(), "s3",
         {{"endpoint", "http://"}, {"accessKey", ""}, {"secretKey", ""}, {"bucket", ""}, {"region", "us-east-1"}}},
        {"minio without s3SubType", "minio", {{"endpoint", "http://h:1"}, {"region", nullptr}}, "s3",
         {{"endpoint", "http://h:1"}, {"accessKey", ""}, {"secretKey", ""}, {"bucket", ""}, {"region", "us-east-1"}}},
        {"minio with s3SubType", "minio", {{"endpoint", "http://h:1"}, {"s3SubType", "minio"}, {"accessKey", "a"}}, "minio",
         {{"endpoint", "http://h:1"}, {"accessKey", "a"}, {"secretKey", ""}, {"bucket", ""}, {"region", "us-east-1"}}},
        {"webdav", "webdav", {{"url", "http://dav/x"}, {"username", "u"}}, "webdav",
         {{"url", "http://dav/x"}, {"username", "u"}, {"password", ""}}},
        {"unknown type", "ftp", {{"url", "x"}}, std::nullopt, {}},
        {"upper-case type", "WEBDAV", {{"url", "x"}}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const auto config = make(space(c.type, jsonText(c.server)));
        // A row's storageType doubles as its expectation that a configuration exists at all. The
        // assertion is fatal on a mismatch, so the checks below run only when both sides hold a
        // value.
        ASSERT_EQ(config.has_value(), c.storageType.has_value()) << c.name;
        if (!config)
            continue;
        EXPECT_EQ(config->storageType(), c.storageType) << c.name;
        EXPECT_EQ(storage(*config), c.expected) << c.name;
        EXPECT_EQ(config->deviceId(), QStringLiteral("dev-1")) << c.name;
        EXPECT_EQ(config->appName(), QStringLiteral("zorvline")) << c.name;
        EXPECT_FALSE(config->appStorage()) << c.name;
    }
    // The folder is made even when there is no configuration.
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("空间/store"))).isDir());
}

TEST_F(ZorvkeepUtilTest, MissingOrUnreadableSettingsGiveNoConfiguration) {
    // A valid folder setting, so that in the cases using it the missing type or uuid alone decides
    // the result.
    const QString server = folderServer(QStringLiteral("/srv"));
    EXPECT_FALSE(make(space(std::nullopt, server)));
    EXPECT_FALSE(make(space(QStringLiteral("file"), std::nullopt)));
    // The optional holds a value here, a null string, so this takes the present-but-empty case
    // rather than the absent one above.
    EXPECT_FALSE(make(space(QStringLiteral("file"), QString())));
    EXPECT_FALSE(make(space(QStringLiteral("file"), QStringLiteral("not json"))));
    // This is valid JSON but an array, so parsing succeeds and the refusal has to come from the
    // check for an object.
    EXPECT_FALSE(make(space(QStringLiteral("file"), QStringLiteral("[1]"))));
    SpaceConfig noUuid = space(QStringLiteral("file"), server);
    noUuid.uuid = QString();
    EXPECT_FALSE(make(noUuid));
    // A member of the wrong JSON type is a failure, not "no configuration".
    EXPECT_THROW(make(space(QStringLiteral("file"), jsonText(Json{{"basePath", 7}}))), std::exception);
    EXPECT_THROW(make(space(QStringLiteral("webdav"), jsonText(Json{{"url", true}}))), std::exception);
    // The account-server back ends without an address, or with nobody signed in (their
    // sign-ins are in server_storage_test.cpp).
    EXPECT_FALSE(make(space(QStringLiteral("private"), jsonText(Json{{"email", "a@b"}}))));
    EXPECT_FALSE(make(space(QStringLiteral("official"), jsonText(Json{{"email", "a@b"}}))));
    // With serverUrl absent the same type gives no configuration; present as a number, it throws.
    EXPECT_THROW(make(space(QStringLiteral("private"), jsonText(Json{{"serverUrl", 5}}))), std::exception);
}

// Unlike bad server settings, unreadable key settings do not prevent a configuration: the space
// simply comes out as not secret.
TEST_F(ZorvkeepUtilTest, KeySettingsMakeAPrivateSpaceOnlyWhenNotPublic) {
    struct Case {
        const char *name;
        std::optional<QString> keys;
        bool secret;
    };
    // A missing isPublic counts as public, so the key and secret beside it are dropped, as they
    // are when isPublic is true.
    const Case cases[] = {
        {"none", std::nullopt, false},
        {"private", privateKeys(QStringLiteral("k1"), QStringLiteral("p")), true},
        {"isPublic true ignores the key", jsonText(Json{{"isPublic", true}, {"secretKey", "k1"}, {"secret", "p"}}), false},
        {"isPublic missing", jsonText(Json{{"secretKey", "k1"}, {"secret", "p"}}), false},
        {"not JSON", QStringLiteral("{broken"), false},
        {"not an object", QStringLiteral("\"x\""), false},
    };
    for (const Case &c : cases) {
        const auto config = make(space(QStringLiteral("file"), folderServer(QStringLiteral("/srv")), c.keys));
        ASSERT_TRUE(config) << c.name;
        EXPECT_EQ(config->isSecret(), c.secret) << c.name;
        // For a space that is not secret the key must be absent, not an empty string; the same
        // holds for the secret below.
        EXPECT_EQ(config->secretKey(), c.secret ? std::optional<QString>(QStringLiteral("k1")) : std::nullopt) << c.name;
        EXPECT_EQ(config->secret(), c.secret ? std::optional<QString>(QStringLiteral("p")) : std::nullopt) << c.name;
    }
}

TEST_F(ZorvkeepUtilTest, StorageFolderIntervalAndTransferTimeOutComeFromTheSettings) {
    QTemporaryDir documents;
    SpaceUtil::setDocumentsDirForTests(documents.path());
    SpaceConfig c = space(QStringLiteral("file"), folderServer(QStringLiteral("/srv")));
    // Without a storage path, the folder falls back to "zorvline" under the documents folder set
    // above.
    c.storagePath = std::nullopt;
    auto config = make(c);
    // The override is reset before the first assertion, because a fatal failure returns from the
    // test and would leave later tests pointing at a temporary folder that is gone.
    SpaceUtil::setDocumentsDirForTests(QString());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->storagePath(), documents.path() + QStringLiteral("/zorvline"));
    EXPECT_TRUE(QFileInfo(documents.path() + QStringLiteral("/zorvline")).isDir());
    EXPECT_EQ(config->messageInterval(), 5);
    EXPECT_EQ(config->transferTimeout(), zorvkeep::ZorvkeepConfig::kDefaultTransferTimeout);

    configService().writeConfig<int>(ZorvkeepUtil::kRealTimeIntervalKey, 12);
    configService().writeConfig<qint64>(zorvkeep::ZorvkeepConfig::kTransferTimeoutKey, 7);
    // The settings are read while a configuration is being made, so a new one is needed to see the
    // values just written. The stored 7 comes back as seven seconds.
    config = make(space(QStringLiteral("file"), folderServer(QStringLiteral("/srv"))));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->messageInterval(), 12);
    EXPECT_EQ(config->transferTimeout(), 7s);

    // Values of another type read as unset.
    configService().writeConfig<QString>(ZorvkeepUtil::kRealTimeIntervalKey, QStringLiteral("fast"));
    // These strings replace the 12 and 7 written earlier, so getting 5 and the default again shows
    // that the earlier numbers do not linger.
    configService().writeConfig<QString>(zorvkeep::ZorvkeepConfig::kTransferTimeoutKey, QStringLiteral("long"));
    config = make(space(QStringLiteral("file"), folderServer(QStringLiteral("/srv"))));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->messageInterval(), 5);
    EXPECT_EQ(config->transferTimeout(), zorvkeep::ZorvkeepConfig::kDefaultTransferTimeout);
}

TEST_F(ZorvkeepUtilTest, EngineFailureLinesBecomeLogRecordsOfTheSpace) {
    // The same id goes to the logger and to the log service queried below, which ties the records
    // to this space.
    const QString id = addSpace();
    const auto logger = ZorvkeepLoggerFactory::createWithLogService(id);
    logger->error(QStringLiteral("数据上传失败: 磁盘已满"), ErrorDescription{QStringLiteral("std::runtime_error"), QStringLiteral("磁盘已满")},
                  std::nullopt, QStringLiteral("BlockDataService"));
    // No module is passed here, so the record is expected under "zorvkeep", while the line above
    // keeps its own "BlockDataService".
    logger->error(QStringLiteral("消息读取失败"));
    logger->debug(QStringLiteral("not recorded"));
    QList<SystemLog> logs;
    // The records may not be readable right after the calls, so the query repeats until it returns
    // exactly two. Its limit of 10 leaves room for a third, so the debug line would not be hidden
    // by the limit if it were recorded.
    ASSERT_TRUE(test::waitUntil([&] {
        logs = test::run(LogServiceImpl::getInstance(id).queryLogs(std::nullopt, 10));
        return logs.size() == 2;
    }));
    QStringList modules, messages;
    for (const SystemLog &l : logs) {
        modules << l.module.value_or(QString());
        messages << l.message;
    }
    // Sorting makes the check independent of the order in which records come back; upper-case "B"
    // sorts before lower-case "z".
    modules.sort();
    EXPECT_EQ(modules, (QStringList{QStringLiteral("BlockDataService"), QStringLiteral("zorvkeep")}));
    // Joining lets the text be found in either record, and contains() allows for details added
    // around it.
    EXPECT_TRUE(messages.join(u'|').contains(QStringLiteral("数据上传失败: 磁盘已满")));
}
