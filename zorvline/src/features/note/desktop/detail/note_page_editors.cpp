#include "features/note/desktop/detail/note_page_editors.h"

#include "core/hooks/app_startup_hooks.h"
#include "features/note/ui/detail/note_editor_host.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/drawboard/drawboard_note_page_editor.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace zorv {

namespace {

// The page's rich-text and mind-map editors alive now, so that an action elsewhere (a note
// card's copy, export or move) can have them save what they show first.
class NotePageLiveEditor : public NoteEditorHandle {
public:
    NotePageLiveEditor() { live().push_back(this); }
    ~NotePageLiveEditor() override { live().erase(std::remove(live().begin(), live().end(), this), live().end()); }
    // Saves what the editor holds and has not saved, as its save button does; nothing once
    // its dispose step ran (that step saved).
    virtual QCoro::Task<> saveUnsaved() = 0;
    static std::vector<NotePageLiveEditor *> &live() {
        static std::vector<NotePageLiveEditor *> editors;
        return editors;
    }
};

QCoro::Task<> notePageSaveOpenEdits(QString noteId) {
    std::vector<NotePageLiveEditor *> editors;
    for (NotePageLiveEditor *editor : NotePageLiveEditor::live())
        if (editor->noteId() == noteId)
            editors.push_back(editor);
    for (NotePageLiveEditor *editor : editors) {
        // An editor may have gone while the one before saved.
        const std::vector<NotePageLiveEditor *> &now = NotePageLiveEditor::live();
        if (std::find(now.begin(), now.end(), editor) != now.end())
            co_await editor->saveUnsaved();
    }
}

// A rich-text or mind-map editor of the page: the controller lives as long as the page
// keeps it; each view made on it runs the controller's dispose step (saving) when it goes.
template <class Controller, class View>
class NotePageEditor : public NotePageLiveEditor {
public:
    NotePageEditor(NoteKind kind, Controller *controller) : _kind(kind), _controller(controller) {
        // Queued: the page may drop this editor while handling the signal.
        QObject::connect(_controller, &Controller::titleUpdated, _controller, [this] {
            if (onTitleChanged)
                onTitleChanged();
        }, Qt::QueuedConnection);
        QObject::connect(_controller, &Controller::noteTypeChanged, _controller, [this] {
            if (onNoteTypeChanged)
                onNoteTypeChanged();
        }, Qt::QueuedConnection);
    }
    ~NotePageEditor() override {
        // The view goes first: its end runs the controller's dispose step (saving).
        delete _view.data();
        if (_controller)
            _controller->deleteLater();
    }
    NoteKind kind() const override { return _kind; }
    QString noteId() const override { return _controller ? _controller->noteId() : QString(); }
    QString noteTitle() const override { return _controller ? _controller->noteTitle() : QString(); }
    void syncTitleController(const QString &title) override {
        if (_controller)
            _controller->syncTitleController(title);
    }
    QCoro::Task<> updateTitle(QString title) override {
        QPointer<Controller> controller = _controller;
        if (controller)
            co_await controller->updateTitle(title);
    }
    QWidget *makeView(QWidget *parent) override {
        if (!_controller)
            return nullptr;
        // One view at a time: the one before goes (and its dispose step runs).
        delete _view.data();
        _view = new View(_controller, parent);
        return _view;
    }
    void dispose() override {
        if (_view) {
            delete _view.data();
        } else if (_controller && _controller->isActive) {
            _controller->onDispose();
        }
    }
    void disposeForRestore() override { dispose(); }
    bool holdsUnsavedEdits() const override { return _controller && _controller->isCache(); }
    QCoro::Task<> saveUnsaved() override {
        // Only the controller is used after the first wait: the editor may go meanwhile.
        QPointer<Controller> controller = _controller;
        if (controller && !controller->isDisposed())
            co_await controller->saveNote();
    }

private:
    NoteKind _kind;
    QPointer<Controller> _controller;
    QPointer<View> _view;
};

} // namespace

void installNotePageEditors() {
    NoteEditorSlots &slots = NoteEditorSlots::instance();
    slots.richText = [](const ZorvNote &note, const std::optional<ZorvNote> &restored, bool) -> std::shared_ptr<NoteEditorHandle> {
        auto provider = std::make_shared<ZorvNoteProvider>(note, restored);
        return std::make_shared<NotePageEditor<ZorvRichContentController, ZorvRichContentView>>(
            NoteKind::RichText, new ZorvRichContentController(provider));
    };
    slots.mindMap = [](const ZorvNote &note, const std::optional<ZorvNote> &restored, bool) -> std::shared_ptr<NoteEditorHandle> {
        auto provider = std::make_shared<ZorvNoteProvider>(note, restored);
        return std::make_shared<NotePageEditor<ZorvMindContentController, ZorvMindContentView>>(
            NoteKind::MindMap, new ZorvMindContentController(provider));
    };
    slots.saveOpenEdits = [](QString noteId) { return notePageSaveOpenEdits(std::move(noteId)); };
    installDrawboardNotePageEditor();
    AppStartupHooks::instance().saveLeftoverEditorCaches = [](QString spaceId) {
        return saveLeftoverEditorCaches(std::move(spaceId));
    };
}

} // namespace zorv
