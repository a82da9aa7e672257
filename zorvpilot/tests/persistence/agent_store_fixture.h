#pragma once
// Two devices' agent databases, each in a folder of its own, for the store and manager
// tests; event recorders; the record fixtures of tests/data/agent_records.
#include "persistence/agent_database_fixture.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/persistence/detached_writes.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <QFile>

#include <memory>

namespace zorv::pilot::fakes {

// Turns the event loop until the message writes a case started without waiting for them (its
// agents' and memories' last messages) have ended and no database job is queued: the case's
// databases are not left held by a write half done.
inline bool waitForStoreWritesToEnd() {
    return zorv::test::waitUntil([] {
        return detachedWritesRunning() == 0 && sqliteJobsInFlight() == 0;
    });
}

// Device A runs the employees; device B keeps copies of A's conversations.
class TwoDeviceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        zorv::test::run(deviceA().initialize(_dirA.path()));
        zorv::test::run(deviceB().initialize(_dirB.path()));
    }
    void TearDown() override { EXPECT_TRUE(waitForStoreWritesToEnd()) << "a message write outlived the case"; }

    DatabaseManager &deviceA() { return DatabaseManager::getInstance(_idA); }
    DatabaseManager &deviceB() { return DatabaseManager::getInstance(_idB); }
    const QString &idA() const { return _idA; }
    const QString &idB() const { return _idB; }
    QString pathA() const { return QDir(_dirA.path()).filePath(QStringLiteral("zorvpilot.db")); }
    QString pathB() const { return QDir(_dirB.path()).filePath(QStringLiteral("zorvpilot.db")); }

    SqlRows rowsA(const QString &sql, SqlArgs args = {}) { return zorv::test::run(deviceA().db()->query(sql, args)); }
    SqlRows rowsB(const QString &sql, SqlArgs args = {}) { return zorv::test::run(deviceB().db()->query(sql, args)); }
    std::int64_t intA(const QString &sql, SqlArgs args = {}) {
        const SqlRows rows = rowsA(sql, args);
        return rows.isEmpty() ? -1 : rows.first().at(0).toInt(-1);
    }
    void execA(const QString &sql, SqlArgs args = {}) { zorv::test::run(deviceA().db()->execute(sql, args)); }

private:
    QTemporaryDir _dirA;
    QTemporaryDir _dirB;
    QString _idA = uniqueDeviceId();
    QString _idB = uniqueDeviceId();
};

// A device whose DatabaseManager was never initialised.
inline DatabaseManager &uninitialisedDevice() { return DatabaseManager::getInstance(uniqueDeviceId()); }

// Every value a broadcast delivers while the recorder lives.
template <typename T>
class EventRecorder {
public:
    explicit EventRecorder(Broadcast<T> &channel)
        : _events(std::make_shared<QList<T>>()),
          _subscription(channel.subscribe([events = _events](const T &value) { events->append(value); })) {}
    // The events delivered so far, after the event loop has had a turn.
    const QList<T> &events() {
        zorv::test::pump(std::chrono::milliseconds(20));
        return *_events;
    }

private:
    std::shared_ptr<QList<T>> _events;
    Subscription _subscription;
};

inline ChatMessage storeMessage(const QString &id, const QString &employee, MessageRole role, std::int64_t createdMs,
                                const QString &content = QStringLiteral("内容")) {
    ChatMessage message;
    message.id = id;
    message.employeeId = employee;
    message.role = role;
    message.content = content;
    message.createdAt = Moment::fromMillisecondsSinceEpoch(createdMs);
    return message;
}

// The text of tests/data/agent_records/<name>, and its JSON.
inline QString recordFixtureText(const QString &name) {
    QFile file(QStringLiteral(ZORV_TEST_DATA_DIR "/agent_records/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll()).trimmed();
}
inline Json recordFixture(const QString &name) { return Json::parse(recordFixtureText(name).toStdString()); }

// A fresh in-memory secret store for the API-key cases.
inline std::shared_ptr<MemorySecretStore> installMemorySecretStore() {
    auto store = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(store);
    return store;
}

// A secret store that fails every request, as one without a Secret Service does.
class BrokenSecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw SecretStoreError("reading a secret failed: no Secret Service");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override {
        throw SecretStoreError("writing a secret failed: no Secret Service");
        co_return;
    }
    QCoro::Task<> remove(QString) override { co_return; }
};

} // namespace zorv::pilot::fakes
