#pragma once
// The agent database of one device: the file "zorvpilot.db" in the folder given to
// initialize, opened once, with write-ahead logging, brought to schema version 22
// step by step (one transaction per step, which also writes PRAGMA user_version).
// One instance per device id, kept for the life of the process; every store of the
// device reaches the open connection through db(). The exit closes them all.
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace zorv {
class SqliteDatabase;
}

namespace zorv::pilot {

// Use of an object in a state that does not allow it (a database not yet open).
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DatabaseManager {
public:
    static constexpr std::int64_t kTargetVersion = 22;

    // The instance of the device id, made on the first request ('' is an id of its own).
    static DatabaseManager &getInstance(const QString &deviceId);

    // Opens "zorvpilot.db" in `directory` (which must exist) and migrates it. Does
    // nothing once initialized; after a failure a later call opens the file anew and
    // goes on from the last committed step.
    QCoro::Task<> initialize(QString directory);

    // The open connection; throws StateError when there is none.
    std::shared_ptr<SqliteDatabase> db() const;
    bool isInitialized() const { return _initialized; }
    // The version read from the file, then the last version migrated to.
    std::int64_t schemaVersion() const { return _schemaVersion; }
    const QString &deviceId() const { return _deviceId; }

    static QString fileName();

    // Closes the open database of every device behind the requests queued on it (the
    // program quits); an opening under way ends first and is closed too. A later initialize
    // (one asked for during the close included) opens it again.
    static QCoro::Task<> closeAll();

    explicit DatabaseManager(QString deviceId);
    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

private:
    QString _deviceId;
    std::shared_ptr<SqliteDatabase> _connection;
    bool _initialized = false;
    std::int64_t _schemaVersion = 0;
    AsyncMutex _opening; // held by an initialize for its whole length, and by the close
};

} // namespace zorv::pilot
