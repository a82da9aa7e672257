/*
 * Puts a ZorvEditWidget behind the TaskNodeBlockEditor interface and registers a factory for it in
 * the shared editor slot. The factory receives a document, a change callback and options, and the
 * editor builds a controller over the document, a view over the controller and an outline source
 * over the same controller. Paste requests go straight to the controller, and theme changes go to
 * the view. Teardown runs in the reverse direction, because the view and the outline both refer to
 * the controller.
 */
#include "features/task/desktop/detail/pages/task_node_zorv_editor.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "kit/theme/theme_service.h"
#include "features/task/ui/detail/pages/task_node_block_editor.h"
#include "parts/editor/widget/ys_edit_outline_source.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QPointer>

namespace zorv {
namespace {

// The block editor's stock theme of the brightness, its base size at the text scale.
editor::EditTheme taskNodeEditTheme() {
    // Built afresh on each call, so the result can be compared with the theme a view already has.
    // A base font size of 16 at a text scale of 1.25 would give 20.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const editor::EditTheme &base = editor::EditTheme::forBrightness(app.brightness == Brightness::dark);
    return base.copyWith(base.codeBgColor, base.cursorColor, base.selectColor, base.textStyle, base.fontSize * textScale());
}

class TaskNodeZorvEditor : public TaskNodeBlockEditor {
public:
    TaskNodeZorvEditor(std::shared_ptr<crdt::YDoc> document, std::function<void()> onChange, TaskNodeBlockEditorOptions options)
        : _assets(std::move(options.assets)) {
        const QMargins m = options.margins;
        // The controller gets a raw pointer to the assets manager. The shared pointer in _assets
        // keeps that object alive, and being declared before _controller it is also destroyed
        // after it.
        _controller = std::make_unique<editor::YsEditController>(&editor::CopyService::instance(), std::move(document), _assets.get(),
                                                                 QMarginsF(m.left(), m.top(), m.right(), m.bottom()));
        _controller->onContentChanged = std::move(onChange);
        _view = new editor::ZorvEditWidget(_controller.get(), taskNodeEditTheme());
        _view->setObjectName(QStringLiteral("TaskNodeBlockEditor"));
        // A new font size lays the text out again at once.
        QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, _view, [view = _view] {
            // The signal is also sent for changes that leave this theme equal, so the view is
            // given a new one when the two differ. With the view as context object, the connection
            // ends with it.
            if (editor::EditTheme theme = taskNodeEditTheme(); view && !(view->theme() == theme))
                view->setTheme(std::move(theme));
        });
        _outline = std::make_unique<YsEditOutlineSource>(*_controller);
    }
    ~TaskNodeZorvEditor() override {
        // The view goes before the controller it shows, wherever the page put it.
        _outline.reset();
        // The pointer is already null if a parent widget deleted the view first, and deleting null
        // does nothing.
        delete _view.data();
        _controller.reset();
    }

    QWidget *widget() override { return _view; }
    OutlineEditSource *outlineSource() override { return _outline.get(); }

    void paste(TaskNodePasteMode mode) override {
        editor::PasteOptions options;
        // The mode sets at most one of the three flags; a mode that is none of these leaves them
        // all false.
        options.pasteText = mode == TaskNodePasteMode::text;
        options.pasteMarkdown = mode == TaskNodePasteMode::markdown;
        options.pasteHtml = mode == TaskNodePasteMode::html;
        _controller->paste(options);
    }

private:
    std::shared_ptr<editor::ZorvAssetsFileManager> _assets;
    std::unique_ptr<editor::YsEditController> _controller;
    QPointer<editor::ZorvEditWidget> _view;
    std::unique_ptr<YsEditOutlineSource> _outline;
};

} // namespace

void installTaskNodeBlockEditor() {
    TaskNodeBlockEditorSlot::factory = [](std::shared_ptr<crdt::YDoc> document, std::function<void()> onChange,
                                          TaskNodeBlockEditorOptions options) -> std::unique_ptr<TaskNodeBlockEditor> {
        // Without a document there is nothing to edit, so the caller gets null and must handle it.
        if (!document)
            return nullptr;
        return std::make_unique<TaskNodeZorvEditor>(std::move(document), std::move(onChange), std::move(options));
    };
}

} // namespace zorv
