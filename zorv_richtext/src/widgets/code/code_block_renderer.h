#pragma once
// The code block: a framed card with a toolbar (the language tag, which opens the language
// menu, and a copy button; a preview button inside a diagram's source controls), a gutter of
// line numbers and the highlighted code, which never wraps and scrolls sideways in its frame.
#include "zorv_richtext/rendering/block_renderer_registry.h"

#include <QRectF>
#include <QStringList>

#include <optional>

namespace zorv::richtext {

class BlockRenderNode;
class TextSelectionSurface;

BlockRendererPtr defaultCodeBlockRenderer();

// What a code row laid out, in the row's coordinates (tests, the debug page).
struct CodeBlockRowProbe {
    QRectF card;
    QRectF tag;
    QString tagLabel;
    QRectF copyButton;
    std::optional<QRectF> previewButton;
    QRectF gutter;
    QString gutterLabels;
    double gap = 0;
    QRectF frame; // the visible part of the code
    double contentWidth = 0;
    double lineExtent = 0;
    double scrollOffset = 0;
    double borderWidth = 1;
    bool selected = false;
    bool languageMenuEnabled = false;
};
std::optional<CodeBlockRowProbe> codeBlockRowProbe(BlockRenderNode &node);
TextSelectionSurface *codeBlockSurfaceOf(BlockRenderNode &node);
// Opens the language menu as a press on the tag does; false when the menu is not offered.
bool openCodeLanguageMenu(BlockRenderNode &node);

} // namespace zorv::richtext
