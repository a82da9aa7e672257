// The diagram code block: its render state machine with a timer fired by hand, the
// contents it shows, the numbered source and captures of its panel.
#include "mermaid_component_widget.h"
#include "mermaid_fixtures.h"

#include "widgets/mermaid/mermaid_code_block_widget.h"
#include "zorv_richtext/block_node.h"

#include "testsupport/drawn_text_sizes.h"
#include "testsupport/test_support.h"
#include "zorv_ui/text_scale.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QSemaphore>
#include <QTextLayout>

#include <atomic>
#include <thread>

namespace zorv::richtext::mermaid {
namespace {

using Content = MermaidCodeBlockWidget::Content;

// The widget owns the timer, but the state behind it is shared with the test, which can so read
// the counters and fire or clear the callback after handing the timer over, even once the widget
// is destroyed.
class ManualTimer final : public MermaidRenderTimer {
public:
    struct State {
        // A set callback is the one sign that a render is pending; isActive() reads nothing else.
        // Some tests clear it by hand, which drops the pending render without touching the
        // counters.
        std::function<void()> callback;
        std::chrono::milliseconds delay{0};
        int starts = 0;
        // Counts just the cancels that hit a pending callback, so cancelling an idle timer leaves
        // it unchanged.
        int cancels = 0;
    };
    explicit ManualTimer(std::shared_ptr<State> state) : _state(std::move(state)) {}
    // The delay is recorded and never waited for. A start over a pending callback replaces it and
    // does not count as a cancel.
    void start(std::chrono::milliseconds delay, std::function<void()> callback) override {
        _state->callback = std::move(callback);
        _state->delay = delay;
        ++_state->starts;
    }
    void cancel() override {
        if (_state->callback)
            ++_state->cancels;
        _state->callback = nullptr;
    }
    bool isActive() const override { return bool(_state->callback); }

private:
    std::shared_ptr<State> _state;
};

// Fires the pending render, as the debounce would.
bool fire(ManualTimer::State &timer) {
    // With nothing pending this is a harmless no-op, so tests may call it for blank code too; the
    // result tells whether a render was due.
    if (!timer.callback)
        return false;
    // The callback is taken out and the slot cleared before the call, because the callback may
    // start the timer again, as it does after a stale result. Clearing afterwards would wipe that
    // new request.
    auto callback = std::move(timer.callback);
    timer.callback = nullptr;
    callback();
    return true;
}

// The default id also shows up in the view key the tests look for,
// "zorv-richtext-mermaid-block-blk1". Edits keep the same id, so successive blocks differ in their
// code alone.
std::shared_ptr<const CodeBlockNode> mermaidBlock(const QString &code, const QString &id = QStringLiteral("blk1")) {
    return CodeBlockNode::create(id, CodeBlockFields{code, QStringLiteral("mermaid")});
}

// Holds a widget together with the state of its timer. The state is created by its member
// initializer before the constructor body runs, so it exists when the widget's timer is built on
// it.
struct CodeBlockFixture {
    std::shared_ptr<ManualTimer::State> timer = std::make_shared<ManualTimer::State>();
    std::unique_ptr<MermaidCodeBlockWidget> widget;

    explicit CodeBlockFixture(const QString &code, MermaidViewTheme theme = MermaidViewTheme::light(),
                              bool withSource = false) {
        // Builds run at once, so that firing the timer finishes the render.
        widget = std::make_unique<MermaidCodeBlockWidget>(configuration(code, theme, withSource),
                                                          std::make_unique<ManualTimer>(timer),
                                                          createInlineMermaidRenderRunner());
    }
    // Static, so that a test can build a widget with another runner from the same configuration
    // without making a fixture.
    static MermaidCodeBlockConfiguration configuration(const QString &code, MermaidViewTheme theme = MermaidViewTheme::light(),
                                                       bool withSource = false) {
        MermaidCodeBlockConfiguration configuration;
        configuration.block = mermaidBlock(code);
        configuration.theme = std::move(theme);
        // With no source builder, source mode falls back to the widget's own numbered panel.
        if (withSource)
            configuration.sourceBuilder = [](const MermaidCodeBlockSourceControls &scope) {
                return std::make_unique<EditorSourceStandIn>(scope);
            };
        return configuration;
    }
    // Starts from the widget's current configuration and swaps just the block, so the theme and
    // the source builder survive the edit.
    void edit(const QString &code) {
        MermaidCodeBlockConfiguration next = widget->configuration();
        next.block = mermaidBlock(code);
        widget->setConfiguration(std::move(next));
    }

    // Stands in for the editor's code block view: a grey box that keeps the scope.
    class EditorSourceStandIn final : public MermaidComponent {
    public:
        explicit EditorSourceStandIn(MermaidCodeBlockSourceControls scope) : scope(std::move(scope)) {}
        QSizeF layout(const MermaidConstraints &constraints) override {
            // Takes the full width when it is bounded and 600 otherwise. The fixed height of 120
            // is what the source mode test expects as the height of the whole host.
            setSize(QSizeF(MermaidConstraints::isBounded(constraints.maxWidth) ? constraints.maxWidth : 600, 120));
            return size();
        }
        void paint(QPainter &painter) const override { painter.fillRect(QRectF(QPointF(), size()), Qt::gray); }
        // Kept public so that a test can call onShowPreview() as the editor's own button would.
        MermaidCodeBlockSourceControls scope;
    };
};

const QString kFlowchart = QStringLiteral("graph TD\nA[开始] --> B{OK?}\nB -->|是| C");

// The toolbar's badge is chrome: made after the kit's text scale was set (a start with a larger
// font size), it draws at the scale times its size at 1.
TEST(MermaidCodeBlock, TheToolbarBadgeDrawsAtTheKitsTextScale) {
    // A shared_ptr runs its deleter even when it holds null, so the scale goes back to 1.0 on
    // every way out, including the early return of a failed ASSERT. Otherwise later tests in the
    // process would inherit the scale.
    const std::shared_ptr<void> restore(nullptr, [](void *) { ui::setTextScale(1.0); });
    auto badgeSize = [](double scale) {
        // The scale must be set before the fixture is made, since the case under test is a widget
        // created under a scale already in force.
        ui::setTextScale(scale);
        CodeBlockFixture block(kFlowchart);
        MermaidConstraints constraints;
        constraints.maxWidth = 600;
        const QSizeF size = block.widget->layout(constraints);
        // The device records the size of each drawn text instead of giving an image to inspect.
        // Its own size is kept to at least 1 by 1.
        zorv::test::DrawnTextSizeDevice device(size.toSize().expandedTo(QSize(1, 1)));
        QPainter painter(&device);
        block.widget->paint(painter);
        painter.end();
        return device.engine.sizes.value(QStringLiteral("Mermaid"), 0);
    };
    const double plain = badgeSize(1.0);
    // A badge that was not drawn yields 0. Without this check, 0 against 0 * 1.25 would pass
    // below.
    ASSERT_GT(plain, 0);
    // The tolerance leaves room for rounding: a plain size of 12 expects 15 and accepts 14 to 16,
    // so an unscaled 12 still fails.
    EXPECT_NEAR(badgeSize(1.25), plain * 1.25, 1.0);
}

TEST(MermaidCodeBlock, StartsInSourceModeWithARenderScheduled) {
    CodeBlockFixture block(kFlowchart);
    EXPECT_TRUE(block.widget->isSourceMode());
    EXPECT_EQ(block.widget->content(), Content::numberedSource);
    // Construction alone schedules the render, with the debounce delay and request id 1; neither a
    // layout nor a switch to the preview is needed.
    EXPECT_EQ(block.timer->delay, std::chrono::milliseconds(300));
    EXPECT_TRUE(block.widget->isQueued());
    EXPECT_EQ(block.widget->requestId(), 1);
    ASSERT_TRUE(fire(*block.timer));
    EXPECT_EQ(block.widget->renderCount(), 1);
    ASSERT_TRUE(block.widget->previewData().has_value());
    EXPECT_EQ(block.widget->previewData()->code, kFlowchart);
    EXPECT_EQ(block.widget->previewData()->theme, QStringLiteral("default"));
    // The view theme is the light one, yet the diagram is styled dark. The pointers are compared,
    // so MermaidStyle::dark() has to return the same instance on each call.
    EXPECT_EQ(block.widget->previewData()->style.get(), MermaidStyle::dark().get());
    // Ready before the user asks: the preview shows at once.
    block.widget->showPreview();
    EXPECT_EQ(block.widget->content(), Content::preview);
    // Switching modes must not ask for a render when the data for this code is already there.
    EXPECT_FALSE(block.timer->callback);
}

TEST(MermaidCodeBlock, ThreeEditsWithinTheDebounceRenderOnceForTheLastText) {
    CodeBlockFixture block(QStringLiteral("graph TD\nA"));
    block.widget->showPreview();
    EXPECT_EQ(block.widget->content(), Content::progress);
    EXPECT_EQ(block.widget->statusTitle(), QStringLiteral("正在准备 Mermaid 预览"));
    EXPECT_EQ(block.widget->statusDetail(), QStringLiteral("解析完成后会自动切换到图表预览。"));
    block.edit(QStringLiteral("graph TD\nA-"));
    block.edit(QStringLiteral("graph TD\nA--"));
    block.edit(QStringLiteral("graph TD\nA-->B"));
    // One start comes from construction and one from each of the three edits. Each edit first
    // cancels the request before it, which gives three cancels; showPreview() adds neither.
    EXPECT_EQ(block.timer->starts, 4);
    EXPECT_EQ(block.timer->cancels, 3);
    EXPECT_EQ(block.widget->renderCount(), 0);
    ASSERT_TRUE(fire(*block.timer));
    // A render whose text is still current leaves nothing behind in the timer.
    EXPECT_FALSE(fire(*block.timer));
    EXPECT_EQ(block.widget->renderCount(), 1);
    EXPECT_EQ(block.widget->previewData()->code, QStringLiteral("graph TD\nA-->B"));
    EXPECT_EQ(block.widget->content(), Content::preview);
}

TEST(MermaidCodeBlock, AStaleResultIsDroppedAndRescheduled) {
    CodeBlockFixture block(kFlowchart);
    block.widget->showPreview();
    // The text changes while the render runs (an edit arriving meanwhile).
    bool edited = false;
    // The inline runner calls this inside fire(), so the edit below reaches the widget in the
    // middle of its own render.
    block.widget->buildPreviewData = [&](const QString &code) {
        EXPECT_TRUE(block.widget->isRendering());
        EXPECT_EQ(block.widget->statusTitle(), QStringLiteral("正在解析 Mermaid 图表"));
        // Just the first build edits the text. If each build did, each would make its own result
        // stale and the block would never settle.
        if (!edited) {
            edited = true;
            block.edit(QStringLiteral("graph LR\nX --> Y"));
            // The edit's own render waits for the debounce.
            block.timer->callback = nullptr;
        }
        // The code passed in is the text the render began with, not the edited one, so this result
        // is outdated when it returns.
        return block.widget->defaultBuildPreviewData(code);
    };
    ASSERT_TRUE(fire(*block.timer));
    EXPECT_FALSE(block.widget->previewData().has_value()); // the result for the old text is dropped
    EXPECT_FALSE(block.widget->isRendering());
    EXPECT_TRUE(block.widget->isQueued());
    // The edit's own request was cleared inside the build, so a callback here can only come from
    // the widget noticing the stale result.
    EXPECT_TRUE(block.timer->callback); // rescheduled
    EXPECT_EQ(block.widget->content(), Content::progress);
    ASSERT_TRUE(fire(*block.timer));
    ASSERT_TRUE(block.widget->previewData().has_value());
    EXPECT_EQ(block.widget->previewData()->code, QStringLiteral("graph LR\nX --> Y"));

    // A failure for an outdated text is dropped the same way.
    bool failedOnce = false;
    block.widget->buildPreviewData = [&](const QString &code) -> MermaidPreviewData {
        if (!failedOnce) {
            failedOnce = true;
            block.edit(QStringLiteral("graph TD\nP --> Q"));
            block.timer->callback = nullptr;
            // The error belongs to "broken", but by now the block holds "P --> Q", so it must not
            // be shown for the new text.
            throw MermaidFormatError(QStringLiteral("old"));
        }
        return block.widget->defaultBuildPreviewData(code);
    };
    // This edit schedules the build that throws. The first fire() below runs it and drops its
    // failure; the second renders the text set meanwhile.
    block.edit(QStringLiteral("graph TD\nbroken"));
    ASSERT_TRUE(fire(*block.timer));
    EXPECT_FALSE(block.widget->errorText().has_value());
    ASSERT_TRUE(fire(*block.timer));
    EXPECT_EQ(block.widget->previewData()->code, QStringLiteral("graph TD\nP --> Q"));
}

TEST(MermaidCodeBlock, TheBuildRunsOffTheUiThreadAndThePreviewPaintsItsResult) {
    // A build held until the test lets it go: the timer's callback returns meanwhile.
    auto timer = std::make_shared<ManualTimer::State>();
    // No runner is passed, so the widget uses its default one, which builds on another thread.
    auto widget = std::make_unique<MermaidCodeBlockWidget>(CodeBlockFixture::configuration(kFlowchart),
                                                           std::make_unique<ManualTimer>(timer));
    // The host refers to the widget without owning it, so it has to be destroyed first, as the end
    // of this test does.
    auto host = std::make_unique<test::MermaidComponentWidget>(*widget);
    host->resize(760, 10);
    widget->showPreview();
    QSemaphore release;
    // Atomic because the build thread writes it while the test owns it. It starts as true, so the
    // check below fails unless a build really ran elsewhere.
    std::atomic<bool> onUiThread{true};
    const auto ui = std::this_thread::get_id();
    // The builder uses the static previewDataFor() and captures nothing of the widget, so it can
    // run on the other thread without touching widget state.
    widget->buildPreviewData = [&release, &onUiThread, ui](const QString &code) {
        onUiThread = std::this_thread::get_id() == ui;
        // The wait ends after five seconds at the latest, so a failed assertion before the release
        // cannot hang the build for good.
        release.tryAcquire(1, 5000);
        return MermaidCodeBlockWidget::previewDataFor(code, QStringLiteral("default"));
    };
    ASSERT_TRUE(fire(*timer));
    EXPECT_TRUE(widget->isRendering());
    EXPECT_EQ(widget->content(), Content::progress);
    EXPECT_EQ(widget->statusTitle(), QStringLiteral("正在解析 Mermaid 图表"));
    host->relayout();
    host->renderFrame(); // the UI paints while the build runs
    release.release();
    // fire() returned while the build was still held, so the result has to be waited for here,
    // unlike with the inline runner.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !widget->isRendering(); }));
    EXPECT_FALSE(onUiThread);
    ASSERT_EQ(widget->content(), Content::preview);
    ASSERT_TRUE(widget->previewData()->diagram);
    host->relayout();
    host->renderFrame();
    // The view paints the diagram the build laid out: nothing is parsed on the UI thread.
    ASSERT_NE(widget->viewport(), nullptr);
    // A count of zero is what separates reusing the build's diagram from parsing the same code
    // again while painting, which would look identical.
    EXPECT_EQ(widget->viewport()->diagramView().parseCount(), 0);
    ASSERT_NE(widget->viewport()->diagramView().diagram(), nullptr);
    EXPECT_EQ(widget->viewport()->diagramView().diagram()->result, widget->previewData()->diagram->result);

    // An edit while the build runs: the old result is dropped and the new text rendered.
    widget->buildPreviewData = [&release](const QString &code) {
        // Each build takes one permit, so every release() below lets exactly one held build go on.
        release.tryAcquire(1, 5000);
        return MermaidCodeBlockWidget::previewDataFor(code, QStringLiteral("default"));
    };
    MermaidCodeBlockConfiguration next = widget->configuration();
    next.block = mermaidBlock(QStringLiteral("graph LR\nX --> Y"));
    widget->setConfiguration(next);
    ASSERT_TRUE(fire(*timer));
    next.block = mermaidBlock(QStringLiteral("graph LR\nP --> Q"));
    widget->setConfiguration(next);
    // The build for "X --> Y" is still held. Firing now starts no second build beside it; the
    // request is just remembered.
    ASSERT_TRUE(fire(*timer)); // asked for while one runs: queued
    EXPECT_TRUE(widget->isQueued());
    release.release();
    // The end of the stale build is seen by the timer being armed again, since no preview data or
    // error appears to wait for.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return bool(timer->callback); })); // the stale one rescheduled
    // Neither the first flowchart's data nor the dropped "X --> Y" result may remain once the code
    // has changed.
    EXPECT_FALSE(widget->previewData().has_value());
    // The permit is given in advance, so the build for "P --> Q" passes its wait without stopping.
    release.release();
    ASSERT_TRUE(fire(*timer));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return widget->previewData().has_value(); }));
    EXPECT_EQ(widget->previewData()->code, QStringLiteral("graph LR\nP --> Q"));

    // Gone while its build runs: the result is dropped without touching it.
    next.block = mermaidBlock(QStringLiteral("graph TD\nA --> B"));
    widget->setConfiguration(next);
    ASSERT_TRUE(fire(*timer));
    // The order matters: the host still refers to the widget, and the build is held until both are
    // gone.
    host.reset();
    widget.reset();
    release.release();
    // Runs the event loop for a while so that a late result would be delivered now. There is
    // nothing to compare; the test passes if this does not crash.
    zorv::test::pump(std::chrono::milliseconds(100));
}

TEST(MermaidCodeBlock, ContentsForEmptyRefusedAndInvalidCode) {
    struct Case {
        const char *code;
        Content content;
        const char *text; // the status title or the error text
    };
    // The message is derived from the header alone, while the refused block below also has a
    // relation, so the text must not depend on the diagram's body.
    const QString classMessage = MermaidParser::describeParseFailure(QStringLiteral("classDiagram"));
    // White space alone counts as empty. A bare "graph TD" has no nodes and fails at layout,
    // "graph" without a direction is taken as unknown syntax, and a pie whose only slice is 0
    // fails to parse.
    const Case cases[] = {
        {"", Content::empty, "Mermaid 源码为空"},
        {"  \n\t", Content::empty, "Mermaid 源码为空"},
        {"graph TD", Content::error, "Mermaid 图表布局结果无效，无法生成预览。"},
        {"graph\nA-->B", Content::error, "Unsupported or unknown Mermaid diagram syntax."},
        {"pie\nCats: 0", Content::error, "Unable to parse Mermaid pie chart diagram."},
    };
    for (const Case &c : cases) {
        CodeBlockFixture block(QString::fromUtf8(c.code));
        block.widget->showPreview();
        // The result is ignored on purpose, because the blank cases have no pending render to
        // fire.
        fire(*block.timer);
        EXPECT_EQ(block.widget->content(), c.content) << c.code;
        if (c.content == Content::empty) {
            EXPECT_EQ(block.widget->statusTitle(), QString::fromUtf8(c.text));
            EXPECT_EQ(block.widget->statusDetail(), QStringLiteral("添加 Mermaid DSL 后即可生成预览。"));
            // Zero starts means that construction scheduled nothing either, not merely that a
            // request was cancelled later.
            EXPECT_EQ(block.timer->starts, 0); // no render for blank code
            EXPECT_EQ(block.widget->renderCount(), 0);
        } else {
            EXPECT_EQ(block.widget->errorText(), QString::fromUtf8(c.text)) << c.code;
        }
    }
    CodeBlockFixture refused(QStringLiteral("classDiagram\nA <|-- B"));
    refused.widget->showPreview();
    fire(*refused.timer);
    EXPECT_EQ(refused.widget->content(), Content::error);
    EXPECT_EQ(refused.widget->errorText(), classMessage);

    // Emptying the code shows the notice at once and schedules nothing.
    CodeBlockFixture emptied(kFlowchart);
    // Finishes a render first, so that emptying the code has a ready preview to replace and not
    // just a pending one.
    fire(*emptied.timer);
    emptied.widget->showPreview();
    emptied.edit(QString());
    EXPECT_EQ(emptied.widget->content(), Content::empty);
    EXPECT_FALSE(emptied.timer->callback);
}

TEST(MermaidCodeBlock, ErrorsBelongToTheirCodeAndModesDoNotRenderAgain) {
    CodeBlockFixture block(QStringLiteral("classDiagram"));
    block.widget->showPreview();
    fire(*block.timer);
    ASSERT_EQ(block.widget->content(), Content::error);
    // Editing removes the error at once and shows the preparing status.
    block.edit(kFlowchart);
    EXPECT_FALSE(block.widget->errorText().has_value());
    EXPECT_EQ(block.widget->content(), Content::progress);
    EXPECT_EQ(block.widget->statusTitle(), QStringLiteral("正在准备 Mermaid 预览"));
    fire(*block.timer);
    EXPECT_EQ(block.widget->content(), Content::preview);
    // Remembered so that the mode changes below can be shown to add no render.
    const int renders = block.widget->renderCount();
    // Leaving and returning with the same code renders nothing.
    block.widget->showSourceMode();
    EXPECT_EQ(block.widget->content(), Content::numberedSource);
    block.widget->toggleContentMode();
    EXPECT_EQ(block.widget->content(), Content::preview);
    EXPECT_FALSE(block.timer->callback);
    EXPECT_EQ(block.widget->renderCount(), renders);
    // The label names the mode the button leads to, not the current one: it offers the source
    // while the preview is shown, and the preview while the source is.
    EXPECT_EQ(block.widget->toggleLabel(), QStringLiteral("查看源码"));
    block.widget->toggleContentMode();
    EXPECT_EQ(block.widget->toggleLabel(), QStringLiteral("预览图表"));

    // Removed: the pending render is cancelled.
    CodeBlockFixture removed(kFlowchart);
    test::MermaidComponentWidget *host = new test::MermaidComponentWidget(*removed.widget);
    EXPECT_TRUE(removed.timer->callback);
    // Only the host goes away; the widget lives on in the fixture. Leaving its host is therefore
    // enough to cancel the pending render.
    delete host;
    EXPECT_FALSE(removed.timer->callback);
}

TEST(MermaidCodeBlock, NumbersTheSourceLines) {
    QStringList lines;
    // Twelve lines take the numbers to two digits, which shows the padding: each number is
    // right-aligned to the width of the largest one and followed by two spaces.
    for (int i = 1; i <= 12; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    const QStringList numbered = MermaidCodeBlockWidget::numberedSourceLines(lines.join(u'\n'));
    ASSERT_EQ(numbered.size(), 12);
    EXPECT_EQ(numbered[0], QStringLiteral(" 1  line 1"));
    EXPECT_EQ(numbered[8], QStringLiteral(" 9  line 9"));
    EXPECT_EQ(numbered[11], QStringLiteral("12  line 12"));
    EXPECT_EQ(MermaidCodeBlockWidget::numberedSourceLines(QStringLiteral("graph TD")),
              QStringList{QStringLiteral("1  graph TD")});
    // Lines are split at the line feed alone, so a carriage return stays at the end of its line.
    // The empty line between the two feeds still gets its number.
    EXPECT_EQ(MermaidCodeBlockWidget::numberedSourceLines(QStringLiteral("a\r\n\nb")),
              (QStringList{QStringLiteral("1  a\r"), QStringLiteral("2  "), QStringLiteral("3  b")}));
}

TEST(MermaidCodeBlock, TheSourceShowsEveryArrowCharacterAsTyped) {
    // Each character of an arrow keeps its own glyph: no ligature draws "-->" as one arrow.
    const QFont font = MermaidCodeBlockWidget::sourceFont(13.5);
    for (const QString &arrow : {QStringLiteral("A --> B"), QStringLiteral("C ==> D"), QStringLiteral("E -.-> F"),
                                 QStringLiteral("G ---> H")}) {
        // Glyph runs exist only for text that has been laid out, hence the one line made between
        // beginLayout() and endLayout(). With no width set, it holds the whole string.
        QTextLayout layout(arrow, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // A single run means that one font drew the whole string; with a fallback font in play,
        // runs[0] would cover just a part of it.
        ASSERT_EQ(runs.size(), 1) << arrow.toStdString();
        // This maps each character to its glyph without shaping. A ligature in the laid-out run
        // would replace some of those glyphs, and the two lists would differ.
        const QList<quint32> typed = runs[0].rawFont().glyphIndexesForString(arrow);
        EXPECT_EQ(runs[0].glyphIndexes(), typed) << arrow.toStdString();
    }
}

TEST(MermaidCodeBlock, SourceModeShowsTheEditorsViewOrTheNumberedPanel) {
    // With the editor's view: that view alone, whose scope shows the preview.
    CodeBlockFixture withSource(kFlowchart, MermaidViewTheme::light(), true);
    test::MermaidComponentWidget host(*withSource.widget);
    host.resize(700, 10);
    host.relayout();
    EXPECT_EQ(withSource.widget->content(), Content::editorSource);
    EXPECT_EQ(host.height(), 120);
    EXPECT_FALSE(withSource.widget->viewKeyRect(QLatin1String(kMermaidToggleKey)).has_value());
    const auto *standIn = dynamic_cast<const CodeBlockFixture::EditorSourceStandIn *>(withSource.widget->sourceView());
    ASSERT_NE(standIn, nullptr);
    // Takes the route the editor's view would: the widget handed this callback over in the scope,
    // and calling it leaves source mode.
    standIn->scope.onShowPreview();
    EXPECT_FALSE(withSource.widget->isSourceMode());
    host.relayout();
    EXPECT_EQ(withSource.widget->content(), Content::progress);
    EXPECT_TRUE(withSource.widget->viewKeyRect(QStringLiteral("zorv-richtext-mermaid-block-blk1")).has_value());

    // Without one: the panel with the numbered source and the mode button, which a click
    // turns into the preview.
    CodeBlockFixture plain(kFlowchart);
    test::MermaidComponentWidget plainHost(*plain.widget);
    plainHost.resize(700, 10);
    plainHost.relayout();
    EXPECT_EQ(plain.widget->content(), Content::numberedSource);
    const auto toggle = plain.widget->viewKeyRect(QLatin1String(kMermaidToggleKey));
    ASSERT_TRUE(toggle.has_value());
    EXPECT_EQ(toggle->size(), QSizeF(32, 32));
    // The key with the block's id covers the whole widget, starting at its origin.
    EXPECT_EQ(plain.widget->viewKeyRect(QStringLiteral("zorv-richtext-mermaid-block-blk1")), QRectF(QPointF(), plain.widget->size()));
    // A click is a press and a release at the same point. The point comes from the laid-out
    // toggle, so the relayout above has to come first.
    plain.widget->pointer({MermaidPointerEvent::Type::press, toggle->center(), Qt::LeftButton});
    plain.widget->pointer({MermaidPointerEvent::Type::release, toggle->center(), Qt::NoButton});
    EXPECT_FALSE(plain.widget->isSourceMode());
    // The status view's button goes back to the source.
    plainHost.relayout();
    // The timer has not been fired, so the preview mode shows the progress status, and its button
    // has a rectangle only after the relayout.
    const auto viewSource = plain.widget->viewSourceButtonRect();
    ASSERT_TRUE(viewSource.has_value());
    plain.widget->pointer({MermaidPointerEvent::Type::press, viewSource->center(), Qt::LeftButton});
    plain.widget->pointer({MermaidPointerEvent::Type::release, viewSource->center(), Qt::NoButton});
    EXPECT_TRUE(plain.widget->isSourceMode());
}

TEST(MermaidCodeBlock, PanelColoursFollowTheApplicationBrightness) {
    const auto light = MermaidCodeBlockWidget::panelColors(MermaidViewTheme::light());
    // Under a light application theme the panel keeps fixed dark colours; under a dark one,
    // checked below, it takes them from the theme.
    EXPECT_EQ(light.background, 0xFF1E1E2Eu);
    EXPECT_EQ(light.text, 0xFFE6E6F0u);
    EXPECT_EQ(light.accent, 0xB38A8AFFu);
    EXPECT_EQ(light.border, qRgba(255, 255, 255, 30));
    MermaidViewTheme dark = MermaidViewTheme::dark();
    auto colors = MermaidCodeBlockWidget::panelColors(dark);
    EXPECT_EQ(colors.background, *dark.surfaceContainerHighest);
    EXPECT_EQ(colors.text, dark.onSurface);
    EXPECT_EQ(colors.accent, dark.primary);
    // Keeps the theme's red, green and blue and replaces the alpha with 0x96, which is 150 of 255:
    // 0xFF445566 would become 0x96445566.
    EXPECT_EQ(colors.border, (*dark.outlineVariant & 0xFFFFFFu) | 0x96000000u);
    // Both colours are optional in a theme. Without them the background falls back to surface and
    // the border to onBackground, with the same alpha as before.
    dark.surfaceContainerHighest.reset();
    dark.outlineVariant.reset();
    colors = MermaidCodeBlockWidget::panelColors(dark);
    EXPECT_EQ(colors.background, dark.surface);
    EXPECT_EQ(colors.border, (*dark.onBackground & 0xFFFFFFu) | 0x96000000u);
}

TEST(MermaidCodeBlock, CapturesOfThePreviewPanelInBothApplicationThemes) {
    for (const bool dark : {false, true}) {
        const MermaidViewTheme theme = dark ? MermaidViewTheme::dark() : MermaidViewTheme::light();
        CodeBlockFixture block(test::sampleFlowchartCode(), theme);
        test::MermaidComponentWidget host(*block.widget);
        host.resize(760, 10);
        fire(*block.timer);
        block.widget->showPreview();
        host.relayout();
        ASSERT_EQ(block.widget->content(), Content::preview);
        host.renderFrame(); // the fit is applied after this frame
        const QImage frame = host.renderFrame();
        test::saveCapture(frame, dark ? QStringLiteral("zorv_richtext_mermaid_code_block_dark.png")
                                      : QStringLiteral("zorv_richtext_mermaid_code_block_light.png"));
        const auto colors = MermaidCodeBlockWidget::panelColors(theme);
        // Panel background beside the badge, the diagram background inside the viewport.
        const QRgb panel = frame.pixel(2 * 20 - 6, 2 * 100);
        // The frame has two pixels to a unit. The sampled pixel at 34, 200 is the point 17, 100,
        // which lies in the margin left of the viewport's edge at 20.
        EXPECT_EQ(panel, colors.background) << std::hex << panel;
        // The width of 720 is the host's 760 less a margin of 20 on each side. Left and top repeat
        // the panel's layout and must follow it if the margins or the toolbar change.
        const QRectF viewportBox(20, 68, 720, block.widget->viewport()->size().height());
        EXPECT_EQ(frame.pixel(int(2 * (viewportBox.left() + 12)), int(2 * (viewportBox.center().y()))), 0xFF1E1E1Eu);
        // Node fill of the dark diagram theme somewhere in the viewport.
        bool nodeFill = false;
        // Looks at every second pixel in both directions, one per unit, and stops at the first
        // match, since a filled node is far larger than that step.
        for (int y = int(2 * viewportBox.top()); y < int(2 * viewportBox.bottom()) && !nodeFill; y += 2)
            for (int x = int(2 * viewportBox.left()); x < int(2 * viewportBox.right()) && !nodeFill; x += 2)
                nodeFill = frame.pixel(x, y) == 0xFF2D2D2Du;
        EXPECT_TRUE(nodeFill);
        // The badge's accent and the status views are not in a preview.
        EXPECT_FALSE(block.widget->viewSourceButtonRect().has_value());
    }
    // The other contents, for the eye.
    for (const char *code : {"", "classDiagram\nA <|-- B"}) {
        CodeBlockFixture block(QString::fromUtf8(code));
        test::MermaidComponentWidget host(*block.widget);
        host.resize(760, 10);
        fire(*block.timer);
        block.widget->showPreview();
        host.relayout();
        // These captures are saved for viewing and compared with nothing; the file name is chosen
        // by whether the code is empty.
        test::saveCapture(host.renderFrame(),
                          QStringLiteral("zorv_richtext_mermaid_code_block_%1.png").arg(*code ? "error" : "empty"));
    }
    // Neither fired nor switched to the preview, so this block is still in source mode when it is
    // captured.
    CodeBlockFixture source(test::sampleFlowchartCode());
    test::MermaidComponentWidget sourceHost(*source.widget);
    sourceHost.resize(760, 10);
    sourceHost.relayout();
    test::saveCapture(sourceHost.renderFrame(), QStringLiteral("zorv_richtext_mermaid_code_block_source.png"));
}

} // namespace
} // namespace zorv::richtext::mermaid
