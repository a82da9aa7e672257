#pragma once
// A shown editor view over its own controller, for the view's benchmarks: 1000 by 800, the
// default renderers, and a keystroke timed from the input method event to the end of the paint.
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>

#include <functional>
#include <memory>
#include <vector>

namespace zorv::richtext::test {

struct ShownEditorBench {
    ZorvRichTextController controller;
    SlashMenuController slash;
    BlockRendererRegistry renderers;
    InlineEmbedRendererRegistry inline_;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ZorvRichTextEditor *editor = nullptr;

    // The tweak sets what a benchmark needs beyond the defaults (a media resolver, handlers).
    explicit ShownEditorBench(std::vector<BlockPtr> blocks,
                              const std::function<void(ZorvRichTextEditorSettings &)> &tweak = {})
        : slash(controller, std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults())) {
        ZorvRichTextEditor::installDefaultRenderers(renderers);
        controller.replaceDocument(RichTextDocument::create(1, BlockVector(std::move(blocks))));
        ZorvRichTextEditorSettings settings;
        settings.controller = &controller;
        settings.slashMenuController = &slash;
        settings.blockRenderers = &renderers;
        settings.inlineEmbedRenderers = &inline_;
        settings.padding = QMarginsF(24, 16, 24, 16);
        if (tweak)
            tweak(settings);
        editor = new ZorvRichTextEditor(std::move(settings), window.get());
        window->resize(1000, 800);
        editor->setGeometry(0, 0, 1000, 800);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        editor->setFocus();
        settle();
    }
    ~ShownEditorBench() {
        delete editor;
        window.reset();
    }
    void settle() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            editor->flushFrames(64);
        }
    }
    // Milliseconds from an input method event committing "x" to the end of the paint.
    double typeAndPaint() {
        QElapsedTimer clock;
        clock.start();
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("x"));
        QCoreApplication::sendEvent(editor, &event);
        editor->flushFrames(); // build, layout, paint, after-frame work
        return clock.nsecsElapsed() / 1e6;
    }
};

} // namespace zorv::richtext::test
