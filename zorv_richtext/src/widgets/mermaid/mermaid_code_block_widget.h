#pragma once
// What the rich-text editor shows for a code block of language mermaid: the editor's own
// code block view (source mode), or a dark diagram panel with a small toolbar and the
// rendered diagram, a progress status, an error or a notice that the source is empty
// (preview mode). A render runs 300 ms after the last change of the block's text, parses
// and lays out on a worker, and is applied only while it still belongs to that text.
#include "widgets/mermaid/mermaid_preview_viewport.h"

#include <QFont>
#include <QRectF>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {
class CodeBlockNode;
}

namespace zorv::richtext::mermaid {

// The plug-in's configuration, handed to every diagram block.
struct MermaidDiagramConfig {
    std::chrono::milliseconds renderDebounce{300};
    QString theme = QStringLiteral("default");
};

// The scope around a diagram block's source view: the ordinary code block toolbar finds it
// and offers a button that shows the preview.
struct MermaidCodeBlockSourceControls {
    std::function<void()> onShowPreview;
};

// A one-shot timer; tests give their own to fire it by hand.
class MermaidRenderTimer {
public:
    virtual ~MermaidRenderTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
std::unique_ptr<MermaidRenderTimer> createMermaidRenderTimer(); // a QTimer on the calling thread

// Where a render's parse and layout run. Done is called on the thread that called run, with
// the preview data or the failure; it may come after the caller is gone.
class MermaidRenderRunner {
public:
    using Build = std::function<MermaidPreviewData()>;
    using Done = std::function<void(std::optional<MermaidPreviewData> data, std::exception_ptr failure)>;
    virtual ~MermaidRenderRunner() = default;
    virtual void run(Build build, Done done) = 0;
};
// The global thread pool: a diagram that takes seconds to lay out leaves the UI responsive.
std::unique_ptr<MermaidRenderRunner> createMermaidRenderRunner();
// Builds and calls done before run returns (tests that step the render by hand).
std::unique_ptr<MermaidRenderRunner> createInlineMermaidRenderRunner();

// The editor metrics the panel reads (desktop values by default).
struct MermaidCodeBlockMetrics {
    double codeBlockHorizontalPadding = 20.0;
    double codeFontSize = 13.5;
    double toolbarButtonSize = 32.0;
    double toolbarIconSize = 18.0;
};

inline constexpr char kMermaidToggleKey[] = "zorv-richtext-mermaid-toggle";
inline const QString kMermaidBlockKeyPrefix = QStringLiteral("zorv-richtext-mermaid-block-");

struct MermaidCodeBlockConfiguration {
    std::shared_ptr<const CodeBlockNode> block;
    MermaidDiagramConfig config;
    // Builds the editor's ordinary code block view for this block, inside the scope.
    std::function<std::unique_ptr<MermaidComponent>(const MermaidCodeBlockSourceControls &)> sourceBuilder;
    MermaidViewTheme theme = MermaidViewTheme::light();
    MermaidCodeBlockMetrics metrics;
};

class MermaidCodeBlockWidget final : public MermaidComponent {
public:
    // Starts in source mode with a render already scheduled (no rebuild).
    explicit MermaidCodeBlockWidget(MermaidCodeBlockConfiguration configuration,
                                    std::unique_ptr<MermaidRenderTimer> timer = createMermaidRenderTimer(),
                                    std::unique_ptr<MermaidRenderRunner> runner = createMermaidRenderRunner());
    ~MermaidCodeBlockWidget() override;

    // A changed code text schedules a render and clears what was shown for the old one.
    void setConfiguration(MermaidCodeBlockConfiguration configuration);
    const MermaidCodeBlockConfiguration &configuration() const { return _configuration; }

    QSizeF layout(const MermaidConstraints &constraints) override;
    void paint(QPainter &painter) const override;
    bool wheel(const MermaidWheelEvent &event) override;
    bool pointer(const MermaidPointerEvent &event) override;

    // What the content shows now.
    enum class Content {
        editorSource,   // the editor's code block view from sourceBuilder, alone
        numberedSource, // the panel with the numbered source lines
        empty,          // "Mermaid 源码为空"
        error,
        preview,
        progress,
    };
    Content content() const;
    bool isSourceMode() const { return _sourceMode; }
    bool isRendering() const { return _rendering; }
    bool isQueued() const { return _queued; }
    int requestId() const { return _requestId; }
    int renderCount() const { return _renderCount; }
    const std::optional<MermaidPreviewData> &previewData() const { return _previewData; }
    const std::optional<QString> &errorText() const { return _errorText; }
    bool hasCurrentPreview() const;
    bool hasCurrentError() const;
    bool isPreviewPending() const;
    // The status title and detail while a status view shows, else empty.
    QString statusTitle() const;
    QString statusDetail() const;
    // The mode button's tooltip and semantic label.
    QString toggleLabel() const;
    // The numbered source lines as shown.
    static QStringList numberedSourceLines(const QString &code);

    // The box of a keyed view ("zorv-richtext-mermaid-toggle", "zorv-richtext-mermaid-block-"
    // and the block id), in the component's coordinates; none when not shown.
    std::optional<QRectF> viewKeyRect(const QString &key) const;
    // The "查看源码" button of a status or error view, when one shows.
    std::optional<QRectF> viewSourceButtonRect() const;
    const MermaidPreviewViewport *viewport() const { return _viewport.get(); }
    const MermaidComponent *sourceView() const { return _sourceView.get(); }

    void toggleContentMode();
    void showSourceMode();
    void showPreview();

    // Builds the preview data of the code (parse, size in a 960 by 540 frame); throws a
    // MermaidFormatError or whatever a layout raises. Runs where the runner runs builds.
    // Unset, previewDataFor with the configured theme; tests set it to edit the block while a
    // render runs.
    std::function<MermaidPreviewData(const QString &code)> buildPreviewData;
    MermaidPreviewData defaultBuildPreviewData(const QString &code) const;
    static MermaidPreviewData previewDataFor(const QString &code, const QString &themeName);
    static MermaidStylePtr styleForTheme(const QString &themeName) { return mermaidStyleForTheme(themeName); }

    // Colours of the panel by the application theme's brightness.
    struct PanelColors {
        QRgb background, text, accent, border;
    };
    static PanelColors panelColors(const MermaidViewTheme &theme);
    // The source text style's font (also the status texts').
    static QFont sourceFont(double pixelSize, int weight = 400);

protected:
    void mounted() override;
    void unmounting() override;

private:
    void scheduleRender(bool notify = true);
    void render();
    void finishRender(int run, int requestId, const QString &code, const QString &theme,
                      std::optional<MermaidPreviewData> data, std::exception_ptr failure);
    bool isCurrentRenderRequest(int requestId, const QString &code) const;
    void finishStaleRender();
    void stateChanged(bool notify = true);
    QString currentCode() const;
    void layoutContent(double width);

    MermaidCodeBlockConfiguration _configuration;
    std::unique_ptr<MermaidRenderTimer> _timer;
    std::unique_ptr<MermaidRenderRunner> _runner;
    // Counts the builds started; a build given up (the view removed and shown again) is
    // not awaited any more.
    int _run = 0;
    bool _sourceMode = true;
    std::optional<MermaidPreviewData> _previewData;
    std::optional<QString> _errorText;
    QString _errorCode, _errorTheme;
    bool _rendering = false;
    bool _queued = false;
    int _requestId = 0;
    int _renderCount = 0;
    bool _removed = false;

    // Built by layout.
    std::unique_ptr<MermaidComponent> _sourceView;
    std::unique_ptr<MermaidPreviewViewport> _viewport;
    QRectF _panelRect, _toolbarRect, _toggleRect, _badgeRect, _contentRect, _viewSourceRect;
    double _contentHeight = 0;
    double _sourceScroll = 0;
    double _sourceWidth = 0;
    bool _pressedToggle = false, _pressedViewSource = false;
    std::shared_ptr<MermaidCodeBlockWidget *> _alive;
};

} // namespace zorv::richtext::mermaid
