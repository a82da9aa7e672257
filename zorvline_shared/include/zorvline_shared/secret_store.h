#pragma once
// One interface for every secret (account keys, API keys, space keys, the MCP
// key). The process-wide store is the system's Secret Service; tests install
// an in-memory one. Secret values are never logged.
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv {

class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Nothing when the key has no secret.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    static SecretStore &instance();
    static void setInstance(std::shared_ptr<SecretStore> store);
};

// The system's credential store (Secret Service on Linux), under one service name.
// A request that the store does not answer within `answerBound` (no keyring, a locked one
// whose prompt nobody answers, a service that never replies) fails with SecretStoreError;
// while such a request is still unanswered, later ones (of any instance: the requests of a
// process go to the store one after another) fail at once. The bound leaves a user the time
// to answer the keyring's unlock prompt.
class KeychainSecretStore : public SecretStore {
public:
    static constexpr std::chrono::milliseconds kAnswerBound{30000};
    explicit KeychainSecretStore(QString service = QStringLiteral("zorvline"),
                                 std::chrono::milliseconds answerBound = kAnswerBound);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
    std::chrono::milliseconds _answerBound;
};

class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::map<QString, QString> _values;
};

} // namespace zorv
