/*
 * Keeps the slash menu widget in step with its controller and places it next to the caret.
 * scheduleSync gathers requests into one post-frame callback, and sync then creates, places or
 * removes the overlay. For placing, the caret's rectangle becomes an anchor point, with a corner
 * of the content padding as fallback, and the room left there becomes the menu's bounds. Anchors
 * are in the coordinates of the positioning box, which is the host window if it has a size and
 * otherwise the editor.
 */
#include "widgets/slash_menu_placement.h"

#include "widgets/keyboard_inset.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/slash_menu_overlay.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>

#include <algorithm>

namespace zorv::richtext {

namespace {

std::function<double()> &keyboardInsetOverride() {
    static std::function<double()> inset;
    return inset;
}

} // namespace

double editorKeyboardInset() {
    // An installed override wins even over a visible keyboard; setting an empty function brings
    // the real query back.
    if (const auto &inset = keyboardInsetOverride())
        return inset();
    const QInputMethod *method = QGuiApplication::inputMethod();
    return method && method->isVisible() ? method->keyboardRectangle().height() : 0.0;
}

void setEditorKeyboardInsetForTesting(std::function<double()> inset) { keyboardInsetOverride() = std::move(inset); }

SlashMenuPlacement::~SlashMenuPlacement() { removeOverlay(true); }

void SlashMenuPlacement::scheduleSync() {
    if (p.disposed || _scheduled)
        return;
    _scheduled = true;
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    p.addPostFrameCallback([view, state] {
        // The editor may go before the callback runs, so the placement is reached through the
        // guarded view, and each step is tested before the next is read.
        if (!view || state->disposed || !state->slashPlacement)
            return;
        // Cleared before sync, so that a request raised during sync gets a callback of its own.
        state->slashPlacement->_scheduled = false;
        state->slashPlacement->sync();
    });
}

void SlashMenuPlacement::sync() {
    SlashMenuController *slash = p.settings.slashMenuController;
    if (p.disposed || p.settings.readOnly || !slash || !slash->isOpen()) {
        removeOverlay();
        return;
    }
    if (!_overlay) {
        EditorOverlayHost *host = EditorOverlayHost::of(&p.q);
        if (!host || !host->window())
            return;
        _overlay = new ZorvSlashMenuOverlay(slash, menuWidth, menuMaxWidth, menuMaxHeight, p.settings.theme);
        _overlay->setObjectName(QStringLiteral("zorv-richtext-slash-menu-entry"));
        // Presses on the menu stay with the editor: it keeps focus and the menu stays open.
        _overlay->setFocusPolicy(Qt::NoFocus);
        // Records the bounds the menu was built with, so that place() rebuilds it only for
        // different ones.
        _shownMaxWidth = menuMaxWidth;
        _shownMaxHeight = menuMaxHeight;
        _entryId = host->insertEntry(_overlay);
    }
    place();
}

void SlashMenuPlacement::removeOverlay(bool now) {
    // Either one is reason enough to go on: an entry is still removed when its widget has already
    // gone.
    if (!_overlay && !_entryId)
        return;
    const quint64 id = std::exchange(_entryId, 0);
    if (EditorOverlayHost *host = EditorOverlayHost::existingFor(&p.q); host && id)
        host->removeEntry(id);
    // The menu listens to its controller: when the editor or the controller goes, the menu
    // goes at once, before the controller can.
    if (ZorvSlashMenuOverlay *overlay = _overlay.data(); overlay && now)
        delete overlay;
    else if (overlay)
        overlay->deleteLater();
    _overlay.clear();
}

QWidget *SlashMenuPlacement::positioningBox() const {
    if (EditorOverlayHost *host = EditorOverlayHost::existingFor(&p.q))
        if (QWidget *window = host->window(); window && !window->size().isEmpty())
            return window;
    return p.q.size().isEmpty() ? nullptr : &p.q;
}

double SlashMenuPlacement::visibleHeightOf(double boxHeight, double boxTopOnScreen, double screenHeight,
                                           double keyboardInset) {
    // With a keyboard of 300 on a screen of 800, a box that starts at 100 has 400 visible. The
    // result can exceed the box or be negative; anchorForCaret limits it both ways.
    if (keyboardInset > 0)
        return screenHeight - keyboardInset - boxTopOnScreen;
    return boxHeight;
}

// The menu opens below unless room there is short and above has enough, or at least more. Suppose
// a margin of 8, a gap of 6 and a minRoom of 200: with 600 available and a caret from 500 to 520,
// below has 600 - 526 - 8 = 66 and above 500 - 6 - 8 = 486, so it opens above with y = 494 and a
// maxHeight of 486.
SlashMenuAnchor SlashMenuPlacement::anchorForCaret(QSizeF box, double visibleHeight, const QRectF &caret) {
    const double available = std::max(std::min(box.height(), visibleHeight), margin);
    const double caretTop = caret.top();
    const QPointF below = caret.bottomLeft();
    const double belowTop = below.y() + caretGap;
    const double spaceBelow = std::max(available - belowTop - margin, 0.0);
    const double spaceAbove = std::max(caretTop - caretGap - margin, 0.0);
    const bool opensAbove = spaceBelow < minRoom && (spaceAbove >= minRoom || spaceAbove > spaceBelow);
    // In a box too short for a margin at both ends the top margin is given up, which keeps the
    // clamp range valid.
    const double low = available - margin >= margin ? margin : 0.0;
    const double high = std::max(available - margin, 0.0);
    const double y = std::clamp(opensAbove ? caretTop - caretGap : belowTop, std::min(low, high), high);
    SlashMenuAnchor out;
    out.opensAbove = opensAbove;
    out.maxHeight = std::max(opensAbove ? y - margin : available - y - margin, 0.0);
    // Moves the menu left so that its full width and a margin fit; in a narrower box it starts at
    // 0.
    out.offset = QPointF(std::clamp(below.x(), 0.0, std::max(box.width() - menuWidth - margin, 0.0)), y);
    return out;
}

SlashMenuAnchor SlashMenuPlacement::anchor() const {
    QWidget *box = positioningBox();
    // Fallback: the top-left corner of the content padding, opening below.
    const QMarginsF padding = p.settings.padding;
    const double left = p.q.layoutDirection() == Qt::RightToLeft ? padding.right() : padding.left();
    QPointF corner(left, padding.top());
    if (box)
        corner = box->mapFromGlobal(p.q.mapToGlobal(corner));
    SlashMenuAnchor fallback;
    fallback.offset = corner;
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    if (!box || !selection || !selection->isCollapsed())
        return fallback;
    const std::optional<QRectF> caret = p.registry.caretRectForPosition(selection->extent);
    if (!caret)
        return fallback;
    const QRectF local(box->mapFromGlobal(caret->topLeft()), caret->size());
    double screenHeight = 0;
    // Made relative to the screen's own top, to match screenHeight: a box at global 1180 on a
    // screen that begins at 1080 is 100 down.
    double topOnScreen = box->mapToGlobal(QPointF(0, 0)).y();
    if (const QScreen *screen = box->screen()) {
        screenHeight = screen->geometry().height();
        topOnScreen -= screen->geometry().top();
    }
    const double visible = visibleHeightOf(box->height(), topOnScreen, screenHeight, editorKeyboardInset());
    return anchorForCaret(QSizeF(box->size()), visible, local);
}

void SlashMenuPlacement::place() {
    if (!_overlay)
        return;
    QWidget *box = positioningBox();
    const SlashMenuAnchor a = anchor();
    const bool laidOut = box != nullptr;
    const QSizeF size = laidOut ? QSizeF(box->size()) : QSizeF();
    const double maxWidth = std::clamp(laidOut ? size.width() - a.offset.x() - margin : menuMaxWidth, 0.0, menuMaxWidth);
    double maxHeight = menuMaxHeight;
    // The fallback anchor carries no maxHeight, so its room is worked out from the offset here.
    if (laidOut)
        maxHeight = a.maxHeight ? *a.maxHeight
                                : (a.opensAbove ? a.offset.y() - margin : size.height() - a.offset.y() - margin);
    maxHeight = std::clamp(maxHeight, 0.0, menuMaxHeight);
    if (maxWidth != _shownMaxWidth || maxHeight != _shownMaxHeight) {
        _shownMaxWidth = maxWidth;
        _shownMaxHeight = maxHeight;
        _overlay->setBounds(menuWidth, maxWidth, maxHeight);
    }
    // Read after setBounds, which may have resized the menu. Opening above with the anchor at 494
    // and a menu 300 high puts the top at 194; if a later rebuild changes the height, place() has
    // to run again to keep the bottom edge there.
    const QSize menu = _overlay->size();
    double top = a.offset.y();
    if (a.opensAbove && laidOut)
        top = a.offset.y() - menu.height(); // its bottom edge at the anchor
    _overlay->move(QPointF(a.offset.x(), top).toPoint());
    _overlay->show();
}

} // namespace zorv::richtext
