#pragma once
// The phone notes tab: the current space's notes as cards, newest first, 20 a page with the
// next page loaded near the end of the list, narrowed by the tags and the day chosen in the
// shell's drawer (which also shows the counts and the heat map of notes per day). The menu and
// the floating button create rich-text, mind-map and drawboard notes. A second segment shows
// the tasks (their controller is made on first use). Data-change and sync events of notes, and
// note edit events, reload the list, keeping the pages already shown.
#include "features/sync/service/sync_refresh_coordinator.h"
#include "kit/slots/mobile_main_slots.h"
#include "kit/mobile/mobile_list_paging.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QScrollBar;
class QTimer;
class QVBoxLayout;

namespace zorv {

class EditServiceImpl;
class MobileNoteCard;
class MobilePreviewClock;
class MobileStructuredPreviewScheduler;
class MobileSwipePager;
class MobileTaskController;
struct MobileActionSheetItem;
class NoteServiceImpl;
class TagServiceImpl;

enum class MobileNoteRefreshType { incremental, full };

class MobileNoteController : public NoteSyncRefreshMixin<ui::MvcContextController>, public MobileNoteTabSource {
    Q_OBJECT
public:
    static constexpr int pageSize = kMobileListPageSize;

    explicit MobileNoteController(QObject *parent = nullptr);
    ~MobileNoteController() override;

    NoteServiceImpl &noteService();
    TagServiceImpl &tagService();
    EditServiceImpl &editService();

    QList<ZorvNote> notes;
    // Bumped whenever `notes` is replaced or grows: the page rebuilds its cards then.
    std::uint64_t notesRevision = 0;
    QStringList noteTags;
    QStringList selectTags;
    std::optional<QDate> selectDate;
    QMap<QDate, int> heartMap;
    std::optional<QString> allTotalText, weekTotalText;
    MobileLoadMoreState loadMoreState;
    // The list's scroll bar, set by the view.
    QPointer<QScrollBar> scrollController;
    std::shared_ptr<MobileStructuredPreviewScheduler> previewScheduler;
    bool isCreating = false;

    // ---- task segment
    int segmentIndex = 0;
    // The task segment's controller, made on first use.
    MobileTaskController *taskControllerOrMake();
    MobileTaskController *existingTaskController() const { return _taskController; }
    bool taskControllerInitialised() const { return _taskInitialised; }
    QCoro::Task<> startFirstTask();
    void handleTaskMenuSelected(const QString &action);

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;
    QString syncRefreshSpaceId() const override;

    QCoro::Task<> refresh() override { return refresh(MobileNoteRefreshType::incremental); }
    QCoro::Task<> refresh(MobileNoteRefreshType type);
    QCoro::Task<> loadMore();
    QCoro::Task<> syncAndRefresh();
    // The end-of-list rule, on every scroll position change.
    void onScrollUpdate();
    // Scroll input of the list, handed to the preview scheduler; always false.
    bool onNoteScrollNotification(int notification);

    QCoro::Task<> createRichTextNote();
    QCoro::Task<> createMindMapNote();
    QCoro::Task<> createDrawBoardNote();

    // ---- the drawer and the bottom bar
    ui::ChangeNotifier *changes() override { return this; }
    QStringList tagList() const override { return noteTags; }
    QStringList selectedTags() const override { return selectTags; }
    void toggleTag(const QString &tag) override;
    QMap<QDate, int> dayCounts() const override { return heartMap; }
    std::optional<QDate> selectedDate() const override { return selectDate; }
    void updateSelectDate(const QDate &day) override;
    QString allTotal() const override { return allTotalText.value_or(QString()); }
    QString weekTotal() const override { return weekTotalText.value_or(QString()); }
    void jumpToTop() override;
    int segment() const override { return segmentIndex; }
    MobileListTabSource *taskController() const override;

    // The preview scheduler's clock (tests give a manual one); before the first view.
    void setPreviewClock(std::shared_ptr<MobilePreviewClock> clock);
    // Opens the detail screen of a created note (tests replace it).
    static std::function<void(QWidget *context, const QString &noteId)> &detailOpener();

protected:
    // The service calls, for tests that make one fail or wait.
    virtual QCoro::Task<QList<ZorvNote>> queryNotePage(QStringList tags, QString day, std::optional<NoteListCursor> after);
    virtual QCoro::Task<std::optional<ZorvNote>> storeNewNote(ZorvNote note);

private:
    QCoro::Task<> fetchTags();
    QCoro::Task<> fetchNoteCount();
    QCoro::Task<> fetchNote(bool reset, std::uint64_t generation);
    QCoro::Task<> incrementalRefresh(std::uint64_t generation);
    QCoro::Task<> fetchHeartMap();
    QCoro::Task<> createNote(ZorvNote record, QString failureText);
    QString dayText() const;
    void setNotes(QList<ZorvNote> list);
    void attachEditListener();
    void detachEditListener();
    void takeOver(MobileNoteController &old);

    NoteServiceImpl *_noteService = nullptr;
    TagServiceImpl *_tagService = nullptr;
    EditServiceImpl *_editService = nullptr;
    bool _editListening = false;
    // The newest list generation wins: every refresh and filter change starts one, a page of an
    // older one is dropped.
    std::uint64_t _listGeneration = 0;
    std::uint64_t _heartGeneration = 0;
    MobileTaskController *_taskController = nullptr;
    bool _taskInitialised = false;
    QPointer<ui::MvcView> _view;
};

class MobileNotePage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileNotePage(MobileNoteController *controller, QWidget *parent = nullptr);
    ~MobileNotePage() override;
    MobileNoteController *noteController() const;

    // The parts, for tests and captures.
    QWidget *menuButton() const { return _menu; }
    QWidget *searchButton() const { return _search; }
    QWidget *moreButton() const { return _more; }
    QWidget *segmentButton(int index) const { return index == 0 ? _noteTab : _taskTab; }
    QScrollArea *scrollArea() const { return _scroll; }
    MobileSwipePager *pager() const { return _pager; }
    // "empty", "error" or "list".
    QString shownState() const;
    QList<MobileNoteCard *> cards() const { return _cardOrder; }
    // "没有更多了", "loading" while a spinner shows, else empty.
    QString footerState() const;
    QWidget *retryButton() const;
    QWidget *noteFab(int index) const { return index == 0 ? _noteSearchFab : _noteCreateFab; }
    QWidget *taskFab(int index) const { return index == 0 ? _taskPlayFab : _taskCreateFab; }
    // What the task segment shows: "timer", "spinner" or "list".
    QString taskBodyState() const { return _taskState; }
    QWidget *taskBody() const { return _taskShown; }

    QCoro::Task<> showCreateMenu();
    QCoro::Task<> showTaskMenu();
    // The rows of the two menus.
    QList<MobileActionSheetItem> createMenuItems();
    QList<MobileActionSheetItem> taskMenuItems();
    void showCreateTaskSheet();
    void selectSegment(int index);

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList();
    void rebuildTaskBody();
    void placeFabs();
    void paintSegments();
    void scrollMoved();

    QWidget *_menu = nullptr;
    QWidget *_search = nullptr;
    QWidget *_more = nullptr;
    QWidget *_noteTab = nullptr;
    QWidget *_taskTab = nullptr;
    MobileSwipePager *_pager = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_listBody = nullptr;
    MobilePagedListBody *_body = nullptr;
    QVBoxLayout *_cardColumn = nullptr;
    QWidget *_noteSearchFab = nullptr;
    QWidget *_noteCreateFab = nullptr;
    QWidget *_taskPlayFab = nullptr;
    QWidget *_taskCreateFab = nullptr;
    QWidget *_taskHost = nullptr;
    QVBoxLayout *_taskColumn = nullptr;
    QPointer<QWidget> _taskShown;
    // The task list's status tabs: the task buttons stay below them.
    QPointer<QWidget> _fabFloor;
    const void *_taskShownFor = nullptr;
    QString _taskState;
    QHash<QString, MobileNoteCard *> _cards;
    QList<MobileNoteCard *> _cardOrder;
    std::uint64_t _shownRevision = ~std::uint64_t(0);
    bool _rebuilding = false;
    bool _scrolling = false;
    bool _timerRunning = false;
    QTimer *_scrollIdle = nullptr;
    // The stream lives as long as the page listens to it.
    std::shared_ptr<Broadcast<std::optional<bool>>> _timerStream;
    Subscription _timerWatch;
};

} // namespace zorv
