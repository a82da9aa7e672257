/*
 * Builds the two touch toolbars, runs their buttons and decides how long the caret toolbar stays
 * wanted. That wish is one optional position in the editor's private state: a request stores it, a
 * dismissal or a failed synchronisation resets it, and selecting a word reads it again to confirm
 * the caret has not moved. Button callbacks may run after the editor is gone, so they test a
 * guarded pointer before they use the private state.
 */
#include "widgets/touch_toolbar_controller.h"

#include "widgets/editor_context_menu_flow.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/editor_context_menu.h"

#include <QPointer>
#include <QWidget>

namespace zorv::richtext {

bool TouchToolbarController::canRunMutation() const {
    return !p.settings.readOnly && p.settings.controller->canEdit();
}

bool TouchToolbarController::canShowCaretToolbar() const {
    return p.useMobileSelectionUi() && canRunMutation();
}

namespace {

// The callback holds a raw pointer to the private state, so the guarded view is tested first and
// the state is read only while the view exists. An empty result means there is no task to wait
// for.
MobileToolbarCallback runDefault(ZorvRichTextEditor::Private &p, ZorvEditorContextMenuDefaultAction action) {
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    return [view, state, action]() -> std::optional<QCoro::Task<>> {
        if (!view || state->disposed)
            return std::nullopt;
        return state->contextMenu->handleDefaultAction(action);
    };
}

// Presses on the toolbars keep the focus in the editor (losing it would take the caret
// toolbar away before its button runs).
QWidget *keepingEditorFocus(QWidget *toolbar) {
    toolbar->setFocusPolicy(Qt::NoFocus);
    // The search covers nested children too, but only those that exist now; a button added to the
    // toolbar later would keep its own focus policy.
    for (QWidget *child : toolbar->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    return toolbar;
}

} // namespace

QWidget *TouchToolbarController::buildSelectionToolbar(QWidget *parent) {
    using A = ZorvEditorContextMenuDefaultAction;
    ZorvMobileSelectionToolbar::Options options;
    // Edit rights are read once, at build time, so a later change to the read-only setting does
    // not reach these options.
    options.canEdit = canRunMutation();
    options.canPaste = canRunMutation();
    options.canSearch = bool(p.settings.onSelectionSearchRequested);
    options.onSelectAll = runDefault(p, A::selectAll);
    options.onCut = runDefault(p, A::cut);
    options.onCopy = runDefault(p, A::copy);
    options.onPaste = runDefault(p, A::paste);
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    options.onSearch = [view, state]() -> std::optional<QCoro::Task<>> {
        if (view && !state->disposed)
            state->touchToolbars->handleSelectionToolbarSearch();
        return std::nullopt;
    };
    return keepingEditorFocus(new ZorvMobileSelectionToolbar(std::move(options), p.settings.theme, parent));
}

QWidget *TouchToolbarController::buildCaretToolbar(QWidget *parent) {
    using A = ZorvEditorContextMenuDefaultAction;
    ZorvMobileCaretToolbar::Options options;
    options.canEdit = canRunMutation();
    options.canPaste = canRunMutation();
    options.onPaste = runDefault(p, A::paste);
    options.onSelectAll = runDefault(p, A::selectAll);
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    options.onSelect = [view, state]() -> std::optional<QCoro::Task<>> {
        if (view && !state->disposed)
            state->touchToolbars->selectWordAtCaret();
        return std::nullopt;
    };
    return keepingEditorFocus(new ZorvMobileCaretToolbar(std::move(options), p.settings.theme, parent));
}

void TouchToolbarController::handleSelectionToolbarSearch() {
    if (!p.settings.onSelectionSearchRequested)
        return;
    const std::optional<ClipboardCopyPayload> payload = p.settings.controller->copySelectionPayload();
    if (!payload)
        return;
    // A selection of nothing but white space sends no request, and "  word " is passed on as
    // "word".
    const QString text = payload->plainText.trimmed();
    if (!text.isEmpty())
        p.settings.onSelectionSearchRequested(text);
}

void TouchToolbarController::selectWordAtCaret() {
    // This refers to the live field, not a copy. The new selection is complete before
    // handleSelectionChanged runs, so a reset of the field during that call cannot spoil it. With
    // a word range of 6 to 11, the selection runs from offset 6 to 11 in the caret's own path.
    const std::optional<DocumentPosition> &wanted = p.mobileCaretToolbarPosition;
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    if (!wanted || !selection || !selection->isCollapsed() || !(selection->extent == *wanted) ||
        !ZorvRichTextEditor::isTextInputPath(wanted->path))
        return;
    const std::optional<TextOffsetRange> word = p.q.nearbyTextRangeAtCaret(*wanted);
    if (!word)
        return;
    p.q.handleSelectionChanged(DocumentSelection{wanted->copyWith(word->start), wanted->copyWith(word->end)});
}

void TouchToolbarController::handleCaretToolbarRequested(const DocumentPosition &position) {
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    if (!canShowCaretToolbar() || !selection || !selection->isCollapsed() || !(selection->extent == position))
        return;
    // A repeated request for the same caret stops here, which spares a second synchronisation of
    // the handles.
    if (p.mobileCaretToolbarPosition == position)
        return;
    p.mobileCaretToolbarPosition = position;
    p.syncMobileSelectionHandles();
}

void TouchToolbarController::dismissCaretToolbar() {
    if (!p.mobileCaretToolbarPosition)
        return;
    p.mobileCaretToolbarPosition.reset();
    p.syncMobileSelectionHandles();
}

void TouchToolbarController::synchronizeCaretToolbar(bool hideForDocumentChange) {
    const std::optional<DocumentPosition> &wanted = p.mobileCaretToolbarPosition;
    if (!wanted)
        return;
    const ZorvRichTextController &controller = *p.settings.controller;
    const std::optional<DocumentSelection> &selection = controller.selection();
    bool keep = canShowCaretToolbar() && p.effectiveFocusNode()->hasFocus() && selection &&
                selection->isCollapsed() && selection->extent == *wanted;
    // Only a known, empty set of changed blocks keeps the toolbar. A set with one id clears it,
    // and so does a missing set, because the extent of the change is then unknown.
    if (keep && hideForDocumentChange) {
        const std::optional<QSet<QString>> &changed = controller.lastChangedBlockIds();
        keep = changed && changed->isEmpty();
    }
    if (!keep)
        p.mobileCaretToolbarPosition.reset();
}

} // namespace zorv::richtext
