#pragma once
// The text styles the renderers and the row chrome share: the body style of the editor,
// block and heading styles, the styles of text attributes and of composing text, the
// editor's background, and the stack-frame filter of renderer error reports.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rendering/styled_text.h"
#include "zorv_richtext/text_attributes.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QColor>

namespace zorv::richtext {

struct ZorvRichTextEditorSettings;

qint64 argbOf(const QColor &color);
QColor colorOfArgb(qint64 argb);
QColor withAlpha(const QColor &color, int alpha);

// other's set values win over base's.
TextStyleSpec mergeTextStyles(const TextStyleSpec &base, const TextStyleSpec &other);

// The host's text scale: its medium body style's size over the stock 14. Body, heading and code
// sizes of the editor grow with it.
double editorTextScale(const EditorTheme &theme);
// The theme's medium body style in the on-surface colour at the tokens' size (times the text
// scale) and line height, merged with the given style.
TextStyleSpec richTextBodyStyle(const EditorTheme &theme, const TextStyleSpec &style, const EditorTokens &tokens);
// The body style for the view; a heading merges its heading style on top.
TextStyleSpec blockTextStyle(const EditorViewContext &view, const BlockNode &block, const TextStyleSpec &style);
// Level absent → 1, then clamped to 1..6.
TextStyleSpec headingTextStyle(const EditorTheme &theme, const TextStyleSpec &style, std::optional<int> level);
QColor editorBackgroundColor(const EditorTheme &theme);
// The ground an editor paints under its rows: its own when set, else the theme's.
QColor editorGroundColor(const ZorvRichTextEditorSettings &settings);
// The first line of a stack trace that names this program's sources, trimmed.
std::optional<QString> debugFirstProjectStackFrame(const QString &stackTrace);

// The style of a run: marks, revisions and links add their underline and colours.
TextStyleSpec textStyleForAttributes(const EditorTheme &theme, const TextStyleSpec &base,
                                     const TextAttributes &attributes);
// The style with an underline added.
TextStyleSpec compositionTextStyle(const TextStyleSpec &style);

} // namespace zorv::richtext
