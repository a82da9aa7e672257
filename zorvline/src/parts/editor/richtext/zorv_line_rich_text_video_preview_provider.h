#pragma once
// Where the media resolver gets the view of a playable video: a provider made per resolver
// (it owns that editor's playbacks and ends them all on dispose). The player library
// registers the factory at start-up; without one, a playable video resolves to nothing and
// the editor shows its own cover view.
#include "zorv_richtext/widgets/editor_theme.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zorv::richtext {
class BlockRenderNode;
class VideoBlockNode;
} // namespace zorv::richtext

namespace zorv {

// One playable video to show.
struct ZorvLineRichTextVideoPreviewRequest {
    // The resolver's owner token, standing for one editor instance; compared by identity.
    std::shared_ptr<const void> ownerToken;
    QString blockId;
    QString source; // normalised: an http(s) address or a local path inside the space
    // Where it is shown: "inline-video", "preview-dialog", "card-video" or a host's own label.
    QString entry;
    QString title;
    QString sourceLabel;
    std::shared_ptr<const richtext::VideoBlockNode> block;
    richtext::EditorTheme theme;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool focusable = false; // shown in the preview dialog
    // The view the video stands in (its nearest scrollable is watched); none outside a view.
    const QWidget *view = nullptr;
};

class ZorvLineRichTextVideoPreviewProvider {
public:
    virtual ~ZorvLineRichTextVideoPreviewProvider() = default;
    virtual std::unique_ptr<richtext::BlockRenderNode> build(const ZorvLineRichTextVideoPreviewRequest &request) = 0;
    // The resolver was disposed: every playback of its editor ends. Called once.
    virtual void dispose() = 0;
};

using ZorvLineRichTextVideoPreviewProviderFactory = std::function<std::unique_ptr<ZorvLineRichTextVideoPreviewProvider>()>;

// The process-wide factory (set once at start-up by the player library).
void setZorvLineRichTextVideoPreviewProviderFactory(ZorvLineRichTextVideoPreviewProviderFactory factory);
const ZorvLineRichTextVideoPreviewProviderFactory &zorvLineRichTextVideoPreviewProviderFactory();

} // namespace zorv
