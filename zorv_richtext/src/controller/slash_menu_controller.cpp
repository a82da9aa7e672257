/*
 * Keeps the slash menu's trigger, filtered items and highlight in step with an editor controller.
 * Each notification from the editor runs refresh, which looks for a "/" word before the caret,
 * filters the registry by the text after the slash and notifies the menu's own listeners.
 * _lastDocument serves to notice changes of the block list, and _dismissed is raised by close, by
 * activation and by some refreshes. Activation detects the trigger afresh, runs the item's action
 * on the editor and then clears the menu state.
 */
#include "zorv_richtext/controller/slash_menu_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <chrono>

namespace zorv::richtext {

namespace {

// Whether both documents list the same block ids in the same order; without an older one,
// whether the newer one has no blocks.
bool sameBlockIds(const RichTextDocument *older, const RichTextDocument &newer) {
    if (!older)
        return newer.blockCount() == 0;
    if (older == &newer)
        return true;
    // The walk at the end indexes the older blocks by the newer positions, so the counts have to
    // be equal by then.
    if (older->blockCount() != newer.blockCount())
        return false;
    const PersistentBlockListPtr &oldList = older->persistentBlocks();
    const PersistentBlockListPtr &newList = newer.persistentBlocks();
    if (oldList && newList) {
        // With equal counts a spliced range has one length in both lists.
        if (const std::optional<PersistentBlockChanges> changes = newList->changesSince(oldList.get())) {
            // Blocks the change record doesn't name are taken as unchanged, so the cost follows
            // the size of the edit. A replaced node with the same id is no difference.
            const auto differs = [&](int i) { return oldList->at(i)->id() != newList->at(i)->id(); };
            if (changes->splice)
                for (int i = changes->splice->start; i < changes->splice->newEnd; ++i)
                    if (differs(i))
                        return false;
            for (int i : changes->changedIndexes)
                if (differs(i))
                    return false;
            return true;
        }
    }
    const std::vector<BlockPtr> before = older->blocks();
    bool same = true;
    newer.forEachBlock([&](int index, const BlockPtr &block) {
        same = same && before[size_t(index)]->id() == block->id();
    });
    return same;
}

} // namespace

// U+200B, the zero-width space, lies outside these ranges and counts as part of a word.
bool SlashMenuController::isWhitespaceCodeUnit(char16_t u) {
    return (u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
           u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

// Walks back from the caret to the first white space or "/". In "ab /he" with the caret at 6 the
// result is 3; "a/b" gives nothing, as the slash follows a letter, and "/he x" gives nothing, as
// the space is met first. A caret of 0 never enters the loop.
std::optional<int> SlashMenuController::slashStartBeforeCaret(const QString &text, int caret) {
    for (int i = std::min(caret, int(text.size())) - 1; i >= 0; --i) {
        const char16_t unit = text[i].unicode();
        if (isWhitespaceCodeUnit(unit))
            return std::nullopt;
        if (unit == u'/') {
            if (i == 0 || isWhitespaceCodeUnit(text[i - 1].unicode()))
                return i;
            return std::nullopt; // the nearest "/" decides
        }
    }
    return std::nullopt;
}

SlashMenuController::SlashMenuController(ZorvRichTextController &controller,
                                         std::shared_ptr<SlashMenuRegistry> registry)
    : _controller(&controller), _registry(std::move(registry)) {
    // The callback captures this, so it has to be removed before the object goes away.
    _listenerId = controller.addListener([this] { refresh(); });
    refresh();
}

SlashMenuController::~SlashMenuController() { dispose(); }

// The destructor calls this again after an explicit dispose. The null pointer prevents a second
// removal and makes refresh and activate return early.
void SlashMenuController::dispose() {
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller = nullptr;
    }
    releaseListeners();
}

void SlashMenuController::attachEditor(ZorvRichTextController &controller) {
    if (_controller == &controller)
        return;
    // _listenerId was issued by the old controller, so the removal has to come before the id is
    // overwritten.
    if (_controller)
        _controller->removeListener(_listenerId);
    _controller = &controller;
    _listenerId = controller.addListener([this] { refresh(); });
    // Without an older document, a new one that has blocks counts as a structure change, so a
    // trigger held from the previous editor leaves the menu dismissed.
    _lastDocument.reset();
    refresh();
}

// Needs a non-null _controller; refresh and activate check that first.
std::optional<SlashMenuTrigger> SlashMenuController::detectTrigger() const {
    const ZorvRichTextController &controller = *_controller;
    if (!controller.canEdit() || controller.inComposingTextInput() || controller.compositionState())
        return std::nullopt;
    const std::optional<DocumentSelection> &selection = controller.selection();
    if (!selection || !selection->isCollapsed())
        return std::nullopt;
    const DocumentPosition &position = selection->extent;
    if (position.blockId.isEmpty() || !position.path.isBlockText())
        return std::nullopt;
    const auto block = blockCast<TextBlockNode>(controller.document()->blockOrNull(position.blockIndex));
    // The index alone doesn't prove it is the same block, so the id is matched before the offset
    // is applied to its text.
    if (!block || block->id() != position.blockId)
        return std::nullopt;
    const QString text = block->plainText();
    const int caret = std::clamp(position.offset, 0, int(text.size()));
    const std::optional<int> slash = slashStartBeforeCaret(text, caret);
    if (!slash)
        return std::nullopt;
    // For "ab /he" with the caret at 6 the slash is at 3 and the query is the 2 units from 4 on,
    // "he". A lone "/" gives an empty query.
    return SlashMenuTrigger{position.blockId,  position.blockIndex, position.path,
                            *slash,            caret,               text.mid(*slash + 1, caret - *slash - 1)};
}

void SlashMenuController::refresh() {
    if (!_controller)
        return;
    const ZorvRichTextController &controller = *_controller;
    const DocumentPtr document = controller.document();
    const std::optional<DocumentChangeSummary> &summary = controller.lastChangeSummary();
    bool structureChanged = false;
    // When the summary reports no structure change and the counts agree, the id comparison is
    // skipped and _lastDocument stays at the older document. The next comparison then spans all
    // edits since that one.
    if (!(summary && !summary->structureChanged && _lastDocument && _lastDocument->blockCount() == document->blockCount())) {
        structureChanged = !sameBlockIds(_lastDocument.get(), *document);
        _lastDocument = document;
    }
    // Nothing changes while an input method composes (unless the block list changed).
    if ((controller.inComposingTextInput() || controller.compositionState()) && !structureChanged)
        return;
    std::optional<SlashMenuTrigger> trigger = detectTrigger();
    const bool same = trigger == _trigger;
    const bool selectionOnly = controller.lastChangedBlockIds() && controller.lastChangedBlockIds()->isEmpty() &&
                               !controller.lastUpdateWasCompositionOnly();
    const bool hadTrigger = _trigger.has_value();
    _trigger = std::move(trigger);
    // Moving the caret to another trigger or away from one dismisses the menu, as does a change of
    // the block list while a trigger was held. Otherwise a changed trigger lifts the dismissal:
    // after close() on "/h", typing "e" clears the flag. An unchanged trigger keeps the flag as it
    // was.
    if ((structureChanged && hadTrigger) || (selectionOnly && !same))
        _dismissed = true;
    else if (!same)
        _dismissed = false;
    _items = _trigger ? _registry->filter(_trigger->query) : std::vector<SlashMenuItem>{};
    // The highlight keeps its index where it still fits: index 4 with three items left becomes 2.
    if (_items.empty())
        _highlightedIndex = 0;
    else if (_highlightedIndex >= int(_items.size()))
        _highlightedIndex = int(_items.size()) - 1;
    notifyListeners();
}

std::optional<SlashMenuItem> SlashMenuController::highlightedItem() const {
    if (!isOpen() || _highlightedIndex < 0 || _highlightedIndex >= int(_items.size()))
        return std::nullopt;
    return _items[size_t(_highlightedIndex)];
}

void SlashMenuController::moveHighlight(int delta) {
    if (_items.empty() || delta == 0)
        return;
    const int count = int(_items.size());
    // In C++ the remainder keeps the sign of the dividend, so count is added before the second
    // one: from index 0 with delta -1 and 5 items, -1 becomes 4.
    _highlightedIndex = ((_highlightedIndex + delta) % count + count) % count;
    notifyListeners();
}

void SlashMenuController::selectIndex(int index) {
    if (_items.empty())
        return;
    const int clamped = std::clamp(index, 0, int(_items.size()) - 1);
    if (clamped == _highlightedIndex)
        return;
    _highlightedIndex = clamped;
    notifyListeners();
}

bool SlashMenuController::activate(const SlashMenuItem &chosen) {
    if (!_controller)
        return false;
    const SlashMenuItem item = chosen; // the list it came from changes while the action runs
    // The action edits by offset, so it gets a trigger read from the current document, not the
    // stored one.
    const std::optional<SlashMenuTrigger> trigger = detectTrigger();
    if (!trigger) {
        _trigger.reset();
        _items.clear();
        _highlightedIndex = 0;
        notifyListeners();
        return false;
    }
    // The action's changes re-enter refresh: the menu stays closed meanwhile.
    _dismissed = true;
    if (item.action) {
        // The id generator captures this, so an action must not keep the context beyond the menu's
        // lifetime.
        const SlashMenuContext context{*trigger, [this](const QString &prefix) { return nextGeneratedId(prefix); }};
        item.action(*_controller, context);
    }
    // A refresh during the action may have filled these again, so they are cleared after it.
    _trigger.reset();
    _items.clear();
    _highlightedIndex = 0;
    notifyListeners();
    return true;
}

bool SlashMenuController::activateHighlighted() {
    const std::optional<SlashMenuItem> item = highlightedItem();
    return item && activate(*item);
}

void SlashMenuController::close() {
    if (_dismissed)
        return;
    _dismissed = true;
    notifyListeners();
}

QString SlashMenuController::nextGeneratedId(const QString &prefix) {
    using namespace std::chrono;
    // The counter keeps ids apart that are made within the same microsecond.
    ++_idCounter;
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return prefix + u'-' + QString::number(micros) + u'-' + QString::number(_idCounter);
}

} // namespace zorv::richtext
