#pragma once
// One block of a note export: a rich-text block or a block-editor block.
#include <memory>
#include <variant>
#include <vector>

namespace zorv::richtext {
class BlockNode;
}
namespace zorv::editor {
class ZovElement;
}

namespace zorv {

using NoteExportBlock =
    std::variant<std::shared_ptr<const richtext::BlockNode>, std::shared_ptr<const editor::ZovElement>>;

} // namespace zorv
