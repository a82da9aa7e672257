/*
 * Supplies block and document builders along with commands that drive a DocumentSession. A command
 * reads the session's current document, builds a changed one, hands it over with setDocument, and
 * reports through its CommandResult whether content, selection or nothing changed. The documents
 * themselves aren't modified in place. Some commands deliberately do less or report more than a
 * normal edit, so that the session's handling of such results can be exercised.
 */
#pragma once
// Small builders and test-only commands for the model tests.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_session.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/rich_text_document.h"

#include "core/model/block_json.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace zorv::richtext::test {

inline TextAttributes boldAttrs() {
    TextAttributes a;
    a.bold = true;
    return a;
}

inline InlineList runs(std::initializer_list<QString> texts) {
    std::vector<InlinePtr> nodes;
    for (const QString &t : texts)
        nodes.push_back(TextRun::create(t));
    return InlineList(std::move(nodes));
}

// An empty text gives an empty inline list, not a list holding one empty run.
inline std::shared_ptr<const TextBlockNode> para(const QString &id, const QString &text = {},
                                                 BlockAttributes attributes = {}) {
    return TextBlockNode::paragraph(id, text.isEmpty() ? InlineList{} : runs({text}), std::move(attributes));
}

// Normalised paragraphs (indent 0) "b0".."b<n-1>" with text "text i".
inline std::vector<BlockPtr> paragraphs(int count, const QString &prefix = QStringLiteral("b")) {
    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(count));
    BlockAttributes attrs;
    attrs.indent = 0;
    for (int i = 0; i < count; ++i)
        blocks.push_back(para(prefix + QString::number(i), QStringLiteral("text %1").arg(i), attrs));
    return blocks;
}

// Block attributes set by a lambda: attrs([](BlockAttributes &a) { a.indent = 2; }).
inline BlockAttributes attrs(const std::function<void(BlockAttributes &)> &set) {
    BlockAttributes a;
    set(a);
    return a;
}

inline QStringList ids(const RichTextDocument &document) {
    QStringList result;
    document.forEachBlock([&](int, const BlockPtr &b) { result << b->id(); });
    return result;
}

// Dumps the document as JSON, so that two documents can be compared as strings by content rather
// than by identity.
inline std::string documentText(const DocumentPtr &document) { return detail::documentJson(*document).dump(); }

// Inserts text at a collapsed caret in a text block.
class TypeTextCommand : public EditorCommand {
public:
    explicit TypeTextCommand(QString text, TextAttributes attributes = {})
        : _text(std::move(text)), _attributes(std::move(attributes)) {}

    CommandResult execute(DocumentSession &session) override {
        // Without a collapsed caret in block text nothing is changed and the session keeps its
        // document.
        const auto &selection = session.selection();
        if (!selection || !selection->isCollapsed() || !selection->extent.path.isBlockText())
            return CommandResult::unchanged();
        const DocumentPosition caret = selection->extent;
        auto block = session.document()->blockOrNull(caret.blockIndex);
        auto text = block ? block->as<TextBlockNode>() : nullptr;
        // The position carries both index and id. If another block now stands at that index, the
        // caret is stale and typing there would hit the wrong block.
        if (!text || text->id() != caret.blockId)
            return CommandResult::unchanged();
        std::vector<InlinePtr> nodes;
        // Offset at which the current node starts, counted in the same units as the caret offset.
        int position = 0;
        bool inserted = false;
        for (const InlinePtr &node : text->content()) {
            const int length = node->length();
            // The caret lies strictly inside a text run, so the run is cut in two and both halves
            // keep its attributes. With "hello" and caret 2 the result is "he", the new text,
            // "llo".
            if (!inserted && caret.offset < position + length && node->asTextRun() && caret.offset > position) {
                const QString &t = node->asTextRun()->text();
                const int cut = caret.offset - position;
                nodes.push_back(TextRun::create(t.left(cut), node->attributes()));
                nodes.push_back(TextRun::create(_text, _attributes));
                nodes.push_back(TextRun::create(t.mid(cut), node->attributes()));
                inserted = true;
            } else {
                // At a boundary the new run goes before the node that starts there. The flag
                // prevents a second insertion when a node of length zero leaves the position
                // unchanged.
                if (!inserted && caret.offset == position) {
                    nodes.push_back(TextRun::create(_text, _attributes));
                    inserted = true;
                }
                nodes.push_back(node);
            }
            position += length;
        }
        // Reached when no node starts at or contains the caret in a splittable run, as in an empty
        // block or with the caret at the end: in "ab" with caret 2 the loop finishes without
        // inserting.
        if (!inserted)
            nodes.push_back(TextRun::create(_text, _attributes));
        session.setDocument(session.document()->replaceBlockAt(
            caret.blockIndex, TextBlockNode::create(text->id(), text->type(), InlineList(std::move(nodes)),
                                                    text->attributes())));
        // The caret moves behind the inserted text, from 2 to 5 for three units.
        return CommandResult::changedWith(DocumentSelection::collapsed(caret.copyWith(caret.offset + int(_text.size()))));
    }
    QString description() const override { return QStringLiteral("insertText"); }
    // Typing merges with earlier typing of equal attributes; the caret positions aren't compared.
    bool canMergeWith(const EditorCommand &previous) const override {
        auto p = dynamic_cast<const TypeTextCommand *>(&previous);
        return p && p->_attributes == _attributes;
    }

private:
    QString _text;
    TextAttributes _attributes;
};

// Puts a caret somewhere; only moves the selection.
class PlaceCaretCommand : public EditorCommand {
public:
    explicit PlaceCaretCommand(DocumentPosition position) : _position(std::move(position)) {}
    // Doesn't touch the session: the new caret travels in the result alone.
    CommandResult execute(DocumentSession &) override {
        return CommandResult::selectionOnly(DocumentSelection::collapsed(_position));
    }
    QString description() const override { return QStringLiteral("moveCaretForward"); }
    // Typing after a caret move must not join the typing before it, so this command ends the
    // chain.
    bool endsMergeChain() const override { return true; }

private:
    DocumentPosition _position;
};

// Replaces the block at an index as given (it may not conform to the schema).
class ReplaceBlockCommand : public EditorCommand {
public:
    ReplaceBlockCommand(int index, BlockPtr block) : _index(index), _block(std::move(block)) {}
    // An index outside the document leaves it unchanged. The block is shared, not moved out, so
    // the command can run again.
    CommandResult execute(DocumentSession &session) override {
        if (_index < 0 || _index >= session.document()->blockCount())
            return CommandResult::unchanged();
        session.setDocument(session.document()->replaceBlockAt(_index, _block));
        return CommandResult::changedWith();
    }
    QString description() const override { return QStringLiteral("replaceBlock"); }

private:
    int _index;
    BlockPtr _block;
};

// Rebuilds the block list: inserts blocks at an index and removes a count of blocks there.
class SpliceBlocksCommand : public EditorCommand {
public:
    SpliceBlocksCommand(int index, int removeCount, std::vector<BlockPtr> insert)
        : _index(index), _removeCount(removeCount), _insert(std::move(insert)) {}
    CommandResult execute(DocumentSession &session) override {
        std::vector<BlockPtr> blocks = session.document()->blocks();
        // Index and count are clamped to the list. With 5 blocks, index 3 and count 9, two blocks
        // are removed; index 9 becomes 5, which removes nothing and appends.
        const int index = std::clamp(_index, 0, int(blocks.size()));
        const int remove = std::clamp(_removeCount, 0, int(blocks.size()) - index);
        blocks.erase(blocks.begin() + index, blocks.begin() + index + remove);
        // Inserting after the erase lets the same index serve for both. The blocks are copied from
        // the member, which keeps them for another run.
        blocks.insert(blocks.begin() + index, _insert.begin(), _insert.end());
        session.setDocument(session.document()->withBlocks(std::move(blocks)));
        return CommandResult::changedWith();
    }
    QString description() const override { return QStringLiteral("spliceBlocks"); }

private:
    int _index;
    int _removeCount;
    std::vector<BlockPtr> _insert;
};

// Says it changed the document but leaves it alone.
class NoOpChangeCommand : public EditorCommand {
public:
    // The result claims a change although setDocument was never called, so the session still holds
    // the same document object.
    CommandResult execute(DocumentSession &) override { return CommandResult::changedWith(); }
    QString description() const override { return QStringLiteral("noop"); }
};

} // namespace zorv::richtext::test
