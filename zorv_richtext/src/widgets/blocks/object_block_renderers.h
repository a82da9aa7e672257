#pragma once
// The file, callout, embed and divider blocks. Files, embeds and dividers are selectable
// objects: a file card (badge, name, type, status and size, with an action menu; the app's
// media resolver may replace it), a dashed embed card with a type chip and up to four data
// pills, a line with a dot. A callout is a tinted box of editable text with an icon, a title
// and a variant picker.
#include "widgets/popup/editor_popup_menu_kit.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/editor_theme.h"
#include "zorv_richtext/widgets/render_box.h"

#include <QColor>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

class BlockRenderNode;
class FileBlockNode;
class TextSelectionSurface;
struct BlockRenderContext;
struct EditorViewContext;

BlockRendererPtr defaultFileBlockRenderer();
BlockRendererPtr defaultCalloutBlockRenderer();
BlockRendererPtr defaultBlockEmbedRenderer();
BlockRendererPtr defaultDividerBlockRenderer();

// The content of a formula embed, installed by the formula views; until one is, formula
// embeds show in the ordinary embed card. Returns the builder installed before.
using FormulaBlockContentBuilder = std::function<std::unique_ptr<BlockRenderNode>(
    const EditorViewContext &view, const BlockRenderContext &context, bool selected)>;
FormulaBlockContentBuilder setFormulaBlockContentBuilder(FormulaBlockContentBuilder builder);

// ---- file texts ----
QString fileSubtitle(const FileBlockNode &block);
// The badge: the file name's extension, else the MIME subtype, else "FILE".
QString fileTypeLabel(const FileBlockNode &block);
QString fileTypeSegment(const QString &fileName);
// ASCII letters and digits only, the first four, upper-cased.
QString normalizeFileTypeLabel(const QString &text);
// The action menu: block reference, duplicate, moves, upload marks and delete.
std::vector<EditorPopupMenuEntry> fileBlockMenuEntries(int blockIndex, int blockCount, bool editable);

// ---- colours ----
struct CalloutColors {
    QColor tint;
    QColor foreground;
    QColor border;
    friend bool operator==(const CalloutColors &, const CalloutColors &) = default;
};
CalloutColors calloutColors(const EditorTheme &theme, const QString &variant);
QColor embedBlockBorderColor(const EditorTheme &theme);
QColor embedBlockBackgroundColor(const EditorTheme &theme);
QColor dividerLineColor(const EditorTheme &theme);

// ---- what the rows laid out (tests, the debug page) ----
struct FileBlockRowProbe {
    bool resolvedMedia = false; // the app's own view instead of the card
    QRectF card;
    QRectF badge;
    QRectF menuButton;
    QString badgeLabel;
    QString name;
    QString subtitle;
    QString status;
    QString size;
    bool failed = false;
    bool hovered = false;
    QColor borderColor;
    QColor statusColor;
    QColor badgeFill;
};
std::optional<FileBlockRowProbe> fileBlockRowProbe(BlockRenderNode &node);
// Opens the action menu as a press on its button does; false without a window.
bool openFileBlockMenu(BlockRenderNode &node);

struct CalloutRowProbe {
    QString variant;
    QString title;
    QString icon;
    QRectF box;
    QRectF variantMenu;
    bool variantMenuEnabled = false;
    double borderWidth = 1;
    CalloutColors colors;
    ViewKeyPtr boxKey;
    ViewKeyPtr variantMenuKey;
};
std::optional<CalloutRowProbe> calloutRowProbe(BlockRenderNode &node);
TextSelectionSurface *calloutSurfaceOf(BlockRenderNode &node);
bool openCalloutVariantMenu(BlockRenderNode &node);

struct EmbedRowProbe {
    QString chip;
    QString title;
    QStringList pills;
    bool selected = false;
    std::optional<QRectF> toolbar;
    QRectF card;
    QColor outline;
};
std::optional<EmbedRowProbe> embedRowProbe(BlockRenderNode &node);

struct DividerRowProbe {
    QRectF shell;
    QRectF line;
    QRectF dot;
    bool selected = false;
    double height = 0;
};
std::optional<DividerRowProbe> dividerRowProbe(BlockRenderNode &node);

} // namespace zorv::richtext
