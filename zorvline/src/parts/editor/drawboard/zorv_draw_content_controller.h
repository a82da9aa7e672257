#pragma once
// The controller of one open whiteboard note or whiteboard page of a document repository.
// It owns the board's canvas and viewport controllers while the editor is open, loads the
// stored whiteboard document (refusing content this version cannot read safely, and then
// writing nothing back), writes every change into the provider's content record and queues
// one cache write per changed board, and writes the store on save, on close and when a host
// asks. Writes run in order on two chains and stop for good once the note was restored from
// its history elsewhere or the host discarded the editor for such a restore.
#include "parts/editor/base/zorv_note_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::draw {
class CanvasController;
class CanvasElement;
class CanvasWidgetElement;
class InfiniteCanvasController;
class MindmapActions;
class MindmapSyncController;
} // namespace zorv::draw

namespace zorv {

class NoteItemProvider;
class NoteTitleController;
class RunningTask;
struct EditEvent;
struct ZorvNotePersistenceSnapshot;
struct DrawboardPersistence;

struct ZorvDrawContentControllerOptions {
    // The host fetched the provider's content already: the first load reads it as it is.
    bool contentAlreadyLoaded = false;
    // On replacement, start from new canvas resources instead of taking over the old ones.
    bool forceFreshCanvasState = false;
    bool saveOnDispose = true;
};

class ZorvDrawContentController : public ui::MvcContextController, public ui::MvcMixin, public ZorvNoteController {
    Q_OBJECT
public:
    using Options = ZorvDrawContentControllerOptions;

    static constexpr double kLeftPanelMinWidth = 180;
    static constexpr double kLeftPanelMaxWidth = 460;
    static constexpr double kRightPanelMinWidth = 200;
    static constexpr double kRightPanelMaxWidth = 520;
    static constexpr int kNoteCardExcerptLength = 240;
    static constexpr int kGestureRecheckMs = 250;

    explicit ZorvDrawContentController(std::shared_ptr<NoteItemProvider> provider, Options options = {},
                                       QObject *parent = nullptr);
    ~ZorvDrawContentController() override;

    // ---- what the views and hosts read ----
    NoteItemProvider *noteProvider() const override { return _provider.get(); }
    std::shared_ptr<NoteItemProvider> provider() const { return _provider; }
    NoteTitleController *titleController() const override { return _titleController; }
    draw::CanvasController *canvasController() const { return _canvasController; }
    draw::InfiniteCanvasController *viewController() const { return _viewController; }
    draw::MindmapSyncController *mindmapSync() const { return _mindmapSync; }
    const Options &options() const { return _options; }
    bool isDocumentLoading() const { return _isDocumentLoading; }
    bool hasLoadedDocument() const { return _hasLoadedDocument; }
    bool loadFailed() const { return _loadFailed; }
    const std::optional<QString> &loadErrorMessage() const { return _loadErrorMessage; }
    bool isCanvasReady() const { return _isCanvasReady; }
    bool ownsCanvasResources() const { return _ownsCanvasResources; }
    bool isDisposed() const { return _isDisposed; }
    bool isDiscardedForRestore() const;
    int persistenceEpoch() const;
    std::int64_t persistenceGeneration() const;
    int refreshGeneration() const { return _refreshGeneration; }
    const std::optional<QString> &lastSerializedDocument() const { return _lastSerializedDocument; }
    bool systemFontsLoaded() const { return _systemFontsLoaded; }
    const QStringList &systemFontFamilies() const { return _systemFontFamilies; }
    bool isLeftPanelVisible() const { return _isLeftPanelVisible; }
    bool isRightPanelVisible() const { return _isRightPanelVisible; }
    double leftPanelWidth() const { return _leftPanelWidth; }
    double rightPanelWidth() const { return _rightPanelWidth; }
    const std::optional<QPointF> &pendingViewportCenter() const { return _pendingViewportCenter; }
    bool isPickingNote() const { return _isPickingNote; }
    bool isPickingImage() const { return _isPickingImage; }
    // The queued writes, for hosts that wait for them (none when nothing is queued).
    std::shared_ptr<RunningTask> cacheWriteChain() const { return _cacheWriteChain; }
    std::shared_ptr<RunningTask> latestCacheWrite() const { return _latestCacheWrite; }
    std::shared_ptr<RunningTask> storeWriteChain() const { return _storeWriteChain; }

    // ---- life cycle ----
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    QCoro::Task<> refresh();
    // Abandons every pending write and disposes without saving.
    void discardForRestoredNote();

    // ---- persistence ----
    // Writes the current board to the store; failures are shown, never thrown.
    QCoro::Task<> saveNote();
    // A cache write of the current record.
    QCoro::Task<> cacheNoteMetadata();
    bool hasEffectiveContent() const;
    int currentDocumentContentLength() const;
    bool isCache() const;
    // The stored whiteboard document of the board as it is now (compact JSON).
    QString serializeDocument() const;
    // The board's plain text: texts and labels, one line per element.
    QString extractPlainText() const;
    static std::optional<QString> extractWidgetPlainText(const draw::CanvasWidgetElement &element);
    static bool isEffectiveElement(const draw::CanvasElement &element);

    // ---- tools, inserts, panels and title ----
    void setCanvasTool(const QString &toolId);
    void openShapeLibraryFromToolbar();
    void insertShapeFromLibrary(const QString &shapeKey);
    void insertStickyNote();
    QCoro::Task<> insertImageFromPicker();
    QCoro::Task<> insertNoteCardFromPicker();
    void insertNoteCard(const ZorvNote &note);
    void addMindmap();
    void setLeftPanelVisible(bool visible);
    void toggleLeftPanel() { setLeftPanelVisible(!_isLeftPanelVisible); }
    void setRightPanelVisible(bool visible);
    void toggleRightPanel() { setRightPanelVisible(!_isRightPanelVisible); }
    void setLeftPanelWidth(double width);
    void setRightPanelWidth(double width);
    // The page calls it on every layout of the canvas area.
    void restorePendingViewportCenterAfterLayout(QSizeF size);
    QCoro::Task<> updateTitle(QString title);

    static bool isShapeToolId(const QString &toolId);
    static QString compactNoteCardText(const QString &text);
    static QString notePreviewForCard(const ZorvNote &note);
    qint64 nextElementZIndex() const;
    static double clampLeftPanelWidth(double width);
    static double clampRightPanelWidth(double width);

Q_SIGNALS:
    // The title changed: the note pages update their tab and list.
    void titleUpdated();

private:
    friend class ZorvDrawContentControllerTestAccess;

    void initializeCanvasResources();
    void releaseOwnCanvasResources();
    QCoro::Task<> refreshDocument(bool fetch);
    void loadDocument();
    void seedEmptyDocument();
    void setDefaultCanvasTool();
    void markLoadFailed(const QString &message);
    void runWithoutAutoSave(const std::function<void()> &action);
    void rememberCurrentDocument();
    bool representsSameNote(const NoteItemProvider *other) const;
    QCoro::Task<> loadSystemFontFamilies();
    void attachCanvasListener();
    void detachCurrentCanvasListener();
    draw::MindmapActions *ensureMindmapSyncAttached();
    void registerBoardModules();
    void onCanvasChanged();
    void flushPendingAutosave();
    // A drag or a stroke is under way on the canvas.
    bool gestureInProgress() const;
    bool flushToProvider(const std::optional<QString> &serializedDocument = std::nullopt);
    bool isCurrentPersistence(int epoch) const;
    std::optional<ZorvNotePersistenceSnapshot> capturePersistenceSnapshot() const;
    std::shared_ptr<RunningTask> saveCache(std::optional<ZorvNotePersistenceSnapshot> snapshot, std::optional<int> epoch = {});
    std::shared_ptr<RunningTask> saveCurrentDocumentToServer();
    std::shared_ptr<RunningTask> enqueueServerSave(std::shared_ptr<RunningTask> cacheWrite, int epoch,
                                                   std::optional<ZorvNotePersistenceSnapshot> snapshot);
    void showSaveFailure(const QString &label, const QString &error) const;
    void showFailureOf(std::shared_ptr<RunningTask> task, const QString &label);
    void captureViewportCenterForNextLayout();
    // A panel's flag or width to a new value: the visible centre is kept for the next layout.
    void changePanel(bool &field, bool value);
    void changePanel(double &field, double value);
    QPointF visibleCenter() const;
    bool canEdit() const { return _isCanvasReady && !_isDisposed; }
    void toast(const QString &text) const;
    // Another writer's change of the board: reloaded while nothing of the board waits to be written.
    QCoro::Task<> onEditChanged(const EditEvent &event);
    // A change of the board not yet written, or a write under way.
    bool hasWritesOnTheWay() const;
    void listenToEdits();
    void stopListeningToEdits();

    std::shared_ptr<NoteItemProvider> _provider;
    Options _options;
    NoteTitleController *_titleController = nullptr;
    QPointer<draw::CanvasController> _canvasController;
    QPointer<draw::InfiniteCanvasController> _viewController;
    QPointer<draw::MindmapSyncController> _mindmapSync;
    // The guard every write of this controller tests: epoch, discard flag, generation.
    std::shared_ptr<DrawboardPersistence> _persistence;
    // Tails of the two write queues; none stands for a finished one.
    std::shared_ptr<RunningTask> _cacheWriteChain;
    std::shared_ptr<RunningTask> _latestCacheWrite;
    std::shared_ptr<RunningTask> _storeWriteChain;
    // Registered with the pending writes for a quit.
    std::shared_ptr<void> _quitFlush;
    QString _editSpace; // the space listened to for edit events, empty when not listening
    bool _suppressAutoSave = false;
    bool _autosaveScheduled = false;
    bool _autosaveRecheckScheduled = false;
    bool _isDocumentLoading = false;
    bool _hasLoadedDocument = false;
    bool _loadFailed = false;
    std::optional<QString> _loadErrorMessage;
    int _refreshGeneration = 0;
    std::optional<QString> _lastSerializedDocument;
    bool _isLeftPanelVisible = false;
    bool _isRightPanelVisible = false;
    // The shape library's tiles have a fixed size: it starts wide enough for two columns of them.
    double _leftPanelWidth = 245;
    double _rightPanelWidth = 248;
    std::optional<QPointF> _pendingViewportCenter;
    // The stored view of a board loaded before its page had a size.
    std::optional<draw::DocumentViewport> _pendingStoredViewport;
    bool _applyingStoredViewport = false;
    QSizeF _lastViewportSize;
    bool _viewportRestoreScheduled = false;
    QSizeF _pendingRestoreSize;
    bool _canvasListenerAttached = false;
    bool _isCanvasReady = false;
    bool _ownsCanvasResources = false;
    bool _isDisposed = false;
    bool _isPickingNote = false;
    bool _isPickingImage = false;
    int _fontLoadGeneration = 0;
    bool _systemFontsLoaded = false;
    QStringList _systemFontFamilies;
};

} // namespace zorv
