#pragma once
// Media of image and video blocks: the guarded resolver call (a resolver that throws, or none
// at all, leaves a placeholder), the sizing rules of media frames, and the validation of
// stored sizes.
#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace zorv::richtext {

class ImageBlockNode;
class VideoBlockNode;
struct BlockRenderContext;

enum class VideoMediaRenderPosition { inlineFrame, dialog };
QString videoMediaRenderPositionText(VideoMediaRenderPosition position); // "inline" or "dialog"

struct MediaResolveResult {
    std::shared_ptr<BlockRenderNode> media; // none when nothing was resolved
    bool failed = false;                    // the resolver threw
};

// Without a resolver (tests, the gallery, editors without media) there is no media and no
// failure; a resolver that throws is reported once and gives the failed result.
MediaResolveResult resolveMediaWithStatus(const EditorViewContext &view, const BlockRenderContext &context,
                                          std::optional<QString> renderPosition = std::nullopt);
MediaResolveResult resolveVideoMediaWithStatus(const EditorViewContext &view, const BlockRenderContext &context,
                                               VideoMediaRenderPosition position);

std::optional<double> positiveFiniteDimension(std::optional<double> value);
std::optional<double> nonNegativeFiniteDimension(std::optional<double> value);
// value x 1000 rounded, saturated at the integer range; none unless positive and finite.
std::optional<qint64> dimensionSignature(std::optional<double> value);
std::optional<double> aspectRatioForDimensions(std::optional<double> width, std::optional<double> height);
std::optional<double> boundedImageAspectRatio(std::optional<double> ratio);
double safeVideoAspectRatio(double ratio);
double imageAspectRatio(const ImageBlockNode &block, std::optional<QSizeF> measuredFrameSize);

struct MediaDisplayMetrics {
    double aspectRatio = 1;
    double minWidth = 0;
    double maxWidth = 0;
    double displayWidth = 0;
    bool isVideo = false;

    double clampWidth(double width) const;
    double heightForWidth(double width) const;
    double displayHeight() const { return heightForWidth(displayWidth); }
    QSizeF displaySize() const { return QSizeF(displayWidth, displayHeight()); }

    static MediaDisplayMetrics resolveImage(const ImageBlockNode &block, std::optional<double> availableWidth,
                                            std::optional<QSizeF> measuredFrameSize = std::nullopt);
    static MediaDisplayMetrics resolveVideo(const VideoBlockNode &block, std::optional<double> availableWidth);
};

std::optional<double> preferredImageFrameWidth(const ImageBlockNode &block);
std::optional<double> preferredVideoFrameWidth(const VideoBlockNode &block);
QSizeF finiteVideoViewportSize(double maxWidth, double maxHeight, const QSizeF &screenSize);

// Keeps a resolved video view while nothing that matters changed.
struct VideoMediaResolverCacheKey {
    const ZorvRichTextMediaResolver *resolver = nullptr;
    VideoMediaRenderPosition position = VideoMediaRenderPosition::inlineFrame;
    QString id, assetId, playbackUrl, file, coverUrl, title, description;
    std::optional<double> aspectRatio, showWidth, showHeight;
    FileUploadStatus uploadStatus = FileUploadStatus::none;
    QString uploadError;
    BlockAttributes attrs;

    static VideoMediaResolverCacheKey of(const VideoBlockNode &block, const ZorvRichTextMediaResolver *resolver,
                                         VideoMediaRenderPosition position);
    friend bool operator==(const VideoMediaResolverCacheKey &, const VideoMediaResolverCacheKey &) = default;
};

} // namespace zorv::richtext
