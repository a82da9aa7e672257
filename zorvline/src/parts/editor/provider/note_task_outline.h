#pragma once
// The block-editor structure a task is made from when a note is still in the block
// editor's format: the outline's heading tree and, when the outline is bound to an
// editor, that editor's blocks. The outline fills it from its editor.
#include <QString>

#include <optional>
#include <vector>

namespace zorv {

struct NoteTaskOutline {
    struct Heading {
        QString text;       // the heading element's text, untrimmed
        int blockIndex = -1; // its index in the editor's block list
        std::vector<Heading> children;
    };
    struct Block {
        bool isText = false; // any kind of text block
        QString itemType;    // "check" for check-list items
        std::optional<bool> checked;
        std::optional<int> indent;
        QString text;
    };
    std::vector<Heading> roots;
    bool boundToEditor = false;
    std::vector<Block> blocks;
};

} // namespace zorv
