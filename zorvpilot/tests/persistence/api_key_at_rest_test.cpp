// Provider API keys in the agent database: sealed in the file, in the clear in records.
#include "persistence/agent_store_fixture.h"
#include "persistence/api_key_cipher.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "zorvpilot/persistence/stores/session_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/session_manager.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// The key mixes ASCII with Chinese characters, so every equality check against it also covers
// non-ASCII text on the way through sealing, the file and the read.
const QString kEmployeeKey = QStringLiteral("sk-emp-7f3a9c2e-密钥");
// The same text stands in kProviderConfig and in the literal put back when a sealed configuration
// is restored. Change all three together, or the checks that the key is not contained would pass
// without testing anything.
const QString kSessionKey = QStringLiteral("sk-sess-41d8b0aa");

// Cases work on device A's managers and file. Device B mostly lends its id: as a second entry in a
// session's configuration, and as a database for which no data key may exist.
class ApiKeyAtRestTest : public TwoDeviceStoreTest {
protected:
    // The base class must run first, since it opens both databases. The fresh secret store then
    // gives each case an empty one, so no data key carries over from the case before.
    void SetUp() override {
        TwoDeviceStoreTest::SetUp();
        _secrets = installMemorySecretStore();
    }
    EmployeeManager &employees() { return EmployeeManager::getInstance(idA()); }
    SessionManager &sessions() { return SessionManager::getInstance(idA()); }
    // Passing std::nullopt makes a record without a key, which differs from an empty QString: the
    // first is stored as NULL, the second as an empty text.
    AiEmployeeEntity keyed(const QString &uuid, std::optional<QString> key = kEmployeeKey) {
        AiEmployeeEntity e;
        e.uuid = uuid;
        e.name = QStringLiteral("带密钥的员工");
        e.provider = QStringLiteral("openai");
        e.apiKey = std::move(key);
        e.deviceId = idA();
        return e;
    }
    // Reads the column from the database file rather than through EmployeeStore, so it shows the
    // stored text and triggers no sealing. The uuid is pasted into the SQL, so it must hold no
    // quote. A missing row gives an empty string, which would satisfy a check that something is
    // not contained.
    QString storedKey(const QString &uuid) {
        const QStringList rows =
            sqliteTool(pathA(), QStringLiteral("SELECT api_key FROM employees WHERE uuid = '%1'").arg(uuid));
        return rows.value(0);
    }
    // Still points at the store from SetUp after a case installs another one.
    std::shared_ptr<MemorySecretStore> _secrets;
};

// A provider configuration written with blanks and an order of its own.
const QString kProviderConfig = QStringLiteral(R"({ "provider": "openai",  "apiKey": "sk-sess-41d8b0aa", "model": "gpt-4o" })");

} // namespace

TEST_F(ApiKeyAtRestTest, TheEmployeeKeyIsSealedInTheFileAndPlainInRecords) {
    // Capturing starts before the first save, so the log checks at the end cover creating, reading
    // and updating.
    test::LogCapture log;
    const AiEmployeeEntity created = test::run(employees().createEmployee(keyed(QStringLiteral("e1"))));
    const QString stored = storedKey(QStringLiteral("e1"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("zenc:v1:"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("sk-emp")));
    // Selecting every column also finds a copy of the key that landed outside api_key.
    EXPECT_FALSE(sqliteTool(pathA(), QStringLiteral("SELECT * FROM employees")).join(u'\n').contains(kEmployeeKey));

    const AiEmployeeEntity read = *test::run(employees().getEmployee(QStringLiteral("e1")));
    EXPECT_EQ(read.apiKey, kEmployeeKey);
    // toMap carries the key in the clear, while toString, the form likely to be printed, must
    // leave it out.
    EXPECT_EQ(read.toMap()["apiKey"], kEmployeeKey.toStdString());
    EXPECT_EQ(test::run(employees().getEmployees()).first().apiKey, kEmployeeKey);
    EXPECT_FALSE(read.toString().contains(kEmployeeKey));
    EXPECT_FALSE(created.toString().contains(kEmployeeKey));
    // Each save seals anew: the same key never gives the same stored text twice.
    test::run(employees().updateEmployee(read));
    EXPECT_NE(storedKey(QStringLiteral("e1")), stored);
    EXPECT_FALSE(log.contains(kEmployeeKey));
    EXPECT_FALSE(log.contains(QStringLiteral("sk-emp")));
    // One data key per agent database, in the secret store only.
    EXPECT_TRUE(test::run(_secrets->read(ApiKeyCipher::dataKeyName(idA()))));
    // Device B's database is open but has saved no key, so opening a database alone must not
    // create a data key.
    EXPECT_FALSE(test::run(_secrets->read(ApiKeyCipher::dataKeyName(idB()))));
}

TEST_F(ApiKeyAtRestTest, APlainKeyStoredEarlierReadsAndIsSealedWhenFirstRead) {
    test::run(EmployeeStore(deviceA()).save(keyed(QStringLiteral("old"), std::nullopt)));
    // The plain key goes in by SQL because a save through the store would seal it. The record is
    // therefore saved without a key first.
    execA(QStringLiteral("UPDATE employees SET api_key = ? WHERE uuid = 'old'"), sqlArgs(kEmployeeKey));
    // Taken before the first read, so that the comparison below can show the sealing left
    // update_time alone.
    const QString updated = sqliteTool(pathA(), QStringLiteral("SELECT update_time FROM employees WHERE uuid = 'old'")).value(0);
    test::LogCapture log;
    const AiEmployeeEntity read = *test::run(employees().getEmployee(QStringLiteral("old")));
    EXPECT_EQ(read.apiKey, kEmployeeKey);
    // Sealed by the read itself, not by a later save; sealing is no edit of the record.
    EXPECT_TRUE(storedKey(QStringLiteral("old")).startsWith(QStringLiteral("zenc:v1:")));
    EXPECT_EQ(sqliteTool(pathA(), QStringLiteral("SELECT update_time FROM employees WHERE uuid = 'old'")).value(0), updated);
    // This second read starts from the sealed text, where the first one started from the plain
    // one.
    EXPECT_EQ(test::run(employees().getEmployee(QStringLiteral("old")))->apiKey, kEmployeeKey);
    EXPECT_FALSE(log.contains(kEmployeeKey));
    // The file overwrites what a write replaces, whatever the library's build default.
    EXPECT_EQ(intA(QStringLiteral("PRAGMA secure_delete")), 1);

    // No key and an empty key are nothing to seal.
    test::run(employees().saveEmployee(keyed(QStringLiteral("none"), std::nullopt)));
    test::run(employees().saveEmployee(keyed(QStringLiteral("empty"), QString())));
    // quote() tells the two apart: an empty text prints as two quotes and a null as NULL. Ordering
    // by uuid puts 'empty' before 'none'.
    EXPECT_EQ(sqliteTool(pathA(), QStringLiteral("SELECT quote(api_key) FROM employees WHERE uuid IN ('none', 'empty') ORDER BY uuid")),
              (QStringList{QStringLiteral("''"), QStringLiteral("NULL")}));
}

TEST_F(ApiKeyAtRestTest, AKeyThatNoLongerDecryptsReadsAsAbsent) {
    test::run(employees().saveEmployee(keyed(QStringLiteral("tampered"))));
    test::run(employees().saveEmployee(keyed(QStringLiteral("fine"))));
    QString stored = storedKey(QStringLiteral("tampered"));
    // Swaps one character near the end for a different one: 'A' becomes 'B', anything else becomes
    // 'A'. The prefix stays whole, so the text still counts as sealed and fails only on
    // decryption.
    stored[stored.size() - 3] = stored[stored.size() - 3] == u'A' ? u'B' : u'A';
    execA(QStringLiteral("UPDATE employees SET api_key = ? WHERE uuid = 'tampered'"), sqlArgs(stored));

    test::LogCapture log;
    const QList<AiEmployeeEntity> listed = test::run(employees().getEmployees());
    ASSERT_EQ(listed.size(), 2);
    // The expected key is chosen by uuid, so the check does not depend on the order of the list.
    // One damaged key must not cost the other record its own.
    for (const AiEmployeeEntity &e : listed)
        EXPECT_EQ(e.apiKey, e.uuid == QLatin1String("fine") ? std::optional<QString>(kEmployeeKey) : std::nullopt);
    EXPECT_EQ(taggedMessages(log.lines(), QStringLiteral("EmployeeStore")),
              QStringList{QStringLiteral("API key of employee tampered could not be decrypted; it reads as absent")});

    // A lost data key: every sealed key reads as absent, the list still reads.
    installMemorySecretStore();
    // Even 'fine', which was readable a moment ago, must now lose its key: reads have to depend on
    // the store now installed, not on a data key kept from before.
    const QList<AiEmployeeEntity> again = test::run(employees().getEmployees());
    ASSERT_EQ(again.size(), 2);
    EXPECT_FALSE(again[0].apiKey || again[1].apiKey);
    EXPECT_FALSE(log.contains(kEmployeeKey));
}

TEST_F(ApiKeyAtRestTest, AListReadWithoutKeysDecryptsNothingAndTheOneEmployeeStillReadsItsKey) {
    test::run(employees().saveEmployee(keyed(QStringLiteral("tampered"))));
    test::run(employees().saveEmployee(keyed(QStringLiteral("fine"))));
    // Three kinds of stored key are set up: one damaged, one sealed and whole, one plain. A list
    // read that opened keys would give itself away on the first by a warning and on the last by
    // sealing it.
    test::run(EmployeeStore(deviceA()).save(keyed(QStringLiteral("old"), std::nullopt)));
    execA(QStringLiteral("UPDATE employees SET api_key = ? WHERE uuid = 'old'"), sqlArgs(kEmployeeKey));
    QString stored = storedKey(QStringLiteral("tampered"));
    stored[stored.size() - 3] = stored[stored.size() - 3] == u'A' ? u'B' : u'A';
    execA(QStringLiteral("UPDATE employees SET api_key = ? WHERE uuid = 'tampered'"), sqlArgs(stored));

    test::LogCapture log;
    EmployeeListOptions shown;
    shown.withApiKeys = false;
    const QList<AiEmployeeEntity> listed = test::run(employees().getEmployees(shown));
    ASSERT_EQ(listed.size(), 3);
    for (const AiEmployeeEntity &e : listed) {
        // This holds for 'old' too, whose key would need no decryption to be returned.
        EXPECT_FALSE(e.apiKey) << e.uuid.toStdString();
        EXPECT_EQ(e.name, QStringLiteral("带密钥的员工"));
        EXPECT_EQ(e.provider, QStringLiteral("openai"));
    }
    // Nothing opened, so nothing reported, and the plain key of an earlier version is left
    // for the read that uses it.
    EXPECT_TRUE(taggedMessages(log.lines(), QStringLiteral("EmployeeStore")).isEmpty());
    EXPECT_EQ(storedKey(QStringLiteral("old")), kEmployeeKey);

    // The employee whose provider is called reads its key; the damaged one is reported there.
    EXPECT_EQ(test::run(employees().getEmployee(QStringLiteral("fine")))->apiKey, kEmployeeKey);
    EXPECT_EQ(test::run(employees().getEmployee(QStringLiteral("old")))->apiKey, kEmployeeKey);
    EXPECT_TRUE(storedKey(QStringLiteral("old")).startsWith(QStringLiteral("zenc:v1:")));
    EXPECT_FALSE(test::run(employees().getEmployee(QStringLiteral("tampered")))->apiKey);
    // The capture has run since before the list read, so a single message proves that the list and
    // the reads of 'fine' and 'old' added none.
    EXPECT_EQ(taggedMessages(log.lines(), QStringLiteral("EmployeeStore")),
              QStringList{QStringLiteral("API key of employee tampered could not be decrypted; it reads as absent")});
    EXPECT_FALSE(log.contains(kEmployeeKey));
}

TEST_F(ApiKeyAtRestTest, WithoutAUsableSecretStoreNothingIsStored) {
    SecretStore::setInstance(std::make_shared<BrokenSecretStore>());
    // Subscribed before the attempt, so an event sent for the failed creation would be recorded.
    EventRecorder<EmployeeChangeEvent> events(employees().onEmployeeEvent());
    try {
        test::run(employees().createEmployee(keyed(QStringLiteral("e1"))));
        // ADD_FAILURE does not leave the test, so the checks on the table and the events still
        // run.
        ADD_FAILURE() << "stored without a secret store";
    } catch (const ApiKeyCipherError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("无法保存 API 密钥: 安全凭据存储不可用")))
            << error.what();
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(kEmployeeKey));
    }
    EXPECT_EQ(intA(QStringLiteral("SELECT COUNT(*) FROM employees")), 0);
    // events() turns the event loop for 20 ms first, which gives a late event time to arrive.
    EXPECT_TRUE(events.events().isEmpty());
    // A record without a key needs no secret store.
    EXPECT_NO_THROW(test::run(employees().createEmployee(keyed(QStringLiteral("e2"), std::nullopt))));

    AiEmployeeSessionEntity session = test::run(sessions().getOrCreateSession(QStringLiteral("e2")));
    DeviceSessionConfig entry;
    entry.providerConfig = kProviderConfig;
    session.setConfig(idA(), entry);
    // The session itself needed no secret store; only the configuration with a key makes the save
    // fail. The check after it looks for the key in the column, not for an empty table.
    EXPECT_THROW(test::run(sessions().save(session)), ApiKeyCipherError);
    EXPECT_FALSE(sqliteTool(pathA(), QStringLiteral("SELECT config FROM sessions")).join(u'\n').contains(kSessionKey));
}

TEST_F(ApiKeyAtRestTest, OnlyTheApiKeyMemberOfAProviderConfigurationIsSealed) {
    AiEmployeeSessionEntity session = test::run(sessions().getOrCreateSession(QStringLiteral("e1")));
    DeviceSessionConfig entry;
    entry.providerConfig = kProviderConfig;
    session.setConfig(idA(), entry);
    DeviceSessionConfig keyless;
    // Here apiKey sits inside "options" and not at the top level, so the text must be stored
    // unchanged.
    keyless.providerConfig = QStringLiteral(R"({"provider":"ollama","options":{"apiKey":"nested stays"}})");
    session.setConfig(idB(), keyless);
    test::LogCapture log;
    test::run(sessions().save(session));

    // The column holds a JSON object keyed by device id, and each providerConfig in it is a string
    // that itself contains JSON. Taking it as std::string removes the outer escaping, so the inner
    // text can be compared character by character.
    const Json config = Json::parse(sqliteTool(pathA(), QStringLiteral("SELECT config FROM sessions")).value(0).toStdString());
    const QString sealed = QString::fromStdString(config[idA().toStdString()]["providerConfig"].get<std::string>());
    EXPECT_FALSE(sealed.contains(kSessionKey));
    const qsizetype at = sealed.indexOf(QStringLiteral("\"zenc:v1:"));
    // indexOf gives -1 when nothing was sealed; stopping here keeps the replacement below from
    // working with a bad position.
    ASSERT_GT(at, 0);
    // The search starts past the opening quote, and the final +1 takes in the closing one. With
    // kProviderConfig the opening quote is at 35, so the range from 35 up to end covers the whole
    // quoted value and nothing else.
    const qsizetype end = sealed.indexOf(u'"', at + 1) + 1;
    QString restored = sealed;
    restored.replace(at, end - at, QStringLiteral("\"sk-sess-41d8b0aa\""));
    EXPECT_EQ(restored, kProviderConfig); // the rest of the text as written
    EXPECT_EQ(QString::fromStdString(config[idB().toStdString()]["providerConfig"].get<std::string>()), keyless.providerConfig);

    const AiEmployeeSessionEntity read = *test::run(sessions().getSession(QStringLiteral("e1")));
    EXPECT_EQ(read.configFor(idA())->providerConfig, kProviderConfig);
    EXPECT_EQ(read.configFor(idB())->providerConfig, keyless.providerConfig);
    EXPECT_EQ(read.toMap()["config"][idA().toStdString()]["providerConfig"], kProviderConfig.toStdString());
    EXPECT_FALSE(read.toString().contains(kSessionKey));
    EXPECT_FALSE(log.contains(kSessionKey));
}

TEST_F(ApiKeyAtRestTest, SessionKeysStoredEarlierOrDamagedStillRead) {
    const qint64 now = Moment::now().millisecondsSinceEpoch();
    Json config = Json::object();
    // Builds the column's content by hand and inserts it by SQL, so the key lies in the file
    // unsealed, as a save would not leave it.
    config[idA().toStdString()] = DeviceSessionConfig{std::nullopt, kProviderConfig}.toMap();
    execA(QStringLiteral("INSERT INTO sessions (employee_id, config, create_time, update_time) VALUES ('old', ?, ?, ?)"),
          sqlArgs(QString::fromStdString(config.dump()), now, now));
    const AiEmployeeSessionEntity old = *test::run(sessions().getSession(QStringLiteral("old")));
    EXPECT_EQ(old.configFor(idA())->providerConfig, kProviderConfig);
    // Sealed by the first read.
    EXPECT_FALSE(sqliteTool(pathA(), QStringLiteral("SELECT config FROM sessions")).join(u'\n').contains(kSessionKey));
    EXPECT_EQ(test::run(sessions().getSession(QStringLiteral("old")))->configFor(idA())->providerConfig, kProviderConfig);
    // The entity still holds the key in the clear from the first read, so saving it must seal the
    // key again.
    test::run(sessions().save(old));
    EXPECT_FALSE(sqliteTool(pathA(), QStringLiteral("SELECT config FROM sessions")).join(u'\n').contains(kSessionKey));

    installMemorySecretStore(); // the data key is gone
    test::LogCapture log;
    const QList<AiEmployeeSessionEntity> listed = test::run(sessions().getAllSessions());
    ASSERT_EQ(listed.size(), 1);
    // An unreadable key becomes a JSON null while its member stays, and the rest of the text,
    // double blank included, is kept as written.
    EXPECT_EQ(listed.first().configFor(idA())->providerConfig,
              QStringLiteral(R"({ "provider": "openai",  "apiKey": null, "model": "gpt-4o" })"));
    // Stops the case when nothing was logged, since first() on an empty list is not allowed.
    ASSERT_EQ(taggedMessages(log.lines(), QStringLiteral("SessionStore")).size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("[WRN][SessionStore] API key in the provider configuration "
                                                            "of employee old on device ")));
}

TEST(ApiKeyCipherText, ApiKeyMembersAreFoundOnlyAtTheTopLevel) {
    struct Case {
        QString text;
        QString expected;
    };
    // Upper case stands in for sealing: it makes visible which values were rewritten, with no data
    // key or database involved.
    const auto upper = [](const QString &value) -> std::optional<QString> { return value.toUpper(); };
    const Case cases[] = {
        {QStringLiteral(R"({"apiKey":"abc"})"), QStringLiteral(R"({"apiKey":"ABC"})")},
        {QStringLiteral(R"({"a":{"apiKey":"x"},"b":["apiKey","y"],"apiKey" : "k\"q"})"),
         QStringLiteral(R"({"a":{"apiKey":"x"},"b":["apiKey","y"],"apiKey" : "K\"Q"})")},
        {QStringLiteral(R"({"apiKey":5})"), QStringLiteral(R"({"apiKey":5})")},
        {QStringLiteral(R"({"api\u004bey":"abc"})"), QStringLiteral(R"({"api\u004bey":"ABC"})")},
        {QStringLiteral(R"(not json "apiKey":"abc")"), QStringLiteral(R"(not json "apiKey":"abc")")},
        {QStringLiteral(R"(["apiKey","abc"])"), QStringLiteral(R"(["apiKey","abc"])")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rewriteApiKeyMembers(c.text, upper), c.expected) << c.text.toStdString();
}
