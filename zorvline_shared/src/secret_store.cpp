#include "zorvline_shared/secret_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <mutex>

namespace zorv {
namespace {
std::mutex g_storeMutex;
std::shared_ptr<SecretStore> g_instance;

// Runs a keychain job and waits for it; the job deletes itself afterwards.
QCoro::Task<QKeychain::Job *> runJob(QKeychain::Job *job) {
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job;
}

[[noreturn]] void fail(const char *what, QKeychain::Job *job) {
    // The message names the failing step only; it never carries the secret.
    const std::string text = std::string(what) + ": " + job->errorString().toStdString();
    job->deleteLater();
    throw SecretStoreError(text);
}
} // namespace

SecretStore &SecretStore::instance() {
    std::lock_guard lock(g_storeMutex);
    if (!g_instance)
        g_instance = std::make_shared<KeychainSecretStore>();
    return *g_instance;
}

void SecretStore::setInstance(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(g_storeMutex);
    g_instance = std::move(store);
}

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    co_await runJob(job);
    if (job->error() == QKeychain::EntryNotFound) {
        job->deleteLater();
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError)
        fail("reading a secret failed", job);
    QString value = job->textData();
    job->deleteLater();
    co_return value;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError)
        fail("storing a secret failed", job);
    job->deleteLater();
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("removing a secret failed", job);
    job->deleteLater();
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    auto it = _values.find(key);
    if (it == _values.end())
        co_return std::nullopt;
    co_return std::optional<QString>(it->second); // a copy: the store keeps its value
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value) {
    _values[key] = value;
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key) {
    _values.erase(key);
    co_return;
}

} // namespace zorv
