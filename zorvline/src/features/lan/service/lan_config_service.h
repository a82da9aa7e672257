#pragma once
// The stored LAN settings: whether this installation runs the hub (and on which port, with
// which storage folder) and, per space, whether and where its device client joins a hub.
// The LAN key a space joins with lives in the secret store only.
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

class ConfigService;
class SecretStore;

struct HostConfig {
    bool enabled = false;
    int port = 9090;
    std::optional<QString> storageDir;
};

struct ClientConfig {
    bool enabled = false;
    QString hostIp;
    int port = 9090;
    std::optional<QString> topic;
};

class LanConfigService {
public:
    // The process's configuration and secret stores when null.
    explicit LanConfigService(ConfigService *config = nullptr, SecretStore *secrets = nullptr)
        : _config(config), _secrets(secrets) {}

    // Nothing while "zorvline.lan.hostEnabled" has no value.
    std::optional<HostConfig> loadHostConfig() const;
    void saveHostConfig(bool enabled, int port, const std::optional<QString> &storageDir);
    // Nothing while the space's enabled key has no value.
    std::optional<ClientConfig> loadClientConfig(const QString &spaceId) const;
    void saveClientConfig(const QString &spaceId, bool enabled, const QString &hostIp, int port,
                          const std::optional<QString> &topic);
    // Keeps the key the space joins with, read forgivingly and stored grouped. Fails with
    // "请输入局域网密钥" for an empty text and "局域网密钥错误" for one that is no LAN key.
    QCoro::Task<> saveClientKey(QString spaceId, QString key);

private:
    ConfigService &config() const;
    SecretStore &secrets() const;

    ConfigService *_config;
    SecretStore *_secrets;
};

} // namespace zorv
