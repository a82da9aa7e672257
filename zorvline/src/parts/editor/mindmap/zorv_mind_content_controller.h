#pragma once
// The controller of one open mind-map note or mind-map node of a document repository.
// It loads the stored map into the mind-map editor, turns every editor change into a
// write of the provider's cache (consecutive changes merged by one running drain), saves
// on request and when the view closes, keeps the note title equal to the first root's
// text, keeps the tags, converts the note to rich text, exports it as PNG, starts task
// creation and opens linked collections in a side pane.
#include "parts/editor/base/zorv_note_controller.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::mindmap {
class DMindMapController;
class MindMapController;
class MindNode;
using MindNodePtr = std::shared_ptr<MindNode>;
} // namespace zorv::mindmap

namespace zorv::ui {
class SplitLayoutController;
}

namespace zorv {

struct EditEvent;
class NoteItemProvider;
class NoteTitleController;
class RunningTask;
class TagPopupController;
class TaskServiceImpl;

// A search hit opened in a mind map: kind "mindmap" with the node's uuid, or kind "doc"
// with a line number (which a mind map does not follow).
struct MindContentSearchItem {
    QString kind;
    QString text;
    std::optional<QString> nodeId;
    std::optional<int> line;
};

class ZorvMindContentController : public ui::MvcContextController, public ui::MvcMixin, public ZorvNoteController {
    Q_OBJECT
public:
    explicit ZorvMindContentController(std::shared_ptr<NoteItemProvider> provider,
                                       std::optional<MindContentSearchItem> searchItem = std::nullopt,
                                       QObject *parent = nullptr);
    ~ZorvMindContentController() override;

    // ---- what the views read ----
    NoteItemProvider *noteProvider() const override { return _provider.get(); }
    NoteTitleController *titleController() const override { return _titleController; }
    // The loaded editor; none until the first load has finished.
    mindmap::DMindMapController *mindMapController() const;
    TagPopupController *tagPopupController();
    QStringList selectedTags() const;
    ui::SplitLayoutController *splitLayoutController() const { return _splitLayoutController; }
    TaskServiceImpl &taskService();
    const std::optional<MindContentSearchItem> &searchItem() const { return _searchItem; }
    // The linked collection shown in the side pane, none until one is chosen.
    const std::optional<QString> &linkSetId() const { return _linkSetId; }
    std::int64_t mindMapChangeSequence() const { return _changeSequence; }
    std::int64_t mindMapCachedSequence() const { return _cachedSequence; }
    // Passes the cache drain has made so far.
    int drainPassCount() const { return _drainPasses; }
    bool isDrainRunning() const;
    bool isSaveRunning() const;
    bool isDisposed() const { return _disposed; }

    // ---- life cycle ----
    void onInit(QWidget *context, ui::MvcView *view) override;
    // The new controller takes over the old one's editor, provider, sequences, running
    // drain and save, edit listener, title field, tag picker, split layout and search hit.
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    QCoro::Task<> refresh();

    // ---- operations ----
    QCoro::Task<> saveNote();
    bool canSave() const;
    QCoro::Task<> updateTitle(QString title);
    void updateTags();
    QCoro::Task<> convertToRichText(QWidget *context);
    QCoro::Task<> exportAsPng(QWidget *context);
    QCoro::Task<> createTaskFromContent(QWidget *context);
    void jumpToSearchItem(MindContentSearchItem item);
    void selectZorvLink(const QString &collectionId);

    // The note fields from the editor: stored JSON, node outline text, title and tags.
    QCoro::Task<> generateMindNote();
    // One line per node, depth first, four spaces per level of depth.
    static QString mindMapOutlineText(const std::vector<mindmap::MindNodePtr> &roots);
    // Starts a drain of pending changes into the cache, or answers the running one.
    std::shared_ptr<RunningTask> startMindMapCacheDrain();

Q_SIGNALS:
    // The title or the tags changed: the note pages update their tab and list.
    void titleUpdated();
    // The note became a rich-text note: the note page reopens it.
    void noteTypeChanged();

private:
    friend class ZorvMindContentControllerTestAccess;

    // What a load hands to the map: the tags and a new map editor.
    QCoro::Task<> applyLoadedContent();
    QCoro::Task<> initMindMapEditor();
    void onMindMapChanged();
    static QCoro::Task<> drainMindMapCache(QPointer<ZorvMindContentController> self);
    static QCoro::Task<> saveLatestMindMapSnapshot(QPointer<ZorvMindContentController> self,
                                                   std::shared_ptr<NoteItemProvider> provider);
    QCoro::Task<mindmap::MindMapController *> createMindMapController(QObject *parent);
    void jumpToSearchItemNow();
    void focusOnNode(const QString &nodeId);
    QCoro::Task<> onDocEditChanged(const EditEvent &event);
    void registerEditListener();
    void unregisterEditListener();
    bool isMounted() const;
    bool writesBlocked() const { return _converted; }
    void toast(QWidget *context, const QString &text) const;

    std::shared_ptr<NoteItemProvider> _provider;
    std::optional<MindContentSearchItem> _searchItem;
    NoteTitleController *_titleController = nullptr;
    TagPopupController *_tagPopupController = nullptr;
    ui::SplitLayoutController *_splitLayoutController = nullptr;
    TaskServiceImpl *_taskService = nullptr;
    std::optional<QString> _linkSetId;
    // The editor, shared so that a save started on close can finish after the controller.
    std::shared_ptr<mindmap::DMindMapController> _mindMapController;
    std::int64_t _changeSequence = 0;
    std::int64_t _cachedSequence = 0;
    std::shared_ptr<RunningTask> _drain;
    std::shared_ptr<RunningTask> _save;
    // Registered with the pending writes for a quit.
    std::shared_ptr<void> _quitFlush;
    int _drainPasses = 0;
    bool _editListenerRegistered = false;
    QString _editListenerSpace;
    bool _disposed = false;
    // Set once the note became rich text: nothing is written from this controller again.
    bool _converted = false;
};

} // namespace zorv
