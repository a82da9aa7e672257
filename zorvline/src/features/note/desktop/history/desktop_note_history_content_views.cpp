/*
 * Builds the two read-only views that a note's history shows for old versions, a block editor and
 * a drawboard, and registers them in the preview slots. Each maker parses the stored text first
 * and returns null when that fails, so a caller must be ready for no view. The block editor widget
 * keeps its document, assets and controller together and takes them down in a fixed order. Both
 * views take their colours when built and again on each change of the desktop theme.
 */
#include "features/note/desktop/history/desktop_note_history_content_views.h"
#include "kit/theme/text_scale.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/desktop/history/desktop_note_history_record_preview.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>
#include <memory>

namespace zorv {
namespace {

// The block editor's preset of the brightness in the desktop colours: the soft surface under
// code, the primary caret and selection, the body text in the neutral text colour at 14.
editor::EditTheme noteHistoryEditTheme() {
    const DesktopTheme &t = currentDesktopTheme();
    const editor::EditTheme &base = editor::EditTheme::forBrightness(t.isDark());
    // Works on a copy, so the shared preset stays as it is. The scaled size goes into the style
    // and is also passed on its own as the last argument, which keeps the two equal.
    editor::EditTextStyle style = base.textStyle;
    style.fontSize = 14 * textScale();
    style.color = DesktopLayoutTokens::neutralTextColor(t);
    return base.copyWith(DesktopLayoutTokens::neutralSurfaceSoftColor(t), DesktopLayoutTokens::primaryColor(t),
                         DesktopLayoutTokens::primarySoft(t, 0.22), style, *style.fontSize);
}

// Owns the document, its assets and the read-only controller behind the editor view.
class NoteHistoryBlockEditorPreview : public QWidget {
public:
    // Parses before it creates the controller and the view. If the parse throws, the destructor
    // body does not run, but the language still destroys the members and the QWidget base, so
    // nothing half built is left in the parent.
    NoteHistoryBlockEditorPreview(const QString &content, const QString &spaceId, QWidget *parent)
        : QWidget(parent), _assets(spaceId) {
        setObjectName(QStringLiteral("HistoryBlockEditorPreview"));
        // Throws for text that is not block-editor JSON.
        _doc = editor::jsonToYDoc(content);
        editor::EditOptions options;
        options.editable = false;
        options.showTextLength = false;
        // The controller gets the address of _assets, so that member has to outlive it.
        _controller = std::make_unique<editor::YsEditController>(&editor::CopyService::instance(), _doc, &_assets,
                                                                 QMarginsF(18, 18, 18, 18), options);
        _view = new editor::ZorvEditWidget(_controller.get(), noteHistoryEditTheme(), QString(), this);
        _view->setObjectName(QStringLiteral("HistoryBlockEditorView"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(_view);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
            if (_view)
                _view->setTheme(noteHistoryEditTheme());
        });
    }
    // Left alone, the child view would be deleted by the QWidget destructor, which runs after the
    // members are gone, so it would still exist when its controller does not.
    ~NoteHistoryBlockEditorPreview() override {
        // The view goes before the controller it shows.
        delete _view.data();
        _controller.reset();
    }

private:
    // Declared before the controller that points to it: members are destroyed in reverse order.
    ZorvWebAssetsFileManager _assets;
    std::shared_ptr<crdt::YDoc> _doc;
    std::unique_ptr<editor::YsEditController> _controller;
    QPointer<editor::ZorvEditWidget> _view;
};

} // namespace

// Turns any exception from the constructor into a log line and null, so bad content does not reach
// the caller as a throw.
QWidget *makeNoteHistoryBlockEditorPreview(const QString &content, const QString &spaceId, QWidget *parent) {
    try {
        return new NoteHistoryBlockEditorPreview(content, spaceId, parent);
    } catch (...) {
        LogUtil::print(QStringLiteral("[NoteHistory] block editor preview: ") + describeException(std::current_exception()).text);
        return nullptr;
    }
}

QWidget *makeNoteHistoryDrawboardPreview(const QString &content, QWidget *parent) {
    auto controller = std::make_shared<ZorvLineDrawboardPreviewController>(content);
    if (controller->failed()) {
        // A failed controller is handed to no board, so it is disposed here.
        controller->dispose();
        return nullptr;
    }
    ZorvLineDrawboardPreview::Options options;
    options.backgroundColor = DesktopLayoutTokens::drawboardCanvasBackgroundColor(currentDesktopTheme());
    options.inkColor = DesktopLayoutTokens::textColor(currentDesktopTheme());
    options.showGrid = true;
    options.useSavedViewport = true;
    options.fitPadding = 48;
    auto *board = new ZorvLineDrawboardPreview(std::move(controller), options, parent);
    board->setObjectName(QStringLiteral("HistoryDrawboardPreview"));
    // Mouse events pass through the board to the widget behind it, which keeps the picture fixed.
    board->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The options hold plain colours, so a theme change must set them again. With the board as
    // context the connection ends with it, and the captured pointer is not used afterwards.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, board, [board] {
        board->setBackgroundColor(DesktopLayoutTokens::drawboardCanvasBackgroundColor(currentDesktopTheme()));
        board->setInkColor(DesktopLayoutTokens::textColor(currentDesktopTheme()));
    });
    return board;
}

void installDesktopNoteHistoryContentViews() {
    DesktopNoteHistorySlots &previews = DesktopNoteHistorySlots::instance();
    previews.blockEditorPreview = [](const QString &content, const QString &spaceId, QWidget *parent) {
        return makeNoteHistoryBlockEditorPreview(content, spaceId, parent);
    };
    // The space id is left unnamed because the drawboard view is made from the content alone.
    previews.drawboardPreview = [](const QString &content, const QString &, QWidget *parent) {
        return makeNoteHistoryDrawboardPreview(content, parent);
    };
}

} // namespace zorv
