#pragma once
// Markdown prefixes typed at the start of a text block turn into block formatting:
// "# " to "###### " headings, "- " / "* " bullets, "1. " numbered items, "- [ ] " and
// "- [x] " to-dos, "> " quoted paragraphs, three backticks a code block, "---" a divider,
// and "[ ] " / "[x] " in a list item a to-do state. The prefix goes, the text after the
// caret stays.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/editor_command.h"

#include <optional>

namespace zorv::richtext {

struct MarkdownShortcut {
    enum class Kind { heading, quote, unorderedList, orderedList, taskList, codeBlock, divider };
    Kind kind;
    int level = 1;
    bool checked = false;
    // The list type of the list item a to-do mark was typed in.
    std::optional<QString> listType;
    bool hasTodoState = false;
};

// The shortcut the whole prefix (block start to caret) spells in this block, if any.
std::optional<MarkdownShortcut> matchMarkdownShortcut(const TextBlockNode &block, const QString &prefix);

// Run after a typed " ", "-" or backtick; changes nothing when no shortcut applies.
class ApplyMarkdownShortcutCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("applyMarkdownShortcut"); }
    // Whether a typed text may complete a shortcut: exactly one " ", "-" or backtick.
    static bool isTrigger(const QString &typed);
};

} // namespace zorv::richtext
