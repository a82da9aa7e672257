// The preview viewport: its height, the fit and its scheduling, and wheel zoom.
#include "mermaid_component_widget.h"
#include "mermaid_fixtures.h"

#include "widgets/mermaid/mermaid_preview_viewport.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::richtext::mermaid {
namespace {

// Builds the diagram once just to learn its content size, which is the one part of it that goes
// into the preview data. The 960 by 540 passed to the build is independent of the size of the
// viewport under test.
MermaidPreviewData previewOf(const QString &code, const QString &theme = QStringLiteral("default")) {
    const MermaidStylePtr style = mermaidStyleForTheme(theme);
    const MermaidRenderedDiagram diagram = buildMermaidDiagram(code, style, QSizeF(960, 540));
    return MermaidPreviewData{code, theme, style, diagram.contentSize()};
}

// Takes the content size as given and builds no diagram, so a test can pick numbers that make the
// fit easy to work out, even sizes like 1e7 that would be awkward to reach with real code. The
// code text counts as well: the fit tests below pass a second text to force a new fit.
MermaidPreviewData sizedPreview(double width, double height, const QString &code = QStringLiteral("graph TD\nA --> B")) {
    return MermaidPreviewData{code, QStringLiteral("default"), MermaidStyle::dark(), QSizeF(width, height)};
}

// The height is 9/16 of the width, kept between 180 and 520, and the caller's maximum wins over
// both. 800 gives 450; 1200 would give 675 and stops at 520; 200 would give 112.5 and rises to
// 180. With a maximum of 100 even the floor gives way, a maximum of 0 still leaves a height of 1,
// and NaN counts as no maximum.
TEST(MermaidPreviewViewport, HeightFollowsTheWidthWithinAFloorAndACap) {
    struct Case {
        double maxHeight;
        double width;
        double height;
    };
    const Case cases[] = {
        {kMermaidUnbounded, 800, 450}, {kMermaidUnbounded, 1200, 520}, {kMermaidUnbounded, 200, 180},
        {100, 800, 100},               {100, 50, 100},                 {300, 800, 300},
        {300, 100, 180},               {0, 800, 1},                    {std::nan(""), 800, 450},
    };
    // The table lists the maximum first, while the constraints take the width first, so the two
    // are swapped here.
    for (const Case &c : cases)
        EXPECT_NEAR(MermaidPreviewViewport::resolveViewportHeight(MermaidConstraints{c.width, c.maxHeight}, c.width),
                    c.height, 1e-9)
            << c.maxHeight << " " << c.width;
}

// The fit keeps 20 free on each side and takes the smaller of the two ratios. For 250 by 161.2 in
// 800 by 450 these are 760 / 250 = 3.04 and 410 / 161.2 = 2.54, so the height decides.
TEST(MermaidPreviewViewport, FitScaleAndMatrix) {
    struct Case {
        QSizeF content;
        QSizeF viewport;
        double scale;
    };
    // A side of 0 drops out of the comparison, so {0, 205} is fitted by height alone: 410 / 205 =
    // 2. With no usable side, or a negative one, the scale is 1. Tiny content would get 410 / 10 =
    // 41 and is held at 5. A 20 by 20 viewport is smaller than its own margins, yet the scale
    // stays positive.
    const Case cases[] = {
        {{250, 161.2}, {800, 450}, 410 / 161.2},
        {{40000, 20000}, {800, 450}, 760.0 / 40000},
        {{0, 0}, {800, 450}, 1},
        {{0, 205}, {800, 450}, 2},
        {{10, 10}, {800, 450}, 5},
        {{100, 100}, {20, 20}, 0.01},
        {{-5, 10}, {800, 450}, 1},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(MermaidPreviewViewport::fitScaleFor(c.content, c.viewport), c.scale, 1e-9)
            << c.content.width() << "x" << c.content.height();

    // The scaled content is about 635.9 by 410, so the space left over is split into 82.1 on the
    // left and 20 at the top. The looser tolerance on dx allows for the rounded 82.1.
    const QTransform fit = MermaidPreviewViewport::buildFitMatrix(QSizeF(250, 161.2), QSizeF(800, 450));
    EXPECT_NEAR(fit.m11(), 410 / 161.2, 1e-9);
    EXPECT_NEAR(fit.m22(), 410 / 161.2, 1e-9);
    EXPECT_NEAR(fit.dx(), 82.1, 0.05);
    EXPECT_NEAR(fit.dy(), 20.0, 1e-9);
    // The content's centre lands on the viewport's centre.
    const QPointF centre = fit.map(QPointF(125, 80.6));
    EXPECT_NEAR(centre.x(), 400, 1e-9);
    EXPECT_NEAR(centre.y(), 225, 1e-9);
}

// The lower zoom limit is 0.05 unless the fit itself is smaller; then the fit becomes the limit,
// or else the fitted view would already lie outside the permitted range. 40000 wide fits at 760 /
// 40000 = 0.019. 1e7 would fit at 0.000041, and there the limit stops at 0.001.
TEST(MermaidPreviewViewport, MinimumScaleFollowsTheFit) {
    MermaidPreviewViewport small(sizedPreview(250, 161.2), MermaidViewTheme::dark());
    small.layout(MermaidConstraints{800});
    EXPECT_NEAR(small.minimumScale(), 0.05, 1e-12);
    MermaidPreviewViewport huge(sizedPreview(40000, 20000), MermaidViewTheme::dark());
    EXPECT_EQ(huge.layout(MermaidConstraints{800}), QSizeF(800, 450));
    EXPECT_NEAR(huge.minimumScale(), 0.019, 1e-12);
    MermaidPreviewViewport enormous(sizedPreview(1e7, 1e7), MermaidViewTheme::dark());
    enormous.layout(MermaidConstraints{800});
    EXPECT_NEAR(enormous.minimumScale(), 0.001, 1e-12);
    // No width given: 400 wide.
    MermaidPreviewViewport open(sizedPreview(250, 161.2), MermaidViewTheme::dark());
    EXPECT_EQ(open.layout(MermaidConstraints{}), QSizeF(400, 225));
}

// Two keys drive the fit: a pending one, set by layout, and an applied one, set when the callback
// after the frame has run. Layout schedules a fit when its key differs from both, which is why
// repeated layouts neither queue a second fit nor throw away the user's zoom.
TEST(MermaidPreviewViewport, FitsAfterTheNextFrameAndKeepsTheUsersZoomForTheSameKey) {
    MermaidPreviewViewport viewport(sizedPreview(250, 161.2), MermaidViewTheme::dark());
    test::MermaidComponentWidget widget(viewport);
    // The height of 10 is deliberately wrong: relayout has to replace it with the 450 that belongs
    // to a width of 800.
    widget.resize(800, 10);
    widget.relayout();
    EXPECT_EQ(widget.height(), 450);
    // Scheduled, not applied: the fit waits for the frame.
    EXPECT_TRUE(viewport.transformation().isIdentity());
    ASSERT_TRUE(viewport.pendingFitKey().has_value());
    widget.renderFrame();
    const QTransform fitted = MermaidPreviewViewport::buildFitMatrix(QSizeF(250, 161.2), QSizeF(800, 450));
    EXPECT_EQ(viewport.transformation(), fitted);
    ASSERT_TRUE(viewport.appliedFitKey().has_value());
    EXPECT_FALSE(viewport.pendingFitKey().has_value());

    // The user zooms; rebuilding with the same code, frame and content keeps it.
    viewport.zoomAt(QPointF(400, 225), 1.5);
    const QTransform zoomed = viewport.transformation();
    EXPECT_NE(zoomed, fitted);
    widget.relayout();
    widget.renderFrame();
    // No callback is waiting because the key equals the applied one. Without that comparison each
    // relayout would undo the zoom.
    EXPECT_EQ(widget.pendingCallbacks(), 0);
    EXPECT_EQ(viewport.transformation(), zoomed);

    // A new width refits once, after the next frame, and drops the zoom.
    widget.resize(1000, widget.height());
    widget.relayout();
    EXPECT_EQ(viewport.transformation(), zoomed);
    EXPECT_EQ(widget.pendingCallbacks(), 1);
    widget.relayout(); // the same new key: no second fit
    EXPECT_EQ(widget.pendingCallbacks(), 1);
    widget.renderFrame();
    // 1000 wide would give 562.5, so the fit is expected against the capped height of 520.
    EXPECT_EQ(viewport.transformation(), MermaidPreviewViewport::buildFitMatrix(QSizeF(250, 161.2), QSizeF(1000, 520)));

    // The same preview data again keeps the zoom.
    viewport.zoomAt(QPointF(10, 10), 2);
    const QTransform userZoom = viewport.transformation();
    viewport.setPreviewData(sizedPreview(250, 161.2));
    widget.relayout();
    widget.renderFrame();
    EXPECT_EQ(viewport.transformation(), userZoom);
    // New code clears both keys: going back to the key applied before fits again.
    viewport.setPreviewData(sizedPreview(250, 161.2, QStringLiteral("graph TD\nA --> C")));
    viewport.setPreviewData(sizedPreview(250, 161.2));
    widget.relayout();
    widget.renderFrame();
    EXPECT_EQ(viewport.transformation(), MermaidPreviewViewport::buildFitMatrix(QSizeF(250, 161.2), QSizeF(1000, 520)));

    // A callback that finds the viewport hidden, or gone, does nothing.
    struct CollectingHost final : MermaidComponentHost {
        std::vector<std::function<void()>> callbacks;
        void requestRepaint() override {}
        void requestRebuild() override {}
        void addPostFrameCallback(std::function<void()> callback) override { callbacks.push_back(std::move(callback)); }
        void requestFocus() override {}
        void setCursor(Qt::CursorShape) override {}
    } stub;
    MermaidPreviewViewport hidden(sizedPreview(100, 100), MermaidViewTheme::dark());
    hidden.mount(&stub);
    hidden.layout(MermaidConstraints{600});
    hidden.unmount();
    // Held by pointer so that it can be destroyed while its callback is still queued. The callback
    // must notice this without touching the viewport's memory.
    auto doomed = std::make_unique<MermaidPreviewViewport>(sizedPreview(100, 100), MermaidViewTheme::dark());
    doomed->mount(&stub);
    doomed->layout(MermaidConstraints{600});
    doomed.reset();
    ASSERT_EQ(stub.callbacks.size(), 2u);
    for (auto &callback : stub.callbacks)
        callback();
    EXPECT_TRUE(hidden.transformation().isIdentity());
    EXPECT_TRUE(hidden.pendingFitKey().has_value()); // fitted once shown again
}

// The scale factor is exp(-delta * 0.0014), so equal steps in and out cancel: 100 multiplies by
// exp(-0.14), about 0.87, and -100 brings the scale back. The point under the pointer has to stay
// in place throughout.
TEST(MermaidPreviewViewport, WheelZoomsAboutThePointerWithinTheLimits) {
    MermaidPreviewViewport viewport(sizedPreview(250, 161.2), MermaidViewTheme::dark());
    test::MermaidComponentWidget widget(viewport);
    widget.resize(800, 10);
    widget.relayout();
    widget.renderFrame();
    // Each event gets a resolver of its own. The viewport registers its claim in wheel(), and the
    // test then calls resolve() to let the claim win. Both are expected to return true even for
    // zero or NaN deltas: the event is taken although nothing zooms.
    auto scroll = [&](QPointF delta, QPointF at = QPointF(300, 200)) {
        MermaidPointerSignalResolver resolver;
        EXPECT_TRUE(viewport.wheel(MermaidWheelEvent{at, delta, &resolver}));
        EXPECT_TRUE(resolver.resolve());
    };
    const double fit = MermaidPreviewViewport::maxScaleOnAxis(viewport.transformation());
    const QPointF pointer(300, 200);
    // The inverse matrix turns the pointer's position into the content point beneath it. Mapping
    // that point forward after the zoom must give the pointer's position again.
    const QPointF under = viewport.transformation().inverted().map(pointer);
    scroll(QPointF(0, 100));
    EXPECT_NEAR(MermaidPreviewViewport::maxScaleOnAxis(viewport.transformation()), fit * std::exp(-0.14), 1e-9);
    EXPECT_NEAR(std::exp(-0.14), 0.87, 0.005);
    const QPointF after = viewport.transformation().map(under);
    EXPECT_NEAR(after.x(), pointer.x(), 1e-9);
    EXPECT_NEAR(after.y(), pointer.y(), 1e-9);

    // Horizontal only: the horizontal delta zooms (scrolling left zooms in).
    scroll(QPointF(-100, 0));
    EXPECT_NEAR(MermaidPreviewViewport::maxScaleOnAxis(viewport.transformation()), fit, 1e-9);

    // In past 5 stops at 5; out stops at the minimum scale.
    for (int i = 0; i < 40; ++i)
        scroll(QPointF(0, -500));
    EXPECT_NEAR(MermaidPreviewViewport::maxScaleOnAxis(viewport.transformation()), 5, 1e-9);
    const QTransform atMost = viewport.transformation();
    scroll(QPointF(0, -500));
    // Exact equality: at the limit the translation must not creep either, or the picture would
    // slide while the scale stands still.
    EXPECT_EQ(viewport.transformation(), atMost);
    for (int i = 0; i < 60; ++i)
        scroll(QPointF(0, 500));
    EXPECT_NEAR(MermaidPreviewViewport::maxScaleOnAxis(viewport.transformation()), 0.05, 1e-9);

    // A step too small to see, and deltas that are no numbers, change nothing.
    const QTransform before = viewport.transformation();
    viewport.zoomAt(QPointF(1, 1), 1.00005);
    scroll(QPointF(0, 0));
    scroll(QPointF(0, std::nan("")));
    scroll(QPointF(0, std::numeric_limits<double>::infinity()));
    viewport.zoomAt(QPointF(1, 1), -2);
    EXPECT_EQ(viewport.transformation(), before);
    // A focal point that is no number zooms about the centre.
    scroll(QPointF(0, -100), QPointF(std::nan(""), 0));
    EXPECT_GT(MermaidPreviewViewport::maxScaleOnAxis(viewport.transformation()), 0.05);
    // A degenerate transformation is left alone.
    viewport.setTransformation(QTransform(0, 0, 0, 0, 0, 0));
    scroll(QPointF(0, 100));
    EXPECT_EQ(viewport.transformation(), QTransform(0, 0, 0, 0, 0, 0));
}

TEST(MermaidPreviewViewport, TakesTheWheelFromTheScrollingAreaAroundIt) {
    // The viewport outlives the host widget that the area owns (the host unmounts it when it goes).
    MermaidPreviewViewport viewport(previewOf(test::sampleFlowchartCode()), MermaidViewTheme::dark());
    QScrollArea area;
    area.resize(820, 300);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *host = new test::MermaidComponentWidget(viewport);
    host->setMinimumSize(800, 450);
    column->addWidget(host);
    // Makes the column far taller than the area's 300, so that there is something to scroll.
    // Without a range the bar could not move and the check on it would prove nothing.
    column->addSpacing(1200);
    area.setWidget(content);
    area.show();
    host->resize(800, 450);
    host->relayout();
    host->renderFrame();
    const QTransform fitted = viewport.transformation();
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int scrolled = bar->value();

    // Qt reports turning the wheel down as a negative angle, whereas a positive delta zooms out in
    // the viewport. The host has to flip the sign, and -120 therefore ends in a smaller scale.
    QWheelEvent wheel(QPointF(400, 200), host->mapToGlobal(QPointF(400, 200)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt passes a wheel event that a widget leaves unaccepted on to its parent, so the bar stays
    // put when the host accepts the event.
    QApplication::sendEvent(host, &wheel);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_LT(MermaidPreviewViewport::maxScaleOnAxis(viewport.transformation()),
              MermaidPreviewViewport::maxScaleOnAxis(fitted));
    EXPECT_GT(host->focusRequests(), 0);

    // Dragging pans by the pointer's movement.
    const QTransform start = viewport.transformation();
    viewport.pointer(MermaidPointerEvent{MermaidPointerEvent::Type::press, QPointF(100, 100), Qt::LeftButton});
    viewport.pointer(MermaidPointerEvent{MermaidPointerEvent::Type::move, QPointF(130, 90), Qt::LeftButton});
    viewport.pointer(MermaidPointerEvent{MermaidPointerEvent::Type::release, QPointF(130, 90), Qt::NoButton});
    // The movement is added in viewport pixels, whatever the scale: from (100, 100) to (130, 90)
    // shifts the translation by 30 and -10.
    EXPECT_NEAR(viewport.transformation().dx() - start.dx(), 30, 1e-9);
    EXPECT_NEAR(viewport.transformation().dy() - start.dy(), -10, 1e-9);
    EXPECT_EQ(host->lastCursor(), Qt::OpenHandCursor);
}

TEST(MermaidPreviewViewport, PaintsTheFittedDiagramInARoundedFrame) {
    MermaidPreviewViewport viewport(previewOf(test::sampleFlowchartCode()), MermaidViewTheme::dark());
    test::MermaidComponentWidget widget(viewport);
    widget.resize(800, 10);
    widget.relayout();
    // The fit is applied after the frame is drawn, so this first picture still shows the unfitted
    // content and is thrown away.
    widget.renderFrame(); // applies the fit
    const QImage frame = widget.renderFrame();
    test::saveCapture(frame, QStringLiteral("zorv_richtext_mermaid_preview_viewport.png"));
    EXPECT_EQ(frame.pixel(40, 450), 0xFF1E1E1Eu);   // diagram background inside the frame
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);       // outside the rounded corner
    // An error inside the view shows inline, in the theme's error colour.
    MermaidPreviewViewport broken(MermaidPreviewData{QStringLiteral("classDiagram"), QStringLiteral("default"),
                                                     MermaidStyle::dark(), QSizeF(300, 100)},
                                  MermaidViewTheme::dark());
    test::MermaidComponentWidget brokenHost(broken);
    brokenHost.resize(400, 10);
    brokenHost.relayout();
    ASSERT_TRUE(broken.diagramView().error().has_value());
    EXPECT_NE(broken.diagramView().errorView(), nullptr);
}

} // namespace
} // namespace zorv::richtext::mermaid
