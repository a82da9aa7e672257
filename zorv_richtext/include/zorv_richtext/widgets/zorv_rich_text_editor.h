#pragma once
// The on-screen rich-text editor: one custom-painted scroll area bound to one controller.
// It shows the document as a virtualised column of block rows (only rows near the viewport
// are built, each a light render node), owns focus, the text input connection and the
// scroll position, paints caret, selection and find highlights, keeps the caret in view,
// and sends what the user does to the controller as commands. Hosts get it from
// ZorvEditorBootstrap::buildEditor.
#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/controller/editor_focus_node.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/input/editor_shortcut_manager.h"
#include "zorv_richtext/integration/zorv_editor_configuration.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QAbstractScrollArea>
#include <QMarginsF>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {

class BlockGeometryRegistry;
class BlockRendererRegistry;
class InlineEmbedRendererRegistry;
class SharedTextLayoutCache;
class SlashMenuController;
class ZorvFindReplaceController;
class ZorvOutlineController;
class ZorvRichTextController;
class EditorTextInputClient;
struct FormulaEditTarget;
class TextInputPlatform;
class OutlineBlockProjection;
class ExternalImageClipboardReader;
class ExternalImageStore;
class EditorOverlayHost;
class BlockRenderNode;
class ObjectBlockToolbarOverlayHost;
class VideoBlockNode;
class ZorvDesktopSelectionToolbarOverlay;
struct ZorvDefaultDesktopToolbarActions;

// The focus of the editor as the controller sees it: the view that takes focus for it.
class ZorvEditorFocusHandle : public EditorFocusNode {
public:
    explicit ZorvEditorFocusHandle(QString debugLabel = QStringLiteral("ZorvRichTextEditor"))
        : _debugLabel(std::move(debugLabel)) {}
    bool hasFocus() const override;
    void requestFocus() override;
    void setView(QWidget *view) { _view = view; }
    QWidget *view() const { return _view; }
    const QString &debugLabel() const { return _debugLabel; }

private:
    QPointer<QWidget> _view;
    QString _debugLabel;
};

struct ZorvRichTextEditorSettings {
    ZorvRichTextController *controller = nullptr; // required
    // Shown above the first block inside the scrolling column; the editor takes it over.
    QWidget *topWidget = nullptr;
    QMarginsF padding;
    double blockSpacing = 8.8;
    TextStyleSpec textStyle;
    std::optional<QColor> textColor;
    std::shared_ptr<ZorvEditorFocusHandle> focusNode;
    bool autofocus = false;
    bool readOnly = false;
    EditorShortcutConfiguration shortcutConfiguration;
    BlockRendererRegistry *blockRenderers = nullptr;
    std::shared_ptr<ZorvRichTextMediaResolver> mediaResolver;
    std::function<void(const MediaResourceActionIntent &)> onMediaResourceAction;
    // A host's own handling of a finished media resize and an object block action, in place
    // of the editor's block actions; and of a request to edit an image's description (one
    // logged line while none is set).
    std::function<void(int blockIndex, double width, double height)> onMediaBlockResize;
    std::function<void(const ObjectBlockActionIntent &)> onObjectBlockAction;
    std::function<void(int blockIndex, const QString &blockId)> onImageDescriptionRequested;
    // The formula editor's opener: taps on formulas in an editor that is not read-only.
    std::function<void(const FormulaEditTarget &)> onFormulaEditRequested;
    InlineEmbedRendererRegistry *inlineEmbedRenderers = nullptr;
    std::function<void(const QString &url)> onOpenLink;
    ZorvFindReplaceController *findController = nullptr;
    std::function<void()> onFindRequested;
    std::function<void(const QString &text)> onSelectionSearchRequested;
    SlashMenuController *slashMenuController = nullptr; // required
    ZorvOutlineController *outlineController = nullptr;
    bool externalImagesEnabled = false;
    ZorvDesktopToolbarMode desktopToolbarMode = ZorvDesktopToolbarMode::fixed;
    std::function<QWidget *()> selectionToolbarBuilder;
    std::shared_ptr<ExternalImageClipboardReader> externalImageClipboardReader;
    std::shared_ptr<ExternalImageStore> externalImageStore;
    ZorvRichTextEditorAccessibility accessibility;
    EditorTheme theme = EditorTheme::light();
    // The ground painted under the rows; none: the theme's (white in a light theme). One that
    // is not opaque leaves what lies behind the editor showing through it.
    std::optional<QColor> background;
    // The platform text input; Qt's input method of the view when none.
    std::shared_ptr<TextInputPlatform> textInputPlatform;
    // Milliseconds of a monotonic clock; the steady clock when none.
    std::function<qint64()> clock;
};

// What a host passes to ZorvEditorBootstrap::buildEditor.
struct ZorvEditorBuildOptions {
    bool autofocus = false;
    std::optional<QColor> textColor;
    QMarginsF padding;
    bool readOnly = false;
    TextStyleSpec textStyle;
    QWidget *topWidget = nullptr;
    std::shared_ptr<ZorvEditorFocusHandle> focusNode;
    std::function<void()> onFindRequested;
    std::function<void(const QString &text)> onSelectionSearchRequested;
    std::optional<ZorvDesktopToolbarMode> desktopToolbarMode;
    // The host's insert callbacks of the floating selection toolbar; none: no image or video entry.
    std::shared_ptr<const ZorvDefaultDesktopToolbarActions> desktopToolbarActions;
    EditorTheme theme = EditorTheme::light();
    // The ground under the rows (see ZorvRichTextEditorSettings::background).
    std::optional<QColor> background;
};

// A collapsed caret: its block index and offset.
struct CaretKey {
    int blockIndex = 0;
    int offset = 0;
    friend bool operator==(const CaretKey &, const CaretKey &) = default;
};

// The format a block row's menu turns a code block into.
enum class RowBlockFormat { paragraph, heading, code };

class ZorvRichTextEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int userScrollCooldownMs = 300;
    static constexpr double buildCacheExtent = 600;

    explicit ZorvRichTextEditor(ZorvRichTextEditorSettings settings, QWidget *parent = nullptr);
    ~ZorvRichTextEditor() override;

    // Paragraph, heading, quote and list item get the text renderer; every other type is
    // drawn by the fallback until its renderer is registered.
    static void installDefaultRenderers(BlockRendererRegistry &registry);
    static BlockRendererPtr defaultBlockFallback();

    const ZorvRichTextEditorSettings &settings() const;
    // The view rebuilt with new settings: listeners move, caches clear where the render
    // configuration changed.
    void updateSettings(ZorvRichTextEditorSettings settings);
    ZorvRichTextController &controller() const;
    void setTheme(const EditorTheme &theme);

    // ---- state ----
    BlockGeometryRegistry &geometryRegistry() const;
    SharedTextLayoutCache &layoutCache() const;
    EditorTextInputClient &inputClient() const;
    EditorShortcutManager &shortcutManager() const;
    std::shared_ptr<ZorvEditorFocusHandle> effectiveFocusNode() const;
    std::optional<qint64> resolveViewId() const;
    EditorViewContext viewContext() const;
    // The overlay layer of the editor's window: menus, dialogs, floating toolbars.
    EditorOverlayHost *overlayHost() const;
    // The floating toolbar of the selected image or video, and the host that shows it.
    ObjectBlockToolbarOverlayController &objectToolbarController() const;
    ObjectBlockToolbarOverlayHost &objectToolbarHost() const;
    // The floating formatting card over a text selection; none unless the toolbar mode is
    // "selectionFloating", the editor is editable and a toolbar builder is set.
    ZorvDesktopSelectionToolbarOverlay *selectionToolbarOverlay() const;
    // Where inline video players report the taps they left to the editor.
    VideoResolverTapRoutes &videoTapRoutes() const;
    // Opens the more menu of the object toolbar on screen (debug pages show it open); false
    // without one.
    bool openObjectToolbarMoreMenu();
    // Debug pages: the image drop highlight, as a drag over the editor shows it.
    void setExternalImageDropHighlight(bool on);
    // The page of the fullscreen video preview on its own, for debug pages that show it in a
    // frame; the resolver gives the player (none: the cover card).
    static QWidget *createVideoPreviewPage(std::shared_ptr<const VideoBlockNode> block, const EditorTheme &theme,
                                           std::shared_ptr<ZorvRichTextMediaResolver> resolver,
                                           QWidget *parent = nullptr);

    // ---- frames ----
    // Builds and lays out what is pending, paints, then runs the after-frame work; repeats
    // until nothing is pending (at most the given number of frames).
    void flushFrames(int maxFrames = 32);
    bool hasPendingFrameWork() const;

    // ---- selection and text ----
    // A selection made with the pointer: no caret reveal follows it.
    void handleSelectionChanged(const std::optional<DocumentSelection> &selection);
    static bool isTextInputPath(const PositionPath &path);
    std::optional<InlineList> inlineNodesForPosition(const DocumentPosition &position) const;
    std::optional<QString> textInputTextForPosition(const DocumentPosition &position) const;
    std::optional<TextOffsetRange> nearbyTextRangeAtCaret(const DocumentPosition &position) const;
    static BlockAttributes rowTextAttributesFor(const BlockAttributes &attributes, RowBlockFormat format);
    static QSet<QString> keepAliveBlockIds(const std::optional<DocumentSelection> &selection);

    // ---- scrolling ----
    double scrollOffset() const;
    double maxScrollExtent() const;
    // The one programmatic jump: clamped; false when it moves by at most 0.5.
    bool jumpToScrollOffset(double offset);
    void scrollCaretIntoViewIfNeeded();
    void scrollCaretIntoView();
    std::optional<double> estimateOffsetForBlock(int blockIndex, double viewportHeight);
    bool isInUserScrollCooldown() const;
    void markUserScrollInteraction();
    // A scroll by the user (wheel, scroll bar): not through the programmatic jump.
    void userScrollTo(double offset);

    // ---- inspection (tests, benchmarks, the debug page) ----
    struct BuiltRow {
        QString blockId;
        int blockIndex = 0;
        double top = 0; // in content coordinates
        double height = 0;
    };
    std::vector<BuiltRow> builtRows() const;
    // The render node of a built row; none when the row is not built.
    BlockRenderNode *builtRowNode(const QString &blockId) const;
    // The block ids whose row view was made since the last clear, in order.
    QStringList rowCreations() const;
    void clearRowCreations();
    int listMarkerComputations() const;
    int caretRevealAttempts() const;
    int caretRevealRetries() const;
    std::optional<CaretKey> lastRevealedCaretKey() const;
    int measuredBlockCount() const;
    double averageMeasuredExtent() const;
    double contentTop() const;
    // The text surface of a built row, for tests: caret opacity, blink state.
    struct SurfaceProbe {
        bool hasCaret = false;
        bool blinking = false;
        bool hasTimer = false;
        double caretOpacity = 1;
    };
    std::optional<SurfaceProbe> surfaceProbe(const QString &blockId) const;
    // Advances the blink of the caret's surface by one period.
    void blinkCaretForTesting();
    // Off: carets shown from then on stay drawn without blinking, so a capture always shows them.
    static void setCaretBlinkEnabled(bool on);
    std::optional<QRectF> caretRectInViewport() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;

public:
    struct Private;
    // The view's private state, for tests and the debug pages.
    Private &privateState() const { return *d; }

private:
    std::unique_ptr<Private> d;
};

} // namespace zorv::richtext
