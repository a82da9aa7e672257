// Media frames: the sizing rules of image and video frames, stored sizes that are invalid or
// huge, and the guarded resolver call with a throwing resolver or none at all.
#include "widgets/editor_fixtures.h"
#include "widgets/media/media_display_metrics.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorvline_shared/error_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorv::richtext {
namespace {

// Leaves each unspecified size unset: the shown sizes stay nullopt and the pixel sizes default to
// 0, so a row can state only the sizes it is about. The id img reappears in the resolver report's
// text further down.
std::shared_ptr<const ImageBlockNode> image(std::optional<double> showWidth, std::optional<double> showHeight,
                                            qint64 width = 0, qint64 height = 0) {
    ImageBlockFields fields;
    fields.showWidth = showWidth;
    fields.showHeight = showHeight;
    fields.width = width;
    fields.height = height;
    return ImageBlockNode::create(QStringLiteral("img"), fields);
}

// The ratio comes first because most video checks vary only that; the id vid is likewise quoted in
// the resolver report.
std::shared_ptr<const VideoBlockNode> video(std::optional<double> ratio, std::optional<double> showWidth = std::nullopt,
                                            std::optional<double> showHeight = std::nullopt) {
    VideoBlockFields fields;
    fields.aspectRatio = ratio;
    fields.showWidth = showWidth;
    fields.showHeight = showHeight;
    return VideoBlockNode::create(QStringLiteral("vid"), fields);
}

// The ratio comes from the shown sizes when both are usable, then from the pixels, then falls back
// to 2. In the first row 4000 / 2000 gives 2, so a shown height of 300 makes the width 600. Where
// a row stores no usable shown size, the frame fills the available width, or takes 520 when that
// is unbounded. NaN and -5 count as absent, hence 640 by 320 in the last row.
TEST(MediaDisplayMetrics, ImageFrames) {
    const struct {
        const char *name;
        std::shared_ptr<const ImageBlockNode> block;
        std::optional<double> available;
        // Expected results. A stored 3 by 300 has ratio 0.01, which is raised to 0.1; the width of
        // 3 is raised to 96, so the height becomes 96 / 0.1 = 960.
        double ratio, width, height;
    } cases[] = {
        {"shown height and pixels", image(std::nullopt, 300, 4000, 2000), 800, 2.0, 600, 300},
        {"pixels only", image(std::nullopt, std::nullopt, 4000, 3000), 700, 4000.0 / 3000, 700, 525},
        {"nothing known", image(std::nullopt, std::nullopt), 700, 2.0, 700, 350},
        {"nothing known, unbounded", image(std::nullopt, std::nullopt), std::nullopt, 2.0, 520, 260},
        {"narrow", image(std::nullopt, std::nullopt), 50, 2.0, 50, 25},
        {"ratio bounded to 10", image(30, 3), 800, 10.0, 96, 9.6},
        {"ratio bounded to 0.1", image(3, 300), 800, 0.1, 96, 960},
        {"invalid stored sizes", image(NAN, -5, 0, 0), 640, 2.0, 640, 320},
    };
    for (const auto &c : cases) {
        const MediaDisplayMetrics m = MediaDisplayMetrics::resolveImage(*c.block, c.available);
        EXPECT_NEAR(m.aspectRatio, c.ratio, 1e-9) << c.name;
        EXPECT_NEAR(m.displayWidth, c.width, 1e-6) << c.name;
        EXPECT_NEAR(m.displayHeight(), c.height, 1e-6) << c.name;
    }
    const MediaDisplayMetrics narrow = MediaDisplayMetrics::resolveImage(*image(std::nullopt, std::nullopt), 50);
    // The usual lower bound of 96 gives way to the 50 available. Keeping 96 would put the minimum
    // above the maximum and leave no valid range to clamp into.
    EXPECT_EQ(narrow.minWidth, 50);
    EXPECT_EQ(narrow.maxWidth, 50);
    // Resizes clamp into the bounds; the height never drops below 1.
    const MediaDisplayMetrics m = MediaDisplayMetrics::resolveImage(*image(400, 200), 800);
    EXPECT_EQ(m.clampWidth(20), 96);
    EXPECT_EQ(m.clampWidth(5000), 800);
    // Comparisons with NaN are false, so a plain std::clamp would return the NaN; the lower bound
    // has to be chosen explicitly.
    EXPECT_EQ(m.clampWidth(NAN), 96);
    // With nothing stored there is no preference at all, unlike resolveImage, which always needs a
    // width and falls back to 520. Known pixels do give a preference, here 520 for an image 4000
    // wide, and a shown width of 300 is used as it is.
    EXPECT_EQ(preferredImageFrameWidth(*image(std::nullopt, std::nullopt)), std::nullopt);
    EXPECT_EQ(preferredImageFrameWidth(*image(std::nullopt, std::nullopt, 4000, 2000)), 520);
    EXPECT_EQ(preferredImageFrameWidth(*image(300, std::nullopt)), 300);
}

TEST(MediaDisplayMetrics, VideoFrames) {
    // A ratio of 0 counts as unknown and becomes 16:9, while real ratios are held between 1/3 and
    // 4.
    EXPECT_NEAR(MediaDisplayMetrics::resolveVideo(*video(0), 1000).aspectRatio, 16.0 / 9, 1e-9);
    EXPECT_EQ(MediaDisplayMetrics::resolveVideo(*video(10), 1000).aspectRatio, 4.0);
    EXPECT_NEAR(MediaDisplayMetrics::resolveVideo(*video(0.2), 1000).aspectRatio, 1.0 / 3, 1e-9);
    const MediaDisplayMetrics wide = MediaDisplayMetrics::resolveVideo(*video(16.0 / 9), 1000);
    // The height limit of 420 decides here, not the 1000 available: 420 * 16 / 9 = 746.67.
    EXPECT_NEAR(wide.maxWidth, 746.67, 0.01);
    EXPECT_NEAR(wide.displayWidth, 746.67, 0.01);
    EXPECT_NEAR(wide.displayHeight(), 420, 1e-6);
    const MediaDisplayMetrics tall = MediaDisplayMetrics::resolveVideo(*video(9.0 / 16), 1000);
    // The same height limit gives a portrait video 420 * 9 / 16 = 236.25. The minimum also shrinks
    // with the ratio: 96 * 9 / 16 = 54.
    EXPECT_NEAR(tall.maxWidth, 236.25, 1e-6);
    EXPECT_NEAR(tall.minWidth, 54, 1e-6);
    // A shown height alone is enough to fix the width: 200 * 16 / 9 = 355.56.
    EXPECT_NEAR(MediaDisplayMetrics::resolveVideo(*video(16.0 / 9, std::nullopt, 200), 1000).displayWidth, 355.56, 0.01);
    EXPECT_EQ(MediaDisplayMetrics::resolveVideo(*video(16.0 / 9), std::nullopt).displayWidth, 320);
    EXPECT_EQ(preferredVideoFrameWidth(*video(16.0 / 9)), std::nullopt);
    EXPECT_EQ(finiteVideoViewportSize(INFINITY, INFINITY, QSizeF(1200, 800)), QSizeF(1200, 800));
    // One infinite side is enough to use the fallback, and the finite 600 does not survive an
    // empty one. Two finite sides ignore the fallback.
    EXPECT_EQ(finiteVideoViewportSize(INFINITY, 600, QSizeF(0, 0)), QSizeF(0, 0));
    EXPECT_EQ(finiteVideoViewportSize(640, 360, QSizeF(0, 0)), QSizeF(640, 360));
}

TEST(MediaDisplayMetrics, DimensionValidationAndHugeStoredSizes) {
    // The signature is the size in thousandths, rounded: 12.3456 becomes 12345.6 and then 12346.
    EXPECT_EQ(dimensionSignature(12.3456), 12346);
    EXPECT_EQ(dimensionSignature(-1), std::nullopt);
    EXPECT_EQ(dimensionSignature(NAN), std::nullopt);
    EXPECT_EQ(dimensionSignature(INFINITY), std::nullopt);
    // A stored size far beyond the integer range saturates instead of overflowing.
    EXPECT_EQ(dimensionSignature(1e300), std::numeric_limits<qint64>::max());
    // The value itself fits a qint64, but its thousandths, 9.3e18, exceed the maximum of about
    // 9.22e18, so the limit must be checked after scaling.
    EXPECT_EQ(dimensionSignature(9.3e15), std::numeric_limits<qint64>::max());
    // Both sides are finite and positive, yet their quotient overflows to infinity, so the result
    // needs its own check.
    EXPECT_EQ(aspectRatioForDimensions(1e300, 1e-300), std::nullopt);
    EXPECT_EQ(boundedImageAspectRatio(0), std::nullopt);
    EXPECT_EQ(nonNegativeFiniteDimension(0), 0);
    EXPECT_EQ(positiveFiniteDimension(0), std::nullopt);
}

TEST(MediaDisplayMetrics, CacheKeysFollowWhatMatters) {
    VideoBlockFields fields;
    fields.title = QStringLiteral("A");
    const auto a = VideoBlockNode::create(QStringLiteral("v"), fields);
    fields.title = QStringLiteral("B");
    const auto b = VideoBlockNode::create(QStringLiteral("v"), fields);
    // Both nodes share the id v, so only the title can tell the keys apart.
    EXPECT_NE(VideoMediaResolverCacheKey::of(*a, nullptr, VideoMediaRenderPosition::inlineFrame),
              VideoMediaResolverCacheKey::of(*b, nullptr, VideoMediaRenderPosition::inlineFrame));
    const auto again = a->withAttributes(BlockAttributes{});
    // Empty attributes change nothing the key covers, so an already resolved video can be reused.
    EXPECT_EQ(VideoMediaResolverCacheKey::of(*a, nullptr, VideoMediaRenderPosition::inlineFrame),
              VideoMediaResolverCacheKey::of(*again->as<VideoBlockNode>(), nullptr, VideoMediaRenderPosition::inlineFrame));
    EXPECT_NE(VideoMediaResolverCacheKey::of(*a, nullptr, VideoMediaRenderPosition::inlineFrame),
              VideoMediaResolverCacheKey::of(*a, nullptr, VideoMediaRenderPosition::dialog));
}

class ThrowingResolver final : public ZorvRichTextMediaResolver {
public:
    std::unique_ptr<BlockRenderNode> resolve(const EditorViewContext &, const BlockNode &,
                                             ZorvRichTextVideoMediaResolveEntry entry) override {
        // Recorded before the throw, so the entry can still be read after the failed call.
        entries.push_back(entry);
        throw std::runtime_error("no player");
    }
    std::vector<ZorvRichTextVideoMediaResolveEntry> entries;
};

TEST(MediaResolve, AThrowingResolverIsReportedOnceAndNoResolverMeansNoMedia) {
    std::vector<ToolkitErrorReport> reports;
    const ToolkitErrorHook previous = setToolkitErrorHook([&](const ToolkitErrorReport &r) { reports.push_back(r); });
    BlockRenderContext context;
    context.block = image(std::nullopt, std::nullopt);
    EditorViewContext view;
    // No resolver: no media and no failure, never a call.
    const MediaResolveResult none = resolveMediaWithStatus(view, context);
    EXPECT_EQ(none.media, nullptr);
    EXPECT_FALSE(none.failed);
    EXPECT_TRUE(reports.empty());

    auto resolver = std::make_shared<ThrowingResolver>();
    context.mediaResolver = resolver;
    // The exception must not leave this call; it turns into the failed flag, which separates this
    // null media from the one without a resolver.
    const MediaResolveResult failed = resolveMediaWithStatus(view, context);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.media, nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].library, QStringLiteral("zorv_richtext"));
    EXPECT_EQ(reports[0].context,
              QStringLiteral("MediaResolver.resolve threw for block img (BlockType.image); falling back to placeholder."));

    context.block = video(16.0 / 9);
    resolveVideoMediaWithStatus(view, context, VideoMediaRenderPosition::dialog);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].context,
              QStringLiteral("MediaResolver.resolve threw for block vid (BlockType.video) at dialog; falling back to placeholder."));
    // The details are built only when the collector is called. The block carries no project frame,
    // which shows as a dash.
    const auto info = reports[1].informationCollector();
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0]->text, QStringLiteral("render position: dialog"));
    EXPECT_EQ(info[1]->text, QStringLiteral("first project frame: -"));
    EXPECT_EQ(resolver->entries.back(), ZorvRichTextVideoMediaResolveEntry::dialog);
    setToolkitErrorHook(previous);
}

} // namespace
} // namespace zorv::richtext
