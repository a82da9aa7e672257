#pragma once
// The assistant's model configurations of one space: rows of ai_provider_config with their
// API keys in the SecretStore (the row's key column stays empty), the selected one kept
// ready for a provider, and the MCP endpoint configuration of the configuration store.
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/mcp/service/mcp_config.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class AIProviderConfigDao;
struct AIProviderConfigInfo;

class AIConfigServiceImpl : public QObject {
    Q_OBJECT
public:
    static inline const QString kMcpConfigKey = QStringLiteral("mcp_config");
    static inline const QString kMcpSecretKey = QStringLiteral("mcp_config.key");
    // Whether an MCP key is set (a flag, never the key): the endpoint must not open without a
    // key that is set but cannot be read.
    static inline const QString kMcpKeySetKey = QStringLiteral("mcp_config.keySet");
    // The SecretStore entry of a configuration's API key.
    static QString secretKey(const QString &uuid) { return QStringLiteral("ai_provider_config.") + uuid; }

    // The one instance of a space (the current space when none is given); made on first use,
    // which starts its initialisation.
    static AIConfigServiceImpl &instance(std::optional<QString> spaceId = std::nullopt);
    // Forgets every instance (tests): the next use makes new ones. The old ones stay alive, as
    // their running work (the initialisation, a load) still resumes on them.
    static void resetForTests();

    const QString &spaceId() const { return _spaceId; }

    QCoro::Task<std::optional<AIProviderConfig>> getCurrentConfig();
    QCoro::Task<QList<AIConfigInfo>> getAllConfigs();
    // Throws "保存AI配置失败: <error>". An edit without maxTokens keeps the stored value.
    QCoro::Task<> saveConfig(AIConfigInfo info);
    // A configuration pulled from another device: stored when its uuid is new, and over a
    // stored one only when its time is newer, keeping that time; one without a time never
    // replaces a stored one. The selection flag is never taken over. True when stored.
    QCoro::Task<bool> savePulledConfig(AIConfigInfo info);
    // A configuration from another device's model configuration answer: none without a uuid.
    static std::optional<AIConfigInfo> remoteConfigFromMap(const Json &map);
    // The configuration as this device answers the model configuration request.
    static Json lanConfigMap(const AIConfigInfo &info);
    // Throw "选择AI配置失败: …" / "删除AI配置失败: …" when the write fails (a configuration that
    // is gone cannot be chosen); nothing changes then.
    QCoro::Task<> selectConfig(QString uuid);
    QCoro::Task<> deleteConfig(QString uuid);
    bool validateConfig(const AIConfigInfo &info) const;
    // Whether the configuration of the uuid was deleted (its row is kept so marked). A form
    // opened on it before does not save it back: it says kDeletedElsewhere instead.
    QCoro::Task<bool> isDeleted(QString uuid);
    static inline const QString kDeletedElsewhere = QStringLiteral("配置保存失败: 该配置已在别处删除");

    // A key the store cannot give is left out of the configuration; saved without a key, such
    // a configuration keeps the stored one (the form never had it to show).
    QCoro::Task<std::optional<MCPConfig>> getMcpConfig();
    QCoro::Task<> saveMcpConfig(MCPConfig config);
    // Why the MCP key that is set could not be read at the last load (the system's key store
    // is not available, or holds none); none once it was read, a new one was stored or none
    // is set. Meanwhile the endpoint does not open without a key.
    static std::optional<QString> mcpKeyProblem();
    // Whether the stored mark says an MCP key is set: a configuration without it (read while
    // the store could not give it) must not open the endpoint, whatever a later read found.
    static bool mcpKeySet();
    // Why a configuration without a key must not open the endpoint: a set key that cannot be
    // read, or one the configuration leaves out; none when it has a key or none is set.
    static std::optional<QString> mcpKeylessRefusal(const MCPConfig &config);
    static inline const QString kMcpKeyLeftOut = QStringLiteral("MCP配置无效: 缺少已设置的访问密钥");
    static inline const QString kMcpKeyProblem =
        QStringLiteral("无法读取MCP密钥：系统密钥库不可用，请启动并解锁系统密钥库后重新打开应用");
    static inline const QString kMcpKeyMissing =
        QStringLiteral("无法读取MCP密钥：系统密钥库中没有已设置的密钥，请在MCP配置中重新设置密钥");

    // A row as the screens see it, the key read from the SecretStore (else the old column).
    // A key the store cannot give (no keyring, one that does not answer) is left out: the
    // configuration is still there for what does not need its key.
    static QCoro::Task<AIConfigInfo> fromConfigInfo(AIProviderConfigInfo row);
    // What the screens say while the last key read failed because the system's key store is
    // not available; none once a key was read again.
    static std::optional<QString> keyStoreProblem();
    static inline const QString kKeyStoreProblem =
        QStringLiteral("无法读取模型配置的API密钥：系统密钥库不可用，请启动并解锁系统密钥库后重新打开应用");
    // How many times the database was opened (tests).
    int databaseOpens() const { return _databaseOpens; }

Q_SIGNALS:
    void changed();

private:
    explicit AIConfigServiceImpl(QString spaceId);
    QCoro::Task<> _init();
    // Stores the configuration with the given modification time (now when none).
    QCoro::Task<> _save(AIConfigInfo info, std::optional<qint64> modifiedOn);
    QCoro::Task<> _loadConfig();
    static QCoro::Task<AIProviderConfig> _fromConfigInfo(AIProviderConfigInfo row);
    static QCoro::Task<std::optional<QString>> _readKey(const AIProviderConfigInfo &row);

    QString _spaceId;
    AIProviderConfigDao *_dao = nullptr;
    std::optional<AIProviderConfig> _current;
    AsyncMutex _lock;
    bool _initialized = false;
    int _databaseOpens = 0;
};

} // namespace zorv
