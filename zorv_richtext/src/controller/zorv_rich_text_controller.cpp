/*
 * Runs editing commands, undo and redo, selection changes and text composition against one
 * session, then tells callbacks and listeners what changed. A command given to execute passes the
 * permission check before the executor runs it, and its summary goes into the last-change fields
 * before anyone is called. Inside runWithInputUpdate, announced updates are gathered and reach
 * listeners as one notification when the outermost call ends. While text is composing, the
 * executor records no history; closing the composition pushes one entry for the whole edit.
 */
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/controller/editor_focus_node.h"

namespace zorv::richtext {

QString toString(TextBlockInsertionDirection value) {
    return QStringLiteral("TextBlockInsertionDirection.") +
           (value == TextBlockInsertionDirection::above ? QStringLiteral("above") : QStringLiteral("below"));
}

// A null clipboard service is replaced by a default-constructed one.
ZorvRichTextController::ZorvRichTextController(ZorvEditorPermission permission,
                                               std::shared_ptr<const ClipboardService> clipboardService)
    : _clipboardService(clipboardService ? std::move(clipboardService) : std::make_shared<const ClipboardService>()),
      _permission(permission) {}

ZorvRichTextController::~ZorvRichTextController() = default;

// ---- commands ----

bool ZorvRichTextController::canExecute(const EditorCommand &command) const { return permits(_permission, command); }

// Before and after are the same document and selection and the summary is empty, so the caller
// sees a change that did nothing; only the label and metadata tell a refusal apart from a command
// without effect.
ChangeSet ZorvRichTextController::permissionDeniedChange(const EditorCommand &command) const {
    Json metadata = Json::object();
    metadata["blocked"] = true;
    metadata["reason"] = "permissionDenied";
    metadata["permission"] = name(_permission);
    metadata["requiredPermission"] = name(command.requiredPermission());
    metadata["command"] = command.description();
    return ChangeSet{document(),
                     document(),
                     selection(),
                     selection(),
                     QStringLiteral("permission:blocked:") + command.description(),
                     std::move(metadata),
                     DocumentChangeSummary::empty()};
}

// The command is dereferenced at once, so it must not be null. The permission check comes before
// the composition is cancelled, so a refused command leaves composing text as it was.
ChangeSet ZorvRichTextController::execute(const EditorCommandPtr &command) {
    if (!canExecute(*command))
        return permissionDeniedChange(*command);
    // Not the text input's own update: its history entry would start from composing text
    // that was never committed.
    if (_composingEdit && _inputUpdateDepth == 0)
        cancelComposition();
    return executePermitted(command);
}

// Skips the permission check, so callers must have settled that question themselves. A command
// that changes neither document nor selection leaves the last-change fields alone and notifies
// nobody.
ChangeSet ZorvRichTextController::executePermitted(const EditorCommandPtr &command) {
    ChangeSet change = _executor.execute(command);
    const bool documentChanged = change.summary.hasChanges;
    const bool selectionChanged = change.selectionBefore != change.selectionAfter;
    if (!documentChanged && !selectionChanged)
        return change;
    // Stored before the callbacks below, which may read the last-change fields. These callbacks
    // run at once even during an input update; only the listeners are held back.
    takeSummary(change.summary);
    _lastUpdateWasCompositionOnly = false;
    if (documentChanged && onChanged)
        onChanged(change.after);
    if (selectionChanged && onSelectionChanged)
        onSelectionChanged(change.selectionAfter);
    announce(false, documentChanged);
    return change;
}

void ZorvRichTextController::takeSummary(const DocumentChangeSummary &summary) {
    _lastChangedBlockIds = QSet<QString>(summary.changedBlockIds.begin(), summary.changedBlockIds.end());
    _lastChangeSummary = summary;
}

// ---- notifications ----

void ZorvRichTextController::announce(bool compositionOnly, bool documentChanged) {
    if (_inputUpdateDepth == 0) {
        notifyListeners();
        return;
    }
    // Each further update overwrites the last-change fields, so they are gathered here. Two
    // commands that change blocks a and b in one input update leave a and b pending, even if a
    // selection change then empties _lastChangedBlockIds.
    _pendingNotification = true;
    if (documentChanged) {
        if (_lastChangedBlockIds) {
            if (!_pendingBlockIds)
                _pendingBlockIds.emplace();
            _pendingBlockIds->unite(*_lastChangedBlockIds);
        }
        if (_lastChangeSummary)
            _pendingSummary = _pendingSummary ? DocumentChangeSummary::merge(*_pendingSummary, *_lastChangeSummary)
                                              : *_lastChangeSummary;
    }
    // One update that is more than composition is enough to make the whole batch count as such.
    if (!compositionOnly)
        _pendingNonCompositionChange = true;
}

void ZorvRichTextController::clearInputUpdateState() {
    _pendingNotification = false;
    _pendingBlockIds.reset();
    _pendingSummary.reset();
    _pendingNonCompositionChange = false;
}

void ZorvRichTextController::flushInputUpdateNotification() {
    if (!_pendingNotification)
        return;
    if (_pendingBlockIds)
        _lastChangedBlockIds = std::move(_pendingBlockIds);
    if (_pendingSummary)
        _lastChangeSummary = std::move(_pendingSummary);
    // Judges the batch, not its last step: a text change followed by a composition change gives
    // false here, though setCompositionState had just set true.
    _lastUpdateWasCompositionOnly = !_pendingNonCompositionChange;
    // A moved-from std::optional still holds a value, so the pending fields have to be reset as
    // well.
    clearInputUpdateState();
    notifyListeners();
}

// Calls may nest, and only the outermost one clears and flushes the pending state. If the callback
// throws, the updates it had already made are still announced before the exception goes on.
void ZorvRichTextController::runWithInputUpdate(const std::function<void()> &callback) {
    const bool outermost = _inputUpdateDepth == 0;
    if (outermost)
        clearInputUpdateState();
    ++_inputUpdateDepth;
    try {
        callback();
    } catch (...) {
        --_inputUpdateDepth;
        if (outermost)
            flushInputUpdateNotification();
        throw;
    }
    // The depth drops before the flush, so that a change made by a listener is announced directly
    // and not left pending.
    --_inputUpdateDepth;
    if (outermost)
        flushInputUpdateNotification();
}

void ZorvRichTextController::runWithComposingTextInput(const std::function<void()> &callback) {
    const bool previous = _inComposingTextInput;
    // While this flag is set, clearing the composition state does not close the composing edit, so
    // later changes in the same callback still join its history entry. The old value is restored
    // for nested calls.
    _inComposingTextInput = true;
    beginComposingEdit();
    try {
        callback();
    } catch (...) {
        _inComposingTextInput = previous;
        if (!previous && !_compositionState)
            closeComposingEdit();
        throw;
    }
    _inComposingTextInput = previous;
    // The update left nothing composing.
    if (!previous && !_compositionState)
        closeComposingEdit();
}

// Must run before the first composing change, since it keeps the document and selection that undo
// will return to. Repeated calls keep the earliest snapshot.
void ZorvRichTextController::beginComposingEdit() {
    if (_composingEdit)
        return;
    _composingEdit = ComposingEdit{document(), selection()};
    _executor.setRecordsHistory(false);
}

// Turns the whole composition into one undo step. If a text grows from "n" to "ni" and is then
// replaced by the final word, the entry runs from the document before "n" to the one with the
// word.
void ZorvRichTextController::closeComposingEdit() {
    if (!_composingEdit)
        return;
    const ComposingEdit edit = std::move(*_composingEdit);
    _composingEdit.reset();
    _executor.setRecordsHistory(true);
    // Typing after the composition is a step of its own.
    _executor.clearMergeCandidate();
    const DocumentPtr &after = document();
    if (after == edit.before)
        return;
    _session.history().push(ChangeSet{edit.before,
                                      after,
                                      edit.selectionBefore,
                                      selection(),
                                      QStringLiteral("composeText"),
                                      std::nullopt,
                                      DocumentChangeSummary::between(edit.before, after, true)});
}

void ZorvRichTextController::cancelComposition() {
    if (!_compositionState) {
        closeComposingEdit();
        return;
    }
    // A copy, because setCompositionState below clears the member while these values are still in
    // use.
    const CompositionState state = *_compositionState;
    // Groups the deletion and the cleared state into one notification.
    runWithInputUpdate([&] {
        const BlockPtr block = document()->blockOrNull(state.blockIndex);
        // The stored index may now point at another block, so text is deleted only if the id still
        // matches.
        if (block && block->id() == state.blockId) {
            const DocumentPosition start{state.blockId, state.blockIndex, state.path, state.start};
            // Taking back text that was never committed needs no permission.
            executePermitted(
                std::make_shared<DeleteSelectionCommand>(DocumentSelection{start, start.copyWith(state.end)}));
        }
        // Comes after the deletion: this is what may close the composing edit and switch history
        // back on, so the deletion is not recorded as a step of its own.
        setCompositionState(std::nullopt);
    });
}

ZorvRichTextController::ListenerId ZorvRichTextController::addListener(Listener listener) {
    const ListenerId id = _nextListenerId++;
    // Shared ownership keeps the callable alive in the copy made by notifyListeners, even when a
    // listener removes itself while running.
    _listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    return id;
}

void ZorvRichTextController::removeListener(ListenerId id) {
    std::erase_if(_listeners, [id](const auto &entry) { return entry.first == id; });
}

// Also ends a notification round in progress, since the remaining listeners are no longer found in
// the list.
void ZorvRichTextController::dispose() { _listeners.clear(); }

void ZorvRichTextController::notifyListeners() {
    if (_listeners.empty())
        return;
    // A listener may add or remove listeners: the ones present now are called, unless
    // removed before their turn.
    const auto listeners = _listeners;
    // Matches by id, because removals shift positions. A listener added during the round waits for
    // the next one.
    for (const auto &[id, listener] : listeners) {
        const bool stillThere = std::any_of(_listeners.begin(), _listeners.end(),
                                            [id = id](const auto &entry) { return entry.first == id; });
        if (stillThere)
            (*listener)();
    }
}

// ---- selection, composing state, permission ----

void ZorvRichTextController::setSelection(std::optional<DocumentSelection> selection) {
    // An equal selection stops here, so a callback that sets the same selection again does not
    // loop.
    if (selection == _session.selection())
        return;
    _session.setSelection(std::move(selection));
    _lastChangedBlockIds = QSet<QString>();
    _lastChangeSummary = DocumentChangeSummary::empty();
    _lastUpdateWasCompositionOnly = false;
    if (onSelectionChanged)
        onSelectionChanged(_session.selection());
    announce(false, false);
}

void ZorvRichTextController::setCompositionState(std::optional<CompositionState> state) {
    // An empty composing range counts as no composition.
    if (state && state->isEmpty())
        state.reset();
    if (state == _compositionState)
        return;
    if (state)
        beginComposingEdit();
    _compositionState = std::move(state);
    // During composing text input, runWithComposingTextInput does the closing once its callback is
    // done.
    if (!_compositionState && !_inComposingTextInput)
        closeComposingEdit();
    _lastChangedBlockIds = QSet<QString>();
    _lastChangeSummary = DocumentChangeSummary::empty();
    _lastUpdateWasCompositionOnly = true;
    announce(true, false);
}

void ZorvRichTextController::setPermission(ZorvEditorPermission permission) {
    if (permission == _permission)
        return;
    _permission = permission;
    _lastChangedBlockIds = QSet<QString>();
    _lastChangeSummary = DocumentChangeSummary::empty();
    notifyListeners();
}

// ---- history and document ----

bool ZorvRichTextController::canUndo() const { return canEdit() && _session.canUndo(); }

bool ZorvRichTextController::canRedo() const { return canEdit() && _session.canRedo(); }

void ZorvRichTextController::afterHistoryJump(const DocumentPtr &before,
                                              const std::optional<DocumentSelection> &selectionBefore) {
    const DocumentPtr &after = document();
    // Undo and redo report only success, so the summary is worked out by comparing the two
    // documents.
    takeSummary(DocumentChangeSummary::between(before, after, after != before));
    _lastUpdateWasCompositionOnly = false;
    if (onChanged)
        onChanged(after);
    if (selectionBefore != selection() && onSelectionChanged)
        onSelectionChanged(selection());
    notifyListeners();
}

bool ZorvRichTextController::undo() {
    if (!canEdit())
        return false;
    // Closes an open composing edit first, so that its text is settled and recording is on again
    // before the history moves. This happens even if there turns out to be nothing to undo.
    cancelComposition();
    // Copied after the cancellation, so the reported change covers the history step alone.
    const DocumentPtr before = document();
    const std::optional<DocumentSelection> selectionBefore = selection();
    if (!_session.undo())
        return false;
    afterHistoryJump(before, selectionBefore);
    return true;
}

bool ZorvRichTextController::redo() {
    if (!canEdit())
        return false;
    // As in undo, the composition ends before the snapshots are taken.
    cancelComposition();
    const DocumentPtr before = document();
    const std::optional<DocumentSelection> selectionBefore = selection();
    if (!_session.redo())
        return false;
    afterHistoryJump(before, selectionBefore);
    return true;
}

void ZorvRichTextController::replaceDocument(const DocumentPtr &next) {
    const DocumentPtr before = document();
    _session.replaceDocument(next);
    ++_documentGeneration;
    _session.history().clear();
    // The composing range pointed into the old text.
    _compositionState.reset();
    // Dropped without closeComposingEdit, which would push an entry spanning the old and new
    // documents into the history just cleared. Recording must therefore be switched back on by
    // hand.
    _composingEdit.reset();
    _executor.setRecordsHistory(true);
    const DocumentPtr &after = document();
    takeSummary(DocumentChangeSummary::between(before, after, after != before));
    _lastUpdateWasCompositionOnly = false;
    if (onChanged)
        onChanged(after);
    notifyListeners();
}

QString ZorvRichTextController::toJson() const { return RichTextJsonCodec::encode(*document()); }

// ---- focus ----

bool ZorvRichTextController::hasFocus() const {
    // The controller does not keep the focus node alive; once the node is gone, there is no focus.
    const std::shared_ptr<EditorFocusNode> node = _focusNode.lock();
    return node && node->hasFocus();
}

// True means that a node existed and was asked, not that it gained focus.
bool ZorvRichTextController::requestFocus() {
    const std::shared_ptr<EditorFocusNode> node = _focusNode.lock();
    if (!node)
        return false;
    node->requestFocus();
    return true;
}

} // namespace zorv::richtext
