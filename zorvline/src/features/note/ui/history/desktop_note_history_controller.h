#pragma once
// The state of the version history dialog of one note: its saved versions newest
// first, the search over them, the one selected version (whose full record is loaded
// on demand) and the restore of the note from it. Every asynchronous step is guarded
// by request counters and the disposed flag, so only the newest request changes state
// and nothing reaches a dialog that has closed.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_local/note_record_size.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// A list load that is running: later callers wait for `finished`, which also comes
// when the load goes with its controller.
class DesktopNoteHistoryPendingLoad : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNoteHistoryPendingLoad() override { finish(); }
    bool isFinished() const { return _finished; }
    void finish() {
        if (_finished)
            return;
        _finished = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();

private:
    bool _finished = false;
};

class DesktopNoteHistoryController : public ui::MvcController {
    Q_OBJECT
public:
    // Where versions come from and go to: the space's note service unless a test
    // replaces a call.
    struct Source {
        QString spaceId; // the space the versions' assets live in
        std::function<QCoro::Task<QList<ZorvNoteRecord>>(QString noteUuid)> queryRecords;
        // The whole sizes of the listed versions' texts (optional: without it the list counts what it holds).
        std::function<QCoro::Task<QHash<QString, NoteRecordSize>>(QString noteUuid)> querySizes;
        std::function<QCoro::Task<std::optional<ZorvNoteRecord>>(QString recordUuid)> queryRecord;
        std::function<QCoro::Task<std::optional<ZorvNote>>(QString recordUuid, QString noteUuid)> restore;
        // Tells open editors of the restored note.
        std::function<QCoro::Task<>(ZorvNote note)> notifyRestored;
    };
    static Source serviceSource(const QString &spaceId);

    // The space: the current one when none is given.
    DesktopNoteHistoryController(std::optional<ZorvNote> note, std::optional<QString> noteId,
                                 std::optional<QString> spaceId = std::nullopt, QObject *parent = nullptr);
    DesktopNoteHistoryController(std::optional<ZorvNote> note, std::optional<QString> noteId, Source source,
                                 QObject *parent = nullptr);
    ~DesktopNoteHistoryController() override;

    const std::optional<ZorvNote> &note() const { return _note; }
    const QString &noteId() const { return _noteId; }
    const QString &spaceId() const { return _source.spaceId; }

    // ---- state ----
    const QList<ZorvNoteRecord> &historyList() const { return _historyList; }
    const std::optional<ZorvNoteRecord> &selectedRecord() const { return _selectedRecord; }
    const QString &searchKeyword() const { return _searchKeyword; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    bool hasLoaded() const { return _hasLoaded; }
    bool isDetailLoading() const { return _isDetailLoading; }
    const std::optional<QString> &detailErrorMessage() const { return _detailErrorMessage; }
    const std::optional<QString> &loadedDetailUuid() const { return _loadedDetailUuid; }
    bool isRestoring() const { return _isRestoring; }
    const std::optional<QString> &restoreMessage() const { return _restoreMessage; }
    const std::optional<ZorvNote> &restoredNote() const { return _restoredNote; }
    bool isDisposed() const { return _isDisposed; }

    // ---- derived ----
    // The versions matching the keyword, in display order (cached per list and keyword).
    const QList<ZorvNoteRecord> &filteredHistoryList() const;
    bool isEmpty() const;
    bool hasError() const;
    bool isSearchActive() const { return !_searchKeyword.isEmpty(); }
    bool isSearchEmpty() const;
    bool canRestoreSelected() const;
    bool isRecordRestorable(const ZorvNoteRecord &record) const;
    // The position of a version in the whole list (by uuid), -1 when absent.
    int indexOfRecord(const QString &uuid) const;
    // The whole size of a listed version's texts, once read.
    std::optional<NoteRecordSize> recordSize(const QString &uuid) const;
    // Changes whenever historyList is replaced.
    int listGeneration() const { return _listGeneration; }

    // ---- operations ----
    QCoro::Task<> loadHistory(bool force = false);
    QCoro::Task<> retryLoadHistory() { return loadHistory(true); }
    void selectRecord(const ZorvNoteRecord &record);
    void updateSearchKeyword(const QString &text);
    void clearSearchKeyword();
    void retrySelectedRecordDetail();
    QCoro::Task<std::optional<ZorvNote>> restoreSelectedRecord();
    QCoro::Task<std::optional<ZorvNote>> restoreRecord(QString uuid);

    // ---- view hooks ----
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

    // The display order: newest time first (updateTime, else createTime, else deleteTime;
    // versions without time last), then the larger id, then the greater uuid.
    static QList<ZorvNoteRecord> sortRecords(QList<ZorvNoteRecord> records);
    static bool compareRecordDesc(const ZorvNoteRecord &a, const ZorvNoteRecord &b);
    // The texts a keyword is looked for in, lower-cased and without empty ones.
    static QStringList recordSearchValues(const ZorvNoteRecord &record);
    // Every white-space separated term of the lower-cased keyword is contained in a value.
    static bool matchesTerms(const QStringList &values, const QStringList &terms);

private:
    QCoro::Task<> loadHistoryInternal(QPointer<DesktopNoteHistoryPendingLoad> pending);
    QCoro::Task<> loadSelectedRecordDetail(bool force = false);
    void startDetailLoad(bool force = false);
    void syncSelectedRecord();
    void copyStateFrom(const DesktopNoteHistoryController &old);
    void updateViewIfAlive();
    void listChanged();

    std::optional<ZorvNote> _note;
    QString _noteId;
    Source _source;

    QList<ZorvNoteRecord> _historyList;
    QHash<QString, NoteRecordSize> _recordSizes;
    std::optional<ZorvNoteRecord> _selectedRecord;
    QString _searchKeyword;
    std::optional<QString> _errorMessage;
    bool _hasLoaded = false;
    bool _isDetailLoading = false;
    std::optional<QString> _detailErrorMessage;
    std::optional<QString> _loadedDetailUuid;
    bool _isRestoring = false;
    std::optional<QString> _restoreMessage;
    std::optional<ZorvNote> _restoredNote;
    bool _isDisposed = false;
    int _loadRequestId = 0;
    int _detailRequestId = 0;
    QPointer<DesktopNoteHistoryPendingLoad> _pendingLoad;

    // Search values per version of the list, computed once per list.
    mutable QList<QStringList> _searchValues;
    mutable bool _searchValuesValid = false;
    int _listGeneration = 0;
    mutable QList<ZorvNoteRecord> _filtered;
    mutable std::optional<QString> _filteredFor; // the keyword the cache holds
};

} // namespace zorv
