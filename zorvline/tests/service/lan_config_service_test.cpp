/*
 * Drives the LAN settings of the host and of each space's client through LanConfigService into the
 * configuration store, and a client's join key into a secret store instead. Values are written
 * through the service or straight under their configuration keys, then read back through the
 * service, a change watcher, the secret store or the raw bytes on disk. The fixture gives each
 * test a new temporary directory and a new in-memory secret store, and resets the shared
 * configuration service around it.
 */
#include "core/config/config_service.h"
#include "features/lan/service/lan_config_service.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/lan/lan_client_service.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

class LanConfigServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before init, so that values left by an earlier test do not show up in this one.
        configService().resetForTests();
        test::run(configService().init(dir.path()));
    }
    // Runs before the members are destroyed, so the store closes while its directory still exists.
    void TearDown() override { configService().resetForTests(); }
    // Every byte the configuration store keeps on disk.
    QByteArray storedBytes() {
        // The store stays closed afterwards, so a test reads the bytes as its last step.
        configService().resetForTests(); // flushes and closes the box
        QByteArray all;
        // Hidden files and subdirectories count too, or a key left in one of them would go
        // unnoticed.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }
    QTemporaryDir dir;
    MemorySecretStore secrets;
    // Takes the address of secrets, so it is declared after it and destroyed before it.
    LanConfigService lan{nullptr, &secrets};
};

// Returns the keys in the order their events arrived, repeats included. The pump runs while the
// subscription is still alive, so events delivered through the event loop are collected too.
QStringList watchedKeys(const std::function<void()> &write) {
    QStringList keys;
    Subscription sub = configService().watchConfig(std::nullopt, [&](const ConfigChangeEvent &e) { keys << e.key; });
    write();
    test::pump();
    return keys;
}

} // namespace

TEST_F(LanConfigServiceTest, NothingIsConfiguredUntilTheEnabledKeyHasAValue) {
    EXPECT_FALSE(lan.loadHostConfig().has_value());
    configService().writeConfig(QStringLiteral("zorvline.lan.hostPort"), 7000);
    EXPECT_FALSE(lan.loadHostConfig().has_value());
    configService().writeConfig(ConfigKeys::lanClientHostIp(QStringLiteral("s1")), QStringLiteral("10.0.0.2"));
    configService().writeConfig(ConfigKeys::lanClientPort(QStringLiteral("s1")), 9191);
    EXPECT_FALSE(lan.loadClientConfig(QStringLiteral("s1")).has_value());
    // Even false counts as a value: the load now succeeds, with enabled false and the address and
    // port written earlier.
    configService().writeConfig(ConfigKeys::lanClientEnabled(QStringLiteral("s1")), false);
    const auto client = lan.loadClientConfig(QStringLiteral("s1"));
    ASSERT_TRUE(client.has_value());
    EXPECT_FALSE(client->enabled);
    EXPECT_EQ(client->hostIp, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(client->port, 9191);
    EXPECT_FALSE(client->topic.has_value());
}

TEST_F(LanConfigServiceTest, SavesWriteTheirKeysInOrderAndLoadBack) {
    EXPECT_EQ(watchedKeys([&] { lan.saveHostConfig(true, 9300, QStringLiteral("/数据/lan")); }),
              (QStringList{QStringLiteral("zorvline.lan.hostEnabled"), QStringLiteral("zorvline.lan.hostPort"),
                           QStringLiteral("zorvline.lan.hostStorageDir")}));
    const auto host = lan.loadHostConfig();
    ASSERT_TRUE(host.has_value());
    EXPECT_TRUE(host->enabled);
    EXPECT_EQ(host->port, 9300);
    EXPECT_EQ(host->storageDir, QStringLiteral("/数据/lan"));
    // Saving without a directory removes the stored one; the earlier path must not survive the
    // second save.
    lan.saveHostConfig(false, 9090, std::nullopt);
    EXPECT_FALSE(lan.loadHostConfig()->storageDir.has_value());
    EXPECT_FALSE(lan.loadHostConfig()->enabled);

    const QString space = QStringLiteral("空间-1");
    EXPECT_EQ(watchedKeys([&] { lan.saveClientConfig(space, true, QStringLiteral("192.168.1.5"), 9091, QStringLiteral("家")); }),
              (QStringList{ConfigKeys::lanClientEnabled(space), ConfigKeys::lanClientHostIp(space),
                           ConfigKeys::lanClientPort(space), ConfigKeys::lanClientSpaceId(space),
                           ConfigKeys::lanClientTopic(space)}));
    EXPECT_EQ(configService().readConfig<QString>(ConfigKeys::lanClientSpaceId(space)), space);
    const auto client = lan.loadClientConfig(space);
    ASSERT_TRUE(client.has_value());
    EXPECT_TRUE(client->enabled);
    EXPECT_EQ(client->hostIp, QStringLiteral("192.168.1.5"));
    EXPECT_EQ(client->port, 9091);
    EXPECT_EQ(client->topic, QStringLiteral("家"));
    lan.saveClientConfig(space, false, QString(), 9090, std::nullopt);
    EXPECT_FALSE(lan.loadClientConfig(space)->topic.has_value());
    // The keys are built from the space id, so saving one space leaves another unconfigured.
    EXPECT_FALSE(lan.loadClientConfig(QStringLiteral("other")).has_value());
}

TEST_F(LanConfigServiceTest, TheJoinKeyGoesToTheSecretStoreOnly) {
    struct Case {
        QString typed;
        QString outcome;
    };
    // Accepted keys are normalised: in the last case the spaces go, letters become upper case, o
    // becomes 0, i becomes 1, and the 24 characters are joined in groups of four by dashes.
    const Case cases[] = {
        {QString(), pilot::lanKeyMissingText()},
        {QStringLiteral("   "), pilot::lanKeyMissingText()},
        {QStringLiteral("ABCD-1234"), pilot::lanKeyRejectedText()},
        {QStringLiteral("abcd efgh jkmn pqrs tvwx yzoi"), QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01")},
    };
    for (const Case &c : cases) {
        QString outcome;
        try {
            test::run(lan.saveClientKey(QStringLiteral("s1"), c.typed));
            outcome = test::run(secrets.read(pilot::LanClientServiceImpl::clientKeyName(QStringLiteral("s1")))).value_or(QString());
        } catch (const pilot::LanClientError &e) {
            outcome = e.message();
        }
        EXPECT_EQ(outcome, c.outcome) << c.typed.toStdString();
    }
    // An ordinary setting goes in as a control: finding its address in the bytes shows that the
    // search reads the real store.
    lan.saveClientConfig(QStringLiteral("s1"), true, QStringLiteral("10.0.0.2"), 9090, std::nullopt);
    const QByteArray bytes = storedBytes();
    EXPECT_TRUE(bytes.contains("10.0.0.2"));
    // The key is searched for as stored, without dashes and as typed.
    for (const QByteArray &needle : {QByteArray("ABCD-EFGH"), QByteArray("ABCDEFGH"), QByteArray("abcd efgh")})
        EXPECT_FALSE(bytes.contains(needle)) << needle.constData();
}
