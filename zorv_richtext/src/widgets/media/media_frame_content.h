#pragma once
// The frame of an image or video block inside its row: sized by the display metrics, aligned
// by the block's alignment, drawn as a rounded card with the media clipped inside it, and
// resizable by dragging its side edges while the block is selected and editable. A finished
// drag becomes one resize request; the live width goes to the selection wrapper meanwhile.
#include "widgets/media/media_display_metrics.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {

class BlockGeometryRegistry;
class ImageBlockNode;
class VideoBlockNode;

enum class ImageResizeEdge { left, right };
enum class MediaAlignment { start, center, end };
// Start for "left", end for "right", centre for anything else.
MediaAlignment mediaAlignmentFor(const std::optional<QString> &alignment);
// The left of a box of the width placed by the alignment in a line of the line width.
double alignedLeft(MediaAlignment alignment, double lineWidth, double width, Qt::LayoutDirection direction);

// "拖拽左边缘调整" or "拖拽右边缘调整", then "图片" or "视频", then "宽度".
QString mediaResizeHandleLabel(ImageResizeEdge edge, bool isVideo);

// A tinted Material icon, rendered once per name, size and colour.
QImage cachedMaterialIcon(const QString &name, int pixels, const QColor &color);

// The card shadows of media frames and tables: 0x14141428 blurred 3 and 0x0F141428 blurred 2,
// both 1 down.
void paintMediaFrameShadows(QPainter &painter, const QRectF &frame, double radius);

// The error colour of the theme's brightness; the container colours the editor's scheme lacks
// fall back as the frames expect.
QColor mediaErrorColor(const EditorTheme &theme);
QColor mediaErrorContainerColor(const EditorTheme &theme);

// A child laid out at the frame's exact size (the frame boundary: nothing without room).
void layoutMediaFrameChild(BlockRenderNode &child, const QSizeF &size, const QPointF &offset);

struct MediaFrameContentSettings {
    bool isVideo = false;
    QString blockId;
    int blockIndex = 0;
    bool selected = false;
    bool resizable = false;
    BlockGeometryRegistry *geometryRegistry = nullptr;
    std::optional<QString> alignment;
    std::function<void(int blockIndex, double width, double height)> onMediaBlockResize;
    // Told the frame size when it changes (images), the live size during a drag, and none when
    // a drag ends.
    std::function<void(std::optional<QSizeF>)> onPreviewSizeChanged;
    // Images only: the final size when a drag ends.
    std::function<void(QSizeF)> onResizeCommitted;
    // The block's metrics at an available width, with the measured frame size when there is one.
    std::function<MediaDisplayMetrics(std::optional<double> availableWidth, std::optional<QSizeF> measured)> metrics;
    // Kept while a resize may carry on over a rebuild: the block's id and sizes.
    QString resizeSignature;
    QColor frameColor;   // the theme's surface for images, black for videos
    QColor primary;      // the selection stroke
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

class MediaFrameContent final : public BlockRenderNode {
public:
    static constexpr double verticalPadding = 9.6;
    static constexpr double zoneWidth = 18;
    static constexpr double cornerRadius = 12;

    MediaFrameContent(MediaFrameContentSettings settings, std::unique_ptr<BlockRenderNode> media);
    ~MediaFrameContent() override;

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const RowPointerEvent &event) override;
    void wheelEvent(const RowWheelEvent &event) override;
    void hoverEvent(const RowHoverEvent &event) override;
    RowHover hover() const override;
    bool keyEvent(const RowKeyEvent &event) override;

    const MediaFrameContentSettings &settings() const { return _settings; }
    BlockRenderNode *media() const { return _media.get(); }
    // Hands the media over to a successor that keeps it (the stable video view).
    std::unique_ptr<BlockRenderNode> takeMedia();
    // The frame in the node's coordinates; empty before layout or without room.
    QRectF frameRect() const { return _frame; }
    // The two hit zones; none unless selected and resizable.
    std::optional<QRectF> zoneRect(ImageResizeEdge edge) const;
    bool showsZones() const { return _settings.selected && _settings.resizable; }
    std::optional<QSizeF> previewSize() const;
    bool isResizing() const;
    // Layouts asked because the preview size moved; a drag step under 0.5 asks none.
    int resizeRebuilds() const;

    // The resize steps, as the handles drive them.
    void startResize(ImageResizeEdge edge);
    void updateResize(double deltaX);
    void finishResize();
    void cancelResize();

private:
    struct State;
    void clearResize(bool rebuild);
    void rebuild();
    std::optional<QSizeF> measuredFrameSize() const;
    std::optional<ImageResizeEdge> zoneAt(const QPointF &local) const;
    void notifyFrameSize(const QSizeF &size);
    bool forwardToMedia(const RowPointerEvent &event);

    MediaFrameContentSettings _settings;
    std::unique_ptr<BlockRenderNode> _media;
    std::shared_ptr<State> _state;
    std::shared_ptr<RenderBox> _zoneBoxes[2];
    QRectF _frame;
    double _width = 0;
    MediaDisplayMetrics _buildMetrics;
    bool _mediaHasPointer = false;
    std::optional<int> _zonePointer;
    double _zoneLastX = 0;
    bool _zoneDragging = false;
    std::optional<ImageResizeEdge> _hoverZone;
    std::optional<ImageResizeEdge> _pressZone;
};

// ---- placeholders ----

enum class ImageBlockPlaceholderStatus { empty, failed };

// A 2:1 card with a centred outlined image icon: neutral when nothing was resolved, tinted
// with the error colour when the resolver failed.
class ImageBlockPlaceholder final : public BlockRenderNode {
public:
    ImageBlockPlaceholder(ImageBlockPlaceholderStatus status, const EditorTheme &theme);
    ImageBlockPlaceholderStatus status() const { return _status; }
    QColor background() const { return _background; }
    QColor iconColor() const { return _icon; }
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;

private:
    ImageBlockPlaceholderStatus _status;
    QColor _background;
    QColor _icon;
};

// Where the cover card puts its parts in a box of a size.
double videoOverlayInset(double extent);
double videoOverlayMaxWidth(double width, double inset);
double videoMetadataMaxHeight(double height, double inset);
double videoPlayButtonSizeFor(const QSizeF &size);
struct VideoOverlayGeometry {
    double horizontalInset = 0;
    double verticalInset = 0;
    double overlayMaxWidth = 0;
    double metadataMaxHeight = 0;
    double playButtonSize = 0;
    double playIconSize = 0;
    static VideoOverlayGeometry forSize(const QSizeF &size);
};

// The texts that name a video.
QString videoSourceLabel(const VideoBlockNode &block);
QString videoCardTitle(const VideoBlockNode &block);
QString videoPreviewTitle(const VideoBlockNode &block);
QString videoAccessibleLabel(const VideoBlockNode &block);

enum class VideoBlockPlaceholderStatus { cover, failed };

// Shown when the resolver gives no player: the cover card (cover picture or gradient, shade,
// cover chip, play button, title and source) or the load-failure slot. Square in the dialog.
class VideoBlockPlaceholder final : public BlockRenderNode {
public:
    VideoBlockPlaceholder(std::shared_ptr<const VideoBlockNode> block, bool inDialog, VideoBlockPlaceholderStatus status,
                          const EditorTheme &theme);
    ~VideoBlockPlaceholder() override;
    VideoBlockPlaceholderStatus status() const { return _status; }
    bool inDialog() const { return _inDialog; }
    QString accessibleLabel() const;
    // Whether the cover picture arrived (else the gradient shows).
    bool hasCoverImage() const;
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;

private:
    struct Cover;
    void requestCover(const QSizeF &size) const;
    void paintFailure(QPainter &painter, const QRectF &rect) const;
    void paintCover(QPainter &painter, const QRectF &rect) const;

    std::shared_ptr<const VideoBlockNode> _block;
    bool _inDialog;
    VideoBlockPlaceholderStatus _status;
    EditorTheme _theme;
    std::shared_ptr<Cover> _cover;
};

} // namespace zorv::richtext
