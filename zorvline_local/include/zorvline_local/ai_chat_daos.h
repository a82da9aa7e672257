#pragma once
// One data-access object per table of the AI assistant's conversations, one per
// database file. Deletions are soft (deleted = 1) and write no other column; a
// row counts as present while deleted is NULL or 0. Each statement runs on the
// given executor (an open transaction) or, without one, on the database itself.
#include "zorvline_local/ai_chat_rows.h"
#include "zorvline_local/ai_store_handle.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace zorv {

class SqlExecutor;

class ChatSessionDao {
public:
    static ChatSessionDao &getInstance(const std::shared_ptr<SqliteDatabase> &database);

    QCoro::Task<QList<ChatSessionInfo>> queryAll();
    QCoro::Task<std::optional<ChatSessionInfo>> queryByUuid(QString uuid);
    QCoro::Task<std::int64_t> insert(ChatSessionInfo info);
    QCoro::Task<std::int64_t> update(ChatSessionInfo info);
    QCoro::Task<std::int64_t> deleteByUuid(QString uuid, SqlExecutor *executor = nullptr);

private:
    explicit ChatSessionDao(std::shared_ptr<SqliteDatabase> database) : _handle(std::move(database)) {}
    AiStoreHandle _handle;
};

class ChatMessageDao {
public:
    static ChatMessageDao &getInstance(const std::shared_ptr<SqliteDatabase> &database);

    QCoro::Task<QList<ChatMessageInfo>> queryBySessionUuid(QString sessionUuid);
    // All or nothing, in list order; an empty list writes nothing.
    QCoro::Task<> insertBatch(QList<ChatMessageInfo> infos);
    QCoro::Task<std::int64_t> deleteBySessionUuid(QString sessionUuid, SqlExecutor *executor = nullptr);

private:
    explicit ChatMessageDao(std::shared_ptr<SqliteDatabase> database) : _handle(std::move(database)) {}
    AiStoreHandle _handle;
};

// Nothing here writes generated-file rows; they are only marked deleted with their session.
class GeneratedFileDao {
public:
    static GeneratedFileDao &getInstance(const std::shared_ptr<SqliteDatabase> &database);

    QCoro::Task<std::int64_t> deleteBySessionUuid(QString sessionUuid, SqlExecutor *executor = nullptr);

private:
    explicit GeneratedFileDao(std::shared_ptr<SqliteDatabase> database) : _handle(std::move(database)) {}
    AiStoreHandle _handle;
};

} // namespace zorv
