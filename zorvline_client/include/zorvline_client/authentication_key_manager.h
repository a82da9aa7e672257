#pragma once
// Gives the stored account key for every call of a client. The key is a
// credential: it is never logged.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace zorv {

// Where a key manager keeps its key (a secret store behind a per-account prefix).
class KeyStorage {
public:
    virtual ~KeyStorage() = default;
    virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
    virtual QCoro::Task<> setString(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Keeps the values in memory only (a session that is not to outlive the process).
class InMemoryKeyStorage : public KeyStorage {
public:
    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<> setString(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::map<QString, QString> _values;
};

class AuthenticationKeyManager {
public:
    virtual ~AuthenticationKeyManager() = default;
    virtual QCoro::Task<std::optional<QString>> get() = 0;
    virtual QCoro::Task<> put(QString key) = 0;
    virtual QCoro::Task<> remove() = 0;

    // "Basic " and the Base64 form of the key's UTF-8 bytes.
    static QByteArray basicAuthorization(const QString &key);
};

// Keeps the key in a KeyStorage under one fixed name per run mode; reads it once and
// then answers from memory.
class StoredKeyManager : public AuthenticationKeyManager {
public:
    explicit StoredKeyManager(std::shared_ptr<KeyStorage> storage, QString runMode = QStringLiteral("production"));

    // "zorvline_authentication_key_" followed by the run mode.
    QString keyName() const;

    QCoro::Task<std::optional<QString>> get() override;
    QCoro::Task<> put(QString key) override;
    QCoro::Task<> remove() override;

private:
    std::shared_ptr<KeyStorage> _storage;
    QString _runMode;
    bool _loaded = false;
    std::optional<QString> _key;
};

} // namespace zorv
