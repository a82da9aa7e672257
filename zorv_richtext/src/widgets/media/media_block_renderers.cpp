/*
 * Builds the render nodes for image and video blocks. Each renderer makes the media node, and a
 * shared builder wraps it in a frame, a selection surface, the chrome and a selectable wrapper.
 * During a resize the frame reports widths into a store that the wrapper can take over from its
 * predecessor when it is mounted, so a rebuild does not lose them. Videos are resolved at mount
 * and keep their resolved view while the key is unchanged. Taps that the player leaves alone are
 * remembered by the inline video's tap target, and the tap routes ask for them by block id and
 * position.
 */
#include "widgets/media/media_block_renderers.h"

#include "widgets/media/media_frame_content.h"
#include "widgets/media/video_fullscreen_preview.h"
#include "widgets/row/block_object_selection_surface.h"
#include "widgets/row/media_block_chrome.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <QLineF>
#include <QLoggingCategory>
#include <QSet>

#include <cmath>

namespace zorv::richtext {

// ---- tap routes ----

void VideoResolverTapRoutes::registerTarget(const QString &blockId, const void *key, Consume consume, Consume hit) {
    // A second registration under the same key replaces the first.
    _targets[key] = Registration{blockId, std::move(consume), std::move(hit)};
}

bool VideoResolverTapRoutes::hitsTarget(const QString &blockId, const QPointF &global) const {
    // This query leaves the recorded taps alone, unlike shouldCommitTap(). Several targets may
    // share a block id, and one hit is enough.
    for (const auto &[key, registration] : _targets)
        if (registration.blockId == blockId && registration.hit && registration.hit(global))
            return true;
    return false;
}

void VideoResolverTapRoutes::unregisterTarget(const QString &blockId, const void *key) {
    const auto it = _targets.find(key);
    // The block id must match as well, so a key registered again for another block is not removed
    // by a late call for the old one.
    if (it != _targets.end() && it->second.blockId == blockId)
        _targets.erase(it);
}

bool VideoResolverTapRoutes::shouldCommitTap(const QString &blockId, const QPointF &global) const {
    for (const auto &[key, registration] : _targets)
        if (registration.blockId == blockId && registration.consume && registration.consume(global))
            return true;
    return false;
}

// ---- tap target ----

InlineVideoResolverTapTarget::InlineVideoResolverTapTarget(QString blockId, std::shared_ptr<BlockRenderNode> child,
                                                           VideoResolverTapRoutes *routes)
    : _blockId(std::move(blockId)), _child(std::move(child)), _routes(routes) {
    if (_child)
        _child->box()->setParent(box());
}

InlineVideoResolverTapTarget::~InlineVideoResolverTapTarget() {
    // The routes hold callbacks that capture this node, so it must leave them before it dies, even
    // when unmount() was never called.
    if (_registered && _routes)
        _routes->unregisterTarget(_blockId, this);
}

void InlineVideoResolverTapTarget::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    if (_child)
        _child->mount(host, nullptr);
    // The flag keeps a repeated mount from registering again; unmount() clears it, so the node can
    // be mounted anew.
    if (_routes && !_registered) {
        _routes->registerTarget(
            _blockId, this, [this](const QPointF &global) { return consumeUnclaimedTapAt(global); },
            [this](const QPointF &global) {
                // A box without geometry counts as not hit.
                const std::optional<RenderBoxGeometry> geometry = box()->renderBox();
                return geometry && geometry->globalRect().contains(global);
            });
        _registered = true;
    }
}

void InlineVideoResolverTapTarget::unmount() {
    // Unregistered before the child is unmounted, so no route query reaches a node that is half
    // taken down.
    if (_registered && _routes)
        _routes->unregisterTarget(_blockId, this);
    _registered = false;
    if (_child)
        _child->unmount();
    BlockRenderNode::unmount();
}

double InlineVideoResolverTapTarget::layout(double width) {
    const double height = _child ? _child->layout(width) : 0;
    box()->setSize(QSizeF(width, height));
    return height;
}

void InlineVideoResolverTapTarget::paint(QPainter &painter, const QRectF &clip) const {
    // The box may have been given another size after layout(), so the child is brought in line
    // before it is drawn.
    if (_child && _child->box()->size() != box()->size())
        _child->box()->setSize(box()->size());
    ChildForwardingRenderNode::paint(painter, clip);
}

void InlineVideoResolverTapTarget::recordTap(const QPointF &global) {
    _unclaimedTaps.push_back(global);
    // Taps that are never asked for must not pile up, so the oldest ones go first.
    while (int(_unclaimedTaps.size()) > maxUnclaimedTaps)
        _unclaimedTaps.pop_front();
}

bool InlineVideoResolverTapTarget::consumeUnclaimedTapAt(const QPointF &global) {
    // The newest tap within one unit of the point wins. If two taps were recorded at the same
    // place, one call removes the later one and leaves the earlier for another call.
    for (auto it = _unclaimedTaps.rbegin(); it != _unclaimedTaps.rend(); ++it) {
        if (QLineF(*it, global).length() <= 1.0) {
            // A reverse iterator's base() lies one element after the one it refers to, hence the
            // step before the conversion: for the last tap, base() is end() and the step gives the
            // last element. The loop must end here, as erasing may invalidate the iterators.
            _unclaimedTaps.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

bool InlineVideoResolverTapTarget::pointerEvent(const RowPointerEvent &event) {
    using Kind = RowPointerEvent::Kind;
    if (event.kind == Kind::down) {
        // One pointer is followed at a time: a new press takes over, and events of other pointers
        // are refused below.
        _pointer = event.pointer;
        _downGlobal = event.globalPosition;
        // A shift-click with the primary mouse button is the editor's: the player loses it.
        if (event.device == RowPointerDevice::mouse && (event.buttons & Qt::LeftButton) &&
            (event.modifiers & Qt::ShiftModifier)) {
            // The press is taken but not recorded, so it leaves no unclaimed tap behind and the
            // routes do not find one for it.
            _press = Press::editor;
            return true;
        }
        if (_child && _child->pointerEvent(event)) {
            _press = Press::player;
            return true;
        }
        // Nobody inside took the press, so it may become an unclaimed tap if it is released
        // without wandering off.
        _press = Press::candidate;
        return true;
    }
    // After a candidate has moved beyond the slop the press is none, so its later moves and its
    // release are refused here and no tap is recorded.
    if (event.pointer != _pointer || _press == Press::none)
        return false;
    switch (_press) {
    case Press::editor:
        break;
    case Press::player:
        if (_child)
            _child->pointerEvent(event);
        break;
    case Press::candidate:
        if (event.kind == Kind::move && QLineF(event.globalPosition, _downGlobal).length() > tapSlop)
            _press = Press::none;
        else if (event.kind == Kind::up)
            recordTap(event.globalPosition);
        break;
    case Press::none:
        break;
    }
    // Reset after the switch, because the player must still receive its release or cancel.
    if (event.kind == Kind::up || event.kind == Kind::cancel)
        _press = Press::none;
    return true;
}

// ---- stable resolved video ----

namespace {

// Playback comes from the app's resolver; without one the video shows its cover, said once.
void noteVideoWithoutResolver(const QString &blockId) {
    static QSet<QString> told;
    // Each block id is told once. The set stops growing at 1001 ids, and from then on nothing more
    // is logged.
    if (told.contains(blockId) || told.size() > 1000)
        return;
    told.insert(blockId);
    qInfo("zorv_richtext: no media resolver; video block %s shows its cover", qUtf8Printable(blockId));
}

} // namespace

StableResolvedVideoMedia::StableResolvedVideoMedia(const EditorViewContext &view, const BlockRenderContext &context,
                                                   VideoMediaRenderPosition position)
    : _view(view), _context(context), _position(position) {
    // For a block that is not a video the key stays at its default and nothing gets resolved;
    // layout() then gives a height of 0.
    if (const auto *video = context.block ? context.block->as<VideoBlockNode>() : nullptr)
        _key = VideoMediaResolverCacheKey::of(*video, context.mediaResolver.get(), position);
}

StableResolvedVideoMedia::~StableResolvedVideoMedia() = default;

QString StableResolvedVideoMedia::viewKey() const {
    return QStringLiteral("zorv-richtext-video-media-") + _key.id + QLatin1Char('-') +
           videoMediaRenderPositionText(_position);
}

void StableResolvedVideoMedia::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<StableResolvedVideoMedia *>(previous);
    // The key covers the block, the resolver and the render position. An equal key lets the node
    // take the view over, which leaves the earlier node empty, so its unmount() does not touch the
    // running player.
    if (earlier && earlier->_resolved && earlier->_key == _key) {
        // The same inputs: the view (and its player) stays in place, already mounted.
        _resolved = std::move(earlier->_resolved);
        // The view's box still belongs to the earlier node's box and must move under this one.
        _resolved->box()->setParent(box());
        return;
    }
    buildResolvedMedia();
    if (_resolved)
        _resolved->mount(host, nullptr);
}

void StableResolvedVideoMedia::buildResolvedMedia() {
    const auto block = std::dynamic_pointer_cast<const VideoBlockNode>(_context.block);
    if (!block)
        return;
    // This merely logs; the resolve call below is made without a resolver as well.
    if (!_context.mediaResolver)
        noteVideoWithoutResolver(block->id());
    MediaResolveResult result = resolveVideoMediaWithStatus(_view, _context, _position);
    if (result.media) {
        // An inline video is wrapped so that taps the player ignores can reach the tap routes; in
        // other positions the media is used bare.
        if (_position == VideoMediaRenderPosition::inlineFrame)
            _resolved = std::make_shared<InlineVideoResolverTapTarget>(block->id(), std::move(result.media),
                                                                       _context.videoTapRoutes);
        else
            _resolved = std::move(result.media);
    } else {
        _resolved = std::make_shared<VideoBlockPlaceholder>(
            block, _position == VideoMediaRenderPosition::dialog,
            result.failed ? VideoBlockPlaceholderStatus::failed : VideoBlockPlaceholderStatus::cover,
            _view.themeOrDefault());
    }
    // Each branch above has set _resolved, so it needs no test here.
    _resolved->box()->setParent(box());
}

void StableResolvedVideoMedia::unmount() {
    if (_resolved)
        _resolved->unmount();
    BlockRenderNode::unmount();
}

double StableResolvedVideoMedia::layout(double width) {
    if (!_resolved) {
        box()->setSize(QSizeF(width, 0));
        return 0;
    }
    const double height = _resolved->layout(width);
    box()->setSize(QSizeF(width, height));
    return height;
}

void StableResolvedVideoMedia::paint(QPainter &painter, const QRectF &clip) const {
    // The frame gives the exact size; the view follows it.
    if (_resolved && _resolved->box()->size() != box()->size())
        _resolved->box()->setSize(box()->size());
    ChildForwardingRenderNode::paint(painter, clip);
}

// ---- the selectable wrapper ----

struct SelectableMediaBlock::Widths {
    // The wrapper now on screen, or null. The widths can outlive a wrapper, so this is a plain
    // pointer that unmount() and the destructor clear.
    SelectableMediaBlock *node = nullptr;
    bool isVideo = false;
    QString signature;
    std::optional<double> preview;
    std::optional<double> committed;
    std::optional<double> preferred;
    int rebuilds = 0;

    std::optional<double> frameWidth() const {
        // A running resize comes first, then an image's committed width, then the block's own.
        // With 320, 400 and 500 the frame is 320; once the preview ends it is 400 for an image and
        // 500 for a video.
        if (preview)
            return preview;
        if (!isVideo && committed)
            return committed;
        return preferred;
    }

    void handle(std::optional<QSizeF> size, bool commit) {
        std::optional<double> width;
        // A missing, infinite, zero or negative width becomes no width, which clears the stored
        // value instead of setting it.
        if (size && std::isfinite(size->width()) && size->width() > 0)
            width = size->width();
        std::optional<double> &stored = commit ? committed : preview;
        if (!stored && !width)
            return;
        // Changes under half a unit are dropped to spare layouts: after 300, a report of 300.4 is
        // ignored and 301 is stored.
        if (stored && width && std::abs(*stored - *width) < 0.5)
            return;
        stored = width;
        // Without a wrapper the width is still stored, and the next mount() passes it to its
        // chrome.
        if (node) {
            ++rebuilds;
            node->_chrome->setFrameWidth(frameWidth());
        }
    }
};

namespace {

// Seventeen digits keep any two different doubles apart, and the dash tells a missing size from 0.
QString sizeText(std::optional<double> value) { return value ? QString::number(*value, 'g', 17) : QStringLiteral("-"); }

QString imageSignature(const ImageBlockNode &block) {
    // An image a of 640 by 480 shown 320 wide with no set height gives a|640|480|320|-. When a
    // resize reaches the block the signature changes, so the old preview and committed widths are
    // not carried on.
    return block.id() + u'|' + QString::number(block.width) + u'|' + QString::number(block.height) + u'|' +
           sizeText(block.showWidth) + u'|' + sizeText(block.showHeight);
}

QString videoSignature(const VideoBlockNode &block) {
    return block.id() + u'|' + sizeText(block.showWidth) + u'|' + sizeText(block.showHeight);
}

bool resizableIn(const BlockRenderContext &context) { return context.editable && bool(context.onMediaBlockResize); }

} // namespace

SelectableMediaBlock::SelectableMediaBlock(std::shared_ptr<const BlockNode> block, const BlockRenderContext &context,
                                           std::unique_ptr<MediaBlockChrome> chrome,
                                           std::shared_ptr<std::shared_ptr<Widths>> cell)
    : _block(std::move(block)), _selected(objectBlockSelected(*_block, context)), _resizable(resizableIn(context)),
      _chrome(std::move(chrome)), _cell(std::move(cell)) {
    // The chrome must not be null; it is used unchecked throughout the class.
    _chrome->box()->setParent(box());
}

SelectableMediaBlock::~SelectableMediaBlock() {
    // A newer wrapper may have taken these widths over, so the pointer is cleared only while it
    // still names this one.
    if (_cell && *_cell && (*_cell)->node == this)
        (*_cell)->node = nullptr;
}

void SelectableMediaBlock::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<SelectableMediaBlock *>(previous);
    Widths &mine = **_cell;
    // The widths carry on only for the same block and sizes, still selected and resizable.
    if (earlier && earlier->_cell && *earlier->_cell && (*earlier->_cell)->signature == mine.signature && _selected &&
        _resizable) {
        // Copied out first, because the next line can free the widths that mine refers to. The
        // preferred width comes from the new block; preview and committed widths come from the
        // earlier wrapper.
        const std::optional<double> preferred = mine.preferred;
        *_cell = *earlier->_cell;
        (*_cell)->preferred = preferred;
    }
    (*_cell)->node = this;
    // Set before mounting, so the chrome starts out with the carried width and not with the one it
    // was built with.
    _chrome->setFrameWidth((*_cell)->frameWidth());
    _chrome->mount(host, earlier ? earlier->_chrome.get() : nullptr);
}

void SelectableMediaBlock::unmount() {
    _chrome->unmount();
    // Once detached, a late report can still change the stored widths but no longer reaches this
    // chrome.
    if ((*_cell)->node == this)
        (*_cell)->node = nullptr;
    BlockRenderNode::unmount();
}

double SelectableMediaBlock::layout(double width) {
    const double height = _chrome->layout(width);
    box()->setSize(QSizeF(width, height));
    return height;
}

BlockRenderNode *SelectableMediaBlock::forwardTarget() const { return _chrome.get(); }

MediaFrameContent *SelectableMediaBlock::content() const {
    // Follows the nesting made by buildSelectableMedia(), and gives null when the surface or its
    // child is of another kind.
    auto *surface = dynamic_cast<BlockObjectSelectionSurface *>(_chrome->surface());
    return surface ? dynamic_cast<MediaFrameContent *>(surface->child()) : nullptr;
}

std::optional<double> SelectableMediaBlock::previewWidth() const { return (*_cell)->preview; }
std::optional<double> SelectableMediaBlock::committedWidth() const { return (*_cell)->committed; }
std::optional<double> SelectableMediaBlock::frameWidth() const { return (*_cell)->frameWidth(); }
int SelectableMediaBlock::widthRebuilds() const { return (*_cell)->rebuilds; }

namespace {

// Builds the wrapper of either kind around its content.
std::unique_ptr<BlockRenderNode> buildSelectableMedia(const EditorViewContext &view, const BlockRenderContext &context,
                                                      bool isVideo, std::unique_ptr<BlockRenderNode> media,
                                                      std::function<void()> onPreviewMedia) {
    // The block must match isVideo, because it is cast below without a check; both renderers test
    // the type before they call this.
    const BlockNode &block = *context.block;
    const EditorTheme &theme = view.themeOrDefault();
    const bool selected = objectBlockSelected(block, context);
    const bool resizable = resizableIn(context);
    // The double pointer lets mount() swap in the earlier wrapper's widths while the callbacks
    // made here keep the same cell, so their reports land in the widths now in use.
    auto cell = std::make_shared<std::shared_ptr<SelectableMediaBlock::Widths>>(
        std::make_shared<SelectableMediaBlock::Widths>());
    SelectableMediaBlock::Widths &widths = **cell;
    widths.isVideo = isVideo;
    std::weak_ptr<std::shared_ptr<SelectableMediaBlock::Widths>> weakCell = cell;
    auto report = [weakCell](std::optional<QSizeF> size, bool commit) {
        // The callback does not keep the cell alive: after the wrapper is gone the lock fails and
        // a late report is dropped.
        if (const auto c = weakCell.lock(); c && *c)
            (*c)->handle(size, commit);
    };

    MediaFrameContentSettings content;
    content.isVideo = isVideo;
    content.blockId = block.id();
    content.blockIndex = context.blockIndex;
    content.selected = selected;
    content.resizable = resizable;
    content.geometryRegistry = context.geometryRegistry;
    content.alignment = block.attributes().alignment;
    content.onMediaBlockResize = context.onMediaBlockResize;
    content.onPreviewSizeChanged = [report](std::optional<QSizeF> size) { report(size, false); };
    content.primary = theme.primary;
    content.direction = view.direction;
    if (isVideo) {
        const auto video = std::static_pointer_cast<const VideoBlockNode>(context.block);
        // The callback shares ownership of the block, as it is called after this function has
        // returned. A video ignores the measured size, while an image passes it on.
        content.metrics = [video](std::optional<double> available, std::optional<QSizeF>) {
            return MediaDisplayMetrics::resolveVideo(*video, available);
        };
        content.resizeSignature = videoSignature(*video);
        content.frameColor = Qt::black;
        // Copied before content is moved into the frame. mount() compares this text to decide
        // whether the widths carry on.
        widths.signature = content.resizeSignature;
        widths.preferred = preferredVideoFrameWidth(*video);
    } else {
        const auto image = std::static_pointer_cast<const ImageBlockNode>(context.block);
        content.metrics = [image](std::optional<double> available, std::optional<QSizeF> measured) {
            return MediaDisplayMetrics::resolveImage(*image, available, measured);
        };
        // Images alone report a committed width, which holds the frame at the new size until a
        // block with other sizes arrives.
        content.onResizeCommitted = [report](QSizeF size) { report(size, true); };
        content.resizeSignature = imageSignature(*image);
        content.frameColor = theme.surface;
        widths.signature = content.resizeSignature;
        widths.preferred = preferredImageFrameWidth(*image);
    }
    auto frame = std::make_unique<MediaFrameContent>(std::move(content), std::move(media));
    auto surface = withSelectableObjectBlock(block, context, view, std::move(frame), false, onPreviewMedia);

    MediaBlockChromeSettings chrome;
    chrome.blockIndex = context.blockIndex;
    chrome.blockCount = context.blockCount;
    chrome.blockId = block.id();
    chrome.selected = selected;
    chrome.editable = context.editable;
    chrome.isImage = !isVideo;
    chrome.isVideo = isVideo;
    // Nothing has been previewed or committed yet, so this is the block's preferred width.
    chrome.frameWidth = widths.frameWidth();
    chrome.alignment = block.attributes().alignment;
    chrome.mediaAlignment = mediaAlignmentFor(chrome.alignment);
    chrome.overlayController = context.objectBlockToolbarOverlayController;
    chrome.onObjectAction = context.onObjectBlockAction;
    if (context.onMediaResourceAction) {
        // The handler and the block are copied, since the context is a reference that may be gone
        // when the action is chosen.
        const auto handler = context.onMediaResourceAction;
        const auto shared = context.block;
        const MediaResourceType type = isVideo ? MediaResourceType::video : MediaResourceType::image;
        chrome.onMediaResourceAction = [handler, shared, type](MediaResourceAction action) {
            handler(MediaResourceActionIntent{action, type, shared});
        };
    }
    if (!isVideo && context.imageDescriptionRequests) {
        // The action carries the block's index and id as they are now, so it depends on the nodes
        // being rebuilt when blocks move.
        const auto requests = context.imageDescriptionRequests;
        const ImageDescriptionEditTarget target{context.blockIndex, block.id()};
        chrome.onEditImageDescription = [requests, target] { requests->request(target); };
    }
    chrome.onPreviewMedia = onPreviewMedia;
    chrome.theme = theme;
    chrome.direction = view.direction;
    chrome.view = view.view;
    chrome.clickCursor = isVideo;
    auto chromeNode = std::make_unique<MediaBlockChrome>(std::move(chrome), std::move(surface));
    return std::make_unique<SelectableMediaBlock>(context.block, context, std::move(chromeNode), std::move(cell));
}

class DefaultImageBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        const auto image = std::dynamic_pointer_cast<const ImageBlockNode>(context.block);
        if (!image)
            return nullptr;
        MediaResolveResult result = resolveMediaWithStatus(view, context);
        std::unique_ptr<BlockRenderNode> media;
        if (result.media) {
            // The resolver's media is shared while the frame wants sole ownership, so a small node
            // wraps it.
            media = std::make_unique<SharedChildRenderNode>(std::move(result.media));
        } else {
            media = std::make_unique<ImageBlockPlaceholder>(
                result.failed ? ImageBlockPlaceholderStatus::failed : ImageBlockPlaceholderStatus::empty,
                view.themeOrDefault());
        }
        // The preview opens on a later click, so the lambda needs its own copies of view and
        // context and a share of the block.
        const EditorViewContext viewCopy = view;
        const BlockRenderContext contextCopy = context;
        auto onPreview = [viewCopy, contextCopy, image] { showImagePreview(viewCopy, *image, contextCopy); };
        return buildSelectableMedia(view, context, false, std::move(media), onPreview);
    }
};

class DefaultVideoBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        const auto video = std::dynamic_pointer_cast<const VideoBlockNode>(context.block);
        if (!video)
            return nullptr;
        // Resolving waits until mount(), where the earlier node is known; an unchanged video is
        // then taken over without asking the resolver again.
        auto media = std::make_unique<StableResolvedVideoMedia>(view, context, VideoMediaRenderPosition::inlineFrame);
        const EditorViewContext viewCopy = view;
        const BlockRenderContext contextCopy = context;
        auto onPreview = [viewCopy, contextCopy, video] { showVideoPreview(viewCopy, *video, contextCopy); };
        return buildSelectableMedia(view, context, true, std::move(media), onPreview);
    }
};

} // namespace

BlockRendererPtr defaultImageBlockRenderer() {
    // The renderer holds no state, so one instance, created at the first call, serves all callers.
    static const BlockRendererPtr renderer = std::make_shared<const DefaultImageBlockRenderer>();
    return renderer;
}

BlockRendererPtr defaultVideoBlockRenderer() {
    static const BlockRendererPtr renderer = std::make_shared<const DefaultVideoBlockRenderer>();
    return renderer;
}

} // namespace zorv::richtext
