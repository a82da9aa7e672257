/*
 * Drives a block's handle without a real pointer, by sending made-up mouse events to the editor's
 * viewport. Each entry point flushes pending frames, finds the row's chrome by block id, acts on
 * it, flushes again and reports whether the menu or drag is showing.
 */
#include "zorv_richtext/widgets/block_chrome_debug.h"

#include "widgets/row/row_chrome.h"
#include "widgets/zorv_rich_text_editor_p.h"

#include <QApplication>
#include <QMouseEvent>

namespace zorv::richtext {

namespace {

BlockRowChrome *debugChromeOf(ZorvRichTextEditor &editor, const QString &blockId) {
    const auto &rows = editor.privateState().rows;
    const auto it = rows.find(blockId);
    return it == rows.end() ? nullptr : dynamic_cast<BlockRowChrome *>(it->second.node.get());
}

// Goes from row coordinates through global ones to whole viewport pixels; nullopt while the row's
// box has no place.
std::optional<QPoint> debugViewportPoint(ZorvRichTextEditor &editor, BlockRowChrome &chrome, const QPointF &local) {
    const std::optional<RenderBoxGeometry> geometry = chrome.box()->renderBox();
    if (!geometry)
        return std::nullopt;
    return editor.viewport()->mapFromGlobal(geometry->localToGlobal(local)).toPoint();
}

void sendDebugMouse(ZorvRichTextEditor &editor, QEvent::Type type, const QPoint &at, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    QWidget *viewport = editor.viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, {});
    QApplication::sendEvent(viewport, &event);
}

} // namespace

bool showBlockMenuForDebug(ZorvRichTextEditor &editor, const QString &blockId) {
    editor.flushFrames();
    BlockRowChrome *chrome = debugChromeOf(editor, blockId);
    if (!chrome || !chrome->handle())
        return false;
    // The pointer over the handle, as a click leaves it.
    if (const std::optional<QPoint> at = debugViewportPoint(editor, *chrome, chrome->handleRect().center()))
        sendDebugMouse(editor, QEvent::MouseMove, *at, Qt::NoButton, Qt::NoButton);
    editor.flushFrames();
    // Looked up again because the flush may have replaced the row's node, which would leave the
    // earlier pointer dangling.
    chrome = debugChromeOf(editor, blockId);
    return chrome && chrome->handle() && chrome->handle()->showMenu();
}

bool showBlockDragForDebug(ZorvRichTextEditor &editor, const QString &blockId, const QString &targetBlockId,
                           double fraction) {
    editor.flushFrames();
    BlockRowChrome *chrome = debugChromeOf(editor, blockId);
    BlockRowChrome *target = debugChromeOf(editor, targetBlockId);
    if (!chrome || !chrome->handle() || !target)
        return false;
    const std::optional<QPoint> from = debugViewportPoint(editor, *chrome, chrome->handleRect().center());
    const QSizeF size = target->box()->size();
    // The fraction picks the height within the target: 0.25 of a 40 high row aims 10 below its
    // top.
    const std::optional<QPoint> to =
        debugViewportPoint(editor, *target, QPointF(size.width() * 0.3, size.height() * fraction));
    if (!from || !to)
        return false;
    sendDebugMouse(editor, QEvent::MouseMove, *from, Qt::NoButton, Qt::NoButton);
    sendDebugMouse(editor, QEvent::MouseButtonPress, *from, Qt::LeftButton, Qt::LeftButton);
    // Eight even moves with the button held, the last exactly on the target: from y 20 to 100 they
    // go 30, 40 and so on. No release follows, so the drag stays visible.
    for (int step = 1; step <= 8; ++step)
        sendDebugMouse(editor, QEvent::MouseMove, *from + (*to - *from) * step / 8, Qt::NoButton, Qt::LeftButton);
    editor.flushFrames();
    chrome = debugChromeOf(editor, blockId);
    return chrome && chrome->handle() && chrome->handle()->isDragging();
}

} // namespace zorv::richtext
