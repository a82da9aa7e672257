/*
 * Draws a Mermaid code block as a dark rounded panel with a toolbar, showing the rendered diagram,
 * the source text, or an empty, progress or error state. New text goes through scheduleRender(),
 * which waits out a debounce; render() then hands a self-contained build to the runner, and
 * finishRender() stores the result if it still matches the text. Layout, painting and input
 * handling ask content() what to show, so they agree on one state. layout() must run before
 * paint() and hit testing, because it fills the rectangles they use. Timer, runner and scroll
 * callbacks reach the widget through a shared cell that the destructor clears.
 */
#include "widgets/mermaid/mermaid_code_block_widget.h"

#include "zorv_richtext/block_node.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "zorv_ui/text_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace zorv::richtext::mermaid {

namespace {

constexpr double kCodeBlockVerticalPadding = 18;
constexpr double kCodeBlockToolbarHeight = 36;
constexpr double kCodeBlockToolbarGap = 14;
constexpr double kCodeBlockButtonHeight = 32;

// Single-shot timer holding one callback at a time: starting it again replaces both the delay and
// the callback.
class QtMermaidRenderTimer final : public MermaidRenderTimer {
public:
    QtMermaidRenderTimer() { _timer.setSingleShot(true); }
    void start(std::chrono::milliseconds delay, std::function<void()> callback) override {
        _timer.stop();
        // Stopping the timer leaves the old connection in place, so without this disconnect the
        // previous callback would run together with the new one on the next timeout.
        QObject::disconnect(_connection);
        _connection = QObject::connect(&_timer, &QTimer::timeout, std::move(callback));
        _timer.start(delay);
    }
    void cancel() override {
        _timer.stop();
        QObject::disconnect(_connection);
    }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
    QMetaObject::Connection _connection;
};

// Builds on a worker and reports later. run() can return before done is called, so callers must
// expect their state to have changed by then.
class PoolMermaidRenderRunner final : public MermaidRenderRunner {
public:
    void run(Build build, Done done) override {
        // The task holds only what it was given: it may finish after the widget is gone.
        fireAndForget([build = std::move(build), done = std::move(done)]() -> QCoro::Task<> {
            std::optional<MermaidPreviewData> data;
            std::exception_ptr failure;
            // The exception is caught and carried as a value, so done is called after a failed
            // build as well as after a good one. Otherwise the widget would wait in its rendering
            // state.
            try {
                data = co_await onWorker<MermaidPreviewData>(build);
            } catch (...) {
                failure = std::current_exception();
            }
            done(std::move(data), failure);
        });
    }
};

// Runs the build on the calling thread and calls done before run() returns. The caller is blocked
// for the whole build and must have its own state ready before calling.
class InlineMermaidRenderRunner final : public MermaidRenderRunner {
public:
    void run(Build build, Done done) override {
        std::optional<MermaidPreviewData> data;
        std::exception_ptr failure;
        try {
            data = build();
        } catch (...) {
            failure = std::current_exception();
        }
        done(std::move(data), failure);
    }
};

// A negative alpha keeps the alpha stored in rgb, and zero or more replaces it. 0xB38A8AFF stays
// at alpha 179 by default, while passing 22 makes it 22.
QColor codeBlockColor(QRgb rgb, int alpha = -1) {
    QColor color = QColor::fromRgba(rgb);
    if (alpha >= 0)
        color.setAlpha(alpha);
    return color;
}

// The toolbar's badge and buttons: chrome, at the kit's text scale (the code keeps the size the
// host hands it).
QFont codeBlockUiFont(const MermaidViewTheme &theme, double pixelSize, int weight) {
    QFont font;
    font.setFamilies(theme.fontFamilies);
    font.setPixelSize(ui::scaledTextPixels(pixelSize));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Small line icons drawn in a square of the size, in the pen's colour.
enum class CodeBlockIcon { eye, code, tree, errorOutline };

// Shapes are given on a 24 by 24 grid and scaled to the box. The pen is scaled too: in a 16 pixel
// box its width of 2 comes out at about 1.3 pixels.
void drawCodeBlockIcon(QPainter &painter, CodeBlockIcon icon, const QRectF &box, const QColor &color) {
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24, box.height() / 24);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case CodeBlockIcon::eye: {
        QPainterPath lid;
        lid.moveTo(2, 12);
        lid.cubicTo(5, 6, 9, 5, 12, 5);
        lid.cubicTo(15, 5, 19, 6, 22, 12);
        lid.cubicTo(19, 18, 15, 19, 12, 19);
        lid.cubicTo(9, 19, 5, 18, 2, 12);
        painter.drawPath(lid);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case CodeBlockIcon::code:
        painter.drawPolyline(QPolygonF({{8, 6}, {2, 12}, {8, 18}}));
        painter.drawPolyline(QPolygonF({{16, 6}, {22, 12}, {16, 18}}));
        break;
    case CodeBlockIcon::tree:
        painter.drawRect(QRectF(9, 2, 6, 6));
        painter.drawRect(QRectF(2, 16, 6, 6));
        painter.drawRect(QRectF(16, 16, 6, 6));
        painter.drawPolyline(QPolygonF({{5, 16}, {5, 12}, {19, 12}, {19, 16}}));
        painter.drawLine(QPointF(12, 8), QPointF(12, 12));
        break;
    case CodeBlockIcon::errorOutline:
        painter.drawEllipse(QPointF(12, 12), 10, 10);
        painter.drawLine(QPointF(12, 7), QPointF(12, 13));
        // With a round-capped pen a point is drawn as a dot as wide as the pen, which makes the
        // lower part of the exclamation mark.
        painter.drawPoint(QPointF(12, 17));
        break;
    }
    painter.restore();
}

// Text made of whitespace alone counts as blank, so it leads to the empty state and no build is
// started for it.
bool isBlankCode(const QString &code) {
    return code.trimmed().isEmpty();
}

} // namespace

std::unique_ptr<MermaidRenderTimer> createMermaidRenderTimer() {
    return std::make_unique<QtMermaidRenderTimer>();
}

std::unique_ptr<MermaidRenderRunner> createMermaidRenderRunner() {
    return std::make_unique<PoolMermaidRenderRunner>();
}

std::unique_ptr<MermaidRenderRunner> createInlineMermaidRenderRunner() {
    return std::make_unique<InlineMermaidRenderRunner>();
}

MermaidCodeBlockWidget::PanelColors MermaidCodeBlockWidget::panelColors(const MermaidViewTheme &theme) {
    // The diagrams use the dark diagram theme, so the panel is dark in a light application.
    if (!theme.isDark)
        return {0xFF1E1E2E, 0xFFE6E6F0, 0xB38A8AFF, qRgba(255, 255, 255, 30)};
    // The first colour that is set wins: outlineVariant, then onBackground, then onSurface.
    const QRgb border = theme.outlineVariant.value_or(theme.onBackground.value_or(theme.onSurface));
    return {theme.surfaceContainerHighest.value_or(theme.surface), theme.onSurface, theme.primary,
            (border & 0x00FFFFFFu) | (150u << 24)};
}

// Both helpers must be non-null, since the timer is used right here and the runner in render().
// The first render is queued without a notification, as a new widget has no host to rebuild yet.
MermaidCodeBlockWidget::MermaidCodeBlockWidget(MermaidCodeBlockConfiguration configuration,
                                               std::unique_ptr<MermaidRenderTimer> timer,
                                               std::unique_ptr<MermaidRenderRunner> runner)
    : _configuration(std::move(configuration)), _timer(std::move(timer)), _runner(std::move(runner)),
      _alive(std::make_shared<MermaidCodeBlockWidget *>(this)) {
    scheduleRender(false);
}

// Clearing the cell first means a callback that still manages to lock it finds a null pointer and
// does nothing. A build already handed to the runner is not stopped; its result is ignored.
MermaidCodeBlockWidget::~MermaidCodeBlockWidget() {
    *_alive = nullptr;
    if (_timer)
        _timer->cancel();
}

// A configuration without a block reads as empty text, which the rest of the class treats as
// blank.
QString MermaidCodeBlockWidget::currentCode() const {
    return _configuration.block ? _configuration.block->code : QString();
}

void MermaidCodeBlockWidget::setConfiguration(MermaidCodeBlockConfiguration configuration) {
    // Read before the assignment below, because currentCode() looks at the stored configuration
    // and would otherwise compare the new text with itself.
    const QString previousCode = currentCode();
    // A new builder belongs to the new block: the source view it built for the old one shows
    // the old text, so it is built again.
    const bool sourceBuilderChanged = configuration.sourceBuilder || _configuration.sourceBuilder;
    _configuration = std::move(configuration);
    if (sourceBuilderChanged && _sourceView) {
        _sourceView->unmount();
        _sourceView.reset();
    }
    // Changed text restarts the render cycle, which also asks for the rebuild. With the same text
    // the current result is kept and the host is just asked to rebuild.
    if (currentCode() != previousCode)
        scheduleRender(true);
    else if (isShown())
        host()->requestRebuild();
}

// Rebuild requests pass through here after state changes, and are dropped while the widget is not
// shown or has been removed, when there is no host to ask.
void MermaidCodeBlockWidget::stateChanged(bool notify) {
    if (notify && isShown() && !_removed)
        host()->requestRebuild();
}

// A preview counts only while both the text and the theme name stored in it match the
// configuration. A buildPreviewData hook must therefore fill in those two fields with the current
// values, or its result is not shown and content() stays at progress.
bool MermaidCodeBlockWidget::hasCurrentPreview() const {
    return _previewData && _previewData->code == currentCode() && _previewData->theme == _configuration.config.theme;
}

// The failed text and theme are kept beside the message, so an error is not shown for a text that
// did not cause it.
bool MermaidCodeBlockWidget::hasCurrentError() const {
    return _errorText && _errorCode == currentCode() && _errorTheme == _configuration.config.theme;
}

// Covers both the debounce wait (_queued) and a running build (_rendering). Blank text is not
// pending, whatever the flags say.
bool MermaidCodeBlockWidget::isPreviewPending() const {
    return !isBlankCode(currentCode()) && (_queued || _rendering);
}

// Starts the cycle over: old results are dropped and the delay begins again, so quick typing leads
// to one build after the last change. Blank text stops here with both flags cleared.
void MermaidCodeBlockWidget::scheduleRender(bool notify) {
    _timer->cancel();
    // Makes a build that is already running stale, as it carries the earlier number.
    ++_requestId;
    const QString code = currentCode();
    _previewData.reset();
    _errorText.reset();
    _errorCode.clear();
    _errorTheme.clear();
    if (isBlankCode(code)) {
        _queued = false;
        _rendering = false;
    } else {
        // _rendering is left as it is, because an earlier build may still be running. render()
        // uses it to avoid starting a second one beside it.
        _queued = true;
    }
    stateChanged(notify);
    if (!isBlankCode(code)) {
        std::weak_ptr<MermaidCodeBlockWidget *> alive = _alive;
        _timer->start(_configuration.config.renderDebounce, [alive] {
            if (const auto guard = alive.lock(); guard && *guard)
                (*guard)->render();
        });
    }
}

// The number catches a new request for the same text, and the text comparison catches a block
// whose text changed without a new request.
bool MermaidCodeBlockWidget::isCurrentRenderRequest(int requestId, const QString &code) const {
    return requestId == _requestId && code == currentCode();
}

// Takes the path back to a fresh render. Say request 1 is building text A when the text becomes B,
// making request 2. If the timer fires meanwhile, render() just leaves B queued. When A finishes,
// its number 1 no longer matches 2, so the result is thrown away and B is scheduled again as
// request 3.
void MermaidCodeBlockWidget::finishStaleRender() {
    _rendering = false;
    stateChanged();
    scheduleRender();
}

MermaidPreviewData MermaidCodeBlockWidget::defaultBuildPreviewData(const QString &code) const {
    return previewDataFor(code, _configuration.config.theme);
}

// Static and fed by value, so it can run on a worker without touching the widget. It throws when
// the diagram has no usable size, and the runner passes that on as the failure.
MermaidPreviewData MermaidCodeBlockWidget::previewDataFor(const QString &code, const QString &themeName) {
    const MermaidStylePtr style = styleForTheme(themeName);
    // The preview's view paints this diagram: laying it out again on the UI thread would
    // freeze it as long as the render took.
    auto diagram = std::make_shared<const MermaidRenderedDiagram>(
        buildMermaidDiagram(code, style, QSizeF(960, 540), MermaidLayoutFallback::fail));
    const QSizeF size = diagram->contentSize();
    // Infinite and NaN sizes are rejected along with zero and negative ones. A diagram of 0 by 100
    // ends as an error message instead of an empty viewport.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) || !(size.height() > 0))
        throw MermaidFormatError(QStringLiteral("Mermaid 图表布局结果无效，无法生成预览。"));
    // The text and theme name travel with the diagram, because hasCurrentPreview() compares them
    // with the configuration later.
    return MermaidPreviewData{code, themeName, style, size, std::move(diagram)};
}

void MermaidCodeBlockWidget::render() {
    if (_removed)
        return;
    // One build at a time: a timer firing during a build just marks the new text as queued. The
    // running build's finishRender() finds itself stale and schedules again.
    if (_rendering) {
        if (!_queued) {
            _queued = true;
            stateChanged();
        }
        return;
    }
    const int requestId = _requestId;
    const QString code = currentCode();
    const QString theme = _configuration.config.theme;
    // The text is read again here instead of being carried over from scheduleRender(), so it is
    // checked for blankness once more.
    if (isBlankCode(code)) {
        _previewData.reset();
        _errorText.reset();
        _errorCode.clear();
        _errorTheme.clear();
        _queued = false;
        _rendering = false;
        stateChanged();
        return;
    }
    // The flags, and _run below, must be set before the runner is called. The inline runner calls
    // finishRender() before run() returns, and flags set afterwards would overwrite its result and
    // leave the widget in progress.
    _rendering = true;
    _queued = false;
    _errorText.reset();
    stateChanged();
    // Counts builds started, including those whose result is later thrown away.
    ++_renderCount;

    // Either build captures copies and not the widget, since it may run on another thread and
    // outlast the widget.
    MermaidRenderRunner::Build build;
    if (buildPreviewData)
        build = [hook = buildPreviewData, code] { return hook(code); };
    else
        build = [code, theme] { return previewDataFor(code, theme); };
    // _run identifies the build and _requestId the wish for a render. A build with an old _run is
    // dropped silently because another has taken its place or will; one with an old _requestId has
    // to schedule the replacement itself.
    const int run = ++_run;
    std::weak_ptr<MermaidCodeBlockWidget *> alive = _alive;
    _runner->run(std::move(build), [alive, run, requestId, code, theme](std::optional<MermaidPreviewData> data,
                                                                       std::exception_ptr failure) {
        if (const auto guard = alive.lock(); guard && *guard)
            (*guard)->finishRender(run, requestId, code, theme, std::move(data), failure);
    });
}

void MermaidCodeBlockWidget::finishRender(int run, int requestId, const QString &code, const QString &theme,
                                          std::optional<MermaidPreviewData> data, std::exception_ptr failure) {
    // While removed, the result is dropped and _rendering stays set. mounted() relies on that flag
    // to see that a render is still owed.
    if (_removed || run != _run)
        return;
    if (!isCurrentRenderRequest(requestId, code)) {
        finishStaleRender();
        return;
    }
    // The runners here give either data or an exception, so missing data means failure holds the
    // reason to describe.
    if (data) {
        _previewData = std::move(data);
        _errorText.reset();
        _errorCode.clear();
        _errorTheme.clear();
    } else {
        _previewData.reset();
        _errorText = describeMermaidRenderError(failure);
        _errorCode = code;
        _errorTheme = theme;
    }
    _rendering = false;
    _queued = false;
    stateChanged();
}

void MermaidCodeBlockWidget::toggleContentMode() {
    if (_sourceMode)
        showPreview();
    else
        showSourceMode();
}

void MermaidCodeBlockWidget::showSourceMode() {
    if (_sourceMode)
        return;
    _sourceMode = true;
    stateChanged();
}

// Returning to the preview reuses what is there. A new render is scheduled only if there is no
// matching preview or error and nothing is pending, so switching back and forth does not repeat a
// render that failed.
void MermaidCodeBlockWidget::showPreview() {
    if (_sourceMode) {
        _sourceMode = false;
        stateChanged();
    }
    if (!hasCurrentPreview() && !isPreviewPending() && !hasCurrentError() && !isBlankCode(currentCode()))
        scheduleRender();
}

// The order of the checks decides the state: source mode beats everything, blank text beats
// results, and a pending render hides an older result. Code that dereferences _errorText or
// _previewData relies on this, since error and preview are returned only when those are set.
MermaidCodeBlockWidget::Content MermaidCodeBlockWidget::content() const {
    if (_sourceMode)
        return _configuration.sourceBuilder ? Content::editorSource : Content::numberedSource;
    if (isBlankCode(currentCode()))
        return Content::empty;
    if (!isPreviewPending() && hasCurrentError())
        return Content::error;
    if (!isPreviewPending() && hasCurrentPreview())
        return Content::preview;
    return Content::progress;
}

QString MermaidCodeBlockWidget::statusTitle() const {
    switch (content()) {
    case Content::empty:
        return QStringLiteral("Mermaid 源码为空");
    case Content::progress:
        // The title tells the running build apart from the debounce wait before it.
        return _rendering ? QStringLiteral("正在解析 Mermaid 图表") : QStringLiteral("正在准备 Mermaid 预览");
    default:
        return {};
    }
}

QString MermaidCodeBlockWidget::statusDetail() const {
    switch (content()) {
    case Content::empty:
        return QStringLiteral("添加 Mermaid DSL 后即可生成预览。");
    case Content::progress:
        return QStringLiteral("解析完成后会自动切换到图表预览。");
    default:
        return {};
    }
}

// The label names the mode a click leads to, not the one being shown.
QString MermaidCodeBlockWidget::toggleLabel() const {
    return _sourceMode ? QStringLiteral("预览图表") : QStringLiteral("查看源码");
}

// Numbers are padded to the width of the largest one and followed by two spaces. With 12 lines,
// the third starts with " 3  " and the twelfth with "12  ". paint() cuts each line at digits + 2,
// so the two must change together. Empty text still gives one numbered line.
QStringList MermaidCodeBlockWidget::numberedSourceLines(const QString &code) {
    const QStringList lines = code.split(u'\n');
    const int digits = int(QString::number(lines.size()).size());
    QStringList numbered;
    numbered.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        numbered.append(QString::number(i + 1).rightJustified(digits, u' ') + QStringLiteral("  ") + lines[i]);
    return numbered;
}

// In editor source mode the supplied view covers the whole widget and layout() leaves the panel's
// rectangles untouched, so no rectangle is reported for them.
std::optional<QRectF> MermaidCodeBlockWidget::viewKeyRect(const QString &key) const {
    const Content shown = content();
    if (key == QLatin1String(kMermaidToggleKey))
        return shown == Content::editorSource ? std::nullopt : std::optional<QRectF>(_toggleRect);
    if (_configuration.block && key == kMermaidBlockKeyPrefix + _configuration.block->id())
        return shown == Content::editorSource ? std::nullopt : std::optional<QRectF>(_panelRect);
    return std::nullopt;
}

// The button exists in the empty, progress and error states alone. Hit tests ask here first, so
// the rectangle is not matched in other states.
std::optional<QRectF> MermaidCodeBlockWidget::viewSourceButtonRect() const {
    const Content shown = content();
    if (shown == Content::empty || shown == Content::progress || shown == Content::error)
        return _viewSourceRect;
    return std::nullopt;
}

void MermaidCodeBlockWidget::layoutContent(double innerWidth) {
    const PanelColors colors = panelColors(_configuration.theme);
    (void)colors;
    const double codeSize = _configuration.metrics.codeFontSize;
    const double left = _configuration.metrics.codeBlockHorizontalPadding;
    // The content starts at 18 + 36 + 14 = 68, and layout() computes the same value for
    // _contentRect. The button rectangles below depend on the two being equal.
    const double top = kCodeBlockVerticalPadding + kCodeBlockToolbarHeight + kCodeBlockToolbarGap;
    _viewSourceRect = QRectF();
    const QFontMetricsF buttonMetrics(codeBlockUiFont(_configuration.theme, 14, 500));
    // Left padding 12, icon 16, gap 6, the label, right padding 12. paint() starts the label at
    // 34, which is 12 + 16 + 6.
    const double buttonWidth = 12 + 16 + 6 + buttonMetrics.horizontalAdvance(QStringLiteral("查看源码")) + 12;
    switch (content()) {
    case Content::editorSource:
        _contentHeight = 0;
        break;
    case Content::numberedSource: {
        const QStringList lines = numberedSourceLines(currentCode());
        const QFontMetricsF metrics(MermaidCodeBlockWidget::sourceFont(codeSize));
        double widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        _sourceWidth = widest;
        // The scroll position is kept between layouts but pulled back into range, as a shorter
        // text or a wider panel lowers the limit. Text that fits gives a limit of 0.
        _sourceScroll = std::clamp(_sourceScroll, 0.0, std::max(0.0, widest - innerWidth));
        // Lines are 1.6 times the font size high, as in paint(): 10 lines at size 14 take 224
        // pixels.
        _contentHeight = double(lines.size()) * codeSize * 1.6;
        break;
    }
    case Content::empty:
    case Content::progress: {
        const QFontMetricsF title(MermaidCodeBlockWidget::sourceFont(codeSize, 600));
        const QFontMetricsF detail(MermaidCodeBlockWidget::sourceFont(12));
        // Adds up, from the top, the padding, the 24 pixel indicator, title, detail text, button
        // and bottom padding with the gaps between them. paint() walks down the same steps, so a
        // changed gap must be changed there too.
        _contentHeight = 16 + 24 + 12 + title.height() + 6 + detail.height() + 12 + kCodeBlockButtonHeight + 16;
        _viewSourceRect = QRectF(left + (innerWidth - buttonWidth) / 2, top + _contentHeight - 16 - kCodeBlockButtonHeight,
                                 buttonWidth, kCodeBlockButtonHeight);
        break;
    }
    case Content::error: {
        const QFont font = MermaidCodeBlockWidget::sourceFont(12);
        const QFontMetricsF metrics(font);
        // The text gets what is left after 12 pixels of padding on both sides, the 18 pixel icon
        // and a gap of 8: an inner width of 300 leaves 250. The huge height lets it wrap without
        // limit, and the minimum of 1 keeps the width positive in a very narrow panel.
        const QRectF text = metrics.boundingRect(QRectF(0, 0, std::max(1.0, innerWidth - 24 - 18 - 8), 1e6),
                                                 Qt::TextWrapAnywhere, *_errorText);
        // The box is at least as high as its icon, so a message of one short line still gives 12 +
        // 18 + 12 = 42.
        const double box = 12 + std::max(18.0, text.height()) + 12;
        _contentHeight = box + 12 + kCodeBlockButtonHeight;
        _viewSourceRect =
            QRectF(left + (innerWidth - buttonWidth) / 2, top + box + 12, buttonWidth, kCodeBlockButtonHeight);
        break;
    }
    case Content::preview: {
        // The viewport is made on the first layout in preview state and then updated in place, so
        // later layouts do not replace it.
        if (!_viewport) {
            _viewport = std::make_unique<MermaidPreviewViewport>(*_previewData, _configuration.theme);
            _viewport->mount(host());
        } else {
            _viewport->setTheme(_configuration.theme);
            _viewport->setPreviewData(*_previewData);
        }
        // The width is fixed and the height left open, so the viewport chooses how tall the panel
        // becomes.
        _contentHeight = _viewport->layout(MermaidConstraints{innerWidth, kMermaidUnbounded}).height();
        break;
    }
    }
    // Leaving the preview state destroys the viewport, so coming back starts with a new one. It is
    // unmounted first, while it still exists.
    if (content() != Content::preview && _viewport) {
        _viewport->unmount();
        _viewport.reset();
    }
}

// Keeps at most one child view alive: the source view in editor source mode, otherwise the
// viewport if a preview is shown. In the first case the child's size becomes the widget's size and
// no panel is laid out.
QSizeF MermaidCodeBlockWidget::layout(const MermaidConstraints &constraints) {
    if (content() == Content::editorSource) {
        if (!_sourceView) {
            std::weak_ptr<MermaidCodeBlockWidget *> alive = _alive;
            // Gives the source view a way back to the preview. It goes through the cell because
            // the view's builder may keep the function longer than the widget lives.
            MermaidCodeBlockSourceControls scope{[alive] {
                if (const auto guard = alive.lock(); guard && *guard)
                    (*guard)->showPreview();
            }};
            _sourceView = _configuration.sourceBuilder(scope);
            if (_sourceView)
                _sourceView->mount(host());
        }
        if (_viewport) {
            _viewport->unmount();
            _viewport.reset();
        }
        setSize(_sourceView ? _sourceView->layout(constraints) : QSizeF(0, 0));
        return size();
    }
    if (_sourceView) {
        _sourceView->unmount();
        _sourceView.reset();
    }
    // Without a width limit the panel takes 600 pixels. With a padding of 16 that leaves 568 for
    // the content.
    const double width = MermaidConstraints::isBounded(constraints.maxWidth) ? constraints.maxWidth : 600;
    const double padding = _configuration.metrics.codeBlockHorizontalPadding;
    const double innerWidth = std::max(1.0, width - 2 * padding);
    _toolbarRect = QRectF(padding, kCodeBlockVerticalPadding, innerWidth, kCodeBlockToolbarHeight);
    const double button = _configuration.metrics.toolbarButtonSize;
    // The toggle sits 4 pixels from the toolbar's right end and is centred in its height: a 28
    // pixel button is placed 4 pixels below the toolbar's top.
    _toggleRect = QRectF(_toolbarRect.right() - 4 - button, _toolbarRect.top() + (kCodeBlockToolbarHeight - button) / 2,
                         button, button);
    const QFontMetricsF badge(codeBlockUiFont(_configuration.theme, 12, 600));
    // Adds the 0.2 pixel letter spacing that paint() sets for the seven letters of "Mermaid",
    // which these metrics do not include, and 8 pixels of padding on each side.
    const double badgeWidth = badge.horizontalAdvance(QStringLiteral("Mermaid")) + 7 * 0.2 + 16;
    const double badgeHeight = badge.height() + 8;
    // The badge starts 10 pixels in and its width is limited so that it ends at least 4 pixels
    // before the toggle. In a narrow panel it shrinks, and paint() shortens the text to fit.
    _badgeRect = QRectF(_toolbarRect.left() + 10, _toolbarRect.top() + (kCodeBlockToolbarHeight - badgeHeight) / 2,
                        std::min(badgeWidth, std::max(0.0, _toggleRect.left() - _toolbarRect.left() - 14)), badgeHeight);
    // Must come before the rectangles below, which use the _contentHeight it sets.
    layoutContent(innerWidth);
    const double contentTop = kCodeBlockVerticalPadding + kCodeBlockToolbarHeight + kCodeBlockToolbarGap;
    _contentRect = QRectF(padding, contentTop, innerWidth, _contentHeight);
    _panelRect = QRectF(0, 0, width, contentTop + _contentHeight + kCodeBlockVerticalPadding);
    setSize(_panelRect.size());
    return size();
}

void MermaidCodeBlockWidget::paint(QPainter &painter) const {
    if (content() == Content::editorSource) {
        if (_sourceView)
            _sourceView->paint(painter);
        return;
    }
    const PanelColors colors = panelColors(_configuration.theme);
    const MermaidViewTheme &theme = _configuration.theme;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(codeBlockColor(colors.border), 1));
    painter.setBrush(codeBlockColor(colors.background));
    // Insetting by half the pen width keeps the whole 1 pixel border inside the panel.
    painter.drawRoundedRect(_panelRect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    // Toolbar: the badge, then the mode button at the end.
    painter.setPen(QPen(codeBlockColor(colors.accent, qAlpha(colors.accent) * 54 / 255), 1));
    painter.setBrush(codeBlockColor(colors.accent, 22));
    painter.drawRoundedRect(_badgeRect, 7, 7);
    QFont badgeFont = codeBlockUiFont(theme, 12, 600);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    painter.setFont(badgeFont);
    painter.setPen(codeBlockColor(colors.accent));
    painter.drawText(_badgeRect.adjusted(8, 4, -8, -4), Qt::AlignCenter,
                     QFontMetricsF(badgeFont).elidedText(QStringLiteral("Mermaid"), Qt::ElideRight,
                                                         std::max(0.0, _badgeRect.width() - 16)));
    if (_pressedToggle) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(codeBlockColor(colors.accent, 30));
        painter.drawRoundedRect(_toggleRect, 6, 6);
    }
    const double icon = _configuration.metrics.toolbarIconSize;
    drawCodeBlockIcon(painter, _sourceMode ? CodeBlockIcon::eye : CodeBlockIcon::code,
                      QRectF(_toggleRect.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                      codeBlockColor(colors.accent));

    const double codeSize = _configuration.metrics.codeFontSize;
    auto drawViewSourceButton = [&] {
        const QFont font = codeBlockUiFont(theme, 14, 500);
        const QFontMetricsF metrics(font);
        if (_pressedViewSource) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(codeBlockColor(theme.primary, 30));
            painter.drawRoundedRect(_viewSourceRect, 8, 8);
        }
        drawCodeBlockIcon(painter, CodeBlockIcon::code,
                          QRectF(_viewSourceRect.left() + 12, _viewSourceRect.center().y() - 8, 16, 16),
                          codeBlockColor(theme.primary));
        painter.setFont(font);
        painter.setPen(codeBlockColor(theme.primary));
        // Drawing at a point places the baseline, so half of ascent minus descent is added to
        // centre the text on the button.
        painter.drawText(QPointF(_viewSourceRect.left() + 34,
                                 _viewSourceRect.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                         QStringLiteral("查看源码"));
    };

    switch (content()) {
    case Content::editorSource:
        break;
    case Content::numberedSource: {
        painter.save();
        // Long lines and scrolled ones reach past the content area, and the clip keeps them from
        // running over the panel's padding and border.
        painter.setClipRect(_contentRect);
        const QFont font = MermaidCodeBlockWidget::sourceFont(codeSize);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        const double lineHeight = codeSize * 1.6;
        const QStringList lines = numberedSourceLines(currentCode());
        const int digits = int(QString::number(lines.size()).size());
        double y = _contentRect.top();
        for (const QString &line : lines) {
            const double baseline = y + (lineHeight + metrics.ascent() - metrics.descent()) / 2;
            // Splits off the number and its two spaces to draw them fainter. The text then starts
            // at the measured width of that prefix, so both parts move together when scrolled.
            const QString number = line.left(digits + 2);
            const double x = _contentRect.left() - _sourceScroll;
            painter.setPen(codeBlockColor(colors.text, 120));
            painter.drawText(QPointF(x, baseline), number);
            painter.setPen(codeBlockColor(colors.text));
            painter.drawText(QPointF(x + metrics.horizontalAdvance(number), baseline), line.mid(digits + 2));
            y += lineHeight;
        }
        painter.restore();
        break;
    }
    case Content::empty:
    case Content::progress: {
        const QRectF box = _contentRect;
        painter.setPen(QPen(QColor(255, 255, 255, 24), 1));
        painter.setBrush(QColor(255, 255, 255, 10));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRectF indicator(box.center().x() - 12, box.top() + 16, 24, 24);
        if (content() == Content::empty) {
            drawCodeBlockIcon(painter, CodeBlockIcon::tree, indicator, codeBlockColor(theme.primary));
        } else {
            painter.setPen(QPen(codeBlockColor(theme.primary), 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counterclockwise. This starts at the
            // top and runs 270 degrees clockwise, leaving a quarter open.
            painter.drawArc(indicator.adjusted(1.25, 1.25, -1.25, -1.25), 90 * 16, -270 * 16);
        }
        const QFont titleFont = MermaidCodeBlockWidget::sourceFont(codeSize, 600);
        const QFontMetricsF titleMetrics(titleFont);
        double y = indicator.bottom() + 12;
        painter.setFont(titleFont);
        painter.setPen(codeBlockColor(colors.text));
        painter.drawText(QRectF(box.left(), y, box.width(), titleMetrics.height()), Qt::AlignCenter, statusTitle());
        y += titleMetrics.height() + 6;
        const QFont detailFont = MermaidCodeBlockWidget::sourceFont(12);
        painter.setFont(detailFont);
        painter.setPen(codeBlockColor(colors.text, 170));
        painter.drawText(QRectF(box.left(), y, box.width(), QFontMetricsF(detailFont).height()), Qt::AlignCenter,
                         statusDetail());
        drawViewSourceButton();
        break;
    }
    case Content::error: {
        // Recovers the height of the message box from the button, which layoutContent() placed 12
        // pixels below it.
        const double boxHeight = _viewSourceRect.top() - 12 - _contentRect.top();
        const QRectF box(_contentRect.left(), _contentRect.top(), _contentRect.width(), boxHeight);
        painter.setPen(QPen(codeBlockColor(theme.error, 60), 1));
        painter.setBrush(codeBlockColor(theme.error, 18));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        drawCodeBlockIcon(painter, CodeBlockIcon::errorOutline, QRectF(box.left() + 12, box.top() + 12, 18, 18),
                          codeBlockColor(theme.error));
        painter.setFont(MermaidCodeBlockWidget::sourceFont(12));
        painter.setPen(codeBlockColor(theme.error));
        // The same width, font and wrapping as in layoutContent(); a difference would break the
        // lines elsewhere and the text might no longer fit the box.
        painter.drawText(QRectF(box.left() + 12 + 18 + 8, box.top() + 12, box.width() - 24 - 18 - 8, boxHeight - 24),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, *_errorText);
        drawViewSourceButton();
        break;
    }
    case Content::preview:
        if (_viewport) {
            painter.save();
            // The viewport draws from its own origin, and wheel() and pointer() subtract the same
            // offset from event positions.
            painter.translate(_contentRect.topLeft());
            _viewport->paint(painter);
            painter.restore();
        }
        break;
    }
    painter.restore();
}

// Returns whether the event was taken. The viewport gets it only when the pointer is over the
// content, and vertical scrolling over numbered source is left to the caller.
bool MermaidCodeBlockWidget::wheel(const MermaidWheelEvent &event) {
    const Content shown = content();
    if (shown == Content::editorSource)
        return _sourceView && _sourceView->wheel(event);
    if (shown == Content::preview && _viewport && _contentRect.contains(event.position)) {
        MermaidWheelEvent inner = event;
        inner.position -= _contentRect.topLeft();
        return _viewport->wheel(inner);
    }
    // The numbered source scrolls sideways; anything else goes on to the editor.
    if (shown == Content::numberedSource && event.scrollDelta.x() != 0 && _sourceWidth > _contentRect.width() &&
        event.resolver) {
        // The distance is copied because the handler may run after the event is gone. For the same
        // reason the handler finds the widget through the cell and works out the scroll limit when
        // it runs.
        const double delta = event.scrollDelta.x();
        std::weak_ptr<MermaidCodeBlockWidget *> alive = _alive;
        event.resolver->registerHandler([alive, delta] {
            const auto guard = alive.lock();
            MermaidCodeBlockWidget *self = guard ? *guard : nullptr;
            if (!self)
                return;
            self->_sourceScroll =
                std::clamp(self->_sourceScroll + delta, 0.0, std::max(0.0, self->_sourceWidth - self->_contentRect.width()));
            if (self->host())
                self->host()->requestRepaint();
        });
        return true;
    }
    return false;
}

// A click needs press and release on the same control. Pressing marks it, and releasing elsewhere
// clears the mark without acting, though the release is still consumed.
bool MermaidCodeBlockWidget::pointer(const MermaidPointerEvent &event) {
    const Content shown = content();
    if (shown == Content::editorSource)
        return _sourceView && _sourceView->pointer(event);
    if (event.type == MermaidPointerEvent::Type::press) {
        _pressedToggle = _toggleRect.contains(event.position);
        _pressedViewSource = viewSourceButtonRect() && _viewSourceRect.contains(event.position);
        if (_pressedToggle || _pressedViewSource) {
            if (host())
                host()->requestRepaint();
            return true;
        }
    }
    if (event.type == MermaidPointerEvent::Type::release && (_pressedToggle || _pressedViewSource)) {
        const bool toggle = _pressedToggle && _toggleRect.contains(event.position);
        const bool viewSource = _pressedViewSource && _viewSourceRect.contains(event.position);
        _pressedToggle = _pressedViewSource = false;
        if (toggle)
            toggleContentMode();
        else if (viewSource)
            showSourceMode();
        else if (host())
            host()->requestRepaint();
        return true;
    }
    if (event.type == MermaidPointerEvent::Type::move && host())
        host()->setCursor(_toggleRect.contains(event.position) ||
                                  (viewSourceButtonRect() && _viewSourceRect.contains(event.position))
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
    // Presses reach the viewport only inside the content area, but moves and releases are passed
    // on from anywhere, so a drag that leaves the area can still be followed and ended.
    if (shown == Content::preview && _viewport &&
        (_contentRect.contains(event.position) || event.type == MermaidPointerEvent::Type::release ||
         event.type == MermaidPointerEvent::Type::move)) {
        MermaidPointerEvent inner = event;
        inner.position -= _contentRect.topLeft();
        return _viewport->pointer(inner);
    }
    return false;
}

QFont MermaidCodeBlockWidget::sourceFont(double pixelSize, int weight) {
    QFont font;
    font.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Code"), QStringLiteral("Consolas"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    // The source is shown as written: the font's ligatures would draw "-->" and "==>" as
    // single arrows and hide which token was typed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    // Rounded to whole pixels and kept at 1 or more, since Qt does not accept a pixel size of zero
    // or less.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void MermaidCodeBlockWidget::mounted() {
    const bool wasRemoved = std::exchange(_removed, false);
    // Shown again after being removed: the render that was waiting is asked for anew.
    if (wasRemoved && (_queued || _rendering)) {
        // Cleared so that render() does not take the dropped build for a running one and wait for
        // a result that will be ignored.
        _rendering = false;
        ++_run; // a build still running is not awaited any more
        scheduleRender(false);
    }
    // unmounting() keeps the child views, so they are attached to the new host here instead of
    // being built again.
    if (_sourceView)
        _sourceView->mount(host());
    if (_viewport)
        _viewport->mount(host());
}

void MermaidCodeBlockWidget::unmounting() {
    // Removed: the pending render is cancelled and a running one is dropped.
    _removed = true;
    _timer->cancel();
    if (_sourceView)
        _sourceView->unmount();
    if (_viewport)
        _viewport->unmount();
}

} // namespace zorv::richtext::mermaid
