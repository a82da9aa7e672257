// The model configuration service on the space's real database file.
#include "ai_fixture.h"
#include "core/space/space_util.h"
#include "zorvline_local/ai_provider_config_dao.h"
#include "zorvline_local/sqlite_database.h"

#include "zorvline_shared/secret_store.h"

#include <QCoro/QCoroSignal>
#include <QProcess>
#include <QTimer>

using namespace zorv;
using namespace zorv::test;

namespace {

// Drives the model configuration service against the space's SQLite file and compares what the
// service returns with what the table row and the secret store hold. Rows can be planted through
// the DAO before the service is first used, and columns are read back by a separate process, so
// neither step depends on the service. SecretStore::setInstance swaps the store, also under a
// running service. A restart is played by AIConfigServiceImpl::resetForTests and a new service()
// call; a reference taken before the reset still means the old instance.
class AiConfigNoKeychain : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    // Not a coroutine, as it has no co_ keyword: the exception leaves the call itself, before a
    // Task exists. A caller catches it only if the call, not just the await, stands inside its try
    // block.
    QCoro::Task<> write(QString, QString) override { throw SecretStoreError("no credential store"); }
    QCoro::Task<> remove(QString) override { co_return; }
};

// The system's key store is not available: every request fails, at once or after its bound.
class AiConfigKeyStoreAway : public SecretStore {
public:
    explicit AiConfigKeyStoreAway(std::chrono::milliseconds after) : _after(after) {}
    QCoro::Task<std::optional<QString>> read(QString) override {
        // This await always throws, so the empty answer below is not delivered. The caller can
        // thus tell an absent store (an exception) from a store that has no such key (nullopt).
        co_await failLater();
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_await failLater(); }
    QCoro::Task<> remove(QString) override { co_await failLater(); }

private:
    QCoro::Task<> failLater() {
        if (_after.count() > 0) {
            // The timer lives in the coroutine frame and so survives the suspension. Starting it
            // before the await loses no signal, because timeout is emitted from the event loop,
            // which runs again once this coroutine has suspended.
            QTimer bound;
            bound.setSingleShot(true);
            bound.start(_after);
            co_await qCoro(&bound, &QTimer::timeout);
        }
        // A later test expects the first words of this text right after the service's own prefix,
        // so the two must change together.
        throw SecretStoreError("系统密钥库不可用：读取密钥失败（系统密钥库没有响应）");
    }
    std::chrono::milliseconds _after;
};

class AiConfigServiceTest : public AiTest {
protected:
    QString dbPath() { return test::run(SpaceUtil::getDatabasePath(spaceId)); }
    std::shared_ptr<SqliteDatabase> db() { return test::run(LocalDatabase::getInstance(dbPath())); }
    AIProviderConfigDao &dao() { return AIProviderConfigDao::getInstance(db()); }
    // A column read straight from the file, outside the app.
    QString rawColumn(const QString &column, const QString &uuid) {
        QProcess p;
        // The brackets tell an empty column from no answer: an empty string prints [], while a
        // missing row prints nothing. NULL joined with text is NULL in SQL and also comes out
        // empty. The column goes in as plain SQL, so a caller can pass an expression such as
        // IFNULL(deleted, 0).
        p.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral("SELECT '[' || %1 || ']' FROM ai_provider_config WHERE uuid = '%2'").arg(column, uuid)});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    AIProviderConfigInfo row(QString uuid, QString type, std::optional<QString> model, int selected, QString key = {}) {
        AIProviderConfigInfo r;
        r.uuid = std::move(uuid);
        r.name = r.uuid + QStringLiteral(" 配置");
        r.providerType = std::move(type);
        r.model = std::move(model);
        r.isSelected = selected;
        r.apiKey = std::move(key);
        r.createdOn = r.modifiedOn = 1000;
        return r;
    }
    AIConfigInfo info(QString uuid, std::optional<QString> key, bool selected) {
        AIConfigInfo i;
        i.uuid = std::move(uuid);
        i.name = QStringLiteral("DeepSeek · 模型");
        i.providerType = AIProviderType::deepseek;
        i.apiKey = std::move(key);
        i.model = QStringLiteral("deepseek-v4-flash");
        i.isSelected = selected;
        return i;
    }
    AIConfigServiceImpl &service() { return AIConfigServiceImpl::instance(spaceId); }
};

// One save is split over three places: the key goes to the secret store under
// "ai_provider_config." plus the uuid, the apiKey column stays empty, and maxTokens goes as JSON
// into extraConfig.
TEST_F(AiConfigServiceTest, KeysLiveInTheSecretStoreNeverInTheRow) {
    auto &s = service();
    AIConfigInfo a = info(QStringLiteral("u-a"), QStringLiteral("sk-abc"), true);
    a.maxTokens = 4000;
    test::run(s.saveConfig(a));
    EXPECT_EQ(rawColumn(QStringLiteral("apiKey"), QStringLiteral("u-a")), QStringLiteral("[]"));
    EXPECT_EQ(test::run(SecretStore::instance().read(QStringLiteral("ai_provider_config.u-a"))), QStringLiteral("sk-abc"));
    EXPECT_EQ(rawColumn(QStringLiteral("extraConfig"), QStringLiteral("u-a")), QStringLiteral(R"([{"maxTokens":4000}])"));
    const auto current = test::run(s.getCurrentConfig());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->apiKey, QStringLiteral("sk-abc"));
    EXPECT_EQ(current->maxTokens, 4000);
    // A second save without key removes the entry; the list reads no key.
    a.apiKey.reset();
    test::run(s.saveConfig(a));
    EXPECT_FALSE(test::run(SecretStore::instance().read(QStringLiteral("ai_provider_config.u-a"))));
    const auto all = test::run(s.getAllConfigs());
    ASSERT_EQ(all.size(), 1);
    EXPECT_FALSE(all[0].apiKey);
    EXPECT_FALSE(s.validateConfig(all[0]));
}

TEST_F(AiConfigServiceTest, KeyLeftInTheColumnReadsAndLeavesAtTheNextSave) {
    test::run(dao().insert(row(QStringLiteral("old"), QStringLiteral("claude"), std::nullopt, 1, QStringLiteral("legacy-key"))));
    EXPECT_NE(rawColumn(QStringLiteral("apiKey"), QStringLiteral("old")), QStringLiteral("[]"));
    auto &s = service();
    const auto current = test::run(s.getCurrentConfig());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->apiKey, QStringLiteral("legacy-key"));
    EXPECT_EQ(current->providerType, AIProviderType::anthropic);
    // The row has no model, and the current configuration fills in gpt-4o-mini even though the
    // provider is anthropic.
    EXPECT_EQ(current->model, QStringLiteral("gpt-4o-mini"));
    auto all = test::run(s.getAllConfigs());
    ASSERT_EQ(all.size(), 1);
    // Saving the entry exactly as it was listed must be enough to move the key: the column ends up
    // empty and the store holds the same text.
    test::run(s.saveConfig(all[0]));
    EXPECT_EQ(rawColumn(QStringLiteral("apiKey"), QStringLiteral("old")), QStringLiteral("[]"));
    EXPECT_EQ(test::run(SecretStore::instance().read(AIConfigServiceImpl::secretKey(QStringLiteral("old")))),
              QStringLiteral("legacy-key"));
}

TEST_F(AiConfigServiceTest, MockRowsAreDeletedOnSight) {
    test::run(dao().insert(row(QStringLiteral("m1"), QStringLiteral("mock"), QStringLiteral("x"), 1)));
    test::run(dao().insert(row(QStringLiteral("o1"), QStringLiteral("ollama"), std::nullopt, 0)));
    auto &s = service();
    // The selected row was the mock one. With it gone nothing is selected, and the ollama row is
    // not promoted in its place.
    EXPECT_FALSE(test::run(s.getCurrentConfig()));
    const auto all = test::run(s.getAllConfigs());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].uuid, QStringLiteral("o1"));
    EXPECT_FALSE(all[0].model);
    // Deletion is a mark: the row stays in the table with deleted set to 1.
    EXPECT_EQ(rawColumn(QStringLiteral("deleted"), QStringLiteral("m1")), QStringLiteral("[1]"));
}

TEST_F(AiConfigServiceTest, TwoFirstCallsOpenTheDatabaseOnce) {
    test::run(dao().insert(row(QStringLiteral("s1"), QStringLiteral("openai"), QStringLiteral("gpt-x"), 1)));
    auto &s = service();
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object, which has to live until run returns.
    auto both = [&]() -> QCoro::Task<> {
        // Both calls are made before either is awaited. QCoro tasks start at the call, so the
        // second can arrive while the first still waits for the database, and both must share that
        // one opening.
        auto first = s.getCurrentConfig();
        auto second = s.getAllConfigs();
        const auto current = co_await std::move(first);
        const auto all = co_await std::move(second);
        EXPECT_EQ(current->model, QStringLiteral("gpt-x"));
        EXPECT_EQ(all.size(), 1);
    };
    test::run(both());
    EXPECT_EQ(s.databaseOpens(), 1);
}

// A reset (between test cases) while an instance still opens its database leaves that instance
// alive to finish its initialisation, which holds the instance's lock meanwhile; the next use
// makes a new instance that reads the same rows.
TEST_F(AiConfigServiceTest, AResetDuringTheInitialisationLeavesTheOldInstanceToFinish) {
    test::run(dao().insert(row(QStringLiteral("s1"), QStringLiteral("openai"), QStringLiteral("gpt-x"), 1)));
    AIConfigServiceImpl &old = service(); // its initialisation starts and waits for the database
    AIConfigServiceImpl::resetForTests();
    AIConfigServiceImpl &fresh = service();
    // The old reference stays valid here because the unfinished initialisation keeps its instance
    // alive, so the two addresses differ.
    EXPECT_NE(&fresh, &old);
    const auto current = test::run(fresh.getCurrentConfig());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->model, QStringLiteral("gpt-x"));
    EXPECT_TRUE(test::waitUntil([&] { return old.databaseOpens() == 1; }));
    const auto before = test::run(old.getCurrentConfig());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->model, QStringLiteral("gpt-x"));
}

TEST_F(AiConfigServiceTest, FailedWritesReachTheCallerAndChangeNothing) {
    auto &s = service();
    test::run(s.saveConfig(info(QStringLiteral("a"), QStringLiteral("k1"), true)));
    test::run(s.saveConfig(info(QStringLiteral("b"), QStringLiteral("k2"), false)));
    int notified = 0;
    QObject::connect(&s, &AIConfigServiceImpl::changed, [&] { ++notified; });
    // The trigger refuses every UPDATE on the table. It stops the delete as well as the select,
    // since deleting is an update of the deleted column.
    test::run(db()->execute(QStringLiteral(
        "CREATE TRIGGER ai_test_refuse BEFORE UPDATE ON ai_provider_config BEGIN SELECT RAISE(FAIL, 'disk is full'); END")));
    try {
        test::run(s.selectConfig(QStringLiteral("b")));
        ADD_FAILURE() << "select reported success";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("选择AI配置失败: "))) << e.what();
    }
    try {
        test::run(s.deleteConfig(QStringLiteral("a")));
        ADD_FAILURE() << "delete reported success";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("删除AI配置失败: "))) << e.what();
    }
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(test::run(s.getCurrentConfig())->apiKey, QStringLiteral("k1"));
    EXPECT_EQ(rawColumn(QStringLiteral("isSelected"), QStringLiteral("a")), QStringLiteral("[1]"));
    // IFNULL is needed because a row that was never deleted may hold NULL here, which would print
    // as empty text instead of [0].
    EXPECT_EQ(rawColumn(QStringLiteral("IFNULL(deleted, 0)"), QStringLiteral("a")), QStringLiteral("[0]"));
    // The key must outlast the failed delete; otherwise the entry would still be current but
    // without its key.
    EXPECT_EQ(test::run(SecretStore::instance().read(AIConfigServiceImpl::secretKey(QStringLiteral("a")))), QStringLiteral("k1"));
    test::run(db()->execute(QStringLiteral("DROP TRIGGER ai_test_refuse")));
    test::run(s.selectConfig(QStringLiteral("b")));
    EXPECT_EQ(test::run(s.getCurrentConfig())->apiKey, QStringLiteral("k2"));
    test::run(s.deleteConfig(QStringLiteral("b")));
    EXPECT_FALSE(test::run(s.getCurrentConfig()));
    // One signal for the select and one for the delete that succeeded; the two refused calls add
    // none.
    EXPECT_EQ(notified, 2);
}

TEST_F(AiConfigServiceTest, WithoutCredentialStoreSavingFailsAndWritesNoRow) {
    auto &s = service();
    // Completes the initialisation before the store is swapped, so the failure below comes from
    // the save.
    test::run(s.getAllConfigs());
    SecretStore::setInstance(std::make_shared<AiConfigNoKeychain>());
    try {
        test::run(s.saveConfig(info(QStringLiteral("nk"), QStringLiteral("sk-secret"), true)));
        ADD_FAILURE() << "saved";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("保存AI配置失败: no credential store"));
    }
    EXPECT_TRUE(test::run(s.getAllConfigs()).isEmpty());
    // Empty without brackets, so there is no row at all; a row saved without its key would give
    // [].
    EXPECT_EQ(rawColumn(QStringLiteral("apiKey"), QStringLiteral("nk")), QString());
}

TEST_F(AiConfigServiceTest, McpKeyMovesOutOfTheStoredText) {
    auto &s = service();
    configService().writeConfig(AIConfigServiceImpl::kMcpConfigKey,
                                QStringLiteral(R"({"host":"127.0.0.1","port":9000,"key":"mcp-secret"})"));
    auto config = test::run(s.getMcpConfig());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->key, QStringLiteral("mcp-secret"));
    EXPECT_EQ(config->port, 9000);
    const Json stored = Json::parse(configService().readConfig<QString>(AIConfigServiceImpl::kMcpConfigKey)->toStdString());
    // The member stays in the text with the value null, while the key itself now comes from the
    // secret store.
    EXPECT_TRUE(stored["key"].is_null());
    EXPECT_EQ(test::run(SecretStore::instance().read(QStringLiteral("mcp_config.key"))), QStringLiteral("mcp-secret"));
    EXPECT_EQ(test::run(s.getMcpConfig())->key, QStringLiteral("mcp-secret"));
    EXPECT_FALSE(config->toString().contains(QStringLiteral("mcp-secret")));

    test::run(s.saveMcpConfig(MCPConfig{QStringLiteral("localhost"), 9898, QStringLiteral("k2")}));
    EXPECT_FALSE(configService().readConfig<QString>(AIConfigServiceImpl::kMcpConfigKey)->contains(QStringLiteral("k2")));
    configService().writeConfig(AIConfigServiceImpl::kMcpConfigKey, QStringLiteral("{bad"));
    EXPECT_FALSE(test::run(s.getMcpConfig()));
    configService().writeConfig(AIConfigServiceImpl::kMcpConfigKey, QString());
    // Empty text is treated differently from broken text: it gives a configuration with port 9898
    // instead of none.
    EXPECT_EQ(test::run(s.getMcpConfig())->port, 9898);
}

TEST(AiProviderConfigRecord, MapFormAndEquality) {
    AIProviderConfig c;
    c.model = QStringLiteral("m");
    Json map = c.toMap();
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    // Seven keys in this exact order; reasoningEffort is left out while it is unset. The
    // comparison relies on Json keeping insertion order rather than sorting.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "apiKey", "baseUrl", "model", "temperature", "maxTokens", "timeout"}));
    c.reasoningEffort = QStringLiteral("high");
    EXPECT_EQ(c.toMap().back(), "high");
    AIProviderConfig d = c;
    EXPECT_EQ(c, d);
    EXPECT_EQ(c.hashCode(), d.hashCode());
    d.apiKey = QStringLiteral("x");
    EXPECT_FALSE(c == d);
    AIConfigInfo i;
    i.providerType = AIProviderType::deepseek;
    EXPECT_EQ(i.toProviderConfig().model, QStringLiteral("deepseek-chat"));
}

} // namespace

// Stored configurations whose keys the system's key store cannot give (it is not there, or
// gives up after its bound): they are all listed and the selected one is current, without a
// key, for what needs none; the service says why the key is missing, and the MCP
// configuration keeps its host and port. No text of it carries a key.
TEST_F(AiConfigServiceTest, ConfigurationsWhoseKeysTheKeyStoreCannotGiveAreListedAndCurrentWithoutThem) {
    for (const auto after : {std::chrono::milliseconds(0), std::chrono::milliseconds(200)}) {
        SCOPED_TRACE(after.count());
        // Each round starts with a new service and a new store, but the rows stay in the database.
        // The second round saves k1 and k2 again under the same uuids, so the list still has two
        // entries.
        AIConfigServiceImpl::resetForTests();
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        auto &first = service();
        test::run(first.saveConfig(info(QStringLiteral("k1"), QStringLiteral("sk-first"), true)));
        test::run(first.saveConfig(info(QStringLiteral("k2"), QStringLiteral("sk-second"), false)));
        configService().writeConfig(AIConfigServiceImpl::kMcpConfigKey, QStringLiteral(R"({"host":"127.0.0.1","port":9100})"));
        test::run(first.saveMcpConfig(MCPConfig{QStringLiteral("127.0.0.1"), 9100, QStringLiteral("mcp-secret")}));

        // The next start finds no key store.
        AIConfigServiceImpl::resetForTests();
        SecretStore::setInstance(std::make_shared<AiConfigKeyStoreAway>(after));
        // Capturing starts before the service is created, so messages from its initialisation are
        // searched for keys as well.
        LogCapture log;
        auto &s = service();
        const std::optional<AIProviderConfig> current = test::run(s.getCurrentConfig());
        ASSERT_TRUE(current);
        EXPECT_EQ(current->model, QStringLiteral("deepseek-v4-flash"));
        EXPECT_FALSE(current->apiKey);
        const QList<AIConfigInfo> all = test::run(s.getAllConfigs());
        ASSERT_EQ(all.size(), 2);
        for (const AIConfigInfo &c : all)
            EXPECT_FALSE(c.apiKey) << c.uuid.toStdString();
        EXPECT_EQ(AIConfigServiceImpl::keyStoreProblem(), AIConfigServiceImpl::kKeyStoreProblem);
        const std::optional<MCPConfig> mcp = test::run(s.getMcpConfig());
        ASSERT_TRUE(mcp);
        EXPECT_EQ(mcp->port, 9100);
        EXPECT_FALSE(mcp->key);
        for (const char *secret : {"sk-first", "sk-second", "mcp-secret"})
            EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;

        // Once a key is read again the service says nothing more.
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        // The new store answers but was given no keys, so a request that finds nothing is enough
        // to clear the problem; the key itself need not exist.
        test::run(s.getAllConfigs());
        EXPECT_FALSE(AIConfigServiceImpl::keyStoreProblem());
    }
}

// A key typed while the key store is away is not saved, and the failure says why: neither the
// row nor the key is stored, and nothing looks saved.
TEST_F(AiConfigServiceTest, AKeySavedWhileTheKeyStoreIsAwayFailsSayingSoAndStoresNothing) {
    auto &s = service();
    test::run(s.getAllConfigs());
    SecretStore::setInstance(std::make_shared<AiConfigKeyStoreAway>(std::chrono::milliseconds(100)));
    QString failure;
    try {
        test::run(s.saveConfig(info(QStringLiteral("away"), QStringLiteral("sk-typed"), true)));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(failure.startsWith(QStringLiteral("保存AI配置失败: 系统密钥库不可用"))) << failure.toStdString();
    EXPECT_FALSE(failure.contains(QStringLiteral("sk-typed")));
    EXPECT_TRUE(test::run(s.getAllConfigs()).isEmpty());
    EXPECT_FALSE(test::run(s.getCurrentConfig()));
}

// The MCP key could not be read when the configuration was loaded: saving the configuration
// (a new port) without a key keeps the stored key instead of removing it.
TEST_F(AiConfigServiceTest, AnMcpConfigurationLoadedWithoutItsUnreadableKeyKeepsTheStoredKeyWhenSaved) {
    // Kept in a variable so the same store, with the key in it, can be put back later; a new
    // MemorySecretStore would not hold it.
    auto keys = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(keys);
    test::run(service().saveMcpConfig(MCPConfig{QStringLiteral("127.0.0.1"), 9100, QStringLiteral("mcp-secret")}));
    AIConfigServiceImpl::resetForTests();
    SecretStore::setInstance(std::make_shared<AiConfigKeyStoreAway>(std::chrono::milliseconds(0)));
    std::optional<MCPConfig> shown = test::run(service().getMcpConfig());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->port, 9100);
    EXPECT_FALSE(shown->key);
    // The key store is back by the time the form is saved.
    SecretStore::setInstance(keys);
    shown->port = 9200;
    // The key is empty here exactly as in the removal further down. What differs is that the last
    // load could not read it, so the service must not take the empty key as a wish to remove it.
    test::run(service().saveMcpConfig(*shown));
    EXPECT_EQ(test::run(keys->read(AIConfigServiceImpl::kMcpSecretKey)), QStringLiteral("mcp-secret"));
    EXPECT_EQ(test::run(service().getMcpConfig())->port, 9200);
    // Read again, the key can be removed on purpose.
    MCPConfig cleared = *test::run(service().getMcpConfig());
    EXPECT_EQ(cleared.key, QStringLiteral("mcp-secret"));
    cleared.key.reset();
    // The load just before did read the key, so an empty key now means removal.
    test::run(service().saveMcpConfig(cleared));
    EXPECT_FALSE(test::run(keys->read(AIConfigServiceImpl::kMcpSecretKey)));
}
