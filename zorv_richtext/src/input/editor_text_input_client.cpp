/*
 * Connects the platform's text input with the rich text controller, presenting the field under the
 * selection as plain text with offsets. Edits come in as whole values, as deltas, or as Qt input
 * method events that are first turned into deltas; they become controller edits, after which
 * _value is read back from the document. Text being composed lives in the document itself, marked
 * by the controller's composition range. _compositionGeneration remembers which document that
 * composition began in, so that input for a replaced document can be told apart.
 * _commandPlacedCaret tells takeOver when the platform's offsets no longer fit the text.
 */
#include "zorv_richtext/input/editor_text_input_client.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <QInputMethodEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zorv::richtext {

namespace {

// Both ends lie in the same field when block id, block index and path agree; the offsets may
// differ. Plain text offsets have a meaning within one such field.
bool inputIsSingleTextTarget(const DocumentSelection &selection) {
    return selection.base.blockId == selection.extent.blockId &&
           selection.base.blockIndex == selection.extent.blockIndex && selection.base.path == selection.extent.path;
}

// A negative offset stands for no position and must stay negative: -1 shifted by 5 stays -1, which
// syncSelection then rejects, instead of becoming the valid offset 4.
int inputShiftOffset(int offset, int shift) { return offset < 0 ? offset : offset + shift; }

bool inputSplitsPair(const QString &text, int offset) {
    // Offset 0 and the end of the text have no character on one side, so they never split a pair,
    // and the two at() calls stay in range.
    return offset > 0 && offset < text.size() && text.at(offset - 1).isHighSurrogate() &&
           text.at(offset).isLowSurrogate();
}

// An offset the platform gives may fall between the halves of a surrogate pair; the
// text never splits there.
int inputPairBoundary(const QString &text, int offset, bool forward) {
    // With a pair at 0 to 2, offset 1 becomes 2 going forward and 0 going back; other offsets come
    // back unchanged.
    return inputSplitsPair(text, offset) ? offset + (forward ? 1 : -1) : offset;
}

} // namespace

// The platform may be null: attachAndShow then makes no connection, and the steps that need one
// are skipped.
EditorTextInputClient::EditorTextInputClient(ZorvRichTextController &controller,
                                             std::shared_ptr<TextInputPlatform> platform, Callbacks callbacks)
    : _controller(controller), _platform(std::move(platform)), _callbacks(std::move(callbacks)) {}

// Closing resets the platform's input method, which may answer with an event for this
// client: a client that goes away only lets go of its connection.
EditorTextInputClient::~EditorTextInputClient() = default;

// ---- the field ----

QString EditorTextInputClient::plainTextForPosition(const DocumentPosition &position) const {
    // Gives the text in which the offsets of a position are counted. Callers rely on an empty
    // string, not an error, when the cell or the block is not there.
    const RichTextDocument &document = *_controller.document();
    if (position.path.isTableCellText()) {
        const auto cell = tableCellTextBlockForPosition(document, position);
        return cell ? cell->plainText() : QString();
    }
    const BlockPtr block = document.blockOrNull(position.blockIndex);
    if (!block)
        return {};
    // A callout's body is its inline content, so that alone is the field here; another path into
    // the callout falls through to the text of the block.
    if (position.path.isBlockText())
        if (const auto *callout = block->as<CalloutBlockNode>())
            return inlinePlainText(callout->content());
    return block->plainText();
}

TextEditingValue EditorTextInputClient::editingValueForSelection() const {
    const std::optional<DocumentSelection> &selection = _controller.selection();
    if (!selection)
        return {};
    const bool collapsed = selection->isCollapsed();
    // A selection across several fields has no single text to show, so the platform gets an empty
    // value. replaceCrossTargetSelection depends on this when it reads the platform's text as pure
    // input.
    if (!collapsed && !inputIsSingleTextTarget(*selection))
        return {};
    const DocumentPosition &extent = selection->extent;
    TextEditingValue value;
    value.text = plainTextForPosition(extent);
    const int length = int(value.text.size());
    // The composing range is reported when the composition sits in the selected field; its offsets
    // would mean nothing in another one.
    if (const std::optional<CompositionState> &composition = _controller.compositionState();
        composition && composition->blockId == extent.blockId && composition->blockIndex == extent.blockIndex &&
        composition->path == extent.path) {
        // The end is clamped against the clamped start so that the range cannot turn around. A
        // composition of 3 to 9 in a text of 5 characters gives 3 to 5.
        const int start = std::clamp(composition->start, 0, length);
        value.composing = {start, std::clamp(composition->end, start, length)};
    }
    if (collapsed) {
        value.baseOffset = value.extentOffset = std::clamp(extent.offset, 0, length);
    } else {
        value.baseOffset = std::clamp(selection->base.offset, 0, length);
        value.extentOffset = std::clamp(extent.offset, 0, length);
    }
    return value;
}

TextEditingValue EditorTextInputClient::currentEditingValue() const { return editingValueForSelection(); }

// ---- the connection ----

bool EditorTextInputClient::isAttached() const { return _connection && _connection->isCurrent(); }

void EditorTextInputClient::pushEditingState() {
    // A connection object that is no longer current counts as detached, so nothing is sent through
    // it.
    if (isAttached())
        _connection->setEditingState(_value);
}

void EditorTextInputClient::reportCaretGeometry() {
    if (!isAttached())
        return;
    // The full geometry is preferred. If that callback is unset or has no answer now, the caret
    // rectangle below serves instead.
    if (_callbacks.geometry) {
        if (const std::optional<EditorTextInputGeometry> geometry = _callbacks.geometry()) {
            _connection->setEditableSizeAndTransform(geometry->size, geometry->transform);
            _connection->setCaretRect(geometry->caretRect);
            _connection->setComposingRect(geometry->composingRect);
            return;
        }
    }
    if (_callbacks.caretRect) {
        if (const std::optional<QRectF> rect = _callbacks.caretRect()) {
            // With nothing but a caret rectangle, the caret itself is presented as the whole
            // field. A caret of 2 by 18 at (40, 100) gives a field of that size moved to (40,
            // 100), with the caret at (0, 0) inside it.
            QTransform transform;
            transform.translate(rect->left(), rect->top());
            const QRectF local(QPointF(0, 0), rect->size());
            _connection->setEditableSizeAndTransform(rect->size(), transform);
            _connection->setCaretRect(local);
            _connection->setComposingRect(local);
        }
    }
}

void EditorTextInputClient::syncBuffer() {
    // The composition ended without the platform (the document was replaced): the
    // platform's composing text is stale.
    const bool compositionLost = _value.composing.isValid() && !_controller.compositionState();
    // From here on _value is the field as the document has it, the base for the next diff in
    // applyWholeValue.
    _value = editingValueForSelection();
    if (compositionLost && isAttached())
        _connection->resetComposition();
    // During a composition the platform owns the composing text, so the state is held back; the
    // caret geometry still goes out, as it moves with the typing.
    if (!_controller.compositionState())
        pushEditingState();
    reportCaretGeometry();
}

void EditorTextInputClient::attachAndShow() {
    _value = editingValueForSelection();
    // An attached client keeps its connection: it is shown again and gets the caret geometry, but
    // no new editing state is pushed.
    if (isAttached()) {
        _connection->show();
        reportCaretGeometry();
        return;
    }
    TextInputConfiguration configuration;
    if (_callbacks.viewId)
        configuration.viewId = _callbacks.viewId();
    // Attaching may yield nothing, without a platform or when the platform gives no connection.
    // The client then stays detached with an up-to-date _value.
    _connection = _platform ? _platform->attach(*this, configuration) : nullptr;
    if (!_connection)
        return;
    _connection->show();
    pushEditingState();
    reportCaretGeometry();
}

void EditorTextInputClient::detach() {
    // Comes before the close because finishing a composition needs the connection to ask the
    // platform for its commit.
    finishComposition();
    if (_connection) {
        _connection->close();
        _connection.reset();
    }
}

void EditorTextInputClient::connectionClosed() {
    // The opposite order to detach(): the connection is already gone, so dropping it first makes
    // finishComposition skip the platform and cancel through the controller.
    _connection.reset();
    finishComposition();
}

// Ends a running composition before something else happens. The caller may hand in a selection it
// means to use afterwards; it comes back adjusted to the change in length that the commit made,
// and unchanged if there was no composition.
std::optional<DocumentSelection> EditorTextInputClient::finishComposition(std::optional<DocumentSelection> selection) {
    if (compositionOfReplacedDocument()) {
        // The platform's composition began in a document that was replaced since (a reload
        // while composing): it is taken out, not committed, and what the platform still
        // commits of it later is dropped, as a commit that ends it is (inputMethodEvent).
        if (isAttached())
            _connection->resetComposition();
        // _compositionGeneration stays set on this path. That is how inputMethodEvent still knows
        // a late commit as one that belongs to the replaced document.
        _value = editingValueForSelection();
        return selection;
    }
    // The platform commits or forgets its composition here; what it reports later is new.
    _compositionGeneration.reset();
    // A copy, because the commit below ends the controller's composition while start and end are
    // still needed for moving the selection.
    const std::optional<CompositionState> composition = _controller.compositionState();
    if (!composition)
        return selection;
    const DocumentPosition at{composition->blockId, composition->blockIndex, composition->path, composition->start};
    // Measured before the commit; the difference to the length afterwards is how far the text
    // behind the composition moves.
    const int lengthBefore = int(plainTextForPosition(at).size());
    if (isAttached())
        _connection->commitComposition();
    // The commit did not end the composition, or there was no connection to ask, so the controller
    // cancels it and the platform is told to forget its text.
    if (_controller.compositionState()) {
        _controller.cancelComposition();
        if (isAttached())
            _connection->resetComposition();
    }
    _value = editingValueForSelection();
    if (!selection)
        return selection;
    const int change = int(plainTextForPosition(at).size()) - lengthBefore;
    // Moves positions in the composed field that lie behind the composition's start. If a
    // composition of 3 to 5 shrinks by one, offset 8 becomes 7, and offset 4, inside it, becomes
    // 4, the end of the new text. Offsets up to 3 and positions in other fields stay.
    const auto moved = [&](DocumentPosition position) {
        if (position.blockId != at.blockId || position.blockIndex != at.blockIndex || position.path != at.path ||
            position.offset <= composition->start)
            return position;
        position.offset = std::max(composition->start, std::max(position.offset, composition->end) + change);
        return position;
    };
    return DocumentSelection{moved(selection->base), moved(selection->extent)};
}

void EditorTextInputClient::performSelector(const QString &name) {
    if (_callbacks.performSelector)
        _callbacks.performSelector(name);
}

// ---- small steps on the controller ----

int EditorTextInputClient::deleteRange(int start, int end) {
    // Offsets count in the field of the selection's extent. The returned start is where the caret
    // belongs afterwards; without a selection it is the argument unchanged.
    const std::optional<DocumentSelection> selection = _controller.selection();
    if (!selection)
        return start;
    const QString scope = plainTextForPosition(selection->extent);
    // The range grows outwards so that both halves of a pair go together: 1 to 2 over a pair at 0
    // to 2 deletes 0 to 2 and returns 0.
    start = inputPairBoundary(scope, start, false);
    end = inputPairBoundary(scope, end, true);
    if (start >= end)
        return start;
    _controller.deleteSelection(
        DocumentSelection{selection->extent.copyWith(start), selection->extent.copyWith(end)});
    return start;
}

void EditorTextInputClient::placeCaretAt(int offset) {
    const std::optional<DocumentSelection> selection = _controller.selection();
    // A caret inside a pair steps back in front of it, the same direction in which deleteRange
    // widens its start.
    if (selection)
        _controller.setSelection(DocumentSelection::collapsed(
            selection->extent.copyWith(inputPairBoundary(plainTextForPosition(selection->extent), offset, false))));
}

bool EditorTextInputClient::selectionTargetsCalloutBody(const DocumentSelection &selection) const {
    if (!inputIsSingleTextTarget(selection))
        return false;
    const DocumentPosition &extent = selection.extent;
    // The path must be the block's own text, so a position elsewhere in the callout does not count
    // as its body.
    if (!extent.path.isBlockText() || extent.path != PositionPath::blockText(extent.blockId))
        return false;
    const BlockPtr block = _controller.document()->blockOrNull(extent.blockIndex);
    // The id is compared as well as the index, because the index alone could by now point at a
    // different block.
    return block && block->as<CalloutBlockNode>() && block->id() == extent.blockId;
}

bool EditorTextInputClient::insertTextIntoCalloutBody(const QString &text) {
    const std::optional<DocumentSelection> selection = _controller.selection();
    // False means that nothing was changed and the caller has to insert the text another way. The
    // check also guarantees that the cast below finds a callout.
    if (!selection || !selection->isCollapsed() || !selectionTargetsCalloutBody(*selection))
        return false;
    const DocumentPosition &extent = selection->extent;
    const auto callout = blockCast<CalloutBlockNode>(_controller.document()->blockOrNull(extent.blockIndex));
    const int offset = std::clamp(extent.offset, 0, inlineNodesLength(callout->content()));
    // The body is changed by building a copy of the callout with the text inserted and swapping it
    // in for the old block, with the caret placed behind the new text.
    BlockPtr next = callout->copyWith(insertInline(callout->content(), offset, text), std::nullopt);
    _controller.replaceBlocks({std::move(next)}, extent.blockIndex,
                              DocumentSelection::collapsed(extent.copyWith(offset + int(text.size()))));
    return true;
}

// Inserts at the caret or over the selection and reports whether the text went in just as typed.
// False means that a command changed the outcome; callers store the inverse in _commandPlacedCaret
// so that takeOver leaves the caret alone.
bool EditorTextInputClient::insertTextFromPlatform(const QString &text) {
    if (text.isEmpty())
        return true;
    // A copy, since the edits below change the controller's selection while the old one is still
    // needed.
    const std::optional<DocumentSelection> selection = _controller.selection();
    // What the text leaves when it goes in as typed, over the selection of one field.
    std::optional<std::pair<DocumentPosition, QString>> asTyped;
    if (selection && inputIsSingleTextTarget(*selection)) {
        const QString scope = plainTextForPosition(selection->extent);
        const int length = int(scope.size());
        const int a = std::clamp(std::min(selection->base.offset, selection->extent.offset), 0, length);
        const int b = std::clamp(std::max(selection->base.offset, selection->extent.offset), a, length);
        // The expected result is worked out before the edit. In \"abcd\" with 1 to 3 selected,
        // typing x should leave \"axd\" with the caret at 2.
        asTyped.emplace(selection->extent.copyWith(a + int(text.size())), scope.left(a) + text + scope.mid(b));
    }
    auto wentInAsTyped = [&] {
        // A selection over several fields has no single expected text, so the insertion counts as
        // typed and the platform's offsets stay in use.
        if (!asTyped)
            return true;
        const std::optional<DocumentSelection> after = _controller.selection();
        if (!after || !after->isCollapsed())
            return false;
        const DocumentPosition &caret = after->extent;
        const DocumentPosition &expected = asTyped->first;
        // Caret and text are both compared, since one alone can mislead: a completed bracket pair
        // may leave the caret where it was expected but adds a character.
        return caret.blockId == expected.blockId && caret.blockIndex == expected.blockIndex &&
               caret.path == expected.path && caret.offset == expected.offset &&
               plainTextForPosition(caret) == asTyped->second;
    };
    // A callout body is edited directly and not through insertText. The selection goes first
    // because insertTextIntoCalloutBody accepts nothing but a caret; if it then declines, the
    // ordinary insertion below takes over.
    if (selection && selectionTargetsCalloutBody(*selection)) {
        if (!selection->isCollapsed())
            _controller.deleteSelection(*selection);
        if (insertTextIntoCalloutBody(text))
            return wentInAsTyped();
    }
    // Typed text: the Markdown shortcuts, pairs and automatic links apply.
    _controller.insertText(text);
    return wentInAsTyped();
}

void EditorTextInputClient::syncSelection(int baseOffset, int extentOffset) {
    const std::optional<DocumentSelection> selection = _controller.selection();
    // Negative offsets mean that the platform named no selection, so the current one stays.
    if (!selection || baseOffset < 0 || extentOffset < 0)
        return;
    const QString scope = plainTextForPosition(selection->extent);
    const int length = int(scope.size());
    const DocumentPosition &extent = selection->extent;
    // A caret moves forward out of a pair, a range's ends outwards.
    const int base = inputPairBoundary(scope, std::clamp(baseOffset, 0, length), baseOffset >= extentOffset);
    const int moved = inputPairBoundary(scope, std::clamp(extentOffset, 0, length), extentOffset >= baseOffset);
    _controller.setSelection(DocumentSelection{extent.copyWith(base), extent.copyWith(moved)});
}

void EditorTextInputClient::syncComposition(const TextRange &range) {
    const std::optional<DocumentSelection> selection = _controller.selection();
    // Without a valid range nothing is being composed any more, so the controller's composition is
    // cleared.
    if (!selection || !range.isValid()) {
        _controller.setCompositionState(std::nullopt);
        return;
    }
    const DocumentPosition &extent = selection->extent;
    const QString scope = plainTextForPosition(extent);
    const int length = int(scope.size());
    // The range widens outwards, so a pair is either wholly inside the composition or wholly
    // outside it.
    const int start = inputPairBoundary(scope, std::clamp(range.start, 0, length), false);
    const int end = inputPairBoundary(scope, std::clamp(range.end, start, length), true);
    _controller.setCompositionState(CompositionState{extent.blockId, extent.blockIndex, extent.path, start, end});
}

// Adopts the platform's caret and composing range after an edit. The shift turns offsets of the
// platform's own buffer into offsets of the field; it is 0 when both already agree.
void EditorTextInputClient::takeOver(int baseOffset, int extentOffset, const TextRange &composing, int shift) {
    if (_commandPlacedCaret) {
        // A command ran on the typed text (a list or heading shortcut, a pair, a fence): the
        // platform's offsets are of the text it typed, which is not there; the command's caret holds.
        _commandPlacedCaret = false;
        return;
    }
    // The selection goes first, because syncComposition takes the field for its range from it.
    syncSelection(inputShiftOffset(baseOffset, shift), inputShiftOffset(extentOffset, shift));
    syncComposition(composing.shifted(shift));
}

int EditorTextInputClient::rangeShiftForActiveComposition(const TextRange &range) const {
    const std::optional<CompositionState> &composition = _controller.compositionState();
    // An invalid range has no start to compare, and without a composition there is no second
    // buffer, so offsets are taken as they are.
    if (!composition || !range.isValid())
        return 0;
    // The platform addressed its own detached composing buffer.
    if (!range.isEmpty() && range.length() == composition->end - composition->start)
        return composition->start - range.start;
    return 0;
}

bool EditorTextInputClient::compositionOfReplacedDocument() const {
    // With no generation noted there is no platform composition to be stale, so the answer is
    // false.
    return _compositionGeneration && *_compositionGeneration != _controller.documentGeneration();
}

void EditorTextInputClient::notePlatformComposing(bool composing) {
    if (!composing)
        _compositionGeneration.reset();
    else if (!_compositionGeneration)
        _compositionGeneration = _controller.documentGeneration();
}

// ---- whole values ----

void EditorTextInputClient::updateEditingValue(const TextEditingValue &value) {
    if (compositionOfReplacedDocument()) {
        // A value of the text the composition began in: the platform learns the current one.
        _compositionGeneration.reset();
        _value = editingValueForSelection();
        pushEditingState();
        return;
    }
    _controller.runWithInputUpdate([&] {
        // The composing wrapper encloses the whole value, deletion and insertion alike, and is
        // itself nested in the input update.
        if (value.composing.isValid())
            _controller.runWithComposingTextInput([&] { applyWholeValue(value); });
        else
            applyWholeValue(value);
    });
    notePlatformComposing(value.composing.isValid());
}

// Tries three readings in turn: input over a selection across fields, the platform's separate
// composing buffer, and last an ordinary diff against _value.
void EditorTextInputClient::applyWholeValue(const TextEditingValue &value) {
    _commandPlacedCaret = false;
    const std::optional<DocumentSelection> selection = _controller.selection();
    if (selection && !selection->isCollapsed() && !inputIsSingleTextTarget(*selection)) {
        replaceCrossTargetSelection(*selection, value);
        return;
    }
    if (applyDetachedComposition(value))
        return;
    if (value.text != _value.text) {
        const TextDiff diff = TextDiff::between(_value.text, value.text);
        // Deletion comes before insertion, and the caret is then set to the start of the
        // difference, because the insertion takes its place from the controller's caret and not
        // from an offset.
        if (diff.start < diff.end)
            deleteRange(diff.start, diff.end);
        placeCaretAt(diff.start);
        if (!diff.inserted.isEmpty())
            _commandPlacedCaret = !insertTextFromPlatform(diff.inserted);
    }
    // The value describes the whole field, so its offsets need no shift.
    takeOver(value.baseOffset, value.extentOffset, value.composing, 0);
    // Read back from the document instead of copied from the platform, since a command or a
    // clamped offset may have made the two differ.
    _value = editingValueForSelection();
}

void EditorTextInputClient::replaceCrossTargetSelection(const DocumentSelection &selection,
                                                        const TextEditingValue &value) {
    // The platform saw the empty field, so its text is exactly what was entered.
    const int shift = selection.start().offset;
    if (!value.text.isEmpty())
        _commandPlacedCaret = !insertTextFromPlatform(value.text);
    else
        _controller.deleteSelection(selection);
    takeOver(value.baseOffset, value.extentOffset, value.composing, shift);
    _value = editingValueForSelection();
}

// Handles a value holding just the composing text rather than the whole field. It returns false
// before changing anything when the value does not fit that reading.
bool EditorTextInputClient::applyDetachedComposition(const TextEditingValue &value) {
    const std::optional<CompositionState> composition = _controller.compositionState();
    const std::optional<DocumentSelection> selection = _controller.selection();
    if (!composition || !selection || value.text == _value.text)
        return false;
    const DocumentPosition &extent = selection->extent;
    // The composition must be in the selected field, as the edits below work on that field.
    if (composition->blockId != extent.blockId || composition->blockIndex != extent.blockIndex ||
        composition->path != extent.path)
        return false;
    const QString scope = plainTextForPosition(extent);
    const int length = int(scope.size());
    const int a = std::clamp(composition->start, 0, length);
    const int b = std::clamp(composition->end, a, length);
    // A value of the whole scope goes to the ordinary diff.
    if (value.text.startsWith(QStringView(scope).left(a)) && value.text.endsWith(QStringView(scope).mid(b)))
        return false;
    if (a < b)
        deleteRange(a, b);
    placeCaretAt(a);
    if (!value.text.isEmpty())
        _commandPlacedCaret = !insertTextFromPlatform(value.text);
    // Lines the start of the platform's composing range up with the start of the old composition.
    // For \"nin\" with composing 0 to 3 and a composition at 4, the shift is 4 and the new range
    // is 4 to 7.
    const int c = value.composing.isValid() && value.composing.start >= 0 ? value.composing.start : 0;
    takeOver(value.baseOffset, value.extentOffset, value.composing, a - c);
    _value = editingValueForSelection();
    return true;
}

// ---- deltas ----

void EditorTextInputClient::updateEditingValueWithDeltas(const std::vector<TextEditingDelta> &deltas) {
    if (deltas.empty())
        return;
    // Deltas of a replaced document refer to text that is gone. They are dropped as a batch, and
    // the platform gets the current value instead.
    if (compositionOfReplacedDocument()) {
        _compositionGeneration.reset();
        _value = editingValueForSelection();
        pushEditingState();
        return;
    }
    // The last delta tells whether the platform is still composing after the batch; composing
    // ranges in between are passing states.
    notePlatformComposing(deltas.back().composing.isValid());
    applyDeltas(deltas);
}

void EditorTextInputClient::applyDeltas(const std::vector<TextEditingDelta> &deltas) {
    // The batch runs inside one input update, while the composing wrapper is chosen for each delta
    // by its own range.
    _controller.runWithInputUpdate([&] {
        for (const TextEditingDelta &delta : deltas) {
            auto apply = [&] {
                applyDelta(delta);
                // Refreshed after each delta, so _value follows the document through the batch and
                // not just at its end.
                _value = editingValueForSelection();
            };
            if (delta.composing.isValid())
                _controller.runWithComposingTextInput(apply);
            else
                apply();
        }
    });
}

void EditorTextInputClient::applyDelta(const TextEditingDelta &delta) {
    // Cleared at the start because a non-text update and an empty insertion return without
    // takeOver, which would otherwise use the flag up.
    _commandPlacedCaret = false;
    const std::optional<DocumentSelection> selection = _controller.selection();
    const bool expanded = selection && !selection->isCollapsed();
    switch (delta.kind) {
    case TextEditingDelta::Kind::insertion: {
        if (delta.text.isEmpty())
            return;
        int shift;
        if (expanded) {
            // The text replaces the selection, so it lands at the selection's start whatever
            // offset the platform gave. A selection from 5 with an insertion offset of 0 gives a
            // shift of 5; a negative offset counts as 0.
            shift = selection->start().offset - std::max(delta.insertionOffset, 0);
            _commandPlacedCaret = !insertTextFromPlatform(delta.text);
        } else {
            // The caret wins over an offset that disagrees with it.
            const int offset = selection ? selection->extent.offset : delta.insertionOffset;
            placeCaretAt(offset);
            // With the caret at 12 and a platform offset of 0, the shift of 12 carries the
            // platform's caret and composing range along to where the text really went.
            shift = offset - delta.insertionOffset;
            _commandPlacedCaret = !insertTextFromPlatform(delta.text);
        }
        takeOver(delta.baseOffset, delta.extentOffset, delta.composing, shift);
        return;
    }
    case TextEditingDelta::Kind::deletion: {
        if (expanded) {
            // The selection is deleted whole, so the delta serves just to find the platform's
            // origin: the start of its range, else the smaller of its given caret offsets, else 0.
            int a = 0;
            if (delta.range.isValid()) {
                a = delta.range.start;
            } else if (delta.baseOffset >= 0 || delta.extentOffset >= 0) {
                a = delta.baseOffset < 0    ? delta.extentOffset
                    : delta.extentOffset < 0 ? delta.baseOffset
                                             : std::min(delta.baseOffset, delta.extentOffset);
            }
            // Worked out before the deletion, as the distance from the platform's origin to the
            // selection's start.
            const int shift = selection->start().offset - a;
            _controller.deleteSelection(*selection);
            takeOver(delta.baseOffset, delta.extentOffset, delta.composing, shift);
            return;
        }
        // With a plain caret the range may be counted in the composing buffer, so it is moved into
        // the field before the deletion.
        const int shift = rangeShiftForActiveComposition(delta.range);
        const TextRange shifted = delta.range.shifted(shift);
        if (shifted.isValid() && !shifted.isEmpty())
            deleteRange(shifted.start, shifted.end);
        takeOver(delta.baseOffset, delta.extentOffset, delta.composing, shift);
        return;
    }
    case TextEditingDelta::Kind::replacement: {
        if (expanded) {
            // As with a deletion, an expanded selection wins over the delta's range, which
            // supplies the origin alone.
            const int a = delta.range.isValid() ? delta.range.start : 0;
            const int shift = selection->start().offset - a;
            if (!delta.text.isEmpty())
                _commandPlacedCaret = !insertTextFromPlatform(delta.text);
            else
                _controller.deleteSelection(*selection);
            takeOver(delta.baseOffset, delta.extentOffset, delta.composing, shift);
            return;
        }
        const int shift = rangeShiftForActiveComposition(delta.range);
        const TextRange shifted = delta.range.shifted(shift);
        // An empty but valid range deletes nothing and still moves the caret, so the text goes in
        // at the range's start. deleteRange returns that start after any widening.
        if (shifted.isValid())
            placeCaretAt(deleteRange(shifted.start, shifted.end));
        if (!delta.text.isEmpty())
            _commandPlacedCaret = !insertTextFromPlatform(delta.text);
        takeOver(delta.baseOffset, delta.extentOffset, delta.composing, shift);
        return;
    }
    // Its offsets are taken as offsets of the field, without a shift, and no text changes.
    case TextEditingDelta::Kind::nonTextUpdate:
        syncSelection(delta.baseOffset, delta.extentOffset);
        syncComposition(delta.composing);
        return;
    }
}

// ---- Qt ----

std::optional<QRectF> EditorTextInputClient::caretRectInView() const {
    if (_callbacks.geometry)
        if (const std::optional<EditorTextInputGeometry> geometry = _callbacks.geometry())
            return geometry->transform.mapRect(geometry->caretRect);
    if (_callbacks.caretRect)
        return _callbacks.caretRect();
    return std::nullopt;
}

QVariant EditorTextInputClient::inputMethodQuery(Qt::InputMethodQuery query, const QVariant &) const {
    const TextEditingValue value = editingValueForSelection();
    const bool composing = value.composing.isValid();
    // Qt expects the surrounding text without the preedit, but here the document contains it, so
    // the composing range is cut out. For \"abXYcd\" with 2 to 4 composing, the answer is \"abcd\"
    // with cursor and anchor at 2.
    const QString surrounding = composing ? value.text.left(value.composing.start) + value.text.mid(value.composing.end)
                                          : value.text;
    // Without a selection the offsets are negative; Qt gets 0 then.
    const int cursor = composing ? value.composing.start : std::max(value.extentOffset, 0);
    const int anchor = composing ? value.composing.start : (value.baseOffset >= 0 ? value.baseOffset : cursor);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImSurroundingText:
        return surrounding;
    case Qt::ImCursorPosition:
    case Qt::ImAbsolutePosition:
        return cursor;
    case Qt::ImAnchorPosition:
        return anchor;
    case Qt::ImCurrentSelection:
        return surrounding.mid(std::min(cursor, anchor), std::abs(cursor - anchor));
    case Qt::ImTextBeforeCursor:
        return surrounding.left(cursor);
    case Qt::ImTextAfterCursor:
        return surrounding.mid(cursor);
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        // Cursor and anchor share the one rectangle that is known, and an empty one stands in when
        // there is none.
        return caretRectInView().value_or(QRectF());
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImEnterKeyType:
        return int(Qt::EnterKeyReturn);
    default:
        return {};
    }
}

// Translates one Qt event into deltas against the given value without touching the document.
// Commit and preedit go in as one string; the composing range then marks the preedit part of it.
std::vector<TextEditingDelta> EditorTextInputClient::deltasForInputMethodEvent(const TextEditingValue &value,
                                                                              const QInputMethodEvent &event) {
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();
    const QString text = commit + preedit;
    // The caret goes to the end of the preedit unless a Cursor attribute places it, clamped to the
    // preedit.
    int cursorInPreedit = int(preedit.size());
    std::optional<TextRange> selectionAttribute;
    for (const QInputMethodEvent::Attribute &attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            cursorInPreedit = std::clamp(attribute.start, 0, int(preedit.size()));
        else if (attribute.type == QInputMethodEvent::Selection)
            selectionAttribute = TextRange{attribute.start, attribute.start + attribute.length};
    }
    // The preedit goes into the document as the composing range, the caret inside it.
    auto composingAt = [&](int at) {
        return preedit.isEmpty() ? TextRange::none()
                                 : TextRange{at + int(commit.size()), at + int(commit.size() + preedit.size())};
    };
    auto caretAt = [&](int at) { return at + int(commit.size()) + (preedit.isEmpty() ? 0 : cursorInPreedit); };

    std::vector<TextEditingDelta> deltas;
    const bool composing = value.composing.isValid();
    const int length = int(value.text.size());
    // The input method wants to replace text around the cursor, possibly text committed earlier.
    if (event.replacementLength() > 0 || event.replacementStart() != 0) {
        // Relative to the cursor in the text without the preedit, as Qt sees it.
        int cursor = value.hasSelection() ? value.extentOffset : 0;
        int textLength = length;
        // The old preedit is taken out by a delta of its own, since Qt's offsets do not count it.
        // In \"abcXY\" with 3 to 5 composing, a replacement start of -1 and length 1 first leave
        // \"abc\", then replace 2 to 3, the c.
        if (composing) {
            deltas.push_back(TextEditingDelta::replacement(value.composing, QString(), value.composing.start,
                                                           value.composing.start));
            cursor = value.composing.start;
            textLength -= value.composing.length();
        }
        // Both ends are clamped to the text without the preedit, so a replacement that reaches too
        // far is cut at its edges.
        const int a = std::clamp(cursor + event.replacementStart(), 0, textLength);
        const int b = std::clamp(a + event.replacementLength(), a, textLength);
        deltas.push_back(TextEditingDelta::replacement({a, b}, text, caretAt(a), caretAt(a), composingAt(a)));
    } else if (composing) {
        const int a = value.composing.start;
        // The new commit and preedit take the place of the old preedit; if both are empty, this
        // removes it.
        deltas.push_back(TextEditingDelta::replacement(value.composing, text, caretAt(a), caretAt(a), composingAt(a)));
    } else if (!text.isEmpty()) {
        if (value.hasSelection() && value.baseOffset != value.extentOffset) {
            // A selection may run backwards, so the ends are put in order before they form a
            // range.
            const int a = std::min(value.baseOffset, value.extentOffset);
            const int b = std::max(value.baseOffset, value.extentOffset);
            deltas.push_back(TextEditingDelta::replacement({a, b}, text, caretAt(a), caretAt(a), composingAt(a)));
        } else {
            const int at = value.hasSelection() ? value.extentOffset : 0;
            deltas.push_back(TextEditingDelta::insertion(text, at, caretAt(at), caretAt(at), composingAt(at)));
        }
    }
    // Goes last so that it holds after the commit. With a preedit present the attribute is left
    // out, because the caret then belongs inside the composition.
    if (selectionAttribute && preedit.isEmpty())
        deltas.push_back(TextEditingDelta::nonTextUpdate(selectionAttribute->start, selectionAttribute->end));
    return deltas;
}

// Replaces composing letters that a reload left in the text by their commit. It returns false and
// changes nothing if there is no caret, either string is empty, or the letters are not in the
// caret's field.
bool EditorTextInputClient::commitOverLeftComposingText(const QString &composed, const QString &commit) {
    const std::optional<DocumentSelection> selection = _controller.selection();
    if (composed.isEmpty() || commit.isEmpty() || !selection || !selection->isCollapsed())
        return false;
    const QString scope = plainTextForPosition(selection->extent);
    const int caret = selection->extent.offset;
    // The occurrence that ends nearest the caret the reload put back.
    int best = -1;
    // Each occurrence is judged by the distance of its end from the caret. For \"ni\" in \"ni hao
    // ni\" with the caret at 9, the ends are 2 and 9, so the one at 7 wins. On a tie the earlier
    // one stays.
    for (int at = int(scope.indexOf(composed)); at >= 0; at = int(scope.indexOf(composed, at + 1)))
        if (best < 0 || std::abs(at + int(composed.size()) - caret) < std::abs(best + int(composed.size()) - caret))
            best = at;
    if (best < 0)
        return false;
    _controller.runWithInputUpdate([&] {
        // Selecting the letters first makes the insertion replace them instead of adding the
        // commit beside them.
        _controller.setSelection(DocumentSelection{selection->extent.copyWith(best),
                                                   selection->extent.copyWith(best + int(composed.size()))});
        insertTextFromPlatform(commit);
    });
    _value = editingValueForSelection();
    return true;
}

// Keeps a copy of the composing letters, because after a reload the composition range may be gone
// and the letters are then the one clue for commitOverLeftComposingText.
void EditorTextInputClient::rememberComposingText() {
    const std::optional<CompositionState> &composition = _controller.compositionState();
    const std::optional<DocumentSelection> &selection = _controller.selection();
    if (!composition || !selection) {
        _composingText.clear();
        return;
    }
    const QString scope = plainTextForPosition(selection->extent);
    const int start = std::clamp(composition->start, 0, int(scope.size()));
    // Both ends are clamped to the field, so a range beyond the text yields a shorter string or an
    // empty one.
    _composingText = scope.mid(start, std::clamp(composition->end, start, int(scope.size())) - start);
}

void EditorTextInputClient::inputMethodEvent(const QInputMethodEvent &event) {
    std::vector<TextEditingDelta> deltas;
    if (compositionOfReplacedDocument()) {
        // The commit ends a composition of the replaced document. Where the new text still holds
        // the composing letters (the reload kept them), the commit takes their place; where they
        // are gone it is dropped with them. A new preedit begins in this document.
        _compositionGeneration.reset();
        // The exchange empties the remembered text, so it is used for one commit at most.
        commitOverLeftComposingText(std::exchange(_composingText, QString()), event.commitString());
        // The rebuilt event carries neither the commit, which was dealt with above, nor the
        // replacement range, which referred to the old text.
        const QInputMethodEvent preeditOnly(event.preeditString(), event.attributes());
        deltas = deltasForInputMethodEvent(editingValueForSelection(), preeditOnly);
    } else {
        deltas = deltasForInputMethodEvent(editingValueForSelection(), event);
    }
    // Noted before the deltas run: a preedit marks this document's generation, and an event
    // without one ends the platform's composition.
    notePlatformComposing(!event.preeditString().isEmpty());
    if (!deltas.empty())
        applyDeltas(deltas);
    // Comes last so that it sees the composition the deltas have just set.
    rememberComposingText();
}

void EditorTextInputClient::insertKeyText(const QString &text) {
    if (text.isEmpty())
        return;
    const TextEditingValue value = editingValueForSelection();
    // The text lands at the lower end of the selection. For a selection across fields the value is
    // empty and this is 0; applyDelta then shifts the offsets to the selection's real start.
    const int at = value.hasSelection() ? std::min(value.baseOffset, value.extentOffset) : 0;
    const int after = at + int(text.size());
    // Typed without the input method: nothing of it composes.
    _compositionGeneration.reset();
    // Key text takes the same path as input method text, so replacing a selection and keeping a
    // command's caret work alike for both.
    applyDeltas({TextEditingDelta::insertion(text, at, after, after)});
}

} // namespace zorv::richtext
