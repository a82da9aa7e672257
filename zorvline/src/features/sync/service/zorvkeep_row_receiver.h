#pragma once
// Applies the rows of the block data files the engine downloads for a space:
// each line is one backup row; rows are buffered per kind and merged through
// the owning service (a kind as soon as more than 500 wait, the rest at the end
// of each block file), each batch is announced with the source remoteBackup,
// and the tag relations of the merged notes, repositories, document nodes and
// tasks are rebuilt at the end of each file.
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "zorvkeep/zorvkeep_block_data_service.h"

namespace zorv {

class ZorvkeepRowReceiver : public zorvkeep::ZorvkeepDataReceiver {
public:
    static constexpr int kDealThreshold = 500;

    explicit ZorvkeepRowReceiver(QString spaceId) : _spaceId(std::move(spaceId)) {}

    // A line that cannot be read is logged and skipped; the rest of the batch goes on.
    QCoro::Task<> onReceive(const QList<zorvkeep::ZorvkeepDataLine> &lines) override;
    // Merges what is buffered and rebuilds the tag relations; a failing scan
    // reaches the caller and every uuid waits for the next end. Rows of the file
    // that did not read as their records (the others were stored) then fail it
    // with UnreadableRecordsError, so that the file does not count as applied.
    QCoro::Task<> onReceiveEnd() override;

    const QString &spaceId() const { return _spaceId; }
    qsizetype pendingCount(const QString &kind) const { return _pending.count(kind); }
    int skippedLines() const { return _skippedLines; }
    // Lines read on the main thread (the pool reads them).
    int linesReadOnMainThread() const { return _linesReadOnMainThread; }

private:
    QCoro::Task<> _dealRows(QString kindName);
    QCoro::Task<> _buildTagRelations();

    QString _spaceId;
    PendingRows _pending;
    OrderedUuidSet _updatedNotes, _updatedRepositories, _updatedDocNodes, _updatedTasks;
    bool _relationsAffected = false; // a merge of this file may have changed what relations point to
    UnreadableRecordTally _unreadable; // rows of the file not stored, by kind
    int _skippedLines = 0;
    int _linesReadOnMainThread = 0;
};

} // namespace zorv
