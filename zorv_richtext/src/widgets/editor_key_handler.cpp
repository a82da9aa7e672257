/*
 * Turns key events and named platform selectors into calls on the rich text controller, the
 * clipboard and the scroll position. A key event is offered to the slash menu, to Tab handling in
 * code blocks and tables and to the registered pre-handlers before the shortcut manager resolves
 * it to an intent that performShortcut carries out. Selectors take a second way in, share the
 * movement and deletion helpers, and bring the text input's buffer up to date when they report
 * success. Vertical moves share a remembered x position, which horizontal moves clear. Page moves
 * work in content coordinates so that a caret position survives the scrolling in between. Many
 * edits first reveal a selection hidden by the outline, and a deletion that had to reveal
 * something stops there.
 */
#include "widgets/editor_key_handler.h"

#include "widgets/editor_clipboard_actions.h"
#include "widgets/selection_gesture_overlay.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/link_commands.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QKeyEvent>
#include <QPointer>

namespace zorv::richtext {

namespace {

// Qt delivers auto-repeat as KeyPress too, so a held key passes. Releases don't.
bool isKeyDown(const QKeyEvent &event) { return event.type() == QEvent::KeyPress; }

// True when both ends lie in the same block and the same part of it, such as one table cell. The
// offsets may differ, so a caret and a selection within that part both pass.
bool samePlace(const DocumentSelection &selection) {
    const DocumentPosition &start = selection.start();
    const DocumentPosition &end = selection.end();
    return start.blockIndex == end.blockIndex && start.path == end.path;
}

// Length of a text block's content in the unit its nodes count in; isAtBlockBoundary compares a
// caret offset with it. Empty content gives 0.
int inlineLength(const InlineList &content) {
    int length = 0;
    for (const InlinePtr &node : content)
        length += node->length();
    return length;
}

} // namespace

// ---- key events ----

bool EditorKeyHandler::handleKeyEvent(const QKeyEvent &event) {
    // These come first because they give ordinary keys another meaning in context: an open slash
    // menu takes the arrows and Enter, and Tab acts on code or on cells. Pre-handlers don't see a
    // key consumed here.
    if (handleSlashMenuKeyEvent(event) || handleCodeBlockTabKeyEvent(event) || handleTableTabKeyEvent(event))
        return true;
    // Empty functions are skipped, and the first handler to return true ends the event.
    for (const auto &handler : preHandlers)
        if (handler && handler(event))
            return true;
    const ZorvRichTextEditorSettings &s = p.settings;
    EditorShortcutEditorState state;
    state.readOnly = s.readOnly;
    // Finding works with a controller or just a callback, while replacing needs the controller.
    state.findAvailable = s.findController || bool(s.onFindRequested);
    state.replaceAvailable = s.findController != nullptr;
    const EditorShortcutResolution resolution = p.q.shortcutManager().resolve(
        EditorKeyEvent::fromQt(event), EditorShortcutModifierState::fromQt(event.modifiers()), state);
    // performShortcut dereferences the intent without a test, so this check is its precondition.
    // Returning false leaves the event unconsumed.
    if (resolution.disposition != EditorShortcutDisposition::handled || !resolution.intent)
        return false;
    performShortcut(resolution);
    return true;
}

bool EditorKeyHandler::handleSlashMenuKeyEvent(const QKeyEvent &event) {
    SlashMenuController *slash = p.settings.slashMenuController;
    // The menu takes keys only while it has a trigger and hasn't been dismissed; otherwise they
    // keep their usual editing meaning.
    if (p.settings.readOnly || !slash || !slash->trigger() || slash->isDismissed() || !isKeyDown(event))
        return false;
    switch (event.key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // With nothing to highlight, the arrows are passed on and move the caret as usual.
        if (slash->items().empty())
            return false;
        slash->moveHighlight(event.key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // If nothing was activated, Enter isn't consumed and goes on to the later handlers.
        return slash->activateHighlighted();
    case Qt::Key_Escape:
        slash->close();
        return true;
    default:
        return false;
    }
}

// Qt usually reports Shift+Tab as Backtab, so both key codes are accepted here and in the table
// version.
bool EditorKeyHandler::handleCodeBlockTabKeyEvent(const QKeyEvent &event) {
    if (p.settings.readOnly || !isKeyDown(event) || (event.key() != Qt::Key_Tab && event.key() != Qt::Key_Backtab))
        return false;
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    // The whole selection has to lie within one block's code. One that reaches into another block
    // is left to the shortcut manager.
    if (!selection || !samePlace(*selection) || !selection->start().path.isBlockCode())
        return false;
    const BlockPtr block = p.blockAt(selection->start().blockIndex);
    if (!block || !block->as<CodeBlockNode>())
        return false;
    // True means backwards here, for Shift held or for Backtab. moveTableCell below takes the
    // opposite sense, true for forwards.
    p.settings.controller->indentCodeBlock(event.modifiers().testFlag(Qt::ShiftModifier) ||
                                           event.key() == Qt::Key_Backtab);
    return true;
}

bool EditorKeyHandler::handleTableTabKeyEvent(const QKeyEvent &event) {
    if (p.settings.readOnly || !isKeyDown(event) || (event.key() != Qt::Key_Tab && event.key() != Qt::Key_Backtab))
        return false;
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    // A selection across several cells fails samePlace, so this handler acts on a caret or a
    // selection within one cell.
    if (!selection || !samePlace(*selection) || !selection->start().path.isTableCellText())
        return false;
    const BlockPtr block = p.blockAt(selection->start().blockIndex);
    if (!block || !block->as<TableBlockNode>())
        return false;
    const bool backward = event.modifiers().testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    // Returns true whatever the move did, so Tab in a cell doesn't reach the pre-handlers or the
    // shortcut manager.
    p.settings.controller->moveTableCell(!backward);
    return true;
}

// ---- intents ----

void EditorKeyHandler::reveal() { p.revealCurrentSelectionIfHidden(); }

// Expects a resolution that carries an intent. Edits that act on the present selection tend to
// reveal it beforehand, whereas undo and redo reveal afterwards, because they may set a different
// selection.
void EditorKeyHandler::performShortcut(const EditorShortcutResolution &resolution) {
    using I = EditorShortcutIntent;
    ZorvRichTextController &c = *p.settings.controller;
    const bool extend = resolution.expandSelection;
    switch (*resolution.intent) {
    case I::selectAll:
        // Inside a code block the code is selected first; the whole document follows if that call
        // did nothing.
        if (!p.selectCurrentCodeBlockCode())
            c.selectAll();
        return;
    case I::undo:
        c.undo();
        reveal();
        return;
    case I::redo:
        c.redo();
        reveal();
        return;
    case I::copy:
        // Clipboard work is asynchronous, so the key counts as handled at once, before the task
        // has finished.
        fireAndForget(p.clipboard->handleCopy());
        return;
    case I::cut:
        fireAndForget(p.clipboard->handleCut());
        return;
    case I::paste:
        reveal();
        fireAndForget(p.clipboard->handlePaste());
        return;
    case I::find:
        // The callback and the controller are independent: with both set, the request is announced
        // and the search also moves to the next match.
        if (p.settings.onFindRequested)
            p.settings.onFindRequested();
        if (p.settings.findController)
            p.settings.findController->next();
        return;
    case I::replace:
        // No replace view exists: the key is consumed.
        return;
    case I::toggleHeading1:
    case I::toggleHeading2:
    case I::toggleHeading3:
    case I::toggleHeading4:
    case I::toggleHeading5:
    case I::toggleHeading6:
        // The level comes from the distance between enumerators: toggleHeading3 is 2 past
        // toggleHeading1, and 2 + 1 = 3. The six values must therefore stay consecutive and in
        // this order.
        toggleHeadingShortcut(int(*resolution.intent) - int(I::toggleHeading1) + 1);
        return;
    case I::toggleQuote:
        reveal();
        c.toggleQuote();
        return;
    case I::toggleTodo:
        reveal();
        c.toggleTodo();
        return;
    case I::toggleCodeBlock:
        toggleCodeBlockShortcut();
        return;
    case I::cycleList:
        cycleListShortcut();
        return;
    case I::insertFormula:
        insertFormulaShortcut();
        return;
    case I::insertTable:
        insertTableShortcut();
        return;
    case I::insertLink:
        insertLinkShortcut();
        return;
    case I::insertTextBlockAbove:
    case I::insertTextBlockBelow:
        insertTextBlockShortcut(*resolution.intent == I::insertTextBlockAbove);
        return;
    case I::moveTableCellForward:
    case I::moveTableCellBackward:
        c.moveTableCell(*resolution.intent == I::moveTableCellForward);
        return;
    case I::moveCaretBackward:
        // After a horizontal move the old target column no longer applies; the next vertical move
        // starts from the caret's own x.
        verticalGoalX.reset();
        c.moveCaretBackward(extend);
        return;
    case I::moveCaretForward:
        verticalGoalX.reset();
        c.moveCaretForward(extend);
        return;
    case I::moveCaretUp:
    case I::moveCaretDown:
        handleVerticalKey(*resolution.intent == I::moveCaretDown, extend);
        return;
    case I::moveCaretToBlockStart:
    case I::moveCaretToBlockEnd:
        c.moveCaretToBlockBoundary(*resolution.intent == I::moveCaretToBlockEnd, extend);
        return;
    case I::moveCaretByWordBackward:
    case I::moveCaretByWordForward:
        c.moveCaretByWord(*resolution.intent == I::moveCaretByWordForward, extend);
        return;
    case I::moveCaretToDocumentStart:
    case I::moveCaretToDocumentEnd:
        c.moveCaretToDocumentBoundary(*resolution.intent == I::moveCaretToDocumentEnd, extend);
        return;
    case I::pageUp:
    case I::pageDown:
        handlePageKey(extend, *resolution.intent == I::pageDown);
        return;
    case I::deleteBackward:
    case I::deleteForward: {
        const bool forward = *resolution.intent == I::deleteForward;
        // A ranged selection is deleted on its own. Otherwise a caret that is hidden, or next to
        // hidden content, has that content opened and the key is used up, so the user sees what a
        // second press would delete.
        if (p.deleteActiveSelectionIfAny() || expandHiddenContentAdjacentToSelection(forward))
            return;
        if (forward)
            c.deleteForward();
        else
            c.deleteBackward();
        return;
    }
    case I::enter:
        reveal();
        c.enter(p.nextBlockId());
        return;
    case I::indent:
        reveal();
        c.indent();
        return;
    case I::outdent:
        reveal();
        c.outdent();
        return;
    case I::insertCharacter:
        // Text reaches the document through the text input.
        return;
    }
}

// ---- platform selectors ----

void EditorKeyHandler::handlePlatformSelector(const QString &name) {
    // The return value decides about the sync, which is why the scroll selectors return false:
    // they move the view and leave the selection alone.
    if (performPlatformSelector(name))
        p.inputClient->syncBuffer();
}

// handlePlatformSelector syncs as soon as the selector returns, which can be before a clipboard
// task has ended. This runs the task and syncs again when it is done.
void EditorKeyHandler::runSelectorFuture(QCoro::Task<> task) {
    // The task may outlive the editor. The guarded pointer is tested before the plain state
    // pointer is read.
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    const auto sync = [view, state] {
        if (view && !state->disposed)
            state->inputClient->syncBuffer();
    };
    fireAndForget([sync, task = std::move(task)]() mutable -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            // A failed task may already have changed something, so the buffer is synced before the
            // exception goes on to fireAndForget.
            sync();
            throw;
        }
        sync();
    });
}

// Returns true when the selector was carried out and the text input should be synced. Unknown
// names give false, as do changing selectors in a read-only editor.
bool EditorKeyHandler::performPlatformSelector(const QString &name) {
    ZorvRichTextController &c = *p.settings.controller;
    const auto clearGoal = [this] { verticalGoalX.reset(); };
    const auto is = [&name](std::initializer_list<const char16_t *> names) {
        for (const char16_t *candidate : names)
            if (name == QStringView(candidate))
                return true;
        return false;
    };
    // Selectors that work in a read-only editor too.
    if (name == u"copy:") {
        runSelectorFuture(p.clipboard->handleCopy());
        return true;
    }
    if (name == u"selectAll:") {
        if (!p.selectCurrentCodeBlockCode())
            c.selectAll();
        return true;
    }
    // The lambda ends at the first match. In each branch the comma operator runs the calls in
    // order and yields true, whatever the calls themselves return.
    const bool handledMove = [&] {
        if (is({u"moveLeft:", u"moveBackward:"}))
            return clearGoal(), c.moveCaretBackward(), true;
        if (is({u"moveRight:", u"moveForward:"}))
            return clearGoal(), c.moveCaretForward(), true;
        if (is({u"moveLeftAndModifySelection:", u"moveBackwardAndModifySelection:"}))
            return clearGoal(), c.moveCaretBackward(true), true;
        if (is({u"moveRightAndModifySelection:", u"moveForwardAndModifySelection:"}))
            return clearGoal(), c.moveCaretForward(true), true;
        // The vertical selectors don't clear the remembered x, since a run of them depends on it.
        if (is({u"moveUp:", u"moveDown:"}))
            return handleVerticalKey(name == u"moveDown:", false), true;
        if (is({u"moveUpAndModifySelection:", u"moveDownAndModifySelection:"}))
            return handleVerticalKey(name == u"moveDownAndModifySelection:", true), true;
        if (is({u"moveWordLeft:", u"moveWordRight:"}))
            return clearGoal(), c.moveCaretByWord(name == u"moveWordRight:"), true;
        if (is({u"moveWordLeftAndModifySelection:", u"moveWordRightAndModifySelection:"}))
            return clearGoal(), c.moveCaretByWord(name == u"moveWordRightAndModifySelection:", true), true;
        if (is({u"moveToBeginningOfParagraph:", u"moveToLeftEndOfLine:"}))
            return clearGoal(), c.moveCaretToBlockBoundary(false), true;
        if (is({u"moveToEndOfParagraph:", u"moveToRightEndOfLine:"}))
            return clearGoal(), c.moveCaretToBlockBoundary(true), true;
        if (is({u"moveParagraphBackwardAndModifySelection:", u"moveToLeftEndOfLineAndModifySelection:"}))
            return clearGoal(), c.moveCaretToBlockBoundary(false, true), true;
        if (is({u"moveParagraphForwardAndModifySelection:", u"moveToRightEndOfLineAndModifySelection:"}))
            return clearGoal(), c.moveCaretToBlockBoundary(true, true), true;
        if (is({u"moveToBeginningOfDocument:", u"moveToEndOfDocument:"}))
            return clearGoal(), c.moveCaretToDocumentBoundary(name == u"moveToEndOfDocument:"), true;
        if (is({u"moveToBeginningOfDocumentAndModifySelection:", u"moveToEndOfDocumentAndModifySelection:"}))
            return clearGoal(),
                   c.moveCaretToDocumentBoundary(name == u"moveToEndOfDocumentAndModifySelection:", true), true;
        return false;
    }();
    if (handledMove)
        return true;
    if (is({u"scrollToBeginningOfDocument:", u"scrollToEndOfDocument:"})) {
        scrollToDocumentBoundary(name == u"scrollToEndOfDocument:");
        return false;
    }
    if (is({u"scrollPageUp:", u"scrollPageDown:"})) {
        scrollPage(name == u"scrollPageDown:");
        return false;
    }
    if (is({u"pageUpAndModifySelection:", u"pageDownAndModifySelection:"})) {
        handlePageKey(true, name == u"pageDownAndModifySelection:");
        return true;
    }
    if (name == u"cancelOperation:") {
        // Ends a pending composition without touching the text here. The true result then brings
        // the text input's buffer in line.
        c.setCompositionState(std::nullopt);
        return true;
    }
    // Selectors that change the document.
    if (p.settings.readOnly)
        return false;
    if (is({u"deleteBackward:", u"deleteForward:"})) {
        // Goes through performShortcut so that the selector follows the same reveal-before-delete
        // rule as the key.
        performShortcut(EditorShortcutResolution::handled(
            name == u"deleteForward:" ? EditorShortcutIntent::deleteForward : EditorShortcutIntent::deleteBackward));
        return true;
    }
    if (is({u"deleteWordBackward:", u"deleteWordForward:"})) {
        deleteByWord(name == u"deleteWordForward:");
        return true;
    }
    if (is({u"deleteToBeginningOfLine:", u"deleteToEndOfLine:"})) {
        deleteToBlockBoundary(name == u"deleteToEndOfLine:");
        return true;
    }
    if (name == u"cut:") {
        runSelectorFuture(p.clipboard->handleCut());
        return true;
    }
    if (name == u"paste:") {
        reveal();
        runSelectorFuture(p.clipboard->handlePaste());
        return true;
    }
    if (is({u"insertTab:", u"insertBacktab:"})) {
        // insertTab gives true and moves to the next cell; insertBacktab gives false and moves
        // back.
        c.moveTableCell(name == u"insertTab:");
        return true;
    }
    return false;
}

// ---- vertical and page moves ----

void EditorKeyHandler::handleVerticalKey(bool down, bool extend) {
    ZorvRichTextController &c = *p.settings.controller;
    // This has to be a copy: the table branch compares it with the controller's selection after
    // the move, and a reference would be compared with itself.
    const std::optional<DocumentSelection> selection = c.selection();
    if (!selection)
        return;
    const DocumentPosition &extent = selection->extent;
    // Plain moves inside a table go from cell to cell. When extending, the move follows the text
    // lines through the layout below.
    if (extent.path.isTableCellText() && !extend) {
        c.moveTableCellVertical(down);
        // An unchanged selection is the sign that there was no cell to move to.
        if (c.selection() == selection) {
            // No cell in that direction: the caret leaves the table.
            c.moveCaretVertical(down, extend);
            verticalGoalX.reset();
        }
        return;
    }
    // The registry answers from laid-out geometry, so pending edits have to be laid out before it
    // is asked.
    p.flushLayout();
    const std::optional<VerticalMoveResult> move = p.registry.verticalMoveForPosition(extent, down, verticalGoalX);
    // Without a line to go to in the layout, the controller makes the move by its own rules, and
    // the remembered column is dropped.
    if (!move || !move->offset) {
        verticalGoalX.reset();
        c.moveCaretVertical(down, extend);
        return;
    }
    // The x used for this step is fed into the next one, so a run of moves can pass a short line
    // and return to the column it began in.
    if (move->x)
        verticalGoalX = move->x;
    // Only the offset changes, so this step stays within the same block and path. Leaving them is
    // the controller's part in the fallback above.
    const DocumentPosition next = extent.copyWith(*move->offset);
    c.setSelection(DocumentSelection{extend ? selection->base : next, next});
}

// Gives the viewport's top in global coordinates and its height. On false the outputs are left as
// they were, so callers must test the result before using them.
bool EditorKeyHandler::pageGeometry(double &top, double &height) const {
    const QWidget *box = p.q.viewport();
    if (!box->isVisible() || box->height() <= 0)
        return false;
    top = box->mapToGlobal(QPointF(0, 0)).y();
    height = box->height();
    return true;
}

void EditorKeyHandler::selectFound(const std::optional<DocumentPosition> &base, bool extend,
                                   const DocumentPosition &found) {
    // Without extending, or without a base, both ends become the found position, which makes a
    // caret.
    p.settings.controller->setSelection(DocumentSelection{extend && base ? *base : found, found});
}

void EditorKeyHandler::handlePageKey(bool extend, bool down) {
    ZorvRichTextController &c = *p.settings.controller;
    const std::optional<DocumentSelection> selection = c.selection();
    p.flushLayout();
    const std::optional<QRectF> caret =
        selection ? p.registry.caretRectForPosition(selection->extent) : std::optional<QRectF>();
    double top = 0;
    double height = 0;
    // Lacking a caret rectangle or a usable viewport, a page can't be measured, so the caret goes
    // to the edge of its block instead.
    if (!selection || !caret || !pageGeometry(top, height) || !p.scroll.hasPixels()) {
        c.moveCaretToBlockBoundary(down, extend);
        return;
    }
    const double scroll = p.scroll.pixels();
    const double x = caret->left();
    // Converts the caret's global y to content coordinates and adds one page. With the viewport
    // top at 100, a height of 600, a scroll of 300 and the caret at 250, paging down gives 250 -
    // 100 + 300 + 600 = 1050.
    const double y = caret->top() - top + scroll + (down ? height : -height);
    std::optional<double> bottom;
    // The content's lower end, converted the same way so that it can be compared with y.
    if (const std::optional<double> extentY = p.registry.contentExtent())
        bottom = *extentY - top + scroll;
    // An unknown content end counts as a boundary. Paging up with the caret 50 below the viewport
    // top at scroll 200 gives 50 + 200 - 600 = -350, which is past the start.
    const bool atBoundary = !bottom || (down && y >= *bottom) || (!down && y <= 0);
    // Limited to the scroll range, so near an end the view moves by less than a page while the
    // caret's target y keeps the full step.
    const double target = std::clamp(scroll + (down ? height : -height), 0.0, p.maxScrollExtentNow());
    const bool scrolled = p.jumpToScrollOffset(target);
    const DocumentPosition base = selection->base;
    const DocumentPosition oldExtent = selection->extent;
    if (atBoundary) {
        p.flushLayout();
        // At a boundary the search aims at the content's first or last line, at the caret's x. If
        // no position is found there, the caret goes to the end of the document itself.
        const double targetY = down ? bottom.value_or(y) : 0;
        const std::optional<DocumentPosition> found =
            p.registry.positionFromGlobalOffset(QPointF(x, targetY - p.scroll.pixels() + top));
        if (!found)
            c.moveCaretToDocumentBoundary(down, extend);
        else
            selectFound(base, extend, *found);
        p.scrollCaretIntoView();
        return;
    }
    if (scrolled) {
        QPointer<ZorvRichTextEditor> view(&p.q);
        // After a scroll the position is looked up once the next frame is done, when the new part
        // of the content is in place. The lambda captures this, so the editor guard has to be
        // tested first.
        p.addPostFrameCallback([this, view, base, extend, down, oldExtent, x, y] {
            if (view && !p.disposed)
                placeCaretAtContentY(base, extend, down, oldExtent, x, y);
        });
        return;
    }
    // The view was already where it should be, so there is no frame to wait for.
    placeCaretAtContentY(base, extend, down, oldExtent, x, y);
}

void EditorKeyHandler::placeCaretAtContentY(std::optional<DocumentPosition> base, bool extend, bool down,
                                            const DocumentPosition &oldExtent, double x, double y) {
    double top = 0;
    double height = 0;
    // Tested again because this may run a frame after handlePageKey, when the editor may have been
    // hidden or closed.
    if (p.disposed || !p.scroll.hasPixels() || !pageGeometry(top, height))
        return;
    ZorvRichTextController &c = *p.settings.controller;
    // Turns the content y back into a global one with the scroll offset of this moment. A y of
    // 1050 with a scroll of 900 and a top of 100 gives 250, the height on screen the caret had
    // before.
    const std::optional<DocumentPosition> found =
        p.registry.positionFromGlobalOffset(QPointF(x, y - p.scroll.pixels() + top));
    // Finding the old position again would leave the caret stuck on repeated presses, so it goes
    // to the end of the document in that direction.
    if (!found || *found == oldExtent)
        c.moveCaretToDocumentBoundary(down, extend);
    else
        selectFound(base, extend, *found);
    p.scrollCaretIntoView();
}

void EditorKeyHandler::scrollPage(bool down) {
    if (!p.scroll.hasPixels())
        return;
    // Moves the view by one viewport height and leaves the caret where it is, unlike
    // handlePageKey.
    const double step = p.scroll.viewportDimension();
    p.jumpToScrollOffset(p.scroll.pixels() + (down ? step : -step));
}

void EditorKeyHandler::scrollToDocumentBoundary(bool end) {
    if (!p.scroll.hasPixels())
        return;
    p.jumpToScrollOffset(end ? p.maxScrollExtentNow() : 0);
}

// ---- deletion ----

void EditorKeyHandler::deleteByWord(bool forward) {
    ZorvRichTextController &c = *p.settings.controller;
    const std::optional<DocumentSelection> &selection = c.selection();
    if (!selection)
        return;
    // An existing range is deleted as it stands; the word next to it isn't added.
    if (!selection->isCollapsed()) {
        p.deleteActiveSelectionIfAny();
        return;
    }
    if (expandHiddenContentAdjacentToSelection(forward))
        return;
    // Extends the selection by a word and then deletes what is selected, so the word limits are
    // the same as for caret movement.
    c.moveCaretByWord(forward, true);
    c.deleteSelection();
}

// Serves the line deletion selectors, but the limit is the edge of the block: in a wrapped
// paragraph this reaches beyond the visible line.
void EditorKeyHandler::deleteToBlockBoundary(bool forward) {
    ZorvRichTextController &c = *p.settings.controller;
    const std::optional<DocumentSelection> &selection = c.selection();
    if (!selection)
        return;
    if (!selection->isCollapsed()) {
        p.deleteActiveSelectionIfAny();
        return;
    }
    if (expandHiddenContentAdjacentToSelection(forward))
        return;
    c.moveCaretToBlockBoundary(forward, true);
    c.deleteSelection();
}

bool EditorKeyHandler::expandHiddenContentAdjacentToSelection(bool forward) {
    // True tells the caller that something was opened and that it should delete nothing this time.
    if (p.revealCurrentSelectionIfHidden())
        return true;
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    // The outline controller is used below without a null test of its own, so the bound test has
    // to come first.
    if (!p.outlineBoundToController() || !selection || !selection->isCollapsed())
        return false;
    if (!isAtBlockBoundary(selection->extent, forward))
        return false;
    // With the caret at the end of block 4, a forward deletion looks at block 5; at its start, a
    // backward one looks at block 3. Without a neighbour there is nothing to open.
    const BlockPtr neighbour = p.blockAt(selection->extent.blockIndex + (forward ? 1 : -1));
    if (!neighbour)
        return false;
    return p.settings.outlineController->expandToRevealBlockId(neighbour->id());
}

bool EditorKeyHandler::isAtBlockBoundary(const DocumentPosition &position, bool forward) const {
    const BlockPtr block = p.blockAt(position.blockIndex);
    if (!block)
        return false;
    const auto atEdge = [&](int length) {
        // An offset beyond the text counts as the end. An empty block has length 0, so its caret
        // is at both edges at once.
        const int offset = std::clamp(position.offset, 0, length);
        return forward ? offset == length : offset == 0;
    };
    if (position.path.isBlockText()) {
        if (const auto *text = block->as<TextBlockNode>())
            return atEdge(inlineLength(text->content()));
        return false;
    }
    if (position.path.isBlockCode()) {
        if (const auto *code = block->as<CodeBlockNode>())
            return atEdge(int(code->code.size()));
        return false;
    }
    // A block object is at its edge in both directions. Other paths, such as table cell text,
    // don't count as a block edge.
    return position.path.isBlockObject();
}

// ---- shortcut actions ----

void EditorKeyHandler::insertTextBlockShortcut(bool above) {
    if (p.settings.readOnly)
        return;
    // Revealing comes first, so the new block is placed next to a selection the user can see.
    reveal();
    ZorvRichTextController &c = *p.settings.controller;
    if (above)
        c.insertTextBlockAbove(p.nextBlockId());
    else
        c.insertTextBlockBelow(p.nextBlockId());
    p.inputClient->syncBuffer();
}

std::optional<QString> EditorKeyHandler::shortcutLinkUrl(const DocumentSelection &selection) const {
    if (!samePlace(selection))
        return std::nullopt;
    // Looks at a single point: for a range its start counts, so a selection that begins in a link
    // offers that link's address for editing.
    const DocumentPosition &at = selection.isCollapsed() ? selection.extent : selection.start();
    const std::optional<LinkProbeResult> link = linkInfoAtPosition(p, at);
    if (!link)
        return std::nullopt;
    return link->url;
}

void EditorKeyHandler::insertLinkShortcut() {
    if (p.settings.readOnly)
        return;
    reveal();
    // Copied for the dialog's callback, which applies the link to the selection as it was when the
    // dialog opened.
    const std::optional<DocumentSelection> selection = p.settings.controller->selection();
    if (!selection)
        return;
    const std::optional<QString> existing = shortcutLinkUrl(*selection);
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    showZorvLinkEditDialog(
        &p.q, existing.value_or(QString()), existing.has_value(),
        [view, state, selection](const std::optional<QString> &answer) {
            // No answer changes nothing, which is different from an empty answer. The editor is
            // tested as well, since it may have gone away while the dialog was open.
            if (!view || state->disposed || !answer)
                return;
            // An empty answer removes the link.
            ZorvRichTextController &c = *state->settings.controller;
            if (answer->isEmpty())
                c.execute(std::make_shared<SetLinkCommand>(std::nullopt, selection));
            else
                c.setLink(*answer, selection);
            state->effectiveFocusNode()->requestFocus();
        },
        p.settings.theme);
}

void EditorKeyHandler::cycleListShortcut() {
    if (p.settings.readOnly)
        return;
    reveal();
    ZorvRichTextController &c = *p.settings.controller;
    const std::optional<DocumentSelection> &selection = c.selection();
    if (!selection)
        return;
    const BlockPtr block = p.blockAt(selection->extent.blockIndex);
    if (!block || !block->as<TextBlockNode>())
        return;
    // The cycle runs from another text block to a list item with the default list type, then to an
    // ordered one, then to a paragraph. The block at the selection's extent decides the next
    // stage.
    if (block->type() == BlockType::listItem) {
        if (block->attributes().listType == QStringLiteral("ordered")) {
            c.setBlockType(BlockType::paragraph);
        } else {
            SetBlockTypeCommand::Options options;
            options.listType = QStringLiteral("ordered");
            c.setBlockType(BlockType::listItem, options);
        }
        return;
    }
    c.setBlockType(BlockType::listItem);
}

void EditorKeyHandler::toggleCodeBlockShortcut() {
    if (p.settings.readOnly)
        return;
    reveal();
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    if (!selection)
        return;
    const int index = selection->extent.blockIndex;
    const BlockPtr block = p.blockAt(index);
    if (!block)
        return;
    // Text becomes code and code becomes a paragraph, for the one block that holds the selection's
    // extent. Other kinds of block are left alone.
    if (block->as<TextBlockNode>())
        p.handleRowBlockFormatChanged(index, RowBlockFormat::code);
    else if (block->as<CodeBlockNode>())
        p.handleRowBlockFormatChanged(index, RowBlockFormat::paragraph);
}

// True when the text blocks in the selection are headings of this level and there is at least one.
// Heading 2, image, heading 2 passes for level 2, because blocks without text are skipped; adding
// a paragraph makes it fail.
bool EditorKeyHandler::selectionIsHeadingLevel(int level) const {
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    if (!selection)
        return false;
    bool seen = false;
    for (int i = selection->start().blockIndex; i <= selection->end().blockIndex; ++i) {
        const BlockPtr block = p.blockAt(i);
        if (!block || !block->as<TextBlockNode>())
            continue;
        // A heading without a stored level counts as level 1.
        if (block->type() != BlockType::heading || block->attributes().level.value_or(1) != level)
            return false;
        seen = true;
    }
    return seen;
}

void EditorKeyHandler::toggleHeadingShortcut(int level) {
    if (p.settings.readOnly)
        return;
    reveal();
    ZorvRichTextController &c = *p.settings.controller;
    // A mixed selection isn't yet at the level, so the first press turns it into headings and the
    // next one back into paragraphs.
    if (selectionIsHeadingLevel(level)) {
        c.setBlockType(BlockType::paragraph);
        return;
    }
    SetBlockTypeCommand::Options options;
    options.level = level;
    c.setBlockType(BlockType::heading, options);
}

// Shared with the context menu, which makes its wider editing test before calling.
void EditorKeyHandler::insertFormulaShortcut() {
    if (p.settings.readOnly)
        return;
    reveal();
    p.settings.controller->insertFormula();
}

void EditorKeyHandler::insertTableShortcut() {
    if (p.settings.readOnly)
        return;
    // Comes before the insertion index is asked for, so the index is worked out after hidden
    // content has been opened.
    reveal();
    p.settings.controller->insertTable(p.currentBlockInsertionIndex(), p.nextBlockId());
}

} // namespace zorv::richtext
