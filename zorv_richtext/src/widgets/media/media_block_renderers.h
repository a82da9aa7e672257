#pragma once
// The image and video block renderers: the resolved media (or a placeholder) in a resizable
// frame, wrapped as a selectable object with the media chrome and its floating toolbar. The
// wrapper keeps the live width of a resize drag, and the committed one of an image, so that
// the toolbar follows the frame until the document catches up. A video keeps its resolved
// player across row rebuilds while nothing that matters to the resolve changed, and tells the
// editor which taps its player's controls left unclaimed.
#include "widgets/media/media_display_metrics.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "widgets/row/child_forwarding_render_node.h"

#include <QPointF>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorv::richtext {

class ImageBlockNode;
class MediaBlockChrome;
class MediaFrameContent;
class VideoBlockNode;

BlockRendererPtr defaultImageBlockRenderer();
BlockRendererPtr defaultVideoBlockRenderer();

// ---- image description editing ----

struct ImageDescriptionEditTarget {
    int blockIndex = 0;
    QString blockId;
};

struct ImageDescriptionEditResult {
    QString caption;
    QString altText;
    friend bool operator==(const ImageDescriptionEditResult &, const ImageDescriptionEditResult &) = default;
};

// What the editor offers images while descriptions may be edited.
class ImageDescriptionEditRequestController {
public:
    explicit ImageDescriptionEditRequestController(std::function<void(const ImageDescriptionEditTarget &)> onRequest)
        : _onRequest(std::move(onRequest)) {}
    void request(const ImageDescriptionEditTarget &target) const {
        if (_onRequest)
            _onRequest(target);
    }

private:
    std::function<void(const ImageDescriptionEditTarget &)> _onRequest;
};

// ---- inline video taps ----

// The editor's routes of inline players: per target, whether a tap at a point was left to the
// editor by the player's controls.
class VideoResolverTapRoutes {
public:
    using Consume = std::function<bool(const QPointF &global)>;
    // hit: whether a global point lies on the target's box (edges included).
    void registerTarget(const QString &blockId, const void *key, Consume consume, Consume hit = {});
    // Removes the target's entry only while it still names the block.
    void unregisterTarget(const QString &blockId, const void *key);
    // Whether a target of the block recorded an unclaimed tap there (consumed once).
    bool shouldCommitTap(const QString &blockId, const QPointF &global) const;
    // Whether a point lies on a target of the block.
    bool hitsTarget(const QString &blockId, const QPointF &global) const;
    int size() const { return int(_targets.size()); }

private:
    struct Registration {
        QString blockId;
        Consume consume;
        Consume hit;
    };
    std::map<const void *, Registration> _targets;
};

// Around an inline player: a shift-click with the mouse is the editor's (the player never sees
// it); other presses go to the player, and a tap the player did not take is recorded (the
// newest eight) so that the editor can ask for it once.
class InlineVideoResolverTapTarget final : public ChildForwardingRenderNode {
public:
    static constexpr int maxUnclaimedTaps = 8;
    static constexpr double tapSlop = 18;

    InlineVideoResolverTapTarget(QString blockId, std::shared_ptr<BlockRenderNode> child, VideoResolverTapRoutes *routes);
    ~InlineVideoResolverTapTarget() override;
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const RowPointerEvent &event) override;

    void recordTap(const QPointF &global);
    bool consumeUnclaimedTapAt(const QPointF &global);
    int unclaimedTapCount() const { return int(_unclaimedTaps.size()); }
    BlockRenderNode *child() const { return _child.get(); }
    const QString &blockId() const { return _blockId; }

protected:
    BlockRenderNode *forwardTarget() const override { return _child.get(); }

private:
    QString _blockId;
    std::shared_ptr<BlockRenderNode> _child;
    VideoResolverTapRoutes *_routes = nullptr;
    std::deque<QPointF> _unclaimedTaps;
    bool _registered = false;
    // The press in progress: claimed by the editor, the player's, or a tap candidate.
    enum class Press { none, editor, player, candidate };
    Press _press = Press::none;
    int _pointer = 0;
    QPointF _downGlobal;
};

// The resolved view of a video for a position, kept across row rebuilds while the resolve's key
// holds; the fallback placeholder when nothing was resolved.
class StableResolvedVideoMedia final : public ChildForwardingRenderNode {
public:
    StableResolvedVideoMedia(const EditorViewContext &view, const BlockRenderContext &context,
                             VideoMediaRenderPosition position);
    ~StableResolvedVideoMedia() override;
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;

    // What shows: the player (behind its tap target inline) or the placeholder.
    BlockRenderNode *resolvedView() const { return _resolved.get(); }
    const VideoMediaResolverCacheKey &cacheKey() const { return _key; }
    // The key string "zorv-richtext-video-media-<id>-<position>" of the resolved view.
    QString viewKey() const;

protected:
    BlockRenderNode *forwardTarget() const override { return _resolved.get(); }

private:
    void buildResolvedMedia();

    EditorViewContext _view;
    BlockRenderContext _context;
    VideoMediaRenderPosition _position;
    VideoMediaResolverCacheKey _key;
    std::shared_ptr<BlockRenderNode> _resolved;
};

// The wrapper that decides selection and resizability, keeps the live and committed widths,
// and holds the media chrome.
class SelectableMediaBlock final : public ChildForwardingRenderNode {
public:
    struct Widths;
    SelectableMediaBlock(std::shared_ptr<const BlockNode> block, const BlockRenderContext &context,
                         std::unique_ptr<MediaBlockChrome> chrome, std::shared_ptr<std::shared_ptr<Widths>> cell);
    ~SelectableMediaBlock() override;
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;

    MediaBlockChrome &chrome() const { return *_chrome; }
    MediaFrameContent *content() const;
    bool isSelected() const { return _selected; }
    bool isResizable() const { return _resizable; }
    std::optional<double> previewWidth() const;
    std::optional<double> committedWidth() const;
    // The chrome's frame width: the live width, else the committed one, else the preferred one.
    std::optional<double> frameWidth() const;
    // Width reports that changed the chrome (a report under 0.5 changes nothing).
    int widthRebuilds() const;

protected:
    BlockRenderNode *forwardTarget() const override;

private:
    std::shared_ptr<const BlockNode> _block;
    bool _selected = false;
    bool _resizable = false;
    std::unique_ptr<MediaBlockChrome> _chrome;
    std::shared_ptr<std::shared_ptr<Widths>> _cell;
};

// Opens the enlarged image in a dialog over the editor's window.
void showImagePreview(const EditorViewContext &view, const ImageBlockNode &block, const BlockRenderContext &context);

} // namespace zorv::richtext
