#pragma once
// The controller of the note sidebar: the search field, the scrolled list with
// its load-more, the cache of note card controllers, note creation and opening.
// The list, keyword, filters, sort mode, paging flags, scroll offset and current
// note live in the space's sidebar service, so the sidebar looks the same each
// time it is built again. The list reloads after syncs and note changes.
#include "features/note/service/desktop_note_create_service.h"
#include "features/note/service/note_sidebar_service.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/scroll_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QPointer>

#include <optional>

namespace zorv {

class DesktopTextController;
class NoteCardController;

class NoteSidebarController : public NoteSyncRefreshMixin<ui::MvcContextController>, public ui::MvcMixin {
    Q_OBJECT
public:
    // Within this many pixels of the end of the list a further page is loaded.
    static constexpr double loadMoreThreshold = 48;

    // The list of that space; by default the space that is current at first use.
    explicit NoteSidebarController(QObject *parent = nullptr, std::optional<QString> spaceId = std::nullopt);
    ~NoteSidebarController() override;

    // The current space's, taken at first use and kept.
    NoteSidebarServiceImpl &sidebarService();
    DesktopTextController *searchController() const { return _searchController; }
    ui::ScrollController *scrollController() const { return _scrollController; }

    const QList<ZorvNote> &noteList();
    QStringList tagList();
    QStringList selectedTags();
    int selectedTagCount() { return int(selectedTags().size()); }
    std::optional<Moment> selectedDate();
    QString selectedDateLabel();
    NoteSidebarSortMode sortMode();
    QString sortLabel();
    bool isSearchMode();
    bool hasActiveFilters();
    bool isNoteListEnd();
    bool isLoadingMoreNotes();
    bool isLoadMoreError();
    bool isListReadError();
    NoteServiceImpl &noteService();
    QString syncRefreshSpaceId() const override;
    bool isRefreshing() const { return _isRefreshing; }
    bool isLoadMoreTriggered() const { return _loadMoreTriggered; }
    // A keyword search is under way (the list may not show the field's text yet).
    bool isSearching() const { return _isSearching; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> refresh() override;
    QCoro::Task<> loadMoreNotes();
    QCoro::Task<> syncAndRefresh();
    QCoro::Task<> setSortMode(NoteSidebarSortMode mode);
    QCoro::Task<> pickDateFilter(QWidget *context);
    QCoro::Task<> setDateFilter(std::optional<Moment> day);
    QCoro::Task<> setTagFilters(QStringList names);
    QCoro::Task<> clearFilters();
    QCoro::Task<> clearSearch();

    void saveScrollPosition();
    void resetScrollPosition();

    NoteCardController *getOrCreateNoteCardController(const ZorvNote &note);
    int noteCardControllerCount() const { return int(_noteCardControllers.size()); }
    NoteCardController *cachedNoteCardController(const QString &uuid) const;

    bool isCurrentNote(const QString &uuid);
    void updateCurrentNoteId(std::optional<QString> id);
    void navigateToNoteDetail(const QString &uuid);

    QCoro::Task<std::optional<ZorvNote>> createDesktopNote(DesktopNoteCreateType type);
    QCoro::Task<> createAndOpenDesktopNote(DesktopNoteCreateType type);

    // The day picker (a calendar in a desktop dialog); tests put their own. None: dismissed.
    using DayPicker = std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, QDate first, QDate last,
                                                                     QDate initial)>;
    static void setDayPicker(DayPicker picker); // empty: the calendar again

    // Runs on every change of the search text (not on caret moves); public for tests.
    QCoro::Task<> onSearchChanged();
    // Runs on every movement of the list; public for tests.
    void onScrollChanged();

Q_SIGNALS:
    // A note is being opened from the list.
    void noteOpened(const QString &uuid);
    // A note was created from the create menu (it opens next).
    void noteCreated(const QString &uuid);

private:
    void attachScrollController(ui::ScrollController *controller);
    void detachScrollController();
    void attachListeners();
    void detachListeners();
    void afterFirstPageReload();
    void cleanNoteCardCache();
    void disposeNoteCardCache();
    ui::ScrollController *makeScrollController();
    static QCoro::Task<> refreshImpl(QPointer<NoteSidebarController> self);
    static QCoro::Task<> loadMoreImpl(QPointer<NoteSidebarController> self);
    static QCoro::Task<> searchImpl(QPointer<NoteSidebarController> self, QString text);

    NoteSidebarServiceImpl *_sidebarService = nullptr;
    DesktopTextController *_searchController; // a child of the controller holding it
    QPointer<ui::ScrollController> _scrollController;
    QPointer<ui::ScrollController> _attachedScrollController;
    QHash<QString, NoteCardController *> _noteCardControllers;
    // The notes of the list without a keyword, whose cards wait while a search shows: their
    // controllers stay until the list without a keyword is shown again.
    QSet<QString> _browseNoteIds;
    QMetaObject::Connection _searchConnection;
    QMetaObject::Connection _serviceConnection;
    quint64 _scrollListener = 0;
    QString _lastSearchText;
    bool _isRefreshing = false;
    bool _isSearching = false;
    bool _loadMoreTriggered = false;
};

} // namespace zorv
