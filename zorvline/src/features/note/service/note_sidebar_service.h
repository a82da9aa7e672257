#pragma once
// The note list of the desktop sidebar for one space: pages loaded so far,
// search, tag and day filters, the in-memory sort, kept current from
// data-change and edit events. Listeners learn of visible changes by `changed`.
#include "core/event/data_change_notifier.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_local/local_zorv_note_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zorv {

class NoteServiceImpl;
struct NoteSidebarFirstPage;

enum class NoteSidebarSortMode { updatedDesc, createdDesc, titleAsc };

class NoteSidebarServiceImpl : public QObject {
    Q_OBJECT
public:
    static NoteSidebarServiceImpl &getInstance(const QString &spaceId);
    static constexpr int kPageSize = 20;
    const QString &spaceId() const { return _spaceId; }

    // Reads the tag list and the first page of the whole list ahead of the first refresh (at a
    // start, while the first screen is built): with the database's opening, in one job of its
    // worker. The first refresh or load without filters takes them instead of reading again,
    // unless a change was announced after they were asked for; nothing when a list was read.
    void prepareFirstPage();
    // For a space made by this start, which holds nothing yet: its first page is known to be
    // empty, so the first refresh shows the empty list at once (on the first screen's first frame)
    // without waiting for the database, which is still being made. A change announced since is
    // read as usual.
    void prepareEmptyFirstPage();
    QCoro::Task<> refreshInBackground();
    QCoro::Task<> loadMoreNotes();
    // Loads the first page for the keyword; true when it became the list. `stillWanted`, asked
    // when the page comes, drops a page no longer wanted (a newer keyword was typed meanwhile).
    QCoro::Task<bool> searchNotes(QString keyword, std::function<bool()> stillWanted = {});
    bool hasActiveFilters() const;

    void setSortMode(NoteSidebarSortMode mode);
    QCoro::Task<> setSelectedTags(QStringList names);
    QStringList selectedTags() const { return _selectedTags; }
    QCoro::Task<> setSelectedDate(std::optional<Moment> time);
    QCoro::Task<> clearFilters();
    QCoro::Task<> clearSearch();
    QCoro::Task<> loadRecentNotes();
    bool isCurrentNote(const QString &noteId) const { return currentNoteId == noteId; }

    std::optional<QString> searchKeyword;
    QStringList tagList;
    std::optional<Moment> selectedDate;
    NoteSidebarSortMode sortMode = NoteSidebarSortMode::createdDesc;
    QList<ZorvNote> noteList;
    bool isLoadingMoreNotes = false;
    bool isNoteListEnd = false;
    bool isLoadMoreError = false;
    // The first page could not be read (the space's file is damaged or cannot be opened): the
    // empty list says so instead of saying there are no notes.
    bool isListReadError = false;
    std::optional<double> scrollOffset;
    std::optional<QString> currentNoteId;

    // Runs before each note query with the keyword it is for (tests hold a query back).
    static void setBeforeQueryForTests(std::function<QCoro::Task<>(QString keyword)> hook);
    // The calendar day before the moment's local day, at local midnight.
    static Moment previousLocalDay(const Moment &now);
    // While rows from other devices stream in, the list they change is shown at most once per
    // this interval (250 ms): the first batch at once, the later ones together, at the end of the
    // interval or as soon as they stop (no batch for twice the longest of the last pauses between
    // them).
    static void setReceivedRowsIntervalForTests(std::chrono::milliseconds interval);
    // The announced rows converted to notes so far: rows the list passes over are not.
    quint64 rowsConverted() const { return _rowsConverted; }

Q_SIGNALS:
    void changed();

private:
    explicit NoteSidebarServiceImpl(const QString &spaceId);
    QCoro::Task<QList<ZorvNote>> queryNotes(std::optional<NoteListCursor> after);
    // `keywordOnly`: only the keyword changed since the last page, so the tag list read since the
    // last announced change is kept instead of read again.
    QCoro::Task<bool> loadFirstPage(std::function<bool()> stillWanted = {}, bool keywordOnly = false);
    QCoro::Task<> refreshTags();
    // The tags and the first page read ahead by prepareFirstPage, when they are still the list's:
    // taken once; none when they failed or a change came since.
    QCoro::Task<std::optional<LocalZorvNoteService::FirstPage>> takeFirstPage();
    // The tags and the first page of the list as its filters are: those read ahead when they are
    // still the list's, else read now.
    QCoro::Task<QList<ZorvNote>> readFirstPage(bool keywordOnly = false);
    void takeReadTags(QStringList names);
    QCoro::Task<> reloadList();
    void sortNoteList();
    // Puts updated rows into the list; false when it could not take them (the list is then read
    // again). Rows from other devices (`fromElsewhere`) are listed only where the loaded pages
    // reach, and the list keeps its length. `listChanged` tells whether what is listed changed:
    // rows passed over and rows the list holds as they are (the same row by the other road of
    // a sync) change nothing.
    bool mergeUpdatedNotes(const QList<Json> &rows, bool fromElsewhere = false, bool *listChanged = nullptr);
    // Whether a note not listed, created at `createTime`, would stand among the loaded pages
    // (above their cursor).
    bool belongsToLoadedPages(const std::optional<Moment> &createTime) const;
    // Drops the notes beyond the first `length` in page order and moves the cursor after the last kept.
    void keepLoadedLength(qsizetype length);
    bool removeNotesByUuid(const QStringList &uuids);
    QCoro::Task<> onDataChanged(const DataChangeEvent &event);
    QCoro::Task<> onEditEvent(const EditEvent &event);
    void notifyListeners();
    // Shows a list that received rows changed, at once or at the end of the interval.
    void notifyReceivedRows();

    QString _spaceId;
    NoteServiceImpl &_noteService;
    EditServiceImpl &_editService;
    QStringList _selectedTags;
    // After the last note of the last page loaded: notes that events put into the
    // list never move it, so no page is skipped.
    std::optional<NoteListCursor> _pageCursor;
    // Taken by every first-page reload: a load that a newer reload has overtaken
    // (quickly typed keywords, filters) leaves the list to the newer one.
    quint64 _listRequest = 0;
    // Counts the changes announced in the space; the tag list is current while the count it was
    // read at is the count now.
    quint64 _announced = 0;
    std::optional<quint64> _tagsReadAt;
    std::shared_ptr<NoteSidebarFirstPage> _firstPage; // read ahead, not taken yet
    QTimer *_receivedRowsTimer = nullptr; // a show of received rows is due when it fires
    std::chrono::steady_clock::time_point _lastShown;
    std::chrono::steady_clock::time_point _lastReceived;
    std::array<std::chrono::microseconds, 4> _receivedGaps{}; // the last pauses between batches, newest first
    quint64 _rowsConverted = 0;
};

struct NoteSidebarService {
    static NoteSidebarServiceImpl &get(); // the current space's
};

} // namespace zorv
