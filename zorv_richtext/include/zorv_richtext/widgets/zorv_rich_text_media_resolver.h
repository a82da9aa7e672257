#pragma once
// What the editor asks for the media of an image, video or file block: the app's resolver
// gives a render node that shows it, or none. The editor never loads media bytes itself.
#include <memory>

namespace zorv::richtext {

class BlockNode;
class BlockRenderNode;
struct EditorViewContext;

// Which player a video resolve is for: the frame in the document or the fullscreen preview.
enum class ZorvRichTextVideoMediaResolveEntry { inlineFrame, dialog };

class ZorvRichTextMediaResolver {
public:
    virtual ~ZorvRichTextMediaResolver() = default;
    // The media view of the block, or none; may throw. For videos the entry tells which
    // player is asked for.
    virtual std::unique_ptr<BlockRenderNode> resolve(const EditorViewContext &view, const BlockNode &block,
                                                     ZorvRichTextVideoMediaResolveEntry entry) = 0;
};

} // namespace zorv::richtext
