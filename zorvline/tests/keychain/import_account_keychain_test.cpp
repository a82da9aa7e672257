// The import account store against a real Secret Service (a private D-Bus session
// with gnome-keyring, started by the test command's wrapper).
#include "core/config/config_service.h"
#include "features/import_export/service/import/import_account.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorv;

TEST(ImportAccountKeychain, APasswordIsKeptInTheKeyringAndLeavesItWithItsAccount) {
    QTemporaryDir dir;
    // The configuration service is shared by the whole process, so it is reset before it is
    // pointed at this test's temporary directory, and again at the end while that directory still
    // exists.
    configService().resetForTests();
    test::run(configService().init(dir.path()));
    SecretStore::setInstance(std::make_shared<KeychainSecretStore>(QStringLiteral("zorvline-test")));

    ImportAccountServiceImpl store;
    ImportAccount account;
    account.server = QStringLiteral("https://sync.example.org/");
    account.username = QStringLiteral("keyring@example.org");
    // The random part is new on each run, so a match in the keyring, configuration or log can't be
    // left over from an earlier one; the Chinese prefix checks that non-ASCII text survives the
    // round trip.
    account.password = QStringLiteral("钥匙串-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Capturing starts before the first call that handles the password, so the check at the end
    // covers adding, querying and deleting.
    test::LogCapture log;
    const ImportAccount stored = test::run(store.addAccount(account));
    const QString slot = ImportAccountServiceImpl::secretKeyName(*stored.uuid);
    EXPECT_EQ(test::run(SecretStore::instance().read(slot)), account.password);
    EXPECT_FALSE(configService().readConfig<QString>(ImportAccountService::kAccountListKey)->contains(account.password));

    // A fresh store finds the password in the keyring.
    ImportAccountServiceImpl again;
    EXPECT_EQ(test::run(again.queryAccount(*stored.uuid))->password, account.password);

    test::run(again.deleteAccount(*stored.uuid));
    // No value at all is expected here, not an empty password.
    EXPECT_FALSE(test::run(SecretStore::instance().read(slot)));
    EXPECT_TRUE(test::run(again.getAllAccounts()).isEmpty());
    EXPECT_FALSE(log.contains(account.password));
    configService().resetForTests();
}
