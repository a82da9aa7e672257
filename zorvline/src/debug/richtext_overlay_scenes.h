#pragma once
// The menus and overlays of the rich-text editor put on screen for the interaction gallery,
// each by the input a user gives: a right press inside a selection, "/" typed near the
// bottom, the pointer resting on a link, a press on an inline formula.
namespace zorv {

namespace richtext {
class ZorvRichTextEditor;
}

void showEditorContextMenuScene(richtext::ZorvRichTextEditor &editor);
void showSlashMenuNearBottomScene(richtext::ZorvRichTextEditor &editor);
void showLinkHoverScene(richtext::ZorvRichTextEditor &editor);
void showFormulaEditorScene(richtext::ZorvRichTextEditor &editor);

} // namespace zorv
