#include "features/note/desktop/detail/note_page_editors.h"

#include "core/hooks/app_startup_hooks.h"
#include "features/note/desktop/detail/note_editor_host.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/drawboard/drawboard_note_page_editor.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"

#include <QPointer>

namespace zorv {

namespace {

// A rich-text or mind-map editor of the page: the controller lives as long as the page
// keeps it; each view made on it runs the controller's dispose step (saving) when it goes.
template <class Controller, class View>
class NotePageEditor : public NoteEditorHandle {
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
    installDrawboardNotePageEditor();
    AppStartupHooks::instance().saveLeftoverEditorCaches = [](QString spaceId) {
        return saveLeftoverEditorCaches(std::move(spaceId));
    };
}

} // namespace zorv
