/*
 * Presents a drawboard controller and its view to the note page as one editor handle, and installs
 * the factory that builds such a handle for a note. The handle keeps guarded pointers to both
 * objects, so calls that find the controller gone return empty values or do nothing. A view is
 * made on request over the one controller, and it has to go before that controller does.
 */
#include "parts/editor/drawboard/drawboard_note_page_editor.h"

#include "features/note/ui/detail/note_editor_host.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"

#include <QPointer>

namespace zorv {

namespace {

// The drawboard of one note page: the controller lives as long as the page keeps it. Its
// dispose step stores the board once (the view going runs it); for a restored version it
// abandons every pending write instead.
class DrawboardNotePageEditor : public NoteEditorHandle {
public:
    explicit DrawboardNotePageEditor(ZorvDrawContentController *controller) : _controller(controller) {
        // Queued, so the callback runs from the event loop after the code that emitted the signal
        // has returned.
        QObject::connect(_controller, &ZorvDrawContentController::titleUpdated, _controller, [this] {
            if (onTitleChanged)
                onTitleChanged();
        }, Qt::QueuedConnection);
    }
    ~DrawboardNotePageEditor() override {
        // The view is built over the controller and so goes first; the controller itself waits for
        // the event loop.
        delete _view.data();
        if (_controller)
            _controller->deleteLater();
    }
    NoteKind kind() const override { return NoteKind::Drawboard; }
    QString noteId() const override { return _controller ? _controller->noteId() : QString(); }
    QString noteTitle() const override { return _controller ? _controller->noteTitle() : QString(); }
    void syncTitleController(const QString &title) override {
        if (_controller)
            _controller->syncTitleController(title);
    }
    QCoro::Task<> updateTitle(QString title) override {
        QPointer<ZorvDrawContentController> controller = _controller;
        if (controller)
            co_await controller->updateTitle(title);
    }
    QWidget *makeView(QWidget *parent) override {
        if (!_controller)
            return nullptr;
        // One view at a time: the earlier one is gone before the next attaches to the same
        // controller.
        delete _view.data();
        _view = new ZorvDrawContentView(_controller, parent);
        return _view;
    }
    void dispose() override {
        // Without a view nothing else would run the dispose step, so it is called here, unless it
        // has already run.
        if (_view)
            delete _view.data();
        else if (_controller && !_controller->isDisposed())
            _controller->onDispose();
    }
    void disposeForRestore() override {
        // This has to precede the view's deletion, which would otherwise store the old board over
        // the restored version.
        if (_controller)
            _controller->discardForRestoredNote();
        delete _view.data();
    }
    bool holdsUnsavedEdits() const override { return _controller && _controller->isCache(); }

private:
    QPointer<ZorvDrawContentController> _controller;
    QPointer<ZorvDrawContentView> _view;
};

} // namespace

void installDrawboardNotePageEditor() {
    NoteEditorSlots::instance().drawBoard = [](const ZorvNote &note, const std::optional<ZorvNote> &restored,
                                               bool forceFreshDrawboardState) -> std::shared_ptr<NoteEditorHandle> {
        auto provider = std::make_shared<ZorvNoteProvider>(note, restored);
        ZorvDrawContentController::Options options;
        options.forceFreshCanvasState = forceFreshDrawboardState;
        return std::make_shared<DrawboardNotePageEditor>(new ZorvDrawContentController(provider, options));
    };
}

} // namespace zorv
