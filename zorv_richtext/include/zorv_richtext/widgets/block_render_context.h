#pragma once
// What a block renderer is given: the view context (theme, tokens, direction) and the
// BlockRenderContext of one row, built afresh for every row build. Handlers that editing
// needs are absent in a read-only editor, and so are those whose features are not there.
#include "zorv_richtext/controller/composition_state.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/rendering/styled_text.h"
#include "zorv_richtext/widgets/editor_theme.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zorv::richtext {

class BlockNode;
class BlockGeometryRegistry;
class InlineEmbedRendererRegistry;
class SharedTextLayoutCache;
class ZorvRichTextMediaResolver;
class TableFloatingToolbarOverlayController;
class ObjectBlockToolbarOverlayController;
class VideoResolverTapRoutes;
class ImageDescriptionEditRequestController;
class FormulaEditRequestController;
struct MediaResourceActionIntent;
struct TableToolbarActionIntent;
struct ObjectBlockActionIntent;

// The view side of a render: the theme and metrics that apply, the text direction, the
// screen width (the widest a text may be laid out) and the editor's shared text layouts.
struct EditorViewContext {
    const EditorTheme *theme = nullptr;
    const EditorTokens *tokens = nullptr;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    double screenWidth = 1920;
    // The editor's cache of text layouts; none outside an editor.
    SharedTextLayoutCache *layoutCache = nullptr;
    // The editor view, when there is one.
    const QWidget *view = nullptr;
    // Where formulas send edit requests; none in a read-only editor.
    std::shared_ptr<FormulaEditRequestController> formulaEditRequests;

    const EditorTheme &themeOrDefault() const;
    const EditorTokens &tokensOrDefault() const { return tokens ? *tokens : EditorTokens::desktop(); }
};

// Where a block stands in a run of adjacent quote blocks.
enum class QuoteGroupPosition { standalone, first, interior, last };

struct BlockRenderContext {
    std::shared_ptr<const BlockNode> block;
    int blockIndex = 0;
    int blockCount = 0;
    std::optional<DocumentSelection> selection;
    std::optional<CompositionState> composition;
    BlockGeometryRegistry *geometryRegistry = nullptr;
    bool showCaret = false;
    TextStyleSpec textStyle;
    bool editable = false;
    std::shared_ptr<ZorvRichTextMediaResolver> mediaResolver;
    std::function<void(const MediaResourceActionIntent &)> onMediaResourceAction;
    const InlineEmbedRendererRegistry *inlineEmbedRenderers = nullptr;
    std::optional<QString> listMarker;
    QuoteGroupPosition quoteGroupPosition = QuoteGroupPosition::standalone;
    std::function<void(const QString &language)> onCodeLanguageChanged;
    std::function<void(const QString &text)> onCopyText;
    std::function<void(const QString &variant)> onCalloutVariantChanged;
    std::function<void(const TableToolbarActionIntent &)> onTableToolbarAction;
    TableFloatingToolbarOverlayController *tableToolbarOverlayController = nullptr;
    ObjectBlockToolbarOverlayController *objectBlockToolbarOverlayController = nullptr;
    std::function<void(int blockIndex, int columnIndex, double width)> onTableColumnResize;
    std::function<void(int blockIndex, double width, double height)> onMediaBlockResize;
    std::function<void(int blockIndex, bool checked)> onTodoCheckedChanged;
    std::function<void(const ObjectBlockActionIntent &)> onObjectBlockAction;
    // Where inline video players report the taps their controls left to the editor.
    VideoResolverTapRoutes *videoTapRoutes = nullptr;
    // The image description editor in reach; none read-only or without edit permission.
    std::shared_ptr<ImageDescriptionEditRequestController> imageDescriptionRequests;
    // Inside a diagram block's source controls: shows the diagram's preview instead.
    std::function<void()> onShowSourcePreview;
    // The matches of this block, in the find controller's order; one shared empty list
    // when the controller has none at all.
    FindMatchList findMatches;
    std::optional<FindReplaceMatch> activeFindMatch;
};

// The one shared empty match list.
const FindMatchList &emptyFindMatchList();

} // namespace zorv::richtext
