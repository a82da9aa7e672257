/*
 * Keeps the authentication key in memory over a storage that is read at most until the first
 * answer is known. `_loaded` marks the cached value as valid, even when it says that there is no
 * key. Reads go to the storage only while it is false; writes update the cache before they wait
 * for the storage.
 */
#include "zorvline_client/authentication_key_manager.h"

namespace zorv {

QByteArray AuthenticationKeyManager::basicAuthorization(const QString &key) {
    // The key is encoded as UTF-8 and then Base64: "abc" gives "Basic YWJj".
    return QByteArrayLiteral("Basic ") + key.toUtf8().toBase64();
}

StoredKeyManager::StoredKeyManager(std::shared_ptr<KeyStorage> storage, QString runMode)
    : _storage(std::move(storage)), _runMode(std::move(runMode)) {}

QString StoredKeyManager::keyName() const { return QStringLiteral("zorvline_authentication_key_") + _runMode; }

QCoro::Task<std::optional<QString>> StoredKeyManager::get() {
    if (!_loaded) {
        std::optional<QString> key = co_await _storage->getString(keyName());
        // A put or remove that finished while reading wins.
        if (!_loaded) {
            _key = std::move(key);
            _loaded = true;
        }
    }
    // A copy: the task's promise may move from what it is given.
    co_return std::optional<QString>(_key);
}

QCoro::Task<> StoredKeyManager::put(QString key) {
    // Set before the wait, so a `get` that runs meanwhile already returns the new key.
    _key = key;
    _loaded = true;
    co_await _storage->setString(keyName(), key);
}

QCoro::Task<> StoredKeyManager::remove() {
    _key.reset();
    _loaded = true;
    co_await _storage->remove(keyName());
}

QCoro::Task<std::optional<QString>> InMemoryKeyStorage::getString(QString key) {
    const auto it = _values.find(key);
    co_return it == _values.end() ? std::nullopt : std::optional<QString>(it->second);
}

QCoro::Task<> InMemoryKeyStorage::setString(QString key, QString value) {
    _values[key] = value;
    co_return;
}

QCoro::Task<> InMemoryKeyStorage::remove(QString key) {
    _values.erase(key);
    co_return;
}

} // namespace zorv
