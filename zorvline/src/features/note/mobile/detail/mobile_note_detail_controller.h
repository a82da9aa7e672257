#pragma once
// The phone note detail screen: one note of the current space in the editor of its kind
// (rich text, mind map or drawboard). Loads, retries, restores from history and the hand-over
// to a replacing controller are guarded by two generation counters, so that an overtaken step
// neither writes state nor clears the loading flag. Edits go to the note's local cache; the
// record is written by the explicit save, before the history opens and when the screen closes
// (where a note left empty is deleted).
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/change_notifier.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::mindmap {
class DMindMapController;
}

namespace zorv {

struct EditEvent;
struct ZorvTask;
class NoteServiceImpl;
class NoteTitleController;
class RunningTask;
class TagPopupController;
class TaskServiceImpl;
class ZorvDrawContentController;
class ZorvNoteProvider;
class ZorvRichContentController;

class MobileNoteDetailController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit MobileNoteDetailController(QString noteId, QObject *parent = nullptr);
    ~MobileNoteDetailController() override;

    // ---- state ----
    const QString noteId;
    std::optional<ZorvNote> note;
    NoteTitleController *titleController() const { return _titleController; }
    const std::shared_ptr<ZorvNoteProvider> &noteProvider() const { return _noteProvider; }
    ZorvRichContentController *richContentController() const;
    mindmap::DMindMapController *mindMapController() const { return _mindMap.get(); }
    ZorvDrawContentController *drawContentController() const;
    TagPopupController *tagPopupController();
    NoteServiceImpl &noteService();
    TaskServiceImpl &taskService();
    bool showTitleInAppBar = false;
    bool isEditorFocused = false;
    bool noteNotFound = false;
    // Another writer deleted the note while the screen showed it: the editor stays, to copy from.
    bool noteDeleted = false;
    std::optional<QString> loadErrorMessage;
    bool isActiveController() const { return _isActive; }
    bool isDisposed() const { return _isDisposed; }
    int loadGeneration() const { return _loadGeneration; }
    int editorGeneration() const { return _editorGeneration; }
    std::int64_t mindMapChangeSeq() const { return _mindMapChangeSeq; }
    std::int64_t mindMapCachedSeq() const { return _mindMapCachedSeq; }
    bool isSaveRunning() const { return _pendingSave != nullptr; }
    bool isMindMapDrainRunning() const { return _mindMapDrain != nullptr; }
    const std::optional<QString> &lastMindMapDrainError() const { return _lastMindMapDrainError; }

    // ---- kind and derived values ----
    QString noteType() const;
    bool isDrawBoard() const;
    bool isMindMap() const;
    bool isRichText() const;
    QString displayTitle() const;
    bool drawBoardLoadFailed() const;
    std::optional<QString> drawBoardLoadFailureReason() const;
    // The provider of the drawboard's controller when it is a note provider, else noteProvider.
    std::shared_ptr<ZorvNoteProvider> currentNoteProvider() const;
    bool isCache() const;
    bool canSave() const { return !_pendingSave && isCache(); }

    // ---- life cycle ----
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> loadNote(bool forceFreshDrawboardState = false, std::optional<ZorvNote> restoredSnapshot = std::nullopt);
    QCoro::Task<> retryLoadNote();
    QCoro::Task<> retryDrawBoardLoad();
    void clearEditorFocus();
    void setEditorFocused(bool focused);
    void onRichTextScrollOffsetChanged(ZorvRichContentController *controller, double offset);

    // ---- saving ----
    // Single flight: a call while a save runs waits for that same save.
    QCoro::Task<> saveNote();
    QCoro::Task<> saveNoteTitle();
    QCoro::Task<> saveTags();
    // The change callback of the mind-map editor.
    void onMindMapChanged();

    // ---- drawboard title ----
    QCoro::Task<> scheduleDrawBoardTitleUpdate(QString title);
    void cancelDrawBoardTitleEdit();

    // ---- app bar ----
    bool showHistoryActions() const;
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // ---- action menu ----
    // Runs the operation of a menu key ("save", "copy_text", …, "details"); any other key does nothing.
    QCoro::Task<> onContentMenuSelect(QString key);
    QCoro::Task<> copyAsText();
    QCoro::Task<> copyAsRichText();
    QCoro::Task<> copyAsMarkdown();
    void copyAsInternalLink();
    QCoro::Task<> pasteAsText();
    QCoro::Task<> pasteAsRichText();
    QCoro::Task<> pasteAsMarkdown();
    QCoro::Task<> pasteAsHtml();
    QCoro::Task<> exportAsPng();
    QCoro::Task<> exportAsMarkdown();
    QCoro::Task<> exportAsPdf();
    QCoro::Task<> createTaskFromContent();
    QCoro::Task<> showHistoryPage();
    void shareNote();
    QCoro::Task<> showNoteDetails();
    // The save-file dialog of the board's PNG export (replaceable for tests): the suggested name and
    // the allowed extensions; the chosen path, none when cancelled.
    static inline std::function<QCoro::Task<std::optional<QString>>(QString fileName, QStringList extensions)> saveFileDialog;

    // Set by the view: drops the editor views before the controllers below them are disposed.
    std::function<void()> dropEditorViews;
    // Toasts of the screen (replaceable for tests); shown only while the screen is.
    static inline std::function<void(QWidget *context, const QString &text)> toast;
    // Whether the screen is still shown (its view lives and it was not replaced or disposed).
    bool isShown() const;
    void showToast(const QString &text) const;

private:
    using Self = QPointer<MobileNoteDetailController>;
    bool isCurrentLoad(int generation) const;
    QCoro::Task<> initDrawBoardEditor(bool force);
    QCoro::Task<> initMindMapEditor();
    void createDefaultMindMap(const QString &rootDir);
    void initRichTextEditor();
    void setRichListener(ZorvRichContentController *controller);
    void setDrawListener(ZorvDrawContentController *controller);
    void listenToEditors();
    void detachEditorListeners();
    void onRichChanged(ZorvRichContentController *from);
    void onDrawChanged(ZorvDrawContentController *from);
    void syncDrawBoardState();
    void subscribeEdits();
    void unsubscribeEdits();
    QCoro::Task<> onNoteEditChanged(EditEvent event);
    QCoro::Task<> markNoteDeleted();
    void discardEditorsForRestoredNote();
    void discardDrawBoardControllerForRestoredNote();
    void disposeRichController();
    void disposeDrawController(bool forRestore);
    void disposeOwnedResources();
    void stamp(ZorvNote &record) const;
    void syncTitleControllerFromCurrentNote();
    void setTitleControllerText(const QString &text);
    void applyTitleToDetailState(const std::shared_ptr<ZorvNoteProvider> &provider, const QString &title);
    bool isNoteEmpty() const;

    QCoro::Task<> showTaskCreatedDialog(ZorvTask task);
    QCoro::Task<> saveNoteOnce();
    std::shared_ptr<RunningTask> startMindMapCacheDrain();
    QCoro::Task<> drainMindMapCache();
    QCoro::Task<> writeCurrentMindMapToCache();
    QCoro::Task<> flushCurrentMindMapToCache();

    NoteServiceImpl *_noteService = nullptr;
    TaskServiceImpl *_taskService = nullptr;
    TagPopupController *_tagPopup = nullptr;
    NoteTitleController *_titleController;
    std::shared_ptr<ZorvNoteProvider> _noteProvider;
    QPointer<ZorvRichContentController> _rich;
    std::shared_ptr<mindmap::DMindMapController> _mindMap;
    QPointer<ZorvDrawContentController> _draw;
    QPointer<ZorvRichContentController> _listenedRich;
    QPointer<ZorvDrawContentController> _listenedDraw;
    ui::ChangeNotifier::ListenerId _richListener = 0;
    ui::ChangeNotifier::ListenerId _drawListener = 0;
    bool _unsavedFlag = false;
    bool _isActive = true;
    bool _isDisposed = false;
    int _loadGeneration = 0;
    int _editorGeneration = 0;
    std::int64_t _mindMapChangeSeq = 0;
    std::int64_t _mindMapCachedSeq = 0;
    std::shared_ptr<RunningTask> _mindMapDrain;
    std::optional<QString> _lastMindMapDrainError;
    std::shared_ptr<RunningTask> _pendingSave;
    // Registered with the pending writes for a quit.
    std::shared_ptr<void> _quitFlush;
    QString _editSpaceId;
    bool _listeningToEdits = false;
};

} // namespace zorv
