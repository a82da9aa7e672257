#include "store_fixture.h"

#include "zorvline_client/record_fields.h"
#include "zorvline_local/ai_provider_config_dao.h"
#include "zorvline_local/secret_column_cipher.h"
#include "zorvline_shared/secret_store.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

using namespace zorv;

namespace {

// A secret store that answers after a pause, so that calls overlap; counts writes.
class SlowSecretStore : public MemorySecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        QTimer timer;
        timer.start(20);
        co_await timer;
        std::optional<QString> v = co_await MemorySecretStore::read(key);
        co_return v;
    }
    QCoro::Task<> write(QString key, QString value) override {
        ++writes;
        co_await MemorySecretStore::write(key, value);
    }
    int writes = 0;
};

// The system's store when it is locked or missing.
class BrokenSecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw SecretStoreError("reading a secret failed: the keyring is locked");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override {
        throw SecretStoreError("storing a secret failed: the keyring is locked");
        co_return;
    }
    QCoro::Task<> remove(QString) override { co_return; }
};

const QString kSecret = QStringLiteral("sk-test-PLAINKEY-0123456789abcdef");

class AIProviderConfigTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        useStore(std::make_shared<MemorySecretStore>());
    }
    void TearDown() override {
        useStore(std::make_shared<MemorySecretStore>());
        StoreTest::TearDown();
    }
    void useStore(std::shared_ptr<SecretStore> store) {
        SecretStore::setInstance(std::move(store));
        SecretColumnCipher::instance().forgetKey();
    }
    AIProviderConfigDao &dao() { return AIProviderConfigDao::getInstance(db()); }
    static AIProviderConfigInfo config(const char *uuid, std::int64_t modifiedOn = 0, QString key = kSecret) {
        AIProviderConfigInfo c;
        c.uuid = QString::fromLatin1(uuid);
        c.name = QStringLiteral("配置 ") + c.uuid;
        c.apiKey = std::move(key);
        c.model = QStringLiteral("gpt-4o");
        c.modifiedOn = modifiedOn;
        return c;
    }
    QStringList allUuids() {
        QStringList out;
        for (const AIProviderConfigInfo &c : test::run(dao().getAllConfigs()))
            out << c.uuid;
        return out;
    }
    std::optional<QString> selected() {
        const auto c = test::run(dao().getSelectedConfig());
        return c ? std::optional<QString>(c->uuid) : std::nullopt;
    }
    QString storedKey(const char *uuid) {
        return column(QStringLiteral("SELECT apiKey FROM ai_provider_config WHERE uuid = ?"), sqlArgs(uuid)).value(0);
    }
};
} // namespace

TEST_F(AIProviderConfigTest, MissingValuesReadAsTheirDefaults) {
    const AIProviderConfigInfo c = AIProviderConfigInfo::fromMap(Json{{"uuid", "u"}});
    EXPECT_EQ(c.name, QStringLiteral("未命名配置"));
    EXPECT_EQ(c.providerType, QStringLiteral("openai"));
    EXPECT_EQ(c.apiKey, QString());
    EXPECT_EQ(c.isSelected, 0);
    EXPECT_EQ(c.createdOn, 0);
    EXPECT_FALSE(c.baseUrl);
    EXPECT_EQ(c.toString(), QStringLiteral("AIProviderConfigInfo(uuid: u, name: 未命名配置, providerType: openai, model: null)"));
    const Json nulls{{"uuid", "u"}, {"name", nullptr}, {"providerType", nullptr}, {"apiKey", nullptr}};
    EXPECT_EQ(AIProviderConfigInfo::fromMap(nulls).name, QStringLiteral("未命名配置"));
    EXPECT_THROW(AIProviderConfigInfo::fromMap(Json{{"name", "x"}}), RecordTypeError);
    EXPECT_THROW(AIProviderConfigInfo::fromMap(Json{{"uuid", "u"}, {"isSelected", true}}), RecordTypeError);
    EXPECT_THROW(AIProviderConfigInfo::fromMap(Json{{"uuid", "u"}, {"apiKey", 12}}), RecordTypeError);

    // Stored and read back through the table.
    test::run(dao().insert(AIProviderConfigInfo::fromMap(Json{{"uuid", "u"}})));
    const auto read = test::run(dao().queryByUuid(QStringLiteral("u")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, QStringLiteral("未命名配置"));
    EXPECT_EQ(read->providerType, QStringLiteral("openai"));
    EXPECT_EQ(read->apiKey, QString());
    EXPECT_TRUE(read->id);
}

TEST_F(AIProviderConfigTest, ExtraConfigReadingAndEncoding) {
    struct Case {
        const char *name;
        std::optional<QString> text;
        std::optional<Json> expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"no JSON", QStringLiteral("{temperature"), std::nullopt},
        {"an array", QStringLiteral("[1,2]"), std::nullopt},
        {"a number", QStringLiteral("3"), std::nullopt},
        {"an object", QStringLiteral(R"({"temperature":0.5,"名":"值"})"), Json{{"temperature", 0.5}, {"名", "值"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AIProviderConfigInfo info;
        info.extraConfig = c.text;
        EXPECT_EQ(info.extraConfigMap(), c.expected);
    }
    EXPECT_FALSE(AIProviderConfigInfo::encodeExtraConfig(std::nullopt));
    EXPECT_FALSE(AIProviderConfigInfo::encodeExtraConfig(Json::object()));
    EXPECT_EQ(AIProviderConfigInfo::encodeExtraConfig(Json{{"a", 1}, {"b", Json{{"c", "d"}}}}),
              QStringLiteral(R"({"a":1,"b":{"c":"d"}})"));
    // Text that is not UTF-8 cannot be encoded: none, no failure.
    EXPECT_FALSE(AIProviderConfigInfo::encodeExtraConfig(Json{{"a", std::string("\xff\xfe")}}));
}

TEST_F(AIProviderConfigTest, SelectionCases) {
    test::run(dao().insert(config("a", 100)));
    test::run(dao().insert(config("b", 300)));
    test::run(dao().insert(config("c", 200)));
    EXPECT_EQ(allUuids(), (QStringList{"b", "c", "a"}));
    EXPECT_FALSE(selected());

    // The selected one comes first; no row's modifiedOn moves (the devices compare it, and the
    // choice is this device's alone).
    EXPECT_EQ(test::run(dao().setSelectedConfig(QStringLiteral("a"))), 1);
    EXPECT_EQ(selected(), QStringLiteral("a"));
    EXPECT_EQ(allUuids(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(column(QStringLiteral("SELECT modifiedOn FROM ai_provider_config ORDER BY uuid")),
              (QStringList{"100", "300", "200"}));

    // A uuid no row has: 0, and nothing stays selected.
    EXPECT_EQ(test::run(dao().setSelectedConfig(QStringLiteral("missing"))), 0);
    EXPECT_FALSE(selected());

    // Deleting the selected configuration leaves none selected, although its row keeps the mark.
    test::run(dao().setSelectedConfig(QStringLiteral("b")));
    EXPECT_EQ(test::run(dao().deleteByUuid(QStringLiteral("b"))), 1);
    EXPECT_FALSE(selected());
    EXPECT_EQ(column(QStringLiteral("SELECT isSelected || deleted FROM ai_provider_config WHERE uuid = 'b'")),
              QStringList{"11"});
    EXPECT_FALSE(test::run(dao().queryByUuid(QStringLiteral("b"))));
    EXPECT_EQ(allUuids().size(), 2);

    // Selecting a deleted configuration marks it, yet none is selected.
    EXPECT_EQ(test::run(dao().setSelectedConfig(QStringLiteral("b"))), 1);
    EXPECT_FALSE(selected());
}

TEST_F(AIProviderConfigTest, UpdateMovesModifiedOnOnTheCallersObject) {
    AIProviderConfigInfo c = config("a", 5);
    test::run(dao().insert(c));
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(test::run(dao().update(c)), 1);
    EXPECT_GE(c.modifiedOn, before);
    EXPECT_EQ(test::run(dao().queryByUuid(QStringLiteral("a")))->modifiedOn, c.modifiedOn);
    // Nothing else changed, and the key still reads back plain.
    EXPECT_EQ(test::run(dao().queryByUuid(QStringLiteral("a")))->apiKey, kSecret);
}

TEST_F(AIProviderConfigTest, TheKeyIsStoredEncryptedUnderOneDataKey) {
    test::LogCapture log;
    test::run(dao().insert(config("a")));
    AIProviderConfigInfo b = config("b", 0, QStringLiteral("密钥-🙂-" ) + kSecret);
    test::run(dao().insert(b));

    // The data key: 32 random bytes in the secret store, made once.
    const auto dataKey = test::run(SecretStore::instance().read(SecretColumnCipher::kDataKeyName));
    ASSERT_TRUE(dataKey);
    EXPECT_EQ(QByteArray::fromBase64(dataKey->toLatin1()).size(), 32);

    // Stored with its version prefix; the same key twice gives two texts (a fresh nonce each).
    const QString storedA = storedKey("a");
    EXPECT_TRUE(storedA.startsWith(SecretColumnCipher::kPrefix)) << storedA.toStdString();
    test::run(dao().insert(config("a2")));
    EXPECT_NE(storedKey("a2"), storedA);

    EXPECT_EQ(test::run(dao().queryByUuid(QStringLiteral("a")))->apiKey, kSecret);
    EXPECT_EQ(test::run(dao().queryByUuid(QStringLiteral("b")))->apiKey, b.apiKey);
    EXPECT_EQ(test::run(SecretStore::instance().read(SecretColumnCipher::kDataKeyName)), dataKey);

    // An empty key is no secret: stored empty, needs no store.
    test::run(dao().insert(config("none", 0, QString())));
    EXPECT_EQ(storedKey("none"), QString());

    // The file itself, read by the sqlite3 tool and as bytes, holds no plain key.
    test::run(LocalDatabase::close());
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".dump")});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    const QByteArray dump = sqlite.readAllStandardOutput();
    EXPECT_TRUE(dump.contains("ai_provider_config")) << sqlite.readAllStandardError().toStdString();
    EXPECT_TRUE(dump.contains(SecretColumnCipher::kPrefix.toLatin1()));
    EXPECT_FALSE(dump.contains(kSecret.toUtf8()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(kSecret.toUtf8()));

    // Neither the text form nor any log line carries it.
    EXPECT_FALSE(b.toString().contains(kSecret));
    EXPECT_FALSE(log.contains(kSecret));
}

TEST_F(AIProviderConfigTest, KeysThatCannotBeDecryptedReadAsEmptyWithAWarning) {
    test::run(dao().insert(config("a")));
    test::run(dao().insert(config("tampered")));
    // A plain key from before encryption is read as it is.
    test::run(db()->execute(QStringLiteral("INSERT INTO ai_provider_config (uuid, name, providerType, apiKey, createdOn, "
                                           "modifiedOn) VALUES ('plain', 'p', 'openai', 'sk-old-plain', 0, 0)")));
    QString stored = storedKey("tampered");
    const qsizetype at = SecretColumnCipher::kPrefix.size() + 30; // inside the cipher text
    stored[at] = stored[at] == u'A' ? u'B' : u'A';
    test::run(db()->execute(QStringLiteral("UPDATE ai_provider_config SET apiKey = ? WHERE uuid = 'tampered'"),
                            sqlArgs(stored)));
    // A prefix with text that is no base64, and one too short to hold a tag.
    test::run(db()->execute(QStringLiteral("UPDATE ai_provider_config SET apiKey = ? WHERE uuid = 'a'"),
                            sqlArgs(SecretColumnCipher::kPrefix + QStringLiteral("***"))));
    test::run(dao().insert(config("good")));

    auto keys = [&] {
        std::map<QString, QString> out;
        for (const AIProviderConfigInfo &c : test::run(dao().getAllConfigs()))
            out[c.uuid] = c.apiKey;
        return out;
    };
    {
        test::LogCapture log;
        const auto read = keys();
        EXPECT_EQ(read.at(QStringLiteral("plain")), QStringLiteral("sk-old-plain"));
        EXPECT_EQ(read.at(QStringLiteral("good")), kSecret);
        EXPECT_EQ(read.at(QStringLiteral("tampered")), QString());
        EXPECT_EQ(read.at(QStringLiteral("a")), QString());
        EXPECT_TRUE(log.contains(QStringLiteral("tampered 的 API 密钥无法解密"))) << log.text().toStdString();
        EXPECT_FALSE(log.contains(kSecret));
    }

    // Another data key (another keyring), and a keyring that lost it: empty, never garbage.
    auto other = std::make_shared<MemorySecretStore>();
    test::run(other->write(SecretColumnCipher::kDataKeyName, QString::fromLatin1(QByteArray(32, 'k').toBase64())));
    useStore(other);
    {
        test::LogCapture log;
        EXPECT_EQ(keys().at(QStringLiteral("good")), QString());
        EXPECT_EQ(keys().at(QStringLiteral("plain")), QStringLiteral("sk-old-plain"));
        EXPECT_TRUE(log.contains(QStringLiteral("good 的 API 密钥无法解密")));
    }
    useStore(std::make_shared<MemorySecretStore>());
    EXPECT_EQ(keys().at(QStringLiteral("good")), QString());
    // Reading made no data key: a later one would never open the stored values.
    EXPECT_FALSE(test::run(SecretStore::instance().read(SecretColumnCipher::kDataKeyName)));
}

TEST_F(AIProviderConfigTest, WithoutAUsableSecretStoreSavingAKeyFailsAndStoresNothing) {
    useStore(std::make_shared<BrokenSecretStore>());
    try {
        test::run(dao().insert(config("a")));
        ADD_FAILURE() << "insert succeeded";
    } catch (const SecretColumnError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("系统密钥库不可用"))) << e.what();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kSecret));
    }
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ai_provider_config")), QStringList{"0"});

    // A damaged data key is never replaced by a new one.
    auto damaged = std::make_shared<MemorySecretStore>();
    test::run(damaged->write(SecretColumnCipher::kDataKeyName, QStringLiteral("not base64 !")));
    useStore(damaged);
    EXPECT_THROW(test::run(dao().insert(config("a"))), SecretColumnError);
    EXPECT_EQ(test::run(damaged->read(SecretColumnCipher::kDataKeyName)), QStringLiteral("not base64 !"));

    // Updating fails the same way and leaves the row as it was.
    useStore(std::make_shared<MemorySecretStore>());
    AIProviderConfigInfo c = config("b");
    test::run(dao().insert(c));
    const QString before = storedKey("b");
    useStore(std::make_shared<BrokenSecretStore>());
    EXPECT_THROW(test::run(dao().update(c)), SecretColumnError);
    EXPECT_EQ(storedKey("b"), before);
}

// A key an earlier version stored in plain text is sealed the first time it is read, and
// the file keeps nothing of the plain text.
TEST_F(AIProviderConfigTest, APlainKeyFromBeforeIsSealedWhenFirstRead) {
    const QString old = QStringLiteral("sk-old-PLAIN-4b1d9e77c0");
    auto insertPlain = [&](const char *uuid) {
        test::run(db()->execute(QStringLiteral("INSERT INTO ai_provider_config (uuid, name, providerType, apiKey, createdOn, "
                                               "modifiedOn) VALUES (?, 'p', 'openai', ?, 0, 0)"),
                                sqlArgs(QString::fromLatin1(uuid), old)));
    };
    // The file overwrites what a write replaces, whatever the library's build default.
    EXPECT_EQ(test::run(db()->query(QStringLiteral("PRAGMA secure_delete"))).first().at(0).toInt(), 1);

    // Without a usable store the key still reads and stays as it is; the warning never holds it.
    insertPlain("kept");
    useStore(std::make_shared<BrokenSecretStore>());
    {
        test::LogCapture log;
        EXPECT_EQ(test::run(dao().queryByUuid(QStringLiteral("kept")))->apiKey, old);
        EXPECT_EQ(storedKey("kept"), old);
        EXPECT_TRUE(log.contains(QStringLiteral("kept 的明文 API 密钥未能加密"))) << log.text().toStdString();
        EXPECT_FALSE(log.contains(old));
    }

    useStore(std::make_shared<MemorySecretStore>());
    insertPlain("plain");
    test::LogCapture log;
    const QList<AIProviderConfigInfo> all = test::run(dao().getAllConfigs());
    ASSERT_EQ(all.size(), 2);
    for (const AIProviderConfigInfo &c : all)
        EXPECT_EQ(c.apiKey, old);
    for (const char *uuid : {"kept", "plain"})
        EXPECT_TRUE(storedKey(uuid).startsWith(SecretColumnCipher::kPrefix)) << uuid;
    EXPECT_EQ(test::run(dao().queryByUuid(QStringLiteral("plain")))->apiKey, old);
    // Sealing is no edit of the configuration.
    EXPECT_EQ(column(QStringLiteral("SELECT modifiedOn FROM ai_provider_config WHERE uuid = 'plain'")), QStringList{"0"});
    EXPECT_FALSE(log.contains(old));

    test::run(LocalDatabase::close());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(old.toUtf8()));
}

TEST_F(AIProviderConfigTest, OverlappingFirstSavesMakeOneDataKey) {
    auto slow = std::make_shared<SlowSecretStore>();
    useStore(slow);
    AIProviderConfigDao &configs = dao();
    auto both = [&]() -> QCoro::Task<> {
        auto first = configs.insert(config("a"));
        auto second = configs.insert(config("b"));
        co_await std::move(first);
        co_await std::move(second);
    };
    test::run(both());
    EXPECT_EQ(slow->writes, 1);
    SecretColumnCipher::instance().forgetKey();
    EXPECT_EQ(test::run(configs.queryByUuid(QStringLiteral("a")))->apiKey, kSecret);
    EXPECT_EQ(test::run(configs.queryByUuid(QStringLiteral("b")))->apiKey, kSecret);
}
