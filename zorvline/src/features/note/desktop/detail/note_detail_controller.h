#pragma once
// The note workspace page: which note is on screen, the editors the page made,
// the left panel of the space (note list and split widths, kept for the life
// of the process), the open-note tabs, and the reactions to edits made
// elsewhere (renames, content refreshes, restores of a version, deletions).
//
// Asynchronous loads and edit events are guarded by two sequence numbers and
// a retired flag, so that only the newest request changes what is shown.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/note_records.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

namespace ui {
class SplitLayoutController;
}
struct EditEvent;
class NoteEditorHandle;
class NoteServiceImpl;
class NoteTabController;
struct NoteTab;

// The note list of a space on the left of the page, and the split beside it. One per
// space, made at first use and kept for the life of the process.
class NoteLeftPanelState {
public:
    static constexpr double kDefaultWidth = 320;
    static QString splitPositionKey(const QString &spaceId) { return QStringLiteral("note_detail_split_position_") + spaceId; }
    static QString splitRecordPositionKey(const QString &spaceId) {
        return QStringLiteral("note_detail_split_record_position_") + spaceId;
    }

    static NoteLeftPanelState &of(const QString &spaceId);
    // Forgets every space's panel (tests).
    static void resetForTests();

    const QString spaceId;
    ui::SplitLayoutController *splitController() const { return _split; }
    // The note list's controller (the sidebar); none until the note list is there.
    ui::MvcController *sidebarController() const { return _sidebar; }
    void saveSplitPosition(double position, double remembered);

    // How the note list is made and told of the note on screen; filled by the note list.
    struct SidebarSlot {
        std::function<ui::MvcController *(QObject *owner)> makeController;
        std::function<QWidget *(ui::MvcController *controller, QWidget *parent)> makeView;
        std::function<void(ui::MvcController *controller, QWidget *context)> onInit;
        std::function<void(ui::MvcController *controller, const QString &noteId)> updateCurrentNoteId;
    };
    static SidebarSlot &sidebarSlot();
    void sidebarOnInit(QWidget *context);
    void updateCurrentNoteId(const QString &noteId);
    // The note list's one view (none without the note list), placed into the host of the
    // page on screen: pages that follow each other hand it on, so the list is never torn
    // down between notes.
    QWidget *sidebarView(QWidget *host);
    // The note marked in the list ("" for none); kept also while the list is missing.
    const QString &currentNoteId() const { return _currentNoteId; }

private:
    explicit NoteLeftPanelState(QString spaceId);
    QObject *_owner;
    ui::SplitLayoutController *_split;
    ui::MvcController *_sidebar = nullptr;
    QPointer<QWidget> _sidebarView;
    QString _currentNoteId;
};

class NoteDetailController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit NoteDetailController(QString routeNoteId, QObject *parent = nullptr);
    ~NoteDetailController() override;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> closeTab(QWidget *context, QString noteId);
    // Full close handling of several tabs at once (the tab strip's bulk closes).
    QCoro::Task<> closeTabs(QWidget *context, QStringList noteIds);
    QCoro::Task<> reloadCurrentNote();
    void toggleNoteListSidebar();
    void updateSplitPosition();
    void onUpdateTitle();
    QCoro::Task<> updateCurrentNoteTitle(QString title);

    const QString &routeNoteId() const { return _routeNoteId; }
    NoteLeftPanelState &leftPanelState() const { return *_leftPanel; }
    NoteServiceImpl &noteService();
    NoteTabController *tabController();
    const std::shared_ptr<NoteEditorHandle> &currentEditorController() const { return _current; }
    std::shared_ptr<NoteEditorHandle> cachedController(const QString &noteId) const;
    QStringList cachedNoteIds() const;
    double splitPosition() const;
    ui::SplitLayoutController *noteListSplitController() const;
    bool isNoteListSidebarExpanded() const;
    bool canEditCurrentNoteTitle() const;
    bool hasCurrentNoteBreadcrumb() const;
    std::optional<QString> currentNoteBreadcrumbTitle() const;
    bool isRetired() const { return _retired; }
    int loadSequence() const { return _loadSeq; }
    int editEventSequence() const { return _editSeq; }
    // The active tab's note, else the route's.
    QString activeOrRouteNoteId() const;
    // The active note's tab is marked deleted.
    bool isActiveNoteDeleted() const;
    // The note was deleted elsewhere while its editor was open here: that editor stays on screen.
    bool wasDeletedWhileOpen(const QString &noteId) const { return _deletedWhileOpen.contains(noteId); }

    // The page's confirmation "当前笔记已被删除" (replaceable for tests).
    static inline std::function<QCoro::Task<>(QWidget *context)> showDeletedNoteNotice;

private:
    using Self = QPointer<NoteDetailController>;
    QCoro::Task<bool> activateNoteTab(QString noteId);
    QCoro::Task<> openRouteNote(QString noteId);
    void openActiveNoteOrSidebar();
    QCoro::Task<> loadNote(QString noteId, bool reload = false, std::optional<ZorvNote> restoredSnapshot = std::nullopt,
                           bool forceFreshDrawboardState = false);
    bool isCurrentNoteLoad(int number, const QString &noteId) const;
    void cacheNoteController(const QString &id, std::shared_ptr<NoteEditorHandle> controller);
    void removeCachedNoteController(const QString &id);
    static void disposeDrawController(const std::shared_ptr<NoteEditorHandle> &controller);
    void disposeCachedDrawControllers();
    void discardRestoredDrawController(const QString &id);
    static void disposeControllerForRestore(const std::shared_ptr<NoteEditorHandle> &controller);
    void bindTabChangedNavigation(QWidget *context);
    void bindEditorNotifications(const std::shared_ptr<NoteEditorHandle> &controller);
    QCoro::Task<> onNoteEditChanged(EditEvent event);
    QCoro::Task<> markNoteDeletedWhileOpen(QString noteId);
    QCoro::Task<> scanAndUpdateTabs(QWidget *context, QString noteId);
    std::optional<QString> currentNoteIdForTitle() const;
    std::optional<NoteTab> tabFor(const std::optional<QString> &id) const;
    std::shared_ptr<NoteEditorHandle> currentTitleController() const;
    std::shared_ptr<NoteEditorHandle> currentVisibleControllerFor(const std::optional<QString> &id) const;
    void syncCurrentNoteTitleState(const QString &id, const std::shared_ptr<NoteEditorHandle> &controller);
    void setSidebarCurrentNote(const QString &noteId);
    void listenToEdits();
    void stopListeningToEdits();

    QString _routeNoteId;
    NoteLeftPanelState *_leftPanel;
    NoteServiceImpl *_noteService = nullptr;
    QPointer<NoteTabController> _tabController;
    std::shared_ptr<NoteEditorHandle> _current;
    // Insertion-ordered; rich-text and mind-map controllers only.
    std::vector<std::pair<QString, std::shared_ptr<NoteEditorHandle>>> _cache;
    int _loadSeq = 0;
    int _editSeq = 0;
    bool _retired = false;
    bool _ownsResources = true;
    QString _editSpaceId;
    bool _listeningToEdits = false;
    QSet<QString> _deletedWhileOpen;
};

} // namespace zorv
