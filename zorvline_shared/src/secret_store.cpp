#include "zorvline_shared/secret_store.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace zorv {
namespace {
std::mutex g_storeMutex;
std::shared_ptr<SecretStore> g_instance;

// Requests that passed their bound unanswered and have not finished since. The keychain runs
// a process's jobs one after another, so while one hangs every later one would wait behind it.
std::atomic<int> g_unansweredJobs{0};

const char *keychainStep(QKeychain::Job *job) {
    if (qobject_cast<QKeychain::ReadPasswordJob *>(job))
        return "读取";
    if (qobject_cast<QKeychain::WritePasswordJob *>(job))
        return "保存";
    return "删除";
}

// Starts the job and waits for it for up to `bound`. A job that finishes in time is the
// caller's to delete; one that does not is left to end (or not) by itself and deletes itself
// then: nothing of the waiting coroutine is reached after the bound.
QCoro::Task<> runJob(QKeychain::Job *job, std::chrono::milliseconds bound) {
    if (g_unansweredJobs.load() > 0) {
        const std::string step = keychainStep(job);
        delete job;
        throw SecretStoreError("系统密钥库不可用：" + step + "密钥失败（系统密钥库没有响应）");
    }
    job->setAutoDelete(false);
    auto finished = std::make_shared<bool>(false);
    QTimer settled; // times out at the bound, or at once when the job finished
    settled.setSingleShot(true);
    settled.setTimerType(Qt::PreciseTimer);
    QObject::connect(job, &QKeychain::Job::finished, &settled, [finished, &settled] {
        *finished = true;
        settled.start(0);
    });
    settled.start(bound);
    job->start();
    co_await qCoro(&settled, &QTimer::timeout);
    if (*finished)
        co_return;
    const std::string step = keychainStep(job);
    ++g_unansweredJobs;
    QObject::connect(job, &QKeychain::Job::finished, job, [job] {
        --g_unansweredJobs;
        job->deleteLater();
    });
    throw SecretStoreError("系统密钥库不可用：" + step + "密钥失败（系统密钥库没有响应）");
}

[[noreturn]] void fail(QKeychain::Job *job) {
    // The message names the failing step only; it never carries the secret.
    const std::string text = std::string("系统密钥库不可用：") + keychainStep(job) + "密钥失败（" +
                             job->errorString().toStdString() + "）";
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

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds answerBound)
    : _service(std::move(service)), _answerBound(answerBound) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    auto running = runJob(job, _answerBound);
    co_await std::move(running);
    if (job->error() == QKeychain::EntryNotFound) {
        job->deleteLater();
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError)
        fail(job);
    QString value = job->textData();
    job->deleteLater();
    co_return value;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    auto running = runJob(job, _answerBound);
    co_await std::move(running);
    if (job->error() != QKeychain::NoError)
        fail(job);
    job->deleteLater();
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    auto running = runJob(job, _answerBound);
    co_await std::move(running);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(job);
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
