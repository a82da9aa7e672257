/*
 * Brings up the editor's overlays by sending it synthetic Qt mouse and key events, so the overlays
 * open through the editor's own input handling. A scene sets the selection or content it needs,
 * flushes frames so that the geometry is current, and aims its events at a place read from a caret
 * rectangle or a built row. The blocks "p1" and "p2" and the offsets used here belong to the
 * gallery's sample note. When the wanted place has no geometry, the scene returns before it sends
 * any event.
 */
#include "debug/richtext_overlay_scenes.h"

#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <optional>

namespace zorv {

namespace {

using richtext::DocumentPosition;
using richtext::DocumentSelection;
using richtext::ZorvRichTextEditor;

// The registry's rectangle is in global coordinates; the result is in the viewport's, as sendMouse
// expects. Empty when the position has no caret rectangle.
std::optional<QPointF> caretCentre(ZorvRichTextEditor &editor, const DocumentPosition &position) {
    const std::optional<QRectF> rect = editor.geometryRegistry().caretRectForPosition(position);
    if (!rect)
        return std::nullopt;
    return editor.viewport()->mapFromGlobal(rect->center());
}

void sendMouse(ZorvRichTextEditor &editor, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QWidget *viewport = editor.viewport();
    // sendEvent delivers at once, so an event on the stack is enough and its handlers have run on
    // return. For a release, callers pass NoButton as the held buttons, as Qt does when the last
    // button goes up.
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, {});
    QApplication::sendEvent(viewport, &event);
}

DocumentPosition textAt(ZorvRichTextEditor &editor, const QString &blockId, int offset) {
    // The index is looked up at each call, so it follows the document as it is now. An unknown id
    // gives index 0.
    const int index = editor.controller().document()->indexOfBlockId(blockId).value_or(0);
    return DocumentPosition::text(blockId, index, offset);
}

} // namespace

void showEditorContextMenuScene(ZorvRichTextEditor &editor) {
    const DocumentSelection range{textAt(editor, QStringLiteral("p1"), 4), textAt(editor, QStringLiteral("p1"), 16)};
    editor.controller().setSelection(range);
    editor.flushFrames();
    // Offset 9 lies within the selected 4 to 16, so the press lands on selected text.
    const std::optional<QPointF> at = caretCentre(editor, textAt(editor, QStringLiteral("p1"), 9));
    if (!at)
        return;
    sendMouse(editor, QEvent::MouseButtonPress, *at, Qt::RightButton, Qt::RightButton);
    sendMouse(editor, QEvent::MouseButtonRelease, *at, Qt::RightButton, Qt::NoButton);
    editor.flushFrames();
}

void showSlashMenuNearBottomScene(ZorvRichTextEditor &editor) {
    // The first block that starts in the lowest fifth of the viewport.
    const double viewportHeight = editor.viewport()->height();
    const double scroll = editor.scrollOffset();
    std::optional<QString> low;
    for (const ZorvRichTextEditor::BuiltRow &row : editor.builtRows()) {
        // Row tops count from the start of the document, so the scroll offset is taken off. In a
        // viewport 600 high, a row 40 high qualifies with its top between 480 and 556, which keeps
        // its bottom above 596.
        const double top = row.top - scroll;
        if (top > viewportHeight * 0.8 && top + row.height < viewportHeight - 4) {
            low = row.blockId;
            break;
        }
    }
    // Reached when no row both starts and ends in that strip, for instance when a tall one covers
    // it. There is no break here, so the last row in the list that ends above the bottom edge
    // wins.
    if (!low) {
        for (const ZorvRichTextEditor::BuiltRow &row : editor.builtRows())
            if (row.top - scroll + row.height < viewportHeight - 4)
                low = row.blockId;
    }
    if (!low)
        return;
    editor.controller().setSelection(DocumentSelection::collapsed(textAt(editor, *low, 0)));
    editor.flushFrames();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    QApplication::sendEvent(&editor, &release);
    editor.flushFrames();
}

void showLinkHoverScene(ZorvRichTextEditor &editor) {
    richtext::ZorvRichTextController &controller = editor.controller();
    // The link covers offsets 9 to 15 and the pointer goes to 12, its middle. The caret is moved
    // to 0, away from the link.
    const DocumentSelection linked{textAt(editor, QStringLiteral("p1"), 9), textAt(editor, QStringLiteral("p1"), 15)};
    controller.setLink(QStringLiteral("https://zorvline.example/sync-engine"), linked);
    controller.setSelection(DocumentSelection::collapsed(textAt(editor, QStringLiteral("p1"), 0)));
    editor.flushFrames();
    const std::optional<QPointF> at = caretCentre(editor, textAt(editor, QStringLiteral("p1"), 12));
    if (!at)
        return;
    sendMouse(editor, QEvent::MouseMove, *at, Qt::NoButton, Qt::NoButton);
    editor.flushFrames();
}

void showFormulaEditorScene(ZorvRichTextEditor &editor) {
    richtext::ZorvRichTextController &controller = editor.controller();
    // The same position serves three times: as the caret for the insertion, as the address of the
    // new formula and as its left edge when measuring.
    const DocumentPosition before = textAt(editor, QStringLiteral("p2"), 8);
    controller.setSelection(DocumentSelection::collapsed(before));
    controller.insertFormula();
    controller.updateInlineFormula(before, QStringLiteral("\\sum_{i=1}^{n} x_i^2"));
    editor.flushFrames();
    const std::optional<QRectF> left = editor.geometryRegistry().caretRectForPosition(before);
    // The formula takes one offset, 8 to 9, so the carets on its two sides bound it. With left
    // edges at 100 and 160 the press goes to x 130, at the height of the left caret's centre.
    const std::optional<QRectF> right = editor.geometryRegistry().caretRectForPosition(before.copyWith(before.offset + 1));
    if (!left || !right)
        return;
    const QPointF centre = editor.viewport()->mapFromGlobal(
        QPointF((left->left() + right->left()) / 2, left->center().y()));
    sendMouse(editor, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(editor, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    editor.flushFrames();
}

} // namespace zorv
