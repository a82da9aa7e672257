#pragma once
// An editor view over its own controller in a shown window, with a test clock, and
// renderers that make rows of a fixed height or record the context they were given.
#include "richtext_fixtures.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QMouseEvent>
#include <QWidget>

#include <map>
#include <memory>

namespace zorv::richtext::test {

// A row of a fixed height, looked up by block id when it is laid out (50 by default).
class FixedHeightNode : public BlockRenderNode {
public:
    FixedHeightNode(QString id, std::shared_ptr<QHash<QString, double>> heights)
        : _id(std::move(id)), _heights(std::move(heights)) {}
    double layout(double width) override {
        const double h = _heights->value(_id, 50);
        box()->setSize(QSizeF(width, h));
        return h;
    }
    void paint(QPainter &, const QRectF &) const override {}

private:
    QString _id;
    std::shared_ptr<QHash<QString, double>> _heights;
};

class FixedHeightRenderer : public BlockRenderer {
public:
    std::shared_ptr<QHash<QString, double>> heights = std::make_shared<QHash<QString, double>>();
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &, const BlockRenderContext &context) const override {
        return std::make_unique<FixedHeightNode>(context.block->id(), heights);
    }
};

// Remembers the last context of every block and lets the fallback draw it.
class CapturingRenderer : public BlockRenderer {
public:
    std::shared_ptr<std::map<QString, BlockRenderContext>> seen =
        std::make_shared<std::map<QString, BlockRenderContext>>();
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &, const BlockRenderContext &context) const override {
        (*seen)[context.block->id()] = context;
        return nullptr;
    }
};

struct EditorHarness {
    ZorvRichTextController controller;
    SlashMenuController slash;
    BlockRendererRegistry renderers;
    InlineEmbedRendererRegistry inlineRenderers;
    qint64 clockMs = 100000;
    std::unique_ptr<QWidget> window;
    ZorvRichTextEditor *editor = nullptr;

    explicit EditorHarness(std::vector<BlockPtr> blocks, QSize size = QSize(800, 600),
                           const std::function<void(EditorHarness &, ZorvRichTextEditorSettings &)> &tweak = {},
                           bool defaults = true, bool pumpAtStart = true)
        : slash(controller, std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults())) {
        if (defaults)
            ZorvRichTextEditor::installDefaultRenderers(renderers);
        controller.replaceDocument(RichTextDocument::create(1, BlockVector(std::move(blocks))));
        window = std::make_unique<QWidget>();
        window->resize(size);
        ZorvRichTextEditorSettings settings = defaultSettings();
        if (tweak)
            tweak(*this, settings);
        editor = new ZorvRichTextEditor(std::move(settings), window.get());
        editor->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        if (pumpAtStart)
            pump();
    }
    ~EditorHarness() {
        delete editor;
        window.reset();
    }

    ZorvRichTextEditorSettings defaultSettings() {
        ZorvRichTextEditorSettings settings;
        settings.controller = &controller;
        settings.slashMenuController = &slash;
        settings.blockRenderers = &renderers;
        settings.inlineEmbedRenderers = &inlineRenderers;
        settings.padding = QMarginsF(24, 16, 24, 16);
        settings.clock = [this] { return clockMs; };
        return settings;
    }

    void focus() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        editor->setFocus(Qt::OtherFocusReason);
        pump();
    }
    void pump() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            editor->flushFrames(64);
        }
    }
    void placeCaret(const QString &blockId, int offset) {
        const int index = controller.document()->indexOfBlockId(blockId).value();
        controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(blockId, index, offset)));
    }
    QSet<QString> builtIds() const {
        QSet<QString> ids;
        for (const auto &row : editor->builtRows())
            ids.insert(row.blockId);
        return ids;
    }
    double viewportHeight() const { return editor->viewport()->height(); }
};

// A host for render nodes outside an editor: repaints are ignored, after-frame callbacks
// wait for runFrame.
class PostFrameHost final : public RenderNodeHost {
public:
    void repaintBox(const RenderBox &, const QRectF &) override {}
    void addPostFrameCallback(std::function<void()> callback) override { callbacks.push_back(std::move(callback)); }
    void runFrame() {
        auto pending = std::move(callbacks);
        callbacks.clear();
        for (auto &callback : pending)
            callback();
    }
    std::vector<std::function<void()>> callbacks;
};

// A left click (press and release) at a point of the editor's viewport, then a pump.
inline void clickViewport(EditorHarness &harness, const QPoint &at) {
    QWidget *viewport = harness.editor->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &release);
    harness.pump();
}

// Paragraphs "b0".."b<n-1>" with texts long enough to be real but on one line.
inline std::vector<BlockPtr> editorParagraphs(int count) { return paragraphs(count); }

// A mouse event at a point of the editor's viewport, sent as the window system would.
inline void sendViewportMouse(EditorHarness &harness, QEvent::Type type, const QPointF &at, Qt::MouseButton button,
                              Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
    QWidget *viewport = harness.editor->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
}

// The centre of the caret box at a text offset of a built row, in viewport coordinates.
inline QPointF caretCentreIn(EditorHarness &harness, const QString &blockId, int offset) {
    const int index = harness.controller.document()->indexOfBlockId(blockId).value();
    const std::optional<QRectF> rect =
        harness.editor->geometryRegistry().caretRectForPosition(DocumentPosition::text(blockId, index, offset));
    return harness.editor->viewport()->mapFromGlobal(rect.value_or(QRectF()).center());
}

} // namespace zorv::richtext::test
