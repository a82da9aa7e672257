/*
 * Stores AI chat sessions and their messages, given and returned as JSON maps, through one service
 * per database path. The work of each call starts with _initDaos, which sees to an open database
 * and the DAOs; simple reads and writes then go to a single DAO, with the row classes converting
 * the maps. Deleting a session and saving one touch several tables, so each runs in one
 * transaction. Both save calls end in _saveSession and differ only in what their uuid list means.
 */
#include "zorvline_local/local_ai_chat_service.h"

#include "ai_store_statements.h"
#include "zorvline_local/ai_chat_daos.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

namespace zorv {

LocalAIChatService &LocalAIChatService::getInstance(std::optional<QString> databasePath) {
    static InstanceMap<LocalAIChatService> instances;
    // A missing path shares its instance with the literal path "default"; the instance keeps the
    // path of whichever call made it.
    const QString key = databasePath ? *databasePath : QStringLiteral("default");
    return instances.get(key, [&] { return new LocalAIChatService(databasePath); });
}

// Must be awaited before _database or a DAO pointer is used. A closed database is fetched again by
// its path, while each DAO is looked up once and its pointer kept.
QCoro::Task<> LocalAIChatService::_initDaos() {
    if (!_database || !_database->isOpen())
        _database = co_await LocalDatabase::getInstance(_databasePath);
    if (!_sessionDao)
        _sessionDao = &ChatSessionDao::getInstance(_database);
    if (!_messageDao)
        _messageDao = &ChatMessageDao::getInstance(_database);
    if (!_generatedFileDao)
        _generatedFileDao = &GeneratedFileDao::getInstance(_database);
}

QCoro::Task<QList<Json>> LocalAIChatService::getSessions() {
    co_await _initDaos();
    const QList<ChatSessionInfo> sessions = co_await _sessionDao->queryAll();
    QList<Json> out;
    out.reserve(sessions.size());
    for (const ChatSessionInfo &s : sessions)
        out.append(s.toMap());
    co_return out;
}

QCoro::Task<std::optional<Json>> LocalAIChatService::getSession(QString uuid) {
    co_await _initDaos();
    const std::optional<ChatSessionInfo> session = co_await _sessionDao->queryByUuid(uuid);
    if (!session)
        co_return std::nullopt;
    co_return session->toMap();
}

QCoro::Task<> LocalAIChatService::createSession(Json map) {
    co_await _initDaos();
    ChatSessionInfo info = ChatSessionInfo::fromMap(map);
    co_await _sessionDao->insert(std::move(info));
}

QCoro::Task<> LocalAIChatService::updateSession(Json map) {
    co_await _initDaos();
    ChatSessionInfo info = ChatSessionInfo::fromMap(map);
    co_await _sessionDao->update(std::move(info));
}

QCoro::Task<> LocalAIChatService::deleteSession(QString uuid) {
    co_await _initDaos();
    // One transaction: a failing later step must not leave the session half deleted.
    ChatSessionDao *sessions = _sessionDao;
    ChatMessageDao *messages = _messageDao;
    GeneratedFileDao *files = _generatedFileDao;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [sessions, messages, files,
                                                        uuid](SqlExecutor &tx) -> QCoro::Task<> {
        // Each DAO is given the transaction's executor, so that its statements belong to this
        // transaction and are undone together when one fails.
        co_await sessions->deleteByUuid(uuid, &tx);
        co_await messages->deleteBySessionUuid(uuid, &tx);
        co_await files->deleteBySessionUuid(uuid, &tx);
    };
    co_await _database->transaction(std::move(body));
}

QCoro::Task<QList<Json>> LocalAIChatService::getMessages(QString sessionUuid) {
    co_await _initDaos();
    const QList<ChatMessageInfo> messages = co_await _messageDao->queryBySessionUuid(sessionUuid);
    QList<Json> out;
    out.reserve(messages.size());
    for (const ChatMessageInfo &m : messages)
        out.append(m.toMap());
    co_return out;
}

QCoro::Task<> LocalAIChatService::addMessages(QList<Json> maps) {
    co_await _initDaos();
    QList<ChatMessageInfo> infos;
    infos.reserve(maps.size());
    // Converted in a loop of its own, so the batch is handed over only once complete.
    for (const Json &map : maps)
        infos.append(ChatMessageInfo::fromMap(map)); // a bad map stops everything before a write
    co_await _messageDao->insertBatch(std::move(infos));
}

QCoro::Task<> LocalAIChatService::deleteMessages(QString sessionUuid) {
    co_await _initDaos();
    co_await _messageDao->deleteBySessionUuid(sessionUuid);
}

// The uuids name the messages to keep: a present message of the session that is not among them is
// marked deleted, so an empty list marks all those present.
QCoro::Task<> LocalAIChatService::saveSessionChanges(Json sessionMap, QList<Json> changedMessageMaps,
                                                     QStringList keptMessageUuids) {
    co_await _saveSession(std::move(sessionMap), std::move(changedMessageMaps), std::move(keptMessageUuids), true);
}

// The uuids name the messages to remove; others stay as stored, so an empty list removes none.
QCoro::Task<> LocalAIChatService::saveSessionEdits(Json sessionMap, QList<Json> changedMessageMaps,
                                                   QStringList removedMessageUuids) {
    co_await _saveSession(std::move(sessionMap), std::move(changedMessageMaps), std::move(removedMessageUuids), false);
}

// Writes the session row first, then marks the removed messages, then upserts the changed ones.
// The order matters, as the kept list is compared with the messages stored before this save.
QCoro::Task<> LocalAIChatService::_saveSession(Json sessionMap, QList<Json> changedMessageMaps, QStringList uuids,
                                               bool uuidsAreKept) {
    co_await _initDaos();
    // Every map is read before anything is written.
    const ChatSessionInfo session = ChatSessionInfo::fromMap(sessionMap);
    // Each map goes through ChatMessageInfo and back, so the column names in the SQL are those of
    // the row class and not whatever keys the caller's map holds.
    QList<SqlStatement> inserts;
    inserts.reserve(changedMessageMaps.size());
    for (const Json &map : changedMessageMaps)
        inserts.append(
            ai_store::upsertMap(QStringLiteral("ai_chat_message"), ChatMessageInfo::fromMap(map).toMap(), QStringLiteral("uuid")));
    std::function<QCoro::Task<>(SqlExecutor &)> body = [session, inserts, uuids,
                                                        uuidsAreKept](SqlExecutor &tx) -> QCoro::Task<> {
        // The lookup has no condition on deletion, so a session that is marked deleted is found
        // too and its row updated instead of inserted again.
        const SqlRows existing =
            co_await tx.query(QStringLiteral("SELECT uuid FROM ai_chat_session WHERE uuid = ?"), sqlArgs(session.uuid));
        const Json row = session.toMap();
        if (existing.isEmpty()) {
            const SqlStatement s = ai_store::insertMap(QStringLiteral("ai_chat_session"), row);
            co_await tx.insert(s.sql, s.args);
        } else {
            // An update in place changes only the columns in the map, whereas INSERT OR REPLACE
            // would drop the stored row and make a new one.
            const SqlStatement s = ai_store::updateMap(QStringLiteral("ai_chat_session"), row,
                                                       QStringLiteral("uuid = ?"), sqlArgs(session.uuid));
            co_await tx.execute(s.sql, s.args);
        }
        QStringList removed;
        if (uuidsAreKept) {
            // With a, b and c present and a and c kept, only b is marked. A changed message that
            // is not stored yet cannot be in the query's result, so it is not marked even when the
            // kept list lacks it.
            const QSet<QString> kept(uuids.begin(), uuids.end());
            const SqlRows present = co_await tx.query(
                QStringLiteral("SELECT uuid FROM ai_chat_message WHERE sessionUuid = ? AND ") +
                    QLatin1String(ai_store::kPresent),
                sqlArgs(session.uuid));
            for (const SqlRow &r : present) {
                const QString uuid = r.value(QStringLiteral("uuid")).toText();
                if (!kept.contains(uuid))
                    removed.append(uuid);
            }
        } else {
            removed = uuids;
        }
        // Removal only sets the deleted flag and leaves the row in place. The sessionUuid
        // condition keeps a uuid that belongs to another session from being touched.
        for (const QString &uuid : std::as_const(removed))
            co_await tx.execute(QStringLiteral("UPDATE ai_chat_message SET deleted = 1 WHERE uuid = ? AND sessionUuid = ?"),
                                sqlArgs(uuid, session.uuid));
        // Runs after the marking, so for a message that is both removed and changed, the values in
        // its map are written last.
        if (!inserts.isEmpty())
            co_await tx.batch(inserts);
    };
    co_await _database->transaction(std::move(body));
}

} // namespace zorv
