/*
 * Turns a request for a playable video into a preview node. The request's fields are copied into a
 * preview configuration, to which the builder adds its own playback owner and playback factory.
 * Nodes from one builder share that owner, so a single dispose reaches their playbacks through it.
 */
#include "parts/editor/richtext/zorv_line_rich_text_player_video_previews.h"

#include "parts/editor/richtext/zorv_line_rich_text_video_preview.h"
#include "zorv_richtext/block_node.h"

namespace zorv {

ZorvLineRichTextPlayerVideoPreviews::ZorvLineRichTextPlayerVideoPreviews(ZorvLineRichTextVideoPlaybackFactory createPlayback)
    : _owner(std::make_shared<ZorvLineRichTextVideoPlaybackOwner>()), _createPlayback(std::move(createPlayback)) {}

ZorvLineRichTextVideoPreview ZorvLineRichTextPlayerVideoPreviews::previewFor(
    const ZorvLineRichTextVideoPreviewRequest &request, std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> owner,
    ZorvLineRichTextVideoPlaybackFactory createPlayback) {
    ZorvLineRichTextVideoPreview preview;
    preview.identity = {request.ownerToken, request.blockId, request.source, request.entry};
    preview.playbackOwner = std::move(owner);
    preview.title = request.title;
    preview.sourceLabel = request.sourceLabel;
    preview.createPlayback = std::move(createPlayback);
    preview.resolveTrace = ZorvLineRichTextVideoResolveTrace::capture(request.entry);
    // The theme's container colours are optional, so each falls back to its plain counterpart when
    // unset.
    preview.colors.surface = request.theme.surfaceContainer.value_or(request.theme.surface);
    preview.colors.onSurface = request.theme.onSurfaceVariant.value_or(request.theme.onSurface);
    preview.direction = request.direction;
    preview.focusable = request.focusable;
    preview.view = const_cast<QWidget *>(request.view);
    // Without a block the aspect ratio keeps the preview's own default.
    if (request.block)
        preview.aspectRatio = request.block->effectiveAspectRatio();
    return preview;
}

std::unique_ptr<richtext::BlockRenderNode>
ZorvLineRichTextPlayerVideoPreviews::build(const ZorvLineRichTextVideoPreviewRequest &request) {
    // Owner and factory are passed as copies, because later builds need them again.
    return std::make_unique<ZorvLineRichTextVideoPreviewNode>(previewFor(request, _owner, _createPlayback));
}

void ZorvLineRichTextPlayerVideoPreviews::dispose() { _owner->dispose(); }

void installZorvLineRichTextPlayerVideoPreviews() {
    // A new object per call means a separate playback owner each time, so disposing one does not
    // touch the others.
    setZorvLineRichTextVideoPreviewProviderFactory(
        [] { return std::make_unique<ZorvLineRichTextPlayerVideoPreviews>(); });
}

} // namespace zorv
