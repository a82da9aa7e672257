/*
 * Turns a secondary-button press in the editor into a popup menu and runs the entry chosen from
 * it. A request passes through steps that work out the selection to act on, the room around the
 * point and the rows to show; once there is something to show, the peer overlays close, the
 * selection changes and the menu goes up as a route of the overlay host. Choosing a row stores the
 * item and removes the route, so a choice and a plain dismissal both end in the route's close
 * handler. That handler awaits the item's action and then calls finish, which clears the open
 * state and hands focus back. The open flag, the generation number and the route id tie these
 * stages together, while the editor's private state supplies the controller, the clipboard and the
 * text input.
 */
#include "widgets/editor_context_menu_flow.h"

#include "widgets/editor_clipboard_actions.h"
#include "widgets/editor_key_handler.h"
#include "widgets/formula_editing.h"
#include "widgets/link_hover_controller.h"
#include "widgets/object/object_block_toolbar_overlay_controller.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/selection_gesture_overlay.h"
#include "widgets/slash_menu_placement.h"
#include "widgets/table/table_floating_toolbar_overlay_controller.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace zorv::richtext {

namespace {

// Start of each row's object name; buildRows appends the item's id and, for a repeated id, a
// counter.
const QString kContextMenuItemKeyPrefix = QStringLiteral("zorv-richtext-context-menu-item:");

// The list of rows inside the menu's surface: 2 above and below, which with the surface's own
// inset makes 4 on every side.
QWidget *contextMenuList(const std::vector<ContextMenuRow> &rows, const EditorTheme &theme,
                         const std::function<void(const ZorvEditorContextMenuItem &)> &choose) {
    // Built without a parent: showMenu puts the list into a scroll area or straight into the menu
    // surface, depending on its height.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("zorv-richtext-context-menu-list"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    for (const ContextMenuRow &row : rows) {
        if (row.divider) {
            layout->addWidget(new MinimalPopupMenuDivider(theme));
            continue;
        }
        PopupMenuItemContent content;
        // The icon set names the outlined info icon with a "d".
        content.icon = row.item.icon == u"info_outline" ? QStringLiteral("info_outlined") : row.item.icon;
        content.label = row.item.label;
        content.trailingText = row.shownShortcut;
        content.enabled = row.item.enabled;
        content.destructive = row.item.destructive;
        content.minWidth = row.minWidth;
        content.maxWidth = row.maxWidth;
        content.labelMaxWidth = row.labelMaxWidth;
        auto *widget = new PopupMenuItemRow(content, theme);
        widget->setObjectName(row.key);
        widget->setAccessibleName(row.semanticLabel);
        widget->setFixedHeight(int(PopupMenuItemContent::rowHeight));
        // The item is copied into the callback because the rows vector is local to showMenu, while
        // the row widget lives on after that method returns.
        widget->onActivated = [choose, item = row.item] { choose(item); };
        layout->addWidget(widget);
    }
    return list;
}

} // namespace

// ---- the steps ----

bool EditorContextMenuFlow::hitInsideSelection(const std::optional<DocumentSelection> &selection,
                                               const std::optional<DocumentPosition> &position) {
    // A bare caret counts as outside, so a press next to it moves the caret to the pressed place.
    // Without a position there is nothing to compare, and handleRequest then keeps the current
    // selection.
    if (!selection || selection->isCollapsed() || !position)
        return false;
    // A selection over table cells is a rectangle, which start and end order can't describe. With
    // rows 1 to 2 of column 1 selected, the cell at row 1, column 2 lies between the two corners
    // when read row by row, yet it is outside the range.
    if (const std::optional<TableCellRange> range = TableCellRange::fromSelection(*selection);
        range && position->path.isTableCellText()) {
        if (position->blockId != range->blockId || position->blockIndex != range->blockIndex)
            return false;
        const std::optional<int> row = position->path.tableRowIndex();
        const std::optional<int> column = position->path.tableColumnIndex();
        if (!row || !column)
            return false;
        return *row >= range->startRow && *row <= range->endRow && *column >= range->startColumn &&
               *column <= range->endColumn;
    }
    // Both ends are inclusive, so a press exactly at the start or the end of the selection keeps
    // it.
    return selection->start().compareTo(*position) <= 0 && position->compareTo(selection->end()) <= 0;
}

// A block object has no text to put a caret in, so it is selected whole as the span from offset 0
// to 1. Other places get a collapsed caret.
DocumentSelection EditorContextMenuFlow::selectionForHit(const DocumentPosition &position) {
    if (position.path.isBlockObject())
        return {position.copyWith(0), position.copyWith(1)};
    return DocumentSelection::collapsed(position);
}

// Pulls the point at least 8 inside the box and gives the distances around a 1 by 1 rectangle
// there. In a box 400 wide, a local x of 395 becomes 392, with a right distance of 400 - 393 = 7.
ContextMenuPosition EditorContextMenuFlow::positionInBox(QSizeF box, QPointF local) {
    const double w = box.width();
    const double h = box.height();
    // The inner min and max keep the lower bound at or below the upper one, as std::clamp
    // requires. For a box 5 wide both bounds become 0 and the point lands at the edge.
    const double x = std::clamp(local.x(), std::min(8.0, std::max(w - 8, 0.0)), std::max(w - 8, 0.0));
    const double y = std::clamp(local.y(), std::min(8.0, std::max(h - 8, 0.0)), std::max(h - 8, 0.0));
    // Left, right and 1 add up to the box width again, and likewise for the height; constraintsFor
    // relies on that.
    return {x, y, w - (x + 1), h - (1 + y)};
}

// Recovers the box size from the distances and takes off 8 on both sides, so the result doesn't
// depend on where the point lies. A box 400 wide leaves 384, cut to a maximum of 320 with a
// minimum of 184; a box 150 wide gives 134 for both.
ContextMenuConstraints EditorContextMenuFlow::constraintsFor(const ContextMenuPosition &position) {
    const double availableWidth = std::max(position.left + position.right + 1 - 16, 1.0);
    const double availableHeight = std::max(position.top + position.bottom + 1 - 16, 1.0);
    ContextMenuConstraints out;
    out.maxWidth = std::min(availableWidth, menuMaxWidth);
    // The preferred width yields to the maximum, so the minimum can't exceed it in a narrow
    // window.
    out.minWidth = std::min(out.maxWidth, menuWidth);
    out.maxHeight = std::min(availableHeight, menuMaxHeight);
    out.minHeight = 0;
    return out;
}

// Width left for a row's content: a menu limited to 320 gives 312. The lower limit of 1 keeps it
// positive for tiny windows.
double EditorContextMenuFlow::itemContentMaxWidth(const ContextMenuConstraints &constraints) {
    return std::max(constraints.maxWidth - 8, 1.0);
}

std::optional<QString> EditorContextMenuFlow::shortcutText(QChar key) {
    // The same on every platform: the menu names the keys as the macOS layout shows them.
    return QStringLiteral("Cmd+") + key;
}

// Filters the entries into rows and tidies the dividers: leading and repeated ones are dropped,
// and hidden items don't separate them. Divider, A, divider, hidden B, divider, C, divider becomes
// A, divider, C. Disabled items stay as rows.
std::vector<ContextMenuRow> EditorContextMenuFlow::buildRows(const std::vector<ZorvEditorContextMenuEntry> &entries,
                                                             const ContextMenuConstraints &constraints) {
    const double contentWidth = itemContentMaxWidth(constraints);
    // Holds from a maximum menu width of 184 upwards, which takes a box at least 200 wide. Below
    // that the labels get the room.
    const bool showShortcuts = contentWidth >= shortcutMinContentWidth;
    std::vector<ContextMenuRow> rows;
    std::map<QString, int> seen;
    bool itemSinceDivider = false;
    for (const ZorvEditorContextMenuEntry &entry : entries) {
        if (std::holds_alternative<ZorvEditorContextMenuDivider>(entry)) {
            if (itemSinceDivider) {
                ContextMenuRow divider;
                divider.divider = true;
                rows.push_back(std::move(divider));
                itemSinceDivider = false;
            }
            continue;
        }
        const auto &item = std::get<ZorvEditorContextMenuItem>(entry);
        if (!item.visible)
            continue;
        // Keeps the keys of repeated ids apart: the first visible item with an id has the plain
        // key, the second ends in "#2". Hidden items aren't counted.
        const int n = ++seen[item.id];
        ContextMenuRow row;
        row.item = item;
        row.key = kContextMenuItemKeyPrefix + item.id + (n > 1 ? QStringLiteral("#%1").arg(n) : QString());
        const bool hasShortcut = item.shortcut.has_value();
        if (hasShortcut && showShortcuts)
            row.shownShortcut = item.shortcut;
        // The spoken label names the shortcut even when the row is too narrow to show it, as in
        // "Copy, Cmd+C". A blank shortcut adds nothing, not even the comma.
        row.semanticLabel = item.label;
        if (hasShortcut && !item.shortcut->trimmed().isEmpty())
            row.semanticLabel += QStringLiteral(", ") + item.shortcut->trimmed();
        row.minWidth = std::min(contentWidth, shortcutMinContentWidth);
        row.maxWidth = std::max(constraints.maxWidth - 8, 1.0);
        // The label gets what the fixed parts leave, up to 212. With a content width of 312, a row
        // that shows a shortcut has 312 - 118 = 194, and one without has 260, cut to 212.
        row.labelMaxWidth =
            std::clamp(contentWidth - (20 + 22 + 10 + (row.shownShortcut ? 66 : 0)), 0.0, 212.0);
        rows.push_back(std::move(row));
        itemSinceDivider = true;
    }
    // A divider may have been added before it was known that no item follows. If the entries held
    // no visible item the result is empty, and handleRequest opens nothing.
    while (!rows.empty() && rows.back().divider)
        rows.pop_back();
    return rows;
}

// The horizontal side depends on the point, but vertically the menu starts at the point and is
// only shifted up to fit. In a box 300 high, a menu 200 high asked for at 250 moves to 300 - 8 -
// 200 = 92.
QPointF EditorContextMenuFlow::menuTopLeft(const ContextMenuPosition &position, QSizeF box, QSizeF menu) {
    // Opens towards the larger side horizontally: a point in the right half gets the menu's
    // right edge at the point.
    double x = position.left > position.right ? box.width() - position.right - menu.width() : position.left;
    double y = position.top;
    // The inner max keeps the upper bound from falling below 8, so a menu too large for the box
    // sits at 8 and runs over on the far side.
    x = std::clamp(x, 8.0, std::max(8.0, box.width() - 8 - menu.width()));
    y = std::clamp(y, 8.0, std::max(8.0, box.height() - 8 - menu.height()));
    return {x, y};
}

// Static, so the coroutine started in showMenu can still report a failed action after the editor
// is gone.
void EditorContextMenuFlow::reportError(const QString &description, std::exception_ptr error) {
    ToolkitErrorReport report;
    report.exception = std::move(error);
    report.library = QStringLiteral("zorv_richtext");
    report.context = description;
    reportToolkitError(report);
}

std::optional<ContextMenuPosition> EditorContextMenuFlow::positionForGlobal(const QPointF &global) const {
    // The menu lives in the overlay of the editor's window; without a laid-out one, nowhere.
    EditorOverlayHost *host = EditorOverlayHost::of(&p.q);
    QWidget *box = host ? host->window() : nullptr;
    // A box without a size gives no usable position. handleRequest then returns before it touches
    // the selection or the other layers.
    if (!box || box->width() <= 0 || box->height() <= 0)
        return std::nullopt;
    return positionInBox(QSizeF(box->size()), box->mapFromGlobal(global));
}

std::vector<ZorvEditorContextMenuEntry> EditorContextMenuFlow::defaultEntries(const ZorvEditorContextMenuContext &context) {
    // The entries' callback can run long after this call, so it carries a guarded pointer to the
    // editor. The plain state pointer may be read only once that guard has proved non-null, hence
    // the order of the test below.
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    return buildDefaultContextMenuEntries(
        context, [view, state](ZorvEditorContextMenuDefaultAction action, const ZorvEditorContextMenuContext &)
                     -> QCoro::Task<> {
            // The caller awaits the result, so a vanished editor is answered with a task that does
            // nothing.
            if (!view || state->disposed)
                return []() -> QCoro::Task<> { co_return; }();
            return state->contextMenu->handleDefaultAction(action);
        });
}

// The configuration turns the built-in entries into the final ones. If it throws, the error is
// reported and the menu still opens with the built-in entries.
std::vector<ZorvEditorContextMenuEntry> EditorContextMenuFlow::resolveEntries(const ZorvEditorContextMenuContext &context) {
    std::vector<ZorvEditorContextMenuEntry> defaults = defaultEntries(context);
    try {
        return configuration.resolveEntries(defaults);
    } catch (...) {
        reportError(QStringLiteral("while resolving editor context-menu entries"), std::current_exception());
        return defaults;
    }
}

// Asked when the menu is built and again when an action runs, because the answer can change while
// the menu is open.
bool EditorContextMenuFlow::canRunMutation() const {
    return !p.settings.readOnly && p.settings.controller->canEdit();
}

// The peers are optional, so each is tested before use. The slash menu takes two steps: its
// controller is closed and its placed overlay is removed.
void EditorContextMenuFlow::dismissPeerOverlays() {
    if (SlashMenuController *slash = p.settings.slashMenuController)
        slash->close();
    if (p.slashPlacement)
        p.slashPlacement->removeOverlay();
    if (p.formulaEditing)
        p.formulaEditing->close();
    if (p.linkHover)
        p.linkHover->dismiss();
    if (p.tableToolbarOverlay)
        p.tableToolbarOverlay->hide();
    if (p.objectToolbar)
        p.objectToolbar->hide();
}

// ---- the flow ----

void EditorContextMenuFlow::handleRequest(const SelectionContextMenuRequest &request) {
    // The flag stays up until finish runs, which includes the time a chosen action is still being
    // awaited. A second request in that time is dropped.
    if (_open || p.disposed)
        return;
    ZorvRichTextController &controller = *p.settings.controller;
    const std::optional<DocumentSelection> current = controller.selection();
    const bool inside = hitInsideSelection(current, request.position);
    // Read before the menu opens, as the menu takes the focus. restoreFocus later uses it to
    // decide who gets the focus back.
    const bool hadFocus = p.effectiveFocusNode()->hasFocus();
    // A press inside the selection keeps it, so copy or cut act on the whole of it. A press
    // outside replaces it with the pressed place, and one without a position leaves it alone.
    std::optional<DocumentSelection> menuSelection = current;
    if (!inside && request.position)
        menuSelection = selectionForHit(*request.position);
    // Describes the selection as it will be, before the controller has it: the entries are
    // resolved against this, and the chosen item is later invoked with the same context.
    const ZorvEditorContextMenuContext context{menuSelection, canRunMutation()};

    const std::optional<ContextMenuPosition> position = positionForGlobal(request.globalPosition);
    if (!position)
        return;
    const ContextMenuConstraints constraints = constraintsFor(*position);
    std::vector<ContextMenuRow> rows = buildRows(resolveEntries(context), constraints);
    // Tested ahead of the changes below: if no menu can appear, the selection stays and the other
    // floating layers remain open.
    if (rows.empty() || !EditorOverlayHost::of(&p.q))
        return;

    dismissPeerOverlays();
    if (menuSelection != current) {
        // Raised before setSelection so that it is already in place when the editor reacts to the
        // new selection. The text input is synced after the change so that it works from the new
        // selection.
        p.suppressNextCaretReveal = true;
        controller.setSelection(menuSelection);
        p.inputClient->syncBuffer();
    }
    showMenu(std::move(rows), constraints, *position, context, hadFocus);
}

// Builds the menu, sizes it and pushes it as a route. The rows and the close handler share two
// heap values, because they outlive this call and neither can refer to its locals.
void EditorContextMenuFlow::showMenu(std::vector<ContextMenuRow> rows, const ContextMenuConstraints &constraints,
                                     const ContextMenuPosition &position, ZorvEditorContextMenuContext context,
                                     bool hadFocus) {
    EditorOverlayHost *host = EditorOverlayHost::of(&p.q);
    // Marks this menu as the latest one. A finish call that carries an older number is ignored, so
    // it can't clear this menu's state.
    const int generation = ++_generation;
    _open = true;
    // The menu's layer takes focus while it shows; a widget other than the editor that held it
    // gets it back afterwards.
    _focusBefore = hadFocus ? nullptr : QApplication::focusWidget();
    // Comes before registerHost at the end of this method, so that it reaches earlier popups and
    // not the menu being built.
    EditorPopupMenuDismissal::dismiss();

    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    QPointer<EditorOverlayHost> hostRef(host);
    // Written by a row and read by the close handler; still empty there, it means the menu was
    // closed without a choice.
    auto chosen = std::make_shared<std::optional<ZorvEditorContextMenuItem>>();
    // The rows need the id to close the menu, but it exists only after the push below. They share
    // this slot, which is filled then.
    auto routeId = std::make_shared<quint64>(0);
    // A row doesn't run its action. It stores the item first and then removes the route, whose
    // close handler reads the stored item; the other order would look like a dismissal.
    QWidget *list = contextMenuList(rows, p.settings.theme, [hostRef, routeId, chosen](const ZorvEditorContextMenuItem &item) {
        *chosen = item;
        if (hostRef)
            hostRef->remove(*routeId);
    });

    // Within the constraints: the list scrolls when the rows are taller than the room.
    const int insetW = 2 * (MinimalFloatingToolbarSurface::horizontalInset);
    const int insetH = 2 * (MinimalFloatingToolbarSurface::verticalInset);
    QSize listSize = list->sizeHint();
    // The constraints apply to the surface, so its insets on both sides come off before the list
    // is measured against them.
    const int maxInnerWidth = std::max(1, int(constraints.maxWidth) - insetW);
    const int minInnerWidth = std::max(0, int(constraints.minWidth) - insetW);
    listSize.setWidth(std::clamp(listSize.width(), std::min(minInnerWidth, maxInnerWidth), maxInnerWidth));
    QWidget *content = list;
    const int maxInnerHeight = std::max(1, int(constraints.maxHeight) - insetH);
    // Taller lists go into a scroll area of the allowed height, and listSize follows, since the
    // surface is sized from it below.
    if (listSize.height() > maxInnerHeight) {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("zorv-richtext-context-menu-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget switches this on for its widget, so it has to be switched off
        // after that call for the surface to show through.
        list->setAutoFillBackground(false);
        scroll->setFixedSize(listSize.width(), maxInnerHeight);
        listSize.setHeight(maxInnerHeight);
        content = scroll;
    } else {
        list->setFixedSize(listSize);
    }
    auto *surface = new MinimalFloatingToolbarSurface(content, p.settings.theme);
    surface->setObjectName(QStringLiteral("zorv-richtext-context-menu"));
    surface->setAccessibleName(semanticLabel);
    const int margin = MinimalFloatingToolbarSurface::shadowMargin;
    const QSizeF menuSize(listSize.width() + insetW, listSize.height() + insetH);
    const QSizeF box(host->window()->size());
    const QPointF topLeft = menuTopLeft(position, box, menuSize);
    // menuTopLeft places the visible menu, while the widget also holds a shadow around it. With a
    // margin of 10, a menu of 200 by 100 at (100, 50) gets the geometry (90, 40) and 220 by 120.
    surface->setGeometry(QRect(topLeft.toPoint() - QPoint(margin, margin),
                               (menuSize + QSizeF(2 * margin, 2 * margin)).toSize()));

    EditorOverlayHost::RouteOptions route;
    route.name = kEditorPopupMenuRouteName;
    // Points at the list itself, not at the scroll area, so key handling is the same whether or
    // not the rows scroll.
    QPointer<QWidget> rowsOfMenu(list);
    route.onKey = [rowsOfMenu](QKeyEvent *key) { return popupMenuRowsKey(rowsOfMenu, key); };
    // Runs for a choice and for a dismissal. The host is unregistered first, even when the editor
    // is gone, because that step doesn't need the editor.
    route.onClosed = [view, state, hostRef, chosen, context, generation, hadFocus] {
        if (hostRef)
            EditorPopupMenuDismissal::unregisterHost(hostRef);
        if (!view || state->disposed)
            return;
        std::optional<ZorvEditorContextMenuItem> item = std::move(*chosen);
        if (!item) {
            state->contextMenu->finish(generation, hadFocus);
            return;
        }
        fireAndForget([view, state, item = std::move(*item), context, generation, hadFocus]() -> QCoro::Task<> {
            try {
                co_await item.invoke(context);
            } catch (...) {
                reportError(QStringLiteral("while invoking editor context-menu item \"%1\"").arg(item.id),
                            std::current_exception());
            }
            // The editor may have gone away during the awaited action, so it is tested again.
            // finish also follows a failed action; otherwise the open flag would stay up and block
            // later menus.
            if (view && !state->disposed)
                state->contextMenu->finish(generation, hadFocus);
        });
    };
    *routeId = host->push(surface, std::move(route));
    // dismiss reads this member, while the rows use the shared slot.
    _routeId = *routeId;
    EditorPopupMenuDismissal::registerHost(host);
}

void EditorContextMenuFlow::finish(int generation, bool hadFocus) {
    if (generation != _generation)
        return;
    _open = false;
    _routeId = 0;
    restoreFocus(hadFocus);
}

void EditorContextMenuFlow::restoreFocus(bool hadFocus) {
    if (p.disposed)
        return;
    // The remembered widget gets the focus back if it still exists and is visible. The editor,
    // which didn't have the focus before, doesn't claim it.
    if (!hadFocus) {
        if (QWidget *before = _focusBefore.data(); before && before->isVisible())
            before->setFocus(Qt::PopupFocusReason);
        _focusBefore.clear();
        return;
    }
    p.effectiveFocusNode()->requestFocus();
    p.inputClient->syncBuffer();
}

// Leaves the open flag alone: removing the route runs the close handler, which calls finish. While
// a chosen action is still running the route is already gone, and the contains test makes this a
// no-op.
void EditorContextMenuFlow::dismiss() {
    if (!_open)
        return;
    EditorOverlayHost *host = EditorOverlayHost::existingFor(&p.q);
    if (host && _routeId && host->contains(_routeId))
        host->remove(_routeId);
}

// ---- actions ----

QCoro::Task<> EditorContextMenuFlow::handleDefaultAction(ZorvEditorContextMenuDefaultAction action) {
    using A = ZorvEditorContextMenuDefaultAction;
    // Taken afresh instead of from the menu's context, as the editor may have turned read-only
    // since the menu opened. Copy and select all work without it.
    const bool mutation = canRunMutation();
    switch (action) {
    case A::copy:
        co_await p.clipboard->handleCopy();
        break;
    case A::cut:
        if (mutation)
            co_await p.clipboard->handleCut();
        break;
    case A::paste:
        if (mutation)
            co_await p.clipboard->handlePaste();
        break;
    case A::delete_:
        if (mutation)
            p.deleteActiveSelectionIfAny();
        break;
    case A::selectAll:
        p.selectAllFromContextMenu();
        break;
    // The insert methods called from here on test canRunMutation themselves; the table and formula
    // cases are the exceptions.
    case A::insertParagraph:
        insertParagraph();
        break;
    case A::insertHeading:
        insertHeading();
        break;
    case A::insertQuote:
        insertQuote();
        break;
    case A::insertCodeBlock:
        insertCodeBlock();
        break;
    case A::insertDivider:
        insertDivider();
        break;
    // The shortcut method tests for read-only but not the controller's canEdit, so the full test
    // is made here. The formula case is alike.
    case A::insertTable:
        if (mutation)
            p.keys->insertTableShortcut();
        break;
    case A::insertImage:
        insertImage();
        break;
    case A::insertVideo:
        insertVideo();
        break;
    case A::insertFile:
        insertFile();
        break;
    case A::insertFormula:
        if (mutation)
            p.keys->insertFormulaShortcut();
        break;
    case A::insertCallout:
        insertCallout();
        break;
    }
}

// Callers build the block first, so a refused insert just drops it. One index serves both the
// insert and the new selection, which keeps the selection on the inserted block.
void EditorContextMenuFlow::insertBlock(const BlockPtr &block) {
    if (!canRunMutation())
        return;
    const int index = p.currentBlockInsertionIndex();
    p.settings.controller->insertBlocks({block}, index, p.selectionForBlock(block, index));
    p.inputClient->syncBuffer();
}

void EditorContextMenuFlow::insertParagraph() {
    insertBlock(TextBlockNode::create(p.nextBlockId(), BlockType::paragraph));
}

void EditorContextMenuFlow::insertHeading() {
    BlockAttributes attributes;
    attributes.level = 1;
    insertBlock(TextBlockNode::create(p.nextBlockId(), BlockType::heading, {}, attributes));
}

// A quote is a paragraph with the quoted attribute set, not a block type of its own.
void EditorContextMenuFlow::insertQuote() {
    BlockAttributes attributes;
    attributes.quoted = true;
    insertBlock(TextBlockNode::create(p.nextBlockId(), BlockType::paragraph, {}, attributes));
}

void EditorContextMenuFlow::insertCodeBlock() { insertBlock(CodeBlockNode::create(p.nextBlockId())); }

void EditorContextMenuFlow::insertDivider() { insertBlock(DividerBlockNode::create(p.nextBlockId())); }

// The variant is used twice so that the title matches the kind of callout.
void EditorContextMenuFlow::insertCallout() {
    const QString variant = QStringLiteral("info");
    insertBlock(CalloutBlockNode::create(p.nextBlockId(), {}, variant, CalloutBlockNode::defaultTitleFor(variant), {}));
}

// Unlike insertBlock, this hands the controller an id and an index and lets it make the block; no
// selection is passed along.
void EditorContextMenuFlow::insertImage() {
    if (!canRunMutation())
        return;
    p.settings.controller->insertImage(p.nextBlockId(), p.currentBlockInsertionIndex());
    p.inputClient->syncBuffer();
}

void EditorContextMenuFlow::insertVideo() {
    if (!canRunMutation())
        return;
    p.settings.controller->insertVideo(p.nextBlockId(), {}, p.currentBlockInsertionIndex());
    p.inputClient->syncBuffer();
}

// The test stands first, so a refused insert asks for neither an id nor an index.
void EditorContextMenuFlow::insertFile() {
    if (!canRunMutation())
        return;
    p.settings.controller->insertFile(p.nextBlockId(), p.currentBlockInsertionIndex());
    p.inputClient->syncBuffer();
}

} // namespace zorv::richtext
