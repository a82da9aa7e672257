#pragma once
// The conversation messages of AI employees (table messages). Every row belongs to an
// employee and to the device that runs its agent (the conversation's owner), and gets
// a sequence number from one counter per device id, on which the LAN sync of messages
// rests. Number lookup and insert run in one transaction, so numbers never repeat.
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/persistence/stores/message_list_stamp.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class MessageStore {
public:
    explicit MessageStore(DatabaseManager &databaseManager);

    // A message with seq below 1 takes the device's next number; then the row is
    // written whole and, with updateWatermark, the conversation's last_seq rises to it.
    // StateError for a device id that is empty or "default", before anything is read.
    QCoro::Task<> addWithDeviceId(QString deviceId, ChatMessage message, bool updateWatermark = true);
    // Other devices' messages, each under its own deviceId, read and written in one transaction
    // (which a local write waits for): one whose uuid a message of another conversation (employee,
    // device) holds, stored or earlier in the list, is left out; the others are written as
    // addWithDeviceId writes them. `beforeWrite`, when set, is awaited with each message taken,
    // after the read and before its write. The messages written, with their numbers.
    QCoro::Task<QList<ChatMessage>> addReceived(QList<ChatMessage> messages,
                                                std::function<QCoro::Task<>(QString uuid)> beforeWrite = {});
    // seq exactly 0 keeps the stored number of the uuid (or takes the next one for a
    // new uuid); any other value is written as it is.
    QCoro::Task<> updateWithDeviceId(QString deviceId, ChatMessage message, bool updateWatermark = true);
    // A new status, the error (none keeps the stored one), updatedAt now and a fresh
    // number; the watermark stays. An unknown uuid changes nothing.
    QCoro::Task<> updateStatus(QString deviceId, QString uuid, MessageStatus status,
                               std::optional<QString> processingError = std::nullopt);
    // One more than the device's highest seq, last_seq and clear_seq.
    QCoro::Task<std::int64_t> getNextSeq(QString deviceId);

    // Deleted rows are found too.
    QCoro::Task<std::optional<ChatMessage>> find(QString uuid);
    // Live rows by create_time, seq, uuid; a limit or offset of 0 or less is not applied.
    QCoro::Task<QList<ChatMessage>> getMessages(QString deviceId, QString employeeId,
                                                std::optional<std::int64_t> limit = std::nullopt,
                                                std::optional<std::int64_t> offset = std::nullopt);
    // The newest `limit` live rows (all of them for a limit of 0 or less), in the order of getMessages.
    QCoro::Task<QList<ChatMessage>> getNewestMessages(QString deviceId, QString employeeId, std::int64_t limit);
    // Rows (deleted ones too) with a higher seq, by seq; an empty device id reads every device.
    QCoro::Task<QList<ChatMessage>> getMessagesAfterSeq(QString employeeId, std::int64_t seq, QString deviceId,
                                                        std::int64_t limit);
    // The fingerprint of every row (deleted ones too) of the conversation.
    QCoro::Task<MessageListStamp> getStamp(QString deviceId, QString employeeId);
    QCoro::Task<std::int64_t> getMaxSeqForEmployeeAll(QString employeeId, QString deviceId);
    QCoro::Task<std::int64_t> getMinSeqForEmployee(QString employeeId, QString deviceId);
    QCoro::Task<std::optional<ChatMessage>> getLastMessage(QString deviceId, QString employeeId);
    // Uuids of the live "local_toolcall_" placeholders still "processing".
    QCoro::Task<QStringList> getStaleLocalToolCallMessages(QString employeeId, QString deviceId);

    // Read marks on unread live assistant rows; the number of rows changed.
    QCoro::Task<std::int64_t> markAsReadByEmployee(QString employeeId, QString deviceId);
    QCoro::Task<std::int64_t> markAsReadBySeq(QString employeeId, std::int64_t seq, QString deviceId);
    QCoro::Task<> markAsReadByUuid(QString uuid);
    QCoro::Task<QHash<QString, bool>> getReadStatusMap(QString employeeId, QString deviceId);

    // deleted = 1 with a fresh number, and the row's watermark raised to it.
    QCoro::Task<> softDeleteForSync(QString uuid, QString deviceId);
    // Removed for good (`delete`).
    QCoro::Task<> remove(QString uuid);
    QCoro::Task<> deleteBySession(QString deviceId, QString employeeId);
    QCoro::Task<std::int64_t> deleteBeforeSeq(QString employeeId, std::int64_t seq, QString deviceId);

    // The refusal of a device id that names no device; `source` is the calling operation.
    static void validateDeviceId(const QString &deviceId, const char *source);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    static QCoro::Task<std::int64_t> nextSeq(SqlExecutor &executor, QString deviceId);
    static QCoro::Task<> writeRow(SqlExecutor &executor, QString deviceId, ChatMessage message);
    static QCoro::Task<> raiseWatermark(SqlExecutor &executor, QString employeeId, std::int64_t seq, QString deviceId);
    static QCoro::Task<> updateInside(SqlExecutor &executor, QString deviceId, ChatMessage message,
                                      bool updateWatermark);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
