#pragma once
// The video previews of one media resolver on the video player: each playable video becomes
// an inline preview over this resolver's playback owner, whose disposal ends them all.
#include "parts/editor/richtext/zorv_line_rich_text_video_playback.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_preview_provider.h"

#include <memory>

namespace zorv {

struct ZorvLineRichTextVideoPreview;

class ZorvLineRichTextPlayerVideoPreviews : public ZorvLineRichTextVideoPreviewProvider {
public:
    explicit ZorvLineRichTextPlayerVideoPreviews(
        ZorvLineRichTextVideoPlaybackFactory createPlayback = createZorvLineRichTextPlayerVideoPlayback);
    std::unique_ptr<richtext::BlockRenderNode> build(const ZorvLineRichTextVideoPreviewRequest &request) override;
    void dispose() override;
    const std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> &playbackOwner() const { return _owner; }

    // The preview's configuration for a request.
    static ZorvLineRichTextVideoPreview previewFor(const ZorvLineRichTextVideoPreviewRequest &request,
                                                   std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> owner,
                                                   ZorvLineRichTextVideoPlaybackFactory createPlayback);

private:
    std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> _owner;
    ZorvLineRichTextVideoPlaybackFactory _createPlayback;
};

// Makes every media resolver show playable videos with the player (once, at start-up).
void installZorvLineRichTextPlayerVideoPreviews();

} // namespace zorv
