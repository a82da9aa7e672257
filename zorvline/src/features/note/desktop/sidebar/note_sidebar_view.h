#pragma once
// The note sidebar: a two-row header (search, refresh, create; day filter, tag
// filter, clear filters, sort) over the scrolled list of note cards with a footer
// that tells the paging state. Every action goes to its controller.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopSidebarSearchField;
class DesktopText;
class DesktopTextLayoutPool;
class NoteCard;
class NoteSidebarController;

class NoteSidebarView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double width = 320;

    explicit NoteSidebarView(NoteSidebarController *controller, QWidget *parent = nullptr);
    ~NoteSidebarView() override;

    NoteSidebarController *sidebarController() const;

    DesktopSidebarSearchField *searchField() const { return _search; }
    DesktopButton *refreshButton() const { return _refresh; }
    DesktopButton *createButton() const { return _create; }
    DesktopButton *dayButton() const { return _day; }
    DesktopButton *tagButton() const { return _tag; }
    DesktopButton *clearFiltersButton() const { return _clearFilters; }
    DesktopButton *sortButton() const { return _sort; }
    QScrollArea *list() const { return _scroll; }
    // The cards shown now, in list order.
    QList<NoteCard *> cards() const;
    // The text of the loading box, the empty state and the footer ("" when none).
    bool showsLoading() const;
    QString emptyText() const;
    QString footerText() const;
    QWidget *footer() const { return _footer; }

    // The header menus; each returns when its menu has closed.
    QCoro::Task<> showCreateMenu();
    QCoro::Task<> showSortMenu();
    QCoro::Task<> showDateFilterMenu();
    QCoro::Task<> showTagFilterPopup();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    void syncHeader();
    void syncScrollFromController();
    void syncControllerMetrics();
    // Search hits get cards as far as `cardsAhead` below what shows, the rest as the list scrolls.
    NoteCard *cardAt(int index, QHash<QString, QPointer<NoteCard>> &kept);
    void appendCards();
    // Places the rows just put in the list, and the cards' new faces, in the frame that shows them.
    void placeRows();
    static constexpr int cardsAhead = 300;

    DesktopSidebarSearchField *_search = nullptr;
    DesktopButton *_refresh = nullptr;
    DesktopButton *_create = nullptr;
    DesktopButton *_day = nullptr;
    DesktopButton *_tag = nullptr;
    DesktopButton *_clearFilters = nullptr;
    DesktopButton *_sort = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_rows = nullptr;
    QPointer<QWidget> _loadingBox;
    QPointer<DesktopText> _empty;
    QPointer<QWidget> _footer;
    QHash<QString, QPointer<NoteCard>> _cards;
    // Cards of the whole list whose notes a search does not list: hidden, out of the list, until
    // the search is cleared and they show again as they were.
    QHash<QString, QPointer<NoteCard>> _parked;
    QList<QPointer<NoteCard>> _order;
    // Shared by the cards' texts: the cards of the notes a change brings lay out again only what
    // no card showed at that width (a kind, a date, a preview like another's).
    std::shared_ptr<DesktopTextLayoutPool> _textLayouts;
    // Notes listed that have no card yet (search hits below the made ones) and an estimate of
    // their height, which the controller's scroll extent counts so that no further page is
    // loaded before they show.
    int _unmade = 0;
    int _madeHeight = 0;
    quint64 _scrollListener = 0;
    bool _syncingScroll = false;
    bool _scrollAttached = false;
    QPointer<QObject> _scrollOwner;
};

// Puts the sidebar into the note pages' left panel (their list slot).
void installNoteSidebarInNotePages();

} // namespace zorv
