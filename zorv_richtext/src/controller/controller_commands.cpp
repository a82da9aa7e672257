#include "controller/controller_commands.h"

#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/embed_commands.h"
#include "zorv_richtext/commands/link_commands.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include "controller/typing_triggers.h"

namespace zorv::richtext {

namespace {

// Runs typing steps on the caret's block alone. Each step sees exactly what it would
// see in the whole document (typing, Enter and auto-links only look at the caret's
// block), but a long paste no longer rebuilds the whole block list per line: blocks the
// caret has left are set aside and put into the document once, at the end.
class CaretBlockRun {
public:
    explicit CaretBlockRun(DocumentSession &session) : _outer(session) {
        const auto &selection = session.selection();
        if (!selection || !selection->isCollapsed())
            return;
        _index = selection->extent.blockIndex;
        const BlockPtr block = session.document()->blockOrNull(_index);
        if (!block)
            return;
        _local.replaceDocument(RichTextDocument::create(1, BlockVector({block})));
        _local.setSelection(shifted(*selection, -_index));
        _isLocal = true;
    }

    DocumentSession &session() { return _isLocal ? _local : _outer; }

    CommandResult run(EditorCommand &command) {
        DocumentSession &target = session();
        CommandResult result = command.execute(target);
        if (result.selection)
            target.setSelection(result.selection);
        target.setDocument(target.schema().normalize(target.document()));
        if (_isLocal)
            setAsideBlocksBeforeCaret();
        return result;
    }

    // The edited blocks in place of the caret's block, and the selection after them.
    std::optional<DocumentSelection> finish() {
        if (!_isLocal)
            return _outer.selection();
        std::vector<BlockPtr> edited = std::move(_done);
        const int setAside = int(edited.size());
        _local.document()->forEachBlock([&](int, const BlockPtr &block) { edited.push_back(block); });
        const DocumentPtr document = _outer.document();
        if (edited.size() == 1) {
            _outer.setDocument(document->replaceBlockAt(_index, edited.front()));
        } else {
            std::vector<BlockPtr> blocks;
            blocks.reserve(size_t(document->blockCount()) + edited.size());
            for (int i = 0; i < _index; ++i)
                blocks.push_back(document->block(i));
            blocks.insert(blocks.end(), edited.begin(), edited.end());
            for (int i = _index + 1; i < document->blockCount(); ++i)
                blocks.push_back(document->block(i));
            _outer.setDocument(rebuildDocument(document, std::move(blocks)));
        }
        if (!_local.selection())
            return std::nullopt;
        return shifted(*_local.selection(), _index + setAside);
    }

private:
    static DocumentSelection shifted(DocumentSelection selection, int by) {
        selection.base.blockIndex += by;
        selection.extent.blockIndex += by;
        return selection;
    }

    // Enter leaves the caret in the block it made; what lies before it is done.
    void setAsideBlocksBeforeCaret() {
        const auto &selection = _local.selection();
        const DocumentPtr &document = _local.document();
        if (!selection || document->blockCount() < 2)
            return;
        const int caret = std::min(selection->base.blockIndex, selection->extent.blockIndex);
        if (caret <= 0 || caret >= document->blockCount())
            return;
        std::vector<BlockPtr> rest;
        for (int i = 0; i < document->blockCount(); ++i)
            (i < caret ? _done : rest).push_back(document->block(i));
        const DocumentSelection moved = shifted(*selection, -caret);
        _local.setDocument(document->withBlocks(std::move(rest)));
        _local.setSelection(moved);
    }

    DocumentSession &_outer;
    DocumentSession _local;
    bool _isLocal = false;
    int _index = 0;
    std::vector<BlockPtr> _done;
};

} // namespace

CommandResult ClipboardTypingCommand::execute(DocumentSession &session) {
    if (!session.selection())
        return CommandResult::unchanged();
    const SelectionReplacement replacement(session);
    CaretBlockRun run(session);
    bool changed = false;
    for (const Step &step : _steps) {
        switch (step.kind) {
        case Step::Kind::text: {
            if (step.text.isEmpty())
                break;
            InsertTextCommand typing(step.text, step.attributes);
            const bool typed = run.run(typing).changed;
            changed = changed || typed;
            if (typed && _applyAutoLinkUrls &&
                detail::shouldApplyAutoLinkUrls(step.text, step.attributes, run.session())) {
                AutoLinkUrlsCommand linking;
                changed = run.run(linking).changed || changed;
            }
            break;
        }
        case Step::Kind::enter: {
            EnterCommand enter(step.text);
            changed = run.run(enter).changed || changed;
            break;
        }
        case Step::Kind::embed: {
            InsertInlineEmbedCommand embed(step.text, step.data);
            changed = run.run(embed).changed || changed;
            break;
        }
        }
    }
    const std::optional<DocumentSelection> selection = run.finish();
    if (!changed)
        return replacement.notInserted();
    return CommandResult::changedWith(selection);
}

CommandResult SelectionScopedCommand::execute(DocumentSession &session) {
    const std::optional<DocumentSelection> previous = session.selection();
    if (_selection)
        session.setSelection(_selection);
    CommandResult result = _command->execute(session);
    if (!result.selection)
        session.setSelection(previous);
    return result;
}

InsertImageBlockCommand::InsertImageBlockCommand(QString blockId, int index)
    : InsertBlocksCommand(index, {ImageBlockNode::create(blockId)}), _blockId(std::move(blockId)) {}

CommandResult InsertImageBlockCommand::execute(DocumentSession &session) {
    CommandResult result = InsertBlocksCommand::execute(session);
    // A replaced paragraph or a split selects the image already; otherwise the insert
    // leaves the selection where it was, and the new image is selected instead.
    if (!result.changed || (result.selection && result.selection->extent.blockId == _blockId))
        return result;
    if (const std::optional<int> index = session.document()->indexOfBlockId(_blockId))
        result.selection = objectSelection(session.document()->block(*index), *index);
    return result;
}

} // namespace zorv::richtext
