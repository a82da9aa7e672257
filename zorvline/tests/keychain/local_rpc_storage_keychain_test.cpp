// The account key storage against a real Secret Service (a private D-Bus
// session with gnome-keyring, started by the test command's wrapper).
#include "core/config/config_service.h"
#include "features/account/service/local_rpc_storage.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorv;

TEST(LocalRpcStorageKeychain, AKeyLeftInTheConfigurationStoreMovesIntoTheKeyringOnFirstRead) {
    QTemporaryDir dir;
    configService().resetForTests();
    test::run(configService().init(dir.path()));
    SecretStore::setInstance(std::make_shared<KeychainSecretStore>(QStringLiteral("zorvline-test")));

    const QString key = QStringLiteral("zorvline_authentication_key_production");
    LocalRpcStorage storage(LocalRpcStorage::prefixFor(QStringLiteral("https://api.zorvline.invalid/"),
                                                       QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@example.org")));
    const QString slot = storage.slot(key);
    const QString secret = QStringLiteral("11:账户密钥-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    configService().writeConfig<QString>(slot, secret); // as an earlier version left it

    test::LogCapture log;
    EXPECT_EQ(test::run(storage.getString(key)), secret);
    EXPECT_FALSE(configService().readConfig<QString>(slot));
    EXPECT_EQ(test::run(SecretStore::instance().read(slot)), secret);
    // A fresh storage of the same account finds it in the keyring alone.
    LocalRpcStorage again(storage.prefix());
    EXPECT_EQ(test::run(again.getString(key)), secret);

    test::run(again.remove(key));
    EXPECT_FALSE(test::run(SecretStore::instance().read(slot)));
    EXPECT_FALSE(test::run(storage.getString(key)));
    EXPECT_FALSE(log.contains(secret));
    configService().resetForTests();
}
