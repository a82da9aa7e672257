// The sealed API keys of an agent database against a real Secret Service (a private
// D-Bus session with gnome-keyring, started by the test command's wrapper).
#include "persistence/agent_store_fixture.h"
#include "persistence/api_key_cipher.h"
#include "zorvpilot/persistence/stores/employee_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

// Saves one employee, then looks at its key from three sides: the database file, a second keyring
// client and the log.
TEST(AgentApiKeyKeychain, TheDataKeyLivesInTheKeyringAndSealedKeysReadBack) {
    SecretStore::setInstance(std::make_shared<KeychainSecretStore>(QStringLiteral("zorvline-test")));
    QTemporaryDir dir;
    const QString deviceId = uniqueDeviceId();
    DatabaseManager &manager = DatabaseManager::getInstance(deviceId);
    test::run(manager.initialize(dir.path()));
    // The random part keeps the searches for this key further down from matching anything else.
    const QString key = QStringLiteral("sk-keyring-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    AiEmployeeEntity employee;
    employee.uuid = QStringLiteral("e1");
    employee.name = QStringLiteral("员工");
    employee.apiKey = key;
    // Capturing starts before the save, so the log checks at the end cover both sealing and
    // reading back.
    test::LogCapture log;
    test::run(EmployeeStore(manager).save(employee));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("zorvpilot.db"));
    // Plain SQL bypasses EmployeeStore, which would hand back the opened key.
    const QString stored = sqliteTool(path, QStringLiteral("SELECT api_key FROM employees")).value(0);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("zenc:v1:")));
    EXPECT_FALSE(stored.contains(key));

    // A fresh keyring client finds the same data key.
    SecretStore::setInstance(std::make_shared<KeychainSecretStore>(QStringLiteral("zorvline-test")));
    EXPECT_EQ(test::run(EmployeeStore(manager).find(QStringLiteral("e1")))->apiKey, key);
    const auto dataKey = test::run(SecretStore::instance().read(ApiKeyCipher::dataKeyName(deviceId)));
    ASSERT_TRUE(dataKey);
    // The keyring holds text, so the 32 bytes of the data key are kept there as base64.
    EXPECT_EQ(QByteArray::fromBase64(dataKey->toLatin1()).size(), 32);
    EXPECT_FALSE(log.contains(key));
    EXPECT_FALSE(log.contains(*dataKey));
    // The entry is named after this run's device id and would otherwise stay in the keyring.
    test::run(SecretStore::instance().remove(ApiKeyCipher::dataKeyName(deviceId)));
}
