#pragma once
// The one place where a space database file is opened: one shared handle per
// path, the schema created in a new file and an older file brought up to date.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;

class LocalDatabase {
public:
    LocalDatabase() = delete;

    // The open handle of the path (the default path when none); callers never close it. A file
    // that a quick integrity check finds damaged fails with a StorageFailureError (damaged) whose
    // text names it and what the user can do; asked for again unchanged, it fails the same way at
    // once, and nothing is written into it. A file left by close() as it was is read whole just after
    // its opening instead (damage met in use, so too, makes it damaged as if found at the opening).
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> getInstance(std::optional<QString> path = std::nullopt);
    // Told (path, the user's text) each time a file is found damaged, at its opening or in use.
    using DamageListener = std::function<void(const QString &path, const QString &message)>;
    static int addDamageListener(DamageListener listener);
    static void removeDamageListener(int id);
    // Closes every cached handle and empties the cache; each file is marked as left sound (beside
    // it, "<file>-sound") unless damage was met in it. An opening under way ends first and is
    // closed too; a handle asked for during the close is opened after it.
    static QCoro::Task<> close();
    static int databaseVersion();
    // The application documents folder's "zorvline_local.db", or the temporary folder's.
    static QString defaultDatabasePath();
};

} // namespace zorv
