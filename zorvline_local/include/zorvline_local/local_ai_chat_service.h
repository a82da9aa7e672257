#pragma once
// The AI assistant's conversations in one database file, spoken in plain maps
// keyed by the column names (the caller never handles the row classes).
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class ChatMessageDao;
class ChatSessionDao;
class GeneratedFileDao;
class SqliteDatabase;

class LocalAIChatService {
public:
    // One service per path; no path means the default database (cached under "default").
    static LocalAIChatService &getInstance(std::optional<QString> databasePath = std::nullopt);

    // Present sessions, newest modifiedOn first.
    QCoro::Task<QList<Json>> getSessions();
    // The session of the uuid, deleted or not.
    QCoro::Task<std::optional<Json>> getSession(QString uuid);
    // Insert, replacing a session of the same uuid.
    QCoro::Task<> createSession(Json map);
    // Every column of the map's row over the session of its uuid.
    QCoro::Task<> updateSession(Json map);
    // Marks the session, its messages and its generated files deleted, all in one transaction.
    QCoro::Task<> deleteSession(QString uuid);

    // The session's present messages, oldest createdOn first.
    QCoro::Task<QList<Json>> getMessages(QString sessionUuid);
    // Reads every map first, then inserts all of them (replacing rows of the same uuid) at once.
    QCoro::Task<> addMessages(QList<Json> maps);
    QCoro::Task<> deleteMessages(QString sessionUuid);
    // One transaction: the session row inserted (replacing) when no row of its uuid exists,
    // else updated (which restores a deleted row); the given message rows inserted, replacing
    // rows of the same uuid; the session's present messages whose uuid is not kept marked deleted.
    QCoro::Task<> saveSessionChanges(Json sessionMap, QList<Json> changedMessageMaps, QStringList keptMessageUuids);
    // The same, when the caller knows the stored rows: only the named messages of the session are
    // marked deleted, so a save does not read every stored id.
    QCoro::Task<> saveSessionEdits(Json sessionMap, QList<Json> changedMessageMaps, QStringList removedMessageUuids);

private:
    explicit LocalAIChatService(std::optional<QString> path) : _databasePath(std::move(path)) {}
    QCoro::Task<> _initDaos();
    QCoro::Task<> _saveSession(Json sessionMap, QList<Json> changedMessageMaps, QStringList uuids, bool uuidsAreKept);

    std::optional<QString> _databasePath;
    std::shared_ptr<SqliteDatabase> _database;
    ChatSessionDao *_sessionDao = nullptr;
    ChatMessageDao *_messageDao = nullptr;
    GeneratedFileDao *_generatedFileDao = nullptr;
};

} // namespace zorv
