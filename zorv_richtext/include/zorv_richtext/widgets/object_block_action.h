#pragma once
// What the object toolbars and block menus ask the editor (block actions) or the host (media
// resource actions) to do, and the rules for which blocks may move.
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zorv::richtext {

class BlockNode;

enum class ObjectBlockAction {
    copyContent,
    copyReference,
    duplicate,
    moveUp,
    moveDown,
    delete_,
    resetImageSize,
    setImageDisplayWidth,
    setImageBlockAlignment,
    markFileUploading,
    markFileUploaded,
    markFileFailed,
};

// A drag drop: the move goes to this boundary between blocks (0..block count) instead of
// one step.
struct BlockReorderDropRequest {
    int insertionIndex = 0;
    friend bool operator==(const BlockReorderDropRequest &, const BlockReorderDropRequest &) = default;
};

struct ObjectBlockActionIntent {
    ObjectBlockAction action = ObjectBlockAction::copyReference;
    int blockIndex = 0;
    // An alignment ("left", "center", "right"; none clears), a display width or a drop.
    std::variant<std::monostate, QString, double, BlockReorderDropRequest> value;
};

enum class MediaResourceType { image, video };
enum class MediaResourceAction { openPath, copyPath, copyImage };

struct MediaResourceActionIntent {
    MediaResourceAction action = MediaResourceAction::openPath;
    MediaResourceType resourceType = MediaResourceType::image;
    std::shared_ptr<const BlockNode> block;
};

struct BlockDragHandleSpec {
    static bool canDragSort(int blockCount, int blockIndex, bool editable) {
        return editable && blockIndex >= 0 && blockIndex < blockCount && blockCount > 1;
    }
    static bool canMoveUp(int blockCount, int blockIndex, bool editable) {
        return canDragSort(blockCount, blockIndex, editable) && blockIndex > 0;
    }
    static bool canMoveDown(int blockCount, int blockIndex, bool editable) {
        return canDragSort(blockCount, blockIndex, editable) && blockIndex < blockCount - 1;
    }
};

} // namespace zorv::richtext
