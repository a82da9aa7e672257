/*
 * Turns the stored sizes of image and video blocks into frame metrics, and runs the media resolver
 * so that an exception becomes a result instead of escaping. Sizes first pass filters that drop
 * missing, non-finite or out-of-range values; an aspect ratio is then settled, and the width
 * limits and display width are derived from it. The ratio has to come first, because a block that
 * stores only a height gets its width through it. The functions keep no state between calls.
 */
#include "widgets/media/media_display_metrics.h"

#include "widgets/editor_text_styles.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorvline_shared/error_report.h"

#include <cmath>
#include <limits>

namespace zorv::richtext {

QString videoMediaRenderPositionText(VideoMediaRenderPosition position) {
    return position == VideoMediaRenderPosition::dialog ? QStringLiteral("dialog") : QStringLiteral("inline");
}

// An absent position resolves as inline, because an empty optional never equals the dialog text;
// the error report then leaves the position out. Without a resolver or a block the result is the
// default one, and nothing is reported.
MediaResolveResult resolveMediaWithStatus(const EditorViewContext &view, const BlockRenderContext &context,
                                          std::optional<QString> renderPosition) {
    if (!context.mediaResolver || !context.block)
        return {};
    const ZorvRichTextVideoMediaResolveEntry entry = renderPosition == QStringLiteral("dialog")
                                                         ? ZorvRichTextVideoMediaResolveEntry::dialog
                                                         : ZorvRichTextVideoMediaResolveEntry::inlineFrame;
    try {
        // The flag is false whenever the resolver returns, whatever it returned; only the catch
        // below sets it, so a caller can tell a failure from a plain result.
        return MediaResolveResult{context.mediaResolver->resolve(view, *context.block, entry), false};
    } catch (...) {
        const QString blockId = context.block->id();
        const QString blockType = toString(context.block->type());
        ToolkitErrorReport report;
        report.exception = std::current_exception();
        report.library = QStringLiteral("zorv_richtext");
        report.context = QStringLiteral("MediaResolver.resolve threw for block ") + blockId + QStringLiteral(" (") +
                         blockType + QStringLiteral(")") +
                         (renderPosition ? QStringLiteral(" at ") + *renderPosition : QString()) +
                         QStringLiteral("; falling back to placeholder.");
        // The strings are captured by value, so the collector does not depend on this call's
        // locals or on the block when it runs.
        report.informationCollector = [renderPosition, blockId, blockType] {
            std::vector<std::optional<DiagnosticNode>> out;
            if (renderPosition)
                out.push_back(DiagnosticNode{{}, QStringLiteral("render position: ") + *renderPosition});
            // C++ exceptions carry no stack trace.
            out.push_back(DiagnosticNode{{}, QStringLiteral("first project frame: -")});
            out.push_back(DiagnosticNode{{}, QStringLiteral("block id: ") + blockId});
            out.push_back(DiagnosticNode{{}, QStringLiteral("block type: ") + blockType});
            return out;
        };
        reportToolkitError(report);
        return MediaResolveResult{nullptr, true};
    }
}

MediaResolveResult resolveVideoMediaWithStatus(const EditorViewContext &view, const BlockRenderContext &context,
                                               VideoMediaRenderPosition position) {
    return resolveMediaWithStatus(view, context, videoMediaRenderPositionText(position));
}

std::optional<double> positiveFiniteDimension(std::optional<double> value) {
    if (value && std::isfinite(*value) && *value > 0)
        return value;
    return std::nullopt;
}

std::optional<double> nonNegativeFiniteDimension(std::optional<double> value) {
    if (value && std::isfinite(*value) && *value >= 0)
        return value;
    return std::nullopt;
}

std::optional<qint64> dimensionSignature(std::optional<double> value) {
    const auto positive = positiveFiniteDimension(value);
    if (!positive)
        return std::nullopt;
    const double scaled = std::round(*positive * 1000);
    // A huge stored size would not fit an integer: it saturates.
    constexpr double limit = double(std::numeric_limits<qint64>::max());
    // The limit rounds up to 2^63 as a double, one past the largest qint64, so the comparison must
    // be strict for the cast below to be defined. A product that overflowed to infinity ends here
    // too.
    if (!(scaled < limit))
        return std::numeric_limits<qint64>::max();
    return qint64(scaled);
}

std::optional<double> aspectRatioForDimensions(std::optional<double> width, std::optional<double> height) {
    const auto w = positiveFiniteDimension(width);
    const auto h = positiveFiniteDimension(height);
    if (!w || !h)
        return std::nullopt;
    const double ratio = *w / *h;
    // Two valid sizes can still divide to infinity or underflow to zero, so the quotient is
    // checked as well.
    if (std::isfinite(ratio) && ratio > 0)
        return ratio;
    return std::nullopt;
}

// Unlike the video variant, an unusable ratio stays empty so that the caller can try its next
// source. Extreme ones are bounded: 3000 by 100 gives 30, which becomes 10.
std::optional<double> boundedImageAspectRatio(std::optional<double> ratio) {
    if (!ratio || !std::isfinite(*ratio) || !(*ratio > 0))
        return std::nullopt;
    return std::clamp(*ratio, 0.1, 10.0);
}

double safeVideoAspectRatio(double ratio) {
    if (!std::isfinite(ratio) || !(ratio > 0))
        return 16.0 / 9.0;
    return std::clamp(ratio, 1.0 / 3.0, 4.0);
}

namespace {
// Zero or a negative pixel count means the size is unknown.
std::optional<double> pixels(qint64 value) {
    return value > 0 ? std::optional<double>(double(value)) : std::nullopt;
}
} // namespace

// Each source counts only as a complete pair. With a shown width of 300, no shown height and a
// natural size of 1200 by 800, the ratio is 1.5 from the natural pair.
double imageAspectRatio(const ImageBlockNode &block, std::optional<QSizeF> measuredFrameSize) {
    if (const auto r = boundedImageAspectRatio(aspectRatioForDimensions(block.showWidth, block.showHeight)))
        return *r;
    if (const auto r = boundedImageAspectRatio(aspectRatioForDimensions(pixels(block.width), pixels(block.height))))
        return *r;
    if (measuredFrameSize)
        if (const auto r = boundedImageAspectRatio(
                aspectRatioForDimensions(measuredFrameSize->width(), measuredFrameSize->height())))
            return *r;
    return 2.0;
}

double MediaDisplayMetrics::clampWidth(double width) const {
    const double w = std::isfinite(width) && width > 0 ? width : minWidth;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return std::clamp(w, minWidth, std::max(minWidth, maxWidth));
}

double MediaDisplayMetrics::heightForWidth(double width) const {
    const double clamped = clampWidth(width);
    // A video may collapse to zero height, while an image keeps at least 1.
    if (isVideo)
        return clamped > 0 ? clamped / aspectRatio : 0;
    return std::max(1.0, clamped / aspectRatio);
}

MediaDisplayMetrics MediaDisplayMetrics::resolveImage(const ImageBlockNode &block, std::optional<double> availableWidth,
                                                      std::optional<QSizeF> measuredFrameSize) {
    MediaDisplayMetrics m;
    m.aspectRatio = imageAspectRatio(block, measuredFrameSize);
    std::optional<double> shown = positiveFiniteDimension(block.showWidth);
    if (!shown)
        shown = widthForHeight(positiveFiniteDimension(block.showHeight), m.aspectRatio);
    std::optional<double> natural = pixels(block.width);
    if (!natural)
        natural = widthForHeight(pixels(block.height), m.aspectRatio);
    // Zero is accepted as a real limit here, so an image in a zero-width space gets width 0 rather
    // than the 520 default.
    std::optional<double> limit = nonNegativeFiniteDimension(availableWidth);
    if (!limit && measuredFrameSize)
        limit = nonNegativeFiniteDimension(measuredFrameSize->width());
    if (!limit)
        limit = shown;
    m.maxWidth = std::max(limit.value_or(520), 0.0);
    // The minimum yields to a narrow limit: with 60 available, minimum, maximum and display width
    // are all 60. With 700 available, a shown width of 50 is raised to 96.
    m.minWidth = std::min(96.0, m.maxWidth);
    const double preferred = shown ? *shown : natural ? *natural : m.maxWidth;
    m.displayWidth = std::clamp(preferred, m.minWidth, m.maxWidth);
    return m;
}

MediaDisplayMetrics MediaDisplayMetrics::resolveVideo(const VideoBlockNode &block, std::optional<double> availableWidth) {
    MediaDisplayMetrics m;
    m.isVideo = true;
    m.aspectRatio = safeVideoAspectRatio(block.effectiveAspectRatio());
    std::optional<double> shown = positiveFiniteDimension(block.showWidth);
    if (!shown)
        shown = widthForHeight(positiveFiniteDimension(block.showHeight), m.aspectRatio);
    std::optional<double> limit = nonNegativeFiniteDimension(availableWidth);
    if (!limit)
        limit = shown;
    // Multiplying by the ratio turns a height cap of 420 into a width cap. At 16:9 that is about
    // 746.7, so 1000 available still gives 746.7; at 9:16 it is 236.25. The minimum below does the
    // same for a height of 96.
    m.maxWidth = std::max(0.0, std::min(limit.value_or(320), 420 * m.aspectRatio));
    m.minWidth = std::min(96 * m.aspectRatio, m.maxWidth);
    m.displayWidth = std::clamp(shown.value_or(m.maxWidth), m.minWidth, m.maxWidth);
    return m;
}

std::optional<double> preferredImageFrameWidth(const ImageBlockNode &block) {
    if (!positiveFiniteDimension(block.showWidth) && !positiveFiniteDimension(block.showHeight) && !pixels(block.width) &&
        !pixels(block.height))
        return std::nullopt;
    // With no available width the shown width is its own limit, so 800 stays 800, whereas a
    // natural width of 1200 alone is cut to the default 520.
    return MediaDisplayMetrics::resolveImage(block, std::nullopt).displayWidth;
}

std::optional<double> preferredVideoFrameWidth(const VideoBlockNode &block) {
    if (!positiveFiniteDimension(block.showWidth) && !positiveFiniteDimension(block.showHeight))
        return std::nullopt;
    return MediaDisplayMetrics::resolveVideo(block, std::nullopt).displayWidth;
}

// Each axis falls back to the screen on its own: 800 by infinity on a 1080-high screen gives 800
// by 1080. If either axis is still unusable, the whole size is empty.
QSizeF finiteVideoViewportSize(double maxWidth, double maxHeight, const QSizeF &screenSize) {
    const double width = std::isfinite(maxWidth) && maxWidth > 0 ? maxWidth : screenSize.width();
    const double height = std::isfinite(maxHeight) && maxHeight > 0 ? maxHeight : screenSize.height();
    if (!std::isfinite(width) || !(width > 0) || !std::isfinite(height) || !(height > 0))
        return QSizeF(0, 0);
    return QSizeF(width, height);
}

// A resolved player is kept while this key holds, so a block field that should trigger a new
// resolve when it changes has to be copied here. The position is part of the key, which keeps
// inline and dialog results apart.
VideoMediaResolverCacheKey VideoMediaResolverCacheKey::of(const VideoBlockNode &block,
                                                          const ZorvRichTextMediaResolver *resolver,
                                                          VideoMediaRenderPosition position) {
    VideoMediaResolverCacheKey key;
    key.resolver = resolver;
    key.position = position;
    key.id = block.id();
    key.assetId = block.assetId;
    key.playbackUrl = block.playbackUrl;
    key.file = block.file;
    key.coverUrl = block.coverUrl;
    key.title = block.title;
    key.description = block.description;
    key.aspectRatio = block.aspectRatio;
    key.showWidth = block.showWidth;
    key.showHeight = block.showHeight;
    key.uploadStatus = block.uploadStatus;
    key.uploadError = block.uploadError;
    key.attrs = block.attributes();
    return key;
}

} // namespace zorv::richtext
